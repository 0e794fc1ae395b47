// An Easy Set applied to a sheet's settings and lists: restore flags gate what is taken, the built-in entry takes
// the printer's output method, a body that does not read whole changes nothing, a body lacking keys keeps the
// settings it does not name, public watermarks need the flag and the right, the carried watermark order is
// merged, and the current entry is kept only when it matches. The sheet's lists: the colour profiles loaded and
// written back, the administrator's fixed settings, the copy protect an old system's EMF spooling cannot keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "context_fixture.h"
#include "easyset_sheet.h"
#include "easyset_support.h"
#include "easyset_test_support.h"
#include "auth_state.h"
#include "auth_store.h"
#include "qv/platform.h"
#include "resident_profiles.h"
#include "sheet_device_state.h"
#include "transfer_printer.h"

namespace easyset_sheet_test {

constexpr const char16_t *kPrinter = u"Easy Sheet";

void SetAdmin(bool admin) {
  auto s = qv::platform::settings();
  s.is_admin = admin;
  qv::platform::save_settings(s);
}

WatermarkRecord Watermark(const char *key, const char16_t *title) {
  WatermarkRecord w{};
  std::strncpy(w.szKey, key, sizeof w.szKey - 1);
  std::memcpy(w.szWmkTitle, title, std::char_traits<char16_t>::length(title) * sizeof(WCHAR));
  const char16_t font[] = u"Arial";
  std::memcpy(w.szFontName, font, sizeof font);
  return w;
}

std::vector<BYTE> Bytes(const void *p, std::size_t n) {
  const auto *b = static_cast<const BYTE *>(p);
  return {b, b + n};
}

class EasySetSheetTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallEasySetPrinter(kPrinter, &printer_);
    if (HasFatalFailure()) return;
    sheet_.state->printer = printer_;
    LoadSheetLists(&sheet_.ctx);
  }
  void TearDown() override {
    SetAdmin(true);
    FreeEasySetSheet(&sheet_.ctx);
    if (printer_) ClosePrinter(printer_);
  }
  OEMDEV &Work() { return *GetWorkOEMDev(&sheet_.ctx); }
  SheetUiState &Ui() { return *GetSheetUiState(&sheet_.ctx); }
  // An entry of `block` carrying `lists`, with the given restore flags.
  EasySetEntry *Entry(const OEMDEV &block, std::initializer_list<int> restore, const EasySetListsView *lists = nullptr) {
    BYTE flags[8] = {};
    for (int f : restore) flags[f] = 1;
    EasySetEntry *e = BuildEasySetEntry(u"Carried", u"", flags, 0, 0, 0, printer_, kPrinter, &block, lists);
    if (e) e->isPrivate = 1;
    return e;
  }
  void SetSheetWatermarks(std::initializer_list<WatermarkRecord> pub, std::initializer_list<WatermarkRecord> priv) {
    LONG n = 0;
    for (const auto &w : pub) std::memcpy(&Ui().PublicWatermarks[n++], &w, sizeof w);
    Ui().nPublicWatermarks = n;
    n = 0;
    for (const auto &w : priv) std::memcpy(&Ui().PrivateWatermarks[n++], &w, sizeof w);
    Ui().nPrivateWatermarks = n;
    MergeWatermarkOrder(&sheet_.ctx, nullptr, 0);
  }

  HANDLE printer_ = nullptr;
  SheetStateHolder sheet_;
};

TEST_F(EasySetSheetTest, RestoreFlagsGateWhatAnEntryChanges) {
  OEMDEV carried = Work();
  carried.nCopies = 5;
  carried.nOrientation = carried.nOrientation == 2 ? 1 : 2;
  carried.nDuplex = carried.nDuplex == 2 ? 1 : 2;
  struct Case {
    std::initializer_list<int> flags;
    bool copies, orientation;
  };
  for (const Case &c : {Case{{}, false, false}, Case{{kRestoreCopies}, true, false}, Case{{kRestorePaper}, false, true}}) {
    OEMDEV before = Work();
    SetSheetWatermarks({Watermark("K1", u"Mine")}, {});
    const auto listsBefore = Bytes(&Ui().nPublicWatermarks, offsetof(SheetUiState, easySetSheet) -
                                                                offsetof(SheetUiState, nPublicWatermarks));
    EasySetEntry *e = Entry(carried, c.flags);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(ApplyEasySetLists(e, &sheet_.ctx));
    EXPECT_EQ(Work().nDuplex, carried.nDuplex);
    EXPECT_EQ(Work().nCopies, c.copies ? carried.nCopies : before.nCopies);
    EXPECT_EQ(Work().nOrientation, c.orientation ? carried.nOrientation : before.nOrientation);
    EXPECT_EQ(Work().nEasySetState, kEasySetPrivate);
    WCHAR name[32];
    std::memcpy(name, Work().szEasySetName, sizeof name);
    EXPECT_EQ(std::u16string(name), u"Carried");
    // No list flag: the sheet's lists stay as they were.
    EXPECT_EQ(Bytes(&Ui().nPublicWatermarks, listsBefore.size()), listsBefore);
    FreeEasySetEntry(e);
    Work() = before;
  }
}

