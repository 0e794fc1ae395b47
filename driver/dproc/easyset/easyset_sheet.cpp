// A sheet's lists and the application of an Easy Set to its settings.
#include "easyset_sheet.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <openssl/crypto.h>

#include "auth_state.h"
#include "auth_store.h"
#include "devmode.h"
#include "easyset_support.h"
#include "resident_profiles.h"
#include "settings_fixups.h"
#include "settings_helpers.h"
#include "sheet_link.h"
#include "transfer_printer.h"
#include "user_key.h"

namespace {

using qv::stores::GetCompanyName;

struct SheetNames {
  std::u16string printer, driver;
};

SheetNames NamesOf(const SheetContext *ctx) {
  WCHAR printer[260] = {}, driver[260] = {};
  HANDLE h = GetSheetPrinter(ctx);
  if (h && h != INVALID_HANDLE_VALUE) {
    GetPrinterName(h, printer, 260);
    GetDriverName(h, driver);
  }
  return {printer, driver};
}

// Kinds 1 and 2, and a missing model, use a list of form files; other kinds use the device's own
// forms. LoadSheetLists opens one list or the other by this answer.
bool UsesFormFiles() {
  const ModelInfo *model = qv::settingsio::ProcessModel();
  LONG kind = model ? model->Overlay_DlgType : 1;
  return kind == 1 || kind == 2;
}

// Whether this user may write the printer's shared data.
bool MayAdminister(const SheetContext *ctx) {
  // The right is tested by opening a second handle that asks for it, since the sheet's own handle
  // may have been opened with less; OpenPrinter fails when the right is missing.
  std::u16string name = NamesOf(ctx).printer;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  if (name.empty() || !OpenPrinterW(name.data(), &h, &access)) return false;
  ClosePrinter(h);
  return true;
}

DWORD SheetFormCount(const EasySetSheet *sheet) {
  if (!sheet) return 0;
  if (sheet->forms) return static_cast<DWORD>(sheet->forms->entries.size());
  if (sheet->deviceForms) return static_cast<DWORD>(sheet->deviceForms->entries.size());
  return 0;
}

// Keeps at most max records, drops the rest and reports the number kept in stored. Each record
// passes through a local copy, because the destination lies in the packed UI state and may be
// unaligned, and its font is fixed on the way.
void CopyWatermarks(const qv::stores::WatermarkRecord *from, DWORD count, WatermarkRecord *to, LONG max,
                    LONG &stored) {
  LONG n = std::min<LONG>(static_cast<LONG>(count), max);
  for (LONG i = 0; i < n; ++i) {
    WatermarkRecord r;
    std::memcpy(&r, &from[i], sizeof r);
    FixWatermarkFont(&r);
    std::memcpy(&to[i], &r, sizeof r);
  }
  stored = n;
}

// Replaces the entries but keeps the open list, which SaveSheetLists later writes. Rows whose path
// is not a local form file are skipped, so the list can end up shorter than count. With neither
// list open the rows are ignored.
void ReplaceFormList(EasySetSheet *sheet, const EasySetForm *rows, DWORD count) {
  if (sheet->forms) {
    auto *list = sheet->forms;
    while (!list->entries.empty()) qv::stores::RemoveFormListEntry(list, &list->entries.front());
    for (DWORD i = 0; i < count; ++i) {
      WCHAR path[520];
      std::memcpy(path, rows[i].szPath, sizeof path);
      // The record's text may fill its whole field, so a terminator is forced before it is used as
      // a string.
      path[519] = 0;
      if (qv::settingsio::IsLocalFormFilePath(path)) qv::stores::AddFormListEntry(path, list);
    }
  } else if (sheet->deviceForms) {
    auto *list = sheet->deviceForms;
    while (!list->entries.empty()) qv::stores::RemoveFormListEntry2(list, &list->entries.front());
    for (DWORD i = 0; i < count; ++i) {
      char name[41], comment[64];
      std::memcpy(name, rows[i].szFname, sizeof name);
      std::memcpy(comment, rows[i].szFormName, sizeof comment);
      name[40] = comment[63] = 0;
      if (auto *entry = qv::stores::AddFormListEntry2(list, name, rows[i].dwSrcType)) {
        qv::stores::SetFormListComment2(entry, comment);
        entry->bUsed = TRUE;
      }
    }
  }
}

// Has to run once the lists are in place: the last step checks the block's form and watermark
// positions against what the sheet holds at that moment.
void RunBlockFixups(const SheetContext *ctx, OEMDEV *block) {
  FixOEMDevAfterLoad(ctx, block);
  FixListPositions(ctx, block);
  FixFormListPositionForSheet(ctx, block);
}

struct RecordFree {
  void operator()(EasySetRecord *r) const {
    FreeEasySetRecord(r);
    delete r;
  }
};

struct InterSheetFree {
  void operator()(qv::stores::InterSheetList *list) const { qv::stores::FreeInterSheetList(list); }
};

// Only what this sheet loaded goes back: a sheet that never read the user's settings must not overwrite them.
BOOL SaveSheetAuthentication(const SheetContext *ctx, const EasySetSheet *sheet) {
  const HANDLE printer = GetSheetPrinter(ctx);
  qv::devlink::SheetDeviceState *d = qv::devlink::DeviceStateOf(GetSheetUiState(ctx));
  const OEMDEV *work = GetWorkOEMDev(ctx);
  if (!printer || printer == INVALID_HANDLE_VALUE || !d || !work || !d->authenticationLoaded) return TRUE;
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer);
  BOOL ok = qv::auth::SaveAuthSettings(place, work);
  if (!qv::devlink::ModelHasMiddleServer() ||
      !qv::devlink::IsInterimServerAuth(qv::devlink::SelectionsOf(GetSheetDeviceOptions(ctx))))
    return ok;
  // Another sheet or the device moved the server's record on since this sheet read it: its answers would
  // overwrite newer ones.
  DWORD count = 0;
  if (!qv::auth::ReadUpdateCount(place, &count) || count == 0 || count != sheet->updateCountAtLoad) return ok;
  BYTE answers[qv::auth::kInterimRecordSize] = {};
  if (qv::auth::ReadInterimUITmp(place, answers))
    ok &= qv::auth::WriteInterimUI(place, answers) && qv::auth::WriteInterimUITmp(place, answers);
  // OPENSSL_cleanse is used because a compiler may drop a plain memset on a local that is about to
  // go out of scope.
  OPENSSL_cleanse(answers, sizeof answers);
  return ok;
}

