// The My Tab page on the demo printer's real sheet: the clones of the default and a stored layout at their
// columns, changes in a clone handled by the clone's own page, Default, and scrolling, with PNGs of the page.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "demo_driver_variant.h"
#include "demo_sheet_fixture.h"
#include "easyset_sheet.h"
#include "sheet_context.h"
#include "sheet_ui_state.h"
#include "mytab_clones.h"
#include "mytab_layout.h"
#include "qv/shell_calls.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"

namespace mytab_page_test {
namespace ui = qv::ui_test;

class MyTabPage : public DemoPrinterSheet {
 protected:
  void TearDown() override {
    // Each test starts from the model's default layout.
    if (!path_.empty()) {
      HKEY key = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, u"MyTabData");
        RegDeleteValueW(key, u"MyTabInfo");
        RegCloseKey(key);
      }
    }
    DemoPrinterSheet::TearDown();
  }

  std::u16string RegistryPath() {
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (!GetPrinterW(printer_, 2, info.data(), needed, &needed)) return {};
    const auto *p = reinterpret_cast<const PRINTER_INFO_2W *>(info.data());
    return GetMyTabRegistryPath(p->pDriverName, p->pPrinterName);
  }
  void StoreLayout(const std::vector<LONG> &layout) {
    path_ = RegistryPath();
    ASSERT_FALSE(path_.empty());
    const std::vector<BYTE> bytes = SerializeMyTabData(layout);
    ASSERT_TRUE(WriteMyTabValue(path_, bytes.data(), bytes.size(), 0));
  }

  static std::vector<std::u16string> TabCaptions(HWND tabs) {
    std::vector<std::u16string> out;
    const int n = int(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) out.push_back(TabText(tabs, i));
    return out;
  }

  // My Tab's child dialog: the one dialog among the page's children.
  static HWND Child(HWND page) { return FindWindowExW(page, nullptr, u"#32770", nullptr); }

  std::vector<BYTE> Run(const std::function<void(HWND sheet, HWND page, HWND child)> &script) {
    ui::on_dialog_class(u"#32770", [&](HWND dlg) {
      if (!IsSheet(dlg)) return;
      HWND page = ShowTab(dlg, u"My Tab");
      HWND child = page ? Child(page) : nullptr;
      EXPECT_NE(child, nullptr);
      if (child) script(dlg, page, child);
      ui::click_item(dlg, IDOK);
    });
    return Prompt();
  }

  // A control's rectangle in its parent's client coordinates.
  static RECT InParent(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
  static LONG Units(HWND dialog, LONG x, LONG y, bool vertical) {
    RECT r{0, 0, x, y};
    MapDialogRect(dialog, &r);
    return vertical ? r.bottom : r.right;
  }

  std::u16string path_;
};

TEST_F(MyTabPage, TheDefaultLayoutClonesItsItemsIntoTwoColumns) {
  Run([&](HWND, HWND page, HWND child) {
    qv::user::write_window_png(page, qvtest::root() / "mytab_page.png");
    // MyTab_Left0 1063, MyTab_Left1 1001; MyTab_Right0 1148, MyTab_Right1 1005 (the demo offers no paper type:
    // the key is skipped).
    for (int id : {1063, 1020, 1023, 1001, 1000, 1148, 1305}) EXPECT_NE(GetDlgItem(child, id), nullptr) << id;
    for (int id : {1040, 1006, 1150, 1005, 1003}) EXPECT_EQ(GetDlgItem(child, id), nullptr) << id;
    EXPECT_EQ(InParent(GetDlgItem(child, 1063)).left, Units(child, 17, 0, false));
    EXPECT_EQ(InParent(GetDlgItem(child, 1001)).left, Units(child, 17, 0, false));
    EXPECT_EQ(InParent(GetDlgItem(child, 1148)).left, Units(child, 149, 0, false));
    // Below the introduction box, 1001 under the orientation group.
    EXPECT_EQ(InParent(GetDlgItem(child, 1063)).top, Units(child, 0, 69 + 4, true));
    EXPECT_GT(InParent(GetDlgItem(child, 1001)).top, InParent(GetDlgItem(child, 1063)).bottom);
    // The hosted pages filled their clones.
    EXPECT_GT(SendDlgItemMessageW(child, 1000, CB_GETCOUNT, 0, 0), 0);
    EXPECT_GE(SendDlgItemMessageW(child, 1000, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(ui::check_state(GetDlgItem(child, 1020)) | ui::check_state(GetDlgItem(child, 1023)), UINT(BST_CHECKED));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 836)));
  });
}

// The pixels of one colour (0xRRGGBB) of a captured window inside `r` (the window's client coordinates).
int PixelsOfColour(HBITMAP shot, HWND window, RECT r, uint32_t colour) {
  BITMAP bm{};
  GetObjectW(shot, sizeof bm, &bm);
  // The capture holds the whole window rectangle: client coordinates start after the frame.
  RECT outer, client{};
  GetWindowRect(window, &outer);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&client), 1);
  const int dx = client.left - outer.left, dy = client.top - outer.top;
  const auto *px = static_cast<const uint32_t *>(bm.bmBits);
  int n = 0;
  for (int y = std::max<LONG>(0, r.top + dy); y < std::min<LONG>(bm.bmHeight, r.bottom + dy); ++y)
    for (int x = std::max<LONG>(0, r.left + dx); x < std::min<LONG>(bm.bmWidth, r.right + dx); ++x) {
      if ((px[size_t(y) * size_t(bm.bmWidth) + size_t(x)] & 0xFFFFFF) == colour) ++n;
    }
  return n;
}

// The share of `r` (client coordinates) that shows the dialog's face colour in a capture of the window.
double FaceShare(HWND window, RECT r) {
  HBITMAP shot = qv::user::capture_window(window);
  if (!shot) return 1;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const uint32_t faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
  const int area = std::max<LONG>(1, (r.right - r.left) * (r.bottom - r.top));
  const double share = double(PixelsOfColour(shot, window, r, faceRgb)) / area;
  DeleteObject(shot);
  return share;
}

