// The form-file dialog: its create and import scripts on the platform's save and open dialogs, and the folder
// it remembers.
#include <gtest/gtest.h>
#include <commdlg.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "form_file_dialog.h"
#include "form_store.h"
#include "model_texts.h"
#include "page_frame.h"
#include "qv/paths.h"
#include "qv/shell_calls.h"
#include "qv/ui_test.h"
#include "qvtest.h"

namespace {

namespace fs = std::filesystem;

// WriteFormInitialDir and ReadFormInitialDir take the same three names that the request carries,
// so the folder a test writes is the one the dialog looks up.
constexpr WCHAR kCompany[] = u"VELDRA QUORSEN";
constexpr WCHAR kDriver[] = u"QV RXT410";
constexpr WCHAR kPrinter[] = u"Forms Printer";

// The extension is a child window of the dialog, and GetDlgItem looks only at direct children, so
// the name field cannot be reached from the dialog itself. The loop passes the last child back to
// FindWindowExW to go on after it, and gives null when no child holds the field.
HWND ExtensionOf(HWND dialog) {
  HWND child = FindWindowExW(dialog, nullptr, nullptr, nullptr);
  while (child && !GetDlgItem(child, kFormNameEdit)) child = FindWindowExW(dialog, child, nullptr, nullptr);
  return child;
}

struct FormFileDialog : ::testing::Test {
  FormFileRequest request{};
  void SetUp() override {
    qv::ui_test::reset();
    // Messages from the UI helper become non-fatal failures, so the test still runs on to its end
    // and its TearDown.
    qv::ui_test::on_failure([](const std::string &m) { ADD_FAILURE() << m; });
    ResetModelTexts();
    templates_ = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1S.DLL").string()).c_str());
    ASSERT_NE(templates_, nullptr);
    SetDialogTemplateLibrary(templates_);
    fs::create_directories(qvtest::root() / "drive_c" / "forms");
    qv::stores::FormFileHeader h{};
    // memcpy leaves out the literal's terminating zero; strcpy would write a fifth byte.
    std::memcpy(h.magic, "VFO1", 4);
    h.wVersion = 2;
    h.wHeaderSize = 224;
    std::strcpy(h.szFormName, "Letterhead");
    // The stream is a temporary: it closes at the end of this statement, so the header is on disk
    // before a dialog lists the folder.
    std::ofstream(qvtest::root() / "drive_c" / "forms" / "letter.vfo", std::ios::binary)
        .write(reinterpret_cast<const char *>(&h), sizeof h);
    request.pCompany = kCompany;
    request.pPrinterName = kPrinter;
    request.pDriverName = kDriver;
  }
  void TearDown() override {
    qv::ui_test::reset();
    // The library handle is withdrawn before the module is freed, so the page frame does not keep
    // a handle to an unloaded DLL.
    SetDialogTemplateLibrary(nullptr);
    // TearDown also runs after SetUp stopped at its ASSERT, when the handle is still null.
    if (templates_) FreeLibrary(templates_);
  }
  HMODULE templates_ = nullptr;
};

// Screen coordinates, because the compared controls have different parents and their client
// positions have no common origin.
RECT ScreenRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// The form-name label and field stand under the dialog's own file-name label and field, as wide as those; help
// opens the topic of the dialog's mode.
TEST_F(FormFileDialog, TheNameFieldLinesUpWithTheFileNameAndHelpFollowsTheMode) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    // Clearing inside the loop lets the count of one below stand for this mode's help call alone.
    qv::shell::clear_recorded_calls();
    const WCHAR *caption = mode ? u"Import Overlay Form File" : u"Create New Overlay Form File";
    // The script is set before GetFormFileName, which does not return until the dialog is closed;
    // the script runs during that call, so it may capture locals by reference.
    qv::ui_test::on_dialog_caption(caption, [&](HWND dialog) {
      HWND extension = ExtensionOf(dialog);
      ASSERT_NE(extension, nullptr);
      for (auto [own, system] : {std::pair{kFormNameLabel, stc3}, std::pair{kFormNameEdit, cmb13}}) {
        RECT a = ScreenRect(GetDlgItem(extension, own)), b = ScreenRect(GetDlgItem(dialog, system));
        EXPECT_EQ(a.left, b.left) << own;
        EXPECT_EQ(a.right - a.left, b.right - b.left) << own;
        EXPECT_GT(a.top, b.top) << own;  // below the dialog's own rows
      }
      SendMessageW(extension, WM_HELP, 0, 0);
      qv::ui_test::click_item(dialog, IDCANCEL);
    });
    request.nMode = mode;
    EXPECT_FALSE(GetFormFileName(&request));
    std::vector<qv::shell::RecordedCall> calls = qv::shell::recorded_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].api, "HtmlHelpW");
    EXPECT_EQ(calls[0].command, 15u);  // HH_HELP_CONTEXT
    EXPECT_EQ(calls[0].data, mode ? kImportFormHelpId : kCreateFormHelpId);
  }
}

