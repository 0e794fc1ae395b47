/*
 * Takes over dialog controls by replacing their window procedure, so that a C++ object paints them
 * or filters their messages. Subclass ties object and window together through a window property;
 * Thunk finds the object again and hands the message to the virtual WindowProc, while messages
 * that Windows addresses to the parent are answered in OnReflect. On this base stand a picture
 * with header texts, drawn from a checked bitmap, a text with bold marks and word wrap, an edit
 * with a placeholder and an edit with its own background. An object has to detach before it dies,
 * which Unsubclass does. The last two functions load UTF-16 text.
 */
#include "wizard/custom_controls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "qv/paths.h"
#include "wizard/wiz_dialog.h"

namespace wiz {
namespace {

// Name of the window property that holds the Control pointer; Subclass sets it, FromHandle reads
// it and Unsubclass removes it.
constexpr WCHAR kControlProp[] = u"QvWizardControl";
// Size of the BITMAPFILEHEADER in front of the information header; the offset of the bits counts
// from its start.
constexpr size_t kFileHeader = 14;

// Reads byte by byte, so the field needs no alignment: 36 04 00 00 gives 0x436, which is 1078.
uint32_t Le32(const BYTE *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Decides what stcTextC keeps together when it wraps. Only ASCII letters, digits and the
// underscore join into words; any other character, accented letters included, is a token of its
// own and a line may break beside it.
bool IsTokenChar(char16_t c) {
  return c < 256 && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_');
}

// WM_GETFONT answers null for a control that uses the system font, hence the stock font. The
// caller doesn't own the result and must not delete it.
HFONT ControlFont(HWND window) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The messages a control that draws itself answers: true with the answer when `message` is one.
template <class PaintFn>
bool PaintMessage(HWND window, UINT message, WPARAM wparam, PaintFn paint, LRESULT *answer) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint validates the update region; without it Windows would keep sending WM_PAINT.
      HDC dc = BeginPaint(window, &ps);
      paint(dc);
      EndPaint(window, &ps);
      *answer = 0;
      return true;
    }
    // Here the caller supplies the device context in wparam, so it is neither obtained nor
    // released.
    case WM_PRINTCLIENT:
      paint(reinterpret_cast<HDC>(wparam));
      *answer = 0;
      return true;
    // Claims the background as erased. The paint functions fill the whole client area themselves,
    // and a separate erase would flicker.
    case WM_ERASEBKGND:
      *answer = 1;
      return true;
    default:
      return false;
  }
}

SIZE TextSize(HDC dc, const std::u16string &text) {
  SIZE s{0, 0};
  if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
  return s;
}

}  // namespace

// ---- Control ----

Control::~Control() { Unsubclass(); }

Control *Control::FromHandle(HWND window) {
  return window ? static_cast<Control *>(GetPropW(window, kControlProp)) : nullptr;
}

// One object serves one window: the call fails if the control doesn't exist or the object is
// already attached.
bool Control::Subclass(HWND dialog, int id) {
  HWND window = GetDlgItem(dialog, id);
  if (!window || hwnd_) return false;
  hwnd_ = window;
  // The property must be in place before the procedure is swapped, because Thunk finds the object
  // through it.
  SetPropW(window, kControlProp, this);
  old_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Thunk)));
  // Runs last, so that an override can already use hwnd_ and the old procedure.
  OnSubclassed();
  return true;
}

// Can be called repeatedly: a cleared hwnd_ makes later calls return at once. Derived destructors
// rely on this, as the base destructor calls it again.
void Control::Unsubclass() {
  if (!hwnd_) return;
  // The window may already be gone, and then only the object's own fields need clearing.
  if (IsWindow(hwnd_)) {
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
    RemovePropW(hwnd_, kControlProp);
  }
  hwnd_ = nullptr;
  old_ = nullptr;
}

bool Control::OnReflect(UINT, WPARAM, LPARAM, LRESULT *) { return false; }

LRESULT Control::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) { return Default(message, wparam, lparam); }

LRESULT Control::Default(UINT message, WPARAM wparam, LPARAM lparam) {
  // The old procedure has to go through CallWindowProcW, since the value may be a handle and not a
  // plain function address.
  return old_ ? CallWindowProcW(old_, hwnd_, message, wparam, lparam) : DefWindowProcW(hwnd_, message, wparam, lparam);
}

