// The animation control plays clips from AVI resources and files: the frame shown is read back from its
// painting, each timer tick moves one frame on, and the parent hears ACN_START and ACN_STOP.
#include <gtest/gtest.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "canvas.h"
#include "parent.h"
#include "qvtest.h"

namespace {

std::vector<std::string> *g_events;

LRESULT CALLBACK animate_parent_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && HIWORD(wp) == ACN_START) g_events->push_back("start");
  if (msg == WM_COMMAND && HIWORD(wp) == ACN_STOP) g_events->push_back("stop");
  return DefWindowProcW(h, msg, wp, lp);
}

struct AnimateTest : ::testing::Test {
  std::vector<std::string> events;
  HWND window = nullptr;
  void SetUp() override {
    g_events = &events;
    InitCommonControls();
    window = make_parent(u"QvAnimateParent", animate_parent_proc, 200, 200);
  }
  void TearDown() override { DestroyWindow(window); }
  HWND make(DWORD style) {
    return CreateWindowExW(0, ANIMATE_CLASSW, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 40, 40, window,
                           reinterpret_cast<HMENU>(INT_PTR(12345)), nullptr, nullptr);
  }
  static COLORREF pixel(HWND anim, int x, int y) {
    Canvas c(40, 40, RGB(1, 1, 1));
    c.print(anim);
    return c.at(x, y);
  }
  static void tick(HWND anim) { SendMessageW(anim, WM_TIMER, 1, 0); }
};

TEST_F(AnimateTest, PlaysTheResourceClipFrameByFrame) {
  HWND anim = make(0);
  ASSERT_TRUE(Animate_OpenEx(anim, GetModuleHandleW(nullptr), MAKEINTRESOURCEW(11141)));
  RECT r;
  GetClientRect(anim, &r);
  EXPECT_EQ(r.right, 4);  // sized to the clip without ACS_CENTER
  EXPECT_EQ(r.bottom, 2);
  EXPECT_EQ(pixel(anim, 0, 0), RGB(255, 255, 255));  // the first frame: its top row comes last in the file
  EXPECT_EQ(pixel(anim, 1, 0), RGB(255, 0, 0));
  EXPECT_EQ(pixel(anim, 1, 1), RGB(255, 0, 0));

  ASSERT_TRUE(Animate_Play(anim, 0, -1, 2));
  EXPECT_TRUE(SendMessageW(anim, ACM_ISPLAYING, 0, 0));
  struct Step {
    COLORREF shown;
    bool playing;
  } steps[] = {{RGB(0, 255, 0), true}, {RGB(255, 0, 0), true}, {RGB(0, 255, 0), true}, {RGB(0, 255, 0), false}};
  for (const Step &s : steps) {
    tick(anim);
    EXPECT_EQ(pixel(anim, 1, 1), s.shown);
    EXPECT_EQ(SendMessageW(anim, ACM_ISPLAYING, 0, 0) != 0, s.playing);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"start", "stop"}));  // two plays, then it stops by itself

  Animate_Play(anim, 0, -1, -1);  // without end, until stopped
  for (int i = 0; i < 7; ++i) tick(anim);
  EXPECT_TRUE(SendMessageW(anim, ACM_ISPLAYING, 0, 0));
  EXPECT_TRUE(Animate_Stop(anim));
  EXPECT_FALSE(SendMessageW(anim, ACM_ISPLAYING, 0, 0));
  EXPECT_EQ(events.back(), "stop");
  EXPECT_FALSE(Animate_Play(anim, 5, 6, 1));  // no such frames
  EXPECT_FALSE(Animate_OpenEx(anim, GetModuleHandleW(nullptr), MAKEINTRESOURCEW(999)));
  EXPECT_FALSE(Animate_Play(anim, 0, -1, 1));  // nothing open
}

TEST_F(AnimateTest, RunLengthFramesCentringTransparencyAndFiles) {
  HWND anim = make(ACS_CENTER);
  ASSERT_TRUE(Animate_OpenEx(anim, GetModuleHandleW(nullptr), MAKEINTRESOURCEW(11142)));
  RECT r;
  GetClientRect(anim, &r);
  EXPECT_EQ(r.right, 40);  // ACS_CENTER keeps the control's size and centres the frame
  int x0 = (40 - 4) / 2, y0 = (40 - 2) / 2;
  Animate_Play(anim, 0, -1, 1);
  tick(anim);  // the second frame paints over the first
  Canvas c(40, 40, RGB(1, 1, 1));
  c.print(anim);
  EXPECT_EQ(c.at(x0, y0), RGB(0, 255, 0));
  EXPECT_EQ(c.at(x0 + 1, y0), RGB(0, 255, 0));
  EXPECT_EQ(c.at(x0 + 2, y0), RGB(255, 0, 0));
  EXPECT_EQ(c.at(x0 + 2, y0 + 1), RGB(255, 0, 0));
  EXPECT_EQ(c.at(0, 0), GetSysColor(COLOR_BTNFACE));  // the background around the frame

  HWND clear = make(ACS_TRANSPARENT);
  ASSERT_TRUE(Animate_OpenEx(clear, GetModuleHandleW(nullptr), MAKEINTRESOURCEW(11141)));
  Canvas under(40, 40, RGB(1, 1, 1));
  under.print(clear);
  EXPECT_EQ(under.at(0, 0), RGB(1, 1, 1));  // the first pixel's colour is the clip's background
  EXPECT_EQ(under.at(1, 0), RGB(255, 0, 0));

  std::u16string path = (qvtest::source_dir() / "tests/platform/comctl/steps.avi").u16string();
  HWND from_file = make(ACS_AUTOPLAY);
  ASSERT_TRUE(Animate_Open(from_file, path.c_str()));
  EXPECT_TRUE(SendMessageW(from_file, ACM_ISPLAYING, 0, 0));  // ACS_AUTOPLAY plays on open
  HANDLE f = CreateFileW(u"C:\\broken.avi", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD wrote = 0;
  WriteFile(f, "RIFF\x10\0\0\0AVI LIST", 16, &wrote, nullptr);
  CloseHandle(f);
  EXPECT_FALSE(Animate_Open(from_file, u"C:\\broken.avi"));
  EXPECT_FALSE(SendMessageW(from_file, ACM_ISPLAYING, 0, 0));
}

}  // namespace
