// The per-device record and the 27 hooks: the driver's own entry of each hook is kept in the record, the page,
// face and sheet counters move at StartPage, and while output is suppressed the drawing hooks draw nothing.
#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "oemdev_access.h"
#include "ps_plugin.h"
#include "settings_helpers.h"
#include "watermark_store.h"

namespace qv::ps {

namespace {

// The private settings block hangs off the driver's device object. A null object gives null, and
// so does an object that carries no block, so callers test the result before reading a field.
OEMDEV *BlockOf(PDEVOBJ obj) { return obj ? static_cast<OEMDEV *>(obj->pOEMDM) : nullptr; }
// The driver puts its own device object into the dhpdev handle it gives GDI, so a hook gets back
// to its record by a cast alone, with no lookup.
PDEVOBJ ObjOf(DHPDEV dhpdev) { return reinterpret_cast<PDEVOBJ>(dhpdev); }
// A null surface gives a null object. PdevOf and BlockOf accept that in turn, so a hook need not
// test its surface before using these helpers.
PDEVOBJ ObjOf(SURFOBJ *pso) { return pso ? ObjOf(pso->dhpdev) : nullptr; }

// Fetches the driver's own entry for one row and casts it to F. The stored value has no type, so F
// has to match the signature of the hook that sits at that row of kHookTable. The row itself is
// not range-checked and must stay below kOemPsHookCount.
template <class F>
F Slot(PDEVOBJ obj, int row) {
  OemPsPdev *p = PdevOf(obj);
  // A missing record and an entry the driver did not supply give the same null, so a hook needs
  // one test before it forwards.
  if (!p || !p->pfnDriver[row]) return nullptr;
  return reinterpret_cast<F>(static_cast<uintptr_t>(p->pfnDriver[row]));
}
// Without a record the answer is false. The hook then goes on to Slot, which finds no record
// either, and reports FALSE rather than a pretended success.
bool Suppressed(PDEVOBJ obj) {
  OemPsPdev *p = PdevOf(obj);
  return p && p->bSuppressOutput != 0;
}

// Rows of the hook table, by name, so each hook names its own slot.
enum Row {
  // The order here must be that of kHookTable, because EnablePdevBody stores the driver's entries
  // by table index. kStartPage, for instance, is 13 and so is the index of the StartPage entry. If
  // one list moved without the other, Slot would cast an entry to a foreign signature and the call
  // would pass the wrong arguments.
  kRealizeBrush, kCopyBits, kBitBlt, kStretchBlt, kStretchBltROP, kPlgBlt, kTransparentBlt, kAlphaBlend,
  kGradientFill, kTextOut, kStrokePath, kFillPath, kStrokeAndFillPath, kStartPage, kSendPage, kEscape, kStartDoc,
  kEndDoc, kQueryFont, kQueryFontTree, kQueryFontData, kQueryAdvanceWidths, kFontManagement, kGetGlyphMode,
  kIcmCreateColorTransform, kIcmDeleteColorTransform, kQueryDeviceSupport,
};

bool InList(int v, std::initializer_list<int> list, std::initializer_list<std::pair<int, int>> ranges = {}) {
  for (int x : list)
    if (x == v) return true;
  // Both ends of a range belong to it: {268, 271} matches 268, 269, 270 and 271.
  for (auto [a, b] : ranges)
    if (v >= a && v <= b) return true;
  return false;
}

// Looks a field up by its text key and returns a view into the block itself, so the view lives no
// longer than the block. A key that does not parse gives an empty view.
std::span<const BYTE> Field(const OEMDEV &b, std::string_view key) {
  auto k = ParseOEMDevKey(key);
  return k ? OEMDevFieldBytes(b, *k) : std::span<const BYTE>();
}
// Compares raw bytes, whatever the field's type. Two empty views count as equal, so a key in
// kCompared that does not parse would never report a change; new keys must be spelled as
// ParseOEMDevKey expects them.
bool SameField(const OEMDEV &a, const OEMDEV &b, std::string_view key) {
  auto x = Field(a, key), y = Field(b, key);
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
}

// The private fields whose change between two device states marks the settings as changed.
constexpr std::string_view kCompared[] = {
    "nOutPaperSize", "nOHPTray", "nBinding", "nBindingUp", "nBindingDown", "nScale", "nResoH", "nResoV", "nResoHV",
    "nColorMode", "nColorMatch", "ColorImage.nScreen", "ColorImage.nColorChg", "ColorImage.nMkBlack",
    "ColorChar.nScreen", "ColorChar.nColorChg", "ColorChar.nMkBlack", "ColorGraphics.nScreen",
    "ColorGraphics.nColorChg", "ColorGraphics.nMkBlack", "nColorGraphics", "bTonerSave", "bRotate180",
    "nFrontImgShiftX", "nFrontImgShiftY", "nBackImgShiftX", "nBackImgShiftY", "WmkInfo.crColor",
    "WmkInfo.szFontName", "WmkInfo.szWmkStr", "WmkInfo.nAngle", "WmkInfo.bBkGrnd", "WmkInfo.bMultiStamp",
    "WmkInfo.bFstPg", "nCharRGBColor", "nImageRGBColor", "nGraphicsRGBColor", "CharRGBSc.szProfileName",
    "CharRGBSc.szDownloadName", "ImageRGBSc.szProfileName", "ImageRGBSc.szDownloadName", "GraphRGBSc.szProfileName",
    "GraphRGBSc.szDownloadName", "nSimProfileMode", "SimProfile.szProfileName", "SimProfile.szDownloadName",
    "nDestProfileMode", "DestProfile.szProfileName", "DestProfile.szDownloadName", "nImageDestColor",
    "nCharDestColor", "nGraphDestColor", "ImageDestSc.szProfileName", "ImageDestSc.szDownloadName",
    "CharDestSc.szProfileName", "CharDestSc.szDownloadName", "GraphDestSc.szProfileName",
    "GraphDestSc.szDownloadName", "nOverlay",
};

// The mode counts while bOHP is set. With it off, two blocks that differ in a leftover nOHPMode
// still compare as the same settings.
int OhpMode(const OEMDEV &b) { return b.bOHP ? b.nOHPMode : 0; }

// Makes the next StartPage begin on fresh paper. With nLayoutPages at 0 that page becomes number 1
// and opens a new face, and with bFrontSide at 0 a two-sided job takes that face as a front.
void ForceNewSheet(OemPsPdev &n, const OemPsPdev &o, const DEVMODEW *pub) {
  n.nSettingsChanged = -1;
  n.nLayoutPages = 0;
  n.nFirstOrientation = pub ? pub->dmOrientation : 0;
  n.bFrontSide = 0;
  const uint32_t f = OemPsNupFactor(o.nNupCode);
  // Rounds the positions up to a full face, so the unused places of the broken-off one count as
  // taken. With a factor of 4, 5 positions become (5 + 3) / 4 * 4 = 8, while 8 stay 8.
  n.nPagePositions = (o.nPagePositions + f - 1) / f * f;
}

void CopyDocName(OemPsPdev &p, const char16_t *name) {
  // Clearing the whole array first supplies the terminator, since the copy below writes the
  // characters alone.
  std::memset(p.szDocName, 0, sizeof p.szDocName);
  std::u16string_view text = name ? std::u16string_view(name) : std::u16string_view(u"null");
  text = text.substr(0, std::min<size_t>(text.size(), kOemPsDocNameChars));
  // The name ends at the first line feed, so "Report\nPart 2" is kept as "Report". Without one,
  // find returns npos and min falls back to the full length. An empty name leaves the field empty,
  // while a null name is stored as the text "null".
  text = text.substr(0, std::min(text.size(), text.find(u'\n')));
  std::memcpy(p.szDocName, text.data(), text.size() * sizeof(char16_t));
}

// The journaling rule: a printer connection (no local Printers key) journals nothing, except in a browser that
// cannot print such jobs otherwise; a local printer with a watermark journals.
bool BrowserNineOrLater() {
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A result equal to the buffer size means the path was cut off. Its last part could then not be
  // relied on, so such a process counts as some other program.
  if (n == 0 || n >= MAX_PATH) return false;
  std::u16string full(path, n);
  std::u16string name = full.substr(full.find_last_of(u"\\/") == std::u16string::npos ? 0 : full.find_last_of(u"\\/") + 1);
  // Folds ASCII letters alone, which is enough to compare with the fixed name below and does not
  // depend on the locale.
  for (auto &c : name) c = static_cast<char16_t>(c >= u'a' && c <= u'z' ? c - 32 : c);
  if (name != u"IEXPLORE.EXE") return false;
  DWORD handle = 0, size = GetFileVersionInfoSizeW(path, &handle);
  if (!size) return false;
  std::vector<BYTE> data(size);
  VS_FIXEDFILEINFO *info = nullptr;
  UINT len = 0;
  if (!GetFileVersionInfoW(path, 0, size, data.data()) ||
      !VerQueryValueW(data.data(), u"\\", reinterpret_cast<LPVOID *>(&info), &len) || !info)
    return false;
  // The high word of dwProductVersionMS is the major version, so 9.0 and 10.0 pass and 8.0 does
  // not. A file without readable version data has already returned false.
  return HIWORD(info->dwProductVersionMS) >= 9;
}

void ApplyJournalRule(PDEVOBJ obj, const OEMDEV *block, DEVINFO *dev) {
  DWORD needed = 0;
  std::vector<BYTE> buf;
  if (obj->hPrinter) {
    // The first call has no buffer and is expected to fail; it is made for the size it leaves in
    // needed. If that stays 0, buf stays empty and the printer is not queried again.
    GetPrinterW(obj->hPrinter, 2, nullptr, 0, &needed);
    if (needed) buf.resize(needed);
  }
  // Starting from success means that a printer whose data cannot be read is handled like a local
  // one, not like a connection.
  LONG status = ERROR_SUCCESS;
  if (!buf.empty() && GetPrinterW(obj->hPrinter, 2, buf.data(), needed, &needed)) {
    auto *info = reinterpret_cast<PRINTER_INFO_2W *>(buf.data());
    std::u16string name = info->pPrinterName ? info->pPrinterName : u"";
    // A registry key name cannot contain a backslash, so the spooler's keys use commas instead:
    // \\host\queue is looked up as ,,host,queue. Without the swap each backslash would be read as
    // a step into a subkey.
    std::replace(name.begin(), name.end(), u'\\', u',');
    HKEY key = nullptr;
    status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, (u"System\\CurrentControlSet\\Control\\Print\\Printers\\" + name).c_str(),
                           0, KEY_READ, &key);
    if (key) RegCloseKey(key);
  }
  // A key that does not exist is the one result that marks a connection. Other failures, such as
  // denied access, go to the local branch, where the flag stays as the driver set it unless the
  // block has a watermark.
  if (status == ERROR_FILE_NOT_FOUND) {
    if (BrowserNineOrLater()) dev->flGraphicsCaps &= ~GCAPS_DONTJOURNAL;
    else dev->flGraphicsCaps |= GCAPS_DONTJOURNAL;
  } else if (block && block->bWmk) {
    dev->flGraphicsCaps &= ~GCAPS_DONTJOURNAL;
  }
}

// The watermark the block's list position selects, from the printer's public list and the user's own in the
// user's display order; the block's copy is refreshed when its title or text went stale.
void RefreshWatermark(HANDLE printer, OEMDEV &b) {
  WCHAR driver[260] = {}, name[MAX_PATH] = {};
  // Both names are needed to find the user's lists. If either is missing the block keeps the
  // watermark it came with.
  if (!GetDriverName(printer, driver) || !GetPrinterName(printer, name, MAX_PATH) || !driver[0] || !name[0]) return;
  WatermarkRecord *pub = nullptr, *own = nullptr;
  qv::stores::WatermarkOrderEntry *order = nullptr;
  // The counts are capped at 30 public and 20 private records, and the order list at their sum of
  // 50, so the index checks below work with bounded numbers even if a store holds more.
  const DWORD np = std::min<DWORD>(qv::stores::ReadPublicWatermarks(printer, &pub), 30);
  const DWORD nv = std::min<DWORD>(qv::stores::ReadPrivateWatermarks(name, driver, &own), 20);
  const DWORD n = std::min<DWORD>(qv::stores::ReadWatermarkOrder(name, driver, pub, np, own, nv, &order), 50);
  // The position counts through both lists together. With 3 public and 2 private records 0 to 4
  // are valid, and a stored 5 falls back to the first entry.
  if (b.wWmkListPos >= np + nv) b.wWmkListPos = 0;
  // Stays all zero when the position has no order entry or the entry matches no record. The
  // comparison below then differs from a block that still has a title or text, and its watermark
  // is cleared.
  WatermarkRecord found{};
  if (b.wWmkListPos < n) {
    const auto &entry = order[b.wWmkListPos];
    const WatermarkRecord *list = entry.bPublic ? pub : own;
    for (DWORD i = 0, count = entry.bPublic ? np : nv; list && i < count; ++i)
      if (qv::stores::FindKeyInList(entry, list[i])) {
        std::memcpy(&found, &list[i], sizeof found);
        break;
      }
  }
  // Title and text decide whether the copy is stale, but a difference in either replaces the whole
  // record. A stored change to the angle or colour alone does not reach the block here.
  if (std::memcmp(found.szWmkTitle, b.WmkInfo.szWmkTitle, sizeof found.szWmkTitle) != 0 ||
      std::memcmp(found.szWmkStr, b.WmkInfo.szWmkStr, sizeof found.szWmkStr) != 0)
    std::memcpy(&b.WmkInfo, &found, sizeof found);
  // The three buffers belong to this function. There is no return between the reads and this loop,
  // and an early exit added there would have to free them too.
  for (void *p : {static_cast<void *>(pub), static_cast<void *>(own), static_cast<void *>(order)})
    if (p) LocalFree(p);
}

}  // namespace