LRESULT CALLBACK Control::Thunk(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Control *self = FromHandle(window);
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    // Last message of the window. The old procedure is saved first because Unsubclass clears the
    // field, and it still has to see the message to free its own data.
    WNDPROC old = self->old_;
    self->Unsubclass();
    return old ? CallWindowProcW(old, window, message, wparam, lparam) : DefWindowProcW(window, message, wparam, lparam);
  }
  return self->WindowProc(message, wparam, lparam);
}

// ---- CDib ----

CDib::~CDib() { Clear(); }

// Returns to the empty state, in which Width, Height and Colors give 0. Each read starts with it,
// so a failed read leaves no earlier picture behind.
void CDib::Clear() {
  info_.clear();
  bits_.clear();
  if (palette_) DeleteObject(palette_);
  palette_ = nullptr;
}

LONG CDib::Width() const { return info_.empty() ? 0 : static_cast<LONG>(Le32(info_.data() + 4)); }

LONG CDib::Height() const {
  if (info_.empty()) return 0;
  // A negative height marks rows stored from the top down; callers get the plain row count.
  // ReadBytes refuses INT32_MIN, which could not be negated.
  const LONG h = static_cast<LONG>(Le32(info_.data() + 8));
  return h < 0 ? -h : h;
}

// Entries in the colour table. A stored count of 0 means the full table for 1, 4 or 8 bits per
// pixel, and no table for deeper pictures.
int CDib::Colors() const {
  if (info_.empty()) return 0;
  const DWORD used = Le32(info_.data() + 32);
  if (used) return static_cast<int>(used);
  switch (info_[14]) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// Accepts a whole bitmap file image, file header included, and checks each size before it copies,
// since the drawing code and MakePalette index the copies without further checks.
bool CDib::ReadBytes(const BYTE *data, size_t size) {
  Clear();
  if (!data || size < kFileHeader + sizeof(BITMAPINFOHEADER) || data[0] != 'B' || data[1] != 'M') return false;
  const size_t offset = Le32(data + 10);
  const BYTE *header = data + kFileHeader;
  const size_t header_size = Le32(header);
  // The bits start after the headers and inside the file; the header is one this class can read.
  if (header_size < sizeof(BITMAPINFOHEADER) || header_size > 124 || offset < kFileHeader + header_size ||
      offset >= size)
    return false;
  const LONG width = static_cast<LONG>(Le32(header + 4));
  const LONG height = static_cast<LONG>(Le32(header + 8));
  const WORD planes = static_cast<WORD>(header[12] | header[13] << 8);
  const WORD bpp = static_cast<WORD>(header[14] | header[15] << 8);
  const DWORD compression = Le32(header + 16);
  const DWORD used = Le32(header + 32);
  if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return false;
  // At 4 bits per pixel the table holds at most 16 entries, and a stored count of 0 stands for all
  // 16. Deeper pictures may still carry up to 256 entries.
  const size_t table_max = bpp <= 8 ? (size_t{1} << bpp) : 256;
  const size_t colors = used ? used : (bpp <= 8 ? table_max : 0);
  if (colors > 256 || (bpp <= 8 && colors > table_max)) return false;
  // With the 40-byte header the three colour masks follow as 12 separate bytes; longer headers
  // contain them.
  const size_t masks = compression == BI_BITFIELDS && header_size == sizeof(BITMAPINFOHEADER) ? 12 : 0;
  // Headers, masks and table must end before the bits. A full 8-bit table needs 14 + 40 + 1024 =
  // 1078 bytes, so the offset can't be lower than that.
  if (kFileHeader + header_size + masks + colors * 4 > offset) return false;
  // Rows are padded to four bytes: 10 pixels at 24 bits are 30 bytes and take 32.
  const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  const size_t rows = static_cast<size_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  // Dividing the available bytes avoids a product of stride and rows that could overflow.
  if (stride > (size - offset) / rows) return false;  // the bits hold every row
  // The information block has room for a whole colour table, as drawing reads one.
  info_.assign(offset - kFileHeader + 1024, 0);
  // Copies everything between the file header and the bits, so masks and colour table stay
  // directly behind the header, where GDI expects them.
  std::memcpy(info_.data(), header, offset - kFileHeader);
  bits_.assign(data + offset, data + offset + stride * rows);
  MakePalette();
  return true;
}

// Leaves the picture empty on each failure: a null or unresolved path, a file that can't be opened
// or read, a size outside 1 byte to 64 MiB, or content that ReadBytes refuses.
bool CDib::ReadFile(LPCWSTR path) {
  Clear();
  auto host = path ? qv::host_path(path) : std::nullopt;
  if (!host) return false;
  std::ifstream in(*host, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  // Pictures of the media are small; a huge file is not one.
  if (length <= 0 || length > (64 << 20)) return false;
  in.seekg(0);
  std::vector<BYTE> bytes(static_cast<size_t>(length));
  if (!in.read(reinterpret_cast<char *>(bytes.data()), length)) return false;
  return ReadBytes(bytes.data(), bytes.size());
}

// The resource has the custom type "DIB" and must hold a complete file image, since ReadBytes
// looks for the "BM" mark.
bool CDib::ReadResource(HINSTANCE module, UINT id) {
  Clear();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), u"DIB");
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const auto *data = static_cast<const BYTE *>(loaded ? LockResource(loaded) : nullptr);
  return data && ReadBytes(data, SizeofResource(module, found));
}

