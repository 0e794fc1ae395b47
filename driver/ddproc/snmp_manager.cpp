// Binding of the SNMP manager table and the binding helpers the device queries use.
#include "snmp_manager.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ddproc {

namespace {

// Fills a table of SNMP entry points and offers helpers that build a query binding and read its
// answer through that table. BindSnmpManager loads the two system libraries on NT systems and
// takes their functions; if either library is absent it points every entry at the own client. The
// binding must succeed before SnmpSetVarBindOid is used, because that calls through the table
// unchecked. ReleaseSnmpManager drops the libraries and returns the table to its unbound state.
HMODULE load_system_library(const char16_t *file) {
  WCHAR folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (!n || n >= MAX_PATH) return nullptr;
  std::u16string path = std::u16string(reinterpret_cast<const char16_t *>(folder), n) + u"\\" + file;
  return LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
}

// Writes the looked-up address even when it is null, so a failed binding leaves partial entries
// that the caller has to clear.
template <typename Fn>
bool fetch(HMODULE lib, const char *name, Fn &entry) {
  entry = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(lib, name)));
  return entry != nullptr;
}

void bind_own_client(SnmpManagerTable &t) {
  t.memAlloc = SnmpLiteMemAlloc;
  t.memFree = SnmpLiteMemFree;
  t.oidFree = SnmpLiteOidFree;
  t.varBindFree = SnmpLiteVarBindFree;
  t.varBindListFree = SnmpLiteVarBindListFree;
  t.open = SnmpLiteOpen;
  t.close = SnmpLiteClose;
  t.request = SnmpLiteRequest;
  t.strToOid = SnmpLiteStrToOid;
}

// Reports the major version through the argument even when the result is false for a platform
// other than NT.
bool system_is_nt(DWORD &major) {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return false;
  major = info.dwMajorVersion;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

// A bound table returns at once, so repeated calls do not load the libraries again.
BOOL BindSnmpManager(SnmpManagerTable &t) {
  if (t.bound) return TRUE;
  DWORD major = 0;
  if (system_is_nt(major)) {
    t.mgmtapi = load_system_library(u"MGMTAPI.DLL");
    t.snmpapi = load_system_library(u"SNMPAPI.DLL");
  }
  if (!t.mgmtapi || !t.snmpapi) {
    // Frees whichever library did load and clears the table. It has to run before bind_own_client,
    // or it would wipe the new entries.
    ReleaseSnmpManager(t);
    bind_own_client(t);
    t.bound = true;
    return TRUE;
  }
  bool found = fetch(t.snmpapi, "SnmpUtilMemAlloc", t.memAlloc) && fetch(t.snmpapi, "SnmpUtilMemFree", t.memFree) &&
               fetch(t.snmpapi, "SnmpUtilOidFree", t.oidFree) &&
               fetch(t.snmpapi, "SnmpUtilVarBindFree", t.varBindFree) &&
               fetch(t.snmpapi, "SnmpUtilVarBindListFree", t.varBindListFree) &&
               fetch(t.mgmtapi, "SnmpMgrOpen", t.open) && fetch(t.mgmtapi, "SnmpMgrClose", t.close) &&
               fetch(t.mgmtapi, "SnmpMgrRequest", t.request);
  // Systems before major version 5 lack a usable text-to-identifier call.
  if (found && major < 5) t.strToOid = SnmpLiteStrToOid;
  else if (found) found = fetch(t.mgmtapi, "SnmpMgrStrToOid", t.strToOid);
  // With both libraries present but a name missing, the binding fails outright and does not turn
  // to the own client.
  if (!found) {
    ReleaseSnmpManager(t);
    return FALSE;
  }
  t.bound = true;
  return TRUE;
}

// Sessions and memory obtained through the table must be released before this, since the functions
// that free them may be unloaded here.
void ReleaseSnmpManager(SnmpManagerTable &t) {
  if (t.mgmtapi) FreeLibrary(t.mgmtapi);
  if (t.snmpapi) FreeLibrary(t.snmpapi);
  t = SnmpManagerTable{};
}

BOOL IsSnmpManagerReady(const SnmpManagerTable &t) {
  return t.memAlloc && t.memFree && t.oidFree && t.varBindFree && t.varBindListFree && t.open && t.close &&
         t.request && t.strToOid;
}

// Overwrites name and value without freeing them, so the binding must not own memory on entry.
BOOL SnmpSetVarBindOid(const SnmpManagerTable &t, SnmpVarBind &binding, const char *text) {
  binding.name = AsnObjectIdentifier{};
  binding.value = AsnAny{};
  binding.value.asnType = ASN_NULL;
  if (!text) return FALSE;
  std::string copy(text);  // the manager API takes a writable text
  AsnObjectIdentifier parsed{};
  if (!t.strToOid(copy.data(), &parsed)) return FALSE;
  BOOL ok = FALSE;
  if (parsed.idLength && parsed.ids) {
    // The arcs are copied into memory from the table's allocator, which the binding then owns,
    // while the parsed identifier goes back through oidFree.
    auto *ids = static_cast<UINT *>(t.memAlloc(parsed.idLength * sizeof(UINT)));
    if (ids) {
      std::memcpy(ids, parsed.ids, parsed.idLength * sizeof(UINT));
      binding.name = {parsed.idLength, ids};
      ok = TRUE;
    }
  }
  t.oidFree(&parsed);
  return ok;
}

// Callers should test valid and not compare value with -1, because an agent can report -1 itself.
void VarBindGetInteger(const SnmpVarBind &binding, AsnInteger errorStatus, AsnInteger errorIndex, int &valid,
                       LONG &value) {
  valid = 0;
  value = -1;
  if (errorStatus || errorIndex) return;
  switch (binding.value.asnType) {
    case ASN_INTEGER:
    case ASN_COUNTER32:
    case ASN_GAUGE32:
    case ASN_TIMETICKS:
    case ASN_UINTEGER32:
      value = binding.value.asnValue.number;
      valid = 1;
      break;
    default: break;
  }
}

char *VarBindGetString(const SnmpVarBind &binding, AsnInteger errorIndex, char *destination, size_t size) {
  if (errorIndex || !destination || !size) return nullptr;
  switch (binding.value.asnType) {
    case ASN_BITS:
    case ASN_OCTETSTRING:
    case ASN_SEQUENCE:
    case ASN_IPADDRESS:
    case ASN_OPAQUE: break;
    default: return nullptr;
  }
  const AsnOctetString &s = binding.value.asnValue.string;
  // A 300-byte answer for a 64-byte destination is cut to 63 bytes plus the terminator. The
  // earlier check for size 0 keeps size - 1 from wrapping.
  size_t n = s.stream ? std::min<size_t>({s.length, 255, size - 1}) : 0;
  if (n) std::memcpy(destination, s.stream, n);
  destination[n] = '\0';
  return destination;
}

}  // namespace ddproc
