// SPDX-License-Identifier: MIT
#include "LibraryFixture.h"
#include "TestLibraries.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace {

// Drives a ProtocolSession through start, configuration, encoding, decoding, wizard and stop, and
// checks the returned values, the messages in the sink and the library's calls in the log. The
// answers of the test library are shaped by environment variables, which are set before the
// library is asked. After cuts the log behind the first occurrence of an event, so that a test
// names only the calls that matter to it. If the event is absent the result is empty, which fails
// a comparison with calls but not one with an empty list.
std::vector<std::string> After(const std::vector<std::string> &log, const std::string &event)
{
    const auto found = std::find(log.begin(), log.end(), event);
    return found == log.end() ? std::vector<std::string>{} : std::vector<std::string>(found + 1, log.end());
}

// Everything the library was asked after it had its buffer routines.
std::vector<std::string> CallsAfterLoad(const std::vector<std::string> &log)
{
    // This is the last lookup of a complete load. If the load stopped earlier the line is absent
    // and the result is empty.
    return After(log, "lookup ClearDecodeBuffer");
}

using ProtocolSessionTest = LibraryTest;

TEST_F(ProtocolSessionTest, StartOnAMissingFileSaysWhichFileCouldNotBeLoaded)
{
    const QString path = dir.file("gone.so");

    const ProtocolListing listing = session.Start(path);

    EXPECT_FALSE(listing.started);
    EXPECT_EQ(listing.loadError, "Load " + path + " Error");
    EXPECT_TRUE(listing.info.isEmpty());
    EXPECT_TRUE(listing.commands.isEmpty());
    EXPECT_FALSE(session.Loaded());
    // The failure is reported through the listing alone; the sink receives nothing for a missing
    // file.
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ProtocolSessionTest, StartOnALibraryWithoutAnExportShowsTheHostsMessage)
{
    const ProtocolListing listing = session.Start(LibrariesWithout[0].path);

    EXPECT_FALSE(listing.started);
    // Two texts come from one failure: the session names the file in the listing, and the host
    // names the missing export through the sink.
    EXPECT_EQ(listing.loadError, QString("Load ") + LibrariesWithout[0].path + " Error");
    EXPECT_EQ(sink.messages, std::vector<std::string>{"SetMemoryManage not Found"});
}

TEST_F(ProtocolSessionTest, InfoLengthZeroEndsTheStartBeforeTheCommandList)
{
    SetLibraryEnv("OXA_TEST_INFO_LENGTH", "0");

    const ProtocolListing listing = session.Start(CompleteLibrary);

    EXPECT_TRUE(listing.started);
    EXPECT_TRUE(listing.info.isEmpty());
    EXPECT_TRUE(listing.commands.isEmpty());
    // The library is first asked with a null buffer for the length. Zero ends the start there,
    // with no second call and no question about commands, yet the library counts as started.
    EXPECT_EQ(CallsAfterLoad(Log()), std::vector<std::string>{"GetLibraryInfo null"});
}

TEST_F(ProtocolSessionTest, NegativeInfoLengthSkipsTheInfoButListsTheCommands)
{
    SetLibraryEnv("OXA_TEST_INFO_LENGTH", "-1");

    const ProtocolListing listing = session.Start(CompleteLibrary);

    EXPECT_TRUE(listing.info.isEmpty());
    EXPECT_EQ(listing.commands, QStringList({"Echo", "Report CRC error", "Silenced report", "Empty frame"}));
    // Unlike zero, a negative length skips only the call that would fetch the info; both calls for
    // the command list still follow.
    EXPECT_EQ(CallsAfterLoad(Log()), (std::vector<std::string>{"GetLibraryInfo null", "GetCommandList null",
                                                               "GetCommandList buffer"}));
}

TEST_F(ProtocolSessionTest, StartTwiceKeepsTheLibraryAndListsItAgain)
{
    const ProtocolListing first = session.Start(CompleteLibrary);
    // The other path is ignored while a library is loaded, so the second listing comes from the
    // first library.
    const ProtocolListing second = session.Start(LibraryWithoutTwo);

    EXPECT_EQ(second.info, first.info);
    EXPECT_EQ(second.commands, first.commands);
    const auto events = Log();
    // rfind with position 0 can match only at the start of the line, which makes it a test for the
    // prefix "open".
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string &e) { return e.rfind("open", 0) == 0; }),
              1);
    // Two fetches show that the second listing was asked from the library and not kept from the
    // first start.
    EXPECT_EQ(std::count(events.begin(), events.end(), "GetCommandList buffer"), 2);
}

