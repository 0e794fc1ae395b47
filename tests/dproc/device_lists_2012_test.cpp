// Where each build keeps the device's header/footer and overlay lists: the 2016 build in buffers its host hands
// over, the 2012 build inside the PostScript UI plug-in's UI state; and the bounds the lists give either way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_overlay_list.h"
#include "device_refresh.h"
#include "library_generation_scope.h"
#include "plugin_records.h"
#include "preview.h"
#include "sheet_context.h"
#include "sheet_device_state.h"

namespace {

using qvtest::GenerationName;
using qvtest::LibraryGenerationScope;

// The lists each fake fetch writes, where the sheet keeps them: one overlay numbered 7, one header/footer item.
void WriteOverlayReport(BYTE *list) {
  // Zeroing the whole report first leaves the one record below as its sole content, whatever an
  // earlier fetch left in the buffer.
  std::memset(list, 0, kOverlayReportSize);
  const WORD count = 1;
  std::memcpy(list, &count, 2);
  OverlayReportRecord r{};
  // Number 7 belongs in slot 6, since slots count from 0. Its low byte is also the first byte of
  // the record, which the build test uses to tell which buffer was written.
  r.dwNumber = 7;
  r.bPresent = 1;
  // Copies four letters without a terminator; the zeroed record supplies it.
  std::memcpy(r.szName, "Seal", 4);
  std::memcpy(list + kOverlayRecordsAt, &r, sizeof r);
}

// Calls seen by the fakes. They are kept in a global because the hooks are plain functions that
// get no pointer to the test.
struct Fetches {
  int overlays = 0, headerFooters = 0, copies = 0;
};
Fetches g_fetches;

// Counts the call before looking for a place to write, so a fetch that should not have been made
// still shows in the counter. On success it writes the report and marks it loaded; without a list
// it answers FALSE and changes nothing else.
BOOL FakeOverlayFetch(HWND, const SheetContext *ctx, BOOL) {
  ++g_fetches.overlays;
  const qv::devlink::SheetDeviceListView lists = qv::devlink::DeviceListsOf(GetSheetUiState(ctx));
  if (!lists.overlay) return FALSE;
  WriteOverlayReport(lists.overlay);
  lists.overlayLoaded.set(1);
  return TRUE;
}

// Marks the list loaded without writing any items. The sync test needs no more than that, and the
// bounds test fills its header/footer list by hand.
BOOL FakeHeaderFooterFetch(HWND, const SheetContext *ctx, BOOL) {
  ++g_fetches.headerFooters;
  const qv::devlink::SheetDeviceListView lists = qv::devlink::DeviceListsOf(GetSheetUiState(ctx));
  if (!lists.headerFooter) return FALSE;
  lists.headerFooterLoaded.set(1);
  return TRUE;
}

class DeviceListGenerations : public testing::Test {
 protected:
  void SetUp() override {
    g_fetches = {};
    SetDeviceListRefreshers(&FakeOverlayFetch, &FakeHeaderFooterFetch);
    SetServerStampItems([](HWND, const SheetContext *) { ++g_fetches.copies; });
  }
  // Takes the hooks out again, so the fakes do not stay installed after the test.
  void TearDown() override {
    SetServerStampItems(nullptr);
    SetDeviceListRefreshers(nullptr, nullptr);
  }
  // The context borrows `host` through lParam and does not own it, so the host has to outlive the
  // context. A null host stands for a sheet without UI state.
  static SheetContext ContextOf(void *host) {
    SheetContext ctx{};
    ctx.dwSize = sizeof ctx;
    ctx.lParam = reinterpret_cast<LPARAM>(host);
    return ctx;
  }
};

TEST_F(DeviceListGenerations, EachBuildFetchesIntoItsOwnPlace) {
  enum class Host { None, PluginBare, PluginShortBuffers, PluginBuffers, UiDriverBuffers };
  struct Case {
    const char *name;
    Host host;
    // The same number serves as the expected count of each fetch and of the stamp copies: 1 means
    // one call, 0 means none.
    int of2016, of2012;  // what both sync routines answer
  };
  // The two columns differ where the place matters. A plug-in sheet with no usable host buffer
  // fails in 2016 but works in 2012, which has its embedded lists; a UI driver's sheet has no
  // embedded lists, so whole buffers help it in 2016 alone.
  const Case cases[] = {
      {"no UI state", Host::None, 0, 0},
      {"plug-in sheet without host buffers", Host::PluginBare, 0, 1},
      {"plug-in sheet with buffers a byte short", Host::PluginShortBuffers, 0, 1},
      {"plug-in sheet with whole host buffers", Host::PluginBuffers, 1, 1},
      // A UI state without the embedded part is never read as one.
      {"UI driver's sheet with whole buffers", Host::UiDriverBuffers, 1, 0},
  };
  for (ModelGeneration generation : qvtest::kBothGenerations) {
    LibraryGenerationScope scope(generation);
    const bool of2012 = generation == ModelGeneration::k2012;
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(GenerationName(generation)) + " " + c.name);
      // SetUp runs once for the whole test, so the counters have to be cleared for each case.
      g_fetches = {};
      // A new record per case keeps lists and loaded flags of an earlier case from passing for
      // this one's result.
      auto record = std::make_unique<PluginPageRecord>();
      auto sheet = std::make_unique<SheetState>();
      std::memset(sheet.get(), 0, sizeof *sheet);
      std::vector<BYTE> overlay(kOverlayReportSize), headerFooter(kHeaderFooterReportSize);
      SheetContext ctx = ContextOf(c.host == Host::None            ? nullptr
                                   : c.host == Host::UiDriverBuffers ? static_cast<void *>(sheet.get())
                                                                     : static_cast<void *>(record.get()));
      if (SheetUiState *ui = GetSheetUiState(&ctx); ui && c.host != Host::PluginBare) {
        // The buffer keeps its full size and just the size told to the sheet is one less, so the
        // case tests the size check without risking an overrun.
        const DWORD shortBy = c.host == Host::PluginShortBuffers ? 1 : 0;
        ui->overlayList = overlay.data(), ui->overlayListSize = DWORD(overlay.size()) - shortBy;
        ui->headerFooterList = headerFooter.data(), ui->headerFooterListSize = DWORD(headerFooter.size()) - shortBy;
      }
      const int expected = of2012 ? c.of2012 : c.of2016;
      EXPECT_EQ(SyncDevOverlayList(nullptr, &ctx, FALSE), expected);
      EXPECT_EQ(SyncHeaderFooterList(nullptr, &ctx, TRUE), expected);
      // The device is asked only where a list can be kept.
      EXPECT_EQ(g_fetches.overlays, expected);
      EXPECT_EQ(g_fetches.headerFooters, expected);
      // One copy for the two sync calls together, not one for each.
      EXPECT_EQ(g_fetches.copies, expected);
      if (expected) {
        // The fetched overlay shows in its slot; the report sits where the build keeps it.
        EXPECT_EQ(std::u16string(SheetDeviceOverlays(&ctx).slots[6].szName), u"*Seal");
        const BYTE *embedded = record->uiState.deviceLists.overlayList;
        // Looks for the low byte of overlay number 7 at the first record. Both places start
        // zeroed, so a 7 shows where the fetch wrote.
        const bool inEmbedded = embedded[kOverlayRecordsAt] == 7, inHost = overlay[kOverlayRecordsAt] == 7;
        EXPECT_EQ(inEmbedded, of2012);
        EXPECT_EQ(inHost, !of2012);
        // The embedded flags are raised in the 2012 build alone; in the 2016 build they must stay
        // 0 even though the lists were loaded.
        EXPECT_EQ(LONG{record->uiState.deviceLists.overlayLoaded}, LONG(of2012));
        EXPECT_EQ(LONG{record->uiState.deviceLists.headerFooterLoaded}, LONG(of2012));
      }
      if (ctx.lParam) ReleaseSheetDeviceOverlays(&ctx);
    }
  }
}

