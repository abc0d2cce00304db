// SPDX-License-Identifier: MIT
// The views met as a screen reader meets them: over a live accessibility bus
// (AT-SPI, what Orca uses), read with pyatspi, and compared with what the
// views' accessible interfaces give in this process.
#include "views/PlotView.h"
#include "views/PlotViewPage.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/RecordingSink.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The four views with a little of what a device sends.
struct ShownViews {
    // The peer process and the comparing test both build this object, so what is read over the bus
    // and what Offered() gives come from the same bytes. It returns only once the plot has caught
    // up with its samples.
    ShownViews()
    {
        stringView.Connect(clear, sink);
        stringView.chkSyncStringView->setChecked(true);
        plotView.chkSyncPlotView->setChecked(true);
        // No line end follows the prompt, so "login: " is the last line, the one
        // PyatspiReadsWhatTheViewsOffer expects at the caret.
        receive(stringView, "boot ok\r\nlogin: ");
        receive(normalView, "Hello, world\r\n");
        const std::string packet = "\x01\x03\x02\x00\x2A";
        protocolView.mpeProtocol->AppendBytes(packet.data(), static_cast<int>(packet.size()));
        receive(plotView, "temp:21.5,hum:40\r\n");
        // The layout belongs to window and makes it the parent of the four views added below,
        // though they are members here and not heap objects.
        auto *grid = new QGridLayout(&window);
        grid->addWidget(&normalView, 0, 0);
        grid->addWidget(&stringView, 0, 1);
        grid->addWidget(&protocolView, 1, 0);
        grid->addWidget(&plotView, 1, 1);
        window.resize(1400, 900);
        // The legend, and so the chart's description, follows at the paint pace.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return plotView.pltPlotView->ShownCount() == plotView.Samples().size(); }));
    }
    ShownViews(const ShownViews &) = delete;
    ShownViews &operator=(const ShownViews &) = delete;

    template <typename Page>
    static void receive(Page &page, const std::string &bytes)
    {
        page.ReceivedBlock(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                           static_cast<std::int32_t>(bytes.size()));
    }

    // What this process's accessible interfaces give for each view, as pyatspi names it.
    QJsonObject Offered() const
    {
        QJsonObject offered;
        for (QWidget *view :
             {static_cast<QWidget *>(normalView.mpeNormal), static_cast<QWidget *>(stringView.edtStringView),
              static_cast<QWidget *>(protocolView.mpeProtocol)}) {
            QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(view)->textInterface();
            if (!text) {
                // A plain string in place of an object marks the fault; the comparing test asserts
                // isObject() and prints this text.
                offered[view->accessibleName()] = QStringLiteral("no text interface");
                continue;
            }
            int start = 0, end = 0;
            // The accessible name is the key, so the JSON read over the bus must use the same
            // names and the same field names to be matched.
            offered[view->accessibleName()] = QJsonObject{
                {QStringLiteral("role"), QStringLiteral("text")},
                {QStringLiteral("text"), text->text(0, text->characterCount())},
                {QStringLiteral("caret_line"),
                 text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end)}};
        }
        offered[QStringLiteral("Plot View")] = QJsonObject{
            {QStringLiteral("role"), QStringLiteral("chart")},
            {QStringLiteral("description"),
             QAccessible::queryAccessibleInterface(plotView.pltPlotView)->text(QAccessible::Description)}};
        return offered;
    }

    // Declared first and so destroyed last: the views leave their parent as they are destroyed.
    // Were window to go first, it would delete them as its children although they are members.
    QWidget window;
    NormalViewPage normalView;
    StringViewPage stringView;
    ProtocolViewPage protocolView;
    PlotViewPage plotView;
    QAction clear{QStringLiteral("Clear")};
    RecordingSink sink;
};

struct BusRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The exit code on which both bus tests skip; any other code but 0 fails them.
constexpr int BusCannotStart = 77;
// Debian's Python, where python3-pyatspi installs (another python3 may come first in PATH).
const QString Python = QStringLiteral("/usr/bin/python3");

