// The print spooler (winspool): printers, printer data, drivers, ports and monitors, forms, jobs, print
// processors, and the service-control calls for the spooler service. State lives in the platform database,
// so every process on one platform root sees the same spooler.
#pragma once
#include "win/devmode.h"
#include "win/types.h"

#if __has_include("win/registry.h")
#include "win/registry.h"
#endif
#include "win/security.h"

// Declares the spooler's calls together with the records they exchange. Work on a printer starts
// with OpenPrinter, whose handle goes to the configuration, form, job and document calls and ends
// at ClosePrinter. Queries with a Level argument write untyped bytes: the level decides which
// record the caller must read, and the needed size is reported so that the call can be repeated
// with a larger buffer. Failure is reported in three ways: a false or null result with
// GetLastError, an error code from the printer-data calls, and an HRESULT from the driver-package
// calls. The service calls use a separate handle type.
typedef void *PSECURITY_DESCRIPTOR;

typedef struct _PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  // Rights are fixed when the handle is opened. A caller that will change the printer must ask for
  // PRINTER_ACCESS_ADMINISTER here, because a later SetPrinter can't add it.
  ACCESS_MASK DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;
typedef struct _PRINTER_DEFAULTSA {
  LPSTR pDatatype;
  LPDEVMODEA pDevMode;
  ACCESS_MASK DesiredAccess;
} PRINTER_DEFAULTSA, *PPRINTER_DEFAULTSA, *LPPRINTER_DEFAULTSA;

