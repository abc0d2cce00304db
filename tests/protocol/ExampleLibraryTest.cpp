// SPDX-License-Identifier: MIT
#include "LibraryFixture.h"
#include "TestLibraries.h"

#include <QProcess>

#include <ostream>

namespace {

// The example library, once as the project builds it and once built the way
// the guide tells an author outside the project: one cc command.
enum class Build { WithProject, WithOneCcCommand };

void PrintTo(Build build, std::ostream *out)
{
    *out << (build == Build::WithProject ? "built with the project" : "built with one cc command");
}

// Every TEST_P on this fixture runs once per build, so both ways of building must give a library
// that behaves the same.
class ExampleProtocolLibrary : public LibraryTest, public ::testing::WithParamInterface<Build> {
protected:
    QString Path()
    {
        if (GetParam() == Build::WithProject)
            return ExampleLibrary;
        const QString output = dir.file("libxorframe.so");
        QProcess cc;
        // Merges the compiler's error output into what readAll returns, so a failed build prints
        // its diagnostics.
        cc.setProcessChannelMode(QProcess::MergedChannels);
        // With -Werror, a warning in the example source or the protocol header fails the build.
        cc.start(CCompiler, {"-shared", "-fPIC", "-Wall", "-Wextra", "-Werror",
                             QString("-I") + ProtocolHeaderDir, "-o", output, ExampleSource});
        // These checks are not fatal, as gtest's ASSERT macros cannot be used in a function that
        // returns a value. After a failed build the path is still returned, and the test stops at
        // its check of started.
        EXPECT_TRUE(cc.waitForFinished(120000));
        EXPECT_EQ(cc.exitCode(), 0) << cc.readAll().toStdString();
        return output;
    }
};

INSTANTIATE_TEST_SUITE_P(Builds, ExampleProtocolLibrary,
                         ::testing::Values(Build::WithProject, Build::WithOneCcCommand),
                         [](const auto &test) {
                             return test.param == Build::WithProject ? "WithProject" : "WithOneCcCommand";
                         });

std::vector<uint8_t> Bytes(const std::string &text)
{
    return {text.begin(), text.end()};
}

// The session carries unfinished input from one call to the next, so the order of Decode calls
// within a test matters.
ProtocolCall Decode(ProtocolSession &session, const std::vector<uint8_t> &block)
{
    return session.Decode(block.data(), int32_t(block.size()));
}

TEST_P(ExampleProtocolLibrary, LoadsListsEncodesAndDecodesAcrossBlocks)
{
    const ProtocolListing listing = session.Start(Path());
    ASSERT_TRUE(listing.started);

    EXPECT_EQ(listing.info, QStringList({"XOR frame protocol 1.0", "Frames: 02 code n data xor 03"}));
    EXPECT_EQ(listing.commands, QStringList({"Read status", "Write register", "Ping"}));
    session.Config();

    const uint8_t params[] = {0x10, 0x20};
    const ProtocolCall sent = session.Encode(1, params, 2);
    ASSERT_EQ(sent.result, 0);
    // Command index 1 is sent as code 02, followed by the count 02 and the data. The checksum is
    // the XOR of code, count and data, here 0x30; the framing bytes 02 and 03 at the ends are left
    // out.
    const std::vector<uint8_t> frame = {0x02, 0x02, 0x02, 0x10, 0x20, 0x02 ^ 0x02 ^ 0x10 ^ 0x20, 0x03};
    EXPECT_EQ(sent.bytes, frame);

    // The frame arrives cut in two, after a stray byte.
    EXPECT_EQ(Decode(session, {0xFF, 0x02, 0x02, 0x02}).result, 1);
    // Completes the frame begun by the previous call. Result 1 there meant that there was nothing
    // to show yet.
    const ProtocolCall decoded = Decode(session, {0x10, 0x20, 0x02 ^ 0x02 ^ 0x10 ^ 0x20, 0x03});
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.bytes, Bytes("CMD=02 DATA=10 20"));

    EXPECT_EQ(session.Wizard(1, 0).bytes, (std::vector<uint8_t>{0, 0}));
    // The one message comes from Config; the stray 0xFF was skipped silently.
    EXPECT_EQ(sink.messages, std::vector<std::string>{"It is needless to config protocol"});
}

TEST_P(ExampleProtocolLibrary, ReportsABadChecksumThroughTheHost)
{
    ASSERT_TRUE(session.Start(Path()).started);

    // Code 01 with count 00 needs checksum 01, but 7F is given. The result is 1, as for an
    // incomplete frame, so only the message tells the two apart.
    const ProtocolCall decoded = Decode(session, {0x02, 0x01, 0x00, 0x7F, 0x03});

    EXPECT_EQ(decoded.result, 1);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"ERROR(1):checksum error"});
}

TEST_P(ExampleProtocolLibrary, ShowsOneFrameACallAndKeepsWhatFollowsForTheNext)
{
    ASSERT_TRUE(session.Start(Path()).started);
    const std::vector<uint8_t> bad = {0x02, 0x01, 0x00, 0x7F, 0x03};
    const std::vector<uint8_t> ping = {0x02, 0x03, 0x00, 0x03, 0x03};
    const std::vector<uint8_t> status = {0x02, 0x01, 0x01, 0x42, 0x01 ^ 0x01 ^ 0x42, 0x03};
    // The order is bad, ping, status, bad, so that a bad frame stands both before a good one and
    // at the end.
    std::vector<uint8_t> block = bad;
    block.insert(block.end(), ping.begin(), ping.end());
    block.insert(block.end(), status.begin(), status.end());
    block.insert(block.end(), bad.begin(), bad.end());

    // The first call reports the bad frame, passes over it and shows the ping. The next shows the
    // status frame kept from this block, and the third meets the last bad frame, with nothing to
    // show.
    EXPECT_EQ(Decode(session, block).bytes, Bytes("CMD=03"));
    EXPECT_EQ(Decode(session, {0x55}).bytes, Bytes("CMD=01 DATA=42"));
    EXPECT_EQ(Decode(session, {0x55}).result, 1);

    // One message for each call that met a bad frame.
    EXPECT_EQ(sink.messages, std::vector<std::string>(2, "ERROR(1):checksum error"));
}

} // namespace
