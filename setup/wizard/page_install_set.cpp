/*
 * Lets the user pick the driver language and tick the components to install. The list shows the
 * current component set followed by the tool sets, and ComponentOfRow turns a row number back into
 * a set and an index, so rows must be inserted in that same order. The sets hold the real
 * selection: a tick is handed to its set, and every mark is then redrawn from what the sets
 * decided. Since redrawing raises the same notifications as a click, g_filling_components tells
 * the two apart. A new language reads all sets again, rebuilds the rows and replays the earlier
 * marks as if the user had made them.
 */
#include "wizard/page_install_set.h"

#include <string>

#include "commctrl.h"
#include "engine/component_set.h"
#include "engine/drv_mang.h"
#include "wizard/lang_key.h"
#include "wizard/setup_ids.h"

namespace {

constexpr char16_t kSetSection[] = u"UI.DriverSetting";
constexpr int kComponentList = 1200, kLanguageBox = 1198;
constexpr int kSetHelp = 1193, kSetBack = 1194, kSetNext = 1195, kSetCancel = 1196;

// Set while the page puts rows and marks in itself: those changes are not the user's.
bool g_filling_components = false;

// The bounds come first, then the pointer, then valid; a component that fails here gets no row
// when it belongs to the current set.
bool Present(const ComponentSet &set, int index) {
  return index >= 0 && index < set.component_count && set.components[static_cast<size_t>(index)] &&
         set.components[static_cast<size_t>(index)]->valid;
}

int PresentCount(const ComponentSet &set) {
  int n = 0;
  for (int i = 0; i < set.component_count; ++i) n += Present(set, i) ? 1 : 0;
  return n;
}

// State image 2 is a ticked box and 1 an empty one. The mask covers only the image bits, so
// selection and focus stay as they are. The list sends its change notification before this
// returns, so outside a FillingScope the call also runs OnItemChanged.
void SetRowMark(HWND list, int row, bool checked) {
  LVITEMW item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

bool RowMarked(HWND list, int row) {
  // The image number sits in bits 12 to 15: 0x2000 gives 2, ticked, and 0x1000 gives 1, clear.
  return ((SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK) >> 12) & 0xF) == 2;
}

// Scopes may nest: the member initializer saves the old value before the constructor body sets the
// flag. When RefreshChecks ends inside OnItemChanged, the flag therefore goes back to true and not
// to false.
struct FillingScope {
  bool before = g_filling_components;
  FillingScope() { g_filling_components = true; }
  ~FillingScope() { g_filling_components = before; }
};

}  // namespace

// Goes true as soon as a valid language is chosen in the box, before the components are read
// again; this page does not set it back.
bool &DriverLanguageChanged() {
  static bool changed = false;
  return changed;
}

// In the current set, absent components take no row, and what remains of row after that loop
// counts into the tool sets by plain index. With current components present, absent, present, row
// 1 is index 2 of the current set, and row 2 is index 0 of the first tool set. A negative row, or
// one past the end, gives a null set and -1.
std::pair<ComponentSet *, int> ComponentOfRow(ComponentSet &current, ComponentSet *tools, int row) {
  if (row < 0) return {nullptr, -1};
  for (int i = 0; i < current.component_count; ++i) {
    if (!Present(current, i)) continue;
    if (row-- == 0) return {&current, i};
  }
  for (ComponentSet *set = tools; set; set = set->next) {
    if (row < set->component_count) return {set, row};
    row -= set->component_count;
  }
  return {nullptr, -1};
}

UINT PageInstallSet::GetIDD() const { return IDD_INSTALL_SET; }

const CtrlTextRow *PageInstallSet::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(1201, kSetSection, u"SDesc"),
      LangRow(1197, kSetSection, u"DrvLang"),
      LangRow(1199, kSetSection, u"Components"),
      LangRowsEnd(),
  };
  return rows.data();
}

BOOL PageInstallSet::CreatePage(HWND parent, const RECT &rect) {
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&classes);
  RECT r = rect;
  r.left = 0;
  if (!PageCore::CreatePage(parent, r)) return FALSE;
  static constexpr CtrlLayoutRow kLayout[] = {
      {1201, 1, 2, 1, 38, 0},    {1197, 1, 3, 4, 24, 0},       {kLanguageBox, 1, 28, 4, 12, 0},
      {1199, 1, 3, 6, 37, 0},    {kComponentList, 0, 3.5, 7.5, 36.5, 10}, {0, -1, 0, 0, 0, 0},
  };
  ApplyCtrlLayout(kLayout);
  return TRUE;
}

