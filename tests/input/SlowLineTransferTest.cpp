// SPDX-License-Identifier: MIT
#include "input/FileTransferRun.h"

#include "common/widgets/CounterField.h"
#include "input/transfer/TransferEngines.h"
#include "serial/ComPort.h"
#include "serial/widgets/SerialTraffic.h"
#include "support/FileBytes.h"
#include "support/PacedLine.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

// A transfer stopped by the user on a line as slow as a real serial line,
// against lrzsz: the device must hear the cancel and end, however far the
// block on its way has got. On a fast pseudo-terminal a block is through
// before anyone can press Cancel, which hides where the cancel lands.

namespace {

constexpr int LineBytesPerSecond = 4000;
constexpr int TransferLimitMs = 60000;
// lrzsz tries ten times, ten seconds each, before it gives up on a silent
// line: an end well within that is an end on the cancel.
constexpr int DeviceEndLimitMs = 30000;

enum class Stop { Cancel, ClosePort };

struct SlowCancelCase {
    const char *name;
    bool sending;
    Stop stop;
};

class SlowLineCancelTest : public testing::TestWithParam<SlowCancelCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        std::filesystem::create_directory(dir.fileStd(QStringLiteral("in")));
        writeBytes(dir.fileStd(QStringLiteral("src.bin")), randomBytes(48 * 1024, 5));
    }

    QString log() const
    {
        return QString::fromStdString(readBytes(dir.fileStd(QStringLiteral("lrzsz.log"))));
    }

    TempDir dir;
    TComPort port;
    QLineEdit rxField, txField;
    CounterField receivedBytes{&rxField};
    CounterField sentBytes{&txField};
    SerialTraffic traffic{port, receivedBytes, sentBytes};
};

TEST_P(SlowLineCancelTest, TheDeviceHearsTheCancelAndEnds)
{
    const SlowCancelCase &c = GetParam();
    const std::string in = dir.fileStd(QStringLiteral("in"));
    PtyPair device(PtyProgram{c.sending ? QStringLiteral("rb") : QStringLiteral("sb -k src.bin"),
                              c.sending ? QString::fromStdString(in) : dir.path(),
                              dir.file(QStringLiteral("lrzsz.log"))});
    ASSERT_TRUE(device.isValid()) << device.error().toStdString();
    PacedLine line(device.first().toStdString(), LineBytesPerSecond);
    ASSERT_TRUE(line.isValid()) << line.error();
    port.SetPort(QString::fromStdString(line.path()));
    port.Open();
    ASSERT_TRUE(port.Connected());

    auto engine = c.sending
                      ? MakeFileSender(TransferProtocol::Ymodem, dir.fileStd(QStringLiteral("src.bin")), {})
                      : MakeFileReceiver(TransferProtocol::Ymodem, in);
    FileTransferRun run(port, traffic, std::move(engine));
    port.OnBeforeClose = [&run] { run.PortClosing(); }; // as the window has it
    run.Start();
    ASSERT_TRUE(WaitFor([&] { return run.Progress().blocksDone >= 3 || run.HasEnded(); }, TransferLimitMs));
    ASSERT_FALSE(run.HasEnded()) << run.StatusText();

    if (c.stop == Stop::Cancel) {
        run.Cancel();
        ASSERT_TRUE(WaitFor([&] { return run.HasEnded(); }, TransferLimitMs)) << run.StatusText();
    } else {
        port.Close();
        EXPECT_TRUE(run.HasEnded());
        EXPECT_FALSE(port.Connected());
    }
    EXPECT_EQ(run.State(), TransferState::Cancelled);
    EXPECT_EQ(run.StatusText(), "Cancelled");
    EXPECT_TRUE(device.waitForProgramEnd(DeviceEndLimitMs))
        << "lrzsz is still waiting: " << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Cancelled"))) << log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(SlowLine, SlowLineCancelTest,
                         testing::Values(SlowCancelCase{"CancelWhileSending", true, Stop::Cancel},
                                         SlowCancelCase{"CancelWhileReceiving", false, Stop::Cancel},
                                         SlowCancelCase{"ClosePortWhileSending", true, Stop::ClosePort},
                                         SlowCancelCase{"ClosePortWhileReceiving", false, Stop::ClosePort}),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
