// The common property-sheet UI driven by a test PFNPROPSHEETUI: a page added by handle, an OPTITEM tree, and
// the results reaching the caller through SET_RESULT.
#include <gtest/gtest.h>
#include <compstui.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qv/text.h"
#include "qv/ui_test.h"
#include "sheet_tabs.h"

namespace {

using Log = std::vector<std::string>;

// Runs CommonPropertySheetUIW with callbacks that act as a driver, and checks the pages shown, the
// order of the calls and the results handed back. On INIT caller_ui adds a template page and an
// item tree and keeps their handles in the Caller behind g_caller; when the sheet is applied,
// layout_proc and item_callback use the same record. GroupCaller and g_group do this again for
// pages inside an inserted group. The global must point at a live record before the call, because
// the callbacks use it unchecked.
struct Caller {
  Log log;
  HANDLE layout = nullptr, items = nullptr;  // handles the sheet gave back
  // Kept for layout_proc, which is a plain dialog procedure and is given no such pointer of its
  // own.
  PROPSHEETUI_INFO *info = nullptr;
  OPTPARAM orientation[2] = {{sizeof(OPTPARAM), 0, 0, const_cast<LPWSTR>(u"Portrait")},
                             {sizeof(OPTPARAM), 0, 0, const_cast<LPWSTR>(u"Landscape")}};
  // The type points at the array beside it, so a copy of Caller would still refer to the
  // original's choices.
  OPTTYPE orientation_type{sizeof(OPTTYPE), TVOT_2STATES, 0, 2, 0, orientation};
  // For an up-down item the first entry's text is the unit written after the number, as in "3
  // copies".
  OPTPARAM copies[2] = {{sizeof(OPTPARAM), 0, 0, const_cast<LPWSTR>(u"copies")}, {sizeof(OPTPARAM)}};
  OPTTYPE copies_type{sizeof(OPTTYPE), TVOT_UDARROW, 0, 2, 0, copies};
  EXTCHKBOX fit{sizeof(EXTCHKBOX), 0, const_cast<LPWSTR>(u"Fit to page")};
  OPTITEM tree[5]{};
  COMPROPSHEETUI ui{};
  LONG apply_action = CPSUICB_ACTION_NONE;
};

Caller *g_caller;

// What sel means depends on the type: an index into the choices for a two-state item, the number
// itself for an up-down one. A null type is allowed, as for Scale, which has only a check box.
OPTITEM item(BYTE level, LPCWSTR name, DWORD flags, LONG sel, POPTTYPE type, BYTE dmpub) {
  OPTITEM it{};
  it.cbSize = sizeof it;
  it.Level = level;
  it.Flags = flags;
  it.pName = const_cast<LPWSTR>(name);
  it.Sel = sel;
  it.pOptType = type;
  it.DMPubID = dmpub;
  return it;
}

LONG CALLBACK item_callback(PCPSUICBPARAM p) {
  g_caller->log.push_back("item reason " + std::to_string(p->Reason));
  EXPECT_EQ(p->pOptItem, g_caller->tree);
  EXPECT_EQ(p->cOptItem, 5);
  // A test can set apply_action to make the tree refuse to be applied; other reasons get no
  // action.
  return p->Reason == CPSUICB_REASON_APPLYNOW ? g_caller->apply_action : CPSUICB_ACTION_NONE;
}

INT_PTR CALLBACK layout_proc(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  if (msg != WM_NOTIFY || reinterpret_cast<NMHDR *>(lp)->code != PSN_APPLY) return FALSE;
  // The page reports its result to the group that added it, as a driver's page does.
  PROPSHEETUI_INFO *info = g_caller->info;
  // This call comes back into caller_ui as PROPSHEETUI_REASON_SET_RESULT, with the layout handle
  // telling which page has reported.
  info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(g_caller->layout),
                        CPSUI_OK);
  // The value says that the page accepts the apply, and the sheet reads it only because the
  // procedure returns TRUE.
  SetWindowLongPtrW(dlg, DWLP_MSGRESULT, PSNRET_NOERROR);
  return TRUE;
}