typedef struct _PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;
  LPWSTR pName;
  LPWSTR pComment;
} PRINTER_INFO_1W, *PPRINTER_INFO_1W;
// In a filled buffer the string, DEVMODE and descriptor pointers lead into that same buffer,
// behind the fixed records. Free the buffer as one block, not the members, and don't use a byte
// copy of it after the original is gone.
typedef struct _PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  // Both times are minutes after midnight GMT, so 90 means 01:30 GMT whatever the local time zone.
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;
typedef struct _PRINTER_INFO_4W {
  // Printer name first, then server name: the reverse of PRINTER_INFO_2W. The records of different
  // levels are not prefixes of one another and can't be cast across.
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
} PRINTER_INFO_4W, *PPRINTER_INFO_4W;
typedef struct _PRINTER_INFO_5W {
  LPWSTR pPrinterName;
  LPWSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5W, *PPRINTER_INFO_5W;
typedef struct _PRINTER_INFO_7W {
  LPWSTR pszObjectGUID;
  // Takes one of the DSPRINT_ actions when set. On a query it describes the publishing state,
  // where DSPRINT_PENDING may be added to the action.
  DWORD dwAction;
} PRINTER_INFO_7W, *PPRINTER_INFO_7W;
// Levels 8 and 9 share this layout, so the type can't tell them apart; the Level argument does.
// Level 8 holds the printer's default settings for all users and level 9 those of the current
// user.
typedef struct _PRINTER_INFO_8W {
  LPDEVMODEW pDevMode;
} PRINTER_INFO_8W, *PPRINTER_INFO_8W, PRINTER_INFO_9W, *PPRINTER_INFO_9W;

// The ANSI records have the same layout with 8-bit strings and DEVMODEA.
typedef struct _PRINTER_INFO_1A {
  DWORD Flags;
  LPSTR pDescription;
  LPSTR pName;
  LPSTR pComment;
} PRINTER_INFO_1A, *PPRINTER_INFO_1A;
typedef struct _PRINTER_INFO_2A {
  LPSTR pServerName;
  LPSTR pPrinterName;
  LPSTR pShareName;
  LPSTR pPortName;
  LPSTR pDriverName;
  LPSTR pComment;
  LPSTR pLocation;
  // DEVMODEA is smaller than DEVMODEW because its embedded names are 8-bit, so members after them
  // lie at other offsets. Convert the structure; a pointer cast misreads it.
  LPDEVMODEA pDevMode;
  LPSTR pSepFile;
  LPSTR pPrintProcessor;
  LPSTR pDatatype;
  LPSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2A, *PPRINTER_INFO_2A, *LPPRINTER_INFO_2A;
typedef struct _PRINTER_INFO_4A {
  LPSTR pPrinterName;
  LPSTR pServerName;
  DWORD Attributes;
} PRINTER_INFO_4A, *PPRINTER_INFO_4A;
typedef struct _PRINTER_INFO_5A {
  LPSTR pPrinterName;
  LPSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5A, *PPRINTER_INFO_5A;
// Thirteen 8-byte pointers put Attributes at 13 * 8 = 104, and eight DWORDs bring the total to 104
// + 32 = 136. A failure here means that a member or the pointer size has changed.
static_assert(sizeof(PRINTER_INFO_2W) == 136 && offsetof(PRINTER_INFO_2W, Attributes) == 104);

typedef struct _DRIVER_INFO_1W {
  LPWSTR pName;
} DRIVER_INFO_1W, *PDRIVER_INFO_1W;
// The levels grow by appending: level 3 begins with these six members and level 6 begins with all
// of level 3. Level 1 doesn't fit the pattern, as it starts with the name and not with cVersion.
typedef struct _DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W;
typedef struct _DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  // A list of strings in one block, each with its own terminator and one more at the end, as in
  // "a.dll\0b.dll\0\0". Leaving out the final terminator makes a reader run on into whatever
  // follows.
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *PDRIVER_INFO_3W;
typedef struct _DRIVER_INFO_6W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
  LPWSTR pszzPreviousNames;
  FILETIME ftDriverDate;
  DWORDLONG dwlDriverVersion;
  LPWSTR pszMfgName;
  LPWSTR pszOEMUrl;
  LPWSTR pszHardwareID;
  LPWSTR pszProvider;
} DRIVER_INFO_6W, *PDRIVER_INFO_6W;
typedef struct _DRIVER_INFO_1A {
  LPSTR pName;
} DRIVER_INFO_1A;
typedef struct _DRIVER_INFO_2A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
} DRIVER_INFO_2A;
typedef struct _DRIVER_INFO_3A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
  LPSTR pHelpFile;
  LPSTR pDependentFiles;
  LPSTR pMonitorName;
  LPSTR pDefaultDataType;
} DRIVER_INFO_3A, *PDRIVER_INFO_3A;
typedef struct _DRIVER_INFO_6A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
  LPSTR pHelpFile;
  LPSTR pDependentFiles;
  LPSTR pMonitorName;
  LPSTR pDefaultDataType;
  LPSTR pszzPreviousNames;
  FILETIME ftDriverDate;
  DWORDLONG dwlDriverVersion;
  LPSTR pszMfgName;
  LPSTR pszOEMUrl;
  LPSTR pszHardwareID;
  LPSTR pszProvider;
} DRIVER_INFO_6A, *PDRIVER_INFO_6A;

// An A4 sheet has a Size of 210000 by 297000. ImageableArea is a rectangle of edges measured from
// the sheet's top left corner, not an origin with a width and height.
typedef struct _FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;           // thousandths of a millimetre
  RECTL ImageableArea;  // thousandths of a millimetre
} FORM_INFO_1W, *PFORM_INFO_1W;
#define FORM_USER 0x00000000
#define FORM_BUILTIN 0x00000001
#define FORM_PRINTER 0x00000002

typedef struct _JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  // Text that takes precedence over the Status bits when it isn't null, so a display should look
  // here first.
  LPWSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
} JOB_INFO_1W, *PJOB_INFO_1W;
// Matches level 1 just up to pDocument, after which pNotifyName comes where level 1 has pDatatype.
// Reading one level as the other gives plausible but wrong strings.
typedef struct _JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  LPDEVMODEW pDevMode;
  LPWSTR pStatus;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
} JOB_INFO_2W, *PJOB_INFO_2W;

