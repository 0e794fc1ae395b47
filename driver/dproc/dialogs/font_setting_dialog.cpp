/*
 * Runs the sheet where the user picks the font download mode, switches printer font substitution
 * and pairs TrueType faces with printer fonts. Fill reads the work OEMDEV block into the controls,
 * Command handles changes, and Accept writes the result back on OK; SettingDialogProc gets them
 * through Description. While the dialog is open the pairs live in the face list: an item's data is
 * a 1-based slot in g_fonts, 0 meaning no printer font. So g_fonts must be loaded before the list
 * and combo are filled. Under the plug-in host the table is removed, and the two remaining
 * settings also go to host items.
 */
#include "font_setting_dialog.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "dialog_functions.h"
#include "host_named_items.h"
#include "option_rows.h"
#include "setting_dialog.h"
#include "sibling_path.h"
#include "model_generation.h"
#include "xlfont_library.h"

namespace {

constexpr int kDownload = 1491, kSubstitute = 1492, kTableGroup = 1493, kFontHead = 1495, kFaces = 1496,
              kFaceEdit = 1499, kFontCombo = 1283, kSeparator = 1069;
constexpr int kTableControls[] = {1493, 1494, 1495, 1496, 1497, 1498, 1500, 1499};
constexpr BYTE kTrueTypeItem = 8;  // the host's TrueType option
constexpr ULONG_PTR kDownloadItemName = 459;  // the string naming the host's download-mode item

constexpr OptionRowSpec kDownloads[] = {{"FontDownloadAuto", 0, u"Auto"},
                                        {"OutlineDownload", 1, u"Download as Outline"},
                                        {"BitmapDownload", 2, u"Download as Bitmap"},
                                        {"NativeTTDownload", 3, u"Download as TrueType"}};
OptionItem g_downloads[std::size(kDownloads) + 1];
constexpr OptionRowSpec kNotUse[] = {{"PrinterFontNotUse", 0, u"<Not use>"}};
OptionItem g_notUse[2];

// The printer fonts of the font data library: outlives the dialog, refilled at every start; a slot with an
// empty name ends the used part.
struct PrinterFontSlot {
  WCHAR name[32];
  BYTE number;
};
PrinterFontSlot g_fonts[50];
LRESULT g_reselect = 0;  // the list index Fill selects (Default keeps the selected place)

void Load() {
  static std::once_flag once;
  std::call_once(once, [] {
    BuildOptionRows(g_downloads, kDownloads, std::size(kDownloads));
    BuildOptionRows(g_notUse, kNotUse, 1);
    LoadOptionRowTexts({{"FontDownload", g_downloads}, {"Dlg_FontSetting", g_notUse}});
  });
}

void LoadPrinterFonts() {
  // The 2012 library has no font data library: its printer-font table stays empty.
  if (LibraryGeneration() == ModelGeneration::k2012) return;
  XLFontLibrary library(LinkedModule());
  std::vector<XLFontEntry> fonts;
  // The old table is cleared only after the new fonts have been read, so a library that cannot be
  // bound or read leaves the earlier table in place.
  if (!library.bound() || !library.ReadFonts(kXLFontsFromMetrics, &fonts)) return;
  std::memset(g_fonts, 0, sizeof g_fonts);
  for (size_t i = 0; i < fonts.size() && i < std::size(g_fonts); ++i) {
    // Copies the whole field, then forces the last character to zero: a name that fills all 32
    // characters is cut to 31, and later code can treat it as terminated.
    std::memcpy(g_fonts[i].name, fonts[i].szName, sizeof g_fonts[i].name);
    g_fonts[i].name[31] = 0;
    // Only the low byte of the resource id is kept, the size of a bySubPrnFontIndex entry: 0x0123
    // becomes 0x23.
    g_fonts[i].number = BYTE(fonts[i].nResourceId & 0xFF);
  }
}

// Slot 1 is g_fonts[0] and slot 50 is g_fonts[49]; 0, a negative value or 51 gives an empty name.
std::u16string SlotName(LRESULT slot) {
  if (slot <= 0 || slot > LRESULT(std::size(g_fonts))) return {};
  return g_fonts[slot - 1].name;
}

// Converts in two passes, the first only measuring. The length is passed explicitly, so the result
// counts no terminator; an empty text returns early because WideCharToMultiByte fails for a length
// of zero.
std::string Ansi(std::u16string_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text.data()), int(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(size_t(std::max(n, 0)), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text.data()), int(text.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

// An entry that uses all 32 bytes has no terminator, so the search for one stops at the entry's
// end.
std::string EntryText(const CHAR (&entry)[32]) { return std::string(entry, strnlen(entry, sizeof entry)); }

// False under the plug-in host, whose sheet has no face table; Fill, ShowAll and Accept then leave
// the face list alone.
bool UiDriverHost(const SheetContext *ctx) { return !IsPluginHost(ctx); }

// The slot (1-based) of the first printer font of that ANSI name; 0 for none.
LRESULT SlotOfAnsiName(const std::string &name) {
  for (size_t i = 0; i < std::size(g_fonts) && g_fonts[i].name[0]; ++i)
    if (Ansi(g_fonts[i].name) == name) return LRESULT(i + 1);
  return 0;
}

// Lists the display's faces and gives each the slot of its printer font. The first pair with the
// face's ANSI name decides; if its printer font is not in g_fonts, the slot is 0 and the face
// shows as not replaced.
void FillFaces(HWND dialog, const OEMDEV &b) {
  HWND list = GetDlgItem(dialog, kFaces);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  WORD count;
  // Copied by bytes, so the field needs no alignment, then capped: a stored count of 40 would read
  // beyond the 27 pairs.
  std::memcpy(&count, &b.SubFontEntryNum, sizeof count);
  count = std::min<WORD>(count, kFontPairsMax);
  for (const PageFaceName &face : ListDisplayFaces(dialog)) {
    // The item data below must use the returned index, since a sorted list box may place the item
    // anywhere.
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face.font.lfFaceName));
    if (at < 0) continue;
    LRESULT slot = 0;
    const std::string ansi = Ansi(face.font.lfFaceName);
    for (WORD i = 0; i < count; ++i)
      if (EntryText(b.SubTTFontName[i]) == ansi) {
        slot = SlotOfAnsiName(EntryText(b.SubPrnFontName[i]));
        break;
      }
    SendMessageW(list, LB_SETITEMDATA, WPARAM(at), slot);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

void FillFontCombo(HWND dialog) {
  HWND combo = GetDlgItem(dialog, kFontCombo);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < std::size(g_fonts) && g_fonts[i].name[0]; ++i) {
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_fonts[i].name));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(i + 1));
  }
  // Added by index because CB_INSERTSTRING ignores a sort style: the not-use row stays at place 0,
  // and its data 0 is the same "no slot" value the face list uses.
  SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(g_notUse[0].szText));
  SendMessageW(combo, CB_SETITEMDATA, 0, 0);
}

