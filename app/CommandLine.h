// SPDX-License-Identifier: MIT
#pragma once

#include "serial/ComTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class MessageSink;
class TfrmOXAport;

// Line settings given on the command line; each one given wins over the
// settings file's.
struct LineOverrides {
    std::optional<std::uint32_t> BaudRate;
    std::optional<TDataBits> DataBits;
    std::optional<TParityBits> Parity;
    std::optional<TStopBits> StopBits;
    std::optional<TFlowControl> FlowControl;
    friend bool operator==(const LineOverrides &, const LineOverrides &) = default;
};

struct CommandLineOptions {
    QString Port; // empty: none given, nothing is opened
    LineOverrides Line;
    QString SettingsFile; // empty: the usual one
    QString LogFile;      // empty: no capture log at start
    friend bool operator==(const CommandLineOptions &, const CommandLineOptions &) = default;
};

// What the command line asks for: run the window with options, or print a
// text and end (help, version: status 0; a bad option or value: status 2).
struct CommandLine {
    enum class Outcome { Run, Help, Version, Error };
    Outcome What = Outcome::Run;
    CommandLineOptions Options;
    QString Text; // printed for Help, Version (stdout) and Error (stderr)
};

// arguments as main() gets them, the program's name first. Needs no application object.
CommandLine ParseCommandLine(const QStringList &arguments);

// Opens the port named on the command line, with the settings file's line
// settings (already loaded) overridden by the ones given, and starts the
// capture log. Failures show the usual error box; the window stays.
void ApplyCommandLine(TfrmOXAport &window, const CommandLineOptions &options, MessageSink &sink);

inline constexpr const char *ProgramName = "oxaport";
// %1 is the option, %2 the value given.
inline constexpr const char *BadBaudRateText =
    "--%1: \"%2\" is no baud rate (a whole number of bits per second)";
inline constexpr const char *BadChoiceText = "--%1: \"%2\" is none of %3";
inline constexpr const char *TooManyPortsText = "only one port may be named; got %1";
// %1 is the parser's own text.
inline constexpr const char *CommandLineErrorText = "oxaport: %1\nTry \"oxaport --help\" for the options.";
