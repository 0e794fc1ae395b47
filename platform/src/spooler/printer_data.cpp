// Printer data: typed values per printer under named keys ("PrinterDriverData" for the keyless calls),
// with the registry's size rules.
#include <cstring>

#include "convert.h"
#include "handles.h"
#include "qv/text.h"
#include "write_faults.h"

namespace qv::spooler {
namespace {

// Keeps typed byte values for printers in spl_printer_data, each found by printer id, key and
// value name. The exported A and W calls turn their strings into UTF-16, settle the key and pass
// on to get_value, set_value or delete_value; the narrow flag says that string data crosses the
// boundary as ANSI while the stored bytes stay wide. Enumeration runs its own query instead.
// Database work sits inside guarded, and its failure mark is turned into GetLastError, so callers
// receive a Win32 code as the return value. Writing and deleting need administer access on the
// handle, reading does not.
constexpr std::u16string_view kDriverDataKey = u"PrinterDriverData";

struct Value {
  DWORD type = 0;
  std::vector<uint8_t> data;
};

// A null key and an empty key both mean the driver data key, so the Ex calls without a key reach
// the same rows as the keyless calls.
std::u16string key_or_default(const WCHAR *key) {
  return key && *key ? std::u16string(wview(key)) : std::u16string(kDriverDataKey);
}

// The few values a server handle answers.
std::optional<Value> server_value(std::u16string_view name) {
  auto dword = [](DWORD v) {
    Value out{REG_DWORD, std::vector<uint8_t>(4)};
    std::memcpy(out.data.data(), &v, 4);
    return out;
  };
  auto text = [](std::u16string_view s) {
    // The vector starts zeroed and is one character longer than the text, so the terminator is
    // already there after the copy: "x64" takes (3 + 1) * 2 = 8 bytes.
    Value out{REG_SZ, std::vector<uint8_t>((s.size() + 1) * 2)};
    std::memcpy(out.data.data(), s.data(), s.size() * 2);
    return out;
  };
  if (iequals(name, u"MajorVersion")) return dword(3);
  if (iequals(name, u"MinorVersion")) return dword(0);
  if (iequals(name, u"Architecture")) return text(u"x64");
  if (iequals(name, u"DefaultSpoolDirectory")) return text(u"C:\\Windows\\system32\\spool\\PRINTERS");
  return std::nullopt;
}

// Looks the value up, converts it for the A form if asked, then reports type and size before
// testing the buffer. A caller can therefore probe with size 0, read *needed, and call again. For
// a value that is not found, neither type nor *needed is written.
DWORD get_value(HANDLE handle, std::u16string key, std::u16string name, LPDWORD type, LPBYTE data, DWORD size,
                LPDWORD needed, bool narrow) {
  SplHandle *h = lookup(handle);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!needed) return RPC_X_NULL_REF_POINTER;
  // 0xFFFFFFFF is what guarded gives back when the body fails. It is kept apart from the codes the
  // body returns itself, so the last line knows when to fetch the error from GetLastError.
  DWORD result = guarded<DWORD>(0xFFFFFFFF, [&]() -> DWORD {
    std::optional<Value> v;
    if (h->kind == HandleKind::server) {
      // A server handle has no rows: the key is ignored and the name alone picks one of the fixed
      // answers.
      v = server_value(name);
    } else if (h->kind == HandleKind::printer) {
      v = db::read([&](db::Db &db) -> std::optional<Value> {
        auto st = db.prepare("SELECT type, data FROM spl_printer_data WHERE printer_id = ? AND key = ? AND name = ?");
        st.bind(1, h->printer_id).bind(2, key).bind(3, name);
        if (!st.step()) return std::nullopt;
        return Value{static_cast<DWORD>(st.integer(0)), st.blob(1)};
      });
    }
    // Reached for an unknown name, and also for the Xcv handle kinds, since neither branch above
    // fills v for them.
    if (!v) return ERROR_FILE_NOT_FOUND;
    // Conversion comes before the size is reported, so *needed counts ANSI bytes in the A form.
    // The view covers the whole value, terminators included; dividing by 2 turns the byte count
    // into characters.
    if (narrow && (v->type == REG_SZ || v->type == REG_EXPAND_SZ || v->type == REG_MULTI_SZ)) {
      std::string a = to_ansi(std::u16string_view(reinterpret_cast<const char16_t *>(v->data.data()), v->data.size() / 2));
      v->data.assign(a.begin(), a.end());
    }
    if (type) *type = v->type;
    *needed = static_cast<DWORD>(v->data.size());
    // With an 8 byte value and size 4, the caller gets the type, *needed = 8 and no data. A null
    // buffer is refused the same way whatever size says, but an empty value succeeds without a
    // buffer.
    if (size < v->data.size() || (!data && !v->data.empty())) return ERROR_MORE_DATA;
    if (!v->data.empty()) std::memcpy(data, v->data.data(), v->data.size());
    return ERROR_SUCCESS;
  });
  return result == 0xFFFFFFFF ? GetLastError() : result;
}

// Checks handle, access and arguments, widens ANSI string data, then stores the bytes. Because
// strings are always stored wide, a value set through the A form reads back correctly through the
// W form.
DWORD set_value(HANDLE handle, std::u16string key, std::u16string name, DWORD type, const BYTE *data, DWORD size,
                bool narrow) {
  SplHandle *h = lookup_printer(handle);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!can_administer(*h)) return ERROR_ACCESS_DENIED;
  // A null pointer is accepted only with size 0, which stores an empty value; the range copied
  // below is then empty too.
  if (size && !data) return ERROR_INVALID_PARAMETER;
  // A nonzero fault code for this printer and value ends the call before anything is stored.
  if (DWORD fault = printer_data_fault(h->name, name)) return fault;
  std::vector<uint8_t> bytes(data, data + size);
  if (narrow && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
    std::u16string w = from_ansi(std::string(bytes.begin(), bytes.end()).c_str());
    // A string of the A form keeps its terminator; from_ansi stopped at the first NUL.
    if (type == REG_MULTI_SZ) {
      w.clear();
      // Each pass converts one string, adds its terminator and steps past the NUL in the source.
      // The five bytes "a", NUL, "b", NUL, NUL move i through 0, 2, 4 and 5; the last, empty part
      // supplies the closing NUL, giving five wide characters or 10 bytes.
      for (size_t i = 0; i < bytes.size();) {
        std::string part(reinterpret_cast<const char *>(bytes.data() + i));
        w += from_ansi(part.c_str());
        w += u'\0';
        i += part.size() + 1;
      }
    } else {
      // "abc" with its NUL comes in as 4 bytes and is stored as 8. Data sent without a NUL gains
      // one here.
      w += u'\0';
    }
    bytes.assign(reinterpret_cast<const uint8_t *>(w.data()), reinterpret_cast<const uint8_t *>(w.data() + w.size()));
  }
  DWORD result = guarded<DWORD>(0xFFFFFFFF, [&]() -> DWORD {
    db::write([&](db::Db &db) {
      auto st = db.prepare("INSERT OR REPLACE INTO spl_printer_data VALUES(?, ?, ?, ?, ?)");
      st.bind(1, h->printer_id).bind(2, key).bind(3, name).bind(4, int64_t{type}).bind_blob(5, bytes);
      st.run();
    });
    return ERROR_SUCCESS;
  });
  return result == 0xFFFFFFFF ? GetLastError() : result;
}

