// What every transfer shares: the printer's DEVMODE read and written back, the file identity check, the path
// rules for documents and form files, the replacing save and the repairs of an imported block.
#include "transfer_printer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwctype>

#include "settings_fixups.h"
#include "oemdev_block.h"
#include "settings_helpers.h"

namespace qv::settingsio {
namespace {

// Folds only a to z and leaves other letters as they stand, so the result does not depend on the
// locale.
std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t &c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

// The last path component without its extension, as the system matches reserved device names.
std::u16string BaseName(const std::u16string &path) {
  // The colon ends a folder part too, so "C:nul" gives "NUL" just as "C:\nul" does.
  std::size_t slash = path.find_last_of(u"\\/:");
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  // The cut is at the first dot, not the last: "nul.tar.gz" becomes "NUL", and "con .txt" loses
  // its trailing space and becomes "CON".
  if (std::size_t dot = name.find(u'.'); dot != std::u16string::npos) name.resize(dot);
  while (!name.empty() && (name.back() == u' ')) name.pop_back();
  return Upper(name);
}

bool IsDeviceName(const std::u16string &path) {
  // The device and verbatim prefixes are refused whatever follows them; the rest of the test sees
  // only the last path component.
  if (path.rfind(u"\\\\.\\", 0) == 0 || path.rfind(u"\\\\?\\", 0) == 0 || path.rfind(u"//./", 0) == 0) return true;
  std::u16string base = BaseName(path);
  for (const char16_t *name : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$", u"CLOCK$"})
    if (base == name) return true;
  if (base.size() == 4 && (base.rfind(u"COM", 0) == 0 || base.rfind(u"LPT", 0) == 0) && base[3] >= u'1' &&
      base[3] <= u'9')
    return true;
  return false;
}

// A file in a drive's root keeps the backslash: "C:\a.ini" gives "C:\", because "C:" alone would
// mean the current folder of that drive. A bare file name gives ".".
std::u16string Folder(const std::u16string &path) {
  std::size_t slash = path.find_last_of(u"\\/");
  if (slash == std::u16string::npos) return u".";
  if (slash == 2 && path[1] == u':') return path.substr(0, 3);
  return path.substr(0, slash);
}

}  // namespace

const ModelInfo *ProcessModel() { return GetDevModeModel().info; }

// Clears max + 1 characters and copies at most max, so a terminator always remains. The field must
// therefore hold max + 1: a 32-character field is passed 31.
void PutHeaderText(EasySetHeader *header, std::size_t offset, std::u16string_view text, std::size_t max) {
  auto *at = reinterpret_cast<BYTE *>(header) + offset;
  std::size_t n = std::min(text.size(), max);
  std::memset(at, 0, (max + 1) * sizeof(WCHAR));
  std::memcpy(at, text.data(), n * sizeof(WCHAR));
}

std::u16string HeaderText(const EasySetHeader &header, std::size_t offset, std::size_t chars) {
  const auto *at = reinterpret_cast<const BYTE *>(&header) + offset;
  std::u16string out;
  for (std::size_t i = 0; i < chars; ++i) {
    // Each character is put together from two bytes, low byte first, because a packed field may
    // not be aligned for 16-bit reads. Reading ends at the first zero or after `chars` characters,
    // so an unterminated field is not overrun.
    char16_t c = static_cast<char16_t>(at[2 * i] | at[2 * i + 1] << 8);
    if (!c) break;
    out += c;
  }
  return out;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? a[i] - 32 : a[i];
    char16_t y = b[i] >= u'a' && b[i] <= u'z' ? b[i] - 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

// Every key of a profile section, the buffer grown by 260 characters until the list fits.
std::vector<std::u16string> ProfileKeys(const char16_t *section, const std::u16string &path) {
  std::vector<WCHAR> buffer(260);
  for (;;) {
    DWORD got = GetPrivateProfileStringW(section, nullptr, u"", buffer.data(), static_cast<DWORD>(buffer.size()),
                                         path.c_str());
    // With a null key the call returns the buffer size less 2 when the list was cut. A full 260
    // buffer returns 258, which fails this test and grows it to 520. Growth ends once the buffer
    // passes 1,048,576 characters, and the list is then taken as far as it was read.
    if (got + 2 < buffer.size() || buffer.size() > (1u << 20)) break;
    buffer.resize(buffer.size() + 260);
  }
  std::vector<std::u16string> keys;
  // The keys lie one after another, each with its own terminator, and an empty one ends the list.
  // An empty section yields no keys.
  for (const WCHAR *p = buffer.data(); *p; p += std::char_traits<char16_t>::length(p) + 1) keys.emplace_back(p);
  return keys;
}



std::optional<std::u16string> WidenArgument(LPCSTR text) {
  if (!text) return std::nullopt;
  // The scan is bounded at 1041 bytes. Text that long still converts to more than 260 characters
  // in a code page of up to four bytes a character, so it is refused below and not shortened.
  int length = static_cast<int>(strnlen(text, 4 * kMaxArgumentChars + 1));
  if (length == 0) return std::u16string();
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  // The byte length is passed explicitly, so no terminator is converted or counted. The output
  // never has more UTF-16 units than the input has bytes, so `length` is room enough.
  int chars = MultiByteToWideChar(CP_ACP, 0, text, length, wide.data(), length);
  if (chars <= 0 || static_cast<std::size_t>(chars) > kMaxArgumentChars) return std::nullopt;
  wide.resize(chars);
  return wide;
}

// AllOrDefault tries full access first and falls back to the default access; AllOnly gives up when
// full access is denied. admin() tells the caller which of the two it got.
DWORD PrinterSession::Open(const std::u16string &name, Access access) {
  if (name.empty()) return kPrinterNotOpened;
  name_ = name;
  HANDLE handle = nullptr;
  if (access != Access::Default) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(name_.data(), &handle, &all)) {
      admin_ = true;
    } else if (access == Access::AllOnly) {
      return kPrinterNotOpened;
    }
  }
  if (!handle && !OpenPrinterW(name_.data(), &handle, nullptr)) return kPrinterNotOpened;
  printer_.reset(handle);
  WCHAR driver[260] = {};
  // A driver name that can't be read does not fail the open; driver() is then empty.
  if (GetDriverName(handle, driver)) driver_ = driver;
  return kDone;
}

DWORD PrinterSession::ReadDevMode() {
  // The first call, with no buffer, only asks for the size, which covers the public part and the
  // driver's private part.
  LONG size = DocumentPropertiesW(nullptr, printer_.get(), name_.data(), nullptr, nullptr, 0);
  if (size <= 0) return kNoDevMode;
  try {
    devmode_.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc &) {
    return kOutOfMemory;
  }
  auto *dm = reinterpret_cast<DEVMODEW *>(devmode_.data());
  if (DocumentPropertiesW(nullptr, printer_.get(), name_.data(), dm, nullptr, DM_OUT_BUFFER) != IDOK)
    return kNoDevMode;
  // The sizes come from the returned DEVMODE and are checked before use. dmSize is tested first so
  // that the subtraction can't wrap around below zero.
  std::size_t extraAt = dm->dmSize;
  if (extraAt > devmode_.size() || dm->dmDriverExtra > devmode_.size() - extraAt) return kNoDevMode;
  auto offset = FindOEMDevOffset({devmode_.data() + extraAt, dm->dmDriverExtra});
  if (!offset) return kNoDevMode;
  // The block is a pointer into devmode_, not a copy: changes to it are what WriteDevMode stores,
  // and it is valid only while that buffer is not resized.
  block_ = reinterpret_cast<OEMDEV *>(devmode_.data() + extraAt + *offset);
  return kDone;
}

// When the block sits where DriverDevMode has it, the whole structure is sealed; a block found at
// another offset gets only its own checksum renewed. Either must follow the last change to the
// block.
void PrinterSession::Seal() {
  if (devmode_.size() >= kDriverDevModeSize && block_ == &reinterpret_cast<DriverDevMode *>(devmode_.data())->block)
    SealDriverDevMode(reinterpret_cast<DriverDevMode *>(devmode_.data()));
  else if (block_)
    UpdateOEMDevChecksum(block_);
}

DWORD PrinterSession::WriteDevMode(bool alsoPrinterDefault) {
  Seal();
  // Levels 8 and 9 both take a structure holding just a DEVMODE pointer, so one variable serves
  // both calls.
  PRINTER_INFO_9W info{devmode()};
  if (!SetPrinterW(printer_.get(), 9, reinterpret_cast<LPBYTE>(&info), 0)) return kDevModeNotWritten;
  // Level 8 changes the default of every user and needs administer access on the handle. If it
  // fails, the user's settings of level 9 are already stored although the result is 3.
  if (alsoPrinterDefault && !SetPrinterW(printer_.get(), 8, reinterpret_cast<LPBYTE>(&info), 0))
    return kDevModeNotWritten;
  return kDone;
}

// CheckDriverInfo later compares the format number, model and language written here, so a change
// to any of them makes earlier exports fail the import.
void FillExportIdentity(HANDLE printer, EasySetHeader *header) {
  std::memcpy(header->magic, "VQES", 4);
  header->version = 1;
  PutHeaderText(header, offsetof(EasySetHeader, name), u"DD-SETTING", 31);
  PutHeaderText(header, offsetof(EasySetHeader, comment), u"", 255);
  PutHeaderText(header, offsetof(EasySetHeader, model), GetDriverNameForExport(printer), 31);
  PutHeaderText(header, offsetof(EasySetHeader, driverVersion), u"1.2.6", 15);
  PutHeaderText(header, offsetof(EasySetHeader, system), u"Windows NT x64", 31);
  PutHeaderText(header, offsetof(EasySetHeader, language), GetLanguageCodeName(ProcessModel()), 7);
}

DWORD CheckDriverInfo(HANDLE printer, const EasySetRecord &record) {
  if (record.header.version != 1) return kFormatNumber;
  std::u16string driver = GetDriverNameForExport(printer);
  // The export keeps at most 31 characters of the model, so the driver name is cut the same way: a
  // 40-character name still matches its own export. The language is cut to 7 for the same reason.
  if (HeaderText(record.header, offsetof(EasySetHeader, model), 32) != driver.substr(0, 31)) return kOtherDriver;
  if (Upper(HeaderText(record.header, offsetof(EasySetHeader, language), 8)) !=
      Upper(std::u16string(GetLanguageCodeName(ProcessModel())).substr(0, 7)))
    return kOtherLanguage;
  return kDone;
}

// Once the file has loaded, *doc stays set even when reading or the identity check fails, so the
// caller has to free it on those results too.
DWORD LoadCheckedDocument(HANDLE printer, const std::u16string &path, EasySetRecord *record, IniDoc **doc) {
  *doc = path.empty() ? nullptr : IniDocLoadFile(path.c_str());
  if (!*doc) return kFileNotRead;
  if (!SerializeDeviceSettings(kSerializeRead, *doc, record)) return kFileNotRead;
  return CheckDriverInfo(printer, *record);
}

bool IsWritableDocumentPath(const std::u16string &path) {
  if (path.empty() || path.back() == u'\\' || path.back() == u'/' || IsDeviceName(path)) return false;
  DWORD attributes = GetFileAttributesW(path.c_str());
  // A path without attributes passes, since an export usually makes a new file.
  // INVALID_FILE_ATTRIBUTES has all its bits set, so it must be tested before the flag mask.
  return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool IsLocalFormFilePath(const std::u16string &path) {
  if (path.size() < 4 || !std::iswalpha(path[0]) || path[1] != u':' || path[2] != u'\\') return false;
  if (IsDeviceName(path)) return false;
  DWORD attributes = GetFileAttributesW(path.c_str());
  // Unlike an export target, the form file must already exist, and a link or other reparse point
  // in its place is refused.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT));
}

BOOL SaveDocumentReplacing(const IniDoc *doc, const std::u16string &path) {
  if (!IsWritableDocumentPath(path)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  WCHAR temp[MAX_PATH + 1] = {};
  // The temporary file is made in the target's folder so that the move stays on one volume and is
  // a rename. The call creates the file at once, so each failure after it must delete it.
  if (!GetTempFileNameW(Folder(path).c_str(), u"qvs", 0, temp)) return FALSE;
  if (!IniDocSaveFile(doc, temp) || !MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    // The error is kept across DeleteFileW, which could overwrite it, so the caller sees why the
    // save or move failed.
    DWORD error = GetLastError();
    DeleteFileW(temp);
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

void FixFormListPosition(DWORD formCount, DWORD publicCount, DWORD privateCount, OEMDEV *block) {
  // -1 means no form. With 3 forms, 0 to 2 stay and 3 becomes -1; with an empty list every
  // position becomes -1.
  if (block->nFormListPos < -1 || block->nFormListPos >= static_cast<LONG>(formCount)) block->nFormListPos = -1;
  if (block->nFormListPos2p < -1 || block->nFormListPos2p >= static_cast<LONG>(formCount)) block->nFormListPos2p = -1;
  if (block->nFormListPos == -1) block->bOverlay = 0;
  // The position counts through the public and private watermarks together: with 3 and 2 of them,
  // 0 to 4 stay and 5 goes back to 0.
  if (block->wWmkListPos >= publicCount + privateCount) block->wWmkListPos = 0;
}

void RepairImportedBlock(OEMDEV *block, DWORD formCount, DWORD publicCount, DWORD privateCount) {
  const ModelInfo *model = ProcessModel();
  FixFormListPosition(formCount, publicCount, privateCount, block);
  // An impossible page count falls back to 1 and is not moved to the nearest limit: 0 and 20 both
  // become 1.
  if (block->nNup < 1 || block->nNup > 16) block->nNup = 1;
  // The model's zoom limits are used where they are plausible, else 25 and 400. Without a model a
  // scale of 10 becomes 25 and 900 becomes 400.
  LONG zoomMin = model && model->zoom.nMinimum > 0 ? model->zoom.nMinimum : 25;
  LONG zoomMax = model && model->zoom.nMaximum >= zoomMin ? model->zoom.nMaximum : 400;
  block->nScale = static_cast<SHORT>(std::clamp<LONG>(block->nScale, zoomMin, zoomMax));
  if (block->SubFontEntryNum > 27) block->SubFontEntryNum = 27;
  // The model's own repairs run last, on values already brought into range.
  if (model) FixMergedOEMDev(model, block);
}

}  // namespace qv::settingsio
