/*
 * Moves a My Tab layout between its stored bytes, the model's rows and the flat list the sheet
 * works with. ParseMyTabData and BuildDefaultMyTabLayout both collect two column lists and pass
 * them to Join, which places the -1 and the 0 and enforces the capacity; ApplyMyTabMenuCommand
 * then edits such a list in place. The registry functions carry raw bytes and know nothing of that
 * form. The rights functions choose a pair of model values by how the printer can be opened. No
 * state is kept between calls.
 */
#include "mytab_layout.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>

#include "model_sections.h"
#include "user_key.h"
#include "vmd_file.h"

namespace {

constexpr char kLeftPrefix[] = "MyTab_Left";
constexpr char kRightPrefix[] = "MyTab_Right";

bool HasPrefix(const std::string &key, const char *prefix, size_t *rest) {
  const size_t n = std::strlen(prefix);
  if (key.size() < n || _strnicmp(key.c_str(), prefix, n) != 0) return false;
  *rest = n;
  return true;
}

// A decimal number of at most nine digits (the rest of the text ignored); false without a digit.
bool ReadDecimal(const std::string &text, size_t from, long long *value) {
  long long v = 0;
  size_t i = from, digits = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Stopping at nine digits keeps the value at 999999999 or below, which fits a LONG: "1234567890"
  // reads as 123456789.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9; ++i, ++digits) v = v * 10 + (text[i] - '0');
  if (!digits) return false;
  *value = negative ? -v : v;
  return true;
}

// Two places are held back for the -1 and the 0, and the left column is served first. With
// capacity 6, five left keys and two right ones, the result is four left keys, -1 and 0, with no
// room for a right key.
std::vector<LONG> Join(const std::vector<LONG> &left, const std::vector<LONG> &right, size_t capacity) {
  std::vector<LONG> layout;
  const size_t keys = capacity >= 2 ? capacity - 2 : 0;
  for (LONG k : left)
    if (layout.size() < keys) layout.push_back(k);
  layout.push_back(kMyTabColumnEnd);
  for (LONG k : right)
    if (layout.size() < keys + 1) layout.push_back(k);
  layout.push_back(0);
  return layout;
}

// Where -1 stands (the layout always holds one).
size_t Separator(const std::vector<LONG> &layout) {
  return size_t(std::find(layout.begin(), layout.end(), kMyTabColumnEnd) - layout.begin());
}

}  // namespace

std::vector<LONG> ParseMyTabData(const BYTE *data, size_t length, size_t capacity, const MyTabKeyCheck &isKey) {
  capacity = std::max<size_t>(capacity, 2);
  std::vector<LONG> left, right;
  bool separator = false;
  const size_t entries = data ? length / 4 : 0;
  // The capacity bounds the raw entries read, so entries that are skipped count against it too.
  for (size_t i = 0; i < entries && i < capacity; ++i) {
    LONG v = 0;
    // Copied byte by byte because the stored data need not be aligned for a LONG.
    std::memcpy(&v, data + 4 * i, sizeof v);
    if (v == 0) break;
    if (v == kMyTabColumnEnd) {
      separator = true;
      continue;
    }
    if (isKey && !isKey(v)) continue;
    // Both columns are searched, so a key stays where it came first: 5, 7, -1, 5, 9, 0 becomes 5,
    // 7, -1, 9, 0.
    if (std::find(left.begin(), left.end(), v) != left.end() || std::find(right.begin(), right.end(), v) != right.end())
      continue;
    (separator ? right : left).push_back(v);
  }
  return Join(left, right, capacity);
}

