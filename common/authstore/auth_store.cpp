/*
 * Carries a user's login, department and password settings between the job's settings block and
 * the registry, with AuthSettingsRecord as the stop in between. Loading starts from a record of
 * defaults, lays the stored values over it and copies the result into the block; saving copies the
 * block into a record and writes it out subkey by subkey. The registry functions build their path
 * anew from the spooler's driver and printer names, so they depend on a working printer handle. A
 * name or key that cannot be had passes down as an empty path, then a null key, and ends as FALSE.
 */
#include "auth_store.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "user_key.h"

namespace qv::auth {
namespace {

// The records are packed: a field may sit at an odd address, so fields are copied as bytes, never bound to
// references of their own type.
void CopyWideAt(BYTE *to, const BYTE *from, size_t bytes) {
  std::memcpy(to, from, bytes);
  // The last character is overwritten whatever it holds, so an 81-character field carries at most
  // 80 characters of text and is ended even when the source was not.
  std::memset(to + bytes - sizeof(WCHAR), 0, sizeof(WCHAR));
}

// The two fields may differ in size. The target is zeroed first, so no old bytes stay behind a
// shorter copy, and the length is held to the bytes copied: with 73 bytes on both sides, 200
// becomes 73 and -1 becomes 0.
void CopySecretAt(BYTE *to, size_t toBytes, BYTE *toLength, const BYTE *from, size_t fromBytes,
                  const BYTE *fromLength) {
  const size_t n = std::min(toBytes, fromBytes);
  std::memset(to, 0, toBytes);
  std::memcpy(to, from, n);
  SHORT length = 0;
  std::memcpy(&length, fromLength, sizeof length);
  length = static_cast<SHORT>(std::clamp<int>(length, 0, static_cast<int>(n)));
  std::memcpy(toLength, &length, sizeof length);
}

template <class R>
BYTE *At(R &record, size_t offset) {
  return reinterpret_cast<BYTE *>(&record) + offset;
}
template <class R>
const BYTE *At(const R &record, size_t offset) {
  return reinterpret_cast<const BYTE *>(&record) + offset;
}

// A text field and a password with its length, from one record into another that names them alike.
#define QV_COPY_WIDE(to, from, field)                                                                  \
  do {                                                                                                \
    static_assert(sizeof(to.field) == sizeof(from.field));                                            \
    CopyWideAt(At(to, offsetof(std::remove_cvref_t<decltype(to)>, field)),                            \
               At(from, offsetof(std::remove_cvref_t<decltype(from)>, field)), sizeof(to.field));     \
  } while (0)
#define QV_COPY_SECRET(to, from, field, length)                                                        \
  CopySecretAt(At(to, offsetof(std::remove_cvref_t<decltype(to)>, field)), sizeof(to.field),          \
               At(to, offsetof(std::remove_cvref_t<decltype(to)>, length)),                           \
               At(from, offsetof(std::remove_cvref_t<decltype(from)>, field)), sizeof(from.field),    \
               At(from, offsetof(std::remove_cvref_t<decltype(from)>, length)))

// The first call passes no buffer and only learns the size, the second fills it; an empty string
// stands for failure at either step. `level` counts only for the printer query and must be 2
// there, as the result is read as PRINTER_INFO_2W.
std::u16string SpoolerText(HANDLE printer, DWORD level, bool driver) {
  DWORD needed = 0;
  if (driver) GetPrinterDriverW(printer, nullptr, 1, nullptr, 0, &needed);
  else GetPrinterW(printer, level, nullptr, 0, &needed);
  if (!needed) return {};
  std::vector<BYTE> info(needed);
  BOOL ok = driver ? GetPrinterDriverW(printer, nullptr, 1, info.data(), needed, &needed)
                   : GetPrinterW(printer, level, info.data(), needed, &needed);
  if (!ok) return {};
  LPCWSTR text = driver ? reinterpret_cast<DRIVER_INFO_1W *>(info.data())->pName
                        : reinterpret_cast<PRINTER_INFO_2W *>(info.data())->pPrinterName;
  std::u16string out = text ? std::u16string(text) : std::u16string();
  if (out.size() >= qv::stores::kPrinterNameCapacity) out.resize(qv::stores::kPrinterNameCapacity - 1);
  return out;
}

// `stripPrinter` drops only the leading backslashes: \\srv\p becomes srv\p, and the inner
// backslash makes one more key level. For such a name the middle-server path therefore differs
// from the one PrinterKeyPath builds; for a name without leading backslashes both share the same
// parent.
std::u16string BuildPath(const StorePlace &place, bool stripPrinter, const WCHAR *sub) {
  if (!place.company || !place.printer) return {};
  std::u16string driver = SpoolerText(place.printer, 1, true), printer = SpoolerText(place.printer, 2, false);
  if (driver.empty() || printer.empty()) return {};
  if (stripPrinter) printer.erase(0, std::min(printer.find_first_not_of(u'\\'), printer.size()));
  std::u16string path = u"Software\\" + std::u16string(place.company) + u"\\" + driver + u"\\" + printer;
  if (sub) path += u"\\" + std::u16string(sub);
  return path;
}

// The empty path from BuildPath turns into a null key here, the one sign of failure the readers
// and writers below have to test for.
qv::stores::ScopedKey OpenPath(const std::u16string &path) {
  HKEY key = nullptr;
  if (path.empty() || qv::stores::OpenUserRegistryKey(path.c_str(), &key) != ERROR_SUCCESS) return nullptr;
  return qv::stores::ScopedKey(key);
}

qv::stores::ScopedKey OpenSub(const StorePlace &place, const WCHAR *sub) { return OpenPath(PrinterKeyPath(place, sub)); }
qv::stores::ScopedKey OpenMiddle(const StorePlace &place) {
  return OpenPath(BuildPath(place, true, u"Middle Server Setting"));
}

// A value of at most `limit` bytes (exactly `limit` when `exact`); the byte count read, or -1.
LONG ReadValue(HKEY key, const WCHAR *name, void *out, DWORD limit, bool exact = false) {
  if (!key) return -1;
  DWORD type = 0, size = 0;
  // The size is asked first, so a value that is too large is refused before its bytes are read.
  // They go through a separate buffer, which leaves `out` unchanged on failure; a value that grows
  // between the two queries makes the second one fail rather than overrun.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return -1;
  if (size > limit || (exact && size != limit)) return -1;
  // At least one byte, so that an empty value has a real buffer too. Such a value returns 0, which
  // callers can tell from the -1 of a failure.
  std::vector<BYTE> bytes(std::max<DWORD>(size, 1));
  if (RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) return -1;
  std::memcpy(out, bytes.data(), size);
  return static_cast<LONG>(size);
}

bool ReadDword(HKEY key, const WCHAR *name, DWORD *value) {
  DWORD v = 0;
  if (ReadValue(key, name, &v, sizeof v, true) != sizeof v) return false;
  if (value) *value = v;
  return true;
}

bool WriteDword(HKEY key, const WCHAR *name, DWORD value) {
  return key && RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value) ==
                    ERROR_SUCCESS;
}

template <size_t N>
bool ReadText(HKEY key, const WCHAR *name, WCHAR (&out)[N]) {
  // Starts zeroed, so a stored text without a terminator still ends after its last character; one
  // that fills all N characters has the last replaced by the end mark. `out` changes only on
  // success.
  WCHAR text[N] = {};
  if (ReadValue(key, name, text, sizeof text) < 0) return false;
  text[N - 1] = 0;
  std::memcpy(out, text, sizeof text);
  return true;
}

// No length is stored separately: the value's byte count is the password's length. An empty value
// therefore reads as success with length 0, and the field is zero past the bytes read.
template <size_t N>
bool ReadSecret(HKEY key, const WCHAR *name, BYTE (&out)[N], SHORT *length) {
  BYTE bytes[N] = {};
  LONG n = ReadValue(key, name, bytes, sizeof bytes);
  if (n < 0) return false;
  std::memcpy(out, bytes, sizeof bytes);
  *length = static_cast<SHORT>(n);
  return true;
}

}  // namespace

