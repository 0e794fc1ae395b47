// The open dialog with a hook and a child template: the hook hears CDN_SELCHANGE and CDN_FILEOK, may refuse
// the first OK, and the caller gets the path the user chose.
#include <gtest/gtest.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "qv/text.h"
#include "qv/ui_test.h"

namespace {

// Runs the Explorer-style open and save dialogs from scripted callbacks and checks the paths,
// offsets, notifications and message boxes that result. SetUp points g_hooked at the fixture's
// record, puts three files in a temporary folder and fills the OPENFILENAMEW that each test then
// adjusts. While a dialog runs, the callback registered for its caption plays the user and the
// hook procedures write into the shared record; the test compares both with the returned structure
// afterwards. Small helpers read the file list and measure controls in the dialog's coordinates.
struct Hooked {
  std::vector<std::string> log;
  LPOPENFILENAMEW init_param = nullptr;
  std::u16string path_at_selchange;
  int refuse_ok = 1;  // how many CDN_FILEOK to refuse
  UINT install = 0;   // the child template's check box when OK was accepted
};
Hooked *g_hooked;

// The window passed in is the child made from the template, not the dialog. Questions about the
// dialog itself therefore go to its parent, while the template's own controls are looked up in
// child.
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
      // The size is in characters, and the path is read during the notification to show that the
      // new selection is already in effect.
      SendMessageW(main, CDM_GETFILEPATH, MAX_PATH, reinterpret_cast<LPARAM>(buf));
      g_hooked->path_at_selchange = buf;
      break;
    }
    case CDN_FILEOK:
      g_hooked->log.push_back("FILEOK");
      // This is read at each FILEOK, refused or not, so the value that remains belongs to the last
      // one.
      g_hooked->install = IsDlgButtonChecked(child, 1401);
      // A nonzero DWLP_MSGRESULT keeps the dialog open, and it counts only because the hook
      // returns TRUE. Starting from 1, the first call tests 1 > 0 and refuses; the second tests 0
      // > 0 and accepts.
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
    // GetTempPathW returns a path that ends in a backslash, so the folder name can follow
    // directly.
    folder = std::u16string(tmp) + u"ppds";
    // The result is ignored because the folder may already exist from an earlier run.
    CreateDirectoryW(folder.c_str(), nullptr);
    // The files are created out of order so that a sorted listing can be told from creation order,
    // and notes.txt is there for the filter to hide.
    for (const char16_t *n : {u"b.ppd", u"a.ppd", u"notes.txt"}) {
      HANDLE h = CreateFileW((folder + u"\\" + n).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      CloseHandle(h);
    }
    ofn.lStructSize = sizeof ofn;
    ofn.hInstance = GetModuleHandleW(nullptr);
    // The list holds pairs of description and pattern, each ended by a null. The literal's own
    // terminator adds the second null that closes the list.
    ofn.lpstrFilter = u"PPD files\0*.ppd\0All files\0*.*\0";
    ofn.nFilterIndex = 1;
    // The buffer is input as well as output; being zeroed, it proposes no file name at the start.
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    // The structure borrows the string's memory, so folder must not change while ofn is in use.
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = u"Choose a PPD";
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ofn.lpfnHook = hook;
    ofn.lpTemplateName = MAKEINTRESOURCEW(501);
  }
  void TearDown() override { qv::ui_test::reset(); }
};

// Returns the lines in display order, folders included, so tests can check sorting as well as
// content.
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
    // Combo entries count from 0 and nFilterIndex from 1, so choosing entry 1, all files, comes
    // back as 2. It also brings notes.txt into the list, which makes three.
    qv::ui_test::choose_combo_item(GetDlgItem(dlg, cmb1), 1);
    EXPECT_EQ(files_shown(dlg).size(), 3u);
    qv::ui_test::choose_list_item(GetDlgItem(dlg, lst1), 1);  // b.ppd
    // The template child's handle is not known here, so the dialog's direct children are searched
    // for the one that holds control 1401.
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
  // Both offsets count characters from the start of the buffer: one to the name after the last
  // backslash, the other to the extension after the dot.
  EXPECT_EQ(std::u16string(file + ofn.nFileOffset), u"b.ppd");
  EXPECT_EQ(std::u16string(file + ofn.nFileExtension), u"ppd");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
}