TEST_F(ProtocolSessionTest, StopReleasesTheLibraryAndIsHarmlessWithoutOne)
{
    // Stopping before any start counts as success, so callers need not check for a library first.
    EXPECT_TRUE(session.Stop());
    ASSERT_TRUE(session.Start(CompleteLibrary).started);

    EXPECT_TRUE(session.Stop());

    EXPECT_FALSE(session.Loaded());
    // The library writes this line itself as it goes, so the release has really happened and was
    // not just noted by the session.
    EXPECT_EQ(Log().back(), "unloaded");
}

// One text with its two expected readings. The info keeps blank lines, while the commands leave
// out lines that are empty or hold only spaces; with "Read\r  \rWrite\r" the info has three lines
// and the commands two.
struct TextCase {
    const char *what;
    std::string text;
    QStringList info;
    QStringList commands;
};

void PrintTo(const TextCase &c, std::ostream *out)
{
    *out << c.what;
}

class LibraryTexts : public LibraryTest, public ::testing::WithParamInterface<TextCase> {};

// The same text serves as the info and as the command list.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, LibraryTexts,
    ::testing::Values(
        TextCase{"ThreeCommandsEndedByCr",
                 "Read\rWrite\rPing\r",
                 {"Read", "Write", "Ping"},
                 {"Read", "Write", "Ping"}},
        TextCase{"BlankLineAmongCr",
                 "Read\r  \rWrite\rPing\r",
                 {"Read", "  ", "Write", "Ping"},
                 {"Read", "Write", "Ping"}},
        TextCase{"BlankLineAmongLf",
                 "Read\n  \nWrite\nPing\n",
                 {"Read", "  ", "Write", "Ping"},
                 {"Read", "Write", "Ping"}},
        TextCase{"BlankLineAmongCrLf",
                 "Read\r\n  \r\nWrite\r\nPing\r\n",
                 {"Read", "  ", "Write", "Ping"},
                 {"Read", "Write", "Ping"}},
        TextCase{"EmptyLinesGoOnSplitting", "\rRead\r\rPing\r", {"", "Read", "", "Ping"}, {"Read", "Ping"}},
        TextCase{"LfCrIsTwoBreaks", "Read\n\rPing", {"Read", "", "Ping"}, {"Read", "Ping"}},
        TextCase{"LastLineWithoutBreak", "Read\rPing", {"Read", "Ping"}, {"Read", "Ping"}},
        TextCase{"NoBreakAtAll", "XOR protocol 1.0", {"XOR protocol 1.0"}, {"XOR protocol 1.0"}},
        TextCase{"OnlySpaces", "   ", {"   "}, {}},
        TextCase{"LinesAreNotTrimmed", " Read \r\tPing\r", {" Read ", "\tPing"}, {" Read ", "\tPing"}},
        TextCase{"Latin1",
                 "Temp \xB0"
                 "C\r",
                 {QString::fromUtf8("Temp °C")},
                 {QString::fromUtf8("Temp °C")}}),
    [](const auto &test) { return std::string(test.param.what); });

// CR, LF and CR LF each end one line, but LF CR ends two, so "Read\n\rPing" has an empty line in
// between. A break at the very end adds no further line, and spaces around a text are kept.
TEST_P(LibraryTexts, SplitIntoInfoLinesAndCommands)
{
    // Both variables must be set before Start, which is when the library is asked for its texts.
    SetLibraryEnv("OXA_TEST_INFO", GetParam().text);
    SetLibraryEnv("OXA_TEST_COMMANDS", GetParam().text);

    const ProtocolListing listing = session.Start(CompleteLibrary);

    EXPECT_EQ(listing.info, GetParam().info);
    EXPECT_EQ(listing.commands, GetParam().commands);
}

// Calls the splitting directly, because an environment variable cannot hold a zero byte.
TEST(LibraryLines, TextEndsAtItsFirstZeroByte)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the full length including the zero byte. A plain literal would already
    // end at it, and the function would never see the rest.
    EXPECT_EQ(SplitLibraryLines("Read\0Write\r"sv, BlankLines::Keep), QStringList{"Read"});
    // Nothing stands before the zero byte, which counts as one blank line: kept here, left out in
    // the next check.
    EXPECT_EQ(SplitLibraryLines("\0Read\r"sv, BlankLines::Keep), QStringList{""});
    EXPECT_EQ(SplitLibraryLines("\0Read\r"sv, BlankLines::LeaveOut), QStringList{});
}