// Every restore flag clear: each key of the block's document is the entry's when no flag gates it, the working
// settings' when one does (document size, orientation, margins, copies, paper types).
TEST_F(EasySetSheetTest, AnEntryWithEveryFlagClearChangesOnlyTheUngatedKeys) {
  // The working block as an apply leaves it, so the fix-ups have nothing left to change.
  EasySetEntry *same = Entry(Work(), {});
  ASSERT_TRUE(ApplyEasySetLists(same, &sheet_.ctx));
  FreeEasySetEntry(same);
  const OEMDEV work = Work();
  OEMDEV carried = work;
  carried.nOrientation = work.nOrientation == 2 ? 1 : 2;
  carried.sizPaper.cx = SHORT(work.sizPaper.cx + 10);
  carried.rcMargin.left = SHORT(work.rcMargin.left + 1);
  carried.nCopies = WORD(work.nCopies + 2);
  carried.PTInfoAuto.nPaperType2 = SHORT(work.PTInfoAuto.nPaperType2 + 1);
  carried.nDuplex = work.nDuplex == 2 ? 1 : 2;
  carried.bRectOutMode = work.bRectOutMode ? 0 : 1;
  carried.nChkBlankRatio = work.nChkBlankRatio == 50 ? 75 : 50;
  carried.bTonerSave = work.bTonerSave ? 0 : 1;
  std::memcpy(carried.szVQUserName, "carried", 8);
  EasySetEntry *e = Entry(carried, {});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(ApplyEasySetLists(e, &sheet_.ctx));
  FreeEasySetEntry(e);
  // The three blocks as documents, compared key by key.
  static constexpr BYTE kAll[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  auto document = [](OEMDEV block) {
    IniDoc *doc = IniDocCreate();
    EXPECT_TRUE(SerializeOEMDev(kSerializeWrite, doc, TRUE, &block, kAll, nullptr));
    return doc;
  };
  IniDoc *before = document(work), *entry = document(carried), *after = document(Work());
  auto value = [](const IniDoc *doc, const std::u16string &key) {
    WCHAR text[1024];
    IniDocGetRaw(doc, u"OEMDEV", key.c_str(), text, 1024, u"");
    return std::u16string(text);
  };
  int gatedKeys = 0, takenKeys = 0;
  for (const OEMDevDocumentKey &k : OEMDevSectionKeys()) {
    const std::u16string key(k.name.begin(), k.name.end());
    const bool gated = k.name == "nOrientation" || k.name == "nPaperSize" || k.name.rfind("sizPaper.", 0) == 0 ||
                       k.name.rfind("rcMargin.", 0) == 0 || k.name == "nCopies" ||
                       k.name.rfind("PTInfoAuto.", 0) == 0 || k.name.rfind("PTInfoEach[", 0) == 0;
    const std::u16string want = value(gated ? before : entry, key);
    EXPECT_EQ(value(after, key), want) << k.name << (gated ? " (gated)" : "");
    if (value(before, key) != value(entry, key)) ++(gated ? gatedKeys : takenKeys);
  }
  EXPECT_EQ(gatedKeys, 5);
  EXPECT_EQ(takenKeys, 5);
  IniDocFree(before);
  IniDocFree(entry);
  IniDocFree(after);
}

TEST_F(EasySetSheetTest, TheBuiltInEntryTakesThePrinterOutputMethod) {
  OEMDEV carried = Work();
  const SHORT printerMethod = PrinterDefaultBlock(printer_).nOutputMethod;
  carried.nOutputMethod = static_cast<decltype(carried.nOutputMethod)>(printerMethod + 1);
  EasySetEntry *e = Entry(carried, {});
  e->builtIn = 1;
  e->isPrivate = 0;
  Work().nOutputMethod = static_cast<decltype(carried.nOutputMethod)>(printerMethod + 2);
  ASSERT_TRUE(ApplyEasySetLists(e, &sheet_.ctx));
  EXPECT_EQ(Work().nEasySetState, kEasySetDefault);
  EXPECT_EQ(Work().szEasySetName[0], 0);
  EXPECT_EQ(Work().nOutputMethod, printerMethod);
  FreeEasySetEntry(e);
}

// A body that does not read whole changes nothing: not the block, not the watermarks and their order, not the
// per-page lists. The same entry whole is applied.
TEST_F(EasySetSheetTest, ABodyThatDoesNotReadWholeChangesNothing) {
  OEMDEV carried = Work();
  carried.nDuplex = carried.nDuplex == 2 ? 1 : 2;
  carried.nCopies = 7;
  SetSheetWatermarks({Watermark("K1", u"Shared")}, {Watermark("", u"Own")});
  EasySetSheet *sheet = GetEasySetSheet(&sheet_.ctx, false);
  ASSERT_NE(sheet, nullptr);
  // The entry carries the sheet's ten per-page lists, the first one renamed.
  std::unique_ptr<qv::stores::InterSheetList, void (*)(qv::stores::InterSheetList *)> first(nullptr,
                                                                                          &qv::stores::FreeInterSheetList);
  qv::stores::InterSheetList *lists[10];
  for (int n = 0; n < 10; ++n) {
    ASSERT_NE(sheet->interSheets[n], nullptr) << n;
    lists[n] = sheet->interSheets[n];
  }
  first.reset(qv::stores::CopyInterSheetList(*lists[0]));
  ASSERT_NE(first, nullptr);
  std::memcpy(first->name, u"Carried", 8 * sizeof(WCHAR));
  lists[0] = first.get();
  std::vector<EasySetForm> forms;
  EasySetListsView view = SheetListsView(&sheet_.ctx, &forms);
  view.interSheets = lists;
  EasySetEntry *good = Entry(carried, {kRestoreCopies, kRestoreInterSheets, kRestoreWatermarks}, &view);
  ASSERT_NE(good, nullptr);
  first.reset();

  struct Case {
    const char *what;
    void (*spoil)(IniDoc *doc);
  };
  const Case cases[] = {
      {"a private list longer than the store holds",
       [](IniDoc *doc) { ASSERT_TRUE(IniDocSetInt(doc, u"Watermark_Private", u"WMInfoCnt", 21)); }},
      {"a per-page list longer than a document holds",
       [](IniDoc *doc) { ASSERT_TRUE(IniDocSetInt(doc, u"InterSheet3", u"ISPerPageNum", 100000)); }},
      {"a watermark order longer than the store holds",
       [](IniDoc *doc) { ASSERT_TRUE(IniDocSetInt(doc, u"Watermark_Order", u"WMOrderCnt", 51)); }},
  };
  auto listNames = [&] {
    std::vector<std::u16string> names;
    for (const auto *list : sheet->interSheets) {
      WCHAR name[17];
      std::memcpy(name, list->name, sizeof name);
      name[16] = 0;
      names.push_back(name);
    }
    return names;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    IniDoc *doc = ParseEasySetBody(good);
    ASSERT_NE(doc, nullptr);
    c.spoil(doc);
    EasySetEntry *bad = EasySetEntryFromHeaderAndDoc(good->head.header, doc);
    IniDocFree(doc);
    ASSERT_NE(bad, nullptr);
    const auto blockBefore = Bytes(&Work(), sizeof(OEMDEV));
    const auto uiBefore = Bytes(&Ui(), sizeof(SheetUiState));
    const std::vector<qv::stores::InterSheetList *> listsBefore(std::begin(sheet->interSheets),
                                                               std::end(sheet->interSheets));
    const auto namesBefore = listNames();
    EXPECT_FALSE(ApplyEasySetLists(bad, &sheet_.ctx));
    EXPECT_EQ(Bytes(&Work(), sizeof(OEMDEV)), blockBefore);
    EXPECT_EQ(Bytes(&Ui(), sizeof(SheetUiState)), uiBefore);
    EXPECT_EQ(std::vector<qv::stores::InterSheetList *>(std::begin(sheet->interSheets), std::end(sheet->interSheets)),
              listsBefore);
    EXPECT_EQ(listNames(), namesBefore);
    FreeEasySetEntry(bad);
  }
  ASSERT_TRUE(ApplyEasySetLists(good, &sheet_.ctx));
  EXPECT_EQ(Work().nDuplex, carried.nDuplex);
  EXPECT_EQ(Work().nCopies, 7);
  EXPECT_EQ(listNames()[0], u"Carried");
  FreeEasySetEntry(good);
}

TEST_F(EasySetSheetTest, PublicWatermarksNeedTheFlagAndTheRight) {
  // The entry carries two public and one private watermark; the sheet has one of each.
  SetSheetWatermarks({Watermark("P1", u"One"), Watermark("P2", u"Two")}, {Watermark("", u"Mine")});
  std::vector<EasySetForm> forms;
  EasySetListsView view = SheetListsView(&sheet_.ctx, &forms);
  struct Case {
    bool sharing, admin;
    LONG publicCount;
  };
  for (const Case &c : {Case{false, true, 1}, Case{true, false, 1}, Case{true, true, 2}}) {
    std::initializer_list<int> withSharing = {kRestoreWatermarks, kRestorePublicWatermarks};
    std::initializer_list<int> without = {kRestoreWatermarks};
    EasySetEntry *e = Entry(Work(), c.sharing ? withSharing : without, &view);
    SetSheetWatermarks({Watermark("P9", u"Only")}, {Watermark("", u"Old"), Watermark("", u"Older")});
    SetAdmin(c.admin);
    ASSERT_TRUE(ApplyEasySetLists(e, &sheet_.ctx));
    SetAdmin(true);
    EXPECT_EQ(+Ui().nPublicWatermarks, c.publicCount) << c.sharing << c.admin;
    EXPECT_EQ(+Ui().nPrivateWatermarks, 1) << c.sharing << c.admin;
    // The order names every watermark the sheet now has, once.
    EXPECT_EQ(+Ui().nWatermarkOrder, +Ui().nPublicWatermarks + Ui().nPrivateWatermarks);
    FreeEasySetEntry(e);
    // The view pointed at the sheet's lists: put the carried ones back for the next case.
    SetSheetWatermarks({Watermark("P1", u"One"), Watermark("P2", u"Two")}, {Watermark("", u"Mine")});
  }
}

TEST_F(EasySetSheetTest, TheCarriedOrderIsMergedWithTheSheetsWatermarks) {
  SetSheetWatermarks({Watermark("A", u"Alpha"), Watermark("B", u"Beta")}, {Watermark("", u"Own")});
  std::vector<qv::stores::WatermarkOrderEntry> rows(3);
  qv::stores::CopyListEntry(rows[0], Watermark("", u"Own"), FALSE);
  qv::stores::CopyListEntry(rows[1], Watermark("GONE", u"Gone"), TRUE);
  qv::stores::CopyListEntry(rows[2], Watermark("B", u"Beta"), TRUE);
  MergeWatermarkOrder(&sheet_.ctx, rows.data(), 3);
  ASSERT_EQ(Ui().nWatermarkOrder, 3);
  auto row = [&](int i) {
    WatermarkOrderRow r;
    std::memcpy(&r, &Ui().WatermarkOrder[i], sizeof r);
    return std::string(r.szKey) + (r.bPublic ? "+" : "-");
  };
  // Carried rows that still match, in their order; the gone one dropped; Alpha appended.
  EXPECT_EQ(row(0), "-");
  EXPECT_EQ(row(1), "B+");
  EXPECT_EQ(row(2), "A+");
}

TEST_F(EasySetSheetTest, FormAndWatermarkPositions) {
  struct Case {
    DWORD forms;
    LONG pos;
    LONG wantPos;
    WORD wmk;
    int result;
  };
  for (const Case &c : {Case{1, 3, 0, 0, 0}, Case{0, 2, -1, 0, 0}, Case{2, 1, 1, 5, 1}, Case{2, -1, 0, 2, 0}}) {
    OEMDEV b = GetOEMDevTemplate();
    b.nFormListPos = c.pos;
    b.bOverlay = 1;
    b.nOverlay_Switch_op = 2;
    b.wWmkListPos = c.wmk;
    EXPECT_EQ(FixFormListPosition(c.forms, 2, 1, &b), c.result);
    EXPECT_EQ(+b.nFormListPos, c.wantPos);
    EXPECT_EQ(+b.bOverlay, c.forms ? 1 : 0);
    EXPECT_EQ(+b.nOverlay_Switch_op, c.forms ? 2 : 0);
  }
}

TEST_F(EasySetSheetTest, TheCurrentEntryIsKeptOnlyWhenTheSettingsMatch) {
  EasySetList list;
  EasySetEntry *e = Entry(Work(), {});
  ASSERT_TRUE(AppendEasySetEntry(&list, e, 1));
  Work().nEasySetState = kEasySetPrivate;
  std::memcpy(Work().szEasySetName, u"Carried", 8 * sizeof(WCHAR));
  SelectCurrentEasySet(&sheet_.ctx, &list, TRUE);
  EXPECT_EQ(list.current, e);
  // Shared with that name there is none.
  Work().nEasySetState = kEasySetShared;
  SelectCurrentEasySet(&sheet_.ctx, &list, FALSE);
  EXPECT_EQ(list.current, nullptr);
  // Settings that differ from the entry's: no current entry.
  Work().nEasySetState = kEasySetPrivate;
  Work().nDuplex = Work().nDuplex == 2 ? 1 : 2;
  SelectCurrentEasySet(&sheet_.ctx, &list, TRUE);
  EXPECT_EQ(list.current, nullptr);
  // The state follows the current entry, and untitled without one.
  EXPECT_TRUE(SetEasySetStateFromEntry(&list, &Work()));
  EXPECT_EQ(Work().nEasySetState, kEasySetUntitled);
  EXPECT_FALSE(SetEasySetStateFromEntry(&list, &Work()));
  list.current = e;
  EXPECT_TRUE(SetEasySetStateFromEntry(&list, &Work()));
  EXPECT_EQ(Work().nEasySetState, kEasySetPrivate);
  FreeEasySetList(&list);
}

// The user's authentication settings travel with the sheet's lists: read once per sheet, written at Apply.
TEST_F(EasySetSheetTest, AuthenticationSettingsAreReadOncePerSheetAndWrittenWithTheLists) {
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer_);
  auto withUser = [](const char16_t *name) {
    OEMDEV b = GetOEMDevTemplate();
    b.nUserType = 1;
    std::memcpy(b.szUserName, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(WCHAR));
    return b;
  };
  auto storedUser = [&] {
    OEMDEV b = GetOEMDevTemplate();
    qv::auth::LoadAuthSettings(place, &b, nullptr, 0);
    WCHAR name[sizeof b.szUserName / sizeof(WCHAR)];
    std::memcpy(name, b.szUserName, sizeof name);
    return std::u16string(name);
  };
  auto workUser = [&] {
    WCHAR name[sizeof Work().szUserName / sizeof(WCHAR)];
    std::memcpy(name, Work().szUserName, sizeof name);
    return std::u16string(name);
  };
  // A new sheet: its lists and its device state start empty; the DEVMODE it was given names another user.
  const OEMDEV dave = withUser(u"dave");
  auto newSheet = [&] {
    FreeEasySetSheet(&sheet_.ctx);
    std::memset(qv::devlink::DeviceStateOf(&Ui()), 0, sizeof(qv::devlink::SheetDeviceState));
    Work() = dave;
    Work().nUserType = 0;
  };

  const OEMDEV alice = withUser(u"alice");
  ASSERT_TRUE(qv::auth::SaveAuthSettings(place, &alice));
  newSheet();
  LoadSheetLists(&sheet_.ctx);
  EXPECT_EQ(workUser(), u"alice");
  EXPECT_EQ(Work().nUserType, 1);

  // Changed behind the sheet's back: a later page's load keeps what the sheet shows.
  const OEMDEV bob = withUser(u"bob");
  ASSERT_TRUE(qv::auth::SaveAuthSettings(place, &bob));
  LoadSheetLists(&sheet_.ctx);
  EXPECT_EQ(workUser(), u"alice");

  const OEMDEV carol = withUser(u"carol");
  std::memcpy(Work().szUserName, carol.szUserName, sizeof carol.szUserName);
  EXPECT_TRUE(SaveSheetLists(&sheet_.ctx));
  EXPECT_EQ(storedUser(), u"carol");

  // A sheet that never read them does not write its block's values over the user's.
  newSheet();
  ASSERT_NE(GetEasySetSheet(&sheet_.ctx, true), nullptr);
  std::memcpy(Work().szUserName, bob.szUserName, sizeof bob.szUserName);
  SaveSheetLists(&sheet_.ctx);
  EXPECT_EQ(storedUser(), u"carol");
}

