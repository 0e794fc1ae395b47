/*
 * Checks the in-process primitives: critical sections, one-time initialisation, interlocked
 * arithmetic and thread-local slots. Most tests start short-lived threads and join them before
 * reading results, so the outcome does not depend on timing. Counters raised by several threads at
 * once then show lost updates as a wrong total. Other checks fix the exact return values, since
 * old and new values are easily confused.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  // Two plain entries and one successful try, all by the same thread, so three leaves are needed.
  EXPECT_EQ(cs.RecursionCount, 3);
  std::atomic<int> other{-1};
  // The try has to come from another thread, because the owner would simply enter again. Joining
  // at once makes the result final.
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_EQ(other.load(), FALSE);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_EQ(other.load(), FALSE);  // still held once
  LeaveCriticalSection(&cs);
  std::thread([&] {
    other = TryEnterCriticalSection(&cs);
    // The thread that got in must leave again, or the section would still be owned when it is
    // deleted.
    if (other) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_EQ(other.load(), TRUE);
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, SerialisesUpdates) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  long counter = 0;  // plain: only the section protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&cs);
        // Entered twice so that the inner leave is tested too: if it released the section, another
        // thread could slip in before the outer leave.
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  for (auto &t : threads) t.join();
  // Four threads with 20000 rounds each.
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&cs);
}

std::atomic<int> g_once_calls{0};
BOOL WINAPI once_fn(PINIT_ONCE, PVOID param, PVOID *context) {
  ++g_once_calls;
  *context = param;
  return TRUE;
}
// Returning FALSE marks the initialisation as failed, so the next call must run a callback again.
BOOL WINAPI failing_once(PINIT_ONCE, PVOID, PVOID *) {
  ++g_once_calls;
  return FALSE;
}

TEST(InitOnce, RunsOnceAcrossThreadsAndRetriesAfterFailure) {
  // The counter is shared by both callbacks and is cleared before each part.
  g_once_calls = 0;
  INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  // The low bits of a context pointer are reserved by INIT_ONCE, so the object needs an aligned
  // address.
  alignas(8) static int payload = 5;
  std::vector<std::thread> threads;
  std::atomic<int> right_context{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      LPVOID ctx = nullptr;
      // Threads that did not run the callback must get the same context as the one that did.
      if (InitOnceExecuteOnce(&once, once_fn, &payload, &ctx) && ctx == &payload) ++right_context;
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(g_once_calls.load(), 1);
  EXPECT_EQ(right_context.load(), 8);

  g_once_calls = 0;
  INIT_ONCE again;
  InitOnceInitialize(&again);
  EXPECT_FALSE(InitOnceExecuteOnce(&again, failing_once, nullptr, nullptr));
  EXPECT_FALSE(InitOnceExecuteOnce(&again, failing_once, nullptr, nullptr));
  EXPECT_EQ(g_once_calls.load(), 2);  // a failed run leaves it to be tried again
  // After two failures a successful callback still completes it; the caller may pass null if it
  // does not want the context.
  EXPECT_TRUE(InitOnceExecuteOnce(&again, once_fn, &payload, nullptr));
}

TEST(Interlocked, ResultsAsWindowsReturnsThem) {
  LONG v = 5;
  // Increment and decrement return the new value, while the exchange calls return the old one:
  // Exchange swaps 5 for 9 and returns 5, then ExchangeAdd returns 9 and leaves 12.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 11), 12);  // no match: unchanged
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
  // Above 32 bits, so an operation on only the low half would show.
  LONGLONG w = 1LL << 40;
  EXPECT_EQ(InterlockedIncrement64(&w), (1LL << 40) + 1);
  EXPECT_EQ(InterlockedCompareExchange64(&w, 0, (1LL << 40) + 1), (1LL << 40) + 1);
  EXPECT_EQ(w, 0);
  int a = 0, b = 0;
  PVOID p = &a;
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  // p holds &b by now, so the comparison with &a fails: the current value is returned and p stays.
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
  EXPECT_EQ(p, &b);

  LONG shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&shared);
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(shared, 40000);
}

TEST(Tls, ValuesArePerThreadAndFreedSlotsReadNull) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 1, theirs = 2;
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  std::thread([&] {
    // A new thread starts with null in the slot, although the first thread has already stored a
    // value.
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    // Null is also a valid stored value, so success is told by the last error, which TlsGetValue
    // clears.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    TlsSetValue(slot, &theirs);
    EXPECT_EQ(TlsGetValue(slot), &theirs);
  }).join();
  // The value stored by the other thread left this one alone.
  EXPECT_EQ(TlsGetValue(slot), &mine);
  ASSERT_TRUE(TlsFree(slot));
  EXPECT_FALSE(TlsFree(slot));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(TlsSetValue(slot, &mine));
  DWORD reused = TlsAlloc();
  // The freed index is expected to be handed out again, which gives the null check below its
  // meaning.
  EXPECT_EQ(reused, slot);
  EXPECT_EQ(TlsGetValue(reused), nullptr);  // the old value does not leak into the new owner
  TlsFree(reused);
}

}  // namespace