// The sheet's three profile lists (RGB source, simulation, destination) in the UI state: buffer and count.
struct ProfileSlot {
  void **items;
  DWORD *count;
};
// The kind also indexes kProfileReaders, kProfileWriters and ownProfiles, so the order 0 RGB
// source, 1 simulation, 2 destination must be the same in all of them.
ProfileSlot ProfileSlotOf(SheetUiState *ui, int kind) {
  if (kind == 0) return {&ui->rgbSourceProfiles, &ui->nRgbSourceProfiles};
  if (kind == 1) return {&ui->simulationProfiles, &ui->nSimulationProfiles};
  return {&ui->destinationProfiles, &ui->nDestinationProfiles};
}
// The UI state is packed: its pointers and counts are moved as bytes.
void *ReadPointer(void *const *at) {
  void *p = nullptr;
  std::memcpy(&p, at, sizeof p);
  return p;
}
void WritePointer(void **at, void *p) { std::memcpy(at, &p, sizeof p); }
DWORD ReadCount(const DWORD *at) {
  DWORD n = 0;
  std::memcpy(&n, at, sizeof n);
  return n;
}
void WriteCount(DWORD *at, DWORD n) { std::memcpy(at, &n, sizeof n); }

using ProfileReader = void (*)(HANDLE, void **, DWORD *);
using ProfileWriter = void (*)(HANDLE, const void *, DWORD);
constexpr ProfileReader kProfileReaders[3] = {&ReadRgbSourceProfiles, &ReadSimulationProfiles, &ReadDestinationProfiles};
constexpr ProfileWriter kProfileWriters[3] = {&WriteRgbSourceProfiles, &WriteSimulationProfiles,
                                              &WriteDestinationProfiles};

// A list a host already put into the UI state is the sheet's as it stands.
void LoadSheetProfiles(HANDLE printer, SheetUiState *ui, EasySetSheet *sheet) {
  for (int kind = 0; kind < 3; ++kind) {
    const ProfileSlot slot = ProfileSlotOf(ui, kind);
    if (ReadPointer(slot.items)) continue;
    void *buffer = nullptr;
    DWORD count = 0;
    kProfileReaders[kind](printer, &buffer, &count);
    if (!buffer) continue;
    WritePointer(slot.items, buffer);
    WriteCount(slot.count, std::min(count, qv::stores::kResidentProfileMax));
    // Only buffers read here are recorded as the sheet's own; FreeSheetProfiles goes by this and
    // leaves a host's buffer alone.
    sheet->ownProfiles[kind] = buffer;
  }
}

