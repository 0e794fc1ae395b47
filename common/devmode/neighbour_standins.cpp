// STAND-INS, TO BE REMOVED with neighbour_standins.h once the owners' functions land.
#include "neighbour_standins.h"

#include <cwctype>
#include <string>
#include <vector>

#include "user_key.h"

namespace devmode_standin {
namespace {

LONG NupKind(const OEMDEV *block) {
  if (!block->bNup) return 0;
  return (block->nNup >= 7 && block->nNup <= 9) ? 0 : block->nNup;
}

const PaperSizeItem *FindPaperRow(const ModelInfo *model, LONG code) {
  for (const PaperSizeItem *row = model ? model->pPaperSize : nullptr; row && row->head.szKey[0]; ++row)
    if (row->head.nValue == code) return row;
  return nullptr;
}

bool SameText(const WCHAR *a, const WCHAR *b, std::size_t capacity) {
  for (std::size_t i = 0; i < capacity; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

}  // namespace

LONG GetLayoutOrientation(const ModelInfo *, LONG orientation, const OEMDEV *block) {
  LONG kind = NupKind(block);
  bool turned = kind == 1 || kind == 3;
  bool portrait = orientation == 1;
  return (portrait != turned) ? 1 : 2;
}

LONG GetAutoBindingPosition(const ModelInfo *model, LONG paperCode, LONG sheetOrientation, const OEMDEV *block) {
  if ((paperCode >= 512 && paperCode <= 522) || paperCode >= 0x1000)
    paperCode = 256;
  if ((block->nDuplex == 3 || block->nDuplex == 4) && model && !model->BookletPrint)
    return sheetOrientation == 1 ? 15 : 17;
  if (!FindPaperRow(model, paperCode)) return 15;
  return sheetOrientation == 1 ? 15 : 17;  // the row's long-edge flag is not read by the stand-in
}

LONG GetBindingPosition(const ModelInfo *model, LONG orientation, const OEMDEV *block) {
  if (block->nBinding != 14) return block->nBinding;
  LONG sheet = GetLayoutOrientation(model, orientation, block);
  return GetAutoBindingPosition(model, ResolveOutPaperSize(model, block->nPaperSize, block->nOutPaperSize), sheet,
                                block);
}

BOOL IsBindingOnSide(const ModelInfo *model, LONG orientation, const OEMDEV *block) {
  LONG position = GetBindingPosition(model, orientation, block);
  LONG sheet = GetLayoutOrientation(model, orientation, block);
  if ((position >= 0 && position <= 3) || position == 10 || position == 12) return TRUE;
  if ((position == 15 || position == 16) && sheet == 1) return TRUE;
  return position == 17 && sheet == 2;
}

LONG ResolveOutPaperSize(const ModelInfo *, LONG paperCode, LONG outPaperCode) {
  if (outPaperCode == 356 || outPaperCode == 357 || outPaperCode == 358) return paperCode;
  return outPaperCode;
}

BOOL GetLayoutOutputPaper(const ModelInfo *, const OEMDEV *, LONG *, LONG *, LONG *, LONG *, LONG *, LONG *) {
  return FALSE;
}

LONG GetExcelJobCtrl(HANDLE printer, const ModelInfo *model) {
  DWORD value = model ? static_cast<DWORD>(model->ExcelJobCtrl) : 0;
  if (!printer) return static_cast<LONG>(value);
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 1, nullptr, 0, &needed);
  std::vector<BYTE> driver(needed ? needed : 1);
  if (!needed || !GetPrinterDriverW(printer, nullptr, 1, driver.data(), needed, &needed))
    return static_cast<LONG>(value);
  needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  if (!needed || !GetPrinterW(printer, 2, info.data(), needed, &needed)) return static_cast<LONG>(value);
  const auto *pi = reinterpret_cast<const PRINTER_INFO_2W *>(info.data());
  std::u16string path =
      qv::stores::UserKeyPath(reinterpret_cast<const DRIVER_INFO_1W *>(driver.data())->pName, pi->pPrinterName);
  HKEY hive = nullptr;
  if (RegOpenCurrentUser(KEY_READ, &hive) != ERROR_SUCCESS) return static_cast<LONG>(value);
  HKEY key = nullptr;
  if (RegOpenKeyExW(hive, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0, stored = 0, size = sizeof stored;
    if (RegQueryValueExW(key, u"ExcelJobCtrl", nullptr, &type, reinterpret_cast<BYTE *>(&stored), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof stored)
      value = stored;
    RegCloseKey(key);
  }
  RegCloseKey(hive);
  return static_cast<LONG>(value);
}

BOOL IsHostExcel() {
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return FALSE;
  const WCHAR *name = path;
  for (const WCHAR *p = path; *p; ++p)
    if (*p == u'\\' || *p == u'/') name = p + 1;
  const char16_t excel[] = u"EXCEL.EXE";
  std::size_t i = 0;
  for (; name[i] && excel[i]; ++i)
    if (std::towupper(name[i]) != excel[i]) return FALSE;
  return name[i] == 0 && excel[i] == 0;
}

BOOL IsServerFormOffered(const ModelInfo *model, const qv::stores::CustomPaperData *custom, const FORM_INFO_1W &form,
                         BOOL *inRange) {
  if (inRange) *inRange = FALSE;
  if (!model) return FALSE;
  LONG cx = form.Size.cx, cy = form.Size.cy;
  bool in = cx >= model->nUserPaperMinWidth * 100 && cx <= model->nUserPaperMaxWidth * 100 &&
            cy >= model->nUserPaperMinLength * 100 && cy <= model->nUserPaperMaxLength * 100;
  bool sameSize = false;
  for (const PaperSizeItem *row = model->pPaperSize; row && row->head.szKey[0]; ++row)
    if (row->nWidth * 100 == cx && row->nLength * 100 == cy) sameSize = true;
  if (!in && !sameSize) return FALSE;
  if (model->Paper_L_LargerThan_W && cy < cx) return FALSE;
  const WCHAR *name = form.pName ? form.pName : u"";
  for (const PaperSizeItem *row = model->pPaperSize; row && row->head.szKey[0]; ++row)
    if (SameText(row->szText, name, 48)) return FALSE;
  if (custom)
    for (int i = 0; i < custom->count && i < qv::stores::kMaxCustomPapers; ++i)
      if (SameText(custom->entries[i].name, name, 20)) return FALSE;
  if (inRange) *inRange = in;
  return TRUE;
}

int FixBindingEdge(OEMDEV *) { return 0; }
int FixPageLayout(OEMDEV *) { return 0; }
int FixBookletDirection(OEMDEV *) { return 0; }
int FixLayoutMode(OEMDEV *) { return 0; }

}  // namespace devmode_standin
