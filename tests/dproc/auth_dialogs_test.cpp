// The user authentication dialogs: the password fields, the server table with the device's names, the
// Authentication / Department dialog at print time (states by model switch, device kind and user type; OK
// and Cancel; Verify against the device simulator) and User Setting and Server Setting on a sheet.
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "auth_dialogs.h"
#include "auth_state.h"
#include "auth_store.h"
#include "initialize_dialogs.h"
#include "initialize_page.h"
#include "demo_model_variant.h"
#include "control_info.h"
#include "interim_answers.h"
#include "middle_server_dialog.h"
#include "sheet_device_state.h"
#include "demo_cipher.h"
#include "demo_sheet_fixture.h"
#include "interim_record.h"
#include "printer_sheet_state.h"
#include "device_link.h"
#include "linkapi_session.h"
#include "message_texts.h"
#include "model_load.h"
#include "oemdev_access.h"
#include "page_frame.h"
#include "password_cipher.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "read_file.h"
#include "session_open.h"
#include "sheet_context.h"
#include "sheet_state.h"
#include "setting_dialog.h"
#include "sim_device.h"
#include "../settings/test_printers.h"

// Makes the cache the dialogs take as a plain pointer. Tests cast it to LinkApiCache to fill it
// and hand it back to LAPICom_Delete once the last dialog using it has closed.
extern "C" void *LAPICom_Create();
extern "C" BOOL LAPICom_Delete(void *);