LRESULT SelectedFace(HWND dialog) { return SendDlgItemMessageW(dialog, kFaces, LB_GETCURSEL, 0, 0); }
LRESULT FaceSlot(HWND dialog, LRESULT index) {
  const LRESULT data = SendDlgItemMessageW(dialog, kFaces, LB_GETITEMDATA, WPARAM(index), 0);
  return data == LB_ERR ? 0 : data;
}
std::u16string FaceName(HWND dialog, LRESULT index) {
  WCHAR text[LF_FACESIZE + 1] = {};
  // LB_GETTEXT takes no buffer size, so a text over 32 characters is refused before the copy. A
  // bad index reports LB_ERR, passes this test and leaves the buffer zeroed, which gives an empty
  // name.
  if (SendDlgItemMessageW(dialog, kFaces, LB_GETTEXTLEN, WPARAM(index), 0) > LF_FACESIZE) return {};
  SendDlgItemMessageW(dialog, kFaces, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
  return text;
}

void UpdateEnableState(HWND dialog, const SheetContext *ctx) {
  const LRESULT n = SendDlgItemMessageW(dialog, kFaces, LB_GETCOUNT, 0, 0);
  int used = 0;
  for (LRESULT i = 0; i < n; ++i) used += FaceSlot(dialog, i) != 0;
  const LRESULT selected = SelectedFace(dialog);
  // Keeps a 28th pair from being made: with 27 in use the combo is enabled only for a face that
  // already has a printer font. Setting that face to the not-use row brings the count to 26 and
  // opens the combo to the others again.
  EnableShownControl(dialog, kFontCombo, used < kFontPairsMax || (selected >= 0 && FaceSlot(dialog, selected)));
  // Must follow the line above, so that a read-only sheet overrides it. The face list, 1496, is
  // not among the ids and is left as it is.
  if (!IsSettingsEditable(ctx))
    for (int id : {1490, 1491, 1492, 1493, 1494, 1495, 1497, 1498, 1499, 1500, 1283, 1032})
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
}

// Finds the face's printer font in the combo by its text, since the places in the combo need not
// follow the slot numbers. With no face, no slot or no match, place 0, the not-use row, is
// selected.
void ShowSelectedFace(HWND dialog) {
  const LRESULT face = SelectedFace(dialog);
  SetDlgItemTextW(dialog, kFaceEdit, reinterpret_cast<LPCWSTR>(face >= 0 ? FaceName(dialog, face).c_str() : u""));
  HWND combo = GetDlgItem(dialog, kFontCombo);
  const std::u16string name = face >= 0 ? SlotName(FaceSlot(dialog, face)) : std::u16string();
  LRESULT pick = 0;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  if (!name.empty())
    for (LRESULT k = 0; k < n; ++k) {
      // Visits each place once; with five items the order is 2, 3, 4, 0, 1.
      const LRESULT i = (k + 2) % n;  // after the second item, round to the start
      WCHAR text[64] = {};
      if (SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0) >= 64) continue;
      SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      if (name == text) {
        pick = i;
        break;
      }
    }
  SendMessageW(combo, CB_SETCURSEL, WPARAM(pick), 0);
}

