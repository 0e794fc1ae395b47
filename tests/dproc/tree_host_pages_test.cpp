// The Basics page on the PostScript UI plug-in's kind of host, as that host runs it: the settings library of an
// installed printer's driver, the page made from its template with a plug-in page record as context, and the
// core driver's own items that the page keeps in step. The model is the demo's with its transparency media under
// the key "OHP", so the transparency-interleave question has something to ask about, and the paper type chosen on
// the page.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <compstui.h>
#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "demo_driver_variant.h"
#include "demo_sheet_fixture.h"
#include "devmode.h"
#include "oemdev.h"
#include "page_common.h"
#include "plugin_records.h"
#include "qv/ui_test.h"
#include "recording_driver_ui.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "sheet_context.h"
#include "windows.h"
#include "winspool.h"

namespace tree_host_pages {
namespace fs = std::filesystem;
namespace ui = qv::ui_test;

constexpr int kCopies = 1011, kCollate = 1014, kMedia = 1003, kZoomAuto = 1227, kZoomManual = 1228;
constexpr SHORT kPlainMedia = 1, kTransparencyMedia = 5;

// The host window the page lives in: it counts the page's PSM_CHANGED.
int g_changed = 0;
LRESULT CALLBACK HostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == PSM_CHANGED) ++g_changed;
  return DefWindowProcW(w, m, wp, lp);
}

class TreeHostPages : public DemoPrinterSheet {
 protected:
  fs::path DriverFolder() override {
    // The paper type is chosen on the page itself: no detailed media types.
    return DemoVariantWithTexts("ohp-media-driver", {{"Transparency \"Transparency\"", "OHP          \"Transparency\""},
                                                     {"MediaTypeDetail       Enable\n", ""}});
  }

