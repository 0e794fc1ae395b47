/*
 * Loads and stores the custom paper record as one binary printer-data value, with the same count
 * limits both ways so that a loaded count stays within the entries array.
 */
#include "custom_paper.h"

#include <cstring>

namespace qv::stores {
namespace {
LPWSTR value_name() { return const_cast<LPWSTR>(u"CustomPaperData"); }
}  // namespace

BOOL ReadCustomPaperData(HANDLE printer, CustomPaperData *data) {
  if (!data) return FALSE;
  std::memset(data, 0, sizeof *data);
  CustomPaperData read{};
  DWORD type = 0, needed = 0;
  // Read into a local, so a failure leaves the caller's record zeroed. A shorter value fails the
  // size test and a longer one does not fit the buffer.
  if (GetPrinterDataW(printer, value_name(), &type, reinterpret_cast<BYTE *>(&read), sizeof read, &needed) !=
          ERROR_SUCCESS ||
      needed != sizeof read)
    return FALSE;
  if (read.count < 0 || read.count > kMaxCustomPapers) return FALSE;
  *data = read;
  return TRUE;
}

BOOL WriteCustomPaperData(HANDLE printer, const CustomPaperData &data) {
  if (data.count < 0 || data.count > kMaxCustomPapers) return FALSE;
  // One value written whole: the store replaces it at once or not at all.
  return SetPrinterDataW(printer, value_name(), REG_BINARY,
                         reinterpret_cast<BYTE *>(const_cast<CustomPaperData *>(&data)), sizeof data) ==
         ERROR_SUCCESS;
}

}  // namespace qv::stores
