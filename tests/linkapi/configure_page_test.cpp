// The Configure page against a stand-in device-data library: which activations ask the device, the answers
// reaching the option list, the middle-server data reset when the authentication mode moves to or from the
// interim server, and a variant template without the preview and web controls.
#include <windows.h>
#include <winspool.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "auth_state.h"
#include "cipher_settings.h"
#include "key_config.h"
#include "password_cipher.h"
#include "auth_store.h"
#include "configure_page.h"
#include "demo_libraries.h"
#include "device_link.h"
#include "fake_device_data.h"
#include "model_load.h"
#include "page_frame.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "sheet_context.h"
#include "sheet_device_state.h"
#include "sim_device.h"
#include "../dproc/printer_sheet_state.h"
#include "../settings/test_printers.h"

extern "C" BOOL WINAPI LAPI_GetAuthDevOption(HANDLE, const char *, DeviceOptionBlock *, BOOL *);
extern "C" BOOL WINAPI LAPI_GetEncryption(HWND, HANDLE, const char *, const DeviceOptionBlock *, const OEMDEV *, BOOL *,
                                          void *);

namespace {


NMHDR Notification(UINT code) { return NMHDR{nullptr, 0, code}; }

class ConfigureHosted : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    linkapitest::LoadDemoLibraries(&dialogs_, &images_);
    if (HasFatalFailure()) return;
    const auto fake = qvtest::test_bin_dir() / "linkapi" / "devicedata" / "QVPDRJ1D.DLL";
    qv::devlink::SetDeviceDataLibraryPath(qv::windows_path(fake.string()));
    fake_ = LoadLibraryW(qv::windows_path(fake.string()).c_str());
    ASSERT_NE(fake_, nullptr);
    configure_ = reinterpret_cast<void (*)(const FakeDeviceAnswers *)>(
        reinterpret_cast<void (*)()>(GetProcAddress(fake_, "FakeDeviceData_Configure")));
    asked_ = reinterpret_cast<void (*)(FakeDeviceAnswers *)>(
        reinterpret_cast<void (*)()>(GetProcAddress(fake_, "FakeDeviceData_Asked")));
    settingstest::AddLocalPort(u"C:\\configure.prn");
    printer_ = settingstest::AddPrinterOn(u"Configure Printer", u"C:\\configure.prn", u"Configure Driver");
    ASSERT_NE(printer_, nullptr);
    state_ = MakePrinterSheetState(printer_, &psp_);
    model_ = AuthModelOf();
    qv::devlink::SetAuthModel(&model_);
    Options() = GetSettingsModel().defaultOptions;
    owner_ = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 600, 600, nullptr, nullptr, nullptr, nullptr);
    qv::ui_test::reset();
    qv::ui_test::answer_message_box(IDOK);
    FakeDeviceAnswers a{};
    std::strcpy(a.address, "127.0.0.1");
    a.accessOk = a.enabled = a.modelOk = a.mibOk = 1;
    std::strcpy(a.options[0][0], "OpMachine");
    std::strcpy(a.options[0][1], "RXT410");
    std::strcpy(a.options[1][0], "OpHDD");
    std::strcpy(a.options[1][1], "EnaOpHDD");
    configure_(&a);
  }
  static qv::devlink::AuthModel AuthModelOf() {
    const SettingsModel &m = GetSettingsModel();
    return {m.info, m.deviceOptions, m.mediaLists};
  }
  // The device's answer for the hard disk from now on.
  void AnswerHardDisk(const char *value) {
    FakeDeviceAnswers a{};
    asked_(&a);
    std::strcpy(a.options[1][1], value);
    configure_(&a);
  }
  // The device's media for its first tray ("InTray1") from now on: size, direction, type, weight, colour and
  // pre-punching, empty where it gives no answer.
  void AnswerFirstTray(const std::array<const char *, 6> &media) {
    FakeDeviceAnswers a{};
    asked_(&a);
    a.snmpTrayKeys = 1;
    std::strcpy(a.trays[0][0], "InTray1");
    for (size_t k = 0; k < media.size(); ++k) std::strcpy(a.trays[0][k + 1], media[k]);
    configure_(&a);
  }
  void TearDown() override {
    qv::devlink::SetAuthModel(nullptr);
    if (page_) DestroyWindow(page_);
    if (owner_) DestroyWindow(owner_);
    if (printer_) ClosePrinter(printer_);
    qv::devlink::SetDeviceDataLibraryPath(u"");
    if (fake_) FreeLibrary(fake_);
    FreeModelVmdData();
  }
  DeviceOptionBlock &Options() { return state_->working->settings.Options; }
  HWND Open(int templateId) {
    page_ = CreateDialogParamW(dialogs_, MAKEINTRESOURCEW(templateId), owner_, Prc_PrnDeviceOptionProc,
                               reinterpret_cast<LPARAM>(&psp_));
    // On the screen, as the sheet shows its current page: the tests act on it as a user.
    if (page_) {
      ShowWindow(owner_, SW_SHOWNA);
      ShowWindow(page_, SW_SHOW);
    }
    return page_;
  }
  LRESULT Notify(UINT code) {
    NMHDR n = Notification(code);
    return SendMessageW(page_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  }
  std::u16string Line(int i) {
    WCHAR text[256] = {};
    SendDlgItemMessageW(page_, 1078, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    return text;
  }
  HMODULE dialogs_ = nullptr, images_ = nullptr, fake_ = nullptr;
  void (*configure_)(const FakeDeviceAnswers *) = nullptr;
  void (*asked_)(FakeDeviceAnswers *) = nullptr;
  HANDLE printer_ = nullptr;
  PROPSHEETPAGEW psp_{};
  std::unique_ptr<SheetState> state_;
  qv::devlink::AuthModel model_{};
  HWND owner_ = nullptr, page_ = nullptr;
};

// With automatic acquisition every activation asks the device, except the one right after an apply.
TEST_F(ConfigureHosted, TheActivationAfterAnApplyAsksNothingTheOneAfterLeavingAsks) {
  Options().AutoAcquisition = 1;
  ASSERT_NE(Open(kConfigurePageId), nullptr);
  Notify(UINT(PSN_SETACTIVE));
  // The device's answer is in the block and on the list.
  EXPECT_EQ(DWORD{Options().Option[0]}, 1u);
  EXPECT_EQ(Line(0), u"Hard Disk\tInstalled");
  AnswerHardDisk("DisOpHDD");
  Notify(UINT(PSN_APPLY));
  Notify(UINT(PSN_SETACTIVE));
  EXPECT_EQ(DWORD{Options().Option[0]}, 1u) << "asked right after the apply";
  Notify(UINT(PSN_KILLACTIVE));
  Notify(UINT(PSN_SETACTIVE));
  EXPECT_EQ(DWORD{Options().Option[0]}, 0u) << "not asked after leaving the page";
  EXPECT_EQ(Line(0), u"Hard Disk\tNot Installed");
  // Without automatic acquisition the page only resolves the address.
  Options().AutoAcquisition = 0;
  AnswerHardDisk("EnaOpHDD");
  Notify(UINT(PSN_KILLACTIVE));
  Notify(UINT(PSN_SETACTIVE));
  EXPECT_EQ(DWORD{Options().Option[0]}, 0u);
  EXPECT_STREQ(GetSheetUiState(reinterpret_cast<SheetContext *>(&psp_))->szPrinterHost, "127.0.0.1");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page_, 1842)));
}

