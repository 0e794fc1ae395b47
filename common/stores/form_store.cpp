/*
 * Keeps two kinds of overlay-form list in the registry under one naming scheme, and reads and
 * writes the header that marks a file as a form. An open call loads the numbered values into a
 * heap-allocated list that also holds the open key; a save call writes the list back, and a close
 * call releases both without saving. The library generation picks the magic both when a header is
 * made and when it is parsed, so the two must change together.
 */
#include "form_store.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "model_generation.h"

namespace qv::stores {
namespace {

constexpr char kMagic[4] = {'V', 'F', 'O', '1'};
constexpr char kMagic2012[4] = {'V', 'F', 'O', '2'};
constexpr DWORD kPathChars = 520;
// Counts the terminator: saving cuts a text to 259 characters, so that with its zero it fits what
// the read accepts.
constexpr DWORD kOverlayValueChars = 260;

// Leading backslashes would put empty parts in the key path; an inner one stays and adds a level.
// Company C, driver D and printer \\srv\p1 give Software\C\D\srv\p1. Null counts as empty text.
std::u16string KeyPath(LPCWSTR company, LPCWSTR printer, LPCWSTR driver) {
  while (printer && *printer == u'\\') ++printer;
  auto text = [](LPCWSTR s) { return std::u16string(s ? s : u""); };
  return u"Software\\" + text(company) + u"\\" + text(driver) + u"\\" + text(printer);
}

HKEY CreateKey(LPCWSTR company, LPCWSTR printer, LPCWSTR driver) {
  HKEY key = nullptr;
  std::u16string path = KeyPath(company, printer, driver);
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return nullptr;
  return key;
}

std::u16string FormValueName(DWORD n) {
  std::string digits = std::to_string(n);
  return u"Form" + std::u16string(digits.begin(), digits.end());
}

// A REG_SZ value of at most `chars` characters, terminated inside that; none for any other type.
std::optional<std::u16string> ReadText(HKEY key, const std::u16string &name, DWORD chars) {
  // One character more than the query may fill, because registry text can be stored without a
  // terminator. For 260 characters the query gets 520 bytes and the zero lands at index 260 at the
  // latest. A longer value fails the query.
  std::vector<WCHAR> buffer(chars + 1, 0);
  DWORD type = 0, bytes = chars * sizeof(WCHAR);
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  buffer[std::min<DWORD>(bytes / sizeof(WCHAR), chars)] = 0;
  return std::u16string(buffer.data());
}

// "FormCount": missing is none (`present` false); another type or size, or more than a list can hold, is no
// count at all.
std::optional<DWORD> ReadCountValue(HKEY key, bool *present = nullptr) {
  DWORD count = 0, type = 0, bytes = sizeof count;
  const LONG status =
      RegQueryValueExW(key, u"FormCount", nullptr, &type, reinterpret_cast<BYTE *>(&count), &bytes);
  // An unusable count is present yet gives none, a missing one gives 0; CreateRegisteredFormFile
  // refuses the first and starts a list on the second.
  if (present) *present = status != ERROR_FILE_NOT_FOUND;
  if (status == ERROR_FILE_NOT_FOUND) return 0;
  if (status != ERROR_SUCCESS || type != REG_DWORD || bytes != sizeof count || count > kMaxFormCount)
    return std::nullopt;
  return count;
}

DWORD ReadCount(HKEY key) { return ReadCountValue(key).value_or(0); }

bool WriteDword(HKEY key, const WCHAR *name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

bool WriteText(HKEY key, const std::u16string &name, const std::u16string &text) {
  return RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// Writes the texts as Form1..FormN and the count; deletes the values of a longer former list.
BOOL WriteNumberedTexts(HKEY key, const std::vector<std::u16string> &texts) {
  if (!key) return FALSE;
  // Read before FormCount is overwritten, since it tells how far the former values reach. With 5
  // stored and 3 texts given, Form1 to Form3 are rewritten, the count becomes 3, then Form4 and
  // Form5 are deleted.
  DWORD old = ReadCount(key);
  for (size_t i = 0; i < texts.size(); ++i)
    if (!WriteText(key, FormValueName(static_cast<DWORD>(i + 1)), texts[i])) return FALSE;
  DWORD count = static_cast<DWORD>(texts.size());
  if (RegSetValueExW(key, u"FormCount", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&count), sizeof count) !=
      ERROR_SUCCESS)
    return FALSE;
  for (DWORD n = count + 1; n <= old; ++n) RegDeleteValueW(key, FormValueName(n).c_str());
  return TRUE;
}

std::u16string Widen(const std::string &text) {
  if (text.empty()) return {};
  std::u16string wide(text.size() + 1, u'\0');
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                              static_cast<int>(wide.size()));
  wide.resize(n > 0 ? n : 0);
  return wide;
}

std::string Narrow(const std::u16string &text) {
  if (text.empty()) return {};
  std::string out(text.size() * 2 + 1, '\0');
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? n : 0);
  return out;
}

// `capacity` counts the terminator and must be at least 1, or the subtraction wraps. The cut is by
// bytes: szName, 41 bytes, keeps 40.
void CopyCut(char *dest, size_t capacity, std::string_view text) {
  size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

}  // namespace

// Works on a local copy, so `*header` is written only on success. The first 96 bytes are enough to
// read the version; a version 2 header is then copied again whole.
BOOL ParseFormFileHeader(std::span<const BYTE> bytes, FormFileHeader *header) {
  if (!header || bytes.size() < kFormHeaderV1Size) return FALSE;
  FormFileHeader h{};
  std::memcpy(&h, bytes.data(), kFormHeaderV1Size);
  // The 2012 library's forms are the PostScript plug-in's: their own magic, and only the header sizes the plug-in
  // replays, so that the pages never list a form that prints nothing.
  const bool postscript = LibraryGeneration() == ModelGeneration::k2012;
  if (std::memcmp(h.magic, postscript ? kMagic2012 : kMagic, sizeof kMagic) != 0) return FALSE;
  if (postscript && h.wHeaderSize != (h.wVersion == 2 ? sizeof h : kFormHeaderV1Size)) return FALSE;
  if (h.wVersion == 2) {
    if (bytes.size() < sizeof h) return FALSE;
    std::memcpy(&h, bytes.data(), sizeof h);
  } else if (h.wVersion != 1) {
    return FALSE;
  }
  // The file may fill both name fields without a terminator; ending them here lets later code
  // treat them as strings.
  h.szFormName[63] = '\0';
  h.szFormNameW[63] = 0;
  *header = h;
  return TRUE;
}

// Reads up to 224 bytes, looping because one ReadFile may return fewer; a file that ends sooner
// can still pass when it holds a whole version 1 header.
BOOL ReadFormFileHeader(LPCWSTR path, FormFileHeader *header) {
  if (!path || !header) return FALSE;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  BYTE bytes[sizeof(FormFileHeader)] = {};
  DWORD got = 0, total = 0;
  while (total < sizeof bytes && ReadFile(file, bytes + total, sizeof bytes - total, &got, nullptr) && got)
    total += got;
  CloseHandle(file);
  return ParseFormFileHeader({bytes, total}, header);
}

std::u16string FormHeaderName(const FormFileHeader &header) {
  std::u16string name = Widen(std::string(header.szFormName, strnlen(header.szFormName, 64)));
  if (!name.empty()) return name;
  size_t n = 0;
  while (n < 64 && header.szFormNameW[n]) ++n;
  return std::u16string(header.szFormNameW, n);
}

FormFileHeader MakeFormFileHeader(const OEMDEV &b, LPCWSTR formName) {
  FormFileHeader h{};
  std::memcpy(h.magic, LibraryGeneration() == ModelGeneration::k2012 ? kMagic2012 : kMagic, sizeof kMagic);
  h.wVersion = 2;
  h.wHeaderSize = sizeof h;
  WCHAR name[64] = {};
  size_t n = 0;
  while (formName && n < 63 && formName[n]) ++n;
  if (n) std::memcpy(name, formName, n * sizeof(WCHAR));
  BOOL usedDefault = FALSE;
  // The length -1 converts the terminator too, so even an empty name returns 1 and 0 means
  // failure, such as a name needing more than 64 bytes. `usedDefault` reports characters replaced
  // by "?".
  const int narrow = WideCharToMultiByte(CP_ACP, 0, name, -1, h.szFormName, 64, "?", &usedDefault);
  if (usedDefault || narrow == 0) {
    // Clears what a partial or inexact conversion left, or FormHeaderName would show that instead
    // of the UTF-16 name.
    std::memset(h.szFormName, 0, sizeof h.szFormName);
    std::memcpy(h.szFormNameW, name, sizeof name);
  }
  h.szFormName[63] = 0;
  h.nPaperWidth = b.sizOutPaper.cx;
  h.nPaperLength = b.sizOutPaper.cy;
  h.nColor = b.nColorMode == 1 ? 1 : 2;
  h.nOrientation = b.nOrientation == 2 ? 2 : 1;
  h.nResolution = static_cast<WORD>(b.nResoH);
  return h;
}

// With three forms listed, a new path becomes Form4 and both FormLastAccessed and FormCount are
// set to 4; a path found at Form2 sets FormLastAccessed to 2 and leaves the count at 3. `key`
// stays open for the caller.
BOOL CreateRegisteredFormFile(HKEY key, LPCWSTR path, const FormFileHeader &header) {
  if (!key || !path || !*path) return FALSE;
  bool present = false;
  const std::optional<DWORD> stored = ReadCountValue(key, &present);
  if (!stored) return FALSE;  // a count of another kind: the list is not ours to extend
  DWORD count = present ? *stored : 0, number = 0;
  const std::u16string wanted(path);
  for (DWORD i = 1; i <= count && !number; ++i) {
    const std::optional<std::u16string> listed = ReadText(key, FormValueName(i), kPathChars);
    if (listed && lstrcmpiW(listed->c_str(), wanted.c_str()) == 0) number = i;
  }
  if (!number) {
    if (count >= kMaxFormCount) return FALSE;
    number = ++count;
    // Written before the count is raised: should a later write fail, the value lies beyond
    // FormCount and list readers do not see it.
    if (!WriteText(key, FormValueName(number), wanted)) return FALSE;
  }
  if (!WriteDword(key, u"FormLastAccessed", number) || !WriteDword(key, u"FormCount", count)) return FALSE;
  // Registered: only now is a file of that name replaced.
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, &header, sizeof header, &written, nullptr) && written == sizeof header;
  CloseHandle(file);
  return ok;
}

