// The list view in report view and its header, driven by clicks and keys, with what the parent hears and what
// the control shows read back.
#include <gtest/gtest.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "canvas.h"
#include "parent.h"
#include "qv/ui_test.h"

namespace {


// Drives real list view and header controls with messages, and checks them through three channels:
// what the parent heard, what the control answers when asked, and the pixels it prints onto a
// canvas. The parent window's procedure turns each notification it follows into a log line in the
// ListParent of the running test, or into a stored draw request. Fields of the same ListParent
// decide what the parent answers, so a test sets them before the action they should affect. The
// fixture owns that state and publishes it through a global pointer before it creates the parent
// window; each test then builds its own list as a child of that window. The log only grows, so a
// test clears it where it wants to compare or look at later events alone.
struct ListParent {
  std::vector<std::string> log;
  int refuse_item = -1;          // LVN_ITEMCHANGING for this item is refused
  bool refuse_header = false;    // HDN_ITEMCHANGING is refused
  bool quiet_delete_all = false; // answer to LVN_DELETEALLITEMS
  int custom_item = -1;          // NM_CUSTOMDRAW gives this item a green cell background
  std::u16string callback_text = u"asked";
  UINT measured_height = 0;              // the answer to WM_MEASUREITEM (0: none)
  std::vector<DRAWITEMSTRUCT> drawn;     // WM_DRAWITEM of the owner-drawn list
};
// The window procedure is a plain function with no fixture at hand, so it reaches the state of the
// running test through this pointer. It must stay valid until the window is gone, because
// destroying a list still sends delete notifications.
ListParent *g_list_parent;

// The return value becomes the result of WM_NOTIFY, so it is an answer and not just a status:
// nonzero vetoes a change, silences item deletions or asks for more drawing stages, depending on
// the code.
LRESULT notified(NMHDR *n) {
  ListParent &p = *g_list_parent;
  auto *lv = reinterpret_cast<NMLISTVIEW *>(n);
  switch (n->code) {
    case LVN_ITEMCHANGING:
    case LVN_ITEMCHANGED:
      // State numbers are sums of flags: 1 is focused, 2 is selected, and mask 8 is LVIF_STATE. A
      // click that gives row 1 both flags therefore logs "changing 1 0>3 mask 8" and then the same
      // with "changed".
      p.log.push_back(std::string(n->code == LVN_ITEMCHANGING ? "changing " : "changed ") + std::to_string(lv->iItem) +
                      " " + std::to_string(lv->uOldState) + ">" + std::to_string(lv->uNewState) + " mask " +
                      std::to_string(lv->uChanged));
      // Only the "changing" notice can be refused; "changed" reports something already done, so it
      // gets 0 even for the refused item.
      return n->code == LVN_ITEMCHANGING && lv->iItem == p.refuse_item;
    case LVN_COLUMNCLICK: p.log.push_back("column " + std::to_string(lv->iSubItem)); return 0;
    case LVN_DELETEITEM: p.log.push_back("delete " + std::to_string(lv->iItem) + " " + std::to_string(lv->lParam)); return 0;
    // Answering TRUE here tells the control not to send LVN_DELETEITEM for each row.
    case LVN_DELETEALLITEMS: p.log.push_back("delete all"); return p.quiet_delete_all;
    case LVN_KEYDOWN: p.log.push_back("key " + std::to_string(reinterpret_cast<NMLVKEYDOWN *>(n)->wVKey)); return 0;
    case NM_CLICK:
    case NM_DBLCLK: {
      auto *a = reinterpret_cast<NMITEMACTIVATE *>(n);
      p.log.push_back(std::string(n->code == NM_CLICK ? "click " : "dblclick ") + std::to_string(a->iItem) + "," +
                      std::to_string(a->iSubItem));
      return 0;
    }
    case HDN_ITEMCHANGINGW: return p.refuse_header;
    case HDN_ENDTRACKW: p.log.push_back("endtrack"); return 0;
    case LVN_GETDISPINFOW: {
      auto *d = reinterpret_cast<NMLVDISPINFOW *>(n);
      size_t k = 0;
      // Stopping at cchTextMax - 1 leaves room for the terminator written after the loop. With
      // cchTextMax 4, "asked" is cut to "ask" and the zero goes to index 3.
      for (; k < p.callback_text.size() && int(k) < d->item.cchTextMax - 1; ++k) d->item.pszText[k] = p.callback_text[k];
      d->item.pszText[k] = 0;
      return 0;
    }
    case NM_CUSTOMDRAW: {
      auto *cd = reinterpret_cast<NMLVCUSTOMDRAW *>(n);
      // The control sends the item stage only if the first stage is answered with
      // CDRF_NOTIFYITEMDRAW; without this no "draw" line would be logged and no row could be
      // coloured.
      if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
      if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        p.log.push_back("draw " + std::to_string(cd->nmcd.dwItemSpec));
        // The control reads the colour back from the structure after the call, so writing the
        // field is enough and the default drawing still goes on.
        if (int(cd->nmcd.dwItemSpec) == p.custom_item) cd->clrTextBk = RGB(0, 255, 0);
      }
      return CDRF_DODEFAULT;
    }
  }
  return 0;
}

