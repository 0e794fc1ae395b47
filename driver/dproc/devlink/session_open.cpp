#include "session_open.h"

#include "auth_store.h"

namespace qv::devlink {
namespace {

int UpdateMode(HANDLE printer, int asked) {
  if (asked != kUpdateModeStored) return asked;
  DWORD stored = kUpdateModeWhenStale;
  if (!qv::auth::ReadUpdateFlag(qv::auth::LibraryPlace(printer), &stored)) stored = kUpdateModeWhenStale;
  return static_cast<int>(stored);
}

// The cached control information is dropped when a print start finds it not current.
void DeleteStaleControlInfo(HANDLE printer) {
  HKEY key = qv::auth::OpenMiddleServerKey(qv::auth::LibraryPlace(printer));
  if (!key) return;
  RegDeleteValueW(key, u"ControlInfo");
  RegCloseKey(key);
}

}  // namespace

LinkApiSession *OpenSession(HANDLE printer, const char *address, LinkApiCache *cache, int updateMode) {
  const int mode = UpdateMode(printer, updateMode);
  LinkApiSession *s = LinkApiSessionCreate();
  if (s) {
    const bool ok = cache ? LinkApiUseCachedConfiguration(cache, s, address) && LinkApiEnsureCapability(cache, s)
                          : LinkApiCheckConfiguration(s, address) && LinkApiGetCapability(s);
    if (!ok) {
      LinkApiClose(s);
      s = nullptr;
    }
  }
  // The middle server's control information is not refreshed here yet, so it is never current.
  if (mode == kUpdateModePrintStart && (s || cache)) DeleteStaleControlInfo(printer);
  return s;
}

}  // namespace qv::devlink