// Null before the record is attached and again after DisablePdevBody, which clears the pointer.
OemPsPdev *PdevOf(PDEVOBJ pdevobj) { return pdevobj ? static_cast<OemPsPdev *>(pdevobj->pdevOEM) : nullptr; }

// Tells whether the sheet can be printed on both sides. Model kinds other than 1 and 3, and a
// missing model, are not restricted. For those two the paper code is tried against an accepted
// list, then a refused list, then size limits, and the media type has the last word.
bool DuplexCapable(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub) {
  const LONG kind = model ? model->Dlg_ColorSetting : 0;
  if (kind != 1 && kind != 3) return true;
  const bool a = kind == 1;
  int p = b.nOutPaperSize, w = b.sizOutUserDefPaperMM.cx, l = b.sizOutUserDefPaperMM.cy;
  // With these two codes the output paper follows the document, so the document's own code and
  // custom size are judged instead.
  if (p == 356 || p == 357) p = b.nPaperSize, w = b.sizInUserDefPaperMM.cx, l = b.sizInUserDefPaperMM.cy;
  const bool accepted = a ? InList(p, {1, 5, 7, 9, 13, 59, 274, 279, 280}, {{268, 271}})
                          : InList(p, {1, 11, 12, 13, 17, 59, 266, 278}, {{5, 9}, {268, 274}, {279, 282}});
  if (!accepted) {
    const bool refused = a ? InList(p, {6, 8, 11, 12, 17, 20, 27, 28, 31, 37, 43, 73, 74, 82, 91, 267, 272, 275})
                           : InList(p, {20, 27, 28, 31, 37, 43, 70, 73, 74, 82, 88, 91, 267, 275, 283});
    if (refused) return false;
    // A code in neither list is decided by its dimensions in tenths of a millimetre. A custom 2970
    // x 4200 document fails for kind 1, whose width ends at 2160, but passes for kind 3, which
    // allows 3112 x 4572.
    if (b.nPaperSize != 256 && pub) w = pub->dmPaperWidth, l = pub->dmPaperLength;
    const bool fits = a ? (w >= 1820 && w <= 2160 && l >= 2570 && l <= 3556)
                        : (w >= 1397 && w <= 3112 && l >= 1480 && l <= 4572);
    if (!fits) return false;
  }
  const int m = b.nMediaType;
  // Media can still refuse a paper that passed. 265 is refused for both kinds, 273 for kind 1
  // alone and 278 for kind 3 alone.
  return a ? !InList(m, {265, 273, 275, 277}, {{268, 271}}) : !InList(m, {265, 277, 278}, {{268, 271}});
}