void CDib::MakePalette() {
  if (palette_) DeleteObject(palette_);
  palette_ = nullptr;
  const int colors = Colors();
  if (colors == 0) return;
  // LOGPALETTE already contains one entry, so the block is one entry larger than needed.
  std::vector<BYTE> block(sizeof(LOGPALETTE) + colors * sizeof(PALETTEENTRY));
  auto *pal = reinterpret_cast<LOGPALETTE *>(block.data());
  pal->palVersion = 0x300;
  pal->palNumEntries = static_cast<WORD>(colors);
  // The first field of the header is its own size, which leads to the table behind it. Table
  // entries are stored blue, green, red, so the loop swaps them into the order of PALETTEENTRY.
  const BYTE *table = info_.data() + Le32(info_.data());
  for (int i = 0; i < colors; ++i)
    pal->palPalEntry[i] = PALETTEENTRY{table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
  palette_ = CreatePalette(pal);
}

// Equal sizes are copied pixel for pixel and others are stretched. The source rectangle counts
// from the top, while GDI counts a bottom-up bitmap from its lower edge: for rows 0 to 40 of 100
// the origin becomes 100 - 40 = 60.
void CDib::Draw(HDC dc, const RECT &dst, const RECT &src) const {
  if (Empty()) return;
  HPALETTE old = palette_ ? SelectPalette(dc, palette_, TRUE) : nullptr;
  if (palette_) RealizePalette(dc);
  SetStretchBltMode(dc, COLORONCOLOR);
  const auto *bmi = reinterpret_cast<const BITMAPINFO *>(info_.data());
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  if (dw == sw && dh == sh)
    SetDIBitsToDevice(dc, dst.left, dst.top, dw, dh, src.left, Height() - src.bottom, 0, Height(), bits_.data(), bmi,
                      DIB_RGB_COLORS);
  else
    StretchDIBits(dc, dst.left, dst.top, dw, dh, src.left, Height() - src.bottom, sw, sh, bits_.data(), bmi,
                  DIB_RGB_COLORS, SRCCOPY);
  // The previous palette goes back in, because palette_ can't be deleted while a device context
  // still holds it.
  if (old) SelectPalette(dc, old, TRUE);
}

// ---- CStaticBmp ----

UINT CStaticBmp::HeaderTextMessage() {
  // Windows gives the same id to whoever registers the same string, so a sender needs only the
  // string and not this class.
  static const UINT id = RegisterWindowMessageW(u"RIZORAZAZI-SET-HEADERTEXT");
  return id;
}

CStaticBmp::CStaticBmp() { HeaderTextMessage(); }

// A file path takes precedence over the resource. The control takes on the size of the loaded
// picture at the parent's origin; if loading fails, it takes the fallback rectangle.
void CStaticBmp::OnSubclassed() {
  const bool loaded = !file_path.empty() ? dib.ReadFile(file_path.c_str())
                                         : dib.ReadResource(ResourceModule(), static_cast<UINT>(resource_id));
  if (loaded && dib.Width() > 0 && dib.Height() > 0)
    SetWindowPos(hwnd_, nullptr, 0, 0, dib.Width(), dib.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  else
    SetWindowPos(hwnd_, nullptr, fallback.left, fallback.top, fallback.right - fallback.left,
                 fallback.bottom - fallback.top, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

bool CStaticBmp::OnReflect(UINT message, WPARAM, LPARAM, LRESULT *result) {
  switch (message) {
    case WM_CTLCOLORSTATIC:
      *result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));  // the control paints itself
      return true;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED: {
      if (dib.Empty() || !dib.Palette()) {
        *result = 0;
        return true;
      }
      HDC dc = GetDC(hwnd_);
      // For WM_PALETTECHANGED the palette is selected as a background one. Realizing it in the
      // foreground there could change the system palette again and set off further messages.
      HPALETTE old = SelectPalette(dc, dib.Palette(), message == WM_PALETTECHANGED);
      const UINT changed = RealizePalette(dc);
      SelectPalette(dc, old, TRUE);
      ReleaseDC(hwnd_, dc);
      if (changed) InvalidateRect(hwnd_, nullptr, TRUE);
      *result = static_cast<LRESULT>(changed);
      return true;
    }
    default:
      return false;
  }
}

LRESULT CStaticBmp::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == HeaderTextMessage()) {
    auto *text = reinterpret_cast<const WCHAR *>(lparam);
    // Keeps at most 99 characters; a null pointer clears the text.
    std::u16string value = text ? std::u16string(text).substr(0, 99) : std::u16string();
    // 1 selects the title and 2 the step text. Other values change nothing but still get the
    // answer 1.
    if (wparam == 1) title_text = value;
    else if (wparam == 2) step_text = value;
    return 1;
  }
  LRESULT answer = 0;
  if (PaintMessage(hwnd_, message, wparam, [this](HDC dc) { Paint(dc); }, &answer)) return answer;
  return Default(message, wparam, lparam);
}

