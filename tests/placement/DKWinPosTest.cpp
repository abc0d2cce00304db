// SPDX-License-Identifier: MIT
#include "placement/DKWinPos.h"

#include "common/AppError.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int DesignLeft = 314;
constexpr int DesignTop = 222;

// A plain window at its designed place and a placement component for it; the
// store is QSettings in test mode, emptied before and after each test.
class WinPosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearStore();
        window = makeWindow();
    }
    void TearDown() override
    {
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

    static std::optional<int> stored(const QString &group, const QString &name)
    {
        const auto settings = TDKWinPos::OpenStore();
        const QVariant value = settings->value(group + '/' + name);
        if (!value.isValid())
            return std::nullopt;
        return value.toInt();
    }

    const QString mainKey = QStringLiteral("Software/Dravink/AutoPos/frmOXAport");
    std::unique_ptr<QWidget> window;
    std::unique_ptr<TDKWinPos> winPos;
    std::vector<TPosMode> restored, saved;
    std::vector<std::int32_t> errors;
};

TEST_F(WinPosTest, FirstRunOpensAtTheDesignedPlaceAndStoresLeftAndTopAtExit)
{
    attach();
    EXPECT_EQ(winPos->KeyPath(), mainKey);
    winPos->Loaded();
    EXPECT_EQ(window->pos(), QPoint(DesignLeft, DesignTop));
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0], TPosMode());
    EXPECT_TRUE(storedNames(mainKey).isEmpty());

    window->move(120, 80);
    winPos.reset();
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
    for (const Case &c : {Case{TParentRegKey::prDravink, "Software/Dravink/A/B"},
                          Case{TParentRegKey::prDKPlugKey, "Software/Dravink/Plug/A/B"},
                          Case{TParentRegKey::prSoftWare, "Software/A/B"}}) {
        winPos->ParentKey = c.parent;
        EXPECT_EQ(winPos->KeyPath(), QString::fromLatin1(c.path));
    }

    winPos->SetKey(QStringLiteral("\\"));
    EXPECT_TRUE(winPos->Key().isEmpty());
    EXPECT_FALSE(winPos->AutoCreateKey);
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
            EXPECT_EQ(window->frameGeometry().size(), QSize(500, 400));
        }
        winPos->SetActive(false);
    }
}

TEST_F(WinPosTest, AMaximisedWindowStoresOnlyItsStateWhenTheStateIsKept)
{
    store(mainKey, "Left", 11);
    attach();
    winPos->PosMode = PosItem::pmLeft | PosItem::pmTop | PosItem::pmWindowState;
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
    winPos->Loaded();
    EXPECT_EQ(window->pos(), QPoint(30, 40));
    EXPECT_EQ(window->size(), QSize(400, 300));
    EXPECT_EQ(errors, std::vector<std::int32_t>{1});
    EXPECT_TRUE(restored.empty());

    // An error of a handler goes the same way, and storing reports code 2.
    winPos->OnRestorePos = [](TDKWinPos &, TPosMode) { throw AppError("handler"); };
    winPos->OnSavePos = [](TDKWinPos &, TPosMode) { throw AppError("handler"); };
    store(mainKey, "Width", 300);
    winPos->RestorePos();
    winPos->SavePos();
    EXPECT_EQ(errors, (std::vector<std::int32_t>{1, 1, 2}));
    winPos->SetActive(false);
}

TEST_F(WinPosTest, APlaceWhoseTitleBarLiesOnNoScreenGivesTheDesignedPlace)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        QPoint place;
        QPoint expected;
        const char *what;
    };
    const std::vector<Case> cases = {
        {{screen.right() + 500, screen.top() + 10}, {DesignLeft, DesignTop}, "right of every screen"},
        {{screen.left() + 10, screen.bottom() + 300}, {DesignLeft, DesignTop}, "below every screen"},
        {{screen.left() + 10, screen.top() - 400}, {DesignLeft, DesignTop}, "above every screen"},
        {{screen.left() - 300, screen.top() + 20},
         {screen.left() - 300, screen.top() + 20},
         "partly off, still in reach"},
        {{screen.left() + 20, screen.top() + 30}, {screen.left() + 20, screen.top() + 30}, "on the screen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store(mainKey, "Left", c.place.x());
        store(mainKey, "Top", c.place.y());
        window = makeWindow();
        attach();
        winPos->Loaded();
        EXPECT_EQ(window->pos(), c.expected);
        winPos->SetActive(false);
    }
}

TEST_F(WinPosTest, TheOwnerMustBeATopLevelWindow)
{
    QWidget child(window.get());
    EXPECT_THROW(TDKWinPos{&child}, AppError);
    EXPECT_THROW(TDKWinPos{nullptr}, AppError);
}

} // namespace