namespace {

namespace fs = std::filesystem;
namespace ui = qv::ui_test;
using qv::devlink::AuthModel;
using qv::devlink::LinkApiCache;
using qv::devlink::SetAuthModel;

// Drive Z: maps the host's root, so "/tmp/a" becomes "Z:\tmp\a". Each byte is widened by itself,
// so the path has to be absolute and plain ASCII.
std::u16string WindowsPath(const fs::path &host) {
  std::u16string out = u"Z:";
  for (char c : host.string()) out += c == '/' ? u'\\' : char16_t(c);
  return out;
}

// Clears the block with memset, so that padding bytes are zero as well. Tests compare whole blocks
// with memcmp, where a stray padding byte would count as a change.
std::unique_ptr<OEMDEV> ZeroBlock() {
  auto b = std::make_unique<OEMDEV>();
  std::memset(b.get(), 0, sizeof(OEMDEV));
  return b;
}

// The fields are addressed by byte offset, as PasswordField describes them, so one set of checks
// serves each password in the block.
const BYTE *Bytes(const OEMDEV &b, size_t at) { return reinterpret_cast<const BYTE *>(&b) + at; }
SHORT Length(const OEMDEV &b, const PasswordField &f) {
  SHORT v;
  // Copied out rather than read through a cast pointer, because a byte offset gives no promise of
  // alignment.
  std::memcpy(&v, Bytes(b, f.lengthAt), sizeof v);
  return v;
}

TEST(AuthPasswords, StoredEncipheredIn1252AndRefusedOutsideIt) {
  ASSERT_NO_FATAL_FAILURE(simdev::UseDemoCipher());
  using R = PasswordStore;
  // One row per outcome of storing. A Stored row must read back as it was typed; the two refusals
  // must leave the block alone, and they differ in cause: text too long once enciphered, or a
  // character code page 1252 lacks.
  struct Case {
    const PasswordField *field;
    std::u16string typed;
    PasswordStore result;
    std::u16string shown;  // what the dialog shows again
  } cases[] = {
      {&kUserPassword, u"Secr3t", R::Stored, u"Secr3t"},
      {&kDepartmentPassword, u"p\u00e4ss\u20ac", R::Stored, u"p\u00e4ss\u20ac"},  // 1252 has both
      {&kSecurePrintPassword, u"", R::Stored, u""},
      {&kUserPassword, std::u16string(64, u'x'), R::Stored, std::u16string(64, u'x')},
      // The cipher of 80 characters needs more than the field's 81 bytes: refused, never stored as empty.
      {&kUserPassword, std::u16string(90, u'x'), R::NotEnciphered, u""},
      {&kExpenseCodePassword, u"\u30d1\u30b9", R::OutsideCodePage, u""},  // no 1252 form
      {&kUserPassword, u"a\u0109b", R::OutsideCodePage, u""},             // would become "a?b"
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    auto block = ZeroBlock();
    // The field starts full of 0x5A instead of zeros. A refusal that cleared it would then show
    // up, and so would an empty password that leaves old bytes behind.
    std::memset(reinterpret_cast<BYTE *>(block.get()) + c.field->at, 0x5A, c.field->size);
    const OEMDEV before = *block;
    EXPECT_EQ(StorePasswordText(nullptr, *block, *c.field, c.typed), c.result);
    if (c.result != R::Stored) {
      // The whole block is compared, not just the password field, so a changed length or
      // neighbouring field is caught too.
      EXPECT_EQ(std::memcmp(&before, block.get(), sizeof(OEMDEV)), 0);
      continue;
    }
    const SHORT length = Length(*block, *c.field);
    // An empty password is stored as length 0 with every byte of the field cleared. Nothing is
    // enciphered, so the checks on cipher text below do not apply to it.
    if (c.typed.empty()) {
      EXPECT_EQ(length, 0);
      for (size_t i = 0; i < c.field->size; ++i) EXPECT_EQ(Bytes(*block, c.field->at)[i], 0) << i;
      continue;
    }
    EXPECT_GT(length, 0);
    // Never the clear text in the field.
    const std::string plain(c.shown.begin(), c.shown.begin() + std::min<size_t>(c.shown.size(), 4));
    // Compares at most the first four characters, so "Secr3t" is looked for as "Secr". The minimum
    // keeps the range inside shorter passwords.
    EXPECT_NE(std::memcmp(Bytes(*block, c.field->at), plain.data(), plain.size()), 0);
    // Reading back through the cipher proves that length and bytes belong together, including the
    // characters of 1252 beyond ASCII.
    EXPECT_EQ(StoredPasswordText(nullptr, *block, *c.field), c.shown);
  }
}

TEST(AuthServerTable, DeviceNamesInAscendingOrderOnly) {
  struct Entry {
    int16_t number;
    const char *name;
  };
  // In "out of order" the device sends 4, 2, 6. Server 4 is named, 2 steps backwards, and 6 must
  // keep the model's text as well although it is above 4: naming ends at the first number out of
  // order. An empty name still counts as named by the device.
  struct Case {
    const char *what;
    std::vector<Entry> entries;
    std::vector<std::pair<int, std::u16string>> named;  // row value, device name
    std::vector<int> plain;                              // rows keeping the model's text
  } cases[] = {
      {"two named", {{2, "Main"}, {5, "\xc3\x9c" "bung"}}, {{2, u"Main"}, {5, u"\u00dcbung"}}, {1, 3, 4, 6}},
      {"nameless", {{1, ""}}, {{1, u""}}, {2}},
      {"out of order", {{4, "Four"}, {2, "Two"}, {6, "Six"}}, {{4, u"Four"}}, {2, 6}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The table is shared by the whole process, so names applied by the previous case have to go
    // before this one starts.
    ResetServerTable();
    qv::linkapi::AuthCapability cap{};
    cap.serverCount = uint16_t(c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      cap.servers[i].number = c.entries[i].number;
      // The record is zeroed and at most 31 characters are copied, which leaves a terminator after
      // a long name.
      std::strncpy(cap.servers[i].name, c.entries[i].name, 31);
    }
    // Taken after the reset, so it holds the model's own texts, against which rows the device did
    // not name are compared.
    const std::vector<ServerRow> before = ServerTable();
    ApplyDeviceServerNames(cap);
    const std::vector<ServerRow> rows = ServerTable();
    // The table keeps its 20 rows however many servers the device reports. Row value N sits at
    // index N - 1, so server 5 is rows[4].
    ASSERT_EQ(rows.size(), 20u);
    for (const auto &[value, name] : c.named) {
      EXPECT_TRUE(rows[value - 1].deviceNamed) << value;
      EXPECT_EQ(std::u16string(rows[value - 1].item.szText), name);
    }
    for (int value : c.plain) {
      EXPECT_FALSE(rows[value - 1].deviceNamed) << value;
      EXPECT_EQ(std::u16string(rows[value - 1].item.szText), std::u16string(before[value - 1].item.szText));
    }
  }
  // Leaves the shared table without device names for the tests that follow.
  ResetServerTable();
}

// The demo model's texts and templates, a model whose switches a test sets, and device options of our own.
class AuthDialogs : public ::testing::Test {
 protected:
  // Loads the texts and templates first, then builds the option lists, hands the model over, and
  // adds a printer last. An ASSERT leaves early when a step fails, so TearDown has to cope with
  // members that are still null.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(simdev::UseDemoCipher());
    LoadModelVmdFrom(WindowsPath(qvtest::driver_dir() / "QVPDRJ1D.VMD").c_str());
    dialogs_ = LoadLibraryW(WindowsPath(qvtest::driver_dir() / "QVPDRJ1S.DLL").c_str());
    images_ = LoadLibraryW(WindowsPath(qvtest::driver_dir() / "QVPDRJ1R.DLL").c_str());
    ASSERT_NE(dialogs_, nullptr);
    ASSERT_NE(images_, nullptr);
    SetDialogTemplateLibrary(dialogs_);
    SetImgResInst(images_);
    // Fills a list with one item per key and closes it with a zeroed item that marks the end. The
    // vector must not grow afterwards, because list_ keeps a pointer to its data.
    auto items = [](std::vector<OptionItem> &v, std::initializer_list<const char *> keys) {
      for (const char *k : keys) {
        OptionItem o{};
        o.head.dwSize = sizeof(OptionItem);
        std::strcpy(o.head.szKey, k);
        v.push_back(o);
      }
      v.push_back(OptionItem{});
    };
    // The position in this list is the index that Options takes: 0 is no authentication, 1 the
    // device itself, 2 a general server and 3 a middle server.
    items(user_, {"DevUserAuthentic_Dis", "DevUserAuthentic_Engin", "DevUserAuthentic_GeneralSV",
                  "DevUserAuthentic_InterSV"});
    items(account_, {"DevAccountTrack_Dis", "DevAccountTrack_Ena"});
    // Two of the three features are filled in; the third stays zeroed as the end of the list.
    // nIndex matches the places Options writes to: 0 for user authentication, 1 for account track.
    std::strcpy(list_[0].szKey, "DevUserAuthentication");
    list_[0].nIndex = 0;
    list_[0].pValues = user_.data();
    std::strcpy(list_[1].szKey, "DevAccountTrack");
    list_[1].nIndex = 1;
    list_[1].pValues = account_.data();
    // Works on a copy, so a test can turn the model's switches without touching the loaded model.
    model_ = *GetSettingsModel().info;
    UseModel();
    settingstest::AddLocalPort(u"C:\\auth.prn");
    // The driver name given here becomes the start of the caption Popup waits for.
    printer_ = settingstest::AddPrinterOn(u"Auth Printer", u"C:\\auth.prn", u"Auth Driver");
    ASSERT_NE(printer_, nullptr);
    ui::reset();
    // Turns a trouble report of the dialog scripts into a failure of the running test. The tests
    // set it again after each reset.
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
  }
  // Runs also after a SetUp that stopped halfway, hence the checks for null. The model pointer is
  // withdrawn before model_ and list_ go away with the fixture.
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    SetAuthModel(nullptr);
    ui::reset();
    FreeModelVmdData();
    if (dialogs_) FreeLibrary(dialogs_);
    if (images_) FreeLibrary(images_);
  }
  // Passes model_ and list_ by pointer together with the loaded media lists. Tests set their
  // switches first and then call this, before a dialog opens.
  void UseModel() {
    AuthModel m{&model_, list_, GetSettingsModel().mediaLists};
    SetAuthModel(&m);
  }
  // A device-option block with the user-authentication and account-track selections (indexes).
  static DeviceOptionBlock Options(LONG user, LONG account) {
    // Everything but the two selections stays zero. Options(3, 0), for example, selects a middle
    // server without account track.
    DeviceOptionBlock b{};
    b.OptionCount = 2;
    b.Option[0] = user;
    b.Option[1] = account;
    return b;
  }
  // The print-time dialog with `script`; its result.
  INT_PTR Popup(OEMDEV *block, DeviceOptionBlock *options, void *cache, const std::function<void(HWND)> &script) {
    // The dialog takes the address of a printer handle, so a local copy is passed and printer_
    // itself stays as TearDown needs it.
    HANDLE held = printer_;
    AuthPopupArgs args{block, options, &held, cache, 0};
    // The script is registered before the call, since the popup is modal and returns only after
    // the script has ended it.
    ui::on_dialog_caption(u"Auth Driver Authentication/Department Setting", script);
    return Popup_UserAuthenticDlg(&args);
  }
  BYTE StoredAuthType() {
    // Starts at 0xFF, a value no test expects, so a type that was not stored cannot pass for one.
    BYTE type = 0xFF;
    qv::auth::ReadAuthType(qv::auth::LibraryPlace(printer_), &type);
    return type;
  }
  // IsWindowVisible also asks the parent windows, so this holds only while the dialog itself is on
  // the screen. An unknown id gives a null window and therefore false.
  static bool Shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
  // Tells about the control's own enabled state only; a hidden control can still count as usable,
  // which is why the tests check Shown separately.
  static bool Usable(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

  HMODULE dialogs_ = nullptr, images_ = nullptr;
  // These own the items that list_ points into, so they live as long as the fixture.
  std::vector<OptionItem> user_, account_;
  DeviceOptionFeature list_[3] = {};
  ModelInfo model_{};
  HANDLE printer_ = nullptr;
};

TEST_F(AuthDialogs, PrintTimeStatesFollowSwitchesDeviceKindAndUserType) {
  // Each row sets the model switches, the device's option indexes and the recorded user type, then
  // names what must be usable and shown. With options (1, 1) the rows open for user type 1 and
  // close for type 0. Where the device does not check users, (0, 1), the department rows are open
  // even for type 0. The expected stored type follows the options, not the switches: "user group
  // off" still expects 3.
  struct Case {
    const char *what;
    LONG userSwitch, trackSwitch, publicSwitch;
    LONG user, account;  // option indexes
    BYTE userType;
    BYTE authType;
    bool radios, userRows, deptRows, serverButton;  // usable
    bool userShown, deptShown;
  } cases[] = {
      {"device checks, public user", 1, 1, 1, 1, 1, 0, 3, true, false, false, false, true, true},
      {"device checks, recorded user", 1, 1, 1, 1, 1, 1, 3, true, true, true, false, true, true},
      {"no authentication, account track", 1, 1, 1, 0, 1, 0, 1, false, false, true, false, true, true},
      {"server, no account track", 1, 1, 1, 2, 0, 1, 2, true, true, false, true, true, true},
      {"middle server", 1, 1, 1, 3, 0, 1, 0, true, true, false, true, true, true},
      {"user group off", 0, 1, 1, 1, 1, 1, 3, false, false, true, false, false, true},
      {"department group off", 1, 0, 1, 1, 1, 1, 3, true, true, false, false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    model_.UserAuthentication_M = c.userSwitch;
    model_.AccountTrackSetting_M = c.trackSwitch;
    model_.PublicUserAuthentication = c.publicSwitch;
    // These switches stay on in every row, so the differences between rows come from the columns
    // of the table.
    model_.AuthenticationServerSetting = 1;
    model_.AuthenticationVerify = 1;
    model_.InterimAuthenticSetting = 1;
    UseModel();
    auto block = ZeroBlock();
    block->nUserType = c.userType;
    DeviceOptionBlock options = Options(c.user, c.account);
    int opened = 0;
    const INT_PTR result = Popup(block.get(), &options, nullptr, [&](HWND d) {
      // Counts the openings: expectations inside a script that did not run would otherwise pass
      // unnoticed.
      ++opened;
      EXPECT_EQ(Usable(d, 1871), c.radios);
      EXPECT_EQ(Usable(d, 1872), c.radios);
      for (int id : {1873, 1874, 2173, 2028}) EXPECT_EQ(Usable(d, id), c.userRows) << id;
      for (int id : {1876, 1870, 2176, 2029}) EXPECT_EQ(Usable(d, id), c.deptRows) << id;
      // The server button is usable only in the two rows with a server, option index 2 or 3.
      EXPECT_EQ(Usable(d, 2174), c.serverButton);
      for (int id : {2172, 1874, 2028}) EXPECT_EQ(Shown(d, id), c.userShown) << id;
      for (int id : {2175, 1870, 2029}) EXPECT_EQ(Shown(d, id), c.deptShown) << id;
      EXPECT_FALSE(Usable(d, 2177));  // no cache: Verify waits for the device's answers
      ui::click_item(d, IDCANCEL);
    });
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(result, IDCANCEL);
    // The dialog was cancelled, yet the type is expected in the store: it is recorded from the
    // device options and does not wait for OK.
    EXPECT_EQ(StoredAuthType(), c.authType);
  }
}

// Verify waits for the cache to hold both the device's configuration and its capability, and asks only a
// device that checks users or bills departments.
TEST_F(AuthDialogs, VerifyWaitsForTheDevicesConfigurationAndCapability) {
  model_.UserAuthentication_M = model_.AccountTrackSetting_M = model_.PublicUserAuthentication = 1;
  model_.AuthenticationVerify = 1;
  UseModel();
  // The first three rows leave out one or both halves of the cache; the rest have both and vary
  // what the device checks. Account track alone is enough for the button, while a device that
  // checks neither users nor departments keeps it off even with a full cache.
  struct Case {
    const char *what;
    uint32_t configuration, capability;
    LONG user, account;  // option indexes
    bool usable;
  } cases[] = {
      {"nothing cached", 0, 0, 1, 1, false},
      {"configuration only", 1, 0, 1, 1, false},
      {"capability only", 0, 1, 1, 1, false},
      {"both", 1, 1, 1, 1, true},
      {"both, account track alone", 1, 1, 0, 1, true},
      {"both, the device checks nothing", 1, 1, 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The cache carries its own size and one flag for each kind of answer. The answers themselves
    // stay zero, as only the flags matter to these rows.
    LinkApiCache cache{};
    cache.size = sizeof cache;
    cache.configurationCached = c.configuration;
    cache.capabilityCached = c.capability;
    auto block = ZeroBlock();
    block->nUserType = 1;
    DeviceOptionBlock options = Options(c.user, c.account);
    // Starts as the opposite of what is expected, so a dialog that did not open fails the case.
    bool usable = !c.usable, shown = false;
    Popup(block.get(), &options, &cache, [&](HWND d) {
      usable = Usable(d, 2177);
      shown = Shown(d, 2177);
      ui::click_item(d, IDCANCEL);
    });
    // The button is on show in each row; waiting for the device turns it off but does not hide it.
    EXPECT_TRUE(shown);
    EXPECT_EQ(usable, c.usable);
  }
}

TEST_F(AuthDialogs, WithoutPublicUserTheUserRowsMoveUpAndTheUserIsRecorded) {
  model_.UserAuthentication_M = model_.AccountTrackSetting_M = 1;
  // With this switch off there is no choice between public and recorded user, so both radio
  // buttons disappear.
  model_.PublicUserAuthentication = 0;
  UseModel();
  auto block = ZeroBlock();
  DeviceOptionBlock options = Options(1, 1);
  Popup(block.get(), &options, nullptr, [&](HWND d) {
    EXPECT_FALSE(Shown(d, 1871));
    EXPECT_FALSE(Shown(d, 1872));
    RECT label{}, dept{};
    GetWindowRect(GetDlgItem(d, 1873), &label);
    GetWindowRect(GetDlgItem(d, 1876), &dept);
    // Without the radio buttons the first user row starts level with the first department row.
    // Both rectangles are in screen coordinates, so their tops compare directly.
    EXPECT_EQ(label.top, dept.top);
    EXPECT_TRUE(Usable(d, 1874));
    ui::click_item(d, IDOK);
  });
  // The block started at 0, the public user, and nobody clicked a radio button: OK alone records
  // the user.
  EXPECT_EQ(block->nUserType, 1);
}

TEST_F(AuthDialogs, PrintTimeOkEnciphersWhatWasTypedAndCancelKeepsTheBlock) {
  model_.UserAuthentication_M = model_.AccountTrackSetting_M = model_.PublicUserAuthentication = 1;
  UseModel();
  DeviceOptionBlock options = Options(1, 1);
  // The same edits run twice and only the closing button differs, so what changes in the block is
  // due to OK.
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    auto block = ZeroBlock();
    block->nUserType = 1;
    // Passwords lie in the block beforehand. Without them the empty edits checked below would
    // prove nothing.
    ASSERT_EQ(StorePasswordText(printer_, *block, kUserPassword, u"stored"), PasswordStore::Stored);
    ASSERT_EQ(StorePasswordText(printer_, *block, kDepartmentPassword, u"dstored"), PasswordStore::Stored);
    // Taken after the two passwords are stored, so Cancel has to bring back their cipher bytes as
    // well.
    const OEMDEV before = *block;
    std::u16string caption, userShown, deptShown;
    const fs::path png = qvtest::root() / "auth_department_popup.png";
    const INT_PTR result = Popup(block.get(), &options, nullptr, [&](HWND d) {
      caption = ui::text(d);
      // Both edits are read before anything is typed, to see what the dialog itself put there.
      userShown = ui::item_text(d, 2028);
      deptShown = ui::item_text(d, 2029);
      ui::type_item(d, 1874, u"alice");
      ui::type_item(d, 2028, u"pa\u00dfwort");
      ui::type_item(d, 1870, u"D42");
      ui::type_item(d, 2029, u"1234");
      if (ok) qv::user::write_window_png(d, png);
      ui::click_item(d, ok ? IDOK : IDCANCEL);
    });
    EXPECT_EQ(caption, u"Auth Driver Authentication/Department Setting");
    EXPECT_EQ(userShown, u"");  // typed again at print time
    EXPECT_EQ(deptShown, u"");
    if (!ok) {
      EXPECT_EQ(result, IDCANCEL);
      // Name, password and department were all typed before Cancel, so an edit written too early
      // would differ here.
      EXPECT_EQ(std::memcmp(&before, block.get(), sizeof(OEMDEV)), 0);
      continue;
    }
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(GetOEMDevWide(*block, *ParseOEMDevKey("szUserName")).value_or(u"?"), u"alice");
    EXPECT_EQ(GetOEMDevWide(*block, *ParseOEMDevKey("szDepartmentName")).value_or(u"?"), u"D42");
    // The password holds a character outside ASCII, so this also shows that the edit's text passes
    // through code page 1252 unharmed.
    EXPECT_EQ(StoredPasswordText(printer_, *block, kUserPassword), u"pa\u00dfwort");
    EXPECT_EQ(StoredPasswordText(printer_, *block, kDepartmentPassword), u"1234");
    EXPECT_NE(std::memcmp(Bytes(*block, kDepartmentPassword.at), "1234", 4), 0);
  }
}

TEST_F(AuthDialogs, APasswordOutsideTheCodePageIsRefusedAndNothingStored) {
  model_.UserAuthentication_M = model_.AccountTrackSetting_M = model_.PublicUserAuthentication = 1;
  UseModel();
  DeviceOptionBlock options = Options(1, 1);
  auto block = ZeroBlock();
  block->nUserType = 1;
  const OEMDEV before = *block;
  // The refusal opens a message box, and the script cannot go on until it is answered, so the
  // answer is arranged before the dialog opens.
  ui::answer_message_box(IDOK);
  bool stayed = false;
  const INT_PTR result = Popup(block.get(), &options, nullptr, [&](HWND d) {
    ui::type_item(d, 1874, u"bob");
    ui::type_item(d, 2028, u"\u5bc6\u7801");
    ui::click_item(d, IDOK);
    // Checked before Cancel: the refused OK must leave the dialog open and put the focus on the
    // password edit.
    stayed = IsWindow(d) && GetFocus() == GetDlgItem(d, 2028);
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(result, IDCANCEL);
  // The user name was fine by itself, but it must not be stored either: either the whole set of
  // edits is taken or none of it.
  EXPECT_EQ(std::memcmp(&before, block.get(), sizeof(OEMDEV)), 0);
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Looks only for the part that names the character set the password has to stay within.
  EXPECT_NE(boxes[0].text.find(u"Western European"), std::u16string::npos);
}

// Server Setting from the print-time dialog: the device's servers with "*", the nameless one left out; OK
// takes the chosen server and the expense code into the job's block.
TEST_F(AuthDialogs, ServerSettingListsTheDevicesServersAndEditsTheSameBlock) {
  model_.UserAuthentication_M = model_.AccountTrackSetting_M = model_.PublicUserAuthentication = 1;
  model_.AuthenticationServerSetting = model_.TreeDomainName = model_.ExpenseCode = model_.ExpenseCodePassword = 1;
  model_.InterimAuthenticSetting = 1;
  UseModel();
  // Clears names left in the shared table, so the list shows just what this cache supplies.
  ResetServerTable();
  void *cache = LAPICom_Create();
  auto *c = static_cast<LinkApiCache *>(cache);
  qv::linkapi::AuthCapability cap{};
  cap.serverCount = 3;
  cap.servers[0] = {2, "Main"};
  cap.servers[1] = {3, ""};
  cap.servers[2] = {7, "Branch"};
  // The capability is kept as raw bytes in the cache and counts only with its flag, so both are
  // set, bytes first.
  std::memcpy(c->capability, &cap, sizeof cap);
  c->capabilityCached = 1;
  DeviceOptionBlock options = Options(3, 0);  // a middle server: the rows are usable
  auto block = ZeroBlock();
  block->nUserType = 1;
  // Server 7 is the one called "Branch", so the combo must open on "*Branch".
  block->nServerSetting = 7;
  std::vector<std::u16string> listed;
  std::u16string chosen;
  bool rowsUsable = false;
  // Registered before the first dialog opens, because the inner dialog comes up from within that
  // dialog's script and runs to its end there.
  ui::on_dialog_caption(u"Authentication Server Setting", [&](HWND d) {
    HWND combo = GetDlgItem(d, 2180);
    // Walks the combo in its own order, so the listed texts also show which row was left out and
    // what moved up.
    for (int i = 0; i < int(SendMessageW(combo, CB_GETCOUNT, 0, 0)); ++i) {
      WCHAR text[64] = {};
      SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      listed.push_back(text);
    }
    // A combo without a selection reports a negative index, which must not be used to look into
    // the list.
    chosen = listed.empty() || ui::selection(combo) < 0 ? u"" : listed[size_t(ui::selection(combo))];
    rowsUsable = Usable(d, 2182) && Usable(d, 2184) && Usable(d, 2186);
    qv::user::write_window_png(d, qvtest::root() / "auth_server.png");
    // Chosen by its text. The row is second in the list, yet its server number 2 is what must
    // reach the block, not the position 1.
    ui::choose_combo_text(combo, u"*Main");
    ui::type_item(d, 2184, u"E-77");
    ui::type_item(d, 2186, u"xp");
    ui::click_item(d, IDOK);
  });
  const INT_PTR result = Popup(block.get(), &options, cache, [&](HWND d) {
    ui::type_item(d, 1874, u"carol");
    // Opens Server Setting, which has taken its OK by the time this returns. The OK that follows
    // closes the outer dialog.
    ui::click_item(d, 2174);
    ui::click_item(d, IDOK);
  });
  // Deleted only now, as both dialogs worked with it.
  LAPICom_Delete(cache);
  EXPECT_EQ(result, IDOK);
  // The table has 20 rows, and leaving out nameless server 3 makes 19. The rows behind it move up,
  // so index 2 holds "Server 4".
  ASSERT_EQ(listed.size(), 19u);
  EXPECT_EQ(listed[0], u"Server 1");
  EXPECT_EQ(listed[1], u"*Main");
  EXPECT_EQ(listed[2], u"Server 4");  // the device's nameless server 3 is left out
  EXPECT_EQ(chosen, u"*Branch");
  EXPECT_TRUE(rowsUsable);
  EXPECT_EQ(block->nServerSetting, 2);
  EXPECT_EQ(GetOEMDevWide(*block, *ParseOEMDevKey("szExpenseCode")).value_or(u"?"), u"E-77");
  EXPECT_EQ(StoredPasswordText(printer_, *block, kExpenseCodePassword), u"xp");
  EXPECT_EQ(GetOEMDevWide(*block, *ParseOEMDevKey("szUserName")).value_or(u"?"), u"carol");
  ResetServerTable();
}

// A constraint pass that changes nothing, so that what the tests find in the block comes from the
// dialogs. Each test or fixture that installs it removes it again.
int PassingPass(int, HWND, LPARAM, int, int) { return 0; }

// From a sheet: the stored passwords are shown, a change of user type tells the page, Server Setting opened
// from it edits the same working block, and Cancel gives the whole block back.
TEST_F(AuthDialogs, FromASheetCancelGivesTheWholeBlockBack) {
  model_.UserAuthentication_M = model_.AccountTrackSetting_M = model_.PublicUserAuthentication = 1;
  model_.AuthenticationServerSetting = model_.ExpenseCode = model_.InterimAuthenticSetting = 1;
  UseModel();
  SetDialogConstraintPass(&PassingPass);
  SheetContext ctx{};
  auto state = MakePrinterSheetState(printer_, &ctx);
  // Both references point into the sheet state that `state` owns, so they are good only while it
  // lives.
  OEMDEV &b = *GetWorkOEMDev(&ctx);
  DeviceOptionBlock &o = *GetSheetDeviceOptions(&ctx);
  o = Options(3, 1);  // a middle server (its expense code is usable), account track on
  b.nUserType = 1;
  b.nServerSetting = 1;
  ASSERT_EQ(StorePasswordText(printer_, b, kUserPassword, u"kept"), PasswordStore::Stored);
  // Taken after the password and settings are in place; this is what Cancel must give back byte
  // for byte.
  const OEMDEV before = b;
  std::u16string shown;
  int changes = 0;
  // An ordinary window, not shown, that takes the part of the page as the dialog's owner, so its
  // messages can be counted.
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ui::on_dialog_caption(u"Authentication Server Setting", [&](HWND d) {
    ui::type_item(d, 2184, u"X1");
    ui::click_item(d, IDOK);
  });
  ui::on_dialog(kAuthDepartmentTemplate, [&](HWND d) {
    // In contrast to print time, the sheet shows the password already stored.
    shown = ui::item_text(d, 2028);
    ui::type_item(d, 1874, u"someone");  // while the recorded user's name is open to typing
    ui::click_item(d, 1871);
    ui::run_pending();
    // Opens Server Setting over this dialog. The script above types an expense code there and
    // closes it with OK before this returns.
    ui::click_item(d, 2174);
    // Server Setting first took the edits into the block.
    EXPECT_EQ(GetOEMDevWide(b, *ParseOEMDevKey("szUserName")).value_or(u"?"), u"someone");
    EXPECT_EQ(GetOEMDevWide(b, *ParseOEMDevKey("szExpenseCode")).value_or(u"?"), u"X1");
    // The switch to the public user reached the block together with the typed name, so the inner
    // dialog worked on current values.
    EXPECT_EQ(b.nUserType, 0);
    ui::click_item(d, IDCANCEL);
  });
  // The page hears of each change through message 1128.
  static int *counter = nullptr;
  // A window procedure must be a plain function, so its lambda can capture nothing. The count is
  // reached through this static pointer instead.
  counter = &changes;
  // The unary plus turns the lambda into a function pointer. Every message still goes on to
  // DefWindowProcW, so the window behaves as usual.
  SetWindowLongPtrW(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == 1128) ++*counter;
    return DefWindowProcW(w, m, wp, lp);
  }));
  // Opens the template directly with the sheet's context as its parameter, which is how the dialog
  // knows it belongs to a sheet and not to a print job.
  const INT_PTR r = DialogBoxParamW(dialogs_, MAKEINTRESOURCEW(kAuthDepartmentTemplate), owner,
                                    &AuthDepartmentSettingDlgProc, reinterpret_cast<LPARAM>(&ctx));
  DestroyWindow(owner);
  SetDialogConstraintPass(nullptr);
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(shown, u"kept");
  EXPECT_EQ(changes, 2);  // the user type, then Server Setting's OK
  // Covers the expense code too: Cancel here also takes back what Server Setting had already
  // accepted with its own OK.
  EXPECT_EQ(std::memcmp(&before, &b, sizeof(OEMDEV)), 0);
}

TEST(InitializeChecks, AccessNumbersAndAddresses) {
  // A number is either empty or exactly four digits from 0002 on. "0001" has the right length but
  // lies below the range, while "1" and "123" are too short whatever their value.
  struct Number {
    const char *text;
    bool valid;
  } numbers[] = {{"", true}, {"0002", true}, {"9999", true}, {"0001", false}, {"1", false},
                 {"123", false}, {"abcd", false}, {"12345", false}, {"0000", false}};
  for (const Number &n : numbers) EXPECT_EQ(IsValidAccessNumber(n.text), n.valid) << n.text;
  // An address is either empty or has exactly one @ with text on both sides; "a@" and "@b" lack
  // one side and "ab" has no @.
  struct Address {
    std::u16string text;
    bool valid;
  } addresses[] = {{u"", true}, {u"a@b", true}, {u"user@example.org", true}, {u"@b", false}, {u"a@", false},
                   {u"a@@b", false}, {u"a@b@c", false}, {u"ab", false}};
  for (const Address &a : addresses) EXPECT_EQ(IsValidEmailAddress(a.text), a.valid) << std::string(a.text.begin(), a.text.end());
}

// Email Setting on a sheet: notification on needs an address, a bad address is refused, Cancel restores.
TEST_F(AuthDialogs, EmailSettingChecksTheAddressBeforeItCloses) {
  SetDialogConstraintPass(&PassingPass);
  SheetContext ctx{};
  auto state = MakePrinterSheetState(printer_, &ctx);
  OEMDEV &b = *GetWorkOEMDev(&ctx);
  // Notification is on, which is what makes the empty address of the first case an error; an empty
  // address is otherwise valid.
  b.bEmailNotify = 1;
  struct Case {
    // `button` is what the script presses first. The two refused cases press OK and still expect
    // IDCANCEL, because the dialog stays open and the script then has to cancel it.
    const char16_t *typed;
    int button;
    INT_PTR result;
    const char16_t *warning;  // null: none
    const char16_t *stored;
  } cases[] = {{u"", IDOK, IDCANCEL, u"Enter a name.\nE-mail notification needs an address.", u""},
               {u"@host", IDOK, IDCANCEL, u"Enter an e-mail address with one @ between its name and its domain.", u""},
               {u"me@host", IDCANCEL, IDCANCEL, nullptr, u""},
               {u"me@host", IDOK, IDOK, nullptr, u"me@host"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    ui::reset();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    ui::answer_message_box(IDOK);
    // Empties the field, so an address found afterwards was stored by this case.
    SetOEMDevWide(b, *ParseOEMDevKey("szEmailAddress"), u"");
    ui::on_dialog(kEmailSettingTemplate, [&](HWND d) {
      ui::type_item(d, 1880, c.typed);
      ui::click_item(d, c.button);
      // Only a refused address leaves the dialog open at this point. After the other cases the
      // window is gone and must not be touched again.
      if (c.warning) {  // the dialog stays with the focus on the address
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 1880));
        ui::click_item(d, IDCANCEL);
      }
    });
    const INT_PTR r = DialogBoxParamW(dialogs_, MAKEINTRESOURCEW(kEmailSettingTemplate), nullptr, &EmailSettingDlgProc,
                                      reinterpret_cast<LPARAM>(&ctx));
    EXPECT_EQ(r, c.result);
    const auto boxes = ui::message_boxes();
    // One box for a refused address and none otherwise. The ASSERT protects the access to the
    // first box below.
    ASSERT_EQ(boxes.size(), c.warning ? 1u : 0u);
    if (c.warning) {
      EXPECT_EQ(boxes[0].text, c.warning);
    }
    EXPECT_EQ(GetOEMDevWide(b, *ParseOEMDevKey("szEmailAddress")).value_or(u"?"), c.stored);
  }
  SetDialogConstraintPass(nullptr);
}

