// Overlay Information and the device overlay dialog: the form information out of VFO headers that python3's
// struct writes, the dialog on the demo printer's sheet (its Watermarks page's button) with the registered form
// files, Import through the open dialog, Delete, the second-form table, printer-stored forms on a fixture model,
// and the device overlay dialog over its file list with each restore point.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo_driver_variant.h"
#include "demo_sheet_fixture.h"
#include "dialog_test_helpers.h"
#include "device_overlay_dialog.h"
#include "device_overlay_file_dialog.h"
#include "device_overlay_list.h"
#include "form_store.h"
#include "overlay_info_dialog.h"
#include "page_common.h"
#include "page_frame.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "setting_dialog.h"
#include "sheet_context.h"
#include "sheet_state.h"
#include "user_key.h"

namespace {
namespace fs = std::filesystem;
namespace ui = qv::ui_test;

// A form file as the render core writes it, by python3's struct: version 1 (96 bytes) or 2 (224, with the
// UTF-16 name).
struct VfoFile {
  std::string file;
  std::string name;      // ANSI name
  std::string wideName;  // version 2 only
  int width, length, color, orientation, resolution;
};
void WriteVfo(const fs::path &folder, const VfoFile &f) {
  fs::create_directories(folder);
  const bool v2 = !f.wideName.empty();
  char script[1024];
  std::snprintf(script, sizeof script,
                "python3 -c \"import struct,sys\n"
                "head=struct.pack('<4sHH8x64siihhI',b'VFO1',%d,%d,sys.argv[2].encode('cp1252'),%d,%d,%d,%d,%d)\n"
                "w=sys.argv[3].encode('utf-16-le')[:128]\n"
                "body=head+(w+bytes(128-len(w)) if %d else b'')\n"
                "open(sys.argv[1],'wb').write(body+bytes(512))\" '%s' '%s' '%s'",
                v2 ? 2 : 1, v2 ? 224 : 96, f.width, f.length, f.color, f.orientation, f.resolution, v2 ? 1 : 0,
                (folder / f.file).string().c_str(), f.name.c_str(), f.wideName.c_str());
  ASSERT_EQ(qvtest::run(script), 0) << script;
}

std::u16string U16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// ---- The information out of a header ----

TEST(FormInformationText, ValuesComeFromTheHeaderWithinTheirFields) {
  PaperSizeItem papers[4] = {};
  auto paper = [&](int i, const char *key, LONG code, LONG w, LONG l, const char16_t *text) {
    papers[i].head.dwSize = sizeof(PaperSizeItem);
    std::strcpy(papers[i].head.szKey, key);
    papers[i].head.nValue = code;
    papers[i].nWidth = w;
    papers[i].nLength = l;
    std::char_traits<char16_t>::copy(papers[i].szText, text, std::char_traits<char16_t>::length(text));
  };
  paper(0, "A4", 9, 2100, 2970, u"A4");
  paper(1, "User", 256, 2100, 2970, u"Custom Size");  // the user size never matches by its numbers
  paper(2, "A3", 8, 2970, 4200, u"A3");
  struct Case {
    const char *what;
    qv::stores::FormFileHeader header;
    std::u16string path;
    FormInformationValues want;
  };
  auto header = [](const char *name, LONG w, LONG l, SHORT color, SHORT orientation, LONG dpi) {
    qv::stores::FormFileHeader h{};
    std::memcpy(h.magic, "VFO1", 4);
    std::strncpy(h.szFormName, name, sizeof h.szFormName);
    h.nPaperWidth = w;
    h.nPaperLength = l;
    h.nColor = color;
    h.nOrientation = orientation;
    h.nResolution = dpi;
    return h;
  };
  qv::stores::FormFileHeader full = header("", 2970, 4200, 1, 2, 1200);
  std::memset(full.szFormName, 'N', sizeof full.szFormName);  // 64 bytes without an ending zero
  qv::stores::FormFileHeader wide = header("", 1000, 1000, 3, 0, 0x10258);
  std::char_traits<char16_t>::copy(wide.szFormNameW, u"Große Form", 10);
  const Case cases[] = {
      {"an A4 colour form", header("Letterhead", 2100, 2970, 2, 1, 600), u"C:\\forms\\letter.vfo",
       {u"Letterhead", u"letter.vfo", u"C:\\forms", u"A4", u"Portrait", u"Color", u"600 dpi"}},
      {"a full name field stays within its 64 bytes", full, u"D:\\a.vfo",
       {std::u16string(64, u'N'), u"a.vfo", u"D:", u"A3", u"Landscape", u"Grayscale", u"1200 dpi"}},
      {"no paper matches: the user size; other codes show nothing", wide, u"form.vfo",
       {u"Große Form", u"form.vfo", u"", u"Custom Size", u"", u"", u"600 dpi"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FormInformation(c.path, c.header, papers), c.want);
  }
  EXPECT_EQ(FormInformation(u"x.vfo", header("", 1, 1, 1, 1, 1), nullptr)[3], u"") << "no paper table";
  const std::array<std::u16string, 7> labels = {u"Overlay Name:", u"File Name:", u"Folder:", u"Paper Size:",
                                                u"Orientation:",  u"Color:",     u"Resolution:"};
  EXPECT_EQ(FormInformationText(cases[0].want, labels),
            u"Overlay Name:\tLetterhead\r\nFile Name:\tletter.vfo\r\nFolder:\tC:\\forms\r\n\r\n"
            u"Paper Size:\tA4\r\nOrientation:\tPortrait\r\nColor:\tColor\r\nResolution:\t600 dpi\r\n");
}

// ---- Overlay Information on the demo printer's sheet ----

class OverlayInformation : public DemoPrinterSheet {
 protected:
  void SetUp() override {
    DemoPrinterSheet::SetUp();
    if (HasFatalFailure()) return;
    std::vector<BYTE> info(8192);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), DWORD(info.size()), &needed));
    driver_ = reinterpret_cast<const PRINTER_INFO_2W *>(info.data())->pDriverName;
  }
  fs::path Forms() const { return qvtest::root() / "drive_c" / "forms"; }
  // Writes the files and registers them in this order (the user's list starts empty).
  void Register(const std::vector<VfoFile> &files) {
    for (const VfoFile &f : files) WriteVfo(Forms(), f);
    qv::stores::FormList *list = qv::stores::OpenFormList(qv::stores::GetCompanyName(), name_.c_str(), driver_.c_str());
    ASSERT_TRUE(list);
    while (!list->entries.empty()) qv::stores::RemoveFormListEntry(list, &list->entries.front());
    for (const VfoFile &f : files) ASSERT_TRUE(qv::stores::AddFormListEntry((u"C:\\forms\\" + U16(f.file)).c_str(), list));
    ASSERT_TRUE(qv::stores::SaveFormList(list));
    qv::stores::CloseFormList(list);
  }
  std::vector<std::u16string> Registered() {
    std::vector<std::u16string> paths;
    qv::stores::FormList *list = qv::stores::OpenFormList(qv::stores::GetCompanyName(), name_.c_str(), driver_.c_str());
    for (const auto &e : list->entries) paths.push_back(e.path);
    qv::stores::CloseFormList(list);
    return paths;
  }
  static std::vector<std::u16string> Lines(HWND dialog, int id) {
    std::vector<std::u16string> out;
    HWND list = GetDlgItem(dialog, id);
    for (int i = 0; i < int(SendMessageW(list, LB_GETCOUNT, 0, 0)); ++i) {
      WCHAR text[300] = {};
      SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  static int Selected(HWND dialog, int id) { return int(SendDlgItemMessageW(dialog, id, LB_GETCURSEL, 0, 0)); }
  // The page's Information button with overlay printing on at `position`; `script` on the dialog. The DEVMODE.
  std::vector<BYTE> Open(SHORT position, const std::function<void(HWND dialog)> &script,
                         const std::function<void(OEMDEV &)> &edit = {}) {
    return OpenFromPage(
        u"Watermarks/Forms", 1279, caption_, script,
        [&, position](HWND page) {
          OEMDEV *b = GetWorkOEMDev(GetSheetContext(page));
          ASSERT_TRUE(b);
          b->nFormListPos = position;
          if (edit) edit(*b);
        },
        {}, &opened_);
  }
  static const std::vector<VfoFile> &TwoForms() {
    static const std::vector<VfoFile> files = {{"letter.vfo", "Letterhead", "", 2100, 2970, 2, 1, 600},
                                               {"wide.vfo", "", "Große Form", 1234, 5678, 1, 2, 300}};
    return files;
  }

  std::u16string driver_, caption_ = u"Overlay Information";
  int opened_ = 0;
};

// The list shows "file (name)"; the information follows the chosen form (the user size for a paper the model
// does not have); OK stores the position, pages and placement.
TEST_F(OverlayInformation, ShowsTheChosenFormAndStoresPagesAndPlacement) {
  Register(TwoForms());
  std::vector<std::u16string> lines, infos;
  const auto out = Open(0, [&](HWND d) {
    lines = Lines(d, 1326);
    infos.push_back(ui::item_text(d, 1436));
    EXPECT_TRUE(ui::choose_list_item(GetDlgItem(d, 1326), 1));
    infos.push_back(ui::item_text(d, 1436));
    ChooseOptionValue(d, 1272, 4);
    ChooseOptionValue(d, 1275, 1);
    qv::user::write_window_png(d, qvtest::root() / "overlay_information.png");
    ui::click_item(d, IDOK);
  });
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"letter.vfo (Letterhead)", u"wide.vfo (Große Form)"}));
  ASSERT_EQ(infos.size(), 2u);
  // The demo model names the form, paper and colour labels; the others are built in.
  EXPECT_EQ(infos[0], u"Form:\tLetterhead\r\nFile Name:\tletter.vfo\r\nFolder:\tC:\\forms\r\n\r\nPaper:\tA4\r\n"
                      u"Orientation:\tPortrait\r\nColor Mode:\tColor\r\nResolution:\t600 dpi\r\n");
  EXPECT_NE(infos[1].find(u"Form:\tGroße Form\r\n"), std::u16string::npos);
  EXPECT_NE(infos[1].find(u"Orientation:\tLandscape\r\nColor Mode:\tGrayscale\r\nResolution:\t300 dpi"), std::u16string::npos);
  EXPECT_EQ(infos[1].find(u"Paper:\tA4"), std::u16string::npos);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(Block(out).nFormListPos, 1);
  EXPECT_EQ(+Block(out).nOverlay, 4);
  EXPECT_EQ(+Block(out).nFormLaying, 1);
}

