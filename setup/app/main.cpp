// Setup: the installer program.
#include <windows.h>

#include <cstdio>

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "Setup: the installer's wizard is not built yet\n");
  return 1;
}
