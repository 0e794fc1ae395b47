// The property sheets' device questions: the wait window, the Configure page's acquisitions with their
// messages and the other-model question, the sheet exports against a stand-in device-data library and the
// simulator, and the per-sheet authentication warning.
#include <windows.h>
#include <winspool.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "auth_state.h"
#include "auth_store.h"
#include "demo_libraries.h"
#include "device_link.h"
#include "fake_device_data.h"
#include "message_texts.h"
#include "model_load.h"
#include "page_frame.h"
#include "qv/window_capture.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "sheet_device_state.h"
#include "sheet_link.h"
#include "sim_device.h"
#include "wait_window.h"
#include "../settings/test_printers.h"

using namespace qv::devlink;

extern "C" void *LAPICom_Create();
extern "C" BOOL LAPICom_Delete(void *);

namespace {


// Expected texts are looked up by number in the loaded message store, so the tests compare with
// whatever wording the store holds. The buffer takes 300 characters and starts zeroed, so a slot
// that writes nothing gives an empty string.
std::u16string Message(int slot) {
  WCHAR text[300] = {};
  qv::stores::GetMessageText(slot, text, 300);
  return text;
}

// The rest of the item stays zero. The copy has no bound, so a key must fit szKey with its
// terminator.
OptionItem Item(const char *key) {
  OptionItem o{};
  o.head.dwSize = sizeof(OptionItem);
  std::strcpy(o.head.szKey, key);
  return o;
}

// The demo model's texts and libraries; device options OpMachine and DevUserAuthentication of our own.
class SheetLink : public ::testing::Test {
 protected:
  void SetUp() override {
    linkapitest::LoadDemoLibraries(&dialogs_, &images_);
    // A fatal failure inside the helper ends only the helper, so it has to be checked here before
    // the model is used.
    if (HasFatalFailure()) return;
    // The empty item ends the list, and an item's position is its selection number: 0 is RXT410
    // and 1 is RXT520.
    machine_ = {Item("RXT410"), Item("RXT520"), {}};
    // Selections follow this order: 0 Dis, 1 Engin, 2 GeneralSV, 3 InterSV. The authentication
    // test further down uses these numbers.
    user_ = {Item("DevUserAuthentic_Dis"), Item("DevUserAuthentic_Engin"), Item("DevUserAuthentic_GeneralSV"),
             Item("DevUserAuthentic_InterSV"), {}};
    std::strcpy(list_[0].szKey, "OpMachine");
    list_[0].pValues = machine_.data();
    std::strcpy(list_[1].szKey, "DevUserAuthentication");
    // Ties this feature to Option[1] of an option block, which the tests fill in. The third entry
    // of the list stays zero and ends it.
    list_[1].nIndex = 1;
    list_[1].pValues = user_.data();
    // A copy, so that a test can change a field, such as EncryptionKey, without altering the
    // loaded model.
    model_ = *GetSettingsModel().info;
    model_.UserAuthentication = 1;
    AuthModel m{&model_, list_, GetSettingsModel().mediaLists};
    SetAuthModel(&m);
    const auto fake = qvtest::test_bin_dir() / "linkapi" / "devicedata" / "QVPDRJ1D.DLL";
    SetDeviceDataLibraryPath(qv::windows_path(fake.string()));
    // Loading the same file gives the same module the code under test gets by its path, so answers
    // set here are the ones it sees. This reference also keeps the module, and with it the
    // answers, loaded between calls.
    fake_ = LoadLibraryW(qv::windows_path(fake.string()).c_str());
    ASSERT_NE(fake_, nullptr);
    configure_ = reinterpret_cast<void (*)(const FakeDeviceAnswers *)>(
        reinterpret_cast<void (*)()>(GetProcAddress(fake_, "FakeDeviceData_Configure")));
    settingstest::AddLocalPort(u"C:\\sheet.prn");
    printer_ = settingstest::AddPrinterOn(u"Sheet Printer", u"C:\\sheet.prn", u"Sheet Driver");
    ASSERT_NE(printer_, nullptr);
    // The sheet state lives in a byte buffer sized for it, so it starts as all zeros.
    ui_.assign(sizeof(SheetUiState), 0);
    qv::ui_test::reset();
  }
  // GoogleTest calls this even when SetUp stopped early, hence the checks on the handles. The
  // model and the library path are reset before the things they refer to are released.
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    SetAuthModel(nullptr);
    SetDeviceDataLibraryPath(u"");
    if (fake_) FreeLibrary(fake_);
    FreeModelVmdData();
  }
  SheetUiState *Ui() { return reinterpret_cast<SheetUiState *>(ui_.data()); }
  // A device where everything works: address found, queries enabled, model matching, USB requests
  // answered. Tests start from this and switch off the one answer they are about. An option is a
  // pair of key and value, here OpMachine and the machine name.
  static FakeDeviceAnswers Answering(const char *machine = "RXT410") {
    FakeDeviceAnswers a{};
    std::strcpy(a.address, "127.0.0.1");
    a.accessOk = a.enabled = a.modelOk = a.mibOk = a.usbStatus = a.usbSupported = a.usbOptionsOk = a.usbTraysOk = 1;
    std::strcpy(a.options[0][0], "OpMachine");
    std::strcpy(a.options[0][1], machine);
    return a;
  }
  HMODULE dialogs_ = nullptr, images_ = nullptr, fake_ = nullptr;
  void (*configure_)(const FakeDeviceAnswers *) = nullptr;
  // list_ points into these two vectors, so they must not grow or shrink after SetUp.
  std::vector<OptionItem> machine_, user_;
  DeviceOptionFeature list_[3] = {};
  ModelInfo model_{};
  HANDLE printer_ = nullptr;
  std::vector<BYTE> ui_;
};