// Applying a change to or from the interim server clears the user's middle-server values; an apply without
// such a change writes only AuthType.
TEST_F(ConfigureHosted, ApplyingAMoveToOrFromTheInterimServerClearsTheMiddleServerValues) {
  const DeviceOptionFeature *list = GetSettingsModel().deviceOptions;
  LONG auth = -1;
  for (const DeviceOptionFeature *f = list; f && f->szKey[0]; ++f)
    if (std::strcmp(f->szKey, "DevUserAuthentication") == 0) auth = f->nIndex;
  ASSERT_GE(auth, 0);
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer_);
  auto plant = [&] {
    ASSERT_TRUE(qv::auth::WriteUserType(place, 3));
    ASSERT_TRUE(qv::auth::SetUpdateFlag(place, 0));
  };
  auto userType = [&] {
    qv::auth::AuthSettingsRecord r{};
    qv::auth::ReadUserAuthentication(place, &r);
    return int(r.nUserType);
  };
  struct Case {
    const char *what;
    DWORD from, to;  // positions: 0 Dis, 1 Engin, 2 GeneralSV, 3 InterSV
    bool reset;
    BYTE authType;
  } cases[] = {{"to the interim server", 2, 3, true, 4},
               {"from the interim server", 3, 0, true, 1},
               {"between two others", 0, 1, false, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    plant();
    Options().Option[auth] = c.from;
    ASSERT_NE(Open(kConfigurePageId), nullptr);
    Notify(UINT(PSN_SETACTIVE));
    Options().Option[auth] = c.to;
    Notify(UINT(PSN_APPLY));
    DWORD flag = 7;
    qv::auth::ReadUpdateFlag(place, &flag);
    EXPECT_EQ(flag, c.reset ? 1u : 0u);
    EXPECT_EQ(userType(), c.reset ? 0 : 3);
    BYTE type = 0;
    EXPECT_TRUE(qv::auth::ReadAuthType(place, &type));
    EXPECT_EQ(type, c.authType);
    DestroyWindow(page_);
    page_ = nullptr;
  }
}