// Skipped values leave no gap in memory, so entry positions can differ from the Form numbers until
// SaveFormList renumbers them; that save also drops the skipped forms from the registry.
FormList *OpenFormList(LPCWSTR company, LPCWSTR printer, LPCWSTR driver) {
  HKEY key = CreateKey(company, printer, driver);
  if (!key) return nullptr;
  auto *list = new FormList{key, {}};
  DWORD count = ReadCount(key);
  for (DWORD n = 1; n <= count; ++n)
    if (auto path = ReadText(key, FormValueName(n), kPathChars)) AddFormListEntry(path->c_str(), list);
  return list;
}

BOOL SaveFormList(FormList *list) {
  if (!list) return FALSE;
  std::vector<std::u16string> paths;
  for (const FormListEntry &e : list->entries) paths.push_back(e.path);
  return WriteNumberedTexts(list->key, paths);
}

void CloseFormList(FormList *list) {
  if (!list) return;
  if (list->key) RegCloseKey(list->key);
  delete list;
}

// Changes only the list in memory. Entries sit in a std::list, so the returned pointer stays valid
// while others are added or removed; the same path can be added twice.
FormListEntry *AddFormListEntry(LPCWSTR path, FormList *list) {
  if (!list || !path) return nullptr;
  FormFileHeader header{};
  if (!ReadFormFileHeader(path, &header)) return nullptr;
  list->entries.push_back({path, header});
  return &list->entries.back();
}

