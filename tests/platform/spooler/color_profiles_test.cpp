// Colour management: the colour folder's size protocol, installing only real ICC profiles, and associating an
// installed profile with a printer as its printer data.
#include <icm.h>

#include <fstream>

#include "qv/paths.h"
#include "spooler_fixture.h"

namespace {

using namespace spltest;

// Builds a zero-filled ICC profile of `size` bytes. The length it claims for itself goes
// big-endian into bytes 0 to 3, so 132 becomes 00 00 00 84, and the signature goes to offset 36.
// The claimed and the real length are separate arguments so that a case can make them disagree.
std::string icc(uint32_t declared, size_t size, const char *signature = "acsp") {
  std::string bytes(size, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(declared >> (24 - 8 * i));
  // Writes the signature only if all four bytes fit, so a shorter buffer keeps its length and
  // replace() gets no position past the end.
  if (size >= 40) bytes.replace(36, 4, signature);
  return bytes;
}

// Creates the parent folders first, because std::ofstream does not create them and would fail to
// open.
void write(const char16_t *path, const std::string &bytes) {
  auto host = *qv::host_path(path);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << bytes;
}

TEST(ColorProfiles, DirectoryIsSizedFirst) {
  DWORD size = 0;
  EXPECT_FALSE(GetColorDirectoryA(nullptr, nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  const std::string expected = "C:\\Windows\\System32\\spool\\drivers\\color";
  EXPECT_EQ(size, expected.size() + 1);
  std::string buffer(size, 'x');
  // One byte too few must be refused. The short size lives in its own variable so that `size`
  // stays right for the call that succeeds.
  DWORD small = size - 1;
  EXPECT_FALSE(GetColorDirectoryA(nullptr, buffer.data(), &small));
  ASSERT_TRUE(GetColorDirectoryA(nullptr, buffer.data(), &size));
  EXPECT_STREQ(buffer.c_str(), expected.c_str());
  WCHAR wide[MAX_PATH];
  DWORD bytes = sizeof wide;
  ASSERT_TRUE(GetColorDirectoryW(nullptr, wide, &bytes));
  // The wide call counts bytes, not characters, so the same path with its terminator needs twice
  // as many.
  EXPECT_EQ(bytes, (expected.size() + 1) * 2);
  // Naming another machine is refused, although the buffer is large enough.
  EXPECT_FALSE(GetColorDirectoryA("\\\\other", buffer.data(), &size));
}

TEST(ColorProfiles, InstallChecksTheIccHeader) {
  struct Case {
    const char *what;
    std::string bytes;
    DWORD error;  // 0: installed
  } cases[] = {
      {"a profile", icc(132, 132), 0},
      {"no signature", icc(132, 132, "xxxx"), ERROR_INVALID_PROFILE},
      {"shorter than its header", icc(132, 100), ERROR_INVALID_PROFILE},
      {"declares more than it holds", icc(4000, 132), ERROR_INVALID_PROFILE},
      {"declares less than a header", icc(64, 132), ERROR_INVALID_PROFILE},
  };
  for (const auto &c : cases) {
    write(u"C:\\media\\P.ICM", c.bytes);
    // Removes the copy left by an earlier case or run, so that the check for the installed file
    // speaks for this case alone.
    std::filesystem::remove(*qv::host_path(u"C:\\Windows\\System32\\spool\\drivers\\color\\P.ICM"));
    SetLastError(0);
    BOOL ok = InstallColorProfileA(nullptr, "C:\\media\\P.ICM");
    EXPECT_EQ(ok, c.error == 0) << c.what;
    if (!ok) {
      EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_EQ(std::filesystem::exists(*qv::host_path(u"C:\\Windows\\System32\\spool\\drivers\\color\\P.ICM")),
              c.error == 0)
        << c.what;
  }
  EXPECT_FALSE(InstallColorProfileA(nullptr, "C:\\media\\NONE.ICM"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The media file still holds the last refused case, which declares 64 bytes. The expected error
  // is nevertheless access denied, so the caller's rights count before the contents of the
  // profile.
  set_admin(false);
  EXPECT_FALSE(InstallColorProfileA(nullptr, "C:\\media\\P.ICM"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  set_admin(true);
}

TEST(ColorProfiles, AssociationIsThePrintersData) {
  add_test_driver();
  add_test_printer(u"NUL:");
  EXPECT_FALSE(AssociateColorProfileWithDeviceA(nullptr, "P.ICM", "QV Test Printer"));  // not installed yet
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROFILE_NOT_FOUND));
  write(u"C:\\media\\P.ICM", icc(132, 132));
  ASSERT_TRUE(InstallColorProfileA(nullptr, "C:\\media\\P.ICM"));
  // The profile is installed by now, so this refusal comes from the unknown printer.
  EXPECT_FALSE(AssociateColorProfileWithDeviceA(nullptr, "P.ICM", "No Such Printer"));
  ASSERT_TRUE(AssociateColorProfileWithDeviceA(nullptr, "P.ICM", "QV Test Printer"));
  HANDLE h = open(kPrinter);
  WCHAR value[MAX_PATH] = {};
  DWORD type = 0, needed = 0;
  // The association is a printer data value under the key ColorProfiles, named after the profile
  // and holding the profile's name as text.
  ASSERT_EQ(GetPrinterDataExW(h, u"ColorProfiles", u"P.ICM", &type, reinterpret_cast<LPBYTE>(value), sizeof value,
                              &needed),
            0u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::u16string(value), u"P.ICM");
  ClosePrinter(h);
}

}  // namespace
