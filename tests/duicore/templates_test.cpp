// The resource libraries: every id this wave uses resolves in both generations, and each page template
// carries the control ids and classes its page procedure looks up.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qv/ui_test.h"
#include "qvtest.h"
#include "template_controls.h"
#include <gtest/gtest.h>

namespace {

// Maps the Unix path onto drive Z:, so /a/b becomes Z:\a\b; driver_dir() must therefore be
// absolute. EXPECT lets the function return null, and the caller's own checks then fail as well.
HMODULE Load(const char *file) {
  std::u16string path = u"Z:" + (qvtest::driver_dir() / file).u16string();
  for (auto &c : path) if (c == u'/') c = u'\\';
  HMODULE m = LoadLibraryW(path.c_str());
  EXPECT_NE(m, nullptr) << file;
  return m;
}

// Looks resources up by number without creating a window. Type 5 is RT_DIALOG.
TEST(ResourceLibraries, TheIdsOfThePagesResolveInBothGenerations) {
  for (const char *file : {"QVPDRJ1S.DLL", "QVPDRA1S.DLL"}) {
    HMODULE m = Load(file);
    for (int id : {100, 101, 105, 112, 187, 190, 800, 102, 107})
      EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5)), nullptr) << file << " " << id;
    for (int id : {920, 921, 922, 923, 925, 926, 927})
      EXPECT_NE(LoadIconW(m, MAKEINTRESOURCEW(id)), nullptr) << file << " icon " << id;
    HMENU menu = LoadMenuW(m, MAKEINTRESOURCEW(900));
    ASSERT_NE(menu, nullptr) << file;
    // Positions count from zero: the third entry of the first popup. GetSubMenu returns null for
    // an entry that is no submenu, so one check covers both steps.
    HMENU inner = GetSubMenu(GetSubMenu(menu, 0), 2);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(GetMenuItemID(inner, 0), 902u);
    EXPECT_EQ(GetMenuItemID(inner, 4), 906u);
    // A menu that is attached to no window has to be destroyed by its loader; this frees its
    // submenus too, so `inner` must not be used afterwards.
    DestroyMenu(menu);
  }
  for (const char *file : {"QVPDRJ1R.DLL", "QVPDRA1R.DLL"}) {
    HMODULE m = Load(file);
    WCHAR text[32] = {};
    // LoadStringW returns the number of characters copied, and 0 for an id that does not exist.
    EXPECT_GT(LoadStringW(m, 9015, text, 32), 0) << file;
    EXPECT_EQ(std::u16string(text), u"None");
    EXPECT_GT(LoadStringW(m, 9017, text, 32), 0) << file;
    EXPECT_EQ(std::u16string(text), u"DuplexTumble");
    for (int id : {10032, 10033}) EXPECT_NE(LoadCursorW(m, MAKEINTRESOURCEW(id)), nullptr) << file << " " << id;
  }
}

// Accepts the default focus and leaves all other messages to the dialog manager, so the templates
// are tested as they are stored, without their page procedures.
INT_PTR CALLBACK Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(ResourceLibraries, EachPageTemplateCarriesItsControlsWithTheirClasses) {
  HMODULE m = Load("QVPDRJ1S.DLL");
  // Registers the common control classes. A template that names an unregistered class would
  // normally fail to create as a whole.
  InitCommonControls();
  // Never shown; it serves as parent, which a template with the WS_CHILD style needs.
  HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  int current = 0;
  HWND page = nullptr;
  for (const TemplateControl &c : kTemplateControls) {
    // A page is built when the page number changes, so keeping the table grouped by page means one
    // dialog per page. `current` starts at 0, which makes the first entry build its page.
    if (c.page != current) {
      if (page) DestroyWindow(page);
      page = CreateDialogParamW(m, MAKEINTRESOURCEW(c.page), owner, Quiet, 0);
      ASSERT_NE(page, nullptr) << c.page;
      current = c.page;
    }
    HWND control = GetDlgItem(page, c.id);
    ASSERT_NE(control, nullptr) << c.page << " " << c.id;
    WCHAR cls[64] = {};
    GetClassNameW(control, cls, 64);
    // Window class names ignore case, so the table may say "BUTTON" where the system reports
    // "Button".
    EXPECT_EQ(CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, cls, -1, c.cls, -1), CSTR_EQUAL)
        << c.page << " " << c.id;
  }
  // The loop destroys a page when the next one begins, which leaves the last one to this line.
  if (page) DestroyWindow(page);
  DestroyWindow(owner);
}

