// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include "app/OXAport_form.h"
#include "common/HandlerGuard.h"
#include "input/OptionPage.h"
#include "serial/ComPort.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"

#include <QAction>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QLineEdit>

#include <limits>

namespace {

// Turns the program's arguments into a CommandLine result and later puts the chosen options into a
// built window. ParseCommandLine touches no window: it returns at the first problem with an error
// text, or else with a help text, a version text or the options to run with. ApplyCommandLine
// writes those options into the window's own controls and triggers its open action, so the port
// opens by the same path as a click. It has to run after the window has loaded its settings file,
// or the loaded values would replace the ones given here.
constexpr const char *kUsage = "Usage: oxaport [OPTIONS] [PORT]";

// A choice given on the command line in lower case, and the value it stands for.
template <typename T>
struct Choice {
    const char *name;
    T value;
};

constexpr Choice<TDataBits> kDataBits[] = {
    {"5", TDataBits::dbFive}, {"6", TDataBits::dbSix}, {"7", TDataBits::dbSeven}, {"8", TDataBits::dbEight}};
constexpr Choice<TParityBits> kParities[] = {{"none", TParityBits::prNone},
                                             {"odd", TParityBits::prOdd},
                                             {"even", TParityBits::prEven},
                                             {"mark", TParityBits::prMark},
                                             {"space", TParityBits::prSpace}};
// Choices are matched as whole texts, not as numbers, so "1.5" is accepted while "1.50" or "2.0"
// is refused.
constexpr Choice<TStopBits> kStopBits[] = {
    {"1", TStopBits::sbOneStopBit}, {"1.5", TStopBits::sbOne5StopBits}, {"2", TStopBits::sbTwoStopBits}};
constexpr Choice<TFlowControl> kFlows[] = {{"none", TFlowControl::fcNone},
                                           {"hardware", TFlowControl::fcHardware},
                                           {"software", TFlowControl::fcSoftware}};

// Joins the names in table order, so kFlows gives "none|hardware|software". The help text and the
// error text both use it, so a choice added to a table shows up in both.
template <typename T, std::size_t N>
QString choiceNames(const Choice<T> (&choices)[N])
{
    QStringList names;
    for (const auto &choice : choices)
        names << QString::fromLatin1(choice.name);
    return names.join(QLatin1Char('|'));
}

// Reads one option's value into target; false, with error set, for a value that is none of the choices.
template <typename T, std::size_t N>
bool readChoice(const QCommandLineParser &parser, const QCommandLineOption &option,
                const Choice<T> (&choices)[N], std::optional<T> &target, QString &error)
{
    // An option that was not given is no error: target stays empty, which ApplyCommandLine takes
    // as leaving the box alone.
    if (!parser.isSet(option))
        return true;
    const QString given = parser.value(option);
    for (const auto &choice : choices)
        if (given.compare(QLatin1String(choice.name), Qt::CaseInsensitive) == 0) {
            target = choice.value;
            return true;
        }
    // The three values are filled in by one arg() call, so a "%1" typed by the user is not
    // replaced in turn. With --parity=foo the text becomes: --parity: "foo" is none of
    // none|odd|even|mark|space.
    error = QString::fromUtf8(BadChoiceText).arg(option.names().constLast(), given, choiceNames(choices));
    return false;
}

CommandLine failure(const QString &text)
{
    return {CommandLine::Outcome::Error, {}, QString::fromUtf8(CommandLineErrorText).arg(text)};
}

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serial-port terminal and protocol tester. Given a PORT (a device path such as "
                       "/dev/ttyUSB0), it opens the port at start with the line settings of the settings "
                       "file, each one given here taking the place of the file's."));
    parser.addPositionalArgument(QStringLiteral("PORT"), QStringLiteral("the port to open at start"),
                                 QStringLiteral("[PORT]"));
    // The long name stands last because the error text for a bad rate takes names().constLast(),
    // giving "--baud" rather than "--b".
    const QCommandLineOption baud({QStringLiteral("b"), QStringLiteral("baud")},
                                  QStringLiteral("line speed in bits per second"), QStringLiteral("RATE"));
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("data bits: ") + choiceNames(kDataBits),
                                  QStringLiteral("BITS"));
    const QCommandLineOption parity(QStringLiteral("parity"),
                                    QStringLiteral("parity: ") + choiceNames(kParities),
                                    QStringLiteral("PARITY"));
    const QCommandLineOption stop(QStringLiteral("stop"),
                                  QStringLiteral("stop bits: ") + choiceNames(kStopBits),
                                  QStringLiteral("BITS"));
    const QCommandLineOption flow(QStringLiteral("flow"),
                                  QStringLiteral("flow control: ") + choiceNames(kFlows),
                                  QStringLiteral("FLOW"));
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("use FILE as the settings file for this run (read and "
                                                     "written) instead of the usual one"),
                                      QStringLiteral("FILE"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("start the capture log into FILE (received bytes appended)"),
                                 QStringLiteral("FILE"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("show this help and end"));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("show the version and end"));
    parser.addOptions({baud, data, parity, stop, flow, settings, log, help, version});

    // parse() only reports a problem, where process() would print the text and end the program
    // itself. An unknown option or a missing value ends here, even beside --help.
    if (!parser.parse(arguments))
        return failure(parser.errorText());
    // Help and version are answered before any value is checked, so "--help --baud x" still shows
    // the help. With both given, help wins.
    if (parser.isSet(help)) {
        // The usage line names the program, not the path it was started by.
        QString text = parser.helpText();
        // Replaces the first line of the help up to its newline, which stays in place.
        text.replace(0, text.indexOf(QLatin1Char('\n')), QString::fromLatin1(kUsage));
        return {CommandLine::Outcome::Help, {}, text};
    }
    if (parser.isSet(version))
        return {CommandLine::Outcome::Version,
                {},
                QStringLiteral("%1 %2\n").arg(QString::fromLatin1(ProgramName), QStringLiteral(OXA_VERSION))};

    CommandLineOptions options;
    const QStringList ports = parser.positionalArguments();
    // Two ports are refused rather than one being picked: "A B" gives "only one port may be named;
    // got A B".
    if (ports.size() > 1)
        return failure(QString::fromUtf8(TooManyPortsText).arg(ports.join(QLatin1Char(' '))));
    if (!ports.isEmpty())
        options.Port = ports.constFirst();
    if (parser.isSet(baud)) {
        bool number = false;
        const QString given = parser.value(baud);
        // Read as 64 bits so that a rate too large for the 32-bit field can still be compared with
        // the limit. 4294967296 is refused here, where a direct cast would turn it into 0.
        const qulonglong rate = given.toULongLong(&number);
        // The order matters: an empty value already fails the conversion, so at(0) is reached only
        // when there is a first character. Asking for a digit there refuses a leading sign or
        // blank that the conversion may let through.
        if (!number || rate == 0 || rate > std::numeric_limits<std::uint32_t>::max()
            || !given.at(0).isDigit())
            return failure(QString::fromUtf8(BadBaudRateText).arg(baud.names().constLast(), given));
        options.Line.BaudRate = static_cast<std::uint32_t>(rate);
    }
    QString error;
    // The chain stops at the first bad value, so error holds the text for that option alone.
    if (!readChoice(parser, data, kDataBits, options.Line.DataBits, error)
        || !readChoice(parser, parity, kParities, options.Line.Parity, error)
        || !readChoice(parser, stop, kStopBits, options.Line.StopBits, error)
        || !readChoice(parser, flow, kFlows, options.Line.FlowControl, error))
        return failure(error);
    // value() gives an empty string for an option that is not set and has no default, which is how
    // CommandLineOptions marks "none given". An explicitly empty file name therefore counts as not
    // given.
    options.SettingsFile = parser.value(settings);
    options.LogFile = parser.value(log);
    return {CommandLine::Outcome::Run, options, {}};
}