// Builds the record that the hooks later find through PdevOf. Null means there was no memory for
// it; missing or short structures merely leave out the steps that need them.
OemPsPdev *EnablePdevBody(PDEVOBJ obj, PWSTR, ULONG cjGdiInfo, GDIINFO *gdi, ULONG cjDevInfo, DEVINFO *dev,
                          PDRVENABLEDATA pded) {
  auto *p = new (std::nothrow) OemPsPdev{};
  if (!p) return nullptr;
  for (int row = 0; row < kOemPsHookCount; ++row)
    for (ULONG i = 0; pded && pded->pdrvfn && i < pded->c; ++i)
      if (pded->pdrvfn[i].iFunc == kHookTable[row].iFunc) {
        // The driver may list its functions in any order, so rows are matched by function index
        // and the first match is taken. A function it does not list leaves its row empty, which
        // Slot reports as null.
        p->pfnDriver[row] = reinterpret_cast<uintptr_t>(pded->pdrvfn[i].pfn);
        break;
      }
  // A structure smaller than the one compiled here is neither read nor written, since its later
  // fields would lie outside the caller's buffer.
  const bool have_gdi = gdi && cjGdiInfo >= sizeof(GDIINFO), have_dev = dev && cjDevInfo >= sizeof(DEVINFO);
  if (have_gdi) {
    p->szlPhysSize[0] = gdi->szlPhysSize.cx, p->szlPhysSize[1] = gdi->szlPhysSize.cy;
    p->ptlPhysOffset[0] = gdi->ptlPhysOffset.x, p->ptlPhysOffset[1] = gdi->ptlPhysOffset.y;
  }
  const OEMDEV *b = BlockOf(obj);
  if (b) {
    p->nNupCode = OemPsNupCode(b->bNup, b->nNup);
    p->nPageLayout = b->nPageLayout;
    p->bPageBorder = b->bPageBorder;
  }
  if (obj && obj->pPublicDM) p->nFirstOrientation = obj->pPublicDM->dmOrientation;
  // OEMEndDoc may close any value other than this marker, so it has to be set before a document
  // can end.
  p->hCaptureFile = kNoCaptureFile;
  if (b && b->bPassthruOff) {
    // The palette is owned by the record and stays alive until DisablePdevBody, because GDI goes
    // on using it as the device's default palette.
    HPALETTE pal = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    p->hPalette = reinterpret_cast<uintptr_t>(pal);
    if (have_gdi) gdi->ulNumColors = 0xFFFFFFFF, gdi->cBitsPixel = 24, gdi->ulNumPalReg = 0, gdi->ulHTOutputFormat = 6;
    // This wipes the driver's capability flags completely, which is why ApplyJournalRule comes
    // after it. In the reverse order the no-journal flag set for a connection would be lost.
    if (have_dev) dev->flGraphicsCaps = 0, dev->iDitherFormat = BMF_24BPP, dev->hpalDefault = pal, dev->flGraphicsCaps2 = 0;
  } else if (have_dev) {
    // With the flag off, GDI does not hand JPEG-compressed source bitmaps to the driver's drawing
    // entries.
    dev->flGraphicsCaps2 &= ~GCAPS2_JPEGSRC;
  }
  if (obj && have_dev) ApplyJournalRule(obj, b, dev);
  if (obj && obj->hPrinter && obj->pOEMDM) RefreshWatermark(obj->hPrinter, *static_cast<OEMDEV *>(obj->pOEMDM));
  return p;
}

