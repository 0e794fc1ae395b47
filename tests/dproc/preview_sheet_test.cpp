// The preview pane on the demo printer's real sheet: the Quality page's quality picture as ImageMagick composes
// it, the view toggle's captions from the model following the shared flag across pages, the printer view the
// device-data library draws, and the icon panel's tips from the model's texts.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo_sheet_fixture.h"
#include "preview_internal.h"
#include "qv/shell_calls.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"

namespace {
namespace fs = std::filesystem;
namespace ui = qv::ui_test;

fs::path PictureFile(int id) { return fs::path(QV_PICTURE_DIR) / ("pic_" + std::to_string(id) + ".bmp"); }

int Run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The differing pixels of a region of `actual` and ImageMagick's picture built by `compose` (ending in the
// picture's size and drawing); -1 when a tool fails.
long CompareRegion(const fs::path &actual, const std::string &compose, RECT region, const std::string &name) {
  const fs::path dir = qvtest::root() / "preview-sheet";
  fs::create_directories(dir);
  const std::string crop = " -crop " + std::to_string(region.right - region.left) + "x" +
                           std::to_string(region.bottom - region.top) + "+" + std::to_string(region.left) + "+" +
                           std::to_string(region.top) + " +repage";
  const fs::path want = dir / (name + "-want.png"), got = dir / (name + "-got.png"), out = dir / (name + "-ae.txt");
  if (Run("convert " + compose + crop + " " + want.string()) != 0) return -1;
  if (Run("convert " + actual.string() + " -alpha off" + crop + " " + got.string()) != 0) return -1;
  std::system(("compare -metric AE " + got.string() + " " + want.string() + " null: 2>" + out.string()).c_str());
  long ae = -1;
  if (FILE *f = std::fopen(out.string().c_str(), "r")) {
    if (std::fscanf(f, "%ld", &ae) != 1) ae = -1;
    std::fclose(f);
  }
  return ae;
}

// A picture file's width and height, as ImageMagick reads it.
SIZE PictureFileSize(const fs::path &file) {
  SIZE s{0, 0};
  if (FILE *p = popen(("identify -format '%w %h' " + file.string() + " 2>/dev/null").c_str(), "r")) {
    int w = 0, h = 0;
    if (std::fscanf(p, "%d %d", &w, &h) == 2) s = {w, h};
    pclose(p);
  }
  return s;
}

SIZE ClientSize(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  return {r.right, r.bottom};
}

class PreviewOnSheet : public DemoPrinterSheet {
 protected:
  void RunSheet(const std::function<void(HWND sheet)> &script) {
    ui::on_dialog_class(u"#32770", [&](HWND dlg) {
      if (!IsSheet(dlg)) return;
      script(dlg);
      ui::click_item(dlg, IDCANCEL);
    });
    Prompt();
  }
  static void Click(HWND page, int id) {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
    ui::run_pending();
  }
  static fs::path Shot(HWND page, int id, const std::string &name) {
    const fs::path file = qvtest::root() / (name + ".png");
    EXPECT_TRUE(qv::user::write_window_png(GetDlgItem(page, id), file));
    return file;
  }
};

// The Quality page's pane (control 1236) shows the quality picture of the printer's default settings (the demo
// default is full colour with document matching: 395 over its mask 396) centred on the pane, as ImageMagick
// composes it on white.
TEST_F(PreviewOnSheet, QualityPageShowsTheQualityPicture) {
  std::vector<BYTE> defaults(size_t(DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0)) + 64);
  DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(defaults.data()), nullptr,
                      DM_OUT_BUFFER);
  int image = 0, mask = 0;
  preview::QualityPicture(Block(defaults), &image, &mask);
  ASSERT_NE(image, 0);
  fs::path shot;
  SIZE pane{};
  RunSheet([&](HWND sheet) {
    HWND page = ShowTab(sheet, u"Quality");
    ASSERT_TRUE(page);
    ASSERT_TRUE(GetDlgItem(page, 1236)) << "the Quality page's preview control";
    pane = ClientSize(GetDlgItem(page, 1236));
    shot = Shot(page, 1236, "quality-pane");
  });
  ASSERT_FALSE(shot.empty());
  const SIZE pic = PictureFileSize(PictureFile(image));
  ASSERT_GT(pic.cx, 0);
  ASSERT_LE(pic.cx, pane.cx - 8);
  const int x = pane.cx / 2 - pic.cx / 2, y = pane.cy / 2 - pic.cy / 2;
  const std::string at = " -geometry +" + std::to_string(x) + "+" + std::to_string(y);
  const std::string compose = "-size " + std::to_string(pane.cx) + "x" + std::to_string(pane.cy) + " xc:white " +
                              PictureFile(mask).string() + at + " -compose Multiply -composite " +
                              PictureFile(image).string() + at + " -compose Difference -composite";
  EXPECT_EQ(CompareRegion(shot, compose, {x, y, x + pic.cx, y + pic.cy}, "quality"), 0);
}

