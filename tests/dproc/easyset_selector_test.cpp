// The Easy Set strip on a window with combo 1132 and buttons 1133/1134 over a real printer: the save limits for
// administrators (50 in all) and users (20 private), "Untitled" after a change, the restricted connection, the
// icon availability rules, and the order and lists saved by the first page that applies. The plug-in host's own
// items follow an applied Easy Set.
#include <gtest/gtest.h>

#include <cstring>

#include "auth_store.h"
#include "context_fixture.h"
#include "demo_cipher.h"
#include "device_link.h"
#include "linkapi_session.h"
#include "sheet_device_state.h"
#include "sheet_link.h"
#include "sim_device.h"
#include "easyset_selector.h"
#include "easyset_support.h"
#include "easyset_test_support.h"
#include "easyset_host_items.h"
#include "page_availability.h"
#include "qv/platform.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "model_load.h"
#include "qv/paths.h"

extern "C" void *LAPICom_Create();
extern "C" BOOL LAPICom_Delete(void *);

namespace easyset_selector_test {

constexpr const char16_t *kPrinter = u"Easy Strip";

class EasySetStrip : public testing::Test {
 protected:
  void SetUp() override {
    InstallEasySetPrinter(kPrinter, &printer_);
    if (HasFatalFailure()) return;
    // Start without presets or stored entries.
    WriteEasySetPrinterChunks(printer_, nullptr, 0);
    sheet_.state->printer = printer_;
    page_ = MakeEasySetStripWindow();
  }
  void TearDown() override {
    auto s = qv::platform::settings();
    s.is_admin = true;
    qv::platform::save_settings(s);
    EasySetCombo_OnDestroy(&sheet_.ctx);
    if (page_) DestroyWindow(page_);
    if (printer_) ClosePrinter(printer_);
  }
  void Open() {
    EasySetCombo_OnInit(page_, &sheet_.ctx);
    FillEasySetCombo(page_, &sheet_.ctx);
    SelectEasySetInCombo(page_, &sheet_.ctx);
    UpdateEasySetButtons(page_, &sheet_.ctx);
  }
  // A list of `shared` stored shared and `own` private entries.
  void Store(int shared, int own) {
    EasySetList list;
    OEMDEV block = GetOEMDevTemplate();
    for (int i = 0; i < shared + own; ++i) {
      std::u16string name = u"E" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                            std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
      AppendEasySetEntry(&list, BuildEasySetEntry(name.c_str(), u"", DefaultRestoreFlags(), 0, 0, 0, printer_, kPrinter,
                                                  &block, nullptr),
                         i >= shared);
    }
    ASSERT_TRUE(SaveSharedEasySets(&list, printer_));
    ASSERT_TRUE(SavePrivateEasySets(&list, kPrinter, u"QV RXT410"));
    FreeEasySetList(&list);
  }
  OEMDEV &Work() { return *GetWorkOEMDev(&sheet_.ctx); }
  bool SaveEnabled() { return IsWindowEnabled(GetDlgItem(page_, kEasySetSaveButton)); }
  std::u16string Shown() { return qv::ui_test::text(GetDlgItem(page_, kEasySetCombo)); }