// A variant without preview and web controls: the page acts on the controls it has; the key it shows comes
// from the block's cipher and goes back enciphered.
TEST_F(ConfigureHosted, AVariantWithoutWebControlsKeepsTheKeyEnciphered) {
  // The demo's key file, which the library finds beside itself.
  qv::cipher::KeyConfigResult keys =
      qv::cipher::LoadKeyConfigFile(qv::windows_path((qvtest::source_dir() / "models/RXT410/QVPDRJ1K.KEY").string()));
  ASSERT_TRUE(keys.config) << keys.error;
  qv::cipher::SetKeyConfig(std::move(keys.config));
  ASSERT_NE(Open(177), nullptr);
  EXPECT_EQ(GetDlgItem(page_, 1841), nullptr);
  Notify(UINT(PSN_SETACTIVE));
  EXPECT_EQ(Line(0), u"Hard Disk\tNot Installed");
  qv::ui_test::set_check(GetDlgItem(page_, 2187), BST_CHECKED);
  EXPECT_EQ(SHORT{Options().nEncryptionKey}, 1);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page_, 2188)));
  qv::ui_test::type_item(page_, 2188, u"Key-1234");
  // Leaving the page with no web-connection combo is allowed.
  EXPECT_EQ(Notify(UINT(PSN_KILLACTIVE)), 0);
  const SHORT length = Options().nEncryptionPassLen;
  ASSERT_GT(length, 0);
  BYTE cipher[73] = {};
  std::memcpy(cipher, Options().EncryptionPass, sizeof cipher);
  EXPECT_EQ(std::search(cipher, cipher + sizeof cipher, "Key-1234", "Key-1234" + 8), cipher + sizeof cipher);
  // The next activation shows the deciphered key.
  qv::ui_test::type_item(page_, 2188, u"");
  Notify(UINT(PSN_SETACTIVE));
  EXPECT_EQ(qv::ui_test::item_text(page_, 2188), u"Key-1234");
  // Without a cipher no key reaches the block, not even in the clear.
  qv::cipher::SetKeyConfig(std::nullopt);
  qv::ui_test::type_item(page_, 2188, u"Other-99");
  Notify(UINT(PSN_KILLACTIVE));
  EXPECT_EQ(SHORT{Options().nEncryptionPassLen}, 0);
  std::memcpy(cipher, Options().EncryptionPass, sizeof cipher);
  EXPECT_EQ(std::search(cipher, cipher + sizeof cipher, "Other-99", "Other-99" + 8), cipher + sizeof cipher);
}