  void SetUp() override {
    DemoPrinterSheet::SetUp();
    if (HasFatalFailure()) return;
    InitCommonControls();
    // The installed driver's files, as the plug-in's host finds the settings library beside its own.
    DWORD needed = 0;
    GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 2, info.data(), needed, &needed));
    const std::u16string config = reinterpret_cast<const DRIVER_INFO_2W *>(info.data())->pConfigFile;
    const std::u16string folder = config.substr(0, config.find_last_of(u'\\') + 1);
    library_ = LoadLibraryW((folder + u"QVPDRJ1U.DLL").c_str());
    templates_ = LoadLibraryW((folder + u"QVPDRJ1S.DLL").c_str());
    ASSERT_TRUE(library_ && templates_);
    // Any export that needs the model starts the library.
    auto start = reinterpret_cast<DWORD(WINAPI *)(LPSTR, DWORD, void *)>(
        reinterpret_cast<void *>(GetProcAddress(library_, "Prc_GetDefaultInPaperKey")));
    ASSERT_TRUE(start);
    char key[64] = {};
    start(key, sizeof key, nullptr);
    for (const auto &[templateId, name] :
         {std::pair{100, "Prc_DocPaper1Proc"}, std::pair{101, "Prc_DocPaper2Proc"}, std::pair{190, "Prc_DocWOProc"}}) {
      procs_[templateId] = reinterpret_cast<DLGPROC>(reinterpret_cast<void *>(GetProcAddress(library_, name)));
      ASSERT_TRUE(procs_[templateId]) << name;
    }

    dm_.resize(size_t(DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0)) + 64);
    ASSERT_GT(DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(dm_.data()), nullptr,
                                  DM_OUT_BUFFER),
              0);
    record_ = std::make_unique<PluginPageRecord>();
    context_ = {reinterpret_cast<PVOID>(0xC0DE), printer_, &Dm().block, 0};
    record_->context = &context_;
    record_->oemParam = &param_;
    record_->driverUI = &driverUI_;
    param_.cbSize = sizeof param_;
    param_.pPublicDM = &Dm().dm;
    for (const char16_t *text : {u"DuplexTumble", u"None", u"DuplexNoTumble"}) {
      OPTPARAM option{};
      option.cbSize = sizeof option;
      option.pData = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(text));
      duplexOptions_.push_back(option);
    }
    duplexType_.cbSize = sizeof duplexType_;
    duplexType_.Count = WORD(duplexOptions_.size());
    duplexType_.pOptParam = duplexOptions_.data();
    for (BYTE id : {BYTE(DMPUB_DUPLEX), BYTE(DMPUB_COPIES_COLLATE), BYTE(DMPUB_MEDIATYPE)}) {
      OPTITEM item{};
      item.cbSize = sizeof item;
      item.Flags = OPTIF_HIDE;
      item.DMPubID = id;
      item.pOptType = id == DMPUB_DUPLEX ? &duplexType_ : nullptr;
      item.Sel = -1;
      items_.push_back(item);
    }
    param_.pDrvOptItems = items_.data();
    param_.cDrvOptItems = DWORD(items_.size());
    pageCtx_.dwSize = sizeof pageCtx_;
    pageCtx_.lParam = reinterpret_cast<LPARAM>(record_.get());

    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = u"QvTreeHost";
    RegisterClassExW(&wc);
    host_ = CreateWindowExW(0, u"QvTreeHost", u"Document Properties", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 520,
                            470, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(host_);
  }

  void TearDown() override {
    if (host_) DestroyWindow(host_);
    UnregisterClassW(u"QvTreeHost", nullptr);
    if (templates_) FreeLibrary(templates_);
    if (library_) FreeLibrary(library_);
    DemoPrinterSheet::TearDown();
  }

  DriverDevMode &Dm() { return *reinterpret_cast<DriverDevMode *>(dm_.data()); }
  OEMDEV &Block() { return Dm().block; }
  const OPTITEM &Item(BYTE id) const {
    for (const OPTITEM &item : items_)
      if (item.DMPubID == id) return item;
    return items_.front();
  }

  // The page of template `templateId` (Basics unless told) made and shown as the host shows it; `script` on it;
  // then destroyed.
  void RunPage(const std::function<void(HWND page)> &script, int templateId = 100) {
    HWND page = CreateDialogParamW(templates_, MAKEINTRESOURCEW(templateId), host_, procs_[templateId],
                                   reinterpret_cast<LPARAM>(&pageCtx_));
    ASSERT_TRUE(page);
    NMHDR active{host_, 0, UINT(PSN_SETACTIVE)};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&active));
    ShowWindow(page, SW_SHOW);
    ui::run_pending();
    g_changed = 0;
    driverUI_.calls.clear();
    script(page);
    DestroyWindow(page);
  }

  // How many questions were asked, and what the last one said.
  static size_t Questions(std::u16string *last = nullptr) {
    size_t n = 0;
    for (const auto &box : ui::message_boxes())
      if (box.flags & MB_YESNO) {
        ++n;
        if (last) *last = box.text;
      }
    return n;
  }

  HMODULE library_ = nullptr, templates_ = nullptr;
  std::map<int, DLGPROC> procs_;  // by template: Basics, Layout, Watermarks/Forms
  std::vector<BYTE> dm_;
  std::unique_ptr<PluginPageRecord> record_;
  PluginContext context_{};
  OEMCUIPPARAM param_{};
  RecordingDriverUI driverUI_;
  std::vector<OPTPARAM> duplexOptions_;
  OPTTYPE duplexType_{};
  std::vector<OPTITEM> items_;
  SheetContext pageCtx_{};
  HWND host_ = nullptr;
};