  HANDLE printer_ = nullptr;
  SheetStateHolder sheet_;
  HWND page_ = nullptr;
};

TEST_F(EasySetStrip, TheSaveLimits) {
  struct Case {
    bool admin;
    int shared, own;
    bool save;
  };
  // With "Default" the list holds shared + own + 1.
  const Case cases[] = {{true, 29, 19, true}, {true, 29, 20, false}, {false, 29, 19, true},
                        {false, 0, 20, false}, {false, 29, 0, true}};
  for (const Case &c : cases) {
    EasySetCombo_OnDestroy(&sheet_.ctx);
    auto s = qv::platform::settings();
    s.is_admin = true;
    qv::platform::save_settings(s);
    Store(c.shared, c.own);
    s.is_admin = c.admin;
    qv::platform::save_settings(s);
    Work().nEasySetState = kEasySetUntitled;
    Open();
    EXPECT_EQ(Shown(), u"Untitled") << c.admin << " " << c.shared << " " << c.own;
    EXPECT_EQ(SaveEnabled(), c.save) << c.admin << " " << c.shared << " " << c.own;
  }
}

TEST_F(EasySetStrip, AChangeMakesTheStripUntitledAndAChoiceAppliesTheEntry) {
  Store(1, 0);
  Work() = PrinterDefaultBlock(printer_);
  Work().nEasySetState = kEasySetDefault;
  Open();
  // The template settings are what "Default" gives here, so it stays current and Save is off.
  EXPECT_EQ(Shown(), u"Default");
  EXPECT_FALSE(SaveEnabled());
  MarkEasySetUntitled(page_, &sheet_.ctx);
  EXPECT_EQ(Shown(), u"Untitled");
  EXPECT_EQ(Work().nEasySetState, kEasySetUntitled);
  EXPECT_TRUE(SaveEnabled());
  HWND combo = GetDlgItem(page_, kEasySetCombo);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  EasySetCombo_OnSelect(page_, &sheet_.ctx);
  EXPECT_EQ(Work().nEasySetState, kEasySetShared);
  WCHAR name[32];
  std::memcpy(name, Work().szEasySetName, sizeof name);
  EXPECT_EQ(std::u16string(name), u"EAa");
}

TEST_F(EasySetStrip, TheFirstPageToApplySavesTheOrder) {
  Store(1, 1);
  Open();
  EasySetSheet *sheet = GetEasySetSheet(&sheet_.ctx, false);
  ASSERT_NE(sheet, nullptr);
  ASSERT_NE(sheet->list, nullptr);
  // Reversed, then applied by a page that is not the first to apply: nothing written.
  EasySetEntry *first = sheet->list->head;
  UnlinkEasySetEntry(sheet->list, first);
  AppendEasySetEntry(sheet->list, first, first->isPrivate);
  sheet->savingPage = reinterpret_cast<HWND>(0x1234);
  EasySetCombo_OnApply(page_, &sheet_.ctx);
  EasySetOrderTable order;
  LoadEasySetOrder(kPrinter, u"QV RXT410", &order);
  EXPECT_EQ(order.count, 0);
  sheet->savingPage = nullptr;
  EasySetCombo_OnApply(page_, &sheet_.ctx);
  ASSERT_TRUE(LoadEasySetOrder(kPrinter, u"QV RXT410", &order));
  ASSERT_EQ(order.count, 3);
  EXPECT_EQ(EasySetOrderRowText(order.rows[2]), u"0,Default");
}

// Choosing an Easy Set that prints headers and footers fetches the device's list, through the strip, on a sheet
// whose start found the printer's network device (the simulator); a sheet without it asks nothing.
TEST_F(EasySetStrip, AChoiceFetchesTheDevicesHeaderFooterListWhenTheSheetFoundItsDevice) {
  ASSERT_NO_FATAL_FAILURE(simdev::UseDemoCipher());
  std::string list(qv::linkapi::kHeaderFooterListSize, '\0');
  list[0] = 1;  // one setting
  std::memcpy(list.data() + 4, "On", 2);
  std::memcpy(list.data() + 4 + 34, "Morning", 7);
  simdev::Device device;
  // The account of the user the sheet logs in as ("u" on the first server, no password).
  ASSERT_TRUE(simdev::StartTrustedDevice(device, R"({"logins": [{"user": "u", "server": 1}], "answers": {"permanent": ")" +
                                                     simdev::Base64(list) + R"("}})"));
  qv::devlink::SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
  std::u16string deviceData = u"Z:";
  for (char c : (qvtest::driver_dir() / "QVPDRJ1D.DLL").string()) deviceData += c == '/' ? u'\\' : char16_t(c);
  qv::devlink::SetDeviceDataLibraryPath(deviceData);
  struct Restore {
    ~Restore() {
      qv::devlink::SetLinkApiLibraryPath(u"");
      qv::devlink::SetDeviceDataLibraryPath(u"");
    }
  } restore;

  // The device's lists are asked for as a known user.
  OEMDEV headers = PrinterDefaultBlock(printer_);
  headers.bHeadFooter = 1;
  headers.nUserType = 1;
  std::memcpy(headers.szUserName, u"u", 2 * sizeof(WCHAR));
  EasySetList stored;
  AppendEasySetEntry(&stored, BuildEasySetEntry(u"Headers", u"", DefaultRestoreFlags(), 0, 0, 0, printer_, kPrinter,
                                                &headers, nullptr),
                     0);
  ASSERT_TRUE(SaveSharedEasySets(&stored, printer_));
  FreeEasySetList(&stored);
  // The sheet takes its user from the user's store, not from the DEVMODE it was given.
  ASSERT_TRUE(qv::auth::SaveAuthSettings(qv::auth::LibraryPlace(printer_), &headers));

  for (const bool found : {true, false}) {
    SCOPED_TRACE(found ? "the start found the device" : "no device found");
    EasySetCombo_OnDestroy(&sheet_.ctx);
    SheetUiState *ui = GetSheetUiState(&sheet_.ctx);
    std::memset(qv::devlink::DeviceStateOf(ui), 0, sizeof(qv::devlink::SheetDeviceState));
    std::vector<BYTE> headerFooter(qv::linkapi::kHeaderFooterListSize, 0x55), overlays(qv::linkapi::kOverlayListSize);
    ui->headerFooterList = headerFooter.data();
    ui->headerFooterListSize = static_cast<DWORD>(headerFooter.size());
    ui->overlayList = overlays.data();
    ui->overlayListSize = static_cast<DWORD>(overlays.size());
    // The packed device state's flag, by value.
    auto listValid = [ui] { return LONG{qv::devlink::DeviceStateOf(ui)->headerFooterListValid}; };
    void *cache = LAPICom_Create();
    ui->linkApiCache = cache;
    DeviceOptionBlock &options = sheet_.state->workingRecord.settings.Options;
    options.CustomAcquisition = 2;
    std::memset(options.IPAddress, 0, sizeof options.IPAddress);
    std::memcpy(options.IPAddress, u"127.0.0.1", 9 * sizeof(WCHAR));
    Work() = PrinterDefaultBlock(printer_);
    Work().bHeadFooter = 0;
    Work().nEasySetState = kEasySetUntitled;
    if (found) {
      // Without headers and footers the start fetches no list.
      ASSERT_EQ(Bidi_DocumentPropertySheets_Init(printer_, kPrinter, cache, &options, ui, &Work()), 0);
      ASSERT_EQ(listValid(), 0);
    }
    const size_t asked = device.Log().size();
    Open();
    HWND combo = GetDlgItem(page_, kEasySetCombo);
    const EasySetSheet *sheet = GetEasySetSheet(&sheet_.ctx, false);
    ASSERT_NE(sheet, nullptr);
    const EasySetEntry *wanted = FindEasySetEntry(sheet->list, u"Headers", 0);
    ASSERT_NE(wanted, nullptr);
    LRESULT at = -1;
    for (LRESULT i = 0; i < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++i)
      if (SendMessageW(combo, CB_GETITEMDATA, i, 0) == reinterpret_cast<LRESULT>(wanted)) at = i;
    ASSERT_GE(at, 0);
    SendMessageW(combo, CB_SETCURSEL, at, 0);
    EasySetCombo_OnSelect(page_, &sheet_.ctx);
    EXPECT_EQ(Work().bHeadFooter, 1);
    EXPECT_EQ(listValid(), found ? 1 : 0) << device.LogText();
    std::string fetched;
    const std::vector<std::string> log = device.Log();
    for (size_t i = asked; i < log.size(); ++i)
      if (log[i].find(R"("op": "permanent")") != std::string::npos) fetched = log[i];
    EXPECT_EQ(!fetched.empty(), found);
    if (found) {
      EXPECT_EQ(headerFooter[0], 1);
      EXPECT_EQ(std::string(reinterpret_cast<const char *>(headerFooter.data()) + 4 + 34), "Morning");
    } else {
      EXPECT_EQ(headerFooter[0], 0x55);
    }
    EasySetCombo_OnDestroy(&sheet_.ctx);
    ui->headerFooterList = ui->overlayList = nullptr;
    ui->linkApiCache = nullptr;
    LAPICom_Delete(cache);
  }
}

