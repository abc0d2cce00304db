// SPDX-License-Identifier: MIT
#include "EngineDriver.h"
#include "EngineTestSupport.h"

#include "input/transfer/TransferEngines.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

// Our engines against lrzsz (sx, sb, rx, rb) on a pseudo-terminal whose other
// end is the lrzsz program, byte for byte.

namespace {

constexpr auto kLimit = std::chrono::seconds(60);

Bytes RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto &byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    // XMODEM carries no size: a receiver cuts trailing padding bytes, so the
    // file must not end in one.
    if (!bytes.empty() && bytes.back() == TransferByte::Sub)
        bytes.back() = 0x00;
    return bytes;
}

const char *ProtocolName(TransferProtocol protocol)
{
    switch (protocol) {
    case TransferProtocol::Xmodem:
        return "Xmodem";
    case TransferProtocol::Xmodem1K:
        return "Xmodem1K";
    case TransferProtocol::Ymodem:
        return "Ymodem";
    case TransferProtocol::Raw:
        break;
    }
    return "Raw";
}

// A temporary folder with the file to send, an "in" folder to receive into,
// and the lrzsz program as the device.
class TransferLrzszTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        std::filesystem::create_directory(In());
    }
    std::string Dir() const { return dir_.path().toStdString(); }
    std::string In() const { return Dir() + "/in"; }
    std::string Source() const { return Dir() + "/src.bin"; }

    // Runs engine against command; true when the driver saw it end.
    bool Run(const QString &command, const std::string &where, TransferEngine &engine, LineFault fault = {},
             std::function<void(TransferEngine &, qint64 program, int line)> afterRound = {})
    {
        PtyPair peer(
            PtyProgram{command, QString::fromStdString(where), dir_.file(QStringLiteral("lrzsz.log"))});
        EXPECT_TRUE(peer.isValid()) << peer.error().toStdString();
        if (!peer.isValid())
            return false;
        EngineDriver driver(peer.first().toStdString());
        EXPECT_TRUE(driver.isOpen()) << driver.error();
        driver.fault = fault;
        if (afterRound)
            driver.afterRound = [&](TransferEngine &running) {
                afterRound(running, peer.programId(), driver.descriptor());
            };
        const bool ended = driver.Run(engine, kLimit);
        EXPECT_TRUE(ended) << driver.error() << "; status: " << engine.StatusText();
        driver.Close();
        peerEnded_ = peer.waitForProgramEnd(10000);
        return ended;
    }

    TempDir dir_;
    bool peerEnded_ = false;
};

// The files that cross the block boundaries, and one of a few MiB.
const std::size_t kSizes[] = {1, 127, 128, 129, 1023, 1024, 1025};
constexpr std::size_t kLarge = 3 * 1024 * 1024 + 77;

struct LrzszCase {
    TransferProtocol protocol;
    const char *peer; // the lrzsz command; src.bin / got.bin are the files
    std::size_t size;
};