// Writes each list present in the UI state, including one a host put there; a kind without a
// buffer is skipped, so what is stored for it stays.
void SaveSheetProfiles(HANDLE printer, SheetUiState *ui) {
  for (int kind = 0; kind < 3; ++kind) {
    const ProfileSlot slot = ProfileSlotOf(ui, kind);
    if (const void *items = ReadPointer(slot.items))
      kProfileWriters[kind](printer, items, std::min(ReadCount(slot.count), qv::stores::kResidentProfileMax));
  }
}

void FreeSheetProfiles(SheetUiState *ui, EasySetSheet *sheet) {
  for (int kind = 0; kind < 3; ++kind) {
    void *own = sheet->ownProfiles[kind];
    sheet->ownProfiles[kind] = nullptr;
    if (!own) continue;
    const ProfileSlot slot = ProfileSlotOf(ui, kind);
    // The slot is emptied only while it still points at this sheet's buffer; a pointer a host has
    // put there since then must survive.
    if (ReadPointer(slot.items) == own) {
      WritePointer(slot.items, nullptr);
      WriteCount(slot.count, 0);
    }
    LocalFree(own);
  }
}

}  // namespace

// The record hangs on the sheet's UI state, not on a page. Null is possible even with create set:
// there may be no UI state, or the nothrow allocation may fail.
EasySetSheet *GetEasySetSheet(const SheetContext *ctx, bool create) {
  SheetUiState *ui = GetSheetUiState(ctx);
  if (!ui) return nullptr;
  void *held = ui->easySetSheet;
  if (!held && create) {
    held = new (std::nothrow) EasySetSheet{};
    ui->easySetSheet = held;
  }
  return static_cast<EasySetSheet *>(held);
}

// The first call frees everything and later calls find no record and return, so more than one page
// may call it. The pointer in the UI state is cleared before the delete, so GetEasySetSheet cannot
// hand out a freed record.
void FreeEasySetSheet(const SheetContext *ctx) {
  EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  if (!sheet) return;
  ResetItemTips(&sheet->tips);
  if (sheet->list) {
    FreeEasySetList(sheet->list);
    delete sheet->list;
  }
  if (sheet->forms) qv::stores::CloseFormList(sheet->forms);
  if (sheet->deviceForms) qv::stores::CloseFormList2(sheet->deviceForms);
  for (auto *&list : sheet->interSheets) {
    qv::stores::FreeInterSheetList(list);
    list = nullptr;
  }
  SheetUiState *ui = GetSheetUiState(ctx);
  FreeSheetProfiles(ui, sheet);
  ui->nPublicWatermarks = ui->nPrivateWatermarks = ui->nWatermarkOrder = 0;
  ui->easySetSheet = nullptr;
  delete sheet;
}

