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
