// SPDX-License-Identifier: MIT
#include "support/StalledLine.h"

#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <string>

// Opens a pseudo-terminal whose master is never read, and a second, non-blocking descriptor on its
// slave, through which fill() can stuff the line without hanging.
StalledLine::StalledLine()
{
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        return;
    path_ = QString::fromLocal8Bit(name);
    filler_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
}

StalledLine::~StalledLine()
{
    for (int fd : {filler_, slave_, master_})
        if (fd >= 0)
            ::close(fd);
}

bool StalledLine::fill()
{
    const std::string block(4096, 'f');
    for (bool tookMore = true; tookMore;) {
        tookMore = false;
        while (::write(filler_, block.data(), block.size()) > 0)
            tookMore = true;
        if (errno != EAGAIN)
            return false;
        // Gives the kernel time to move bytes on; the loop ends only after a pass that wrote
        // nothing.
        QTest::qWait(50);
    }
    return true;
}