TEST_F(FileDialogTest, MissingFileWarnsAndCancelReturnsFalse) {
  // The warning comes up while the click on OK is being handled, so its answer has to be arranged
  // beforehand.
  qv::ui_test::answer_message_box(u"Choose a PPD", IDOK);
  qv::ui_test::on_dialog_caption(u"Choose a PPD", [&](HWND dlg) {
    EXPECT_EQ(qv::ui_test::item_text(dlg, stc3), u"File &name:");  // the file-name label templates line up with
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
  // The hook must let the first OK through, or the dialog would stay open instead of failing on
  // the buffer size.
  hooked.refuse_ok = 0;
  qv::ui_test::on_dialog_caption(u"Choose a PPD", [&](HWND dlg) {
    qv::ui_test::choose_list_item(GetDlgItem(dlg, lst1), 0);
    qv::ui_test::click_item(dlg, IDOK);
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
  // The first WORD of the buffer receives the size needed: the folder, a backslash, five
  // characters for a.ppd and the null. A folder of 20 characters would give 27.
  EXPECT_EQ(*reinterpret_cast<WORD *>(file), WORD(folder.size() + 1 + 5 + 1));
}

}  // namespace

namespace {

RECT rect_in(HWND dlg, HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  // A null source window means screen coordinates. The RECT is passed as two points, its top left
  // and bottom right corners.
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// The union of the dialog's standard controls, in its client coordinates.
RECT standard_area(HWND dlg) {
  RECT area{};
  for (int id : {lst1, cmb1, cmb2, cmb13, IDOK, IDCANCEL, stc2, stc4}) {
    RECT r = rect_in(dlg, GetDlgItem(dlg, id));
    // The first rectangle replaces the empty start value, and later ones only widen the area.
    if (IsRectEmpty(&area)) area = r;
    else UnionRect(&area, &area, &r);
  }
  return area;
}

// Looks exactly one level down, among the controls of each direct child, and returns the first
// match or null. The template's controls are found this way because they belong to a child window,
// not to the dialog.
HWND find_in_children(HWND dlg, int id) {
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (HWND w = GetDlgItem(c, id)) return w;
  return nullptr;
}

TEST_F(FileDialogTest, TemplateControlsMoveOutAroundTheStandardOnes) {
  ofn.lpTemplateName = MAKEINTRESOURCEW(502);
  qv::ui_test::on_dialog_caption(u"Choose a PPD", [&](HWND dlg) {
    RECT area = standard_area(dlg);
    HWND left = find_in_children(dlg, 1501), right = find_in_children(dlg, 1502), below = find_in_children(dlg, 1503);
    ASSERT_TRUE(left && right && below);
    RECT l = rect_in(dlg, left), r = rect_in(dlg, right), b = rect_in(dlg, below);
    // The stc32 static is the template's placeholder for the standard controls, and the other
    // positions are judged against it.
    HWND slot = find_in_children(dlg, stc32);
    RECT s = rect_in(dlg, slot);
    RECT margin{7, 6, 0, 0};  // where the standard controls start in their own layout, in dialog units
    // Dialog units depend on the dialog's font, so the margin has to be converted by this dialog
    // before it is compared with pixels.
    MapDialogRect(dlg, &margin);
    EXPECT_EQ(area.left - s.left, margin.left);  // the standard controls keep their margin inside the slot
    EXPECT_EQ(area.top - s.top, margin.top);
    EXPECT_GT(s.left, 0);
    EXPECT_LT(l.right, area.left);              // left of the slot: where it was
    EXPECT_GE(r.left, area.right);              // right of it: moved past the standard controls
    EXPECT_GE(b.top, area.bottom);              // below it: moved under them
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_GE(client.right, r.right);  // the dialog grew to hold everything
    EXPECT_GE(client.bottom, b.bottom);
    qv::ui_test::click_item(dlg, IDCANCEL);
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));

  ofn.lpTemplateName = MAKEINTRESOURCEW(503);
  qv::ui_test::on_dialog_caption(u"Choose a PPD", [&](HWND dlg) {
    RECT area = standard_area(dlg);
    // For this template only one thing is checked: its control 1504 starts at or below the bottom
    // of the standard controls.
    EXPECT_GE(rect_in(dlg, find_in_children(dlg, 1504)).top, area.bottom);
    qv::ui_test::click_item(dlg, IDCANCEL);
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
}

UINT_PTR CALLBACK folder_hook(HWND, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR *>(lp)->code == CDN_FOLDERCHANGE)
    g_hooked->log.push_back("FOLDERCHANGE");
  return FALSE;
}

TEST_F(FileDialogTest, FoldersOpenAndTheLookInListGoesBack) {
  std::u16string sub = folder + u"\\Drivers";
  CreateDirectoryW(sub.c_str(), nullptr);
  HANDLE h = CreateFileW((sub + u"\\c.ppd").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(h);
  ofn.lpfnHook = folder_hook;
  // Without a template the hook stays enabled, and folder_hook needs nothing from the child window
  // it is given.
  ofn.Flags &= ~DWORD(OFN_ENABLETEMPLATE);
  qv::ui_test::on_dialog_caption(u"Choose a PPD", [&](HWND dlg) {
    EXPECT_EQ(files_shown(dlg), (std::vector<std::u16string>{u"Drivers", u"a.ppd", u"b.ppd"}));  // folders first
    EXPECT_EQ(qv::ui_test::text(GetDlgItem(dlg, cmb2)), folder);
    HWND list = GetDlgItem(dlg, lst1);
    qv::ui_test::choose_list_item(list, 0);
    // Selecting a folder does not open it, so the double-click notification is sent to the dialog
    // as the list box itself would send it.
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(lst1, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(files_shown(dlg), std::vector<std::u16string>{u"c.ppd"});
    EXPECT_EQ(qv::ui_test::text(GetDlgItem(dlg, cmb2)), sub);
    WCHAR buf[MAX_PATH];
    SendMessageW(dlg, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(std::u16string(buf), sub);

    HWND look_in = GetDlgItem(dlg, cmb2);
    int n = int(SendMessageW(look_in, CB_GETCOUNT, 0, 0));
    // The entry chosen next is n - 2, which would be negative with fewer than two entries.
    ASSERT_GE(n, 2);
    qv::ui_test::choose_combo_item(look_in, n - 2);  // the parent
    EXPECT_EQ(files_shown(dlg).size(), 3u);
    qv::ui_test::type_item(dlg, cmb13, u"Drivers");  // a typed folder name opens it too
    qv::ui_test::click_item(dlg, IDOK);
    qv::ui_test::type_item(dlg, cmb13, u"c.ppd");
    qv::ui_test::click_item(dlg, IDOK);
  });
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), sub + u"\\c.ppd");
  // The three changes are the double-click into Drivers, the way back through the look-in list and
  // the typed folder name. Opening the initial folder adds no entry, and neither does typing the
  // file.
  EXPECT_EQ(hooked.log, (std::vector<std::string>{"FOLDERCHANGE", "FOLDERCHANGE", "FOLDERCHANGE"}));
}

TEST_F(FileDialogTest, SeveralFilesComeBackAfterTheirFolder) {
  ofn.Flags |= OFN_ALLOWMULTISELECT;
  hooked.refuse_ok = 0;
  qv::ui_test::on_dialog_caption(u"Choose a PPD", [&](HWND dlg) {
    HWND list = GetDlgItem(dlg, lst1);
    SendMessageW(list, LB_SETSEL, TRUE, 0);
    SendMessageW(list, LB_SETSEL, TRUE, 1);
    // LB_SETSEL does not notify the parent, so the selection change is reported by hand; otherwise
    // the name field would not be updated.
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(qv::ui_test::item_text(dlg, cmb13), u"\"a.ppd\" \"b.ppd\"");
    qv::ui_test::click_item(dlg, IDOK);
  });
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  // The length is given because the result contains nulls: the folder and its null, six characters
  // for each name with its null, and one closing null.
  std::u16string got(file, folder.size() + 1 + 6 + 6 + 1);
  EXPECT_EQ(got, folder + u'\0' + u"a.ppd" + u'\0' + u"b.ppd" + u'\0' + u'\0');
  EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);

  ofn.Flags &= ~DWORD(OFN_ALLOWMULTISELECT);  // without the flag, several names are refused
  qv::ui_test::answer_message_box(u"Choose a PPD", IDOK);
  qv::ui_test::on_dialog_caption(u"Choose a PPD", [&](HWND dlg) {
    qv::ui_test::type_item(dlg, cmb13, u"\"a.ppd\" \"b.ppd\"");
    qv::ui_test::click_item(dlg, IDOK);
    EXPECT_TRUE(IsWindowVisible(dlg));
    qv::ui_test::click_item(dlg, IDCANCEL);
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
}

TEST_F(FileDialogTest, SavingOverAFileAsksFirstAndTheDefaultExtensionIsAdded) {
  // Assigning the flags outright drops the hook and the template that SetUp asked for, so nothing
  // is logged in this test.
  ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  ofn.lpstrDefExt = u"ppd";
  ofn.lpstrTitle = u"Save the PPD";
  qv::ui_test::on_dialog_caption(u"Save the PPD", [&](HWND dlg) {
    qv::ui_test::answer_message_box(u"Save the PPD", IDNO);
    qv::ui_test::type_item(dlg, cmb13, u"a");
    qv::ui_test::click_item(dlg, IDOK);  // "a.ppd" exists: the user says no
    EXPECT_TRUE(IsWindowVisible(dlg));
    qv::ui_test::answer_message_box(u"Save the PPD", IDYES);
    // The field still holds the typed name, so the same question comes up again and this time gets
    // the answer yes.
    qv::ui_test::click_item(dlg, IDOK);
  });
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), folder + u"\\a.ppd");
  auto boxes = qv::ui_test::message_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, folder + u"\\a.ppd already exists.\nDo you want to replace it?");
  // The low four bits of the flags hold the set of buttons; the icon and the default button sit in
  // higher bits.
  EXPECT_EQ(boxes[0].flags & 0xF, UINT(MB_YESNO));

  qv::ui_test::on_dialog_caption(u"Save the PPD", [&](HWND dlg) {
    qv::ui_test::type_item(dlg, cmb13, u"new.ppd");  // a new file: no question
    qv::ui_test::click_item(dlg, IDOK);
  });
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  // Boxes add up over the calls of a test, so a count still at two means that the new file raised
  // none.
  EXPECT_EQ(qv::ui_test::message_boxes().size(), 2u);
  EXPECT_EQ(std::u16string(file + ofn.nFileOffset), u"new.ppd");

  qv::ui_test::answer_message_box(u"Save the PPD", IDOK);
  qv::ui_test::on_dialog_caption(u"Save the PPD", [&](HWND dlg) {
    qv::ui_test::type_item(dlg, cmb13, u"nowhere\\x.ppd");  // the folder must exist
    qv::ui_test::click_item(dlg, IDOK);
    EXPECT_TRUE(IsWindowVisible(dlg));
    qv::ui_test::click_item(dlg, IDCANCEL);
  });
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_NE(qv::ui_test::message_boxes().back().text.find(u"Path does not exist"), std::u16string::npos);
}

}  // namespace
