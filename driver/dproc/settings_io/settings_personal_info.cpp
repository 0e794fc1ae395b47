// Personal authentication data from a profile file's [PersonalInfo] section into the user's DEVMODE and the
// user's authentication store. Each value passes its input rule and its field's length or is refused alone.
#include "settings_transfer.h"
#include "transfer_printer.h"

#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cipher_settings.h"
#include "input_rules.h"
#include "oemdev_access.h"
#include "oemdev_block.h"
#include "password_cipher.h"
#include "password_text.h"
#include "personal_info.h"
#include "auth_store.h"
#include "user_auth_values.h"
#include "user_key.h"

namespace qv::settingsio {
namespace {

// Reads personal authentication values from one INI section, checks them one by one and puts the
// accepted ones into the DEVMODE's block. Passwords travel in a wrapper that wipes its copy, and
// are enciphered on their way into the block. Once all fields are in, the authentication flags are
// derived from the block and the checksum is renewed. The result then goes to the user's registry
// key and after that to the DEVMODE. A refused value does not stop the others; it only changes the
// final result code.
constexpr const char16_t *kSection = u"PersonalInfo";

// A password as read from the file: wiped when it goes, as the dialogs' copies are.
class SecretText {
 public:
  explicit SecretText(const WCHAR *text) : text_(text) {}
  // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory about to be
  // freed. The text is never changed after construction, so no outgrown buffer is left behind
  // unwiped.
  ~SecretText() { OPENSSL_cleanse(text_.data(), text_.size() * sizeof(char16_t)); }
  // Copying is barred so that no second copy of the password arises; the readers below hand the
  // object on by unique_ptr.
  SecretText(const SecretText &) = delete;
  SecretText &operator=(const SecretText &) = delete;
  const std::u16string &text() const { return text_; }

 private:
  std::u16string text_;
};

// The user password through the personal-info line reader: code page 1252, quotes and inner blanks kept as
// written; empty when the file cannot be read or holds no value.
std::unique_ptr<SecretText> UserKeyValue(const std::u16string &path) {
  qv::devlink::PersonalInfoDocument document;
  WCHAR value[qv::devlink::kPersonalInfoTextChars] = {};
  if (qv::devlink::ReadPersonalInfoFile(&document, path.c_str()))
    qv::devlink::GetPersonalInfoUserKey(&document, value, qv::devlink::kPersonalInfoTextChars);
  // When the read fails the buffer is still all zeros, which gives an empty text.
  auto key = std::make_unique<SecretText>(value);
  OPENSSL_cleanse(value, sizeof value);
  return key;
}

// At most 1023 characters are returned. A longer value is cut, but is still far above the largest
// length accepted below, 80, so it is refused rather than stored shortened.
std::u16string ProfileValue(const std::u16string &path, const char16_t *key) {
  WCHAR value[1024] = {};
  GetPrivateProfileStringW(kSection, key, u"", value, 1024, path.c_str());
  return value;
}

// Same read as ProfileValue, but the stack buffer is wiped as soon as the wrapper has its copy.
std::unique_ptr<SecretText> SecretProfileValue(const std::u16string &path, const char16_t *key) {
  WCHAR value[1024] = {};
  GetPrivateProfileStringW(kSection, key, u"", value, 1024, path.c_str());
  auto secret = std::make_unique<SecretText>(value);
  OPENSSL_cleanse(value, sizeof value);
  return secret;
}

// The parse result is dereferenced without a test, so the name must be one ParseOEMDevKey knows.
OEMDevKey Key(const char *name) { return *ParseOEMDevKey(name); }

// Enciphers a password as the dialogs do (code page 1252, a character without a 1252 form refused); false when
// it was not stored.
bool StorePassword(HANDLE printer, OEMDEV *block, const PasswordField &field, const std::u16string &password) {
  return StorePasswordText(printer, *block, field, password) == PasswordStore::Stored;
}


// The block's authentication fields into the user's printer key, where the render core takes them at print time.
BOOL SaveAuthSettings(const PrinterSession &printer, const OEMDEV &block) {
  UserAuthValues values = qv::auth::MakeJobUserAuthRecord(block);
  HKEY key = nullptr;
  std::u16string path = qv::stores::UserKeyPath(printer.driver().c_str(), printer.name().c_str());
  if (qv::stores::OpenUserRegistryKey(path.c_str(), &key) != ERROR_SUCCESS) return FALSE;
  DWORD set = 1;
  // "UserAuthSet" is written only after "UserAuth" succeeded, so a failed first write does not set
  // the mark. The key is closed in either case.
  bool ok = RegSetValueExW(key, u"UserAuth", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&values),
                           sizeof values) == ERROR_SUCCESS &&
            RegSetValueExW(key, u"UserAuthSet", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&set), sizeof set) ==
                ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

}  // namespace