LRESULT CALLBACK list_parent_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY) return notified(reinterpret_cast<NMHDR *>(lp));
  // With a height of 0 the message falls through to DefWindowProcW, which is how a test plays a
  // parent that gives no answer.
  if (msg == WM_MEASUREITEM && g_list_parent->measured_height) {
    auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
    if (m->CtlType == ODT_LISTVIEW) m->itemHeight = g_list_parent->measured_height;
    return TRUE;
  }
  if (msg == WM_DRAWITEM) {
    auto *d = reinterpret_cast<DRAWITEMSTRUCT *>(lp);
    // The structure belongs to the sender and is good only during the message, so it is copied.
    // The copied hDC must not be used later; the tests read the other fields.
    g_list_parent->drawn.push_back(*d);
    // Two plain colours let a test read the selection from one pixel: red for a selected row, blue
    // for any other.
    HBRUSH b = CreateSolidBrush(d->itemState & ODS_SELECTED ? RGB(255, 0, 0) : RGB(0, 0, 255));
    FillRect(d->hDC, &d->rcItem, b);
    DeleteObject(b);
    return TRUE;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

struct ListViewTest : ::testing::Test {
  ListParent parent;
  HWND window = nullptr;
  HWND list = nullptr;
  void SetUp() override {
    // Comes before the window is created, so the procedure has its state for any message that
    // needs it.
    g_list_parent = &parent;
    InitCommonControls();
    window = make_parent(u"QvListParent", list_parent_proc, 500, 400);
    ASSERT_TRUE(window);
  }
  // Destroying the parent also destroys its child windows, so a test need not destroy its last
  // list. The ListParent is still alive here and can take the notifications this sends.
  void TearDown() override { DestroyWindow(window); }

  // Every column starts 100 pixels wide, so column c begins at x = 100 * c; the divider drags rely
  // on this. The strings are taken by value because pszText wants a writable pointer. A second
  // call overwrites the handle, so a test that needs a fresh list destroys the old one first.
  HWND make(DWORD style, std::vector<std::u16string> columns = {u"Name", u"Value"}, int width = 300) {
    list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | style, 0, 0, width, 200,
                           window, reinterpret_cast<HMENU>(INT_PTR(7)), nullptr, nullptr);
    for (size_t c = 0; c < columns.size(); ++c) {
      LVCOLUMNW col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH;
      col.cx = 100;
      col.pszText = columns[c].data();
      SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
    }
    return list;
  }
  int add(std::u16string text, std::u16string value = u"", LPARAM param = 0) {
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    // An index past the end appends the row, and the message returns the index it really got. That
    // index is needed to set the second column's text, since an insert can only fill column 0.
    it.iItem = INT_MAX;
    it.pszText = text.data();
    it.lParam = param;
    int i = int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    it.iSubItem = 1;
    it.pszText = value.data();
    SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&it));
    return i;
  }
  std::u16string text(int i, int sub = 0) {
    WCHAR buf[64];
    LVITEMW it{};
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = 64;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&it));
    return buf;
  }
  RECT rect(int i, int code) {
    // The message takes its input in the output structure: left holds the LVIR_ code on entry and
    // the rectangle's left edge on return.
    RECT r{code, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  void click(HWND h, POINT pt, UINT msg = WM_LBUTTONDOWN) {
    SendMessageW(h, msg, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    // A press is completed by a release at the same point, so it counts as a click and not a drag.
    // For any other message, such as a double-click, only that message is sent.
    if (msg == WM_LBUTTONDOWN) SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  }
  POINT in_label(int i) {
    // Two pixels inside the label and halfway down the row, so that the point hits the text part
    // and not the icon or check box before it.
    RECT r = rect(i, LVIR_LABEL);
    return {r.left + 2, (r.top + r.bottom) / 2};
  }
  UINT item_state(int i, UINT mask) { return UINT(SendMessageW(list, LVM_GETITEMSTATE, WPARAM(i), mask)); }
};

TEST_F(ListViewTest, ItemsAndSubItemsLineUpUnderTheHeader) {
  make(0);
  add(u"Paper", u"A4", 11);
  add(u"Copies", u"2", 22);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(text(1), u"Copies");
  EXPECT_EQ(text(1, 1), u"2");
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  ASSERT_TRUE(header);
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 2);
  // For a sub-item rectangle left holds the code and top holds the column, so this asks for column
  // 1.
  RECT head{}, cell{LVIR_BOUNDS, 1, 0, 0};
  SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&head));
  SendMessageW(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell));
  EXPECT_EQ(cell.left, head.left);
  EXPECT_EQ(cell.right, head.right);
  RECT first = rect(0, LVIR_BOUNDS), second = rect(1, LVIR_BOUNDS);
  RECT header_window;
  GetWindowRect(header, &header_window);
  EXPECT_EQ(first.top, header_window.bottom - header_window.top);  // rows start under the header
  EXPECT_EQ(second.top, first.bottom);

  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = 1;
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ(it.lParam, 22);

  LVHITTESTINFO ht{};
  // Five pixels into column 1 at the height of row 1: the sub-item test finds it, while the plain
  // hit test counts it only once whole rows select.
  ht.pt = POINT{head.left + 5, (second.top + second.bottom) / 2};
  EXPECT_EQ(SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 1);
  EXPECT_EQ(ht.iSubItem, 1);
  EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), -1);  // not full-row select
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 1);

  // Cleared first, so that the LVIF_PARAM mask and the lParam read above do not carry over into
  // the insert.
  it = LVITEMW{};
  it.mask = LVIF_TEXT;
  it.iItem = 2;
  it.pszText = LPSTR_TEXTCALLBACKW;
  ASSERT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), 2);
  EXPECT_EQ(text(2), u"asked");  // the parent answers LVN_GETDISPINFO
}

