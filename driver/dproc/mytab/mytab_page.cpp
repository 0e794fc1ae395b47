/*
 * Runs a property-sheet page that shows chosen controls of other pages as clones in one scrolling
 * child dialog. The child's WM_INITDIALOG creates the MyTabState, kept in the sheet's
 * SheetUiState, and BuildContent fills it: item table, layout, rights, clone plan, windows, then
 * the hosted pages' own initialisation. From then on MyTabDispatchToPages passes messages to the
 * hosted pages' procedures with the child as their dialog. The control menu and the editor change
 * the layout, after which Rebuild tears the content down and makes it again in the same child
 * window. The marker in the state tells other code that the pages are running inside My Tab.
 */
#include "mytab_page.h"
#include "model_generation.h"

#include <commctrl.h>
#include <htmlhelp.h>
#include <prsht.h>

#include <algorithm>
#include <climits>
#include <map>
#include <cstring>
#include <optional>
#include <string>

#include "control_help.h"
#include "cover_page.h"
#include "device_data_hooks.h"
#include "dialog_functions.h"
#include "finish_page.h"
#include "finishing_marks.h"
#include "message_texts.h"
#include "mytab_texts.h"
#include "other_page.h"
#include "page_activation.h"
#include "page_common.h"
#include "page_frame.h"
#include "page_help.h"
#include "page_hints.h"
#include "settings_helpers.h"

extern "C" {
// Dialog procedures of the pages whose controls can be cloned. MyTabHostedProcedure picks one by
// page id, and the dispatcher calls it with My Tab's child in place of the page's own window.
INT_PTR WINAPI Prc_DocPaper1Proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR WINAPI Prc_DocPaper2Proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR WINAPI Prc_DocFinishingProc_T1(HWND, UINT, WPARAM, LPARAM);
INT_PTR WINAPI Prc_DocQualityProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR WINAPI Prc_DocCoverPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR WINAPI Prc_DocWOProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR WINAPI Prc_DocOtherProc(HWND, UINT, WPARAM, LPARAM);
}

namespace {

constexpr char kMarker[4] = {'V', 'Q', 'M', 'T'};
constexpr int kEditButton = 811;
// The Edit button's icon: drawn through custom draw from XP on, owner-drawn before.
constexpr UINT kEditIcon = 927, kEditIconOwnerDrawn = 920;
constexpr int kEditorTemplate = kMyTabEditorId;
constexpr int kDefaultButton = 1032;
constexpr int kSeparatorLine = 1135;
constexpr int kCopiesSpin = 1012, kZoomSpin = 1206;
constexpr int kIntroFrame = 812, kIntroIcon = 1015, kIntroText = 1016, kIntroHelp = 813, kIntroCheck = 814;
constexpr UINT kIntroHintSlot = 20;
constexpr UINT kHelpContext = 200;
// Window property holding a clone's index plus one, so that the null of a missing property is not
// taken for clone 0.
constexpr const WCHAR *kCloneIndexProperty = u"QvMyTabClone";
const WCHAR *ModelFile() { return LibraryModelFileName(); }

// A context that is passed in wins; the window is asked when there is none. Null comes back when
// neither leads to a sheet.
SheetUiState *UiOf(HWND window, const SheetContext *ctx) {
  if (!ctx) ctx = GetSheetContext(window);
  return ctx ? GetSheetUiState(ctx) : nullptr;
}

// The marker is up while My Tab's content is built or activated and goes down in PageValidate when
// the page is left, unless kMyTabFlagKeepMarker is set. Hosting and MyTab_ShowControlMenu read it
// to tell My Tab from an ordinary page.
void SetMarker(MyTabState *state, bool on) {
  if (on) std::memcpy(&state->marker, kMarker, sizeof state->marker);
  else state->marker = 0;
}

bool MarkerSet(const MyTabState *state) { return std::memcmp(&state->marker, kMarker, sizeof kMarker) == 0; }

// The printer's names for the per-user key; empty when they cannot be had.
std::u16string RegistryPath(const SheetContext *ctx) {
  WCHAR driver[260] = {}, name[260] = {};
  HANDLE printer = GetSheetPrinter(ctx);
  // An empty path is a normal outcome for the callers: LoadLayout then takes the model's default
  // and SaveMyTabLayout stores nothing.
  if (!printer || !GetDriverName(printer, driver) || !GetPrinterName(printer, name, 260)) return {};
  return GetMyTabRegistryPath(driver, name);
}

std::u16string ModelFilePath() {
  WCHAR own[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(PageTemplateLibrary(), own, MAX_PATH);
  // A return of MAX_PATH means the path was cut off, so it counts as a failure and gives an empty
  // result.
  if (!n || n >= MAX_PATH) return {};
  std::u16string path(own, n);
  const size_t slash = path.find_last_of(u"\\/");
  // The model file is looked for in the folder of the template library, with the last slash kept
  // as the joint.
  return (slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1)) + ModelFile();
}

// A stored value wins over the model's default whenever it can be read, even if no key in it
// survives the check. The item table must be built before this runs, since both the capacity and
// the key check come from it.
void LoadLayout(MyTabState *state, const SheetContext *ctx) {
  const size_t capacity = MyTabLayoutCapacity(state->itemTable);
  std::vector<BYTE> stored;
  const std::u16string path = RegistryPath(ctx);
  if (!path.empty() && ReadMyTabValue(path, 0, &stored)) {
    state->layout = ParseMyTabData(stored.data(), stored.size(), capacity,
                                   [state](LONG key) { return FindMyTabGroup(state->itemTable, key, nullptr); });
    return;
  }
  const std::u16string model = ModelFilePath();
  state->layout = BuildDefaultMyTabLayout(ReadMyTabFeatureRows(model.empty() ? nullptr : model.c_str()), capacity);
}

void LoadRights(MyTabState *state, const SheetContext *ctx) {
  // Cleared first, so a failure on the way leaves the rights marked unknown while `rights` may
  // still hold older values. Test rightsKnown before using them.
  state->rightsKnown = false;
  const ModelInfo *model = PageModel();
  WCHAR name[260] = {};
  HANDLE printer = GetSheetPrinter(ctx);
  if (!model || !printer || !GetPrinterName(printer, name, 260)) return;
  state->rights = MyTabRightsFor(*model, ClassifyMyTabUser(name));
  state->rightsKnown = true;
}

// Decides whether the introduction box appears at the top of the content. It is left out when the
// sheet shows My Tab alone, when the stored MyTabInfo begins with a nonzero DWORD, or when known
// rights have open 2 or edit 0. LoadRights has to run first.
bool IntroBoxShown(const MyTabState *state, const SheetContext *ctx) {
  const SheetUiState *ui = GetSheetUiState(ctx);
  LONG only = 0;
  if (ui) std::memcpy(&only, reinterpret_cast<const BYTE *>(ui) + offsetof(SheetUiState, onlyMyTab), sizeof only);
  if (only) return false;
  std::vector<BYTE> info;
  const std::u16string path = RegistryPath(ctx);
  // A stored value shorter than four bytes is treated as if there were none.
  if (!path.empty() && ReadMyTabValue(path, 1, &info) && info.size() >= 4) {
    DWORD v = 0;
    std::memcpy(&v, info.data(), 4);
    if (v) return false;
  }
  if (state->rightsKnown && (state->rights.open == 2 || state->rights.edit == 0)) return false;
  return true;
}

// "a\nb" in the model's texts as a blank and a line feed.
std::u16string WithLineBreaks(std::u16string text) {
  for (size_t at = text.find(u"\\n"); at != std::u16string::npos; at = text.find(u"\\n", at + 2)) {
    // Two characters replace two, so the length stays the same and the search can go on right
    // after the pair.
    text[at] = u' ';
    text[at + 1] = u'\n';
  }
  return text;
}

// The copies of the hosted pages' templates; a page whose template is missing keeps an empty copy.
void CopyPageTemplates(MyTabState *state) {
  // The copies stand in the order of plan.hostedPages, and CloneControls uses a page's position
  // there to find its template. That is why a page without a template still adds an entry.
  state->templateCopies.clear();
  HINSTANCE library = PageTemplateLibrary();
  for (int pageId : state->plan.hostedPages) {
    std::vector<DWORD> copy;
    HRSRC found = library ? FindResourceW(library, MAKEINTRESOURCEW(pageId), RT_DIALOG) : nullptr;
    const DWORD bytes = found ? SizeofResource(library, found) : 0;
    const void *data = found ? LockResource(LoadResource(library, found)) : nullptr;
    if (data && bytes) {
      // Rounded up to whole DWORDs, which also aligns the template for the parser: 10 bytes take
      // three DWORDs, the last two bytes staying zero.
      copy.resize((bytes + 3) / 4);
      std::memcpy(copy.data(), data, bytes);
    }
    state->templateCopies.push_back(std::move(copy));
  }
}

// The item template of every clone entry; a damaged copy binds none of its page's items.
std::vector<std::optional<qv::user::DialogTemplate>> ParseCopies(const MyTabState *state) {
  // One result for each copy, in the same order; an empty copy gives an empty optional.
  std::vector<std::optional<qv::user::DialogTemplate>> parsed;
  for (const std::vector<DWORD> &copy : state->templateCopies)
    parsed.push_back(copy.empty() ? std::nullopt
                                  : qv::user::parse_dialog_template(reinterpret_cast<const BYTE *>(copy.data()),
                                                                    copy.size() * sizeof(DWORD)));
  return parsed;
}

// Undoes CloneControls. The index property is what leads MyTabCloneWndProc to the saved procedure,
// so the control's own procedure is put back before the property goes; otherwise the messages of
// its destruction would end in DefWindowProcW.
void DestroyClones(MyTabState *state) {
  for (size_t i = 0; i < state->clones.size(); ++i)
    if (HWND clone = state->clones[i]) {
      if (state->savedProcedures[i])
        SetWindowLongPtrW(clone, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state->savedProcedures[i]));
      RemovePropW(clone, kCloneIndexProperty);
      DestroyWindow(clone);
    }
  state->clones.clear();
  state->savedProcedures.clear();
  state->cloneRows.clear();
  state->templateCopies.clear();
}

