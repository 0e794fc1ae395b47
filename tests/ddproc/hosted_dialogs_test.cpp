// The hook's routing over a table of recording members, and the hook through the library itself (no member
// built: every message is returned unhandled, the caller's flag untouched).
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "hosted_dialogs.h"
#include "qv/paths.h"
#include "qvtest.h"

namespace {

using ddproc::DispatchDeviceDialog;
using ddproc::HostedDialogTable;

std::vector<int> g_calls;
// One function is generated for each id and returns that id, so the dispatcher's result alone
// tells which member ran.
template <int Id>
LRESULT Member(HWND, UINT, WPARAM, LPARAM, BOOL *handled) {
  g_calls.push_back(Id);
  if (handled) *handled = TRUE;
  return Id;
}
std::vector<HWND> g_opened;
void OpenMedia(HWND page) { g_opened.push_back(page); }

// Hook 1233 has no row. That member stands in the table's separate slot, which is used for hook
// 123 when the colour class is 3.
const HostedDialogTable::Row kRows[] = {{122, &Member<122>}, {123, &Member<123>}, {2505, &Member<2505>}};
const HostedDialogTable kTable{kRows, std::size(kRows), &Member<1233>, &OpenMedia};

// The recorders are globals, so they are emptied before each test.
struct Dispatch : ::testing::Test {
  void SetUp() override {
    g_calls.clear();
    g_opened.clear();
  }
};

TEST_F(Dispatch, ColourMembersByHookAndClass) {
  struct Case {
    int hookId;
    LONG colourClass;
    LRESULT result;
    BOOL handled;
  };
  // Class 3 redirects hook 123 only: {123, 3} reaches member 1233, while {122, 3} still reaches
  // 122.
  const Case cases[] = {
      {123, 3, 1233, TRUE}, {123, 1, 123, TRUE}, {122, 3, 122, TRUE}, {2505, 4, 2505, TRUE},
      {102, 1, 0, 7},  // unknown hook: 0 and the flag as the caller set it
      {2590, 7, 0, 7},  // a member not in the table
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hookId * 10 + c.colourClass);
    // 7 is neither TRUE nor FALSE, so a flag nobody wrote can be told from one that was set to
    // either.
    BOOL handled = 7;
    EXPECT_EQ(DispatchDeviceDialog(kTable, c.colourClass, c.hookId, nullptr, WM_INITDIALOG, 0, 0, &handled), c.result);
    EXPECT_EQ(handled, c.handled);
  }
}

TEST_F(Dispatch, ConfigurePageOpensTheMediaDialogOnlyOnTheClick) {
  // A page keeps its sheet context in its dialog word DWLP_USER.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  // A plain window has no DWLP_USER slot. These extra bytes provide it without a dialog template;
  // without them the SetWindowLongPtrW below would fail.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = u"QvTestPage";
  RegisterClassW(&wc);
  HWND page = CreateWindowExW(0, u"QvTestPage", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(page, nullptr);
  struct Case {
    const char *name;
    UINT message;
    WPARAM wParam;
    LONG_PTR userData;
    size_t opened;
  };
  // WM_COMMAND carries the control id in the low word and the notification in the high word.
  // BN_CLICKED is 0, so a bare 1847 is the click. The value 0x1000 merely stands for a sheet that
  // is not null.
  const Case cases[] = {
      {"no sheet on the page", WM_COMMAND, 1847, 0, 0},
      {"the click", WM_COMMAND, 1847, 0x1000, 1},
      {"another notification", WM_COMMAND, MAKEWPARAM(1847, BN_SETFOCUS), 0x1000, 0},
      {"another control", WM_COMMAND, 1848, 0x1000, 0},
      {"another message", WM_NOTIFY, 1847, 0x1000, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_opened.clear();
    SetWindowLongPtrW(page, DWLP_USER, c.userData);
    BOOL handled = 5;
    // Even the click that opens the dialog returns 0 and leaves the flag alone, so the caller goes
    // on handling the message.
    EXPECT_EQ(DispatchDeviceDialog(kTable, 1, 156, page, c.message, c.wParam, 0, &handled), 0);
    EXPECT_EQ(handled, 5);
    EXPECT_EQ(g_opened.size(), c.opened);
  }
  DestroyWindow(page);
}

using HookFn = LRESULT(WINAPI *)(int, HWND, UINT, WPARAM, LPARAM, BOOL *);

TEST(DeviceDataHook, ExportLeavesForeignMessagesUnhandled) {
  for (const char *name : {"QVPDRJ1D.DLL", "QVPDRA1D.DLL"}) {
    SCOPED_TRACE(name);
    HMODULE lib = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / name).string()).c_str());
    ASSERT_NE(lib, nullptr);
    FARPROC entry = GetProcAddress(lib, "DDProc_DlgProc");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(GetProcAddress(lib, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(33))), entry);
    auto hook = reinterpret_cast<HookFn>(reinterpret_cast<void *>(entry));
    // Hooks 123 and 2505 have members in the table above, but through the library they are
    // unhandled like the unknown 102.
    for (int id : {102, 123, 156, 2505}) {
      BOOL handled = 3;
      EXPECT_EQ(hook(id, nullptr, WM_COMMAND, 1847, 0, &handled), 0);
      EXPECT_EQ(handled, 3);
    }
    // The flag pointer may be null.
    EXPECT_EQ(hook(123, nullptr, WM_TIMER, 0, 0, nullptr), 0);
    FreeLibrary(lib);
  }
}

}  // namespace
