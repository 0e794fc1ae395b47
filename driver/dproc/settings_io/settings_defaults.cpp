// The printer-wide defaults from a settings document, the administrator's fixed settings from a profile file,
// and the SPRINST_* exports.
#include "settings_transfer.h"
#include "transfer_printer.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "message_texts.h"
#include "oemdev_block.h"
#include "settings_startup.h"

namespace qv::settingsio {
namespace {

// Stores a checked settings document as printer-wide defaults, keeps up to four fixed settings
// from an INI section, and exports the C entry points for settings transfer. Exports that take a
// printer and a path share one argument converter, which calls the worker and returns its result
// code. Both workers here open the printer and read its DEVMODE first. The defaults worker fills a
// copy of the block and writes printer data only, while the fixed-settings worker edits the
// DEVMODE's own block and writes it back.
struct DocFree {
  void operator()(IniDoc *doc) const { IniDocFree(doc); }
};

// The casts are needed because SetPrinterDataW takes non-const pointers, though it only reads the
// name and the data.
BOOL SetBinary(HANDLE printer, const char16_t *name, const void *data, DWORD size) {
  return SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_BINARY,
                         static_cast<LPBYTE>(const_cast<void *>(data)), size) == ERROR_SUCCESS;
}

// Widens char by char without a code page, so it suits only 7-bit text such as the model's table
// keys.
std::u16string Ascii(const char *text) { return std::u16string(text, text + std::strlen(text)); }

// An entry holds the key in bytes 0 to 31 and the value from byte 32, each zero-filled and cut to
// 31 characters. For SelectColor=Grayscale the 11 key characters are followed by zeros and
// "Grayscale" starts at byte 32. The count goes up without a limit check, so the caller must make
// sure there is room.
void TakeEntry(FixSettingData *data, const std::u16string &key, const std::u16string &value) {
  auto narrow = [](const std::u16string &text, char *out) {
    std::memset(out, 0, 32);
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(std::min<std::size_t>(text.size(), 31)), out, 31,
                        nullptr, nullptr);
    out[31] = 0;
  };
  char *entry = data->aszName[data->dwCount++];
  narrow(key, entry);
  narrow(value, entry + 32);
}

// Changes the block only for a value it recognises; other keys, or a value outside the lists,
// leave it as it was.
void ApplyFixedSetting(const std::u16string &key, const std::u16string &value, OEMDEV *block) {
  if (SameText(key, u"OutputMethod")) {
    const ModelInfo *model = ProcessModel();
    // The table ends at a row with an empty key; without a model the loop does not run.
    for (const LongCommandOptionItem *row = model ? model->pOutputMethod : nullptr; row && row->head.szKey[0]; ++row)
      if (SameText(Ascii(row->head.szKey), value)) {
        block->nOutputMethod = static_cast<BYTE>(row->head.nValue);
        return;
      }
  } else if (SameText(key, u"SelectColor")) {
    if (SameText(value, u"FullColor")) block->nColorMode = 0;
    else if (SameText(value, u"Grayscale")) block->nColorMode = 1;
  }
}

}  // namespace

DWORD SetDefaultSettings(const std::u16string &printerName, const std::u16string &path) {
  PrinterSession printer;
  if (DWORD r = printer.Open(printerName, PrinterSession::Access::AllOnly)) return r;
  if (DWORD r = printer.ReadDevMode()) return r;
  // The document is read into a copy, so the printer's DEVMODE keeps its settings.
  auto block = std::make_unique<OEMDEV>(*printer.block());
  auto scoped = std::make_unique<EasySetRecord>();
  EasySetRecord *record = scoped.get();
  record->block = block.get();
  // The model's defaults go in before the document is loaded, so they are the starting values for
  // the device options.
  if (const DeviceOptionBlock *defaults = GetDevModeModel().defaultOptions) record->deviceOptions = *defaults;
  IniDoc *loaded = nullptr;
  DWORD check = LoadCheckedDocument(printer.handle(), path, record, &loaded);
  // Takes ownership before the check result is looked at, so a document handed back with an error
  // is freed too.
  std::unique_ptr<IniDoc, DocFree> doc(loaded);
  // The repair below needs the counts after the record's lists have been released, so they are
  // copied first.
  DWORD publicCount = record->publicCount, privateCount = record->privateCount, formCount = record->formCount;
  FreeEasySetRecord(record);
  if (check) return check;
  block->nEasySetState = 0;
  std::memset(block->szEasySetName, 0, sizeof block->szEasySetName);
  RepairImportedBlock(block.get(), formCount, publicCount, privateCount);
  // The checksum must follow the last change to the block; an edit added after this line would
  // leave it stale.
  UpdateOEMDevChecksum(block.get());
  DWORD textBytes = 0;
  // The text comes from the loaded document, not from the repaired block. It is made before the
  // first write, so running out of memory here leaves the stored defaults untouched.
  WCHAR *text = IniDocToText(doc.get(), &textBytes);
  if (!text) return kOutOfMemory;
  // The chain stops at the first write that fails, and a failure of any of the three gives the
  // same result code.
  bool ok = SetBinary(printer.handle(), u"DefaultOEMDEV", block.get(), sizeof(OEMDEV)) &&
            SetBinary(printer.handle(), u"DefaultDevOption", &record->deviceOptions, sizeof(DeviceOptionBlock)) &&
            SetBinary(printer.handle(), u"DefaultEasySet", text, textBytes);
  LocalFree(text);
  return ok ? kDone : kDefaultsNotWritten;
}