TEST_F(FormFileDialog, CreateTakesTheTypedNameAndRemembersTheFolder) {
  qv::stores::WriteFormInitialDir(kCompany, kPrinter, kDriver, u"C:\\forms\\");
  bool shown = false;
  qv::ui_test::on_dialog_caption(u"Create New Overlay Form File", [&](HWND dialog) {
    shown = true;
    HWND extension = ExtensionOf(dialog);
    ASSERT_NE(extension, nullptr);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(extension, kFormNameEdit)));
    EXPECT_EQ(SendDlgItemMessageW(extension, kFormNameEdit, EM_GETLIMITTEXT, 0, 0), 31);
    qv::ui_test::type_item(extension, kFormNameEdit, u"Invoice form");
    qv::ui_test::type_item(dialog, cmb13, u"invoice");
    qv::ui_test::click_item(dialog, IDOK);
  });
  // The typed name has neither folder nor extension: invoice comes back as C:\forms\invoice.VFO,
  // and the remembered folder keeps its closing backslash.
  ASSERT_TRUE(GetFormFileName(&request));
  EXPECT_TRUE(shown);
  EXPECT_EQ(std::u16string(request.szPath), u"C:\\forms\\invoice.VFO");
  EXPECT_EQ(std::u16string(request.szFormName), u"Invoice form");
  EXPECT_EQ(qv::stores::ReadFormInitialDir(kCompany, kPrinter, kDriver), u"C:\\forms\\");
}

TEST_F(FormFileDialog, ImportShowsTheFilesNameAndStartsInTheLastFolder) {
  qv::stores::WriteFormInitialDir(kCompany, kPrinter, kDriver, u"C:\\forms\\");
  std::u16string shownName;
  qv::ui_test::on_dialog_caption(u"Import Overlay Form File", [&](HWND dialog) {
    HWND extension = ExtensionOf(dialog);
    ASSERT_NE(extension, nullptr);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(extension, kFormNameEdit)));
    // Item 0 is letter.vfo only if the dialog opened in the stored folder, so this choice also
    // checks the starting folder.
    qv::ui_test::choose_list_item(GetDlgItem(dialog, lst1), 0);  // letter.vfo
    // Read before OK, since the controls are gone once the dialog closes.
    shownName = qv::ui_test::item_text(extension, kFormNameEdit);
    qv::ui_test::click_item(dialog, IDOK);
  });
  request.nMode = 1;
  ASSERT_TRUE(GetFormFileName(&request));
  EXPECT_EQ(shownName, u"Letterhead");
  EXPECT_EQ(std::u16string(request.szPath), u"C:\\forms\\letter.vfo");
  // The name from the file is only shown; an import hands back the path and leaves the request's
  // name empty.
  EXPECT_EQ(request.szFormName[0], 0);
}

TEST_F(FormFileDialog, CancelChoosesNothingAndANullRequestIsRefused) {
  qv::ui_test::on_dialog_caption(u"Import Overlay Form File",
                                 [&](HWND dialog) { qv::ui_test::click_item(dialog, IDCANCEL); });
  request.nMode = 1;
  EXPECT_FALSE(GetFormFileName(&request));
  EXPECT_FALSE(GetFormFileName(nullptr));
}

}  // namespace
