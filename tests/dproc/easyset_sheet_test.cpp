// An Easy Set applied to a sheet's settings and lists: restore flags gate what is taken, the built-in entry takes
// the printer's output method, a body that does not read whole changes nothing, public watermarks need the flag
// and the right, the carried watermark order is merged, and the current entry is kept only when it matches.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "context_fixture.h"
#include "easyset_sheet.h"
#include "easyset_support.h"
#include "easyset_test_support.h"
#include "qv/platform.h"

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

TEST_F(EasySetSheetTest, ABodyThatDoesNotReadWholeChangesNothing) {
  OEMDEV carried = Work();
  carried.nDuplex = carried.nDuplex == 2 ? 1 : 2;
  SetSheetWatermarks({Watermark("K1", u"Shared")}, {Watermark("", u"Own")});
  EasySetEntry *good = Entry(carried, {kRestoreWatermarks});
  // The same body with a private list longer than the store holds.
  IniDoc *doc = ParseEasySetBody(good);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(IniDocSetInt(doc, u"Watermark_Private", u"WMInfoCnt", 21));
  EasySetEntry *bad = EasySetEntryFromHeaderAndDoc(good->head.header, doc);
  IniDocFree(doc);
  ASSERT_NE(bad, nullptr);
  const auto blockBefore = Bytes(&Work(), sizeof(OEMDEV));
  const auto uiBefore = Bytes(&Ui(), sizeof(SheetUiState));
  EXPECT_FALSE(ApplyEasySetLists(bad, &sheet_.ctx));
  EXPECT_EQ(Bytes(&Work(), sizeof(OEMDEV)), blockBefore);
  EXPECT_EQ(Bytes(&Ui(), sizeof(SheetUiState)), uiBefore);
  EXPECT_TRUE(ApplyEasySetLists(good, &sheet_.ctx));
  EXPECT_EQ(Work().nDuplex, carried.nDuplex);
  FreeEasySetEntry(good);
  FreeEasySetEntry(bad);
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

}  // namespace easyset_sheet_test