void ShowAll(HWND dialog, const SheetContext *ctx, const OEMDEV &b) {
  SelectOptionValue(dialog, kDownload, b.nFontDownLoad);
  // The box is the reverse of the stored value: checked stands for 0, cleared for anything else.
  // Command and Accept store 0 or 1 by the same rule.
  CheckDlgButton(dialog, kSubstitute, b.nTTFont == 0 ? BST_CHECKED : BST_UNCHECKED);
  if (UiDriverHost(ctx)) {
    ShowSelectedFace(dialog);
    UpdateEnableState(dialog, ctx);
  }
}

// The sheet without the table: the buttons move up to the table's place and the dialog shrinks with them.
void DropTable(HWND dialog) {
  RECT line{}, group{};
  GetWindowRect(GetDlgItem(dialog, kSeparator), &line);
  GetWindowRect(GetDlgItem(dialog, kTableGroup), &group);
  // Negative when the table lies above the separator: a group top at 150 and a separator at 400
  // give -250, which lifts the controls by 250 pixels and takes as much from the dialog's height.
  const int d = group.top - line.top;
  for (int id : {kSeparator, IDOK, IDCANCEL, 1032, 9}) {
    HWND c = GetDlgItem(dialog, id);
    RECT r{};
    GetWindowRect(c, &r);
    POINT p{r.left, r.top};
    ScreenToClient(dialog, &p);
    SetWindowPos(c, nullptr, p.x, p.y + d, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
  }
  RECT frame{};
  GetWindowRect(dialog, &frame);
  SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + d,
               SWP_NOMOVE | SWP_NOZORDER);
  for (int id : kTableControls) {
    ShowDlgItem(dialog, id, FALSE);
    EnableWindow(GetDlgItem(dialog, id), FALSE);
  }
}