LRESULT CALLBACK MyTabCloneWndProc(HWND clone, UINT message, WPARAM wParam, LPARAM lParam);

void ScrollItemIntoView(HWND clone);

// The frame control serves as a measure: its rectangle is kept in the child's coordinates, the
// control is hidden, and PaintIntroBox draws the box there. Since the position is read from the
// window, the content must be scrolled to the top when this runs. An empty introBox means nothing
// is drawn.
void PlaceIntroBox(HWND child, MyTabState *state, bool shown) {
  state->introBox = RECT{};
  if (!shown) {
    for (int id : {kIntroFrame, kIntroIcon, kIntroText, kIntroHelp, kIntroCheck})
      if (HWND c = GetDlgItem(child, id)) ShowWindow(c, SW_HIDE);
    return;
  }
  const std::u16string text = WithLineBreaks(qv::stores::PoolText(qv::stores::TextPool::Hint, kIntroHintSlot));
  if (!text.empty()) SetDlgItemTextW(child, kIntroText, text.c_str());
  if (HWND frame = GetDlgItem(child, kIntroFrame)) {
    RECT r;
    GetWindowRect(frame, &r);
    MapWindowPoints(nullptr, child, reinterpret_cast<POINT *>(&r), 2);
    state->introBox = r;
    ShowWindow(frame, SW_HIDE);
  }
}

// Creates the clones in four steps: bind each plan entry to its item in the page's template, let
// LayoutMyTabClones place them in dialog units, create and subclass the windows in pixels, then
// place the separator line. The arrays clones, savedProcedures, cloneRows and plan.clones share
// one index, which the rest of the code relies on.
void CloneControls(HWND child, MyTabState *state, const SheetContext *ctx, bool introBox) {
  CopyPageTemplates(state);
  const auto parsed = ParseCopies(state);
  std::vector<const qv::user::ItemTemplate *> items(state->plan.clones.size(), nullptr);
  for (size_t i = 0; i < state->plan.clones.size(); ++i) {
    const MyTabCloneEntry &c = state->plan.clones[i];
    // Relies on the entry's page standing in hostedPages, as its position there is also that of
    // its parsed template.
    const auto page = std::find(state->plan.hostedPages.begin(), state->plan.hostedPages.end(), c.pageId);
    const auto &t = parsed[size_t(page - state->plan.hostedPages.begin())];
    // An entry without a template item keeps its null pointer, and no window is made for it below.
    if (!t) continue;
    for (const qv::user::ItemTemplate &item : t->items)
      if (LONG(item.id) == c.id) {
        items[i] = &item;
        break;
      }
  }
  const MyTabGeometry g = LayoutMyTabClones(
      state->plan.clones, items,
      [ctx](const MyTabCloneEntry &c) { return IsPageControlAvailable(ctx, c.pageId, int(c.id)) != FALSE; },
      introBox);

  // Making controls changes no setting: whatever a control does while it is made is undone.
  OEMDEV *work = GetWorkOEMDev(ctx);
  // The settings are copied before the first window is made and put back after the last one. The
  // hosted pages' WM_INITDIALOG comes later, from BuildContent, so what the pages set then is
  // kept.
  OEMDEV saved{};
  if (work) std::memcpy(&saved, work, sizeof saved);
  HINSTANCE library = PageTemplateLibrary();
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  state->cloneRows.assign(g.places.size(), RECT{});
  for (size_t i = 0; i < g.places.size(); ++i) {
    // Only top and bottom are used: the vertical span of the clone in unscrolled pixels, which
    // ScrollItemIntoView compares with the view.
    RECT row{0, g.places[i].rect.top, 0, g.places[i].countedBottom};
    MapDialogRect(child, &row);
    state->cloneRows[i] = row;
  }
  // Sized in full before the first window is made, so an entry without a window stays null and
  // indexes still match. Loops over these arrays have to test for null.
  state->clones.assign(g.places.size(), nullptr);
  state->savedProcedures.assign(g.places.size(), nullptr);
  for (size_t i = 0; i < g.places.size(); ++i) {
    const MyTabClonePlace &p = g.places[i];
    if (!items[i] || !p.create) continue;
    RECT r = p.rect;
    MapDialogRect(child, &r);
    // WS_GROUP is taken from all clones, whatever their templates say, and each is made visible
    // even if its template hides it.
    DWORD style = (p.style | WS_CHILD | WS_VISIBLE) & ~DWORD(WS_GROUP);
    DWORD exstyle = p.exstyle;
    // In a dialog template 0x81 is an edit field and 0x83 a list box. They get the sunken edge in
    // place of the plain border, since keeping both would draw two frames.
    if (p.classCode == 0x81 || p.classCode == 0x83) {
      style &= ~DWORD(WS_BORDER);
      exstyle |= WS_EX_CLIENTEDGE;
    }
    // The template's own text until the page's display strings replace it.
    const qv::user::SzOrOrd &title = items[i]->title;
    const WCHAR *text = title.present && !title.is_ordinal ? title.text.c_str() : u"";
    HWND clone = CreateWindowExW(exstyle, MyTabCloneClassName(p.classCode), text, style, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, child,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(state->plan.clones[i].id)), library,
                                 const_cast<SheetContext *>(ctx));
    if (!clone) continue;
    // A window made with CreateWindowExW starts with the system font, unlike a control the dialog
    // manager creates.
    SendMessageW(clone, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Set before the subclassing, because MyTabCloneWndProc finds the saved procedure through this
    // property.
    SetPropW(clone, kCloneIndexProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(i + 1)));
    state->clones[i] = clone;
    state->savedProcedures[i] = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(clone, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MyTabCloneWndProc)));
  }
  if (work) std::memcpy(work, &saved, sizeof saved);

  if (HWND line = GetDlgItem(child, kSeparatorLine)) {
    RECT r = g.separator;
    MapDialogRect(child, &r);
    // At least one pixel wide, so that rounding from dialog units cannot make the line vanish.
    SetWindowPos(line, nullptr, r.left, r.top, std::max<LONG>(1, r.right - r.left), r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(line, state->plan.clones.empty() ? SW_HIDE : SW_SHOW);
  }
  state->contentHeight = g.contentHeight + 4;
}