void DisablePdevBody(PDEVOBJ obj) {
  OemPsPdev *p = PdevOf(obj);
  if (!p) return;
  const OEMDEV *b = BlockOf(obj);
  // The condition mirrors the one under which EnablePdevBody created the palette, so the two have
  // to change together.
  if (b && b->bPassthruOff && p->hPalette) EngDeletePalette(reinterpret_cast<HPALETTE>(static_cast<uintptr_t>(p->hPalette)));
  delete p;
  obj->pdevOEM = nullptr;
}

// Carries a running document from the old record to the new one, for instance when an application
// changes settings between pages. Both records must exist. The layout counters are either
// restarted or continued, depending on what changed.
BOOL ResetPdevBody(PDEVOBJ old_obj, PDEVOBJ new_obj) {
  OemPsPdev *o = PdevOf(old_obj), *n = PdevOf(new_obj);
  if (!o || !n) return FALSE;
  // With no document open there is nothing to carry over, and the new record keeps what
  // EnablePdevBody gave it.
  if (o->bDocOpen != 1) return TRUE;
  n->bResetPending = 1;
  n->bDocOpen = 1;
  n->nPagesStarted = o->nPagesStarted;
  n->dwJobId = o->dwJobId;
  // The page layout stays that of the running document, overriding what EnablePdevBody read from
  // the new block. The face arithmetic in OEMStartPage would otherwise change its factor in
  // mid-job.
  n->nNupCode = o->nNupCode;
  n->nPageLayout = o->nPageLayout;
  n->bPageBorder = o->bPageBorder;
  n->bSeparatorWritten = o->bSeparatorWritten;
  n->nPhysicalSheets = o->nPhysicalSheets;
  std::memcpy(n->szDocName, o->szDocName, sizeof n->szDocName);
  n->szDocName[kOemPsDocNameChars] = 0;
  // Both records now hold the same handle. DisablePdevBody leaves it open, so retiring the old
  // record does not cut off the capture that the new one continues.
  n->hCaptureFile = o->hCaptureFile;
  n->nSheetFaces = o->nSheetFaces;
  n->bSuppressOutput = o->bSuppressOutput;
  const DEVMODEW *op = old_obj->pPublicDM, *np = new_obj->pPublicDM;
  const OEMDEV *ob = BlockOf(old_obj), *nb = BlockOf(new_obj);
  if (!op || !np || !ob || !nb) return TRUE;
  // These changes cannot share a sheet with the pages already placed. The block's orientation
  // counts just while nNupCode is 0; otherwise turning a page does not break off the face being
  // filled.
  const bool restart = op->dmPaperSize != np->dmPaperSize || op->dmPaperLength != np->dmPaperLength ||
                       op->dmPaperWidth != np->dmPaperWidth || op->dmDefaultSource != np->dmDefaultSource ||
                       op->dmDuplex != np->dmDuplex || op->dmMediaType != np->dmMediaType ||
                       ob->sizInUserDefPaperMM.cx != nb->sizInUserDefPaperMM.cx ||
                       ob->sizInUserDefPaperMM.cy != nb->sizInUserDefPaperMM.cy ||
                       (o->nNupCode == 0 && ob->nOrientation != nb->nOrientation);
  if (restart) {
    ForceNewSheet(*n, *o, np);
    return TRUE;
  }
  if (ob->nDuplex != nb->nDuplex) {
    if (nb->nDuplex >= 1 && nb->nDuplex <= 4) ForceNewSheet(*n, *o, np);
    return TRUE;
  }
  bool same = OhpMode(*ob) == OhpMode(*nb);
  for (std::string_view key : kCompared) same = same && SameField(*ob, *nb, key);
  // The remaining differences do not end the sheet, they are just flagged. The counters go on:
  // with a factor of 4 and 2 pages placed, the next page is number 3 and stays on the same face.
  n->nSettingsChanged = same ? 0 : -1;
  n->nLayoutPages = o->nLayoutPages;
  n->nFirstOrientation = o->nFirstOrientation;
  n->bFrontSide = o->bFrontSide;
  n->nPagePositions = o->nPagePositions;
  return TRUE;
}

}  // namespace qv::ps

