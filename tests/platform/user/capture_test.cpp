// A window captured with its children: the standard controls' text, frames, marks and grey states, the
// frame and caption, hidden children left out and children clipped to their parent.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdlib>
#include <string>

#include "qv/window_capture.h"

namespace {

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = u"QvCaptureHost";
    RegisterClassW(&wc);
    host_ = CreateWindowExW(0, u"QvCaptureHost", u"Capture", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                            40, 40, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host_, nullptr);
    RECT wr;
    GetWindowRect(host_, &wr);
    POINT o{0, 0};
    ClientToScreen(host_, &o);
    client_ = {o.x - wr.left, o.y - wr.top};
  }
  void TearDown() override {
    if (bitmap_) DeleteObject(bitmap_);
    DestroyWindow(host_);
  }
  HWND Child(LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h, DWORD ex = 0) {
    return CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, host_, nullptr, nullptr,
                           nullptr);
  }
  void Take() {
    bitmap_ = qv::user::capture_window(host_);
    ASSERT_NE(bitmap_, nullptr);
  }
  // Pixels of the capture inside a rectangle of the host's client area for which `pred` holds.
  int Count(RECT r, const std::function<bool(COLORREF)> &pred, bool client = true) const {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap_);
    int n = 0;
    POINT at = client ? client_ : POINT{0, 0};
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += pred(GetPixel(dc, x + at.x, y + at.y));
    SelectObject(dc, old);
    DeleteDC(dc);
    return n;
  }
  int CountColor(RECT r, int sys_color, bool client = true) const {
    COLORREF want = GetSysColor(sys_color);
    return Count(r, [&](COLORREF c) { return c == want; }, client);
  }

  HWND host_ = nullptr;
  POINT client_{};
  HBITMAP bitmap_ = nullptr;
};

