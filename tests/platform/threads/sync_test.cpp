/*
 * Checks waitable objects: events, mutexes, semaphores, waits on several handles, and names shared
 * between processes. Threads or child processes take the other side, and results come back through
 * atomics or exit codes. Short sleeps give the other side time to block before the signal, and
 * most waits have a limit so that a failure ends the test instead of hanging it. A small wrapper
 * starts the child program and owns its handles. Its exit code tells what it found under a mutex
 * name.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "qv/paths.h"
#include "qv/text.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(Events, TimeOutsAndInfiniteWaits) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  auto begin = Clock::now();
  EXPECT_EQ(WaitForSingleObject(e, 60), WAIT_TIMEOUT);
  // A little under the 60 ms asked for, to allow for timer rounding.
  EXPECT_GE(Clock::now() - begin, 55ms);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  std::thread setter([e] {
    std::this_thread::sleep_for(30ms);
    SetEvent(e);
  });
  EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
  // The setter uses the handle, so it is joined before the handle is closed.
  setter.join();
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // auto-reset: consumed by the wait
  CloseHandle(e);
}

TEST(Events, ManualResetReleasesEveryWaiterAutoResetOne) {
  for (BOOL manual : {TRUE, FALSE}) {
    SCOPED_TRACE(manual ? "manual" : "auto");
    HANDLE e = CreateEventW(nullptr, manual, FALSE, nullptr);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
      waiters.emplace_back([&] {
        // The limit matters in the auto-reset round, where three of the four waiters are never
        // released and must time out.
        if (WaitForSingleObject(e, 400) == WAIT_OBJECT_0) ++released;
      });
    // Lets the waiters block first, so that the signal meets threads already waiting.
    std::this_thread::sleep_for(50ms);
    SetEvent(e);
    for (auto &w : waiters) w.join();
    EXPECT_EQ(released.load(), manual ? 4 : 1);
    // A manual-reset event stays signalled after the release, while the auto-reset one was used up
    // by its single waiter.
    EXPECT_EQ(WaitForSingleObject(e, 0), manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    ResetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
  }
}

TEST(Events, PulseReleasesWaitersAndLeavesTheEventReset) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(e, 2000) == WAIT_OBJECT_0) ++released;
    });
  // A pulse reaches only the threads waiting at that moment; a thread that arrived later would
  // time out and lower the count.
  std::this_thread::sleep_for(80ms);
  PulseEvent(e);
  for (auto &w : waiters) w.join();
  EXPECT_EQ(released.load(), 3);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST(Waits, AnyReturnsTheFirstSignalledIndexAllNeedsEvery) {
  HANDLE e[3];
  for (auto &h : e) h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 10), WAIT_TIMEOUT);
  SetEvent(e[2]);
  // Only the last event is set, so its index is returned.
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
  SetEvent(e[1]);
  // Now 1 and 2 are both set and the lower index wins, whatever the order of signalling.
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
  // Event 0 is still unset, so a wait for all cannot end yet.
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 10), WAIT_TIMEOUT);
  std::thread setter([&] {
    std::this_thread::sleep_for(30ms);
    SetEvent(e[0]);
  });
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 5000), WAIT_OBJECT_0);
  setter.join();
  for (auto h : e) CloseHandle(h);
}

TEST(Waits, WaitAllTakesNothingUntilEverythingIsReady) {
  HANDLE sem = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE both[] = {sem, ev};
  // The semaphore is ready but the event is not. A wait that took objects one by one would use up
  // the count before timing out.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);  // the count was not taken by the failed wait
  CloseHandle(sem);
  CloseHandle(ev);
}

TEST(Mutexes, RecursiveOwnershipAndRelease) {
  // Created already owned. The wait below enters a second time, so two releases are due.
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the owner enters again
  std::atomic<DWORD> other{0};
  std::thread t([&] { other = WaitForSingleObject(m, 30); });
  t.join();
  EXPECT_EQ(other.load(), WAIT_TIMEOUT);
  // The error is read inside the thread, because the last error is kept per thread.
  std::thread not_owner([&] { other = ReleaseMutex(m) ? 0 : GetLastError(); });
  not_owner.join();
  EXPECT_EQ(other.load(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  // The third release has no matching entry, so the thread is no longer the owner.
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  std::thread taker([&] {
    other = WaitForSingleObject(m, 1000);
    // Released before the thread ends; otherwise the mutex would count as abandoned.
    ReleaseMutex(m);
  });
  taker.join();
  EXPECT_EQ(other.load(), WAIT_OBJECT_0);
  CloseHandle(m);
}

TEST(Mutexes, AThreadEndingWhileOwningAbandonsIt) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  // The thread takes the mutex and ends without releasing it.
  std::thread([m] { WaitForSingleObject(m, 0); }).join();
  // WAIT_ABANDONED still grants ownership, which is why a release follows.
  EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // abandonment is reported once
  ReleaseMutex(m);
  CloseHandle(m);
}

TEST(NamedObjects, CreateOpenAndKindMismatch) {
  HANDLE a = CreateMutexW(nullptr, FALSE, u"QvTestMutex");
  ASSERT_NE(a, nullptr);
  // Creation succeeds in both cases, so only the last error tells a new object from an existing
  // one.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateMutexW(nullptr, FALSE, u"QvTestMutex");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE c = OpenMutexW(SYNCHRONIZE, FALSE, u"QvTestMutex");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // one object behind all three handles
  std::atomic<DWORD> other{0};
  // Taken through b, refused through c in another thread, then released through a: ownership
  // belongs to the object and the thread, not to a handle.
  std::thread([&] { other = WaitForSingleObject(c, 0); }).join();
  EXPECT_EQ(other.load(), WAIT_TIMEOUT);
  ReleaseMutex(a);
  // Mutexes and events share one name space, so a name in use by another kind is refused.
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"QvTestMutex"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"QvNoSuchMutex"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HANDLE e1 = CreateEventA(nullptr, TRUE, FALSE, "QvTestEvent");
  HANDLE e2 = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"QvTestEvent");
  ASSERT_NE(e2, nullptr);
  // Set through the second handle and seen through the first, which was created by the narrow
  // call.
  SetEvent(e2);
  EXPECT_EQ(WaitForSingleObject(e1, 0), WAIT_OBJECT_0);
  for (HANDLE h : {a, b, c, e1, e2}) CloseHandle(h);
  // Once every handle is closed the name is gone.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"QvTestEvent"), nullptr);
}

TEST(Semaphores, CountsAndLimits) {
  // The initial count may not exceed the maximum.
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE s = CreateSemaphoreW(nullptr, 2, 3, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
  // The two waits above brought the count from 2 to 0.
  EXPECT_EQ(previous, 0);
  // 2 and 2 would pass the limit of 3. The release is refused as a whole, and the next one still
  // finds 2.
  EXPECT_FALSE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(previous, 2);
  CloseHandle(s);
}

// Runs the helper program for the lifetime of the object. The destructor closes the handles but
// does not wait, so a test that needs the child to have finished must call code().
struct Child {
  PROCESS_INFORMATION pi{};
  explicit Child(const std::u16string &args) {
    // The path is quoted because it may contain spaces. CreateProcessW needs a writable command
    // line, so the string is a local variable.
    std::u16string line = u"\"" + qv::windows_path(QV_CHILD) + u"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Zeroed handles mark a child that did not start; the destructor and code() both test for
    // them.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) pi = {};
  }
  ~Child() {
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
  }
  // Gives 1000 if the child never started and 1001 if its exit code could not be read; the probes
  // below expect neither. A child still running after 10 seconds yields STILL_ACTIVE.
  DWORD code() {
    if (!pi.hProcess) return 1000;
    WaitForSingleObject(pi.hProcess, 10000);
    DWORD c = 1001;
    GetExitCodeProcess(pi.hProcess, &c);
    return c;
  }
};

// The child opens the named mutex and tries to take it: its exit code is 10 * existed + owned.
DWORD probe_from_child(const std::u16string &name) { return Child(u"mutex " + name).code(); }

TEST(NamedMutex, SeenFromASecondProcess) {
  const std::u16string name = u"Global\\QvSingleInstance";
  EXPECT_EQ(probe_from_child(name), 1u);  // nobody has it: created, owned
  HANDLE m = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The name exists, which gives 10, but ownership is refused, which adds 0.
  EXPECT_EQ(probe_from_child(name), 10u);  // exists and is owned here
  ASSERT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(probe_from_child(name), 11u);  // exists, free to take
  ASSERT_TRUE(CloseHandle(m));
  // The last handle is closed, so the name is gone and the child creates it anew.
  EXPECT_EQ(probe_from_child(name), 1u);
}

TEST(NamedMutex, AWaitInAnotherProcessEndsWhenTheOwnerReleases) {
  const std::u16string name = u"QvHandOver";
  HANDLE m = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(m, nullptr);
  Child waiter(u"mutex " + name + u" 10000");
  // Time for the child to start and block. The check below then shows that it is still waiting,
  // not finished early.
  Sleep(100);
  DWORD still = 0;
  GetExitCodeProcess(waiter.pi.hProcess, &still);
  EXPECT_EQ(still, STILL_ACTIVE);
  ASSERT_TRUE(ReleaseMutex(m));
  // The child found the name and got the mutex after the release: 10 and 1.
  EXPECT_EQ(waiter.code(), 11u);
  CloseHandle(m);
}

TEST(NamedMutex, AnOwnerThatDiesLeavesItAbandoned) {
  const std::u16string name = u"QvCrashed";
  // The object is a temporary, so its handles are closed at the end of this line. The abandoned
  // state must outlast the child and be seen by the wait below.
  EXPECT_EQ(Child(u"mutex-die " + name).code(), 0u);
  HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED);
  ASSERT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(probe_from_child(name), 11u);  // released properly this time: not abandoned again
  CloseHandle(m);
}

}  // namespace
