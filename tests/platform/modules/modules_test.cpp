/*
 * Tests loading, finding and freeing libraries under Windows names while the files lie on host
 * paths. Helpers turn host paths into Windows form, and small test libraries supply known exports
 * and write their DllMain calls to a log. The log tests compare that file's whole text, so the
 * order of loads and frees matters. Handles are reference counted across the process, so a test
 * that leaves a library loaded can affect later ones.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qv/modules.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "qvtest.h"

namespace {

std::u16string driver_file(const char *name) { return qv::windows_path((qvtest::driver_dir() / name).string()); }
std::u16string test_dll(const char *name) {
  return qv::windows_path((qvtest::test_bin_dir() / "modules" / name).string());
}

// Looks up an export and casts it to the wanted function type by way of void*. A failed lookup
// stays null, so callers can test the result before calling it.
template <class F>
F proc(HMODULE h, LPCSTR name) {
  return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(h, name)));
}
void *addr(FARPROC p) { return reinterpret_cast<void *>(p); }

// n counts characters without the terminator and is 0 on failure, so an unknown handle gives an
// empty string.
std::u16string file_name(HMODULE h) {
  WCHAR buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(h, buf, MAX_PATH * 4);
  return std::u16string(buf, n);
}

// Collects what the test libraries' DllMain saw.
class DllMainLog : public ::testing::Test {
 protected:
  // The variable must be set before any library is loaded, because DllMain looks it up on each
  // call and logs nothing without it.
  void SetUp() override {
    path_ = (qvtest::root() / "dllmain.log").string();
    setenv("QV_TEST_DLLMAIN_LOG", path_.c_str(), 1);
  }
  // Also clears the failure switch, so a test that stops early cannot make later loads fail.
  void TearDown() override {
    unsetenv("QV_TEST_DLLMAIN_LOG");
    unsetenv("QV_TEST_DLLMAIN_FAIL");
  }
  // Opens the file anew on each call to see what has been appended since. If no DllMain has
  // written yet the file does not exist and the result is empty, which the data-file test relies
  // on.
  std::string log() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path_;
};

TEST(Siblings, ALibraryFindsItsSiblingByReplacingItsOwnFileName) {
  HMODULE settings = LoadLibraryW(driver_file("QVPDRJ1U.DLL").c_str());
  ASSERT_NE(settings, nullptr) << GetLastError();
  std::u16string own = file_name(settings);
  // 12 is the length of "QVPDRJ1U.DLL"; the check keeps the substr calls below from starting
  // before the string.
  ASSERT_GE(own.size(), 12u);
  EXPECT_EQ(own.substr(0, 3), u"Z:\\");
  EXPECT_EQ(own.substr(own.size() - 12), u"QVPDRJ1U.DLL");

  std::u16string sibling = own.substr(0, own.size() - 12) + u"QVPDRJ1D.DLL";
  HMODULE device = LoadLibraryW(sibling.c_str());
  ASSERT_NE(device, nullptr) << GetLastError();
  EXPECT_NE(device, settings);
  EXPECT_EQ(file_name(device), sibling);
  EXPECT_NE(GetProcAddress(device, "DllMain"), nullptr);

  std::u16string missing = own.substr(0, own.size() - 12) + u"QVPDRZZZ.DLL";
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(missing.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(device));
  EXPECT_TRUE(FreeLibrary(settings));
}

TEST(GetProcAddress, OnlyTheModulesOwnExportsAndItsOrdinals) {
  HMODULE a = LoadLibraryW(test_dll("QVTSTA1U.DLL").c_str());
  ASSERT_NE(a, nullptr);
  auto seven = proc<int (*)()>(a, "Seven");
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven(), 7);
  // Name and ordinal must lead to the same function; the library's own ordinal table maps 7 to
  // Seven and 8 to Eight.
  EXPECT_EQ(addr(GetProcAddress(a, MAKEINTRESOURCEA(7))), reinterpret_cast<void *>(seven));
  auto eight = proc<int (*)()>(a, MAKEINTRESOURCEA(8));
  ASSERT_NE(eight, nullptr);
  EXPECT_EQ(eight(), 8);
  // GetLastError and malloc exist elsewhere in the process, so finding them here would mean the
  // search had left the library. Ordinal 9 is missing from its table.
  struct Miss {
    LPCSTR name;
  } misses[] = {{"Nine"}, {MAKEINTRESOURCEA(9)}, {"GetLastError"} /* the platform's, not the library's */,
                {"malloc"}};
  for (const auto &m : misses) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(a, m.name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(0x1234), "Seven"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  FreeLibrary(a);
}

