// The paper label at the top of the paper view: the document's paper, an arrow, the printed paper, and the copies;
// with the services behind it (paper names, side sizes, fixed-point numbers, the ellipsis fit).
#include <cstdio>
#include <cstring>
#include <string>

#include "custom_paper_lists.h"
#include "layout_geometry.h"
#include "paper_codes.h"
#include "preview_internal.h"

using qv::stores::PaperListRow;

namespace {

// Once a function is set, it answers for both sides and the sheet state's lists are not consulted,
// even if it returns null.
SheetPaperListFn g_paperLists = nullptr;

// The sheet's paper list of the side: the set function's, else the lists the sheet's first page built.
const PaperListRow *SheetList(const SheetContext *ctx, int side, int *count) {
  *count = 0;
  if (g_paperLists) return g_paperLists(ctx, side, count);
  const SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  if (!ui || !ui->bPaperTablesBuilt) return nullptr;
  const void *rows = side ? ui->outCustomPaperList : ui->customPaperList;
  const LONG n = side ? ui->nOutCustomPapers : ui->nCustomPapers;
  // The count was zeroed on entry, so a null return from here leaves the caller with a count of 0.
  if (!rows || n <= 0) return nullptr;
  *count = int(n);
  return static_cast<const PaperListRow *>(rows);
}

// Returns a pointer into the list itself, so it lasts no longer than the list does. If a code
// occurs twice, the earlier row wins.
const PaperListRow *FindListRow(const SheetContext *ctx, int side, LONG code) {
  int count = 0;
  const PaperListRow *rows = SheetList(ctx, side, &count);
  for (int i = 0; rows && i < count; ++i)
    if (rows[i].value == code) return &rows[i];
  return nullptr;
}

bool ListBuilt(const SheetContext *ctx, int side) {
  int count = 0;
  return SheetList(ctx, side, &count) && count > 0;
}

std::u16string Fixed(LONG v, LONG d) {
  WCHAR t[64];
  FormatFixedPoint(v, d, t);
  return t;
}

// The display (or label) name of the code's row of a model paper list, searched up to the first row without
// that name.
template <typename Row>
void CopyListName(const Row *rows, LONG code, bool display, WCHAR *text260) {
  for (const Row *p = rows; p; ++p) {
    const WCHAR *name = display ? p->szText : p->szText2;
    // The empty name is the one end mark, as no row count is passed: the list must close with such
    // a row or the loop runs past it. With no match, the caller's text stays as it was.
    if (!name[0]) return;
    if (p->head.nValue == code) {
      lstrcpynW(text260, name, 260);
      return;
    }
  }
}

}  // namespace

void SetSheetPaperLists(SheetPaperListFn fn) { g_paperLists = fn; }

// Prints the quotient, then the remainder as decimals without trailing zeros: 2105 by 10 gives
// 210.5, and 2100 by 10 gives 210. The remainder reads as a decimal fraction when the divisor is a
// power of ten. The caller's buffer must hold 64 characters.
void FormatFixedPoint(LONG value, LONG divisor, WCHAR *text64) {
  if (!text64) return;
  char out[64];
  if (divisor == 0) divisor = 1;
  int n = std::snprintf(out, sizeof out, "%d", static_cast<int>(value / divisor));
  if (divisor >= 2) {
    int digits = 0;
    // Counting from divisor - 1 gives 100 two digits (99) rather than three.
    for (LONG d = divisor - 1; d > 0; d /= 10) ++digits;
    LONG fraction = value % divisor;
    if (fraction < 0) fraction = -fraction;
    // The fraction with as many digits as the divisor needs (at most 10 for a 32-bit divisor).
    std::string f = std::to_string(fraction);
    // Restores the leading zeros lost by to_string: 8005 by 1000 leaves 5, which must print as
    // 8.005 and not 8.5.
    if (static_cast<int>(f.size()) < digits) f.insert(0, digits - f.size(), '0');
    while (!f.empty() && f.back() == '0') f.pop_back();
    if (!f.empty() && n > 0 && n < 62) std::snprintf(out + n, sizeof out - n, ".%s", f.c_str());
  }
  int i = 0;
  for (; out[i] && i < 63; ++i) text64[i] = static_cast<WCHAR>(out[i]);
  text64[i] = 0;
}