typedef struct _DOC_INFO_1W {
  LPWSTR pDocName;
  // Null sends the document to the printer's port; a name redirects the output to that file.
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W;
typedef struct _DOC_INFO_1A {
  LPSTR pDocName;
  LPSTR pOutputFile;
  LPSTR pDatatype;
} DOC_INFO_1A;

typedef struct _PORT_INFO_1W {
  LPWSTR pName;
} PORT_INFO_1W, *PPORT_INFO_1W;
typedef struct _PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;
  LPWSTR pDescription;
  // Bits from the PORT_TYPE_ group, so a port that both reads and writes reports 0x0003. Test with
  // a mask, not for equality.
  DWORD fPortType;
  DWORD Reserved;
} PORT_INFO_2W, *PPORT_INFO_2W;
typedef struct _PORT_INFO_1A {
  LPSTR pName;
} PORT_INFO_1A;
typedef struct _PORT_INFO_2A {
  LPSTR pPortName;
  LPSTR pMonitorName;
  LPSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
} PORT_INFO_2A;
#define PORT_TYPE_WRITE 0x0001
#define PORT_TYPE_READ 0x0002
#define PORT_TYPE_REDIRECTED 0x0004
#define PORT_TYPE_NET_ATTACHED 0x0008

typedef struct _MONITOR_INFO_1W {
  LPWSTR pName;
} MONITOR_INFO_1W;
typedef struct _MONITOR_INFO_2W {
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDLLName;
} MONITOR_INFO_2W, *PMONITOR_INFO_2W;
typedef struct _MONITOR_INFO_1A {
  LPSTR pName;
} MONITOR_INFO_1A;
typedef struct _MONITOR_INFO_2A {
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDLLName;
} MONITOR_INFO_2A;

typedef struct _PRINTPROCESSOR_INFO_1W {
  LPWSTR pName;
} PRINTPROCESSOR_INFO_1W;

// The standard TCP/IP port monitor's configuration record ("AddPort", "ConfigPort", "GetConfigInfo").
typedef struct _PORT_DATA_1 {
  // The record goes through XcvDataW as a flat block of bytes, which is why the texts are inline
  // arrays and not pointers. The lengths count 16-bit characters including the terminator, leaving
  // 63 for the port name.
  WCHAR sztPortName[64];
  DWORD dwVersion;
  DWORD dwProtocol;
  // The size of the whole record, 964, which lets the receiver confirm the layout it was given.
  DWORD cbSize;
  DWORD dwReserved;
  WCHAR sztHostAddress[49];
  WCHAR sztSNMPCommunity[33];
  DWORD dwDoubleSpool;
  WCHAR sztQueue[33];
  WCHAR sztIPAddress[16];
  BYTE Reserved[540];
  DWORD dwPortNumber;
  DWORD dwSNMPEnabled;
  DWORD dwSNMPDevIndex;
} PORT_DATA_1, *PPORT_DATA_1;
// The name takes 64 * 2 = 128 bytes and four DWORDs bring the host address to 144.
static_assert(sizeof(PORT_DATA_1) == 964 && offsetof(PORT_DATA_1, sztHostAddress) == 144);
// The host address ends at 242, the community at 308, dwDoubleSpool at 312 and the queue at 378.
// The IP address and reserved bytes then reach 950, and two bytes of padding align dwPortNumber at
// 952.
static_assert(offsetof(PORT_DATA_1, sztIPAddress) == 378 && offsetof(PORT_DATA_1, dwPortNumber) == 952);
// Input for the "DeletePort" command. The reserved block ends at 128 + 98 = 226, so the compiler
// adds two bytes before dwVersion.
typedef struct _DELETE_PORT_DATA_1 {
  WCHAR psztPortName[64];
  BYTE Reserved[98];
  DWORD dwVersion;
  DWORD dwReserved;
} DELETE_PORT_DATA_1, *PDELETE_PORT_DATA_1;
typedef struct _CONFIG_INFO_DATA_1 {
  BYTE Reserved[128];
  DWORD dwVersion;
} CONFIG_INFO_DATA_1, *PCONFIG_INFO_DATA_1;
// Values for dwProtocol in PORT_DATA_1. The queue name matters for LPR, while a raw connection
// uses the port number.
#define PROTOCOL_RAWTCP_TYPE 1
#define PROTOCOL_LPR_TYPE 2

