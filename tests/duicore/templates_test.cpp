// The resource libraries: every id this wave uses resolves in both generations, and each page template
// carries the control ids and classes its page procedure looks up.
#include <windows.h>
#include <commctrl.h>

#include <set>
#include <string>

#include "qv/ui_test.h"
#include "qvtest.h"
#include "template_controls.h"
#include <gtest/gtest.h>

namespace {

HMODULE Load(const char *file) {
  std::u16string path = u"Z:" + (qvtest::driver_dir() / file).u16string();
  for (auto &c : path) if (c == u'/') c = u'\\';
  HMODULE m = LoadLibraryW(path.c_str());
  EXPECT_NE(m, nullptr) << file;
  return m;
}

TEST(ResourceLibraries, TheIdsOfThePagesResolveInBothGenerations) {
  for (const char *file : {"QVPDRJ1S.DLL", "QVPDRA1S.DLL"}) {
    HMODULE m = Load(file);
    for (int id : {100, 101, 105, 112, 187, 190, 800, 102, 107})
      EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5)), nullptr) << file << " " << id;
    for (int id : {920, 921, 922, 923, 925, 926, 927})
      EXPECT_NE(LoadIconW(m, MAKEINTRESOURCEW(id)), nullptr) << file << " icon " << id;
    HMENU menu = LoadMenuW(m, MAKEINTRESOURCEW(900));
    ASSERT_NE(menu, nullptr) << file;
    HMENU inner = GetSubMenu(GetSubMenu(menu, 0), 2);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(GetMenuItemID(inner, 0), 902u);
    EXPECT_EQ(GetMenuItemID(inner, 4), 906u);
    DestroyMenu(menu);
  }
  for (const char *file : {"QVPDRJ1R.DLL", "QVPDRA1R.DLL"}) {
    HMODULE m = Load(file);
    WCHAR text[32] = {};
    EXPECT_GT(LoadStringW(m, 9015, text, 32), 0) << file;
    EXPECT_EQ(std::u16string(text), u"None");
    EXPECT_GT(LoadStringW(m, 9017, text, 32), 0) << file;
    EXPECT_EQ(std::u16string(text), u"DuplexTumble");
    for (int id : {10032, 10033}) EXPECT_NE(LoadCursorW(m, MAKEINTRESOURCEW(id)), nullptr) << file << " " << id;
  }
}

INT_PTR CALLBACK Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(ResourceLibraries, EachPageTemplateCarriesItsControlsWithTheirClasses) {
  HMODULE m = Load("QVPDRJ1S.DLL");
  InitCommonControls();
  HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  int current = 0;
  HWND page = nullptr;
  for (const TemplateControl &c : kTemplateControls) {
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
    EXPECT_EQ(CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, cls, -1, c.cls, -1), CSTR_EQUAL)
        << c.page << " " << c.id;
  }
  if (page) DestroyWindow(page);
  DestroyWindow(owner);
}

}  // namespace