// Cuts the text in place. The caller passes the measured width of the count characters; the
// average width gives a first guess, and the loop then drops characters until the rest fits beside
// the dots. With 20 characters in 200 pixels, 115 available and dots of 15, the room is 100 and
// the guess is 10.
void FitTextWithEllipsis(HDC dc, WCHAR *text, int count, int width, int available) {
  if (!text) return;
  static const WCHAR kDots[] = u"...";
  SIZE dots{};
  GetTextExtentPoint32W(dc, kDots, 3, &dots);
  const int room = available - dots.cx;
  // An empty text has no width per character to guess from: it becomes the ellipsis alone.
  int guess = 0;
  if (count > 0 && width > 0 && room > 0) {
    // Widths are taken in hundredths of a pixel, so the integer division keeps part of the
    // fraction.
    const int perChar = width * 100 / count;
    guess = perChar > 0 ? room * 100 / perChar : 0;
  }
  // The result is never longer than the text was, so it stays inside the caller's buffer: at least three
  // characters make room for the ellipsis.
  if (guess > count - 3) guess = count - 3 > 0 ? count - 3 : 0;
  int fit = guess;
  for (int tries = 0; fit > 0 && tries < guess; ++tries, --fit) {
    SIZE s{};
    GetTextExtentPoint32W(dc, text, fit, &s);
    if (s.cx <= room) break;
  }
  if (fit < 0) fit = 0;
  text[fit] = 0;
  lstrcatW(text, kDots);
}

// Kinds 0 and 1 pick the display and label names of the document's papers, 2 and 3 those of the
// output papers. A held code ignores the kind and is looked up in the side 0 list. An unknown code
// gives an empty text.
void GetPaperSizeText(LONG code, const SheetContext *ctx, WCHAR *text260, int kind, BYTE *inches) {
  if (!text260) return;
  text260[0] = 0;
  BYTE unit = 0;
  if (IsHeldPaperCode(code)) {
    if (const PaperListRow *row = FindListRow(ctx, 0, code)) {
      lstrcpynW(text260, row->name, 260);
      unit = row->in_inches ? 1 : 0;
    }
  } else {
    const OEMDEV *work = GetWorkOEMDev(ctx);
    if (work) unit = kind <= 1 ? work->byUnitInUserDefPaper : work->byUnitOutUserDefPaper;
    const ModelInfo *m = preview::Model();
    if (m && kind <= 1) CopyListName(m->pPaperSize, code, kind == 0, text260);
    if (m && (kind == 2 || kind == 3)) CopyListName(m->pOutPaperSize, code, kind == 2, text260);
  }
  if (inches) *inches = unit;
}

BOOL GetSidePaperSize(const SheetContext *ctx, const OEMDEV *block, LONG code, int side, SIZE *size, RECT *margins,
                      SIZE *fine) {
  // Until the side's list is built, every code fails here and the outputs stay untouched, so
  // callers should set them beforehand.
  if (!ListBuilt(ctx, side) || !block) return FALSE;
  const ModelInfo *m = preview::Model();
  if (margins && m) *margins = {m->anUserPaperMargin[0], m->anUserPaperMargin[1], m->anUserPaperMargin[2],
                                m->anUserPaperMargin[3]};
  if (IsHeldPaperCode(code)) {
    // A held code with no row still returns TRUE, with size and fine left as the caller set them.
    if (const PaperListRow *row = FindListRow(ctx, side, code)) {
      if (size) *size = {static_cast<LONG>(row->width), static_cast<LONG>(row->length)};
      if (fine) *fine = {static_cast<LONG>(row->width_um), static_cast<LONG>(row->length_um)};
    }
    return TRUE;
  }
  if (code != kUserDefinedPaper) {
    const PaperSizeItem *row = FindPaperEntry(m, code);
    if (!row) return FALSE;
    if (size) *size = {row->nWidth, row->nLength};
    if (margins) *margins = {row->anMargin[0], row->anMargin[1], row->anMargin[2], row->anMargin[3]};
    return TRUE;
  }
  const OEMDevSize16 mm = side ? block->sizOutUserDefPaperMM : block->sizInUserDefPaperMM;
  const OEMDevSize32 in = side ? block->sizOutUserDefPaperIN : block->sizInUserDefPaperIN;
  if (size) *size = {mm.cx, mm.cy};
  if (fine) {
    LONG fx = (in.cx * 254 + 5) / 10, fy = (in.cy * 254 + 5) / 10;
    // The inch value is kept if it rounds to the stored millimetre value, else the millimetre
    // value wins. For 2159 tenths of a millimetre, 8500 converts to 215900 and is kept; 850
    // converts to 21590, does not match, and is replaced by 215900.
    if ((fx + 50) / 100 != mm.cx) fx = mm.cx * 100;
    if ((fy + 50) / 100 != mm.cy) fy = mm.cy * 100;
    *fine = {fx, fy};
  }
  return TRUE;
}

