/*
 * Turns the thread's last platform error into a sentence for the user. A code in the table adds
 * its meaning; the number goes in either way, so an unlisted code still gives a complete text.
 */
#include "win_error.h"

#include <array>

#include "windows.h"

namespace qvprint {
namespace {

struct Known {
  DWORD code;
  const char *meaning;
};
constexpr std::array<Known, 7> kKnown = {{
    {ERROR_ACCESS_DENIED, "access denied: making printers needs an administrator"},
    {ERROR_BAD_DRIVER_LEVEL, "the printer's graphics driver cannot be enabled"},
    {ERROR_INVALID_PRINTER_NAME, "there is no such printer"},
    {ERROR_CANCELLED, "the printer's UI driver cancelled it"},
    {ERROR_FILE_NOT_FOUND, "a file is missing"},
    {ERROR_PATH_NOT_FOUND, "a folder is missing"},
    {ERROR_PRINT_CANCELLED, "the printer's driver cancelled the job"},
}};
static_assert(kKnown.size() == 7);

}  // namespace

std::string win_error(const std::string &what) {
  // Read first, because a later platform call could replace the thread's last error.
  DWORD code = GetLastError();
  std::string text = what + " failed (";
  for (const Known &k : kKnown)
    if (k.code == code) text += std::string(k.meaning) + ", ";
  return text + "error " + std::to_string(code) + ")";
}

}  // namespace qvprint