// The scroll range of the content: a bar only when it is taller than the view.
void SetUpScrolling(HWND child, MyTabState *state) {
  // The clones have just been placed at their unscrolled positions, so the position starts at 0
  // without moving a window. The converter turns dialog units into pixels with the child's own
  // font metrics.
  state->scrollPosition = 0;
  HWND page = GetParent(child);
  HWND bar = GetDlgItem(page, kMyTabScrollBarId);
  const MyTabScroll scroll = MyTabScrollFor(state->contentHeight, [child](LONG units) {
    RECT r{0, 0, 0, units};
    MapDialogRect(child, &r);
    return r.bottom;
  });
  if (scroll.shown) {
    state->viewHeight = scroll.viewHeight;
    state->scrollMaximum = scroll.maximum;
    state->pageStep = scroll.pageStep;
    if (bar) {
      SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, int(state->scrollMaximum),
                    UINT(state->viewHeight), 0, 0};
      SetScrollInfo(bar, SB_CTL, &si, TRUE);
      ShowWindow(bar, SW_SHOW);
    }
  } else {
    // With a maximum of 0, MyTabScrollTo clamps each position to 0 and ScrollItemIntoView returns
    // early, so no other code has to ask whether the bar is shown.
    state->viewHeight = state->scrollMaximum = state->pageStep = 0;
    if (bar) ShowWindow(bar, SW_HIDE);
  }
}

// Fills the child, at first creation and at every rebuild; the order matters. The item table is
// made once and kept, and the layout is checked against it. The plan needs the layout, the
// introduction box needs the rights, and the pages need both the marker and the finished clones,
// because they look their controls up in the child. Scrolling comes last, as CloneControls sets
// the content height.
void BuildContent(HWND child, MyTabState *state, const SheetContext *ctx) {
  if (state->itemTable.empty())
    state->itemTable = BuildMyTabItemTable(
        [ctx](int pageId, LONG id) { return IsPageControlAvailable(ctx, pageId, int(id)) != FALSE; });
  LoadLayout(state, ctx);
  LoadRights(state, ctx);
  SetMarker(state, true);
  state->plan = PrepareMyTabClones(state->itemTable, state->layout);
  const bool intro = IntroBoxShown(state, ctx);
  PlaceIntroBox(child, state, intro);
  CloneControls(child, state, ctx, intro);
  MyTabDispatchToPages(state, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ctx));
  SetUpScrolling(child, state);
}

// The clone whose item is the one of clone `index`: the first and one past the last entry of that item.
std::pair<size_t, size_t> ItemRange(const MyTabState *state, size_t index) {
  // The first entry of an item carries its key and the others hold 0. With keys 5, 0, 0, 7, index
  // 2 gives the range 0 to 3, the end not included.
  size_t first = index;
  while (first > 0 && !state->plan.clones[first].key) --first;
  size_t last = index + 1;
  while (last < state->plan.clones.size() && !state->plan.clones[last].key) ++last;
  return {first, last};
}

