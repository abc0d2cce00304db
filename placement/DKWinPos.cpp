// SPDX-License-Identifier: MIT
#include "placement/DKWinPos.h"

#include "common/AppError.h"
#include "placement/WindowFit.h"

#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <limits>

namespace {

// Restores a top-level window's position, size and state from the user's settings and stores them
// again. RestorePos and SavePos both check the key first, then work in the group KeyPath names,
// limited to the items in PosMode, and hand the items they handled to the owner's event. After a
// restore to the normal state keepOnScreen corrects the result against the screens present now.
// Failures past the key check end in OnError, and where the platform does not let a program place
// its windows the store is left alone.
constexpr const char *kNeedsAForm = "TDKWinPos needs a top-level window as its owner.";
constexpr const char *kNotAnInteger = "\" is no 32-bit integer.";

// Enough of the title bar to grab and drag the window back.
constexpr int kGrabWidth = 40;
constexpr int kGrabHeight = 8;
constexpr int kTitleBarHeight = 24;
// A window manager's border, reckoned where the frame is not known yet.
constexpr int kFrameBorder = 4;

struct ValueName {
    PosItem item;
    const char *name;
};
// SavePos pairs these entries by index with its array of numbers, so the order must be the same in
// both.
constexpr ValueName kBounds[] = {
    {PosItem::pmLeft, "Left"},
    {PosItem::pmTop, "Top"},
    {PosItem::pmWidth, "Width"},
    {PosItem::pmHeight, "Height"},
};
constexpr const char *kWindowState = "WindowState";

// A program cannot place its own window there.
bool placesItsOwnWindows()
{
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

// Reads through text, so a number stored as a string works too. The range is checked after the
// 64-bit conversion: "4294967295" converts but is refused, being above 2147483647. Callers look
// first whether the value exists, since a missing one would raise as well.
std::int32_t readInteger(QSettings &store, const char *name)
{
    bool ok = false;
    const qlonglong value = store.value(QString::fromLatin1(name)).toString().trimmed().toLongLong(&ok);
    if (!ok || value < std::numeric_limits<std::int32_t>::min()
        || value > std::numeric_limits<std::int32_t>::max())
        throw AppError(std::string("The stored value \"") + name + kNotAnInteger);
    return static_cast<std::int32_t>(value);
}

std::int32_t stateValue(const QWidget &window)
{
    // Tested first because a window can be minimized and maximized at once; it is then stored as
    // 1.
    if (window.isMinimized())
        return 1;
    if (window.isMaximized())
        return 2;
    return 0;
}

} // namespace

TDKWinPos::TDKWinPos(QWidget *Owner) : owner_(Owner)
{
    if (!Owner || !Owner->isWindow())
        throw AppError(kNeedsAForm);
}

TDKWinPos::~TDKWinPos()
{
    // The owner may be gone before this object; owner_ is then null and there is nothing to
    // measure.
    if (!active_ || !owner_)
        return;
    try {
        SavePos();
    } catch (const AppError &) {
        // Only "Not specifty Key!" comes here, a set-up fault of the owner.
    }
}

std::unique_ptr<QSettings> TDKWinPos::OpenStore()
{
    // One per-user store for the maker's programs, as their registry key was.
    return std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Dravink"),
                                       QStringLiteral("registry"));
}

void TDKWinPos::Loaded()
{
    if (active_)
        RestorePos();
}

void TDKWinPos::SetActive(bool Value)
{
    // False just stops the restore in Loaded and the store in the destructor; RestorePos and
    // SavePos called directly do not look at it.
    active_ = Value;
    if (Value)
        RestorePos();
}

void TDKWinPos::SetKey(const QString &Value)
{
    if (Value.isEmpty()) {
        key_.clear();
        AutoCreateKey = true;
        return;
    }
    // "Main\" becomes "\Main". A lone "\" ends up empty with AutoCreateKey cleared, which checkKey
    // refuses.
    QString key = Value.startsWith('\\') ? Value : QStringLiteral("\\") + Value;
    if (key.endsWith('\\'))
        key.chop(1);
    key_ = key;
    AutoCreateKey = false;
}