// Fills the sheet's lists, each kind once: a flag is set before its list is read, so a failed read
// is not repeated. Profiles wait for a printer handle; without one their flag stays clear and a
// later call reads them. The fix setting is read anew on each call and alone decides the return
// value, so FALSE can come back although the lists were loaded.
BOOL LoadSheetLists(const SheetContext *ctx) {
  EasySetSheet *sheet = GetEasySetSheet(ctx, true);
  SheetUiState *ui = GetSheetUiState(ctx);
  OEMDEV *work = GetWorkOEMDev(ctx);
  if (!sheet || !ui || !work) return FALSE;
  const SheetNames names = NamesOf(ctx);
  const HANDLE printer = GetSheetPrinter(ctx);
  if (!sheet->formsLoaded) {
    sheet->formsLoaded = true;
    if (UsesFormFiles())
      sheet->forms = qv::stores::OpenFormList(GetCompanyName(), names.printer.c_str(), names.driver.c_str());
    else
      sheet->deviceForms = qv::stores::OpenFormList2(GetCompanyName(), names.printer.c_str(), names.driver.c_str());
    // An overlay needs a form, so an empty list switches it off in the working block. With form
    // files, switch option 2 also falls back to 0; with device forms the host is notified instead.
    if (SheetFormCount(sheet) == 0 && work->bOverlay) {
      work->bOverlay = 0;
      if (UsesFormFiles()) {
        if (work->nOverlay_Switch_op == 2) work->nOverlay_Switch_op = 0;
      } else {
        NotifyHostApplyNow(ctx);
      }
    }
  }
  if (!sheet->watermarksLoaded) {
    sheet->watermarksLoaded = true;
    WatermarkRecord *pub = nullptr, *priv = nullptr;
    DWORD npub = printer && printer != INVALID_HANDLE_VALUE ? qv::stores::ReadPublicWatermarks(printer, &pub) : 0;
    DWORD npriv = qv::stores::ReadPrivateWatermarks(names.printer.c_str(), names.driver.c_str(), &priv);
    LONG stored = 0;
    CopyWatermarks(pub, npub, ui->PublicWatermarks, kPublicWatermarkMax, stored);
    ui->nPublicWatermarks = stored;
    CopyWatermarks(priv, npriv, ui->PrivateWatermarks, kPrivateWatermarkMax, stored);
    ui->nPrivateWatermarks = stored;
    if (pub) LocalFree(pub);
    if (priv) LocalFree(priv);
    // Read after both watermark lists, because the reader is given the watermarks and counts just
    // stored in the UI state.
    qv::stores::WatermarkOrderEntry *order = nullptr;
    DWORD norder = qv::stores::ReadWatermarkOrder(names.printer.c_str(), names.driver.c_str(), ui->PublicWatermarks,
                                                  static_cast<DWORD>(ui->nPublicWatermarks), ui->PrivateWatermarks,
                                                  static_cast<DWORD>(ui->nPrivateWatermarks), &order);
    LONG rows = std::min<LONG>(static_cast<LONG>(norder), kWatermarkOrderMax);
    if (order && rows > 0) std::memcpy(ui->WatermarkOrder, order, rows * sizeof(WatermarkOrderRow));
    ui->nWatermarkOrder = order ? rows : 0;
    if (order) LocalFree(order);
  }
  if (!sheet->interSheetsLoaded) {
    sheet->interSheetsLoaded = true;
    // Lists are numbered 1 to 10 and kept at n - 1, so list 10 is interSheets[9]. One that is
    // already there stays.
    for (int n = 1; n <= 10; ++n) {
      if (sheet->interSheets[n - 1]) continue;
      sheet->interSheets[n - 1] = qv::stores::ReadInterSheetList(names.printer.c_str(), names.driver.c_str(), n);
      if (sheet->interSheets[n - 1]) qv::settingsio::InitPerPageListRecord(sheet->interSheets[n - 1], n);
    }
  }
  const bool hasPrinter = printer && printer != INVALID_HANDLE_VALUE;
  if (!sheet->profilesLoaded && hasPrinter) {
    sheet->profilesLoaded = true;
    LoadSheetProfiles(printer, ui, sheet);
  }
  if (hasPrinter) {
    // The sheet start does these too when it finds the device; the flags keep them once per sheet.
    qv::devlink::LoadSheetAuthenticationOnce(printer, ui, work);
    qv::devlink::SeedSheetInterimAnswersOnce(printer, ui);
    // Read once only: this is the value SaveSheetAuthentication compares with, and a later reading
    // would hide that the record had moved on in the meantime.
    if (!sheet->updateCountRead) {
      sheet->updateCountRead = true;
      DWORD count = 0;
      if (qv::auth::ReadUpdateCount(qv::auth::LibraryPlace(printer), &count)) sheet->updateCountAtLoad = count;
    }
  }
  FixCopyProtectForEmfSpool(ctx, work);
  sheet->fixSetting = FixSettingData{};
  return hasPrinter && ReadFixSettingData(printer, &sheet->fixSetting);
}

// Turns copy protection off for one combination only: Windows before Vista, not the plug-in host,
// a printer connection, EMFSpool set in both the model and the device options, CopyProtect 2 in
// the model, and copy protection on with option 2 in the block. The option then returns to the
// printer's default. In all other cases the result is FALSE and the block is untouched.
BOOL FixCopyProtectForEmfSpool(const SheetContext *ctx, OEMDEV *block) {
  const ModelInfo *model = qv::settingsio::ProcessModel();
  const DeviceOptionBlock *options = GetSheetDeviceOptions(ctx);
  const HANDLE printer = GetSheetPrinter(ctx);
  if (!block || !model || !options || IsVistaOrLater() || IsPluginHost(ctx)) return FALSE;
  if (!printer || printer == INVALID_HANDLE_VALUE || !IsPrinterConnection(printer)) return FALSE;
  const SHORT emfSpool = options->EMFSpool;  // a copy: the block is packed
  if (!model->EMFSpool || !emfSpool || model->CopyProtect != 2) return FALSE;
  if (!block->bCopyProtect || block->nCSE_CopyProtectOp != 2) return FALSE;
  block->bCopyProtect = 0;
  block->nCSE_CopyProtectOp = PrinterDefaultBlock(printer).nCSE_CopyProtectOp;
  return TRUE;
}

