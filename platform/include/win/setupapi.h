// The Setup API's INF calls (setupapi.dll). An HINF is an opened INF with the INFs appended to it; an
// INFCONTEXT names one line of it.
#pragma once
#include "win/errors.h"
#include "win/types.h"

typedef PVOID HINF;

typedef struct _INFCONTEXT {
  PVOID Inf;
  PVOID CurrentInf;
  UINT Section;
  UINT Line;
} INFCONTEXT, *PINFCONTEXT;
static_assert(sizeof(INFCONTEXT) == 24, "INFCONTEXT layout");

#define INF_STYLE_NONE 0x00000000
#define INF_STYLE_OLDNT 0x00000001
#define INF_STYLE_WIN4 0x00000002
#define INF_STYLE_CACHE_ENABLE 0x00000010
#define INF_STYLE_CACHE_DISABLE 0x00000020
#define INF_STYLE_CACHE_IGNORE 0x00000040

#define ERROR_EXPECTED_SECTION_NAME 0xE0000000L
#define ERROR_BAD_SECTION_NAME_LINE 0xE0000001L
#define ERROR_SECTION_NAME_TOO_LONG 0xE0000002L
#define ERROR_GENERAL_SYNTAX 0xE0000003L
#define ERROR_WRONG_INF_STYLE 0xE0000100L
#define ERROR_SECTION_NOT_FOUND 0xE0000101L
#define ERROR_LINE_NOT_FOUND 0xE0000102L
#define ERROR_CLASS_MISMATCH 0xE0000201L

QVAPI HINF WINAPI SetupOpenInfFileW(PCWSTR FileName, PCWSTR InfClass, DWORD InfStyle, PUINT ErrorLine);
QVAPI HINF WINAPI SetupOpenInfFileA(PCSTR FileName, PCSTR InfClass, DWORD InfStyle, PUINT ErrorLine);
QVAPI BOOL WINAPI SetupOpenAppendInfFileW(PCWSTR FileName, HINF InfHandle, PUINT ErrorLine);
QVAPI BOOL WINAPI SetupOpenAppendInfFileA(PCSTR FileName, HINF InfHandle, PUINT ErrorLine);
QVAPI VOID WINAPI SetupCloseInfFile(HINF InfHandle);

QVAPI BOOL WINAPI SetupFindFirstLineW(HINF InfHandle, PCWSTR Section, PCWSTR Key, PINFCONTEXT Context);
QVAPI BOOL WINAPI SetupFindFirstLineA(HINF InfHandle, PCSTR Section, PCSTR Key, PINFCONTEXT Context);
QVAPI BOOL WINAPI SetupFindNextLine(const INFCONTEXT *ContextIn, PINFCONTEXT ContextOut);
QVAPI BOOL WINAPI SetupFindNextMatchLineW(const INFCONTEXT *ContextIn, PCWSTR Key, PINFCONTEXT ContextOut);
QVAPI BOOL WINAPI SetupFindNextMatchLineA(const INFCONTEXT *ContextIn, PCSTR Key, PINFCONTEXT ContextOut);
QVAPI BOOL WINAPI SetupGetLineByIndexW(HINF InfHandle, PCWSTR Section, DWORD Index, PINFCONTEXT Context);
QVAPI BOOL WINAPI SetupGetLineByIndexA(HINF InfHandle, PCSTR Section, DWORD Index, PINFCONTEXT Context);
QVAPI LONG WINAPI SetupGetLineCountW(HINF InfHandle, PCWSTR Section);
QVAPI LONG WINAPI SetupGetLineCountA(HINF InfHandle, PCSTR Section);
QVAPI DWORD WINAPI SetupGetFieldCount(const INFCONTEXT *Context);
QVAPI BOOL WINAPI SetupGetStringFieldW(const INFCONTEXT *Context, DWORD FieldIndex, PWSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize);
QVAPI BOOL WINAPI SetupGetStringFieldA(const INFCONTEXT *Context, DWORD FieldIndex, PSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize);
QVAPI BOOL WINAPI SetupGetIntField(const INFCONTEXT *Context, DWORD FieldIndex, PINT IntegerValue);
// The INF files of a folder (C:\Windows\Inf when NULL) whose style is among `InfStyle`, as a list of names.
QVAPI BOOL WINAPI SetupGetInfFileListW(PCWSTR DirectoryPath, DWORD InfStyle, PWSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize);
QVAPI BOOL WINAPI SetupGetInfFileListA(PCSTR DirectoryPath, DWORD InfStyle, PSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize);