// Interleaving transparencies with sheets needs collated copies: each change that would print several
// uncollated copies on transparencies while the interleave is on asks first. No takes the change back and keeps
// the interleave; Yes keeps the change and turns the interleave off. Whatever the paper, a pass that leaves
// uncollated copies drops the interleave without asking (as the host's copies item is set), so a sheet that
// starts so has no interleave left to ask about.
TEST_F(TreeHostPages, UncollatedCopiesOnTransparenciesAskFirst) {
  struct Case {
    const char *what;
    SHORT media;
    WORD copies;
    BYTE collate, interleave;
    std::function<void(HWND page)> change;
    int answer;  // 0: no question expected
    SHORT mediaAfter;
    WORD copiesAfter;
    BYTE collateAfter, interleaveAfter;
  } cases[] = {
      {"more copies, no", kTransparencyMedia, 1, 0, 1, [](HWND p) { ui::type_item(p, kCopies, u"3"); }, IDNO,
       kTransparencyMedia, 1, 0, 1},
      {"more copies, yes", kTransparencyMedia, 1, 0, 1, [](HWND p) { ui::type_item(p, kCopies, u"3"); }, IDYES,
       kTransparencyMedia, 3, 0, 0},
      {"collate off, no", kTransparencyMedia, 3, 1, 1, [](HWND p) { ui::click_item(p, kCollate); }, IDNO,
       kTransparencyMedia, 3, 1, 1},
      {"collate off, yes", kTransparencyMedia, 3, 1, 1, [](HWND p) { ui::click_item(p, kCollate); }, IDYES,
       kTransparencyMedia, 3, 0, 0},
      {"transparencies chosen with uncollated copies from the start", kPlainMedia, 3, 0, 1,
       [](HWND p) { ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(p, kMedia), u"Transparency")); }, 0,
       kTransparencyMedia, 3, 0, 0},
      {"no interleave", kTransparencyMedia, 1, 0, 0, [](HWND p) { ui::type_item(p, kCopies, u"3"); }, 0,
       kTransparencyMedia, 3, 0, 0},
      {"plain paper", kPlainMedia, 1, 0, 1, [](HWND p) { ui::type_item(p, kCopies, u"3"); }, 0, kPlainMedia, 3, 0, 0},
      {"collated copies", kTransparencyMedia, 1, 1, 1, [](HWND p) { ui::type_item(p, kCopies, u"3"); }, 0,
       kTransparencyMedia, 3, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OEMDEV &b = Block();
    b.nDefaultSource = 7;
    b.nMediaType = c.media;
    b.nCopies = c.copies;
    b.bCollate = c.collate;
    b.bOHP = c.interleave;
    ui::reset();
    if (c.answer) ui::answer_message_box(c.answer);
    std::u16string shownCopies;
    int changed = 0;
    RunPage([&](HWND page) {
      c.change(page);
      shownCopies = ui::item_text(page, kCopies);
      changed = g_changed;
      if (c.answer == IDNO) {
        EXPECT_EQ(ui::check_state(GetDlgItem(page, kCollate)), c.collateAfter ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(ui::text(GetDlgItem(page, kMedia)), c.mediaAfter == kPlainMedia ? u"Plain Paper" : u"Transparency");
      }
    });
    std::u16string asked;
    EXPECT_EQ(Questions(&asked), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_NE(asked.find(u"collated"), std::u16string::npos) << std::string(asked.begin(), asked.end());
    }
    EXPECT_EQ(+b.nMediaType, c.mediaAfter);
    EXPECT_EQ(+b.nCopies, c.copiesAfter);
    EXPECT_EQ(shownCopies, std::u16string(1, char16_t(u'0' + c.copiesAfter)));
    EXPECT_EQ(+b.bCollate, c.collateAfter);
    EXPECT_EQ(+b.bOHP, c.interleaveAfter);
    EXPECT_EQ(changed > 0, c.answer != IDNO) << "a change taken back tells the sheet nothing";
  }
}

// The changes the core driver's items follow on this host: copies and collation.
TEST_F(TreeHostPages, CopiesAndCollationReachTheCoreDriversItem) {
  OEMDEV &b = Block();
  b.nCopies = 1;
  b.bCollate = 0;
  b.bOHP = 0;
  bool collateShown = false;
  LONG copiesSel = 0;
  RunPage([&](HWND page) {
    ui::type_item(page, kCopies, u"4");
    ui::click_item(page, kCollate);
    copiesSel = Item(DMPUB_COPIES_COLLATE).Sel;
    collateShown = (Item(DMPUB_COPIES_COLLATE).Flags & OPTIF_ECB_CHECKED) != 0;
  });
  EXPECT_EQ(copiesSel, 4);
  EXPECT_TRUE(collateShown);
  EXPECT_EQ(Dm().dm.dmCollate, DMCOLLATE_TRUE);
  // The core driver was told of the copies item (after each pass it hears of every item the block sets).
  EXPECT_TRUE(std::any_of(driverUI_.calls.begin(), driverUI_.calls.end(),
                          [](const UpdateCall &call) { return call.item->DMPubID == DMPUB_COPIES_COLLATE; }));
}

