// Files, folders and searches with Windows-form paths (see qv/paths.h for how paths map to the host).
#pragma once
#include "win/threads.h"
#include "win/types.h"

#ifndef GENERIC_READ
// The guard tests GENERIC_READ alone, so a header that defines it earlier has to supply the other
// three as well.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#endif
#define FILE_READ_DATA 0x0001u
// Shares its bit with FILE_READ_DATA: the object opened decides whether the right means reading
// bytes or listing entries.
#define FILE_LIST_DIRECTORY 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_EA 0x0008u
#define FILE_WRITE_EA 0x0010u
#define FILE_EXECUTE 0x0020u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u
#ifndef DELETE
#define DELETE 0x00010000u
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000u
#endif
#define FILE_ALL_ACCESS 0x001F01FFu
// Combines FILE_READ_DATA, FILE_READ_EA and FILE_READ_ATTRIBUTES (0x89) with READ_CONTROL
// (0x20000) and the standard synchronize right (0x100000).
#define FILE_GENERIC_READ 0x00120089u
// The write counterpart: 0x116 is FILE_WRITE_DATA, FILE_APPEND_DATA, FILE_WRITE_EA and
// FILE_WRITE_ATTRIBUTES, with the same two standard rights on top.
#define FILE_GENERIC_WRITE 0x00120116u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

// Dispositions are alternatives, not bits. Joining CREATE_NEW and CREATE_ALWAYS with | gives 3,
// which is OPEN_EXISTING.
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
// In Win32 this value is meaningful only on its own; any other attribute replaces it.
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_SPARSE_FILE 0x00000200u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800u
#define FILE_ATTRIBUTE_OFFLINE 0x00001000u
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000u
#define FILE_ATTRIBUTE_ENCRYPTED 0x00004000u
// Compare with this before testing single bits: it has every bit set, so a failed lookup would
// otherwise pass for a directory, hidden and read-only at once.
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// These flags travel in the same dwFlagsAndAttributes argument as the attributes above, so their
// bits start at 0x00200000, clear of the highest attribute, 0x00004000.
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
// Win32 requires this flag to open a handle to a directory.
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_FLAG_POSIX_SEMANTICS 0x01000000u
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
// Also a legitimate low half of a position, such as 0x1FFFFFFFF. Callers that use the high half
// have to clear the last error first and check it afterwards to tell the two apart.
// INVALID_FILE_SIZE has the same ambiguity.
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
// Without this flag, the Win32 rule is that a file move between volumes fails with
// ERROR_NOT_SAME_DEVICE, since a plain rename cannot cross them.
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_FILE_TOO_LARGE
#define ERROR_FILE_TOO_LARGE 223L
#endif

// For an asynchronous operation the caller has to keep this structure and the data buffer alive
// and unmoved until the operation completes.
typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  // Both views cover the same eight bytes. A file position is split across the two halves:
  // 0x140000000 is stored as Offset 0x40000000 and OffsetHigh 1.
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    };
    PVOID Pointer;
  };
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;
static_assert(sizeof(OVERLAPPED) == 32);

// The size adds up as 44 bytes of fixed fields, 520 for cFileName and 28 for cAlternateFileName,
// 592 in all. That holds only while WCHAR is two bytes and FILETIME is aligned to four.
typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  // The high half comes first, so the pair cannot be read as one little-endian 64-bit number.
  // Build the size as (high << 32) | low, widening the high half before the shift.
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
static_assert(sizeof(WIN32_FIND_DATAW) == 592);

// Differs from the wide form only in its name arrays: 44 + 260 + 14 is 318, and alignment to four
// rounds it up to 320.
typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;
static_assert(sizeof(WIN32_FIND_DATAA) == 320);

// Matches the first 36 bytes of both find structures, field for field.
typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36);

// GetFileExInfoStandard pairs with a WIN32_FILE_ATTRIBUTE_DATA buffer; since GetFileAttributesExW
// takes a void pointer, the compiler cannot check that match. The second value is just the upper
// bound.
typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;

// Opening, reading, writing.
QVAPI HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// By the Win32 contract both forms report failure as INVALID_HANDLE_VALUE, not null, so a null
// test misses it.
QVAPI HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// On a synchronous file handle, success with zero bytes read means end of file, so a read loop has
// to check the count as well as the result.
QVAPI BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                           LPOVERLAPPED lpOverlapped);
QVAPI BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                            LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
QVAPI BOOL WINAPI FlushFileBuffers(HANDLE hFile);
// With a null high pointer the distance is a signed 32-bit value, which limits one move to about 2
// GB either way. SetFilePointerEx takes the full 64 bits.
QVAPI DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                  DWORD dwMoveMethod);
QVAPI BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                   DWORD dwMoveMethod);
// Cuts or extends the file at the current position, so seek to the wanted length first.
QVAPI BOOL WINAPI SetEndOfFile(HANDLE hFile);
QVAPI DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
QVAPI BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
QVAPI BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                              LPFILETIME lpLastWriteTime);
// In Win32 a null time pointer leaves that timestamp unchanged.
QVAPI BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME *lpCreationTime, const FILETIME *lpLastAccessTime,
                              const FILETIME *lpLastWriteTime);

// Names: delete, copy, move, folders, attributes.
QVAPI BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
QVAPI BOOL WINAPI DeleteFileA(LPCSTR lpFileName);
QVAPI BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
QVAPI BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
QVAPI BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
QVAPI BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
QVAPI BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
QVAPI BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
QVAPI BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
QVAPI BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
QVAPI BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName);
QVAPI BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName);
QVAPI DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
QVAPI DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName);
QVAPI BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
QVAPI BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);
QVAPI BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                       LPVOID lpFileInformation);

// Searches.
QVAPI HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
QVAPI HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
// FindFirstFileW already delivers the first entry, so process it before calling this. FALSE ends
// the loop, with ERROR_NO_MORE_FILES as the last error when the search simply ran out.
QVAPI BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
QVAPI BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
// Search handles are closed here, not with CloseHandle.
QVAPI BOOL WINAPI FindClose(HANDLE hFindFile);

// Folders and path names.
QVAPI DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// Sizes count characters. By Win32 convention success returns the length without the terminator,
// while a buffer that is too small returns the size needed including it, so a result at or above
// the buffer size means nothing usable was written.
QVAPI DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
// No buffer size is passed, so Win32 expects room for MAX_PATH characters. With uUnique zero the
// file is also created, and the caller has to delete it.
QVAPI UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                   LPWSTR lpTempFileName);
QVAPI UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
// lpFilePart receives a pointer into lpBuffer, so it is valid only as long as that buffer.
QVAPI DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR *lpFilePart);
QVAPI DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR *lpFilePart);
QVAPI DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
QVAPI DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
// The current directory belongs to the process, so a change affects relative paths on every
// thread.
QVAPI BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName);
QVAPI BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName);
// The buffer comes before the size here, the reverse of GetTempPathW and GetCurrentDirectoryW.
QVAPI UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
QVAPI UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
QVAPI UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
QVAPI UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
QVAPI UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
QVAPI DWORD WINAPI GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer);
QVAPI DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer);
QVAPI DWORD WINAPI GetLongPathNameW(LPCWSTR lpszShortPath, LPWSTR lpszLongPath, DWORD cchBuffer);
// The first result can be smaller than the last, because per-user quotas limit what the caller may
// use.
QVAPI BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                      PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes);