// The middle server's answers the sheet edited (InterimUITmp) become the stored ones at Apply only while the
// server's record is the one the sheet loaded.
TEST_F(EasySetSheetTest, TheSheetsMiddleServerAnswersAreStoredOnlyOverTheRecordItLoaded) {
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer_);
  struct Case {
    const char *what;
    bool middleServer;
    DWORD countAtLoad, countAtApply;
    bool stored;
  };
  const Case cases[] = {
      {"unchanged record", true, 5, 5, true},
      {"moved on since the load", true, 5, 6, false},
      {"no count", true, 0, 0, false},
      {"another authentication", false, 5, 5, false},
  };
  // A model with the middle server, and the user-authentication choice as device option 2.
  auto model = std::make_unique<ModelInfo>();
  model->InterimAuthenticSetting = 1;
  std::vector<OptionItem> choices;
  for (const char *key : {"DevUserAuthentic_Dis", "DevUserAuthentic_Engin", "DevUserAuthentic_GeneralSV",
                          "DevUserAuthentic_InterSV", ""}) {
    OptionItem o{};
    o.head.dwSize = sizeof(OptionItem);
    std::strcpy(o.head.szKey, key);
    choices.push_back(o);
  }
  DeviceOptionFeature features[2] = {};
  std::strcpy(features[0].szKey, "DevUserAuthentication");
  features[0].nIndex = 2;
  features[0].pValues = choices.data();
  const qv::devlink::AuthModel authModel{model.get(), features, nullptr};
  qv::devlink::SetAuthModel(&authModel);
  struct Restore {
    ~Restore() { qv::devlink::SetAuthModel(nullptr); }
  } restore;
  BYTE stored[qv::auth::kInterimRecordSize], edited[qv::auth::kInterimRecordSize];
  std::memset(stored, 0x11, sizeof stored);
  std::memset(edited, 0x22, sizeof edited);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FreeEasySetSheet(&sheet_.ctx);
    std::memset(qv::devlink::DeviceStateOf(&Ui()), 0, sizeof(qv::devlink::SheetDeviceState));
    DeviceOptionBlock &options = sheet_.state->workingRecord.settings.Options;
    options.OptionCount = std::max<DWORD>(options.OptionCount, 3);
    options.Option[2] = c.middleServer ? 3 : 0;  // DevUserAuthentication: InterSV or Dis
    ASSERT_TRUE(qv::auth::WriteInterimUI(place, stored));
    ASSERT_TRUE(qv::auth::WriteUpdateCount(place, c.countAtLoad));
    LoadSheetLists(&sheet_.ctx);
    // What the middle-server dialog leaves after the user's OK.
    ASSERT_TRUE(qv::auth::WriteInterimUITmp(place, edited));
    ASSERT_TRUE(qv::auth::WriteUpdateCount(place, c.countAtApply));
    SaveSheetLists(&sheet_.ctx);
    BYTE now[qv::auth::kInterimRecordSize] = {};
    ASSERT_TRUE(qv::auth::ReadInterimUI(place, now));
    EXPECT_EQ(now[0], c.stored ? 0x22 : 0x11);
    EXPECT_EQ(now[sizeof now - 1], c.stored ? 0x22 : 0x11);
  }
}