// Why this machine cannot run a bus, or nothing.
QString busMissing()
{
    for (const char *tool : {"xvfb-run", "dbus-run-session", "dbus-send"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
    if (!QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
        return QStringLiteral("at-spi2-core is not installed");
    // Importing the module is the test, since the interpreter may be there without it.
    // waitForFinished() is also false when the interpreter cannot start, which ends in the same
    // answer.
    QProcess python;
    python.start(Python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit
        || python.exitCode() != 0)
        return QStringLiteral("python3-pyatspi is not installed");
    return QString();
}

BusRun runOnTheBus(const QString &mode)
{
    QProcess run;
    // Each command runs the next: a virtual display, a session bus inside it, then Python with the
    // script. The script gets this test program's own path, so that it can start the program again
    // as its peer, and the mode.
    run.start(QStringLiteral("xvfb-run"),
              {QStringLiteral("-a"), QStringLiteral("dbus-run-session"), QStringLiteral("--"), Python,
               QStringLiteral(OXA_ACCESSIBILITY_BUS_SCRIPT), QCoreApplication::applicationFilePath(), mode});
    if (!run.waitForFinished(300000))
        run.kill();
    // exitCode() means something only after a normal exit. A crash becomes -1, which is neither 0
    // nor BusCannotStart, so the tests fail and do not skip.
    return {run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1,
            QString::fromUtf8(run.readAllStandardOutput()), QString::fromUtf8(run.readAllStandardError())};
}

// A macro, because GTEST_SKIP returns from the function it stands in: in a helper function it
// would leave only the helper, and the test would go on.
#define NEEDS_A_BUS()                                                                                        \
    if (const QString missing = busMissing(); !missing.isEmpty())                                            \
    GTEST_SKIP() << "no accessibility bus here: " << missing.toStdString()

TEST(AccessibilityBus, ViewsTellWhatChanges)
{
    NEEDS_A_BUS();
    const BusRun run = runOnTheBus(QStringLiteral("listen"));
    if (run.exitCode == BusCannotStart)
        GTEST_SKIP() << "the accessibility bus did not start: " << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // The exit code alone does not show that anything was tested, as a GoogleTest program whose
    // tests were all skipped also exits with 0 and prints a PASSED line. Hence the check below for
    // skipped tests.
    EXPECT_TRUE(run.out.contains(QStringLiteral("[  PASSED  ]"))) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("[  SKIPPED ]"))) << "the bridge never came on:\n"
                                                                   << run.out.toStdString();
}

TEST(AccessibilityBus, PyatspiReadsWhatTheViewsOffer)
{
    NEEDS_A_BUS();
    const BusRun run = runOnTheBus(QStringLiteral("read"));
    if (run.exitCode == BusCannotStart)
        GTEST_SKIP() << "the accessibility bus did not start: " << run.err.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Only the last line is taken as JSON, so the script and the tools around it may print other
    // lines before it. Trimming first matters: with the final line end left on, the last section
    // would be empty.
    const QString json = run.out.trimmed().section(QLatin1Char('\n'), -1);
    const QJsonObject read = QJsonDocument::fromJson(json.toUtf8()).object();
    // Built in this process and never shown; Offered() asks the accessible interfaces directly,
    // without the bus.
    const ShownViews views;
    const QJsonObject offered = views.Offered();
    // Goes by what is offered, so a view or field that only the bus reports is ignored, while one
    // missing there fails.
    for (auto view = offered.begin(); view != offered.end(); ++view) {
        ASSERT_TRUE(view.value().isObject())
            << view.key().toStdString() << ": " << view.value().toString().toStdString();
        const QJsonObject wanted = view.value().toObject();
        // A name not found gives an empty object, which the assertion below catches before the
        // fields are compared.
        const QJsonObject seen = read.value(view.key()).toObject();
        ASSERT_FALSE(seen.isEmpty()) << view.key().toStdString()
                                     << " not found over the bus; read: " << json.toStdString() << "\n"
                                     << run.err.toStdString();
        for (auto field = wanted.begin(); field != wanted.end(); ++field)
            EXPECT_EQ(seen.value(field.key()).toString(), field.value().toString())
                << view.key().toStdString() << " " << field.key().toStdString();
    }
    // What a screen reader says first: the prompt the device waits with.
    EXPECT_EQ(
        read.value(QStringLiteral("String View")).toObject().value(QStringLiteral("caret_line")).toString(),
        QStringLiteral("login: "));
}

// Started by accessibility_bus.py: shows the views until it is told it is done.
TEST(AccessibilityPeer, ShowsTheViews)
{
    // The variable is both switch and path: unset, as in an ordinary run, the test skips; set, it
    // names the file whose appearance ends the wait below.
    const char *done = std::getenv("OXA_ACCESSIBILITY_PEER_DONE");
    if (!done)
        GTEST_SKIP() << "the bus script's peer; AccessibilityBus.PyatspiReadsWhatTheViewsOffer starts it";
    ShownViews views;
    views.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&views.window));
    std::printf("views shown\n");
    // Standard output into a pipe is buffered in blocks, so without the flush the line would stay
    // here during the wait and its reader would not see it.
    std::fflush(stdout);
    // The event loop runs while waiting, which lets this process answer requests from the bus.
    // After 120 seconds without the file the test fails, so a peer left alone does not stay for
    // good.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromLocal8Bit(done)); }, 120000));
}

} // namespace