TEST_F(ListViewTest, ClicksSelectAndFocusAndTheParentMayRefuse) {
  make(LVS_SINGLESEL | LVS_SHOWSELALWAYS);
  add(u"a");
  add(u"b");
  add(u"c");
  click(list, in_label(1));
  click(list, in_label(2));
  EXPECT_EQ(parent.log, (std::vector<std::string>{
                            "changing 1 0>3 mask 8", "changed 1 0>3 mask 8", "click 1,0",
                            "changing 1 3>1 mask 8", "changed 1 3>1 mask 8",  // b loses the selection ...
                            "changing 1 1>0 mask 8", "changed 1 1>0 mask 8",  // ... and the focus
                            "changing 2 0>3 mask 8", "changed 2 0>3 mask 8", "click 2,0"}));
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 2);
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0), 2);

  parent.refuse_item = 0;
  click(list, in_label(0));
  EXPECT_EQ(item_state(0, LVIS_SELECTED), 0u);
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);  // c was let go before a refused

  parent.refuse_item = -1;
  parent.log.clear();
  // The refused click left no row focused, so Down lands on row 0 and not on the row after an old
  // focus; End then goes to row 2.
  SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);  // from the focus (none yet) to the first row
  SendMessageW(list, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(parent.log.front(), "key " + std::to_string(VK_DOWN));
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), 2);
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 2);

  parent.log.clear();
  click(list, in_label(0), WM_LBUTTONDBLCLK);
  EXPECT_EQ(parent.log.back(), "dblclick 0,0");
}