// Positive returns mean that the reason was handled, and -1 reports a failure, including any
// reason not listed.
LONG CALLBACK caller_ui(PPROPSHEETUI_INFO info, LPARAM lp) {
  Caller &c = *g_caller;
  // Refreshed on each call, so layout_proc uses the pointer that came with the latest reason.
  c.info = info;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      c.log.push_back("INIT");
      EXPECT_EQ(info->lParamInit, lp);
      PROPSHEETPAGEW psp{};
      psp.dwSize = sizeof psp;
      psp.hInstance = GetModuleHandleW(nullptr);
      psp.pszTemplate = MAKEINTRESOURCEW(401);
      psp.pfnDlgProc = layout_proc;
      HPROPSHEETPAGE page = CreatePropertySheetPageW(&psp);
      c.layout = reinterpret_cast<HANDLE>(
          info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(page), 0));
      c.tree[0] = item(0, u"Orientation", 0, 1, &c.orientation_type, DMPUB_ORIENTATION);
      c.tree[1] = item(1, u"Copies", 0, 3, &c.copies_type, DMPUB_COPIES_COLLATE);
      // Hiding this item must hide the level 1 item below it as well, which has no hide flag of
      // its own. Both still count among the five items.
      c.tree[2] = item(0, u"Watermark", OPTIF_HIDE, 0, &c.orientation_type, DMPUB_NONE);
      c.tree[3] = item(1, u"Under the watermark", 0, 0, &c.orientation_type, DMPUB_NONE);
      c.tree[4] = item(0, u"Scale", OPTIF_ECB_CHECKED, 0, nullptr, DMPUB_SCALE);
      c.tree[4].pExtChkBox = &c.fit;
      c.ui.cbSize = sizeof c.ui;
      c.ui.pCallerName = const_cast<LPWSTR>(u"Test driver");
      c.ui.pfnCallBack = item_callback;
      c.ui.pOptItem = c.tree;
      c.ui.cOptItem = 5;
      c.ui.pDlgPage = CPSUI_PDLGPAGE_TREEVIEWONLY;
      c.ui.pOptItemName = const_cast<LPWSTR>(u"Advanced");
      DWORD added = 0;
      c.items = reinterpret_cast<HANDLE>(info->pfnComPropSheet(
          info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW, reinterpret_cast<LPARAM>(&c.ui),
          reinterpret_cast<LPARAM>(&added)));
      // The whole tree takes one page, which with the template page makes the two counted next.
      EXPECT_EQ(added, 1u);
      EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_GET_PAGECOUNT, 0, 0), 2);
      // If either handle is null the negative return makes the whole call fail rather than show
      // half a sheet.
      return c.layout && c.items ? 1 : -1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      c.log.push_back("GET_INFO_HEADER");
      auto *h = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lp);
      h->pTitle = const_cast<LPWSTR>(u"Printer");
      h->Flags = PSUIHDRF_PROPTITLE;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto *r = reinterpret_cast<PSETRESULT_INFO>(lp);
      c.log.push_back(std::string("SET_RESULT ") + (r->hSetResult == c.layout ? "layout" : r->hSetResult == c.items ? "items" : "?") +
                      " " + std::to_string(r->Result));
      // What is stored here ends up in the DWORD passed to CommonPropertySheetUIW, and a later
      // report overwrites an earlier one.
      info->Result = ULONG_PTR(r->Result);
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      c.log.push_back("DESTROY " + std::to_string(lp));
      return 1;
  }
  return -1;
}