// Attestation Setting and Department Setting on a sheet: the typed name and password reach the block (the
// password enciphered), Public User disables the edits, Cancel gives back every byte.
TEST_F(AuthDialogs, AttestationAndDepartmentStoreWhatWasTypedAndCancelRestores) {
  SetDialogConstraintPass(&PassingPass);
  SheetContext ctx{};
  auto state = MakePrinterSheetState(printer_, &ctx);
  OEMDEV &b = *GetWorkOEMDev(&ctx);
  // The two dialogs work alike, so a row names the template, procedure, control ids and block
  // fields, and one loop drives both. Each is run with OK and with Cancel.
  struct Case {
    const char *what;
    int templateId;
    DLGPROC procedure;
    int nameId, passId;
    const char *nameKey;
    const PasswordField *field;
    const char16_t *name;
    const char16_t *password;
    int button;
    INT_PTR result;
  } cases[] = {
      {"attestation OK", kAttestationSettingTemplate, &AttestationSettingDlgProc, 1874, 2028, "szUserName",
       &kUserPassword, u"alice", u"s3cret", IDOK, IDOK},
      {"attestation Cancel", kAttestationSettingTemplate, &AttestationSettingDlgProc, 1874, 2028, "szUserName",
       &kUserPassword, u"mallory", u"other", IDCANCEL, IDCANCEL},
      {"department OK", kDepartmentSettingTemplate, &DepartmentSettingDlgProc, 1870, 2029, "szDepartmentName",
       &kDepartmentPassword, u"Sales", u"1234", IDOK, IDOK},
      {"department Cancel", kDepartmentSettingTemplate, &DepartmentSettingDlgProc, 1870, 2029, "szDepartmentName",
       &kDepartmentPassword, u"Audit", u"9", IDCANCEL, IDCANCEL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ui::reset();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    // The edits can be typed into only for a recorded user, so each row starts with type 1.
    b.nUserType = 1;
    SetOEMDevWide(b, *ParseOEMDevKey(c.nameKey), u"before");
    const OEMDEV before = b;
    // Set by the script before it types, when the edit must hold the name put into the block just
    // above.
    bool shownBefore = false;
    const fs::path png = qvtest::root() / (std::to_string(c.templateId) + ".png");
    ui::on_dialog(WORD(c.templateId), [&](HWND d) {
      shownBefore = ui::item_text(d, c.nameId) == u"before";
      ui::type_item(d, c.nameId, c.name);
      ui::type_item(d, c.passId, c.password);
      // The change is made to the block behind the dialog's back, and after the snapshot. Cancel
      // must undo this byte too, which shows that it restores the whole block and not only its own
      // fields.
      if (c.button == IDCANCEL) b.nColorMode = BYTE(b.nColorMode + 1);  // another page's change meanwhile
      qv::user::write_window_png(d, png);
      ui::click_item(d, c.button);
    });
    EXPECT_EQ(DialogBoxParamW(dialogs_, MAKEINTRESOURCEW(c.templateId), nullptr, c.procedure,
                              reinterpret_cast<LPARAM>(&ctx)),
              c.result);
    EXPECT_TRUE(shownBefore);
    if (c.result == IDCANCEL) {
      EXPECT_EQ(std::memcmp(&before, &b, sizeof b), 0);
      continue;
    }
    EXPECT_EQ(GetOEMDevWide(b, *ParseOEMDevKey(c.nameKey)).value_or(u"?"), c.name);
    // A length above 0 means something was stored; the next line shows it is the right text.
    EXPECT_GT(Length(b, *c.field), 0);
    EXPECT_EQ(StoredPasswordText(printer_, b, *c.field), c.password);
  }
  // Public User: the name and password cannot be edited.
  b.nUserType = 1;
  // Both start at the value the test rejects, so a script that does not run cannot pass.
  bool usableBefore = false, usableAfter = true;
  ui::reset();
  ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
  ui::on_dialog(kAttestationSettingTemplate, [&](HWND d) {
    usableBefore = Usable(d, 1874) && Usable(d, 2028);
    ui::click_item(d, 1871);
    // Joined with "or", unlike the check before the click: one edit left usable is enough to fail.
    usableAfter = Usable(d, 1874) || Usable(d, 2028);
    ui::click_item(d, IDOK);
  });
  EXPECT_EQ(DialogBoxParamW(dialogs_, MAKEINTRESOURCEW(kAttestationSettingTemplate), nullptr,
                            &AttestationSettingDlgProc, reinterpret_cast<LPARAM>(&ctx)),
            IDOK);
  EXPECT_TRUE(usableBefore);
  EXPECT_FALSE(usableAfter);
  // The plus widens the BYTE to an int, so a failure prints a number and not a character.
  EXPECT_EQ(+b.nUserType, 0);
  SetDialogConstraintPass(nullptr);
}

// Verify against the simulator: enabled once the cache holds the device's answers; a refused password shows
// the device's message, an accepted one says so; the dialog stays open either way.
class AuthVerify : public AuthDialogs {
 protected:
  // Adds a simulated device to the base fixture. It accepts one login, user "u" with the given
  // password, and refuses others with the named reason, which the dialog has to turn into a
  // message.
  void SetUp() override {
    AuthDialogs::SetUp();
    ASSERT_TRUE(simdev::StartTrustedDevice(device_, R"({"capability": {"auth_type": "Device"},
      "logins": [{"user": "u", "password": "R1ghtäPass"}], "login_refusal": "AuthIllegalPassword"})"));
    qv::devlink::SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
    std::u16string dd = u"Z:";
    for (char ch : (qvtest::driver_dir() / "QVPDRJ1D.DLL").string()) dd += ch == '/' ? u'\\' : char16_t(ch);
    qv::devlink::SetDeviceDataLibraryPath(dd);
  }
  // Takes the library path back before the base fixture cleans up, so that later tests do not use
  // it.
  void TearDown() override {
    qv::devlink::SetDeviceDataLibraryPath(u"");
    AuthDialogs::TearDown();
  }
  simdev::Device device_;
};

TEST_F(AuthVerify, VerifyAsksTheDeviceWithWhatWasTyped) {
  model_.UserAuthentication_M = model_.AccountTrackSetting_M = model_.PublicUserAuthentication = 1;
  model_.AuthenticationVerify = 1;
  model_.UserAuthentication = 1;
  UseModel();
  DeviceOptionBlock options = Options(1, 0);
  options.CustomAcquisition = 2;
  // Copies 20 bytes: nine characters and the terminator, ten of two bytes each.
  std::memcpy(options.IPAddress, u"127.0.0.1", 20);
  void *cache = LAPICom_Create();
  // Opening a session is what fills the cache with the device's answers. It can be closed at once,
  // because Verify looks at the cache, and both cases below share it.
  qv::devlink::LinkApiSession *s =
      qv::devlink::OpenSession(printer_, "127.0.0.1", static_cast<LinkApiCache *>(cache), qv::devlink::kUpdateModeNone);
  ASSERT_NE(s, nullptr);
  qv::devlink::LinkApiClose(s);
  // The box shows what the message table gives for the device's answer.
  struct Case {
    const char16_t *password;
    LONG status;
    const char16_t *detail;
    const char16_t *shown;
  } cases[] = {{u"Wr0ngPass", 4, u"AuthIllegalPassword", u"The password is wrong."},
               {u"R1ght\u00e4Pass", 0, nullptr, u"The login was accepted."}};
  // Starts before the first password is typed, so it holds the debug output of both attempts.
  simdev::DebugOutputRecorder debug;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.password, c.password + std::char_traits<char16_t>::length(c.password)));
    ui::reset();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    ui::answer_message_box(IDOK);
    auto block = ZeroBlock();
    block->nUserType = 1;
    bool enabled = false, stayed = false;
    Popup(block.get(), &options, cache, [&](HWND d) {
      enabled = Usable(d, 2177);
      ui::type_item(d, 1874, u"u");
      ui::type_item(d, 2028, c.password);
      ui::click_item(d, 2177);
      // Read after Verify's message box was answered and before Cancel, so it shows that neither
      // outcome closes the dialog.
      stayed = IsWindow(d);
      ui::click_item(d, IDCANCEL);
    });
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(stayed);
    const auto boxes = ui::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const WCHAR *want = GetAuthErrorMessage(c.status, c.detail);
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(boxes[0].text, std::u16string(want));
    // Compared with the table above and with the written-out text here, so a table that gives the
    // wrong words fails as well.
    EXPECT_EQ(boxes[0].text, c.shown);
    EXPECT_EQ(boxes[0].caption, u"Authentication");
  }
  LAPICom_Delete(cache);
  // The log writes the umlaut as a JSON escape, and in a raw string the backslash stays as it is,
  // so the search text is that escape and not the letter.
  EXPECT_NE(device_.LogText().find(R"("password": "R1ght\u00e4Pass")"), std::string::npos) << device_.LogText();
  // What was typed went out to the device only: no stored value and no debug line holds it.
  for (const Case &c : cases) EXPECT_EQ(simdev::WhereInTheClear(c.password, debug.Text()), "");
}