TEST_F(ListViewTest, CheckBoxesToggleByClickAndSpace) {
  make(0);
  // The check boxes are state images the control makes itself: image 1 is unchecked and image 2
  // checked. The index sits in bits 12 and up of the state, so 4096 is unchecked, 8192 is checked,
  // and the check state is the index minus 1.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  add(u"Duplex");
  add(u"Staple");
  EXPECT_EQ(ListView_GetCheckState(list, 0), 0u);
  HIMAGELIST states = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_STATE, 0));
  ASSERT_TRUE(states);
  EXPECT_EQ(ImageList_GetImageCount(states), 2);

  RECT bounds = rect(1, LVIR_BOUNDS), icon = rect(1, LVIR_ICON);
  POINT box{bounds.left + 4, (bounds.top + bounds.bottom) / 2};
  // Guards the click below: if the point were beyond the icon's left edge, it would miss the box
  // and select the row.
  ASSERT_LT(box.x, icon.left + 1);
  click(list, box);
  EXPECT_EQ(ListView_GetCheckState(list, 1), 1u);
  EXPECT_EQ(item_state(1, LVIS_SELECTED), 0u);  // the box checks, it does not select
  EXPECT_EQ(parent.log[0], "changing 1 4096>8192 mask 8");
  EXPECT_EQ(parent.log[1], "changed 1 4096>8192 mask 8");

  // Space toggles the focused row, so row 0 gets the focus first by a click on its label, which
  // leaves its box alone.
  click(list, in_label(0));
  SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(ListView_GetCheckState(list, 0), 1u);
  parent.refuse_item = 0;
  SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(ListView_GetCheckState(list, 0), 1u);  // refused
  parent.refuse_item = -1;

  LVITEMW it{};
  // The mask limits the change to the state image bits, so selection and focus stay as they are.
  // Image 1 unchecks row 1 again.
  it.stateMask = LVIS_STATEIMAGEMASK;
  it.state = INDEXTOSTATEIMAGEMASK(1);
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(ListView_GetCheckState(list, 1), 0u);
}

TEST_F(ListViewTest, HeaderClicksAndDividerDrags) {
  make(0, {u"Name", u"Value", u"Note"});
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  EXPECT_TRUE(GetWindowLongW(header, GWL_STYLE) & HDS_BUTTONS);
  RECT r{};
  SendMessageW(header, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  // Twenty pixels past the left edge keeps the press away from the divider, where it would start a
  // drag instead of a column click.
  click(header, POINT{r.left + 20, 5});
  EXPECT_EQ(parent.log, std::vector<std::string>{"column 2"});

  // Drag the first divider 30 pixels right.
  SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 5));
  // The press was at x = 100, the first column's right edge. The width follows the distance moved,
  // so the release at 130 gives 100 + 30 = 130.
  SendMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(115, 5));
  SendMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(130, 5));
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 130);
  EXPECT_EQ(parent.log.back(), "endtrack");
  RECT cell{LVIR_BOUNDS, 1, 0, 0};
  add(u"x");
  SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
  EXPECT_EQ(cell.left, 130);  // the next column moved with it
  SendMessageW(header, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(130, 5));  // a double-click fits the texts
  // The fit goes by the row texts, here just "x", and not by the heading "Name"; 12 pixels are
  // added around the text.
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0),
            SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(u"x")) + 12);
  // Puts the divider back at x = 130, where the refused drag below takes hold of it.
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, 130);

  parent.refuse_header = true;
  SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(130, 5));
  // If allowed, this drag of 70 pixels to the left would leave a width of 60.
  SendMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(60, 5));
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 130);
  // Passes if the message reports failure or if the width did not become 50, so it does not depend
  // on which way the control shows the refusal.
  EXPECT_FALSE(SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, 50) && SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0) == 50);
  parent.refuse_header = false;

  // Destroyed before the log is cleared, because this list still holds a row and its deletion is
  // logged.
  DestroyWindow(list);
  parent.log.clear();
  make(LVS_NOSORTHEADER);
  header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  click(header, POINT{20, 5});
  EXPECT_TRUE(parent.log.empty());  // no buttons, no column clicks
}

