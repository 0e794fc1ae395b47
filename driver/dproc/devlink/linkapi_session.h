// The settings library's layer over the LinkAPI client QVPDRJ1O: the process-wide binding with its
// reference count, sessions to a device (configuration check, access, capability), logins, and the cache a
// sheet or a job keeps of a device's configuration and capability.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "linkapi_records.h"

namespace qv::devlink {

struct LinkApiSession {
  HMODULE library = nullptr;  // holds one reference of the binding
  uint32_t loggedIn = 0;
  void *access = nullptr;
  qv::linkapi::LinkApiConfiguration configuration{};
  uint8_t capability[qv::linkapi::kCapabilitySize] = {};
  uint16_t port = 0;
  uint8_t flag = 0;
  int32_t status = 0;
  std::string errorText;  // the device's text after a refusal (status 4), else empty
  char address[260] = {};
};

// The cache of one sheet or job, as LAPICom_Create hands it out (804 bytes).
#pragma pack(push, 1)
struct LinkApiCache {
  uint32_t size;
  uint32_t configurationCached;
  void *configurationPointer;
  uint32_t capabilityCached;
  uint8_t reserved20[4];
  void *capabilityPointer;
  qv::linkapi::LinkApiConfiguration configuration;
  uint8_t capability[qv::linkapi::kCapabilitySize];
};
#pragma pack(pop)
static_assert(sizeof(LinkApiCache) == 804 && offsetof(LinkApiCache, configuration) == 32);

// Where the client library lies: beside `own` (the settings library) with the last twelve characters of its
// path replaced. Tests name another file.
void SetLinkApiHost(HMODULE own);
void SetLinkApiLibraryPath(const std::u16string &path);
// The client library beside `own` (its last twelve characters replaced); empty when the path will not do.
std::u16string LinkApiLibraryPathFor(HMODULE own);

// The bound library with one more reference, or null; a caller that finds another thread loading it waits
// (100 ms steps, at most 60 s) without holding the lock. Every reference is given back with LinkApiRelease.
HMODULE LinkApiBind();
void LinkApiRelease();
// References now held (for tests).
int LinkApiReferenceCount();

LinkApiSession *LinkApiSessionCreate();
BOOL LinkApiCheckConfiguration(LinkApiSession *session, const char *address);
BOOL LinkApiEnsureAccess(LinkApiSession *session);
BOOL LinkApiGetCapability(LinkApiSession *session);
int16_t LinkApiGetAuthType(const LinkApiSession *session);
int16_t LinkApiGetAccountMode(const LinkApiSession *session);
// A login with the texts given (UTF-8); department only sends no record when the capability says so.
BOOL LinkApiLogin(LinkApiSession *session, BOOL departmentOnly, int userType, const char *userName,
                  const char *userPassword, const char *departmentName, const char *departmentPassword,
                  uint16_t serverNumber, const char *interimName, const qv::linkapi::InterimLoginItems *items);
void LinkApiClose(LinkApiSession *session);

// One library call each into a buffer the caller zeroed: the copy-protect list (388 bytes), the header/footer
// list (20004), the overlay list (18404), the encryption setting (64) and the middle-server setting (903772,
// asked in the model's language).
BOOL LinkApiGetCopyProtectList(LinkApiSession *session, void *list);
BOOL LinkApiGetHeaderFooterList(LinkApiSession *session, void *list);
BOOL LinkApiGetOverlayList(LinkApiSession *session, void *list);
// The printer-resident colour profiles (5364 bytes, at most 20 entries).
BOOL LinkApiGetColorProfileList(LinkApiSession *session, void *list);
BOOL LinkApiGetEncryptionSetting(LinkApiSession *session, void *record);
BOOL LinkApiGetMiddleServerSetting(LinkApiSession *session, void *record);
// The language code the middle server is asked in, from the model's language name ("JA", "ZH-TW"): the
// device's own spelling when it knows the name, else the name as it is; at most 31 characters.
std::string LinkApiLanguageCode(const std::u16string &languageName);

// Through the cache: the configuration and capability it holds, else asked and kept.
BOOL LinkApiUseCachedConfiguration(LinkApiCache *cache, LinkApiSession *session, const char *address);
BOOL LinkApiEnsureCapability(LinkApiCache *cache, LinkApiSession *session);

}  // namespace qv::devlink
