// SPDX-License-Identifier: MIT
#include "placement/DKWinPos.h"

#include "common/AppError.h"
#include "placement/WindowFit.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Checks how TDKWinPos puts a window back at its stored place and saves it again, and how
// FitFrameInto moves a frame into an area. A fixture test fills the store if it needs to, calls
// attach() to make the component, and then Loaded() to restore. Saving happens through SavePos()
// or when an active component is destroyed. The component's three events are recorded in vectors,
// so a test can see which items were applied or written and which errors were reported. The last
// group of cases needs neither store nor window, only rectangles.
constexpr int DesignLeft = 314;
constexpr int DesignTop = 222;

// A plain window at its designed place and a placement component for it; the
// store is QSettings in test mode, emptied before and after each test.
class WinPosTest : public ::testing::Test {
protected:
    // The component is not made here: a test first fills the store or renames the window, and then
    // calls attach().
    void SetUp() override
    {
        clearStore();
        window = makeWindow();
    }
    void TearDown() override
    {
        // The order matters: destroying an active component reads the window and writes to the
        // store, so it goes before the window, and the store is emptied last.
        winPos.reset();
        window.reset();
        clearStore();
    }

    static void clearStore()
    {
        const auto store = TDKWinPos::OpenStore();
        store->remove(QStringLiteral("Software"));
        store->sync();
    }

    static std::unique_ptr<QWidget> makeWindow()
    {
        auto made = std::make_unique<QWidget>();
        // The object name becomes the last part of the default key path.
        made->setObjectName(QStringLiteral("frmOXAport"));
        made->resize(400, 300);
        made->move(DesignLeft, DesignTop);
        return made;
    }

    // A component as the main window has it, with its events recorded.
    void attach()
    {
        winPos = std::make_unique<TDKWinPos>(window.get());
        winPos->OnRestorePos = [this](TDKWinPos &, TPosMode applied) { restored.push_back(applied); };
        winPos->OnSavePos = [this](TDKWinPos &, TPosMode written) { saved.push_back(written); };
        winPos->OnError = [this](TDKWinPos &, std::int32_t code) { errors.push_back(code); };
    }

    // Call it before the restore it is meant for; sync() writes the value out at once.
    static void store(const QString &group, const QString &name, const QVariant &value)
    {
        const auto settings = TDKWinPos::OpenStore();
        settings->setValue(group + '/' + name, value);
        settings->sync();
    }

    static QStringList storedNames(const QString &group)
    {
        const auto settings = TDKWinPos::OpenStore();
        settings->beginGroup(group);
        return settings->childKeys();
    }

    // Gives nullopt for a missing value, so that a test can tell "not written" from a stored 0.
    static std::optional<int> stored(const QString &group, const QString &name)
    {
        const auto settings = TDKWinPos::OpenStore();
        const QVariant value = settings->value(group + '/' + name);
        if (!value.isValid())
            return std::nullopt;
        return value.toInt();
    }

    // The path that applies while neither Key nor ParentKey has been set.
    const QString mainKey = QStringLiteral("Software/Dravink/AutoPos/frmOXAport");
    std::unique_ptr<QWidget> window;
    // TearDown must reset this: members are destroyed in reverse order, so the vectors below would
    // be gone while the handlers could still push into them.
    std::unique_ptr<TDKWinPos> winPos;
    // One entry for each event, holding the items really applied or written, which may be fewer
    // than PosMode asks for.
    std::vector<TPosMode> restored, saved;
    // Code 1 comes from restoring, code 2 from storing.
    std::vector<std::int32_t> errors;
};

TEST_F(WinPosTest, FirstRunOpensAtTheDesignedPlaceAndStoresLeftAndTopAtExit)
{
    attach();
    EXPECT_EQ(winPos->KeyPath(), mainKey);
    winPos->Loaded();
    EXPECT_EQ(window->pos(), QPoint(DesignLeft, DesignTop));
    ASSERT_EQ(restored.size(), 1u);
    // The event is raised even when nothing was stored, with an empty set of items.
    EXPECT_EQ(restored[0], TPosMode());
    EXPECT_TRUE(storedNames(mainKey).isEmpty());

    window->move(120, 80);
    // Destroying the active component is what saves, so the window must still exist here.
    winPos.reset();
    // Width and Height are absent because the default PosMode keeps only the place.
    EXPECT_EQ(storedNames(mainKey), (QStringList{"Left", "Top"}));
    EXPECT_EQ(stored(mainKey, "Left"), 120);
    EXPECT_EQ(stored(mainKey, "Top"), 80);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], PosItem::pmLeft | PosItem::pmTop);

    // The next start opens there, with its designed size.
    window = makeWindow();
    attach();
    winPos->Loaded();
    EXPECT_EQ(window->pos(), QPoint(120, 80));
    EXPECT_EQ(window->size(), QSize(400, 300));
    EXPECT_EQ(restored.back(), PosItem::pmLeft | PosItem::pmTop);
}

