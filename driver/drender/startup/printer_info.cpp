/*
 * Asks the spooler for the size first, then fetches the record; a failure leaves the buffer empty.
 */
#include "printer_info.h"

namespace qv::render {

PrinterInfo2::PrinterInfo2(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return;
  buffer_.resize(needed);
  if (!GetPrinterW(printer, 2, buffer_.data(), needed, &needed)) buffer_.clear();
}

}  // namespace qv::render