// Directory ids an INF's [DestinationDirs] may name; ids from DIRID_USER on are set per INF.
#define DIRID_WINDOWS 10
#define DIRID_SYSTEM 11
#define DIRID_DRIVERS 12
#define DIRID_INF 17
#define DIRID_COLOR 23
#define DIRID_DEFAULT DIRID_SYSTEM
#define DIRID_USER 0x8000
#define DIRID_PRINTPROCESSOR 55
QVAPI BOOL WINAPI SetupSetDirectoryIdW(HINF InfHandle, DWORD Id, PCWSTR Directory);
QVAPI BOOL WINAPI SetupSetDirectoryIdA(HINF InfHandle, DWORD Id, PCSTR Directory);

// File queues: copies queued from INF sections or one by one, committed with a callback that hears of
// each file and answers for missing sources and errors.
typedef PVOID HSPFILEQ;

#define SP_COPY_DELETESOURCE 0x0000001
#define SP_COPY_REPLACEONLY 0x0000002
#define SP_COPY_NEWER 0x0000004
#define SP_COPY_NOOVERWRITE 0x0000008
#define SP_COPY_NODECOMP 0x0000010
#define SP_COPY_LANGUAGEAWARE 0x0000020
#define SP_COPY_SOURCE_ABSOLUTE 0x0000040
#define SP_COPY_SOURCEPATH_ABSOLUTE 0x0000080
#define SP_COPY_IN_USE_NEEDS_REBOOT 0x0000100
#define SP_COPY_FORCE_IN_USE 0x0000200
#define SP_COPY_NOSKIP 0x0000400
#define SP_COPY_FORCE_NOOVERWRITE 0x0001000
#define SP_COPY_FORCE_NEWER 0x0002000
#define SP_COPY_WARNIFSKIP 0x0004000
#define SP_COPY_NOBROWSE 0x0008000

#define SPFILENOTIFY_STARTQUEUE 0x00000001
#define SPFILENOTIFY_ENDQUEUE 0x00000002
#define SPFILENOTIFY_STARTSUBQUEUE 0x00000003
#define SPFILENOTIFY_ENDSUBQUEUE 0x00000004
#define SPFILENOTIFY_STARTDELETE 0x00000005
#define SPFILENOTIFY_ENDDELETE 0x00000006
#define SPFILENOTIFY_DELETEERROR 0x00000007
#define SPFILENOTIFY_STARTCOPY 0x0000000b
#define SPFILENOTIFY_ENDCOPY 0x0000000c
#define SPFILENOTIFY_COPYERROR 0x0000000d
#define SPFILENOTIFY_NEEDMEDIA 0x0000000e
#define SPFILENOTIFY_QUEUESCAN 0x0000000f
#define SPFILENOTIFY_QUEUESCAN_EX 0x00000018

#define FILEOP_COPY 0
#define FILEOP_DELETE 2
#define FILEOP_ABORT 0
#define FILEOP_DOIT 1
#define FILEOP_SKIP 2
#define FILEOP_RETRY FILEOP_DOIT
#define FILEOP_NEWPATH 4

#define SPQ_SCAN_FILE_PRESENCE 0x00000001
#define SPQ_SCAN_USE_CALLBACK 0x00000002
#define SPQ_SCAN_USE_CALLBACKEX 0x00000004

#define SPFILEQ_FILE_IN_USE 0x00000001
#define SPFILEQ_REBOOT_RECOMMENDED 0x00000002

#define SPOST_NONE 0
#define SPOST_PATH 1
#define SPOST_URL 2

#define SUOI_FORCEDELETE 0x00000001

#define VER_PLATFORM_WIN32_NT_FOR_ALTPLATFORM 2

typedef UINT(CALLBACK *PSP_FILE_CALLBACK_W)(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);
typedef UINT(CALLBACK *PSP_FILE_CALLBACK_A)(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);

typedef struct _FILEPATHS_A {
  PCSTR Target;
  PCSTR Source;
  UINT Win32Error;
  DWORD Flags;
} FILEPATHS_A, *PFILEPATHS_A;
typedef struct _FILEPATHS_W {
  PCWSTR Target;
  PCWSTR Source;
  UINT Win32Error;
  DWORD Flags;
} FILEPATHS_W, *PFILEPATHS_W;