std::vector<BYTE> SerializeMyTabData(const std::vector<LONG> &layout) {
  std::vector<BYTE> bytes;
  for (LONG v : layout) {
    BYTE le[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    bytes.insert(bytes.end(), le, le + 4);
    // The first 0 ends the stored form; a list without one gets it after the loop.
    if (v == 0) return bytes;
  }
  bytes.insert(bytes.end(), 4, 0);
  return bytes;
}

std::vector<LONG> BuildDefaultMyTabLayout(const std::vector<std::pair<std::string, std::string>> &rows,
                                          size_t capacity) {
  std::vector<LONG> left, right;
  bool taken = false;
  for (const auto &[key, value] : rows) {
    size_t rest = 0;
    std::vector<LONG> *column = HasPrefix(key, kLeftPrefix, &rest) ? &left : HasPrefix(key, kRightPrefix, &rest) ? &right : nullptr;
    long long index = 0, item = 0;
    if (!column || !ReadDecimal(key, rest, &index) || index < 0 || !ReadDecimal(value, 0, &item)) continue;
    // Rows insert and do not overwrite, so file order matters: index 0 with 10, index 1 with 20,
    // then index 0 with 30 gives 30, 10, 20.
    const size_t at = std::min<size_t>(size_t(index), column->size());
    column->insert(column->begin() + std::ptrdiff_t(at), LONG(item));
    taken = true;
  }
  if (!taken) return {kMyTabColumnEnd, 0};
  return Join(left, right, std::max<size_t>(capacity, 2));
}

std::vector<std::pair<std::string, std::string>> ReadMyTabFeatureRows(const WCHAR *modelPath) {
  std::vector<std::pair<std::string, std::string>> rows;
  VmdFile *file = modelPath ? VmdOpenFile(modelPath) : nullptr;
  if (!file) return rows;
  // The strings are copied into `rows`, so the result stays valid after the file is closed.
  VmdForEachPair(file, "FeatureSetting", [&](const char *name, const char *value) { rows.emplace_back(name, value); });
  VmdCloseFile(file);
  return rows;
}

bool ApplyMyTabMenuCommand(std::vector<LONG> &layout, LONG key, UINT command) {
  if (layout.empty() || layout.back() != 0 || Separator(layout) >= layout.size()) return false;
  // The search stops before the final 0, so a present key has an entry after it and `at + 1` can
  // be read below.
  auto at = std::find(layout.begin(), layout.end() - 1, key);
  const bool present = key != 0 && key != kMyTabColumnEnd && at != layout.end() - 1;
  const bool inLeft = present && size_t(at - layout.begin()) < Separator(layout);
  switch (command) {
    case kMyTabMenuUp:
      if (!present || at == layout.begin() || *(at - 1) == kMyTabColumnEnd) return false;
      std::iter_swap(at, at - 1);
      return true;
    case kMyTabMenuDown:
      if (!present || *(at + 1) == kMyTabColumnEnd || *(at + 1) == 0) return false;
      std::iter_swap(at, at + 1);
      return true;
    case kMyTabMenuDelete:
      if (!present) return false;
      layout.erase(at);
      return true;
    case kMyTabMenuLeft:
    case kMyTabMenuRight: {
      const bool toLeft = command == kMyTabMenuLeft;
      if (key == 0 || key == kMyTabColumnEnd || (present && inLeft == toLeft)) return false;
      if (present) layout.erase(at);
      // The separator is looked up again because the erase may have moved it. The key goes to the
      // end of its new column, and an absent key is added the same way: Right for 5 turns 5, 7,
      // -1, 9, 0 into 7, -1, 9, 5, 0.
      layout.insert(toLeft ? layout.begin() + std::ptrdiff_t(Separator(layout)) : layout.end() - 1, key);
      return true;
    }
  }
  return false;
}

MyTabRights MyTabRightsFor(const ModelInfo &model, MyTabUserClass userClass) {
  switch (userClass) {
    case MyTabUserClass::kConnection: return {model.MyTab_Open_Client, model.MyTab_Edit_Client};
    case MyTabUserClass::kAdministrator: return {model.MyTab_Open, model.MyTab_Edit};
    case MyTabUserClass::kUser: break;
  }
  return {model.MyTab_Open_User, model.MyTab_Edit_User};
}

bool MyTabEditAllowed(const MyTabRights &r) { return (r.open == 1 && (r.edit == 1 || r.edit == 2)) || (r.open == 2 && r.edit == 2); }

MyTabUserClass ClassifyMyTabUser(const WCHAR *printerName) {
  if (!printerName) return MyTabUserClass::kUser;
  std::u16string name(printerName);
  // A registry key's name cannot contain a backslash, so the name is looked up with commas in
  // their place.
  std::replace(name.begin(), name.end(), u'\\', u',');
  const std::u16string path = u"System\\CurrentControlSet\\Control\\Print\\Printers\\" + name;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(path.c_str()), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return MyTabUserClass::kConnection;
  RegCloseKey(key);
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  // OpenPrinterW takes a non-const string, hence the copy. Asking for PRINTER_ACCESS_ADMINISTER
  // makes the open itself the test of the user's rights; the handle is closed at once.
  std::u16string open(printerName);
  const bool administers = OpenPrinterW(reinterpret_cast<LPWSTR>(open.data()), &admin, &defaults);
  if (admin) ClosePrinter(admin);
  return administers ? MyTabUserClass::kAdministrator : MyTabUserClass::kUser;
}

std::u16string GetMyTabRegistryPath(const WCHAR *driver, const WCHAR *printer) {
  return qv::stores::UserKeyPath(driver, printer);
}

bool ReadMyTabValue(const std::u16string &path, int which, std::vector<BYTE> *out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(path.c_str()), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  const WCHAR *name = which == 1 ? u"MyTabInfo" : u"MyTabData";
  DWORD type = 0, size = 0;
  bool ok = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  if (ok) {
    out->assign(size, 0);
    ok = RegQueryValueExW(key, name, nullptr, &type, out->data(), &size) == ERROR_SUCCESS;
    // The value may have become shorter between the two queries, so the buffer is cut to what the
    // second one returned.
    out->resize(std::min<size_t>(out->size(), size));
  }
  RegCloseKey(key);
  return ok;
}

bool WriteMyTabValue(const std::u16string &path, const BYTE *data, size_t length, int which) {
  if (!data) return false;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(path.c_str()), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool ok = RegSetValueExW(key, which == 1 ? u"MyTabInfo" : u"MyTabData", 0, REG_BINARY, data, DWORD(length)) ==
                  ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}
