// Installing a driver again over one that processes may have loaded: unchanged files stay as they are, changed
// ones arrive by rename (a process holding the old file keeps its bytes), APD_COPY_NEW_FILES keeps a newer
// installed file, and an install that fails part way leaves the files and the record as they were.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include "qv/paths.h"
#include "qvtest.h"
#include "spooler_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace spltest;

fs::path media() { return qvtest::root() / "drive_c" / "media"; }
fs::path installed() { return *qv::host_path(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3"); }

ino_t inode(const fs::path &p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_ino;
}

BOOL reinstall(DWORD flags, const std::u16string &extra = {}) { return install_test_driver(flags, u"TSTDRV1C.DLL", extra); }

// The dependent files of the installed kDriver, as the spooler reports them.
std::vector<std::u16string> recorded_dependents() {
  DWORD needed = 0, count = 0;
  EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  EXPECT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 3, buf.data(), needed, &needed, &count));
  std::vector<std::u16string> out;
  auto *d = reinterpret_cast<DRIVER_INFO_3W *>(buf.data());
  for (DWORD i = 0; i < count; ++i)
    if (std::u16string(d[i].pName) == kDriver)
      for (const char16_t *p = d[i].pDependentFiles; p && *p; p += out.back().size() + 1) out.emplace_back(p);
  return out;
}

// Every file of the driver directory with its bytes; staging leftovers would show up here too.
std::map<std::string, std::string> driver_directory() {
  std::map<std::string, std::string> files;
  for (const auto &e : fs::directory_iterator(installed()))
    files[e.path().filename().string()] = read_file(e.path().string());
  return files;
}

TEST(DriverInstall, UnchangedFilesStayAndAChangedFileArrivesByRename) {
  add_test_driver();
  ino_t driver_inode = inode(installed() / "TSTDRV1G.DLL"), data_inode = inode(installed() / "TSTDRV1D.VMD");
  // A process that has the model file open (as a loaded module is mapped) while the driver is installed again.
  std::ifstream held(installed() / "TSTDRV1D.VMD", std::ios::binary);
  std::ofstream(media() / "TSTDRV1D.VMD") << "the rebuilt model";

  ASSERT_TRUE(reinstall(APD_COPY_ALL_FILES)) << GetLastError();
  EXPECT_EQ(inode(installed() / "TSTDRV1G.DLL"), driver_inode);
  EXPECT_NE(inode(installed() / "TSTDRV1D.VMD"), data_inode);
  std::string old_bytes((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>());
  EXPECT_EQ(old_bytes, "TSTDRV1D.VMD");
  EXPECT_EQ(driver_directory(), (std::map<std::string, std::string>{{"TSTDRV1C.DLL", "TSTDRV1C.DLL"},
                                                                    {"TSTDRV1D.VMD", "the rebuilt model"},
                                                                    {"TSTDRV1G.DLL", "TSTDRV1G.DLL"},
                                                                    {"TSTDRV1H.CHM", "TSTDRV1H.CHM"}}));
}

TEST(DriverInstall, CopyFlagsDecideWhetherAnOlderFileReplacesANewerOne) {
  const struct {
    DWORD flags;
    bool source_older, replaced;
  } cases[] = {
      {APD_COPY_NEW_FILES, false, true},
      {APD_COPY_NEW_FILES, true, false},
      {APD_COPY_ALL_FILES, true, true},
      {APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY, true, true},
  };
  add_test_driver();
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << (c.source_older ? ", older source" : ""));
    std::ofstream(installed() / "TSTDRV1G.DLL", std::ios::trunc) << "installed";
    std::ofstream(media() / "TSTDRV1G.DLL", std::ios::trunc) << "from the media";
    auto now = fs::file_time_type::clock::now();
    fs::last_write_time(installed() / "TSTDRV1G.DLL", now);
    fs::last_write_time(media() / "TSTDRV1G.DLL", c.source_older ? now - std::chrono::hours(24) : now);
    ASSERT_TRUE(reinstall(c.flags)) << GetLastError();
    EXPECT_EQ(read_file((installed() / "TSTDRV1G.DLL").string()), c.replaced ? "from the media" : "installed");
    if (c.replaced) {  // the copy keeps the source's time, which the next APD_COPY_NEW_FILES compares against
      EXPECT_EQ(fs::last_write_time(installed() / "TSTDRV1G.DLL"), fs::last_write_time(media() / "TSTDRV1G.DLL"));
    }
  }
}

// Runs `body` in a child process whose files may not grow past `limit` bytes (a full disk for what it
// writes); the child's exit status is the Win32 error the body returns.
DWORD with_file_size_limit(rlim_t limit, DWORD (*body)()) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of killing the process
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    _exit(static_cast<int>(body() & 0xff));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 0xffffffff;
}

TEST(DriverInstall, AnInstallThatFailsPartWayLeavesFilesAndRecordAsTheyWere) {
  enum class Failure { missing_file, disk_full };
  for (Failure failure : {Failure::missing_file, Failure::disk_full}) {
    SCOPED_TRACE(failure == Failure::missing_file ? "a file missing" : "the disk full");
    add_test_driver();
    auto before = driver_directory();
    auto dependents = recorded_dependents();
    // The new set changes the first files and adds a large one last.
    std::ofstream(media() / "TSTDRV1G.DLL", std::ios::trunc) << "new graphics driver";
    std::ofstream(media() / "TSTDRV1D.VMD", std::ios::trunc) << "new model";
    if (failure == Failure::disk_full) std::ofstream(media() / "TSTDRV1L.DAT") << std::string(1 << 20, 'L');

    DWORD err = failure == Failure::missing_file
                    ? (reinstall(APD_COPY_ALL_FILES, u"TSTDRV1L.DAT") ? 0 : GetLastError())
                    : with_file_size_limit(256 * 1024, [] {
                        return reinstall(APD_COPY_ALL_FILES, u"TSTDRV1L.DAT") ? DWORD{0} : GetLastError();
                      });
    EXPECT_EQ(err, static_cast<DWORD>(failure == Failure::missing_file ? ERROR_FILE_NOT_FOUND : ERROR_DISK_FULL));
    EXPECT_EQ(driver_directory(), before);
    EXPECT_EQ(recorded_dependents(), dependents);
    fs::remove(media() / "TSTDRV1L.DAT");
  }
}

}  // namespace