// An older body lacks the keys later versions added: what it does not name keeps the working value instead of
// reading as 0, and the entry is still applied whole (state, name, lists).
TEST_F(EasySetSheetTest, ABodyLackingKeysKeepsTheSettingsItDoesNotName) {
  OEMDEV carried = Work();
  carried.nDuplex = carried.nDuplex == 2 ? 1 : 2;
  carried.nCopies = 4;
  SetSheetWatermarks({}, {Watermark("", u"Own")});
  std::vector<EasySetForm> forms;
  EasySetListsView view = SheetListsView(&sheet_.ctx, &forms);
  EasySetEntry *whole = Entry(carried, {kRestoreCopies, kRestoreWatermarks}, &view);
  ASSERT_NE(whole, nullptr);
  // Gone: two numbers and an 8-bit text of the block.
  std::u16string body(whole->head.text, whole->head.header.textLength / sizeof(WCHAR));
  for (const std::u16string key : {u"\r\nnChkBlankRatio=", u"\r\nbRectOutMode=", u"\r\nszVQUserName="}) {
    const auto at = body.find(key);
    ASSERT_NE(at, std::u16string::npos);
    body.erase(at, body.find(u"\r\n", at + 2) - at);
  }
  IniDoc *lacking = IniDocParseText(body.c_str(), body.size());
  ASSERT_NE(lacking, nullptr);
  EasySetEntry *old = EasySetEntryFromHeaderAndDoc(whole->head.header, lacking);
  IniDocFree(lacking);
  ASSERT_NE(old, nullptr);
  old->isPrivate = 1;

  Work().nChkBlankRatio = 50;
  Work().bRectOutMode = 1;
  std::memcpy(Work().szVQUserName, "kept", 5);
  SetSheetWatermarks({}, {});
  ASSERT_TRUE(ApplyEasySetLists(old, &sheet_.ctx));
  EXPECT_EQ(Work().nChkBlankRatio, 50);
  EXPECT_EQ(Work().bRectOutMode, 1);
  EXPECT_STREQ(Work().szVQUserName, "kept");
  // What it names is taken, and the rest of the entry with it.
  EXPECT_EQ(Work().nDuplex, carried.nDuplex);
  EXPECT_EQ(Work().nCopies, 4);
  EXPECT_EQ(Work().nEasySetState, kEasySetPrivate);
  EXPECT_EQ(+Ui().nPrivateWatermarks, 1);
  FreeEasySetEntry(old);
  FreeEasySetEntry(whole);
}