// Goes on after a failure and combines the results in ok, so one store that cannot be written does
// not keep the others from being saved. Watermarks and profiles are written only once loaded;
// otherwise empty lists could replace the stored ones.
BOOL SaveSheetLists(const SheetContext *ctx) {
  EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  SheetUiState *ui = GetSheetUiState(ctx);
  if (!sheet || !ui) return FALSE;
  const SheetNames names = NamesOf(ctx);
  BOOL ok = TRUE;
  if (sheet->forms) ok &= qv::stores::SaveFormList(sheet->forms);
  if (sheet->deviceForms) ok &= qv::stores::SaveFormList2(sheet->deviceForms);
  if (sheet->watermarksLoaded) {
    // A restricted connection leaves the printer's shared list alone; without the right the write just fails.
    if (!(sheet->canEditEasySet && sheet->isConnection) && MayAdminister(ctx))
      ok &= qv::stores::WritePublicWatermarks(names.printer.c_str(), ui->PublicWatermarks,
                                              static_cast<DWORD>(std::clamp<LONG>(LONG{ui->nPublicWatermarks}, 0, kPublicWatermarkMax)));
    ok &= qv::stores::WritePrivateWatermarks(names.printer.c_str(), names.driver.c_str(), ui->PrivateWatermarks,
                                             static_cast<DWORD>(std::clamp<LONG>(LONG{ui->nPrivateWatermarks}, 0, kPrivateWatermarkMax)));
    ok &= qv::stores::WriteWatermarkOrder(
        names.printer.c_str(), names.driver.c_str(), reinterpret_cast<const qv::stores::WatermarkOrderEntry *>(ui->WatermarkOrder),
        static_cast<DWORD>(std::clamp<LONG>(LONG{ui->nWatermarkOrder}, 0, kWatermarkOrderMax)));
  }
  for (int n = 1; n <= 10; ++n)
    if (sheet->interSheets[n - 1])
      ok &= qv::stores::WriteInterSheetList(names.printer.c_str(), names.driver.c_str(), n, *sheet->interSheets[n - 1]);
  const HANDLE printer = GetSheetPrinter(ctx);
  if (sheet->profilesLoaded && printer && printer != INVALID_HANDLE_VALUE) SaveSheetProfiles(printer, ui);
  ok &= SaveSheetAuthentication(ctx, sheet);
  return ok;
}

// Returns a view, not a copy: its pointers lead into the sheet record, the UI state and the
// caller's forms vector, and hold only while those stay alive and unchanged. forms must not be
// null; it is rebuilt here, leaving out device forms that are not in use. Without a sheet the view
// is returned as constructed and forms keeps its content.
EasySetListsView SheetListsView(const SheetContext *ctx, std::vector<EasySetForm> *forms) {
  EasySetListsView view;
  EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  SheetUiState *ui = GetSheetUiState(ctx);
  if (!sheet || !ui) return view;
  view.interSheets = sheet->interSheets;
  forms->clear();
  if (sheet->forms) {
    for (const auto &entry : sheet->forms->entries) {
      EasySetForm form{};
      // At most 519 characters go into the zeroed field, which leaves room for the terminator; the
      // limits of 40 and 63 below do the same.
      std::memcpy(form.szPath, entry.path.data(), std::min<std::size_t>(entry.path.size(), 519) * sizeof(WCHAR));
      forms->push_back(form);
    }
  } else if (sheet->deviceForms) {
    for (const auto &entry : sheet->deviceForms->entries) {
      if (!entry.bUsed) continue;
      EasySetForm form{};
      std::memcpy(form.szFname, entry.szName, strnlen(entry.szName, 40));
      std::memcpy(form.szFormName, entry.szComment, strnlen(entry.szComment, 63));
      form.dwSrcType = entry.nNumber;
      forms->push_back(form);
    }
  }
  view.forms = forms->data();
  view.formCount = static_cast<DWORD>(forms->size());
  view.publicWatermarks = ui->PublicWatermarks;
  view.publicCount = static_cast<DWORD>(std::clamp<LONG>(LONG{ui->nPublicWatermarks}, 0, kPublicWatermarkMax));
  view.privateWatermarks = ui->PrivateWatermarks;
  view.privateCount = static_cast<DWORD>(std::clamp<LONG>(LONG{ui->nPrivateWatermarks}, 0, kPrivateWatermarkMax));
  view.order = reinterpret_cast<const qv::stores::WatermarkOrderEntry *>(ui->WatermarkOrder);
  view.orderCount = static_cast<DWORD>(std::clamp<LONG>(LONG{ui->nWatermarkOrder}, 0, kWatermarkOrderMax));
  return view;
}

