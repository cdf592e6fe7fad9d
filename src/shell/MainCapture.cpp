// The Image menu: the four captures.

#include "shell/Main.h"

namespace snap {

void TMainForm::Desktop1Click() {}

void TMainForm::Area1Click() {}

void TMainForm::CaptureWindowClick() {}

void TMainForm::CaptureIcon1Click() {}

} // namespace snap
