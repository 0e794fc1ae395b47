/*
 * Writes the printers and drivers selected for removal as "PRT:" and "DRV:" lines, reads such
 * lines back, and builds the commands that restart the program and clear up after it.
 * BuildRestartFile walks the slots, and RestartEntries checks each field with RestartFieldText
 * before FormatRestartRecord joins them. Writing is strict: a text that would not come back
 * unchanged makes the whole build fail. Reading is lenient: ParseRestartText skips lines that
 * ParseRestartLine refuses, and long fields are cut.
 */
#include "wizard/restart_records.h"

#include <cstdio>
#include <cstdlib>

#include "engine/ansi_text.h"
#include "engine/component_set.h"
#include "engine/os_type.h"
#include "engine/unf_mang.h"
#include "engine/file_utils.h"
#include "qv/text.h"

namespace {

// The ANSI form of a text, only when it converts back to the very same text (no best-fit letters, no "?").
bool AnsiExactly(const std::u16string &text, std::string *out) {
  // A NUL would end the text early wherever it is read as a C string.
  if (text.find(u'\0') != std::u16string::npos) return false;
  std::string ansi = AnsiText(text, 0);
  if (!text.empty() && ansi.empty()) return false;
  if (WideText(ansi) != text) return false;
  *out = std::move(ansi);
  return true;
}

std::string_view Cut(std::string_view field, size_t limit) { return field.substr(0, std::min(field.size(), limit)); }

DWORD HexNumber(std::string_view field) {
  // strtoul needs a terminated string, which a view into the line is not, hence the copy. "0411"
  // gives 0x411; text that does not start with a number gives 0.
  const std::string text(Cut(field, kRestartCodeLimit));
  return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 16));
}

DWORD DecimalNumber(std::string_view field) {
  const std::string text(Cut(field, kRestartNameLimit));
  return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
}

// Splits off the text up to the next "!" (or the end): the field, and the rest after the "!" (npos when none).
std::string_view Field(std::string_view *rest, bool *more) {
  // For "a!b" the first call returns "a" with more set and leaves "b"; the second returns "b" with
  // more cleared. Without a "!" substr takes everything, as bang is then npos.
  const size_t bang = rest->find('!');
  const std::string_view field = rest->substr(0, bang);
  *more = bang != std::string_view::npos;
  *rest = *more ? rest->substr(bang + 1) : std::string_view();
  return field;
}

// A quote inside the path would end the quoted argument early.
bool Quotable(const std::u16string &path) { return !path.empty() && path.find(u'"') == std::u16string::npos; }

std::u16string Quoted(const std::u16string &path) { return u"\"" + path + u"\""; }

bool StartsWithFolder(std::u16string_view path, std::u16string_view folder) {
  // The match must end at a backslash, so "C:\Setup2\x" is not below "C:\Setup". The folder itself
  // does not count either. folder must not be empty, since its last character is read; Below sees
  // to that.
  return path.size() > folder.size() && qv::iequals(path.substr(0, folder.size()), folder) &&
         (path[folder.size()] == u'\\' || folder.back() == u'\\');
}

size_t CountIn(std::u16string_view path, std::u16string_view folder) {
  size_t n = 0;
  for (size_t i = 0; folder.size() && i + folder.size() <= path.size(); ++i)
    if (qv::iequals(path.substr(i, folder.size()), folder)) ++n;
  return n;
}

// The part of `path` below `folder`, which must lead it and occur in it once; empty otherwise.
std::u16string Below(std::u16string_view path, std::u16string_view folder) {
  while (!folder.empty() && folder.back() == u'\\') folder.remove_suffix(1);
  // "C:\Setup\Drv\XP" below "C:\Setup\" gives "Drv\XP", letter case ignored.
  if (folder.empty() || !StartsWithFolder(path, folder) || CountIn(path, folder) != 1) return {};
  std::u16string_view rest = path.substr(folder.size());
  while (!rest.empty() && rest.front() == u'\\') rest.remove_prefix(1);
  return std::u16string(rest);
}

}  // namespace