AuthSettingsRecord FreshAuthSettings(BYTE outputMethod) {
  AuthSettingsRecord r{};
  r.nServerSetting = 1;
  r.nOutputMethod = outputMethod;
  return r;
}

namespace {

// The block and the settings record name their authentication fields alike: one copy for both directions.
template <class To, class From>
void CopyAuthFields(To &t, const From &f) {
  // nOutputMethod is not copied here, so LoadAuthSettings and SaveAuthSettings each carry it over
  // themselves.
  t.nUserType = f.nUserType;
  QV_COPY_WIDE(t, f, szUserName);
  QV_COPY_SECRET(t, f, UserPass, nUserPassLen);
  QV_COPY_WIDE(t, f, szDepartmentName);
  QV_COPY_SECRET(t, f, DepartmentPass, nDepartmentPassLen);
  t.nServerSetting = f.nServerSetting;
  QV_COPY_SECRET(t, f, SecurePrintPass, nSecurePrintPassLen);
  QV_COPY_SECRET(t, f, PassCopyPass, nPassCopyPassLen);
}

}  // namespace

void ApplyAuthSettingsToPageData(OEMDEV *block, const AuthSettingsRecord *record) {
  if (block && record) CopyAuthFields(*block, *record);
}

void CopyAuthSettingsFromPageData(AuthSettingsRecord *record, const OEMDEV *block) {
  if (block && record) CopyAuthFields(*record, *block);
}

