// Loads the libraries named on the command line (Windows-form paths) and ends without freeing them.
#include <windows.h>

#include "qv/text.h"

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (!LoadLibraryW(qv::to_utf16(argv[i]).c_str())) return 10 + i;
  ExitProcess(0);
}
