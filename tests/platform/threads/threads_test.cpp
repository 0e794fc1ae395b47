/*
 * Exercises Win32 threads, waits and handles through what a caller can observe: return values,
 * last-error codes and exit codes. Tests start the small thread procedures, wait on the handle,
 * then read the exit code to learn what happened inside. Waits of 50 ms show that a thread is
 * still held, while 10-second waits are upper limits.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

namespace {

std::atomic<int> g_ran{0};

DWORD WINAPI count_and_return(LPVOID arg) {
  ++g_ran;
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(arg));
}

DWORD WINAPI exit_early(LPVOID) {
  ExitThread(77);
  return 1;  // never reached
}

DWORD WINAPI wait_for_event(LPVOID arg) {
  // The exit code reports how the wait ended: 5 when the event was signalled, 6 otherwise.
  return WaitForSingleObject(static_cast<HANDLE>(arg), INFINITE) == WAIT_OBJECT_0 ? 5 : 6;
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
  // The counter outlives a test, so a repeated run in the same process needs it cleared.
  g_ran = 0;
  DWORD tid = 0;
  HANDLE t = CreateThread(nullptr, 0, count_and_return, reinterpret_cast<LPVOID>(uintptr_t{31}), CREATE_SUSPENDED,
                          &tid);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(tid, 0u);
  EXPECT_EQ(GetThreadId(t), tid);
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  EXPECT_EQ(g_ran.load(), 0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // Both calls return the suspend count from before the call. CREATE_SUSPENDED starts it at 1, so
  // this returns 1 and leaves 2; the first resume returns 2 and leaves 1, still held; the second
  // returns 1 and lets the thread run.
  EXPECT_EQ(SuspendThread(t), 1u);  // a thread not yet started can be held further
  EXPECT_EQ(ResumeThread(t), 2u);
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(g_ran.load(), 1);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 31u);
  EXPECT_EQ(ResumeThread(t), 0u);
  CloseHandle(t);
}

TEST(Threads, ExitThreadSetsTheExitCode) {
  HANDLE t = CreateThread(nullptr, 0, exit_early, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 77u);
  CloseHandle(t);
}

TEST(Threads, PrioritiesAndRefusedCalls) {
  HANDLE self = GetCurrentThread();
  EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_NORMAL);
  // NORMAL comes last so the test's own thread leaves the loop at its starting priority.
  for (int p : {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_NORMAL}) {
    EXPECT_TRUE(SetThreadPriority(self, p));
    EXPECT_EQ(GetThreadPriority(self), p);
  }
  EXPECT_FALSE(SetThreadPriority(self, 7));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetThreadPriority(reinterpret_cast<HANDLE>(0x6660)), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(TerminateThread(self, 0));
  EXPECT_EQ(GetThreadId(self), GetCurrentThreadId());
}

TEST(Handles, WaitRefusesWhatCannotBeWaitedOn) {
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x6660), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CreateDirectoryW(u"C:\\w", nullptr);
  HANDLE file = CreateFileW(u"C:\\w\\f", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(file, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(file);
  // Manual-reset and already signalled, so the failures below come from the arguments (a zero
  // count, a repeated handle) and not from an unsignalled event.
  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(0, &e, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE twice[] = {e, e};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(e);
}

TEST(Handles, DuplicateKeepsTheObjectAlive) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_NE(dup, e);
  // The waiter gets dup, so closing e removes one of two handles; the event lives on and can still
  // be set through dup.
  HANDLE waiter = CreateThread(nullptr, 0, wait_for_event, dup, 0, nullptr);
  ASSERT_TRUE(CloseHandle(e));
  EXPECT_EQ(WaitForSingleObject(waiter, 50), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(dup));
  EXPECT_EQ(WaitForSingleObject(waiter, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(waiter, &code);
  EXPECT_EQ(code, 5u);
  CloseHandle(waiter);
  // DUPLICATE_CLOSE_SOURCE closes the original.
  HANDLE moved = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), dup, GetCurrentProcess(), &moved, 0, FALSE,
                              DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
  EXPECT_FALSE(CloseHandle(dup));
  EXPECT_TRUE(CloseHandle(moved));
  // A real handle to the current thread can be waited on by others.
  HANDLE me = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &me, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  // The calling thread is still running, so its handle is unsignalled; a zero timeout returns at
  // once, where INFINITE would never return.
  EXPECT_EQ(WaitForSingleObject(me, 0), WAIT_TIMEOUT);
  CloseHandle(me);
}

}  // namespace
