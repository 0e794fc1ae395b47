/*
 * Loads the LinkAPI client library once per process, counts its users and runs device sessions
 * over its entry points. A session takes one reference at creation, gets address, port and flag
 * from the configuration check or a cache, opens its access on first need and gives everything
 * back in LinkApiClose. Calls leave their result in the session's status, and SetError adds the
 * device's text. The binding is shared by all threads under its lock, while a session has no lock
 * of its own. Cache functions copy configuration and capability between a session and a
 * longer-lived block to spare device calls.
 */
#include "linkapi_session.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "devmode.h"
#include "settings_helpers.h"

namespace qv::devlink {
namespace {

using namespace qv::linkapi;

using WarmUpFn = void (*)();

// A name's position is its index in the bound table, so the order must match enum Entry. Load
// demands all sixteen, though the enum names just the first twelve.
constexpr const char *kEntryNames[] = {
    "LAPIConfigurationCheck", "LAPIAccessWarmUp", "LAPIAccessInit", "LAPIAccessEnd", "LAPIGetErrorDetail",
    "LAPIGetAuthCapability", "LAPILogin", "LAPILogout", "LAPIGetPrinterEncryptionSetting",
    "LAPIGetDevicePermanentSetting", "LAPIGetFileInfo", "LAPIGetMiddleServerSetting", "LAPIGetDeviceInfo",
    "LAPIGetDeviceInfoDetail", "LAPIGetAbbrConfiguration", "LAPIGetAbbr"};
enum Entry {
  kConfigurationCheck, kWarmUp, kAccessInit, kAccessEnd, kErrorDetail, kCapability, kLogin, kLogout, kEncryption,
  kPermanent, kFileInfo, kMiddleServer
};
constexpr size_t kEntryCount = std::size(kEntryNames);
static_assert(kEntryCount == 16);

// The lock guards the other members; loading marks that one thread is in Load with the lock
// released. module is non-null exactly while references is above 0.
struct Binding {
  std::mutex lock;
  std::condition_variable loaded;
  bool loading = false;
  HMODULE module = nullptr;
  int references = 0;
  std::array<FARPROC, kEntryCount> entries{};
  HMODULE host = nullptr;
  std::u16string path;
};
Binding &TheBinding() {
  static Binding b;
  return b;
}

// Reads the table without the lock. The caller must hold a reference, which keeps LinkApiRelease
// from clearing the entries during the call.
template <class Fn>
Fn Entry(size_t e) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(TheBinding().entries[e]));
}

// A path set explicitly wins, then the folder of the host set, then that of the module holding
// this code. Called with the lock held.
std::u16string LibraryPath(const Binding &b) {
  if (!b.path.empty()) return b.path;
  HMODULE host = b.host;
  if (!host)
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&TheBinding), &host);
  return LinkApiLibraryPathFor(host);
}

// Loads and binds outside the lock; the module, or null when it or an entry point is missing.
HMODULE Load(const std::u16string &path, HMODULE host, std::array<FARPROC, kEntryCount> &entries) {
  if (path.empty()) return nullptr;
  HMODULE module = LoadLibraryInContextOf(host, path.c_str());
  if (!module) return nullptr;
  for (size_t i = 0; i < kEntryCount; ++i) {
    entries[i] = GetProcAddress(module, kEntryNames[i]);
    // One missing entry rejects the whole library, so later calls need no null check per entry.
    if (!entries[i]) {
      FreeLibrary(module);
      entries.fill(nullptr);
      return nullptr;
    }
  }
  return module;
}

// Clears the old text first and fetches a new one just for a device error, cut to 1024 bytes. It
// reads s->status, so the status must be set before the call.
void SetError(LinkApiSession *s, void *handle) {
  s->errorText.clear();
  if (s->status == kStatusDeviceError && TheBinding().module) {
    const char *text = Entry<ErrorDetailFn>(kErrorDetail)(handle);
    if (text) s->errorText.assign(text, strnlen(text, 1024));
  }
}

// Keeps at most 259 bytes, so the zeroed field stays terminated; a null address gives an empty
// one.
void CopyAddress(LinkApiSession *s, const char *address) {
  std::memset(s->address, 0, sizeof s->address);
  if (address) std::memcpy(s->address, address, strnlen(address, sizeof s->address - 1));
}

}  // namespace

std::u16string LinkApiLibraryPathFor(HMODULE own) {
  WCHAR path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(own, path, MAX_PATH + 1);
  constexpr DWORD kOwnName = 12;  // "QVPDRJ1U.DLL"
  // A length above MAX_PATH means the path was cut. With 12 characters or fewer no folder would be
  // left before the file name. "C:\d\QVPDRJ1U.DLL" has 17, so the first 5 are kept.
  if (n <= kOwnName || n > MAX_PATH) return {};
  return std::u16string(path, n - kOwnName) + u"QVPDRJ1O.DLL";
}