TEST_F(SheetLink, WaitWindowShowsOnItsOwnThreadUntilTheLastStop) {
  WaitWindow w;
  WaitWindowInit(&w, printer_);
  WaitWindowBegin(&w, nullptr);
  ASSERT_NE(w.window, nullptr);
  // Kept in a local variable so the window can still be asked for after the structure has let go
  // of it.
  HWND window = w.window;
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(qv::ui_test::text(window), u"Sheet Printer");
  EXPECT_EQ(qv::ui_test::item_text(window, kWaitText), Message(kWaitMessage));
  EXPECT_FALSE(Message(kWaitMessage).empty());
  const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);  // no task-bar button
  EXPECT_FALSE(ex & WS_EX_APPWINDOW);
  RECT r{}, desktop{};
  GetWindowRect(window, &r);
  GetWindowRect(GetDesktopWindow(), &desktop);
  // Halving an odd sum loses a half, so a difference of one pixel is accepted.
  EXPECT_NEAR((r.left + r.right) / 2, (desktop.left + desktop.right) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, (desktop.top + desktop.bottom) / 2, 1);
  HWND animation = GetDlgItem(window, kWaitAnimationControl);
  ASSERT_NE(animation, nullptr);
  EXPECT_TRUE(SendMessageW(animation, ACM_ISPLAYING, 0, 0));
  // The window has a thread of its own, so it can go on drawing while the calling thread is held
  // up by the device.
  EXPECT_NE(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
  // The animation shows: its dots are drawn, nothing covers them.
  RECT at{};
  GetWindowRect(animation, &at);
  HBITMAP shot = qv::user::capture_window(window);
  ASSERT_NE(shot, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot);
  // The mask leaves the three colour bytes; the same is done to the pixels read, so only colour is
  // compared.
  const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
  int drawn = 0;
  // The control's rectangle is in screen coordinates, while the picture starts at the window's
  // corner, so the window's left and top are subtracted for each pixel.
  for (int y = at.top; y < at.bottom; ++y)
    for (int x = at.left; x < at.right; ++x)
      if ((GetPixel(dc, x - r.left, y - r.top) & 0xFFFFFF) != face) ++drawn;
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);
  EXPECT_GT(drawn, 0) << "the animation is hidden";
  qv::user::write_window_png(window, qvtest::root() / "wait_window.png");
  // A nested start only counts; the window goes with the last stop, and a further stop does nothing.
  WaitWindowBegin(&w, nullptr);
  // Two starts need two stops: the first leaves the window up, the second takes it down. Both the
  // window and the thread are gone when that second call returns.
  WaitWindowEnd(&w);
  EXPECT_TRUE(IsWindow(window));
  WaitWindowEnd(&w);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(w.thread, nullptr);
  WaitWindowStop(&w);
  WaitWindowDestroy(&w);
  // A window never started is destroyed without a thread to wait for.
  WaitWindow idle;
  WaitWindowInit(&idle, printer_);
  WaitWindowDestroy(&idle);
  EXPECT_EQ(idle.thread, nullptr);
}