// Needs the same access as set_value. Deleting a name that is not there is an error, not a silent
// success.
DWORD delete_value(HANDLE handle, std::u16string key, std::u16string name) {
  SplHandle *h = lookup_printer(handle);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!can_administer(*h)) return ERROR_ACCESS_DENIED;
  DWORD result = guarded<DWORD>(0xFFFFFFFF, [&]() -> DWORD {
    return db::write([&](db::Db &db) -> DWORD {
      auto st = db.prepare("DELETE FROM spl_printer_data WHERE printer_id = ? AND key = ? AND name = ?");
      st.bind(1, h->printer_id).bind(2, key).bind(3, name);
      st.run();
      // The count of changed rows tells a real deletion from a name or key that matched nothing.
      return db.changes() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
  });
  return result == 0xFFFFFFFF ? GetLastError() : result;
}

}  // namespace
}  // namespace qv::spooler

using namespace qv::spooler;

QVAPI DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                   LPDWORD pcbNeeded) {
  return get_value(hPrinter, std::u16string(kDriverDataKey), wide(pValueName), pType, pData, nSize, pcbNeeded, false);
}

QVAPI DWORD WINAPI GetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                   LPDWORD pcbNeeded) {
  return get_value(hPrinter, std::u16string(kDriverDataKey), from_ansi(pValueName), pType, pData, nSize, pcbNeeded,
                   true);
}

