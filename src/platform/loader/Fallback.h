#pragma once

// A direct path to the compositor with the desktop portal (or XWayland) behind it: the first
// error of the direct path is logged once and every later call goes the other way.

#include "platform/services/PlatformServices.h"

#include <QString>
#include <memory>

namespace snap {

class TFallbackScreenReader : public IScreenReader {
public:
    TFallbackScreenReader(std::shared_ptr<IScreenReader> direct, QString directName,
                          std::shared_ptr<IScreenReader> fallback, QString fallbackName);
    QSize ScreenSize() override;
    QImage Grab(const QRect& r) override;
    void PrepareGrab(const QRect& r) override;
    using IScreenReader::FreezeScreen;
    std::unique_ptr<IFrozenScreen> FreezeScreen(const QRect& area) override;
    // Whether reads still go the direct way.
    bool Direct() const { return direct_ != nullptr; }

private:
    void Drop(const QString& why);
    std::shared_ptr<IScreenReader> direct_;
    QString directName_;
    std::shared_ptr<IScreenReader> fallback_;
    QString fallbackName_;
};

// Handles stay with the locator that made them.
class TFallbackWindowLocator : public IWindowLocator {
public:
    TFallbackWindowLocator(std::shared_ptr<IWindowLocator> direct, QString directName,
                           std::shared_ptr<IWindowLocator> fallback, QString fallbackName);
    QPoint CursorPos() override;
    std::uintptr_t WindowFromPoint(const QPoint& p) override;
    QRect GetWindowRect(std::uintptr_t window) override;

private:
    void Drop(const QString& why);
    std::shared_ptr<IWindowLocator> direct_;
    QString directName_;
    std::shared_ptr<IWindowLocator> fallback_;
    QString fallbackName_;
    std::shared_ptr<IWindowLocator> owner_; // of the last handle
};

// Where windows cannot be picked after all (the direct path went away at run time): the
// pointer from pointer, every pick refused with refusal rather than a window guessed wrong.
class TRefusingWindowLocator : public IWindowLocator {
public:
    TRefusingWindowLocator(std::shared_ptr<IWindowLocator> pointer, QString refusal);
    QPoint CursorPos() override { return pointer_->CursorPos(); }
    std::uintptr_t WindowFromPoint(const QPoint& p) override;
    QRect GetWindowRect(std::uintptr_t) override { return QRect(); }

private:
    std::shared_ptr<IWindowLocator> pointer_;
    QString refusal_;
};

} // namespace snap