TEST_F(ListViewTest, HeaderImagesSitByTheMarginOnEitherSide) {
  HWND header = CreateWindowExW(0, WC_HEADERW, u"", WS_CHILD | WS_VISIBLE | HDS_BUTTONS, 0, 0, 300, 24, window,
                                nullptr, nullptr, nullptr);
  HIMAGELIST il = ImageList_Create(8, 8, ILC_COLOR24, 1, 1);
  HBITMAP red = colour_bitmap(8, 8, std::vector<COLORREF>(64, RGB(255, 0, 0)));
  ImageList_Add(il, red, nullptr);
  SendMessageW(header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(il));
  HDITEMW it{};
  it.mask = HDI_WIDTH | HDI_FORMAT | HDI_IMAGE | HDI_TEXT;
  it.cxy = 150;
  it.fmt = HDF_STRING | HDF_IMAGE;
  it.pszText = const_cast<LPWSTR>(u"Name");
  SendMessageW(header, HDM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(SendMessageW(header, HDM_GETBITMAPMARGIN, 0, 0), 6);

  // A list view is made just to measure the heading, as the expected positions on the right side
  // depend on the text's width.
  int text = int(SendMessageW(make(0), LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(u"Name")));
  ASSERT_GT(text, 0);
  // On the left the image starts at the margin. On the right there is a margin, the text and
  // another margin before it: with margin 3 and a text 30 pixels wide it would start at 3 + 30 + 3
  // = 36.
  struct Case {
    int fmt, margin;
    int first_red;  // the leftmost column of the image
  } cases[] = {
      {HDF_STRING | HDF_IMAGE, 6, 6},
      {HDF_STRING | HDF_IMAGE, 10, 10},
      {HDF_STRING | HDF_IMAGE | HDF_BITMAP_ON_RIGHT, 6, 6 + text + 6},
      {HDF_STRING | HDF_IMAGE | HDF_BITMAP_ON_RIGHT, 3, 3 + text + 3},
  };
  for (const Case &c : cases) {
    SendMessageW(header, HDM_SETBITMAPMARGIN, WPARAM(c.margin), 0);
    // The mask now names the format alone, so width, text and image stay as inserted.
    it.mask = HDI_FORMAT;
    it.fmt = c.fmt;
    SendMessageW(header, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    Canvas canvas(300, 24, RGB(0, 0, 0));
    canvas.print(header);
    // The image is 8 pixels wide, so red at the first column and 7 further on, with no red just
    // before, pins down its place. Row 12 is the middle of the 24-pixel header.
    EXPECT_NE(canvas.at(c.first_red - 1, 12), RGB(255, 0, 0)) << "fmt " << c.fmt << " margin " << c.margin;
    EXPECT_EQ(canvas.at(c.first_red, 12), RGB(255, 0, 0)) << "fmt " << c.fmt << " margin " << c.margin;
    EXPECT_EQ(canvas.at(c.first_red + 7, 12), RGB(255, 0, 0));
  }
  // The header goes before the image list it draws from. A header does not destroy its image list,
  // so the test does.
  DestroyWindow(header);
  ImageList_Destroy(il);
  DeleteObject(red);
}

TEST_F(ListViewTest, ColumnWidthsFromTheTexts) {
  make(0, {u"A", u"A much longer heading", u"End"}, 400);
  add(u"Resolution", u"x");
  add(u"Dpi", u"x");
  auto width = [&](LPCWSTR s) { return int(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(s))); };
  EXPECT_GT(width(u"Resolution"), width(u"Dpi"));
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), width(u"Resolution") + 12);
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE);
  // LVSCW_AUTOSIZE looks at the row texts only: the column shrinks to "x" although its heading is
  // far longer. LVSCW_AUTOSIZE_USEHEADER below takes the heading into account.
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), width(u"x") + 12);
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE_USEHEADER);
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), width(u"A much longer heading") + 12);
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 2, LVSCW_AUTOSIZE_USEHEADER);  // the last column fills the rest
  RECT client;
  GetClientRect(list, &client);
  int left = int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0) + SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0));
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 2, 0), client.right - left);
}