struct ConfigCase {
    int32_t result;
    std::vector<std::string> messages;
};

void PrintTo(const ConfigCase &c, std::ostream *out)
{
    *out << "ConfigLibrary " << c.result;
}

class ConfigResults : public LibraryTest, public ::testing::WithParamInterface<ConfigCase> {};

// Only -2 and -1 have a message. Other results stay silent, even the negative -3, so the sign
// alone does not decide.
INSTANTIATE_TEST_SUITE_P(Results, ConfigResults,
                         ::testing::Values(ConfigCase{-2, {"It is needless to config protocol"}},
                                           ConfigCase{-1, {"Config Protocol library error"}},
                                           ConfigCase{0, {}}, ConfigCase{1, {}}, ConfigCase{-3, {}}));

TEST_P(ConfigResults, AreAnsweredWithTheirMessage)
{
    // The library takes its answer from this variable, so the number travels through the
    // environment as text.
    SetLibraryEnv("OXA_TEST_CONFIG_RESULT", std::to_string(GetParam().result));
    ASSERT_TRUE(session.Start(CompleteLibrary).started);

    session.Config();

    EXPECT_EQ(sink.messages, GetParam().messages);
    EXPECT_EQ(Log().back(), "ConfigLibrary");
}

// Without a library each call must return with called false, so a caller can tell "not asked" from
// "asked and failed".
TEST_F(ProtocolSessionTest, WithoutALibraryNothingIsCalledAndTheUserIsTold)
{
    const uint8_t params[] = {1};

    session.Config();
    const ProtocolCall sent = session.Encode(0, params, 1);
    const ProtocolCall wizard = session.Wizard(0, 0);
    const ProtocolCall decoded = session.Decode(params, 1);

    EXPECT_FALSE(sent.called);
    EXPECT_FALSE(wizard.called);
    EXPECT_FALSE(decoded.called);
    // Four calls are made and three messages arrive, so at least one of them declines without
    // telling the user.
    EXPECT_EQ(sink.messages, std::vector<std::string>(3, "Protocol Library not start"));
    EXPECT_TRUE(Log().empty());
}

TEST_F(ProtocolSessionTest, WithoutAChosenCommandTheLibraryIsNotAsked)
{
    ASSERT_TRUE(session.Start(CompleteLibrary).started);
    const size_t before = Log().size();
    const uint8_t params[] = {1};

    // -1 stands for no chosen command. It has to be caught before it is turned into the library's
    // count from 1, where it would become position 0.
    EXPECT_FALSE(session.Encode(-1, params, 1).called);
    EXPECT_FALSE(session.Wizard(-1, 0).called);

    EXPECT_EQ(sink.messages, std::vector<std::string>(2, "Please choose command"));
    // An unchanged log shows that the decoder was not cleared either; the check comes before every
    // step of the encoding.
    EXPECT_EQ(Log().size(), before);
}

TEST_F(ProtocolSessionTest, SendClearsTheDecoderThenAsksForTheCodeThenEncodes)
{
    ASSERT_TRUE(session.Start(CompleteLibrary).started);
    const uint8_t params[] = {0x10, 0x20};

    const ProtocolCall sent = session.Encode(0, params, 2);

    EXPECT_TRUE(sent.Succeeded());
    EXPECT_EQ(sent.bytes, (std::vector<uint8_t>{0x02, 0x10, 0x20, 0x03}));
    // Index 0 becomes position 1, the library answers with code 10, and that code goes to
    // ProtocolEncode with the length 2. Clearing comes first, so the decoder is empty before the
    // new frame is made.
    EXPECT_EQ(After(Log(), "GetCommandList buffer"),
              (std::vector<std::string>{"ClearDecodeBuffer", "GetCommandIndex 1", "ProtocolEncode 10 2"}));
}

// The library writes the byte after the parameters; the sanitizer build
// reports it if that byte is missing, and a block left behind at exit.
TEST_F(ProtocolSessionTest, EmptyInputIsEncodedWithLengthZeroAndAOneByteBlock)
{
    ASSERT_TRUE(session.Start(CompleteLibrary).started);

    // A null pointer is allowed together with length 0. The frame then holds just its first and
    // last byte.
    const ProtocolCall sent = session.Encode(0, nullptr, 0);

    EXPECT_TRUE(sent.Succeeded());
    EXPECT_EQ(sent.bytes, (std::vector<uint8_t>{0x02, 0x03}));
    EXPECT_EQ(Log().back(), "ProtocolEncode 10 0");
}

