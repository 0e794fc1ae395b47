// A stand-in for the system's SNMP manager libraries, built under both names (MGMTAPI.DLL and SNMPAPI.DLL),
// each exporting every name; FAKE_NO_STR_TO_OID leaves one name out. Open always fails, so a query that
// reaches it is visible as a failure with the fixture's own error code.
#include <snmp.h>

constexpr DWORD kFakeManagerError = 0x5EED;

QV_EXPORT LPVOID WINAPI SnmpUtilMemAlloc(UINT n) { return LocalAlloc(LPTR, n); }
QV_EXPORT VOID WINAPI SnmpUtilMemFree(LPVOID p) { LocalFree(p); }
QV_EXPORT VOID WINAPI SnmpUtilOidFree(AsnObjectIdentifier *) {}
QV_EXPORT VOID WINAPI SnmpUtilVarBindFree(SnmpVarBind *) {}
QV_EXPORT VOID WINAPI SnmpUtilVarBindListFree(SnmpVarBindList *) {}
QV_EXPORT LPSNMP_MGR_SESSION WINAPI SnmpMgrOpen(LPSTR, LPSTR, INT, INT) {
  SetLastError(kFakeManagerError);
  return nullptr;
}
QV_EXPORT BOOL WINAPI SnmpMgrClose(LPSNMP_MGR_SESSION) { return TRUE; }
QV_EXPORT SNMPAPI WINAPI SnmpMgrRequest(LPSNMP_MGR_SESSION, BYTE, SnmpVarBindList *, AsnInteger *, AsnInteger *) {
  return SNMPAPI_ERROR;
}
#ifndef FAKE_NO_STR_TO_OID
QV_EXPORT BOOL WINAPI SnmpMgrStrToOid(LPSTR, AsnObjectIdentifier *) { return FALSE; }
#endif