TEST_F(WinPosTest, SettingActiveRestoresAtOnceAndAnInactiveComponentStoresNothing)
{
    store(mainKey, "Left", 50);
    attach();
    winPos->SetActive(false);
    EXPECT_EQ(window->pos(), QPoint(DesignLeft, DesignTop));
    winPos->Loaded();
    EXPECT_EQ(window->pos(), QPoint(DesignLeft, DesignTop));
    // Loaded() has already passed while inactive, so switching on makes up for the restore. Only
    // Left is stored, so the window goes to (50, 222).
    winPos->SetActive(true);
    EXPECT_EQ(window->pos(), QPoint(50, DesignTop));
    winPos->SetActive(false);
    window->move(60, 70);
    winPos.reset();
    EXPECT_EQ(stored(mainKey, "Left"), 50);
    EXPECT_TRUE(saved.empty());
}

TEST_F(WinPosTest, KeyIsNormalisedAndAnEmptyKeyNeedsAutoCreateKey)
{
    window->setObjectName(QStringLiteral("Form1"));
    attach();
    // The trailing backslash is dropped and a leading one added: "Tool\" becomes "\Tool". Setting
    // a key also switches AutoCreateKey off.
    winPos->SetKey(QStringLiteral("Tool\\"));
    EXPECT_EQ(winPos->Key(), QStringLiteral("\\Tool"));
    EXPECT_FALSE(winPos->AutoCreateKey);
    EXPECT_EQ(winPos->KeyPath(), QStringLiteral("Software/Dravink/AutoPos/Tool/Form1"));
    winPos->SetKey(QStringLiteral("\\A\\B"));
    EXPECT_EQ(winPos->Key(), QStringLiteral("\\A\\B"));

    struct Case {
        TParentRegKey parent;
        const char *path;
    };
    // With these parents the path ends at the key, whereas the default parent above also appends
    // the window's object name.
    for (const Case &c : {Case{TParentRegKey::prDravink, "Software/Dravink/A/B"},
                          Case{TParentRegKey::prDKPlugKey, "Software/Dravink/Plug/A/B"},
                          Case{TParentRegKey::prSoftWare, "Software/A/B"}}) {
        winPos->ParentKey = c.parent;
        EXPECT_EQ(winPos->KeyPath(), QString::fromLatin1(c.path));
    }

    // A lone backslash is normalised to an empty key but leaves AutoCreateKey off, so there is no
    // path to use. Only setting a truly empty string, as below, switches it on again.
    winPos->SetKey(QStringLiteral("\\"));
    EXPECT_TRUE(winPos->Key().isEmpty());
    EXPECT_FALSE(winPos->AutoCreateKey);
    // A missing key is an error of the caller: it is thrown out of both methods and raises none of
    // the three events.
    for (auto step : {&TDKWinPos::RestorePos, &TDKWinPos::SavePos}) {
        try {
            (winPos.get()->*step)();
            ADD_FAILURE() << "no error";
        } catch (const AppError &e) {
            EXPECT_STREQ(e.what(), "Not specifty Key!");
        }
    }
    EXPECT_TRUE(restored.empty());
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(errors.empty());

    winPos->SetKey(QString());
    EXPECT_TRUE(winPos->AutoCreateKey);
    EXPECT_NO_THROW(winPos->RestorePos());
}

TEST_F(WinPosTest, AStoredNonNormalWindowStateLeavesTheBoundsAlone)
{
    const QString key = QStringLiteral("Software/Dravink/AutoPos/frmOXAport");
    store(key, "WindowState", 2);
    store(key, "Left", 5);
    store(key, "Top", 6);
    store(key, "Width", 500);
    store(key, "Height", 400);
    struct Case {
        TPosMode mode;
        TPosMode applied;
    };
    const TPosMode all =
        PosItem::pmLeft | PosItem::pmTop | PosItem::pmWidth | PosItem::pmHeight | PosItem::pmWindowState;
    // The same store is read twice. With the state in PosMode, the stored 2 maximises the window
    // and the four bounds are skipped; without it, the state is ignored and all four bounds are
    // applied.
    for (const Case &c : {Case{all, PosItem::pmWindowState}, Case{all & ~TPosMode(PosItem::pmWindowState),
                                                                  all & ~TPosMode(PosItem::pmWindowState)}}) {
        window = makeWindow();
        attach();
        winPos->PosMode = c.mode;
        winPos->Loaded();
        ASSERT_FALSE(restored.empty());
        EXPECT_EQ(restored.back(), c.applied);
        if (c.applied == PosItem::pmWindowState) {
            EXPECT_TRUE(window->isMaximized());
            EXPECT_EQ(window->pos(), QPoint(DesignLeft, DesignTop));
            EXPECT_EQ(window->size(), QSize(400, 300));
        } else {
            EXPECT_FALSE(window->isMaximized());
            EXPECT_EQ(window->pos(), QPoint(5, 6));
            // The stored width and height are those of the frame, so the frame is compared, not
            // the client area.
            EXPECT_EQ(window->frameGeometry().size(), QSize(500, 400));
        }
        // The next round replaces the window and then the component; an active one would save when
        // destroyed and change the stored values.
        winPos->SetActive(false);
    }
}