// Runs when a clone gets the focus, so that tabbing brings the whole item into view and not just
// the one control.
void ScrollItemIntoView(HWND clone) {
  HWND child = GetParent(clone);
  MyTabState *state = GetMyTabState(child, nullptr);
  const size_t index = size_t(reinterpret_cast<INT_PTR>(GetPropW(clone, kCloneIndexProperty)));
  if (!state || !index || index > state->clones.size() || state->scrollMaximum <= 0) return;
  auto [first, last] = ItemRange(state, index - 1);
  // The item's rows as the column counts them (a combo without its list), where they are now.
  RECT item{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (size_t i = first; i < last; ++i) {
    if (!state->clones[i] || !IsWindowVisible(state->clones[i])) continue;
    // cloneRows holds unscrolled positions; taking off the scroll position gives the place in the
    // view.
    item.top = std::min(item.top, state->cloneRows[i].top - state->scrollPosition);
    item.bottom = std::max(item.bottom, state->cloneRows[i].bottom - state->scrollPosition);
  }
  // Still true of the starting values, which means that the item has no visible clone.
  if (item.top > item.bottom) return;
  RECT view;
  GetClientRect(child, &view);
  LONG position = state->scrollPosition;
  // Leaves four pixels of margin. With a view 200 high, position 0 and an item ending at 230, the
  // new position is 34. The bottom is tested first, so an item that overruns both ends is moved to
  // its bottom.
  if (item.bottom + 4 > view.bottom) position += item.bottom + 4 - view.bottom;
  else if (item.top - 4 < view.top) position -= view.top - (item.top - 4);
  MyTabScrollTo(GetParent(child), state, position);
}

// Sits in front of each clone's own procedure while no dispatch is running. It scrolls on focus
// and passes the message on; without state or index it falls back to DefWindowProcW.
LRESULT CALLBACK MyTabCloneWndProc(HWND clone, UINT message, WPARAM wParam, LPARAM lParam) {
  MyTabState *state = GetMyTabState(GetParent(clone), nullptr);
  const size_t index = size_t(reinterpret_cast<INT_PTR>(GetPropW(clone, kCloneIndexProperty)));
  WNDPROC previous = state && index && index <= state->savedProcedures.size() ? state->savedProcedures[index - 1]
                                                                                 : nullptr;
  if (message == WM_SETFOCUS) ScrollItemIntoView(clone);
  return previous ? CallWindowProcW(previous, clone, message, wParam, lParam)
                  : DefWindowProcW(clone, message, wParam, lParam);
}

void PaintIntroBox(HWND child, const MyTabState *state) {
  PAINTSTRUCT ps;
  // BeginPaint runs even when there is no box, because it validates the window; without it
  // WM_PAINT would keep coming.
  HDC dc = BeginPaint(child, &ps);
  if (!IsRectEmpty(&state->introBox)) {
    RECT r = state->introBox;
    // The box is stored unscrolled, like the clones' rows, and moved here by the current position.
    OffsetRect(&r, 0, -state->scrollPosition);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    for (int pass = 0; pass < 2; ++pass) {
      HPEN pen = CreatePen(PS_SOLID, 1, pass == 0 ? RGB(0, 0, 255) : RGB(132, 132, 255));
      HGDIOBJ oldPen = SelectObject(dc, pen);
      RoundRect(dc, r.left, r.top, r.right, r.bottom, 5, 5);
      // The pen has to leave the device context before it can be deleted.
      SelectObject(dc, oldPen);
      DeleteObject(pen);
      InflateRect(&r, -2, -2);
    }
    SelectObject(dc, oldBrush);
  }
  EndPaint(child, &ps);
}

// A radio-like button (radio, three-state, owner-drawn and the like): a click that leaves it unchecked is no
// choice.
bool IsCheckableButton(HWND control) {
  WCHAR name[16] = {};
  if (!control || !GetClassNameW(control, name, 16) || _wcsicmp(name, u"Button") != 0) return false;
  const LONG type = GetWindowLongW(control, GWL_STYLE) & 0xF;
  // The low four bits hold the button type. Push buttons (0, 1) and check boxes (2, 3) are left
  // out on purpose: clearing a check box is a choice and must reach the pages.
  return (type >= 4 && type <= 7) || type == 9 || (type >= 11 && type <= 15);
}

// A change on one hosted page can change what another shows: each page's state update runs on the child.
void UpdateHostedStates(HWND child) {
  // All five run whether or not the layout hosts their page, with My Tab's child as the window.
  for (void (*update)(HWND) : {&DocPaper1_UpdateStates, &DocPaper2_UpdateStates, &DocQuality_UpdateStates,
                               &DocWO_UpdateStates, &DocOther_UpdateStates})
    update(child);
}

// The hosted pages refresh as at their activation, then every page's states follow what they all did.
INT_PTR ForwardActivate(HWND child, MyTabState *state, LPARAM notify) {
  // Used when a command and not the sheet asks for the refresh, so that the pages still receive a
  // valid notification header.
  NMHDR own{nullptr, 0, UINT(PSN_SETACTIVE)};
  const INT_PTR result =
      MyTabDispatchToPages(state, WM_NOTIFY, 0, notify ? notify : reinterpret_cast<LPARAM>(&own));
  UpdateHostedStates(child);
  return result;
}

// Handles a command from a clone or from the forwarded Default button. The hosted pages get it
// first; if one handles it, conflicts are marked and the rest is refreshed. Typing takes a lighter
// path than a choice, which runs a full activation of the hosted pages and repaints the preview.
INT_PTR ChildCommand(HWND child, MyTabState *state, const SheetContext *ctx, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (id == kIntroHelp) {
    ShowContextHelp(child, HELP_CONTEXT, kHelpContext);
    return 1;
  }
  if (id == kIntroCheck) {
    // The check's value is not stored here; Prc_DocMyTabProc writes it at PSN_APPLY.
    NotifyPageChanged(child);
    return 1;
  }
  HWND control = reinterpret_cast<HWND>(lParam);
  // When a radio group changes, the button that lost its check may report a click too; it is
  // dropped here, so the choice is handled once. The Default button comes with lParam 0 and passes
  // this test.
  if (code == BN_CLICKED && IsCheckableButton(control) && SendMessageW(control, BM_GETCHECK, 0, 0) != BST_CHECKED)
    return 0;
  const INT_PTR result = MyTabDispatchToPages(state, WM_COMMAND, wParam, lParam);
  // No page took the command, so nothing is refreshed.
  if (!result) return 0;
  MarkFinishingConflicts(child, ctx);
  if (code == EN_KILLFOCUS || code == EN_CHANGE || code == EN_UPDATE) {
    // Typing refreshes no page: the states follow, and the spin beside the copies or zoom shows its number.
    UpdateHostedStates(child);
    for (int spin : {kCopiesSpin, kZoomSpin})
      if (HWND c = GetDlgItem(child, spin)) {
        InvalidateRect(c, nullptr, TRUE);
        UpdateWindow(c);
      }
    return result;
  }
  // `handled` was collected by the dispatcher over all pages. Zero means that Default changed
  // nothing, so the full refresh is spared.
  if (id == kDefaultButton && !state->handled) return result;
  RecheckPageOnActivate(child, ctx, 0, TRUE, TRUE, 255);
  // Raised around the call to mark an activation that comes from a command and not from the sheet.
  state->flags |= kMyTabFlagForwardedActivate;
  ForwardActivate(child, state, 0);
  state->flags &= ~kMyTabFlagForwardedActivate;
  InvalidateRect(GetParent(child), nullptr, TRUE);
  RepaintPreview(GetParent(child));
  return result;
}

// The pages get WM_DESTROY while their clones still exist, and the clones go afterwards. The
// sheet's pointer is cleared before the delete, so a later GetMyTabState returns null.
void FreeState(HWND child, MyTabState *state, const SheetContext *ctx) {
  MyTabDispatchToPages(state, WM_DESTROY, 0, 0);
  DestroyClones(state);
  // A rebuild keeps the record; a rebuild still pending when the sheet closes does not.
  if (state->flags & kMyTabFlagRebuilding) return;
  if (SheetUiState *ui = UiOf(child, ctx)) ui->myTabState = nullptr;
  delete state;
}

// The child window itself survives. WM_DESTROY and WM_INITDIALOG are sent as plain messages, so
// its procedure releases the content and builds it again on the same handle. BuildContent reads
// the layout from the registry again, so a changed layout must be saved before this is called.
void Rebuild(HWND page, MyTabState *state, const SheetContext *ctx) {
  HWND child = state->child;
  if (!child) return;
  state->flags &= ~kMyTabFlagRebuild;
  // Tells FreeState to keep the MyTabState, which is still used below and found again by the
  // child's WM_INITDIALOG.
  state->flags |= kMyTabFlagRebuilding;
  HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // Back to the top first: the frame of the introduction box is measured from its window position,
  // and the new clones are placed unscrolled.
  MyTabScrollTo(page, state, 0);
  SheetUiState *ui = GetSheetUiState(ctx);
  // The sheet's watermark lists survive the rebuild: the pages reload them at their init.
  std::vector<BYTE> lists;
  // The saved bytes run from nPublicWatermarks up to but not including easySetSheet. Moving or
  // adding members between these two in SheetUiState changes what is kept.
  const size_t from = offsetof(SheetUiState, nPublicWatermarks), to = offsetof(SheetUiState, easySetSheet);
  if (ui) lists.assign(reinterpret_cast<BYTE *>(ui) + from, reinterpret_cast<BYTE *>(ui) + to);
  // The sheet's Easy Set list outlives it too: the other pages' combos point into it, and the hosted pages'
  // WM_DESTROY would free it.
  void *easySet = ui ? ui->easySetSheet : nullptr;
  // Set to null just for the WM_DESTROY, then restored before the pages initialise, as they may
  // need the list.
  if (ui) ui->easySetSheet = nullptr;
  SendMessageW(child, WM_DESTROY, 0, 0);
  if (ui) ui->easySetSheet = easySet;
  SendMessageW(child, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ctx));
  // Written back after the initialisation, over whatever the pages loaded there.
  if (ui) std::memcpy(reinterpret_cast<BYTE *>(ui) + from, lists.data(), lists.size());
  // The new clones have only been initialised; this activation makes the hosted pages refresh them
  // as if the page had just been shown.
  NMHDR hdr{nullptr, 0, UINT(PSN_SETACTIVE)};
  SendMessageW(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr));
  SetCursor(old);
  state->flags &= ~kMyTabFlagRebuilding;
}

// ---- Context help ----

constexpr ControlHelp kPageHelp[] = {{1131, 9570}, {1132, 9570}, {1133, 9580}, {1134, 9590}, {811, 201},
                                     {1032, 9510}, {1130, 11000}, {1201, 9520}};
// Pairs of control id and help topic, searched by MyTabHelpId for the dialog in question.
constexpr ControlHelp kChildHelp[] = {{1015, 202}, {1016, 202}, {813, 202}, {814, 203}};
constexpr ControlHelp kEditorHelp[] = {{821, 211}, {822, 211}, {843, 220}, {827, 212}, {828, 213}, {844, 221},
                                       {823, 214}, {824, 214}, {845, 214}, {825, 215}, {826, 215}, {846, 215},
                                       {830, 216}, {831, 217}, {838, 218}, {829, 219}};

// The help of the control `window` names (a HELPINFO's item or the window under a right-click).
bool ShowControlHelp(HWND dialog, int dialogId, HWND window) {
  // The dialog itself and a null window count as id 0, which asks ShowHelpTopic for topic 0.
  const int id = window && window != dialog ? GetDlgCtrlID(window) : 0;
  return ShowHelpTopic(dialog, id ? MyTabHelpId(dialogId, id) : 0);
}

// ---- The control menu ----

constexpr int kControlMenuId = 900;
constexpr int kWaitingTemplate = 840;
constexpr int kWaitingProgress = 842;

// The controls of each open page My Tab may take, in the page's client coordinates.
struct CollectedControl {
  LONG id;
  RECT rect;
};
// One list for each page window, made on first use. ReleasePageControls has to drop a page's
// entry, because Windows may give the same handle to another window later.
std::map<HWND, std::vector<CollectedControl>> &CollectedControls() {
  static std::map<HWND, std::vector<CollectedControl>> lists;
  return lists;
}

