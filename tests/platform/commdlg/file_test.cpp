// The open dialog with a hook and a child template: the hook hears CDN_SELCHANGE and CDN_FILEOK, may refuse
// the first OK, and the caller gets the path the user chose.
#include <gtest/gtest.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "qv/text.h"
#include "qv/ui_test.h"

namespace {

struct Hooked {
  std::vector<std::string> log;
  LPOPENFILENAMEW init_param = nullptr;
  std::u16string path_at_selchange;
  int refuse_ok = 1;  // how many CDN_FILEOK to refuse
  UINT install = 0;   // the child template's check box when OK was accepted
};
Hooked *g_hooked;

UINT_PTR CALLBACK hook(HWND child, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    g_hooked->init_param = reinterpret_cast<LPOPENFILENAMEW>(lp);
    return TRUE;
  }
  if (msg != WM_NOTIFY) return FALSE;
  auto *n = reinterpret_cast<OFNOTIFYW *>(lp);
  HWND main = GetParent(child);
  EXPECT_EQ(n->hdr.hwndFrom, main);
  switch (n->hdr.code) {
    case CDN_INITDONE:
      g_hooked->log.push_back("INITDONE");
      break;
    case CDN_SELCHANGE: {
      g_hooked->log.push_back("SELCHANGE");
      WCHAR buf[MAX_PATH];
      SendMessageW(main, CDM_GETFILEPATH, MAX_PATH, reinterpret_cast<LPARAM>(buf));
      g_hooked->path_at_selchange = buf;
      break;
    }
    case CDN_FILEOK:
      g_hooked->log.push_back("FILEOK");
      g_hooked->install = IsDlgButtonChecked(child, 1401);
      SetWindowLongPtrW(child, DWLP_MSGRESULT, g_hooked->refuse_ok-- > 0);
      return TRUE;
  }
  return FALSE;
}

struct FileDialogTest : ::testing::Test {
  Hooked hooked;
  std::u16string folder;
  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW ofn{};
  void SetUp() override {
    g_hooked = &hooked;
    qv::ui_test::reset();
    qv::ui_test::on_failure([](const std::string &m) { ADD_FAILURE() << m; });
    WCHAR tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    folder = std::u16string(tmp) + u"ppds";
    CreateDirectoryW(folder.c_str(), nullptr);
    for (const char16_t *n : {u"b.ppd", u"a.ppd", u"notes.txt"}) {
      HANDLE h = CreateFileW((folder + u"\\" + n).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      CloseHandle(h);
    }
    ofn.lStructSize = sizeof ofn;
    ofn.hInstance = GetModuleHandleW(nullptr);
    ofn.lpstrFilter = u"PPD files\0*.ppd\0All files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = u"Choose a PPD";
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ofn.lpfnHook = hook;
    ofn.lpTemplateName = MAKEINTRESOURCEW(501);
  }
  void TearDown() override { qv::ui_test::reset(); }
};

std::vector<std::u16string> files_shown(HWND dlg) {
  std::vector<std::u16string> out;
  HWND list = GetDlgItem(dlg, lst1);
  for (int i = 0; i < int(SendMessageW(list, LB_GETCOUNT, 0, 0)); ++i) {
    WCHAR buf[MAX_PATH];
    SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
    out.emplace_back(buf);
  }
  return out;
}

TEST_F(FileDialogTest, HookHearsSelectionAndFileOkAndTheChosenPathComesBack) {
  qv::ui_test::on_dialog_caption(u"Choose a PPD", [&](HWND dlg) {
    EXPECT_EQ(files_shown(dlg), (std::vector<std::u16string>{u"a.ppd", u"b.ppd"}));
    qv::ui_test::choose_combo_item(GetDlgItem(dlg, cmb1), 1);
    EXPECT_EQ(files_shown(dlg).size(), 3u);
    qv::ui_test::choose_list_item(GetDlgItem(dlg, lst1), 1);  // b.ppd
    HWND child = FindWindowExW(dlg, nullptr, nullptr, nullptr);
    while (child && !GetDlgItem(child, 1401)) child = FindWindowExW(dlg, child, nullptr, nullptr);
    ASSERT_TRUE(child);
    qv::ui_test::click_item(child, 1401);
    qv::ui_test::click_item(dlg, IDOK);  // refused by the hook
    EXPECT_TRUE(IsWindowVisible(dlg));
    qv::ui_test::click_item(dlg, IDOK);
  });
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  std::u16string want = folder + u"\\b.ppd";
  EXPECT_EQ(std::u16string(file), want);
  EXPECT_EQ(hooked.path_at_selchange, want);
  EXPECT_EQ(hooked.init_param, &ofn);
  EXPECT_EQ(hooked.install, UINT(BST_CHECKED));
  EXPECT_EQ(hooked.log, (std::vector<std::string>{"INITDONE", "SELCHANGE", "FILEOK", "FILEOK"}));
  EXPECT_EQ(std::u16string(file + ofn.nFileOffset), u"b.ppd");
  EXPECT_EQ(std::u16string(file + ofn.nFileExtension), u"ppd");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
}

TEST_F(FileDialogTest, MissingFileWarnsAndCancelReturnsFalse) {
  qv::ui_test::answer_message_box(u"Choose a PPD", IDOK);
  qv::ui_test::on_dialog_caption(u"Choose a PPD", [&](HWND dlg) {
    qv::ui_test::type_item(dlg, cmb13, u"missing.ppd");
    qv::ui_test::click_item(dlg, IDOK);
    qv::ui_test::click_item(dlg, IDCANCEL);
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(qv::ui_test::message_boxes().size(), 1u);
  EXPECT_EQ(hooked.log, (std::vector<std::string>{"INITDONE"}));  // FILEOK never reached the hook
}

TEST_F(FileDialogTest, TooSmallABufferIsReported) {
  ofn.nMaxFile = 4;
  hooked.refuse_ok = 0;
  qv::ui_test::on_dialog_caption(u"Choose a PPD", [&](HWND dlg) {
    qv::ui_test::choose_list_item(GetDlgItem(dlg, lst1), 0);
    qv::ui_test::click_item(dlg, IDOK);
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(*reinterpret_cast<WORD *>(file), WORD(folder.size() + 1 + 5 + 1));
}

}  // namespace