// The Edit My Tab button is custom-drawn: the page answers its paint stage by drawing icon 927 at the left
// edge and the caption, and leaves the erase stage to the button.
TEST_F(MyTabPage, TheEditButtonShowsItsIconThroughCustomDraw) {
  Run([&](HWND, HWND page, HWND) {
    HWND edit = GetDlgItem(page, 811);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(IsWindowVisible(edit));
    EXPECT_NE(GetWindowLongW(edit, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    HDC dc = GetDC(edit);
    struct Stage {
      DWORD stage;
      LRESULT answer;
    } stages[] = {{CDDS_PREERASE, CDRF_DODEFAULT}, {CDDS_PREPAINT, CDRF_SKIPDEFAULT},
                  {CDDS_POSTPAINT, CDRF_DODEFAULT}};
    for (const Stage &st : stages) {
      NMCUSTOMDRAW cd{};
      cd.hdr = {edit, 811, UINT(NM_CUSTOMDRAW)};
      cd.dwDrawStage = st.stage;
      cd.hdc = dc;
      GetClientRect(edit, &cd.rc);
      EXPECT_EQ(SendMessageW(page, WM_NOTIFY, 811, reinterpret_cast<LPARAM>(&cd)), st.answer) << st.stage;
    }
    ReleaseDC(edit, dc);
    // In the picture: the icon's slate in the 16-pixel cell 3 pixels in (about half the cell), none on the
    // Default button beside it; the caption fits in the room right of the icon.
    qv::user::write_window_png(page, qvtest::root() / "mytab_page_edit_button.png");
    HBITMAP shot = qv::user::capture_window(page);
    ASSERT_TRUE(shot);
    auto cell = [&](int id) {
      RECT r = InParent(GetDlgItem(page, id));
      const LONG middle = (r.top + r.bottom) / 2;
      return RECT{r.left + 3, middle - 8, r.left + 19, middle + 8};
    };
    constexpr uint32_t kSlate = 0x5A5A64;
    EXPECT_GT(PixelsOfColour(shot, page, cell(811), kSlate), 100);
    EXPECT_EQ(PixelsOfColour(shot, page, cell(1032), kSlate), 0);
    HDC measure = GetDC(edit);
    HGDIOBJ old = SelectObject(measure, reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    RECT text{};
    DrawTextW(measure, ui::text(edit).c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(measure, old);
    ReleaseDC(edit, measure);
    RECT client;
    GetClientRect(edit, &client);
    EXPECT_LE(3 + 16 + text.right + 3, client.right) << "the caption is cut";
    DeleteObject(shot);
  });
}

TEST_F(MyTabPage, AChangeInACloneIsHandledByItsPageAndReachesTheSheet) {
  std::u16string chosen, onBasics;
  auto out = Run([&](HWND sheet, HWND page, HWND child) {
    HWND combo = GetDlgItem(child, 1000);
    ASSERT_NE(combo, nullptr);
    const int current = int(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    ASSERT_TRUE(ui::choose_combo_item(combo, current == 0 ? 1 : 0));
    chosen = ui::text(combo);
    ui::set_check(GetDlgItem(child, 1023), BST_CHECKED);
    EXPECT_EQ(ui::check_state(GetDlgItem(child, 1020)), UINT(BST_UNCHECKED));
    // The change left the Easy Set it came from.
    EXPECT_EQ(ui::text(GetDlgItem(page, 1132)), u"Untitled");
    // The Basics page shows what was chosen in My Tab.
    HWND basics = ShowTab(sheet, u"Basic");
    ASSERT_NE(basics, nullptr);
    onBasics = ui::text(GetDlgItem(basics, 1000));
    EXPECT_EQ(ui::check_state(GetDlgItem(basics, 1023)), UINT(BST_CHECKED));
    (void)page;
  });
  EXPECT_FALSE(chosen.empty());
  EXPECT_EQ(onBasics, chosen);
  EXPECT_EQ(Block(out).nOrientation, 2);
}

// A change in a clone whose page would show a hint of its own (2-sided Booklet on the Layout page) leaves My
// Tab's hint line its own: the introduction text stays where it was, or stays hidden when the box is off; the
// Easy Set goes untitled; the Layout page itself then shows the Booklet hint.
TEST_F(MyTabPage, AChangeInACloneLeavesMyTabsHintItsOwn) {
  for (const bool boxShown : {true, false}) {
    SCOPED_TRACE(boxShown);
    StoreLayout({1065, -1, 1148, 0});
    if (!boxShown) {
      const DWORD off = 1;
      ASSERT_TRUE(WriteMyTabValue(path_, reinterpret_cast<const BYTE *>(&off), 4, 1));
    }
    std::u16string before, after, easySet, onLayout;
    RECT textBefore{}, textAfter{}, iconBefore{}, iconAfter{};
    bool visibleBefore = false, visibleAfter = false;
    Run([&](HWND sheet, HWND page, HWND child) {
      HWND text = GetDlgItem(child, 1016), icon = GetDlgItem(child, 1015);
      ASSERT_TRUE(text && icon);
      before = ui::text(text);
      textBefore = InParent(text), iconBefore = InParent(icon);
      visibleBefore = IsWindowVisible(text);
      ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(child, 1286), u"Booklet"));
      after = ui::text(text);
      textAfter = InParent(text), iconAfter = InParent(icon);
      visibleAfter = IsWindowVisible(text);
      easySet = ui::text(GetDlgItem(page, 1132));
      HWND layout = ShowTab(sheet, u"Layout");
      ASSERT_NE(layout, nullptr);
      onLayout = ui::text(GetDlgItem(layout, 1016));
    });
    EXPECT_EQ(visibleBefore, boxShown);
    if (boxShown) {
      EXPECT_NE(before.find(u"My Tab gathers"), std::u16string::npos);
    }
    EXPECT_EQ(after, before);
    EXPECT_TRUE(EqualRect(&textAfter, &textBefore));
    EXPECT_TRUE(EqualRect(&iconAfter, &iconBefore));
    EXPECT_EQ(visibleAfter, visibleBefore);
    EXPECT_EQ(easySet, u"Untitled");
    EXPECT_NE(onLayout.find(u"Booklet:"), std::u16string::npos) << std::string(onLayout.begin(), onLayout.end());
  }
}

TEST_F(MyTabPage, DefaultRunsEveryHostedPagesDefault) {
  auto out = Run([&](HWND, HWND page, HWND child) {
    // Nothing to put back: no page reports a change, the Easy Set stays.
    ui::click_item(page, 1032);
    EXPECT_EQ(ui::text(GetDlgItem(page, 1132)), u"Standard");
    ui::set_check(GetDlgItem(child, 1023), BST_CHECKED);
    ui::set_check(GetDlgItem(child, 1148), BST_CHECKED);
    EXPECT_EQ(ui::text(GetDlgItem(page, 1132)), u"Untitled");
    ui::click_item(page, 1032);
    EXPECT_EQ(ui::check_state(GetDlgItem(child, 1020)), UINT(BST_CHECKED));
    EXPECT_EQ(ui::check_state(GetDlgItem(child, 1148)), UINT(BST_UNCHECKED));
  });
  EXPECT_EQ(Block(out).nOrientation, 1);
}

TEST_F(MyTabPage, TallContentScrollsAndFocusBringsAnItemIntoView) {
  // Without the introduction box and with a long left column.
  StoreLayout({1063, 1001, 1036, 1008, 1005, 1136, 1296, 1294, 1065, 1049, 1064, -1, 1148, 1150, 0});
  {
    const DWORD off = 1;
    ASSERT_TRUE(WriteMyTabValue(path_, reinterpret_cast<const BYTE *>(&off), 4, 1));
  }
  Run([&](HWND, HWND page, HWND child) {
    qv::user::write_window_png(page, qvtest::root() / "mytab_page_scroll.png");
    HWND bar = GetDlgItem(page, 836);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(child, 1016)));
    // The first item sits at the top without the box.
    EXPECT_EQ(InParent(GetDlgItem(child, 1063)).top, Units(child, 0, 1 + 4, true));
    // The copies item (label 1064, edit 1011, spin, range) is the last of the left column, below the view;
    // Tab from the binding edge combo before it moves the focus onto its edit.
    HWND last = GetDlgItem(child, 1011), label = GetDlgItem(child, 1064), before = GetDlgItem(child, 1046);
    ASSERT_TRUE(last && label && before);
    RECT view;
    GetClientRect(child, &view);
    ASSERT_GT(InParent(last).bottom, view.bottom);
    SetFocus(before);
    qv::ui_test::press_key(before, VK_TAB);  // through the sheet's dialog manager
    EXPECT_EQ(GetFocus(), last);
    // The whole item is in view with 4 pixels to spare below.
    EXPECT_LE(InParent(last).bottom + 4, view.bottom);
    EXPECT_GE(InParent(label).top, view.top);
    EXPECT_GT(GetScrollPos(bar, SB_CTL), 0);
    qv::user::write_window_png(page, qvtest::root() / "mytab_page_scrolled.png");
    // Back to the top by the bar.
    SendMessageW(page, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    EXPECT_EQ(InParent(GetDlgItem(child, 1063)).top, Units(child, 0, 1 + 4, true));
  });
}

// Every item of a page in My Tab, half in each column, and the page itself: each clone lies inside its column
// (none cut at the limit by more than a pixel's rounding); PNGs of My Tab and of the page.
TEST_F(MyTabPage, EveryItemOfAPageLiesInsideItsColumn) {
  struct Case {
    int pageId;
    const char16_t *tab;
  } cases[] = {{100, u"Basic"}, {101, u"Layout"}, {112, u"Cover Page"}, {190, u"Watermarks/Forms"},
               {105, u"Quality"}, {187, u"Other"}};
  const std::span<const LONG> list = MyTabGroupList();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pageId);
    std::vector<LONG> keys;
    for (size_t at = 0; at < list.size() && list[at] != 0;) {
      const int page = int(list[at++]);
      for (bool first = true; list[at] != -2; ++at) {
        if (first && page == c.pageId) keys.push_back(list[at]);
        first = list[at] == -1;
      }
      ++at;
    }
    ASSERT_FALSE(keys.empty());
    std::vector<LONG> layout(keys.begin(), keys.begin() + long(keys.size() / 2));
    layout.push_back(-1);
    layout.insert(layout.end(), keys.begin() + long(keys.size() / 2), keys.end());
    layout.push_back(0);
    StoreLayout(layout);
    const DWORD off = 1;
    ASSERT_TRUE(WriteMyTabValue(path_, reinterpret_cast<const BYTE *>(&off), 4, 1));
    int clones = 0;
    Run([&](HWND sheet, HWND page, HWND child) {
      qv::user::write_window_png(page, qvtest::root() / ("mytab_items_" + std::to_string(c.pageId) + ".png"));
      const LONG separator = Units(child, 139, 0, false);
      for (HWND w = GetWindow(child, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(w);
        if (!MyTabItemKeyOf(BuildMyTabItemTable([](int, LONG) { return true; }), id)) continue;
        const RECT r = InParent(w);
        if (r.right <= r.left) continue;  // a control its page keeps without size
        ++clones;
        const bool right = r.left > separator;
        EXPECT_GE(r.left, Units(child, right ? 149 : 17, 0, false) - 1) << id;
        EXPECT_LE(r.right, Units(child, right ? 264 : 132, 0, false)) << id;
      }
      HWND own = ShowTab(sheet, c.tab);
      ASSERT_NE(own, nullptr);
      qv::user::write_window_png(own, qvtest::root() / ("page_" + std::to_string(c.pageId) + ".png"));
    });
    EXPECT_GT(clones, 0);
  }
}

// The stored layout, or none.
std::vector<LONG> StoredLayout(const std::u16string &path) {
  std::vector<BYTE> bytes;
  if (!ReadMyTabValue(path, 0, &bytes)) return {};
  std::vector<LONG> layout(bytes.size() / 4);
  std::memcpy(layout.data(), bytes.data(), layout.size() * 4);
  return layout;
}

// The page's own controls lie below the child's view of 195 units, inside the page and clear of each other
// (the preview inside its frame); the preview pane paints.
TEST_F(MyTabPage, ThePageHoldsTheViewThePreviewAndItsButtonsApart) {
  Run([&](HWND, HWND page, HWND child) {
    qv::user::write_window_png(page, qvtest::root() / "mytab_page_layout.png");
    RECT client, view = InParent(child);
    GetClientRect(page, &client);
    EXPECT_EQ(view.bottom - view.top, Units(page, 0, 195, true));
    EXPECT_GE(view.right - view.left, Units(page, 264, 0, false)) << "the right column's limit";
    const int own[] = {1069, 1199, 1235, 1123, 1132, 1133, 1134, 1130, 1201, 811, 1032};
    std::vector<std::pair<int, RECT>> rects;
    for (int id : own) {
      HWND control = GetDlgItem(page, id);
      ASSERT_NE(control, nullptr) << id;
      EXPECT_TRUE(IsWindowVisible(control)) << id;
      RECT r = InParent(control);
      if (id == 1132) r.bottom = r.top + Units(page, 0, 14, true);  // the combo without its list
      EXPECT_GE(r.top, view.bottom) << id;
      EXPECT_TRUE(r.left >= client.left && r.right <= client.right && r.bottom <= client.bottom) << id;
      rects.emplace_back(id, r);
    }
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t k = i + 1; k < rects.size(); ++k) {
        RECT both;
        const bool meet = IntersectRect(&both, &rects[i].second, &rects[k].second);
        if (rects[i].first == 1199 && rects[k].first == 1235) {
          EXPECT_TRUE(meet && EqualRect(&both, &rects[k].second)) << "the preview lies inside its frame";
        } else {
          EXPECT_FALSE(meet) << rects[i].first << " and " << rects[k].first;
        }
      }
    // The scroll bar stands beside the view, above the line under it.
    const RECT bar = InParent(GetDlgItem(page, 836));
    EXPECT_GE(bar.left, view.right);
    EXPECT_LE(bar.right, client.right);
    EXPECT_LE(bar.bottom, InParent(GetDlgItem(page, 1069)).top);
    // The pane shows the sheet: most of it is not the dialog's face.
    EXPECT_LT(FaceShare(page, InParent(GetDlgItem(page, 1235))), 0.25);
  });
}