using namespace qv::ps;

// ---- The hooks --------------------------------------------------------------------------------------------------
// Each takes the driver's arguments unchanged. A slot the driver left empty is never called: the hook then
// reports failure (FALSE, 0 or null).
#define QV_SUPPRESSIBLE(row, obj, type, ...)           \
  if (Suppressed(obj)) return TRUE;                    \
  auto fn = Slot<type>(obj, row);                      \
  return fn ? fn(__VA_ARGS__) : FALSE

using PFN_Copy = BOOL(WINAPI *)(SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, POINTL *);
using PFN_Blt = BOOL(WINAPI *)(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, POINTL *, POINTL *,
                               BRUSHOBJ *, POINTL *, ROP4);
using PFN_Stretch = BOOL(WINAPI *)(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, COLORADJUSTMENT *,
                                   POINTL *, RECTL *, RECTL *, POINTL *, ULONG);
using PFN_StretchROP = BOOL(WINAPI *)(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, COLORADJUSTMENT *,
                                      POINTL *, RECTL *, RECTL *, POINTL *, ULONG, BRUSHOBJ *, DWORD);
using PFN_Plg = BOOL(WINAPI *)(SURFOBJ *, SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, COLORADJUSTMENT *, POINTL *,
                               PVOID, RECTL *, POINTL *, ULONG);
using PFN_Transparent = BOOL(WINAPI *)(SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, RECTL *, ULONG, ULONG);
using PFN_Alpha = BOOL(WINAPI *)(SURFOBJ *, SURFOBJ *, CLIPOBJ *, XLATEOBJ *, RECTL *, RECTL *, PVOID);
using PFN_Gradient = BOOL(WINAPI *)(SURFOBJ *, CLIPOBJ *, XLATEOBJ *, PVOID, ULONG, PVOID, ULONG, RECTL *, POINTL *,
                                    ULONG);
using PFN_Text = BOOL(WINAPI *)(SURFOBJ *, STROBJ *, FONTOBJ *, CLIPOBJ *, RECTL *, RECTL *, BRUSHOBJ *, BRUSHOBJ *,
                                POINTL *, MIX);
using PFN_Stroke = BOOL(WINAPI *)(SURFOBJ *, PATHOBJ *, CLIPOBJ *, XFORMOBJ *, BRUSHOBJ *, POINTL *, LINEATTRS *, MIX);
using PFN_Fill = BOOL(WINAPI *)(SURFOBJ *, PATHOBJ *, CLIPOBJ *, BRUSHOBJ *, POINTL *, MIX, FLONG);
using PFN_StrokeFill = BOOL(WINAPI *)(SURFOBJ *, PATHOBJ *, CLIPOBJ *, XFORMOBJ *, BRUSHOBJ *, LINEATTRS *,
                                      BRUSHOBJ *, POINTL *, MIX, FLONG);
using PFN_Page = BOOL(WINAPI *)(SURFOBJ *);
using PFN_Esc = ULONG(WINAPI *)(SURFOBJ *, ULONG, ULONG, PVOID, ULONG, PVOID);
using PFN_Doc = BOOL(WINAPI *)(SURFOBJ *, LPWSTR, DWORD);
using PFN_EndDoc = BOOL(WINAPI *)(SURFOBJ *, FLONG);
using PFN_QFont = PVOID(WINAPI *)(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR *);
using PFN_QTree = PVOID(WINAPI *)(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR *);
using PFN_QData = LONG(WINAPI *)(DHPDEV, FONTOBJ *, ULONG, HGLYPH, GLYPHDATA *, PVOID, ULONG);
using PFN_QWidths = BOOL(WINAPI *)(DHPDEV, FONTOBJ *, ULONG, HGLYPH *, PVOID, ULONG);
using PFN_FontMgmt = ULONG(WINAPI *)(SURFOBJ *, FONTOBJ *, ULONG, ULONG, PVOID, ULONG, PVOID);
using PFN_Glyph = ULONG(WINAPI *)(DHPDEV, FONTOBJ *);
using PFN_IcmCreate = HANDLE(WINAPI *)(DHPDEV, PVOID, PVOID, ULONG, PVOID, ULONG, PVOID, ULONG, DWORD);
using PFN_IcmDelete = BOOL(WINAPI *)(DHPDEV, HANDLE);
using PFN_DevSupport = BOOL(WINAPI *)(SURFOBJ *, XLATEOBJ *, XFORMOBJ *, ULONG, ULONG, PVOID, ULONG, PVOID);