// A booklet is made at automatic zoom only: choosing manual zoom with a booklet asks first when the device wants
// such messages; No keeps automatic zoom and the booklet and tells the core driver nothing, Yes (or no question)
// prints simplex and the core driver's duplex item shows "None". Other double-sided settings stay, and the item
// shows them after the pass.
TEST_F(TreeHostPages, ManualZoomWithABookletAsksFirst) {
  struct Case {
    const char *what;
    BYTE duplex;
    SHORT messages;  // the device options' "display constraint messages" word
    int answer;      // 0: no question expected
    BYTE duplexAfter, autoAfter;
    LONG duplexSel;  // of the host's options "DuplexTumble", "None", "DuplexNoTumble"; -1 untouched
  } cases[] = {
      {"booklet, no", 3, 1, IDNO, 3, 1, -1},
      {"booklet, yes", 3, 1, IDYES, 1, 0, 1},
      {"booklet without reduction, yes", 4, 1, IDYES, 1, 0, 1},
      {"booklet, device asks for no messages", 3, 0, 0, 1, 0, 1},
      {"long-edge duplex", 2, 1, 0, 2, 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OEMDEV &b = Block();
    b.bScaleAuto = 1;
    b.nScale = 100;
    b.nDuplex = c.duplex;
    Dm().dm.dmDuplex = DMDUP_VERTICAL;
    record_->options.DisplayConstMsg = c.messages;
    ui::reset();
    if (c.answer) ui::answer_message_box(c.answer);
    bool autoChecked = false, manualChecked = false;
    RunPage([&](HWND page) {
      items_[0].Sel = -1;  // as the page's own start left it
      ui::click_item(page, kZoomManual);
      autoChecked = ui::check_state(GetDlgItem(page, kZoomAuto)) == BST_CHECKED;
      manualChecked = ui::check_state(GetDlgItem(page, kZoomManual)) == BST_CHECKED;
    });
    EXPECT_EQ(Questions(), c.answer ? 1u : 0u);
    EXPECT_EQ(+b.nDuplex, c.duplexAfter);
    EXPECT_EQ(+b.bScaleAuto, c.autoAfter);
    EXPECT_EQ(autoChecked, c.autoAfter != 0);
    EXPECT_EQ(manualChecked, c.autoAfter == 0);
    const bool simplex = c.duplex != c.duplexAfter;
    EXPECT_EQ(Dm().dm.dmDuplex, simplex ? DMDUP_SIMPLEX : DMDUP_VERTICAL);
    EXPECT_EQ(Item(DMPUB_DUPLEX).Sel, c.duplexSel);
  }
}

// The Layout page's double-sided choice reaches the core driver's duplex item: "None" for one side, no tumble
// for a binding on a side of the sheet, tumble for one at the top.
TEST_F(TreeHostPages, TheDoubleSidedChoiceReachesTheCoreDriversDuplexItem) {
  struct Case {
    const char16_t *choice;
    BYTE orientation;
    LONG sel;  // of the host's options "DuplexTumble", "None", "DuplexNoTumble"
    short dm;
  } cases[] = {
      {u"2-Sided", 1, 2, DMDUP_VERTICAL},
      {u"1-Sided", 1, 1, DMDUP_SIMPLEX},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.choice, c.choice + std::char_traits<char16_t>::length(c.choice)));
    OEMDEV &b = Block();
    b.nOrientation = c.orientation;
    b.nDuplex = c.dm == DMDUP_SIMPLEX ? 2 : 1;
    items_[0].Sel = -1;
    RunPage([&](HWND page) { ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(page, 1286), c.choice)); }, 101);
    EXPECT_EQ(Item(DMPUB_DUPLEX).Sel, c.sel);
    EXPECT_EQ(Dm().dm.dmDuplex, c.dm);
  }
}

