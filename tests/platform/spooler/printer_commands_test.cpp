// The shell's printer commands and printui.dll's command line: what they refuse before any job starts.
#include <shellapi.h>

#include "spooler_fixture.h"

namespace {

// A line needs both a printer and something to do, and one unwanted switch refuses the whole line
// even when the rest is complete.
TEST(PrinterCommands, RefusedCommandLinesAndPrinters) {
  struct Case {
    const char16_t *line;
    DWORD result;
  } cases[] = {
      {u"/n \"No Such Printer\" /k", ERROR_INVALID_PRINTER_NAME},
      {u"/k", ERROR_INVALID_PARAMETER},                  // no printer
      {u"/n \"QV Test Printer\"", ERROR_INVALID_PARAMETER},  // nothing to do
      {u"/n \"QV Test Printer\" /k /x", ERROR_INVALID_PARAMETER},
      {u"", ERROR_INVALID_PARAMETER},
  };
  for (const auto &c : cases) {
    // Presets the last error to a different code than the parameter cases expect, so a stale value
    // passed on as the result would fail them.
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(PrintUIEntryW(nullptr, nullptr, c.line, 1), c.result) << std::string(c.line, c.line + 1);
  }
  EXPECT_FALSE(SHInvokePrinterCommandA(nullptr, PRINTACTION_TESTPAGE, "No Such Printer", nullptr, TRUE));
  EXPECT_FALSE(SHInvokePrinterCommandA(nullptr, PRINTACTION_PROPERTIES, "No Such Printer", nullptr, TRUE));
  // This action is refused as unsupported, whatever name it is given.
  EXPECT_FALSE(SHInvokePrinterCommandW(nullptr, PRINTACTION_NETINSTALL, u"x", nullptr, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

}  // namespace