typedef struct _SOURCE_MEDIA_A {
  PCSTR Reserved;
  PCSTR Tagfile;
  PCSTR Description;
  PCSTR SourcePath;  // the folder the file was looked for in
  PCSTR SourceFile;
  DWORD Flags;
} SOURCE_MEDIA_A, *PSOURCE_MEDIA_A;
typedef struct _SOURCE_MEDIA_W {
  PCWSTR Reserved;
  PCWSTR Tagfile;
  PCWSTR Description;
  PCWSTR SourcePath;
  PCWSTR SourceFile;
  DWORD Flags;
} SOURCE_MEDIA_W, *PSOURCE_MEDIA_W;

typedef struct _SP_ALTPLATFORM_INFO_V2 {
  DWORD cbSize;
  DWORD Platform;
  DWORD MajorVersion;
  DWORD MinorVersion;
  WORD ProcessorArchitecture;
  WORD Flags;
  WORD FirstValidatedMajorVersion;
  WORD FirstValidatedMinorVersion;
} SP_ALTPLATFORM_INFO_V2, *PSP_ALTPLATFORM_INFO_V2, SP_ALTPLATFORM_INFO, *PSP_ALTPLATFORM_INFO;
static_assert(sizeof(SP_ALTPLATFORM_INFO_V2) == 24, "SP_ALTPLATFORM_INFO_V2 layout");

QVAPI HSPFILEQ WINAPI SetupOpenFileQueue(void);
QVAPI BOOL WINAPI SetupCloseFileQueue(HSPFILEQ QueueHandle);
QVAPI BOOL WINAPI SetupSetFileQueueAlternatePlatformW(HSPFILEQ QueueHandle, PSP_ALTPLATFORM_INFO AlternatePlatformInfo,
                                                      PCWSTR AlternateDefaultCatalogFile);
QVAPI BOOL WINAPI SetupSetFileQueueAlternatePlatformA(HSPFILEQ QueueHandle, PSP_ALTPLATFORM_INFO AlternatePlatformInfo,
                                                      PCSTR AlternateDefaultCatalogFile);
// Queues the CopyFiles of an install section; sources below SourceRootPath, else beside the INF that holds
// the copy section.
QVAPI BOOL WINAPI SetupInstallFilesFromInfSectionW(HINF InfHandle, HINF LayoutInfHandle, HSPFILEQ FileQueue,
                                                   PCWSTR SectionName, PCWSTR SourceRootPath, UINT CopyFlags);
QVAPI BOOL WINAPI SetupInstallFilesFromInfSectionA(HINF InfHandle, HINF LayoutInfHandle, HSPFILEQ FileQueue,
                                                   PCSTR SectionName, PCSTR SourceRootPath, UINT CopyFlags);
QVAPI BOOL WINAPI SetupQueueCopyW(HSPFILEQ QueueHandle, PCWSTR SourceRootPath, PCWSTR SourcePath,
                                  PCWSTR SourceFilename, PCWSTR SourceDescription, PCWSTR SourceTagfile,
                                  PCWSTR TargetDirectory, PCWSTR TargetFilename, DWORD CopyStyle);
QVAPI BOOL WINAPI SetupQueueCopyA(HSPFILEQ QueueHandle, PCSTR SourceRootPath, PCSTR SourcePath, PCSTR SourceFilename,
                                  PCSTR SourceDescription, PCSTR SourceTagfile, PCSTR TargetDirectory,
                                  PCSTR TargetFilename, DWORD CopyStyle);
QVAPI BOOL WINAPI SetupQueueDeleteW(HSPFILEQ QueueHandle, PCWSTR PathPart1, PCWSTR PathPart2);
QVAPI BOOL WINAPI SetupQueueDeleteA(HSPFILEQ QueueHandle, PCSTR PathPart1, PCSTR PathPart2);
QVAPI BOOL WINAPI SetupCommitFileQueueW(HWND Owner, HSPFILEQ QueueHandle, PSP_FILE_CALLBACK_W MsgHandler,
                                        PVOID Context);
QVAPI BOOL WINAPI SetupCommitFileQueueA(HWND Owner, HSPFILEQ QueueHandle, PSP_FILE_CALLBACK_A MsgHandler,
                                        PVOID Context);
QVAPI BOOL WINAPI SetupScanFileQueueW(HSPFILEQ FileQueue, DWORD Flags, HWND Window, PSP_FILE_CALLBACK_W CallbackRoutine,
                                      PVOID CallbackContext, PDWORD Result);