TEST(SystemModules, ResolveToThePlatformLibrary) {
  // The spellings vary in case, extension and folder, and all must reach a system module.
  const char16_t *present[] = {u"kernel32.dll", u"KERNEL32", u"user32.dll", u"C:\\Windows\\System32\\ADVAPI32.DLL",
                               u"winspool.drv", u"hhctrl.ocx", u"SHFOLDER.DLL", u"ws2_32.dll", u"psapi.dll"};
  for (auto name : present) {
    SCOPED_TRACE(qv::to_utf8(name));
    HMODULE h = LoadLibraryW(name);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(qv::module_is_system(h));
    // The export must be the very function this program is linked to, not a copy.
    EXPECT_EQ(addr(GetProcAddress(h, "GetLastError")), reinterpret_cast<void *>(&GetLastError));
    EXPECT_EQ(GetModuleHandleW(name), h);
    EXPECT_TRUE(FreeLibrary(h));
  }
  // The reported name is in a fixed form, with the system folder and lower case, whatever spelling
  // was used to load it.
  EXPECT_EQ(file_name(LoadLibraryW(u"ADVAPI32.dll")), u"C:\\Windows\\System32\\advapi32.dll");
  EXPECT_EQ(LoadLibraryW(u"kernel32.dll"), GetModuleHandleW(u"C:\\WINDOWS\\system32\\kernel32.dll"));
  // Not every system name resolves: these must fail as missing modules, even with the full system
  // path.
  for (auto name : {u"MGMTAPI.DLL", u"SNMPAPI.DLL", u"C:\\Windows\\System32\\mgmtapi.dll"}) {
    SCOPED_TRACE(qv::to_utf8(name));
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  }
  EXPECT_EQ(LoadLibraryA("snmpapi.dll"), nullptr);
  EXPECT_NE(LoadLibraryA("Shlwapi.dll"), nullptr);
}

