#include <gtest/gtest.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "qv/platform.h"
#include "windows.h"
#include "winspool.h"
#include "qvtest.h"
#include "qvtest_driver.h"

namespace qvtest {
namespace {

std::filesystem::path g_root;

// Where the per-test roots go: $QV_TEST_ROOT_PARENT, else /dev/shm when it is a tmpfs with room that allows
// programs (some tests run one they write into their root), else the temporary folder. A root lives for one
// test, so nothing in it has to reach a disk; on one, every driver install waits for its files to be synced.
std::filesystem::path root_parent() {
  if (const char *p = std::getenv("QV_TEST_ROOT_PARENT"); p && *p) return p;
  struct statfs fs {};
  struct statvfs vfs {};
  constexpr unsigned long long kRoom = 2ull << 30;
  if (statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && statvfs("/dev/shm", &vfs) == 0 &&
      !(vfs.f_flag & ST_NOEXEC) && static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize >= kRoom &&
      access("/dev/shm", W_OK | X_OK) == 0)
    return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

class FreshRoot : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &) override {
    static const std::filesystem::path parent = root_parent();
    std::string tmpl = (parent / "qvtest-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    g_root = tmpl;
    setenv("QV_PLATFORM_ROOT", g_root.c_str(), 1);
    qv::platform::reset();
  }
  void OnTestEnd(const ::testing::TestInfo &info) override {
    qv::platform::reset();
    if (std::getenv("QV_KEEP_TEST_ROOT") || (info.result() && info.result()->Failed() && std::getenv("QV_KEEP_FAILED_ROOT"))) {
      std::fprintf(stderr, "platform root kept: %s\n", g_root.c_str());
      return;
    }
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  }
};

}  // namespace

std::filesystem::path root() { return g_root; }

uint32_t add_printer_driver(const std::u16string &name, const std::u16string &driver, const std::u16string &data,
                            const std::u16string &config, const std::vector<std::u16string> &dependents,
                            uint32_t flags) {
  std::u16string n = name, drv = driver, dat = data, cfg = config, deps;
  for (const auto &d : dependents) {
    deps += d;
    deps += u'\0';
  }
  deps += u'\0';
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  di.pName = n.data();
  di.pDriverPath = drv.data();
  di.pDataFile = dat.data();
  di.pConfigFile = cfg.data();
  di.pDependentFiles = dependents.empty() ? nullptr : deps.data();
  return AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), flags) ? 0 : GetLastError();
}

int run(const std::string &command, std::string *output) {
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    if (output) output->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qvtest

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new qvtest::FreshRoot);
  int status = RUN_ALL_TESTS();
  // ctest runs a whole suite in one process; it tells a run that only skipped from one that passed by this code.
  const auto *unit = ::testing::UnitTest::GetInstance();
  const char *skipped_exit = std::getenv("QV_TEST_ALL_SKIPPED_EXIT");
  if (status == 0 && skipped_exit && unit->skipped_test_count() > 0 && unit->successful_test_count() == 0)
    return std::atoi(skipped_exit);
  return status;
}
