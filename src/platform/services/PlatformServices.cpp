// The service interfaces carry signals, so their meta-objects are built here.
#include "platform/services/PlatformServices.h"
