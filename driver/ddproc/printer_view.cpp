// DrawPrinterView, the two logo exports and DDProc_DeviceCapabilities. Every picture is a bitmap of this
// library drawn centred on a point; the record comes packed, so its fields are copied out, never referenced.
#include "printer_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ddproc_state.h"
#include "model_info.h"

namespace ddproc {

namespace {

// Draws a picture of the printer with its installed options and answers some capability queries
// from the same option data. The selected values are looked up by name and condensed into a
// PrinterViewOptions, which decides the bitmaps for the body and for the column of memory, card
// and disk. DrawPrinterView composes them off screen and copies the result over in one step, or
// draws directly when no canvas can be made. The logo exports draw straight to the given DC, and
// the capabilities export shares just the option lookup.
bool SameName(const char *a, const char *b) { return a && b && lstrcmpiA(a, b) == 0; }

// Owns a bitmap from the library's resources. A failed load leaves a null handle and a size of 0
// by 0, which Blit takes as nothing to draw. Copying is barred because two owners would delete the
// same handle.
struct Bitmap {
  HBITMAP h = nullptr;
  SIZE size{0, 0};
  explicit Bitmap(int id) {
    h = LoadBitmapW(DeviceData().self, MAKEINTRESOURCEW(id));
    BITMAP bm{};
    if (h && GetObjectW(h, sizeof bm, &bm)) size = {bm.bmWidth, bm.bmHeight};
  }
  ~Bitmap() {
    if (h) DeleteObject(h);
  }
  Bitmap(const Bitmap &) = delete;
  Bitmap &operator=(const Bitmap &) = delete;
};

// The bitmap with its top left corner at (x, y); the blit's result.
int Blit(HDC dc, int x, int y, const Bitmap &b, DWORD rop) {
  if (!b.h) return 0;
  HDC source = CreateCompatibleDC(dc);
  if (!source) return 0;
  HGDIOBJ old = SelectObject(source, b.h);
  const int ok = BitBlt(dc, x, y, b.size.cx, b.size.cy, source, 0, 0, rop);
  // The bitmap must be out of the DC before its owner deletes it, since GDI does not delete a
  // bitmap that is still selected.
  SelectObject(source, old);
  DeleteDC(source);
  return ok;
}

int BlitCentred(HDC dc, POINT c, const Bitmap &b, DWORD rop) {
  return Blit(dc, c.x - b.size.cx / 2, c.y - b.size.cy / 2, b, rop);
}

// Mask with AND, then the image with XOR; without a mask the image alone with AND.
int DrawHighlight(HDC dc, POINT c, int image, int mask) {
  const Bitmap i(image), m(mask);
  if (!m.h) return BlitCentred(dc, c, i, SRCAND);
  // Where the mask is black the AND clears the target, and the XOR then puts the image's own
  // colours there. Where the mask is white and the image black, the background survives both
  // steps.
  BlitCentred(dc, c, m, SRCAND);
  return BlitCentred(dc, c, i, SRCINVERT);
}

int DrawPrinterBase(HDC dc, const RECT &r, const PrinterViewOptions &o, const PrinterViewRecord &record) {
  const POINT c{r.left + std::abs(r.right - r.left) / 2, r.top + std::abs(r.bottom - r.top) / 2};
  int result = BlitCentred(dc, c, Bitmap(PrinterBaseBitmap(o)), SRCAND);
  if (!record.bHighlight) return result;
  static constexpr struct {
    const char *tray;
    int image, mask;
  } kTrays[] = {{"InTray1", 117, 134}, {"InTray2", 118, 135}, {"InTray3", 119, 136}, {"InTray4", 120, 137},
                {"InTrayManual", 121, 139}};
  // The field is copied as raw bytes, and the zeroed buffer supplies the terminator; the field
  // must therefore be no longer than 32 bytes.
  char tray[33] = {};
  std::memcpy(tray, record.szInTray, sizeof record.szInTray);
  for (const auto &t : kTrays)
    if (std::strcmp(tray, t.tray) == 0) result = DrawHighlight(dc, c, t.image, t.mask);
  if (o.outTray1) {
    if (record.bOutBin258) result = DrawHighlight(dc, c, 520, 521);
    if (record.bOutBin271) result = DrawHighlight(dc, c, 522, 523);
  }
  return result;
}

// Sizes without a case get picture 106. A new size also needs a row in ParseDeviceOptionView, or
// it will not arrive here.
int MemoryBitmap(int megabytes) {
  switch (megabytes) {
    case 256: return 108;
    case 512: return 110;
    case 768: return 112;
    case 1024: return 114;
  }
  return 106;
}

int DrawPrinterOptions(HDC dc, const RECT &r, const PrinterViewOptions &o) {
  const Bitmap memory(MemoryBitmap(o.memoryMB)), disk(o.hardDisk ? 116 : 115);
  if (!memory.h || !disk.h) return 0;
  // Id 0 loads nothing, so card.h stays null without the card option. States 1 and 2 share picture
  // 129, and state 0 gets 128.
  const Bitmap card(o.memoryCard ? (o.memoryCardState ? 129 : 128) : 0);
  const bool withCard = o.memoryCard && card.h;
  int widest = std::max(memory.size.cx, disk.size.cx);
  if (withCard) widest = std::max(widest, card.size.cx);
  // The pictures share one centre line, set so that the widest ends 6 pixels from the right edge:
  // with right 300 and a width of 40, x is 274 and the picture ends at 294.
  const int x = r.right - widest / 2 - 6;
  int result = BlitCentred(dc, {x, r.top + memory.size.cy / 2 + 2}, memory, SRCAND);
  // This lies 2 pixels above the memory picture's lower edge, as that picture starts 2 pixels
  // down. With top 0 and a height of 30 the picture ends at 32 and this is 30; a card 20 high is
  // centred on 44 and starts at 34, leaving a gap of 2.
  const int belowMemory = r.top + 2 * (memory.size.cy / 2);
  if (withCard) {
    const int cardY = belowMemory + card.size.cy / 2 + 4;
    BlitCentred(dc, {x, cardY}, card, SRCAND);
    result = BlitCentred(dc, {x, cardY + card.size.cy / 2 + disk.size.cy / 2 + 2}, disk, SRCAND);
  } else {
    result = BlitCentred(dc, {x, belowMemory + disk.size.cy / 2 + 6}, disk, SRCAND);
  }
  // The unit stands to the left of the column, its right edge 7 pixels plus the widest picture in
  // from the right.
  if (o.duplex) {
    const Bitmap unit(125);
    if (unit.h)
      result = BlitCentred(dc, {r.right - unit.size.cx / 2 - widest - 7, r.top + unit.size.cy / 2 + 2}, unit, SRCAND);
  }
  return result;
}

bool IsValue(const DeviceOptionFeature *list, const DeviceOptionBlock *block, const char *option, const char *value) {
  return SameName(SelectedOptionValue(list, block, option), value);
}

}  // namespace

// A feature's position in the list is also its index in block->Option, and the number stored there
// is the index of the chosen value. If OpHDD is entry 3 and Option[3] is 1, the result is the key
// of pValues[1]. The pointer leads into the caller's list and is not a copy.
const char *SelectedOptionValue(const DeviceOptionFeature *list, const DeviceOptionBlock *block, const char *option) {
  if (!list || !block) return nullptr;
  const DWORD count = std::min<DWORD>(block->OptionCount, kMaxDeviceOptions);
  for (DWORD n = 0; list[n].szKey[0] && n < kMaxDeviceOptions; ++n) {
    if (!SameName(list[n].szKey, option)) continue;
    if (n >= count || !list[n].pValues) return nullptr;
    const DWORD selected = block->Option[n];
    // Stepping up to the selected value, instead of indexing it, makes a number past the closing
    // empty key give null.
    for (DWORD v = 0; list[n].pValues[v].head.szKey[0]; ++v)
      if (v == selected) return list[n].pValues[v].head.szKey;
    return nullptr;
  }
  return nullptr;
}

// SelectedOptionValue returns null both for a missing option and for one without a valid
// selection; this tells the two apart.
bool HasOption(const DeviceOptionFeature *list, const char *option) {
  for (DWORD n = 0; list && list[n].szKey[0] && n < kMaxDeviceOptions; ++n)
    if (SameName(list[n].szKey, option)) return true;
  return false;
}

PrinterViewOptions ParseDeviceOptionView(const DeviceOptionFeature *list, const DeviceOptionBlock *block) {
  PrinterViewOptions o;
  static constexpr struct {
    const char *key;
    int megabytes;
  } kMemory[] = {{"256MB", 256}, {"512MB", 512}, {"768MB", 768}, {"1024MB", 1024}};
  const char *memory = SelectedOptionValue(list, block, "OpMemory");
  for (const auto &m : kMemory)
    if (SameName(memory, m.key)) o.memoryMB = m.megabytes;
  // This says that the model offers the option, not that a card is installed; the state below
  // tells which value is selected.
  o.memoryCard = HasOption(list, "OpMemoryCard1");
  const char *card = SelectedOptionValue(list, block, "OpMemoryCard1");
  o.memoryCardState = SameName(card, "EnaOpMemoryCard1CNG") ? 1 : SameName(card, "EnaOpMemoryCard1COK") ? 2 : 0;
  o.hardDisk = IsValue(list, block, "OpHDD", "EnaOpHDD");
  o.tray3 = IsValue(list, block, "OpInTray3", "EnaOpInTray3");
  o.tray4 = IsValue(list, block, "OpInTray4", "EnaOpInTray4");
  o.outTray1 = IsValue(list, block, "OpOutTray1", "EnaOpOutTray1");
  o.duplex = IsValue(list, block, "OpDuplex", "EnaOpDuplex");
  return o;
}

// Tray 4 is tested first and decides when tray 3 is set too. Tray 4 with the output tray and no
// duplex unit gives 516.
int PrinterBaseBitmap(const PrinterViewOptions &o) {
  if (o.tray4) {
    if (o.duplex) return o.outTray1 ? 519 : 132;
    return o.outTray1 ? 516 : 124;
  }
  if (o.tray3) return o.duplex ? 123 : o.outTray1 ? 515 : 123;
  return o.duplex ? 122 : o.outTray1 ? 514 : 122;
}

}  // namespace ddproc