void ApplyCommandLine(TfrmOXAport &window, const CommandLineOptions &options, MessageSink &sink)
{
    // Comes before the port test and before the opening: the log starts without a PORT too, and
    // with one it is set up before the first bytes arrive.
    if (!options.LogFile.isEmpty()) {
        // As the user does on the Option page: its handler starts the log or shows why not.
        window.tabOption->edtLogFile->setText(options.LogFile);
        // Checked only once the file name is in its field, since checking the box is what starts
        // the log.
        window.tabOption->chkLogToFile->setChecked(true);
    }
    // The line options count only together with a PORT; without one the boxes keep what they show.
    if (options.Port.isEmpty())
        return;
    runGuarded(sink, [&] {
        ComPage &com = *window.tabCOMsetting;
        com.cmbPort->SetText(options.Port);
        const LineOverrides &line = options.Line;
        if (line.BaudRate) {
            const QString rate = QString::number(*line.BaudRate);
            // A rate the box does not list runs as the port's custom rate.
            if (StrToBaudRate(rate)) {
                com.cmbRate->SetText(rate);
            } else {
                // The box can name only the rates it knows, so the number itself goes to the port
                // and the box is set to the entry for brCustom.
                window.ComPort1->SetCustomBaudRate(*line.BaudRate);
                com.cmbRate->SetText(BaudRateToStr(TBaudRate::brCustom));
            }
        }
        // Here and below, an empty optional leaves the box with the value loaded from the settings
        // file.
        if (line.DataBits)
            com.cmbData->SetText(DataBitsToStr(*line.DataBits));
        if (line.Parity)
            com.cmbParity->SetText(ParityToStr(*line.Parity));
        if (line.StopBits)
            com.cmbStop->SetText(StopBitsToStr(*line.StopBits));
        if (line.FlowControl)
            com.cmbFlow->SetText(FlowControlToStr(*line.FlowControl));
    });
    // Open as the button does: Update, then open; a failure shows the error box.
    window.actActive->trigger();
}
