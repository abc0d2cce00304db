// SPDX-License-Identifier: MIT
#pragma once

#include "PackagingPaths.h"
#include "support/TempDir.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

// A command's exit code and everything it printed.
struct CommandRun {
    // Stays -1 unless the program exits normally; an exit code on Linux lies between 0 and 255, so
    // the two cannot be confused.
    int exitCode = -1;
    QString output;
};

// Blocks until the program ends or the time is up, by default four minutes. A program that cannot
// be started takes the same path as one that runs too long, because waitForFinished returns false
// for both.
inline CommandRun RunCommand(const QString &program, const QStringList &arguments, int timeoutMs = 240000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Kill only sends the signal; this wait lets the process end before the QProcess is
        // destroyed.
        process.waitForFinished();
        return {-1, QStringLiteral("did not finish: ") + program};
    }
    // After a crash exitCode() has no meaning, so -1 is given instead.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// Every file below the folder, as paths relative to it.
inline QStringList FilesBelow(const QString &folder)
{
    QStringList files;
    QDir root(folder);
    // The lambda calls itself, so it needs a declared type; auto could not be used inside its own
    // initialiser.
    const std::function<void(const QString &)> walk = [&](const QString &path) {
        // Without NoDotAndDotDot the walk would enter "." and ".." and not end.
        for (const QFileInfo &entry :
             QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (entry.isDir())
                walk(entry.filePath());
            else
                files << root.relativeFilePath(entry.filePath());
        }
    };
    walk(folder);
    return files;
}

// What the package puts where, below the prefix /usr and the folder /etc.
inline QStringList ShippedFiles()
{
    const QString lib = QString(LibraryDir) + '/';
    QStringList files = {"bin/oxaport",
                         lib + ModbusLibraryName,
                         lib + ExampleLibraryName,
                         "include/oxaport/OXAport_Protocol.h",
                         "share/doc/oxaport/protocol-libraries.md",
                         "share/doc/oxaport/modbus-rtu.md",
                         "share/doc/oxaport/examples/example_xor_frame.c",
                         "share/doc/oxaport/copyright",
                         "share/doc/oxaport/changelog.gz",
                         "share/man/man1/oxaport.1.gz",
                         "share/applications/oxaport.desktop",
                         "share/metainfo/org.oxaport.oxaport.metainfo.xml",
                         "share/icons/hicolor/scalable/apps/oxaport.svg"};
    // Both %1 take the same argument: 16 gives 16x16.
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        files << QString("share/icons/hicolor/%1x%1/apps/oxaport.png").arg(size);
    return files;
}