// The toggle names the view a click shows, from the model's texts; the flag is the sheet's, so another page
// shows the caption that matches it when it is activated. The printer view is the device-data library's
// picture: the pane changes when it shows.
TEST_F(PreviewOnSheet, ToggleCaptionsFollowTheSharedFlag) {
  std::u16string first, onQuality, onLayout, back;
  std::vector<DWORD> paper, printer;
  RunSheet([&](HWND sheet) {
    HWND quality = ShowTab(sheet, u"Quality");
    ASSERT_TRUE(quality);
    first = ui::text(GetDlgItem(quality, 1130));
    Click(quality, 1130);
    onQuality = ui::text(GetDlgItem(quality, 1130));
    HWND layout = ShowTab(sheet, u"Layout");
    ASSERT_TRUE(layout);
    onLayout = ui::text(GetDlgItem(layout, 1130));
    const fs::path p = Shot(layout, 1235, "layout-printer");
    Click(layout, 1130);
    back = ui::text(GetDlgItem(layout, 1130));
    const fs::path q = Shot(layout, 1235, "layout-paper");
    EXPECT_NE(CompareRegion(p, q.string(), {0, 0, ClientSize(GetDlgItem(layout, 1235)).cx,
                                            ClientSize(GetDlgItem(layout, 1235)).cy}, "views"), 0)
        << "the printer view differs from the paper view";
  });
  EXPECT_EQ(first, u"Printer View");
  EXPECT_EQ(onQuality, u"Quality View");
  EXPECT_EQ(onLayout, u"Paper View");
  EXPECT_EQ(back, u"Printer View");
}

// The printer-information button opens the device's address as a web page: an IPv6 literal without its zone
// and in brackets; an address that could reach more than a host opens nothing. The address is the one stored
// for the printer when its port names none (the demo printer prints to a file).
TEST_F(PreviewOnSheet, PrinterInfoOpensOnlyAHost) {
  struct Case {
    const char16_t *stored;
    const char16_t *opened;  // null: nothing
  } cases[] = {{u"fe80::1%3", u"http://[fe80::1]/"}, {u"192.0.2.7", u"http://192.0.2.7/"}, {u"host/evil", nullptr},
               {u"a@b", nullptr}};
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name_.data(), &admin, &all));
  for (const Case &c : cases) {
    ASSERT_EQ(SetPrinterDataW(admin, const_cast<LPWSTR>(u"IPAddress"), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t *>(c.stored)),
                              DWORD((std::char_traits<char16_t>::length(c.stored) + 1) * 2)),
              DWORD(ERROR_SUCCESS));
    qv::shell::clear_recorded_calls();
    RunSheet([&](HWND sheet) {
      HWND page = ShowTab(sheet, u"Layout");
      ASSERT_TRUE(page);
      Click(page, 1201);
    });
    const auto calls = qv::shell::recorded_calls();
    if (c.opened) {
      ASSERT_EQ(calls.size(), 1u) << std::string(c.stored, c.stored + 3);
      EXPECT_EQ(calls[0].file, c.opened);
    } else {
      EXPECT_TRUE(calls.empty());
    }
  }
  DeletePrinterDataW(admin, const_cast<LPWSTR>(u"IPAddress"));
  ClosePrinter(admin);
}

// The icon panel's tips are the model's texts: the covers' icon names both covers, one per line.
TEST_F(PreviewOnSheet, PanelTipsAreTheModelsTexts) {
  std::vector<std::u16string> tips;
  std::u16string shown;
  RECT coversRect{};
  RunSheet([&](HWND sheet) {
    HWND page = ShowTab(sheet, u"Layout");
    ASSERT_TRUE(page);
    RedrawWindow(GetDlgItem(page, 1123), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ui::run_pending();
    HWND coversTip = nullptr;
    RECT covers{};
    for (HWND tip = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); tip;
         tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) {
      const int n = int(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        WCHAR text[512] = {};
        TOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        ti.lpszText = text;
        SendMessageW(tip, TTM_ENUMTOOLSW, WPARAM(i), reinterpret_cast<LPARAM>(&ti));
        if (ti.hwnd != page || (ti.uId >> 16) != 0x1123) continue;
        tips.push_back(text);
        if (tips.back().starts_with(u"Front Cover")) {
          coversTip = tip;
          covers = ti.rect;
        }
      }
    }
    // The pointer on the covers icon shows its tip at once, one line a setting.
    ASSERT_TRUE(coversTip);
    SendMessageW(page, WM_MOUSEMOVE, 0, MAKELPARAM((covers.left + covers.right) / 2, (covers.top + covers.bottom) / 2));
    if (IsWindowVisible(coversTip)) shown = ui::text(coversTip);
    coversRect = covers;
  });
  EXPECT_NE(std::find(tips.begin(), tips.end(), u"Front Cover: Off\r\nBack Cover: Off"), tips.end())
      << tips.size() << " panel tips";
  EXPECT_EQ(shown, u"Front Cover: Off\r\nBack Cover: Off");
  // The page gives the panel room: the covers' 39 x 34 picture keeps three quarters of its size or more.
  EXPECT_GE(4 * (coversRect.right - coversRect.left), 3 * 39);
  EXPECT_GE(4 * (coversRect.bottom - coversRect.top), 3 * 34);
}