// Content of exactly the view's 195 units shows no scroll bar; one unit more shows it, the view 195 units and
// the range two units past the content. The items' heights with the box hidden: 1205 90, 1779 46, 1014 and
// 1018 20 each, 1289 14 and 2261 15; the column starts at 1 and the content counts 4 more.
TEST_F(MyTabPage, A195UnitContentShowsNoScrollBarAndA196UnitOneDoes) {
  struct Case {
    std::vector<LONG> layout;
    LONG content;
  } cases[] = {{{1205, 1779, 1014, 1018, 1289, -1, 0}, 195}, {{1205, 1779, 1014, 1018, 2261, -1, 0}, 196}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    StoreLayout(c.layout);
    const DWORD off = 1;
    ASSERT_TRUE(WriteMyTabValue(path_, reinterpret_cast<const BYTE *>(&off), 4, 1));
    bool shown = false;
    SCROLLINFO si{sizeof si, SIF_ALL};
    LONG view = 0, range = 0;
    Run([&](HWND, HWND page, HWND child) {
      HWND bar = GetDlgItem(page, 836);
      ASSERT_NE(bar, nullptr);
      shown = IsWindowVisible(bar);
      GetScrollInfo(bar, SB_CTL, &si);
      view = Units(child, 0, 195, true);
      range = Units(child, 0, c.content + 2, true);
    });
    EXPECT_EQ(shown, c.content > 195);
    if (shown) {
      EXPECT_EQ(si.nMin, 0);
      EXPECT_EQ(si.nMax, range);
      EXPECT_EQ(LONG(si.nPage), view);
    }
  }
}