// User Setting from the Basics page's button on the demo printer's sheet.
class UserSettingSheet : public DemoPrinterSheet {};

TEST_F(UserSettingSheet, JobNameAndPasswordReachTheBlockAndHidePasswordOffEmptiesTheEdit) {
  ASSERT_NO_FATAL_FAILURE(simdev::UseDemoCipher());
  int opened = 0;
  std::u16string afterUnhide, loginUser;
  const fs::path png = qvtest::root() / "user_setting.png";
  // Opens the page named first and presses its button 1285; the script then runs in the dialog
  // with the given caption. The resulting block is read from `out`.
  auto out = OpenFromPage(u"Basic", 1285, u"User Settings", [&](HWND d) {
    loginUser = ui::item_text(d, 1088);
    // Chooses the custom job name, without which the name typed next would not be asked for.
    ui::click_item(d, 1416);
    ui::type_item(d, 1417, u"Quarterly");
    ui::set_check(GetDlgItem(d, 1418), BST_CHECKED);
    ui::type_item(d, 2027, u"1234");
    // Turning the hiding off must empty the edit, so that a password typed under cover does not
    // become readable.
    ui::set_check(GetDlgItem(d, 1418), BST_UNCHECKED);
    afterUnhide = ui::item_text(d, 2027);
    ui::type_item(d, 2027, u"98x76");  // the rule keeps digits only
    qv::user::write_window_png(d, png);
    ui::click_item(d, IDOK);
  }, nullptr, nullptr, &opened);
  EXPECT_EQ(afterUnhide, u"");
  EXPECT_FALSE(loginUser.empty());
  const OEMDEV &b = Block(out);
  EXPECT_EQ(+b.nJobNameMode, 1);
  EXPECT_EQ(GetOEMDevWide(b, *ParseOEMDevKey("szJobName")).value_or(u"?"), u"Quarterly");
  EXPECT_EQ(+b.bHidePassword, 0);
  EXPECT_GT(Length(b, kSecurePrintPassword), 0);
  // "98x76" reaches the edit as 9876, and those digits must not lie in the block as they were
  // typed.
  EXPECT_NE(std::memcmp(Bytes(b, kSecurePrintPassword.at), "9876", 4), 0);
}

TEST_F(UserSettingSheet, AnEmptyCustomNameWarnsAndKeepsTheDialog) {
  ui::answer_message_box(IDOK);
  int opened = 0;
  bool stayed = false;
  OpenFromPage(u"Basic", 1285, u"User Settings", [&](HWND d) {
    ui::click_item(d, 1416);
    ui::type_item(d, 1417, u"");
    ui::click_item(d, IDOK);
    // The refused OK keeps the dialog and moves the focus to the empty name. Both are read before
    // Cancel closes it.
    stayed = IsWindow(d) && GetFocus() == GetDlgItem(d, 1417);
    ui::click_item(d, IDCANCEL);
  }, nullptr, nullptr, &opened);
  EXPECT_TRUE(stayed);
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Enter a name.\nThe custom job name must not be empty.");
}

}  // namespace