bool RestartFieldText(const std::u16string &text, bool last_field, std::string *out) {
  std::string ansi;
  if (!AnsiExactly(text, &ansi)) return false;
  // The length is counted in ANSI bytes and held to the limit at which the parser would cut the
  // field. A line break would split the record in two.
  if (ansi.size() > kRestartNameLimit || ansi.find_first_of("\r\n") != std::string::npos) return false;
  // "!" separates the fields, so only the last one, the location, may contain it.
  if (!last_field && ansi.find('!') != std::string::npos) return false;
  *out = std::move(ansi);
  return true;
}

// The fields are joined unchecked, so callers pass each through RestartFieldText first. A default
// printer gives for example "PRT:Drv!0411!Name!LPT1:!DEFAULT!LOCATION:Hall". The location stands
// last because it may hold a "!".
std::string FormatRestartRecord(const RestartRecord &r) {
  char code[16];
  std::snprintf(code, sizeof code, "%04lx", static_cast<unsigned long>(r.lang_code));
  if (!r.printer) {
    char os[16];
    std::snprintf(os, sizeof os, "%lu", static_cast<unsigned long>(r.os_code));
    return "DRV:" + r.driver + "!" + code + "!" + os + "\r\n";
  }
  std::string line = "PRT:" + r.driver + "!" + code + "!" + r.printer_name + "!" + r.port;
  if (r.make_default) line += "!DEFAULT";
  if (!r.location.empty()) line += "!LOCATION:" + r.location;
  return line + "\r\n";
}

// A printer line needs three "!" and a driver line two, otherwise the line is refused and *out
// stays as it was. A printer line carries no system code and takes running_os.
bool ParseRestartLine(std::string_view line, DWORD running_os, RestartRecord *out) {
  RestartRecord r;
  bool more = false;
  if (line.substr(0, 4) == "PRT:") {
    std::string_view rest = line.substr(4);
    r.printer = true;
    r.driver = Cut(Field(&rest, &more), kRestartNameLimit);
    if (!more) return false;
    r.lang_code = HexNumber(Field(&rest, &more));
    if (!more) return false;
    r.printer_name = Cut(Field(&rest, &more), kRestartNameLimit);
    if (!more) return false;
    r.port = Cut(Field(&rest, &more), kRestartNameLimit);
    // What follows the port keeps its "!": the markers are read from there.
    std::string_view tail = more ? line.substr(line.size() - rest.size() - 1) : std::string_view();
    // For "!DEFAULT!LOCATION:A!B" the next "!" is at 8, which leaves "!LOCATION:A!B" and the
    // location "A!B". The marker order is fixed: a "!DEFAULT" after the location is read as part
    // of it.
    if (tail.substr(0, 8) == "!DEFAULT") {
      r.make_default = true;
      const size_t next = tail.find('!', 1);
      tail = next == std::string_view::npos ? std::string_view() : tail.substr(next);
    }
    if (tail.substr(0, 10) == "!LOCATION:") r.location = Cut(tail.substr(10), kRestartNameLimit);
    r.os_code = running_os;
  } else if (line.substr(0, 4) == "DRV:") {
    std::string_view rest = line.substr(4);
    r.driver = Cut(Field(&rest, &more), kRestartNameLimit);
    if (!more) return false;
    r.lang_code = HexNumber(Field(&rest, &more));
    if (!more) return false;
    r.os_code = DecimalNumber(rest);
  } else {
    return false;
  }
  *out = std::move(r);
  return true;
}

RestartFile ParseRestartText(std::string_view text, DWORD running_os) {
  RestartFile file;
  for (size_t pos = 0, n = 0;; ++n) {
    const size_t end = text.find("\r\n", pos);
    // Only lines closed by CR LF count, so a last line cut off in writing is ignored.
    if (end == std::string_view::npos) break;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 2;
    // An empty first line is a signal of its own: it is flagged and nothing after it is read.
    // Later empty lines are merely skipped.
    if (n == 0 && line.empty()) {
      file.empty_first_line = true;
      file.records.clear();
      break;
    }
    RestartRecord r;
    if (ParseRestartLine(line, running_os, &r)) file.records.push_back(std::move(r));
  }
  return file;
}