using namespace ddproc;

QV_EXPORT int WINAPI DrawPrinterView(HDC dc, const RECT *rect, const void *recordBytes) {
  if (!dc || !rect || !recordBytes) return 0;
  PrinterViewRecord record;
  std::memcpy(&record, recordBytes, sizeof record);
  const PrinterViewOptions o = ParseDeviceOptionView(record.optionList, record.optionBlock);
  // The absolute values allow a rectangle with swapped edges; the final copy takes the smaller
  // edges as its corner for the same reason.
  const int width = std::abs(rect->right - rect->left), height = std::abs(rect->bottom - rect->top);
  HDC memory = CreateCompatibleDC(dc);
  // The canvas is made compatible with dc because a new memory DC holds a monochrome bitmap and
  // would yield a monochrome canvas.
  HBITMAP canvas = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
  HGDIOBJ old = canvas ? SelectObject(memory, canvas) : nullptr;
  HDC target = canvas ? memory : dc;
  // On the memory canvas the rectangle starts at its origin.
  const RECT r = canvas ? RECT{0, 0, width, height} : *rect;
  // The pictures are combined with AND, so they need a white ground to show in their own colours,
  // and a new canvas has undefined content.
  FillRect(target, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawPrinterBase(target, r, o, record);
  int result = DrawPrinterOptions(target, r, o);
  if (canvas) {
    // Onto the rectangle itself, as the direct drawing lands (not the target's origin).
    result = BitBlt(dc, std::min(rect->left, rect->right), std::min(rect->top, rect->bottom), width, height, memory,
                    0, 0, SRCCOPY);
    // The canvas is deselected first so that it can be deleted, and the DC goes last.
    SelectObject(memory, old);
    DeleteObject(canvas);
  }
  if (memory) DeleteDC(memory);
  return result;
}

namespace {

// Gives the control's rectangle in the dialog's client coordinates, as MoveWindow and the drawing
// need them, or an empty one when the control is missing.
RECT ControlRect(HWND dialog, int id) {
  RECT r{};
  HWND control = GetDlgItem(dialog, id);
  if (!control || !GetWindowRect(control, &r)) return {};
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

}  // namespace

// The logo above control 1074; kind 6 first lifts the label 1301 onto control 1007 to make room.
QV_EXPORT int WINAPI DrawLogoImage(HDC dc, HWND dialog, const RECT *, int kind) {
  const Bitmap image(500), mask(501);
  if (!dc || !image.h || !mask.h) return 0;
  if (kind == 6) {
    const RECT moving = ControlRect(dialog, 1301), below = ControlRect(dialog, 1007);
    const int height = moving.bottom - moving.top;
    // The label keeps its size and its bottom edge meets the top of control 1007: with that top at
    // 200 and a height of 14 it moves to 186.
    MoveWindow(GetDlgItem(dialog, 1301), moving.left, below.top - height, moving.right - moving.left, height, TRUE);
  }
  const RECT anchor = ControlRect(dialog, 1074);
  const int x = anchor.right - image.size.cx, y = anchor.top - image.size.cy - 8;
  // The OR turns the target white where the mask is white, and the AND then lays the image into
  // that area.
  Blit(dc, x, y, mask, SRCPAINT);
  return Blit(dc, x, y, image, SRCAND);
}

QV_EXPORT int WINAPI DrawLogoVersionTab(HDC dc, HWND, int x, int y) {
  const Bitmap image(502), mask(503);
  if (!dc || !image.h) return 0;
  // Without the mask the image is copied as an opaque rectangle, whereas DrawLogoImage draws
  // nothing when its mask is missing.
  if (!mask.h) return BlitCentred(dc, {x, y}, image, SRCCOPY);
  BlitCentred(dc, {x, y}, mask, SRCPAINT);
  return BlitCentred(dc, {x, y}, image, SRCAND);
}

// A null output asks for the count alone. No buffer size is passed in, so the caller must have
// room for every tray counted. An unsupported capability returns FALSE and leaves *count as it
// was.
QV_EXPORT BOOL WINAPI DDProc_DeviceCapabilities(const ModelInfo *info, const DeviceOptionFeature *options,
                                                const OEMDEV *, const DeviceOptionBlock *block, WORD capability,
                                                void *output, LONG *count) {
  LONG n = 0;
  switch (capability) {
    case DC_BINS:
    case DC_BINNAMES:
      for (const TrayItem *t = info ? info->pInTray : nullptr; t && t->head.szKey[0]; ++t) {
        char option[40] = "Op";
        lstrcpynA(option + 2, t->head.szKey, sizeof option - 2);
        const char *value = SelectedOptionValue(options, block, option);
        // Tray key "InTray2" becomes option "OpInTray2". A tray whose option is in the list is
        // left out unless the selected value starts with "EnaOpInTray"; a tray without such an
        // option is always counted.
        if (HasOption(options, option) && !(value && _strnicmp(value, "EnaOpInTray", 11) == 0)) continue;
        if (output && capability == DC_BINS) {
          const WORD bin = static_cast<WORD>(t->head.nValue);
          std::memcpy(static_cast<BYTE *>(output) + n * sizeof bin, &bin, sizeof bin);
        } else if (output) {
          // Names go into fixed slots of 24 characters, so the third starts at character 48.
          // Longer texts are cut to 23 characters, which keeps a terminating zero in the slot.
          WCHAR name[24] = {};
          for (int i = 0; i < 23 && t->szText[i]; ++i) name[i] = t->szText[i];
          std::memcpy(static_cast<WCHAR *>(output) + n * 24, name, sizeof name);
        }
        ++n;
      }
      break;
    case DC_DUPLEX:
      n = SameName(SelectedOptionValue(options, block, "OpDuplex"), "EnaOpDuplex") ? 1 : 0;
      break;
    case DC_STAPLE:
      // Stapling needs both the model's support and the output tray selected as installed.
      n = info && info->Staple && SameName(SelectedOptionValue(options, block, "OpOutTray1"), "EnaOpOutTray1") ? 1 : 0;
      break;
    default:
      return FALSE;
  }
  if (count) *count = n;
  return TRUE;
}