namespace {

using qv::linkapi::InterimAnswer;
using qv::linkapi::InterimItemDefinition;
using qv::linkapi::InterimUIRecord;
using qv::linkapi::MiddleServerSettingRecord;

// The middle-server dialog at print time over control information a test stores for the printer.
class MiddleServerDialog : public AuthDialogs {
 protected:
  // Every test here starts with a device that has a middle server and account track, Options(3,
  // 1), and with message boxes answered by OK.
  void SetUp() override {
    AuthDialogs::SetUp();
    model_.InterimAuthenticSetting = 1;
    model_.AuthenticationVerify = 1;
    model_.UserAuthentication = model_.UserAuthentication_M = 1;
    UseModel();
    options_ = Options(3, 1);
    ui::answer_message_box(IDOK);
  }
  // Builds one item as the device would describe it, zeroed and then given the display and format
  // values its kind needs. Kind 1 is text, 2 a number, 3 an on/off choice, 4 a date and 6 a list;
  // tests then set what differs.
  static InterimItemDefinition Def(uint8_t kind, const char *key, const char *label, uint8_t attribute = 0) {
    InterimItemDefinition d;
    std::memset(&d, 0, sizeof d);
    d.kind = kind;
    // The key may fill its field to the last byte without a terminator, while the label below
    // keeps one byte free for it.
    std::strncpy(d.key, key, sizeof d.key);
    std::strncpy(d.label, label, sizeof d.label - 1);
    d.displayState = 1;
    d.inputAttribute = attribute;
    d.text.tail[0] = 1;
    d.number.display = 1;
    d.date.format = 1;
    return d;
  }
  static InterimItemDefinition List(const char *key, const char *label, uint8_t attribute,
                                    std::initializer_list<const char *> entries, const char *defaultKey) {
    InterimItemDefinition d = Def(6, key, label, attribute);
    std::strncpy(d.list.defaultKey, defaultKey, sizeof d.list.defaultKey);
    // Each entry uses the same string as key and text. Lengths are cut at 31 and 135 characters.
    for (const char *e : entries) {
      std::strncpy(d.list.entries[d.list.count].key, e, 31);
      std::strncpy(d.list.entries[d.list.count].text, e, 135);
      ++d.list.count;
    }
    return d;
  }
  // Puts the printer into the state after new control information arrived: the record with renewal
  // number 5, the same number as renewal flag, and fresh answers made from the record. The record
  // is kept because a test may reset the answers from it again.
  void Store(const std::vector<InterimItemDefinition> &items) {
    record_ = std::make_unique<MiddleServerSettingRecord>();
    std::memset(record_.get(), 0, sizeof(MiddleServerSettingRecord));
    std::strcpy(record_->name, "Screen");
    std::strcpy(record_->controlText, "Closing");
    record_->count = int16_t(items.size());
    for (size_t i = 0; i < items.size(); ++i) record_->items[i] = items[i];
    qv::devlink::WriteControlInfo(printer_, 5, record_.get());
    qv::devlink::WriteRenewalFlag(printer_, 5);
    ASSERT_TRUE(qv::devlink::ResetInterimAnswers(printer_, record_.get()));
  }
  // Passes no cache. The dialog returns 1 for OK and 2 for Cancel, the values of IDOK and
  // IDCANCEL.
  INT_PTR Open(OEMDEV *block, const std::function<void(HWND)> &script) {
    HANDLE held = printer_;
    AuthPopupArgs args{block, &options_, &held, nullptr, 0};
    ui::on_dialog_caption(u"Authentication", script);
    return Popup_MiddleServerAuthenticDlg(&args);
  }
  // Reads the answers kept for the job. False means nothing is stored, in which case `out` stays
  // as the caller left it.
  bool StoredTmp(InterimUIRecord &out) {
    BYTE bytes[qv::auth::kInterimRecordSize];
    if (!qv::auth::ReadInterimUITmp(qv::auth::LibraryPlace(printer_), bytes)) return false;
    std::memcpy(&out, bytes, sizeof bytes);
    return true;
  }
  // Stored values are enciphered; this gives back their text through the printer's own cipher, so
  // a test can compare it.
  std::string Open16(const uint8_t *text, size_t size, int16_t length) {
    return qv::devlink::OpenInterimValue(printer_, text, size, length);
  }
  static RECT Placed(HWND d, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(d, id), &r);
    // Maps the rectangle's two corners from the screen into the dialog, so the positions do not
    // depend on where the window opened.
    MapWindowPoints(nullptr, d, reinterpret_cast<POINT *>(&r), 2);
    return r;
  }

  DeviceOptionBlock options_{};
  std::unique_ptr<MiddleServerSettingRecord> record_;
};