DWORD ImportPersonalInfo(const std::u16string &printerName, const std::u16string &path) {
  // The enumerators index both the key names and the presence flags, so a new entry must take the
  // same position in both lists, ahead of kCount.
  enum Present { kUserName, kUserKey, kSectionName, kSectionKey, kServer, kTree, kExpense, kExpensePass, kCount };
  static constexpr const char16_t *kKeys[kCount] = {u"VQUserName",     u"VQUserKey",      u"VQSectionName",
                                                    u"VQSectionKey",   u"ServerSetting",  u"TreeDomainName",
                                                    u"ExpenseCode",    u"ExpenseCodePassword"};
  bool present[kCount] = {};
  // Presence is recorded apart from the value: a missing key leaves its field alone, while a key
  // with an empty value still goes through the checks.
  for (const std::u16string &key : ProfileKeys(kSection, path))
    for (int i = 0; i < kCount; ++i)
      if (SameText(key, kKeys[i])) present[i] = true;

  PrinterSession printer;
  if (DWORD r = printer.Open(printerName, PrinterSession::Access::Default)) return r;
  if (DWORD r = printer.ReadDevMode()) return r;
  OEMDEV *block = printer.block();
  const ModelInfo *model = ProcessModel();
  bool refused = false;
  // A value is taken only when its rule and its field's length allow it.
  auto allowed = [&](const char *rule, const std::u16string &text, std::size_t max) {
    bool ok = text.size() <= max && CheckImportedFieldByRule(rule, text.c_str(), static_cast<int>(max));
    refused |= !ok;
    return ok;
  };
  auto text = [&](const char *field, const std::u16string &value) { SetOEMDevWide(*block, Key(field), value); };

  if (present[kUserName]) {
    std::u16string name = ProfileValue(path, kKeys[kUserName]);
    // "Public" only switches the user type and leaves the stored user name as it is. Any other
    // name changes type and name together, or neither when it is refused.
    if (SameText(name, u"Public")) {
      block->nUserType = 0;
    } else if (allowed("RecipientUserName", name, 80)) {
      block->nUserType = 1;
      text("szUserName", name);
    }
  }
  if (present[kUserKey]) {
    const auto key = UserKeyValue(path);
    // A password can fail twice over: by its rule or length, which the check records itself, or
    // when it cannot be stored, which is recorded here.
    if (allowed("RecipientPassword", key->text(), 64) && !StorePassword(printer.handle(), block, kUserPassword, key->text()))
      refused = true;
  }
  if (present[kSectionName]) {
    std::u16string name = ProfileValue(path, kKeys[kSectionName]);
    if (allowed("DepartmentName", name, 12)) text("szDepartmentName", name);
  }
  if (present[kSectionKey]) {
    const auto key = SecretProfileValue(path, kKeys[kSectionKey]);
    if (allowed("DepartmentPassword", key->text(), 8) &&
        !StorePassword(printer.handle(), block, kDepartmentPassword, key->text()))
      refused = true;
  }
  if (present[kServer]) {
    std::u16string value = ProfileValue(path, kKeys[kServer]);
    LONG number = 0;
    // Only one or two decimal digits from 1 to 20 pass. "07" gives 0 and then 0 * 10 + 7 = 7 and
    // is stored; "0", "21", "1a" and an empty value are refused.
    bool digits = !value.empty() && value.size() <= 2;
    for (char16_t c : value) {
      digits = digits && c >= u'0' && c <= u'9';
      number = number * 10 + (c - u'0');
    }
    if (digits && number >= 1 && number <= 20)
      block->nServerSetting = static_cast<SHORT>(number);
    else
      refused = true;
  }
  // On a model without this field the key is skipped and does not count as refused; the two
  // expense fields work the same way.
  if (present[kTree] && model && model->TreeDomainName) {
    std::u16string value = ProfileValue(path, kKeys[kTree]);
    if (allowed("TreeDomainName", value, 80)) text("szTreeDomainName", value);
  }
  if (present[kExpense] && model && model->ExpenseCode) {
    std::u16string value = ProfileValue(path, kKeys[kExpense]);
    if (allowed("ExpenseCode", value, 8)) text("szExpenseCode", value);
  }
  if (present[kExpensePass] && model && model->ExpenseCodePassword) {
    const auto value = SecretProfileValue(path, kKeys[kExpensePass]);
    if (allowed("ExpenseCodePassword", value->text(), 8) &&
        !StorePassword(printer.handle(), block, kExpenseCodePassword, value->text()))
      refused = true;
  }

  // The public user type sets the flag at once. A named user needs the password key in the file
  // too, and then both a name and a password length above zero in the block; with the name key
  // alone the flag keeps its value.
  if (present[kUserName]) {
    if (block->nUserType == 0)
      block->bAttestation = 1;
    else if (present[kUserKey])
      block->bAttestation = !GetOEMDevWide(*block, Key("szUserName"))->empty() && block->nUserPassLen > 0;
  }
  // Recomputed only when the file has both department keys; either one alone leaves the flag
  // unchanged.
  if (present[kSectionName] && present[kSectionKey])
    block->bDepartmentAdmin =
        !GetOEMDevWide(*block, Key("szDepartmentName"))->empty() && block->nDepartmentPassLen > 0;

  // Must come after the flags above, the last changes to the block, and before the DEVMODE is
  // written.
  UpdateOEMDevChecksum(block);
  // The registry copy goes first; if it fails, the DEVMODE is not written and the caller gets the
  // DEVMODE's error code.
  if (!SaveAuthSettings(printer, *block)) return kDevModeNotWritten;
  if (DWORD r = printer.WriteDevMode(false)) return r;
  // A refusal is reported only after both stores succeeded, so this code means the accepted values
  // are in place.
  return refused ? kValueRefused : kDone;
}

}  // namespace qv::settingsio