// Access rights.
#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000L
#endif
// Server and printer rights share one mask but apply to different objects: the SERVER_ bits suit a
// handle opened on the print server, the PRINTER_ bits one opened on a printer.
#define SERVER_ACCESS_ADMINISTER 0x00000001
#define SERVER_ACCESS_ENUMERATE 0x00000002
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define JOB_ACCESS_ADMINISTER 0x00000010
#define JOB_ACCESS_READ 0x00000020
// Works out to 0x000F0000 | 0x4 | 0x8 = 0x000F000C. The job and server bits are not part of it.
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)
#define SERVER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE)
#define PRINTER_READ (READ_CONTROL | PRINTER_ACCESS_USE)

// EnumPrinters flags.
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
// Identical to PRINTER_ENUM_CONNECTIONS, so the two can't be told apart in a Flags value. Flags
// combine: local printers plus connections is 0x2 | 0x4 = 0x6.
#define PRINTER_ENUM_FAVORITE 0x00000004
#define PRINTER_ENUM_NAME 0x00000008
#define PRINTER_ENUM_REMOTE 0x00000010
#define PRINTER_ENUM_SHARED 0x00000020
#define PRINTER_ENUM_NETWORK 0x00000040
#define PRINTER_ENUM_ICON8 0x00800000

// Printer attributes and status.
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_DEVQ 0x00000080
#define PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS 0x00000100
#define PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST 0x00000200
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800
#define PRINTER_ATTRIBUTE_RAW_ONLY 0x00001000
#define PRINTER_ATTRIBUTE_PUBLISHED 0x00002000
#define PRINTER_STATUS_PAUSED 0x00000001
#define PRINTER_STATUS_ERROR 0x00000002
#define PRINTER_STATUS_PENDING_DELETION 0x00000004
#define PRINTER_STATUS_OFFLINE 0x00000080
// These are command numbers, not bits, unlike the status values above: 3 means purge, not pause
// plus resume. The JOB_CONTROL_ values work the same way.
#define PRINTER_CONTROL_PAUSE 1
#define PRINTER_CONTROL_RESUME 2
#define PRINTER_CONTROL_PURGE 3
// With this command the pPrinter argument of SetPrinter carries the PRINTER_STATUS_ value itself,
// cast to a pointer, and must not be dereferenced.
#define PRINTER_CONTROL_SET_STATUS 4
#define DSPRINT_PUBLISH 0x00000001
#define DSPRINT_UPDATE 0x00000002
#define DSPRINT_UNPUBLISH 0x00000004
#define DSPRINT_REPUBLISH 0x00000008
#define DSPRINT_PENDING 0x80000000

// Jobs.
#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5
// Job states are bits and several can be set together, such as 0x8 | 0x10 = 0x18 for a job that
// prints while still being spooled.
#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010
#define JOB_STATUS_OFFLINE 0x00000020
#define JOB_STATUS_PRINTED 0x00000080
#define JOB_STATUS_DELETED 0x00000100
#define JOB_STATUS_COMPLETE 0x00001000

// Drivers.
#define APD_STRICT_UPGRADE 0x00000001
#define APD_STRICT_DOWNGRADE 0x00000002
#define APD_COPY_ALL_FILES 0x00000004
#define APD_COPY_NEW_FILES 0x00000008
#define APD_COPY_FROM_DIRECTORY 0x00000010
#define DPD_DELETE_UNUSED_FILES 0x00000001
// Needed for dwVersionFlag to take effect in DeletePrinterDriverEx; without it the version
// argument isn't consulted.
#define DPD_DELETE_SPECIFIC_VERSION 0x00000002
#define DPD_DELETE_ALL_FILES 0x00000004

// Printer data types (the registry's).
#ifndef REG_NONE
#define REG_NONE 0
// The guard tests REG_NONE alone and lets it stand for the whole group. A header that defines just
// some of these names would leave the rest undefined or defined twice.
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#endif