// Starts zeroed, so whatever is not copied stays 0. It takes szTreeDomainName and the expense-code
// fields, which CopyAuthFields does not, and leaves out the secure-print and pass-copy passwords.
JobUserAuthRecord MakeJobUserAuthRecord(const OEMDEV &b) {
  JobUserAuthRecord r{};
  r.nUserType = b.nUserType;
  QV_COPY_WIDE(r, b, szUserName);
  QV_COPY_SECRET(r, b, UserPass, nUserPassLen);
  QV_COPY_WIDE(r, b, szDepartmentName);
  QV_COPY_SECRET(r, b, DepartmentPass, nDepartmentPassLen);
  r.nServerSetting = b.nServerSetting;
  QV_COPY_WIDE(r, b, szTreeDomainName);
  QV_COPY_WIDE(r, b, szExpenseCode);
  QV_COPY_SECRET(r, b, ExpenseCodePass, nExpenseCodePassLen);
  return r;
}

std::u16string PrinterKeyPath(const StorePlace &place, const WCHAR *sub) { return BuildPath(place, false, sub); }

// Each read stands to the left of `&& ok`, so the later values are tried even after one has
// failed. FALSE can therefore leave a partly updated record.
BOOL ReadUserAuthentication(const StorePlace &place, AuthSettingsRecord *r) {
  qv::stores::ScopedKey key = OpenSub(place, u"Authentication");
  if (!key || !r) return FALSE;
  DWORD type = 0, server = 0;
  bool ok = ReadDword(key.get(), u"UserType", &type);
  if (ok) r->nUserType = static_cast<BYTE>(type);
  ok = ReadText(key.get(), u"UserName", r->szUserName) && ok;
  ok = ReadSecret(key.get(), u"UserPass", r->UserPass, &r->nUserPassLen) && ok;
  bool serverRead = ReadDword(key.get(), u"UserServerSetting", &server);
  if (serverRead) r->nServerSetting = static_cast<SHORT>(server);
  return ok && serverRead;
}

