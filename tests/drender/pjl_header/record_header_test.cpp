// The header of a device record, written to a printer of the spooler: the record's document name, host name
// and the job id the UI driver stored for the user reach the port through the record's output buffer.
#include <winspool.h>

#include "pjl/pjl_header_pdev.h"
#include "pjl_fixture.h"
#include "render_job.h"
#include "render_pdev.h"
#include "spooler_fixture.h"

namespace {

using qv::render::RenderJob;
using qv::render::RenderPDEV;

TEST(RecordHeader, ValuesOfTheRecordReachThePort) {
  spltest::add_test_driver();
  std::string host_file;
  std::u16string port = spltest::add_file_port(u"C:\\out\\header.prn", &host_file);
  spltest::add_test_printer(port);
  HANDLE printer = spltest::open(spltest::kPrinter);

  // What the UI driver left for this user and printer at the start of the document.
  std::u16string path = std::u16string(u"Software\\VELDRA QUORSEN\\") + spltest::kDriver + u"\\" + spltest::kPrinter;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(path.c_str()), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"DriverJobId", 0, REG_BINARY, reinterpret_cast<const BYTE *>("00AA11BB22CC-0715"), 18),
            ERROR_SUCCESS);
  RegCloseKey(key);

  std::u16string doc = u"Quarterly\"\rreport", type = u"RAW";
  DOC_INFO_1W di{reinterpret_cast<LPWSTR>(doc.data()), nullptr, reinterpret_cast<LPWSTR>(type.data())};
  DWORD job_id = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&di));
  ASSERT_NE(job_id, 0u);

  auto pdev = std::make_unique<RenderPDEV>();
  RenderJob job;
  job.out.printer = printer;
  pdev->pJob = &job;
  pdev->hPrinter = printer;
  pdev->pDevMode = &pdev->fullDevMode;
  pdev->dwJobId = job_id;
  std::memcpy(pdev->szPrinterName, spltest::kPrinter, std::char_traits<char16_t>::length(spltest::kPrinter) * 2);
  std::memcpy(pdev->szDocName, doc.data(), doc.size() * 2);
  std::memcpy(reinterpret_cast<BYTE *>(&pdev->fullDevMode.settings) + 1185, u"HOST-9", 12);
  OEMDEV &settings = pdev->fullDevMode.devmode.block;
  settings.nCopies = 1;
  settings.nDuplex = 1;
  qv::render::SetModelCommandTables(pdev.get(), pjltest::LoadTables(pjltest::CompileSource("QVPDRJ1M.src")));

  qv::render::WritePjlJobHeader(pdev.get());
  qv::render::WritePjlJobTrailer(pdev.get());
  EXPECT_TRUE(qv::render::FlushJobOutput(pdev.get()));
  qv::render::FreeModelCommandTables(pdev.get());
  EXPECT_EQ(qv::render::CommandTablesOf(pdev.get()), nullptr);
  ASSERT_TRUE(EndDocPrinter(printer));
  ClosePrinter(printer);

  std::string sent = spltest::read_file(host_file);
  std::vector<std::string> lines = pjltest::Lines(sent);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "\x1B%-12345X@PJL");
  auto has = [&](const std::string &line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("@PJL JOB NAME=\"Quarterly' report\""));
  EXPECT_TRUE(has("@PJL SET HOSTNAME=\"HOST-9\""));
  EXPECT_TRUE(has("@PJL SET JOBID=\"00AA11BB22CC-0715\""));
  EXPECT_EQ(std::string(pdev->szDriverJobId), "00AA11BB22CC-0715");  // kept in the record for the job
  EXPECT_EQ(lines.back(), "\x1B%-12345X");
  EXPECT_TRUE(has("\x1B%-12345X@PJL EOJ"));
}

}  // namespace
