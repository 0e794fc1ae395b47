#include "session_login.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "auth_state.h"
#include "auth_store.h"
#include "cipher_settings.h"
#include "password_cipher.h"
#include "settings_helpers.h"

namespace qv::devlink {
namespace {

using namespace qv::linkapi;

// Where an InterimUIRecord keeps its parts.
constexpr size_t kRecordNameAt = 4, kRecordCountAt = 36, kRecordAnswersAt = 40, kAnswerSize = 440;
constexpr size_t kRecordClosingAt = 4440;
constexpr size_t kAnswerKindAt = 32, kValueAt = 36;

void Wipe(void *p, size_t n) { OPENSSL_cleanse(p, n); }

int16_t ReadInt16(const BYTE *at) {
  int16_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// A UTF-16 field (at most `chars` characters, up to its NUL) as UTF-8 in `out`, cut to `capacity` - 1 bytes on
// a character boundary.
void Utf16FieldToUtf8(const BYTE *field, size_t chars, char *out, size_t capacity) {
  std::u16string text(chars, u'\0');
  std::memcpy(text.data(), field, chars * sizeof(char16_t));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  std::memset(out, 0, capacity);
  for (size_t n = text.size(); n > 0; --n) {
    const int got = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(n), out,
                                        static_cast<int>(capacity - 1), nullptr, nullptr);
    if (got > 0) return;
  }
}

// A stored password: its cipher copied into a buffer of the field's size, deciphered, then 1252 into UTF-8.
void DecipherPassword(HANDLE printer, const BYTE *field, size_t fieldSize, SHORT length, char *out,
                      size_t capacity) {
  std::memset(out, 0, capacity);
  BYTE work[81] = {};
  std::memcpy(work, field, fieldSize);
  const DWORD cipherLength = length > 0 ? std::min<DWORD>(static_cast<DWORD>(length), fieldSize) : 0;
  const DWORD n = cipherLength ? DecryptPassword(qv::cipher::UiCipherSettings(), printer, work, cipherLength,
                                                 static_cast<DWORD>(fieldSize))
                               : 0;
  if (n > 0 && n < fieldSize)
    ConvertAnsiToUtf8(static_cast<int>(n), out, static_cast<int>(capacity), reinterpret_cast<const char *>(work));
  Wipe(work, sizeof work);
}

char *CopyText(const char *text, size_t max) {
  const size_t n = strnlen(text, max);
  char *out = new (std::nothrow) char[n + 1];
  if (!out) return nullptr;
  std::memcpy(out, text, n);
  out[n] = 0;
  return out;
}

void FreeText(const char *text) {
  if (!text) return;
  Wipe(const_cast<char *>(text), std::strlen(text));
  delete[] text;
}

// Deciphers one text of an answer in place (its length stored at `lengthAt`); a length that does not fit
// leaves the text empty.
void DecipherValue(HANDLE printer, BYTE *answer, size_t textAt, size_t size, size_t lengthAt) {
  const int16_t length = ReadInt16(answer + lengthAt);
  BYTE *text = answer + textAt;
  if (length <= 0 || static_cast<size_t>(length) > size) {
    std::memset(text, 0, size);
    return;
  }
  const DWORD n = DecryptPasswordAes(qv::cipher::UiCipherSettings(), printer, text, static_cast<DWORD>(length),
                                     static_cast<DWORD>(size));
  if (n >= size) std::memset(text, 0, size);
}

constexpr size_t kDateFieldAt[7] = {37, 56, 76, 96, 116, 136, 156};
constexpr size_t kDateLengthAt[7] = {54, 74, 94, 114, 134, 154, 174};

void DecipherAnswer(HANDLE printer, BYTE *answer) {
  switch (answer[kAnswerKindAt]) {
    case 1: case 5: case 9: case 10: DecipherValue(printer, answer, kValueAt, 401, 438); break;
    case 2: case 3: DecipherValue(printer, answer, kValueAt, 17, 54); break;
    case 6: DecipherValue(printer, answer, kValueAt, 33, 70); break;
    case 4:
      for (int f = 0; f < 7; ++f) DecipherValue(printer, answer, kDateFieldAt[f], 17, kDateLengthAt[f]);
      break;
    default: break;
  }
}

std::string FieldText(const BYTE *at, size_t size) {
  return std::string(reinterpret_cast<const char *>(at), strnlen(reinterpret_cast<const char *>(at), size));
}

// The value an answer sends; none for kinds without one.
bool AnswerValue(const BYTE *answer, std::string *value) {
  switch (answer[kAnswerKindAt]) {
    case 1: case 5: case 9: case 10: *value = FieldText(answer + kValueAt, 401); return true;
    case 6: *value = FieldText(answer + kValueAt, 33); return true;
    case 2: {
      char number[24];
      std::snprintf(number, sizeof number, "%ld", std::strtol(FieldText(answer + kValueAt, 17).c_str(), nullptr, 10));
      *value = number;
      return true;
    }
    case 3: *value = std::strtol(FieldText(answer + kValueAt, 17).c_str(), nullptr, 10) ? "true" : "false"; return true;
    case 4: {
      std::string fields[7];
      const char *pointers[7];
      for (int f = 0; f < 7; ++f) {
        fields[f] = FieldText(answer + kDateFieldAt[f], 17);
        pointers[f] = fields[f].c_str();
      }
      *value = InterimDateText(answer[kValueAt], pointers);
      return true;
    }
    default: return false;
  }
}

}  // namespace

LoginCredentials::~LoginCredentials() {
  Wipe(userPassword, sizeof userPassword);
  Wipe(departmentPassword, sizeof departmentPassword);
}

void PrepareLoginCredentials(HANDLE printer, const OEMDEV *block, LoginCredentials *out) {
  if (!block || !out) return;
  const BYTE *b = reinterpret_cast<const BYTE *>(block);
  out->userType = block->nUserType;
  Utf16FieldToUtf8(b + offsetof(OEMDEV, szUserName), sizeof(OEMDEV::szUserName) / sizeof(WCHAR), out->userName, sizeof out->userName);
  Utf16FieldToUtf8(b + offsetof(OEMDEV, szDepartmentName), sizeof(OEMDEV::szDepartmentName) / sizeof(WCHAR), out->departmentName,
                   sizeof out->departmentName);
  const SHORT userLength = block->nUserPassLen, departmentLength = block->nDepartmentPassLen;
  DecipherPassword(printer, b + offsetof(OEMDEV, UserPass), sizeof block->UserPass, userLength, out->userPassword,
                   sizeof out->userPassword);
  DecipherPassword(printer, b + offsetof(OEMDEV, DepartmentPass), sizeof block->DepartmentPass, departmentLength,
                   out->departmentPassword, sizeof out->departmentPassword);
  out->serverNumber = static_cast<uint16_t>(block->nServerSetting);
}

std::string InterimDateText(int form, const char *const fields[7]) {
  int value[7], width[7];
  for (int f = 0; f < 7; ++f) {
    const bool empty = !fields[f] || !fields[f][0];
    value[f] = empty ? 0 : static_cast<int>(std::strtol(fields[f], nullptr, 10));
    width[f] = empty ? 0 : (f == 0 ? 4 : 2);
  }
  char out[128] = {};
#define QV_F(i) width[i], width[i], value[i]
  switch (form) {
    case 1: std::snprintf(out, sizeof out, "%*.*d,%*.*d,%*.*d,%*.*d,%*.*d,,", QV_F(0), QV_F(1), QV_F(2), QV_F(3), QV_F(4)); break;
    case 2: std::snprintf(out, sizeof out, "%*.*d,%*.*d,%*.*d,,,,", QV_F(0), QV_F(1), QV_F(2)); break;
    case 3: std::snprintf(out, sizeof out, ",,,%*.*d,%*.*d,,", QV_F(3), QV_F(4)); break;
    case 4: {
      const char *format = "%*.*d,%*.*d,%*.*d,%*.*d,%*.*d,%*.*d,%*.*d";
      if (value[5] < 0) {
        format = value[6] != 0 ? "%*.*d,%*.*d,%*.*d,%*.*d,%*.*d,-%*.*d,-%*.*d"
                               : "%*.*d,%*.*d,%*.*d,%*.*d,%*.*d,-%*.*d,%*.*d";
        value[5] = -value[5];
      } else if (value[5] == 0 && fields[5] && fields[5][0] == '-' && value[6] != 0) {
        format = "%*.*d,%*.*d,%*.*d,%*.*d,%*.*d,%*.*d,-%*.*d";
      }
      std::snprintf(out, sizeof out, format, QV_F(0), QV_F(1), QV_F(2), QV_F(3), QV_F(4), QV_F(5), QV_F(6));
      break;
    }
    default: break;
  }
#undef QV_F
  return out;
}

InterimLoginItems *BuildInterimLoginItems(HANDLE printer, const BYTE *record) {
  if (!record) return nullptr;
  auto *work = new (std::nothrow) BYTE[qv::auth::kInterimRecordSize];
  auto *list = new (std::nothrow) InterimLoginItems{};
  if (!work || !list) {
    delete[] work;
    delete list;
    return nullptr;
  }
  std::memcpy(work, record, qv::auth::kInterimRecordSize);
  const int16_t stored = ReadInt16(work + kRecordCountAt);
  const int count = std::clamp<int>(stored, 0, kInterimLoginItemMax);
  bool ok = (list->head.closingText = CopyText(reinterpret_cast<const char *>(work + kRecordClosingAt), 32));
  list->head.itemCount = static_cast<int16_t>(count);
  for (int i = 0; ok && i < count; ++i) {
    BYTE *answer = work + kRecordAnswersAt + i * kAnswerSize;
    DecipherAnswer(printer, answer);
    InterimLoginItem &item = list->items[i];
    ok = (item.name = CopyText(reinterpret_cast<const char *>(answer), 32));
    std::string value;
    if (ok && AnswerValue(answer, &value)) {
      ok = (item.values[0] = CopyText(value.c_str(), value.size()));
      item.valueCount = ok ? 1 : 0;
      Wipe(value.data(), value.size());
    }
  }
  Wipe(work, qv::auth::kInterimRecordSize);
  delete[] work;
  if (!ok) {
    FreeInterimLoginItems(list);
    return nullptr;
  }
  return list;
}

void FreeInterimLoginItems(InterimLoginItems *items) {
  if (!items) return;
  FreeText(items->head.closingText);
  for (InterimLoginItem &item : items->items) {
    FreeText(item.name);
    for (const char *v : item.values) FreeText(v);
  }
  delete items;
}

BOOL ReadInterimAnswers(HANDLE printer, InterimAnswers *out) {
  BYTE record[qv::auth::kInterimRecordSize] = {};
  if (!qv::auth::ReadInterimUITmp(qv::auth::LibraryPlace(printer), record)) return FALSE;
  std::memcpy(out->name, record + kRecordNameAt, 32);
  out->items = BuildInterimLoginItems(printer, record);
  Wipe(record, sizeof record);
  return out->items != nullptr;
}

namespace {

// No login was tried (no block, no readable answers, nothing to log in with): the session's status says the
// credentials were not verified, so no caller takes the open's 0 for an accepted login.
BOOL NotVerified(LinkApiSession *s) {
  s->status = kLoginNotVerified;
  s->errorText.clear();
  return FALSE;
}

}  // namespace

BOOL LinkApiLoginWithSettings(int mode, LinkApiSession *s, HANDLE printer, const OEMDEV *block,
                              const void *deviceOptions, BOOL useInterim) {
  if (!s) return FALSE;
  if (!block) return NotVerified(s);
  LoginCredentials c;
  PrepareLoginCredentials(printer, block, &c);
  InterimAnswers interim;
  const bool withInterim = useInterim && c.userType == 1;
  if (withInterim && !ReadInterimAnswers(printer, &interim)) return NotVerified(s);
  const InterimLoginItems *items = withInterim ? interim.items : nullptr;
  if (mode == kLoginCheck) {
    int userType = c.userType;
    if (deviceOptions) {
      const auto *selections = SelectionsOf(deviceOptions);
      if (!IsUserAuthenticationOn(selections) && IsAccountTrackOn(selections)) userType = 1;
    }
    return LinkApiEnsureAccess(s) && LinkApiLogin(s, FALSE, userType, c.userName, c.userPassword, c.departmentName,
                                                  c.departmentPassword, c.serverNumber, interim.name, items);
  }
  if (s->capability[offsetof(AuthCapability, departmentOnly)] != 0)
    return LinkApiEnsureAccess(s) && LinkApiLogin(s, TRUE, c.userType, c.userName, c.userPassword, c.departmentName,
                                                  c.departmentPassword, c.serverNumber, nullptr, nullptr);
  if (c.userType == 1)
    return LinkApiEnsureAccess(s) && LinkApiLogin(s, FALSE, 1, c.userName, c.userPassword, c.departmentName,
                                                  c.departmentPassword, c.serverNumber, interim.name, items);
  return NotVerified(s);
}

LONG LoginOutcome(const LinkApiSession *s, BOOL accepted) {
  if (accepted) return kStatusOk;
  return s && s->status != kStatusOk ? s->status : kLoginNotVerified;
}

}  // namespace qv::devlink