// MyTabData of 4 bytes holding 0 is the empty layout, not the model's default: no clone; a control added to the
// left from another page's menu then makes a one-item left column.
TEST_F(MyTabPage, AStoredZeroIsTheEmptyLayout) {
  StoreLayout({0});
  bool empty = false, cloned = false;
  Run([&](HWND sheet, HWND, HWND child) {
    empty = !GetDlgItem(child, 1063) && !GetDlgItem(child, 1001) && !GetDlgItem(child, 1148);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(child, 1135))) << "no line between empty columns";
    HWND basics = ShowTab(sheet, u"Basic");
    ASSERT_NE(basics, nullptr);
    ui::answer_popup_menu(902);
    HWND combo = GetDlgItem(basics, 1006);
    SendMessageW(combo, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(combo), MAKELPARAM(-1, -1));
    HWND page = ShowTab(sheet, u"My Tab");
    cloned = GetDlgItem(Child(page), 1006) && GetDlgItem(Child(page), 1008) && !GetDlgItem(Child(page), 1063);
  });
  EXPECT_TRUE(empty);
  EXPECT_TRUE(cloned);
  EXPECT_EQ(StoredLayout(path_), (std::vector<LONG>{1008, -1, 0}));
}

// A rebuild (after the editor's OK) keeps what the sheet has not saved yet: a watermark renamed in the sheet's
// list and a per-page list's new name, the same lists, not ones read again from the store.
TEST_F(MyTabPage, ARebuildKeepsTheSheetsUnsavedWatermarkAndPerPageListEdits) {
  StoreLayout({1208, -1, 1148, 0});
  const std::u16string kRenamed = u"Unsaved Edit", kListName = u"Unsaved List";
  std::u16string titleAfter, listAfter;
  bool sameList = false, listed = false, listedBefore = true;
  ui::on_dialog_caption(u"Edit My Tab", [](HWND dlg) { ui::click_item(dlg, IDOK); });
  Run([&](HWND, HWND page, HWND child) {
    const auto *ctx = reinterpret_cast<const SheetContext *>(GetWindowLongPtrW(child, DWLP_USER));
    SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
    ASSERT_TRUE(ui);
    ASSERT_GT(ui->nWatermarkOrder, 0);
    auto *lists = static_cast<EasySetSheet *>(ui->easySetSheet);
    ASSERT_TRUE(lists && lists->interSheets[0]);
    // The first watermark of the order gets a new title in the sheet only (its packed texts by their bytes).
    WatermarkOrderRow row;
    std::memcpy(&row, &ui->WatermarkOrder[0], sizeof row);
    WatermarkRecord *records = row.bPublic ? ui->PublicWatermarks : ui->PrivateWatermarks;
    const LONG n = row.bPublic ? ui->nPublicWatermarks : ui->nPrivateWatermarks;
    WatermarkRecord *edited = nullptr;
    for (LONG i = 0; i < n && !edited; ++i)
      if (std::strncmp(records[i].szKey, row.szKey, sizeof row.szKey) == 0) edited = &records[i];
    ASSERT_NE(edited, nullptr);
    WCHAR title[32] = {};
    std::memcpy(title, kRenamed.data(), kRenamed.size() * sizeof(WCHAR));
    std::memcpy(edited->szWmkTitle, title, sizeof title);
    std::memcpy(ui->WatermarkOrder[0].szName, title, sizeof title);
    qv::stores::InterSheetList *list = lists->interSheets[0];
    std::memset(list->name, 0, sizeof list->name);
    std::memcpy(list->name, kListName.data(), kListName.size() * sizeof(WCHAR));
    listedBefore = SendDlgItemMessageW(child, 1280, CB_FINDSTRINGEXACT, WPARAM(-1),
                                       reinterpret_cast<LPARAM>(kRenamed.c_str())) >= 0;

    ui::click_item(page, 811);
    ASSERT_EQ(GetSheetUiState(ctx), ui);
    std::memcpy(title, edited->szWmkTitle, sizeof title);
    titleAfter = title;
    lists = static_cast<EasySetSheet *>(ui->easySetSheet);
    sameList = lists && lists->interSheets[0] == list;
    if (sameList) listAfter = list->name;
    // The rebuilt watermark clone lists the new title.
    listed = SendDlgItemMessageW(child, 1280, CB_FINDSTRINGEXACT, WPARAM(-1),
                                 reinterpret_cast<LPARAM>(kRenamed.c_str())) >= 0;
  });
  EXPECT_FALSE(listedBefore);
  EXPECT_EQ(titleAfter, kRenamed);
  EXPECT_TRUE(sameList);
  EXPECT_EQ(listAfter, kListName);
  EXPECT_TRUE(listed);
}