void Fill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  Load();
  const bool ui = UiDriverHost(ctx);
  // DropTable moves controls by a relative distance, so a second run would shift them again.
  // Hiding the group clears its visible bit, which stops that when the dialog is refilled. The bit
  // can be read even while the dialog itself is not yet shown.
  if (!ui && (GetWindowLongW(GetDlgItem(dialog, kTableGroup), GWL_STYLE) & WS_VISIBLE)) DropTable(dialog);
  LoadPrinterFonts();
  // The UI driver's sheet offers only the outline and bitmap downloads.
  bool (*uiRows)(const OptionItem &) = [](const OptionItem &r) { return r.head.nValue == 1 || r.head.nValue == 2; };
  FillOptionCombo(dialog, kDownload, g_downloads, ui ? uiRows : nullptr);
  if (ui) {
    FillFaces(dialog, *b);
    FillFontCombo(dialog);
    const LRESULT n = SendDlgItemMessageW(dialog, kFaces, LB_GETCOUNT, 0, 0);
    // A kept place beyond the new list falls back to the first face. It is cleared below, so the
    // next opening starts at the top.
    SendDlgItemMessageW(dialog, kFaces, LB_SETCURSEL, WPARAM(g_reselect < n ? g_reselect : 0), 0);
  }
  g_reselect = 0;
  ShowAll(dialog, ctx, *b);
}

// Returns TRUE for its own ids, even for notifications it ignores, 0 without a work block, and -1
// for other ids.
INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  switch (id) {
    case kFaces:
      if (code != LBN_SELCHANGE || !UiDriverHost(ctx)) return TRUE;
      ShowSelectedFace(dialog);
      UpdateEnableState(dialog, ctx);
      return TRUE;
    case kFontCombo: {
      if (code != CBN_SELENDOK) return TRUE;
      const LRESULT face = SelectedFace(dialog);
      const LRESULT font = SendDlgItemMessageW(dialog, kFontCombo, CB_GETCURSEL, 0, 0);
      if (face < 0 || font < 0) return TRUE;
      const LRESULT slot = SendDlgItemMessageW(dialog, kFontCombo, CB_GETITEMDATA, WPARAM(font), 0);
      SendDlgItemMessageW(dialog, kFaces, LB_SETITEMDATA, WPARAM(face), slot == CB_ERR ? 0 : slot);
      // The choice so far exists only as the face's item data, and changing that repaints nothing,
      // so the list is redrawn to show the new font name. The block's table waits for Accept.
      InvalidateRect(GetDlgItem(dialog, kFaces), nullptr, TRUE);
      UpdateEnableState(dialog, ctx);
      return TRUE;
    }
    case kDownload: {
      if (code != CBN_SELENDOK) return TRUE;
      const OptionItem *row = SelectedOptionRow(dialog, id);
      if (!row) {
        FocusDialogControl(dialog, id);
        return TRUE;
      }
      if (!UiDriverHost(ctx))
        SetHostNamedItemSel(ctx, kDownloadItemName, LONG(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0)));
      RunDialogChange(dialog, id, Field(b->nFontDownLoad), row->head.nValue,
                      [&] { SelectOptionValue(dialog, id, b->nFontDownLoad); });
      if (UiDriverHost(ctx)) UpdateEnableState(dialog, ctx);
      return TRUE;
    }
    case kSubstitute:
      if (code != BN_CLICKED) return TRUE;
      RunDialogChange(dialog, id, Field(b->nTTFont), IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 0 : 1,
                      [&] { CheckDlgButton(dialog, id, b->nTTFont == 0 ? BST_CHECKED : BST_UNCHECKED); });
      if (UiDriverHost(ctx)) UpdateEnableState(dialog, ctx);
      return TRUE;
  }
  return -1;
}