// The first call reads the Easy Sets and tries to restore the current one, which can rewrite the
// working block and the sheet's lists; later calls only return the list. Without a printer handle
// nothing is stored, so the next call tries again.
EasySetList *GetSheetEasySetList(const SheetContext *ctx) {
  EasySetSheet *sheet = GetEasySetSheet(ctx, true);
  if (!sheet) return nullptr;
  if (!sheet->list) {
    HANDLE printer = GetSheetPrinter(ctx);
    if (!printer || printer == INVALID_HANDLE_VALUE) return nullptr;
    sheet->list = LoadEasySetList(printer);
    if (sheet->list) SelectCurrentEasySet(ctx, sheet->list, TRUE);
  }
  return sheet->list;
}

// The result is 1 only when the watermark position was reset; changes to the form fields are not
// reported. That position runs through the public and private lists as one: with 2 public and 3
// private watermarks, 4 is kept and 5 becomes 0. With no watermarks at all, the position becomes 0
// and the result is 1. A form position outside the list moves to the first form; without forms it
// is -1 and the overlay goes off.
int FixFormListPosition(DWORD formCount, DWORD publicCount, DWORD privateCount, OEMDEV *block) {
  if (!block) return 0;
  if (formCount == 0) {
    block->nFormListPos = -1;
    block->bOverlay = 0;
    if (block->nOverlay_Switch_op == 2) block->nOverlay_Switch_op = 0;
  } else if (block->nFormListPos < 0 || block->nFormListPos >= static_cast<LONG>(formCount)) {
    block->nFormListPos = 0;
  }
  if (block->wWmkListPos >= publicCount + privateCount) {
    block->wWmkListPos = 0;
    return 1;
  }
  return 0;
}

int FixFormListPositionForSheet(const SheetContext *ctx, OEMDEV *block) {
  const SheetUiState *ui = GetSheetUiState(ctx);
  if (!ui) return 0;
  return FixFormListPosition(SheetFormCount(GetEasySetSheet(ctx, false)),
                             static_cast<DWORD>(std::clamp<LONG>(LONG{ui->nPublicWatermarks}, 0, kPublicWatermarkMax)),
                             static_cast<DWORD>(std::clamp<LONG>(LONG{ui->nPrivateWatermarks}, 0, kPrivateWatermarkMax)),
                             block);
}

// Builds the order from the given rows and the watermarks now in the UI state, which must be
// stored before the call. Rows that match no watermark and repeated rows are dropped; watermarks
// without a row are then appended, public before private, up to kWatermarkOrderMax. With public A
// and B, private C and the rows B, X, B, the result is B, A, C.
void MergeWatermarkOrder(const SheetContext *ctx, const qv::stores::WatermarkOrderEntry *rows, DWORD count) {
  SheetUiState *ui = GetSheetUiState(ctx);
  if (!ui) return;
  const LONG npub = std::clamp<LONG>(LONG{ui->nPublicWatermarks}, 0, kPublicWatermarkMax);
  const LONG npriv = std::clamp<LONG>(LONG{ui->nPrivateWatermarks}, 0, kPrivateWatermarkMax);
  std::vector<qv::stores::WatermarkOrderEntry> order;
  // A public and a private watermark may match the same key, so a row covers only a watermark of
  // its own kind.
  auto named = [&](const WatermarkRecord &w, LONG isPublic) {
    for (const auto &row : order)
      if ((row.bPublic != 0) == (isPublic != 0) && qv::stores::FindKeyInList(row, w)) return true;
    return false;
  };
  for (DWORD i = 0; i < count && rows && order.size() < std::size_t{kWatermarkOrderMax}; ++i) {
    qv::stores::WatermarkOrderEntry row;
    std::memcpy(&row, &rows[i], sizeof row);
    const WatermarkRecord *list = row.bPublic ? ui->PublicWatermarks : ui->PrivateWatermarks;
    const LONG n = row.bPublic ? npub : npriv;
    for (LONG k = 0; k < n; ++k) {
      WatermarkRecord w;
      std::memcpy(&w, &list[k], sizeof w);
      if (qv::stores::FindKeyInList(row, w) && !named(w, row.bPublic)) {
        order.push_back(row);
        break;
      }
    }
  }
  for (LONG isPublic : {1, 0}) {
    const WatermarkRecord *list = isPublic ? ui->PublicWatermarks : ui->PrivateWatermarks;
    for (LONG k = 0; k < (isPublic ? npub : npriv) && order.size() < std::size_t{kWatermarkOrderMax}; ++k) {
      WatermarkRecord w;
      std::memcpy(&w, &list[k], sizeof w);
      if (named(w, isPublic)) continue;
      qv::stores::WatermarkOrderEntry row;
      qv::stores::CopyListEntry(row, w, isPublic);
      order.push_back(row);
    }
  }
  if (!order.empty()) std::memcpy(ui->WatermarkOrder, order.data(), order.size() * sizeof(WatermarkOrderRow));
  ui->nWatermarkOrder = static_cast<LONG>(order.size());
}

