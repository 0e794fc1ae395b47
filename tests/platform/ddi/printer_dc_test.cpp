// A printer DC drives the printer's graphics driver and UI driver in the order Windows does, and the
// driver's output reaches the printer's port as one job.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qv/ddi.h"
#include "qvtest.h"
#include "printer_fixture.h"
#include "spooler_fixture.h"
#include "winddi.h"
#include "winddiui.h"

namespace {
namespace fs = std::filesystem;
using dditest::configure;
using dditest::driver_log;
using dditest::PrinterDc;

TEST_F(PrinterDc, DocumentDrivesTheDriverInWindowsOrder) {
  // dmFields names the members that hold a value; the 3 copies set here come back in the
  // DrvEnablePDEV line of the log.
  DEVMODEW dm{};
  dm.dmSize = sizeof(dm);
  dm.dmFields = DM_COPIES;
  dm.dmCopies = 3;
  HDC dc = create(&dm);
  ASSERT_NE(dc, nullptr) << GetLastError();
  qv::ddi::DeviceCaps caps;
  ASSERT_TRUE(qv::ddi::printer_device_caps(dc, caps));
  EXPECT_EQ(caps.gdi.ulTechnology, ULONG(DT_RASPRINTER));
  EXPECT_EQ(caps.gdi.ulHorzRes, 4960u);
  EXPECT_EQ(caps.dev.flGraphicsCaps, FLONG(GCAPS_DONTJOURNAL));
  // The surface is there before any document starts, because creating the DC already runs
  // DrvEnableSurface.
  ASSERT_NE(caps.surface, nullptr);
  DOCINFOW di{sizeof(di), u"Quarterly", nullptr, nullptr, 0};
  int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  for (int page = 0; page < 2; ++page) {
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
  }
  EXPECT_GT(EndDoc(dc), 0);
  // The two bytes are filled without a terminator, so the string below is built with an explicit
  // length.
  char reply[2] = {};
  EXPECT_EQ(ExtEscape(dc, 4100, 3, "abc", sizeof(reply), reply), 7);
  EXPECT_EQ(std::string(reply, 2), "ok");
  EXPECT_TRUE(DeleteDC(dc));

  // The job number is known only once StartDocW returns, so the lines that carry it are put
  // together at run time.
  const std::string j = std::to_string(job);
  // Most events come before the driver call they announce: 5 before DrvStartDoc, 6 before
  // DrvStartPage, 7 before DrvSendPage, 8 before DrvEndDoc and 11 before DrvEscape. Events 2, 13
  // and 12 follow the finished step instead. The first two say no-dc because the DC does not exist
  // yet. Teardown undoes the setup in reverse: surface, PDEV, driver.
  const std::vector<std::string> expected = {
      "event 14 no-dc",
      "event 1 no-dc WINSPOOL QV Test Printer",
      "DrvQueryDriverInfo 1",
      "DrvEnableDriver 131072",
      "DrvEnablePDEV QV Test Printer copies=3 caps=320 devinfo=312",
      "DrvCompletePDEV",
      "DrvEnableSurface associated=yes",
      "event 2 dc",
      "event 5 dc Quarterly",
      "DrvStartDoc Quarterly job=" + j,
      "event 13 dc job=" + j,
      "event 6 dc",
      "DrvStartPage",
      "event 7 dc",
      "DrvSendPage",
      "event 6 dc",
      "DrvStartPage",
      "event 7 dc",
      "DrvSendPage",
      "event 8 dc",
      "DrvEndDoc 0",
      "event 12 dc",
      "event 11 dc esc=4100",
      "DrvEscape 4100 in=abc",
      "event 10 dc",
      "DrvDisableSurface",
      "DrvDisablePDEV",
      "DrvDisableDriver",
  };
  EXPECT_EQ(driver_log(), expected);
  EXPECT_EQ(spltest::read_file(out_), "<doc><page></page><page></page></doc>");
}

TEST_F(PrinterDc, AFailedDriverEndDocAbortsTheJobAndKeepsTheOldOutput) {
  configure("failenddoc 1\n");
  // The temporary stream is closed at the end of this statement, so the old content is on disk
  // before the job begins.
  std::ofstream(out_) << "old";
  HDC dc = create();
  ASSERT_NE(dc, nullptr) << GetLastError();
  DOCINFOW di{sizeof(di), u"Short", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  EXPECT_GT(StartPage(dc), 0);
  EXPECT_GT(EndPage(dc), 0);
  // Both pages' calls succeeded; the failure appears only here, and the job must then be dropped
  // rather than delivered, which the untouched file shows below.
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  EXPECT_TRUE(DeleteDC(dc));
  configure("");
  EXPECT_EQ(spltest::read_file(out_), "old");
}

TEST_F(PrinterDc, AbortedAndUnfinishedDocumentsEndAsAborts) {
  HDC dc = create();
  ASSERT_NE(dc, nullptr) << GetLastError();
  DOCINFOW di{sizeof(di), u"Draft", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  EXPECT_GT(StartPage(dc), 0);
  // The abort comes inside an open page, without an EndPage first.
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);  // nothing left to end
  ASSERT_GT(StartDocW(dc, &di), 0);
  EXPECT_TRUE(DeleteDC(dc));  // still printing: the document is aborted first
  std::vector<std::string> log = driver_log();
  auto count = [&](const std::string &s) { return std::count(log.begin(), log.end(), s); };
  // One abort comes from AbortDoc and one from DeleteDC, and both take the same path: event 9 to
  // the UI driver and DrvEndDoc with 1. A document that ends normally logs DrvEndDoc 0.
  EXPECT_EQ(count("event 9 dc"), 2);
  EXPECT_EQ(count("DrvEndDoc 1"), 2);
  EXPECT_EQ(count("DrvEndDoc 0"), 0);
  // Even with a document open, deleting the DC goes on to the full teardown.
  EXPECT_EQ(log.back(), "DrvDisableDriver");
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(PrinterDc, TheUiDriverCanChooseTheDevmode) {
  configure("copies 5\n");
  HDC dc = create();
  ASSERT_NE(dc, nullptr) << GetLastError();
  DeleteDC(dc);
  std::vector<std::string> log = driver_log();
  ASSERT_GE(log.size(), 5u);
  // The fifth line is DrvEnablePDEV, after two events, DrvQueryDriverInfo and DrvEnableDriver. No
  // DEVMODE was passed to create(), so the 5 copies come from the UI driver.
  EXPECT_EQ(log[4], "DrvEnablePDEV QV Test Printer copies=5 caps=320 devinfo=312");
}

TEST_F(PrinterDc, AnInformationContextTellsTheUiDriverSo) {
  HDC ic = CreateICW(u"WINSPOOL", spltest::kPrinter, nullptr, nullptr);
  ASSERT_NE(ic, nullptr) << GetLastError();
  DeleteDC(ic);
  std::vector<std::string> log = driver_log();
  ASSERT_GE(log.size(), 2u);
  // The line is the one a normal DC logs, with "ic" added at the end.
  EXPECT_EQ(log[1], "event 1 no-dc WINSPOOL QV Test Printer ic");
}

TEST_F(PrinterDc, AFailingDocumentEventStopsTheStep) {
  // When event 1 fails, creation stops before the graphics driver is even queried, so the log ends
  // with that event.
  configure("fail 1\n");
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANCELLED));
  EXPECT_EQ(driver_log(), (std::vector<std::string>{"event 14 no-dc", "event 1 no-dc WINSPOOL QV Test Printer"}));

  // Event 5 belongs to StartDocW, so the DC itself is still created and only the document is
  // refused.
  configure("fail 5\n");
  HDC dc = create();
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(di), u"Refused", nullptr, nullptr, 0};
  EXPECT_EQ(StartDocW(dc, &di), SP_ERROR);
  EXPECT_EQ(StartPage(dc), SP_ERROR);  // no document was started
  EXPECT_TRUE(DeleteDC(dc));
  std::vector<std::string> log = driver_log();
  // The lines are matched by their beginning, since a DrvStartDoc line goes on with the document
  // name and job number.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string &l) { return l.rfind("DrvStartDoc", 0) == 0; }),
            0);
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(PrinterDc, UnknownPrinterAndCallsOnOtherDcsFail) {
  EXPECT_EQ(CreateDCW(u"WINSPOOL", u"No Such Printer", nullptr, nullptr), nullptr);
  // The printer is looked up before any driver is called, so a wrong name leaves the log empty.
  EXPECT_TRUE(driver_log().empty());
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  qv::ddi::DeviceCaps caps;
  EXPECT_FALSE(qv::ddi::printer_device_caps(screen, caps));
  DOCINFOW di{sizeof(di), u"x", nullptr, nullptr, 0};
  // A screen DC has no printer behind it, so the document calls fail on it instead of doing
  // nothing.
  EXPECT_EQ(StartDocW(screen, &di), SP_ERROR);
  EXPECT_EQ(StartPage(screen), SP_ERROR);
  DeleteDC(screen);
}

}  // namespace