void SetLinkApiHost(HMODULE own) {
  std::lock_guard<std::mutex> g(TheBinding().lock);
  TheBinding().host = own;
}

// Takes effect at the next load; a library already bound stays until its last reference is
// released.
void SetLinkApiLibraryPath(const std::u16string &path) {
  std::lock_guard<std::mutex> g(TheBinding().lock);
  TheBinding().path = path;
}

// Returns the bound module with one more reference, loading it if nobody has. The loading flag
// lets one thread load while the others wait, without the lock being held during the load.
HMODULE LinkApiBind() {
  Binding &b = TheBinding();
  std::unique_lock<std::mutex> g(b.lock);
  if (b.loading) {
    // Another caller loads it: wait for its end, every 100 ms at most 600 times.
    for (int i = 0; i < 600 && b.loading; ++i) b.loaded.wait_for(g, std::chrono::milliseconds(100));
    if (b.loading) return nullptr;
  }
  // A waiter whose loader failed finds no module here and goes on to try the load itself.
  if (b.module) {
    ++b.references;
    return b.module;
  }
  b.loading = true;
  // Path and host are taken while the lock is held, since the setters may change them during the
  // load.
  const std::u16string path = LibraryPath(b);
  const HMODULE host = b.host;
  g.unlock();
  std::array<FARPROC, kEntryCount> entries{};
  HMODULE module = Load(path, host, entries);
  g.lock();
  // Cleared after a failure too; otherwise later callers would wait out the full 60 seconds and
  // get null.
  b.loading = false;
  if (module) {
    b.module = module;
    b.entries = entries;
    b.references = 1;
  }
  b.loaded.notify_all();
  return module;
}

void LinkApiRelease() {
  Binding &b = TheBinding();
  HMODULE freeing = nullptr;
  {
    std::lock_guard<std::mutex> g(b.lock);
    // A release without a matching bind is ignored, so the count cannot go below 0.
    if (b.references <= 0) return;
    if (--b.references == 0) {
      freeing = b.module;
      b.module = nullptr;
      b.entries.fill(nullptr);
    }
  }
  // Freed outside the lock. The binding is already empty, so a bind running in between loads anew
  // and gets a system reference of its own, which this call does not touch.
  if (freeing) FreeLibrary(freeing);
}

int LinkApiReferenceCount() {
  std::lock_guard<std::mutex> g(TheBinding().lock);
  return TheBinding().references;
}

// Contacts no device; a session exists only together with its reference to the library.
LinkApiSession *LinkApiSessionCreate() {
  auto *s = new (std::nothrow) LinkApiSession();
  if (!s) return nullptr;
  s->library = LinkApiBind();
  if (!s->library) {
    delete s;
    return nullptr;
  }
  return s;
}

// Stores the address for the later access as well. FALSE has two meanings: the check failed, or it
// worked and the device reports a refusal, in which case the configuration is still kept.
BOOL LinkApiCheckConfiguration(LinkApiSession *s, const char *address) {
  if (!s || !address) return FALSE;
  CopyAddress(s, address);
  LinkApiConfiguration c{};
  s->status = Entry<ConfigurationCheckFn>(kConfigurationCheck)(0.0, 40.09, s->address, &c);
  if (s->status != kStatusOk) {
    SetError(s, nullptr);
    // Fallback values, so that a later LinkApiEnsureAccess has a port to use even after a failed
    // check.
    s->port = 50001;
    s->flag = 0;
    return FALSE;
  }
  s->configuration = c;
  s->port = c.port;
  s->flag = c.flag;
  s->errorText.clear();
  return c.refusal == 0;
}

// Opens the access once and reuses it. Address, port and flag must be in the session before the
// first call. A failure is not remembered, so the next call tries again.
BOOL LinkApiEnsureAccess(LinkApiSession *s) {
  if (!s) return FALSE;
  if (s->access) return TRUE;
  s->access = Entry<AccessInitFn>(kAccessInit)(0.0, 0, 0, s->address, s->port, s->flag);
  if (!s->access) {
    // The library returns just a pointer here, so the status is set by hand.
    s->status = kStatusCommunication;
    SetError(s, nullptr);
    return FALSE;
  }
  return TRUE;
}

BOOL LinkApiGetCapability(LinkApiSession *s) {
  if (!LinkApiEnsureAccess(s)) return FALSE;
  s->status = Entry<CapabilityFn>(kCapability)(s->access, s->capability);
  SetError(s, s->access);
  return s->status == kStatusOk;
}