std::string CaseName(const LrzszCase &c)
{
    std::string name = std::string(ProtocolName(c.protocol)) + "_" + c.peer + "_" + std::to_string(c.size);
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// Our sender, lrzsz receiving. rx keeps XMODEM's padding (it cannot know the
// size); rb cuts it by the header's size.
std::vector<LrzszCase> SendCases()
{
    std::vector<LrzszCase> cases;
    for (const std::size_t size : kSizes) {
        cases.push_back({TransferProtocol::Xmodem, "rx -c got.bin", size});
        cases.push_back({TransferProtocol::Xmodem1K, "rx -c got.bin", size});
        cases.push_back({TransferProtocol::Ymodem, "rb", size});
    }
    // rx without -c asks for checksums; each lrzsz receiver waits a second
    // after the end, so the boundaries are not repeated here.
    cases.push_back({TransferProtocol::Xmodem, "rx got.bin", 129});
    cases.push_back({TransferProtocol::Xmodem, "rx got.bin", 1025});
    // An empty file has a meaning only where a size is carried.
    cases.push_back({TransferProtocol::Ymodem, "rb", 0});
    cases.push_back({TransferProtocol::Ymodem, "rb", kLarge});
    return cases;
}

// lrzsz sending, our receiver. sx has no empty file to give: XMODEM has no size.
std::vector<LrzszCase> ReceiveCases()
{
    std::vector<LrzszCase> cases;
    for (const std::size_t size : kSizes) {
        cases.push_back({TransferProtocol::Xmodem, "sx src.bin", size});
        cases.push_back({TransferProtocol::Xmodem1K, "sx -k src.bin", size});
        cases.push_back({TransferProtocol::Ymodem, "sb src.bin", size});
        cases.push_back({TransferProtocol::Ymodem, "sb -k src.bin", size});
    }
    cases.push_back({TransferProtocol::Ymodem, "sb -k src.bin", 0});
    cases.push_back({TransferProtocol::Ymodem, "sb -k src.bin", kLarge});
    return cases;
}

class TransferLrzszSendTest : public TransferLrzszTest, public ::testing::WithParamInterface<LrzszCase> {};

TEST_P(TransferLrzszSendTest, TheReceiverGetsTheFile)
{
    const LrzszCase &c = GetParam();
    const Bytes file = RandomBytes(c.size, static_cast<unsigned>(c.size));
    WriteAll(Source(), file);
    auto engine = MakeFileSender(c.protocol, Source());
    const bool ymodem = c.protocol == TransferProtocol::Ymodem;
    ASSERT_TRUE(Run(QString::fromLatin1(c.peer), ymodem ? In() : Dir(), *engine));
    EXPECT_EQ(engine->State(), TransferState::Succeeded);
    EXPECT_EQ(engine->StatusText(), "Sent src.bin (" + std::to_string(c.size) + " bytes)");
    EXPECT_EQ(engine->Progress().bytesDone, c.size);
    EXPECT_EQ(engine->Progress().blocksDone, engine->Progress().blocksTotal);
    EXPECT_EQ(engine->Progress().retries, 0u);
    EXPECT_TRUE(peerEnded_);
    if (ymodem) {
        EXPECT_EQ(ReadAll(In() + "/src.bin"), file);
        // rb gives the file the time the header carries.
        struct stat sent {
        }, got{};
        ASSERT_EQ(::stat(Source().c_str(), &sent), 0);
        ASSERT_EQ(::stat((In() + "/src.bin").c_str(), &got), 0);
        EXPECT_EQ(got.st_mtime, sent.st_mtime);
        return;
    }
    Bytes got = ReadAll(Dir() + "/got.bin");
    ASSERT_GE(got.size(), file.size());
    const Bytes padding(got.begin() + static_cast<std::ptrdiff_t>(file.size()), got.end());
    got.resize(file.size());
    EXPECT_EQ(got, file);
    EXPECT_EQ(padding, Bytes(padding.size(), TransferByte::Sub));
    EXPECT_LT(padding.size(), c.protocol == TransferProtocol::Xmodem ? 128u : 1024u);
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, TransferLrzszSendTest, ::testing::ValuesIn(SendCases()),
                         [](const auto &caseInfo) { return CaseName(caseInfo.param); });

class TransferLrzszReceiveTest : public TransferLrzszTest, public ::testing::WithParamInterface<LrzszCase> {};

TEST_P(TransferLrzszReceiveTest, TheFileArrivesWhole)
{
    const LrzszCase &c = GetParam();
    const Bytes file = RandomBytes(c.size, static_cast<unsigned>(c.size) + 1);
    WriteAll(Source(), file);
    const bool ymodem = c.protocol == TransferProtocol::Ymodem;
    const std::string target = ymodem ? In() : Dir() + "/got.bin";
    auto engine = MakeFileReceiver(c.protocol, target);
    ASSERT_TRUE(Run(QString::fromLatin1(c.peer), Dir(), *engine));
    EXPECT_EQ(engine->State(), TransferState::Succeeded);
    const std::string name = ymodem ? "src.bin" : "got.bin";
    EXPECT_EQ(engine->StatusText(), "Received " + name + " (" + std::to_string(c.size) + " bytes)");
    EXPECT_EQ(engine->Progress().bytesDone, c.size);
    EXPECT_EQ(engine->Progress().filesDone, 1u);
    EXPECT_EQ(engine->Progress().retries, 0u);
    EXPECT_EQ(ReadAll(ymodem ? In() + "/src.bin" : target), file);
    EXPECT_TRUE(peerEnded_);
}

// sb sends the file's time; the file received keeps it.
TEST_F(TransferLrzszTest, AYmodemFileKeepsTheSendersTime)
{
    WriteAll(Source(), BytesOf("dated"));
    const timespec changed[2] = {{0, UTIME_OMIT}, {1730792376, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Source().c_str(), changed, 0), 0);
    auto engine = MakeFileReceiver(TransferProtocol::Ymodem, In());
    ASSERT_TRUE(Run(QStringLiteral("sb src.bin"), Dir(), *engine));
    struct stat got {};
    ASSERT_EQ(::stat((In() + "/src.bin").c_str(), &got), 0);
    EXPECT_EQ(got.st_mtime, 1730792376);
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, TransferLrzszReceiveTest, ::testing::ValuesIn(ReceiveCases()),
                         [](const auto &caseInfo) { return CaseName(caseInfo.param); });

struct FaultCase {
    const char *name;
    bool sending;
    LineFault::Kind kind;
};

class TransferLrzszFaultTest : public TransferLrzszTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TransferLrzszFaultTest, OneBadBlockIsSentAgain)
{
    const FaultCase &c = GetParam();
    const Bytes file = RandomBytes(5000, 7);
    WriteAll(Source(), file);
    // Byte 200 is inside the first data block, after the 133 bytes of the header.
    const LineFault fault{c.kind, c.sending, 200};
    auto engine = c.sending ? MakeFileSender(TransferProtocol::Ymodem, Source())
                            : MakeFileReceiver(TransferProtocol::Ymodem, In());
    ASSERT_TRUE(Run(c.sending ? QStringLiteral("rb") : QStringLiteral("sb -k src.bin"),
                    c.sending ? In() : Dir(), *engine, fault));
    EXPECT_EQ(engine->State(), TransferState::Succeeded) << engine->StatusText();
    EXPECT_EQ(ReadAll(In() + "/src.bin"), file);
    EXPECT_EQ(engine->Progress().retries, 1u);
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, TransferLrzszFaultTest,
                         ::testing::Values(FaultCase{"SendDropped", true, LineFault::Kind::Drop},
                                           FaultCase{"SendCorrupted", true, LineFault::Kind::Corrupt},
                                           FaultCase{"ReceiveDropped", false, LineFault::Kind::Drop},
                                           FaultCase{"ReceiveCorrupted", false, LineFault::Kind::Corrupt}),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

class TransferLrzszCancelTest : public TransferLrzszTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TransferLrzszCancelTest, OurCancelEndsTheProgram)
{
    const bool sending = GetParam();
    WriteAll(Source(), RandomBytes(200 * 1024, 3));
    auto engine = sending ? MakeFileSender(TransferProtocol::Ymodem, Source())
                          : MakeFileReceiver(TransferProtocol::Ymodem, In());
    Run(sending ? QStringLiteral("rb") : QStringLiteral("sb -k src.bin"), sending ? In() : Dir(), *engine, {},
        [](TransferEngine &running, qint64, int) {
            if (running.State() == TransferState::Running && running.Progress().blocksDone >= 3)
                running.Cancel();
        });
    EXPECT_EQ(engine->State(), TransferState::Cancelled);
    EXPECT_EQ(engine->StatusText(), "Cancelled");
    EXPECT_TRUE(peerEnded_) << "lrzsz did not take the cancel";
}

