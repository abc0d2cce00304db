// SPDX-License-Identifier: MIT
#pragma once

#include <QFlags>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QSettings;
class QWidget;

// Keeps a window's place from one run to the next: restores it once the
// window is built (Loaded) and stores it as the component is destroyed. The
// values lie in the user's QSettings store, in the key path a Windows program
// would give its registry key, as 32-bit integers.

enum class TParentRegKey { prDravink, prAutoSavePos, prDKPlugKey, prSoftWare };

enum class PosItem {
    pmLeft = 0x01,
    pmTop = 0x02,
    pmWidth = 0x04,
    pmHeight = 0x08,
    pmWindowState = 0x10,
};
Q_DECLARE_FLAGS(TPosMode, PosItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPosMode)

enum class TPosPreView { pvNone, pvRestore, pvSave };

inline constexpr const char *kNotSpecifiedKey = "Not specifty Key!";
inline constexpr int kRestoreError = 1;
inline constexpr int kStoreError = 2;

class TDKWinPos : public QObject {
    Q_OBJECT
public:
    using TDKWinPosEvent = std::function<void(TDKWinPos &Sender, TPosMode PosEvent)>;
    using TDKWinPosErrorEvent = std::function<void(TDKWinPos &Sender, std::int32_t Error)>;

    // Owner must be a top-level window (raises AppError otherwise). The
    // owner opens where its own position says until a place is restored.
    explicit TDKWinPos(QWidget *Owner);
    // Stores when Active. An error cannot leave a destructor: "Not specifty
    // Key!" is dropped here, the other failures go to OnError as always.
    ~TDKWinPos() override;

    // The owner's building is done: restores when Active.
    void Loaded();

    TParentRegKey ParentKey = TParentRegKey::prAutoSavePos;
    const QString &Key() const { return key_; }
    // "\" put in front unless there, one trailing "\" removed; an empty value
    // sets AutoCreateKey, any other clears it.
    void SetKey(const QString &Value);
    TPosMode PosMode = PosItem::pmLeft | PosItem::pmTop;
    bool AutoCreateKey = true;
    bool Active() const { return active_; }
    // Restores at once when set to true.
    void SetActive(bool Value);
    // Only kept: previews act in a form designer, which this program has not.
    TPosPreView DesignPreView = TPosPreView::pvNone;

    TDKWinPosEvent OnRestorePos;
    TDKWinPosEvent OnSavePos;
    TDKWinPosErrorEvent OnError;

    // Both raise "Not specifty Key!" for an empty Key without AutoCreateKey;
    // other failures are reported to OnError (1 restore, 2 store).
    void RestorePos();
    void SavePos();

    // The QSettings group of the values, "/" separated, e.g.
    // "Software/Dravink/AutoPos/frmOXAport".
    QString KeyPath() const;

    // The user's store the component reads and writes.
    static std::unique_ptr<QSettings> OpenStore();

private:
    void checkKey() const;
    void restoreFrom(QSettings &Store, TPosMode &Applied);
    void keepOnScreen(QPoint Designed);

    QPointer<QWidget> owner_;
    QString key_;
    bool active_ = true;
};