namespace {
// Gives the 1-based position of an exact match and 0 for unknown text: "Device" as authentication
// type gives 3. The 33rd byte ends a field that uses all 32.
int16_t MatchText(const uint8_t *field, const char *const *names, size_t count) {
  char text[33] = {};
  std::memcpy(text, field, 32);
  for (size_t i = 0; i < count; ++i)
    if (std::strcmp(text, names[i]) == 0) return static_cast<int16_t>(i + 1);
  return 0;
}
}  // namespace

// Reads the session's capability without asking the device; before that is filled, its zeros match
// no name and give 0.
int16_t LinkApiGetAuthType(const LinkApiSession *s) {
  static const char *const kTypes[] = {"None", "Server", "Device", "MiddleServer"};
  return s ? MatchText(s->capability + offsetof(AuthCapability, authType), kTypes, 4) : 0;
}

int16_t LinkApiGetAccountMode(const LinkApiSession *s) {
  static const char *const kModes[] = {"None", "AccountPassword", "Password", "OnWithUserAuthentication"};
  return s ? MatchText(s->capability + offsetof(AuthCapability, accountMode), kModes, 4) : 0;
}

// Sends one of three forms: the interim name and items, a record of the texts, or neither when the
// capability allows a department login without a record. Department only takes precedence over
// items. After a refusal loggedIn stays as it was, and the same access can be used for another
// try.
BOOL LinkApiLogin(LinkApiSession *s, BOOL departmentOnly, int userType, const char *userName,
                  const char *userPassword, const char *departmentName, const char *departmentPassword,
                  uint16_t serverNumber, const char *interimName, const InterimLoginItems *items) {
  if (!LinkApiEnsureAccess(s)) return FALSE;
  const bool noRecord = departmentOnly && s->capability[offsetof(AuthCapability, departmentOnly)] != 0;
  static const char kEmpty[] = "";
  LoginRecord record{};
  record.kind = userType == 1 ? 0 : 2;
  // Null texts become empty strings, so the record hands the library no null text.
  record.userName = userName ? userName : kEmpty;
  record.userPassword = userPassword ? userPassword : kEmpty;
  record.departmentName = departmentName ? departmentName : kEmpty;
  record.departmentPassword = departmentPassword ? departmentPassword : kEmpty;
  record.serverNumber = serverNumber;
  record.extra = kEmpty;
  if (items && !departmentOnly)
    s->status = Entry<LoginFn>(kLogin)(s->access, nullptr, interimName, items);
  else
    s->status = Entry<LoginFn>(kLogin)(s->access, noRecord ? nullptr : &record, nullptr, nullptr);
  if (s->status == kStatusOk) {
    s->loggedIn = 1;
    s->errorText.clear();
    return TRUE;
  }
  SetError(s, s->access);
  return FALSE;
}

// The order matters: logout needs the access still open, and both calls need the library still
// bound, so the reference goes last.
void LinkApiClose(LinkApiSession *s) {
  if (!s) return;
  if (s->library) {
    if (s->loggedIn && s->access) Entry<LogoutFn>(kLogout)(s->access);
    if (s->access) Entry<AccessEndFn>(kAccessEnd)(s->access);
    LinkApiRelease();
  }
  OPENSSL_cleanse(s->capability, sizeof s->capability);
  delete s;
}

// A hit makes no device call and leaves the session's status alone. Only a configuration without
// refusal gets into the cache, since the check returns FALSE otherwise.
BOOL LinkApiUseCachedConfiguration(LinkApiCache *cache, LinkApiSession *s, const char *address) {
  if (!cache || !s) return FALSE;
  if (cache->configurationCached) {
    CopyAddress(s, address);
    std::memcpy(&s->configuration, &cache->configuration, sizeof s->configuration);
    s->port = s->configuration.port;
    s->flag = s->configuration.flag;
    return TRUE;
  }
  if (!LinkApiCheckConfiguration(s, address)) return FALSE;
  std::memcpy(&cache->configuration, &s->configuration, sizeof s->configuration);
  cache->configurationCached = 1;
  return TRUE;
}

// A failed request is not cached, so the next call asks the device again.
BOOL LinkApiEnsureCapability(LinkApiCache *cache, LinkApiSession *s) {
  if (!cache || !s) return FALSE;
  if (cache->capabilityCached) {
    std::memcpy(s->capability, cache->capability, sizeof s->capability);
    return TRUE;
  }
  if (!LinkApiGetCapability(s)) return FALSE;
  std::memcpy(cache->capability, s->capability, sizeof s->capability);
  cache->capabilityCached = 1;
  return TRUE;
}