bool MyTabPresent(const SheetContext *ctx) {
  const SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  LONG shown = 0;
  // Copied out by offset as a LONG; a sheet without UI state counts as having no My Tab.
  if (ui) std::memcpy(&shown, reinterpret_cast<const BYTE *>(ui) + offsetof(SheetUiState, myTabShown), sizeof shown);
  return shown != 0;
}

bool Hosting(const SheetContext *ctx) {
  const MyTabState *state = ctx ? GetMyTabState(nullptr, ctx) : nullptr;
  return state && MarkerSet(state);
}

// Records where a page's cloneable controls stand, for clicks that reach the page and not a
// control. It does nothing while My Tab hosts the pages, since `page` would then be My Tab's
// child.
void CollectPageControls(HWND page, const SheetContext *ctx, int pageId) {
  if (!MyTabPresent(ctx) || Hosting(ctx) || MyTabPageSlot(pageId) < 0) return;
  std::vector<CollectedControl> list;
  const std::span<const LONG> groups = MyTabGroupList();
  bool inPage = false;
  // The group list holds blocks of a page id, control ids with -1 between groups, and a closing
  // -2; a 0 ends it all. For 100, 5, -1, 6, -2, 101, 7, -2, 0 and page 101, the first block is
  // skipped up to its -2 and then 7 is looked up.
  for (size_t i = 0; i < groups.size() && groups[i] != 0; ++i) {
    const LONG v = groups[i];
    if (!inPage) {
      inPage = v == pageId;
      if (!inPage)
        while (i < groups.size() && groups[i] != -2) ++i;
      continue;
    }
    if (v == -2) break;
    if (v == -1 || !IsPageControlAvailable(ctx, pageId, int(v))) continue;
    HWND control = GetDlgItem(page, int(v));
    if (!control) continue;
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&r), 2);
    list.push_back(CollectedControl{v, r});
  }
  // Replaces an earlier list of the same page, so collecting again brings the rectangles up to
  // date.
  CollectedControls()[page] = std::move(list);
}

void ReleasePageControls(HWND page, const SheetContext *, int) { CollectedControls().erase(page); }

void Rebuild(HWND page, MyTabState *state, const SheetContext *ctx);

INT_PTR CALLBACK WaitingProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    ReplaceDlgDispStringRows(window, GetMyTabTexts().waiting);
    // The same upper end is used for the final position in RebuildWithWaitingWindow; change both
    // together.
    const int top = IsVistaOrLater() ? 100 : 1000;
    SendDlgItemMessageW(window, kWaitingProgress, PBM_SETRANGE32, 0, top);
    SendDlgItemMessageW(window, kWaitingProgress, PBM_SETSTEP, 10, 0);
    return TRUE;
  }
  return FALSE;
}

// Rebuilds My Tab at once under the waiting window.
void RebuildWithWaitingWindow(MyTabState *state, const SheetContext *ctx) {
  // The window is modeless, so the rebuild runs right here while it is on screen, and
  // DestroyWindow ends it. If it cannot be created, the rebuild still takes place.
  HWND waiting = CreateDialogParamW(PageTemplateLibrary(), MAKEINTRESOURCEW(kWaitingTemplate), state->child,
                                    &WaitingProc, reinterpret_cast<LPARAM>(ctx));
  if (waiting) ShowWindow(waiting, SW_SHOW);
  Rebuild(GetParent(state->child), state, ctx);
  if (waiting) {
    SendDlgItemMessageW(waiting, kWaitingProgress, PBM_SETPOS, IsVistaOrLater() ? 100 : 1000, 0);
    DestroyWindow(waiting);
  }
}

}  // namespace

// Shows the menu that adds, moves or removes the item `control` belongs to, both on My Tab and on
// the other pages. FALSE means that no menu was shown, and My Tab's child then offers context help
// instead; TRUE comes back even if the user closed the menu without choosing.
BOOL MyTab_ShowControlMenu(HWND window, HWND control, POINT screen) {
  const SheetContext *ctx = GetSheetContext(window);
  MyTabState *state = GetMyTabState(window, ctx);
  if (!state || state->itemTable.empty() || !control) return FALSE;
  LoadRights(state, ctx);
  if (state->rightsKnown && !MyTabEditAllowed(state->rights)) return FALSE;
  const LONG id = GetDlgCtrlID(control);
  if (!FindMyTabGroup(state->itemTable, id, nullptr)) return FALSE;
  // The layout stores one key for an item, so a click on one of its controls is turned into that
  // key.
  const LONG key = MyTabItemKeyOf(state->itemTable, id);
  HMENU menu = LoadMenuW(PageTemplateLibrary(), MAKEINTRESOURCEW(kControlMenuId));
  HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
  if (!popup) {
    if (menu) DestroyMenu(menu);
    return FALSE;
  }
  ApplyMyTabMenuTexts(popup);
  const bool inside = MarkerSet(state);
  if (IsVistaOrLater()) {
    // Both calls use position 0, because the separator moves up once Help is gone.
    DeleteMenu(popup, 0, MF_BYPOSITION);  // Help
    DeleteMenu(popup, 0, MF_BYPOSITION);  // its separator
  }
  // On another page the item may not be in the layout yet, so just the two column commands remain;
  // Left or Right then adds it.
  if (!inside)
    for (UINT command : {kMyTabMenuUp, kMyTabMenuDown, kMyTabMenuDelete}) DeleteMenu(popup, command, MF_BYCOMMAND);
  // Both coordinates are -1 when the menu was opened from the keyboard. It then appears half the
  // control's height in from its top left corner: 10 pixels right and down for a control 20 high.
  if (screen.x == -1 && screen.y == -1) {
    RECT r;
    GetWindowRect(control, &r);
    const LONG half = (r.bottom - r.top) / 2;
    screen = POINT{r.left + half, r.top + half};
  }
  // TPM_RETURNCMD gives the chosen id back directly and sends no WM_COMMAND. The result is 0 when
  // the menu is dismissed, which matches neither branch below.
  const UINT chosen = UINT(TrackPopupMenu(popup, TPM_RETURNCMD, screen.x, screen.y, 0, control, nullptr));
  DestroyMenu(menu);
  if (chosen == kMyTabMenuHelp) {
    // Help takes the same way as F1, through the window's own WM_HELP handler.
    HELPINFO help{sizeof help, HELPINFO_WINDOW, int(id), control, 0, screen};
    SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
  } else if (chosen >= kMyTabMenuLeft && chosen <= kMyTabMenuDelete) {
    if (ApplyMyTabMenuCommand(state->layout, key, chosen)) {
      // Saved before the flag leads to a rebuild, which loads the layout from the registry.
      SaveMyTabLayout(ctx);
      state->flags |= kMyTabFlagRebuild;
    }
  }
  // On another page the flag stays set and PageActivate does the rebuild when My Tab is next
  // shown. Inside My Tab it happens now and destroys the clicked clone, so `control` must not be
  // used after this.
  if (inside && (state->flags & kMyTabFlagRebuild) && state->child) RebuildWithWaitingWindow(state, ctx);
  return TRUE;
}

namespace {

BOOL PageContextMenu(HWND page, int pageId, HWND window, POINT point) {
  const SheetContext *ctx = GetSheetContext(page);
  if (!MyTabPresent(ctx) || pageId == kMyTabPageId) return FALSE;
  HWND sheet = GetParent(page);
  // The state is created by the child's WM_INITDIALOG, so the sheet has to switch to My Tab once
  // before a layout exists that can be edited.
  if (!GetMyTabState(page, ctx) && sheet) {
    // My Tab was never shown: it is made now, and the page comes back.
    if (SendMessageW(sheet, PSM_SETCURSELID, 0, kMyTabPageId)) {
      const LRESULT index = SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0);
      SendMessageW(sheet, PSM_SETCURSEL, WPARAM(index), 0);
    }
  }
  HWND target = window;
  POINT client = point;
  // The keyboard's -1, -1 is no screen position and is left as it is.
  if (point.x != -1 || point.y != -1) ScreenToClient(page, &client);
  auto lists = CollectedControls().find(page);
  // A control that took the click itself is the one; a click on the page (a label, a disabled control) is
  // matched against the collected rectangles.
  const bool onControl = window && window != page && GetParent(window) == page;
  if (lists != CollectedControls().end() && !onControl)
    for (const CollectedControl &c : lists->second)
      if (PtInRect(&c.rect, client))
        if (HWND found = GetDlgItem(page, int(c.id))) {
          target = found;
          break;
        }
  return MyTab_ShowControlMenu(page, target, point);
}