bool IsPlainFolderName(std::u16string_view name) {
  if (!IsSafeSubPath(name) || name.find_first_of(u"\\/:*?\"<>|") != std::u16string_view::npos) return false;
  // "..." and trailing dots or blanks name another folder than written.
  return name.back() != u'.' && name.back() != u' ';
}

// With program folder "C:\Setup", the source "C:\Setup\Drv\XP" gives "Drv\XP". A newer driver lies
// under the temp folder instead and is mapped to the media's place: media folder "C:\Setup\Drv"
// and source "C:\Temp\New" with temp "C:\Temp" give "Drv\New". The result is empty when a path is
// not below its folder or IsSafeSubPath refuses it.
std::u16string DriverRelativeDir(bool newer_driver, std::u16string_view source, std::u16string_view program_dir,
                                 std::u16string_view media_driver_dir, std::u16string_view temp_dir) {
  std::u16string relative;
  if (!newer_driver) {
    relative = Below(source, program_dir);
  } else {
    const std::u16string media = Below(media_driver_dir, program_dir), below_temp = Below(source, temp_dir);
    if (!media.empty() && !below_temp.empty()) relative = media + u"\\" + below_temp;
  }
  while (!relative.empty() && relative.back() == u'\\') relative.pop_back();
  return IsSafeSubPath(relative) ? relative : std::u16string();
}

std::vector<std::string> RestartCommands(const RestartCommandInput &in) {
  // work_dir is joined as it stands and must bring its own closing backslash, while update_dir
  // gets one added here.
  const std::u16string program = in.work_dir + in.program_file, uninstaller = in.update_dir + u"\\" + in.run_once_exec,
                       folder = in.update_dir + u"\\";
  // Either all three commands come back or none. setup_ini may be empty, so it is tested for
  // quotes alone.
  if (!Quotable(in.uninstaller_copy) || !Quotable(program) || in.program_file.empty() || in.run_once_exec.empty() ||
      !Quotable(uninstaller) || !Quotable(in.update_dir) || in.setup_ini.find(u'"') != std::u16string::npos)
    return {};
  std::u16string restart = Quoted(in.uninstaller_copy) + u" " + Quoted(program);
  if (in.lang) {
    char lang[8];
    std::snprintf(lang, sizeof lang, "%04x", static_cast<unsigned>(in.lang));
    restart += u" /LANG:" + qv::to_utf16(lang);
  }
  if (!in.setup_ini.empty()) restart += u" " + Quoted(in.setup_ini);
  std::vector<std::string> commands;
  // The order matters: rmdir without /S removes only an empty folder, so the uninstaller in it has
  // to be deleted first.
  for (const std::u16string &c : {restart, u"cmd /C del " + Quoted(uninstaller), u"cmd /C rmdir /Q " + Quoted(folder)}) {
    std::string ansi;
    if (!AnsiExactly(c, &ansi)) return {};
    commands.push_back(std::move(ansi));
  }
  return commands;
}

namespace {

// The list of other-system drivers a column's code reads (the 9x, NT 4.0 and 2000/XP groups).
int ColumnGroup(DWORD os_code) {
  switch (os_code) {
    case kOsWin98A: return 0;
    case kOsNt4: return 2;
    case kOsWin2000: return 3;
    default: return -1;
  }
}

}  // namespace

