/*
 * Has several writers, first as processes and then as threads, create one registry key and fill it
 * at the same time, then checks that no write was lost. Both tests run write_values for each
 * writer, wait for all of them to end, and only then call expect_every_value, which reads the
 * result back.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "reg_fixture.h"

namespace {

using regtest::Key;

constexpr int kWriters = 4;
constexpr int kValuesEach = 60;

// Names such as "w2-7" differ between writers, so no writer overwrites another's value and the
// total can be counted. The text is ASCII, so widening it character by character is enough.
std::u16string value_name(int writer, int i) {
  std::string s = "w" + std::to_string(writer) + "-" + std::to_string(i);
  return std::u16string(s.begin(), s.end());
}

// One writer: creates the shared key itself (all writers race on that too) and writes its own values, each
// in its own call. Returns the number of calls that failed.
int write_values(int writer) {
  // If the key itself cannot be opened the result is 1000, more than the 60 failures the loop
  // could count.
  int failures = 0;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Race\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 1000;
  for (int i = 0; i < kValuesEach; ++i) {
    // The number encodes its origin: writer 2, value 7 stores 2007. As i stays below 1000, two
    // writers cannot store the same number.
    DWORD v = static_cast<DWORD>(writer * 1000 + i);
    if (RegSetValueExW(key, value_name(writer, i).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4)) ++failures;
  }
  RegCloseKey(key);
  return failures;
}

void expect_every_value(int writers) {
  Key key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Race\\Shared", 0, KEY_READ, key.out()), ERROR_SUCCESS);
  DWORD subkeys = 0, values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            0);
  // Four writers with 60 values each make 240. The count catches extra values, and the loop below
  // catches missing or mixed-up ones.
  EXPECT_EQ(values, static_cast<DWORD>(writers * kValuesEach));
  for (int w = 0; w < writers; ++w)
    for (int i = 0; i < kValuesEach; ++i) {
      DWORD v = 0, size = 4;
      ASSERT_EQ(RegQueryValueExW(key, value_name(w, i).c_str(), nullptr, nullptr, reinterpret_cast<BYTE *>(&v), &size),
                0);
      EXPECT_EQ(v, static_cast<DWORD>(w * 1000 + i));
    }
  Key race;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Race", 0, KEY_READ, race.out()), 0);
  ASSERT_EQ(RegQueryInfoKeyW(race, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            0);
  EXPECT_EQ(subkeys, 1u) << "the racing creates made one key";
}

TEST(RegistryConcurrency, ProcessesWritingAtOnceLoseNothing) {
  // The parent has the database open already, as a real process would.
  Key warm;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Warm", warm.out()), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // _exit ends the child without running the exit handlers and test framework code it inherited
    // from the parent. The count is reduced to 0 or 1 because an exit status keeps only eight
    // bits.
    if (pid == 0) _exit(write_values(w) == 0 ? 0 : 1);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer process saw a failed call";
  }
  expect_every_value(kWriters);
}

TEST(RegistryConcurrency, ThreadsWritingAtOnceLoseNothing) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each writes its own element and the vector never moves; no
  // lock is needed, and the join comes before the read.
  std::vector<int> failures(kWriters, 0);
  for (int w = 0; w < kWriters; ++w) threads.emplace_back([w, &failures] { failures[w] = write_values(w); });
  for (auto &t : threads) t.join();
  EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
  expect_every_value(kWriters);
}

}  // namespace