TEST_F(WinPosTest, AMaximisedWindowStoresOnlyItsStateWhenTheStateIsKept)
{
    store(mainKey, "Left", 11);
    attach();
    winPos->PosMode = PosItem::pmLeft | PosItem::pmTop | PosItem::pmWindowState;
    // A maximised window's bounds are not its normal ones; storing them would lose the place to
    // return to. So Left keeps its old 11 and Top is not written at all.
    window->setWindowState(Qt::WindowMaximized);
    winPos->SavePos();
    EXPECT_EQ(stored(mainKey, "WindowState"), 2);
    EXPECT_EQ(stored(mainKey, "Left"), 11);
    EXPECT_EQ(stored(mainKey, "Top"), std::nullopt);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], TPosMode(PosItem::pmWindowState));
    winPos->SetActive(false);
}

TEST_F(WinPosTest, AValueThatIsNoIntegerEndsTheRestoreWithErrorCodeOne)
{
    store(mainKey, "Left", 30);
    store(mainKey, "Top", 40);
    store(mainKey, "Width", QStringLiteral("wide"));
    store(mainKey, "Height", 100);
    attach();
    winPos->PosMode = PosItem::pmLeft | PosItem::pmTop | PosItem::pmWidth | PosItem::pmHeight;
    // Left and Top are applied before "wide" fails as a number. The size then stays 400 x 300,
    // although Height holds a valid 100, and OnRestorePos is not raised.
    winPos->Loaded();
    EXPECT_EQ(window->pos(), QPoint(30, 40));
    EXPECT_EQ(window->size(), QSize(400, 300));
    EXPECT_EQ(errors, std::vector<std::int32_t>{1});
    EXPECT_TRUE(restored.empty());

    // An error of a handler goes the same way, and storing reports code 2.
    winPos->OnRestorePos = [](TDKWinPos &, TPosMode) { throw AppError("handler"); };
    winPos->OnSavePos = [](TDKWinPos &, TPosMode) { throw AppError("handler"); };
    // Width must be readable now, or the restore would fail before it reached the throwing
    // handler.
    store(mainKey, "Width", 300);
    winPos->RestorePos();
    winPos->SavePos();
    // The first 1 is from Loaded() above, the second from RestorePos() and the 2 from SavePos();
    // neither handler's exception reaches the caller.
    EXPECT_EQ(errors, (std::vector<std::int32_t>{1, 1, 2}));
    winPos->SetActive(false);
}

TEST_F(WinPosTest, APlaceWhoseTitleBarLiesOnNoScreenGivesTheDesignedPlaceAndAllOfItIsMovedIn)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        QPoint place;
        QPoint expected;
        const char *what;
    };
    // A place is dropped only if no part of the title bar can be seen. On a screen from 0 to 799,
    // a Left of -300 still shows part of a 408-pixel frame, so it is moved to 0. A Left of 699
    // becomes 799 + 1 - 408 = 392; the 1 is needed because QRect::right() is the last pixel
    // inside.
    const std::vector<Case> cases = {
        {{screen.right() + 500, screen.top() + 10}, {DesignLeft, DesignTop}, "right of every screen"},
        {{screen.left() + 10, screen.bottom() + 300}, {DesignLeft, DesignTop}, "below every screen"},
        {{screen.left() + 10, screen.top() - 400}, {DesignLeft, DesignTop}, "above every screen"},
        {{screen.left() - 300, screen.top() + 20},
         {screen.left(), screen.top() + 20},
         "partly off, moved in"},
        {{screen.right() - 100, screen.top() + 20},
         {screen.right() + 1 - (window->width() + 2 * 4), screen.top() + 20}, // with the borders reckoned
         "right part off, moved in"},
        {{screen.left() + 20, screen.top() + 30}, {screen.left() + 20, screen.top() + 30}, "on the screen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Stored anew for each case, before the component that reads it is made.
        store(mainKey, "Left", c.place.x());
        store(mainKey, "Top", c.place.y());
        window = makeWindow();
        attach();
        winPos->Loaded();
        EXPECT_EQ(window->pos(), c.expected);
        winPos->SetActive(false);
    }
}

