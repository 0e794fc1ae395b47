/*
 * Fills a print job's settings from registry keys that the caller has opened. One entry point
 * takes the output method, or falls back to the job's default and writes that back for the next
 * read. The other copies the stored authentication record and the interim record when a flag value
 * is nonzero, then reads the job id and the device's authentication type whatever the flag says.
 * Both return without doing anything when the job has no settings block or the key is null, and
 * neither reports a failed read.
 */
#include "pjl_header_user_values.h"

#include <cstring>
#include <vector>

namespace qv::render {
namespace {

// Exactly `size` bytes of the value, or false.
bool ReadBinary(HKEY key, const char16_t *name, void *out, DWORD size) {
  DWORD type = 0, got = size;
  LONG rc = RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(name), nullptr, &type, static_cast<BYTE *>(out), &got);
  return rc == ERROR_SUCCESS;
}

bool ReadDword(HKEY key, const char16_t *name, DWORD *value) {
  DWORD type = 0, got = sizeof *value;
  // A value longer than four bytes fails the query and a shorter one fails the size test, so both
  // count as missing.
  LONG rc = RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(name), nullptr, &type, reinterpret_cast<BYTE *>(value), &got);
  return rc == ERROR_SUCCESS && got == sizeof *value;
}

// The stored values are built from the copy of the job the UI driver reads, which carries no passwords:
// an empty stored password leaves the job's own in place.
template <size_t N, size_t M>
void CopyPassword(BYTE (&to)[N], SHORT &to_length, const BYTE (&from)[M], SHORT from_length) {
  static_assert(N == M);
  if (from_length == 0) return;
  std::memcpy(to, from, N);
  to_length = from_length;
}

// Wide fields read from the registry are copied byte-wise (neither record is aligned) and terminated
// within their field.
void CopyWideBytes(BYTE *to, const BYTE *from, size_t bytes) {
  std::memcpy(to, from, bytes);
  to[bytes - 1] = to[bytes - 2] = 0;
}
// The length comes from the OEMDEV field, so the JobUserAuthValues field must be at least as long.
#define QV_COPY_WIDE(s, v, to, from)                                                                 \
  CopyWideBytes(reinterpret_cast<BYTE *>(&(s)) + offsetof(OEMDEV, to),                               \
                reinterpret_cast<const BYTE *>(&(v)) + offsetof(JobUserAuthValues, from), sizeof(OEMDEV::to))

void ApplyUserAuthValues(OEMDEV &s, const JobUserAuthValues &v) {
  s.nUserType = v.nUserType;
  QV_COPY_WIDE(s, v, szUserName, szUserName);
  CopyPassword(s.UserPass, s.nUserPassLen, v.UserPass, v.nUserPassLen);
  QV_COPY_WIDE(s, v, szDepartmentName, szDepartmentName);
  CopyPassword(s.DepartmentPass, s.nDepartmentPassLen, v.DepartmentPass, v.nDepartmentPassLen);
  s.nServerSetting = v.nServerSetting;
  QV_COPY_WIDE(s, v, szTreeDomainName, szTreeDomainName);
  QV_COPY_WIDE(s, v, szExpenseCode, szExpenseCode);
  CopyPassword(s.ExpenseCodePass, s.nExpenseCodePassLen, v.ExpenseCodePass, v.nExpenseCodePassLen);
}

void StoreOutputMethod(HKEY key, DWORD value) {
  // The result is ignored: if the write fails, a later read finds no value and takes the default
  // again.
  RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"OutputMethodValue"), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                 sizeof value);
}

}  // namespace

void ReadJobOutputMethod(PjlJob &job, HKEY key, bool created) {
  if (!job.settings || !key) return;
  DWORD value = 0;
  if (!created && ReadDword(key, u"OutputMethodValue", &value)) {
    job.settings->nOutputMethod = static_cast<BYTE>(value & 0xFF);
    return;
  }
  job.settings->nOutputMethod = job.job_retention_default;
  StoreOutputMethod(key, job.job_retention_default);
}

void ReadJobUserAuthValues(PjlJob &job, HKEY key) {
  if (!job.settings || !key) return;
  DWORD set = 0;
  if (ReadDword(key, u"UserAuthSet", &set) && set != 0) {
    JobUserAuthValues values{};
    if (ReadBinary(key, u"UserAuth", &values, sizeof values)) ApplyUserAuthValues(*job.settings, values);
    if (job.interim_record) {
      // Cleared first, so that a missing value leaves zeros and not an earlier record.
      std::memset(job.interim_record, 0, kInterimRecordBytes);
      ReadBinary(key, u"UserAuth_MiddleServer", job.interim_record, kInterimRecordBytes);
    }
  }
  // Without a stored id the job keeps the one the UI driver sent for it.
  char id[kDriverJobIdBytes + 1] = {};
  // At most 26 characters are taken, fewer if a NUL comes sooner.
  if (ReadBinary(key, u"DriverJobId", id, kDriverJobIdBytes)) job.driver_job_id.assign(id, strnlen(id, kDriverJobIdBytes - 1));

  WORD emf_switch = 0;
  if (job.device_options) std::memcpy(&emf_switch, job.device_options + kDeviceOptionEmfSpoolAt, sizeof emf_switch);
  DWORD auth_type = 0;
  int index = job.facts.user_authentication_index;
  // A nonzero emf_switch also proves that device_options is not null. The index must stay below
  // 64: the values end at 696 + 4 * 64 = 952, exactly where the switch begins.
  if (job.model && job.model->EMFSpool != 0 && emf_switch != 0 && index >= 0 &&
      static_cast<DWORD>(index) < kDeviceOptionValueCount && ReadDword(key, u"DevOptAuthType", &auth_type))
    std::memcpy(job.device_options + kDeviceOptionValuesAt + 4 * index, &auth_type, sizeof auth_type);
}

}  // namespace qv::render
