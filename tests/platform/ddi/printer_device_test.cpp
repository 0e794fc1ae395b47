// The printer device beyond the plain document: ResetDCW, the UI driver's event filter, the user-mode
// query, banding pages, and GetDeviceCaps answered from the driver's GDIINFO.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "printer_fixture.h"
#include "qvtest.h"
#include "spooler_fixture.h"
#include "winddi.h"
#include "winddiui.h"

namespace {
namespace fs = std::filesystem;
using dditest::configure;
using dditest::driver_log;
using dditest::PrinterDc;

// Both members are flagged in dmFields, so the orientation counts as set even when the caller
// leaves it at portrait.
DEVMODEW devmode(short copies, short orientation = DMORIENT_PORTRAIT) {
  DEVMODEW dm{};
  dm.dmSize = sizeof(dm);
  dm.dmFields = DM_COPIES | DM_ORIENTATION;
  dm.dmCopies = copies;
  dm.dmOrientation = orientation;
  return dm;
}

// The log from the first line equal to `first` on.
std::vector<std::string> log_from(const std::string &first) {
  std::vector<std::string> log = driver_log();
  // If the line never occurs, the result is empty. Callers therefore assert the size before they
  // index or slice it.
  auto it = std::find(log.begin(), log.end(), first);
  return std::vector<std::string>(it, log.end());
}

void print_page(HDC dc) {
  EXPECT_GT(StartPage(dc), 0);
  EXPECT_GT(EndPage(dc), 0);
}

TEST_F(PrinterDc, ResetDcBetweenPagesMovesTheJobToANewPdev) {
  DEVMODEW first = devmode(1), second = devmode(4, DMORIENT_LANDSCAPE);
  HDC dc = create(&first);
  ASSERT_NE(dc, nullptr) << GetLastError();
  DOCINFOW di{sizeof(di), u"Turned", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  print_page(dc);
  // The width comes from the current PDEV: 4960 across in portrait, and after the reset 7016,
  // which is the portrait page's height.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4960);
  ASSERT_EQ(ResetDCW(dc, &second), dc) << GetLastError();
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 7016);  // the new PDEV's landscape page
  print_page(dc);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));

  // Starting at event 3 drops the lines of the first PDEV and the first page.
  std::vector<std::string> log = log_from("event 3 dc copies=4");
  ASSERT_GE(log.size(), 10u);
  // The new PDEV is enabled and completed while the old one still exists, because DrvResetPDEV has
  // to carry state from one to the other. Only then do the old surface and PDEV go, and the new
  // surface is made last. Neither DrvEndDoc nor DrvStartDoc appears, so the document stays open
  // throughout.
  const std::vector<std::string> reset = {
      "event 3 dc copies=4",
      "DrvEnablePDEV QV Test Printer copies=4 caps=320 devinfo=312",
      "DrvCompletePDEV",
      "DrvResetPDEV copies 1 to 4",
      "DrvDisableSurface",
      "DrvDisablePDEV",
      "DrvEnableSurface associated=yes",
      "event 4 dc copies=4",
      "event 6 dc",
      "DrvStartPage",
  };
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 10), reset);
  EXPECT_EQ(spltest::read_file(out_), "<doc><page></page><page></page></doc>");  // still one job
}

TEST_F(PrinterDc, ARefusedResetLeavesTheDcAsItWas) {
  DEVMODEW first = devmode(2), second = devmode(6, DMORIENT_LANDSCAPE);
  HDC dc = create(&first);
  ASSERT_NE(dc, nullptr) << GetLastError();
  // The setting comes after create(), so the DC has a working PDEV to fall back on when the reset
  // is refused.
  configure("failreset 1\n");
  EXPECT_EQ(ResetDCW(dc, &second), nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4960);
  std::vector<std::string> log = log_from("DrvResetPDEV copies 2 to 6");
  // Nothing follows the disabling of the new PDEV: the old surface is not touched and event 4 is
  // not sent.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "DrvDisablePDEV");  // only the refused new PDEV goes

  // With the refusal switched off again, the failure inside the page below can only come from the
  // open page.
  configure("");
  DOCINFOW di{sizeof(di), u"Kept", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  EXPECT_GT(StartPage(dc), 0);
  EXPECT_EQ(ResetDCW(dc, &second), nullptr);  // not inside a page
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(spltest::read_file(out_), "<doc><page></page></doc>");

  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(ResetDCW(screen, &second), nullptr);
  DeleteDC(screen);
}

// Prints two pages with a ResetDCW between them and gives the events the UI driver received.
std::vector<std::string> events_of_a_job(HDC dc, int &job) {
  DOCINFOW di{sizeof(di), u"Filtered", nullptr, nullptr, 0};
  // The number is handed back through job because the text of event 13 contains it.
  job = StartDocW(dc, &di);
  EXPECT_GT(job, 0);
  print_page(dc);
  DEVMODEW dm = devmode(3);
  EXPECT_EQ(ResetDCW(dc, &dm), dc);
  print_page(dc);
  EXPECT_GT(EndDoc(dc), 0);
  // The DC is deleted here so that the closing events are in the log too; the caller must not use
  // it afterwards.
  EXPECT_TRUE(DeleteDC(dc));
  std::vector<std::string> events;
  for (const std::string &line : driver_log())
    if (line.rfind("event ", 0) == 0) events.push_back(line);
  return events;
}

TEST_F(PrinterDc, TheEventFilterKeepsOtherEventsFromTheUiDriver) {
  configure("filter 1\n");
  HDC dc = create();
  ASSERT_NE(dc, nullptr) << GetLastError();
  int job = 0;
  std::vector<std::string> events = events_of_a_job(dc, job);
  // Of the 14 events that the same job sends without a filter, these 6 remain. Event 6 appears
  // once for each page, while 2, 4, 5, 7, 8, 10 and 12 are held back.
  const std::vector<std::string> expected = {
      "event 14 no-dc",
      "event 1 no-dc WINSPOOL QV Test Printer",
      "event 13 dc job=" + std::to_string(job),
      "event 6 dc",
      "event 3 dc copies=3",
      "event 6 dc",
  };
  EXPECT_EQ(events, expected);
}

TEST_F(PrinterDc, AFilterAnswerWithoutEventsLeavesEveryEvent) {
  configure("filter 2\n");  // success, but the record untouched
  HDC dc = create();
  ASSERT_NE(dc, nullptr) << GetLastError();
  int job = 0;
  std::vector<std::string> events = events_of_a_job(dc, job);
  EXPECT_EQ(events.size(), 14u);  // 14, 1, 2, 5, 13, 6, 7, 3, 4, 6, 7, 8, 12, 10
  EXPECT_EQ(events.back(), "event 10 dc");
  // Event 7 comes once for each of the two pages, so the reset between them lost none.
  EXPECT_EQ(std::count(events.begin(), events.end(), "event 7 dc"), 2);
}

TEST_F(PrinterDc, ADriverThatIsNoUserModeDriverIsRefused) {
  configure("kernel 1\n");
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_DRIVER_LEVEL));
  std::vector<std::string> log = driver_log();
  // The driver is asked what it is before it is enabled, so a refused driver is queried once and
  // never started.
  EXPECT_EQ(std::count(log.begin(), log.end(), "DrvEnableDriver 131072"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "DrvQueryDriverInfo 1"), 1);
}