// Both objects have static storage: the address of kHooks is handed on, and initialising kHooksSet
// makes the call when the library is loaded.
const PageMyTabHooks kHooks = {CollectPageControls, ReleasePageControls, PageContextMenu};
// The pages reach My Tab through these from the moment the library is loaded.
const bool kHooksSet = (SetPageMyTabHooks(&kHooks), true);

// ---- The page ----

void PageInit(HWND page, const SheetContext *ctx) {
  HWND placeholder = GetDlgItem(page, kMyTabPlaceholderId);
  // The child's WM_INITDIALOG runs inside this call and builds the whole content, so the
  // MyTabState already exists when it returns.
  HWND child = CreateDialogParamW(PageTemplateLibrary(), MAKEINTRESOURCEW(kMyTabChildId), page,
                                  reinterpret_cast<DLGPROC>(&Prc_DocMyTabChildProc),
                                  reinterpret_cast<LPARAM>(ctx));
  if (!child) return;
  if (placeholder) {
    // The placeholder only marks the area; the child takes over its rectangle.
    RECT r;
    GetWindowRect(placeholder, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&r), 2);
    MoveWindow(child, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  }
  // Under the page's own controls, above the placeholder.
  if (HWND line = GetDlgItem(page, 1069))
    SetWindowPos(child, line, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(child, SW_SHOW);
  if (MyTabState *state = GetMyTabState(page, ctx)) {
    state->child = child;
    // When the settings cannot be edited, the page's own controls are disabled one by one here.
    if (!IsSettingsEditable(ctx))
      for (int id : {1235, 1123, 1130, 1131, 1132, 1133, 1134, kEditButton, kDefaultButton})
        if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
    LoadRights(state, ctx);
    const bool edit = state->rightsKnown && MyTabEditAllowed(state->rights);
    // Clearing 0xB turns BS_OWNERDRAW into 0, a plain push button, which can then send the
    // NM_CUSTOMDRAW that Prc_DocMyTabProc answers.
    if (HWND button = GetDlgItem(page, kEditButton)) {
      // From XP on the button is custom-drawn: its owner-draw style goes.
      if (GetOsVersionClass() > 1) SetWindowLongW(button, GWL_STYLE, GetWindowLongW(button, GWL_STYLE) & ~LONG(0xB));
      ShowWindow(button, edit ? SW_SHOW : SW_HIDE);
      // Disabled as well as hidden, so that its keyboard mnemonic cannot trigger it.
      if (!edit) EnableWindow(button, FALSE);
    }
  }
}

// Serves the Edit button as long as it keeps its owner-draw style; 0 leaves other items to the
// caller.
INT_PTR PageDrawItem(HWND, const DRAWITEMSTRUCT *item) {
  if (item->CtlID != UINT(kEditButton) || item->CtlType != ODT_BUTTON) return 0;
  DrawIconButtonFace(item->hwndItem, item->hDC, item->rcItem, kEditIconOwnerDrawn, item->itemState & ODS_SELECTED,
                     item->itemState & ODS_FOCUS, item->itemState & ODS_DISABLED, true);
  return 1;
}

// Destroying the child makes its WM_DESTROY run FreeState, which deletes the state, so the pointer
// is stale afterwards.
void PageDestroy(HWND page) {
  if (MyTabState *state = GetMyTabState(page, nullptr))
    if (state->child) DestroyWindow(state->child);
}

INT_PTR PageCommand(HWND page, WPARAM wParam) {
  MyTabState *state = GetMyTabState(page, nullptr);
  if (!state || !state->child) return 0;
  if (LOWORD(wParam) == kDefaultButton && HIWORD(wParam) == BN_CLICKED)
    return SendMessageW(state->child, WM_COMMAND, wParam, 0);
  if (LOWORD(wParam) == kEditButton && HIWORD(wParam) == BN_CLICKED) {
    const SheetContext *ctx = GetSheetContext(page);
    // On OK the rebuild reads the stored layout again; on Cancel the content stays as it is.
    if (MyDialogBox(PageTemplateLibrary(), page, kEditorTemplate, &MyTabSettingDlgProc,
                    reinterpret_cast<LPARAM>(ctx)) == IDOK)
      Rebuild(page, state, ctx);
    return 1;
  }
  return 0;
}

// The marker is raised before anything else, so that the hosted pages see it during a pending
// rebuild and the activation that follows.
void PageActivate(HWND page) {
  const SheetContext *ctx = GetSheetContext(page);
  MyTabState *state = GetMyTabState(page, ctx);
  if (!state) return;
  SetMarker(state, true);
  if (state->flags & kMyTabFlagRebuild) Rebuild(page, state, ctx);
  NMHDR hdr{nullptr, 0, UINT(PSN_SETACTIVE)};
  if (state->child) SendMessageW(state->child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr));
}

// Asks the hosted pages whether My Tab may be left. They run on the child, so a refusal stands in
// the child's DWLP_MSGRESULT; it is cleared first, lest an old 1 be read, and a refusal is copied
// to the page for the sheet to see. Once leaving is allowed, the marker goes down.
INT_PTR PageValidate(HWND page) {
  MyTabState *state = GetMyTabState(page, nullptr);
  if (!state || !state->child) return 0;
  NMHDR hdr{GetParent(page), 0, UINT(PSN_KILLACTIVE)};
  SetWindowLongPtrW(state->child, DWLP_MSGRESULT, 0);
  SendMessageW(state->child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr));
  if (GetWindowLongPtrW(state->child, DWLP_MSGRESULT) == 1) {
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 1);
    return TRUE;
  }
  if (!(state->flags & kMyTabFlagKeepMarker)) SetMarker(state, false);
  return FALSE;
}

void PageScroll(HWND page, WPARAM wParam) {
  MyTabState *state = GetMyTabState(page, nullptr);
  if (!state) return;
  LONG position = state->scrollPosition;
  // Positions are in pixels and may leave the range here, since MyTabScrollTo clamps them: a line
  // up from 10 gives -10 and ends at 0. The end of a thumb drag needs no case, as SB_THUMBTRACK
  // has already followed it.
  switch (LOWORD(wParam)) {
    case SB_LINEUP: position -= 20; break;
    case SB_LINEDOWN: position += 20; break;
    case SB_PAGEUP: position -= state->pageStep; break;
    case SB_PAGEDOWN: position += state->pageStep; break;
    case SB_THUMBTRACK: position = LONG(short(HIWORD(wParam))); break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = state->scrollMaximum; break;
    default: return;
  }
  MyTabScrollTo(page, state, position);
}

}  // namespace

