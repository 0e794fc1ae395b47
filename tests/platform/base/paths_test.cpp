/*
 * Checks the mapping between Windows and host paths in both directions. Drive C lives in a drive_c
 * folder under the test root, and Z stands for the host's root. host_path gives an empty optional
 * for input it cannot map. One test creates real folders and a file, because matching names
 * without regard to case depends on what is on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "qv/paths.h"
#include "qvtest.h"

namespace {

namespace fs = std::filesystem;

TEST(HostPath, DrivesMapToRootFoldersAndZToHostRoot) {
  std::string c = (qvtest::root() / "drive_c").string();
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"C:\\Windows\\System32", c + "/Windows/System32"},
      {u"c:/windows/../Temp/./x.txt", c + "/Temp/x.txt"},
      {u"C:\\..\\..\\escape", c + "/escape"},  // ".." stops at the drive root, as on Windows
      {u"Z:\\etc\\hosts", "/etc/hosts"},
      {u"Z:\\", "/"},
      {u"C:\\dir\\name. ", c + "/dir/name"},  // trailing dots and spaces dropped
      {u"C:\\nul", "/dev/null"},
  };
  for (const auto &k : cases) {
    auto got = qv::host_path(k.in);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, k.out);
  }
}

TEST(HostPath, RefusesWhatCannotBeMapped) {
  EXPECT_FALSE(qv::host_path(u"\\\\server\\share\\x").has_value());
  EXPECT_FALSE(qv::host_path(u"").has_value());
  // The explicit length of 6 keeps the NUL and the b after it; without it the string would be the
  // valid path C:\a.
  EXPECT_FALSE(qv::host_path(std::u16string(u"C:\\a\0b", 6)).has_value());
}

TEST(HostPath, MatchesExistingNamesWithoutRegardToCase) {
  fs::path dir = qvtest::root() / "drive_c" / "Program Files" / "Vendor";
  fs::create_directories(dir);
  // The file has to exist before the lookup, which then returns the spelling on disk.
  std::ofstream(dir / "Setup.INI") << "x";
  auto got = qv::host_path(u"c:\\PROGRAM FILES\\vendor\\setup.ini");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (dir / "Setup.INI").string());
  // A name that does not exist keeps the caller's spelling (it is about to be created).
  EXPECT_EQ(*qv::host_path(u"C:\\program files\\NewDir"), (qvtest::root() / "drive_c/Program Files/NewDir").string());
}

TEST(WindowsPath, RoundTripsThroughHostPath) {
  std::string host = (qvtest::root() / "drive_c" / "Windows" / "Temp").string();
  EXPECT_EQ(qv::windows_path(host), u"C:\\Windows\\Temp");
  EXPECT_EQ(qv::windows_path("/usr/lib/x.so"), u"Z:\\usr\\lib\\x.so");
  EXPECT_EQ(*qv::host_path(qv::windows_path("/usr/lib/x.so")), "/usr/lib/x.so");
}

}  // namespace
