// The process entry of the desktop program.
#include "desktop/run.h"

int main(int argc, char** argv) {
  return korvane::desktop::run(argc, argv);
}
