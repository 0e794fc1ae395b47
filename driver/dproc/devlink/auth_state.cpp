/*
 * Answers whether user authentication, account track and the middle server are in force, from the
 * current model and a block's option selections. Those questions and the session mapping start
 * from CurrentAuthModel, which returns the override given to SetAuthModel or else the settings
 * library's own model. MapAuthTypeToDeviceOptions works the other way: it turns what a session
 * reports into the option values that the questions later read. The exported functions at the end
 * hand out message texts whose pointers stay valid, so callers have nothing to free.
 */
#include "auth_state.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "message_texts.h"
#include "model_load.h"

namespace qv::devlink {
namespace {

std::mutex g_modelLock;
// Kept apart from g_model so that an override whose pointers are all null still counts as set.
bool g_modelSet = false;
AuthModel g_model;

bool OptionIs(const DeviceOptionSelections *state, const char *option, const char *value) {
  return IsDeviceOptionValue(state, CurrentAuthModel().deviceOptions, option, value);
}

// The option's index in the feature's list (keys compared without regard to case), or -1.
LONG FindOption(const DeviceOptionFeature &f, const char *key) {
  // The list ends at the first entry with an empty key, and a null list gives -1. The index found
  // is the number a block stores as its selection.
  for (LONG k = 0; f.pValues && f.pValues[k].head.szKey[0]; ++k)
    if (_stricmp(f.pValues[k].head.szKey, key) == 0) return k;
  return -1;
}

}  // namespace

// Only the pointers are copied, so what they point to must outlive the override. Null brings back
// the settings library's model.
void SetAuthModel(const AuthModel *model) {
  std::lock_guard<std::mutex> g(g_modelLock);
  g_modelSet = model != nullptr;
  g_model = model ? *model : AuthModel{};
}

AuthModel CurrentAuthModel() {
  {
    // The lock covers only the override and is released before the settings library is asked. The
    // mutex is not recursive, so nothing holding it may call this function.
    std::lock_guard<std::mutex> g(g_modelLock);
    if (g_modelSet) return g_model;
  }
  const DevModeModel &m = GetDevModeModel();
  SettingsModel &settings = GetSettingsModel();
  return AuthModel{m.info, m.deviceOptions ? m.deviceOptions : ProcessDeviceOptionList(), settings.mediaLists,
                   &settings.defaultOptions};
}

BOOL ModelHasMiddleServer() {
  const ModelInfo *m = CurrentAuthModel().model;
  return m && m->InterimAuthenticSetting;
}

// Counts as on unless something says otherwise: a supporting model with DevUserAuthentic_GeneralSV
// selected gives TRUE. The middle-server value counts as off on a model without that server.
BOOL IsUserAuthenticationOn(const DeviceOptionSelections *state) {
  const ModelInfo *m = CurrentAuthModel().model;
  if (!m || !m->UserAuthentication) return FALSE;
  if (OptionIs(state, "DevUserAuthentication", "DevUserAuthentic_Dis")) return FALSE;
  if (OptionIs(state, "DevUserAuthentication", "DevUserAuthentic_InterSV") && !m->InterimAuthenticSetting)
    return FALSE;
  return TRUE;
}

BOOL IsAccountTrackOn(const DeviceOptionSelections *state) {
  const ModelInfo *m = CurrentAuthModel().model;
  return m && m->AccountTrackSetting && !OptionIs(state, "DevAccountTrack", "DevAccountTrack_Dis");
}

BOOL IsInterimServerAuth(const DeviceOptionSelections *state) {
  return ModelHasMiddleServer() && OptionIs(state, "DevUserAuthentication", "DevUserAuthentic_InterSV");
}

int16_t GetPassphraseKind(const char *kind) {
  if (!kind) return 0;
  static const char *const kKinds[] = {"FactoryDefault", "UserDefined", "Unidentified"};
  // Returns the position plus one, so "userdefined" at index 1 gives 2 and 0 stays free for null
  // or unknown words.
  for (int i = 0; i < 3; ++i)
    if (_stricmp(kind, kKinds[i]) == 0) return static_cast<int16_t>(i + 1);
  return 0;
}

// Type 2 with account mode 3, for example, selects DevUserAuthentic_GeneralSV and
// DevAccountTrack_Ena. A value outside the cases leaves its option untouched. TRUE means that the
// session named at least one of the two; whether the block really changed is told only through
// `changed`.
BOOL MapAuthTypeToDeviceOptions(const LinkApiSession *session, DeviceOptionBlock *block, BOOL *changed) {
  const char *user = nullptr, *account = nullptr;
  switch (LinkApiGetAuthType(session)) {
    case 1: user = "DevUserAuthentic_Dis"; break;
    case 2: user = "DevUserAuthentic_GeneralSV"; break;
    case 3: user = "DevUserAuthentic_Engin"; break;
    case 4: user = ModelHasMiddleServer() ? "DevUserAuthentic_InterSV" : "DevUserAuthentic_Dis"; break;
    default: break;
  }
  switch (LinkApiGetAccountMode(session)) {
    case 1: account = "DevAccountTrack_Dis"; break;
    case 2: case 3: case 4: account = "DevAccountTrack_Ena"; break;
    default: break;
  }
  if (!user && !account) return FALSE;
  BOOL any = FALSE;
  const DeviceOptionFeature *list = CurrentAuthModel().deviceOptions;
  for (const DeviceOptionFeature *f = list; block && f && f->szKey[0]; ++f) {
    const char *wanted = _stricmp(f->szKey, "DevUserAuthentication") == 0 ? user
                         : _stricmp(f->szKey, "DevAccountTrack") == 0    ? account
                                                                          : nullptr;
    // The block holds 64 selections, however many options the model lists.
    if (!wanted || f->nIndex < 0 || f->nIndex >= static_cast<LONG>(std::size(block->Option))) continue;
    const LONG k = FindOption(*f, wanted);
    if (k < 0) continue;
    DWORD selected;
    std::memcpy(&selected, reinterpret_cast<BYTE *>(block) + offsetof(DeviceOptionBlock, Option) +
                               f->nIndex * sizeof(DWORD), sizeof selected);
    // An equal selection is skipped so that `any` reports real changes only.
    if (selected == static_cast<DWORD>(k)) continue;
    selected = static_cast<DWORD>(k);
    std::memcpy(reinterpret_cast<BYTE *>(block) + offsetof(DeviceOptionBlock, Option) + f->nIndex * sizeof(DWORD),
                &selected, sizeof selected);
    any = TRUE;
  }
  if (changed) *changed = any;
  return TRUE;
}

}  // namespace qv::devlink