// While the device takes its time the window is listed with the printer's name and the waiting text.
TEST_F(SheetLink, TheWaitWindowIsListedWhileTheDeviceAnswers) {
  FakeDeviceAnswers a = Answering();
  // The delay keeps the call busy long enough for the watcher, which looks every 20 ms, to find
  // the window.
  a.delayMs = 1500;
  configure_(&a);
  std::atomic<bool> done{false};
  std::u16string seen;
  // The call under test blocks this thread, so a second one has to look for the window. The text
  // it finds is read here only after the join, which is why the string needs no lock.
  std::thread watcher([&] {
    // A window found before its text is set gives an empty string, and the loop tries again. The
    // done flag ends the loop if no text turns up, so the join cannot hang.
    while (!done && seen.empty()) {
      HWND w = FindWindowW(nullptr, u"Sheet Printer");
      if (w) seen = qv::ui_test::item_text(w, kWaitText);
      Sleep(20);
    }
  });
  DeviceOptionBlock options{};
  EXPECT_EQ(Bidi_DocumentPropertySheets_Init(printer_, u"Sheet Printer", nullptr, &options, Ui(), nullptr), 0);
  done = true;
  watcher.join();
  EXPECT_EQ(seen, Message(kWaitMessage));
  // The window must already be gone when the call returns, not some time later.
  EXPECT_EQ(FindWindowW(nullptr, u"Sheet Printer"), nullptr);
  EXPECT_STREQ(Ui()->szPrinterHost, "127.0.0.1");
}

TEST_F(SheetLink, RefreshTellsWhyTheDeviceCouldNotBeAsked) {
  // A case spoils a single answer of the working device and names the message that must follow. A
  // missing address and a missing reply share 154, while disabled queries and a wrong model have
  // their own.
  struct Case {
    const char *name;
    void (*change)(FakeDeviceAnswers &);
    int message;
  } cases[] = {
      {"no address", [](FakeDeviceAnswers &a) { a.address[0] = 0; }, 154},
      {"network queries off", [](FakeDeviceAnswers &a) { a.enabled = 0; }, 152},
      {"no answer", [](FakeDeviceAnswers &a) { a.mibOk = 0; }, 154},
      {"another model", [](FakeDeviceAnswers &a) { a.modelOk = 0; }, 153},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qv::ui_test::reset();
    qv::ui_test::answer_message_box(IDOK);
    FakeDeviceAnswers a = Answering();
    c.change(a);
    configure_(&a);
    DeviceOptionBlock block{};
    block.AutoAcquisition = 1;
    // Kept for the comparison below, which runs from nEncryptionKey to the end of the block.
    // Fields before it are left out because the request may write tray keys there.
    const DeviceOptionBlock before = block;
    DeviceQueryLists lists{};
    BOOL cancelled = 7, reset = 7, changed = 7;
    EXPECT_FALSE(RefreshDeviceForPage(nullptr, printer_, nullptr, &block, nullptr, Ui(), &lists, &cancelled, &reset, &changed));
    const auto boxes = qv::ui_test::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Message(c.message));
    EXPECT_TRUE(boxes[0].flags & MB_ICONWARNING);
    // Only the request's tray keys and ids go into the block.
    EXPECT_EQ(std::memcmp(&block.nEncryptionKey, &before.nEncryptionKey,
                          sizeof block - offsetof(DeviceOptionBlock, nEncryptionKey)), 0);
    // The page acquisition stays silent.
    qv::ui_test::reset();
    // The same spoiled answers go to the acquisition that runs without a click; it must fail as
    // well, but without a box.
    EXPECT_FALSE(AcquireDeviceForPage(nullptr, printer_, nullptr, &block, nullptr, Ui(), &lists));
    EXPECT_TRUE(qv::ui_test::message_boxes().empty());
    FreeDeviceQueryLists(&lists);
  }
}