QVAPI BOOL WINAPI SetupScanFileQueueA(HSPFILEQ FileQueue, DWORD Flags, HWND Window, PSP_FILE_CALLBACK_A CallbackRoutine,
                                      PVOID CallbackContext, PDWORD Result);
// SPFILEQ_* bits of what the committed queue left for a restart, or -1.
QVAPI INT WINAPI SetupPromptReboot(HSPFILEQ FileQueue, HWND Owner, BOOL ScanOnly);

// The default callback: asks the user (a message box to the owner) for missing media and copy errors.
QVAPI PVOID WINAPI SetupInitDefaultQueueCallback(HWND OwnerWindow);
QVAPI PVOID WINAPI SetupInitDefaultQueueCallbackEx(HWND OwnerWindow, HWND AlternateProgressWindow, UINT ProgressMessage,
                                                   DWORD Reserved1, PVOID Reserved2);
QVAPI VOID WINAPI SetupTermDefaultQueueCallback(PVOID Context);
QVAPI UINT WINAPI SetupDefaultQueueCallbackW(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);
QVAPI UINT WINAPI SetupDefaultQueueCallbackA(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);

// OEM INF copies: C:\Windows\Inf\oem<n>.inf, the same bytes always under the same name.
QVAPI BOOL WINAPI SetupCopyOEMInfW(PCWSTR SourceInfFileName, PCWSTR OEMSourceMediaLocation, DWORD OEMSourceMediaType,
                                   DWORD CopyStyle, PWSTR DestinationInfFileName, DWORD DestinationInfFileNameSize,
                                   PDWORD RequiredSize, PWSTR *DestinationInfFileNameComponent);
QVAPI BOOL WINAPI SetupCopyOEMInfA(PCSTR SourceInfFileName, PCSTR OEMSourceMediaLocation, DWORD OEMSourceMediaType,
                                   DWORD CopyStyle, PSTR DestinationInfFileName, DWORD DestinationInfFileNameSize,
                                   PDWORD RequiredSize, PSTR *DestinationInfFileNameComponent);
// Removes an oem<n>.inf copy (by its file name in C:\Windows\Inf).
QVAPI BOOL WINAPI SetupUninstallOEMInfW(PCWSTR InfFileName, DWORD Flags, PVOID Reserved);
QVAPI BOOL WINAPI SetupUninstallOEMInfA(PCSTR InfFileName, DWORD Flags, PVOID Reserved);

// One file copied (or moved, with SP_COPY_DELETESOURCE) without a queue; only the form without an INF:
// the source is SourceFile (absolute with SP_COPY_SOURCE_ABSOLUTE, else below SourcePathRoot), the target
// DestinationName. A copy skipped by SP_COPY_NOOVERWRITE or SP_COPY_REPLACEONLY answers FALSE with NO_ERROR.
QVAPI BOOL WINAPI SetupInstallFileExW(HINF InfHandle, PINFCONTEXT InfContext, PCWSTR SourceFile, PCWSTR SourcePathRoot,
                                      PCWSTR DestinationName, DWORD CopyStyle, PSP_FILE_CALLBACK_W CopyMsgHandler,
                                      PVOID Context, PBOOL FileWasInUse);
QVAPI BOOL WINAPI SetupInstallFileExA(HINF InfHandle, PINFCONTEXT InfContext, PCSTR SourceFile, PCSTR SourcePathRoot,
                                      PCSTR DestinationName, DWORD CopyStyle, PSP_FILE_CALLBACK_A CopyMsgHandler,
                                      PVOID Context, PBOOL FileWasInUse);

// The driver store's copy of a published INF (a bare oem<n>.inf name is one of the Inf folder's), for the
// platform the alternate platform names (x86 or AMD64) or else the running one.
QVAPI BOOL WINAPI SetupGetInfDriverStoreLocationW(PCWSTR FileName, PSP_ALTPLATFORM_INFO_V2 AlternatePlatformInfo,
                                                  PCWSTR LocaleName, PWSTR ReturnBuffer, DWORD ReturnBufferSize,
                                                  PDWORD RequiredSize);
QVAPI BOOL WINAPI SetupGetInfDriverStoreLocationA(PCSTR FileName, PSP_ALTPLATFORM_INFO_V2 AlternatePlatformInfo,
                                                  PCSTR LocaleName, PSTR ReturnBuffer, DWORD ReturnBufferSize,
                                                  PDWORD RequiredSize);