// Returns 1 when lines were added, 0 when the slot has nothing selected or installed to record,
// and -1 when it cannot be recorded. *lines and *driver_folder change only on 1. column asks for
// another system's driver instead of the slot's own.
int RestartEntries(const UnfMang &slot, const ComponentSet &set, int index, DWORD os_code, bool column,
                   const RestartWriteContext &context, std::string *lines, std::u16string *driver_folder) {
  if (!(column ? IsOsGroupRemoveSelected(slot, os_code) : IsRemoveSelected(slot))) return 0;
  if (column ? !FindUnfInfoByCode(slot, os_code) : !GetInstalledUnf(slot)) return 0;
  const DRVINI_COMPBASE *base = nullptr;
  if (!column) {
    base = index >= 0 && index < set.component_count ? set.components[static_cast<size_t>(index)].get() : nullptr;
  } else if (const int group = ColumnGroup(os_code); group >= 0) {
    const auto &list = set.other_os_drivers[static_cast<size_t>(group)];
    base = index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)].get() : nullptr;
  }
  // The kind must be tested before the cast below, which is valid only for a DRVINI_COMP_INF.
  if (!base || base->kind != 0) return -1;
  const auto &component = static_cast<const DRVINI_COMP_INF &>(*base);
  RestartRecord record;
  record.lang_code = component.driver_code;
  // The component's own code is used unless the language was changed or it has none; then the
  // selected code stands in, or 0 if the set has no codes.
  if (context.lang_changed || !record.lang_code)
    record.lang_code = set.driver_code_count ? set.driver_codes[static_cast<size_t>(set.selected_code_index)] : 0;
  if (!RestartFieldText(GetUnfDriverName(slot), false, &record.driver)) return -1;
  // Lines gather here first, so a printer that fails halfway leaves nothing of this slot in
  // *lines.
  std::string out;
  if (!column) {
    record.printer = true;
    for (int p = 0; p < GetPrinterCount(slot); ++p) {
      const std::u16string name(qv::wview(GetPrinterName(slot, p))), port(qv::wview(GetPrinterPort(slot, p))),
          location(qv::wview(slot.locations[p]));
      if (!RestartFieldText(name, false, &record.printer_name) || name.empty() ||
          !RestartFieldText(port, false, &record.port) || !RestartFieldText(location, true, &record.location))
        return -1;
      // The comparison is exact, including letter case.
      record.make_default = name == context.default_printer;
      out += FormatRestartRecord(record);
    }
  }
  // A column, or a driver without printers, still gets one "DRV:" line, which carries os_code
  // because the reader cannot take it from the running system.
  if (out.empty()) {
    record = RestartRecord{false, record.driver, record.lang_code, {}, {}, {}, false, os_code};
    out = FormatRestartRecord(record);
  }
  *lines += out;
  *driver_folder = component.source_dir;
  return 1;
}

int BuildRestartFile(const ComponentSet &set, const RestartWriteContext &context, std::string *text,
                     std::vector<std::u16string> *driver_folders) {
  struct Column {
    DWORD code, needs;
  };
  // needs is a mask on the running system's type; one common bit is enough for the column to be
  // tried.
  static constexpr Column kColumns[] = {{kOsWin98A, kOsFamilyNt}, {kOsNt4, 0x80F800}, {kOsWin2000, kOsFamilyX64}};
  // The slot number doubles as the index into the component lists, so both must keep the same
  // order.
  for (int i = 0; i < UnfSlotCount() && i < kUnfSlots; ++i) {
    const UnfMang *slot = GetUnfSlot(i);
    if (!slot || !IsUnfLoaded(*slot)) continue;
    // Each entry adds its folder, so the same one can appear more than once. After -1 the text and
    // folders of earlier entries remain, and the caller must not use them as a full record.
    auto add = [&](DWORD code, bool column) {
      std::u16string folder;
      const int r = RestartEntries(*slot, set, i, code, column, context, text, &folder);
      if (r > 0) driver_folders->push_back(folder);
      return r;
    };
    for (const Column &c : kColumns)
      if ((context.os_type & c.needs) && add(c.code, true) < 0) return -1;
    // The slot's own entry comes after those of the other systems. The final 1 means no failure,
    // even when nothing was selected and the text is empty.
    if (add(context.os_type, false) < 0) return -1;
  }
  return 1;
}