namespace {

// Common end of the list calls: it takes the status just stored, so it must directly follow the
// library call.
BOOL Finish(LinkApiSession *s) {
  SetError(s, s->access);
  return s->status == kStatusOk;
}

BOOL FileInfo(LinkApiSession *s, int32_t kind, int32_t most, void *list) {
  if (!list || !LinkApiEnsureAccess(s)) return FALSE;
  const FileInfoRequest request{{0, 1, most, 0, 0, 0}};
  s->status = Entry<FileInfoFn>(kFileInfo)(s->access, kind, &request, list);
  return Finish(s);
}

// The device's spellings of the language names it knows.
constexpr const char *kLanguageCodes[] = {
    "Ja", "En", "De", "Fr", "It", "Nl", "Es", "Da", "Cs", "Pt", "Sv", "No", "Fi", "Hu", "El", "Tr", "Zh_Tw",
    "Zh_Cn", "Ko", "Ru", "Hr", "Uk", "Ro", "Sl", "Ar", "Th", "Ms", "Pl", "aa", "ab", "af", "am", "as", "ay", "az",
    "ba", "be", "bg", "bh", "bi", "bn", "bo", "br", "ca", "co", "cy", "dz", "eo", "et", "eu", "fa", "fj", "fo", "fy",
    "ga", "gd", "gl", "gn", "gu", "ha", "he", "hi", "hy", "ia", "id", "ie", "ik", "is", "iu", "jw", "ka", "kk", "kl",
    "km", "kn", "ks", "ku", "ky", "la", "ln", "lo", "lt", "lv", "mg", "mi", "mk", "ml", "mn", "mo", "mr", "mt", "my",
    "na", "ne", "oc", "om", "or", "pa", "ps", "qu", "rm", "rn", "rw", "sa", "sd", "sg", "sh", "si", "sk", "sm", "sn",
    "so", "sq", "sr", "ss", "st", "su", "sw", "ta", "te", "tg", "ti", "tk", "tl", "tn", "to", "ts", "tt", "tw", "ug",
    "ur", "uz", "vi", "vo", "wo", "xh", "yi", "yo", "za", "zu", "Other"};
// Pins the count, so an entry lost in an edit stops the build.
static_assert(std::size(kLanguageCodes) == 141);

}  // namespace

BOOL LinkApiGetCopyProtectList(LinkApiSession *s, void *list) { return FileInfo(s, kFileKindCopyProtect, 8, list); }
BOOL LinkApiGetOverlayList(LinkApiSession *s, void *list) { return FileInfo(s, kFileKindOverlay, 100, list); }
BOOL LinkApiGetColorProfileList(LinkApiSession *s, void *list) {
  return FileInfo(s, kFileKindColorProfile, 20, list);
}

// A null list is refused before any access is opened.
BOOL LinkApiGetHeaderFooterList(LinkApiSession *s, void *list) {
  if (!list || !LinkApiEnsureAccess(s)) return FALSE;
  s->status = Entry<PermanentFn>(kPermanent)(s->access, kPermanentHeaderFooter, list);
  return Finish(s);
}

BOOL LinkApiGetEncryptionSetting(LinkApiSession *s, void *record) {
  if (!record || !LinkApiEnsureAccess(s)) return FALSE;
  s->status = Entry<EncryptionFn>(kEncryption)(s->access, record);
  return Finish(s);
}

std::string LinkApiLanguageCode(const std::u16string &languageName) {
  char ansi[64] = {};
  if (!languageName.empty())
    WideCharToMultiByte(CP_ACP, 0, languageName.c_str(), -1, ansi, sizeof ansi - 1, nullptr, nullptr);
  std::string name(ansi, strnlen(ansi, 31));
  // These two need their own cases because the table spells them with an underscore, which the
  // comparison below would not match to a hyphen. Other names match regardless of case: "JA" gives
  // "Ja".
  if (name == "ZH-TW") return "Zh_Tw";
  if (name == "ZH-CN") return "Zh_Cn";
  for (const char *code : kLanguageCodes)
    if (_stricmp(code, name.c_str()) == 0) return code;
  return name;
}

BOOL LinkApiGetMiddleServerSetting(LinkApiSession *s, void *record) {
  if (!record || !LinkApiEnsureAccess(s)) return FALSE;
  // Without a model the language is sent as an empty text.
  const ModelInfo *model = GetDevModeModel().info;
  char language[32] = {};
  const std::string code = LinkApiLanguageCode(model ? std::u16string(GetLanguageCodeName(model)) : u"");
  // At most 31 bytes go into the zeroed field, which keeps its terminator.
  std::memcpy(language, code.data(), std::min<size_t>(code.size(), 31));
  s->status = Entry<MiddleServerFn>(kMiddleServer)(s->access, language, record);
  return Finish(s);
}

}  // namespace qv::devlink
