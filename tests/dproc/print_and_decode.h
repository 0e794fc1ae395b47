// Prints a two-page text job on a printer with a given DEVMODE and decodes what reached the port; `started`, when
// given, sees the printer DC once the document has started.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pclxl_decode.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "read_file.h"
#include "windows.h"

namespace dproc_test {

// Prints a fixed two-page text job to a file through a printer device context, reads the file back
// and decodes it as PCL XL into `*job`. Any step that fails returns an assertion failure with its
// reason, and `*job` is written just when decoding succeeds. The context is deleted before the
// file is read.
inline testing::AssertionResult PrintTwoPages(const std::u16string &printer, const std::vector<BYTE> &devmode,
                                              const char *file_name, qv::pclxl::Job *job,
                                              const std::function<void(HDC dc)> &started = {}) {
  std::filesystem::path out = qvtest::root() / file_name;
  HDC dc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, reinterpret_cast<const DEVMODEW *>(devmode.data()));
  if (!dc) return testing::AssertionFailure() << "no printer DC";
  std::u16string output = qv::windows_path(out.string());
  DOCINFOW di{sizeof(DOCINFOW), u"Pages", output.c_str(), nullptr, 0};
  bool ok = StartDocW(dc, &di) > 0;
  if (ok && started) started(dc);
  for (int page = 1; ok && page <= 2; ++page) {
    ok = StartPage(dc) > 0;
    // The digit comes from the loop counter, '0' + 2 giving Page 2, so this holds for one-digit
    // page numbers.
    std::u16string text = u"Page " + std::u16string(1, char16_t(u'0' + page));
    TextOutW(dc, 300, 300, text.c_str(), int(text.size()));
    ok = ok && EndPage(dc) > 0;
  }
  // A failed step has cleared `ok` and skips EndDoc, while the DeleteDC below runs either way.
  ok = ok && EndDoc(dc) > 0;
  DeleteDC(dc);
  if (!ok) return testing::AssertionFailure() << "the job did not print";
  std::vector<uint8_t> bytes = qvtest::read_file<std::vector<uint8_t>>(out);
  auto decoded = qv::pclxl::decode_job(bytes);
  if (!decoded) return testing::AssertionFailure() << "at " << decoded.error.offset << ": " << decoded.error.message;
  *job = *decoded.job;
  return testing::AssertionSuccess();
}

}  // namespace dproc_test