// Reads the [FixSetting] section, applies what it knows to the DEVMODE's block and keeps the raw
// pairs as "DD-FixSetting". Without a usable entry it returns success and writes nothing.
DWORD StoreFixedSettings(const std::u16string &printerName, const std::u16string &path) {
  PrinterSession printer;
  if (DWORD r = printer.Open(printerName, PrinterSession::Access::AllOnly)) return r;
  if (DWORD r = printer.ReadDevMode()) return r;
  FixSettingData data{};
  std::vector<std::pair<std::u16string, std::u16string>> taken;
  for (const std::u16string &key : ProfileKeys(u"FixSetting", path)) {
    WCHAR value[260] = {};
    GetPrivateProfileStringW(u"FixSetting", key.c_str(), u"", value, 260, path.c_str());
    // Empty values take no slot, and once four slots are filled further keys are skipped.
    if (!value[0] || data.dwCount >= 4) continue;
    TakeEntry(&data, key, value);
    taken.emplace_back(key, value);
    // SelectColor takes a second slot under another name if one is left. With SelectColor first
    // and OutputMethod second, three slots are used but only two pairs are applied to the block;
    // as the fourth entry, SelectColor gets no second slot.
    if (key == u"SelectColor" && data.dwCount < 4) TakeEntry(&data, u"SelectColor_RB", value);
  }
  if (data.dwCount == 0) return kDone;
  for (const auto &[key, value] : taken) ApplyFixedSetting(key, value, printer.block());
  // The DEVMODE is written first, so a failure here leaves the stored "DD-FixSetting" data
  // unchanged.
  if (DWORD r = printer.WriteDevMode(true)) return r;
  if (!SetBinary(printer.handle(), u"DD-FixSetting", &data, sizeof data)) return kFixedSettingsNotWritten;
  return kDone;
}

}  // namespace qv::settingsio

namespace {

using qv::settingsio::WidenArgument;

// Converts the two ANSI arguments; a missing or overlong one is refused with the step's code.
DWORD Transfer(LPCSTR printer, LPCSTR path, DWORD badPath,
               DWORD (*call)(const std::u16string &, const std::u16string &)) {
  auto name = WidenArgument(printer);
  // The printer is checked before the path, so when both are missing the caller gets the printer's
  // code.
  if (!name || name->empty()) return qv::settingsio::kPrinterNotOpened;
  auto file = WidenArgument(path);
  if (!file || file->empty()) return badPath;
  try {
    return call(*name, *file);
  } catch (const std::bad_alloc &) {
    // An allocation failure in the worker becomes a result code instead of an exception crossing
    // the C interface.
    return qv::settingsio::kOutOfMemory;
  }
}

}  // namespace

extern "C" {

// A bad path counts as a write failure here, since the file is the output; the exports that read a
// file report a read failure.
DWORD WINAPI SPRINST_SettingExport(LPCSTR printer, LPCSTR path) {
  return Transfer(printer, path, qv::settingsio::kFileNotWritten, qv::settingsio::ExportSettings);
}

DWORD WINAPI SPRINST_SettingImport(LPCSTR printer, LPCSTR path) {
  return Transfer(printer, path, qv::settingsio::kFileNotRead, qv::settingsio::ImportSettings);
}

DWORD WINAPI SPRINST_DefaultSetting(LPCSTR printer, LPCSTR path) {
  return Transfer(printer, path, qv::settingsio::kFileNotRead, qv::settingsio::SetDefaultSettings);
}

DWORD WINAPI SPRINST_PersonalInfoImport(LPCSTR printer, LPCSTR path) {
  return Transfer(printer, path, qv::settingsio::kFileNotRead, qv::settingsio::ImportPersonalInfo);
}

DWORD WINAPI SPRINST_FixSetting(LPCSTR printer, LPCSTR path) {
  return Transfer(printer, path, qv::settingsio::kFileNotRead, qv::settingsio::StoreFixedSettings);
}

// Codes 0 to 15 have their own slot and slot 16 holds the unknown-error text, so -1 or 40 both
// return slot 16. The pointer belongs to the library and must not be freed.
LPCSTR WINAPI SPRINST_GetErrorMsg(int code) {
  // The texts are taken once after the model is loaded and kept for the library's life.
  static std::string texts[17];
  static std::once_flag once;
  std::call_once(once, [] {
    EnsureSettingsStarted();
    // Filled before the loop, which copies it into the slots of codes without a text.
    texts[16] = qv::stores::ErrorMessageText(-1);
    // A code the model has no text for takes the unknown-error text.
    for (int i = 0; i < 16; ++i) {
      texts[i] = qv::stores::ErrorMessageText(i);
      if (texts[i].empty()) texts[i] = texts[16];
    }
  });
  return texts[code >= 0 && code <= 15 ? code : 16].c_str();
}

}  // extern "C"