void CStaticBmp::Paint(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const DWORD layout = SetLayout(dc, mirror ? LAYOUT_RTL : 0);
  if (!dib.Empty()) {
    const int w = dib.Width(), h = dib.Height();
    // Centres the picture inside a one-pixel margin: a client width of 102 and a picture of 100
    // give left = 0 / 2 + 1 = 1.
    const int left = (client.right - 2 - w) / 2 + 1, top = (client.bottom - 2 - h) / 2 + 1;
    dib.Draw(dc, RECT{left, top, left + w, top + h}, RECT{0, 0, w, h});
  }
  PaintHeader(dc);
  SetLayout(dc, layout);
}

// Without a title nothing is drawn, not even the step text.
void CStaticBmp::PaintHeader(HDC dc) {
  if (title_text.empty()) return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, title_color);
  LOGFONTW own{};
  GetObjectW(ControlFont(hwnd_), sizeof own, &own);
  LOGFONTW title{};
  title.lfHeight = 140;
  title.lfWeight = 600;
  title.lfCharSet = 1;
  title.lfOutPrecision = 4;
  title.lfClipPrecision = 0x20;
  title.lfQuality = 4;
  title.lfPitchAndFamily = 0x24;
  lstrcpynW(title.lfFaceName, own.lfFaceName, LF_FACESIZE);
  // A point font: tenths of a point at the device's resolution.
  POINT size{0, MulDiv(title.lfHeight, GetDeviceCaps(dc, LOGPIXELSY), 720)};
  title.lfHeight = -std::abs(size.y);
  HFONT title_font = CreateFontIndirectW(&title);
  HGDIOBJ old = SelectObject(dc, title_font);
  RECT client;
  GetClientRect(hwnd_, &client);
  // The title ends at the middle of the control: with a width of 600 and a text of 120 it starts
  // at 180. A title wider than half the control starts at 0.
  const int x = std::max<int>(0, client.right / 2 - TextSize(dc, title_text).cx);
  TextOutW(dc, x, 28, title_text.c_str(), static_cast<int>(title_text.size()));
  LOGFONTW step = title;
  // A positive height means cell height, so the step font is 24 pixels high at any resolution.
  step.lfHeight = 24;
  step.lfWeight = 400;
  HFONT step_font = CreateFontIndirectW(&step);
  SelectObject(dc, step_font);
  if (!step_text.empty()) TextOutW(dc, 490, 28, step_text.c_str(), static_cast<int>(step_text.size()));
  // The original font must be selected again before the two fonts are deleted, as a selected font
  // can't be freed.
  SelectObject(dc, old);
  DeleteObject(title_font);
  DeleteObject(step_font);
}

// ---- stcTextC ----

stcTextC::~stcTextC() {
  // Detach first, so that no paint message can reach the object once its fonts are gone.
  Unsubclass();
  if (normal_) DeleteObject(normal_);
  if (bold_) DeleteObject(bold_);
}

