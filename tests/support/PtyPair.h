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
class PtyPair {
public:
    PtyPair();  // starts socat and waits (up to 10 s) until both ends exist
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

private:
    void start();

    QTemporaryDir dir_;
    QProcess socat_;
    QString error_;
};