TEST(InterimZones, RowsAndTheAnswerTextsOfHalfHourZones) {
  const auto &rows = InterimZoneRows();
  // From -12:00 to +13:00 in half hours makes 51 zones, and the row without a zone makes 52.
  ASSERT_EQ(rows.size(), 52u);
  EXPECT_EQ(rows[0].value, -1);
  // The value holds hours in the high word and minutes in the low word, both signed. -11:30 is
  // 0xFFF5001E: -11 and 30. Half an hour behind has hour 0, which cannot carry a sign, so the
  // minutes do: 0x0000FFE2 is 0 and -30, written "-0" and "30". A positive zone such as 0x0005001E
  // is simply 5 and 30.
  struct Case {
    const char16_t *text;
    LONG value;
    const char *hours, *minutes;
  } cases[] = {
      {u"-12:00", LONG(0xFFF40000), "-12", "0"}, {u"-11:30", LONG(0xFFF5001E), "-11", "30"},
      {u"-00:30", LONG(0x0000FFE2), "-0", "30"}, {u"+00:00", 0, "0", "0"},
      {u"+05:30", LONG(0x0005001E), "5", "30"},  {u"+13:00", LONG(0x000D0000), "13", "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.hours) + ":" + c.minutes);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const InterimZoneRow &r) { return r.text == c.text; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->value, c.value);
    std::string hours, minutes;
    InterimZoneTexts(c.value, hours, minutes);
    EXPECT_EQ(hours, c.hours);
    EXPECT_EQ(minutes, c.minutes);
    // The way back must give the same number, or a stored zone would reopen as another one.
    EXPECT_EQ(InterimZoneValue(hours, minutes), c.value);
  }
  // Filled beforehand, so the empty texts are known to have been written. The value -1 means no
  // zone, and two empty texts lead back to it.
  std::string hours = "x", minutes = "y";
  InterimZoneTexts(-1, hours, minutes);
  EXPECT_EQ(hours + minutes, "");
  EXPECT_EQ(InterimZoneValue("", ""), -1);
}

TEST_F(MiddleServerDialog, WithoutItemsOnlyTheButtonsShowInA498PixelWindow) {
  Store({});
  auto block = ZeroBlock();
  block->nUserType = 1;
  int width = 0;
  // Both start at the wrong answer, so the checks fail unless the script has run.
  bool group = true, buttons = false;
  const fs::path png = qvtest::root() / "middle_server_empty.png";
  EXPECT_EQ(Open(block.get(), [&](HWND d) {
              RECT r;
              GetWindowRect(d, &r);
              width = r.right - r.left;
              group = Shown(d, 2172);
              buttons = Shown(d, 999) && Shown(d, 2177) && Shown(d, 1069) && Shown(d, IDOK) && Shown(d, IDCANCEL);
              qv::user::write_window_png(d, png);
              ui::click_item(d, IDOK);
            }),
            1);
  // The window keeps its least width although there is no item to make room for.
  EXPECT_EQ(width, 498);
  EXPECT_FALSE(group);
  EXPECT_TRUE(buttons);
  EXPECT_EQ(+block->nUserType, 1);
}

TEST_F(MiddleServerDialog, ItemsPastSixHundredPixelsContinueInASecondColumn) {
  std::vector<InterimItemDefinition> items;
  // Ten is the most a dialog takes, and ten on/off items are too tall together for a single
  // column.
  for (int i = 0; i < 10; ++i) {
    const std::string key = "toggle" + std::to_string(i), label = "Toggle " + std::to_string(i);
    InterimItemDefinition d = Def(3, key.c_str(), label.c_str());
    std::strcpy(d.onOff.first, "Yes");
    std::strcpy(d.onOff.second, "No");
    items.push_back(d);
  }
  Store(items);
  auto block = ZeroBlock();
  block->nUserType = 1;
  std::vector<RECT> groups;
  int width = 0, height = 0;
  const fs::path png = qvtest::root() / "middle_server_columns.png";
  Open(block.get(), [&](HWND d) {
    // Group boxes have the ids from 1000 on, one for each item in the record's order.
    for (int id = 1000; id < 1010; ++id) groups.push_back(Placed(d, id));
    RECT r;
    GetWindowRect(d, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
    qv::user::write_window_png(d, png);
    ui::click_item(d, IDCANCEL);
  });
  ASSERT_EQ(groups.size(), 10u);
  EXPECT_EQ(groups[0].left, 18);
  EXPECT_EQ(groups[0].top, 57);
  // The first group further right than 18 starts the second column; those before it belong to the
  // first.
  const auto second = std::find_if(groups.begin(), groups.end(), [](const RECT &g) { return g.left > 18; });
  ASSERT_NE(second, groups.end());
  // The item that did not fit is placed whole at the top of the new column.
  EXPECT_EQ(second->top, 57);
  // The left edge moves on by a column of 480 and a gap of 20, from 18 to 518.
  EXPECT_EQ(second->left, 18 + 480 + 20);
  // Bottom edges in the first column may reach 600 but not pass it, which is what sends the next
  // item to the new column.
  for (auto g = groups.begin(); g != second; ++g) EXPECT_LE(g->bottom, 600);
  EXPECT_GT(width, 600);
  EXPECT_LT(height, 700);
}

TEST_F(MiddleServerDialog, OkChecksEachItemAndNamesTheOneToCorrect) {
  // Bounds include both ends: with 10 and 20, the values 10 and 20 pass while 9 and 21 do not.
  // Equal bounds of 0 mean no limit other than the 32-bit range.
  auto bounded = [](int32_t lower, int32_t upper, uint8_t attribute) {
    InterimItemDefinition d = Def(2, "count", "Count", attribute);
    d.number.lower = lower;
    d.number.upper = upper;
    return d;
  };
  // The class limits which characters are allowed: in these cases class 3 takes letters and digits
  // but no hyphen, and class 2 refuses an accented letter.
  auto text = [](uint8_t charClass) {
    InterimItemDefinition d = Def(1, "code", "Code", 3);
    d.text.tail[1] = charClass;
    return d;
  };
  // Without a default the date fields start empty, so a case controls exactly which of them are
  // filled.
  auto date = [](uint8_t attribute) {
    InterimItemDefinition d = Def(4, "when", "When", attribute);
    d.date.noDefault = 1;
    return d;
  };
  // Attribute 0 lets an item stay empty; the cases with 1 and 3 need an entry. A list whose
  // default key matches no entry opens on an empty row, so for entries a and b the row numbers are
  // 0 for empty, 1 for a and 2 for b.
  struct Case {
    const char *what;
    InterimItemDefinition item;
    std::function<void(HWND, int)> type;  // with the item's first input id
    bool accepted;
  } cases[] = {
      {"9 below 10", bounded(10, 20, 3), [](HWND d, int id) { ui::type_item(d, id, u"9"); }, false},
      {"21 above 20", bounded(10, 20, 3), [](HWND d, int id) { ui::type_item(d, id, u"21"); }, false},
      {"10", bounded(10, 20, 3), [](HWND d, int id) { ui::type_item(d, id, u"10"); }, true},
      {"20", bounded(10, 20, 3), [](HWND d, int id) { ui::type_item(d, id, u"20"); }, true},
      {"no bounds", bounded(0, 0, 3), [](HWND d, int id) { ui::type_item(d, id, u"-2147483648"); }, true},
      {"past 32 bits", bounded(0, 0, 3), [](HWND d, int id) { ui::type_item(d, id, u"2147483648"); }, false},
      {"empty, attribute 1", bounded(0, 0, 1), [](HWND d, int id) { SetDlgItemTextW(d, id, u""); }, false},
      {"empty, attribute 0", bounded(0, 0, 0), [](HWND d, int id) { SetDlgItemTextW(d, id, u""); }, true},
      {"hyphen in class 3", text(3), [](HWND d, int id) { ui::type_item(d, id, u"ab-c"); }, false},
      {"letters and digits", text(3), [](HWND d, int id) { ui::type_item(d, id, u"abc1"); }, true},
      {"outside printable ASCII", text(2), [](HWND d, int id) { ui::type_item(d, id, u"caf\u00e9"); }, false},
      {"required date without minute",
       date(3),
       [](HWND d, int id) {
         // Fills 3000 to 3003 and leaves the next field empty, so the date is begun but
         // incomplete.
         for (int f = 0; f < 4; ++f) ui::type_item(d, id + f, f == 0 ? u"2026" : u"1");
       },
       false},
      {"optional date left empty", date(0), [](HWND, int) {}, true},
      {"required list's empty entry", List("tray", "Tray", 3, {"a", "b"}, "none"), [](HWND, int) {}, false},
      {"required list's entry", List("tray", "Tray", 3, {"a", "b"}, "none"),
       [](HWND d, int id) { ui::choose_combo_item(GetDlgItem(d, id), 2); }, true},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Storing the item anew also resets the answers, so nothing typed in an earlier case is shown
    // again.
    Store({c.item});
    ui::reset();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    ui::answer_message_box(IDOK);
    auto block = ZeroBlock();
    block->nUserType = 1;
    bool stayed = false;
    const INT_PTR r = Open(block.get(), [&](HWND d) {
      // The input ids start at a number of their own for each kind: 1500 for text, 2000 for
      // numbers, 3000 for dates and 3500 for lists. With a single item stored, its first input has
      // exactly that id.
      const int first = c.item.kind == 2 ? 2000 : c.item.kind == 1 ? 1500 : c.item.kind == 4 ? 3000 : 3500;
      c.type(d, first);
      qv::user::write_window_png(d, qvtest::root() / ("middle_server_" + std::string(c.what) + ".png"));
      ui::click_item(d, IDOK);
      // A refused entry keeps the dialog after its warning.
      stayed = !ui::message_boxes().empty();
      // An accepted entry has already closed the dialog, so Cancel is pressed only when a warning
      // kept it open.
      if (stayed) ui::click_item(d, IDCANCEL);
    });
    const auto boxes = ui::message_boxes();
    if (c.accepted) {
      EXPECT_EQ(r, 1);
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    // Cancel ends the dialog after the refusal, hence 2 and not 1.
    EXPECT_EQ(r, 2);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.size(), 1u);
    const std::u16string label(c.item.label, c.item.label + std::strlen(c.item.label));
    // The message names the item by its label, which tells the user where to correct.
    EXPECT_EQ(boxes[0].text, u"Check this entry.\n[" + label + u"]");
  }
}

TEST_F(MiddleServerDialog, TheZoneHalfAnHourBehindIsStoredAsMinusZeroAndShownAgain) {
  InterimItemDefinition d = Def(4, "when", "When", 0);
  // This format includes the time zone, whose combo box has the id 3005.
  d.date.format = 4;
  d.date.noDefault = 1;
  Store({d});
  auto block = ZeroBlock();
  block->nUserType = 1;
  bool allShown = false;
  const fs::path png = qvtest::root() / "middle_server_date.png";
  ASSERT_EQ(Open(block.get(), [&](HWND w) {
              allShown = Shown(w, 3000) && Shown(w, 3002) && Shown(w, 3004) && Shown(w, 3005);
              // The other date fields stay empty; choosing the zone alone must be enough for OK.
              ui::choose_combo_text(GetDlgItem(w, 3005), u"-00:30");
              qv::user::write_window_png(w, png);
              ui::click_item(w, IDOK);
            }),
            1);
  EXPECT_TRUE(allShown);
  InterimUIRecord stored{};
  ASSERT_TRUE(StoredTmp(stored));
  // The answers carry the renewal number that Store wrote, and the name of the record they belong
  // to.
  EXPECT_EQ(stored.renewal, 5);
  EXPECT_EQ(std::string(stored.name), "Screen");
  const auto &z = stored.answers[0].value.date;
  EXPECT_EQ(+z.form, 4);
  // Field 4 is the zone's hours and field 5 its minutes. The hours must be kept as the text "-0":
  // as a number the minus would be lost and the zone would turn into +00:30.
  EXPECT_EQ(Open16(z.fields[4].text, 17, z.fields[4].length), "-0");
  EXPECT_EQ(Open16(z.fields[5].text, 17, z.fields[5].length), "30");
  EXPECT_NE(std::memcmp(z.fields[4].text, "-0", 2), 0);  // never in the clear
  std::u16string shown;
  // Opened a second time, the dialog has to rebuild the zone from the two stored texts.
  Open(block.get(), [&](HWND w) {
    shown = ui::item_text(w, 3005);
    ui::click_item(w, IDCANCEL);
  });
  EXPECT_EQ(shown, u"-00:30");
}

TEST_F(MiddleServerDialog, PublicUserDisablesTheItemsAndStoresWithoutChecks) {
  // Both items demand an entry and stay empty, so a recorded user would be refused here.
  Store({Def(1, "name", "Name", 3), Def(2, "count", "Count", 1)});
  auto block = ZeroBlock();
  block->nUserType = 1;
  bool disabled = false;
  EXPECT_EQ(Open(block.get(), [&](HWND d) {
              ui::set_check(GetDlgItem(d, 999), BST_CHECKED);
              // The items are disabled but still on show.
              disabled = !Usable(d, 1500) && !Usable(d, 2000) && Shown(d, 1500);
              ui::click_item(d, IDOK);
            }),
            1);
  EXPECT_TRUE(disabled);
  EXPECT_TRUE(ui::message_boxes().empty());
  // The check box writes user type 0, the public user, into the block.
  EXPECT_EQ(+block->nUserType, 0);
}

TEST_F(MiddleServerDialog, ElevenItemsWarnAndCancelWithoutADialog) {
  std::vector<InterimItemDefinition> items;
  // One item more than the dialog takes.
  for (int i = 0; i < 11; ++i) items.push_back(Def(1, ("k" + std::to_string(i)).c_str(), "Item"));
  Store(items);
  auto block = ZeroBlock();
  bool opened = false;
  // The script cancels even though it is not expected to run: if the dialog did open, the test
  // would fail instead of waiting for input.
  EXPECT_EQ(Open(block.get(), [&](HWND d) {
              opened = true;
              ui::click_item(d, IDCANCEL);
            }),
            2);
  // The warning replaces the dialog, and the caller sees the same result as for Cancel.
  EXPECT_FALSE(opened);
  ASSERT_EQ(ui::message_boxes().size(), 1u);
  EXPECT_NE(ui::message_boxes()[0].text.find(u"more than ten items"), std::u16string::npos);
}

TEST_F(MiddleServerDialog, WithoutControlInformationThePublicUserIsForcedAndCancelPutsTheTypeBack) {
  // Removes whatever the printer had, so there is no record to build the items from.
  qv::devlink::DeleteControlInfo(printer_);
  auto block = ZeroBlock();
  block->nUserType = 1;
  bool checked = false, usable = true;
  EXPECT_EQ(Open(block.get(), [&](HWND d) {
              checked = IsDlgButtonChecked(d, 999) == BST_CHECKED;
              // Besides being checked, the box is disabled, so the user cannot switch back to a
              // recorded user without items to answer.
              usable = Usable(d, 999);
              ui::click_item(d, IDCANCEL);
            }),
            2);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(usable);
  // The forced public user was only for the dialog; after Cancel the block again has the type it
  // came with.
  EXPECT_EQ(+block->nUserType, 1);
  ASSERT_EQ(ui::message_boxes().size(), 1u);
  EXPECT_EQ(ui::message_boxes()[0].text,
            u"The authentication server's items could not be read. Printing continues as the public user.");
}

TEST_F(MiddleServerDialog, VerifyLeavesTheKeptAnswersAsTheyWere) {
  Store({Def(1, "name", "Name", 0)});
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer_);
  // Verify needs the typed answers in the store while it asks the device. Afterwards the earlier
  // answers must be back, or, if there were none, nothing may remain.
  struct Case {
    const char *what;
    bool kept;
  } cases[] = {{"answers kept before", true}, {"nothing kept before", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(qv::devlink::ResetInterimAnswers(printer_, record_.get()));
    InterimUIRecord before{};
    ASSERT_TRUE(StoredTmp(before));
    auto block = ZeroBlock();
    block->nUserType = 1;
    Open(block.get(), [&](HWND d) {
      // Deleted from inside the script, after opening, so that the store is empty at the moment of
      // Verify and not filled again by the dialog's start.
      if (!c.kept) qv::auth::DeleteInterimUITmp(place);
      ui::type_item(d, 1500, u"typed");
      // Sent directly to the dialog instead of clicking the button, so the command arrives even
      // while the button is disabled, as no cache was given.
      SendMessageW(d, WM_COMMAND, MAKEWPARAM(2177, BN_CLICKED), 0);
      ui::click_item(d, IDCANCEL);
    });
    InterimUIRecord after{};
    EXPECT_EQ(StoredTmp(after), c.kept);
    if (c.kept) {
      // The whole record is compared, so "typed" must not be left in it anywhere.
      EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    }
  }
}

TEST_F(MiddleServerDialog, FromASheetTheSheetsAnswersAreEditedAndCancelGivesThemBack) {
  Store({Def(1, "name", "Name", 0)});
  SheetContext ctx{};
  auto state = MakePrinterSheetState(printer_, &ctx);
  *GetSheetDeviceOptions(&ctx) = options_;
  GetWorkOEMDev(&ctx)->nUserType = 1;
  // From a sheet the answers live in the sheet's device state, where each sheet edits its own
  // until it is closed.
  auto *answers = reinterpret_cast<InterimUIRecord *>(
      qv::devlink::DeviceStateOf(GetSheetUiState(&ctx))->interimAnswers);
  // The order matters: the first case stores "Ada", and the second types "Bob", cancels, and must
  // find "Ada" again.
  struct Case {
    const char16_t *typed;
    int button;
    INT_PTR result;
    const char *stored;  // the sheet's answer afterwards
  } cases[] = {{u"Ada", IDOK, 1, "Ada"}, {u"Bob", IDCANCEL, 2, "Ada"}};
  for (const Case &c : cases) {
    ui::on_dialog_caption(u"Authentication", [&](HWND d) {
      ui::type_item(d, 1500, c.typed);
      ui::click_item(d, c.button);
    });
    EXPECT_EQ(OpenMiddleServerFromSheet(nullptr, &ctx), c.result);
    const auto &t = answers->answers[0].value.text;
    EXPECT_EQ(Open16(t.text, sizeof t.text, t.length), c.stored);
  }
  // A device without a middle server leaves the button to the Authentication dialog.
  *GetSheetDeviceOptions(&ctx) = Options(1, 1);
  // -1 says this button is not the middle server's business, as opposed to 1 and 2 for a dialog
  // that was closed.
  EXPECT_EQ(OpenMiddleServerFromSheet(nullptr, &ctx), -1);
}

// The Initialize page in a sheet of its own (template 161 of the dialog library), on a printer sheet's state.
class InitializePage : public AuthDialogs {
 protected:
  void SetUp() override {
    AuthDialogs::SetUp();
    // An ASSERT that fails in the base SetUp only leaves that function, so it has to be asked for
    // here before its results are used.
    if (HasFatalFailure()) return;
    // The page opens its dialogs through this lookup and they run the constraint pass, so both
    // have to be set before a button is pressed.
    SetSubDialogLookup(&SettingDialogProcedure);
    SetDialogConstraintPass(&PassingPass);
    state_ = MakePrinterSheetState(printer_, &page_);
    page_.dwSize = sizeof page_;
    page_.hInstance = dialogs_;
    page_.pszTemplate = MAKEINTRESOURCEW(kInitializePageId);
    page_.pfnDlgProc = &Prc_DocInitializeProc;
  }
  // Takes both global hooks back first, so later tests do not find them set.
  void TearDown() override {
    SetDialogConstraintPass(nullptr);
    SetSubDialogLookup(nullptr);
    AuthDialogs::TearDown();
  }
  // Looks the block up at each call through the page, which is how the page's own code reaches it.
  OEMDEV &Block() { return *GetWorkOEMDev(&page_); }
  // The sheet with `script` on the page; the script ends the sheet.
  void Run(const std::function<void(HWND sheet, HWND page)> &script) {
    ui::on_dialog_class(u"#32770", [&](HWND sheet) {
      // A sheet and its pages share the dialog class, so the handler is called for both. Pages are
      // child windows and are passed over.
      if (GetWindowLongW(sheet, GWL_STYLE) & WS_CHILD) return;
      script(sheet, PropSheet_GetCurrentPageHwnd(sheet));
    });
    // A sheet with this one page and no Apply button. PropertySheetW returns only when the script
    // has closed the sheet.
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    h.pszCaption = u"Initialize";
    h.nPages = 1;
    h.ppsp = &page_;
    PropertySheetW(&h);
  }
  // Sheet and state both refer to this structure, so it is a member and outlives each Run.
  PROPSHEETPAGEW page_{};
  std::unique_ptr<SheetState> state_;
};

// Leaving the page checks the access number: four characters from 0002 to 9999 or nothing pass; anything else
// keeps the page with the range warning, the number as typed kept in the block.
TEST_F(InitializePage, TheAccessNumberIsCheckedWhenThePageIsLeft) {
  // The full text is compared, line breaks included.
  const std::u16string warning = u"The value is out of range.\r\n\r\nEnter an access number of four digits from 0002 to 9999.";
  // `kept` says whether the page refuses to be left. Even then the block must hold what was typed.
  // A null `stored` marks the case where the edit itself cuts the input.
  struct Case {
    const char16_t *typed;
    bool kept;
    const char *stored;
  } cases[] = {{u"0002", false, "0002"}, {u"9999", false, "9999"}, {u"", false, ""},       {u"0001", true, "0001"},
               {u"1", true, "1"},        {u"abcd", true, "abcd"},  {u"123456", false, nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    ui::reset();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    ui::answer_message_box(IDOK);
    // Clears the number of the case before, since the same sheet state serves all rows.
    std::memset(Block().szAccessNumber, 0, sizeof Block().szAccessNumber);
    // The edit is enabled only under department administration; without it nothing could be typed.
    Block().bDepartmentAdmin = 1;
    bool stayed = false;
    std::u16string shown;
    Run([&](HWND sheet, HWND page) {
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1875)));
      ui::type_item(page, 1875, c.typed);
      shown = ui::item_text(page, 1875);
      ui::click_item(sheet, IDOK);
      // Asks for visibility as well, because a sheet on its way out may still exist as a window.
      stayed = IsWindow(sheet) && IsWindowVisible(sheet);
      if (stayed) {
        EXPECT_EQ(GetFocus(), GetDlgItem(page, 1875));
        // Cancel ends a sheet whose OK was refused. The block still has the refused number
        // afterwards, as the check below expects.
        ui::click_item(sheet, IDCANCEL);
      }
    });
    EXPECT_EQ(stayed, c.kept);
    const auto boxes = ui::message_boxes();
    ASSERT_EQ(boxes.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(boxes[0].text, warning);
    }
    if (c.stored) {
      EXPECT_STREQ(Block().szAccessNumber, c.stored);
    } else {  // the edit takes four characters
      // "123456" is cut to "1234" while it is typed, so it passes the check and is stored without
      // a warning.
      EXPECT_EQ(shown, u"1234");
      EXPECT_STREQ(Block().szAccessNumber, "1234");
    }
  }
}