TEST_F(SheetLink, AnotherModelAsksBeforeTheDefaultsComeBack) {
  FakeDeviceAnswers a = Answering("RXT520");
  configure_(&a);
  model_.EncryptionKey = 0;  // no login afterwards
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    qv::ui_test::reset();
    qv::ui_test::answer_message_box(answer);
    DeviceOptionBlock block{};
    block.AutoAcquisition = 0;
    // These two values are markers: after No they must still be in the block, after Yes the
    // model's default options must have replaced them.
    block.Option[1] = 2;
    block.OptionCount = 9;
    const DeviceOptionBlock before = block;
    DeviceQueryLists lists{};
    BOOL cancelled = FALSE, reset = FALSE, changed = FALSE;
    // The call returns TRUE for either answer, as the device did reply. The user's choice is told
    // by the flags instead: No sets cancelled, Yes sets reset.
    EXPECT_TRUE(RefreshDeviceForPage(nullptr, printer_, nullptr, &block, nullptr, Ui(), &lists, &cancelled, &reset, &changed));
    const auto boxes = qv::ui_test::message_boxes();
    // Further boxes may follow the question, so only the first one is checked.
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Message(438));
    EXPECT_EQ(cancelled, answer == IDNO);
    EXPECT_EQ(reset, answer == IDYES);
    if (answer == IDNO) {
      // Only the trays' own keys are written into the block for the request; nothing else moves.
      EXPECT_EQ(std::memcmp(&block.nEncryptionKey, &before.nEncryptionKey,
                            sizeof block - offsetof(DeviceOptionBlock, nEncryptionKey)), 0);
    } else {
      const DeviceOptionBlock &defaults = GetSettingsModel().defaultOptions;
      EXPECT_EQ(DWORD{block.OptionCount}, DWORD{defaults.OptionCount});
      EXPECT_EQ(std::memcmp(block.Option, defaults.Option, sizeof block.Option), 0);
    }
    FreeDeviceQueryLists(&lists);
  }
}

// USB requests that fail count as no answer: options unchanged, trays unknown.
TEST_F(SheetLink, FailedUsbRequestsAnswerNothing) {
  HKEY key = nullptr;
  // The key stands for a USB printer known to Windows; its PortName value links it to the port of
  // the print queue added below.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\RXT410\\9&1&0&USB007\\Device Parameters", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t port[] = u"USB007";
  // The size is in bytes and includes the terminator, as REG_SZ data should: 7 characters make 14
  // bytes.
  ASSERT_EQ(RegSetValueExW(key, u"PortName", 0, REG_SZ, reinterpret_cast<const BYTE *>(port), sizeof port), 0);
  RegCloseKey(key);
  settingstest::AddLocalPort(u"USB007");
  HANDLE usb = settingstest::AddPrinterOn(u"Usb Sheet", u"USB007", u"Sheet Driver", PRINTER_ATTRIBUTE_ENABLE_BIDI);
  ASSERT_NE(usb, nullptr);
  FakeDeviceAnswers a = Answering();
  // Without a network address the queue is reached over USB. Status and support still answer well;
  // only the option and tray requests fail.
  a.address[0] = 0;
  a.usbOptionsOk = a.usbTraysOk = 0;
  // The trays are filled with Plain although the request fails, so a result of "unknown" shows
  // that data from a failed request was not used.
  for (int t = 0; t < 12; ++t) {
    std::snprintf(a.trays[t][0], 32, "InTray%d", t + 1);
    std::strcpy(a.trays[t][3], "Plain");
  }
  configure_(&a);
  DeviceOptionBlock block{};
  DeviceQueryLists lists{};
  // The acquisition counts as done even though both requests failed. The lists are still built
  // from the model, with an empty option value and an unknown medium.
  EXPECT_TRUE(AcquireDeviceForPage(nullptr, usb, nullptr, &block, nullptr, Ui(), &lists));
  EXPECT_EQ(DeviceStateOf(Ui())->usbConnection, 1);
  ASSERT_GT(lists.optionCount, 0u);
  EXPECT_STREQ(lists.options[0].value, "");
  ASSERT_GT(lists.trayCount, 0u);
  EXPECT_STREQ(lists.trays[0].media[2], "MediaTypeList_Type_Unknown");
  FreeDeviceQueryLists(&lists);

  // Offline: the refresh says so (message 291).
  ClosePrinter(usb);
  // A second queue on the same port, differing in the offline attribute, so the message is due to
  // that attribute.
  usb = settingstest::AddPrinterOn(u"Usb Offline", u"USB007", u"Sheet Driver",
                                   PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_WORK_OFFLINE);
  ASSERT_NE(usb, nullptr);
  qv::ui_test::answer_message_box(IDOK);
  BOOL cancelled, reset, changed;
  EXPECT_FALSE(RefreshDeviceForPage(nullptr, usb, nullptr, &block, nullptr, Ui(), &lists, &cancelled, &reset, &changed));
  const auto boxes = qv::ui_test::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Message(291));
  FreeDeviceQueryLists(&lists);
  ClosePrinter(usb);
}