TEST(EasySetIcons, AvailabilityAndComboIndexes) {
  EXPECT_FALSE(IsEasySetIconAvailable(40, false, true));
  EXPECT_TRUE(IsEasySetIconAvailable(40, true, false));
  EXPECT_FALSE(IsEasySetIconAvailable(4, true, false));
  EXPECT_TRUE(IsEasySetIconAvailable(56, false, false));
  EXPECT_TRUE(IsEasySetIconAvailable(2, false, false));
  // Without staple and punch, 0-2 and 8-31 come before 56: 27 icons.
  EXPECT_EQ(GetEasySetIconComboIndex(56, 60, false, false), 27);
  EXPECT_EQ(GetEasySetIconComboIndex(56, 60, true, true), 56);
  EXPECT_EQ(GetEasySetIconComboIndex(40, 60, false, false), 59);
  EXPECT_EQ(GetEasySetIconComboIndex(70, 60, true, true), 59);
  EXPECT_EQ(GetEasySetIconComboIndex(1, 0, true, true), -1);
  EXPECT_TRUE(MaySaveAnotherEasySet(true, 49, 20));
  EXPECT_FALSE(MaySaveAnotherEasySet(true, 50, 0));
  EXPECT_TRUE(MaySaveAnotherEasySet(false, 50, 19));
  EXPECT_FALSE(MaySaveAnotherEasySet(false, 21, 20));
}