// The switches: each check box writes its field and enables its button; turning department administration
// off disables the number and its button but keeps the number. A PNG of the page.
TEST_F(InitializePage, SwitchesEnableTheirButtonsAndKeepTheirValues) {
  // A valid number is in place although its switch is off: the page must show it and carry it
  // through unchanged.
  std::strcpy(Block().szAccessNumber, "0042");
  Block().bAttestation = Block().bDepartmentAdmin = Block().bEmailNotify = 0;
  struct State {
    bool attestation, department, number, email;
  } before{}, on{}, off{};
  // Reads the four controls that depend on the three check boxes. Department administration
  // governs two of them, its button and the number edit.
  auto states = [](HWND page) {
    return State{IsWindowEnabled(GetDlgItem(page, 1867)) != 0, IsWindowEnabled(GetDlgItem(page, 1220)) != 0,
                 IsWindowEnabled(GetDlgItem(page, 1875)) != 0, IsWindowEnabled(GetDlgItem(page, 1233)) != 0};
  };
  std::u16string number;
  Run([&](HWND sheet, HWND page) {
    before = states(page);
    number = ui::item_text(page, 1875);
    // Turns all three switches on, each from 0, so every dependent control should now be enabled.
    for (int id : {1866, 1229, 1218}) ui::click_item(page, id);
    on = states(page);
    qv::user::write_window_png(sheet, qvtest::root() / "initialize_page.png");
    // A second click on the department box alone. The other two groups must not react to it.
    ui::click_item(page, 1229);
    off = states(page);
    ui::click_item(sheet, IDOK);
  });
  EXPECT_EQ(number, u"0042");
  EXPECT_FALSE(before.attestation || before.department || before.number || before.email);
  EXPECT_TRUE(on.attestation && on.department && on.number && on.email);
  EXPECT_TRUE(off.attestation && !off.department && !off.number && off.email);
  EXPECT_EQ(Block().bAttestation, 1);
  EXPECT_EQ(Block().bDepartmentAdmin, 0);
  EXPECT_EQ(Block().bEmailNotify, 1);
  // Switching administration off and on again must not cost the user the number, so it stays in
  // the block.
  EXPECT_STREQ(Block().szAccessNumber, "0042");
}

// A model without the attestation and e-mail switches shows neither group; the department group stays.
TEST_F(InitializePage, ControlsHiddenByTheModelsSwitches) {
  LoadDemoModelVariant([](std::string &source) {
    // The keys include the spacing of the model source, and each ends in the six letters "Enable",
    // which the replacement swaps for "Disable". The ASSERT stops the test if the source no longer
    // has that text.
    for (const char *key : {"UserAuthentication    Enable", "EmailNotify           Enable"}) {
      const size_t at = source.find(key);
      ASSERT_NE(at, std::string::npos) << key;
      source.replace(at + std::strlen(key) - 6, 6, "Disable");
    }
  });
  // An ASSERT inside the lambda returns from the lambda only, so the test itself has to stop here.
  if (HasFatalFailure()) return;
  std::vector<std::pair<int, bool>> shown;
  Run([&](HWND sheet, HWND page) {
    // Records each id with its visibility, so a failure prints the whole list and shows which
    // control is wrong.
    for (int id : {1866, 1867, 1229, 1220, 1875, 1218, 1233}) shown.emplace_back(id, IsWindowVisible(GetDlgItem(page, id)) != 0);
    ui::click_item(sheet, IDCANCEL);
  });
  EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{1866, false}, {1867, false}, {1229, true}, {1220, true},
                                                       {1875, true}, {1218, false}, {1233, false}}));
}

// Each button opens its dialog on the sheet's block; Cancel there gives back the block as the dialog found
// it, with what the page itself had changed before; OK keeps what was typed.
TEST_F(InitializePage, TheDialogsEditTheBlockAndCancelRestoresWhatThePageChanged) {
  // All three switches are on, because each of them enables the button of its dialog.
  Block().bAttestation = Block().bDepartmentAdmin = Block().bEmailNotify = 1;
  Block().nUserType = 0;
  OEMDEV beforeDialog{};
  int opened = 0;
  // Turns the public user into a recorded one, types a name and cancels, so two changes have to be
  // undone.
  ui::on_dialog_caption(u"Attestation Setting", [&](HWND d) {
    ++opened;
    ui::click_item(d, 1872);
    ui::type_item(d, 1874, u"bob");
    ui::click_item(d, IDCANCEL);
  });
  ui::on_dialog_caption(u"Department Setting", [&](HWND d) {
    ++opened;
    ui::type_item(d, 1870, u"sales");
    ui::click_item(d, IDOK);
  });
  ui::on_dialog_caption(u"Email Setting", [&](HWND d) {
    ++opened;
    ui::type_item(d, 1880, u"me@host");
    ui::click_item(d, IDOK);
  });
  bool cancelKept = false;
  Run([&](HWND sheet, HWND page) {
    ui::type_item(page, 1875, u"0777");  // the page's own change, before the dialog opens
    // Taken after the page's own edit. Cancel must go back to this point and not to the state in
    // which the sheet opened.
    beforeDialog = Block();
    ui::click_item(page, 1867);
    cancelKept = std::memcmp(&beforeDialog, &Block(), sizeof(OEMDEV)) == 0;
    // Both dialogs close with OK, so their values stay in the block next to the access number.
    ui::click_item(page, 1220);
    ui::click_item(page, 1233);
    ui::click_item(sheet, IDOK);
  });
  EXPECT_EQ(opened, 3);
  EXPECT_TRUE(cancelKept);
  EXPECT_STREQ(Block().szAccessNumber, "0777");
  // The cancelled dialog had switched to the recorded user; neither of the later two touches the
  // type.
  EXPECT_EQ(Block().nUserType, 0);
  EXPECT_EQ(GetOEMDevWide(Block(), *ParseOEMDevKey("szDepartmentName")).value_or(u"?"), u"sales");
  EXPECT_EQ(GetOEMDevWide(Block(), *ParseOEMDevKey("szEmailAddress")).value_or(u"?"), u"me@host");
}

// Printing on the demo printer behind a middle server: the simulator is the device, the printer names it by
// address and asks for the user at print time. The device's items are fetched as the job starts, the print-time
// dialog collects the answers, Verify sends them to the device, and they reach the job's PJL header.
class MiddleServerPrint : public DemoPrinterSheet {
 protected:
  static std::string Text(const fs::path &file) {
    return qvtest::read_file(file);
  }
  // The client beside the printer's settings library, trusting the simulator.
  void InstallClientFor(const simdev::Device &device) {
    DWORD needed = 0;
    // The first call passes no buffer and only reports the size; the second fills a buffer of that
    // size.
    GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> driver(needed);
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 2, driver.data(), needed, &needed));
    const auto ui = qv::host_path(reinterpret_cast<const DRIVER_INFO_2W *>(driver.data())->pConfigFile);
    ASSERT_TRUE(ui);
    // The client goes into the folder of the driver's configuration file, where the settings
    // library lies, and is given the simulator's port and certificate. The device must therefore
    // be running already.
    ASSERT_TRUE(simdev::InstallClient(fs::path(*ui).parent_path(), device.configurationPort(),
                                      qvtest::root() / "certs" / "cert.pem"));
  }
  // Prints one page with the printer's default settings into `file`; what reached it.
  std::string PrintAPage(const std::string &file) {
    // Asks for the size of the settings first, public and driver part together, and adds 64 bytes
    // of room.
    std::vector<BYTE> dm(size_t(DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0)) + 64);
    EXPECT_GT(DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(dm.data()), nullptr,
                                  DM_OUT_BUFFER), 0);
    const fs::path out = qvtest::root() / file;
    // The output file is given to the job as a Windows path, while the test reads it through the
    // host path.
    const std::u16string output = qv::windows_path(out.string());
    HDC dc = CreateDCW(u"WINSPOOL", name_.c_str(), nullptr, &reinterpret_cast<DriverDevMode *>(dm.data())->dm);
    EXPECT_NE(dc, nullptr);
    if (!dc) return {};
    DOCINFOW doc{sizeof(DOCINFOW), u"Interim", output.c_str(), nullptr, 0};
    // The job is expected to start in every case, also when the device later refuses the user. A
    // refusal shows in the output file instead.
    EXPECT_GT(StartDocW(dc, &doc), 0);
    StartPage(dc);
    TextOutW(dc, 300, 300, u"Page", 4);
    EndPage(dc);
    EndDoc(dc);
    DeleteDC(dc);
    // A missing file counts as an empty job, so a stopped job and one that wrote nothing look the
    // same to the caller.
    return fs::exists(out) ? Text(out) : std::string();
  }
  // The printer's device by its address, checked at print time; `interim`: a middle server asks for answers.
  void VerifyAtPrintTime(bool interim, bool prompt, const std::function<void(OEMDEV &)> &user) {
    ASSERT_NO_FATAL_FAILURE(ChangePrinterDefaults([&](OEMDEV &block, DeviceOptionBlock &o) {
      // A recorded user; `user` may then change the block before the defaults are written.
      block.nUserType = 1;
      user(block);
      o.AutoAcquisition = 0;
      o.CustomAcquisition = 2;
      std::memset(o.IPAddress, 0, sizeof o.IPAddress);
      // Copies nine characters without the terminator, which the cleared field supplies.
      std::memcpy(o.IPAddress, u"127.0.0.1", 9 * sizeof(WCHAR));
      // On this printer the authentication option has place 2, unlike in the lists of AuthDialogs,
      // where it is 0. The index means the same in both.
      o.Option[2] = interim ? 3 : 1;  // DevUserAuthentication: DevUserAuthentic_InterSV or _Engin
      o.nDeviceWord962 = 1;  // verify
      o.nDeviceWord964 = prompt ? 1 : 0;  // ask at print time
    }));
  }
};