void stcTextC::OnSubclassed() {
  // The object can be attached again after Unsubclass, so fonts from an earlier window are freed
  // here.
  if (normal_) DeleteObject(normal_);
  if (bold_) DeleteObject(bold_);
  LOGFONTW lf{};
  GetObjectW(ControlFont(hwnd_), sizeof lf, &lf);
  normal_ = CreateFontIndirectW(&lf);
  lf.lfWeight = 700;
  bold_ = CreateFontIndirectW(&lf);
  bold_height_ = std::abs(lf.lfHeight);
  // Zero tells Paint to measure the line height again for the new fonts.
  line_step_ = 0;
}

LRESULT stcTextC::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT answer = 0;
  if (PaintMessage(hwnd_, message, wparam, [this](HDC dc) { Paint(dc); }, &answer)) return answer;
  return Default(message, wparam, lparam);
}

// Draws the collected text with the font now selected, records it in runs_ and moves x_ to its
// end. It must run before the font, the colour or the line changes.
void stcTextC::Flush(HDC dc) {
  if (pending_.empty()) return;
  TextOutW(dc, x_, y_, pending_.c_str(), static_cast<int>(pending_.size()));
  runs_.push_back({x_, y_, pending_, in_bold_});
  x_ += TextSize(dc, pending_).cx;
  pending_.clear();
}