// The demo model's rows by value, as the host items name them.
std::u16string RowTextOf(const void *list, LONG value) {
  std::u16string text;
  ForEachOptionHead(list, [&](const OptionItemHead &head, const BYTE *row) {
    if (!text.empty() || head.nValue != value) return;
    const WCHAR *t = reinterpret_cast<const WCHAR *>(row + sizeof head);
    text.assign(t, std::char_traits<char16_t>::length(t));
  });
  return text;
}
LONG SecondRowValue(const void *list) {
  LONG value = -1;
  int n = 0;
  ForEachOptionHead(list, [&](const OptionItemHead &head, const BYTE *) {
    if (n++ == 1) value = head.nValue;
  });
  return value;
}

constexpr ULONG_PTR kPortraitId = 64753, kLandscapeId = 64754;

// A text-valued host item: one option per text, and the index of the text wanted.
struct TextItem {
  std::vector<std::u16string> texts;
  std::vector<OPTPARAM> options;
  OPTTYPE type{};
  explicit TextItem(std::vector<std::u16string> t) : texts(std::move(t)), options(texts.size()) {
    for (size_t i = 0; i < texts.size(); ++i) options[i].pData = reinterpret_cast<LPWSTR>(texts[i].data());
    type.Count = WORD(options.size());
    type.pOptParam = options.data();
  }
};
struct NumberItem {
  std::vector<OPTPARAM> options;
  OPTTYPE type{};
  explicit NumberItem(std::initializer_list<ULONG_PTR> values) : options(values.size()) {
    size_t i = 0;
    for (ULONG_PTR v : values) options[i++].pData = reinterpret_cast<LPWSTR>(v);
    type.Count = WORD(options.size());
    type.pOptParam = options.data();
  }
};

