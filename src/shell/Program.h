#pragma once

namespace snap {

// Sets up the application, shows the main window and runs the message loop; the exit code.
int RunProgram(int argc, char** argv);

} // namespace snap