BOOL GetMappedOutPaperSize(const ModelInfo *model, const OEMDEV *block, SIZE *size) {
  if (!block || !size) return FALSE;
  const OEMDEV &b = *block;
  const LONG resolved = ResolveOutPaperSize(model, b.nPaperSize, b.nOutPaperSize);
  // A doubled sheet takes the length as its width and twice the width as its length: 2100 x 2970
  // becomes 2970 x 4200.
  const bool doubled = b.nOutPaperSize == kOutDoubleSize;
  SIZE s{};
  if (resolved == kUserDefinedPaper) {
    // When the output code merely resolves to the user-defined paper, the size comes from the
    // document's side.
    const OEMDevSize16 mm = b.nOutPaperSize == kUserDefinedPaper ? b.sizOutUserDefPaperMM : b.sizInUserDefPaperMM;
    s = {mm.cx, mm.cy};
  } else if (IsHeldPaperCode(resolved)) {
    const OEMDevSize16 mm = resolved == b.nOutPaperSize ? b.sizOutPaper : b.sizServerPaper;
    s = {mm.cx, mm.cy};
  } else {
    // The doubled size is built from the document's paper: the mapped paper's own size doubled again would be
    // twice too large.
    const PaperSizeItem *row = FindPaperEntry(model, doubled ? LONG(b.nPaperSize) : resolved);
    if (!row) return FALSE;
    s = {row->nWidth, row->nLength};
  }
  *size = doubled ? SIZE{s.cy, 2 * s.cx} : s;
  return TRUE;
}

// Turns tenths of a millimetre into hundredths of an inch, or thousandths when mfp is set, rounded
// to nearest: 2159 gives 850. At a server paper's limits it rounds inwards: a minimum of 900 gives
// 355, not 354, and a maximum of 3200 gives 1259, not 1260, so the shown figure stays within the
// range.
LONG HeldPaperInches(LONG v, LONG fine, bool server, LONG minimum, LONG maximum, bool mfp) {
  const LONG k = mfp ? 1000 : 100;
  if (server) {
    // A fine value of 0 means none is known. Otherwise it is in micrometres, hence the limit times
    // 100.
    const bool atMin = v == minimum || (fine && minimum * 100 >= fine);
    const bool atMax = v == maximum || (fine && maximum * 100 <= fine);
    if (atMin) return (v * k + 253) / 254;
    if (atMax) return v * k / 254;
  }
  if (mfp && fine) return (fine * 10 + 127) / 254;
  return (v * k + 127) / 254;
}

namespace {

// One line: the paper's name and, for held and user-defined papers, its dimensions.
std::u16string PaperLine(const SheetContext *ctx, const OEMDEV &b, LONG code, int kind, int side, SIZE size,
                         SIZE fine) {
  WCHAR name[260];
  BYTE inches = 0;
  GetPaperSizeText(code, ctx, name, kind, &inches);
  if (!name[0] && code == kUserDefinedPaper && kind == 3) GetPaperSizeText(code, ctx, name, 1, &inches);
  std::u16string line = name;
  if (code != kUserDefinedPaper && !IsHeldPaperCode(code)) return line;
  const ModelInfo *m = preview::Model();
  const bool mfp = m && m->bMfpFigure;
  if (!inches) return line + u" (" + Fixed(size.cx, 10) + u"x" + Fixed(size.cy, 10) + u"mm)";
  LONG w, h;
  if (code == kUserDefinedPaper) {
    // These are printed without conversion, so they must already be in the unit that the divisor d
    // below expects.
    const OEMDevSize32 in = side ? b.sizOutUserDefPaperIN : b.sizInUserDefPaperIN;
    w = in.cx;
    h = in.cy;
  } else {
    const bool server = code >= 512 && code <= 522;
    w = HeldPaperInches(size.cx, fine.cx, server, m ? m->nUserPaperMinWidth : 0, m ? m->nUserPaperMaxWidth : 0, mfp);
    h = HeldPaperInches(size.cy, fine.cy, server, m ? m->nUserPaperMinLength : 0, m ? m->nUserPaperMaxLength : 0, mfp);
  }
  // Must match the factor k in HeldPaperInches.
  const LONG d = mfp ? 1000 : 100;
  return line + u" (" + Fixed(w, d) + u"x" + Fixed(h, d) + u"\")";
}

void DrawLine(HDC dc, const RECT &inner, int x, int y, std::u16string text) {
  // The four spare characters hold the ellipsis and its terminator when the text is shorter than
  // the three dots.
  std::u16string buffer = text + std::u16string(4, u'\0');
  SIZE s{};
  GetTextExtentPoint32W(dc, buffer.c_str(), static_cast<int>(text.size()), &s);
  if (s.cx >= inner.right - 2 * x)
    FitTextWithEllipsis(dc, buffer.data(), static_cast<int>(text.size()), s.cx, inner.right - 2 * x);
  // The length is measured again because the fit may have shortened the text.
  ExtTextOutW(dc, x, y, ETO_CLIPPED, &inner, buffer.c_str(), lstrlenW(buffer.c_str()), nullptr);
}

}  // namespace