// After an Easy Set the plug-in host's common items are set from the block: paper, media and tray by the names
// of their rows, orientation and N-up by their strings, copies with collate, the copy count as item 464, ICM,
// TrueType and quality; the public DEVMODE follows; interleaved transparencies with uncollated copies go. The
// UI driver's host is left alone.
TEST(EasySetHostItems, ThePluginHostsItemsFollowTheBlock) {
  LoadModelVmdFrom(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1D.VMD").string()).c_str());
  const ModelInfo *model = GetDevModeModel().info;
  ASSERT_TRUE(model);
  const LONG paper = SecondRowValue(model->pPaperSize), media = SecondRowValue(model->pMediaType),
             tray = SecondRowValue(model->pInTray);
  ASSERT_GE(paper, 0);
  ASSERT_GE(media, 0);
  ASSERT_GE(tray, 0);
  TextItem forms({u"Other", RowTextOf(model->pPaperSize, paper), u"Last"});
  TextItem medias({u"Other", RowTextOf(model->pMediaType, media)});
  TextItem trays({u"Other", u"More", RowTextOf(model->pInTray, tray)});
  NumberItem orientation({kPortraitId, kLandscapeId});
  NumberItem nup({64865, 64866, 64867});
  PluginHost host;
  host.SetItems({Item(DMPUB_FORMNAME, nullptr, &forms.type), Item(DMPUB_MEDIATYPE, nullptr, &medias.type),
                 Item(DMPUB_DEFSOURCE, nullptr, &trays.type), Item(DMPUB_ORIENTATION, nullptr, &orientation.type),
                 Item(DMPUB_COPIES_COLLATE), Item(DMPUB_NUP, nullptr, &nup.type),
                 Item(DMPUB_NONE, reinterpret_cast<LPWSTR>(464)), Item(DMPUB_ICMMETHOD), Item(DMPUB_ICMINTENT),
                 Item(DMPUB_TTOPTION), Item(DMPUB_PRINTQUALITY)});
  OEMDEV &b = host.block;
  b.nPaperSize = SHORT(paper);
  b.nMediaType = decltype(b.nMediaType)(media);
  b.nDefaultSource = SHORT(tray);
  b.nOrientation = 2;
  b.nCopies = 3;
  b.bCollate = 0;
  b.bOHP = 1;
  b.bNup = 1;
  b.nNup = 2;
  b.ColorICM.nIntent = 3;
  b.nTTFont = 1;
  b.byResolution = 2;
  HWND page = CreateWindowExW(0, u"STATIC", u"page", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SyncHostCommonItems(page, &host.pageCtx);
  auto sel = [&](size_t i) { return host.items[i].Sel; };
  EXPECT_EQ(sel(0), 1) << "paper by its name";
  EXPECT_EQ(sel(1), 1) << "media by its name";
  EXPECT_EQ(sel(2), 2) << "tray by its name";
  EXPECT_EQ(sel(3), 1) << "landscape";
  EXPECT_EQ(sel(4), 3) << "copies";
  EXPECT_FALSE(host.items[4].Flags & OPTIF_ECB_CHECKED);
  EXPECT_EQ(sel(5), 2) << "4up";
  EXPECT_EQ(sel(6), 3) << "the copy count after NT 4";
  EXPECT_EQ(sel(7), 0);
  EXPECT_EQ(sel(8), 2) << "the intent less one";
  EXPECT_EQ(sel(9), 1);
  EXPECT_EQ(sel(10), 2);
  EXPECT_EQ(host.publicDm.dmPaperSize, paper);
  EXPECT_EQ(host.publicDm.dmMediaType, DWORD(media));
  EXPECT_EQ(host.publicDm.dmDefaultSource, tray);
  EXPECT_EQ(host.publicDm.dmOrientation, 2);
  EXPECT_EQ(b.bOHP, 0) << "no interleave with uncollated copies";

  // The user-defined paper takes the last form; N-up off its own string; one collated copy keeps the interleave.
  b.nPaperSize = 256;
  b.bNup = 0;
  b.nCopies = 1;
  b.bCollate = 1;
  b.bOHP = 1;
  SyncHostCommonItems(page, &host.pageCtx);
  EXPECT_EQ(sel(0), 2);
  EXPECT_EQ(sel(5), 0);
  EXPECT_TRUE(host.items[4].Flags & OPTIF_ECB_CHECKED);
  EXPECT_EQ(b.bOHP, 1);

  SheetStateHolder uiDriver;
  OEMDEV &u = *GetWorkOEMDev(&uiDriver.ctx);
  u.nCopies = 3;
  u.bCollate = 0;
  u.bOHP = 1;
  SyncHostCommonItems(page, &uiDriver.ctx);
  EXPECT_EQ(u.bOHP, 1) << "the UI driver's host is not touched";
  DestroyWindow(page);
  FreeModelVmdData();
}

}  // namespace easyset_selector_test