TEST(GetModuleFileName, TruncatesAsWindows) {
  std::u16string full = file_name(nullptr);  // the program
  // 21 is the length of "platform_modules_test", so renaming the test program breaks this check.
  EXPECT_EQ(full.substr(full.size() - 21), u"platform_modules_test");
  const DWORD len = static_cast<DWORD>(full.size());
  WCHAR buf[MAX_PATH * 4];
  SetLastError(0);
  // The size counts the terminator but the result does not, so len + 1 is the smallest buffer that
  // holds the whole name.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buf, len + 1), len);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(GetModuleFileNameW(nullptr, buf, len), len);  // one short: cut, terminated, error set
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), full.substr(0, len - 1));
  // On truncation the result is the buffer size, not the characters copied: with 4, three
  // characters and a terminator are written and 4 comes back.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buf, 4), 4u);
  EXPECT_EQ(std::u16string(buf), full.substr(0, 3));
  char abuf[MAX_PATH * 4];
  // The narrow length equals the wide one as long as the program's path is plain ASCII.
  EXPECT_EQ(GetModuleFileNameA(nullptr, abuf, sizeof abuf), len);
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x55), buf, 10), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(GetModuleHandle, ByNameByAddressAndNull) {
  EXPECT_EQ(GetModuleHandleW(u"QVTSTA1U.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  HMODULE a = LoadLibraryW(test_dll("QVTSTA1U.DLL").c_str());
  ASSERT_NE(a, nullptr);
  // Lookup ignores case and supplies a missing .DLL extension.
  EXPECT_EQ(GetModuleHandleW(u"qvtsta1u.dll"), a);
  EXPECT_EQ(GetModuleHandleW(u"QVTSTA1U"), a);
  EXPECT_EQ(GetModuleHandleA("QVTSTA1U.DLL"), a);
  auto own = proc<HMODULE (*)()>(a, "OwnHandle");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own(), a);
  HMODULE program = nullptr;
  // With the address flag the second argument is any address inside a module, not a name;
  // file_name is compiled into the program, so the program's handle comes back.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&file_name), &program));
  EXPECT_EQ(program, GetModuleHandleW(nullptr));
  EXPECT_NE(program, nullptr);
  EXPECT_NE(qv::module_dl_handle(a), nullptr);
  EXPECT_EQ(qv::module_host_path(a), (qvtest::test_bin_dir() / "modules" / "QVTSTA1U.DLL").string());
  EXPECT_TRUE(DisableThreadLibraryCalls(a));
  // Without UNCHANGED_REFCOUNT the count goes up, so it takes two frees to unload.
  HMODULE again = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(0, u"QVTSTA1U.DLL", &again));
  EXPECT_EQ(again, a);
  // The count is 2 here, one from LoadLibraryW and one from the call just above. OwnHandle added
  // none, as it asks for an unchanged count.
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(GetModuleHandleW(u"QVTSTA1U.DLL"), a);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(GetModuleHandleW(u"QVTSTA1U.DLL"), nullptr);
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(LoadLibrary, BareNamesAreSearchedInTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is saved here and put back at the end
  // for the other tests.
  const auto saved = std::filesystem::current_path();
  ASSERT_TRUE(SetCurrentDirectoryW(test_dll("").c_str()));
  HMODULE bare = LoadLibraryW(u"qvtstb1u");
  ASSERT_NE(bare, nullptr);
  // The bare lower-case name and the full path must meet in one module, which then needs both
  // frees.
  HMODULE full = LoadLibraryW(test_dll("QVTSTB1U.DLL").c_str());
  EXPECT_EQ(bare, full);
  FreeLibrary(full);
  FreeLibrary(bare);
  EXPECT_EQ(LoadLibraryW(u"QVTSTZZZ.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  std::filesystem::current_path(saved);
}

// Two spellings of one path share a module with a count of 2, so the first free logs nothing. The
// final 0 in each line means DllMain's reserved argument was null, as it is for an explicit
// FreeLibrary.
TEST_F(DllMainLog, AttachOnceDetachAtTheLastFree) {
  HMODULE a = LoadLibraryW(test_dll("QVTSTA1U.DLL").c_str());
  HMODULE a2 = LoadLibraryW(test_dll("qvtsta1u.dll").c_str());
  HMODULE b = LoadLibraryW(test_dll("QVTSTB1U.DLL").c_str());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a, a2);
  FreeLibrary(a);
  EXPECT_EQ(log(), "attach QVTSTA1U.DLL 0\nattach QVTSTB1U.DLL 0\n");
  FreeLibrary(b);
  FreeLibrary(a2);
  EXPECT_EQ(log(),
            "attach QVTSTA1U.DLL 0\nattach QVTSTB1U.DLL 0\ndetach QVTSTB1U.DLL 0\ndetach QVTSTA1U.DLL 0\n");
}

TEST_F(DllMainLog, DataFileLoadsRunNoDllMainUntilLoadedForCode) {
  const std::u16string path = test_dll("QVTSTA1U.DLL");
  HMODULE data = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(log(), "");
  EXPECT_EQ(GetModuleHandleW(path.c_str()), data);  // found by its full Windows-form name too
  // Loading the same file for code keeps the handle and runs the attach that the data load
  // skipped. Both loads count, so the detach comes only with the second free.
  HMODULE code = LoadLibraryW(path.c_str());
  EXPECT_EQ(code, data);
  EXPECT_EQ(log(), "attach QVTSTA1U.DLL 0\n");
  FreeLibrary(code);
  FreeLibrary(data);
  EXPECT_EQ(log(), "attach QVTSTA1U.DLL 0\ndetach QVTSTA1U.DLL 0\n");
}

TEST_F(DllMainLog, ARefusedAttachUnloadsAndFails) {
  // The library compares this value with its own name, given without the extension.
  setenv("QV_TEST_DLLMAIN_FAIL", "QVTSTB1U", 1);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(test_dll("QVTSTB1U.DLL").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  EXPECT_EQ(GetModuleHandleW(u"QVTSTB1U.DLL"), nullptr);
  // A library that refuses to attach is still sent a detach before it is unloaded.
  EXPECT_EQ(log(), "attach QVTSTB1U.DLL 0\ndetach QVTSTB1U.DLL 0\n");
  // Loading the same file again without the switch shows that the failed try left nothing behind.
  unsetenv("QV_TEST_DLLMAIN_FAIL");
  HMODULE b = LoadLibraryW(test_dll("QVTSTB1U.DLL").c_str());
  EXPECT_NE(b, nullptr);
  FreeLibrary(b);
}

TEST_F(DllMainLog, LibrariesStillLoadedDetachAtProcessExitNewestFirst) {
  // The child inherits the log variable set by the fixture. Single quotes keep the shell from
  // touching the backslashes in the paths.
  std::string cmd = std::string(QV_EXIT_CHILD) + " '" + qv::to_utf8(test_dll("QVTSTA1U.DLL")) + "' '" +
                    qv::to_utf8(test_dll("QVTSTB1U.DLL")) + "'";
  // The child exits with 0 only if every load worked; a failed one gives 10 plus its argument
  // number. The 1 in the detach lines below marks process exit, in contrast to the 0 of an
  // explicit free.
  ASSERT_EQ(qvtest::run(cmd), 0);
  EXPECT_EQ(log(),
            "attach QVTSTA1U.DLL 0\nattach QVTSTB1U.DLL 0\ndetach QVTSTB1U.DLL 1\ndetach QVTSTA1U.DLL 1\n");
}

// A library loaded before the root changes (the next test in the same process) stays loaded, but a path on
// the new machine's drives names the file there, not the old one.
TEST(GetModuleHandle, AfterANewRootAPathNamesTheNewMachinesFile) {
  const std::filesystem::path first = qvtest::root();
  auto place = [](const std::filesystem::path &root) {
    std::filesystem::create_directories(root / "drive_c" / "libs");
    std::filesystem::copy_file(qvtest::test_bin_dir() / "modules" / "QVTSTA1U.DLL",
                               root / "drive_c" / "libs" / "QVTSTA1U.DLL");
  };
  place(first);
  HMODULE old = LoadLibraryW(u"C:\\libs\\QVTSTA1U.DLL");
  ASSERT_NE(old, nullptr) << GetLastError();
  EXPECT_EQ(GetModuleHandleW(u"C:\\libs\\QVTSTA1U.DLL"), old);

  std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest-second-XXXXXX").string();
  // mkdtemp replaces the X characters inside tmpl itself, so the path is taken from it only
  // afterwards.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::filesystem::path second = tmpl;
  setenv("QV_PLATFORM_ROOT", second.c_str(), 1);
  qv::platform::reset();
  // C: now means the second root, which has no such file yet, so the path must not find the module
  // loaded from the first.
  EXPECT_EQ(GetModuleHandleW(u"C:\\libs\\QVTSTA1U.DLL"), nullptr);
  // The old file is no longer on the C: drive, so its name is now given through Z: and its host
  // path.
  EXPECT_EQ(file_name(old), qv::windows_path((first / "drive_c" / "libs" / "QVTSTA1U.DLL").string()));
  EXPECT_EQ(file_name(old).substr(0, 3), u"Z:\\");
  place(second);
  // The copy has a different host path, so it loads as a module of its own beside the old one.
  HMODULE now = LoadLibraryW(u"C:\\libs\\QVTSTA1U.DLL");
  ASSERT_NE(now, nullptr) << GetLastError();
  EXPECT_NE(now, old);
  EXPECT_EQ(GetModuleHandleW(u"C:\\libs\\QVTSTA1U.DLL"), now);
  EXPECT_EQ(file_name(now), u"C:\\libs\\QVTSTA1U.DLL");
  EXPECT_TRUE(FreeLibrary(now));
  EXPECT_TRUE(FreeLibrary(old));

  // The first root is restored for later tests, and the second is deleted only after both
  // libraries are freed. The error code overload keeps a failed cleanup from throwing.
  setenv("QV_PLATFORM_ROOT", first.c_str(), 1);
  qv::platform::reset();
  std::error_code ec;
  std::filesystem::remove_all(second, ec);
}

}  // namespace
