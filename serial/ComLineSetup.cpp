// SPDX-License-Identifier: MIT
#include "serial/ComLineSetup.h"

#include <cerrno>

namespace {

constexpr cc_t kXonChar = 17;
constexpr cc_t kXoffChar = 19;

tcflag_t DataBitsFlag(TDataBits bits)
{
    switch (bits) {
    case TDataBits::dbFive:
        return CS5;
    case TDataBits::dbSix:
        return CS6;
    case TDataBits::dbSeven:
        return CS7;
    case TDataBits::dbEight:
        break;
    }
    return CS8;
}

tcflag_t ParityFlags(TParityBits parity)
{
    switch (parity) {
    case TParityBits::prNone:
        break;
    case TParityBits::prOdd:
        return PARENB | PARODD;
    case TParityBits::prEven:
        return PARENB;
    case TParityBits::prMark:
        return PARENB | CMSPAR | PARODD;
    case TParityBits::prSpace:
        return PARENB | CMSPAR;
    }
    return 0;
}

} // namespace

ComLineSetup BuildLineSetup(const ComLineSettings &settings)
{
    ComLineSetup setup;
    termios &tio = setup.Tio;
    setup.Baud = settings.Baud;

    // A break is an event, not a byte of data; parity is neither checked nor marked.
    tio.c_iflag = IGNBRK;
    if (settings.Flow.XonXoffOut)
        tio.c_iflag |= IXON;
    if (settings.Flow.XonXoffIn)
        tio.c_iflag |= IXOFF;
    tio.c_oflag = 0;
    tio.c_lflag = 0;

    // HUPCL drops DTR and RTS when the device is released.
    tio.c_cflag = CREAD | CLOCAL | HUPCL | DataBitsFlag(settings.DataBits) | ParityFlags(settings.Parity);
    if (settings.Flow.RtsHandshake || settings.Flow.OutCTSFlow)
        tio.c_cflag |= CRTSCTS;
    switch (settings.StopBits) {
    case TStopBits::sbOneStopBit:
        break;
    case TStopBits::sbOne5StopBits:
        // A 16550-type UART sends 1.5 stop bits when asked for two at 5 data bits.
        if (settings.DataBits == TDataBits::dbFive)
            tio.c_cflag |= CSTOPB;
        else
            setup.Error = EINVAL;
        break;
    case TStopBits::sbTwoStopBits:
        tio.c_cflag |= CSTOPB;
        break;
    }

    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tio.c_cc[VSTART] = kXonChar;
    tio.c_cc[VSTOP] = kXoffChar;
    return setup;
}