TEST_P(TransferLrzszCancelTest, TheProgramsCancelEndsOurs)
{
    const bool sending = GetParam();
    WriteAll(Source(), RandomBytes(200 * 1024, 4));
    auto engine = sending ? MakeFileSender(TransferProtocol::Ymodem, Source())
                          : MakeFileReceiver(TransferProtocol::Ymodem, In());
    bool interrupted = false;
    Run(sending ? QStringLiteral("rb") : QStringLiteral("sb -k src.bin"), sending ? In() : Dir(), *engine, {},
        [&](TransferEngine &running, qint64 program, int line) {
            // Our answer is not written yet, so lrzsz is waiting, not in the middle of a block.
            if (interrupted || running.Progress().blocksDone < 3 || running.Output().empty())
                return;
            interrupted = true;
            ::kill(static_cast<pid_t>(program), SIGINT); // lrzsz sends CANs as it goes
            // What it sent is taken before our answer goes to a line nobody reads.
            pollfd wait{line, POLLIN, 0};
            ASSERT_EQ(::poll(&wait, 1, 10000), 1);
            Bytes bytes(64);
            const ssize_t n = ::read(line, bytes.data(), bytes.size());
            ASSERT_GT(n, 0);
            bytes.resize(static_cast<std::size_t>(n));
            running.Received(bytes, TransferClock::now());
        });
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(engine->State(), TransferState::Failed);
    EXPECT_EQ(engine->StatusText(), "The device cancelled the transfer");
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, TransferLrzszCancelTest, ::testing::Bool(), [](const auto &caseInfo) {
    return std::string(caseInfo.param ? "Sending" : "Receiving");
});

} // namespace
