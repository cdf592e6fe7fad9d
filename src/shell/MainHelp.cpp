// The Help menu.

#include "shell/Main.h"

namespace snap {

void TMainForm::Contents1Click() {}

void TMainForm::SpeedButton4Click() {}

void TMainForm::HelpAboutItemClick() {}

void TMainForm::Components1Click() {}

} // namespace snap