QV_EXPORT BOOL WINAPI OEMRealizeBrush(BRUSHOBJ *, SURFOBJ *, SURFOBJ *, SURFOBJ *, XLATEOBJ *, ULONG) { return TRUE; }
QV_EXPORT BOOL WINAPI OEMCopyBits(SURFOBJ *d, SURFOBJ *s, CLIPOBJ *c, XLATEOBJ *x, RECTL *r, POINTL *p) {
  // While output is suppressed the answer is TRUE, so GDI takes the bitmap as drawn and does not
  // treat the call as failed. The macro ends in a return, so nothing may follow it in a hook.
  QV_SUPPRESSIBLE(kCopyBits, ObjOf(d), PFN_Copy, d, s, c, x, r, p);
}
QV_EXPORT BOOL WINAPI OEMBitBlt(SURFOBJ *t, SURFOBJ *s, SURFOBJ *m, CLIPOBJ *c, XLATEOBJ *x, RECTL *r, POINTL *ps,
                                POINTL *pm, BRUSHOBJ *b, POINTL *pb, ROP4 rop) {
  // The device is taken from the target surface. The source may be null or a plain memory bitmap
  // that belongs to no device, so it could not lead to the record.
  QV_SUPPRESSIBLE(kBitBlt, ObjOf(t), PFN_Blt, t, s, m, c, x, r, ps, pm, b, pb, rop);
}
QV_EXPORT BOOL WINAPI OEMStretchBlt(SURFOBJ *d, SURFOBJ *s, SURFOBJ *m, CLIPOBJ *c, XLATEOBJ *x, COLORADJUSTMENT *ca,
                                    POINTL *ht, RECTL *rd, RECTL *rs, POINTL *pm, ULONG mode) {
  QV_SUPPRESSIBLE(kStretchBlt, ObjOf(d), PFN_Stretch, d, s, m, c, x, ca, ht, rd, rs, pm, mode);
}
QV_EXPORT BOOL WINAPI OEMStretchBltROP(SURFOBJ *d, SURFOBJ *s, SURFOBJ *m, CLIPOBJ *c, XLATEOBJ *x,
                                       COLORADJUSTMENT *ca, POINTL *ht, RECTL *rd, RECTL *rs, POINTL *pm, ULONG mode,
                                       BRUSHOBJ *b, DWORD rop) {
  QV_SUPPRESSIBLE(kStretchBltROP, ObjOf(d), PFN_StretchROP, d, s, m, c, x, ca, ht, rd, rs, pm, mode, b, rop);
}
QV_EXPORT BOOL WINAPI OEMPlgBlt(SURFOBJ *d, SURFOBJ *s, SURFOBJ *m, CLIPOBJ *c, XLATEOBJ *x, COLORADJUSTMENT *ca,
                                POINTL *org, PVOID fix, RECTL *r, POINTL *pm, ULONG mode) {
  QV_SUPPRESSIBLE(kPlgBlt, ObjOf(d), PFN_Plg, d, s, m, c, x, ca, org, fix, r, pm, mode);
}
QV_EXPORT BOOL WINAPI OEMTransparentBlt(SURFOBJ *d, SURFOBJ *s, CLIPOBJ *c, XLATEOBJ *x, RECTL *rd, RECTL *rs,
                                        ULONG colour, ULONG reserved) {
  QV_SUPPRESSIBLE(kTransparentBlt, ObjOf(d), PFN_Transparent, d, s, c, x, rd, rs, colour, reserved);
}
QV_EXPORT BOOL WINAPI OEMAlphaBlend(SURFOBJ *d, SURFOBJ *s, CLIPOBJ *c, XLATEOBJ *x, RECTL *rd, RECTL *rs, PVOID b) {
  QV_SUPPRESSIBLE(kAlphaBlend, ObjOf(d), PFN_Alpha, d, s, c, x, rd, rs, b);
}
QV_EXPORT BOOL WINAPI OEMGradientFill(SURFOBJ *d, CLIPOBJ *c, XLATEOBJ *x, PVOID v, ULONG nv, PVOID mesh, ULONG nm,
                                      RECTL *r, POINTL *org, ULONG mode) {
  QV_SUPPRESSIBLE(kGradientFill, ObjOf(d), PFN_Gradient, d, c, x, v, nv, mesh, nm, r, org, mode);
}
QV_EXPORT BOOL WINAPI OEMTextOut(SURFOBJ *pso, STROBJ *str, FONTOBJ *fo, CLIPOBJ *c, RECTL *extra, RECTL *opaque,
                                 BRUSHOBJ *fore, BRUSHOBJ *back, POINTL *org, MIX mix) {
  QV_SUPPRESSIBLE(kTextOut, ObjOf(pso), PFN_Text, pso, str, fo, c, extra, opaque, fore, back, org, mix);
}
QV_EXPORT BOOL WINAPI OEMStrokePath(SURFOBJ *pso, PATHOBJ *po, CLIPOBJ *c, XFORMOBJ *xo, BRUSHOBJ *b, POINTL *org,
                                    LINEATTRS *la, MIX mix) {
  QV_SUPPRESSIBLE(kStrokePath, ObjOf(pso), PFN_Stroke, pso, po, c, xo, b, org, la, mix);
}
QV_EXPORT BOOL WINAPI OEMFillPath(SURFOBJ *pso, PATHOBJ *po, CLIPOBJ *c, BRUSHOBJ *b, POINTL *org, MIX mix, FLONG fl) {
  QV_SUPPRESSIBLE(kFillPath, ObjOf(pso), PFN_Fill, pso, po, c, b, org, mix, fl);
}
QV_EXPORT BOOL WINAPI OEMStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *po, CLIPOBJ *c, XFORMOBJ *xo, BRUSHOBJ *s,
                                           LINEATTRS *la, BRUSHOBJ *f, POINTL *org, MIX mix, FLONG fl) {
  QV_SUPPRESSIBLE(kStrokeAndFillPath, ObjOf(pso), PFN_StrokeFill, pso, po, c, xo, s, la, f, org, mix, fl);
}

