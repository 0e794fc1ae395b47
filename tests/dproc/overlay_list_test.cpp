// The device overlay slots filled from an overlay report as the device web-service query leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_overlay_list.h"
#include "model_texts.h"
#include "preview.h"
#include "vmdc.h"

namespace {

// A text into a record field; a text as long as the field keeps no terminator, as the device may send it.
template <size_t N>
void Put(char (&field)[N], const char *text) {
  // strlen leaves out the terminator, so the zero after a shorter text comes from this clearing,
  // which also wipes what an earlier, longer text left behind.
  std::memset(field, 0, N);
  std::memcpy(field, text, std::min(N, std::strlen(text)));
}

// Builds a report byte by byte as the filler reads it: a two-byte count at the start, then records
// of fixed size from kOverlayRecordsAt on.
struct Report {
  // Full size and zeroed from the start, so the space behind the added records reads as records
  // with number 0 that are not present.
  std::vector<BYTE> bytes = std::vector<BYTE>(kOverlayReportSize, 0);
  WORD count = 0;
  // Returns the record inside the buffer, not the local copy, so a test can alter it after adding.
  // The reference stays valid because the vector is never resized; the caller must not add more
  // records than fit.
  OverlayReportRecord &Add(DWORD number, const char *name) {
    OverlayReportRecord r{};
    r.dwNumber = number;
    r.bPresent = 1;
    Put(r.szName, name);
    Put(r.szPaper, "A4");
    Put(r.szOrientation, "Lef");
    Put(r.szColor, "Black");
    Put(r.szResolution, "Dpi600x600");
    r.nYear = 2024;
    Put(r.szMonth, "05");
    Put(r.szDay, "17");
    // The count before the increment is the index: the third record starts at kOverlayRecordsAt +
    // 2 * kOverlayRecordSize.
    auto *at = reinterpret_cast<OverlayReportRecord *>(bytes.data() + kOverlayRecordsAt + count * kOverlayRecordSize);
    std::memcpy(at, &r, sizeof r);
    ++count;
    std::memcpy(bytes.data(), &count, 2);
    return *at;
  }
};

// A smaller `bytes` shows the filler a cut report while the count inside still names the full
// number of records.
std::unique_ptr<DeviceOverlayState> Fill(const Report &report, size_t bytes = kOverlayReportSize) {
  auto state = std::make_unique<DeviceOverlayState>();
  *state = DeviceOverlayState{};
  // Names end in the last digit of the slot's number: slot 0 gets "Form 1", slots 9 and 99 "Form
  // 0". The copy writes no terminator and relies on the state having been zeroed above.
  for (int i = 0; i < kDeviceOverlaySlots; ++i) {
    std::u16string name = u"Form " + std::u16string(1, char16_t(u'0' + (i + 1) % 10));
    std::copy(name.begin(), name.end(), state->defaultNames[i]);
  }
  FillDeviceOverlaySlots(*state, {report.bytes.data(), bytes}, DevOverlayDisplayStrings());
  return state;
}

// Reads up to the first zero, so the field must be terminated within its 48 characters.
std::u16string Text(const WCHAR (&field)[48]) { return field; }

TEST(DeviceOverlaySlots, OverlaysOneAndHundredAreReportedTheOthersShowOff) {
  Report r;
  r.Add(1, "Letterhead");
  // Report numbers count from 1 and slots from 0, so 100 lands in the last slot, 99.
  r.Add(100, "Invoice");
  auto s = Fill(r);
  EXPECT_EQ(s->slots[0].bReported, 1);
  // The star marks a name that came from the device; the default names checked below carry none.
  EXPECT_EQ(Text(s->slots[0].szName), u"*Letterhead");
  EXPECT_EQ(Text(s->slots[99].szName), u"*Invoice");
  EXPECT_EQ(Text(s->slots[0].szPaper), u"A4");
  EXPECT_EQ(Text(s->slots[0].szOrientation), u"Portrait");
  EXPECT_EQ(Text(s->slots[0].szColor), u"Black");
  EXPECT_EQ(Text(s->slots[0].szResolution), u"600 dpi");
  EXPECT_EQ(Text(s->slots[0].szDate), u"2024/05/17");
  // Slots 1 to 98 lie between the two reported ones and keep their default names, with dashes in
  // the paper column.
  for (int i = 1; i < 99; ++i) {
    EXPECT_EQ(s->slots[i].bReported, 0);
    EXPECT_EQ(Text(s->slots[i].szName), std::u16string(s->defaultNames[i]));
    EXPECT_EQ(Text(s->slots[i].szPaper), u"---");
  }
}

TEST(DeviceOverlaySlots, KeysMapWithoutCaseAndUnknownOnesShowUnknown) {
  // A paper key without a mapping gives "Unknown" without touching the date. A year of 0 or an
  // empty month makes the whole date "Unknown", although the day is still "17".
  const struct {
    const char *paper;
    SHORT year;
    const char *month;
    std::u16string paperText, dateText;
  } cases[] = {{"a4", 2024, "05", u"A4", u"2024/05/17"},
               {"Letter", 2024, "05", u"Unknown", u"2024/05/17"},
               {"A3", 0, "05", u"A3", u"Unknown"},
               {"A3", 2024, "", u"A3", u"Unknown"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.paper);
    Report r;
    OverlayReportRecord &rec = r.Add(7, "Form");
    std::memset(rec.szPaper, 0, sizeof rec.szPaper);
    Put(rec.szPaper, c.paper);
    rec.nYear = c.year;
    std::memset(rec.szMonth, 0, sizeof rec.szMonth);
    Put(rec.szMonth, c.month);
    auto s = Fill(r);
    EXPECT_EQ(Text(s->slots[6].szPaper), c.paperText);
    EXPECT_EQ(Text(s->slots[6].szDate), c.dateText);
  }
}

TEST(DeviceOverlaySlots, TheCountIsBoundedByTheReportAndRecordsOutsideTheSlotsAreSkipped) {
  Report r;
  // Numbers 0 and 101 lie just outside 1..100; taken as number minus one they would index slots -1
  // and 100.
  r.Add(0, "zero");
  r.Add(101, "past");
  OverlayReportRecord &absent = r.Add(5, "absent");
  absent.bPresent = 0;
  // A name without its terminator ends at its field.
  OverlayReportRecord &full = r.Add(6, "");
  // Fills all 32 characters and leaves no zero, so the expected text is the star and 32 letters,
  // 33 in all.
  std::memset(full.szName, 'N', sizeof full.szName);
  // Claims 65535 records where four were added. The reader has to stop at the buffer's end, and
  // the zeroed records on the way must not count as reported.
  WORD huge = 0xFFFF;
  std::memcpy(r.bytes.data(), &huge, 2);  // the device's count is not trusted past the buffer
  auto s = Fill(r);
  EXPECT_EQ(s->slots[4].bReported, 0);
  EXPECT_EQ(s->slots[5].bReported, 1);
  EXPECT_EQ(Text(s->slots[5].szName), u"*" + std::u16string(32, u'N'));
  int reported = 0;
  for (const auto &slot : s->slots) reported += slot.bReported;
  EXPECT_EQ(reported, 1);
  // A report cut inside its second record reads the first only.
  Report two;
  two.Add(1, "one");
  two.Add(2, "two");
  // The count says 2, but only 10 bytes of the second record are inside the span.
  auto cut = Fill(two, kOverlayRecordsAt + kOverlayRecordSize + 10);
  EXPECT_EQ(cut->slots[0].bReported, 1);
  EXPECT_EQ(cut->slots[1].bReported, 0);
}

// A header/footer list read again is copied into the sheet's stamp items; a refused or failed read copies
// nothing.
TEST(DeviceOverlaySlots, SyncRefusesBuffersSmallerThanTheSheetAllocates) {
  // Static because the lambdas below capture nothing and can still reach static locals.
  static int calls = 0, copies = 0;
  static BOOL headerFooterAnswer = TRUE;
  SetDeviceListRefreshers([](HWND, const SheetContext *, BOOL) { ++calls; return TRUE; },
                          [](HWND, const SheetContext *, BOOL) { ++calls; return headerFooterAnswer; });
  SetServerStampItems([](HWND, const SheetContext *) { ++copies; });
  std::vector<BYTE> overlay(kOverlayReportSize), headerFooter(kHeaderFooterReportSize);
  PluginPageRecord record;
  PROPSHEETPAGEW ctx{};
  ctx.dwSize = sizeof ctx;
  ctx.lParam = reinterpret_cast<LPARAM>(&record);
  SheetUiState *ui = GetSheetUiState(&ctx);
  ASSERT_NE(ui, nullptr);
  ui->overlayList = overlay.data();
  ui->headerFooterList = headerFooter.data();
  const struct {
    DWORD overlaySize, headerSize;
    int answer;
  } cases[] = {{18403, 20003, 0}, {18404, 20004, 1}};
  // The first case is one byte short for each list and must be refused before a refresher runs.
  // The second is just enough: two refreshes, one per list, and one copy, since only the
  // header/footer list feeds the stamp items.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.overlaySize);
    calls = copies = 0;
    ui->overlayListSize = c.overlaySize;
    ui->headerFooterListSize = c.headerSize;
    EXPECT_EQ(SyncDevOverlayList(nullptr, &ctx, FALSE), c.answer);
    EXPECT_EQ(SyncHeaderFooterList(nullptr, &ctx, TRUE), c.answer);
    EXPECT_EQ(calls, 2 * c.answer);
    EXPECT_EQ(copies, c.answer);
  }
  headerFooterAnswer = FALSE;
  copies = 0;
  EXPECT_EQ(SyncHeaderFooterList(nullptr, &ctx, TRUE), 0);
  EXPECT_EQ(copies, 0);
  // Statics outlive the test, so the answer is put back for a repeated run in the same process,
  // and the hooks are removed so that later tests do not call these lambdas.
  headerFooterAnswer = TRUE;
  SetServerStampItems(nullptr);
  SetDeviceListRefreshers(nullptr, nullptr);
  ReleaseSheetDeviceOverlays(&ctx);
}

