/*
 * Leaves a copy of the setup program and its description files below the Program Files folder, so
 * that the package can later be removed without its media. installUninstaller works out a Layout
 * first, and the copy helpers map media paths through it to places below the install folder. After
 * the copies come the command line, the entry in the list of installed programs and the Start-menu
 * shortcuts, which reuse that command line. The checked copies report one of three results,
 * because a failed copy and an unusable copy are cleaned up differently.
 */
#include "engine/uninstaller.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/ansi_text.h"
#include "engine/drv_mang.h"
#include "engine/file_utils.h"
#include "engine/ini_keys.h"
#include "engine/setup_mang.h"
#include "engine/shell_utils.h"
#include "engine/unf_mang.h"
#include "qv/text.h"

namespace {

std::u16string WithoutTrailingSlashes(std::u16string text) {
  while (!text.empty() && text.back() == u'\\') text.pop_back();
  return text;
}

std::u16string FolderOf(const std::u16string &path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

std::u16string NameOf(const std::u16string &path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The path below the base folder, without a leading backslash; empty when it does not lie below it.
std::u16string RelativeTo(const std::u16string &path, const std::u16string &base) {
  // Stripping the base puts the separator at index b.size(): for base "C:\pkg\" and path
  // "C:\pkg\drv\a.inf", b has 6 characters, path[6] is the backslash and the rest is "drv\a.inf".
  // "C:\pkg2\a.inf" has '2' at that place and does not count as below the base.
  const std::u16string b = WithoutTrailingSlashes(base);
  if (b.empty() || path.size() <= b.size() || path[b.size()] != u'\\' ||
      !qv::iequals(std::u16string_view(path).substr(0, b.size()), b))
    return {};
  std::u16string rest = path.substr(b.size() + 1);
  return IsSafeSubPath(rest) ? rest : std::u16string();
}

// Gives the path in its 8.3 form, or unchanged when the call fails or the result does not fit the
// buffer. Quotes are added only when a blank is left in it.
std::u16string ShortPath(const std::u16string &path) {
  WCHAR out[MAX_PATH] = {};
  const DWORD n = GetShortPathNameW(path.c_str(), out, MAX_PATH);
  std::u16string s = n && n < MAX_PATH ? std::u16string(out) : path;
  return s.find(u' ') != std::u16string::npos ? u"\"" + s + u"\"" : s;
}

bool Exists(const std::u16string &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void ClearReadOnly(const std::u16string &path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

// kFailed makes installUninstaller remove a folder it created itself; kAbort ends the run and
// leaves the folder standing.
enum class Copy { kDone, kFailed, kAbort };

// A copy whose destination must be there and writable afterwards.
Copy CopyChecked(const std::u16string &source, const std::u16string &destination) {
  ClearReadOnly(destination);
  if (!CopyFileW(source.c_str(), destination.c_str(), FALSE)) return Copy::kFailed;
  // CopyFileW carries the source's attributes over, so a file from read-only media arrives
  // read-only and has to be cleared here.
  const DWORD a = GetFileAttributesW(destination.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return Copy::kAbort;
  if ((a & FILE_ATTRIBUTE_READONLY) &&
      !SetFileAttributesW(destination.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
    return Copy::kAbort;
  return Copy::kDone;
}

// Falls back to the default, or to an empty string for a null one, when there is no language file
// or the read reports 0. *found lets a caller tell that fallback from text that was really read.
std::u16string LangText(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, bool *found = nullptr) {
  std::vector<WCHAR> out(1025);
  DWORD size = 1025;
  LPCWSTR ini = TheSetupMang().GetLangIniPath();
  const int ok = ini ? ReadIniWithSentinel(section, key, default_value, out.data(), size, ini) : 0;
  if (found) *found = ok != 0;
  return ok ? std::u16string(out.data()) : std::u16string(default_value ? default_value : u"");
}

bool SomeEntryInstalled(const DrvMang &m, const std::u16string &driver) {
  for (int i = 0; i < m.printers.count; ++i) {
    const PrinterEntry &e = *m.printers.items[i];
    for (int n = 0; n < e.driver_count; ++n)
      if (e.components[n] && e.components[n]->driver_name == driver) return true;
  }
  return false;
}

// The folders of one run. program and set_folder carry no trailing backslash, install ends in one,
// and driver_sub has none at either end; the concatenations below rely on this.
struct Layout {
  std::u16string program, install, driver_sub, set_folder;
  bool newer = false;
  // Where a media file goes below the install folder; empty when it lies outside the media.
  std::u16string Target(const std::u16string &file) const {
    // With newer set, a file is placed by its position below the set's own folder: set_folder
    // "D:\new", driver_sub "Driver" and the file "D:\new\x\a.inf" give install + "Driver\x\a.inf".
    if (newer) {
      const std::u16string rest = RelativeTo(file, set_folder);
      return rest.empty() ? rest : install + driver_sub + u"\\" + rest;
    }
    const std::u16string rest = RelativeTo(file, program);
    return rest.empty() ? rest : install + rest;
  }
};

Copy CopyUnfFiles(const DrvMang &m, const Layout &at, bool after_restart) {
  for (int i = 0; i < kUnfSlots; ++i) {
    const UnfMang &slot = *GetUnfSlot(i);
    if (!IsUnfLoaded(slot)) continue;
    // Before a restart a slot counts only if it has an installed file or its driver belongs to a
    // printer entry; after one, this test is dropped and being loaded is enough.
    if (!after_restart && !HasInstalledUnfFile(slot) && !SomeEntryInstalled(m, slot.driver_name)) continue;
    const std::u16string own = WideText(slot.media.UnfPath);
    if (!own.empty()) {
      const std::u16string target = at.Target(own);
      if (!target.empty()) {
        CreatePath(FolderOf(target).c_str());
        const Copy r = CopyChecked(own, target);
        if (r != Copy::kDone) return r;
      }
    }
    // The list ends at a record with neither path nor OSType; one with an OSType but no path is
    // merely skipped.
    for (const UnfRecord *o = slot.other_media; o && (o->UnfPath[0] || o->OSType); ++o) {
      const std::u16string file = WideText(o->UnfPath), target = file.empty() ? file : at.Target(file);
      if (target.empty()) continue;
      CreatePath(FolderOf(target).c_str());
      if (!CopyFileClearReadOnly(file.c_str(), target.c_str())) return Copy::kFailed;
    }
  }
  return Copy::kDone;
}

bool CopySupportFolders(const Layout &at) {
  const SetupMang &setup = TheSetupMang();
  struct Folder {
    std::u16string path;
    LPCWSTR exts[2];
  } folders[] = {{setup.GetLangDir(), {u"ini", u"chm"}},
                 {setup.GetOEMDir(), {u"bmp", u""}},
                 {setup.GetPortMonDir(), {u"ini", u""}},
                 {setup.GetReadmeDir(), {u"ini", u"txt"}},
                 {setup.GetSubDirPath(), {u"exe", u"dll"}}};
  for (const Folder &f : folders) {
    const std::u16string folder = WithoutTrailingSlashes(f.path);
    // The program folder's own files are copied separately by installUninstaller, so a setting
    // that points back at that folder is skipped.
    if (folder.empty() || qv::iequals(folder, WithoutTrailingSlashes(at.program))) continue;
    const std::u16string name = NameOf(folder);
    const std::u16string source = WithoutTrailingSlashes(at.program) + u"\\" + name, target = at.install + name;
    CreatePath(target.c_str());
    if (!CpyFilesInDirOnlyExts(source.c_str(), target.c_str(), f.exts, 2, {}, FALSE)) return false;
  }
  return true;
}

void MakeShortcuts(const DrvMang &m, const Layout &at, const std::u16string &command) {
  const SetupMang &setup = TheSetupMang();
  const std::u16string sub_path = LangText(u"StartMenu", u"MajorCategory", u"(StartMenu_MajorCategory)") + u"\\" +
                                  LangText(u"StartMenu", u"MinorCategory", u"(StartMenu_MinorCategory)");
  if (setup.register_uninstall) {
    ShortcutInfo info;
    info.TargetPath = info.IconFile = ShortPath(at.install + setup.GetProgramFileName());
    // The shortcut already names the program as its target, so the leading program path is cut off
    // and the arguments start at "/UinsOnly:10 ".
    const size_t args = command.find(u"/UinsOnly:10 ");
    info.Arguments = args == std::u16string::npos ? std::u16string() : command.substr(args);
    SetShortcutTarget(sub_path.c_str(),
                      LangText(u"StartMenu", u"UninstallMenu", u"(StartMenu_UninstallMenu)").c_str(), info);
  }
  if (!setup.register_readme) return;
  std::u16string readme_sub = RelativeTo(WithoutTrailingSlashes(setup.GetReadmeDir()), at.program);
  if (readme_sub.empty()) return;
  readme_sub += u'\\';
  const ComponentSet &set = m.GetCurrentComponentSet();
  const DWORD code = set.driver_code_count ? set.driver_codes[static_cast<size_t>(set.selected_code_index)] : 0;
  WCHAR readme[1024] = {};
  const std::u16string readme_ini = WithoutTrailingSlashes(at.program) + u"\\" + readme_sub + u"Readme.ini";
  if (!GetReadmePath(readme_ini.c_str(), readme, code, 1024)) return;
  WCHAR browser[260] = {};
  DWORD size = sizeof browser;
  // The readme is opened through the registered path of this browser; without that registry entry
  // no readme shortcut is made.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE",
                   nullptr, RRF_RT_REG_SZ, nullptr, browser, &size) != ERROR_SUCCESS)
    return;
  ShortcutInfo info;
  info.TargetPath = browser;
  info.Arguments = u"\"" + at.install + readme_sub + readme + u"\"";
  SetShortcutTarget(sub_path.c_str(), LangText(u"StartMenu", u"ReadmeMenu", u"(StartMenu_ReadmeMenu)").c_str(), info);
}

}  // namespace

BOOL CopyFileClearReadOnly(LPCWSTR source, LPCWSTR destination) {
  ClearReadOnly(destination);
  return CopyFileW(source, destination, FALSE);
}

// For a program at C:\PF\Pkg\s.exe, the ini name x.ini and language 0x0409 the line is:
// C:\PF\Pkg\s.exe /UinsOnly:10 C:\PF\Pkg\s.exe x.ini /UnInst /LANG:0409. MakeShortcuts searches
// this line for "/UinsOnly:10 " including the blank, so change both together.
std::u16string BuildUninstallCommandLine(const std::u16string &install_folder) {
  const SetupMang &setup = TheSetupMang();
  const std::u16string installer = ShortPath(install_folder + setup.GetProgramFileName());
  std::u16string line = installer + u" /UinsOnly:10 " + installer;
  if (LPCWSTR ini = setup.GetSetupIniName()) {
    const std::u16string name = ini;
    line += name.find(u' ') != std::u16string::npos ? u" \"" + name + u"\"" : u" " + name;
  }
  line += u" /UnInst";
  if (const LANGID lang = setup.GetCurrentLangId()) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", lang);
    line += u" /LANG:" + WideText(text);
  }
  return line;
}

int installUninstaller(DrvMang &m, bool after_restart) {
  const SetupMang &setup = TheSetupMang();
  const std::u16string program_files = WithoutTrailingSlashes(getProgramFilesDir());
  const std::u16string dir_name = WithoutTrailingSlashes(setup.GetInstallDirName());
  // An empty dir_name would make Program Files itself the install folder, which is cleared below,
  // so the run stops before anything is touched.
  if (program_files.empty() || dir_name.empty() || !IsSafeSubPath(dir_name)) return 0;
  Layout at;
  at.install = program_files + u"\\" + dir_name + u"\\";
  at.program = WithoutTrailingSlashes(SetupMang::GetProgramDir());
  const ComponentSet &set = m.GetCurrentComponentSet();
  at.newer = m.newer_driver;
  at.set_folder = FolderOf(set.ini_path);
  at.driver_sub = RelativeTo(WithoutTrailingSlashes(setup.GetDriverDir()), at.program);
  // Taken before CreatePath, so that failed() removes only a folder this run has made.
  const bool existed = Exists(at.install);
  if (existed && !after_restart) DeleteDirTree(at.install.c_str(), FALSE);
  CreatePath(at.install.c_str());
  auto failed = [&] {
    if (!existed) DeleteDirTree(at.install.c_str(), TRUE);
    return 0;
  };
  if (at.driver_sub.empty() || !CpyDirsOnly(at.program.c_str(), at.install.c_str())) return failed();
  if (at.newer && !CpyDirsOnly(at.set_folder.c_str(), (at.install + at.driver_sub).c_str())) return failed();
  switch (CopyChecked(set.ini_path, at.install + at.driver_sub + u"\\" + NameOf(set.ini_path))) {
    case Copy::kFailed: return failed();
    case Copy::kAbort: return 0;
    case Copy::kDone: break;
  }
  switch (CopyUnfFiles(m, at, after_restart)) {
    case Copy::kFailed: return failed();
    case Copy::kAbort: return 0;
    case Copy::kDone: break;
  }
  if (!CpyOnlyFilesInDir(at.program.c_str(), at.install.c_str(), {}, FALSE)) return failed();
  if (!CopySupportFolders(at)) return failed();

  // Built after the copies, since Windows gives a short path only for a file that already exists.
  const std::u16string command = BuildUninstallCommandLine(at.install);
  bool has_reg = false, has_disp = false;
  const std::u16string reg_name = LangText(u"PrgMang", u"RegName", nullptr, &has_reg);
  const std::u16string disp_name = LangText(u"PrgMang", u"DispName", nullptr, &has_disp);
  const std::u16string publisher = LangText(u"PrgMang", u"Publisher", u"FALSE");
  int result = 1;
  // Without both names nothing is registered and the result is 0, but the copied files stay and
  // the shortcuts are still attempted.
  if (!has_reg || !has_disp || reg_name.empty() || disp_name.empty()) {
    result = 0;
  } else {
    DeleteUninstallEntry(reg_name.c_str());
    if (!RegisterUninstallEntry(reg_name.c_str(), disp_name.c_str(), publisher.c_str(), at.install.c_str(),
                                command.c_str()))
      result = 0;
  }
  MakeShortcuts(m, at, command);
  return result;
}