// A right-click near a control's top left corner (a combo's window holds its list), as the mouse sends it.
void RightClick(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  SendMessageW(control, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), MAKELPARAM(r.left + 4, r.top + 4));
}

TEST_F(MyTabPage, TheControlMenuOfAnotherPageAddsTheItemAndMyTabShowsItNextTime) {
  path_ = RegistryPath();
  bool cloned = false;
  Run([&](HWND sheet, HWND, HWND) {
    HWND basics = ShowTab(sheet, u"Basic");
    ASSERT_NE(basics, nullptr);
    // The output size combo belongs to the item whose key is its label 1036.
    ui::answer_popup_menu(903);
    RightClick(GetDlgItem(basics, 1040));
    HWND page = ShowTab(sheet, u"My Tab");
    cloned = GetDlgItem(Child(page), 1040) && GetDlgItem(Child(page), 1036);
  });
  EXPECT_EQ(StoredLayout(path_), (std::vector<LONG>{1063, 1001, -1, 1148, 1005, 1036, 0}));
  EXPECT_TRUE(cloned);
}

// LeakSanitizer finds 9 allocations (1752 bytes) left behind by this path, made in a dialog's WM_INITDIALOG; off
// until that leak is found.
TEST_F(MyTabPage, TheControlMenuFromTheKeyboardAddsToTheLeft) {
  path_ = RegistryPath();
  Run([&](HWND sheet, HWND, HWND) {
    HWND basics = ShowTab(sheet, u"Basic");
    ASSERT_NE(basics, nullptr);
    // Shift+F10 on the paper source combo: the key is its label 1008. Outside My Tab there is no delete.
    std::vector<std::string> unanswered;
    ui::on_failure([&](const std::string &message) { unanswered.push_back(message); });
    ui::answer_popup_menu(906);
    HWND combo = GetDlgItem(basics, 1006);
    SendMessageW(combo, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(combo), MAKELPARAM(-1, -1));
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    ASSERT_EQ(unanswered.size(), 1u);
    EXPECT_NE(unanswered[0].find("no enabled command 906"), std::string::npos) << unanswered[0];
    ui::answer_popup_menu(902);
    SendMessageW(combo, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(combo), MAKELPARAM(-1, -1));
  });
  EXPECT_EQ(StoredLayout(path_), (std::vector<LONG>{1063, 1001, 1008, -1, 1148, 1005, 0}));
}

// The texts of the control menu a control is shown, read when the menu opens (its owner hears
// WM_INITMENUPOPUP): the sub-popup's caption, then each command of it.
std::vector<std::u16string> *g_menuTexts = nullptr;
WNDPROC g_ownerProcedure = nullptr;
LRESULT CALLBACK ReadMenuTexts(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITMENUPOPUP && g_menuTexts) {
    HMENU popup = reinterpret_cast<HMENU>(wParam);
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
      HMENU commands = GetSubMenu(popup, i);
      if (!commands) continue;
      WCHAR text[128] = {};
      GetMenuStringW(popup, UINT(i), text, 128, MF_BYPOSITION);
      g_menuTexts->push_back(text);
      for (int k = 0; k < GetMenuItemCount(commands); ++k) {
        GetMenuStringW(commands, UINT(k), text, 128, MF_BYPOSITION);
        g_menuTexts->push_back(text);
      }
    }
  }
  return CallWindowProcW(g_ownerProcedure, window, message, wParam, lParam);
}