// The device's colour profile lists are the sheet's from the first load to the first page's end: read once,
// written back at Apply, and freed with the sheet; a list a host already put there stays the host's.
TEST_F(EasySetSheetTest, ProfileListsAreLoadedOnceAndWrittenBack) {
  using qv::stores::ResidentProfileRecord;
  auto record = [](const char16_t *name) {
    ResidentProfileRecord r{};
    std::memcpy(r.szProfileName, name, std::char_traits<char16_t>::length(name) * sizeof(WCHAR));
    std::memcpy(r.szDownloadName, name, std::char_traits<char16_t>::length(name) * sizeof(WCHAR));
    r.dwSrcType = 1;
    r.dwColorSpace = 6;
    return r;
  };
  auto stored = [&](void (*read)(HANDLE, void **, DWORD *)) {
    void *buffer = nullptr;
    DWORD n = 0;
    read(printer_, &buffer, &n);
    std::vector<std::u16string> names;
    for (DWORD i = 0; buffer && i < n; ++i) {
      ResidentProfileRecord r;
      std::memcpy(&r, static_cast<BYTE *>(buffer) + i * sizeof r, sizeof r);
      names.push_back(r.szProfileName);
    }
    if (buffer) LocalFree(buffer);
    return names;
  };
  const ResidentProfileRecord rgb[2] = {record(u"sRGB"), record(u"Adobe")};
  const ResidentProfileRecord sim[1] = {record(u"Coated")};
  WriteRgbSourceProfiles(printer_, rgb, 2);
  WriteSimulationProfiles(printer_, sim, 1);
  WriteDestinationProfiles(printer_, nullptr, 0);
  FreeEasySetSheet(&sheet_.ctx);
  LoadSheetLists(&sheet_.ctx);
  void *loaded = Ui().rgbSourceProfiles;
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(DWORD{Ui().nRgbSourceProfiles}, 2u);
  EXPECT_EQ(DWORD{Ui().nSimulationProfiles}, 1u);
  EXPECT_EQ(DWORD{Ui().nDestinationProfiles}, 0u);
  // A later page's load keeps what the sheet holds.
  LoadSheetLists(&sheet_.ctx);
  EXPECT_EQ(static_cast<void *>(Ui().rgbSourceProfiles), loaded);

  // The sheet's edit goes back at Apply.
  const ResidentProfileRecord changed = record(u"Edited");
  std::memcpy(static_cast<BYTE *>(loaded) + sizeof changed, &changed, sizeof changed);
  Ui().nSimulationProfiles = 0;
  SaveSheetLists(&sheet_.ctx);
  EXPECT_EQ(stored(&ReadRgbSourceProfiles), (std::vector<std::u16string>{u"sRGB", u"Edited"}));
  EXPECT_EQ(stored(&ReadSimulationProfiles), std::vector<std::u16string>{});
  FreeEasySetSheet(&sheet_.ctx);
  EXPECT_EQ(static_cast<void *>(Ui().rgbSourceProfiles), nullptr);
  EXPECT_EQ(DWORD{Ui().nRgbSourceProfiles}, 0u);

  // A host's own buffer: used and written, never freed by the sheet.
  std::vector<ResidentProfileRecord> host(qv::stores::kResidentProfileMax, record(u"Host"));
  Ui().rgbSourceProfiles = host.data();
  Ui().nRgbSourceProfiles = 1;
  LoadSheetLists(&sheet_.ctx);
  EXPECT_EQ(static_cast<void *>(Ui().rgbSourceProfiles), static_cast<void *>(host.data()));
  SaveSheetLists(&sheet_.ctx);
  EXPECT_EQ(stored(&ReadRgbSourceProfiles), std::vector<std::u16string>{u"Host"});
  FreeEasySetSheet(&sheet_.ctx);
  EXPECT_EQ(static_cast<void *>(Ui().rgbSourceProfiles), static_cast<void *>(host.data()));
  Ui().rgbSourceProfiles = nullptr;
  Ui().nRgbSourceProfiles = 0;
}

