// The SNMP manager table: nine entry points that point either at the system's manager libraries or at the
// library's own SNMPv1 client, and the few binding operations the device queries build on.
#pragma once

#include <snmp.h>

namespace ddproc {

using SnmpMemAllocFn = LPVOID(WINAPI *)(UINT);
using SnmpMemFreeFn = VOID(WINAPI *)(LPVOID);
using SnmpOidFreeFn = VOID(WINAPI *)(AsnObjectIdentifier *);
using SnmpVarBindFreeFn = VOID(WINAPI *)(SnmpVarBind *);
using SnmpVarBindListFreeFn = VOID(WINAPI *)(SnmpVarBindList *);
using SnmpOpenFn = LPSNMP_MGR_SESSION(WINAPI *)(LPSTR, LPSTR, INT, INT);
using SnmpCloseFn = BOOL(WINAPI *)(LPSNMP_MGR_SESSION);
using SnmpRequestFn = SNMPAPI(WINAPI *)(LPSNMP_MGR_SESSION, BYTE, SnmpVarBindList *, AsnInteger *, AsnInteger *);
using SnmpStrToOidFn = BOOL(WINAPI *)(LPSTR, AsnObjectIdentifier *);

struct SnmpManagerTable {
  SnmpMemAllocFn memAlloc = nullptr;
  SnmpMemFreeFn memFree = nullptr;
  SnmpOidFreeFn oidFree = nullptr;
  SnmpVarBindFreeFn varBindFree = nullptr;
  SnmpVarBindListFreeFn varBindListFree = nullptr;
  SnmpOpenFn open = nullptr;
  SnmpCloseFn close = nullptr;
  SnmpRequestFn request = nullptr;
  SnmpStrToOidFn strToOid = nullptr;
  HMODULE mgmtapi = nullptr;
  HMODULE snmpapi = nullptr;
  bool bound = false;
};

// The system libraries when both are there (every name must resolve, or nothing is bound), else the own client.
BOOL BindSnmpManager(SnmpManagerTable &table);
// Frees the system libraries and clears every entry and the bound flag.
void ReleaseSnmpManager(SnmpManagerTable &table);
BOOL IsSnmpManagerReady(const SnmpManagerTable &table);

// The binding's name from dotted text (no arcs when the text is not an identifier), its value NULL.
BOOL SnmpSetVarBindOid(const SnmpManagerTable &table, SnmpVarBind &binding, const char *text);
// The number of an integer-typed answer without error; otherwise -1 and valid 0.
void VarBindGetInteger(const SnmpVarBind &binding, AsnInteger errorStatus, AsnInteger errorIndex, int &valid,
                       LONG &value);
// A text-like answer as a NUL-terminated text (at most 255 bytes, cut to the destination), or null.
char *VarBindGetString(const SnmpVarBind &binding, AsnInteger errorIndex, char *destination, size_t size);

// The own SNMPv1 client, with the manager API's contracts.
LPSNMP_MGR_SESSION WINAPI SnmpLiteOpen(LPSTR host, LPSTR community, INT timeout, INT retries);
BOOL WINAPI SnmpLiteClose(LPSNMP_MGR_SESSION session);
SNMPAPI WINAPI SnmpLiteRequest(LPSNMP_MGR_SESSION session, BYTE pduType, SnmpVarBindList *list,
                               AsnInteger *errorStatus, AsnInteger *errorIndex);
BOOL WINAPI SnmpLiteStrToOid(LPSTR text, AsnObjectIdentifier *oid);
LPVOID WINAPI SnmpLiteMemAlloc(UINT bytes);
VOID WINAPI SnmpLiteMemFree(LPVOID p);
VOID WINAPI SnmpLiteOidFree(AsnObjectIdentifier *oid);
VOID WINAPI SnmpLiteVarBindFree(SnmpVarBind *binding);
VOID WINAPI SnmpLiteVarBindListFree(SnmpVarBindList *list);

// Result codes of the own client beside the system's error codes.
constexpr DWORD kSnmpLiteNoAnswer = 4102;
constexpr DWORD kSnmpLiteReceiveFailed = static_cast<DWORD>(-1);
constexpr int kSnmpLiteSends = 5;
constexpr int kSnmpLiteDiscards = 5;

}  // namespace ddproc