// A null name opens the local print server instead of a printer, which is the handle that form and
// server-wide queries can use. A name such as ",XcvMonitor Standard TCP/IP Port" opens a port
// monitor for XcvDataW.
QVAPI BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
QVAPI BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault);
QVAPI BOOL WINAPI ClosePrinter(HANDLE hPrinter);
// The result is an open printer handle, null on failure, that the caller must close with
// ClosePrinter even if it was needed just to create the printer.
QVAPI HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
QVAPI HANDLE WINAPI AddPrinterA(LPSTR pName, DWORD Level, LPBYTE pPrinter);
// Takes an open handle and doesn't close it, so ClosePrinter must still follow. A printer with
// jobs left is marked for deletion until they are gone.
QVAPI BOOL WINAPI DeletePrinter(HANDLE hPrinter);
QVAPI BOOL WINAPI DeletePrinterConnectionW(LPWSTR pName);
QVAPI BOOL WINAPI DeletePrinterConnectionA(LPSTR pName);
// Call first with a null buffer and cbBuf 0, expect failure with ERROR_INSUFFICIENT_BUFFER, then
// allocate the reported bytes and call again. The size covers the strings as well as the record,
// so sizeof(PRINTER_INFO_2W) isn't enough. The data can grow between the calls, so be ready to
// repeat.
QVAPI BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
QVAPI BOOL WINAPI GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Command 0 stores the record given by Level. For pause, resume or purge, Level is 0 and pPrinter
// is null. A level 2 update replaces the whole record, so read the current one, change it and
// write it back.
QVAPI BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
QVAPI BOOL WINAPI SetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// pcReturned counts records and pcbNeeded counts bytes. The records form an array at the start of
// the buffer, with their strings behind, so step by record size and stop at pcReturned.
QVAPI BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                LPDWORD pcbNeeded, LPDWORD pcReturned);
QVAPI BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                LPDWORD pcbNeeded, LPDWORD pcReturned);
// The count is in characters including the terminator and works both ways: capacity going in,
// needed or written length coming out.
QVAPI BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
QVAPI BOOL WINAPI GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer);
QVAPI BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter);
QVAPI BOOL WINAPI SetDefaultPrinterA(LPCSTR pszPrinter);

// The return value is the error code, so 0 is success and the usual BOOL test is inverted.
// ERROR_MORE_DATA reports a buffer that is too small.
QVAPI DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                   LPDWORD pcbNeeded);
QVAPI DWORD WINAPI GetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                   LPDWORD pcbNeeded);
QVAPI DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
QVAPI DWORD WINAPI SetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
// Takes the key by name, whereas GetPrinterDataW reads under "PrinterDriverData". Passing that
// name here reaches the same values.
QVAPI DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                     LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
QVAPI DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                                     LPBYTE pData, DWORD cbData);
QVAPI DWORD WINAPI SetPrinterDataExA(HANDLE hPrinter, LPCSTR pKeyName, LPCSTR pValueName, DWORD Type,
                                     LPBYTE pData, DWORD cbData);
QVAPI DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);
QVAPI DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName);
// Count dwIndex up from 0 until ERROR_NO_MORE_ITEMS. Both sizes are in bytes, even for the wide
// name. Deleting a value during the walk moves the later ones down and skips one, so collect names
// first and delete afterwards.
QVAPI DWORD WINAPI EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                    LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData,
                                    LPDWORD pcbData);

// Registers files but doesn't bring them in: they must already be in the directory given by
// GetPrinterDriverDirectoryW. The Ex form's copy flags control how they are then taken over.
QVAPI BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo);
QVAPI BOOL WINAPI AddPrinterDriverA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo);
QVAPI BOOL WINAPI AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags);
QVAPI BOOL WINAPI AddPrinterDriverExA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags);
QVAPI BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                    DWORD cbBuf, LPDWORD pcbNeeded);
QVAPI BOOL WINAPI EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                      DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
QVAPI BOOL WINAPI EnumPrinterDriversA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                      DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
QVAPI BOOL WINAPI DeletePrinterDriverExW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName,
                                         DWORD dwDeleteFlag, DWORD dwVersionFlag);
QVAPI BOOL WINAPI DeletePrinterDriverExA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName, DWORD dwDeleteFlag,
                                         DWORD dwVersionFlag);