// The administrator's fixed settings are read at every load; a fixed colour keeps the sheet's colour mode when
// an Easy Set's body is parsed.
TEST_F(EasySetSheetTest, TheFixedSettingsOfThePrinterAreTheSheets) {
  FixSettingData fixed{};
  fixed.dwCount = 1;
  std::strcpy(fixed.aszName[0], "SelectColor");
  std::strcpy(fixed.aszName[0] + 32, "Grayscale");
  OEMDEV carried = Work();
  carried.nColorMode = carried.nColorMode == 1 ? 2 : 1;
  carried.nCopies = 3;
  EasySetEntry *e = Entry(carried, {kRestoreCopies});
  ASSERT_NE(e, nullptr);
  struct Case {
    bool stored;
    BOOL loaded;
  };
  for (const Case &c : {Case{false, FALSE}, Case{true, TRUE}}) {
    if (c.stored)
      ASSERT_EQ(SetPrinterDataExW(printer_, u"PrinterDriverData", u"DD-FixSetting", REG_BINARY,
                                  reinterpret_cast<BYTE *>(&fixed), sizeof fixed),
                DWORD(ERROR_SUCCESS));
    else
      DeletePrinterDataExW(printer_, u"PrinterDriverData", u"DD-FixSetting");
    EXPECT_EQ(LoadSheetLists(&sheet_.ctx), c.loaded);
    OEMDEV block = Work();
    ASSERT_TRUE(ParseEasySetText(&sheet_.ctx, e, &block));
    EXPECT_EQ(block.nCopies, 3);
    EXPECT_EQ(block.nColorMode, c.stored ? Work().nColorMode : carried.nColorMode) << c.stored;
  }
  DeletePrinterDataExW(printer_, u"PrinterDriverData", u"DD-FixSetting");
  FreeEasySetEntry(e);
}