// At the first start, as after a restore, a window that the designed place
// leaves hanging off the screen's edge is moved in, and shrunk if it is
// larger than the screen, though never below what it must have. Before it is
// shown it has no frame yet: a title bar and borders are reckoned around it.
TEST_F(WinPosTest, AWindowTooLargeForItsDesignedPlaceIsMovedAndShrunkOntoTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Left, top, right and bottom: a 400 x 300 window is reckoned as 408 x 328.
    const QMargins frame(4, 24, 4, 4);
    struct Case {
        QSize size;
        QSize least;
        const char *what;
    };
    // Sizes follow from the screen, so each case overflows whatever its size. On one 800 wide, the
    // first window is 800 - 314 + 50 = 536 wide, 544 with borders, and has to move left to 256.
    const std::vector<Case> cases = {
        {{screen.width() - DesignLeft + 50, 300}, {0, 0}, "wider than the room to the right"},
        {{400, screen.height() - DesignTop + 50}, {0, 0}, "taller than the room below"},
        {{screen.width() + 200, screen.height() + 200}, {0, 0}, "larger than the screen"},
        {{400, 300}, {screen.width() + 100, 200}, "a least size wider than the screen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        window = makeWindow();
        window->setMinimumSize(c.least);
        // Qt raises this to the minimum size, so in the last case the window is already wider than
        // the screen before the restore.
        window->resize(c.size);
        attach();
        winPos->Loaded();
        // pos() is the frame's corner but size() leaves the frame out, so the margins are added to
        // the size alone.
        const QRect framed(window->pos(), window->size().grownBy(frame));
        // This window cannot fit, so its left edge is put at the screen's and the rest runs off to
        // the right.
        if (c.least.width() > screen.width()) {
            EXPECT_EQ(framed.topLeft(), QPoint(screen.left(), DesignTop)) << "the title bar stays in sight";
            EXPECT_EQ(window->width(), c.least.width()) << "never below its least size";
        } else {
            EXPECT_TRUE(screen.contains(framed))
                << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
            const QSize wanted = c.size.grownBy(frame);
            EXPECT_EQ(framed.width(), std::min(wanted.width(), screen.width()))
                << "shrunk only where it must";
            EXPECT_EQ(framed.height(), std::min(wanted.height(), screen.height()));
        }
        winPos->SetActive(false);
    }
}

TEST(WindowFitTest, AFrameIsMovedAndShrunkIntoTheArea)
{
    // A laptop's 1280 x 800 screen, and a 1366 x 768 one under a 27-pixel panel;
    // the window, framed, is 990 x 619 at its designed place.
    const QRect laptop(0, 0, 1280, 800);
    // The panel takes the top 27 of 768 rows, which leaves 741.
    const QRect panelled(0, 27, 1366, 741);
    const QSize framed(990, 619);
    struct Case {
        QRect frame;
        QRect area;
        QSize smallest;
        QRect expected;
        const char *what;
    };
    // An edge that sticks out is pulled back by just the overlap: on the laptop x becomes 1280 -
    // 990 = 290 and y 800 - 619 = 181. Under the panel only y changes, to 27 + 741 - 619 = 149. On
    // the second screen x is 1280 + 1366 - 990 = 1656. A frame larger than the area shrinks to it,
    // but not below the smallest size: 900 stays 900 in an area 800 wide.
    const std::vector<Case> cases = {
        {{{314, 222}, framed}, {0, 0, 1920, 1080}, framed, {{314, 222}, framed}, "fits: stays"},
        {{{314, 222}, framed}, laptop, framed, {{290, 181}, framed}, "right and bottom edges off"},
        {{{314, 222}, framed}, panelled, framed, {{314, 149}, framed}, "bottom off"},
        {{{-50, -20}, framed}, laptop, framed, {{0, 0}, framed}, "left and top off"},
        {{{314, 222}, framed}, {0, 0, 800, 600}, {600, 400}, {0, 0, 800, 600}, "shrunk to the area"},
        {{{314, 222}, framed}, {0, 0, 800, 600}, {900, 400}, {0, 0, 900, 600}, "too wide: top left in sight"},
        {{{2000, 100}, framed}, {1280, 0, 1366, 741}, framed, {{1656, 100}, framed}, "a second screen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FitFrameInto(c.frame, c.area, c.smallest), c.expected);
    }
}

TEST_F(WinPosTest, TheOwnerMustBeATopLevelWindow)
{
    // The parent makes this no top-level window. Being local, it is destroyed before TearDown
    // deletes its parent, so it is not deleted twice.
    QWidget child(window.get());
    EXPECT_THROW(TDKWinPos{&child}, AppError);
    EXPECT_THROW(TDKWinPos{nullptr}, AppError);
}

} // namespace