std::vector<std::u16string> list_lines(HWND list) {
  std::vector<std::u16string> out;
  int n = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // LB_GETTEXTLEN leaves out the null. LB_GETTEXT writes one anyway, and it lands on the
    // terminator that the string already keeps after its last character.
    std::u16string s(size_t(SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0)), u'\0');
    SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(s.data()));
    out.push_back(s);
  }
  return out;
}

struct CompstuiTest : ::testing::Test {
  Caller caller;
  void SetUp() override {
    g_caller = &caller;
    qv::ui_test::reset();
    qv::ui_test::on_failure([](const std::string &m) { ADD_FAILURE() << m; });
  }
  void TearDown() override { qv::ui_test::reset(); }
};

TEST_F(CompstuiTest, PagesAndItemTreeReportTheirResultsToTheCaller) {
  std::vector<std::u16string> lines;
  qv::ui_test::on_dialog_caption(u"Printer Properties", [&](HWND sheet) {
    HWND tab = PropSheet_GetTabControl(sheet);
    EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 2);
    // A page's window is normally created when it is first selected, so the tree page is brought
    // up before its list box is looked for.
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    lines = list_lines(FindWindowExW(page, nullptr, u"ListBox", nullptr));
    qv::ui_test::click_item(sheet, IDOK);
  });
  // Neither outcome yields 99, so a result that was never written would show.
  DWORD result = 99;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, caller_ui, 42, &result), CPSUI_OK);
  EXPECT_EQ(result, DWORD(CPSUI_OK));
  // Orientation has Sel 1, its second choice; Copies is at level 1 and so is indented by two
  // spaces; Scale shows its check box as ticked. Watermark and the item under it are missing.
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Orientation: Landscape", u"  Copies: 3 copies",
                                                u"Scale [x] Fit to page"}));
  // Pages are applied in the order of the sheet, so the layout result arrives first. The item
  // callback is heard again before the tree's own result is sent.
  EXPECT_EQ(caller.log,
            (Log{"INIT", "GET_INFO_HEADER", "item reason 10", "item reason 11", "SET_RESULT layout 1",
                 "item reason 6", "SET_RESULT items 1", "DESTROY 1"}));
}

TEST_F(CompstuiTest, CancelledSheetAndRefusedApply) {
  caller.apply_action = CPSUICB_ACTION_NO_APPLY_EXIT;
  qv::ui_test::on_dialog_caption(u"Printer Properties", [&](HWND sheet) {
    PropSheet_SetCurSel(sheet, nullptr, 1);
    qv::ui_test::click_item(sheet, IDOK);  // the item callback keeps the sheet open
    EXPECT_TRUE(PropSheet_GetCurrentPageHwnd(sheet));
    qv::ui_test::click_item(sheet, IDCANCEL);
  });
  DWORD result = 99;
  // The return value tells how the sheet was closed, while result keeps what was last stored in
  // info->Result, so the two can differ.
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, caller_ui, 0, &result), CPSUI_CANCEL);
  EXPECT_EQ(result, DWORD(CPSUI_OK));  // the layout page had reported before the tree refused
  EXPECT_EQ(caller.log.back(), "DESTROY 0");
}

TEST_F(CompstuiTest, UnknownHandlesAndFailedInitAreRefused) {
  // The lambda has to convert to a plain function pointer and so cannot capture. A static can be
  // used without capturing, but it outlives the test and must be cleared for a repeated run.
  static std::vector<WORD> reasons;
  reasons.clear();
  auto failing = [](PPROPSHEETUI_INFO info, LPARAM) -> LONG {
    reasons.push_back(info->Reason);
    if (info->Reason != PROPSHEETUI_REASON_INIT) return 1;
    HANDLE bogus = reinterpret_cast<HANDLE>(0x1234);
    EXPECT_LT(info->pfnComPropSheet(bogus, CPSFUNC_ADD_HPROPSHEETPAGE, 1, 0), 0);
    // The group handle is valid here and only the page handle is unknown, unlike the call above,
    // where the group itself is wrong.
    EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0x1234, 1), -1);
    COMPROPSHEETUI small{};
    // A size smaller than the structure must be rejected before the other fields are used.
    small.cbSize = 8;
    EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW,
                                    reinterpret_cast<LPARAM>(&small), 0),
              ERR_CPSUI_INVALID_PDATA);
    return -1;
  };
  DWORD result = 0;
  EXPECT_LT(CommonPropertySheetUIW(nullptr, failing, 0, &result), 0);
  // A failed INIT is still followed by DESTROY, so a caller can release what it had set up; no
  // header is asked for in between.
  EXPECT_EQ(reasons, (std::vector<WORD>{PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_DESTROY}));
  EXPECT_LT(CommonPropertySheetUIW(nullptr, nullptr, 0, &result), 0);
}

