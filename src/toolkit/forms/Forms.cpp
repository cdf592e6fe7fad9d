#include "toolkit/forms/Forms.h"

#include "platform/services/PlatformServices.h"

#include "toolkit/forms/Accessible.h"

#include "toolkit/core/Exceptions.h"
#include "toolkit/forms/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <new>

namespace snap {

// Null before construction and after destruction. A destructor clears its pointer only if it still
// refers to that object, so a newer instance stays published.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

// Milliseconds since an arbitrary start, wrapping at 32 bits like the system tick count.
class TRealClock : public IClock {
public:
    TRealClock() { timer_.start(); }
    // Unsigned differences between ticks stay right across the wrap: 5 - 4294967290 gives 11.
    std::uint32_t Tick() override { return static_cast<std::uint32_t>(timer_.elapsed()); }
    void WaitForEvents(std::uint32_t ms) override
    {
        // Sleeps in the event loop instead of spinning: a timer wakes it at the deadline at the
        // latest, and any event that arrives earlier is processed at once.
        QTimer wake;
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer);
        // The cap keeps the value positive as an int. Since a longer wait or any early event makes
        // this return before ms has passed, callers that need the full time must check Tick() and
        // wait again.
        wake.start(static_cast<int>(std::min<std::uint32_t>(ms, 1u << 30)));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

private:
    QElapsedTimer timer_;
};

} // namespace

TApplication::TApplication(QObject* parent) : QObject(parent), clock_(new TRealClock)
{
    Application = this;
    InstallAccessibleFactory();
}

TApplication::~TApplication()
{
    if (Application == this)
        Application = nullptr;
}

// hint_ is stored before OnHint runs, so the handler sees the new text; setting the same hint
// again does not call it.
void TApplication::SetHint(const QString& hint)
{
    if (hint == hint_)
        return;
    hint_ = hint;
    if (OnHint)
        OnHint();
}

// OnMessage comes first and can suppress the window's own action by setting handled.
void TApplication::Dispatch(TMessage msg, const std::function<void()>& windowAction)
{
    bool handled = false;
    if (OnMessage)
        OnMessage(msg, handled);
    if (!handled && windowAction)
        windowAction();
}

void TApplication::ProcessMessages()
{
    // Returns once nothing is pending, unlike the clock's WaitForEvents, which sleeps until
    // something comes.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Minimize(IWindowManager* windows)
{
    // A second run would clear hidden_ and lose the windows that Restore has to bring back.
    if (minimized_)
        return;
    minimized_ = true;
    hidden_.clear();
    withdrawn_.clear();
    withdrawnBy_ = windows;
    // The list is completed before the first window goes, so hiding one cannot change which others
    // are recorded. Tooltips and popups are left out and so are not brought back.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup)
            continue;
        hidden_.append(w);
    }
    for (const auto& w : std::as_const(hidden_)) {
        // Without a window manager service, or when it declines, the window is simply hidden.
        // withdrawn_ remembers which way each one went, because Restore must undo it the same way.
        if (windows && windows->Withdraw(w))
            withdrawn_.append(w);
        else
            w->hide();
    }
}

void TApplication::Restore()
{
    if (!minimized_)
        return;
    minimized_ = false;
    // Works on copies with the members already cleared, so a Minimize triggered while windows come
    // back can refill them without disturbing these loops.
    const auto windows = hidden_;
    const auto withdrawn = withdrawn_;
    IWindowManager* manager = withdrawnBy_;
    hidden_.clear();
    withdrawn_.clear();
    withdrawnBy_ = nullptr;
    for (const auto& w : windows) {
        if (!w)
            continue;
        // manager is not null here, since Minimize fills withdrawn_ only through a service it was
        // given. That service must stay alive until Restore.
        if (withdrawn.contains(w))
            manager->Reinstate(w);
        else
            w->show();
    }
    // Activates one window only, the last recorded one without a parent.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (*it && !(*it)->parentWidget()) {
            (*it)->activateWindow();
            break;
        }
}

