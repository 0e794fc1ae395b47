/*
 * Counts the set's drivers that are still installed and clears what the package left on the
 * system. The three functions share no state here; the uninstall pages set their order. The
 * progress page counts first and removes the registration entries at zero, and the confirmation
 * bar deletes the folder only after that succeeded.
 */
#include "wizard/uninstall_cleanup.h"

#include <string>

#include "engine/ansi_text.h"
#include "engine/component_set.h"
#include "engine/file_utils.h"
#include "engine/os_type.h"
#include "engine/setup_mang.h"
#include "engine/shell_utils.h"
#include "qv/text.h"
#include "setuplib/lt_add_printer.h"
#include "wizard/lang_key.h"

int CountInstalledDrivers(const ComponentSet &set) {
  int count = 0;
  const DWORD os = GetOsType();
  for (int i = 0; i < set.component_count; ++i) {
    const auto &c = set.components[static_cast<size_t>(i)];
    // The kind test must come before the cast below: only kind 0 is read as a DRVINI_COMP_INF.
    if (!c || c->kind != 0) continue;
    const std::string name = AnsiText(static_cast<const DRVINI_COMP_INF &>(*c).driver_name, 260);
    if (!name.empty() && EnumPrinterDrivers(name.c_str(), os)) ++count;
  }
  return count;
}

int RemoveInstallFolder(LPCWSTR install_dir) {
  std::u16string program_files = getProgramFilesDir();
  while (!program_files.empty() && program_files.back() == u'\\') program_files.pop_back();
  if (program_files.empty()) return 0;
  std::u16string name(qv::wview(install_dir));
  while (!name.empty() && name.back() == u'\\') name.pop_back();
  // A refused name still returns 1; 0 is kept for an unknown Program Files.
  if (name.empty() || !IsSafeSubPath(name)) return 1;
  DeleteDirTree((program_files + u"\\" + name).c_str(), TRUE);
  // The folders the name's first parts made, deepest first; RemoveDirectory leaves one that is not empty.
  const size_t first = name.find(u'\\'), second = first == std::u16string::npos ? first : name.find(u'\\', first + 1);
  // For "a\b\c" the cuts give "a\b", then "a"; for "a\b" only "a"; for a single part nothing is
  // left to do.
  for (size_t cut : {second, first})
    if (cut != std::u16string::npos) RemoveDirectoryW((program_files + u"\\" + name.substr(0, cut)).c_str());
  return 1;
}

int RemoveUninstallEntries() {
  int result = 1;
  std::u16string reg_name, major, minor;
  const bool names = LangTextOf(u"PrgMang", u"RegName", &reg_name) && !reg_name.empty();
  if (names)
    DeleteUninstallEntry(reg_name.c_str());
  else
    result = 0;
  // MajorCategory is looked up only when RegName was found, so a missing RegName also keeps the
  // menu folder.
  bool menu = names && LangTextOf(u"StartMenu", u"MajorCategory", &major);
  if (menu) LangTextOf(u"StartMenu", u"MinorCategory", &minor);
  const SetupMang &setup = TheSetupMang();
  if (!setup.register_uninstall && !setup.register_readme) return result;
  // Only the package's own folder inside the maker's: without both names nothing is removed.
  if (!menu || major.empty() || minor.empty()) return 0;
  RemoveDirTree(major.c_str(), minor.c_str());
  return result;
}