// The component at index must not be null. The row is appended at the end, and its mark is taken
// from the set. Both steps raise change notifications, so callers hold a FillingScope.
void PageInstallSet::InsertRow(const ComponentSet &set, int index) {
  HWND list = Item(kComponentList);
  const DRVINI_COMPBASE &c = *set.components[static_cast<size_t>(index)];
  // A copy, because pszText wants a writable pointer.
  std::u16string name = c.name;
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = name.data();
  const LRESULT row = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  if (row >= 0) SetRowMark(list, static_cast<int>(row), IsComponentSelected(set, index) != 0);
}

BOOL PageInstallSet::OnInitDialog() {
  if (!PageCore::OnInitDialog()) return FALSE;
  HWND list = Item(kComponentList);
  // Turns on the check boxes whose state images SetRowMark and RowMarked work with, before any row
  // goes in.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  RECT client{};
  GetClientRect(list, &client);
  std::u16string title = u"Invisible";
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.fmt = LVCFMT_CENTER;
  // A single column across the whole client width holds the names.
  column.cx = client.right - client.left;
  column.pszText = title.data();
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  DrvMang &engine = TheDrvMang();
  // Held to the end of the function; without it each inserted row would be taken for a click and
  // sent back to its set.
  const FillingScope filling;
  ComponentSet &current = engine.GetCurrentComponentSet();
  for (int i = 0; i < current.component_count; ++i)
    if (Present(current, i)) InsertRow(current, i);
  for (ComponentSet *set = engine.GetToolList(); set; set = set->next)
    for (int i = 0; i < set->component_count; ++i)
      if (set->components[static_cast<size_t>(i)]) InsertRow(*set, i);
  UpdateCtrlStates();
  return TRUE;
}

// Redraws every row and not just the one clicked, because the rules of a set can change other
// components along with it.
void PageInstallSet::RefreshChecks() {
  HWND list = Item(kComponentList);
  DrvMang &engine = TheDrvMang();
  const FillingScope filling;
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) {
    const auto [set, index] = ComponentOfRow(engine.GetCurrentComponentSet(), engine.GetToolList(), row);
    if (set) SetRowMark(list, row, IsComponentSelected(*set, index) != 0);
  }
}

// Receives changes that did not come from the page's own filling. For example, a new_state of
// 0x2000 gives image 2 and selects the component, 0x1000 gives image 1 and deselects it. When the
// set does not accept the change, RefreshChecks puts the old mark back.
void PageInstallSet::OnItemChanged(int row, UINT new_state) {
  const UINT image = (new_state & LVIS_STATEIMAGEMASK) >> 12;
  // No image bits means the change is not about the check box, as when only focus or selection
  // moves.
  if (image == 0) return;
  DrvMang &engine = TheDrvMang();
  // Keeps the marks written by RefreshChecks from coming back here as new changes.
  const FillingScope filling;
  // The set applies its rules (fixed, required and exclusive groups); the marks then show what it decided.
  const auto [set, index] = ComponentOfRow(engine.GetCurrentComponentSet(), engine.GetToolList(), row);
  if (set) SetComponentSelected(*set, index, image == 1 ? 0 : 1);
  RefreshChecks();
}

// Runs at every showing, so the box follows the current set. OnLanguageChange uses the box
// position as an index into driver_codes, so the entries must keep the order in which they are
// added.
void PageInstallSet::FillLanguageBox() {
  HWND box = Item(kLanguageBox);
  const ComponentSet &set = TheDrvMang().GetCurrentComponentSet();
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < set.driver_code_count; ++i)
    SendMessageW(box, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(set.driver_code_names[static_cast<size_t>(i)].c_str()));
  if (set.driver_code_count > 0)
    SendMessageW(box, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(set.driver_code_names[static_cast<size_t>(set.selected_code_index)].c_str()));
}