// Import: a file already listed (in another case) is selected, a new one is added, selected and stored at
// once; Cancel afterwards keeps the new position, puts back the pages and ends as OK.
TEST_F(OverlayInformation, ImportSelectsAListedFileAndAddsANewOne) {
  Register(TwoForms());
  WriteVfo(Forms(), {"seal.vfo", "Seal", "", 2100, 2970, 2, 1, 600});
  std::vector<std::vector<std::u16string>> lines;
  std::vector<int> selected;
  int imports = 0;
  BYTE pagesBefore = 0;
  const char16_t *typed[] = {u"C:\\FORMS\\WIDE.VFO", u"C:\\forms\\seal.vfo"};
  ui::on_dialog_caption(u"Import Overlay Form File", [&](HWND open) {
    ui::type_item(open, cmb13, typed[imports++]);
    ui::click_item(open, IDOK);
  });
  const auto out = Open(0, [&](HWND d) {
    pagesBefore = DialogBlock(d)->nOverlay;
    ChooseOptionValue(d, 1272, pagesBefore == 5 ? 4 : 5);
    for (int i = 0; i < 2; ++i) {
      ui::click_item(d, 1277);
      lines.push_back(Lines(d, 1326));
      selected.push_back(Selected(d, 1326));
    }
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_EQ(imports, 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 2u) << "the listed file is not added twice";
  EXPECT_EQ(selected, (std::vector<int>{1, 2}));
  EXPECT_EQ(lines[1].back(), u"seal.vfo (Seal)");
  EXPECT_EQ(Registered(), (std::vector<std::u16string>{u"C:\\forms\\letter.vfo", u"C:\\forms\\wide.vfo",
                                                       u"C:\\forms\\seal.vfo"}));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(Block(out).nFormListPos, 2);
  EXPECT_EQ(+Block(out).nOverlay, pagesBefore);
}

// Delete asks first; only Yes removes the form from the list (the file stays). Deleting the last form empties
// the information and disables the list's controls.
TEST_F(OverlayInformation, OnlyYesDeletesAndTheLastFormEmptiesTheDialog) {
  struct Case {
    const char *what;
    int answer;
    size_t left;
  };
  const Case cases[] = {{"No keeps the form", IDNO, 2}, {"closing the box keeps the form", IDCANCEL, 2},
                        {"Yes deletes it", IDYES, 1}};
  Register(TwoForms());
  ui::on_failure([](const std::string &) {});  // closing a Yes/No box is no button of it
  std::vector<size_t> left;
  Open(1, [&](HWND d) {
    for (const Case &c : cases) {
      ui::answer_message_box(c.answer);
      SendDlgItemMessageW(d, 1326, LB_SETCURSEL, 1, 0);
      ui::click_item(d, 1278);
      left.push_back(Lines(d, 1326).size());
    }
    ui::click_item(d, IDOK);
  });
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(left[i], cases[i].left);
    EXPECT_EQ(boxes[i].caption, u"Delete");
    EXPECT_EQ(boxes[i].text.rfind(u"\"wide.vfo\" (Große Form)", 0), 0u) << "the file and its form name";
  }
  EXPECT_EQ(Registered(), std::vector<std::u16string>{u"C:\\forms\\letter.vfo"});
  EXPECT_TRUE(fs::exists(Forms() / "wide.vfo"));
  ui::reset();
  ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
  ui::answer_message_box(IDYES);
  std::u16string info = u"-";
  bool pagesOn = true, deleteOn = true;
  const auto out = Open(0, [&](HWND d) {
    ui::click_item(d, 1278);
    info = ui::item_text(d, 1436);
    pagesOn = IsWindowEnabled(GetDlgItem(d, 1272)) != FALSE;
    deleteOn = IsWindowEnabled(GetDlgItem(d, 1278)) != FALSE;
    qv::user::write_window_png(d, qvtest::root() / "overlay_information_empty.png");
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_EQ(info, u"");
  EXPECT_FALSE(pagesOn);
  EXPECT_FALSE(deleteOn);
  EXPECT_TRUE(Registered().empty());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(Block(out).nFormListPos, -1);
}

// The stored position must name a readable form: a deleted file moves it to the first form.
TEST_F(OverlayInformation, AFormWhoseFileWentTakesTheFirstForm) {
  Register(TwoForms());
  fs::remove(Forms() / "wide.vfo");
  int shown = -2;
  const auto out = Open(1, [&](HWND d) {
    shown = Selected(d, 1326);
    ui::click_item(d, IDOK);
  });
  EXPECT_EQ(shown, 0);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(Block(out).nFormListPos, 0);
}

// Template 212: the second form's list and the table with both forms side by side; "All Pages" with the second
// form on heads the columns FirstPage and OtherPages.
class SecondFormInformation : public OverlayInformation {
 protected:
  fs::path DriverFolder() override {
    return DemoVariantDriverFolder("second-form-driver", [](std::string &source) {
      ReplaceInModelSource(source, "Overlay_DlgType       SoftOverlay\n",
                           "Overlay_DlgType       SoftOverlay\nSoftOverlay_DlgType   TYPE2\n");
    });
  }
};

TEST_F(SecondFormInformation, TheTableShowsBothFormsUnderTheirPages) {
  Register(TwoForms());
  std::vector<std::u16string> heads, names;
  int columnTwo = -1, columnTwoOff = -1;
  bool secondListOn = true;
  const auto out = Open(0, [&](HWND d) {
    HWND table = GetDlgItem(d, 3170);
    ASSERT_TRUE(table);
    columnTwoOff = int(SendMessageW(table, LVM_GETCOLUMNWIDTH, 2, 0));
    secondListOn = IsWindowEnabled(GetDlgItem(d, 3169)) != FALSE;
    ui::set_check(GetDlgItem(d, 3168), BST_CHECKED);
    EXPECT_TRUE(ui::choose_list_item(GetDlgItem(d, 3169), 1));
    ChooseOptionValue(d, 1272, 2);
    columnTwo = int(SendMessageW(table, LVM_GETCOLUMNWIDTH, 2, 0));
    heads = {ListViewText(table, 0, 1), ListViewText(table, 0, 2)};
    names = {ListViewText(table, 1, 0), ListViewText(table, 1, 1), ListViewText(table, 1, 2)};
    qv::user::write_window_png(d, qvtest::root() / "overlay_information_second.png");
    ui::click_item(d, IDOK);
  });
  EXPECT_EQ(columnTwoOff, 0);
  EXPECT_FALSE(secondListOn);
  EXPECT_GT(columnTwo, 0);
  EXPECT_EQ(heads, (std::vector<std::u16string>{u"FirstPage", u"OtherPages"}));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Form:", u"Letterhead", u"Große Form"}));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(+Block(out).bEnable2p, 1);
  EXPECT_EQ(Block(out).nFormListPos2p, 1);
  EXPECT_EQ(+Block(out).nOverlay, 2);
}

// Forms kept in the printer (template 195): the registered printer forms with their location; deleting the
// last clears the form name and gives back the default location.
class PrinterFormInformation : public OverlayInformation {
 protected:
  fs::path DriverFolder() override {
    return DemoVariantDriverFolder("printer-form-driver", [](std::string &source) {
      ReplaceInModelSource(source, "Overlay_DlgType       SoftOverlay\n",
                           "Overlay_DlgType       PrinterOverlay\nPrinterOverlay_DLMgr  Disable\n");
    });
  }
};

TEST_F(PrinterFormInformation, DeletingTheLastPrinterFormRestoresTheDefaultLocation) {
  qv::stores::DeviceOverlayList *list = qv::stores::OpenFormList2(qv::stores::GetCompanyName(), name_.c_str(), driver_.c_str());
  ASSERT_TRUE(list);
  while (!list->entries.empty()) qv::stores::RemoveFormListEntry2(list, &list->entries.front());
  auto *e = qv::stores::AddFormListEntry2(list, "SEAL.OVL", 7);
  ASSERT_TRUE(e);
  e->bUsed = TRUE;
  qv::stores::SetFormListComment2(e, "Company seal");
  ASSERT_TRUE(qv::stores::SaveFormList2(list));
  qv::stores::CloseFormList2(list);
  ui::answer_message_box(IDYES);
  caption_ = u"Overlay Information";
  std::vector<std::u16string> lines;
  bool download = true;
  DWORD defaultSource = 0;
  const auto out = Open(0, [&](HWND d) {
    lines = Lines(d, 1326);
    download = IsWindowVisible(GetDlgItem(d, 1210)) != FALSE;
    defaultSource = DialogDefaultBlock(DialogContext(d)).dwOvlSrcType;
    qv::user::write_window_png(d, qvtest::root() / "overlay_information_printer.png");
    ui::click_item(d, 1278);
    ui::click_item(d, IDOK);
  }, [](OEMDEV &b) {
    b.dwOvlSrcType = 7;
    std::char_traits<char16_t>::copy(reinterpret_cast<char16_t *>(b.szOvlFname_PS), u"SEAL.OVL", 8);
  });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 23), u"SEAL.OVL (Company seal)");
  EXPECT_FALSE(download) << "the model offers no download tool";
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(Block(out).dwOvlSrcType, defaultSource);
  EXPECT_EQ(Block(out).szOvlFname_PS[0], 0);
}

// ---- The device overlay dialog ----

int DevOvlPassAllowing(int, HWND, LPARAM, int, int) { return 0; }

class DeviceOverlayDialog : public testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    SetDialogConstraintPass(&DevOvlPassAllowing);
    templates_ = LoadLibraryW(reinterpret_cast<LPCWSTR>((qvtest::driver_dir() / "QVPDRJ1S.DLL").u16string().c_str()));
    ASSERT_TRUE(templates_);
    BindEditableSheet(*state_, ctx_);
    auto *bytes = reinterpret_cast<BYTE *>(&Block());
    for (size_t i = 0; i < sizeof(OEMDEV); ++i) bytes[i] = BYTE(i * 7 + 3);
    OEMDevDeviceOverlay &o = Block().DevOvlInfo;
    o = {1, {4, 1, 60, 0}, 1, {9, 2, 80, 1}, 0, 0};
    DeviceOverlayState &slots = SheetDeviceOverlays(&ctx_);
    ResetDeviceOverlaySlots(slots, DevOverlayDisplayStrings());
    std::char_traits<char16_t>::copy(slots.slots[3].szName, u"*Invoice", 9);
    std::char_traits<char16_t>::copy(slots.slots[3].szPaper, u"A4", 3);
  }
  void TearDown() override {
    ReleaseSheetDeviceOverlays(&ctx_);
    SetDialogConstraintPass(nullptr);
    ui::reset();
    if (templates_) FreeLibrary(templates_);
  }
  OEMDEV &Block() { return state_->workingRecord.devmode.block; }
  INT_PTR Run(const ui::DialogScript &script) {
    // The template's caption, or the model's when this process reads one.
    for (const char16_t *caption : {u"DevOverlayInfo", u"Device Overlay"}) ui::on_dialog_caption(caption, script);
    return MyDialogBox(templates_, nullptr, kDevOverlayInfoTemplate, DevOverlayInfoDlgProc,
                       reinterpret_cast<LPARAM>(&ctx_));
  }
  static std::u16string Cell(HWND dialog, int row, int column) { return ListViewText(GetDlgItem(dialog, 3110), row, column); }
  static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

  HMODULE templates_ = nullptr;
  std::unique_ptr<SheetState> state_ = std::make_unique<SheetState>();
  SheetContext ctx_{};
};