void FormatPaperLabel(HDC dc, const RECT *innerIn, const SheetContext *ctx, const LOGFONTW *lf, BOOL snapshot) {
  if (!dc || !innerIn || !ctx || !lf) return;
  const OEMDEV *block = snapshot ? GetSnapshotOEMDev(ctx) : GetWorkOEMDev(ctx);
  if (!block) return;
  const OEMDEV &b = *block;
  const RECT inner = *innerIn;
  // Zeroed because the results of the size calls below are not checked.
  SIZE inSize{}, inFine{}, outSize{}, outFine{};
  RECT margins{};
  GetSidePaperSize(ctx, &b, b.nPaperSize, 0, &inSize, &margins, &inFine);
  const bool same = b.nOutPaperSize == kOutSameAsPaper || b.nOutPaperSize == kOutSameAsPaper2;
  LONG outCode = b.nOutPaperSize;
  if (same) {
    outSize = inSize;
    outFine = inFine;
  } else if (outCode == kOutDoubleSize) {
    outCode = ResolveOutPaperSize(preview::Model(), b.nPaperSize, b.nOutPaperSize);
    // This call gives no fine size, so outFine stays zero and HeldPaperInches works from the
    // tenths of a millimetre.
    GetMappedOutPaperSize(preview::Model(), &b, &outSize);
  } else {
    GetSidePaperSize(ctx, &b, outCode, 1, &outSize, &margins, &outFine);
  }
  HFONT font = CreateFontIndirectW(lf);
  if (!font) return;
  SaveDC(dc);
  SelectObject(dc, font);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  const int x = inner.left + 2, y = inner.top + 2;
  const std::u16string first = PaperLine(ctx, b, b.nPaperSize, 1, 0, inSize, inFine);
  DrawLine(dc, inner, x, y, first);
  SIZE X{};
  GetTextExtentPoint32W(dc, u"X", 1, &X);
  const int lineBottom = y + X.cy;
  // The arrow: a white triangle pointing down in a square of the "X" height, a quarter in from each side.
  RECT sq{x + X.cx / 4, lineBottom, x + X.cx / 4 + X.cy, lineBottom + X.cy};
  // An "X" height of 12 leaves a triangle 6 pixels wide and high.
  InflateRect(&sq, -X.cy / 4, -X.cy / 4);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  const POINT arrow[3] = {{sq.left, sq.top}, {(sq.left + sq.right) / 2, sq.bottom}, {sq.right, sq.top}};
  Polygon(dc, arrow, 3);
  const std::u16string second = same ? first : PaperLine(ctx, b, outCode, 3, 1, outSize, outFine);
  // The two quarter terms cancel, so the line starts right under the arrow's square.
  DrawLine(dc, inner, x, lineBottom + X.cy - X.cy / 4 + X.cy / 4, second);
  WCHAR copies[16];
  const std::string c = "x" + std::to_string(b.nCopies);
  int n = 0;
  for (; n < static_cast<int>(c.size()) && n < 15; ++n) copies[n] = static_cast<WCHAR>(c[n]);
  copies[n] = 0;
  SIZE cs{};
  GetTextExtentPoint32W(dc, copies, n, &cs);
  ExtTextOutW(dc, inner.right - 2 - cs.cx, inner.bottom - 2 - cs.cy, 0, nullptr, copies, n, nullptr);
  // Restoring first takes the pen, brush and font out of the DC; GDI objects must not be deleted
  // while selected.
  RestoreDC(dc, -1);
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(font);
}

namespace preview {

void DrawPaperLabelLayer(HDC dc, HDC target, const RECT &inner, const SheetContext *ctx, BOOL snapshot) {
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // The resolution comes from the target, since dc may be a memory bitmap. Nine points at 96 dots
  // per inch give -12, the minus sign asking for character height.
  lf.lfHeight = -MulDiv(9, GetDeviceCaps(target, LOGPIXELSY), 72);
  lf.lfWidth = 0;
  lf.lfWeight = FW_BOLD;
  FormatPaperLabel(dc, &inner, ctx, &lf, snapshot);
}

}  // namespace preview
