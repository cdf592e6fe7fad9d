// The configuration command.

#include "shell/Main.h"

namespace snap {

void TMainForm::ShowConfig1Click() {}

} // namespace snap
