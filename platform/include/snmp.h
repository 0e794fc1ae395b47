// The SNMP manager API's data types: object identifiers, values, variable bindings and their lists, packed
// on 4-byte boundaries as the system declares them, so one caller can hand them to the system's manager
// libraries (MGMTAPI.DLL, SNMPAPI.DLL, bound at run time where present) or to its own client.
#pragma once

#include <cstddef>

#include "windows.h"

#define SNMP_FUNC_TYPE WINAPI

// Universal and application value tags.
#define ASN_INTEGER 0x02
#define ASN_BITS 0x03
#define ASN_OCTETSTRING 0x04
#define ASN_NULL 0x05
#define ASN_OBJECTIDENTIFIER 0x06
#define ASN_INTEGER32 ASN_INTEGER
#define ASN_SEQUENCE 0x30
#define ASN_SEQUENCEOF ASN_SEQUENCE
#define ASN_IPADDRESS 0x40
#define ASN_COUNTER32 0x41
#define ASN_GAUGE32 0x42
#define ASN_TIMETICKS 0x43
#define ASN_OPAQUE 0x44
#define ASN_COUNTER64 0x46
#define ASN_UINTEGER32 0x47
#define ASN_UNSIGNED32 ASN_UINTEGER32

// PDU types.
#define SNMP_PDU_GET 0xA0
#define SNMP_PDU_GETNEXT 0xA1
#define SNMP_PDU_RESPONSE 0xA2
#define SNMP_PDU_SET 0xA3

// Error status of an answer.
#define SNMP_ERRORSTATUS_NOERROR 0
#define SNMP_ERRORSTATUS_TOOBIG 1
#define SNMP_ERRORSTATUS_NOSUCHNAME 2
#define SNMP_ERRORSTATUS_BADVALUE 3
#define SNMP_ERRORSTATUS_READONLY 4
#define SNMP_ERRORSTATUS_GENERR 5

typedef INT SNMPAPI;
#define SNMPAPI_NOERROR TRUE
#define SNMPAPI_ERROR FALSE

typedef LONG AsnInteger32;
typedef AsnInteger32 AsnInteger;
typedef ULONG AsnUnsigned32;
typedef ULARGE_INTEGER AsnCounter64;
typedef AsnUnsigned32 AsnCounter32;
typedef AsnUnsigned32 AsnGauge32;
typedef AsnUnsigned32 AsnTimeticks;

#pragma pack(push, 4)

typedef struct {
  BYTE *stream;
  UINT length;
  BOOL dynamic;  // the stream was allocated for this value and is freed with it
} AsnOctetString;

typedef struct {
  UINT idLength;
  UINT *ids;
} AsnObjectIdentifier;

typedef AsnOctetString AsnBits;
typedef AsnOctetString AsnSequence;
typedef AsnOctetString AsnIPAddress;
typedef AsnOctetString AsnOpaque;
typedef AsnObjectIdentifier AsnObjectName;

typedef struct {
  BYTE asnType;
  union {
    AsnInteger32 number;
    AsnUnsigned32 unsigned32;
    AsnCounter64 counter64;
    AsnOctetString string;
    AsnBits bits;
    AsnObjectIdentifier object;
    AsnSequence sequence;
    AsnIPAddress address;
    AsnCounter32 counter;
    AsnGauge32 gauge;
    AsnTimeticks ticks;
    AsnOpaque arbitrary;
  } asnValue;
} AsnAny;

typedef AsnAny AsnObjectSyntax;

typedef struct {
  AsnObjectName name;
  AsnObjectSyntax value;
} SnmpVarBind;

typedef struct {
  SnmpVarBind *list;
  UINT len;
} SnmpVarBindList;

#pragma pack(pop)

typedef PVOID LPSNMP_MGR_SESSION;

// Both manager implementations must agree on these layouts.
static_assert(sizeof(AsnOctetString) == 16 && offsetof(AsnOctetString, length) == 8 &&
              offsetof(AsnOctetString, dynamic) == 12);
static_assert(sizeof(AsnObjectIdentifier) == 12 && offsetof(AsnObjectIdentifier, ids) == 4);
static_assert(sizeof(AsnAny) == 20 && offsetof(AsnAny, asnValue) == 4);
static_assert(sizeof(SnmpVarBind) == 32 && offsetof(SnmpVarBind, value) == 12);
static_assert(sizeof(SnmpVarBindList) == 12 && offsetof(SnmpVarBindList, len) == 8);
