// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Two linked pseudo-terminals made by socat: bytes written to one end are read
// from the other, both ends raw with no echo. The ends are symlinks in a
// temporary folder; socat ends with the object.
//
//     PtyPair pair;
//     ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
//     port.SetPort(pair.first());
//
// With a program, the other end is that program's standard input and output
// through a socket pair rather than a terminal (lrzsz flushes a terminal as it
// exits and may lose its last answer there); only first() exists. What the
// program writes before first() is opened waits there.
struct PtyProgram {
    QString command;          // a shell command line, without ':' or ',' (socat's separators)
    QString workingDirectory; // where the program runs
    QString errorFile;        // where its standard error goes
};

class PtyPair {
public:
    PtyPair(); // starts socat and waits (up to 10 s) until both ends exist
    explicit PtyPair(PtyProgram program);
    ~PtyPair(); // ends socat if still running
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return error_.isEmpty(); }
    QString error() const { return error_; } // why the pair could not be made
    QString first() const;                   // path of one end
    QString second() const;                  // path of the other end
    // Ends socat and waits for it: both ends go away, as an unplugged adapter does.
    void stop();
    // Ends socat if still running and starts it again on the same names, as an
    // adapter plugged back in: new pseudo-terminals behind the same paths.
    // False, with error() saying why, when they could not be made.
    bool restart();
    // The running program's process id (the last of socat's descendants); 0 when it ended.
    qint64 programId() const;
    // Waits up to ms for the program to end. socat itself stays a few seconds
    // more, so that its last bytes can still be read from first(), even when
    // the program failed.
    bool waitForProgramEnd(int ms) const;

private:
    void start();

    QTemporaryDir dir_;
    QProcess socat_;
    QString error_;
    PtyProgram program_;
};