// Reads an entry's settings into the given block and leaves the sheet's lists alone;
// SelectCurrentEasySet uses it on a scratch copy to see what an entry would give. The sheet's fix
// setting takes part in the read, so LoadSheetLists should have run before. The fixups follow only
// a successful read.
BOOL ParseEasySetText(const SheetContext *ctx, const EasySetEntry *entry, OEMDEV *block) {
  IniDoc *doc = ParseEasySetBody(entry);
  if (!doc || !block) {
    IniDocFree(doc);
    return FALSE;
  }
  BYTE flags[8];
  std::memcpy(flags, entry->head.header.restoreFlags, 8);
  const EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  BOOL ok = SerializeOEMDev(kSerializeRead, doc, FALSE, block, flags, sheet ? &sheet->fixSetting : nullptr);
  IniDocFree(doc);
  if (ok) RunBlockFixups(ctx, block);
  return ok;
}

// Works in three stages: everything is read into copies, the sheet's lists are replaced, and the
// finished block is copied over the working one, from which the public DEVMODE is updated. Each
// FALSE is returned in the first stage, so after it the settings and lists are as they were. The
// entry's restore flags choose which lists are replaced.
BOOL ApplyEasySetLists(const EasySetEntry *entry, const SheetContext *ctx) {
  OEMDEV *work = GetWorkOEMDev(ctx);
  SheetUiState *ui = GetSheetUiState(ctx);
  EasySetSheet *sheet = GetEasySetSheet(ctx, true);
  if (!entry || !work || !ui || !sheet) return FALSE;
  HANDLE printer = GetSheetPrinter(ctx);
  if (printer == INVALID_HANDLE_VALUE) printer = nullptr;
  // Everything is read into copies first: a body that does not read whole changes nothing.
  auto block = std::make_unique<OEMDEV>(*work);
  std::unique_ptr<EasySetRecord, RecordFree> record(EasySetFromText(printer, &entry->head, block.get()));
  if (!record) return FALSE;
  const BYTE *flags = record->header.restoreFlags;
  // The per-page lists are copied before any is replaced: one that cannot be copied leaves the sheet as it was.
  std::unique_ptr<qv::stores::InterSheetList, InterSheetFree> copies[10];
  for (int n = 0; flags[kRestoreInterSheets] && n < 10; ++n) {
    if (!record->interSheets[n]) continue;
    copies[n].reset(qv::stores::CopyInterSheetList(*record->interSheets[n]));
    if (!copies[n]) return FALSE;
  }
  for (int n = 0; n < 10; ++n) {
    if (!copies[n]) continue;
    qv::stores::FreeInterSheetList(sheet->interSheets[n]);
    sheet->interSheets[n] = copies[n].release();
  }
  if (flags[kRestoreOverlay]) ReplaceFormList(sheet, record->forms, record->formCount);
  if (flags[kRestoreWatermarks]) {
    LONG stored = 0;
    // Public watermarks are shared through the printer, so they change only if the entry restores
    // them and the user may administer it. Otherwise the present ones stay and the order is merged
    // with them.
    if (flags[kRestorePublicWatermarks] && MayAdminister(ctx)) {
      CopyWatermarks(record->publicWatermarks, record->publicWatermarks ? record->publicCount : 0,
                     ui->PublicWatermarks, kPublicWatermarkMax, stored);
      ui->nPublicWatermarks = stored;
    }
    CopyWatermarks(record->privateWatermarks, record->privateWatermarks ? record->privateCount : 0,
                   ui->PrivateWatermarks, kPrivateWatermarkMax, stored);
    ui->nPrivateWatermarks = stored;
    MergeWatermarkOrder(ctx, record->watermarkOrder, record->watermarkOrder ? record->orderCount : 0);
  }
  std::memset(block->szEasySetName, 0, sizeof block->szEasySetName);
  if (entry->builtIn) {
    block->nEasySetState = kEasySetDefault;
    // The built-in entry takes the printer's default output method, the value SelectCurrentEasySet
    // also starts from when it compares.
    block->nOutputMethod = PrinterDefaultBlock(printer).nOutputMethod;
  } else {
    block->nEasySetState = entry->isPrivate ? kEasySetPrivate : kEasySetShared;
    // Cut to 31 characters so that the field, cleared above, keeps a terminating zero.
    std::u16string name = EasySetName(entry).substr(0, 31);
    std::memcpy(block->szEasySetName, name.data(), name.size() * sizeof(WCHAR));
  }
  RunBlockFixups(ctx, block.get());
  std::memcpy(work, block.get(), sizeof(OEMDEV));
  std::u16string printerName = NamesOf(ctx).printer;
  Prc_UpdateCmnDModeArea(GetSheetDevMode(ctx), work, nullptr, 0, printerName.empty() ? nullptr : printerName.c_str());
  return TRUE;
}