void RemoveFormListEntry(FormList *list, FormListEntry *entry) {
  if (!list) return;
  list->entries.remove_if([entry](const FormListEntry &e) { return &e == entry; });
}

// The position is that of the registry value, not of the entry in memory; the two can differ until
// SaveFormList has run.
BOOL IsRegisteredFormReadable(const FormList *list, LONG position) {
  if (!list || !list->key || position < 0) return FALSE;
  WCHAR path[261] = {};
  DWORD type = 0, bytes = 520;
  if (RegQueryValueExW(list->key, FormValueName(DWORD(position) + 1).c_str(), nullptr, &type,
                       reinterpret_cast<BYTE *>(path), &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return FALSE;
  path[std::min<DWORD>(bytes / sizeof(WCHAR), 260)] = 0;
  FormFileHeader header{};
  return path[0] && ReadFormFileHeader(path, &header);
}

// Splits each value at its first two commas: "Logo,draft,12" gives the name Logo, the comment
// draft and the number 12. Missing fields become empty and the number 0. Of entries with the same
// name, ignoring case, and number, the first is kept.
DeviceOverlayList *OpenFormList2(LPCWSTR company, LPCWSTR printer, LPCWSTR driver) {
  HKEY key = CreateKey(company, printer, driver);
  if (!key) return nullptr;
  auto *list = new DeviceOverlayList{key, {}};
  DWORD count = ReadCount(key);
  for (DWORD n = 1; n <= count; ++n) {
    auto value = ReadText(key, FormValueName(n), kOverlayValueChars);
    if (!value) continue;
    std::string text = Narrow(*value);
    size_t first = text.find(',');
    size_t second = first == std::string::npos ? std::string::npos : text.find(',', first + 1);
    std::string name = text.substr(0, first);
    std::string comment = first == std::string::npos ? "" : text.substr(first + 1, second - first - 1);
    std::string number = second == std::string::npos ? "" : text.substr(second + 1);
    // Ends at a third comma or after 7 characters, which bounds the number at 9999999 and keeps
    // the loop below from overflowing.
    number = number.substr(0, std::min<size_t>(number.find(','), 7));
    // A number field that is not a number (a letter first) reads as 0.
    LONG value32 = 0;
    for (char c : number) {
      if (c < '0' || c > '9') break;
      value32 = value32 * 10 + (c - '0');
    }
    // Cut before the duplicate check, to the form in which names are stored; otherwise two long
    // names equal in their first 40 bytes would both be listed.
    if (name.size() > 40) name.resize(40);
    if (FindFormListEntry2(list, name.c_str(), value32)) continue;
    DeviceOverlayEntry e{};
    CopyCut(e.szName, sizeof e.szName, name);
    CopyCut(e.szComment, sizeof e.szComment, comment);
    e.bUsed = TRUE;
    e.nNumber = value32;
    list->entries.push_back(e);
  }
  return list;
}

BOOL SaveFormList2(DeviceOverlayList *list) {
  if (!list) return FALSE;
  std::vector<std::u16string> texts;
  for (const DeviceOverlayEntry &e : list->entries) {
    // AddFormListEntry2 leaves bUsed at FALSE, so a new entry is saved only after a caller sets
    // it.
    if (!e.bUsed) continue;
    std::u16string text = Widen(std::string(e.szName) + "," + e.szComment + "," + std::to_string(e.nNumber));
    if (text.size() > kOverlayValueChars - 1) text.resize(kOverlayValueChars - 1);
    texts.push_back(text);
  }
  return WriteNumberedTexts(list->key, texts);
}

void CloseFormList2(DeviceOverlayList *list) {
  if (!list) return;
  if (list->key) RegCloseKey(list->key);
  delete list;
}

DeviceOverlayEntry *FindFormListEntry2(DeviceOverlayList *list, const char *name, LONG number) {
  if (!list || !name) return nullptr;
  for (DeviceOverlayEntry &e : list->entries)
    if (e.nNumber == number && _stricmp(e.szName, name) == 0) return &e;
  return nullptr;
}

DeviceOverlayEntry *AddFormListEntry2(DeviceOverlayList *list, const char *name, LONG number) {
  if (!list || !name || std::strchr(name, ',')) return nullptr;
  char cut[41] = {};
  CopyCut(cut, sizeof cut, name);
  if (FindFormListEntry2(list, cut, number)) return nullptr;
  DeviceOverlayEntry e{};
  std::memcpy(e.szName, cut, sizeof cut);
  e.nNumber = number;
  list->entries.push_back(e);
  return &list->entries.back();
}

BOOL SetFormListComment2(DeviceOverlayEntry *entry, const char *comment) {
  if (!entry || !comment || std::strchr(comment, ',')) return FALSE;
  CopyCut(entry->szComment, sizeof entry->szComment, comment);
  return TRUE;
}

void RemoveFormListEntry2(DeviceOverlayList *list, DeviceOverlayEntry *entry) {
  if (!list) return;
  list->entries.remove_if([entry](const DeviceOverlayEntry &e) { return &e == entry; });
}

std::u16string ReadFormInitialDir(LPCWSTR company, LPCWSTR printer, LPCWSTR driver) {
  HKEY key = nullptr;
  std::u16string path = KeyPath(company, printer, driver);
  // Opens without creating, so asking for the folder leaves the registry as it was.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    auto folder = ReadText(key, u"FormInitialDir", MAX_PATH);
    RegCloseKey(key);
    if (folder && !folder->empty()) return *folder;
  }
  WCHAR windows[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  // C:\Windows is cut to its first three characters, the drive root; a failed call returns 0 and
  // gives an empty path.
  return std::u16string(windows, std::min<UINT>(n, 3));
}

BOOL WriteFormInitialDir(LPCWSTR company, LPCWSTR printer, LPCWSTR driver, LPCWSTR folder) {
  HKEY key = CreateKey(company, printer, driver);
  if (!key) return FALSE;
  BOOL ok = WriteText(key, u"FormInitialDir", folder ? folder : u"");
  RegCloseKey(key);
  return ok;
}

}  // namespace qv::stores
