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
  LONG rc = RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(name), nullptr, &type, reinterpret_cast<BYTE *>(value), &got);
  return rc == ERROR_SUCCESS && got == sizeof *value;
}

template <class Field>
void CopyField(Field &to, const Field &from) {
  std::memcpy(&to, &from, sizeof to);
}

// Wide fields read from the registry are terminated within their field.
template <size_t N>
void CopyWide(WCHAR (&to)[N], const WCHAR (&from)[N]) {
  std::memcpy(to, from, sizeof to);
  to[N - 1] = 0;
}

void ApplyUserAuthValues(OEMDEV &s, const JobUserAuthValues &v) {
  s.nUserType = v.nUserType;
  CopyWide(s.szUserName, v.szUserName);
  CopyField(s.UserPass, v.UserPass);
  s.nUserPassLen = v.nUserPassLen;
  CopyWide(s.szDepartmentName, v.szDepartmentName);
  CopyField(s.DepartmentPass, v.DepartmentPass);
  s.nDepartmentPassLen = v.nDepartmentPassLen;
  s.nServerSetting = v.nServerSetting;
  CopyWide(s.szTreeDomainName, v.szTreeDomainName);
  CopyWide(s.szExpenseCode, v.szExpenseCode);
  CopyField(s.ExpenseCodePass, v.ExpenseCodePass);
  s.nExpenseCodePassLen = v.nExpenseCodePassLen;
}

void StoreOutputMethod(HKEY key, DWORD value) {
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
      std::memset(job.interim_record, 0, kInterimRecordBytes);
      ReadBinary(key, u"UserAuth_MiddleServer", job.interim_record, kInterimRecordBytes);
    }
  }
  char id[kDriverJobIdBytes + 1] = {};
  job.driver_job_id.clear();
  if (ReadBinary(key, u"DriverJobId", id, kDriverJobIdBytes)) job.driver_job_id.assign(id, strnlen(id, kDriverJobIdBytes - 1));

  WORD emf_switch = 0;
  if (job.device_options) std::memcpy(&emf_switch, job.device_options + kDeviceOptionEmfSpoolAt, sizeof emf_switch);
  DWORD auth_type = 0;
  int index = job.facts.user_authentication_index;
  if (job.model && job.model->EMFSpool != 0 && emf_switch != 0 && index >= 0 &&
      static_cast<DWORD>(index) < kDeviceOptionValueCount && ReadDword(key, u"DevOptAuthType", &auth_type))
    std::memcpy(job.device_options + kDeviceOptionValuesAt + 4 * index, &auth_type, sizeof auth_type);
}

}  // namespace qv::render