// The result is a plain string in the buffer, not a record with a pointer, although the argument
// is typed LPBYTE. cbBuf counts bytes, twice the number of characters.
QVAPI BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                             LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded);
QVAPI BOOL WINAPI GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level,
                                             LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded);
// As with drivers, the library must first be copied to the directory from
// GetPrintProcessorDirectoryW; pPathName is the file name within it.
QVAPI BOOL WINAPI AddPrintProcessorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pPathName,
                                     LPWSTR pPrintProcessorName);
QVAPI BOOL WINAPI AddPrintProcessorA(LPSTR pName, LPSTR pEnvironment, LPSTR pPathName, LPSTR pPrintProcessorName);
QVAPI BOOL WINAPI DeletePrintProcessorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pPrintProcessorName);
QVAPI BOOL WINAPI GetPrintProcessorDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                              LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded);
QVAPI BOOL WINAPI GetPrintProcessorDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level,
                                              LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded);
QVAPI BOOL WINAPI EnumPrintProcessorsW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo,
                                       DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);

QVAPI BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                             LPDWORD pcReturned);
QVAPI BOOL WINAPI EnumPortsA(LPSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                             LPDWORD pcReturned);
QVAPI BOOL WINAPI AddPortW(LPWSTR pName, HWND hWnd, LPWSTR pMonitorName);
QVAPI BOOL WINAPI AddPortA(LPSTR pName, HWND hWnd, LPSTR pMonitorName);
QVAPI BOOL WINAPI DeletePortW(LPWSTR pName, HWND hWnd, LPWSTR pPortName);
QVAPI BOOL WINAPI DeletePortA(LPSTR pName, HWND hWnd, LPSTR pPortName);
QVAPI BOOL WINAPI EnumMonitorsW(LPWSTR pName, DWORD Level, LPBYTE pMonitor, DWORD cbBuf, LPDWORD pcbNeeded,
                                LPDWORD pcReturned);
QVAPI BOOL WINAPI EnumMonitorsA(LPSTR pName, DWORD Level, LPBYTE pMonitor, DWORD cbBuf, LPDWORD pcbNeeded,
                                LPDWORD pcReturned);
// Add the monitor before its ports. Removal runs the other way, since a monitor can't be deleted
// while a printer uses one of its ports.
QVAPI BOOL WINAPI AddMonitorW(LPWSTR pName, DWORD Level, LPBYTE pMonitors);
QVAPI BOOL WINAPI AddMonitorA(LPSTR pName, DWORD Level, LPBYTE pMonitors);
QVAPI BOOL WINAPI DeleteMonitorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName);
QVAPI BOOL WINAPI DeleteMonitorA(LPSTR pName, LPSTR pEnvironment, LPSTR pMonitorName);
// Success has two layers: the return value says whether the request reached the monitor, and
// pdwStatus holds the monitor's own error code. Check both, or a refused "AddPort" passes for
// success.
QVAPI BOOL WINAPI XcvDataW(HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                           PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus);

QVAPI BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                             LPDWORD pcReturned);
QVAPI BOOL WINAPI GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                           LPDWORD pcbNeeded);
QVAPI BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
QVAPI BOOL WINAPI DeleteFormW(HANDLE hPrinter, LPWSTR pFormName);

// Returns the job number, with 0 for failure. The order is StartDocPrinter, StartPagePrinter,
// WritePrinter as often as needed, EndPagePrinter and EndDocPrinter, all on one handle, because
// the handle carries the open document.
QVAPI DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
QVAPI DWORD WINAPI StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
QVAPI BOOL WINAPI StartPagePrinter(HANDLE hPrinter);
// pcWritten may be less than cbBuf, so go on from the unwritten part. Data is passed in the
// datatype named at StartDocPrinter.
QVAPI BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
QVAPI BOOL WINAPI EndPagePrinter(HANDLE hPrinter);
QVAPI BOOL WINAPI EndDocPrinter(HANDLE hPrinter);
QVAPI BOOL WINAPI AbortPrinter(HANDLE hPrinter);
QVAPI BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);
// To run just a JOB_CONTROL_ command, pass Level 0 and a null pJob; with another level the
// record's settings are applied as well.
QVAPI BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
// FirstJob is a zero-based place in the queue, not a job number, and NoJobs is the largest number
// of jobs to return.
QVAPI BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                            LPDWORD pcbNeeded, LPDWORD pcReturned);