TEST_F(ProtocolSessionTest, EncodeThatFailsReturnsNoFrameButTheDecoderWasCleared)
{
    ASSERT_TRUE(session.Start(CompleteLibrary).started);
    const uint8_t params[] = {0x10};

    // Index 1 is position 2 with code 20, the command that the test library answers with an error.
    const ProtocolCall sent = session.Encode(1, params, 1);

    // called tells that the library was reached, and result what it answered. A failed call
    // therefore has called true and no bytes.
    EXPECT_TRUE(sent.called);
    EXPECT_EQ(sent.result, 1);
    EXPECT_TRUE(sent.bytes.empty());
    EXPECT_EQ(sink.messages, std::vector<std::string>{"ERROR(12):CRC error"});
    // The decoder is cleared before the outcome is known, so a failed encoding clears it too.
    EXPECT_EQ(After(Log(), "GetCommandList buffer"),
              (std::vector<std::string>{"ClearDecodeBuffer", "GetCommandIndex 2", "ProtocolEncode 20 1"}));
}

TEST_F(ProtocolSessionTest, DecodeHandsTheBlockOverAndReturnsThePacket)
{
    ASSERT_TRUE(session.Start(CompleteLibrary).started);
    const uint8_t block[] = {1, 2, 3, 4};
    // The leading 0xFF makes the test library find no packet. That is result 1 without bytes or
    // message, not an error that is thrown.
    const uint8_t noise[] = {0xFF, 1};

    const ProtocolCall decoded = session.Decode(block, 4);
    const ProtocolCall nothing = session.Decode(noise, 2);

    EXPECT_TRUE(decoded.Succeeded());
    EXPECT_EQ(decoded.bytes, (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_TRUE(nothing.called);
    EXPECT_EQ(nothing.result, 1);
    EXPECT_TRUE(nothing.bytes.empty());
    // Decoding does not clear the decoder beforehand, so the two blocks reach the library one
    // after the other with nothing in between.
    EXPECT_EQ(After(Log(), "GetCommandList buffer"),
              (std::vector<std::string>{"ProtocolDecode 0 4", "ProtocolDecode 0 2"}));
}

TEST_F(ProtocolSessionTest, WizardPassesTheWindowAndReturnsTheParameters)
{
    ASSERT_TRUE(session.Start(CompleteLibrary).started);

    const ProtocolCall wizard = session.Wizard(2, 77);

    EXPECT_TRUE(wizard.Succeeded());
    EXPECT_EQ(wizard.bytes, (std::vector<uint8_t>{0xA1, 0xB2, 0xC3}));
    // Index 2 becomes position 3 and code 30, and the window value 77 is passed on unchanged.
    // Unlike Encode, the wizard does not clear the decoder.
    EXPECT_EQ(After(Log(), "GetCommandList buffer"),
              (std::vector<std::string>{"GetCommandIndex 3", "GetWizareInput 77 30"}));
}

// Each call allocates a buffer in the packet before it throws; the sanitizer
// build reports any block not released when the test program ends.
TEST_F(ProtocolSessionTest, ErrorsThrownByTheLibraryLeaveNoBlockAndTheNextCallWorks)
{
    // Gives the list a fifth entry, which index 4 selects below as the command whose calls throw.
    SetLibraryEnv("OXA_TEST_COMMANDS", "Echo\rCRC\rSilenced\rEmpty\rFailing\r");
    ASSERT_TRUE(session.Start(ThrowingCallsLibrary).started);
    // The leading 0xEE makes the decoding throw, while the other block is decoded normally by the
    // same library.
    const uint8_t failing[] = {0xEE, 1};
    const uint8_t block[] = {1, 2};

    // The session lets the library's error through to its caller, so whoever calls it has to be
    // ready to catch.
    EXPECT_THROW(session.Encode(4, block, 2), std::runtime_error);
    EXPECT_THROW(session.Wizard(4, 0), std::runtime_error);
    EXPECT_THROW(session.Decode(failing, 2), std::runtime_error);

    // The library stays loaded after the errors. A normal decoding and encoding must still give
    // full results, with no new Start in between.
    EXPECT_EQ(session.Decode(block, 2).bytes, (std::vector<uint8_t>{2, 1}));
    EXPECT_EQ(session.Encode(0, block, 2).bytes, (std::vector<uint8_t>{0x02, 1, 2, 0x03}));
}

} // namespace