// A positive result puts b first, so larger params come first: 1, 3, 2 becomes 3, 2, 1.
int CALLBACK by_param_descending(LPARAM a, LPARAM b, LPARAM) { return int(b - a); }
// LVM_SORTITEMSEX passes row indices where LVM_SORTITEMS passes the params. The sort value is the
// message's WPARAM; with 1, the higher index goes first and the order is turned round.
int CALLBACK by_index_reversed(LPARAM a, LPARAM b, LPARAM sort) {
  return int(sort) * int(b - a);  // indices of the rows as they stood
}

TEST_F(ListViewTest, SortingDeletingAndScrolling) {
  make(0);
  add(u"one", u"", 1);
  add(u"three", u"", 3);
  add(u"two", u"", 2);
  SendMessageW(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(by_param_descending));
  EXPECT_EQ(text(0) + text(1) + text(2), u"threetwoone");
  SendMessageW(list, LVM_SORTITEMSEX, 1, reinterpret_cast<LPARAM>(by_index_reversed));
  EXPECT_EQ(text(0) + text(1) + text(2), u"onetwothree");

  // Row 1 is "two" with param 2, hence "delete 1 2" in the log. The parent then silences the
  // clearing of the list, so the two rows left are covered by a single "delete all".
  SendMessageW(list, LVM_DELETEITEM, 1, 0);
  parent.quiet_delete_all = true;
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  add(u"x", u"", 7);
  add(u"y", u"", 8);
  parent.quiet_delete_all = false;
  DestroyWindow(list);  // destroying the control deletes its items with notifications
  EXPECT_EQ(parent.log, (std::vector<std::string>{"delete 1 2", "delete all", "delete all", "delete 0 7",
                                                  "delete 1 8"}));

  make(0);
  for (int i = 0; i < 50; ++i) add(u"row");
  int page = int(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(page, 1);
  ASSERT_LT(page, 50);
  SendMessageW(list, LVM_ENSUREVISIBLE, 40, FALSE);
  // Scrolling goes only as far as needed. Coming from above, row 40 ends up last on the page: with
  // 10 rows a page the top is 40 - 10 + 1 = 31. Going back up, row 3 becomes the top row itself.
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 40 - page + 1);
  SendMessageW(list, LVM_ENSUREVISIBLE, 3, FALSE);
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 3);
  EXPECT_FALSE(SendMessageW(list, LVM_ENSUREVISIBLE, 50, FALSE));
}

