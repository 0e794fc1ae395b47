// The network device queries: SNMP GETs of the built-in tables through the manager table, each export on a
// session of its own.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ddproc_state.h"
#include "mib_session.h"
#include "mib_tables.h"

namespace ddproc {

namespace {

// Asks a device about its options and supplies by comparing SNMP answers with the constant tables.
// An option name picks a group, whose rows are asked in order until one matches or a default row
// is reached. A supply name picks an item whose capacity and level become a percentage or a status
// code. The querying exports check that the manager is ready, open a session and pass it down to
// the helpers. The caller's records are both input and output: names are read from them and
// results are written back beside the names.
bool same_oid(const SnmpManagerTable &t, const AsnObjectIdentifier &answer, const char *expected) {
  std::string text(expected[0] == '.' ? expected + 1 : expected);
  AsnObjectIdentifier want{};
  if (!t.strToOid(text.data(), &want)) return false;
  // Comparing the lengths first keeps a mere prefix from matching and keeps memcmp inside both
  // arrays.
  bool same = want.idLength == answer.idLength && answer.ids &&
              std::memcmp(want.ids, answer.ids, want.idLength * sizeof(UINT)) == 0;
  t.oidFree(&want);
  return same;
}

bool compare_value(const SnmpManagerTable &t, int32_t kind, const char *expected, const SnmpVarBind &b,
                   AsnInteger status, AsnInteger index) {
  switch (kind) {
    // Any value will do here, while the other kinds also need error index 0 and a value of the
    // right type.
    case kMibCompareExists: return status == 0;
    case kMibCompareInteger: {
      int valid;
      LONG value;
      VarBindGetInteger(b, status, index, valid, value);
      return index == 0 && valid && value == std::atol(expected);
    }
    case kMibCompareText: {
      char text[256];
      return index == 0 && status == 0 && VarBindGetString(b, index, text, sizeof text) &&
             std::strcmp(text, expected) == 0;
    }
    case kMibCompareOid:
      return index == 0 && status == 0 && b.value.asnType == ASN_OBJECTIDENTIFIER &&
             same_oid(t, b.value.asnValue.object, expected);
    default: return false;
  }
}

// The first matching row's result, the default row's, or null.
const char *query_group(MibSession &s, const MibOptionGroup &g) {
  for (int32_t i = 0; i < g.count; ++i) {
    const MibOptionRecord &row = g.rows[i];
    // A row without an OID answers at once, so it has to be the last of its group.
    if (!row.oid[0]) return row.result;
    if (!row.suffix[0]) return nullptr;
    bool match = false;
    // A failed request gives null and not the default row, so a device that stops answering is not
    // reported as having the option absent.
    if (!s.get(row.oid, row.suffix, [&](const SnmpVarBind &b, AsnInteger status, AsnInteger index) {
          match = compare_value(s.table(), row.compare, row.expected, b, status, index);
        }))
      return nullptr;
    // The first match wins. For OpMemory an answer of 512 fails the rows for 128, 256 and 384 and
    // matches the fourth, at the cost of four requests.
    if (match) return row.result;
  }
  return nullptr;
}

const MibOptionGroup *find_group(const char *name) {
  for (int32_t i = 0; i < kMibOptions.count; ++i)
    if (lstrcmpiA(kMibOptions.groups[i].name, name) == 0) return &kMibOptions.groups[i];
  return nullptr;
}

const MarkerSupplyItem *find_supply(const char *name) {
  // The closing row has an empty name; testing its kind keeps an empty name from the caller from
  // finding it.
  for (const MarkerSupplyItem &item : kMarkerSupplyItems)
    if (item.kind != kSupplyEnd && lstrcmpiA(item.name, name) == 0) return &item;
  return nullptr;
}

// Printer MIB levels: 0 empty, -3 some remaining, other negative values say nothing.
int32_t supply_status(LONG level, bool receptacle) {
  // Level 0 gives 1, or 4 for a receptacle; level 1 gives 2, or 3 for a receptacle. Level -3 or
  // anything from 2 up gives 5, and -1 or -2 gives 0.
  if (level == 0) return receptacle ? 4 : 1;
  if (level == 1) return receptacle ? 3 : 2;
  if (level == -3 || level >= 2) return 5;
  return 0;
}

// The caller has zeroed r, so returning early leaves kind 0, which stands for no usable reading.
void query_supply(MibSession &s, const MarkerSupplyItem &item, MarkerSupplyResult &r) {
  if (item.kind == kSupplyNotReported) r.kind = kSupplyNotReported;
  if (item.kind != kSupplyPercent && item.kind != kSupplyStatus) return;
  LONG max = 0, level = 0;
  int max_valid = 0, level_valid = 0;
  if (!s.get_integer(kMarkerSupplies.maxCapacityOid, item.suffix, max, max_valid) || !max_valid) return;
  if (!s.get_integer(kMarkerSupplies.levelOid, item.suffix, level, level_valid) || !level_valid) return;
  if (item.kind == kSupplyStatus) {
    r.kind = kSupplyStatus;
    r.value = supply_status(level, item.receptacle != 0);
    return;
  }
  // Without a known capacity or a known level there is no percentage.
  if (max <= 0 || level < 0) return;
  // MulDiv multiplies in 64 bits and rounds to the nearest: level 1234 of 5000 gives 25. It
  // returns -1 on overflow, which the range check below rejects along with results such as 150.
  int percent = MulDiv(level, 100, max);
  if (percent < 0 || percent > 100) return;
  r.kind = kSupplyPercent;
  r.value = percent;
  r.colour = item.colour;
}

bool ready() { return IsSnmpManagerReady(DeviceData().snmp); }

BOOL invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

// An unknown or unanswered option gets an empty value and the call still succeeds; FALSE means a
// null argument or no session.
BOOL MibOptionRequest(LPCSTR host, int count, MibOptionItem *items) {
  if (!host || !items) return invalid();
  MibSession s(DeviceData().snmp, host, kMibQueryTimeoutMs, kMibQueryRetries);
  if (!s) return FALSE;
  for (int i = 0; i < count; ++i) {
    MibOptionItem &item = items[i];
    std::memset(item.value, 0, sizeof item.value);
    // The name may fill its 32 bytes without a terminator, so the copy has one zero byte more.
    char name[sizeof item.name + 1] = {};
    std::memcpy(name, item.name, sizeof item.name);
    const MibOptionGroup *g = find_group(name);
    if (const char *answer = g ? query_group(s, *g) : nullptr) MibCopyText(item.value, sizeof item.value, answer);
  }
  return TRUE;
}

}  // namespace ddproc

using namespace ddproc;

QV_EXPORT BOOL WINAPI MIB_IsAccessOK(LPCSTR host) {
  if (!ready()) return FALSE;
  if (!host || !host[0]) return invalid();
  MibSession s(DeviceData().snmp, host, kMibAccessTimeoutMs, kMibAccessRetries);
  // Only the success of the request counts; the answer and its error status are ignored.
  return s && s.get(".1.3.6.1.2.1.1.2", ".0", [](const SnmpVarBind &, AsnInteger, AsnInteger) {});
}

// Whether the device is the model: its answer to the model-check row, so a foreign device's answers are not
// taken for installed options.
QV_EXPORT BOOL WINAPI MIB_IsModelOK(LPCSTR host) {
  if (!ready()) return FALSE;
  if (!host) return invalid();
  MibSession s(DeviceData().snmp, host, kMibQueryTimeoutMs, kMibQueryRetries);
  // This one-row group has no default row, so a different answer and a failed request both end in
  // null.
  const MibOptionGroup machine = {"OpMachine", 1, &kMibModelCheck.row};
  return s && query_group(s, machine) != nullptr;
}

QV_EXPORT BOOL WINAPI MIB_OptionRequest(LPCSTR host, int count, MibOptionItem *items) {
  if (!ready()) return FALSE;
  return MibOptionRequest(host, count, items);
}

QV_EXPORT BOOL WINAPI DDProc_GetPrinterInfo_MIB2(DWORD, DWORD, LPCSTR host, BOOL *modelOk, int optionCount,
                                                 MibOptionItem *options, int trayCount, TrayMediaRecord *trays) {
  // The access check has the shorter timeout and fewer retries, so a silent host is given up
  // before the slower queries. In that case modelOk and the arrays stay untouched.
  if (!MIB_IsAccessOK(host)) return FALSE;
  BOOL model = MIB_IsModelOK(host);
  if (modelOk) *modelOk = model;
  BOOL result = model && options ? MibOptionRequest(host, optionCount, options) : FALSE;
  for (int i = 0; trays && i < trayCount; ++i)
    std::memset(reinterpret_cast<BYTE *>(&trays[i]) + sizeof trays[i].tray, 0, sizeof trays[i] - sizeof trays[i].tray);
  return result;
}

QV_EXPORT BOOL WINAPI DDProc_GetPrinterInfo_MIB(LPCSTR host, BOOL *modelOk, int optionCount, MibOptionItem *options,
                                                int trayCount, TrayMediaRecord *trays) {
  return DDProc_GetPrinterInfo_MIB2(1023, 0, host, modelOk, optionCount, options, trayCount, trays);
}

QV_EXPORT BOOL WINAPI MIB_MrkSupRequest(LPCSTR host, int count, MarkerSupplyResult *results) {
  if (!ready()) return FALSE;
  if (!host || !results) return invalid();
  MibSession s(DeviceData().snmp, host, kMibQueryTimeoutMs, kMibQueryRetries);
  if (!s) return FALSE;
  for (int i = 0; i < count; ++i) {
    MarkerSupplyResult &r = results[i];
    r.kind = r.value = r.colour = 0;
    char name[sizeof r.name + 1] = {};
    std::memcpy(name, r.name, sizeof r.name);
    const MarkerSupplyItem *item = find_supply(name);
    // An unknown name ends the call: earlier records are filled, this one is zeroed and later ones
    // are untouched.
    if (!item) return FALSE;
    query_supply(s, *item, r);
  }
  return TRUE;
}

// These exports return pointers to constant tables, which the caller must not free. This list
// comes without a count, so a reader stops at the kSupplyEnd row.
QV_EXPORT const MarkerSupplyItem *WINAPI GET_MrkSupItemList() { return kMarkerSupplyItems; }
QV_EXPORT const MibModelCheckBlock *WINAPI MIB_ModelCheckInfo() { return &kMibModelCheck; }
QV_EXPORT const MibOptionDescriptor *WINAPI MIB_OptionReqInfo() { return &kMibOptions; }
QV_EXPORT const MarkerSupplyDescriptor *WINAPI MIB_MrkSupReqInfo() { return &kMarkerSupplies; }
QV_EXPORT const MibOverlayDescriptor *WINAPI MIB_OvlReqInfo() { return &kMibOverlays; }
QV_EXPORT const MibProfileDescriptor *WINAPI MIB_CMProfReqInfo() { return &kMibProfiles; }