// With fMode 0 it returns the bytes needed for the output. Allocate that amount, not
// sizeof(DEVMODEW), because the driver's private data follows the public part. A negative result
// is an error, and with a dialog IDOK and IDCANCEL are separate outcomes.
QVAPI LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                      PDEVMODEW pDevModeInput, DWORD fMode);
QVAPI LONG WINAPI DocumentPropertiesA(HWND hWnd, HANDLE hPrinter, LPSTR pDeviceName, PDEVMODEA pDevModeOutput,
                                      PDEVMODEA pDevModeInput, DWORD fMode);
// The printer's sheets through its UI driver and the common property-sheet UI.
QVAPI LONG WINAPI AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                              PDEVMODEW pDevModeOutput, PDEVMODEW pDevModeInput);
QVAPI BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter);

// Device capabilities, answered by the printer's UI driver.
#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
// Names come back as fixed cells of 64 characters, so three papers need 192. A name that fills its
// cell has no terminator, and the DC_BINNAMES cells are 24 characters.
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20
#define DC_DATATYPE_PRODUCED 21
#define DC_COLLATE 22
#define DC_MANUFACTURER 23
#define DC_MODEL 24
#define DC_PERSONALITY 25
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_PRINTERMEM 28
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32
#define DC_NUP 33
#define DC_MEDIATYPENAMES 34
#define DC_MEDIATYPES 35
// A null pOutput returns the number of entries, and -1 means failure or an unsupported query. The
// LPWSTR type is nominal: DC_PAPERS writes WORDs and DC_PAPERSIZE writes POINTs, so size the
// buffer by capability.
QVAPI int WINAPI DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                                     const DEVMODEW *pDevMode);
QVAPI int WINAPI DeviceCapabilitiesA(LPCSTR pDevice, LPCSTR pPort, WORD fwCapability, LPSTR pOutput,
                                     const DEVMODEA *pDevMode);

// Service control, for the spooler service.
DECLARE_HANDLE(SC_HANDLE);
typedef struct _SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  // Holds SERVICE_STOPPED, SERVICE_RUNNING or one of the pending states between them. During a
  // pending state dwCheckPoint should rise, and dwWaitHint estimates the time left in
  // milliseconds.
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
} SERVICE_STATUS, *LPSERVICE_STATUS;
#define SC_MANAGER_CONNECT 0x0001
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004
#define SC_MANAGER_ALL_ACCESS 0xF003F
#define SERVICE_QUERY_STATUS 0x0004
#define SERVICE_START 0x0010
#define SERVICE_STOP 0x0020
#define SERVICE_ALL_ACCESS 0xF01FF
// Three sets of similar names must be kept apart: SERVICE_STOP (0x20) is a right to request,
// SERVICE_CONTROL_STOP (1) is a command to send, and SERVICE_STOPPED (1) is a state to read.
#define SERVICE_CONTROL_STOP 0x00000001
#define SERVICE_CONTROL_INTERROGATE 0x00000004
#define SERVICE_STOPPED 0x00000001
#define SERVICE_START_PENDING 0x00000002
#define SERVICE_STOP_PENDING 0x00000003
#define SERVICE_RUNNING 0x00000004
#define SERVICE_WIN32_OWN_PROCESS 0x00000010
#define SERVICE_ACCEPT_STOP 0x00000001
#ifndef ERROR_PRINT_CANCELLED
#define ERROR_PRINT_CANCELLED 63L
#endif
#ifndef RPC_X_NULL_REF_POINTER
#define RPC_X_NULL_REF_POINTER 1780L
#endif
#ifndef ERROR_UNKNOWN_PRINTPROCESSOR
#define ERROR_UNKNOWN_PRINTPROCESSOR 1798L
#endif
#ifndef RPC_S_SERVER_UNAVAILABLE
#define RPC_S_SERVER_UNAVAILABLE 1722L
#endif
#ifndef ERROR_SERVICE_CANNOT_ACCEPT_CTRL
#define ERROR_SERVICE_CANNOT_ACCEPT_CTRL 1061L
#endif
// Open the manager first, then the service through it. Both handles need their own
// CloseServiceHandle, and closing the manager leaves the service handle usable.
QVAPI SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD dwDesiredAccess);
QVAPI SC_HANDLE WINAPI OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess);
QVAPI SC_HANDLE WINAPI OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess);
QVAPI SC_HANDLE WINAPI OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess);
// Success means that starting has begun, not that the service is running. Poll QueryServiceStatus
// until SERVICE_RUNNING, with a time limit, before using the spooler. A stop request needs the
// same wait for SERVICE_STOPPED.
QVAPI BOOL WINAPI StartServiceW(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCWSTR *lpServiceArgVectors);
QVAPI BOOL WINAPI StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR *lpServiceArgVectors);
QVAPI BOOL WINAPI ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus);
QVAPI BOOL WINAPI QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus);
QVAPI BOOL WINAPI CloseServiceHandle(SC_HANDLE hSCObject);