// Before Vista a printer connection that spools EMF cannot keep a TYPE2 copy protect chosen at print time: the
// load switches it off and takes the printer's default option; every other case keeps it.
TEST(EasySetSheetCopyProtect, AnOldSystemsEmfSpoolingConnectionDropsTheChosenCopyProtect) {
  constexpr const char16_t *kConnection = u"Easy Connection";
  HANDLE printer = nullptr;
  InstallEasySetPrinter(kConnection, &printer);
  ASSERT_FALSE(HasFatalFailure());
  HKEY printers = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Print\\Printers", 0,
                          KEY_ALL_ACCESS, &printers),
            ERROR_SUCCESS);
  RegDeleteTreeW(printers, kConnection);  // no local key: a connection
  RegCloseKey(printers);
  auto model = std::make_unique<ModelInfo>();
  const DevModeModel before = GetDevModeModel();
  DevModeModel mine = before;
  mine.info = model.get();
  SetDevModeModel(mine);
  const qv::platform::Settings machine = qv::platform::settings();
  const BYTE defaultOption = PrinterDefaultBlock(printer).nCSE_CopyProtectOp;
  struct Case {
    const char *what;
    DWORD osMajor;
    LONG modelEmf, copyProtectType;
    SHORT deviceEmf;
    BYTE option;
    bool cleared;
  };
  const Case cases[] = {
      {"XP, EMF spooling, TYPE2, option 2", 5, 1, 2, 1, 2, true},
      {"Vista", 6, 1, 2, 1, 2, false},
      {"spooling switched off", 5, 1, 2, 0, 2, false},
      {"a model without EMF spooling", 5, 0, 2, 1, 2, false},
      {"the other copy protect", 5, 1, 1, 1, 2, false},
      {"another option", 5, 1, 2, 1, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto s = machine;
    s.os_major = c.osMajor;
    s.os_minor = 1;
    qv::platform::save_settings(s);
    model->EMFSpool = c.modelEmf;
    model->CopyProtect = c.copyProtectType;
    SheetStateHolder sheet;
    sheet.state->printer = printer;
    sheet.state->workingRecord.settings.Options.EMFSpool = c.deviceEmf;
    OEMDEV &b = *GetWorkOEMDev(&sheet.ctx);
    b.bCopyProtect = 1;
    b.nCSE_CopyProtectOp = c.option;
    LoadSheetLists(&sheet.ctx);
    EXPECT_EQ(b.bCopyProtect, c.cleared ? 0 : 1);
    EXPECT_EQ(b.nCSE_CopyProtectOp, c.cleared ? defaultOption : c.option);
    FreeEasySetSheet(&sheet.ctx);
  }
  qv::platform::save_settings(machine);
  SetDevModeModel(before);
  ClosePrinter(printer);
}

}  // namespace easyset_sheet_test
