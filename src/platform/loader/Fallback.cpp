/*
 * Sends screen reads and window lookups down a direct path until it fails, then down a fallback
 * for the rest of the object's life. A failure is a thrown Exception or, for the screen size, an
 * empty answer; the call that met it is still answered, by the fallback. Window handles need more
 * care, as one is valid only with the locator that gave it, so the last pick's locator is
 * remembered.
 */
#include "platform/loader/Fallback.h"

#include "toolkit/core/Exceptions.h"
#include "toolkit/core/Log.h"

namespace snap {

// direct may be null, which means the fallback from the start; fallback must not be, as it is used
// unchecked.
TFallbackScreenReader::TFallbackScreenReader(std::shared_ptr<IScreenReader> direct,
                                             QString directName,
                                             std::shared_ptr<IScreenReader> fallback,
                                             QString fallbackName)
    : direct_(std::move(direct)), directName_(std::move(directName)),
      fallback_(std::move(fallback)), fallbackName_(std::move(fallbackName))
{}

void TFallbackScreenReader::Drop(const QString& why)
{
    qCWarning(lcPlatform).noquote() << "screen reads through" << directName_ << "failed (" << why
                                    << "): they go through" << fallbackName_ << "from now on";
    // Nothing sets direct_ again, so the switch is final and the warning appears once.
    direct_.reset();
}

QSize TFallbackScreenReader::ScreenSize()
{
    if (direct_) {
        const QSize size = direct_->ScreenSize();
        // An empty size counts as a failure although nothing was thrown.
        if (!size.isEmpty())
            return size;
        Drop(QStringLiteral("it shows no screen"));
    }
    return fallback_->ScreenSize();
}

QImage TFallbackScreenReader::Grab(const QRect& r)
{
    if (direct_) {
        try {
            return direct_->Grab(r);
        } catch (const Exception& e) {
            Drop(e.Message);
        }
    }
    return fallback_->Grab(r);
}

void TFallbackScreenReader::PrepareGrab(const QRect& r)
{
    (direct_ ? direct_ : fallback_)->PrepareGrab(r);
}

std::unique_ptr<IFrozenScreen> TFallbackScreenReader::FreezeScreen(const QRect& area)
{
    return (direct_ ? direct_ : fallback_)->FreezeScreen(area);
}

TFallbackWindowLocator::TFallbackWindowLocator(std::shared_ptr<IWindowLocator> direct,
                                               QString directName,
                                               std::shared_ptr<IWindowLocator> fallback,
                                               QString fallbackName)
    : direct_(std::move(direct)), directName_(std::move(directName)),
      fallback_(std::move(fallback)), fallbackName_(std::move(fallbackName))
{}

// Lets go of the direct locator for new lookups; owner_ may still hold it for the last handle.
void TFallbackWindowLocator::Drop(const QString& why)
{
    qCWarning(lcPlatform).noquote() << "window lookups through" << directName_ << "failed (" << why
                                    << "): they go through" << fallbackName_ << "from now on";
    direct_.reset();
}

QPoint TFallbackWindowLocator::CursorPos()
{
    if (direct_) {
        try {
            return direct_->CursorPos();
        } catch (const Exception& e) {
            Drop(e.Message);
        }
    }
    return fallback_->CursorPos();
}

std::uintptr_t TFallbackWindowLocator::WindowFromPoint(const QPoint& p)
{
    if (direct_) {
        try {
            const std::uintptr_t w = direct_->WindowFromPoint(p);
            // Set only once the pick has succeeded; after a throw, the fallback becomes the owner
            // below.
            owner_ = direct_;
            return w;
        } catch (const Exception& e) {
            Drop(e.Message);
        }
    }
    owner_ = fallback_;
    return fallback_->WindowFromPoint(p);
}

QRect TFallbackWindowLocator::GetWindowRect(std::uintptr_t window)
{
    // Asks the locator that made the last handle, even if the direct path was dropped since.
    // Before any pick there is no owner, and the fallback is asked.
    return (owner_ ? owner_ : fallback_)->GetWindowRect(window);
}

TRefusingWindowLocator::TRefusingWindowLocator(std::shared_ptr<IWindowLocator> pointer,
                                               QString refusal)
    : pointer_(std::move(pointer)), refusal_(std::move(refusal))
{}

// As the fallback of a TFallbackWindowLocator this is called outside its try block, so the refusal
// reaches the caller as the message to show.
std::uintptr_t TRefusingWindowLocator::WindowFromPoint(const QPoint&)
{
    throw Exception(refusal_);
}

} // namespace snap
