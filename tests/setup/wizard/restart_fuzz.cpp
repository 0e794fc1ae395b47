// Any bytes as Restart.dat: every record's fields stay within the reader's limits, the names hold no field
// separator, and a record written again reads back as itself.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wizard/restart_records.h"

namespace {

// Compares field by field, so a field added to RestartRecord has to be added here too, or the
// round trip below would not notice its loss.
bool SameRecord(const RestartRecord &a, const RestartRecord &b) {
  return a.printer == b.printer && a.driver == b.driver && a.lang_code == b.lang_code &&
         a.printer_name == b.printer_name && a.port == b.port && a.location == b.location &&
         a.make_default == b.make_default && a.os_code == b.os_code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const RestartFile file = ParseRestartText(text, 0x804100);
  if (file.empty_first_line && !file.records.empty()) std::abort();
  for (const RestartRecord &r : file.records) {
    for (const std::string *f : {&r.driver, &r.printer_name, &r.port, &r.location}) {
      if (f->size() > kRestartNameLimit || f->find("\r\n") != std::string::npos) std::abort();
    }
    // The location is left out: it is the last field of a line and may hold "!" itself.
    for (const std::string *f : {&r.driver, &r.printer_name, &r.port})
      if (f->find('!') != std::string::npos) std::abort();
    if (!r.printer && (!r.printer_name.empty() || !r.port.empty() || !r.location.empty() || r.make_default))
      std::abort();
    const std::string line = FormatRestartRecord(r);
    RestartRecord again;
    // The reader takes a line without its CR LF, hence the two bytes cut off; the size test keeps
    // that subtraction from wrapping. A printer line carries no system code, so both parses must
    // get the same one to compare equal.
    if (line.size() < 2 || !ParseRestartLine(std::string_view(line).substr(0, line.size() - 2), 0x804100, &again) ||
        !SameRecord(r, again))
      std::abort();
  }
  return 0;
}
