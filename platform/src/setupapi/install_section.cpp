// An install section's registry directives: AddReg and DelReg name sections of lines
// "root, subkey[, value name[, flags[, value]]]" with the roots HKLM, HKCU, HKU, HKCR and HKR (the caller's key).
#include <string>
#include <vector>

#include "qv/text.h"
#include "setupapi/open_inf.h"
#include "win/codepage.h"
#include "win/registry.h"

namespace qv::setupapi {
namespace {

// Applies the DelReg and AddReg directives of an INF section to the registry. The exported A and W
// entry points refuse a null section name, bring the name to UTF-16 and hand over to
// install_section, which takes a view of the INF, finds the sections each directive names and
// passes their lines to del_reg or add_reg. Both resolve the root through root_of and return a
// registry status. A failing line does not stop the rest; the first error becomes the last error
// and the call returns FALSE.
std::optional<HKEY> root_of(std::u16string_view name, HKEY relative) {
  if (qv::iequals(name, u"HKLM")) return HKEY_LOCAL_MACHINE;
  if (qv::iequals(name, u"HKCU")) return HKEY_CURRENT_USER;
  if (qv::iequals(name, u"HKU")) return HKEY_USERS;
  if (qv::iequals(name, u"HKCR")) return HKEY_CLASSES_ROOT;
  // Without a relative key HKR resolves to nothing, so its lines fail with ERROR_INVALID_DATA.
  if (qv::iequals(name, u"HKR") && relative) return relative;
  return std::nullopt;
}

// A missing or empty field counts as 0. Base 0 lets the prefix choose the radix: "16" and "0x10"
// both give 16.
DWORD number_of(const std::optional<std::u16string> &text) {
  if (!text || text->empty()) return 0;
  std::string t = qv::to_utf8(*text);
  return static_cast<DWORD>(std::strtoul(t.c_str(), nullptr, 0));
}

// One AddReg line: 0 or the registry's error.
LSTATUS add_reg(const qv::inf::Line &l, HKEY relative) {
  auto root = root_of(l.field(1).value_or(u""), relative);
  if (!root) return ERROR_INVALID_DATA;
  const std::u16string subkey = l.field(2).value_or(u"");
  const auto name = l.field(3);
  const DWORD flags = number_of(l.field(4));
  HKEY key = nullptr;
  // The key is created, or opened if it exists, before the flags are looked at, so a key-only line
  // is finished after this call.
  LSTATUS st = RegCreateKeyExW(*root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (st) return st;
  if (!(flags & FLG_ADDREG_KEYONLY)) {
    // A null name addresses the key's default value; a missing and an empty name field both mean
    // that.
    const WCHAR *value_name = name && !name->empty() ? name->c_str() : nullptr;
    // The query passes no buffers because only the value's existence matters. This exit has to
    // close the key itself.
    if ((flags & FLG_ADDREG_NOCLOBBER) && RegQueryValueExW(key, value_name, nullptr, nullptr, nullptr, nullptr) == 0) {
      RegCloseKey(key);
      return 0;
    }
    // The order of the tests matters: the DWORD type contains the MULTI_SZ bit, so it is compared
    // as a whole mask and before MULTI_SZ. Deleting a value that is not there counts as success.
    if (flags & FLG_ADDREG_DELVAL) {
      st = RegDeleteValueW(key, value_name);
      if (st == ERROR_FILE_NOT_FOUND) st = 0;
    } else if ((flags & FLG_ADDREG_TYPE_DWORD) == FLG_ADDREG_TYPE_DWORD) {
      DWORD v = number_of(l.field(5));
      st = RegSetValueExW(key, value_name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), sizeof v);
    } else if (flags & FLG_ADDREG_TYPE_MULTI_SZ) {
      std::u16string all;
      // Each field from the fifth on becomes one terminated string, and a last null ends the list:
      // "a" and "b" are stored as a, 0, b, 0, 0, which is 10 bytes.
      for (size_t i = 5; auto f = l.field(i); ++i) all += *f + u'\0';
      all += u'\0';
      st = RegSetValueExW(key, value_name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(all.data()),
                          DWORD(all.size() * sizeof(char16_t)));
    } else {
      const std::u16string v = l.field(5).value_or(u"");
      const DWORD type = (flags & FLG_ADDREG_TYPE_EXPAND_SZ) ? REG_EXPAND_SZ : REG_SZ;
      // The size is in bytes and includes the terminator, so "ab" is written as 6 bytes.
      st = RegSetValueExW(key, value_name, 0, type, reinterpret_cast<const BYTE *>(v.c_str()),
                          DWORD((v.size() + 1) * sizeof(char16_t)));
    }
  }
  RegCloseKey(key);
  return st;
}

// One DelReg line: a value, or without a value name the whole key.
LSTATUS del_reg(const qv::inf::Line &l, HKEY relative) {
  auto root = root_of(l.field(1).value_or(u""), relative);
  if (!root) return ERROR_INVALID_DATA;
  const std::u16string subkey = l.field(2).value_or(u"");
  const auto name = l.field(3);
  // A missing name field removes the key with everything below it, while a present but empty one
  // removes just the default value. A key or value already gone is success.
  if (!name) {
    if (subkey.empty()) return ERROR_INVALID_DATA;  // never a whole root
    LSTATUS st = RegDeleteTreeW(*root, subkey.c_str());
    return st == ERROR_FILE_NOT_FOUND ? 0 : st;
  }
  HKEY key = nullptr;
  LSTATUS st = RegOpenKeyExW(*root, subkey.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (st) return st == ERROR_FILE_NOT_FOUND ? 0 : st;
  st = RegDeleteValueW(key, name->empty() ? nullptr : name->c_str());
  RegCloseKey(key);
  return st == ERROR_FILE_NOT_FOUND ? 0 : st;
}

BOOL install_section(HINF handle, std::u16string_view section, UINT flags, HKEY relative) {
  // The view shares ownership of the parsed files, so the Line pointers used below stay valid
  // while it lives.
  auto inf = inf_view(handle);
  if (!inf) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!inf->set.has_section(section)) {
    SetLastError(ERROR_SECTION_NOT_FOUND);
    return FALSE;
  }
  if (!(flags & SPINST_REGISTRY)) {
    SetLastError(0);
    return TRUE;
  }
  LSTATUS first_error = 0;
  // Deletions first, as the Setup API orders them.
  for (const char16_t *directive : {u"DelReg", u"AddReg"}) {
    const bool add = directive[0] == u'A';
    for (const auto *l : inf->set.lines(section)) {
      if (!l->key || !qv::iequals(*l->key, directive)) continue;
      // One directive can list several sections. A name that no file has yields no lines and
      // therefore no error.
      for (const auto &name : l->fields)
        for (const auto *line : inf->set.lines(name)) {
          LSTATUS st = add ? add_reg(*line, relative) : del_reg(*line, relative);
          if (st && !first_error) first_error = st;
        }
    }
  }
  if (first_error) {
    SetLastError(static_cast<DWORD>(first_error));
    return FALSE;
  }
  SetLastError(0);
  return TRUE;
}

}  // namespace
}  // namespace qv::setupapi

QVAPI BOOL WINAPI SetupInstallFromInfSectionW(HWND, HINF InfHandle, PCWSTR SectionName, UINT Flags,
                                              HKEY RelativeKeyRoot, PCWSTR, UINT, PSP_FILE_CALLBACK_W, PVOID, PVOID,
                                              PVOID) {
  if (!SectionName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return qv::setupapi::install_section(InfHandle, qv::wview(SectionName), Flags, RelativeKeyRoot);
}

QVAPI BOOL WINAPI SetupInstallFromInfSectionA(HWND, HINF InfHandle, PCSTR SectionName, UINT Flags,
                                              HKEY RelativeKeyRoot, PCSTR, UINT, PSP_FILE_CALLBACK_A, PVOID, PVOID,
                                              PVOID) {
  if (!SectionName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return qv::setupapi::install_section(InfHandle, qv::ansi_to_utf16(SectionName), Flags, RelativeKeyRoot);
}