// Paints the icon at the left, the caption centred in the rest, and the focus rectangle. A pushed
// button moves its content by one pixel. In a rectangle 24 high the 16-pixel icon starts 4 below
// the top.
void DrawIconButtonFace(HWND button, HDC dc, RECT rc, UINT iconId, bool pushed, bool focused, bool disabled,
                        bool frame) {
  if (frame) DrawFrameControl(dc, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  const int shift = pushed ? 1 : 0;
  constexpr int kIcon = 16, kGap = 3;
  // LR_SHARED leaves the icon to the system, so it must not be destroyed here.
  if (HICON icon = static_cast<HICON>(
          LoadImageW(PageTemplateLibrary(), MAKEINTRESOURCEW(iconId), IMAGE_ICON, kIcon, kIcon, LR_SHARED)))
    DrawIconEx(dc, rc.left + kGap + shift, (rc.top + rc.bottom - kIcon) / 2 + shift, icon, kIcon, kIcon, 0, nullptr,
               DI_NORMAL);
  WCHAR caption[128] = {};
  GetWindowTextW(button, caption, int(std::size(caption)));
  RECT text{rc.left + kGap + kIcon + shift, rc.top + shift, rc.right - kGap + shift, rc.bottom + shift};
  // The device context belongs to the caller, so text mode and colour are put back after drawing.
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  DrawTextW(dc, caption, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  if (focused) {
    RECT box = rc;
    InflateRect(&box, -kGap, -kGap);
    DrawFocusRect(dc, &box);
  }
}

// Answers the paint stage alone. CDRF_SKIPDEFAULT keeps the control from drawing its own caption
// over this one; no frame is drawn here.
LRESULT DrawCustomIconButton(const NMCUSTOMDRAW *cd, UINT iconId) {
  if (!cd || cd->dwDrawStage != CDDS_PREPAINT) return CDRF_DODEFAULT;
  DrawIconButtonFace(cd->hdr.hwndFrom, cd->hdc, cd->rc, iconId, cd->uItemState & CDIS_SELECTED,
                     cd->uItemState & CDIS_FOCUS, cd->uItemState & CDIS_DISABLED, false);
  return CDRF_SKIPDEFAULT;
}

// Stores the layout as the user's MyTabData. Nothing happens without a state or a registry path,
// and the result of the write is not reported.
void SaveMyTabLayout(const SheetContext *ctx) {
  MyTabState *state = GetMyTabState(nullptr, ctx);
  const std::u16string path = RegistryPath(ctx);
  if (!state || path.empty()) return;
  const std::vector<BYTE> bytes = SerializeMyTabData(state->layout);
  WriteMyTabValue(path, bytes.data(), bytes.size(), 0);
}

// Finds the help topic of a control, 0 when there is none. In the child, My Tab's own controls are
// tried before the ids of the hosted pages.
DWORD MyTabHelpId(int dialogId, int controlId) {
  switch (dialogId) {
    case kMyTabPageId: return FindControlHelp(kPageHelp, controlId);
    case kMyTabChildId: {
      if (const DWORD help = FindControlHelp(kChildHelp, controlId)) return help;
      // A clone takes the first topic the pages give its id, in the pages' order.
      for (int pageId : {kBasicsPageId, kLayoutPageId, 109, kQualityPageId, 112, kWatermarksPageId}) {
        const DWORD help = pageId == 109   ? FinishPageHelpId(controlId)
                           : pageId == 112 ? CoverPageHelpId(controlId)
                                           : DocumentPageHelpId(pageId, controlId);
        if (help) return help;
      }
      return 0;
    }
    case kEditorTemplate: return FindControlHelp(kEditorHelp, controlId);
  }
  return 0;
}

// Null until the child's first WM_INITDIALOG and again after FreeState, so callers have to check.
// The window matters only when no context is given.
MyTabState *GetMyTabState(HWND window, const SheetContext *ctx) {
  SheetUiState *ui = UiOf(window, ctx);
  return ui ? static_cast<MyTabState *>(ui->myTabState) : nullptr;
}

// Maps a page id, which is also the id of its dialog template, to its procedure. Null for other
// ids, which the dispatcher skips.
DLGPROC MyTabHostedProcedure(int pageId) {
  switch (pageId) {
    case 100: return reinterpret_cast<DLGPROC>(&Prc_DocPaper1Proc);
    case 101: return reinterpret_cast<DLGPROC>(&Prc_DocPaper2Proc);
    case 109: return reinterpret_cast<DLGPROC>(&Prc_DocFinishingProc_T1);
    case 105: return reinterpret_cast<DLGPROC>(&Prc_DocQualityProc);
    case 112: return reinterpret_cast<DLGPROC>(&Prc_DocCoverPageProc);
    case 190: return reinterpret_cast<DLGPROC>(&Prc_DocWOProc);
    case 187: return reinterpret_cast<DLGPROC>(&Prc_DocOtherProc);
  }
  return nullptr;
}

// Calls the hosted pages in plan order with the child as their dialog. A command other than
// Default, and PSN_KILLACTIVE, stop at the first page that returns nonzero; other messages reach
// all pages, and the last one's result is returned. The state must have its child set, and the
// child its context in DWLP_USER.
INT_PTR MyTabDispatchToPages(MyTabState *state, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!state || !state->child) return 0;
  // The clones have their own procedures for the call, so a page that subclasses one chains to the control.
  for (size_t i = 0; i < state->clones.size(); ++i)
    if (state->clones[i] && state->savedProcedures[i])
      SetWindowLongPtrW(state->clones[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state->savedProcedures[i]));
  const bool command = message == WM_COMMAND && LOWORD(wParam) != kDefaultButton;
  const bool defaults = message == WM_COMMAND && LOWORD(wParam) == kDefaultButton;
  const bool validate = message == WM_NOTIFY && lParam &&
                        reinterpret_cast<const NMHDR *>(lParam)->code == UINT(PSN_KILLACTIVE);
  LONG collected = 0;
  INT_PTR result = 0;
  const SheetContext *ctx = reinterpret_cast<const SheetContext *>(GetWindowLongPtrW(state->child, DWLP_USER));
  OEMDEV *work = defaults && ctx ? GetWorkOEMDev(ctx) : nullptr;
  for (int pageId : state->plan.hostedPages) {
    DLGPROC proc = MyTabHostedProcedure(pageId);
    if (!proc) continue;
    // Reset before each page, so that what it holds afterwards comes from that page alone; for
    // Default the values are gathered in `collected`.
    state->handled = 0;
    // A page's Default that changed a setting counts as handled, whether or not the page says so.
    std::optional<OEMDEV> before;
    if (work) before = *work;
    result = proc(state->child, message, wParam, lParam);
    if (before && std::memcmp(&*before, work, sizeof *work) != 0) state->handled |= 1;
    if (defaults && result) collected |= state->handled;
    if (result && (command || validate)) break;
  }
  // ChildCommand reads this to decide whether Default needs a refresh.
  if (defaults) state->handled = collected;
  for (size_t i = 0; i < state->clones.size(); ++i)
    if (state->clones[i]) {
      // Whatever procedure stands here now, the control's own or one a page has just installed,
      // becomes the saved one, and the clone is hooked again. A nested dispatch may have hooked it
      // already; saving MyTabCloneWndProc as its own predecessor would make it call itself without
      // end.
      const LONG_PTR now = GetWindowLongPtrW(state->clones[i], GWLP_WNDPROC);
      if (now != reinterpret_cast<LONG_PTR>(&MyTabCloneWndProc)) {
        state->savedProcedures[i] = reinterpret_cast<WNDPROC>(now);
        SetWindowLongPtrW(state->clones[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MyTabCloneWndProc));
      }
    }
  return result;
}

// The one place that moves the content. With a maximum of 500 and a view of 200, the position
// stays between 0 and 300. Going from 0 to 40 gives a delta of -40, which moves the clones up;
// cloneRows and introBox keep their unscrolled values.
void MyTabScrollTo(HWND page, MyTabState *state, LONG position) {
  if (!state || !state->child) return;
  position = std::clamp<LONG>(position, 0, std::max<LONG>(0, state->scrollMaximum - state->viewHeight));
  if (position == state->scrollPosition) return;
  const int delta = int(state->scrollPosition - position);
  state->scrollPosition = position;
  ScrollWindowEx(state->child, 0, delta, nullptr, nullptr, nullptr, nullptr,
                 SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  if (HWND bar = GetDlgItem(page, kMyTabScrollBarId)) SetScrollPos(bar, SB_CTL, int(position), TRUE);
  // The introduction box is painted and not a window, so the whole child is drawn again at the new
  // position.
  InvalidateRect(state->child, nullptr, TRUE);
  UpdateWindow(state->child);
}

// Dialog procedure of the scrolling child. WM_INITDIALOG can come more than once, as Rebuild sends
// it again, and the existing state is then filled anew and not replaced.
extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocMyTabChildProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto *ctx = reinterpret_cast<const SheetContext *>(lParam);
    // Stored first, because the dispatcher and the later messages take the context from here.
    SetWindowLongPtrW(child, DWLP_USER, lParam);
    if (const DisplayStringRow *rows = PageDisplayStrings(kMyTabPageId)) ReplaceDlgDispStringRows(child, rows);
    SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
    if (!ui) return FALSE;
    auto *state = static_cast<MyTabState *>(ui->myTabState);
    if (!state) {
      state = new MyTabState;
      ui->myTabState = state;
    }
    // MyTabDispatchToPages does nothing without it, so it has to be set before BuildContent
    // initialises the pages.
    state->child = child;
    BuildContent(child, state, ctx);
    return FALSE;
  }
  const SheetContext *ctx = reinterpret_cast<const SheetContext *>(GetWindowLongPtrW(child, DWLP_USER));
  MyTabState *state = ctx ? GetMyTabState(child, ctx) : nullptr;
  // Covers messages that arrive before WM_INITDIALOG or after the state is gone.
  if (!state) return 0;
  switch (message) {
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (item && item->CtlID == UINT(kIntroIcon)) {
        DrawHintIcon(child, item);
        return TRUE;
      }
      return MyTabDispatchToPages(state, message, wParam, lParam);
    }
    case WM_MEASUREITEM:
      return MyTabDispatchToPages(state, message, wParam, lParam);
    case WM_NOTIFY: {
      const UINT code = NotifyCode(message, lParam);
      if (code == UINT(PSN_SETACTIVE)) return ForwardActivate(child, state, lParam);
      // Other notifications are not passed on; PageValidate relies on PSN_KILLACTIVE being in this
      // list.
      if (code == UINT(UDN_DELTAPOS) || code == UINT(PSN_HELP) || code == UINT(PSN_APPLY) ||
          code == UINT(PSN_KILLACTIVE))
        return MyTabDispatchToPages(state, message, wParam, lParam);
      return 0;
    }
    case WM_COMMAND:
      return ChildCommand(child, state, ctx, wParam, lParam);
    case WM_CONTEXTMENU: {
      // The page under the child hears of the same click: its help stays away once.
      state->flags |= kMyTabFlagMenuShown;
      HWND window = reinterpret_cast<HWND>(wParam);
      // The casts to short keep the sign, as screen coordinates can be negative with several
      // monitors.
      POINT point{short(LOWORD(lParam)), short(HIWORD(lParam))};
      // A disabled clone gets no mouse messages, so the click arrives at the child and the clone
      // is found by its rectangle.
      if (window == child) {
        POINT client = point;
        ScreenToClient(child, &client);
        for (HWND clone : state->clones) {
          if (!clone || !IsWindowVisible(clone)) continue;
          RECT r;
          GetWindowRect(clone, &r);
          MapWindowPoints(nullptr, child, reinterpret_cast<POINT *>(&r), 2);
          if (PtInRect(&r, client)) {
            window = clone;
            break;
          }
        }
      }
      // Where no menu is offered, the right-click shows the control's help instead, except on the
      // box's help button and check.
      if (!MyTab_ShowControlMenu(child, window, point) && window && GetDlgCtrlID(window) != kIntroHelp &&
          GetDlgCtrlID(window) != kIntroCheck)
        ShowControlHelp(child, kMyTabChildId, window);
      return TRUE;
    }
    case WM_HELP: {
      const auto *info = reinterpret_cast<const HELPINFO *>(lParam);
      // TRUE in either case, so the request counts as handled here.
      if (!info || info->iCtrlId == kIntroHelp || info->iCtrlId == kIntroCheck) return TRUE;
      ShowControlHelp(child, kMyTabChildId, static_cast<HWND>(info->hItemHandle));
      return TRUE;
    }
    case WM_PAINT:
      PaintIntroBox(child, state);
      return TRUE;
    case WM_DESTROY:
      // The state may have been deleted by this call, so nothing may follow that uses it.
      FreeState(child, state, ctx);
      return 0;
  }
  return 0;
}