// The table shows what the printer reported for both numbers; with "same as the front" the back follows each
// front change, its controls off; OK stores every side's fields.
TEST_F(DeviceOverlayDialog, TheBackFollowsTheFrontAndOkStoresBothSides) {
  std::vector<std::u16string> cells;
  bool backOn = true, backNumberOn = true;
  LONG backNumber = 0;
  EXPECT_EQ(Run([&](HWND d) {
    cells = {Cell(d, 0, 0), Cell(d, 0, 1), Cell(d, 1, 1), Cell(d, 0, 2)};
    EXPECT_EQ(ui::item_text(d, 3121), u"60");
    ui::set_check(GetDlgItem(d, 3138), BST_CHECKED);
    backNumberOn = Enabled(d, 3128);
    backOn = Enabled(d, 3133);
    ChooseOptionValue(d, 3116, 12);
    backNumber = ShownOptionValue(d, 3128);
    ui::type_item(d, 3121, u"75");
    qv::user::write_window_png(d, qvtest::root() / "device_overlay.png");
    ChooseOptionValue(d, 3140, 1);
    ui::click_item(d, IDOK);
  }), IDOK);
  EXPECT_EQ(cells, (std::vector<std::u16string>{u"Name", u"*Invoice", u"A4", u"No.9"}));
  EXPECT_FALSE(backNumberOn);
  EXPECT_FALSE(backOn);
  EXPECT_EQ(backNumber, 12);
  const OEMDevDeviceOverlay o = Block().DevOvlInfo;
  EXPECT_EQ(+o.DevOvlSurface.nDevOvlNo, 12);
  EXPECT_EQ(+o.DevOvlSurface.nDevOvlDensity, 75);
  EXPECT_EQ(std::memcmp(&o.DevOvlBack, &o.DevOvlSurface, sizeof o.DevOvlBack), 0);
  EXPECT_EQ(+o.bDevOvlSameSurface, 1);
  EXPECT_EQ(+o.nDevOvlPages, 1);
}