// An install section's directives: with SPINST_REGISTRY its AddReg and DelReg lines (HKR is RelativeKeyRoot).
#define SPINST_REGISTRY 0x00000004
#define SPINST_FILES 0x00000010
#define FLG_ADDREG_BINVALUETYPE 0x00000001
#define FLG_ADDREG_NOCLOBBER 0x00000002
#define FLG_ADDREG_DELVAL 0x00000004
#define FLG_ADDREG_KEYONLY 0x00000010
#define FLG_ADDREG_TYPE_MULTI_SZ 0x00010000
#define FLG_ADDREG_TYPE_EXPAND_SZ 0x00020000
#define FLG_ADDREG_TYPE_DWORD 0x00010001
QVAPI BOOL WINAPI SetupInstallFromInfSectionW(HWND Owner, HINF InfHandle, PCWSTR SectionName, UINT Flags,
                                              HKEY RelativeKeyRoot, PCWSTR SourceRootPath, UINT CopyFlags,
                                              PSP_FILE_CALLBACK_W MsgHandler, PVOID Context, PVOID DeviceInfoSet,
                                              PVOID DeviceInfoData);
QVAPI BOOL WINAPI SetupInstallFromInfSectionA(HWND Owner, HINF InfHandle, PCSTR SectionName, UINT Flags,
                                              HKEY RelativeKeyRoot, PCSTR SourceRootPath, UINT CopyFlags,
                                              PSP_FILE_CALLBACK_A MsgHandler, PVOID Context, PVOID DeviceInfoSet,
                                              PVOID DeviceInfoData);

// Device information sets over the configuration manager's device nodes (cfgmgr.h).
#include "win/cfgmgr.h"
typedef PVOID HDEVINFO;
typedef struct _SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;
static_assert(sizeof(SP_DEVINFO_DATA) == 32, "SP_DEVINFO_DATA layout");
#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
#define DIGCF_DEVICEINTERFACE 0x00000010
#define SPDRP_DEVICEDESC 0x00000000
#define SPDRP_HARDWAREID 0x00000001
#define ERROR_NO_SUCH_DEVINST 0xE000020BL
#define ERROR_INVALID_DEVINST_NAME 0xE0000205L
// Only DIGCF_ALLCLASSES lists devices (every node in instance-id order); a class filter lists none.
QVAPI HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID *ClassGuid, PCWSTR Enumerator, HWND hwndParent, DWORD Flags);
QVAPI BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData);
QVAPI BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                    DWORD Property, PDWORD PropertyRegDataType,
                                                    PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                                    PDWORD RequiredSize);
// Removes the node and the nodes below it (their instance keys); an administrator's call.
QVAPI BOOL WINAPI SetupDiRemoveDevice(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData);
QVAPI BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);

// Cabinets (setupapi.dll's cabinet walk): each file is offered to the callback, which names its target.
#define SPFILENOTIFY_CABINETINFO 0x00000010
#define SPFILENOTIFY_FILEINCABINET 0x00000011
#define SPFILENOTIFY_NEEDNEWCABINET 0x00000012
#define SPFILENOTIFY_FILEEXTRACTED 0x00000013
typedef struct _CABINET_INFO_W {
  PCWSTR CabinetPath;
  PCWSTR CabinetFile;
  PCWSTR DiskName;
  USHORT SetId;
  USHORT CabinetNumber;
} CABINET_INFO_W, *PCABINET_INFO_W;
static_assert(sizeof(CABINET_INFO_W) == 32, "CABINET_INFO_W layout");
typedef struct _FILE_IN_CABINET_INFO_W {
  PCWSTR NameInCabinet;
  DWORD FileSize;
  DWORD Win32Error;
  WORD DosDate;
  WORD DosTime;
  WORD DosAttribs;
  WCHAR FullTargetName[MAX_PATH];
} FILE_IN_CABINET_INFO_W, *PFILE_IN_CABINET_INFO_W;
static_assert(sizeof(FILE_IN_CABINET_INFO_W) == 544, "FILE_IN_CABINET_INFO_W layout");
// Files spanning into another cabinet are not read: a set of cabinets fails with ERROR_NOT_SUPPORTED.
QVAPI BOOL WINAPI SetupIterateCabinetW(PCWSTR CabinetFile, DWORD Reserved, PSP_FILE_CALLBACK_W MsgHandler,
                                       PVOID Context);
