// The per-user values a 2012 job's header reads (the UI plug-in stores them at the start of the document):
// the option indices of the device-option block, the device's passphrase for the job-value cipher, and the
// interim-authentication record. All are registry input: each is taken only with its type and size.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "auth_store.h"
#include "job_encryption.h"
#include "ps_pjl.h"

namespace qv::ps {
namespace {

constexpr DWORD kOptionCountAt = 692, kOptionIndicesAt = 696, kBlockOptionEntries = 64;
constexpr DWORD kOptionIdListBytes = 260;
constexpr DWORD kKeyFlagAt = 480, kKeyDataAt = 482, kKeyDataBytes = 73, kKeyLengthAt = 556;

}  // namespace

bool ReadUserText(HANDLE printer, const char16_t *name, DWORD max_bytes, std::u16string *text) {
  UserKey key;
  return text && OpenUserKey(printer, Tables().vendor, nullptr, key) && ReadUserKeyText(key.h, name, max_bytes, text);
}

bool LoadOptionIdList(HANDLE printer, BYTE *block) {
  UserKey key;
  if (!block || !OpenUserKey(printer, Tables().vendor, nullptr, key)) return false;
  BYTE value[kOptionIdListBytes] = {};
  LONG size = ReadUserKeyValue(key.h, u"OptionIdList", REG_BINARY, value, sizeof value);
  if (size < 4) return false;
  uint32_t count = 0;
  std::memcpy(&count, value, sizeof count);
  // No more indices than the value holds and the block has room for.
  count = std::min({count, static_cast<uint32_t>((size - 4) / 4), kBlockOptionEntries});
  std::memcpy(block + kOptionCountAt, &count, sizeof count);
  std::memcpy(block + kOptionIndicesAt, value + 4, 4 * count);
  return true;
}

bool LoadDeviceEncryptionKey(HANDLE printer, BYTE *block) {
  UserKey key;
  if (!block || !OpenUserKey(printer, Tables().vendor, nullptr, key)) return false;
  DWORD flag = 0, length = 0;
  BYTE data[kKeyDataBytes] = {};
  if (!ReadUserKeyDword(key.h, u"EncryptionKeyChk", &flag) || !ReadUserKeyDword(key.h, u"EncryptionKeyLen", &length) ||
      ReadUserKeyValue(key.h, u"EncryptionKeyData", REG_BINARY, data, sizeof data) < 0 || length > kKeyDataBytes)
    return false;
  const auto flag16 = static_cast<int16_t>(flag), length16 = static_cast<int16_t>(length);
  std::memcpy(block + kKeyFlagAt, &flag16, sizeof flag16);
  std::memcpy(block + kKeyDataAt, data, sizeof data);
  std::memcpy(block + kKeyLengthAt, &length16, sizeof length16);
  return true;
}

bool ReadStoredAuthentication(HANDLE printer, UserAuthValues &auth, BYTE (&interim)[qv::render::kPjlInterimRecordSize]) {
  std::memset(&auth, 0, sizeof auth);
  std::memset(interim, 0, sizeof interim);
  UserKey key;
  DWORD set = 0;
  if (OpenUserKey(printer, Tables().vendor, nullptr, key) && ReadUserKeyDword(key.h, u"UserAuthSet", &set) && set != 0) {
    bool stored = ReadUserKeyValue(key.h, u"UserAuth", REG_BINARY, &auth, sizeof auth) >= 0;
    if (!stored) std::memset(&auth, 0, sizeof auth);
    if (ReadUserKeyValue(key.h, u"UserAuth_MiddleServer", REG_BINARY, interim, sizeof interim) >= 0) return true;
    std::memset(interim, 0, sizeof interim);
    if (stored) return true;
  }
  const std::u16string &vendor = Tables().vendor;
  qv::auth::ReadInterimUITmp({printer, vendor.c_str()}, interim);
  return false;
}

int EncryptPluginPjlValue(HANDLE printer, int cipher_flag, const BYTE *device_options, const void *list, LPSTR value,
                          DWORD room) {
  // The passphrase enters only this copy of the block, and only on a model that uses it.
  BYTE copy[kDeviceOptionBlockSize] = {};
  if (device_options) std::memcpy(copy, device_options, sizeof copy);
  if (Tables().model && Tables().model->EncryptionKey) LoadDeviceEncryptionKey(printer, copy);
  return EncryptJobPjlValue(printer, cipher_flag, copy, list, value, room);
}

}  // namespace qv::ps