// The preview control of a real page scrolls through the pane's handler: a line down at the largest position
// neither moves nor repaints, a line up does both. The table holds 31 controls: a page started after it is
// full keeps its control's own scrolling.
TEST_F(PreviewOnSheet, PreviewScrollingOnRealPages) {
  RunSheet([&](HWND sheet) {
    HWND layout = ShowTab(sheet, u"Layout");
    ASSERT_TRUE(layout);
    PreviewUiState &state = GetSheetUiState(GetSheetContext(layout))->preview;
    HWND pane = GetDlgItem(layout, 1235);
    bool listed = false;
    for (LONG i = 0; i < state.nSubclassed; ++i) listed |= state.subclassed[i].control == pane;
    EXPECT_TRUE(listed);
    EnableWindow(pane, TRUE);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 20, 80, 0};
    SetScrollInfo(pane, SB_VERT, &si, FALSE);
    ValidateRect(pane, nullptr);
    SendMessageW(pane, WM_VSCROLL, SB_LINEDOWN, 0);
    RECT dirty{};
    EXPECT_EQ(GetScrollPos(pane, SB_VERT), 80);
    EXPECT_FALSE(GetUpdateRect(pane, &dirty, FALSE));
    SendMessageW(pane, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(GetScrollPos(pane, SB_VERT), 70);
    EXPECT_TRUE(GetUpdateRect(pane, &dirty, FALSE));

    const LONG before = state.nSubclassed;
    state.nSubclassed = kPreviewSubclassMax;
    HWND quality = ShowTab(sheet, u"Quality");
    ASSERT_TRUE(quality);
    HWND own = GetDlgItem(quality, 1236);
    EXPECT_EQ(+state.nSubclassed, kPreviewSubclassMax);
    for (LONG i = 0; i < kPreviewSubclassMax; ++i) {
      const HWND listedControl = state.subclassed[i].control;  // a packed field: compared by value
      EXPECT_NE(listedControl, own);
    }
    state.nSubclassed = before;
  });
}

// Every document page carries the printer-information button beside the toggle, with the model's text; it
// is enabled exactly while the sheet knows the printer's address, and stays disabled on a page whose toggle
// is clicked.
TEST_F(PreviewOnSheet, EveryPageHasThePrinterInfoButton) {
  const char16_t *tabs[] = {u"Basic", u"Layout", u"Cover Page", u"Finish", u"Watermarks/Forms", u"Quality",
                            u"Other"};
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name_.data(), &admin, &all));
  for (const char16_t *address : {u"", u"192.0.2.7"}) {
    SCOPED_TRACE(address[0] ? "with an address" : "without an address");
    if (address[0]) {
      ASSERT_EQ(SetPrinterDataW(admin, const_cast<LPWSTR>(u"IPAddress"), REG_SZ,
                                reinterpret_cast<LPBYTE>(const_cast<char16_t *>(address)),
                                DWORD((std::char_traits<char16_t>::length(address) + 1) * 2)),
                DWORD(ERROR_SUCCESS));
    } else {
      DeletePrinterDataW(admin, const_cast<LPWSTR>(u"IPAddress"));
    }
    std::vector<std::u16string> seen;
    RunSheet([&](HWND sheet) {
      HWND tabControl = PropSheet_GetTabControl(sheet);
      const int n = int(SendMessageW(tabControl, TCM_GETITEMCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        const std::u16string tab = TabText(tabControl, i);
        if (std::find_if(std::begin(tabs), std::end(tabs), [&](const char16_t *t) { return tab == t; }) ==
            std::end(tabs))
          continue;
        HWND page = ShowTab(sheet, tab);
        ASSERT_TRUE(page);
        HWND info = GetDlgItem(page, 1201);
        ASSERT_TRUE(info) << std::string(tab.begin(), tab.end());
        WCHAR cls[16] = {};
        GetClassNameW(info, cls, 16);
        EXPECT_EQ(std::u16string(cls), u"Button");
        EXPECT_EQ(ui::text(info), u"Printer Info...");
        EXPECT_TRUE(IsWindowVisible(info));
        EXPECT_EQ(IsWindowEnabled(info) != FALSE, address[0] != 0) << std::string(tab.begin(), tab.end());
        seen.push_back(tab);
      }
    });
    EXPECT_EQ(seen, std::vector<std::u16string>(std::begin(tabs), std::end(tabs))) << "the demo sheet's document pages";
  }
  DeletePrinterDataW(admin, const_cast<LPWSTR>(u"IPAddress"));
  ClosePrinter(admin);
}

}  // namespace
