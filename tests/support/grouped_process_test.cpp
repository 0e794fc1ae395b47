// A suite runs in one process under ctest. A "threadsafe" death test re-executes the test program for its one
// test; gtest tells no listener of the child's test, so the child works in the root of the test that started
// it (from the environment), never in an earlier test's; the suite's later tests still get their own. A run
// in which every test skipped exits with the code ctest takes for "skipped"; any other run keeps gtest's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qvtest.h"

namespace {

std::filesystem::path g_first_root;

TEST(GroupedDeathTest, EarlierTestLeavesAFileInItsRoot) {
  g_first_root = qvtest::root();
  std::ofstream(qvtest::root() / "left-by-first") << "x";
  ASSERT_TRUE(std::filesystem::exists(qvtest::root() / "left-by-first"));
}

// The child re-runs the test's body up to its statement, so it learns the parent's root from the environment
// the parent set before the statement (the child's own body leaves it as inherited).
int child_checks() {
  const char *parent = std::getenv("QV_GROUPED_PARENT_ROOT");
  const char *env = std::getenv("QV_PLATFORM_ROOT");
  if (!parent || !env) return 2;
  if (std::filesystem::path(env) != parent) return 3;
  if (!g_first_root.empty() || !std::filesystem::is_directory(env)) return 4;
  std::ofstream(std::filesystem::path(env) / "left-by-child") << "x";
  return 0;
}

TEST(GroupedDeathTest, ThreadsafeChildWorksInItsOwnTestsRoot) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path parent_root = qvtest::root();
  setenv("QV_GROUPED_PARENT_ROOT", parent_root.c_str(), 0);
  // Run with its suite (not alone, and not in the child, which re-runs this body up to its statement): each
  // test got its own root, and the earlier one's is gone.
  if (!g_first_root.empty()) {
    EXPECT_NE(parent_root, g_first_root);
    EXPECT_FALSE(std::filesystem::exists(g_first_root));
  }
  EXPECT_EXIT(std::exit(child_checks()), ::testing::ExitedWithCode(0), "");
  EXPECT_DEATH(
      {
        std::fputs("child abort\n", stderr);
        std::abort();
      },
      "child abort");
  EXPECT_TRUE(std::filesystem::exists(parent_root / "left-by-child"));
  EXPECT_TRUE(std::filesystem::is_directory(parent_root));
  unsetenv("QV_GROUPED_PARENT_ROOT");
}

TEST(GroupedDeathTest, LaterTestStillRuns) { EXPECT_TRUE(std::filesystem::is_empty(qvtest::root())); }

// Pass unless the run that checks the exit codes asks them to skip or fail.
TEST(SkipWhenAsked, First) {
  if (std::getenv("QV_SKIP_WHEN_ASKED")) GTEST_SKIP() << "asked";
}
TEST(SkipWhenAsked, Second) {
  if (std::getenv("QV_SKIP_WHEN_ASKED")) GTEST_SKIP() << "asked";
  if (std::getenv("QV_FAIL_WHEN_ASKED")) FAIL() << "asked";
}
TEST(SkipWhenAsked, Passes) {}

TEST(AllSkippedExit, OnlyARunWhoseEveryTestSkippedGetsTheCode) {
  if (std::getenv("QV_SKIP_WHEN_ASKED")) GTEST_SKIP() << "the run being checked";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  struct Case {
    const char *env, *filter;
    int exit;
  };
  const std::vector<Case> cases = {
      {"QV_TEST_ALL_SKIPPED_EXIT=77 QV_SKIP_WHEN_ASKED=1", "SkipWhenAsked.First:SkipWhenAsked.Second", 77},
      {"QV_TEST_ALL_SKIPPED_EXIT=77 QV_SKIP_WHEN_ASKED=1", "SkipWhenAsked.*", 0},  // one passed
      {"QV_TEST_ALL_SKIPPED_EXIT=77 QV_FAIL_WHEN_ASKED=1", "SkipWhenAsked.*", 1},  // a failure is not a skip
      {"-u QV_TEST_ALL_SKIPPED_EXIT QV_SKIP_WHEN_ASKED=1", "SkipWhenAsked.First", 0},  // outside ctest
      {"QV_TEST_ALL_SKIPPED_EXIT=77", "SkipWhenAsked.*", 0},
  };
  for (const Case &c : cases) {
    std::string output;
    const int got = qvtest::run(std::string("env ") + c.env + " '" + self + "' --gtest_filter=" + c.filter, &output);
    EXPECT_EQ(got, c.exit) << c.env << " " << c.filter << "\n" << output;
  }
}

}  // namespace
