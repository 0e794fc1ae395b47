// Any bytes as an INF: the open either fails with an error or gives a file every call walks within bounds.
#include <windows.h>
#include <setupapi.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qv/paths.h"

// Each input is written out as an INF, opened, and walked by line and field; a broken promise of
// the API ends in abort, which the fuzzer reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = *qv::host_path(u"C:\\fuzz\\fuzz.inf");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream closes here, so the whole input is on disk before the open.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                               static_cast<std::streamsize>(size));
  UINT line = 0;
  HINF inf = SetupOpenInfFileA("C:\\fuzz\\fuzz.inf", nullptr, INF_STYLE_WIN4 | INF_STYLE_OLDNT, &line);
  if (inf == INVALID_HANDLE_VALUE) return 0;
  SetupOpenAppendInfFileA(nullptr, inf, nullptr);  // a layout naming itself is appended once
  for (const char *section : {"Version", "Manufacturer", "Strings", "DestinationDirs"}) {
    // A missing section counts as -1, which skips the loop.
    LONG count = SetupGetLineCountA(inf, section);
    for (LONG i = 0; i < count; ++i) {
      INFCONTEXT ctx;
      if (!SetupGetLineByIndexA(inf, section, static_cast<DWORD>(i), &ctx)) std::abort();
      DWORD fields = SetupGetFieldCount(&ctx);
      // Runs from the key at 0 to one past the last field, to try the bound itself.
      for (DWORD f = 0; f <= fields + 1; ++f) {
        char small[8];
        DWORD need = 0;
        BOOL ok = SetupGetStringFieldA(&ctx, f, small, sizeof small, &need);
        // Success with a need above 8 would mean a cut or overrun value.
        if (ok && need > sizeof small) std::abort();
        INT v;
        SetupGetIntField(&ctx, f, &v);
      }
      INFCONTEXT next;
      SetupFindNextLine(&ctx, &next);
    }
  }
  SetupCloseInfFile(inf);
  return 0;
}
