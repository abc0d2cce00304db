// SPDX-License-Identifier: MIT
#include "serial/ComLineSetup.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Tests BuildLineSetup, which turns a ComLineSettings into a termios, a numeric rate and an error
// code. Most checks are rows of this type: the table test builds the setup, compares the error,
// and for accepted settings compares the masked control and input flags. One table covers frames,
// the other flow control. A separate test checks what does not depend on the row: raw mode, reads
// that return at once, the XON and XOFF characters and the rate.
struct LineCase {
    const char *name;
    ComLineSettings settings;
    tcflag_t cflagMask; // bits compared
    tcflag_t cflag;     // their expected values
    tcflag_t iflagMask;
    tcflag_t iflag;
    int error;
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name on a
// failure instead of its raw bytes.
void PrintTo(const LineCase &c, std::ostream *out)
{
    *out << c.name;
}

// All bits that describe a frame. Comparing under the whole mask also catches a bit that should be
// clear: 8N1 expects CS8 alone, so a stray PARENB would fail.
constexpr tcflag_t kFrame = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

ComLineSettings Line(TDataBits data, TParityBits parity, TStopBits stop, ComFlowFlags flow = {})
{
    ComLineSettings settings;
    settings.DataBits = data;
    settings.Parity = parity;
    settings.StopBits = stop;
    settings.Flow = flow;
    return settings;
}

// The first two flags lead to CRTSCTS. The last two lead to IXOFF and IXON in that order, as the
// OutputXonOnly row shows: only its fourth flag is set and only IXON is expected.
const ComFlowFlags kHardware{true, true, false, false};
const ComFlowFlags kSoftware{false, false, true, true};

class LineSetupTable : public testing::TestWithParam<LineCase> {};

TEST_P(LineSetupTable, MapsSettingsToTermios)
{
    const LineCase &c = GetParam();
    const ComLineSetup setup = BuildLineSetup(c.settings);
    EXPECT_EQ(setup.Error, c.error);
    // For refused settings only the error counts, which is why those rows leave their masks and
    // flags at 0.
    if (c.error != 0)
        return;
    EXPECT_EQ(setup.Tio.c_cflag & c.cflagMask, c.cflag);
    EXPECT_EQ(setup.Tio.c_iflag & c.iflagMask, c.iflag);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LineSetupTable,
    testing::Values(LineCase{"8N1", Line(TDataBits::dbEight, TParityBits::prNone, TStopBits::sbOneStopBit),
                             kFrame, CS8, 0, 0, 0},
                    LineCase{"7E1", Line(TDataBits::dbSeven, TParityBits::prEven, TStopBits::sbOneStopBit),
                             kFrame, CS7 | PARENB, 0, 0, 0},
                    LineCase{"6O2", Line(TDataBits::dbSix, TParityBits::prOdd, TStopBits::sbTwoStopBits),
                             kFrame, CS6 | PARENB | PARODD | CSTOPB, 0, 0, 0},
                    LineCase{"8M1", Line(TDataBits::dbEight, TParityBits::prMark, TStopBits::sbOneStopBit),
                             kFrame, CS8 | PARENB | CMSPAR | PARODD, 0, 0, 0},
                    LineCase{"8S1", Line(TDataBits::dbEight, TParityBits::prSpace, TStopBits::sbOneStopBit),
                             kFrame, CS8 | PARENB | CMSPAR, 0, 0, 0},
                    // A UART sends 1.5 stop bits for "two" at 5 data bits; wider frames cannot have them.
                    LineCase{"5N1_5", Line(TDataBits::dbFive, TParityBits::prNone, TStopBits::sbOne5StopBits),
                             kFrame, CS5 | CSTOPB, 0, 0, 0},
                    LineCase{"6N1_5", Line(TDataBits::dbSix, TParityBits::prNone, TStopBits::sbOne5StopBits),
                             0, 0, 0, 0, EINVAL},
                    LineCase{"8N1_5",
                             Line(TDataBits::dbEight, TParityBits::prNone, TStopBits::sbOne5StopBits), 0, 0,
                             0, 0, EINVAL},
                    LineCase{"5N2", Line(TDataBits::dbFive, TParityBits::prNone, TStopBits::sbTwoStopBits),
                             kFrame, CS5 | CSTOPB, 0, 0, 0}),
    [](const testing::TestParamInfo<LineCase> &test) { return std::string(test.param.name); });

// The first three rows have IXANY in the mask but never in the expected value, so software flow
// control must not let an arbitrary byte restart stopped output.
INSTANTIATE_TEST_SUITE_P(
    Flow, LineSetupTable,
    testing::Values(
        LineCase{"None", Line(TDataBits::dbEight, TParityBits::prNone, TStopBits::sbOneStopBit), CRTSCTS, 0,
                 IXON | IXOFF | IXANY, 0, 0},
        LineCase{"Hardware",
                 Line(TDataBits::dbEight, TParityBits::prNone, TStopBits::sbOneStopBit, kHardware), CRTSCTS,
                 CRTSCTS, IXON | IXOFF | IXANY, 0, 0},
        LineCase{"Software",
                 Line(TDataBits::dbEight, TParityBits::prNone, TStopBits::sbOneStopBit, kSoftware), CRTSCTS,
                 0, IXON | IXOFF | IXANY, IXON | IXOFF, 0},
        LineCase{"OutputXonOnly",
                 Line(TDataBits::dbEight, TParityBits::prNone, TStopBits::sbOneStopBit,
                      {false, false, false, true}),
                 CRTSCTS, 0, IXON | IXOFF, IXON, 0}),
    [](const testing::TestParamInfo<LineCase> &test) { return std::string(test.param.name); });

TEST(LineSetup, IsRawBinaryWithReadsThatReturnAtOnce)
{
    ComLineSettings settings;
    // termios has no B constant for 256000, so the rate has to travel as a plain number in Baud.
    // These settings serve only the last check of the test.
    settings.Baud = 256000;
    const ComLineSetup setup =
        BuildLineSetup(Line(TDataBits::dbEight, TParityBits::prEven, TStopBits::sbOneStopBit, kSoftware));
    const termios &tio = setup.Tio;
    // Nothing translated, echoed or turned into signals; parity neither checked nor marked.
    EXPECT_EQ(tio.c_oflag, 0u);
    EXPECT_EQ(tio.c_lflag, 0u);
    // The setup was built with even parity, so a clear INPCK shows that parity is generated
    // without being checked on input.
    EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK | IGNPAR | BRKINT | IUCLC), 0u);
    // CREAD turns the receiver on. CLOCAL ignores the carrier line, so a device that does not
    // raise it still works.
    EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), CREAD | CLOCAL);
    // With VMIN and VTIME both 0 a read returns at once with what is there, possibly nothing.
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    // 17 and 19 are the ASCII codes DC1 and DC3, used as XON and XOFF.
    EXPECT_EQ(tio.c_cc[VSTART], 17);
    EXPECT_EQ(tio.c_cc[VSTOP], 19);
    EXPECT_EQ(BuildLineSetup(settings).Baud, 256000u);
}

} // namespace