// The warning is due unless the device is known not to check users itself (off, or a middle server): a model
// without the option, or a block that holds no selection for it, warns.
TEST_F(SheetLink, AuthenticationWarningOncePerSheet) {
  // The user types here are 0 for public, 1 for recorded and 2 for nobody set. In the last case
  // the block holds one selection while the feature uses index 1, so the 0 stored there does not
  // count as "off" and the warning comes.
  struct Case {
    const char *name;
    bool modelHasOption;
    SHORT optionCount;  // how many selections the block holds
    DWORD user;         // DevUserAuthentication's selection
    BYTE userType;
    const char16_t *userName;
    bool warns;
  } cases[] = {
      {"device checks, recorded user without a name", true, 2, 1, 1, u"", true},
      {"device checks, recorded user", true, 2, 1, 1, u"jo", false},
      {"device checks, public user", true, 2, 1, 0, u"", false},
      {"middle server", true, 2, 3, 1, u"", false},
      {"no authentication", true, 2, 0, 2, u"", false},
      {"server, nobody set", true, 2, 2, 2, u"", true},
      {"model without the option", false, 2, 0, 2, u"", true},
      {"model without the option, public user", false, 2, 0, 0, u"", false},
      {"block without the selection", true, 1, 0, 2, u"", true},
  };
  // Only OpMachine and the end entry, so a search for DevUserAuthentication finds nothing.
  DeviceOptionFeature machineOnly[2] = {list_[0], {}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AuthModel m{&model_, c.modelHasOption ? list_ : machineOnly, GetSettingsModel().mediaLists};
    SetAuthModel(&m);
    qv::ui_test::reset();
    qv::ui_test::answer_message_box(IDOK);
    // Every case is a new sheet with its own zeroed state; a state left from the case before would
    // keep the warning silent.
    std::vector<BYTE> ui(sizeof(SheetUiState), 0);
    auto *state = reinterpret_cast<SheetUiState *>(ui.data());
    DeviceOptionBlock options{};
    options.OptionCount = c.optionCount;
    options.Option[1] = c.user;
    auto block = std::make_unique<OEMDEV>();
    block->nUserType = c.userType;
    // Copies the characters without a terminator, 4 bytes for "jo". The block was created zeroed,
    // which ends the name.
    std::memcpy(block->szUserName, c.userName, std::char_traits<char16_t>::length(c.userName) * 2);
    EXPECT_EQ(WarnIfAuthenticationNotSetFor(nullptr, state, &options, block.get()), c.warns);
    EXPECT_FALSE(WarnIfAuthenticationNotSetFor(nullptr, state, &options, block.get()));  // the next page
    // Read after both calls, so a count of 1 also proves that the second call showed nothing.
    const auto boxes = qv::ui_test::message_boxes();
    ASSERT_EQ(boxes.size(), c.warns ? 1u : 0u);
    if (c.warns) {
      EXPECT_EQ(boxes[0].text, Message(281));
    }
  }
}

}  // namespace