// A sheet's overlay numbers that the device does not report are named as the model names them.
TEST(DeviceOverlaySlots, ASheetsDefaultNamesAreTheModels) {
  // The keys carry the overlay's number, so 02 names index 1 and 100 names index 99. The
  // lower-case key must match too, and 101 has no slot to go to.
  auto bytes = qv::vmdc::CompileFixture(
      "[DevOvlSurfaceSelName] items\nDevOvlDevSetting02 \"Letterhead\"\ndevovldevsetting100 \"Invoice\"\n"
      "DevOvlDevSetting101 \"Beyond\"\n");
  VmdFile *file = VmdOpenMemory(bytes);
  // The display texts are shared by the process, so they are cleared before loading and again at
  // the end.
  ResetModelTexts();
  LoadModelDisplayTexts(file, nullptr);
  VmdCloseFile(file);
  PluginPageRecord record;
  PROPSHEETPAGEW ctx{};
  ctx.dwSize = sizeof ctx;
  ctx.lParam = reinterpret_cast<LPARAM>(&record);
  // Drops a state kept for this context, so that the next call takes its default names from the
  // texts just loaded.
  ReleaseSheetDeviceOverlays(&ctx);
  DeviceOverlayState &state = SheetDeviceOverlays(&ctx);
  EXPECT_EQ(std::u16string(state.defaultNames[0]), u"");
  EXPECT_EQ(std::u16string(state.defaultNames[1]), u"Letterhead");
  EXPECT_EQ(std::u16string(state.defaultNames[99]), u"Invoice");
  // Resetting without a report shows the model's name unstarred and "Unknown" in the paper column,
  // unlike the dashes a filled report leaves in its unreported slots.
  ResetDeviceOverlaySlots(state, DevOverlayDisplayStrings());
  EXPECT_EQ(Text(state.slots[1].szName), u"Letterhead");
  EXPECT_EQ(Text(state.slots[1].szPaper), u"Unknown");
  ReleaseSheetDeviceOverlays(&ctx);
  ResetModelTexts();
}

}  // namespace
