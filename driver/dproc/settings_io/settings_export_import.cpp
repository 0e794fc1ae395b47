// Export of a printer's settings to a settings document and the matching import.
#include "settings_transfer.h"
#include "transfer_printer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "auto_apply.h"
#include "device_options.h"
#include "form_store.h"
#include "model_generation.h"
#include "model_texts.h"
#include "resident_profiles.h"
#include "settings_helpers.h"

namespace qv::settingsio {
namespace {

using qv::stores::GetCompanyName;

struct DocFree {
  void operator()(IniDoc *doc) const { IniDocFree(doc); }
};
using ScopedDoc = std::unique_ptr<IniDoc, DocFree>;

// A record whose lists are released with it.
struct ScopedRecord {
  EasySetRecord record{};
  ~ScopedRecord() { FreeEasySetRecord(&record); }
};

bool UsesFormFiles() {
  const ModelInfo *model = ProcessModel();
  LONG kind = model ? model->Overlay_DlgType : 1;
  return kind == 1 || kind == 2;
}

void ReadUserLists(PrinterSession &printer, EasySetRecord *record) {
  const WCHAR *name = printer.name().c_str(), *driver = printer.driver().c_str();
  for (int n = 1; n <= 10; ++n) {
    record->interSheets[n - 1] = qv::stores::ReadInterSheetList(name, driver, n);
    if (record->interSheets[n - 1]) InitPerPageListRecord(record->interSheets[n - 1], n);
  }
  std::vector<EasySetForm> forms;
  if (UsesFormFiles()) {
    if (auto *list = qv::stores::OpenFormList(GetCompanyName(), name, driver)) {
      for (const auto &entry : list->entries) {
        EasySetForm form{};
        std::size_t n = std::min<std::size_t>(entry.path.size(), 519);
        std::memcpy(form.szPath, entry.path.data(), n * sizeof(WCHAR));
        forms.push_back(form);
      }
      qv::stores::CloseFormList(list);
    }
  } else if (auto *list = qv::stores::OpenFormList2(GetCompanyName(), name, driver)) {
    for (const auto &entry : list->entries) {
      if (!entry.bUsed) continue;
      EasySetForm form{};
      std::memcpy(form.szFname, entry.szName, strnlen(entry.szName, 40));
      std::memcpy(form.szFormName, entry.szComment, strnlen(entry.szComment, 63));
      form.dwSrcType = entry.nNumber;
      forms.push_back(form);
    }
    qv::stores::CloseFormList2(list);
  }
  if (!forms.empty()) {
    record->forms = static_cast<EasySetForm *>(LocalAlloc(LPTR, forms.size() * sizeof(EasySetForm)));
    if (record->forms) {
      std::memcpy(record->forms, forms.data(), forms.size() * sizeof(EasySetForm));
      record->formCount = static_cast<DWORD>(forms.size());
    }
  }
  record->publicCount = qv::stores::ReadPublicWatermarks(printer.handle(), &record->publicWatermarks);
  record->privateCount = qv::stores::ReadPrivateWatermarks(name, driver, &record->privateWatermarks);
  record->orderCount =
      qv::stores::ReadWatermarkOrder(name, driver, record->publicWatermarks, record->publicCount,
                                     record->privateWatermarks, record->privateCount, &record->watermarkOrder);
}

// The file's form list replaces the user's; forms from outside are taken only as local form files.
DWORD ReplaceFormList(PrinterSession &printer, const EasySetRecord &record) {
  const WCHAR *name = printer.name().c_str(), *driver = printer.driver().c_str();
  DWORD added = 0;
  if (UsesFormFiles()) {
    auto *list = qv::stores::OpenFormList(GetCompanyName(), name, driver);
    if (!list) return 0;
    while (!list->entries.empty()) qv::stores::RemoveFormListEntry(list, &list->entries.front());
    for (DWORD i = 0; i < record.formCount; ++i) {
      std::u16string path(record.forms[i].szPath, std::char_traits<char16_t>::length(record.forms[i].szPath));
      if (IsLocalFormFilePath(path) && qv::stores::AddFormListEntry(path.c_str(), list)) ++added;
    }
    qv::stores::SaveFormList(list);
    qv::stores::CloseFormList(list);
    return added;
  }
  auto *list = qv::stores::OpenFormList2(GetCompanyName(), name, driver);
  if (!list) return 0;
  while (!list->entries.empty()) qv::stores::RemoveFormListEntry2(list, &list->entries.front());
  for (DWORD i = 0; i < record.formCount; ++i) {
    const EasySetForm &form = record.forms[i];
    if (auto *entry = qv::stores::AddFormListEntry2(list, form.szFname, form.dwSrcType)) {
      qv::stores::SetFormListComment2(entry, form.szFormName);
      entry->bUsed = TRUE;
      ++added;
    }
  }
  qv::stores::SaveFormList2(list);
  qv::stores::CloseFormList2(list);
  return added;
}

// The common start: the printer, its DEVMODE with the block the record points at, the stored device options
// and custom papers.
DWORD StartTransfer(PrinterSession &printer, const std::u16string &name, PrinterSession::Access access,
                    EasySetRecord *record) {
  if (DWORD r = printer.Open(name, access)) return r;
  if (DWORD r = printer.ReadDevMode()) return r;
  record->block = printer.block();
  if (ReadStoredDeviceOptions(printer.handle(), &record->deviceOptions) != 0) return kDeviceSettingsNotRead;
  qv::stores::ReadCustomPaperData(printer.handle(), &record->customPaper);
  return kDone;
}

// The printer-resident profile lists of the user: what a failed import puts back.
struct ResidentLists {
  void *buffers[3] = {};
  DWORD counts[3] = {};
  ResidentLists() = default;
  ResidentLists(const ResidentLists &) = delete;
  ResidentLists &operator=(const ResidentLists &) = delete;
  ~ResidentLists() {
    for (void *b : buffers)
      if (b) LocalFree(b);
  }
};
using ProfileReader = void (*)(HANDLE, void **, DWORD *);
using ProfileWriter = void (*)(HANDLE, const void *, DWORD);
constexpr ProfileReader kProfileReaders[3] = {&ReadRgbSourceProfiles, &ReadSimulationProfiles, &ReadDestinationProfiles};
constexpr ProfileWriter kProfileWriters[3] = {&WriteRgbSourceProfiles, &WriteSimulationProfiles,
                                              &WriteDestinationProfiles};

// The 2012 import's end: as administrator the device options as "DevOption" (refused: result 5, nothing more
// written), the custom papers and "LDCol"; then the document's printer-resident profile lists, and the block
// marked so that the next sheet of the PostScript UI plug-in applies it once. Lists are written only once the
// device options are stored, and put back when the DEVMODE cannot be stored, so a failed import leaves them.
// Documents leave the lists out, so a list the record does not carry is left as the user has it, not emptied.
DWORD StoreImport2012(PrinterSession &printer, const EasySetRecord &record) {
  HANDLE h = printer.handle();
  if (printer.admin()) {
    DeviceOptionBlock options = record.deviceOptions;
    if (SetPrinterDataW(h, const_cast<LPWSTR>(u"DevOption"), REG_BINARY, reinterpret_cast<BYTE *>(&options),
                        sizeof options) != ERROR_SUCCESS)
      return kDeviceSettingsNotStored;
    qv::stores::WriteCustomPaperData(h, record.customPaper);
    DWORD collate = ComputeLdColValue(ProcessModel(), ProcessDeviceOptionList(), TRUE, &record.deviceOptions);
    SetPrinterDataW(h, const_cast<LPWSTR>(u"LDCol"), REG_DWORD, reinterpret_cast<BYTE *>(&collate), sizeof collate);
  }
  ResidentLists before;
  bool written[3] = {};
  const std::pair<const void *, DWORD> lists[3] = {{record.rgbSourceProfiles, record.rgbSourceCount},
                                                   {record.simulationProfiles, record.simulationCount},
                                                   {record.destinationProfiles, record.destinationCount}};
  for (int i = 0; i < 3; ++i) {
    if (!lists[i].first) continue;
    kProfileReaders[i](h, &before.buffers[i], &before.counts[i]);
    kProfileWriters[i](h, lists[i].first, lists[i].second);
    written[i] = true;
  }
  SetAutoApplyMarker(*printer.block(), 1);
  const DWORD stored = printer.WriteDevMode(printer.admin());
  if (stored != kDone)
    for (int i = 0; i < 3; ++i)
      if (written[i]) kProfileWriters[i](h, before.buffers[i], before.counts[i]);
  return stored;
}

}  // namespace

// A list without a name takes the model's name for its number (the row's key when the model gives none) and the
// tab-paper defaults of the locale's paper, as a new list of the per-page editor has.
void InitPerPageListRecord(qv::stores::InterSheetList *list, int number) {
  if (list->name[0]) return;
  const ModelTexts &texts = GetModelTexts();
  const OptionItem *row = texts.perPageListNames;
  while (row->head.szKey[0] && row->head.nValue != number) ++row;
  // Room for any int; the name field itself takes what fits and stays terminated.
  char key[32];
  std::snprintf(key, sizeof key, "PerPageList%d", number);
  std::u16string name = row->head.szKey[0] && row->szText[0] ? std::u16string(row->szText)
                                                               : std::u16string(key, key + std::strlen(key));
  constexpr std::size_t room = sizeof list->name / sizeof list->name[0] - 1;
  const std::size_t n = std::min(name.size(), room);
  std::copy_n(name.begin(), n, list->name);
  list->name[n] = 0;
  std::memcpy(list->tab_settings, texts.tabPaperDefaults, sizeof list->tab_settings);
}

DWORD ExportSettings(const std::u16string &printerName, const std::u16string &path) {
  PrinterSession printer;
  ScopedRecord scoped;
  EasySetRecord *record = &scoped.record;
  if (DWORD r = StartTransfer(printer, printerName, PrinterSession::Access::Default, record)) return r;
  FillExportIdentity(printer.handle(), &record->header);
  ReadUserLists(printer, record);
  LONG excel = 0;
  ReadExcelJobCtrl(printer.handle(), &excel, ProcessModel());
  record->excelJobCtrl = static_cast<DWORD>(excel);
  ScopedDoc doc(IniDocCreate());
  if (!doc) return kOutOfMemory;
  if (!SerializeDeviceSettings(kSerializeWrite, doc.get(), record)) return kFileNotWritten;
  if (!SaveDocumentReplacing(doc.get(), path)) return kFileNotWritten;
  return kDone;
}

DWORD ImportSettings(const std::u16string &printerName, const std::u16string &path) {
  PrinterSession printer;
  ScopedRecord scoped;
  EasySetRecord *record = &scoped.record;
  // The file's [OEMDEV] lands in the DEVMODE's block, which is written back only once the file passed.
  if (DWORD r = StartTransfer(printer, printerName, PrinterSession::Access::AllOrDefault, record)) return r;
  IniDoc *loaded = nullptr;
  DWORD check = LoadCheckedDocument(printer.handle(), path, record, &loaded);
  ScopedDoc doc(loaded);
  if (check) return check;

  const WCHAR *name = printer.name().c_str(), *driver = printer.driver().c_str();
  for (int n = 1; n <= 10; ++n)
    if (record->interSheets[n - 1]) qv::stores::WriteInterSheetList(name, driver, n, *record->interSheets[n - 1]);
  DWORD forms = ReplaceFormList(printer, *record);
  if (printer.admin())
    qv::stores::WritePublicWatermarks(name, record->publicWatermarks, record->publicCount);
  qv::stores::WritePrivateWatermarks(name, driver, record->privateWatermarks, record->privateCount);
  qv::stores::WriteWatermarkOrder(name, driver, record->watermarkOrder, record->orderCount);

  RepairImportedBlock(printer.block(), forms, record->publicCount, record->privateCount);
  Prc_UpdateCmnDModeArea(printer.devmode(), printer.block(), nullptr, 0, name);
  if (LibraryGeneration() == ModelGeneration::k2012) return StoreImport2012(printer, *record);

  if (printer.admin()) {
    auto settings = std::make_unique<DeviceSettingsBlock>();
    if (!ReadDeviceSettingsData(printer.handle(), settings.get())) return kDeviceSettingsNotStored;
    settings->Options = record->deviceOptions;
    if (!WriteDeviceSettingsData(printer.handle(), settings.get())) return kDeviceSettingsNotStored;
    if (!qv::stores::WriteCustomPaperData(printer.handle(), record->customPaper)) return kDeviceSettingsNotStored;
  }
  return printer.WriteDevMode(printer.admin());
}

}  // namespace qv::settingsio
