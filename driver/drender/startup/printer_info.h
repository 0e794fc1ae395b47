// The printer's level-2 information as the spooler gives it, in a buffer the caller keeps while it reads the
// strings and the DEVMODE the record points into.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <vector>

namespace qv::render {

class PrinterInfo2 {
 public:
  explicit PrinterInfo2(HANDLE printer);
  // Null when the spooler gave nothing or less than the record itself.
  const PRINTER_INFO_2W *get() const {
    return buffer_.size() >= sizeof(PRINTER_INFO_2W) ? reinterpret_cast<const PRINTER_INFO_2W *>(buffer_.data())
                                                     : nullptr;
  }

 private:
  std::vector<BYTE> buffer_;
};

}  // namespace qv::render