// Counts the page before the driver sees it, so whatever runs inside the driver's own StartPage
// already finds the new numbers. The counting and the call take place even while output is
// suppressed.
QV_EXPORT BOOL WINAPI OEMStartPage(SURFOBJ *pso) {
  PDEVOBJ obj = ObjOf(pso);
  OemPsPdev *p = PdevOf(obj);
  if (p) {
    const uint32_t n = ++p->nLayoutPages;
    ++p->nPagesStarted;
    ++p->nPagePositions;
    if (n == 1 && obj->pPublicDM) p->nFirstOrientation = obj->pPublicDM->dmOrientation;
    // n counts from 1, so with a factor of 4 pages 1, 5 and 9 open a face. With a factor of 1
    // every page does.
    const bool new_face = (n - 1) % OemPsNupFactor(p->nNupCode) == 0;
    const OEMDEV *b = BlockOf(obj);
    // Without a block, or when paper or media rule out the back side, the job is counted as
    // one-sided even if two sides were asked for.
    const bool single = !b || b->nDuplex == 1 || !DuplexCapable(Tables().model, *b, obj->pPublicDM);
    if (single) {
      p->bFrontSide = 1;
      // One-sided, each new face is also a new sheet.
      if (new_face) ++p->nSheetFaces, ++p->nPhysicalSheets;
    } else if (new_face) {
      ++p->nSheetFaces;
      // Two-sided faces alternate, and a sheet is counted at its front. Three pages with a factor
      // of 1 go front, back, front, which gives 3 faces on 2 sheets.
      if (p->bFrontSide == 1) p->bFrontSide = 0;
      else p->bFrontSide = 1, ++p->nPhysicalSheets;
    }
  }
  auto f = Slot<PFN_Page>(obj, kStartPage);
  return f ? f(pso) : FALSE;
}
QV_EXPORT BOOL WINAPI OEMSendPage(SURFOBJ *pso) {
  auto f = Slot<PFN_Page>(ObjOf(pso), kSendPage);
  return f ? f(pso) : FALSE;
}
QV_EXPORT BOOL WINAPI OEMStartDoc(SURFOBJ *pso, LPWSTR name, DWORD job) {
  PDEVOBJ obj = ObjOf(pso);
  // After a reset in mid-document ResetPdevBody has already set bDocOpen, so a repeated StartDoc
  // leaves the original job number and name in place. The driver is called either way.
  if (OemPsPdev *p = PdevOf(obj); p && p->bDocOpen == 0) {
    p->bDocOpen = 1;
    p->dwJobId = job;
    CopyDocName(*p, name);
  }
  auto f = Slot<PFN_Doc>(obj, kStartDoc);
  return f ? f(pso, name, job) : FALSE;
}
QV_EXPORT BOOL WINAPI OEMEndDoc(SURFOBJ *pso, FLONG fl) {
  PDEVOBJ obj = ObjOf(pso);
  OemPsPdev *p = PdevOf(obj);
  if (p) {
    // The totals are saved before the next lines clear the running counters, so they remain
    // readable after the document has ended.
    p->nPrevDocPages = p->nPagesStarted;
    p->nPrevPagePositions = p->nPagePositions;
    p->bDocOpen = 0, p->bSeparatorWritten = 0, p->nPagesStarted = 0, p->nLayoutPages = 0, p->nPagePositions = 0;
    std::memset(p->reserved3, 0, sizeof p->reserved3);
  }
  auto f = Slot<PFN_EndDoc>(obj, kEndDoc);
  // The driver finishes first because its EndDoc can still produce output. Closing the capture
  // file before this call would lose that last part.
  BOOL ok = f ? f(pso, fl) : FALSE;
  if (p && OverlayCreationJob(obj) && p->hCaptureFile != kNoCaptureFile) {
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(p->hCaptureFile)));
    // Putting the marker back keeps a second EndDoc from closing the same handle again.
    p->hCaptureFile = kNoCaptureFile;
  }
  return ok;
}
QV_EXPORT PVOID WINAPI OEMQueryFont(DHPDEV d, ULONG_PTR file, ULONG face, ULONG_PTR *id) {
  // The font and colour queries start from the device handle itself, not from a surface. They do
  // not look at suppression, since their callers need real answers even when nothing is drawn.
  auto f = Slot<PFN_QFont>(ObjOf(d), kQueryFont);
  return f ? f(d, file, face, id) : nullptr;
}
QV_EXPORT PVOID WINAPI OEMQueryFontTree(DHPDEV d, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR *id) {
  auto f = Slot<PFN_QTree>(ObjOf(d), kQueryFontTree);
  return f ? f(d, file, face, mode, id) : nullptr;
}
QV_EXPORT LONG WINAPI OEMQueryFontData(DHPDEV d, FONTOBJ *fo, ULONG mode, HGLYPH hg, GLYPHDATA *gd, PVOID pv, ULONG cj) {
  auto f = Slot<PFN_QData>(ObjOf(d), kQueryFontData);
  // Failure is -1 here, the error value of this call, because 0 is a possible size for a glyph's
  // data.
  return f ? f(d, fo, mode, hg, gd, pv, cj) : -1;
}
QV_EXPORT BOOL WINAPI OEMQueryAdvanceWidths(DHPDEV d, FONTOBJ *fo, ULONG mode, HGLYPH *hg, PVOID w, ULONG n) {
  auto f = Slot<PFN_QWidths>(ObjOf(d), kQueryAdvanceWidths);
  return f ? f(d, fo, mode, hg, w, n) : FALSE;
}
QV_EXPORT ULONG WINAPI OEMFontManagement(SURFOBJ *pso, FONTOBJ *fo, ULONG mode, ULONG cjIn, PVOID in, ULONG cjOut,
                                         PVOID out) {
  auto f = Slot<PFN_FontMgmt>(ObjOf(pso), kFontManagement);
  return f ? f(pso, fo, mode, cjIn, in, cjOut, out) : 0;
}
QV_EXPORT ULONG WINAPI OEMGetGlyphMode(DHPDEV d, FONTOBJ *fo) {
  auto f = Slot<PFN_Glyph>(ObjOf(d), kGetGlyphMode);
  return f ? f(d, fo) : 0;
}
QV_EXPORT HANDLE WINAPI OEMIcmCreateColorTransform(DHPDEV d, PVOID cs, PVOID src, ULONG cjSrc, PVOID dst, ULONG cjDst,
                                                   PVOID target, ULONG cjTarget, DWORD reserved) {
  auto f = Slot<PFN_IcmCreate>(ObjOf(d), kIcmCreateColorTransform);
  return f ? f(d, cs, src, cjSrc, dst, cjDst, target, cjTarget, reserved) : nullptr;
}
QV_EXPORT BOOL WINAPI OEMIcmDeleteColorTransform(DHPDEV d, HANDLE h) {
  auto f = Slot<PFN_IcmDelete>(ObjOf(d), kIcmDeleteColorTransform);
  return f ? f(d, h) : FALSE;
}
QV_EXPORT BOOL WINAPI OEMQueryDeviceSupport(SURFOBJ *pso, XLATEOBJ *x, XFORMOBJ *xo, ULONG type, ULONG cjIn, PVOID in,
                                            ULONG cjOut, PVOID out) {
  auto f = Slot<PFN_DevSupport>(ObjOf(pso), kQueryDeviceSupport);
  return f ? f(pso, x, xo, type, cjIn, in, cjOut, out) : FALSE;
}
// Declared ahead so that kHookTable below can take its address for the kEscape row.
QV_EXPORT ULONG WINAPI OEMEscape(SURFOBJ *pso, ULONG esc, ULONG cjIn, PVOID in, ULONG cjOut, PVOID out);

