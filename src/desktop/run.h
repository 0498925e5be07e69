#pragma once
// The program's run: logging, the page bundle and the application context, the window shell
// with its extensions, command handler and set-up hook, then the event loop until the program
// ends. Returns the process's exit status.

namespace korvane::desktop {

int run(int argc, char** argv);

}  // namespace korvane::desktop
