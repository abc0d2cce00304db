// SPDX-License-Identifier: MIT
#include "serial/ComTermios2.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

// Carries a line's settings between ComRawLine and the kernel's termios2 record, one ioctl in each
// direction. The equal array sizes checked here keep both memcpy calls within Cc.
static_assert(ComRawLine::CcCount == NCCS, "termios2 control characters");

int SetRawLine(int fd, const ComRawLine &line)
{
    struct termios2 tio {};
    tio.c_iflag = line.Iflag;
    tio.c_oflag = line.Oflag;
    tio.c_lflag = line.Lflag;
    // The output speed field and the input one, IBSHIFT bits higher, are both cleared and set to
    // BOTHER, so the kernel takes the rates from c_ospeed and c_ispeed.
    tio.c_cflag = (line.Cflag & ~(CBAUD | (CBAUD << IBSHIFT))) | BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = line.Baud;
    tio.c_ospeed = line.Baud;
    std::memcpy(tio.c_cc, line.Cc, sizeof tio.c_cc);
    if (ioctl(fd, TCSETS2, &tio) != 0)
        return errno;
    return 0;
}

int GetRawLine(int fd, ComRawLine &line)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return errno;
    line.Iflag = tio.c_iflag;
    line.Oflag = tio.c_oflag;
    line.Cflag = tio.c_cflag;
    line.Lflag = tio.c_lflag;
    std::memcpy(line.Cc, tio.c_cc, sizeof tio.c_cc);
    line.Baud = tio.c_ospeed;
    return 0;
}
