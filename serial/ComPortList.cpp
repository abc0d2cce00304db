// SPDX-License-Identifier: MIT
#include "serial/ComPortList.h"

#include <QSerialPortInfo>

#include <sys/stat.h>

#include <algorithm>

// Lists the system's serial ports through Qt, sorted and without repeats, and tests by stat
// whether a path is a character device.
QStringList ComPortNames()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.systemLocation();
    return SortPortNames(names);
}

QStringList SortPortNames(QStringList names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int byText = a.compare(b, Qt::CaseInsensitive);
        return byText != 0 ? byText < 0 : a < b; // a stable order for names differing in case only
    });
    // unique drops only neighbours that match exactly: a, A, a sorts to A, a, a and leaves A, a.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool IsCharacterDevice(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat info {};
    // A failed stat, as for a dangling link, gives false before st_mode is read.
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 && S_ISCHR(info.st_mode);
}