void TakeDefaults(HWND dialog, OEMDEV &w, const OEMDEV &d) {
  w.nTTFont = d.nTTFont;
  w.nFontDownLoad = d.nFontDownLoad;
  WORD count;
  std::memcpy(&count, &d.SubFontEntryNum, sizeof count);
  // The capped count both limits the copy and is stored, so the work block takes at most 27 pairs
  // from the defaults.
  count = std::min<WORD>(count, kFontPairsMax);
  for (WORD i = 0; i < count; ++i) {
    std::memcpy(w.SubTTFontName[i], d.SubTTFontName[i], 32);
    std::memcpy(w.SubPrnFontName[i], d.SubPrnFontName[i], 32);
  }
  std::memcpy(&w.SubFontEntryNum, &count, sizeof count);
  // The frame fills the dialog again after Default; the face at the same place of the list stays selected.
  g_reselect = std::max<LRESULT>(SelectedFace(dialog), 0);
}

bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  // A read-only sheet shows the settings locked: OK keeps them (the face list would rebuild the table from the
  // display's faces).
  if (!b || !IsSettingsEditable(ctx)) return true;
  // With no row selected the stored download mode stays as it was, and OK still goes through.
  if (const OptionItem *row = SelectedOptionRow(dialog, kDownload)) b->nFontDownLoad = BYTE(row->head.nValue);
  else FocusDialogControl(dialog, kDownload);
  b->nTTFont = IsDlgButtonChecked(dialog, kSubstitute) == BST_CHECKED ? 0 : 1;
  if (!UiDriverHost(ctx)) {
    SetHostItemSel(ctx, kTrueTypeItem, b->nTTFont ? 1 : 0);
    return true;
  }
  std::vector<FontPair> pairs;
  const LRESULT n = SendDlgItemMessageW(dialog, kFaces, LB_GETCOUNT, 0, 0);
  const LRESULT listed = SendDlgItemMessageW(dialog, kFontCombo, CB_GETCOUNT, 0, 0);
  // The table is rebuilt from the list, so the pairs follow the list's order, and a stored pair
  // whose face this display does not list is dropped.
  for (LRESULT i = 0; i < n; ++i) {
    const LRESULT slot = FaceSlot(dialog, i);
    if (!slot || slot >= listed + 1) continue;
    pairs.push_back({FaceName(dialog, i), SlotName(slot), g_fonts[slot - 1].number});
  }
  StoreFontPairs(*b, pairs);
  return true;
}

BOOL DrawItem(HWND dialog, const DRAWITEMSTRUCT *item) {
  if (item->CtlID == UINT(kDownload)) return DrawOptionRowItem(item);
  if (item->CtlID != UINT(kFaces)) return FALSE;
  if (item->itemAction == ODA_FOCUS) {
    DrawItemFocusRect(item);
    return TRUE;
  }
  if (item->itemID == UINT(-1)) return TRUE;
  FillItemBackground(item);
  const bool selected = item->itemState & ODS_SELECTED;
  SetTextColor(item->hDC, GetSysColor(selected                           ? COLOR_HIGHLIGHTTEXT
                                      : item->itemState & ODS_DISABLED ? COLOR_GRAYTEXT
                                                                         : COLOR_WINDOWTEXT));
  const int oldMode = SetBkMode(item->hDC, TRANSPARENT);
  // The low word is the system font's average character width, so this is one horizontal dialog
  // unit in that font: a width of 8 gives 2 pixels.
  const int quarter = LOWORD(GetDialogBaseUnits()) / 4;
  const std::u16string face = FaceName(dialog, LRESULT(item->itemID));
  const LRESULT slot = FaceSlot(dialog, LRESULT(item->itemID));
  const std::u16string font = slot ? SlotName(slot) : std::u16string(g_notUse[0].szText);
  RECT r = item->rcItem;
  r.left += quarter;
  constexpr UINT kFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  DrawTextW(item->hDC, reinterpret_cast<LPCWSTR>(face.c_str()), -1, &r, kFlags);
  // The second column starts under its heading: the heading's screen position is converted to the
  // list's client coordinates, so the column follows the heading when the template moves it.
  RECT head{};
  GetWindowRect(GetDlgItem(dialog, kFontHead), &head);
  POINT p{head.left, head.top};
  ScreenToClient(item->hwndItem, &p);
  r.left = p.x + quarter;
  DrawTextW(item->hDC, reinterpret_cast<LPCWSTR>(font.c_str()), -1, &r, kFlags);
  SetBkMode(item->hDC, oldMode);
  return TRUE;
}

