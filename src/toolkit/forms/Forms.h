#pragma once

// The application and screen objects: title, hints, the message hook, the one guard that every
// command runs through, waits, minimise/restore, the active form and the screen-wide cursor.

#include <QCursor>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace snap {

class Exception;
class IWindowManager;

constexpr int WM_SYSCOMMAND = 0x0112;
constexpr int SC_SIZE = 0xF000;
constexpr int SC_MOVE = 0xF010;
constexpr int SC_MINIMIZE = 0xF020;
constexpr int SC_MAXIMIZE = 0xF030;
constexpr int SC_CLOSE = 0xF060;
constexpr int SC_RESTORE = 0xF120;

// A message passing through the application's loop before its window acts on it.
struct TMessage {
    int Msg = 0;
    std::intptr_t WParam = 0;
    std::intptr_t LParam = 0;
    QWidget* Window = nullptr;
};

// Milliseconds and waiting. The real clock blocks on the event loop until events arrive or the
// timeout passes; tests put in a fake that advances time without sleeping.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::uint32_t Tick() = 0;
    // Processes events, waiting at most ms for the next one to arrive.
    virtual void WaitForEvents(std::uint32_t ms) = 0;
};

class TApplication : public QObject {
    Q_OBJECT
public:
    explicit TApplication(QObject* parent = nullptr);
    ~TApplication() override;

    QString Title;
    QString HelpFile;
    // The tick at which the splash screen came up: the start-up wait counts from it, so what is
    // built meanwhile is built while the splash waits. Unset where nothing showed a splash.
    std::optional<std::uint32_t> SplashShownTick;

    const QString& Hint() const { return hint_; }
    void SetHint(const QString& hint);
    std::function<void()> OnHint;

    // Sees every message dispatched through Dispatch before its window does.
    std::function<void(TMessage& msg, bool& handled)> OnMessage;
    // Runs the hook, then (unless it handled the message) the window's own action.
    void Dispatch(TMessage msg, const std::function<void()>& windowAction);

    void ProcessMessages();
    // Takes every visible top-level window of the program off the screen / brings them back.
    // Through windows where it can withdraw them (their widgets stay shown for Qt, so coming
    // back does not grow with the windows they hold); hidden by Qt otherwise.
    void Minimize(IWindowManager* windows = nullptr);
    void Restore();
    bool Minimized() const { return minimized_; }

    // The program file and its folder (links resolved, folder ends in "/"). Tests set their own.
    QString ExeName() const;
    QString ExeFolder() const;
    void SetExeName(const QString& path) { exeName_ = path; }

    // Runs one command: an Exception escaping it shows the standard error box and ends it there.
    void Guard(const std::function<void()>& command);
    void ShowException(const QString& message);

    IClock& Clock() { return *clock_; }
    void SetClock(std::unique_ptr<IClock> clock);
    std::uint32_t GetTickCount() { return clock_->Tick(); }

private:
    QString hint_;
    QString exeName_;
    bool minimized_ = false;
    QList<QPointer<QWidget>> hidden_;
    QList<QPointer<QWidget>> withdrawn_;
    IWindowManager* withdrawnBy_ = nullptr;
    std::unique_ptr<IClock> clock_;
};

extern TApplication* Application;

// Cursor indexes of the screen's cursor list.
constexpr int crDefault = 0;
constexpr int crArrow = -2;
constexpr int crCross = -3;
constexpr int crIBeam = -4;
constexpr int crHourGlass = -11;
constexpr int crUpArrow = -10;

class TScreen : public QObject {
    Q_OBJECT
public:
    explicit TScreen(QObject* parent = nullptr);
    ~TScreen() override;

    // Primary screen in device pixels; the program hands in its screen reader's size.
    int Width() const { return Size().width(); }
    int Height() const { return Size().height(); }
    QSize Size() const;
    void SetSizeSource(std::function<QSize()> source) { sizeSource_ = std::move(source); }
    // The same screen in Qt's logical pixels, where windows are sized and placed: Size() at the
    // screen's pixel ratio, so a scaled display gets the window a 96 dpi one would.
    QRect Geometry() const;

    // Screen-wide cursor (crDefault means none forced).
    int Cursor() const { return cursor_; }
    void SetCursor(int index);
    QCursor Cursors(int index) const;
    void SetCursors(int index, const QCursor& cursor) { cursors_.insert(index, cursor); }

    // The active form: a top-level dialog, the active image window, or the main window.
    QWidget* ActiveForm() const { return active_; }
    // Recomputes the active form soon (coalesced); forms call this when they change it.
    void NotifyActiveFormChange();
    std::function<void()> OnActiveFormChange;
    // The application's main window, the active form when no other window of the program is.
    void SetMainForm(QWidget* form) { mainForm_ = form; }

signals:
    void ActiveFormChanged(QWidget* now, QWidget* before);

private:
    void Recompute();
    std::function<QSize()> sizeSource_;
    int cursor_ = crDefault;
    QMap<int, QCursor> cursors_;
    QPointer<QWidget> active_;
    QPointer<QWidget> lastWindow_;
    QPointer<QWidget> mainForm_;
    bool pending_ = false;
};

extern TScreen* Screen;

// Hint parts: before "|" the tooltip, after it (or the whole hint) the status-bar text.
QString GetShortHint(const QString& hint);
QString GetLongHint(const QString& hint);

} // namespace snap
