#pragma once

#include "platform/services/PlatformServices.h"

namespace snap {

// Bits per pixel of the root window's depth as the server stores it (depth 24 -> 32).
class TX11DisplayInfo : public IDisplayInfo {
public:
    int BitsPerPixel() override;
};

} // namespace snap