// What the constraint engine forces reaches the core driver's items as well: labels are printed 1-sided, so
// choosing them on a 2-sided job asks; Yes makes the job 1-sided and the core driver's duplex item shows "None";
// No takes the labels back and leaves the items alone. A pass with nothing to force shows the block as it is.
TEST_F(TreeHostPages, WhatTheConstraintPassForcesReachesTheCoreDriversItems) {
  struct Case {
    const char *what;
    const char16_t *media;
    int answer;  // 0: no question expected
    BYTE duplexAfter;
    LONG duplexSel;  // of the host's options "DuplexTumble", "None", "DuplexNoTumble"; -1 untouched
  } cases[] = {
      {"labels, yes", u"Labels", IDYES, 1, 1},
      {"labels, no", u"Labels", IDNO, 2, -1},
      {"plain paper", u"Plain Paper", 0, 2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OEMDEV &b = Block();
    b.nOrientation = 1;
    b.nDuplex = 2;
    b.nMediaType = kTransparencyMedia;
    b.nCopies = 1;
    b.bOHP = 0;
    Dm().dm.dmFields |= DM_DUPLEX;
    Dm().dm.dmDuplex = DMDUP_VERTICAL;
    record_->options.DisplayConstMsg = 1;
    ui::reset();
    if (c.answer) ui::answer_message_box(c.answer);
    RunPage([&](HWND page) {
      items_[0].Sel = -1;  // as the page's own start left it
      ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(page, kMedia), c.media));
    });
    std::u16string asked;
    EXPECT_EQ(Questions(&asked), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_NE(asked.find(u"1-sided"), std::u16string::npos) << std::string(asked.begin(), asked.end());
    }
    EXPECT_EQ(+b.nDuplex, c.duplexAfter);
    EXPECT_EQ(+b.nMediaType, c.answer == IDNO ? kTransparencyMedia : c.media == std::u16string(u"Labels") ? 7 : kPlainMedia);
    EXPECT_EQ(Item(DMPUB_DUPLEX).Sel, c.duplexSel);
    EXPECT_EQ(Dm().dm.dmDuplex, c.duplexAfter == 1 ? DMDUP_SIMPLEX : DMDUP_VERTICAL);
  }
}

// A watermark too large for the page at the job's resolution is fitted on this host, and the watermark's
// information icon says so; one that fits, or none, leaves the icon hidden.
TEST_F(TreeHostPages, AWatermarkTooLargeForThePageShowsItsFittedSize) {
  struct Case {
    const char *what;
    BYTE on;
    WORD size;
    bool icon;
  } cases[] = {
      {"too large", 1, 500, true},
      {"fits", 1, 24, false},
      {"off", 0, 500, false},
  };
  const auto faces = ListDisplayFaces(host_);
  ASSERT_FALSE(faces.empty());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OEMDEV &b = Block();
    b.bWmk = c.on;
    b.WmkInfo.wSize = c.size;
    b.WmkInfo.nStyle = 1;
    b.WmkInfo.nAngle = 0;
    b.WmkInfo.bMultiStamp = 0;
    b.WmkInfo.ptWmkPos = {0, 0};
    const std::u16string text = u"CONFIDENTIAL";
    std::memset(b.WmkInfo.szWmkStr, 0, sizeof b.WmkInfo.szWmkStr);
    std::memcpy(b.WmkInfo.szWmkStr, text.data(), text.size() * sizeof(WCHAR));
    std::memset(b.WmkInfo.szFontName, 0, sizeof b.WmkInfo.szFontName);
    std::memcpy(b.WmkInfo.szFontName, faces.front().name.data(),
                std::min(faces.front().name.size(), size_t(31)) * sizeof(WCHAR));
    bool shown = false;
    RunPage(
        [&](HWND page) {
          HWND icon = GetDlgItem(page, 2216);
          ASSERT_TRUE(icon);
          RECT r{};
          GetWindowRect(icon, &r);
          shown = IsWindowVisible(icon) && r.right > r.left;
        },
        190);
    EXPECT_EQ(shown, c.icon);
  }
}

}  // namespace tree_host_pages
