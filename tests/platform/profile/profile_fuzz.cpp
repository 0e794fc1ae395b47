// Any bytes as a profile file: every read call answers within its buffer, and a write keeps the file readable.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "qv/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Static, so the path is worked out once and reused for each input.
  static const std::string path = *qv::host_path(u"C:\\Windows\\fuzz.ini");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                               static_cast<std::streamsize>(size));
  WCHAR buf[64];
  const DWORD sections = GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 64, u"fuzz.ini");
  // A list ends in two NULs that a cut result leaves out of its count, so 64 characters allow at
  // most 62.
  if (sections > 62) std::abort();
  if (sections) {
    // Copied because the next calls overwrite buf while they still need the section name.
    const std::u16string first(buf);
    GetPrivateProfileStringW(first.c_str(), nullptr, u"", buf, 64, u"fuzz.ini");
    GetPrivateProfileSectionW(first.c_str(), buf, 64, u"fuzz.ini");
  }
  // A single value needs one NUL, so 8 characters allow 7.
  if (GetPrivateProfileStringW(u"Printer", u"Name", u"d", buf, 8, u"fuzz.ini") > 7) std::abort();
  if (!WritePrivateProfileStringW(u"Printer", u"Name", u"value", u"fuzz.ini")) std::abort();
  // The value just written must be found whatever the bytes before it were; "value" has 5
  // characters.
  if (GetPrivateProfileStringW(u"Printer", u"Name", u"", buf, 64, u"fuzz.ini") != 5) std::abort();
  return 0;
}