BOOL ReadAccountTrack(const StorePlace &place, AuthSettingsRecord *r) {
  qv::stores::ScopedKey key = OpenSub(place, u"AccountTrack");
  if (!key || !r) return FALSE;
  bool ok = ReadText(key.get(), u"DepartmentName", r->szDepartmentName);
  return ReadSecret(key.get(), u"DepartmentPass", r->DepartmentPass, &r->nDepartmentPassLen) && ok;
}

BOOL ReadSecurePrintPass(const StorePlace &place, AuthSettingsRecord *r) {
  qv::stores::ScopedKey key = OpenSub(place, u"SecurePrint");
  return key && r && ReadSecret(key.get(), u"Pass", r->SecurePrintPass, &r->nSecurePrintPassLen);
}

BOOL ReadOutputMethod(const StorePlace &place, AuthSettingsRecord *r) {
  qv::stores::ScopedKey key = OpenSub(place, u"OutputMethod");
  BYTE value = 0;
  // The limit of 1 still lets an empty value through with a count of 0, so the count has to be
  // compared as well.
  if (!key || !r || ReadValue(key.get(), u"OutputMethodValue", &value, 1) != 1) return FALSE;
  r->nOutputMethod = value;
  return TRUE;
}

BOOL ReadPassCopyPass(const StorePlace &place, AuthSettingsRecord *r) {
  qv::stores::ScopedKey key = OpenSub(place, u"PassCopy");
  return key && r && ReadSecret(key.get(), u"Pass", r->PassCopyPass, &r->nPassCopyPassLen);
}

BOOL ReadAllAuthSettings(const StorePlace &place, AuthSettingsRecord *r) {
  bool ok = ReadUserAuthentication(place, r);
  ok = ReadAccountTrack(place, r) && ok;
  ok = ReadSecurePrintPass(place, r) && ok;
  ok = ReadOutputMethod(place, r) && ok;
  return ReadPassCopyPass(place, r) && ok;
}

// AuthType shares the Authentication subkey with the user's values but is no part of the record,
// so loading and saving the settings leave it alone. Only the low byte is returned: a stored 0x102
// would come back as 2.
BOOL ReadAuthType(const StorePlace &place, BYTE *type) {
  qv::stores::ScopedKey key = OpenSub(place, u"Authentication");
  DWORD value = 0;
  if (!key || !ReadDword(key.get(), u"AuthType", &value)) return FALSE;
  if (type) *type = static_cast<BYTE>(value);
  return TRUE;
}

BOOL WriteAuthType(const StorePlace &place, DWORD type) {
  qv::stores::ScopedKey key = OpenSub(place, u"Authentication");
  return WriteDword(key.get(), u"AuthType", type);
}

BOOL WriteUserType(const StorePlace &place, DWORD type) {
  qv::stores::ScopedKey key = OpenSub(place, u"Authentication");
  return WriteDword(key.get(), u"UserType", type);
}

// A value of any size other than kInterimRecordSize is refused and leaves `record` as it was. The
// null key needs no test here, as ReadValue answers -1 for it.
BOOL ReadInterimUI(const StorePlace &place, BYTE (&record)[kInterimRecordSize]) {
  qv::stores::ScopedKey key = OpenMiddle(place);
  return ReadValue(key.get(), u"InterimUI", record, kInterimRecordSize, true) == LONG(kInterimRecordSize);
}

BOOL ReadInterimUITmp(const StorePlace &place, BYTE (&record)[kInterimRecordSize]) {
  qv::stores::ScopedKey key = OpenMiddle(place);
  return ReadValue(key.get(), u"InterimUITmp", record, kInterimRecordSize, true) == LONG(kInterimRecordSize);
}

BOOL WriteInterimUITmp(const StorePlace &place, const BYTE (&record)[kInterimRecordSize]) {
  qv::stores::ScopedKey key = OpenMiddle(place);
  return key && RegSetValueExW(key.get(), u"InterimUITmp", 0, REG_BINARY, record, kInterimRecordSize) == ERROR_SUCCESS;
}