// The driver store: a package is an INF with the files it names, uploaded into the store's FileRepository;
// drivers are installed from a package by model name.
#define UPDP_SILENT_UPLOAD 0x00000001
#define UPDP_UPLOAD_ALWAYS 0x00000002
#define UPDP_CHECK_DRIVERSTORE 0x00000004
#define IPDFP_COPY_ALL_FILES 0x00000001
#ifndef ERROR_PRINTER_DRIVER_PACKAGE_IN_USE
#define ERROR_PRINTER_DRIVER_PACKAGE_IN_USE 3015L
#endif
// pszDestInfPath receives the INF's path inside the store, with pcchDestInfPath counting
// characters in both directions. Keep that path, as the install and delete calls below take it,
// not the source path.
QVAPI HRESULT WINAPI UploadPrinterDriverPackageW(LPCWSTR pszServer, LPCWSTR pszInfPath, LPCWSTR pszEnvironment,
                                                 DWORD dwFlags, HWND hwnd, LPWSTR pszDestInfPath,
                                                 PULONG pcchDestInfPath);
QVAPI HRESULT WINAPI UploadPrinterDriverPackageA(LPCSTR pszServer, LPCSTR pszInfPath, LPCSTR pszEnvironment,
                                                 DWORD dwFlags, HWND hwnd, LPSTR pszDestInfPath,
                                                 PULONG pcchDestInfPath);
// Runs after the upload. pszDriverName must match a model name in the INF, and pszEnvironment must
// be the one the package was uploaded for.
QVAPI HRESULT WINAPI InstallPrinterDriverFromPackageW(LPCWSTR pszServer, LPCWSTR pszInfPath, LPCWSTR pszDriverName,
                                                      LPCWSTR pszEnvironment, DWORD dwFlags);
QVAPI HRESULT WINAPI InstallPrinterDriverFromPackageA(LPCSTR pszServer, LPCSTR pszInfPath, LPCSTR pszDriverName,
                                                      LPCSTR pszEnvironment, DWORD dwFlags);
// Delete drivers installed from the package first. A package in use is refused with error 3015
// (0xBC7), which in HRESULT form is 0x80070BC7.
QVAPI HRESULT WINAPI DeletePrinterDriverPackageW(LPCWSTR pszServer, LPCWSTR pszInfPath, LPCWSTR pszEnvironment);
QVAPI HRESULT WINAPI DeletePrinterDriverPackageA(LPCSTR pszServer, LPCSTR pszInfPath, LPCSTR pszEnvironment);

// spoolss.dll: a driver in the spooler steps out of the client's identity and back into it.
QVAPI HANDLE WINAPI RevertToPrinterSelf(void);
QVAPI BOOL WINAPI ImpersonatePrinterClient(HANDLE hToken);