QString TApplication::ExeName() const
{
    if (!exeName_.isEmpty())
        return exeName_;
    // Symbolic links are resolved; the result is empty if the file no longer exists.
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

QString TApplication::ExeFolder() const
{
    QString folder = QFileInfo(ExeName()).absolutePath();
    // The root folder "/" already ends with the slash.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void TApplication::Guard(const std::function<void()>& command)
{
    // bad_alloc must be caught before std::exception, its base class, to get its own text. A
    // thrown object of a type not listed here passes on to the caller.
    try {
        command();
    } catch (const Exception& e) {
        ShowException(e.Message);
    } catch (const std::bad_alloc&) {
        ShowException(QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    }
}

void TApplication::ShowException(const QString& message)
{
    QString text = message;
    // The message ends with a full stop, also after a closing parenthesis.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    // Goes through ErrorBox, so an installed TMessageSeam records it instead of showing it.
    ErrorBox(Title, text);
}

void TApplication::SetClock(std::unique_ptr<IClock> clock)
{
    // Null puts a new real clock in place, whose ticks start again from zero; clock_ is thus never
    // left empty.
    clock_ = clock ? std::move(clock) : std::make_unique<TRealClock>();
}

TScreen::TScreen(QObject* parent) : QObject(parent)
{
    Screen = this;
    cursors_.insert(crDefault, QCursor(Qt::ArrowCursor));
    cursors_.insert(crArrow, QCursor(Qt::ArrowCursor));
    cursors_.insert(crCross, QCursor(Qt::CrossCursor));
    cursors_.insert(crIBeam, QCursor(Qt::IBeamCursor));
    cursors_.insert(crUpArrow, QCursor(Qt::UpArrowCursor));
    cursors_.insert(crHourGlass, QCursor(Qt::WaitCursor));
    // The cast gives null when there is no QApplication yet; focus changes are then not followed,
    // so the application object has to exist first.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this] { NotifyActiveFormChange(); });
        connect(app, &QGuiApplication::focusWindowChanged, this,
                [this] { NotifyActiveFormChange(); });
    }
}

TScreen::~TScreen()
{
    // Takes back the override cursor that SetCursor left on Qt's stack.
    if (cursor_ != crDefault)
        QGuiApplication::restoreOverrideCursor();
    if (Screen == this)
        Screen = nullptr;
}

QSize TScreen::Size() const
{
    if (sizeSource_)
        return sizeSource_();
    const QScreen* s = QGuiApplication::primaryScreen();
    // Qt's geometry is in device-independent units; the ratio turns it into pixels, so 1280x720 at
    // 1.5 gives 1920x1080.
    return s ? s->geometry().size() * s->devicePixelRatio() : QSize();
}

QRect TScreen::Geometry() const
{
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return QRect(QPoint(), Size());
    // Rounded as Qt rounds a screen's own size.
    return QRect(s->geometry().topLeft(), Size() / s->devicePixelRatio());
}

void TScreen::SetCursor(int index)
{
    if (index == cursor_)
        return;
    // Qt stacks override cursors. Taking the old one off before setting the next keeps at most one
    // from here on the stack, and crDefault means none.
    if (cursor_ != crDefault)
        QGuiApplication::restoreOverrideCursor();
    cursor_ = index;
    if (cursor_ != crDefault)
        QGuiApplication::setOverrideCursor(Cursors(index));
}

QCursor TScreen::Cursors(int index) const
{
    return cursors_.value(index, QCursor(Qt::ArrowCursor));
}

// One change of focus can raise both signals, so pending_ folds them into a single Recompute, run
// from the event loop after the current handlers are done.
void TScreen::NotifyActiveFormChange()
{
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a change made by a handler inside Recompute schedules another
        // round.
        pending_ = false;
        Recompute();
    });
}

void TScreen::Recompute()
{
    QWidget* window = QApplication::activeWindow();
    if (!window)
        if (QWindow* focus = QGuiApplication::focusWindow())
            if (QWidget* w = QWidget::find(focus->winId()))
                window = w->window();
    // With another program in front, or the program off the screen for a capture, the window
    // it was last in still counts (its active image window may change meanwhile); failing that,
    // the main window.
    if (!window && lastWindow_ && lastWindow_->isVisible())
        window = lastWindow_;
    if (!window)
        window = mainForm_;
    if (!window)
        return;
    lastWindow_ = window;
    QWidget* now = window;
    // Inside an MDI window the active child counts as the form. A child marked snapClosing is
    // passed over, leaving the outer window.
    if (auto* area = window->findChild<QMdiArea*>())
        if (QMdiSubWindow* sub = area->activeSubWindow())
            if (sub->widget() && !sub->property("snapClosing").toBool())
                now = sub->widget();
    if (now == active_.data())
        return;
    QWidget* before = active_;
    // Updated before the callback and the signal, so both find the new form in place; the old one
    // is passed along as before.
    active_ = now;
    if (OnActiveFormChange)
        OnActiveFormChange();
    emit ActiveFormChanged(now, before);
}

// "Open|Opens a file" gives "Open" here and "Opens a file" from GetLongHint; without a bar both
// give the whole text.
QString GetShortHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString GetLongHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    // Only the first bar divides; later ones stay in the long hint.
    return bar < 0 ? hint : hint.mid(bar + 1);
}

} // namespace snap
