// Loading libraries, finding their exports and naming their files.
//
// A library may give exports ordinals by exporting a table named QvOrdinals: QV_ORDINAL entries ending
// with one whose name is NULL, e.g.
//   QV_EXPORT const QV_ORDINAL QvOrdinals[] = {{201, "GetDefaultPrinterA"}, {0, nullptr}};
#pragma once
#include "win/types.h"

// Maps an ordinal to an export's name rather than to its address. The end of a table is marked by
// the null Name, not by the zero Ordinal, so a table without that last entry has no end a reader
// can detect.
typedef struct _QV_ORDINAL {
  WORD Ordinal;
  LPCSTR Name;
} QV_ORDINAL;
// Must spell the table variable's name exactly, since a symbol lookup by string gets no help from
// the compiler if one of the two is renamed.
#define QV_ORDINAL_TABLE_SYMBOL "QvOrdinals"

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020u
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040u
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100u
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000u

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
// With this flag the lpModuleName argument is not a string but an address inside the wanted
// module, cast to the string type.
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

typedef BOOL(WINAPI *PDLL_MAIN)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

QVAPI HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
QVAPI HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
QVAPI HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
QVAPI HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
QVAPI BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// Combines two steps because a thread running code from the library cannot do them separately:
// once FreeLibrary has unmapped that code, there is nothing to return to.
QVAPI void WINAPI FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode);
// lpProcName is either a name or, when its value fits in 16 bits, an ordinal cast to a pointer.
// Ordinal 201 arrives as the pointer value 201 and must not be read as text.
QVAPI FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
QVAPI HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
QVAPI HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
QVAPI BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE *phModule);
QVAPI BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE *phModule);
QVAPI DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
QVAPI DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
QVAPI BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);