TEST_F(MyTabPage, TheControlMenuShowsTheModelsTexts) {
  std::vector<std::u16string> outside, inside;
  auto read = [](HWND control, std::vector<std::u16string> *into) {
    g_menuTexts = into;
    g_ownerProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ReadMenuTexts)));
    ui::answer_popup_menu(0);
    SendMessageW(control, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), MAKELPARAM(-1, -1));
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_ownerProcedure));
    g_menuTexts = nullptr;
  };
  Run([&](HWND sheet, HWND, HWND child) {
    read(GetDlgItem(child, 1000), &inside);
    HWND basics = ShowTab(sheet, u"Basic");
    ASSERT_NE(basics, nullptr);
    read(GetDlgItem(basics, 1006), &outside);
  });
  EXPECT_EQ(inside, (std::vector<std::u16string>{u"My Tab", u"Add to the &Left Column", u"Add to the &Right Column",
                                                 u"Move &Up", u"Move &Down", u"&Remove from My Tab"}));
  EXPECT_EQ(outside, (std::vector<std::u16string>{u"My Tab", u"Add to the &Left Column",
                                                  u"Add to the &Right Column"}));
}

TEST_F(MyTabPage, TheControlMenuInsideMyTabRebuildsAtOnce) {
  path_ = RegistryPath();
  bool gone = false, kept = false;
  Run([&](HWND, HWND, HWND child) {
    ui::answer_popup_menu(906);
    RightClick(GetDlgItem(child, 1000));
    gone = !GetDlgItem(child, 1000) && !GetDlgItem(child, 1001);
    kept = GetDlgItem(child, 1063) && GetDlgItem(child, 1148);
    // Moving the first item of the right column up changes nothing.
    ui::answer_popup_menu(904);
    RightClick(GetDlgItem(child, 1148));
  });
  EXPECT_TRUE(gone);
  EXPECT_TRUE(kept);
  EXPECT_EQ(StoredLayout(path_), (std::vector<LONG>{1063, -1, 1148, 1005, 0}));
}

