// Reading a Driver.ini set and its components, and the selection rules.
#include "engine/component_set.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/ini_keys.h"
#include "engine/os_type.h"
#include "qv/text.h"
#include "win/codepage.h"

namespace {

// Size in characters of the buffer for one ini value; Common lets a caller ask for a smaller one.
constexpr DWORD kValueChars = 4096;

// Rows for the ini readers. Bare numbers are used too: 0 is the set's name, 3 the component count,
// 4 to 7 the mandatory, choice, select and default lists, 8 the driver codes, 21 a component's
// name, 22 its type, 24 its INF path and 25 its source folder.
enum CompRow : int {
  kCommonUrl = 1, kCommonDriverDate = 2, kSearchUsbId = 9, kSearchSnmpId = 10, kSnmpStatus = 11,
  kSnmpCommunity = 12, kSnmpDeviceIndex = 13, kCompDate = 14, kCompVer = 15, kCompUrl = 16, kPrinterAddName = 17,
  kPrinterAddShortName = 18, kUninstInfo = 19, kDriverName = 20, kDriverIfPath = 26, kSuffixName = 27,
  kToolName = 28, kToolDate = 29, kCommandLine = 30,
};

// One [Common] value; nullopt-like through the flag.
struct Value {
  bool found = false;
  std::u16string text;
};

// The text stays empty unless the reader answers 1, so a caller that skips the found flag sees a
// missing value as an empty one.
Value Common(const std::u16string &file, int row, LPCWSTR default_value = nullptr, DWORD chars = kValueChars) {
  std::vector<WCHAR> out(chars);
  Value v;
  v.found = GetDriverIniValue(file.c_str(), row, out.data(), chars, default_value) == 1;
  if (v.found) v.text = out.data();
  return v;
}

Value Comp(const std::u16string &file, int row, int n, DWORD code, DWORD os = GetOsType()) {
  std::vector<WCHAR> out(kValueChars);
  Value v;
  v.found = GetDriverIniCompValue(file.c_str(), row, out.data(), kValueChars, nullptr, n, os, code) == 1;
  if (v.found) v.text = out.data();
  return v;
}

// Empty items are kept, so the result has at least one item: an empty text gives one empty item
// and "a,,b" gives three.
std::vector<std::u16string> Split(const std::u16string &text, char16_t separator) {
  std::vector<std::u16string> items;
  size_t pos = 0;
  for (;;) {
    const size_t end = text.find(separator, pos);
    items.push_back(text.substr(pos, end == std::u16string::npos ? std::u16string::npos : end - pos));
    if (end == std::u16string::npos) return items;
    pos = end + 1;
  }
}

// Text that does not start with a number gives 0, which ReadComponents takes as no components and
// ApplyNumberList skips.
DWORD Decimal(const std::u16string &text) { return static_cast<DWORD>(std::strtoul(qv::to_utf8(text).c_str(), nullptr, 10)); }

// The parts around the first dash become the two numbers: "20050310-2" gives 20050310 and 2.
// Without a dash the second stays 0, and a missing value gives two zeros.
void ReadDate(const Value &v, DWORD date[2]) {
  date[0] = date[1] = 0;
  if (!v.found) return;
  const size_t dash = v.text.find(u'-');
  date[0] = Decimal(v.text.substr(0, dash));
  if (dash != std::u16string::npos) date[1] = Decimal(v.text.substr(dash + 1));
}

// The cast keeps the low 16 bits, so "12AB" and "512AB" both give 0x12AB.
WORD Hex16(const std::u16string &text) {
  return static_cast<WORD>(std::strtoul(qv::to_utf8(text).c_str(), nullptr, 16));
}

// The trailing backslash is kept so that a relative path can be appended directly:
// "D:\Drv\Driver.ini" gives "D:\Drv\".
std::u16string FolderOf(const std::u16string &path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// Items are separated by colons and hold vendor, product and an optional model name. A value that
// cannot be read fails the set as well, because its empty text splits into one item with a single
// part.
bool ReadUsbIds(ComponentSet &set) {
  const Value v = Common(set.ini_path, kSearchUsbId, u"FFFF,FFFF");
  for (const auto &item : Split(v.text, u':')) {
    if (set.usb_id_count == kMaxUsbIds) break;
    const auto parts = Split(item, u',');
    if (parts.size() < 2) return false;
    const int i = set.usb_id_count++;
    set.usb_vendor_ids[i] = Hex16(parts[0]);
    set.usb_product_ids[i] = Hex16(parts[1]);
    set.usb_has_model[i] = parts.size() > 2;
    // The model is cut from the whole item so that commas inside it survive: in
    // "12AB,0001,Foo,Bar" the offset is 4 + 4 + 2 = 10, which leaves "Foo,Bar".
    if (parts.size() > 2) set.usb_model_names[i] = item.substr(parts[0].size() + parts[1].size() + 2);
  }
  return true;
}

// Appends at driver_code_count, so the set must have been reset before. A missing value fails, but
// a list without a fitting code succeeds and leaves the count at 0.
bool ReadDriverCodes(ComponentSet &set) {
  const Value v = Common(set.ini_path, 8);
  if (!v.found) return false;
  const WORD dest = CurrentComponentEnvironment().dest_code;
  for (const auto &item : Split(v.text, u',')) {
    DWORD code = 0;
    if (set.driver_code_count == kMaxDriverCodes || !ParseDriverCode(item, &code)) continue;
    // A high word of 0 fits every destination: for destination 2, 0x00020409 and 0x00000409 stay
    // and 0x00010409 is dropped.
    if ((code >> 16) != 0 && (code >> 16) != dest) continue;
    set.driver_codes[set.driver_code_count++] = code;
  }
  for (int i = 0; i < set.driver_code_count; ++i) {
    std::vector<WCHAR> out(kValueChars);
    std::u16string key = FormatDriverCode(set.driver_codes[i]);  // the names are keyed in lower case
    for (auto &c : key)
      if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
    DWORD size = kValueChars;
    ReadIniWithSentinel(u"DriverCodeNames", key.c_str(), u"Unknown", out.data(), size, set.ini_path.c_str());
    set.driver_code_names[i] = out.data();
  }
  return true;
}

// The code a component is read for: the selected one, else the installed driver's when the set has it.
DWORD ComponentCode(const ComponentSet &set, DWORD s, DWORD installed, int force) {
  if (force || !installed) return s;
  // An installed code the set lacks leads to the set's first code, not to s: with codes 0x0409 and
  // 0x0411, s 0x0411 and installed 0x0407, the result is 0x0409.
  return IsDriverCodeOfSet(set, installed) ? installed : set.driver_codes[0];
}

// The keys every INF driver has, for code W of the system `os`; `error` notes a required key that is absent.
struct InfReader {
  const ComponentSet &set;
  int n;
  DWORD w, os;
  bool error = false;
  // Once set, error stays set, so one check after several reads covers them together. The absent
  // value itself comes back as empty text.
  Value Need(int row, bool required) {
    Value v = Comp(set.ini_path, row, n, w, os);
    if (!v.found && required) error = true;
    return v;
  }
  // InfPath onwards; answers whether InfPath was there.
  bool Files(DRVINI_COMP_INF &c, const std::u16string &folder) {
    // Row 24 is not marked as required because its absence has its own meaning: the callers then
    // keep the component as invalid.
    const Value inf = Need(24, false);
    const Value uninst = Need(kUninstInfo, true);
    c.inf_path = folder + inf.text;
    c.uninst_info = c.inf_path + u"\\" + uninst.text;
    const Value add_name = Need(kPrinterAddName, false), short_name = Need(kPrinterAddShortName, false);
    c.printer_add_name = add_name.found ? add_name.text : set.name;
    c.printer_add_short_name = short_name.found ? short_name.text : set.name;
    const Value src = Need(25, false);
    // Without a source folder of its own the driver uses its INF path. A path with a semicolon is
    // cut after its last backslash, so "D:\Drv\a;b" gives "D:\Drv\".
    if (src.found)
      c.source_dir = folder + src.text;
    else
      c.source_dir = c.inf_path.find(u';') != std::u16string::npos ? FolderOf(c.inf_path) : c.inf_path;
    const Value ifpath = Need(kDriverIfPath, false);
    c.has_driver_if_path = ifpath.found;
    c.driver_if_path = ifpath.text;
    return inf.found;
  }
  // The date and the URL are required just when web updates are allowed; the name is required
  // either way and the version is optional.
  void Identity(DRVINI_COMP_INF &c, bool web_update) {
    c.name = Need(21, true).text;
    c.kind = 0;
    ReadDate(Need(kCompDate, web_update), c.date);
    c.version = Need(kCompVer, false).text;
    c.url = Need(kCompUrl, web_update).text;
  }
};

// The INF component n for code S; false on an error that fails the whole read.
bool ReadInfComponent(ComponentSet &set, int n, DWORD s, int force, const std::u16string &folder) {
  const ComponentEnvironment &env = CurrentComponentEnvironment();
  // The driver name is read for the selected code, since the look-up of the installed driver needs
  // it before the final code is known. The remaining keys are read for the code ComponentCode
  // picks.
  const Value driver_name = Comp(set.ini_path, kDriverName, n, s);
  if (!driver_name.found) return false;
  const DWORD installed = env.installed_driver_lang ? env.installed_driver_lang(n - 1, driver_name.text, GetOsType()) : 0;
  InfReader r{set, n, ComponentCode(set, s, installed, force), GetOsType()};
  auto c = std::make_unique<DRVINI_COMP_INF>();
  c->driver_name = driver_name.text;
  r.Identity(*c, env.web_update_allowed);
  const bool has_inf = r.Files(*c, folder);
  Value suffix = r.Need(kSuffixName, false);
  // One leading backslash is dropped, so "\PS" becomes "PS"; has_suffix_name still tells an empty
  // suffix from an absent one.
  if (suffix.found && !suffix.text.empty() && suffix.text[0] == u'\\') suffix.text.erase(0, 1);
  c->has_suffix_name = suffix.found;
  c->printer_add_suffix_name = suffix.text;
  // A missing required key fails the read only when there is an INF path. Without one the
  // component is still stored, marked invalid, and takes a place in the array.
  if (has_inf && r.error) return false;
  c->valid = has_inf ? 1 : 0;
  c->driver_code = r.w;
  c->installed_code = installed;
  // Components past the array's limit are read and checked but not stored, and the read goes on.
  if (set.component_count < kMaxComponents) set.components[set.component_count++] = std::move(c);
  return true;
}

// The other system's driver n for code S; false when the group's list ends here.
bool ReadOtherOsDriver(ComponentSet &set, size_t group, int n, DWORD s, int force, const std::u16string &folder) {
  const ComponentEnvironment &env = CurrentComponentEnvironment();
  const DWORD os = kOtherOsGroups[group];
  const Value driver_name = Comp(set.ini_path, kDriverName, n, s, os);
  const DWORD installed =
      driver_name.found && env.installed_driver_lang ? env.installed_driver_lang(n - 1, driver_name.text, os) : 0;
  InfReader r{set, n, ComponentCode(set, s, installed, force), os};
  // A missing driver name does not end the list here; it makes the driver invalid further down.
  r.error = !driver_name.found;
  auto c = std::make_unique<DRVINI_COMP_INF>();
  c->driver_name = driver_name.text;
  r.Identity(*c, env.web_update_allowed);
  const Value type = r.Need(22, false);
  // A missing type marks the end of this system's list, while a type other than INF is just passed
  // over.
  if (!type.found) return false;
  if (!qv::iequals(type.text, u"inf")) return true;
  const bool has_inf = r.Files(*c, folder);
  c->valid = has_inf && !r.error ? 1 : 0;
  c->driver_code = r.w;
  c->installed_code = installed;
  auto &list = set.other_os_drivers[group];
  if (list.size() < static_cast<size_t>(kMaxOtherOsDrivers)) list.push_back(std::move(c));
  return true;
}

// Both the name and the command line are required, and without either the whole component read
// fails. No installed driver is looked up, so the selected code is used as it is.
bool ReadToolComponent(ComponentSet &set, int n, DWORD s, const std::u16string &folder) {
  const Value name = Comp(set.ini_path, 21, n, s), command = Comp(set.ini_path, kCommandLine, n, s);
  if (!name.found || !command.found) return false;
  auto c = std::make_unique<DRVINI_COMP_TOOL>();
  c->name = name.text;
  c->kind = 1;
  c->command_line = folder + command.text;
  c->valid = 1;
  c->driver_code = s;
  if (set.component_count < kMaxComponents) set.components[set.component_count++] = std::move(c);
  return true;
}

// Applies one [Common] list of component numbers to the valid components.
template <class Apply>
void ApplyNumberList(ComponentSet &set, int row, Apply apply) {
  const Value v = Common(set.ini_path, row);
  if (!v.found) return;
  for (const auto &item : Split(v.text, u',')) {
    const DWORD n = Decimal(item);
    // Numbers in the ini count from 1 and the array from 0: with two valid components, "1,3"
    // applies to index 0 and the 3 is ignored.
    if (n >= 1 && n <= static_cast<DWORD>(set.component_count) && set.components[n - 1]->valid) apply(static_cast<int>(n - 1));
  }
}

bool Usable(const ComponentSet &set, int index) {
  return index >= 0 && index < set.component_count && set.components[index] && set.components[index]->valid;
}

}  // namespace

// One object shared by the whole process. The readers consult it while they run, so it must be
// filled before a set is loaded.
ComponentEnvironment &CurrentComponentEnvironment() {
  static ComponentEnvironment env;
  return env;
}

void ResetComponentSet(ComponentSet &set) {
  // Assigning a fresh set frees the old components but would also clear the chain link, so the
  // link is saved and put back.
  ComponentSet *next = set.next;
  set = ComponentSet{};
  set.next = next;
}

// The set holds unique pointers and cannot be copied whole, so a field added to ComponentSet must
// be added here too. Source and destination must differ, because the reset would empty the source
// first.
void CopyComponentSet(ComponentSet &dest, const ComponentSet &src) {
  ResetComponentSet(dest);
  dest.ini_path = src.ini_path;
  dest.component_count = src.component_count;
  // Clone goes through the base pointer and keeps the INF or tool type with its own fields.
  for (int i = 0; i < src.component_count; ++i) dest.components[i] = src.components[i]->Clone();
  dest.select_group = src.select_group;
  dest.choice_group = src.choice_group;
  dest.url = src.url;
  dest.driver_code_count = src.driver_code_count;
  dest.driver_codes = src.driver_codes;
  dest.driver_code_names = src.driver_code_names;
  dest.selected_code_index = src.selected_code_index;
  dest.name = src.name;
  dest.date[0] = src.date[0];
  dest.date[1] = src.date[1];
  dest.usb_vendor_ids = src.usb_vendor_ids;
  dest.usb_product_ids = src.usb_product_ids;
  dest.usb_model_names = src.usb_model_names;
  dest.usb_has_model = src.usb_has_model;
  dest.usb_id_count = src.usb_id_count;
  dest.snmp_ids = src.snmp_ids;
  dest.snmp_id_count = src.snmp_id_count;
  dest.snmp_status = src.snmp_status;
  dest.snmp_community = src.snmp_community;
  dest.snmp_device_index = src.snmp_device_index;
  for (size_t g = 0; g < src.other_os_drivers.size(); ++g)
    for (const auto &d : src.other_os_drivers[g])
      dest.other_os_drivers[g].push_back(std::make_unique<DRVINI_COMP_INF>(*d));
}

int SelectDriverCodeIndex(const ComponentSet &set, DWORD requested) {
  if (!requested) return 0;
  for (int i = 0; i < set.driver_code_count; ++i)
    if (set.driver_codes[i] == requested) return i;
  // Only the low word, the language, is compared now: a request for 0x00020411 finds 0x00000411.
  for (int i = 0; i < set.driver_code_count; ++i)
    if ((set.driver_codes[i] & 0xFFFF) == (requested & 0xFFFF)) return i;
  return 0;
}

// Rebuilds the components and their groups from the codes already in the set, so ReadDriverCodes
// has to run first. On a failure the components read so far stay in the set, and callers must go
// by the result.
int ReadComponents(ComponentSet &set, DWORD driver_code, int force) {
  const std::u16string folder = FolderOf(set.ini_path);
  for (auto &c : set.components) c.reset();
  set.component_count = 0;
  set.select_group.fill(0);
  set.choice_group.fill(0);
  const Value count = Common(set.ini_path, 3);
  const int num = count.found ? static_cast<int>(Decimal(count.text)) : 0;
  if (num <= 0) return 0;
  set.selected_code_index = SelectDriverCodeIndex(set, driver_code);
  const DWORD s = set.driver_code_count ? set.driver_codes[set.selected_code_index] : 0;
  for (int n = 1; n <= num; ++n) {
    const Value type = Comp(set.ini_path, 22, n, s);
    // Every number up to the count must have a type, or the read fails; a type other than inf, exe
    // or bat adds no component.
    if (!type.found) return 0;
    if (qv::iequals(type.text, u"inf")) {
      if (!ReadInfComponent(set, n, s, force, folder)) return 0;
    } else if (qv::iequals(type.text, u"exe") || qv::iequals(type.text, u"bat")) {
      if (!ReadToolComponent(set, n, s, folder)) return 0;
    }
  }
  // The lists refer to components by number and skip invalid ones, so they can be applied only
  // after the loop has stored them.
  ApplyNumberList(set, 4, [&](int i) { set.components[i]->mandatory = set.components[i]->selected = 1; });
  ApplyNumberList(set, 7, [&](int i) { set.components[i]->is_default = set.components[i]->selected = 1; });
  ApplyNumberList(set, 5, [&](int i) { set.choice_group[i] = 1; });
  ApplyNumberList(set, 6, [&](int i) { set.select_group[i] = 1; });
  // The last component may have been read for the installed driver's code instead of the selected
  // one, and the copy lists follow that code. Without components they get the requested code.
  if (auto build = CurrentComponentEnvironment().p2p_copy_lists)
    build(set.component_count ? set.components[set.component_count - 1]->driver_code : driver_code);
  return 1;
}

// The path is set first because each read goes through it, and the codes come before the
// components, which choose among them. A result of 0 can leave the set partly filled.
int LoadDriverIniSet(ComponentSet &set, LPCWSTR driver_ini, LANGID lang) {
  ResetComponentSet(set);
  set.ini_path = qv::wview(driver_ini);
  const Value name = Common(set.ini_path, 0);
  if (!name.found) return 0;
  set.name = name.text;
  set.url = Common(set.ini_path, kCommonUrl).text;
  if (!ReadUsbIds(set)) return 0;
  const Value snmp = Common(set.ini_path, kSearchSnmpId);
  if (!snmp.found) return 0;
  for (const auto &id : Split(snmp.text, u':'))
    if (set.snmp_id_count < kMaxSnmpIds) set.snmp_ids[set.snmp_id_count++] = id;
  const Value status = Common(set.ini_path, kSnmpStatus);
  // A missing status counts as on; a value that reads as 0 turns it off.
  set.snmp_status = !status.found || Decimal(status.text) != 0 ? 1 : 0;
  set.snmp_community = Common(set.ini_path, kSnmpCommunity, u"public", 32).text;
  set.snmp_device_index = Decimal(Common(set.ini_path, kSnmpDeviceIndex, u"1").text);
  if (!ReadDriverCodes(set)) return 0;
  ReadDate(Common(set.ini_path, kCommonDriverDate), set.date);
  // The destination is widened before the shift so that a high bit in it cannot overflow a signed
  // int. Destination 2 and language 0x0411 give 0x00020411.
  const DWORD code = static_cast<DWORD>(CurrentComponentEnvironment().dest_code) << 16 | lang;
  return ReadComponents(set, code, 0) && ReadOtherOsDrivers(set, code, 0) ? 1 : 0;
}

int IsComponentSelected(const ComponentSet &set, int index) {
  return Usable(set, index) ? set.components[index]->selected : 0;
}

// Answers the state the component ends in, which may differ from the one asked for. A request on a
// mandatory component changes nothing, and the select group's rule comes before the choice
// group's.
int SetComponentSelected(ComponentSet &set, int index, int select) {
  if (!Usable(set, index)) return 0;
  DRVINI_COMPBASE &c = *set.components[index];
  if (c.mandatory) return c.selected;
  if (set.select_group[index]) {
    // Clearing the last selected member of the select group is refused: with A alone selected,
    // clearing A leaves it on and answers 1.
    if (!select && c.selected) {
      bool other = false;
      for (int i = 0; i < set.component_count; ++i)
        other = other || (i != index && set.select_group[i] && set.components[i]->selected);
      if (!other) select = 1;
    }
    c.selected = select ? 1 : 0;
  } else if (set.choice_group[index]) {
    // The choice group works like radio buttons: selecting one member clears the others, and a
    // request to clear a member is ignored. The loop covers this component too, so it is set
    // afterwards.
    if (select && !c.selected) {
      for (int i = 0; i < set.component_count; ++i)
        if (set.choice_group[i]) set.components[i]->selected = 0;
      c.selected = 1;
    }
  } else {
    c.selected = select ? 1 : 0;
  }
  return c.selected;
}

int MatchSnmpId(const ComponentSet &set, LPCWSTR text) {
  const std::u16string_view t = qv::wview(text);
  for (int i = 0; i < set.snmp_id_count; ++i)
    if (set.snmp_ids[i] == t) return 1;
  return 0;
}

int MatchUsbId(const ComponentSet &set, WORD vendor, WORD product, LPCSTR description) {
  const std::u16string desc = qv::ansi_to_utf16(description);
  for (int i = 0; i < set.usb_id_count; ++i) {
    // An entry with vendor 0 matches nothing. An entry without a model accepts any description;
    // one with a model needs the exact text, and a mismatch still lets later entries match.
    if (!set.usb_vendor_ids[i] || set.usb_vendor_ids[i] != vendor || set.usb_product_ids[i] != product) continue;
    if (!set.usb_has_model[i] || set.usb_model_names[i] == desc) return 1;
  }
  return 0;
}

int IsDriverCodeOfSet(const ComponentSet &set, DWORD code) {
  // The scan ends at the first zero code, relying on unused places being zero, so code 0 is not
  // found.
  for (int i = 0; i < kMaxDriverCodes && set.driver_codes[i]; ++i)
    if (set.driver_codes[i] == code) return 1;
  return 0;
}

// Follows the order of LoadDriverIniSet but reads no USB or SNMP identification and no drivers for
// other systems.
int LoadToolIniSet(ComponentSet &set, LPCWSTR tool_ini, LANGID lang) {
  ResetComponentSet(set);
  set.ini_path = qv::wview(tool_ini);
  const Value name = Common(set.ini_path, kToolName);
  if (!name.found) return 0;
  set.name = name.text;
  set.url = Common(set.ini_path, kCommonUrl).text;
  if (!ReadDriverCodes(set)) return 0;
  ReadDate(Common(set.ini_path, kToolDate), set.date);
  return ReadComponents(set, static_cast<DWORD>(CurrentComponentEnvironment().dest_code) << 16 | lang, 0);
}

int ReadOtherOsDrivers(ComponentSet &set, DWORD driver_code, int force) {
  for (auto &list : set.other_os_drivers) list.clear();
  const Value count = Common(set.ini_path, 3);
  const int num = count.found ? static_cast<int>(Decimal(count.text)) : 0;
  if (num <= 0) return 0;
  // The index is used just for this read; selected_code_index stays as ReadComponents set it.
  const DWORD s = set.driver_code_count ? set.driver_codes[SelectDriverCodeIndex(set, driver_code)] : 0;
  const std::u16string folder = FolderOf(set.ini_path);
  // The break ends one system's list, and the next system starts again at component 1.
  for (size_t g = 0; g < kOtherOsGroups.size(); ++g)
    for (int n = 1; n <= num; ++n)
      if (!ReadOtherOsDriver(set, g, n, s, force, folder)) break;
  return 1;
}