TEST_F(Capture, TheBitmapIsTheWindowWithItsFrameAndCaption) {
  Take();
  BITMAP bm{};
  ASSERT_TRUE(GetObjectW(bitmap_, sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, 320);
  EXPECT_EQ(bm.bmHeight, 240);
  // The caption bar is above the client area and holds its title in the caption text colour.
  RECT caption{10, 4, 200, client_.y - 2};
  EXPECT_GT(CountColor(caption, COLOR_ACTIVECAPTION, false), 500);
  EXPECT_GT(CountColor(caption, COLOR_CAPTIONTEXT, false), 10);
  EXPECT_GT(CountColor(RECT{0, 0, 300, 200}, COLOR_BTNFACE), 50000);
}

TEST_F(Capture, ButtonsShowTheirLabelsMarksAndGreyStates) {
  HWND push = Child(u"Button", u"OK", BS_DEFPUSHBUTTON, 10, 10, 75, 23);
  HWND on = Child(u"Button", u"Checked", BS_AUTOCHECKBOX, 10, 40, 100, 16);
  Child(u"Button", u"Unchecked", BS_AUTOCHECKBOX, 10, 60, 100, 16);
  HWND grey = Child(u"Button", u"Grey", BS_AUTOCHECKBOX | WS_DISABLED, 10, 80, 100, 16);
  HWND radio = Child(u"Button", u"Radio", BS_AUTORADIOBUTTON, 10, 100, 100, 16);
  SendMessageW(on, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
  ASSERT_TRUE(push && grey);
  Take();
  auto dark = [](COLORREF c) { return GetRValue(c) < 64 && GetGValue(c) < 64 && GetBValue(c) < 64; };
  // The push button: raised edges and a centred label.
  EXPECT_GT(CountColor(RECT{10, 10, 85, 33}, COLOR_BTNSHADOW), 40);
  EXPECT_GT(Count(RECT{30, 14, 65, 29}, dark), 5);
  // The mark of a checked box holds a check; an unchecked box is white inside; labels sit right of the box.
  RECT on_box{12, 42, 21, 51}, off_box{12, 62, 21, 71};
  EXPECT_GT(Count(on_box, dark), 5);
  EXPECT_EQ(Count(off_box, dark), 0);
  EXPECT_GT(CountColor(off_box, COLOR_WINDOW), 40);
  EXPECT_GT(Count(RECT{27, 40, 110, 56}, dark), 10);
  // A disabled button's label is grey, not black.
  RECT grey_label{27, 80, 110, 96};
  EXPECT_GT(CountColor(grey_label, COLOR_GRAYTEXT), 10);
  EXPECT_EQ(Count(grey_label, dark), 0);
  // The radio button's dot.
  EXPECT_GT(Count(RECT{14, 102, 21, 112}, dark), 4);
}

TEST_F(Capture, GroupBoxesFrameWhatIsInsideThemAndTextControlsDrawTheirText) {
  Child(u"Button", u"Group", BS_GROUPBOX, 120, 10, 180, 120);
  HWND edit = Child(u"Edit", u"typed", ES_AUTOHSCROLL, 130, 30, 100, 20, WS_EX_CLIENTEDGE);
  HWND label = Child(u"Static", u"Label", SS_LEFT, 130, 60, 80, 14);
  HWND grey = Child(u"Static", u"Label", SS_LEFT | WS_DISABLED, 130, 80, 80, 14);
  HWND combo = Child(u"ComboBox", u"", CBS_DROPDOWNLIST, 130, 100, 100, 120);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Alpha"));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  ASSERT_TRUE(edit && label && grey);
  Take();
  auto dark = [](COLORREF c) { return GetRValue(c) < 64 && GetGValue(c) < 64 && GetBValue(c) < 64; };
  // The etched frame shows under the children painted over the group box.
  EXPECT_GT(CountColor(RECT{120, 14, 300, 20}, COLOR_BTNSHADOW), 100);
  EXPECT_GT(Count(RECT{125, 10, 170, 24}, dark), 10);  // the group's title
  // The edit: a sunken edge, a white field and its text.
  EXPECT_GT(CountColor(RECT{132, 32, 228, 48}, COLOR_WINDOW), 500);
  EXPECT_GT(Count(RECT{132, 32, 228, 48}, dark), 10);
  EXPECT_GT(CountColor(RECT{130, 30, 230, 31}, COLOR_BTNSHADOW), 50);
  // Enabled text black, disabled grey.
  EXPECT_GT(Count(RECT{130, 60, 210, 74}, dark), 10);
  EXPECT_EQ(Count(RECT{130, 80, 210, 94}, dark), 0);
  EXPECT_GT(CountColor(RECT{130, 80, 210, 94}, COLOR_GRAYTEXT), 10);
  // The combo box shows its selection and its drop button's arrow.
  EXPECT_GT(Count(RECT{132, 102, 200, 118}, dark), 10);
  EXPECT_GT(Count(RECT{212, 102, 228, 118}, dark), 3);
}

TEST_F(Capture, TabsAndUpDownsDrawTheirLabelsAndArrows) {
  HWND tab = Child(WC_TABCONTROLW, u"", 0, 10, 10, 200, 100);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<LPWSTR>(u"First");
  SendMessageW(tab, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  item.pszText = const_cast<LPWSTR>(u"Second");
  SendMessageW(tab, TCM_INSERTITEMW, 1, reinterpret_cast<LPARAM>(&item));
  Child(UPDOWN_CLASSW, u"", 0, 230, 10, 16, 24);
  Take();
  auto dark = [](COLORREF c) { return GetRValue(c) < 64 && GetGValue(c) < 64 && GetBValue(c) < 64; };
  RECT first, second;
  SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  SendMessageW(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  OffsetRect(&first, 10, 10);
  OffsetRect(&second, 10, 10);
  EXPECT_GT(Count(first, dark), 10);
  EXPECT_GT(Count(second, dark), 10);
  EXPECT_GT(CountColor(RECT{10, 10 + first.bottom, 210, 110}, COLOR_BTNHIGHLIGHT), 40);  // the panel's edge
  EXPECT_GT(Count(RECT{232, 12, 244, 22}, dark), 3);
  EXPECT_GT(Count(RECT{232, 22, 244, 32}, dark), 3);
}

TEST_F(Capture, HiddenChildrenAreLeftOutAndChildrenAreClippedToTheirParent) {
  HWND hidden = Child(u"Static", u"", SS_BLACKRECT, 10, 10, 40, 40);
  ShowWindow(hidden, SW_HIDE);
  RECT c;
  GetClientRect(host_, &c);
  Child(u"Static", u"", SS_BLACKRECT, c.right - 20, 60, 60, 40);
  Take();
  EXPECT_EQ(CountColor(RECT{10, 10, 50, 50}, COLOR_WINDOWFRAME), 0);
  EXPECT_EQ(CountColor(RECT{c.right - 20, 60, c.right, 100}, COLOR_WINDOWFRAME), 20 * 40);
  // Beyond the client area is the window's frame, not the child.
  EXPECT_EQ(CountColor(RECT{c.right, 60, 320 - client_.x, 100}, COLOR_WINDOWFRAME), 0);
}

TEST_F(Capture, WritesAPngAndRefusesWhatIsNotAWindow) {
  HWND group = Child(u"Button", u"Group", BS_GROUPBOX, 10, 10, 200, 100);
  Child(u"Button", u"Check", BS_AUTOCHECKBOX | BST_CHECKED, 20, 30, 100, 16);
  Child(u"Edit", u"text", 0, 20, 50, 100, 20, WS_EX_CLIENTEDGE);
  ASSERT_NE(group, nullptr);
  std::filesystem::path file = std::filesystem::temp_directory_path() / "qv-capture-test.png";
  ASSERT_TRUE(qv::user::write_window_png(host_, file));
  std::ifstream in(file, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  if (!getenv("QV_KEEP_CAPTURE")) std::filesystem::remove(file);
  EXPECT_EQ(qv::user::capture_window(reinterpret_cast<HWND>(0x7777)), nullptr);
  EXPECT_FALSE(qv::user::write_window_png(nullptr, file));
}

TEST_F(Capture, AMirroredWindowShowsItsChildrenAndDrawingFromTheRight) {
  // The host becomes mirrored after its first child, as a dialog does that turns right-to-left in its
  // WM_INITDIALOG: that child keeps its own layout but moves to the mirrored place.
  HWND first = Child(u"Static", u"", SS_BLACKRECT, 0, 0, 20, 20);
  SetWindowLongW(host_, GWL_EXSTYLE, GetWindowLongW(host_, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
  HWND edit = Child(u"Edit", u"", WS_BORDER | WS_VSCROLL | ES_MULTILINE, 100, 100, 80, 60);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(edit, nullptr);
  RECT c;
  GetClientRect(host_, &c);
  Take();
  const LONG w = c.right;
  EXPECT_EQ(CountColor(RECT{w - 20, 0, w, 20}, COLOR_WINDOWFRAME), 400);
  EXPECT_EQ(CountColor(RECT{0, 0, 20, 20}, COLOR_WINDOWFRAME), 0);
  // The mirrored edit control has its scroll bar on its left, at the host's logical x 180 - 17.
  const LONG bar_left = w - 180 + 1;  // inside its one-pixel border
  EXPECT_GT(CountColor(RECT{bar_left, 110, bar_left + 16, 150}, COLOR_SCROLLBAR), 300);
  EXPECT_EQ(CountColor(RECT{w - 100 - 17, 110, w - 100 - 2, 150}, COLOR_SCROLLBAR), 0);
}

}  // namespace