// The entries of a list box.
std::vector<std::u16string> Entries(HWND list) {
  std::vector<std::u16string> out;
  const int n = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

int IndexOf(HWND list, const std::u16string &text) {
  const auto entries = Entries(list);
  auto at = std::find(entries.begin(), entries.end(), text);
  return at == entries.end() ? -1 : int(at - entries.begin());
}

TEST_F(MyTabPage, TheEditorsOkSavesTheColumnsAndMyTabRebuilds) {
  path_ = RegistryPath();
  std::vector<std::u16string> left, right, sources, columns;
  bool cloned = false;
  ui::on_dialog_caption(u"Edit My Tab", [&](HWND dlg) {
    sources = TabCaptions(GetDlgItem(dlg, 843));
    columns = TabCaptions(GetDlgItem(dlg, 844));
    left = Entries(GetDlgItem(dlg, 824));
    right = Entries(GetDlgItem(dlg, 826));
    HWND source = GetDlgItem(dlg, 822);
    const int at = IndexOf(source, u"Output Size:");
    ASSERT_GE(at, 0);
    ASSERT_TRUE(ui::choose_list_item(source, at));
    ui::click_item(dlg, 828);
    // Already in a column: a second add changes nothing.
    ASSERT_TRUE(ui::choose_list_item(source, at));
    ui::click_item(dlg, 827);
    // The orientation item moves to the end of the right column.
    ASSERT_TRUE(ui::choose_list_item(GetDlgItem(dlg, 824), 0));
    ui::click_item(dlg, 838);
    ui::click_item(dlg, IDOK);
  });
  Run([&](HWND, HWND page, HWND) {
    ui::click_item(page, 811);
    cloned = GetDlgItem(Child(page), 1040) != nullptr;
  });
  // The pages' tabs and My Tab's own carry the model's captions.
  EXPECT_NE(std::find(sources.begin(), sources.end(), u"Cover Page"), sources.end());
  EXPECT_EQ(std::count_if(sources.begin(), sources.end(), [](const std::u16string &c) { return c.find(u"Page ") == 0; }), 0);
  EXPECT_EQ(columns, std::vector<std::u16string>{u"My Tab"});
  EXPECT_EQ(left, (std::vector<std::u16string>{u"Orientation", u"Original Size:"}));
  EXPECT_EQ(right, (std::vector<std::u16string>{u"Front Cover", u"Paper Type:"}));
  EXPECT_EQ(StoredLayout(path_), (std::vector<LONG>{1001, -1, 1148, 1005, 1036, 1063, 0}));
  EXPECT_TRUE(cloned);
}

TEST_F(MyTabPage, TheEditorsCancelAndDefaultSaveNothing) {
  path_ = RegistryPath();
  std::vector<std::u16string> afterDelete, afterDefault;
  ui::on_dialog_caption(u"Edit My Tab", [&](HWND dlg) {
    ASSERT_TRUE(ui::choose_list_item(GetDlgItem(dlg, 824), 0));
    ui::click_item(dlg, 829);
    afterDelete = Entries(GetDlgItem(dlg, 824));
    ui::click_item(dlg, 1032);
    afterDefault = Entries(GetDlgItem(dlg, 824));
    ui::click_item(dlg, IDCANCEL);
  });
  Run([&](HWND, HWND page, HWND) { ui::click_item(page, 811); });
  EXPECT_EQ(afterDelete, std::vector<std::u16string>{u"Original Size:"});
  EXPECT_EQ(afterDefault, (std::vector<std::u16string>{u"Orientation", u"Original Size:"}));
  EXPECT_TRUE(StoredLayout(path_).empty());
}

// F1 on a control: the page's own buttons, the introduction box and a clone of the Cover Page each open their
// help topic; the editor's lists theirs.
TEST_F(MyTabPage, HelpOnAControlOpensItsTopic) {
  struct Case {
    const char *where;
    int control;
    ULONG_PTR topic;
  };
  const Case cases[] = {{"page", 811, 201},     {"page", 1032, 9510},   {"child", 814, 0},
                        {"child", 1016, 202},   {"child", 1148, 3010},  {"child", 1305, 3010},
                        {"child", 1063, 1010},  {"child", 1000, 1040},  {"editor", 824, 214},
                        {"editor", 829, 219}};
  std::vector<ULONG_PTR> topics;
  auto help = [&](HWND dialog, int id) {
    qv::shell::clear_recorded_calls();
    HWND control = GetDlgItem(dialog, id);
    HELPINFO info{sizeof info, HELPINFO_WINDOW, id, control, 0, {}};
    SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    const auto calls = qv::shell::recorded_calls();
    topics.push_back(calls.empty() ? 0 : calls.back().data);
  };
  ui::on_dialog_caption(u"Edit My Tab", [&](HWND dlg) {
    for (const Case &c : cases)
      if (std::string(c.where) == "editor") help(dlg, c.control);
    ui::click_item(dlg, IDCANCEL);
  });
  Run([&](HWND, HWND page, HWND child) {
    for (const Case &c : cases)
      if (std::string(c.where) != "editor") help(std::string(c.where) == "page" ? page : child, c.control);
    ui::click_item(page, 811);
  });
  std::vector<ULONG_PTR> expected;
  for (const char *where : {"page", "child", "editor"})
    for (const Case &c : cases)
      if (std::string(c.where) == where) expected.push_back(c.topic);
  EXPECT_EQ(topics, expected);
}

// A clone's help is its own page's topic for the control, whichever page it comes from.
TEST_F(MyTabPage, ClonesOfEveryPageOpenTheirPagesTopics) {
  StoreLayout({1779, 1019, -1, 1208, 1148, 0});
  struct Case {
    int control;
    ULONG_PTR topic;
  } cases[] = {{1779, 2025}, {1025, 2020}, {1019, 6030}, {1028, 6030}, {1208, 5010}, {1280, 5010}, {1148, 3010}};
  std::vector<ULONG_PTR> topics, expected;
  Run([&](HWND, HWND, HWND child) {
    for (const Case &c : cases) {
      HWND control = GetDlgItem(child, c.control);
      EXPECT_NE(control, nullptr) << c.control;
      qv::shell::clear_recorded_calls();
      HELPINFO info{sizeof info, HELPINFO_WINDOW, c.control, control, 0, {}};
      SendMessageW(child, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      const auto calls = qv::shell::recorded_calls();
      topics.push_back(calls.empty() ? 0 : calls.back().data);
      expected.push_back(c.topic);
    }
  });
  EXPECT_EQ(topics, expected);
}

TEST_F(MyTabPage, DoNotShowAgainIsKeptAtApplyAndHidesTheIntroduction) {
  path_ = RegistryPath();
  Run([&](HWND, HWND, HWND child) { ui::set_check(GetDlgItem(child, 814), BST_CHECKED); });
  std::vector<BYTE> info;
  ASSERT_TRUE(ReadMyTabValue(path_, 1, &info));
  ASSERT_EQ(info.size(), 4u);
  EXPECT_EQ(info[0], 1);
  bool introShown = true;
  LONG firstTop = 0, expected = 0;
  Run([&](HWND, HWND, HWND child) {
    introShown = IsWindowVisible(GetDlgItem(child, 1016));
    firstTop = InParent(GetDlgItem(child, 1063)).top;
    expected = Units(child, 0, 1 + 4, true);
  });
  EXPECT_FALSE(introShown);
  EXPECT_EQ(firstTop, expected);
}

// Inside My Tab the Other page cuts a check box text too long for its clone, with "..." and its accelerator
// kept; a text that fits is left alone, and the Other page itself shows its texts whole.
TEST_F(MyTabPage, TheOtherPagesLabelsAreShortenedInsideMyTab) {
  StoreLayout({2597, -1, 2527, 0});
  const std::u16string kLong = u"Check Every Page For Blank Pages First (&B)";  // within the 47 characters a label has
  std::u16string inMyTab, rectOut, rectOutBefore, onOther;
  RECT box{};
  int width = 0, ampersand = 0;
  Run([&](HWND sheet, HWND, HWND child) {
    HWND clone = GetDlgItem(child, 2597);
    ASSERT_NE(clone, nullptr);
    rectOutBefore = ui::text(GetDlgItem(child, 2527));
    // The Other page initialises its clones again, this time with a label of a longer language.
    SetWindowTextW(clone, kLong.c_str());
    auto other = reinterpret_cast<DLGPROC>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(u"QVPDRJ1U.DLL"), "Prc_DocOtherProc")));
    ASSERT_NE(other, nullptr);
    other(child, WM_INITDIALOG, 0, GetWindowLongPtrW(child, DWLP_USER));
    inMyTab = ui::text(clone);
    rectOut = ui::text(GetDlgItem(child, 2527));
    GetClientRect(clone, &box);
    HDC dc = GetDC(clone);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(clone, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, inMyTab.c_str(), int(inMyTab.size()), &extent);
    width = extent.cx;
    GetTextExtentPoint32W(dc, u"&", 1, &extent);
    ampersand = extent.cx;
    SelectObject(dc, old);
    ReleaseDC(clone, dc);
    HWND page = ShowTab(sheet, u"Other");
    ASSERT_NE(page, nullptr);
    onOther = ui::text(GetDlgItem(page, 2527));
  });
  ASSERT_GT(inMyTab.size(), 7u);
  EXPECT_LT(inMyTab.size(), kLong.size());
  EXPECT_EQ(inMyTab.substr(inMyTab.size() - 7), u"...(&B)");
  EXPECT_EQ(kLong.compare(0, inMyTab.size() - 7, inMyTab, 0, inMyTab.size() - 7), 0) << "a head of the full text";
  EXPECT_LE(width - ampersand, box.right - box.bottom) << "it fits the clone";
  EXPECT_EQ(rectOut, rectOutBefore);
  EXPECT_EQ(onOther, rectOutBefore);
}

