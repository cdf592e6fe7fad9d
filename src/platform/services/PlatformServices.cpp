// The service interfaces carry signals, so their meta-objects are built here.
#include "platform/services/PlatformServices.h"

namespace snap {

TCapabilities TCapabilities::Everything(const QString& session)
{
    TCapabilities caps;
    caps.Session = session;
    caps.GlobalHotKeys = true;
    for (QString& refusal : caps.CaptureRefusal)
        refusal.clear();
    return caps;
}

} // namespace snap