TEST_F(PrinterDc, ABandingSurfaceSendsThePageBandByBand) {
  configure("bands 3\n");
  HDC dc = create();
  ASSERT_NE(dc, nullptr) << GetLastError();
  DOCINFOW di{sizeof(di), u"Banded", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  print_page(dc);
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  // The bands are sent when the page ends, so the part of interest begins with event 7.
  std::vector<std::string> log = log_from("event 7 dc");
  ASSERT_GE(log.size(), 6u);
  // DrvStartBanding opens the first band, and each DrvNextBand moves on to the next origin, here
  // 1000 and then 2000. The origin -1,-1 says that no band is left, and only then is the page
  // sent, once for all three bands.
  const std::vector<std::string> expected = {
      "event 7 dc", "DrvStartBanding", "DrvNextBand 0,1000", "DrvNextBand 0,2000", "DrvNextBand -1,-1", "DrvSendPage",
  };
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 6), expected);
  EXPECT_EQ(spltest::read_file(out_), "<doc><page></page></doc>");
}

TEST_F(PrinterDc, GetDeviceCapsAnswersFromTheDriversGdiInfo) {
  HDC dc = create();
  ASSERT_NE(dc, nullptr) << GetLastError();
  struct Case {
    int index;
    int value;
  };
  // The values fit together: 4960 + 2 * 70 = 5100 and 7016 + 2 * 92 = 7200 give the physical page
  // from the printable area and its offsets. 4960 pixels at 600 per inch are about 210 mm.
  // ASPECTXY is the diagonal of 600 by 600, 848.5 cut to 848. NUMCOLORS is -1 because 24 bits per
  // pixel are too many colours to count.
  const Case cases[] = {
      {TECHNOLOGY, DT_RASPRINTER}, {HORZRES, 4960},      {VERTRES, 7016},        {PHYSICALWIDTH, 5100},
      {PHYSICALHEIGHT, 7200},      {PHYSICALOFFSETX, 70}, {PHYSICALOFFSETY, 92},  {LOGPIXELSX, 600},
      {LOGPIXELSY, 600},           {HORZSIZE, 210},       {VERTSIZE, 297},        {BITSPIXEL, 24},
      {PLANES, 1},                 {ASPECTXY, 848},       {COLORRES, 24},         {NUMCOLORS, -1},
      {RASTERCAPS, 0x7E99},        {TEXTCAPS, 0x1F},      {DRIVERVERSION, GDI_DRIVER_VERSION},
  };
  for (const Case &c : cases) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << "index " << c.index;
  DeleteDC(dc);
}

TEST(DdiIndices, LaterEntryPointsHaveTheirWindowsNumbers) {
  // A driver hands over its functions as pairs of index and pointer, so a wrong number here would
  // make the engine call a different function from the one meant. INDEX_LAST is one past the
  // highest index, 103 + 1.
  const std::pair<ULONG, ULONG> cases[] = {
      {INDEX_DrvQueryDeviceSupport, 76}, {INDEX_DrvDeriveSurface, 85},   {INDEX_DrvQueryGlyphAttrs, 86},
      {INDEX_DrvNotify, 87},             {INDEX_DrvSynchronizeSurface, 88}, {INDEX_DrvResetDevice, 89},
      {INDEX_DrvRenderHint, 93},         {INDEX_DrvSurfaceComplete, 103}, {INDEX_LAST, 104},
  };
  for (auto [index, value] : cases) EXPECT_EQ(index, value);
  // This is the size that the drivers log as caps=320 in DrvEnablePDEV; a changed structure layout
  // would shift the members that a driver fills in.
  EXPECT_EQ(sizeof(GDIINFO), 320u);
}

}  // namespace