// OK's checks: no side printed shows message 296; a density outside 20 to 100 holds a printed side (focus on
// its edit) and is brought into range on a side that is not printed.
TEST_F(DeviceOverlayDialog, OkChecksTheSidesAndTheirDensities) {
  struct Case {
    const char *what;
    bool surface, back;
    const char16_t *density;
    bool closes;
    int boxes;   // -1: the model's message 96 decides
    int stored;  // the front density afterwards
  };
  const Case cases[] = {
      {"no side printed", false, false, u"60", false, 1, 60},
      {"19 on a printed front", true, true, u"19", false, -1, 60},
      {"19 on a front not printed keeps the last density", false, true, u"19", true, 0, 60},
      {"100 is the highest", true, false, u"100", true, 0, 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Block().DevOvlInfo = {1, {4, 1, 60, 0}, 1, {9, 2, 80, 1}, 0, 0};
    ui::reset();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    ui::answer_message_box(IDOK);
    bool open = false, focused = false;
    Run([&](HWND d) {
      ui::set_check(GetDlgItem(d, 3114), c.surface ? BST_CHECKED : BST_UNCHECKED);
      ui::set_check(GetDlgItem(d, 3126), c.back ? BST_CHECKED : BST_UNCHECKED);
      SetDlgItemTextW(d, 3121, reinterpret_cast<LPCWSTR>(c.density));
      ui::click_item(d, IDOK);
      open = IsWindowVisible(d) != FALSE;  // an ended dialog is hidden
      if (open) {
        focused = GetFocus() == GetDlgItem(d, 3121);
        ui::click_item(d, IDCANCEL);
      }
    });
    EXPECT_EQ(open, !c.closes);
    if (c.boxes >= 0) {
      EXPECT_EQ(int(ui::message_boxes().size()), c.boxes);
    }
    if (c.surface && !c.closes) {
      EXPECT_TRUE(focused);
    }
    if (c.closes) {
      EXPECT_EQ(+Block().DevOvlInfo.DevOvlSurface.nDevOvlDensity, c.stored);
    }
  }
}

// A number outside 1 to 100 leaves its side's column empty; Default takes every field from the default block.
TEST_F(DeviceOverlayDialog, ANumberOutsideTheSlotsLeavesItsColumnEmpty) {
  Block().DevOvlInfo.DevOvlBack.nDevOvlNo = 0;
  Block().DevOvlInfo.DevOvlSurface.nDevOvlNo = 101;
  std::u16string front = u"-", back = u"-";
  LONG shown = 0;
  Run([&](HWND d) {
    front = Cell(d, 0, 1);
    back = Cell(d, 0, 2);
    shown = ShownOptionValue(d, 3116);
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_EQ(front, u"");
  EXPECT_EQ(back, u"");
  EXPECT_EQ(shown, -1);
}

// Over the device overlay dialog the file list keeps its own restore point: an inner OK or Cancel, then the
// outer Cancel, gives back the block the outer dialog found, byte for byte; an inner OK shows the pick.
TEST_F(DeviceOverlayDialog, NestedFileListThenCancelGivesBackTheBlock) {
  for (const int inner : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(inner);
    const OEMDEV found = Block();
    ui::reset();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    ui::answer_message_box(IDOK);  // without a printer the list's order cannot be stored
    ui::on_dialog_caption(u"Device Overlay File", [&](HWND list) {
      HWND rows = GetDlgItem(list, 3143);
      LVITEMW state{};
      state.stateMask = LVIS_SELECTED;
      SendMessageW(rows, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
      state.state = LVIS_SELECTED;
      SendMessageW(rows, LVM_SETITEMSTATE, 29, reinterpret_cast<LPARAM>(&state));
      ui::click_item(list, inner);
    });
    LONG afterList = 0;
    EXPECT_EQ(Run([&](HWND d) {
      ChooseOptionValue(d, 3131, 5);
      ui::click_item(d, 3129);
      afterList = ShownOptionValue(d, 3128);
      ui::click_item(d, IDCANCEL);
    }), IDCANCEL);
    EXPECT_EQ(afterList, inner == IDOK ? 30 : 9);
    EXPECT_EQ(std::memcmp(&Block(), &found, sizeof found), 0);
  }
}

// ---- On the sheet of a device-overlay fixture model ----

class DeviceOverlaySheet : public DemoPrinterSheet {
 protected:
  fs::path DriverFolder() override {
    return DemoVariantDriverFolder("device-overlay-driver", [](std::string &source) {
      ReplaceInModelSource(source, "Overlay_DlgType       SoftOverlay\n", "Overlay_DlgType       DeviceOverlay\n");
      ReplaceInModelSource(source, "CopyProtect           Enable\n", "CopyProtect           TYPE2\n");
    });
  }
  int opened_ = 0;
};

// Overlay kind 3 opens the device overlay dialog from the Information button; what it stores reaches the
// DEVMODE.
TEST_F(DeviceOverlaySheet, TheInformationButtonOpensTheDeviceOverlayDialog) {
  bool refused = false;
  ui::answer_message_box(IDOK);
  const auto out = OpenFromPage(
      u"Watermarks/Forms", 1279, u"Device Overlay",
      [&](HWND d) {
        ui::set_check(GetDlgItem(d, 3114), BST_UNCHECKED);
        ui::set_check(GetDlgItem(d, 3126), BST_UNCHECKED);
        ui::click_item(d, IDOK);
        refused = IsWindowVisible(d) != FALSE;
        ui::set_check(GetDlgItem(d, 3114), BST_CHECKED);
        HWND number = GetDlgItem(d, 3116);
        EXPECT_EQ(SendMessageW(number, CB_GETCOUNT, 0, 0), 100);
        EXPECT_TRUE(ui::choose_combo_item(number, 6));
        ui::type_item(d, 3121, u"45");
        qv::user::write_window_png(d, qvtest::root() / "device_overlay_sheet.png");
        ui::click_item(d, IDOK);
      },
      [](HWND page) { GetWorkOEMDev(GetSheetContext(page))->nOverlay_Switch_op = 3; }, {}, &opened_);
  EXPECT_TRUE(refused) << "no side printed";
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Select the front side, the back side or both to print a device overlay.");
  ASSERT_FALSE(out.empty());
  const OEMDevDeviceOverlay o = Block(out).DevOvlInfo;
  EXPECT_EQ(+o.bDevOvlSurfacePrint, 1);
  EXPECT_EQ(+o.bDevOvlBackPrint, 0);
  EXPECT_EQ(+o.DevOvlSurface.nDevOvlNo, 7);
  EXPECT_EQ(+o.DevOvlSurface.nDevOvlDensity, 45);
}

// A copy-guard model's copy-protect button opens the second editor on the real sheet; Cancel gives back the
// block it found.
TEST_F(DeviceOverlaySheet, CopyProtectButtonOpensTheCopyGuardEditor) {
  OEMDEV found{};
  OEMDEV *work = nullptr;
  OpenFromPage(
      u"Watermarks/Forms", 1166, u"Copy Guard Edit",
      [&](HWND d) {
        work = DialogBlock(d);
        found = *work;
        qv::user::write_window_png(d, qvtest::root() / "copy_guard_sheet.png");
        ui::click_item(d, IDCANCEL);
      },
      [](HWND page) { ui::set_check(GetDlgItem(page, 1164), BST_CHECKED); },
      [&](HWND) {
        ASSERT_TRUE(work);
        EXPECT_EQ(std::memcmp(work, &found, sizeof found), 0);
      },
      &opened_);
}

}  // namespace
