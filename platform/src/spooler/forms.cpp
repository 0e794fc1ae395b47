// Forms: the server's paper list, the built-in forms and those users add.
#include "convert.h"
#include "handles.h"
#include "packer.h"
#include "qv/platform.h"

namespace qv::spooler {
namespace {

// Runs twice for each form, as pack_records requires: first with `out` pointing at scratch memory
// and a Packer that only counts, so pName is null, then on the caller's buffer. It must ask the
// Packer for the same strings in both passes, or the measured size would not match.
void fill_form(const FormRecord &f, BYTE *out, Packer &pk) {
  auto *r = reinterpret_cast<FORM_INFO_1W *>(out);
  r->Flags = f.flags;
  r->pName = pk.str(f.name);
  r->Size = f.size;
  r->ImageableArea = f.imageable;
}

// The printable area has to lie inside the sheet and may touch its edges. With Size 1000 x 2000,
// the area 0,0,1000,2000 passes, while a right edge of 1001 fails, and so does a left edge equal
// to the right one, since the area would be empty.
bool valid_form(const FORM_INFO_1W &f) {
  const RECTL &a = f.ImageableArea;
  return f.pName && *f.pName && f.Size.cx > 0 && f.Size.cy > 0 && a.left >= 0 && a.top >= 0 && a.left < a.right &&
         a.top < a.bottom && a.right <= f.Size.cx && a.bottom <= f.Size.cy;
}

}  // namespace
}  // namespace qv::spooler

using namespace qv::spooler;

QVAPI BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                             LPDWORD pcReturned) {
  if (!lookup(hPrinter)) return FALSE;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    // The list is read once and kept, so the measuring and writing passes see the same forms even
    // if another caller adds one meanwhile.
    auto list = qv::db::read([](qv::db::Db &db) { return all_forms(db); });
    return enum_result(pForm, cbBuf, pcbNeeded, pcReturned, list.size(), sizeof(FORM_INFO_1W), false,
                           [&](size_t i, BYTE *out, Packer &pk) { fill_form(list[i], out, pk); });
  });
}

QVAPI BOOL WINAPI GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                           LPDWORD pcbNeeded) {
  if (!lookup(hPrinter)) return FALSE;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Checked here because pack_records accepts a null `needed` without complaint.
  if (!pcbNeeded) {
    SetLastError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto f = qv::db::read([&](qv::db::Db &db) { return find_form(db, wide(pFormName)); });
    if (!f) {
      SetLastError(ERROR_INVALID_FORM_NAME);
      return FALSE;
    }
    return pack_records(pForm, cbBuf, pcbNeeded, 1, sizeof(FORM_INFO_1W), false,
                        [&](size_t, BYTE *out, Packer &pk) { fill_form(*f, out, pk); });
  });
}

QVAPI BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
  if (!lookup(hPrinter)) return FALSE;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!pForm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto &in = *reinterpret_cast<FORM_INFO_1W *>(pForm);
  if (!valid_form(in)) {
    SetLastError(ERROR_INVALID_FORM_SIZE);
    return FALSE;
  }
  if (!qv::platform::settings().is_admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    DWORD err = qv::db::write([&](qv::db::Db &db) -> DWORD {
      if (find_form(db, wide(in.pName))) return ERROR_FILE_EXISTS;
      // The caller's Flags are ignored: an added form is stored as FORM_USER, so it cannot claim
      // to be built in and DeleteFormW will accept it.
      store_form(db, {wide(in.pName), FORM_USER, in.Size, in.ImageableArea});
      return 0;
    });
    return win32_result(err);
  });
}

QVAPI BOOL WINAPI DeleteFormW(HANDLE hPrinter, LPWSTR pFormName) {
  if (!lookup(hPrinter)) return FALSE;
  if (!qv::platform::settings().is_admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    DWORD err = qv::db::write([&](qv::db::Db &db) -> DWORD {
      auto f = find_form(db, wide(pFormName));
      if (!f) return ERROR_INVALID_FORM_NAME;
      // The flag decides, not the name, so built-in forms stay even for an administrator.
      if (f->flags & FORM_BUILTIN) return ERROR_INVALID_PARAMETER;
      remove_form(db, f->name);
      return 0;
    });
    return win32_result(err);
  });
}