TEST_F(ListViewTest, IndentImagesAndCustomDrawShowInTheRow) {
  make(0);
  HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR24, 1, 1);
  // The image width sets the layout: each row keeps 16 pixels for an icon, and one step of indent
  // is one image width. Indent 2 puts the icon at 2 * 16 = 32 and the label at 32 + 16 = 48.
  SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small));
  add(u"top");
  add(u"nested");
  LVITEMW it{};
  it.mask = LVIF_INDENT;
  it.iItem = 1;
  it.iIndent = 2;
  SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(rect(0, LVIR_LABEL).left, 16);
  EXPECT_EQ(rect(1, LVIR_ICON).left, 32);
  EXPECT_EQ(rect(1, LVIR_LABEL).left, 48);

  parent.log.clear();
  parent.custom_item = 1;
  Canvas canvas(300, 200, RGB(0, 0, 0));
  canvas.print(list);
  EXPECT_EQ(parent.log, (std::vector<std::string>{"draw 0", "draw 1"}));
  RECT cell{LVIR_LABEL, 1, 0, 0};
  SendMessageW(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell));
  RECT other{LVIR_LABEL, 1, 0, 0};
  SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&other));
  // The second column's texts are empty, so a point near the cell's right edge shows just the
  // background: green for the row the parent coloured, the window colour for the other.
  EXPECT_EQ(canvas.at(cell.right - 2, (cell.top + cell.bottom) / 2), RGB(0, 255, 0));
  EXPECT_EQ(canvas.at(other.right - 2, (other.top + other.bottom) / 2), GetSysColor(COLOR_WINDOW));
  DestroyWindow(list);
  EXPECT_EQ(ImageList_GetImageCount(small), 0);  // the list view took the image list with it
}

TEST_F(ListViewTest, OwnerDrawnRowsAreTheParentsWholeRows) {
  // Set before the list is created, because an owner-drawn list asks for its row height while it
  // is being made.
  parent.measured_height = 30;
  make(LVS_OWNERDRAWFIXED | LVS_SINGLESEL);
  add(u"first", u"a", 11);
  add(u"second", u"b", 22);
  EXPECT_EQ(rect(1, LVIR_BOUNDS).top - rect(0, LVIR_BOUNDS).top, 30);
  click(list, in_label(1));
  parent.log.clear();
  Canvas canvas(300, 200, RGB(0, 0, 0));
  canvas.print(list);
  // No custom-draw stages and no text of the list's own: each row is the parent's.
  EXPECT_TRUE(parent.log.empty());
  // The stored requests were not cleared along with the log, so this count covers everything since
  // the list was created: one request a row.
  ASSERT_EQ(parent.drawn.size(), 2u);
  const DRAWITEMSTRUCT &first = parent.drawn[0], &second = parent.drawn[1];
  EXPECT_EQ(first.CtlType, UINT(ODT_LISTVIEW));
  EXPECT_EQ(first.CtlID, 7u);
  EXPECT_EQ(first.itemID, 0u);
  EXPECT_EQ(first.itemData, 11u);
  EXPECT_EQ(first.itemAction, UINT(ODA_DRAWENTIRE));
  EXPECT_EQ(first.itemState & ODS_SELECTED, 0u);
  EXPECT_EQ(second.itemData, 22u);
  EXPECT_EQ(second.itemState & ODS_SELECTED, UINT(ODS_SELECTED));
  EXPECT_EQ(second.hwndItem, list);
  const RECT r = rect(1, LVIR_BOUNDS);
  EXPECT_EQ(second.rcItem.top, r.top);
  EXPECT_EQ(second.rcItem.bottom - second.rcItem.top, 30);
  // Halfway down a 30-pixel row. The parent's red and blue show that its drawing reached the
  // printed canvas and that only the clicked row was marked selected.
  EXPECT_EQ(canvas.at(r.right - 2, r.top + 15), RGB(255, 0, 0));
  EXPECT_EQ(canvas.at(r.right - 2, rect(0, LVIR_BOUNDS).top + 15), RGB(0, 0, 255));
}

TEST_F(ListViewTest, OwnerDrawnRowsKeepTheTextHeightWithoutAnAnswer) {
  make(0);
  add(u"one");
  add(u"two");
  // Row height is taken as the distance between the tops of two rows, first from an ordinary list;
  // the owner-drawn list must match it when measured_height stays 0.
  const LONG plain = rect(1, LVIR_BOUNDS).top - rect(0, LVIR_BOUNDS).top;
  DestroyWindow(list);
  make(LVS_OWNERDRAWFIXED);
  add(u"one");
  add(u"two");
  EXPECT_GT(plain, 0);
  EXPECT_EQ(rect(1, LVIR_BOUNDS).top - rect(0, LVIR_BOUNDS).top, plain);
}

}  // namespace