QVAPI DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                     LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  return get_value(hPrinter, key_or_default(pKeyName), wide(pValueName), pType, pData, nSize, pcbNeeded, false);
}

QVAPI DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  return set_value(hPrinter, std::u16string(kDriverDataKey), wide(pValueName), Type, pData, cbData, false);
}

QVAPI DWORD WINAPI SetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  return set_value(hPrinter, std::u16string(kDriverDataKey), from_ansi(pValueName), Type, pData, cbData, true);
}

QVAPI DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                                     LPBYTE pData, DWORD cbData) {
  return set_value(hPrinter, key_or_default(pKeyName), wide(pValueName), Type, pData, cbData, false);
}

QVAPI DWORD WINAPI SetPrinterDataExA(HANDLE hPrinter, LPCSTR pKeyName, LPCSTR pValueName, DWORD Type,
                                     LPBYTE pData, DWORD cbData) {
  // The key is converted first, so the test for an empty key is made on the wide string rather
  // than through key_or_default, which takes a WCHAR pointer.
  std::u16string key = from_ansi(pKeyName);
  return set_value(hPrinter, key.empty() ? std::u16string(kDriverDataKey) : key, from_ansi(pValueName), Type, pData,
                   cbData, true);
}

QVAPI DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  return delete_value(hPrinter, std::u16string(kDriverDataKey), wide(pValueName));
}

QVAPI DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName) {
  return delete_value(hPrinter, key_or_default(pKeyName), wide(pValueName));
}

// Returns the value at position dwIndex under the driver data key; other keys are not listed.
// Callers count up from 0 until ERROR_NO_MORE_ITEMS.
QVAPI DWORD WINAPI EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                    LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData,
                                    LPDWORD pcbData) {
  SplHandle *h = lookup_printer(hPrinter);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!pcbValueName || !pcbData) return RPC_X_NULL_REF_POINTER;
  DWORD result = guarded<DWORD>(0xFFFFFFFF, [&]() -> DWORD {
    return qv::db::read([&](qv::db::Db &db) -> DWORD {
      // The rows are read afresh on each call, so the fixed order is what makes an index mean the
      // same value from one call to the next. Adding or deleting values between calls can shift
      // the positions.
      auto st = db.prepare(
          "SELECT name, type, data FROM spl_printer_data WHERE printer_id = ? AND key = ? ORDER BY rowid");
      st.bind(1, h->printer_id).bind(2, kDriverDataKey);
      std::vector<std::pair<std::u16string, Value>> all;
      while (st.step()) all.push_back({st.text16(0), Value{static_cast<DWORD>(st.integer(1)), st.blob(2)}});
      // Both sizes zero asks for the largest name and data, so one buffer pair serves every index.
      if (cbValueName == 0 && cbData == 0) {
        // The index is tested even for a size query, so a printer without values answers
        // ERROR_NO_MORE_ITEMS and not a pair of zero sizes.
        if (dwIndex >= all.size()) return ERROR_NO_MORE_ITEMS;
        DWORD name_max = 0, data_max = 0;
        for (const auto &[n, v] : all) {
          // Name sizes are in bytes with the terminator: a five character name counts (5 + 1) * 2
          // = 12.
          name_max = std::max(name_max, static_cast<DWORD>((n.size() + 1) * 2));
          data_max = std::max(data_max, static_cast<DWORD>(v.data.size()));
        }
        *pcbValueName = name_max;
        *pcbData = data_max;
        return ERROR_MORE_DATA;
      }
      if (dwIndex >= all.size()) return ERROR_NO_MORE_ITEMS;
      const auto &[name, v] = all[dwIndex];
      *pcbValueName = static_cast<DWORD>((name.size() + 1) * 2);
      *pcbData = static_cast<DWORD>(v.data.size());
      // Both sizes are already set, so one failed call tells the caller what each buffer needs. If
      // either buffer is too small neither is filled, and the type is left alone as well.
      if (!pValueName || cbValueName < *pcbValueName || (cbData < v.data.size()) || (!pData && !v.data.empty()))
        return ERROR_MORE_DATA;
      std::memcpy(pValueName, name.c_str(), *pcbValueName);
      if (pType) *pType = v.type;
      if (!v.data.empty()) std::memcpy(pData, v.data.data(), v.data.size());
      return ERROR_SUCCESS;
    });
  });
  return result == 0xFFFFFFFF ? GetLastError() : result;
}