// Makes the entry named in the working block current. With apply, the name is not enough: the
// entry is parsed over a copy of the block, and a single differing byte leaves the list without a
// current entry. On a match the entry is applied in full, which brings its lists in. On a mismatch
// the working block keeps its state and name; only the list changes.
void SelectCurrentEasySet(const SheetContext *ctx, EasySetList *list, BOOL apply) {
  OEMDEV *work = GetWorkOEMDev(ctx);
  if (!list || !work) return;
  WCHAR name[32];
  std::memcpy(name, work->szEasySetName, sizeof name);
  name[31] = 0;
  EasySetEntry *found = nullptr;
  switch (work->nEasySetState) {
    case kEasySetDefault:
      for (EasySetEntry *e = list->head; e && !found; e = e->next)
        if (e->builtIn) found = e;
      if (!found) found = FindEasySetEntry(list, u"Default", 0);
      break;
    case kEasySetShared: if (name[0]) found = FindEasySetEntry(list, name, 0); break;
    case kEasySetPrivate: if (name[0]) found = FindEasySetEntry(list, name, 1); break;
    default: break;
  }
  list->current = found;
  if (!apply || !found) return;
  // Kept only when the settings are what the entry gives.
  auto mine = std::make_unique<OEMDEV>(*work);
  auto theirs = std::make_unique<OEMDEV>(*work);
  if (found->builtIn) theirs->nOutputMethod = PrinterDefaultBlock(GetSheetPrinter(ctx)).nOutputMethod;
  bool same = ParseEasySetText(ctx, found, theirs.get());
  if (same) {
    // theirs has been through these fixups in ParseEasySetText; without them on mine, a mere
    // correction would count as a changed setting.
    RunBlockFixups(ctx, mine.get());
    const ModelInfo *model = qv::settingsio::ProcessModel();
    FixPunchSetting(model, mine.get());
    FixPunchSetting(model, theirs.get());
    same = std::memcmp(mine.get(), theirs.get(), sizeof(OEMDEV)) == 0;
  }
  if (same && ApplyEasySetLists(found, ctx))
    list->current = found;
  else
    list->current = nullptr;
}

// Brings the block's state and name in line with list->current and returns TRUE only if something
// changed. The name is cut before it is compared: a 40-character name is stored as its first 31
// characters, and comparing the whole name would report a change on each call.
BOOL SetEasySetStateFromEntry(const EasySetList *list, OEMDEV *block) {
  if (!list || !block) return FALSE;
  const EasySetEntry *e = list->current;
  WCHAR name[32];
  std::memcpy(name, block->szEasySetName, sizeof name);
  name[31] = 0;
  if (!e) {
    if (block->nEasySetState == kEasySetUntitled) return FALSE;
    MarkBlockUntitled(block);
    return TRUE;
  }
  BYTE state = e->builtIn ? kEasySetDefault : e->isPrivate ? kEasySetPrivate : kEasySetShared;
  std::u16string wanted = e->builtIn ? std::u16string() : EasySetName(e).substr(0, 31);
  if (block->nEasySetState == state && wanted == name) return FALSE;
  std::memset(block->szEasySetName, 0, sizeof block->szEasySetName);
  block->nEasySetState = state;
  std::memcpy(block->szEasySetName, wanted.data(), wanted.size() * sizeof(WCHAR));
  return TRUE;
}

// State and name are reset together, so no old name stays beside the untitled state.
void MarkBlockUntitled(OEMDEV *block) {
  if (!block) return;
  block->nEasySetState = kEasySetUntitled;
  std::memset(block->szEasySetName, 0, sizeof block->szEasySetName);
}
