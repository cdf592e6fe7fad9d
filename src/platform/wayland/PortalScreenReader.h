#pragma once

#include "platform/services/PlatformServices.h"
#include "platform/wayland/PortalScreenshot.h"

namespace snap {

// Screen reads in a Wayland session: each read is one still from the desktop portal, cut to
// the primary monitor's part at device pixels. The overlays' frozen copy and the capture after
// the overlay has gone are two stills, so a capture shows the screen as it is then.
class TPortalScreenReader : public IScreenReader {
public:
    explicit TPortalScreenReader(
        std::shared_ptr<TPortalScreenshot> portal = std::make_shared<TPortalScreenshot>());
    QSize ScreenSize() override;
    QImage Grab(const QRect& r) override;

    // The primary monitor's part of a still covering every screen: where the primary screen
    // lies in the screens' bounding box, scaled to the still's pixels.
    static QRect PrimaryPart(const QSize& still, const QList<QRect>& screens, int primary);
    // r (relative to the primary part's top-left) cut from still; black outside the part.
    static QImage Cut(const QImage& still, const QRect& part, const QRect& r);

    TPortalScreenshot& Portal() { return *portal_; }

private:
    std::shared_ptr<TPortalScreenshot> portal_;
};

} // namespace snap
