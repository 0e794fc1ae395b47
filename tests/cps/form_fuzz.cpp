// Overlay forms as outside input. An even first byte: the rest is a form file, read for the replay. An odd one:
// the rest sets "FormCount", "FormLastAccessed" and "Form1".."Form3" of a printer's form list (any type and
// size), which the replay's path reader, the form list and the registration of a creation job then read.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "form_store.h"
#include "model_generation.h"
#include "ps_plugin.h"

namespace {

constexpr const char16_t *kCompany = u"VELDRA QUORSEN", *kDriver = u"QV Fuzz Driver", *kPrinter = u"Fuzz Printer";
constexpr const char16_t *kKeyPath = u"Software\\VELDRA QUORSEN\\QV Fuzz Driver\\Fuzz Printer";
constexpr const char16_t *kRead = u"C:\\fuzz\\read.vfo", *kGood = u"C:\\fuzz\\good.vfo", *kMade = u"C:\\fuzz\\made.vfo";
constexpr size_t kFormValueBytes = 260;  // what the replay reads of a "Form%d" value

void Trap(bool failed) {
  if (failed) __builtin_trap();
}

bool WriteWhole(const char16_t *path, std::string_view bytes) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

std::string ReadWhole(const char16_t *path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string out;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got) out.append(chunk, got);
  CloseHandle(file);
  return out;
}

uint16_t Word(std::string_view b, size_t at) { return static_cast<uint16_t>(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// Whether the replay must take the file: the 2012 magic with a header of its version's size.
bool ValidForm(std::string_view file) {
  if (file.size() < 96 || file.substr(0, 4) != "VFO2") return false;
  const uint16_t version = Word(file, 4), header = Word(file, 6);
  return (version == 1 && header == 96) || (version == 2 && header == 224 && file.size() >= 224);
}

void CheckReplay(std::string_view file) {
  if (!WriteWhole(kRead, file)) return;
  const std::optional<std::string> body = qv::ps::ReadSoftOverlayBody(kRead);
  Trap(body.has_value() != ValidForm(file));
  if (!body) return;
  Trap(*body != file.substr(Word(file, 6)));
  const std::string text = qv::ps::SoftOverlayText(*body);
  constexpr std::string_view start = "%%Start:SoftOverlayForm\r\n", end = "softoverlay restore\r\n%%End:SoftOverlayForm\r\n";
  Trap(text.compare(0, start.size(), start) != 0);
  Trap(text.size() < end.size() || text.compare(text.size() - end.size(), end.size(), end) != 0);
  // Nothing of the form past its first page's status line.
  Trap(text.find("(%%[Page: 1") != std::string::npos);
}

std::u16string FormName(unsigned n) {
  const std::string digits = std::to_string(n);
  return u"Form" + std::u16string(digits.begin(), digits.end());
}

// Records of [value][type][length][bytes] (lengths from 200 on count in sixteens): value 0 "FormCount", 1 to 3 "Form1".."Form3", 4 "FormLastAccessed";
// a value 5 to 7 sets "Form1".."Form3" to the path of a readable form, with the record's bytes behind it.
void SetValues(HKEY key, std::string_view in) {
  constexpr DWORD kTypes[] = {REG_SZ, REG_DWORD, REG_BINARY, REG_EXPAND_SZ};
  size_t at = 0;
  while (at + 3 <= in.size()) {
    const unsigned which = uint8_t(in[at]) % 8;
    const DWORD type = kTypes[uint8_t(in[at + 1]) % 4];
    const unsigned claimed = uint8_t(in[at + 2]) < 200 ? uint8_t(in[at + 2]) : (uint8_t(in[at + 2]) - 200u) * 16u + 200u;
    const size_t length = std::min<size_t>(claimed, in.size() - at - 3);
    std::string bytes(in.substr(at + 3, length));
    at += 3 + length;
    std::u16string name = which == 0 ? u"FormCount" : which == 4 ? u"FormLastAccessed" : FormName((which - 1) % 4 + 1);
    if (which >= 5) {
      name = FormName(which - 4);
      const std::u16string good(kGood);
      bytes = std::string(reinterpret_cast<const char *>(good.c_str()), (good.size() + 1) * 2) + bytes;
    }
    RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE *>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
  }
}

std::optional<DWORD> Dword(HKEY key, const char16_t *name) {
  DWORD value = 0, type = 0, size = sizeof value;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return std::nullopt;
  return value;
}

// A text value up to its first terminator, or all of it.
std::u16string Text(HKEY key, const char16_t *name) {
  char16_t value[600] = {};
  DWORD type = 0, size = sizeof value - sizeof(char16_t);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value), &size) != ERROR_SUCCESS) return {};
  return std::u16string(value);
}

void CheckFormList(std::string_view in, const std::string &good_form) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kKeyPath);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  SetValues(key, in);

  // The replay's reader: a text that ends inside its 260 bytes, and a readable form named by it replays.
  for (unsigned n = 1; n <= 3; ++n) {
    std::u16string path;
    if (!qv::ps::ReadUserKeyText(key, FormName(n).c_str(), kFormValueBytes, &path)) continue;
    Trap((path.size() + 1) * sizeof(char16_t) > kFormValueBytes);
    Trap(path.find(u'\0') != std::u16string::npos);
    const std::optional<std::string> body = qv::ps::ReadSoftOverlayBody(path);
    if (path == kGood) Trap(!body || *body != good_form.substr(224));
  }

  // The list the dialogs show: never more entries than a list holds, nor than its count.
  if (qv::stores::FormList *list = qv::stores::OpenFormList(kCompany, kPrinter, kDriver)) {
    const DWORD count = Dword(key, u"FormCount").value_or(0);
    Trap(list->entries.size() > std::min<DWORD>(count, qv::stores::kMaxFormCount));
    for (LONG position = -1; position < 4; ++position) qv::stores::IsRegisteredFormReadable(list, position);
    qv::stores::CloseFormList(list);
  }

  // A creation job's registration: the file is replaced only once the list names it.
  WriteWhole(kMade, "an older form");
  OEMDEV block{};
  const qv::stores::FormFileHeader header = qv::stores::MakeFormFileHeader(block, u"Fuzz");
  if (qv::stores::CreateRegisteredFormFile(key, kMade, header)) {
    const std::optional<DWORD> count = Dword(key, u"FormCount"), last = Dword(key, u"FormLastAccessed");
    Trap(!count || *count > qv::stores::kMaxFormCount || !last || *last < 1 || *last > *count);
    Trap(lstrcmpiW(Text(key, FormName(*last).c_str()).c_str(), kMade) != 0);
    Trap(ReadWhole(kMade) != std::string(reinterpret_cast<const char *>(&header), sizeof header));
  } else {
    Trap(ReadWhole(kMade) != "an older form");
  }
  RegCloseKey(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string good_form = [] {
    SetLibraryGeneration(ModelGeneration::k2012);
    CreateDirectoryW(u"C:\\fuzz", nullptr);
    std::string form(224, '\0');
    std::memcpy(form.data(), "VFO2\x02\x00\xE0\x00", 8);
    form += "0 0 0 rg 10 10 100 100 rf\n(%%[Page: 1]%%) = flush\nshowpage\n";
    WriteWhole(kGood, form);
    return form;
  }();
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
  if (data[0] % 2 == 0) CheckReplay(rest);
  else CheckFormList(rest, good_form);
  return 0;
}
