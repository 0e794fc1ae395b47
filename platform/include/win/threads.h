// Kernel handles, waits, threads, synchronisation objects, thread-local storage and time.
#pragma once
#include "win/types.h"

#ifndef QV_HAVE_SECURITY_ATTRIBUTES
#define QV_HAVE_SECURITY_ATTRIBUTES
// The guard macro lets another header supply the same structure; whichever comes first wins, where
// two definitions would not compile. Padding after nLength and after bInheritHandle makes it 24
// bytes, the value for nLength.
typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
#endif

// Handles and waits.
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
// A wait on several handles adds the handle's index to a base. With at most 64 handles the indexes
// are 0 to 63, so signalled results run 0x00 to 0x3F and abandoned ones 0x80 to 0xBF, just short
// of WAIT_IO_COMPLETION at 0xC0.
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
// Same bits as INFINITE, but a result rather than a timeout. Test for it before subtracting
// WAIT_OBJECT_0 to get an index.
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
// A thread may also end with exit code 259, which GetExitCodeThread cannot tell from one still
// running. Wait on the handle to learn whether it has ended.
#define STILL_ACTIVE 259u
#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#endif
// The full mask is STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE plus the object's own bits: 0x000F0000 |
// 0x00100000 | 0x3 = 0x001F0003. The mutex form adds only 0x1.
#define EVENT_ALL_ACCESS 0x001F0003u
#define EVENT_MODIFY_STATE 0x0002u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define MUTEX_MODIFY_STATE 0x0001u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define THREAD_ALL_ACCESS 0x001FFFFFu
// CreateEventExW takes as flag bits what CreateEventW takes as two BOOLs: a manual-reset event
// that starts signalled is 0x1 | 0x2 = 0x3.
#define CREATE_EVENT_MANUAL_RESET 0x00000001u
#define CREATE_EVENT_INITIAL_SET 0x00000002u

QVAPI BOOL WINAPI CloseHandle(HANDLE hObject);
QVAPI BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                                  LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle,
                                  DWORD dwOptions);
QVAPI DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
QVAPI DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL bAlertable);
QVAPI DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE *lpHandles, BOOL bWaitAll,
                                          DWORD dwMilliseconds);
QVAPI DWORD WINAPI WaitForMultipleObjectsEx(DWORD nCount, const HANDLE *lpHandles, BOOL bWaitAll,
                                            DWORD dwMilliseconds, BOOL bAlertable);

// Threads.
typedef DWORD(WINAPI *PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;
// A thread created with this flag does not run its start routine until ResumeThread is called on
// the returned handle.
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
// Lies far outside the valid range of -15 to 15. A return of -1 could not signal an error, since
// it is THREAD_PRIORITY_BELOW_NORMAL.
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

// lpParameter reaches the start routine as a bare pointer, so what it points to must outlive the
// new thread's use of it, not just this call.
QVAPI HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                 LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                                 LPDWORD lpThreadId);
QVAPI DWORD WINAPI ResumeThread(HANDLE hThread);
QVAPI DWORD WINAPI SuspendThread(HANDLE hThread);
QVAPI void WINAPI ExitThread(DWORD dwExitCode);
QVAPI BOOL WINAPI TerminateThread(HANDLE hThread, DWORD dwExitCode);
QVAPI BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
QVAPI DWORD WINAPI GetCurrentThreadId(void);
QVAPI DWORD WINAPI GetCurrentProcessId(void);
// In Win32 this is a pseudo-handle meaning whichever thread uses it. Passed to another thread it
// names that thread instead, so make a real handle with DuplicateHandle first.
QVAPI HANDLE WINAPI GetCurrentThread(void);
QVAPI HANDLE WINAPI GetCurrentProcess(void);
QVAPI DWORD WINAPI GetThreadId(HANDLE Thread);
QVAPI int WINAPI GetThreadPriority(HANDLE hThread);
QVAPI BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
QVAPI void WINAPI Sleep(DWORD dwMilliseconds);
QVAPI DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL bAlertable);
QVAPI BOOL WINAPI SwitchToThread(void);

// Critical sections: recursive, the host lock lives inside the structure.
typedef struct _RTL_CRITICAL_SECTION {
  PVOID DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
  // Raw storage for the host lock, at offset 40 after the Windows-style fields; 40 + 48 gives the
  // 88 asserted below. Since the lock lives in these bytes, do not copy or move the structure
  // while it is in use, and allocate it by sizeof.
  alignas(8) BYTE HostLock[48];
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION, RTL_CRITICAL_SECTION, *PRTL_CRITICAL_SECTION;
static_assert(sizeof(CRITICAL_SECTION) == 88);

QVAPI void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QVAPI BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
QVAPI BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount,
                                              DWORD Flags);
// Needs one of the initialise calls first. Because the section is recursive, the owner must call
// LeaveCriticalSection once for each successful enter, including those by TryEnterCriticalSection,
// before another thread can get in.
QVAPI void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QVAPI BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QVAPI void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QVAPI void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Events, mutexes, semaphores.
QVAPI HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                 LPCWSTR lpName);
QVAPI HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                 LPCSTR lpName);
QVAPI HANDLE WINAPI CreateEventExW(LPSECURITY_ATTRIBUTES lpEventAttributes, LPCWSTR lpName, DWORD dwFlags,
                                   DWORD dwDesiredAccess);