QString TDKWinPos::KeyPath() const
{
    QString path;
    switch (ParentKey) {
    case TParentRegKey::prDravink:
        path = QStringLiteral("\\Software\\Dravink") + key_;
        break;
    case TParentRegKey::prAutoSavePos:
        path = QStringLiteral("\\Software\\Dravink\\AutoPos") + key_ + '\\'
               + (owner_ ? owner_->objectName() : QString());
        break;
    case TParentRegKey::prDKPlugKey:
        path = QStringLiteral("\\Software\\Dravink\\Plug") + key_;
        break;
    case TParentRegKey::prSoftWare:
        path = QStringLiteral("\\Software") + key_;
        break;
    }
    // key_ is empty or starts with "\", so the parts join without a separator. For prAutoSavePos,
    // the key "\App" and a window named frmMain give "Software/Dravink/AutoPos/App/frmMain".
    // Windows with the same object name and key share one group.
    return path.mid(1).replace('\\', '/');
}

void TDKWinPos::checkKey() const
{
    if (key_.isEmpty() && !AutoCreateKey)
        throw AppError(kNotSpecifiedKey);
}

void TDKWinPos::RestorePos()
{
    // Stands outside the try so that a missing key reaches the caller, not OnError.
    checkKey();
    TPosMode applied;
    try {
        if (owner_ && placesItsOwnWindows()) {
            const std::unique_ptr<QSettings> store = OpenStore();
            if (store->status() == QSettings::NoError) {
                store->beginGroup(KeyPath());
                restoreFrom(*store, applied);
                store->endGroup();
            }
        }
        // Runs even when nothing was restored, with an empty set; after an exception above it is
        // skipped.
        if (OnRestorePos)
            OnRestorePos(*this, applied);
    } catch (...) { // a value that is no integer, or an error of the handler: it goes no further
        if (OnError)
            OnError(*this, kRestoreError);
    }
}

void TDKWinPos::restoreFrom(QSettings &Store, TPosMode &Applied)
{
    QWidget &window = *owner_;
    const QPoint designed = window.pos();
    bool bounds = true;
    if (PosMode.testFlag(PosItem::pmWindowState) && Store.contains(QString::fromLatin1(kWindowState))) {
        const std::int32_t state = readInteger(Store, kWindowState);
        if (state < 0 || state > 2)
            throw AppError(std::string("The stored value \"") + kWindowState + "\" is no window state.");
        window.setWindowState(state == 1   ? Qt::WindowMinimized
                              : state == 2 ? Qt::WindowMaximized
                                           : Qt::WindowNoState);
        Applied |= PosItem::pmWindowState;
        // A minimized or maximized window keeps its own bounds: the stored ones are skipped, and
        // so is the fitting to the screen.
        bounds = state == 0;
    }
    for (const ValueName &value : kBounds) {
        if (!bounds || !PosMode.testFlag(value.item) || !Store.contains(QString::fromLatin1(value.name)))
            continue;
        const std::int32_t number = readInteger(Store, value.name);
        // Read anew on each pass, as the pass before may have moved or resized the window.
        const QRect frame = window.frameGeometry();
        switch (value.item) {
        case PosItem::pmLeft:
            window.move(number, window.pos().y());
            break;
        case PosItem::pmTop:
            window.move(window.pos().x(), number);
            break;
        case PosItem::pmWidth:
            // The stored width is that of the frame, while resize takes the inside. With a frame
            // of 208 around 200, a stored 408 gives 400.
            window.resize(number - (frame.width() - window.width()), window.height());
            break;
        default:
            window.resize(window.width(), number - (frame.height() - window.height()));
            break;
        }
        Applied |= value.item;
    }
    // Runs even if no bounds were stored, so the designed place is fitted to the screen too.
    if (bounds)
        keepOnScreen(designed);
}

namespace {

// The frame the window will have once shown: its layout's least size, and a
// title bar and borders where the window manager has not framed it yet.
QRect expectedFrame(const QWidget &window, QMargins &margins)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    margins = QMargins(client.left() - frame.left(), client.top() - frame.top(),
                       frame.right() - client.right(), frame.bottom() - client.bottom());
    // Equal rectangles mean there is no frame yet. A 640 by 480 window is then reckoned as 648 by
    // 508.
    if (margins.isNull())
        margins = QMargins(kFrameBorder, kTitleBarHeight, kFrameBorder, kFrameBorder);
    const QSize size = window.size().expandedTo(window.minimumSizeHint()).expandedTo(window.minimumSize());
    return {frame.topLeft(), size.grownBy(margins)};
}