// Dialog procedure of the page around the child. It deals with scrolling, painting, help and the
// Edit button itself and leaves the rest to DocumentPageProc, which receives the page's functions
// in kPage.
extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocMyTabProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  static const DocumentPage kPage = {
      kMyTabPageId, kHelpContext, PageInit, PageDestroy, [](UINT) -> UINT { return 0; },
      PageDrawItem, PageCommand, PageActivate, PageValidate, 0,
      kBasicsPageId};
  switch (message) {
    case WM_VSCROLL:
      if (reinterpret_cast<HWND>(lParam) == GetDlgItem(page, kMyTabScrollBarId)) PageScroll(page, wParam);
      return 0;
    case WM_PAINT:
      // The device-data library's logo, above the right end of the line 1074.
      if (auto draw = GetDeviceDataHooks().drawLogoImage; draw && GetWindowLongPtrW(page, DWLP_USER)) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(page, &ps);
        RECT client{};
        GetClientRect(page, &client);
        draw(dc, page, &client, 1);
        EndPaint(page, &ps);
        return TRUE;
      }
      break;
    case WM_CONTEXTMENU:
      if (MyTabState *state = GetMyTabState(page, nullptr); state && (state->flags & kMyTabFlagMenuShown)) {
        state->flags &= ~kMyTabFlagMenuShown;
        return TRUE;
      }
      return ShowControlHelp(page, kMyTabPageId, reinterpret_cast<HWND>(wParam)) ? TRUE : 0;
    case WM_HELP:
      if (const auto *info = reinterpret_cast<const HELPINFO *>(lParam))
        if (ShowControlHelp(page, kMyTabPageId, static_cast<HWND>(info->hItemHandle))) return TRUE;
      return 0;
    case WM_MOUSEWHEEL:
      // The wheel scrolls while the bar has the focus. One notch is 120, so a turn upwards lowers
      // the position by 30 pixels.
      if (GetFocus() == GetDlgItem(page, kMyTabScrollBarId))
        if (MyTabState *state = GetMyTabState(page, nullptr))
          MyTabScrollTo(page, state, state->scrollPosition - short(HIWORD(wParam)) / 4);
      return 0;
    case WM_NOTIFY:
      if (NotifyCode(message, lParam) == UINT(NM_CUSTOMDRAW)) {
        const auto *cd = reinterpret_cast<const NMCUSTOMDRAW *>(lParam);
        if (cd->hdr.idFrom != UINT_PTR(kEditButton)) return 0;
        // The child may draw the button itself; otherwise the page does.
        MyTabState *state = GetMyTabState(page, nullptr);
        LRESULT answer = state && state->child ? SendMessageW(state->child, message, wParam, lParam) : 0;
        if (!answer) answer = DrawCustomIconButton(cd, kEditIcon);
        // A dialog procedure hands a notification's answer back through DWLP_MSGRESULT; its own
        // TRUE merely says that it was handled.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, answer);
        return TRUE;
      }
      if (NotifyCode(message, lParam) == UINT(PSN_APPLY)) {
        const SheetContext *ctx = GetSheetContext(page);
        MyTabState *state = GetMyTabState(page, ctx);
        HWND check = state && state->child ? GetDlgItem(state->child, kIntroCheck) : nullptr;
        // IsWindowVisible also looks at the parents, so nothing is written when the box was left
        // out or My Tab is not the page in front.
        if (check && IsWindowEnabled(check) && IsWindowVisible(check)) {
          // Stored as MyTabInfo. IntroBoxShown reads it at the next build, and a 1 keeps the box
          // away. The notification still goes on to DocumentPageProc afterwards.
          const DWORD value = SendMessageW(check, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
          const std::u16string path = RegistryPath(ctx);
          if (!path.empty()) WriteMyTabValue(path, reinterpret_cast<const BYTE *>(&value), sizeof value, 1);
        }
      }
      break;
  }
  return DocumentPageProc(kPage, page, message, wParam, lParam);
}