namespace qv::ps {
namespace {
template <class F>
PFN Fn(F f) {
  // The table holds pointers of one generic type. Going through void (*)() keeps the compiler from
  // warning about unrelated signatures, and the caller has to use the real signature again when it
  // calls the entry.
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}
}  // namespace

// The table serves two purposes: it names the hook for each driver function, and its index is the
// row under which EnablePdevBody keeps the driver's own entry. A new hook needs an entry here, a
// name at the same place in Row and a larger kOemPsHookCount.
const DRVFN kHookTable[kOemPsHookCount] = {
    {INDEX_DrvRealizeBrush, Fn(&OEMRealizeBrush)},
    {INDEX_DrvCopyBits, Fn(&OEMCopyBits)},
    {INDEX_DrvBitBlt, Fn(&OEMBitBlt)},
    {INDEX_DrvStretchBlt, Fn(&OEMStretchBlt)},
    {INDEX_DrvStretchBltROP, Fn(&OEMStretchBltROP)},
    {INDEX_DrvPlgBlt, Fn(&OEMPlgBlt)},
    {INDEX_DrvTransparentBlt, Fn(&OEMTransparentBlt)},
    {INDEX_DrvAlphaBlend, Fn(&OEMAlphaBlend)},
    {INDEX_DrvGradientFill, Fn(&OEMGradientFill)},
    {INDEX_DrvTextOut, Fn(&OEMTextOut)},
    {INDEX_DrvStrokePath, Fn(&OEMStrokePath)},
    {INDEX_DrvFillPath, Fn(&OEMFillPath)},
    {INDEX_DrvStrokeAndFillPath, Fn(&OEMStrokeAndFillPath)},
    {INDEX_DrvStartPage, Fn(&OEMStartPage)},
    {INDEX_DrvSendPage, Fn(&OEMSendPage)},
    {INDEX_DrvEscape, Fn(&OEMEscape)},
    {INDEX_DrvStartDoc, Fn(&OEMStartDoc)},
    {INDEX_DrvEndDoc, Fn(&OEMEndDoc)},
    {INDEX_DrvQueryFont, Fn(&OEMQueryFont)},
    {INDEX_DrvQueryFontTree, Fn(&OEMQueryFontTree)},
    {INDEX_DrvQueryFontData, Fn(&OEMQueryFontData)},
    {INDEX_DrvQueryAdvanceWidths, Fn(&OEMQueryAdvanceWidths)},
    {INDEX_DrvFontManagement, Fn(&OEMFontManagement)},
    {INDEX_DrvGetGlyphMode, Fn(&OEMGetGlyphMode)},
    {INDEX_DrvIcmCreateColorTransform, Fn(&OEMIcmCreateColorTransform)},
    {INDEX_DrvIcmDeleteColorTransform, Fn(&OEMIcmDeleteColorTransform)},
    {INDEX_DrvQueryDeviceSupport, Fn(&OEMQueryDeviceSupport)},
};

}  // namespace qv::ps