// A list reporting more than it can hold: 120 overlays give at most the first 100 entries, and an entry numbered 0
// or 101 is skipped; 25 header/footer items give 20 records. The same in both builds, wherever the list lies.
TEST_F(DeviceListGenerations, ListsReportingMoreThanTheyHoldKeepTheirBounds) {
  for (ModelGeneration generation : qvtest::kBothGenerations) {
    LibraryGenerationScope scope(generation);
    SCOPED_TRACE(GenerationName(generation));
    auto record = std::make_unique<PluginPageRecord>();
    std::vector<BYTE> overlayBuffer(kOverlayReportSize), headerFooterBuffer(kHeaderFooterReportSize);
    SheetContext ctx = ContextOf(record.get());
    SheetUiState *ui = GetSheetUiState(&ctx);
    ui->overlayList = overlayBuffer.data(), ui->overlayListSize = DWORD(overlayBuffer.size());
    ui->headerFooterList = headerFooterBuffer.data(), ui->headerFooterListSize = DWORD(headerFooterBuffer.size());
    const qv::devlink::SheetDeviceListView lists = qv::devlink::DeviceListsOf(ui);
    ASSERT_TRUE(lists.overlay && lists.headerFooter);
    // Host buffers are given in both builds, yet the 2012 view must still point into the record.
    EXPECT_EQ(lists.overlay == record->uiState.deviceLists.overlayList, generation == ModelGeneration::k2012);

    // Entries 0 and 1 carry the numbers 0 and 101; entries 2 to 99 the numbers 3 to 100.
    const WORD reported = 120;
    // The count claims 120 while 100 records are written below, so a reader that trusted it would
    // run past them.
    std::memcpy(lists.overlay, &reported, 2);
    for (DWORD i = 0; i < 100; ++i) {
      OverlayReportRecord r{};
      // For example, i = 2 gives number 3 and i = 99 gives number 100, so numbers 1 and 2 are left
      // out.
      r.dwNumber = i == 0 ? 0 : i == 1 ? 101 : i + 1;
      r.bPresent = 1;
      // The name carries the entry's index, not its number: number 3 is called F2 and is expected
      // in slot 2.
      std::snprintf(r.szName, sizeof r.szName, "F%u", unsigned(i));
      std::memcpy(lists.overlay + kOverlayRecordsAt + i * kOverlayRecordSize, &r, sizeof r);
    }
    ResetDevOverlayList(nullptr, &ctx);
    FillDeviceOverlayList(nullptr, &ctx);
    const DeviceOverlayState &state = SheetDeviceOverlays(&ctx);
    int shown = 0;
    for (const DeviceOverlaySlot &slot : state.slots) shown += slot.bReported;
    // 100 entries less the two with numbers 0 and 101.
    EXPECT_EQ(shown, 98);
    EXPECT_EQ(state.slots[0].bReported, 0) << "number 1 was not reported";
    EXPECT_EQ(state.slots[1].bReported, 0) << "number 2 was not reported";
    EXPECT_EQ(std::u16string(state.slots[2].szName), u"*F2");
    EXPECT_EQ(std::u16string(state.slots[99].szName), u"*F99");
    for (const WCHAR *column : {state.slots[0].szPaper, state.slots[0].szOrientation, state.slots[0].szColor,
                                state.slots[0].szDate, state.slots[0].szResolution})
      EXPECT_EQ(std::u16string(column), u"---");
    ReleaseSheetDeviceOverlays(&ctx);

    // Header/footer: every item in use, 25 reported.
    struct Count {
      // The count written to the list, the records then expected in use, and whether the list
      // should be reported empty.
      SHORT count;
      int inUse;
      bool empty;
    };
    // 25 is cut to the 20 items there are. -4 must be read as signed and give an empty list; read
    // as unsigned it would be 65532.
    for (const Count c : {Count{25, 20, false}, Count{3, 3, false}, Count{0, 0, true}, Count{-4, 0, true}}) {
      SCOPED_TRACE(c.count);
      std::memset(lists.headerFooter, 0, kHeaderFooterReportSize);
      std::memcpy(lists.headerFooter, &c.count, 2);
      // Items lie 1000 bytes apart after a 4-byte head. All 20 are marked, so the number in use
      // depends on the count alone.
      for (int i = 0; i < 20; ++i) std::memcpy(lists.headerFooter + 4 + 1000 * i, "On", 3);
      qv::devlink::DeviceStateOf(ui)->headerFooterApplied = 0;  // a sheet that never applied a list
      // Starts as the opposite of the expected answer, so the check below passes only if the call
      // really sets it.
      bool empty = !c.empty;
      EXPECT_FALSE(qv::devlink::ApplyDeviceHeaderFooterList(ui, &empty)) << "nothing fetched yet";
      lists.headerFooterLoaded.set(1);
      ASSERT_TRUE(qv::devlink::ApplyDeviceHeaderFooterList(ui, &empty));
      EXPECT_EQ(empty, c.empty);
      qv::devlink::DeviceHeaderFooterRecord records[qv::devlink::kDeviceHeaderFooterRecords];
      qv::devlink::CopySheetHeaderFooterRecords(ui, records);
      int inUse = 0;
      for (const auto &r : records) inUse += r.inUse;
      EXPECT_EQ(inUse, c.inUse);
      // Lowers the flag so that the next count again begins with nothing fetched.
      lists.headerFooterLoaded.set(0);
    }
  }
}

}  // namespace
