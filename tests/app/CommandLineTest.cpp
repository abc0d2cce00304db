// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include "WindowFixture.h"
#include "input/OptionPage.h"
#include "serial/ComError.h"
#include "serial/ComPort.h"
#include "serial/ComTermios2.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "support/FileBytes.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <QCheckBox>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Outcome = CommandLine::Outcome;

// Checks the command line from the argument list to the running program. Table rows go through
// ParseCommandLine alone, and its result is compared with options put together by small builder
// functions. The window tests pass parsed options on to ApplyCommandLine and read the outcome from
// the port, from the error sink and from the terminal itself through a second descriptor. The
// process tests start the built program, once per argument list, and judge it by exit status,
// output and the files it leaves.
struct ParseCase {
    const char *name;
    QStringList arguments; // after the program's name
    Outcome outcome;
    // Compared as a whole, so a Run row also fails when the parser sets something the row did not
    // ask for. Rows with another outcome leave it empty and it is not looked at.
    CommandLineOptions options; // when the outcome is Run
    const char *errorPart;      // when it is Error: a part of the message
};

// Builds the expected overrides in the fixed order baud, data, parity, stop, flow. An empty
// optional stands for an option that was not given, which differs from one given with its default
// value: line(115200, {}, {}, {}, {}) expects a rate and four settings left to whatever the window
// already has.
LineOverrides line(std::optional<std::uint32_t> baud, std::optional<TDataBits> data,
                   std::optional<TParityBits> parity, std::optional<TStopBits> stop,
                   std::optional<TFlowControl> flow)
{
    LineOverrides overrides;
    overrides.BaudRate = baud;
    overrides.DataBits = data;
    overrides.Parity = parity;
    overrides.StopBits = stop;
    overrides.FlowControl = flow;
    return overrides;
}

// The two file names keep their defaults, so rows built with this also expect that no settings
// file and no log were set. Without a port argument the port stays empty, as for a row that gives
// only --baud.
CommandLineOptions withLine(LineOverrides line, QString port = {})
{
    CommandLineOptions options;
    options.Port = std::move(port);
    options.Line = line;
    return options;
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesOptionsOrTheReason)
{
    const ParseCase &c = GetParam();
    // The list has the shape of argv: the first entry is the program's own name and must not be
    // taken for a port. The "nothing" row depends on that, as it expects default options from a
    // list of one entry.
    const CommandLine parsed =
        ParseCommandLine(QStringList{QStringLiteral("/usr/bin/oxaport")} + c.arguments);
    // Stops here on a wrong outcome, since the checks below only make sense for the expected one.
    // The parser's text is printed because it tells why a row meant to run was refused.
    ASSERT_EQ(parsed.What, c.outcome) << parsed.Text.toStdString();
    if (c.outcome == Outcome::Run) {
        EXPECT_EQ(parsed.Options, c.options);
    }
    if (c.outcome == Outcome::Error) {
        // Only a part is matched, so the wording around it may change. For --data 9 the text must
        // name the option, the refused value and the choices: --data: "9" is none of 5|6|7|8.
        EXPECT_TRUE(parsed.Text.contains(QString::fromUtf8(c.errorPart))) << parsed.Text.toStdString();
        // Whatever the error, the text must also point to the help.
        EXPECT_TRUE(parsed.Text.contains(QStringLiteral("oxaport --help"))) << parsed.Text.toStdString();
    }
}

CommandLineOptions files()
{
    CommandLineOptions options;
    options.SettingsFile = QStringLiteral("/tmp/other.ini");
    options.LogFile = QStringLiteral("rx.bin");
    return options;
}

