/*
 * Opens a session to a device and settles whether the stored middle-server control information
 * still fits it. OpenSession resolves the update mode, gets configuration and capability, and for
 * authentication type 4 passes the session to RefreshControlInfo, which compares the stored
 * renewal flag with the capability's id and fetches anew when they differ. The caller owns the
 * returned session and closes it with LinkApiClose.
 */
#include "session_open.h"

#include <cstring>
#include <memory>
#include <new>

#include "auth_state.h"
#include "auth_store.h"
#include "control_info.h"
#include "interim_answers.h"

namespace qv::devlink {
namespace {

int UpdateMode(HANDLE printer, int asked) {
  if (asked != kUpdateModeStored) return asked;
  DWORD stored = kUpdateModeWhenStale;
  // The default is set again after a failed read, so the result does not depend on what the read
  // left in the variable.
  if (!qv::auth::ReadUpdateFlag(qv::auth::LibraryPlace(printer), &stored)) stored = kUpdateModeWhenStale;
  return static_cast<int>(stored);
}

int32_t CapabilityControlId(const LinkApiSession *s) {
  qv::linkapi::AuthCapability c;
  std::memcpy(&c, s->capability, sizeof c);
  return static_cast<int32_t>(c.controlInfoId);
}

}  // namespace

// Never yields 0: 5 becomes 6, 0x7FFFFFFD becomes 0x7FFFFFFE, and that becomes 1, so the count
// stays positive as a LONG.
DWORD NextUpdateCount(DWORD count) { return count >= 0x7FFFFFFEu ? 1u : count + 1u; }

ControlInfoRefresh RefreshControlInfo(LinkApiSession *s, HANDLE printer) {
  std::unique_ptr<qv::linkapi::MiddleServerSettingRecord> record(new (std::nothrow)
                                                                     qv::linkapi::MiddleServerSettingRecord{});
  if (!record) return ControlInfoRefresh::NoMemory;
  const int32_t id = CapabilityControlId(s);
  int32_t renewal = 0;
  // hadRenewal keeps a missing flag from matching a capability id of 0.
  const BOOL hadRenewal = ReadRenewalFlag(printer, &renewal);
  if (ReadControlInfo(printer, nullptr) && hadRenewal && renewal == id) return ControlInfoRefresh::Current;
  if (!LinkApiGetMiddleServerSetting(s, record.get())) return ControlInfoRefresh::NotCurrent;
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer);
  if (!ReadRenewalFlag(printer, &renewal)) renewal = 0;
  int32_t reset = 0;
  if (!ReadResetFlag(printer, &reset)) reset = 0;
  DWORD count = 0;
  const BOOL counted = qv::auth::ReadUpdateCount(place, &count);
  if (!counted) count = 0;
  WriteControlInfo(printer, id, record.get());
  WriteRenewalFlag(printer, id);
  bool resetAnswers = reset == 0;
  // With a stored flag of 7 and a new id of 9, a count of 5 becomes 6 and the answers are reset;
  // with equal ids and a readable count, only a reset flag of 0 resets them.
  if (!counted || id != renewal) {
    qv::auth::WriteUpdateCount(place, NextUpdateCount(count));
    resetAnswers = true;
  }
  if (resetAnswers) {
    // The stored answers belong to other control information: the new items' defaults replace them, and the
    // pages learn of it.
    ResetInterimAnswers(printer, record.get());
    WriteResetFlag(printer, 1);
  }
  return ControlInfoRefresh::Current;
}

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
  ControlInfoRefresh refreshed = ControlInfoRefresh::NotCurrent;
  if (s && ModelHasMiddleServer() && mode != kUpdateModeNone && LinkApiGetAuthType(s) == 4) {
    refreshed = RefreshControlInfo(s, printer);
    if (refreshed == ControlInfoRefresh::NoMemory) {
      LinkApiClose(s);
      s = nullptr;
    }
  }
  // At print start the stored copy is kept only if it was just confirmed or renewed; it goes also
  // when no session could be opened or the refresh was skipped.
  if (mode == kUpdateModePrintStart && refreshed != ControlInfoRefresh::Current) DeleteControlInfo(printer);
  return s;
}

}  // namespace qv::devlink