// The document pages' left column: the icon panel sits under the preview, as wide as it, with cells in which
// the panel's 39 x 34 pictures keep at least three quarters of their size; no two controls of the column
// cover each other and every control lies inside the page.
TEST(ResourceLibraries, TheDocumentPagesLeftColumnGivesTheIconPanelRoom) {
  constexpr int kPictureWidth = 39, kPictureHeight = 34;
  InitCommonControls();
  HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 600, 600, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  // Gives a control's rectangle in the page's client coordinates. GetWindowRect answers in screen
  // coordinates, and mapping the RECT as two points converts both corners.
  const auto place = [](HWND page, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&r), 2);
    WCHAR cls[32] = {};
    GetClassNameW(control, cls, 32);
    // A drop-down combo covers only its edit part until it opens.
    if (std::u16string(cls) == u"ComboBox")
      r.bottom = std::min<LONG>(r.bottom, r.top + LONG(SendMessageW(control, CB_GETITEMHEIGHT, WPARAM(-1), 0)) + 4);
    return r;
  };
  for (const char *file : {"QVPDRJ1S.DLL", "QVPDRA1S.DLL"}) {
    HMODULE m = Load(file);
    for (int id : {100, 101, 112, 190, 105, 187, 109, 161}) {
      HWND page = CreateDialogParamW(m, MAKEINTRESOURCEW(id), owner, Quiet, 0);
      ASSERT_NE(page, nullptr) << file << " " << id;
      HWND frame = GetDlgItem(page, 1199), panel = GetDlgItem(page, 1123);
      ASSERT_TRUE(frame && panel) << id;
      const RECT column = place(page, frame), at = place(page, panel);
      RECT client{};
      GetClientRect(panel, &client);
      // The cell size comes from the panel's client area: 6 pixels off, then 5 columns and 3 rows,
      // rounded down. Three quarters of 39 x 34 needs cells of at least 30 x 26, so a client area
      // of 156 x 84 is the smallest that passes; at 155 wide a cell is 29 and 4 * 29 = 116 falls
      // short of 117.
      const int cw = (client.right - 6) / 5, ch = (client.bottom - 6) / 3;
      EXPECT_GE(4 * cw, 3 * kPictureWidth) << id << ": a cell " << cw << " x " << ch;
      EXPECT_GE(4 * ch, 3 * kPictureHeight) << id << ": a cell " << cw << " x " << ch;
      // Equality is allowed, since a RECT's bottom edge lies just outside the rectangle.
      EXPECT_GE(at.top, column.bottom) << id << ": the panel is under the preview";
      EXPECT_TRUE(at.left >= column.left && at.right <= column.right) << id;

      RECT inside{};
      GetClientRect(page, &inside);
      std::vector<std::pair<int, RECT>> left;
      for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const int cid = GetDlgCtrlID(c);
        const RECT r = place(page, c);
        if (r.right <= r.left || r.bottom <= r.top) continue;  // a control the page places itself
        RECT both{};
        // The intersection with the page equals the control's own rectangle only when no part of
        // it sticks out.
        EXPECT_TRUE(IntersectRect(&both, &r, &inside) && EqualRect(&both, &r)) << id << " " << cid << " is cut off";
        // The column is whatever ends no further right than the preview frame. The frame itself is
        // left out, so a control placed on it is not reported as covering it.
        if (r.right <= column.right && cid != 1199) left.push_back({cid, r});
      }
      // Each pair is tested once. Controls that merely share an edge have an empty intersection
      // and pass.
      for (size_t i = 0; i < left.size(); ++i)
        for (size_t j = i + 1; j < left.size(); ++j) {
          RECT both{};
          EXPECT_FALSE(IntersectRect(&both, &left[i].second, &left[j].second))
              << file << " " << id << ": " << left[i].first << " covers " << left[j].first;
        }
      DestroyWindow(page);
    }
  }
  DestroyWindow(owner);
}

}  // namespace