namespace {
// Texts handed out by pointer stay in this set for the life of the process (the table has 22 rows).
const WCHAR *StableText(const std::u16string &text) {
  static std::mutex lock;
  static std::set<std::u16string> texts;
  std::lock_guard<std::mutex> g(lock);
  // A std::set never moves its elements on insertion, so earlier pointers stay valid, and a
  // repeated text returns the pointer already handed out.
  return texts.insert(text).first->c_str();
}
}  // namespace

QV_EXPORT const WCHAR *WINAPI GetAuthErrorMessage(LONG status, const WCHAR *detail) {
  std::string ascii;
  // Each UTF-16 unit from 0x80 up becomes one '?', so the detail "Zoë" is passed on as "Zo?".
  for (const WCHAR *p = detail; p && *p; ++p) ascii += *p < 0x80 ? static_cast<char>(*p) : '?';
  const std::u16string text = qv::stores::AuthenticationMessage(status, detail ? ascii.c_str() : nullptr);
  return text.empty() ? nullptr : StableText(text);
}

QV_EXPORT const WCHAR *WINAPI GetAuthMessageById(LONG id) {
  static const LONG kIds[] = {420, 422, 424, 425, 426, 427, 428, 429, 430, 431, 433,
                              434, 435, 436, 437, 8,   442, 350};
  // Only the listed ids are looked up; any other gives null, as does an id whose text comes back
  // empty.
  if (std::find(std::begin(kIds), std::end(kIds), id) == std::end(kIds)) return nullptr;
  WCHAR text[1024] = {};
  qv::stores::GetMessageText(static_cast<int>(id), text, static_cast<DWORD>(std::size(text)));
  return text[0] ? StableText(text) : nullptr;
}