// A caller's own group, inserted as the first child of its group: the pages added to the group's handle land
// there, in the order of the sheet, the group can be the start page, and a page's result set on the group
// reaches the caller holding it. A double-click on an item line steps the item to its next choice.
struct GroupCaller {
  Log log;
  HANDLE group = nullptr, first = nullptr;
  // Kept for the page procedure, which gets no PROPSHEETUI_INFO but has to report a result to the
  // group.
  PFNCOMPROPSHEET function = nullptr;
  OPTPARAM choice[2] = {{sizeof(OPTPARAM), 0, 0, const_cast<LPWSTR>(u"Disable")},
                        {sizeof(OPTPARAM), 0, 0, const_cast<LPWSTR>(u"Enable")}};
  OPTTYPE type{sizeof(OPTTYPE), TVOT_COMBOBOX, 0, 2, 0, choice};
  OPTITEM items[2]{};
  COMPROPSHEETUI ui{};
};
GroupCaller *g_group;

LONG CALLBACK group_items_callback(PCPSUICBPARAM p) {
  g_group->log.push_back("item reason " + std::to_string(p->Reason) + " on " +
                         std::to_string(p->pCurItem - g_group->items) + " from " + std::to_string(p->OldSel));
  return CPSUICB_ACTION_NONE;
}

LONG CALLBACK group_caller(PPROPSHEETUI_INFO info, LPARAM lp) {
  GroupCaller &c = *g_group;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      c.items[0] = item(0, u"Resolution", 0, 0, &c.type, DMPUB_NONE);
      c.items[1] = item(0, u"Pass through", 0, 0, &c.type, DMPUB_NONE);
      c.ui.cbSize = sizeof c.ui;
      c.ui.pfnCallBack = group_items_callback;
      c.ui.pOptItem = c.items;
      c.ui.cOptItem = 2;
      c.ui.pOptItemName = const_cast<LPWSTR>(u"Items");
      // The item page is added before the group exists and still comes last in the sheet, because
      // the group is then inserted as the first child.
      info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW, reinterpret_cast<LPARAM>(&c.ui), 0);
      INSERTPSUIPAGE_INFO ins{sizeof ins, PSUIPAGEINSERT_GROUP_PARENT, INSPSUIPAGE_MODE_FIRST_CHILD, 0, 0, 0};
      c.group = reinterpret_cast<HANDLE>(
          info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_INSERT_PSUIPAGEW, 0, reinterpret_cast<LPARAM>(&ins)));
      INSERTPSUIPAGE_INFO page{sizeof page, PSUIPAGEINSERT_HPROPSHEETPAGE, INSPSUIPAGE_MODE_FIRST_CHILD, 0, 0, 0};
      EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_INSERT_PSUIPAGEW, 0, reinterpret_cast<LPARAM>(&page)),
                0) << "only groups are inserted";
      for (const char16_t *title : {u"First", u"Second"}) {
        PROPSHEETPAGEW psp{};
        psp.dwSize = sizeof psp;
        psp.dwFlags = PSP_USETITLE;
        psp.hInstance = GetModuleHandleW(nullptr);
        psp.pszTemplate = MAKEINTRESOURCEW(401);
        psp.pszTitle = title;
        // The first page reports its result as a driver's page does; the group holding it has no caller.
        psp.pfnDlgProc = [](HWND dlg, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
          if (msg != WM_NOTIFY || reinterpret_cast<NMHDR *>(lp)->code != PSN_APPLY) return FALSE;
          // The handle is tested because first stays null until a page has been added.
          if (GetDlgItem(dlg, 1201) && g_group->first)
            g_group->function(g_group->group, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(g_group->first), CPSUI_OK);
          SetWindowLongPtrW(dlg, DWLP_MSGRESULT, PSNRET_NOERROR);
          return TRUE;
        };
        // This function takes the page structure itself instead of a page handle, and c.group as
        // the target puts the page inside the group.
        HANDLE added = reinterpret_cast<HANDLE>(
            info->pfnComPropSheet(c.group, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&psp), 0));
        // Only the first page's handle is kept, as the one whose result the log must name.
        if (!c.first) c.first = added;
      }
      c.function = info->pfnComPropSheet;
      // The two titled pages and the item page make three; the group itself does not count as a
      // page.
      EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_GET_PAGECOUNT, 0, 0), 3);
      // Starting at a group opens the sheet on the group's first page, here tab 0.
      EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, reinterpret_cast<LPARAM>(c.group), 0), 1);
      return c.group ? 1 : -1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto *h = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lp);
      h->pTitle = const_cast<LPWSTR>(u"Grouped");
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto *r = reinterpret_cast<PSETRESULT_INFO>(lp);
      c.log.push_back(std::string("SET_RESULT ") + (r->hSetResult == c.first ? "first" : "other") + " " +
                      std::to_string(r->Result));
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: c.log.push_back("DESTROY"); return 1;
  }
  return -1;
}


