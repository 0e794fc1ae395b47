/*
 * Remembers, for the life of the process, which error a write to a printer should report, keyed by
 * printer and value name or by printer and level. The refuse functions set or clear an entry, and
 * the fault functions look it up, with 0 meaning none.
 */
#include "write_faults.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "qv/spooler.h"
#include "qv/text.h"

namespace qv::spooler {
namespace {

// Guards both maps; each public function holds it for its whole body.
std::mutex g_faults_mutex;
std::map<std::pair<std::u16string, std::u16string>, DWORD> g_data;  // folded printer and value names
std::map<std::pair<std::u16string, DWORD>, DWORD> g_levels;         // folded printer name and level

// Setters and lookups must fold alike, or an entry would never be found.
std::u16string folded(std::u16string_view s) {
  std::u16string out(s);
  for (auto &c : out) c = fold_case(c);
  return out;
}

}  // namespace

void refuse_printer_data(std::u16string_view printer, std::u16string_view value, DWORD error) {
  std::lock_guard lock(g_faults_mutex);
  auto key = std::make_pair(folded(printer), folded(value));
  // Error 0 removes the entry, so a stored code is never 0.
  if (error) g_data[key] = error;
  else g_data.erase(key);
}

void refuse_set_printer(std::u16string_view printer, DWORD level, DWORD error) {
  std::lock_guard lock(g_faults_mutex);
  auto key = std::make_pair(folded(printer), level);
  if (error) g_levels[key] = error;
  else g_levels.erase(key);
}

DWORD printer_data_fault(std::u16string_view printer, std::u16string_view value) {
  std::lock_guard lock(g_faults_mutex);
  auto it = g_data.find({folded(printer), folded(value)});
  return it == g_data.end() ? 0 : it->second;
}

DWORD set_printer_fault(std::u16string_view printer, DWORD level) {
  std::lock_guard lock(g_faults_mutex);
  auto it = g_levels.find({folded(printer), level});
  return it == g_levels.end() ? 0 : it->second;
}

}  // namespace qv::spooler
