// Spooler handles: a printer, the print server, or a port's or monitor's Xcv channel. A handle is checked
// against the live set before use, so a closed or stray handle fails with ERROR_INVALID_HANDLE.
#pragma once

#include <cstdint>
#include <string>

#include "qv/db.h"
#include "packer.h"
#include "state.h"
#include "win/spooler.h"

namespace qv::spooler {

enum class HandleKind { server, printer, xcv_port, xcv_monitor };

struct OpenDocument {
  int64_t job_id = 0;
  int fd = -1;
  std::string spool_path;
  std::u16string output_file;
  int64_t written = 0;
  DWORD pages = 0;
  bool in_page = false;
};

struct SplHandle {
  HandleKind kind = HandleKind::printer;
  int64_t printer_id = 0;
  std::u16string name;  // the printer's name, or the port or monitor of an Xcv handle
  ACCESS_MASK access = PRINTER_ACCESS_USE;
  std::u16string datatype = u"RAW";
  OpenDocument doc;
  bool has_doc = false;
};

HANDLE register_handle(SplHandle *h);
// The live handle, or nullptr with ERROR_INVALID_HANDLE.
SplHandle *lookup(HANDLE h);
SplHandle *lookup_printer(HANDLE h);  // a printer handle only
void unregister_handle(HANDLE h);

// Runs an entry point's body with the spooler's preconditions (service running, schema ready) and turns a
// database failure into the Win32 error it stands for. `failed` is what the entry point returns on failure.
template <class R, class F>
R guarded(R failed, F &&body) {
  try {
    ensure_schema();
    if (!service_running()) {
      SetLastError(RPC_S_SERVER_UNAVAILABLE);
      return failed;
    }
    return body();
  } catch (const db::Error &e) {
    SetLastError(e.win32_error());
    return failed;
  }
}

// The boundary form of a Win32 error code: FALSE with the code as the last error, or TRUE for 0.
inline BOOL win32_result(DWORD err) {
  if (!err) return TRUE;
  SetLastError(err);
  return FALSE;
}

// Checks an Enum call's count pointers, packs `count` records and reports how many were returned.
template <class Fill>
BOOL enum_result(BYTE *buf, DWORD cb, DWORD *needed, DWORD *returned, size_t count, size_t record_size, bool narrow,
                 Fill fill);

inline bool can_administer(const SplHandle &h) {
  return (h.access & (PRINTER_ACCESS_ADMINISTER | SERVER_ACCESS_ADMINISTER)) != 0;
}

// The caller's identity for job records and per-user state.
std::u16string caller_user();
std::u16string caller_sid();
std::u16string machine_name();  // "\\NAME"

template <class Fill>
BOOL enum_result(BYTE *buf, DWORD cb, DWORD *needed, DWORD *returned, size_t count, size_t record_size, bool narrow,
                 Fill fill) {
  if (!needed || !returned) {
    SetLastError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  *returned = 0;
  BOOL ok = pack_records(buf, cb, needed, count, record_size, narrow, fill);
  if (ok) *returned = static_cast<DWORD>(count);
  return ok;
}

}  // namespace qv::spooler