BOOL ReadUpdateCount(const StorePlace &place, DWORD *value) {
  qv::stores::ScopedKey key = OpenMiddle(place);
  return key && ReadDword(key.get(), u"UpdateCount", value);
}

BOOL ReadLastUpdateCount(const StorePlace &place, DWORD *value) {
  qv::stores::ScopedKey key = OpenMiddle(place);
  return key && ReadDword(key.get(), u"LastUpdateCount", value);
}

namespace {

// The counters and the flag: a key that did not open is tried once more.
BOOL WriteMiddleDword(const StorePlace &place, const WCHAR *name, DWORD value) {
  qv::stores::ScopedKey key = OpenMiddle(place);
  if (!key) key = OpenMiddle(place);
  return WriteDword(key.get(), name, value);
}

// A value that is not there counts as deleted, so a repeated call still succeeds; FALSE means that
// the key did not open or the deletion failed.
BOOL DeleteMiddleValue(const StorePlace &place, const WCHAR *name) {
  qv::stores::ScopedKey key = OpenMiddle(place);
  if (!key) return FALSE;
  const LONG rc = RegDeleteValueW(key.get(), name);
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

// The field goes into an aligned buffer with one character more, so the text is ended even when
// the field is full. Only the text and its end mark are stored: "bob" gives (3 + 1) * 2 = 8 bytes,
// and 80 characters give 162, the most ReadText accepts for an 81-character field.
bool WriteText(HKEY key, const WCHAR *name, const BYTE *field, size_t chars) {
  std::vector<WCHAR> text(chars + 1, 0);
  std::memcpy(text.data(), field, chars * sizeof(WCHAR));
  text[chars] = 0;
  size_t n = 0;
  while (n < chars && text[n]) ++n;
  return key && RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.data()),
                               static_cast<DWORD>((n + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// A password as the cipher left it: `length` bytes, clamped to its field.
bool WriteSecret(HKEY key, const WCHAR *name, const BYTE *field, size_t size, SHORT length) {
  // Exactly `n` bytes must be written, because ReadSecret takes the value's size as the password's
  // length. A length of 0 stores an empty value, which still reads back as present.
  const DWORD n = static_cast<DWORD>(std::clamp<int>(length, 0, static_cast<int>(size)));
  return key && RegSetValueExW(key, name, 0, REG_BINARY, field, n) == ERROR_SUCCESS;
}

#define QV_FIELD(record, field) At(record, offsetof(AuthSettingsRecord, field))

}  // namespace

BOOL WriteLastUpdateCount(const StorePlace &place, DWORD value) {
  return WriteMiddleDword(place, u"LastUpdateCount", value);
}

StorePlace LibraryPlace(HANDLE printer) { return StorePlace{printer, qv::stores::GetCompanyName()}; }

// FALSE for a non-null block does not mean it was left alone: its authentication fields are
// replaced in either case, with defaults where no value could be read.
BOOL LoadAuthSettings(const StorePlace &place, OEMDEV *block, BOOL *flag, BYTE defaultOutputMethod) {
  if (!block) return FALSE;
  AuthSettingsRecord record = FreshAuthSettings(defaultOutputMethod);
  if (flag && OpenSub(place, u"Authentication")) *flag = FALSE;
  const BOOL all = ReadAllAuthSettings(place, &record);
  ApplyAuthSettingsToPageData(block, &record);
  block->nOutputMethod = record.nOutputMethod;
  return all;
}

BOOL WriteUserAuthentication(const StorePlace &place, const AuthSettingsRecord *r) {
  qv::stores::ScopedKey key = OpenSub(place, u"Authentication");
  if (!key || !r) return FALSE;
  SHORT passLength = 0, server = 0;
  std::memcpy(&passLength, QV_FIELD(*r, nUserPassLen), sizeof passLength);
  std::memcpy(&server, QV_FIELD(*r, nServerSetting), sizeof server);
  bool ok = WriteDword(key.get(), u"UserType", r->nUserType);
  ok = WriteText(key.get(), u"UserName", QV_FIELD(*r, szUserName), sizeof r->szUserName / sizeof(WCHAR)) && ok;
  ok = WriteSecret(key.get(), u"UserPass", QV_FIELD(*r, UserPass), sizeof r->UserPass, passLength) && ok;
  // Widened through LONG to keep the sign: -1 is stored as 0xFFFFFFFF, which
  // ReadUserAuthentication narrows back to -1.
  return WriteDword(key.get(), u"UserServerSetting", static_cast<DWORD>(static_cast<LONG>(server))) && ok;
}

BOOL SaveAuthSettings(const StorePlace &place, const OEMDEV *block) {
  if (!block) return FALSE;
  AuthSettingsRecord r{};
  // This copy ends the texts and clamps the lengths, so the writers below get values that fit
  // their fields. Saving is not all or nothing: groups written before a failure stay written, and
  // the later ones are still tried.
  CopyAuthSettingsFromPageData(&r, block);
  r.nOutputMethod = block->nOutputMethod;
  bool ok = WriteUserAuthentication(place, &r);
  {
    qv::stores::ScopedKey key = OpenSub(place, u"AccountTrack");
    ok = WriteText(key.get(), u"DepartmentName", QV_FIELD(r, szDepartmentName), sizeof r.szDepartmentName / sizeof(WCHAR)) && ok;
    ok = WriteSecret(key.get(), u"DepartmentPass", QV_FIELD(r, DepartmentPass), sizeof r.DepartmentPass,
                     r.nDepartmentPassLen) && ok;
  }
  {
    qv::stores::ScopedKey key = OpenSub(place, u"SecurePrint");
    ok = WriteSecret(key.get(), u"Pass", QV_FIELD(r, SecurePrintPass), sizeof r.SecurePrintPass,
                     r.nSecurePrintPassLen) && ok;
  }
  {
    qv::stores::ScopedKey key = OpenSub(place, u"OutputMethod");
    // Stored as one raw byte, since ReadOutputMethod accepts nothing but a single byte. The call
    // goes straight to the registry, so the null key that WriteText and WriteSecret test for
    // themselves is tested here.
    ok = key && RegSetValueExW(key.get(), u"OutputMethodValue", 0, REG_BINARY, &r.nOutputMethod, 1) == ERROR_SUCCESS &&
         ok;
  }
  {
    qv::stores::ScopedKey key = OpenSub(place, u"PassCopy");
    ok = WriteSecret(key.get(), u"Pass", QV_FIELD(r, PassCopyPass), sizeof r.PassCopyPass, r.nPassCopyPassLen) && ok;
  }
  return ok;
}

BOOL WriteInterimUI(const StorePlace &place, const BYTE (&record)[kInterimRecordSize]) {
  qv::stores::ScopedKey key = OpenMiddle(place);
  return key && RegSetValueExW(key.get(), u"InterimUI", 0, REG_BINARY, record, kInterimRecordSize) == ERROR_SUCCESS;
}

BOOL DeleteInterimUI(const StorePlace &place) { return DeleteMiddleValue(place, u"InterimUI"); }
BOOL DeleteInterimUITmp(const StorePlace &place) { return DeleteMiddleValue(place, u"InterimUITmp"); }

BOOL SetUpdateFlag(const StorePlace &place, DWORD value) { return WriteMiddleDword(place, u"UpdateFlag", value); }

BOOL ReadUpdateFlag(const StorePlace &place, DWORD *value) {
  qv::stores::ScopedKey key = OpenMiddle(place);
  return key && ReadDword(key.get(), u"UpdateFlag", value);
}

BOOL WriteUpdateCount(const StorePlace &place, DWORD value) { return WriteMiddleDword(place, u"UpdateCount", value); }

// release() takes the handle out of the ScopedKey, which would otherwise close it on return and
// leave the caller with a dead handle.
HKEY OpenMiddleServerKey(const StorePlace &place) { return OpenMiddle(place).release(); }

}  // namespace qv::auth