// Lays out the window text afresh on each paint. Tokens gather in pending_ until a bold mark, a
// line break or the right edge forces a Flush, so text of one style goes out in a single call.
void stcTextC::Paint(HDC dc) {
  const int length = GetWindowTextLengthW(hwnd_);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  GetWindowTextW(hwnd_, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  if (line_step_ == 0) {
    HGDIOBJ old = SelectObject(dc, bold_);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    // Line height is the font's character height plus its internal leading, for instance 13 + 3 =
    // 16. If that isn't positive, the cell height is used.
    line_step_ = bold_height_ + tm.tmInternalLeading;
    if (line_step_ <= 0) line_step_ = tm.tmHeight;
  }
  RECT client;
  GetClientRect(hwnd_, &client);
  HBRUSH back = back_color == CLR_INVALID ? GetSysColorBrush(COLOR_BTNFACE) : CreateSolidBrush(back_color);
  FillRect(dc, &client, back);
  // Only the brush created here is deleted; the system colour brush belongs to Windows.
  if (back_color != CLR_INVALID) DeleteObject(back);
  SetBkMode(dc, TRANSPARENT);
  const COLORREF normal_color = text_color == CLR_INVALID ? GetSysColor(COLOR_BTNTEXT) : text_color;
  const COLORREF strong_color = bold_color == CLR_INVALID ? GetSysColor(COLOR_BTNTEXT) : bold_color;
  HGDIOBJ old_font = SelectObject(dc, normal_);
  SetTextColor(dc, normal_color);
  x_ = y_ = 0;
  in_bold_ = false;
  pending_.clear();
  runs_.clear();
  for (size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    // "<x>": the "<" goes; "<B>" toggles bold. The look-ahead stays inside the text.
    if (c == u'<' && i + 2 < text.size() && text[i + 2] == u'>') {
      const char16_t mark = text[i + 1];
      if (mark == u'B' || mark == u'b') {
        // The collected text still belongs to the old style, so it is drawn before the toggle.
        Flush(dc);
        in_bold_ = !in_bold_;
        SelectObject(dc, in_bold_ ? bold_ : normal_);
        SetTextColor(dc, in_bold_ ? strong_color : normal_color);
        i += 3;
      } else {
        // Only the "<" is dropped for other marks: "<i>" shows as "i>".
        ++i;
      }
      continue;
    }
    if (c == u'\r' || c == u'\n') {
      Flush(dc);
      x_ = 0;
      y_ += line_step_;
      ++i;
      continue;
    }
    size_t end = i + 1;
    if (IsTokenChar(c))
      while (end < text.size() && IsTokenChar(text[end])) ++end;
    const std::u16string token = text.substr(i, end - i);
    // Measures the waiting text and the new token together. With x_ at 150, a joint width of 60
    // and a right edge of 200, the sum of 210 is too wide: the waiting text stays on this line and
    // the token opens the next one.
    if (x_ + TextSize(dc, pending_ + token).cx > client.right) {
      Flush(dc);
      x_ = 0;
      y_ += line_step_;
    }
    pending_ += token;
    i = end;
  }
  // Text after the last mark or break is still waiting and would otherwise not appear.
  Flush(dc);
  SelectObject(dc, old_font);
}

// ---- CCommentEdit ----

void CCommentEdit::SetPlaceholder(const std::u16string &text) {
  placeholder_ = text;
  ShowPlaceholder();
}

void CCommentEdit::ShowPlaceholder() {
  if (!hwnd_) return;
  // SetWindowTextW can raise EN_CHANGE before it returns. While writing_ is not zero, OnReflect
  // ignores such notifications, so the object's own writes don't count as user input.
  ++writing_;
  SetWindowTextW(hwnd_, placeholder_.c_str());
  --writing_;
}

void CCommentEdit::OnSubclassed() { ShowPlaceholder(); }

// Tracks whether the user has entered anything. empty_ stays set while the placeholder is shown,
// and text equal to the placeholder counts as no input.
bool CCommentEdit::OnReflect(UINT message, WPARAM wparam, LPARAM, LRESULT *) {
  if (message != WM_COMMAND || writing_) return false;
  switch (HIWORD(wparam)) {
    case EN_CHANGE: {
      const int length = GetWindowTextLengthW(hwnd_);
      std::u16string text(static_cast<size_t>(length) + 1, u'\0');
      GetWindowTextW(hwnd_, text.data(), length + 1);
      text.resize(static_cast<size_t>(length));
      if (!text.empty() && text != placeholder_) {
        empty_ = 0;
      } else if (!empty_) {
        empty_ = 1;
        // While the user is in the field it stays blank; the placeholder returns when the focus
        // leaves.
        if (!focused_) ShowPlaceholder();
      }
      return false;  // the parent hears of the change too
    }
    case EN_SETFOCUS:
      focused_ = true;
      // Takes the placeholder away so that typing starts in a blank field; real input is left
      // alone.
      if (empty_) {
        ++writing_;
        SetWindowTextW(hwnd_, u"");
        --writing_;
      }
      return false;
    case EN_KILLFOCUS:
      focused_ = false;
      if (empty_) ShowPlaceholder();
      return false;
    default:
      return false;
  }
}

// ---- CWhiteEdit ----

CWhiteEdit::CWhiteEdit() : color_(GetSysColor(COLOR_WINDOW)), brush_(CreateSolidBrush(color_)) {}

CWhiteEdit::~CWhiteEdit() {
  // The brush is handed out as the background in OnReflect, so the control is detached before it
  // is deleted.
  Unsubclass();
  DeleteObject(brush_);
}

bool CWhiteEdit::OnReflect(UINT message, WPARAM wparam, LPARAM, LRESULT *result) {
  // A read-only or disabled edit asks with WM_CTLCOLORSTATIC, so both messages get the same
  // colour.
  if (message != WM_CTLCOLOREDIT && message != WM_CTLCOLORSTATIC) return false;
  SetBkColor(reinterpret_cast<HDC>(wparam), color_);
  *result = reinterpret_cast<LRESULT>(brush_);
  return true;
}

LRESULT CWhiteEdit::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // Swallows requests that would select text, such as the 0 and -1 a dialog sends to select
  // everything when the field gets the focus. Equal values only move the caret and pass through.
  if (message == EM_SETSEL && static_cast<int>(wparam) != static_cast<int>(lparam)) return 1;
  return Default(message, wparam, lparam);
}

// ---- texts ----

std::u16string Utf16TextOfBytes(const BYTE *data, size_t size) {
  // Reads little-endian pairs, so an odd last byte is dropped. A leading byte order mark is
  // removed: FF FE 41 00 gives "A".
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  return text;
}

// On false, *text keeps its old value: the path didn't resolve, the file didn't open, or its
// length was unknown or above kMaxShownText.
bool LoadUtf16TextFile(const std::u16string &path, std::u16string *text) {
  auto host = qv::host_path(path);
  if (!host) return false;
  std::ifstream in(*host, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length < 0 || static_cast<size_t>(length) > kMaxShownText) return false;
  in.seekg(0);
  std::vector<BYTE> bytes(static_cast<size_t>(length));
  if (length && !in.read(reinterpret_cast<char *>(bytes.data()), length)) {
    *text = u"";
    return true;  // it opened: the box shows nothing
  }
  *text = Utf16TextOfBytes(bytes.data(), bytes.size());
  return true;
}

}  // namespace wiz