bool titleBarInReach(const QRect &frame, int titleHeight)
{
    const QRect titleBar(frame.left(), frame.top(), frame.width(), titleHeight);
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect visible = screen->availableGeometry().intersected(titleBar);
        // One screen alone must show enough; parts on two screens are not added up. A 24-pixel
        // title bar starting 20 above the usable area shows 4 and fails, while 16 above shows 8
        // and passes. The minimum lets windows narrower than 40 pass when fully visible.
        if (visible.width() >= std::min(kGrabWidth, frame.width()) && visible.height() >= kGrabHeight)
            return true;
    }
    return false;
}

// The screen that shows the most of the frame, or the primary one.
const QScreen *screenOf(const QRect &frame)
{
    const QScreen *best = QGuiApplication::primaryScreen();
    long long bestArea = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(frame);
        const long long area = static_cast<long long>(shown.width()) * shown.height();
        // Strictly greater, so the first screen wins a tie, and a frame that no screen shows stays
        // with the primary one.
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

} // namespace

// A place stored on a screen since unplugged, or a larger one, would leave
// the title bar out of reach: the window then starts from where it was
// designed to be. Wherever it starts, all of it must lie on that screen, so
// a window larger than a laptop's screen is moved in, and shrunk if need be.
void TDKWinPos::keepOnScreen(QPoint Designed)
{
    QWidget &window = *owner_;
    QMargins margins;
    QRect frame = expectedFrame(window, margins);
    if (!titleBarInReach(frame, std::max(kTitleBarHeight, margins.top()))) {
        window.move(Designed);
        // frame is a reckoned copy that does not follow the window, so it has to be moved as well.
        frame.moveTopLeft(Designed);
    }
    const QScreen *screen = screenOf(frame);
    if (!screen)
        return;
    // The lower limit for shrinking, as a frame size: the layout's and the window's own minimum,
    // at least one pixel each way, plus the margins.
    const QSize smallest =
        window.minimumSizeHint().expandedTo(window.minimumSize()).expandedTo({1, 1}).grownBy(margins);
    const QRect fitted = FitFrameInto(frame, screen->availableGeometry(), smallest);
    // frame may already be larger than the window because of the layout's minimum; the window is
    // resized just when the fitting changed that size.
    if (fitted.size() != frame.size())
        window.resize(fitted.size().shrunkBy(margins));
    if (fitted.topLeft() != frame.topLeft())
        window.move(fitted.topLeft());
}

void TDKWinPos::SavePos()
{
    checkKey();
    TPosMode written;
    try {
        if (owner_ && placesItsOwnWindows()) {
            const std::unique_ptr<QSettings> store = OpenStore();
            if (store->isWritable()) {
                store->beginGroup(KeyPath());
                const QWidget &window = *owner_;
                bool bounds = true;
                if (PosMode.testFlag(PosItem::pmWindowState)) {
                    store->setValue(QString::fromLatin1(kWindowState), stateValue(window));
                    written |= PosItem::pmWindowState;
                    // Bounds of a minimized or maximized window are not stored, so those of its
                    // last normal state stay in the store.
                    bounds = stateValue(window) == 0;
                }
                const QRect frame = window.frameGeometry();
                // Position and size are both those of the frame, as restoreFrom expects them.
                const std::int32_t numbers[] = {window.pos().x(), window.pos().y(), frame.width(),
                                                frame.height()};
                for (std::size_t i = 0; i < std::size(kBounds); ++i) {
                    if (bounds && PosMode.testFlag(kBounds[i].item)) {
                        store->setValue(QString::fromLatin1(kBounds[i].name), numbers[i]);
                        written |= kBounds[i].item;
                    }
                }
                store->endGroup();
                // Writes now rather than when the store is destroyed, so that status can report a
                // failed write while OnError can still be told.
                store->sync();
                if (store->status() != QSettings::NoError)
                    throw AppError("The window's place could not be stored.");
            }
        }
        // Gets the items stored, which is an empty set if the store was not writable.
        if (OnSavePos)
            OnSavePos(*this, written);
    } catch (...) {
        if (OnError)
            OnError(*this, kStoreError);
    }
}