BOOL MeasureItem(HWND, MEASUREITEMSTRUCT *item) {
  if (item->CtlID != UINT(kDownload) && item->CtlID != UINT(kFaces)) return FALSE;
  item->itemHeight = 16;
  return TRUE;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kFontSettingTemplate, "Dlg_FontSetting"), row(1490, "FontDownload"), row(1492, "FontSubstitute"),
          row(1493, "FontSubTable"), row(1494, "TrueTypeFontList"), row(1495, "PrinterFontList"),
          row(1497, "EditFontSubTable"), row(1498, "TrueTypeFont"), row(1500, "PrinterFont")};
}

constexpr HelpIdPair kHelpIds[] = {{1490, 6400}, {1491, 6400}, {1492, 6410}, {1493, 6420}, {1494, 6430},
                                   {1495, 6440}, {1496, 6450}, {1497, 6460}, {1498, 6460}, {1499, 6460},
                                   {1500, 6460}, {1283, 6460}, {1069, DWORD(-1)}, {1032, 9510}, {0, 0}};
// The same ids as in UpdateEnableState, ended by 0; a control added to one list belongs in the
// other.
constexpr int kReadOnly[] = {1490, 1491, 1492, 1493, 1494, 1495, 1497, 1498, 1499, 1500, 1283, 1032, 0};

const SettingDialog &Description() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kFontSettingTemplate;
    s.section = "Dlg_FontSetting";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 6350;
    s.readOnly = kReadOnly;
    s.combos = true;
    s.fill = &Fill;
    s.takeDefaults = &TakeDefaults;
    s.accept = &Accept;
    s.command = &Command;
    s.drawItem = &DrawItem;
    s.measureItem = &MeasureItem;
    return s;
  }();
  return d;
}

}  // namespace

LONG FontNameNumber(const CHAR (&name)[32]) {
  LONG sum = 0;
  // BYTE keeps characters above 127 positive: 0xE9 adds 233, not -23. Bytes after the terminator
  // count too, so only a zero-padded entry gives a stable number: "AB" is 65 + 66 = 131.
  for (CHAR c : name) sum += BYTE(c);
  return sum;
}

WORD StoreFontPairs(OEMDEV &block, const std::vector<FontPair> &pairs) {
  WORD count = 0;
  for (const FontPair &p : pairs) {
    if (count >= kFontPairsMax) break;
    const std::string face = Ansi(p.face), font = Ansi(p.printerFont);
    // The limit is in ANSI bytes, not characters: sixteen double-byte characters make 32 bytes and
    // are left out. A pair left out uses up no place, as count moves on only after a full write.
    if (face.empty() || face.size() > 31 || font.empty() || font.size() > 31) continue;
    // Cleared first because FontNameNumber below sums all 32 bytes and would otherwise include the
    // remains of an earlier, longer name.
    std::memset(block.SubTTFontName[count], 0, 32);
    std::memset(block.SubPrnFontName[count], 0, 32);
    std::memcpy(block.SubTTFontName[count], face.data(), face.size());
    std::memcpy(block.SubPrnFontName[count], font.data(), font.size());
    const LONG number = FontNameNumber(block.SubTTFontName[count]);
    std::memcpy(&block.SubTTFontNameNumber[count], &number, sizeof number);
    block.bySubPrnFontIndex[count] = p.number;
    ++count;
  }
  // Entries past the count would otherwise keep an earlier table's names.
  for (WORD i = count; i < kFontPairsMax; ++i) {
    std::memset(block.SubTTFontName[i], 0, 32);
    std::memset(block.SubPrnFontName[i], 0, 32);
    block.bySubPrnFontIndex[i] = 0;
    const LONG zero = 0;
    std::memcpy(&block.SubTTFontNameNumber[i], &zero, sizeof zero);
  }
  std::memcpy(&block.SubFontEntryNum, &count, sizeof count);
  return count;
}

INT_PTR CALLBACK FontSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}