TEST_F(CompstuiTest, AnInsertedGroupTakesItsPagesFirstAndHandsTheirResultsOn) {
  GroupCaller c;
  g_group = &c;
  std::vector<std::u16string> tabs, lines;
  int start = -1;
  qv::ui_test::on_dialog_caption(u"Grouped", [&](HWND sheet) {
    tabs = qvtest::SheetTabTitles(sheet);
    start = int(SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETCURSEL, 0, 0));
    PropSheet_SetCurSel(sheet, nullptr, 2);
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    HWND list = FindWindowExW(page, nullptr, u"ListBox", nullptr);
    // LB_SETCURSEL sends no notification, so the double-click that follows is sent to the page by
    // hand. It acts on the line selected here.
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
    lines = list_lines(list);
    PropSheet_SetCurSel(sheet, nullptr, 0);
    qv::ui_test::click_item(sheet, IDOK);
  });
  DWORD result = 0;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, group_caller, 0, &result), CPSUI_OK);
  EXPECT_EQ(tabs, (std::vector<std::u16string>{u"First", u"Second", u"Items"}));
  EXPECT_EQ(start, 0);
  // Only the line that was double-clicked moves on, from choice 0, Disable, to choice 1, Enable;
  // Resolution keeps its choice.
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Resolution: Disable", u"Pass through: Enable"}));
  EXPECT_EQ(c.items[1].Sel, 1);
  EXPECT_TRUE(c.items[1].Flags & OPTIF_CHANGED);
  ASSERT_FALSE(c.log.empty());
  // The log is searched instead of compared as a whole, since other item reasons are logged around
  // these entries.
  EXPECT_NE(std::find(c.log.begin(), c.log.end(), "item reason 0 on 1 from 0"), c.log.end());
  // The page set its result on the inserted group, yet the report arrives at group_caller, which
  // holds that group.
  EXPECT_NE(std::find(c.log.begin(), c.log.end(), "SET_RESULT first 1"), c.log.end());
  EXPECT_EQ(c.log.back(), "DESTROY");
}

}  // namespace