// The rate rows mark the edges of an unsigned 32-bit number: 4294967296 is 2^32, one more than
// fits, and 0 and signed values are refused, even +9600. 250000 passes, so the parser is not bound
// to a list of rates. SPACE in capitals shows that choices ignore case there. The row's name
// becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParseTable,
    ::testing::Values(
        ParseCase{"nothing", {}, Outcome::Run, {}, ""},
        ParseCase{"port", {"/dev/ttyUSB0"}, Outcome::Run, withLine(LineOverrides{}, "/dev/ttyUSB0"), ""},
        ParseCase{"network_port",
                  {"rfc2217://lab:4001"},
                  Outcome::Run,
                  withLine(LineOverrides{}, "rfc2217://lab:4001"),
                  ""},
        ParseCase{"port_then_short_baud",
                  {"/dev/ttyUSB0", "-b", "115200"},
                  Outcome::Run,
                  withLine(line(115200, {}, {}, {}, {}), "/dev/ttyUSB0"),
                  ""},
        ParseCase{
            "unlisted_baud", {"--baud=250000"}, Outcome::Run, withLine(line(250000, {}, {}, {}, {})), ""},
        ParseCase{"every_line_setting",
                  {"--data", "7", "--parity", "even", "--stop", "2", "--flow", "hardware", "/dev/ttyS0"},
                  Outcome::Run,
                  withLine(line({}, TDataBits::dbSeven, TParityBits::prEven, TStopBits::sbTwoStopBits,
                                TFlowControl::fcHardware),
                           "/dev/ttyS0"),
                  ""},
        ParseCase{"other_choices",
                  {"--data=5", "--parity=SPACE", "--stop=1.5", "--flow=software"},
                  Outcome::Run,
                  withLine(line({}, TDataBits::dbFive, TParityBits::prSpace, TStopBits::sbOne5StopBits,
                                TFlowControl::fcSoftware)),
                  ""},
        ParseCase{"mark_none_one",
                  {"--parity", "mark", "--flow", "none", "--stop", "1"},
                  Outcome::Run,
                  withLine(line({}, {}, TParityBits::prMark, TStopBits::sbOneStopBit, TFlowControl::fcNone)),
                  ""},
        ParseCase{"files", {"--settings", "/tmp/other.ini", "--log", "rx.bin"}, Outcome::Run, files(), ""},
        ParseCase{"short_help", {"-h"}, Outcome::Help, {}, ""},
        ParseCase{"help_wins_over_port", {"/dev/ttyS0", "--help"}, Outcome::Help, {}, ""},
        ParseCase{"short_version", {"-v"}, Outcome::Version, {}, ""},
        ParseCase{"long_version", {"--version"}, Outcome::Version, {}, ""},
        ParseCase{"unknown_option", {"--speed", "9600"}, Outcome::Error, {}, "speed"},
        ParseCase{"baud_without_value", {"-b"}, Outcome::Error, {}, "b"},
        ParseCase{"baud_not_a_number", {"-b", "fast"}, Outcome::Error, {}, "\"fast\""},
        ParseCase{"baud_zero", {"--baud", "0"}, Outcome::Error, {}, "--baud: \"0\""},
        ParseCase{"baud_negative", {"--baud=-9600"}, Outcome::Error, {}, "\"-9600\""},
        ParseCase{"baud_signed", {"--baud=+9600"}, Outcome::Error, {}, "\"+9600\""},
        ParseCase{"baud_too_large", {"--baud", "4294967296"}, Outcome::Error, {}, "\"4294967296\""},
        ParseCase{"data_nine", {"--data", "9"}, Outcome::Error, {}, "--data: \"9\" is none of 5|6|7|8"},
        ParseCase{"parity_unknown", {"--parity", "odd2"}, Outcome::Error, {}, "none|odd|even|mark|space"},
        ParseCase{"stop_three", {"--stop", "3"}, Outcome::Error, {}, "1|1.5|2"},
        ParseCase{"flow_custom", {"--flow", "custom"}, Outcome::Error, {}, "none|hardware|software"},
        ParseCase{"two_ports", {"/dev/ttyS0", "/dev/ttyS1"}, Outcome::Error, {}, "/dev/ttyS0 /dev/ttyS1"}),
    [](const auto &row) { return std::string(row.param.name); });

// The program itself, for what it prints and its exit status.
struct ProgramRun {
    // Stays -1 unless the program ended normally. An exit status on Unix lies between 0 and 255,
    // so -1 cannot be mistaken for one.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with no display at all: what must end before any window
// does so, and anything that tried to make one would fail instead.
ProgramRun runWithoutDisplay(const QStringList &arguments)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Works on a copy of the environment, so the test process keeps its own display. Both display
    // variables have to go, and the platform is forced to xcb because an inherited offscreen
    // setting would let a window be made unnoticed.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(OXA_PROGRAM), arguments);
    // EXPECT and not ASSERT, because the function returns a value and ASSERT can only leave a void
    // function.
    EXPECT_TRUE(program.waitForFinished(60000));
    // A crash is reported as -1, even if the process left some number behind, so the callers'
    // checks for 0 or 2 fail on it.
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            QString::fromLocal8Bit(program.readAllStandardOutput()),
            QString::fromLocal8Bit(program.readAllStandardError())};
}