// The demo model with My Tab "only" for administrators (edit stays "on"): the sheet is My Tab alone, without
// the Edit button, and a right-click on a clone shows its help instead of the control menu.
class MyTabOnlyForAdministrators : public MyTabPage {
 protected:
  std::filesystem::path DriverFolder() override {
    return DemoVariantWithTexts("mytab-admin-only", {{"MyTab_Open            on\n", "MyTab_Open            only\n"}});
  }
};

TEST_F(MyTabOnlyForAdministrators, NoEditButtonAndNoControlMenu) {
  path_ = RegistryPath();
  bool editShown = true, introShown = true;
  int pages = 0;
  std::vector<ULONG_PTR> topics;
  Run([&](HWND sheet, HWND page, HWND child) {
    pages = int(SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETITEMCOUNT, 0, 0));
    editShown = IsWindowVisible(GetDlgItem(page, 811));
    introShown = IsWindowVisible(GetDlgItem(child, 1016));
    qv::shell::clear_recorded_calls();
    // No answer is set: a control menu shown here would fail the test.
    RightClick(GetDlgItem(child, 1063));
    for (const auto &call : qv::shell::recorded_calls()) topics.push_back(call.data);
  });
  EXPECT_EQ(pages, 1);
  EXPECT_FALSE(editShown);
  EXPECT_FALSE(introShown);
  EXPECT_EQ(topics, (std::vector<ULONG_PTR>{1010}));
  std::vector<BYTE> stored;
  EXPECT_FALSE(ReadMyTabValue(path_, 0, &stored)) << "the layout was not touched";
}

}  // namespace mytab_page_test

namespace mytab_page_test {

// The Orientation and Zoom items in the left column: the group boxes lose their width past the column's limit,
// the picture, the spin and the "%" inside them keep their whole size and stay inside the cut frame, as on the
// Basics page.
TEST_F(MyTabPage, PicturesAndSpinsInsideACutGroupKeepTheirSize) {
  StoreLayout({1063, 1178, -1, 1148, 0});
  Run([&](HWND, HWND page, HWND child) {
    qv::user::write_window_png(page, qvtest::root() / "mytab_page_pictures.png");
    const LONG limit = Units(child, 132, 0, false);
    struct Inside {
      int box, control;
      LONG cx, cy;  // the template's size
    } cases[] = {{1063, 1211, 14, 14}, {1178, 1206, 10, 12}, {1178, 1067, 8, 8}, {1178, 1033, 28, 12}};
    for (const Inside &c : cases) {
      SCOPED_TRACE(c.control);
      HWND box = GetDlgItem(child, c.box), control = GetDlgItem(child, c.control);
      ASSERT_TRUE(box && control);
      const RECT frame = InParent(box), r = InParent(control);
      EXPECT_EQ(frame.right, limit) << "the group box is cut at the column's limit";
      // Within the rounding of the mapping to pixels.
      EXPECT_NEAR(r.right - r.left, Units(child, c.cx, 0, false), 1);
      EXPECT_NEAR(r.bottom - r.top, Units(child, 0, c.cy, true), 1);
      EXPECT_LT(r.right, frame.right) << "clear of the frame's right edge";
    }
    // The picture is drawn at its page's size: most of its cell is not the dialog's face.
    EXPECT_LT(FaceShare(child, InParent(GetDlgItem(child, 1211))), 0.5);
  });
}

// Typing into a clone's edit refreshes no page, yet every hosted page's states follow the settings: here the
// Basics zoom edit, whose mode changed in the working block, follows a keystroke in the Layout page's chapter
// list; the typed text reaches the block through the Layout page's own handler.
TEST_F(MyTabPage, TypingInACloneRunsEveryHostedPagesStateUpdate) {
  StoreLayout({1178, 1294, -1, 0});
  auto out = Run([&](HWND, HWND, HWND child) {
    HWND zoom = GetDlgItem(child, 1033), chapters = GetDlgItem(child, 1147);
    ASSERT_TRUE(zoom && chapters);
    ui::set_check(GetDlgItem(child, 1294), BST_CHECKED);
    ASSERT_TRUE(IsWindowEnabled(chapters));
    ASSERT_EQ(ui::check_state(GetDlgItem(child, 1227)), UINT(BST_CHECKED)) << "automatic zoom";
    EXPECT_FALSE(IsWindowEnabled(zoom));
    const auto *ctx = reinterpret_cast<const SheetContext *>(GetWindowLongPtrW(child, DWLP_USER));
    OEMDEV *work = ctx ? GetWorkOEMDev(ctx) : nullptr;
    ASSERT_TRUE(work);
    work->bScaleAuto = 0;  // as a constraint pass of another page may leave it
    ui::type_text(chapters, u"1");
    EXPECT_TRUE(IsWindowEnabled(zoom));
  });
  EXPECT_EQ(Block(out).bChapterMode, 1);
}

// The page's activation goes to the hosted pages, and every page's states then follow the settings all of
// them left: a Basics state the block no longer matches is put right.
TEST_F(MyTabPage, ActivationRunsEveryHostedPagesStateUpdate) {
  StoreLayout({1178, 1294, -1, 0});
  Run([&](HWND sheet, HWND, HWND child) {
    HWND zoom = GetDlgItem(child, 1033);
    ASSERT_TRUE(zoom);
    EXPECT_FALSE(IsWindowEnabled(zoom));
    HWND basics = ShowTab(sheet, u"Basic");
    ASSERT_NE(basics, nullptr);
    ui::set_check(GetDlgItem(basics, 1228), BST_CHECKED);
    HWND page = ShowTab(sheet, u"My Tab");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ui::check_state(GetDlgItem(child, 1228)), UINT(BST_CHECKED));
    EXPECT_TRUE(IsWindowEnabled(zoom));
  });
}

}  // namespace mytab_page_test