TEST_F(MiddleServerPrint, TheAnswersTypedAtPrintTimeReachTheDeviceAndTheJobHeader) {
  ASSERT_NO_FATAL_FAILURE(simdev::UseDemoCipher());
  auto record = std::make_unique<MiddleServerSettingRecord>();
  std::memset(record.get(), 0, sizeof(MiddleServerSettingRecord));
  std::strcpy(record->name, "Screen-9");
  std::strcpy(record->controlText, "Closing");
  record->count = 2;
  // A text item that needs an answer; in the dialog it is edit 1500.
  InterimItemDefinition &project = record->items[0];
  project.kind = 1;
  std::strcpy(project.key, "project");
  std::strcpy(project.label, "Project");
  project.displayState = 1;
  project.inputAttribute = 1;
  project.text.tail[0] = 1;
  // A number item with 3 as its default, edit 2000. The test reads the default from the dialog and
  // then types 12 over it.
  InterimItemDefinition &copies = record->items[1];
  copies.kind = 2;
  std::strcpy(copies.key, "sheets");
  std::strcpy(copies.label, "Sheets");
  copies.displayState = 1;
  copies.number.display = 1;
  copies.number.value = 3;
  // The record travels as its raw bytes, which the simulator hands out in Base64 as the device's
  // middle server answer.
  const std::string payload(reinterpret_cast<const char *>(record.get()), sizeof *record);
  simdev::Device device;
  // The device accepts exactly one login: this screen name and closing text with "Apollo" and
  // "12". A wrong or missing answer would be refused and the job would not print.
  ASSERT_TRUE(simdev::StartTrustedDevice(device, R"({"capability": {"auth_type": "MiddleServer", "control_id": 9}, )"
                                                 R"("interim_logins": [{"name": "Screen-9", "closing": "Closing", )"
                                                 R"("items": [{"name": "project", "values": ["Apollo"]}, )"
                                                 R"({"name": "sheets", "values": ["12"]}]}], )"
                                                 R"("answers": {"middleserver": ")" + simdev::Base64(payload) + "\"}}"));
  ASSERT_NO_FATAL_FAILURE(InstallClientFor(device));
  // The device by its address, a middle server, verified and asked for at print time.
  ASSERT_NO_FATAL_FAILURE(VerifyAtPrintTime(true, true, [](OEMDEV &) {}));

  ui::answer_message_box(IDOK);
  int asked = 0;
  std::u16string sheetsShown;
  ui::on_dialog_caption(u"Authentication", [&](HWND d) {
    ++asked;
    // Shows that the items came from the device and not from an earlier store: its default 3 is in
    // the edit.
    sheetsShown = ui::item_text(d, 2000);  // the item's default
    // New control information made the user public once; the user says who they are again.
    ui::set_check(GetDlgItem(d, 999), BST_UNCHECKED);
    ui::type_item(d, 1500, u"Apollo");
    ui::type_item(d, 2000, u"12");
    ui::click_item(d, IDOK);
  });
  const std::string job = PrintAPage("middle_server_job.prn");
  // The dialog must come up once for the job, not again for the page.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(sheetsShown, u"3");
  // Verify logged in with the answers.
  const std::string log = device.LogText();
  EXPECT_NE(log.find("Apollo"), std::string::npos) << "log: " << log;
  // The header carries them as the command file says, the screen id last.
  const size_t count = job.find("@PJL SET INPUTCOUNT=2\r\n");
  const size_t first = job.find("@PJL SET INPUTID=\"project\"\r\n@PJL SET INPUTTYPE=STRING\r\n@PJL SET INPUTSTRING=\"Apollo\"\r\n");
  const size_t second = job.find("@PJL SET INPUTID=\"sheets\"\r\n@PJL SET INPUTTYPE=NUMERIC\r\n@PJL SET INPUTNUMBER=12\r\n");
  const size_t screen = job.find("@PJL SET INTERIMSCREEN=\"Closing\"\r\n");
  EXPECT_NE(count, std::string::npos) << job.substr(0, 4000);
  // find gives the largest value when a text is missing, so each order check stands beside a check
  // that the text was found.
  EXPECT_LT(count, first);
  EXPECT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_NE(second, std::string::npos);
  EXPECT_LT(second, screen);
  EXPECT_NE(screen, std::string::npos);
}

// A job is sent only after the device accepted the print-time check: a user or answers it refused, and
// answers that could not be read, stop it with a message. The accepted rows show the same setup prints.
TEST_F(MiddleServerPrint, AJobIsSentOnlyAfterTheDeviceAcceptedTheLogin) {
  ASSERT_NO_FATAL_FAILURE(simdev::UseDemoCipher());
  // kMissing and kShort describe a record that cannot be used, kWrong and kRight one that is whole
  // but differs in its content.
  enum class Answers { kNone, kMissing, kShort, kWrong, kRight };
  struct Case {
    const char *name;
    const char16_t *user;
    Answers answers;  // the middle server's stored answers; kNone: the device checks the user itself
    bool sent;
  } cases[] = {
      {"record accepted", u"u", Answers::kNone, true},
      {"record refused", u"nobody", Answers::kNone, false},
      {"answers missing", u"u", Answers::kMissing, false},
      {"answers short", u"u", Answers::kShort, false},
      {"answers wrong", u"u", Answers::kWrong, false},
      {"answers accepted", u"u", Answers::kRight, true},
  };
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer_);
  // One device per kind; what a case asked is the part of its log the case added.
  std::unique_ptr<simdev::Device> device;
  bool deviceIsMiddle = false;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const bool interim = c.answers != Answers::kNone;
    // A new device is started only when the kind changes. The rows are ordered by kind, so two
    // devices serve all six.
    if (!device || deviceIsMiddle != interim) {
      deviceIsMiddle = interim;
      // The old device ends before the new one starts.
      device.reset();
      device = std::make_unique<simdev::Device>();
      // The login list answers the "record" rows and the interim list the "answers" rows. User "u"
      // is accepted on server 1, which is why the block below sets server 1.
      ASSERT_TRUE(simdev::StartTrustedDevice(*device, std::string(R"({"capability": {"auth_type": ")") +
                                                          (interim ? "MiddleServer" : "Device") + R"("},
          "logins": [{"user": "u", "server": 1}],
          "interim_logins": [{"name": "CtlInfo", "closing": "Thanks", "items": [{"name": "Project", "values": ["Apollo"]}]}],
          "encryption": {"kind": "UserDefined", "passphrase": "DeviceKey123"}})"));
      ASSERT_NO_FATAL_FAILURE(InstallClientFor(*device));
    }
    const size_t logBefore = device->LogText().size();
    // The job's user comes from the user's store.
    ASSERT_NO_FATAL_FAILURE(VerifyAtPrintTime(interim, false, [&](OEMDEV &block) {
      // Clearing first removes the rest of a longer name: "nobody" comes before "u" in the table.
      std::memset(block.szUserName, 0, sizeof block.szUserName);
      std::memcpy(block.szUserName, c.user, std::char_traits<char16_t>::length(c.user) * sizeof(WCHAR));
      block.nServerSetting = 1;
      // The print takes the user from this store, so the name in the printer's defaults alone
      // would not be enough.
      EXPECT_TRUE(qv::auth::SaveAuthSettings(place, &block));
    }));
    // The authentication type the device last reported, with no new control information since: the
    // recorded user stays recorded.
    ASSERT_TRUE(qv::auth::WriteAuthType(place, interim ? 4 : 1));
    ASSERT_TRUE(qv::auth::WriteUpdateCount(place, 3));
    // Equal counts say nothing new has arrived. A difference would make the user public, and the
    // login under test would not take place.
    ASSERT_TRUE(qv::auth::WriteLastUpdateCount(place, 3));
    // Whole answers as the user's (a print copies them over); a short record where the print reads them.
    const std::vector<BYTE> record =
        simdev::InterimRecord("CtlInfo", "Thanks", {{"Project", 1, c.answers == Answers::kWrong ? "Gemini" : "Apollo"}});
    // Whole records go where the user's answers are kept, the others straight to the place the
    // print reads.
    const bool whole = c.answers == Answers::kWrong || c.answers == Answers::kRight;
    // The last argument is the number of bytes stored: all of them, one less for kShort, or 0 for
    // kMissing.
    ASSERT_NO_FATAL_FAILURE(simdev::StoreInterimAnswers(
        place, whole ? u"InterimUI" : u"InterimUITmp", record,
        whole ? record.size() : c.answers == Answers::kShort ? record.size() - 1 : 0));
    ui::reset();
    ui::answer_message_box(IDOK);
    // Each case prints into a file of its own, so an earlier job cannot be mistaken for this one.
    const std::string job = PrintAPage(std::string("login_") + c.name + ".prn");
    const std::string asked = device->LogText().substr(logBefore);
    EXPECT_EQ(!job.empty(), c.sent) << asked;
    // A refused job is explained by exactly one message, and an accepted one prints without any.
    EXPECT_EQ(ui::message_boxes().size(), c.sent ? 0u : 1u);
    if (!c.sent) {
      // After a refusal the device must not even be asked for its encryption settings: the login
      // is settled before that step.
      EXPECT_EQ(asked.find(R"("op": "encryption")"), std::string::npos) << asked;
    }
  }
}

// The Basics page's Authentication/Department button has a place of its own: shown with a size, and no other
// shown control of the page lies over it.
class BasicsAuthenticationButton : public DemoPrinterSheet {};

TEST_F(BasicsAuthenticationButton, IsShownWithASizeAndOverlapsNothing) {
  RECT button{};
  std::vector<int> overlapping;
  bool shown = false;
  ui::on_dialog_class(u"#32770", [&](HWND sheet) {
    // Other dialogs share the class, so the handler first makes sure it has the property sheet.
    if (!IsSheet(sheet)) return;
    HWND page = ShowTab(sheet, u"Basic");
    HWND b = GetDlgItem(page, 2170);
    shown = b && IsWindowVisible(b);
    // Screen coordinates, as for each control below, so the rectangles can be intersected as they
    // are.
    GetWindowRect(b, &button);
    // Goes through the page's direct children, which include the button itself; it is skipped
    // below along with hidden and empty controls.
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r{}, both{};
      GetWindowRect(c, &r);
      const int id = GetDlgCtrlID(c);
      if (c == b || !IsWindowVisible(c) || IsRectEmpty(&r)) continue;
      // A closed combo box covers only its field; the rest of its rectangle is where its list drops.
      WCHAR kind[16] = {};
      GetClassNameW(c, kind, 16);
      // With -1 the message returns the height of the closed field, and 6 pixels are added around
      // it. The full rectangle would report an overlap with whatever lies under the list.
      if (std::u16string(kind) == u"ComboBox") r.bottom = r.top + LONG(SendMessageW(c, CB_GETITEMHEIGHT, WPARAM(-1), 0)) + 6;
      // Controls that merely touch give an empty intersection and are not counted.
      if (IntersectRect(&both, &r, &button)) overlapping.push_back(id);
    }
    ui::click_item(sheet, IDCANCEL);
  });
  // Opens the sheet, so the handler above has to be in place by now.
  Prompt();
  EXPECT_TRUE(shown);
  EXPECT_GT(button.right - button.left, 0);
  EXPECT_GT(button.bottom - button.top, 0);
  // Comparing the list instead of its size makes a failure print the ids of the controls in the
  // way.
  EXPECT_EQ(overlapping, std::vector<int>{});
}

}  // namespace