QVAPI HANDLE WINAPI OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
QVAPI BOOL WINAPI SetEvent(HANDLE hEvent);
QVAPI BOOL WINAPI ResetEvent(HANDLE hEvent);
QVAPI BOOL WINAPI PulseEvent(HANDLE hEvent);
QVAPI HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
QVAPI HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
QVAPI HANDLE WINAPI OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
QVAPI BOOL WINAPI ReleaseMutex(HANDLE hMutex);
QVAPI HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                     LONG lMaximumCount, LPCWSTR lpName);
QVAPI HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                     LONG lMaximumCount, LPCSTR lpName);
QVAPI HANDLE WINAPI OpenSemaphoreW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
QVAPI BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// One-time initialisation.
typedef union _RTL_RUN_ONCE {
  // The whole state is one pointer-sized word, and INIT_ONCE_STATIC_INIT sets it to zero, so a
  // static object needs no run-time call before its first use.
  PVOID Ptr;
} INIT_ONCE, *PINIT_ONCE, *LPINIT_ONCE, RTL_RUN_ONCE;
#define INIT_ONCE_STATIC_INIT {0}
// The low two bits of the word belong to the state, so a context value stored there must be a
// multiple of 1 << 2 = 4. An ordinary aligned pointer meets this.
#define INIT_ONCE_CTX_RESERVED_BITS 2
typedef BOOL(WINAPI *PINIT_ONCE_FN)(PINIT_ONCE InitOnce, PVOID Parameter, PVOID *Context);
QVAPI void WINAPI InitOnceInitialize(PINIT_ONCE InitOnce);
QVAPI BOOL WINAPI InitOnceExecuteOnce(PINIT_ONCE InitOnce, PINIT_ONCE_FN InitFn, PVOID Parameter, LPVOID *Context);

// Interlocked operations (full barriers).
QVAPI LONG WINAPI InterlockedIncrement(LONG volatile *Addend);
// Increment and decrement return the new value, while InterlockedExchangeAdd returns the old one.
// From a count of 1 this returns 0, but adding -1 with the other returns 1.
QVAPI LONG WINAPI InterlockedDecrement(LONG volatile *Addend);
QVAPI LONG WINAPI InterlockedExchange(LONG volatile *Target, LONG Value);
QVAPI LONG WINAPI InterlockedExchangeAdd(LONG volatile *Addend, LONG Value);
// The new value comes before the expected one. The return is what was in memory beforehand, so the
// swap took place only if it equals Comperand.
QVAPI LONG WINAPI InterlockedCompareExchange(LONG volatile *Destination, LONG Exchange, LONG Comperand);
QVAPI LONGLONG WINAPI InterlockedIncrement64(LONGLONG volatile *Addend);
QVAPI LONGLONG WINAPI InterlockedDecrement64(LONGLONG volatile *Addend);
QVAPI LONGLONG WINAPI InterlockedExchange64(LONGLONG volatile *Target, LONGLONG Value);
QVAPI LONGLONG WINAPI InterlockedExchangeAdd64(LONGLONG volatile *Addend, LONGLONG Value);
QVAPI LONGLONG WINAPI InterlockedCompareExchange64(LONGLONG volatile *Destination, LONGLONG Exchange,
                                                   LONGLONG Comperand);
QVAPI PVOID WINAPI InterlockedExchangePointer(PVOID volatile *Target, PVOID Value);
QVAPI PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile *Destination, PVOID Exchange, PVOID Comperand);

// Thread-local storage.
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
#define TLS_MINIMUM_AVAILABLE 64
QVAPI DWORD WINAPI TlsAlloc(void);
// A null result may be a stored null or a slot never set, so it does not prove failure by itself.
QVAPI LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex);
QVAPI BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);
QVAPI BOOL WINAPI TlsFree(DWORD dwTlsIndex);

// Time.
typedef struct _TIME_ZONE_INFORMATION {
  // Minutes, with UTC = local time + bias. StandardBias or DaylightBias is added on top: a Bias of
  // 300 with a DaylightBias of -60 makes 240 in summer, so local noon is 16:00 UTC.
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu
#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u

QVAPI void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
QVAPI void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
QVAPI void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
QVAPI BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, LPFILETIME lpFileTime);
QVAPI BOOL WINAPI FileTimeToSystemTime(const FILETIME *lpFileTime, LPSYSTEMTIME lpSystemTime);
QVAPI BOOL WINAPI FileTimeToLocalFileTime(const FILETIME *lpFileTime, LPFILETIME lpLocalFileTime);
QVAPI BOOL WINAPI LocalFileTimeToFileTime(const FILETIME *lpLocalFileTime, LPFILETIME lpFileTime);
QVAPI LONG WINAPI CompareFileTime(const FILETIME *lpFileTime1, const FILETIME *lpFileTime2);
// Milliseconds in 32 bits wrap after about 49.7 days. Subtract as DWORDs to measure an interval:
// 0x00000010 - 0xFFFFFFF0 is 0x20, or 32 ms, across the wrap, whereas comparing the raw values
// goes wrong there.
QVAPI DWORD WINAPI GetTickCount(void);
QVAPI ULONGLONG WINAPI GetTickCount64(void);
QVAPI BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *lpPerformanceCount);
QVAPI BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER *lpFrequency);
QVAPI DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);