TEST(ProgramCommandLine, HelpListsEveryOptionAndEndsWell)
{
    const ProgramRun run = runWithoutDisplay({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The line break is part of the match, so the usage line must be exactly this and nothing may
    // be printed before it.
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: oxaport [OPTIONS] [PORT]\n")))
        << run.out.toStdString();
    // The value lists are the ones the error rows of the table expect, so help and error messages
    // must name the same choices.
    for (const char *option :
         {"-b, --baud <RATE>", "--data <BITS>", "--parity <PARITY>", "--stop <BITS>", "--flow <FLOW>",
          "--settings <FILE>", "--log <FILE>", "-h, --help", "-v, --version", "PORT", "5|6|7|8",
          "none|odd|even|mark|space", "1|1.5|2", "none|hardware|software"})
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(option))) << option << " missing from\n"
                                                                 << run.out.toStdString();
}

TEST(ProgramCommandLine, VersionIsTheProjectsVersion)
{
    const ProgramRun run = runWithoutDisplay({QStringLiteral("-v")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The whole output is compared: one line and nothing else, so a script can read it as it is.
    EXPECT_EQ(run.out.toStdString(), std::string("oxaport ") + OXA_VERSION + "\n");
}

TEST(ProgramCommandLine, BadOptionOrValueEndsWithStatusTwoBeforeAnyWindow)
{
    // One case for each way to fail: an option that does not exist, a rate that is no number, and
    // a word outside the choices. The second one names a port first, which must not keep the bad
    // rate from ending the program.
    for (const QStringList &arguments : {QStringList{"--nosuch"}, QStringList{"/dev/ttyS0", "--baud", "fast"},
                                         QStringList{"--parity", "sometimes"}}) {
        const ProgramRun run = runWithoutDisplay(arguments);
        // Status 2 sets a wrong command line apart from success (0) and from a crash (-1 here).
        // The reason goes to standard error behind the program's name, and standard output stays
        // empty.
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString() << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("oxaport: "))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

// The pty's line as the port set it. A pty keeps the speed, the stop bits
// and odd/even, but always reads as 8 bits without parity.
ComRawLine lineOf(const QString &path)
{
    ComRawLine line;
    // Opens the terminal a second time while the port holds it. Line settings belong to the
    // terminal and not to a descriptor, so this one sees what the port set. O_NOCTTY keeps it from
    // becoming the test's controlling terminal, and O_NONBLOCK keeps the open from waiting for a
    // carrier.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(GetRawLine(fd, line), 0);
    ::close(fd);
    return line;
}

class CommandLineWindowTest : public WindowTest {
protected:
    // The window's port gets the first end. These tests send nothing, so the second end is left
    // alone.
    PtyPair pair;
};

TEST_F(CommandLineWindowTest, PortOpensWithTheGivenLineSettings)
{
    ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
    const CommandLine parsed = ParseCommandLine(
        {"oxaport", pair.first(), "--baud", "57600", "--data", "7", "--parity", "odd", "--stop", "2"});
    ASSERT_EQ(parsed.What, Outcome::Run);
    ApplyCommandLine(*window, parsed.Options, sink);
    // The line is read back only once the port is open; otherwise the flags below would be the
    // pty's own. On failure the last error shown to the user is printed.
    ASSERT_TRUE(window->ComPort1->Connected()) << (sink.errors.empty() ? "" : sink.errors.back());
    const ComRawLine line = lineOf(pair.first());
    EXPECT_EQ(line.Baud, 57600u);
    // PARODD is checked because the pty keeps it, while the parity-enable and character-size bits
    // would read back as 8 bits without parity. A set CSTOPB means two stop bits.
    EXPECT_NE(line.Cflag & PARODD, 0u);
    EXPECT_NE(line.Cflag & CSTOPB, 0u);
    // What the pty cannot keep, the port and its boxes show.
    EXPECT_EQ(window->ComPort1->DataBits(), TDataBits::dbSeven);
    EXPECT_EQ(window->ComPort1->Parity(), TParityBits::prOdd);
    EXPECT_TRUE(sink.errors.empty());
}

TEST_F(CommandLineWindowTest, WithoutArgumentsNothingOpensOrLogs)
{
    ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
    // The port box holds a name that could be opened at once, so a closed port below shows that
    // only a port on the command line opens it.
    window->tabCOMsetting->cmbPort->SetText(pair.first()); // as a settings file leaves it
    ApplyCommandLine(*window, ParseCommandLine({"oxaport"}).Options, sink);
    EXPECT_FALSE(window->ComPort1->Connected());
    EXPECT_FALSE(window->tabOption->chkLogToFile->isChecked());
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(CommandLineWindowTest, UnlistedRateRunsAsTheCustomRate)
{
    ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
    ApplyCommandLine(*window, ParseCommandLine({"oxaport", "-b", "250000", pair.first()}).Options, sink);
    ASSERT_TRUE(window->ComPort1->Connected()) << (sink.errors.empty() ? "" : sink.errors.back());
    // termios has no B constant for 250000, so the rate is compared as a plain number of bits per
    // second.
    EXPECT_EQ(lineOf(pair.first()).Baud, 250000u);
}

TEST_F(CommandLineWindowTest, PortThatCannotOpenShowsTheErrorBoxAndTheWindowStays)
{
    TempDir dir;
    // The folder exists but the name in it does not, so the open fails on every machine and no
    // real device is touched.
    const CommandLine parsed = ParseCommandLine({"oxaport", dir.file(QStringLiteral("no-such-tty"))});
    ApplyCommandLine(*window, parsed.Options, sink);
    EXPECT_FALSE(window->ComPort1->Connected());
    ASSERT_EQ(sink.errors.size(), 1u);
    // rfind with position 0 finds the text only at the very start, so this is a "starts with"
    // check. What follows the prefix, such as the system's error code, is left open.
    EXPECT_EQ(sink.errors[0].rfind(ComErrorText::Open, 0), 0u) << sink.errors[0];
}

// The whole program: the settings file given is read (its line settings),
// overridden by the options, the capture log runs, and the file is written
// back at the end with what it held before kept.
TEST(ProgramCommandLine, SettingsFileLogAndPortGiven)
{
    PtyPair pair;
    ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
    TempDir dir;
    const std::string settings = dir.fileStd(QStringLiteral("run.ini"));
    const QString log = dir.file(QStringLiteral("rx.bin"));
    // Each value has its part: the rate must lose to -b 57600, data, parity and stop must take
    // effect since no option replaces them, and the second section must come through the save.
    writeBytes(settings,
               "COMSetting:[%RootKey%]\r\n[%\r\n  Rate:9600\r\n  Data:7\r\n  Parity:Odd\r\n  Stop:2\r\n%]\r\n"
               "Elsewhere:[%RootKey%]\r\n[%\r\n  Kept:yes\r\n%]\r\n");

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This run has to make its window, so it gets the offscreen platform, which needs no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The window's place goes to a settings folder of the test's own.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(OXA_PROGRAM),
                  {QStringLiteral("--settings"), QString::fromStdString(settings), QStringLiteral("--log"),
                   log, QStringLiteral("-b"), QStringLiteral("57600"), pair.first()});
    ASSERT_TRUE(program.waitForStarted());
    // The file's line settings with the rate given here.
    ASSERT_TRUE(WaitFor([&] { return lineOf(pair.first()).Baud == 57600; }, 60000))
        << program.readAllStandardError().toStdString();
    // Odd parity and two stop bits were given only in the file, so finding them here shows that it
    // was read and that the rate option replaced nothing else.
    const ComRawLine line = lineOf(pair.first());
    EXPECT_NE(line.Cflag & PARODD, 0u);
    EXPECT_NE(line.Cflag & CSTOPB, 0u);

    const int peer = ::open(pair.second().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(peer, 0);
    // CR and LF are both sent because a terminal that still translated line ends would change one
    // of them; the log must hold the seven bytes as written.
    ASSERT_EQ(::write(peer, "hello\r\n", 7), 7);
    ::close(peer);
    EXPECT_TRUE(WaitFor([&] { return readBytes(log.toStdString()) == "hello\r\n"; }, 30000));

    // The settings are saved while the program closes, so it must be asked to end and not be
    // killed, and the file is read only after the process is gone.
    program.terminate(); // the window closes as on a desktop's logout, saving its settings
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const std::string saved = readBytes(settings);
    // Port and rate came from the command line, so values given there are saved as well and will
    // hold for the next start with this file.
    for (const std::string &value : {"Port:" + pair.first().toStdString(), std::string("Rate:57600"),
                                     std::string("Data:7"), std::string("Kept:yes")})
        EXPECT_NE(saved.find(value), std::string::npos) << value << " not in\n" << saved;
}

} // namespace