void PageInstallSet::OnLanguageChange() {
  const LRESULT at = SendDlgItemMessageW(hwnd_, kLanguageBox, CB_GETCURSEL, 0, 0);
  DrvMang &engine = TheDrvMang();
  ComponentSet &current = engine.GetCurrentComponentSet();
  // CB_GETCURSEL gives -1 when nothing is selected.
  if (at < 0 || at >= current.driver_code_count) return;
  // Copied out first, because the set it comes from is itself read again below.
  const DWORD code = current.driver_codes[static_cast<size_t>(at)];
  HWND list = Item(kComponentList);
  DriverLanguageChanged() = true;

  // The user's marks stay with the rows by position: the components change names and language under them.
  std::vector<bool> marks;
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) marks.push_back(RowMarked(list, row));
  // The tools' marks are kept apart from the rows, so they still land on the tools when the number
  // of driver rows changes with the language: with 3 driver rows before and 2 after, the first
  // tool's mark goes to row 2.
  std::vector<bool> tool_marks;
  for (ComponentSet *set = engine.GetToolList(); set; set = set->next)
    for (int i = 0; i < set->component_count; ++i) tool_marks.push_back(IsComponentSelected(*set, i) != 0);

  // The sets have to be read before the rows are rebuilt, since InsertRow takes each name and mark
  // from them.
  ReadComponents(current, code, 1);
  for (ComponentSet *set = engine.GetToolList(); set; set = set->next) ReadComponents(*set, code, 1);
  {
    // The scope covers the rebuilding only. It must end before the marks are put back, or
    // WindowProc would ignore them and the sets would never learn of them.
    const FillingScope filling;
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < current.component_count; ++i)
      if (Present(current, i)) InsertRow(current, i);
    for (ComponentSet *set = engine.GetToolList(); set; set = set->next)
      for (int i = 0; i < set->component_count; ++i)
        if (set->components[static_cast<size_t>(i)]) InsertRow(*set, i);
  }
  // Putting a mark back is a change of the user's: the sets follow it through the change handler. Ticks go
  // back before clears, so a required group's member the user cleared can go once the one ticked is back.
  std::vector<std::pair<int, bool>> wanted;
  const int driver_rows = PresentCount(current);
  for (int row = 0; row < driver_rows && row < static_cast<int>(marks.size()); ++row)
    wanted.emplace_back(row, marks[static_cast<size_t>(row)]);
  int tool_row = driver_rows;
  size_t tool_index = 0;
  for (ComponentSet *set = engine.GetToolList(); set; set = set->next)
    for (int i = 0; i < set->component_count; ++i, ++tool_row, ++tool_index)
      if (tool_index < tool_marks.size()) wanted.emplace_back(tool_row, tool_marks[tool_index]);
  // RowMarked is asked again for each row, because every SetRowMark here runs the set's rules and
  // may already have changed others. Say A should be ticked and B clear, but the fresh read has
  // them the other way round: the first pass ticks A, and the second clears B unless ticking A has
  // already done so.
  for (bool tick : {true, false})
    for (const auto &[row, mark] : wanted)
      if (mark == tick && RowMarked(list, row) != mark) SetRowMark(list, row, mark);
}

BOOL PageInstallSet::OnCommand(WORD id, WORD code, HWND control) {
  if (id == kLanguageBox && code == CBN_SELCHANGE) return OnLanguageChange(), TRUE;
  return PageCore::OnCommand(id, code, control);
}

bool PageInstallSet::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  if (message == WM_SHOWWINDOW && wparam) {
    SetHeaderStepText(LangKey(kSetSection, u"StepTitle"));
    FillLanguageBox();
  }
  if (message == WM_NOTIFY && lparam) {
    const auto &header = *reinterpret_cast<const NMHDR *>(lparam);
    if (header.idFrom == kComponentList && header.code == LVN_ITEMCHANGED) {
      const auto &change = *reinterpret_cast<const NMLISTVIEW *>(lparam);
      // Changes made under a FillingScope stop here, but are still reported as handled.
      if (!g_filling_components && (change.uChanged & LVIF_STATE)) OnItemChanged(change.iItem, change.uNewState);
      // A dialog procedure hands over a notification's result through DWLP_MSGRESULT; the TRUE in
      // result only says that the message was handled.
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
      *result = TRUE;
      return true;
    }
  }
  return PageCore::WindowProc(message, wparam, lparam, result);
}

// ---- the button bar ----

UINT PageInstallSetS::GetIDD() const { return IDD_INSTALL_SET_BAR; }

const CtrlTextRow *PageInstallSetS::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kSetNext, kSetSection, u"Next"),     LangRow(kSetBack, kSetSection, u"Previous"),
      LangRow(kSetCancel, kSetSection, u"Cancel"), LangRow(kSetHelp, kSetSection, u"Help"),
      LangRowsEnd(),
  };
  return rows.data();
}

BOOL PageInstallSetS::CreatePage(HWND parent, const RECT &rect) {
  if (!PageCore::CreatePage(parent, rect)) return FALSE;
  static constexpr CtrlLayoutRow kLayout[] = {
      {kSetHelp, 1, 2, 1, 7, 0},  {kSetBack, 1, 18, 1, 7, 0},   {kSetNext, 1, 25, 1, 7, 0},
      {kSetCancel, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0},
  };
  ApplyCtrlLayout(kLayout);
  return TRUE;
}

BOOL PageInstallSetS::OnInitDialog() {
  const BOOL focus = PageCore::OnInitDialog();
  // The 0 ends the list of buttons.
  static constexpr int kButtons[] = {kSetHelp, kSetBack, kSetNext, kSetCancel, 0};
  SubscribeButtons(kButtons);
  return focus;
}

BOOL PageInstallSetS::OnCommand(WORD id, WORD code, HWND control) {
  // The range test works because the four ids run without a gap from 1193 (help) to 1196 (cancel);
  // a button with an id outside that range would need its own case. All four go to the manager
  // unchanged.
  if (code == BN_CLICKED && id >= kSetHelp && id <= kSetCancel) return NotifyMang(id), TRUE;
  return PageCore::OnCommand(id, code, control);
}
