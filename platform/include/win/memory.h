// Global, local and private heaps. Global and local blocks share one handle table: a fixed block's handle is
// its pointer, a moveable block's handle is a separate value that GlobalLock turns into the pointer.
#pragma once
#include "win/errors.h"
#include "win/types.h"

#include <cstring>

#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158L
#endif

#define GMEM_FIXED 0x0000
// GMEM_FIXED is zero and cannot be tested with a bit mask, so a block counts as fixed when this
// bit is clear.
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_DISCARDED 0x4000
// Mask for the low byte of what GlobalFlags returns, where the lock count sits. A result of 0x4002
// splits into GMEM_DISCARDED and a count of 2.
#define GMEM_LOCKCOUNT 0x00FF
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
// Unlike the other local flags, this one does not match its global namesake: 0x0F00 here against
// 0x0100 there. Translate it when passing flags from one family to the other.
#define LMEM_DISCARDABLE 0x0F00
#define LMEM_DISCARDED 0x4000
#define LMEM_INVALID_HANDLE 0x8000
#define LMEM_LOCKCOUNT 0x00FF
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
// Nonzero means the contents are not cleared: the ZEROINIT bit that LHND carries is left out, so
// the caller must fill the block before reading it.
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GROWABLE 0x00000002
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
// The heap calls have their own bit for zeroing. GMEM_ZEROINIT is 0x0040 and does not set this
// one, so the two flag sets cannot be mixed.
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010
#define HEAP_CREATE_ENABLE_EXECUTE 0x00040000

QVAPI HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
QVAPI HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
QVAPI LPVOID WINAPI GlobalLock(HGLOBAL hMem);
QVAPI BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
QVAPI HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
QVAPI SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
QVAPI HGLOBAL WINAPI GlobalHandle(LPCVOID pMem);
QVAPI UINT WINAPI GlobalFlags(HGLOBAL hMem);

QVAPI HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
QVAPI HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
QVAPI LPVOID WINAPI LocalLock(HLOCAL hMem);
QVAPI BOOL WINAPI LocalUnlock(HLOCAL hMem);
QVAPI HLOCAL WINAPI LocalFree(HLOCAL hMem);
QVAPI SIZE_T WINAPI LocalSize(HLOCAL hMem);
QVAPI HLOCAL WINAPI LocalHandle(LPCVOID pMem);
QVAPI UINT WINAPI LocalFlags(HLOCAL hMem);

QVAPI HANDLE WINAPI HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
QVAPI BOOL WINAPI HeapDestroy(HANDLE hHeap);
QVAPI LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
QVAPI LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
QVAPI BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
QVAPI SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
QVAPI BOOL WINAPI HeapValidate(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
QVAPI HANDLE WINAPI GetProcessHeap(void);

#ifndef ZeroMemory
// The guard tests ZeroMemory alone, so a header that defined it earlier also suppresses the four
// macros below. Lengths are in bytes. FillMemory takes the length before the fill value, the
// reverse of memset; CopyMemory needs blocks that do not overlap, while MoveMemory accepts
// overlap. SecureZeroMemory uses explicit_bzero because the compiler may drop a plain memset on a
// buffer that is not read again.
#define ZeroMemory(dst, len) memset((dst), 0, (len))
#define FillMemory(dst, len, fill) memset((dst), (fill), (len))
#define CopyMemory(dst, src, len) memcpy((dst), (src), (len))
#define MoveMemory(dst, src, len) memmove((dst), (src), (len))
#define SecureZeroMemory(dst, len) explicit_bzero((dst), (len))
#endif