// Refresh asks first; No asks the device nothing. A device of another model asks whether to reset the block:
// No leaves the block as it was, Yes takes the model's defaults and then the device's answers.
TEST_F(ConfigureHosted, RefreshAsksFirstAndAnotherModelAsksBeforeAReset) {
  struct Case {
    const char *name;
    int refresh;         // the answer to "ask the printer now?"
    const char *machine;  // what the device says it is
    int reset;           // the answer to "another model: reset?" (0: not asked)
    bool asked, changed;
  } cases[] = {
      {"refresh declined", IDNO, "RXT410", 0, false, false},
      {"same model", IDYES, "RXT410", 0, true, true},
      {"another model, reset declined", IDYES, "RXT520", IDNO, true, false},
      {"another model, reset", IDYES, "RXT520", IDYES, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qv::ui_test::reset();
    qv::ui_test::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    qv::ui_test::answer_message_box(IDOK);
    qv::ui_test::answer_message_box_containing(u"Ask the printer for its installed options", c.refresh);
    qv::ui_test::answer_message_box_containing(u"another model", c.reset ? c.reset : IDYES);
    Options() = GetSettingsModel().defaultOptions;
    Options().AutoAcquisition = 0;
    Options().Option[3] = 1;  // the hand-set account track, which a reset puts back to the model's default
    FakeDeviceAnswers a{};
    asked_(&a);
    std::strcpy(a.options[0][1], c.machine);
    a.optionsAsked = 0;
    configure_(&a);
    ASSERT_NE(Open(kConfigurePageId), nullptr);
    Notify(UINT(PSN_SETACTIVE));
    const DeviceOptionBlock before = Options();
    qv::ui_test::click_item(page_, 1062);
    FakeDeviceAnswers after{};
    asked_(&after);
    EXPECT_EQ(after.optionsAsked > 0, c.asked);
    int resetQuestions = 0;
    for (const auto &box : qv::ui_test::message_boxes()) resetQuestions += box.text.find(u"another model") != std::u16string::npos;
    EXPECT_EQ(resetQuestions, c.reset ? 1 : 0);
    // Asking writes each tray's key and id into its slot (the model's, not a setting); the rest is compared.
    auto settings = [](DeviceOptionBlock b) {
      for (SourceTrayEntry &t : b.SourceTray) std::memset(t.reserved0, 0, sizeof t.reserved0);
      return b;
    };
    const DeviceOptionBlock was = settings(before), now = settings(Options());
    EXPECT_EQ(std::memcmp(&was, &now, sizeof was) != 0, c.changed);
    if (c.changed) {
      EXPECT_EQ(DWORD{Options().Option[0]}, 1u);  // the device's hard disk
      EXPECT_EQ(Line(0), u"Hard Disk\tInstalled");
    }
    if (c.reset == IDYES) {
      EXPECT_EQ(DWORD{Options().Option[3]}, DWORD{GetSettingsModel().defaultOptions.Option[3]});
    }
    DestroyWindow(page_);
    page_ = nullptr;
  }
}

// Outside a sheet: the device's authentication type and account mode as the block's device options, asked of
// the simulator; missing arguments ask nothing.
TEST_F(ConfigureHosted, TheDevicesModesBecomeDeviceOptionsOutsideASheet) {
  simdev::Device device;
  ASSERT_TRUE(simdev::StartTrustedDevice(device, R"({"capability": {"auth_type": "Server", "account_mode": "Password"}})"));
  qv::devlink::SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
  LONG auth = -1, account = -1;
  for (const DeviceOptionFeature *f = GetSettingsModel().deviceOptions; f && f->szKey[0]; ++f) {
    if (std::strcmp(f->szKey, "DevUserAuthentication") == 0) auth = f->nIndex;
    if (std::strcmp(f->szKey, "DevAccountTrack") == 0) account = f->nIndex;
  }
  ASSERT_GE(auth, 0);
  ASSERT_GE(account, 0);
  DeviceOptionBlock block = Options();
  BOOL changed = 7;
  EXPECT_FALSE(LAPI_GetAuthDevOption(printer_, nullptr, &block, &changed));
  EXPECT_FALSE(LAPI_GetAuthDevOption(printer_, "127.0.0.1", nullptr, &changed));
  BYTE record[64] = {};
  EXPECT_FALSE(LAPI_GetEncryption(nullptr, printer_, "127.0.0.1", &block, nullptr, nullptr, nullptr));
  EXPECT_FALSE(LAPI_GetEncryption(nullptr, printer_, "", &block, nullptr, nullptr, record));
  EXPECT_EQ(device.LogText(), "");
  EXPECT_TRUE(LAPI_GetAuthDevOption(printer_, "127.0.0.1", &block, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(DWORD{block.Option[auth]}, 2u);     // DevUserAuthentic_GeneralSV
  EXPECT_EQ(DWORD{block.Option[account]}, 1u);  // DevAccountTrack_Ena
  // Asked again: nothing moves.
  EXPECT_TRUE(LAPI_GetAuthDevOption(printer_, "127.0.0.1", &block, &changed));
  EXPECT_FALSE(changed);
  qv::devlink::SetLinkApiLibraryPath(u"");
  EXPECT_EQ(qv::devlink::LinkApiReferenceCount(), 0);
}

// A refresh puts the device's tray media into the block and the tray list shows them.
TEST_F(ConfigureHosted, RefreshRefillsTheTrayListWithTheDevicesMedia) {
  AnswerFirstTray({"", "", "Recycled", "", "", ""});
  qv::ui_test::answer_message_box_containing(u"Ask the printer for its installed options", IDYES);
  Options().AutoAcquisition = 0;
  ASSERT_NE(Open(156), nullptr);
  Notify(UINT(PSN_SETACTIVE));
  // The first tray's media type column.
  auto typeOf = [this] {
    HWND list = GetDlgItem(page_, 1844);
    if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) < 1) return std::u16string(u"(no row)");
    WCHAR text[64] = {};
    LVITEMW item{};
    item.iSubItem = 3;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    return std::u16string(text);
  };
  const std::u16string before = typeOf();
  qv::ui_test::click_item(page_, 1062);
  EXPECT_EQ(typeOf(), u"Recycled Paper");
  EXPECT_NE(before, u"Recycled Paper");
}

// Refresh takes the trays' answers the model's kind of media dialog shows: the weight only for the first kind,
// colour and pre-punching for all but the third; an unanswered field becomes the list's "unknown" entry.
TEST_F(ConfigureHosted, RefreshTakesTheTrayFieldsTheModelsMediaDialogShows) {
  AnswerFirstTray({"", "", "Recycled", "WeightHeavy", "ColorWhite", "PrePunchedOn"});
  struct Case {
    const char *name;
    LONG mediaDialogType;
    bool weight, colourAndHoles;
  } cases[] = {{"TYPE1", 1, true, true}, {"TYPE2", 2, false, true}, {"TYPE3", 3, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ModelInfo info = *GetSettingsModel().info;
    info.Dlg_MediaType = c.mediaDialogType;
    qv::devlink::AuthModel model = AuthModelOf();
    model.model = &info;
    qv::devlink::SetAuthModel(&model);
    Options() = GetSettingsModel().defaultOptions;
    Options().AutoAcquisition = 0;
    const SourceTrayEntry before = Options().SourceTray[0];
    qv::ui_test::reset();
    qv::ui_test::answer_message_box(IDOK);
    qv::ui_test::answer_message_box_containing(u"Ask the printer for its installed options", IDYES);
    ASSERT_NE(Open(156), nullptr);
    Notify(UINT(PSN_SETACTIVE));
    qv::ui_test::click_item(page_, 1062);
    const SourceTrayEntry &t = Options().SourceTray[0];
    EXPECT_EQ(t.PaperSize, -1);  // not answered
    EXPECT_NE(t.PaperType, before.PaperType);
    EXPECT_EQ(t.PaperWeight, c.weight ? 2 : before.PaperWeight);
    EXPECT_EQ(t.PaperColor, c.colourAndHoles ? 1 : before.PaperColor);
    EXPECT_EQ(t.PaperPrePunched, c.colourAndHoles ? 1 : before.PaperPrePunched);
    DestroyWindow(page_);
    page_ = nullptr;
    qv::devlink::SetAuthModel(&model_);
  }
}

// The device's encryption setting outside a sheet: after a login it comes back as kind and key; a refused login
// gives nothing and leaves the record as it was. With user authentication off the login is the department's.
TEST_F(ConfigureHosted, TheEncryptionSettingComesBackOnlyAfterALogin) {
  LONG auth = -1;
  for (const DeviceOptionFeature *f = GetSettingsModel().deviceOptions; f && f->szKey[0]; ++f)
    if (std::strcmp(f->szKey, "DevUserAuthentication") == 0) auth = f->nIndex;
  ASSERT_GE(auth, 0);
  struct Case {
    const char *name;
    DWORD userAuthentication;  // DevUserAuthentication's selection: 0 off, 1 the device
    const char *device;
    BOOL result;
  } cases[] = {
      {"the user's login", 1, R"("logins": [{"user": "u"}],)", TRUE},
      {"a department login refused", 0, R"("logins": [{"user": "u"}],)", FALSE},
      {"the user's login refused", 1, R"("logins": [{}],)", FALSE},
      {"a department login", 0, R"("logins": [{}],)", TRUE},
  };
  // One device per account list, each case on sessions of its own; what a case asked is the log's part it added.
  std::unique_ptr<simdev::Device> device;
  std::string accounts;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (accounts != c.device) {
      accounts = c.device;
      device.reset();
      device = std::make_unique<simdev::Device>();
      ASSERT_TRUE(simdev::StartTrustedDevice(*device, "{" + accounts +
                                                          R"( "encryption": {"kind": "UserDefined", "passphrase": "dev-key"}})"));
    }
    const size_t logBefore = device->LogText().size();
    qv::devlink::SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
    OEMDEV &user = *GetWorkOEMDev(reinterpret_cast<SheetContext *>(&psp_));
    user.nUserType = 1;
    std::memcpy(user.szUserName, u"u", sizeof(WCHAR));
    DeviceOptionBlock options = Options();
    options.OptionCount = std::max<DWORD>(options.OptionCount, DWORD(auth + 1));
    options.Option[auth] = c.userAuthentication;
    BYTE record[64];
    std::memset(record, 0x5A, sizeof record);
    BOOL ok = 7;
    EXPECT_EQ(LAPI_GetEncryption(nullptr, printer_, "127.0.0.1", &options, &user, &ok, record), c.result);
    EXPECT_EQ(ok, c.result);
    const std::string log = device->LogText().substr(logBefore);
    EXPECT_NE(log.find(R"("op": "login")"), std::string::npos) << log;
    // A department login names no user.
    EXPECT_EQ(log.find(R"("user": "u")") != std::string::npos, c.userAuthentication == 1) << log;
    if (c.result) {
      EXPECT_STREQ(reinterpret_cast<const char *>(record), "UserDefined");
      EXPECT_STREQ(reinterpret_cast<const char *>(record + 32), "dev-key");
    } else {
      for (BYTE b : record) EXPECT_EQ(b, 0x5A);
    }
    qv::devlink::SetLinkApiLibraryPath(u"");
    EXPECT_EQ(qv::devlink::LinkApiReferenceCount(), 0);
  }
}

// With automatic acquisition a device whose key is "UserDefined" turns the key on, at activation and at Refresh;
// the key controls then show the device's state and take no input.
TEST_F(ConfigureHosted, AUserDefinedDeviceKeyTurnsTheKeyOnAndLocksItsControls) {
  simdev::Device device;
  // The account the user's stored settings name: no name, the first server.
  ASSERT_TRUE(simdev::StartTrustedDevice(device, R"({"capability": {"auth_type": "Device"}, "logins": [{"server": 1}],
    "encryption": {"kind": "UserDefined", "passphrase": "dev-key"}})"));
  qv::devlink::SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
  Options().AutoAcquisition = 1;
  Options().nEncryptionKey = 0;
  // A recorded user for the renewal login (the sheet takes the user's stored settings).
  GetWorkOEMDev(reinterpret_cast<SheetContext *>(&psp_))->nUserType = 1;
  ASSERT_TRUE(qv::auth::WriteUserType(qv::auth::LibraryPlace(printer_), 1));
  ASSERT_NE(Open(156), nullptr);
  Notify(UINT(PSN_SETACTIVE));
  EXPECT_EQ(SHORT{Options().nEncryptionKey}, 1);
  EXPECT_EQ(IsDlgButtonChecked(page_, 2187), UINT(BST_CHECKED));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, 2187)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, 2188)));
  EXPECT_EQ(qv::ui_test::item_text(page_, 2188), u"dev-key");
  EXPECT_NE(device.LogText().find("encryption"), std::string::npos) << device.LogText();
  EXPECT_TRUE(qv::ui_test::message_boxes().empty());  // the login went through
  // Refresh asks again and comes to the same: the key on, its controls the device's.
  Options().nEncryptionKey = 0;
  qv::ui_test::answer_message_box_containing(u"Ask the printer for its installed options", IDYES);
  qv::ui_test::click_item(page_, 1062);
  EXPECT_EQ(SHORT{Options().nEncryptionKey}, 1);
  EXPECT_EQ(IsDlgButtonChecked(page_, 2187), UINT(BST_CHECKED));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, 2187)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, 2188)));
  DestroyWindow(page_);
  page_ = nullptr;
  qv::devlink::SetLinkApiLibraryPath(u"");
}

}  // namespace
