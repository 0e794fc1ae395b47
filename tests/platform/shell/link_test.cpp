// Shell links: what the object writes is a real .lnk file (read back by liblnk's lnkinfo), what it reads
// back is what was set, and a damaged file is refused rather than read past its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "qv/paths.h"
#include "qv/text.h"
#include "qvtest.h"
#include "read_file.h"
#include "win/shlobj.h"
#include "windows.h"

namespace {

// An initialised apartment for the test's thread.
struct Apartment {
  // Declare it before any Ref in a test: locals are destroyed in reverse order, so the interfaces
  // are released before CoUninitialize runs.
  Apartment() { CoInitialize(nullptr); }
  ~Apartment() { CoUninitialize(); }
};

// Holds one COM reference and releases it at the end of the scope, including when a failed ASSERT
// returns early.
template <class I>
struct Ref {
  I *p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
  I *operator->() const { return p; }
  // Gives the address of the pointer in the form COM calls fill in. Use it on an empty Ref, as a
  // pointer already held would be overwritten without a Release.
  void **out() { return reinterpret_cast<void **>(&p); }
};

std::string Host(std::u16string_view win) { return *qv::host_path(win); }

// Creates the directories one level at a time, since CreateDirectoryW makes only the last part of
// a path; one that already exists does no harm. The program text is 10 bytes long, the size that
// the tests later expect to find recorded in the link.
std::u16string MakeTarget() {
  CreateDirectoryW(u"C:\\Program Files", nullptr);
  CreateDirectoryW(u"C:\\Program Files\\QV", nullptr);
  std::ofstream(Host(u"C:\\Program Files\\QV\\Uninst.exe")) << "MZ program";
  return u"C:\\Program Files\\QV\\Uninst.exe";
}

// Sets every property through IShellLinkW, then saves through the same object's IPersistFile. A
// failed ASSERT leaves only this helper, not the calling test.
void SaveLink(const std::u16string &file, const std::u16string &target, const std::u16string &description) {
  Ref<IShellLinkW> link;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out()), S_OK);
  EXPECT_EQ(link->SetPath(target.c_str()), S_OK);
  EXPECT_EQ(link->SetArguments(u"/remove /quiet"), S_OK);
  EXPECT_EQ(link->SetDescription(description.c_str()), S_OK);
  EXPECT_EQ(link->SetWorkingDirectory(u"C:\\Program Files\\QV"), S_OK);
  EXPECT_EQ(link->SetIconLocation(u"C:\\Program Files\\QV\\Uninst.exe", 2), S_OK);
  Ref<IPersistFile> persist;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, persist.out()), S_OK);
  // S_OK means there are unsaved changes, S_FALSE that there are none.
  EXPECT_EQ(persist->IsDirty(), S_OK);
  // TRUE makes this file the object's current one, which GetCurFile then reports.
  ASSERT_EQ(persist->Save(file.c_str(), TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  LPOLESTR current = nullptr;
  ASSERT_EQ(persist->GetCurFile(&current), S_OK);
  EXPECT_EQ(std::u16string(current), file);
  // GetCurFile allocates the string and the caller has to free it.
  CoTaskMemFree(current);
}

TEST(ShellLink, LnkinfoReadsWhatTheObjectWrites) {
  Apartment com;
  const std::u16string file = u"C:\\Uninstall.lnk";
  SaveLink(file, MakeTarget(), u"Remove the printer software");
  std::string out;
  // The quotes keep a host path with spaces in one piece, and 2>&1 brings lnkinfo's error messages
  // into the failure text.
  ASSERT_EQ(qvtest::run("lnkinfo '" + Host(file) + "' 2>&1", &out), 0) << out;
  for (const char *expected : {"Local path\t\t\t: C:\\Program Files\\QV\\Uninst.exe",
                               "Description\t\t\t: Remove the printer software",
                               "Working directory\t\t: C:\\Program Files\\QV", "Command line arguments\t\t: /remove /quiet",
                               "Icon location\t\t\t: C:\\Program Files\\QV\\Uninst.exe", "File size\t\t\t: 10 bytes",
                               "Drive type\t\t\t: Fixed"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

TEST(ShellLink, LoadGivesBackWhatWasSavedThroughBothInterfaces) {
  Apartment com;
  const std::u16string file = u"C:\\Readme.lnk";
  // The umlaut shows that the description survives the file as Unicode.
  SaveLink(file, MakeTarget(), u"Lies mich \u00fcber den Drucker");

  // A fresh object, so everything read below must come from the file. It is loaded through one
  // interface and read through two others.
  Ref<IPersistFile> persist;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, persist.out()),
            S_OK);
  ASSERT_EQ(persist->Load(file.c_str(), STGM_READ), S_OK);
  Ref<IShellLinkW> wide;
  ASSERT_EQ(persist->QueryInterface(IID_IShellLinkW, wide.out()), S_OK);
  WCHAR text[MAX_PATH];
  WIN32_FIND_DATAW found;
  ASSERT_EQ(wide->GetPath(text, MAX_PATH, &found, 0), S_OK);
  EXPECT_EQ(std::u16string(text), u"C:\\Program Files\\QV\\Uninst.exe");
  EXPECT_EQ(std::u16string(found.cFileName), u"Uninst.exe");
  EXPECT_EQ(found.nFileSizeLow, 10u);
  ASSERT_EQ(wide->GetDescription(text, MAX_PATH), S_OK);
  EXPECT_EQ(std::u16string(text), u"Lies mich \u00fcber den Drucker");
  int icon = -1;
  ASSERT_EQ(wide->GetIconLocation(text, MAX_PATH, &icon), S_OK);
  EXPECT_EQ(icon, 2);

  Ref<IShellLinkA> ansi;
  ASSERT_EQ(persist->QueryInterface(IID_IShellLinkA, ansi.out()), S_OK);
  char narrow[MAX_PATH];
  ASSERT_EQ(ansi->GetArguments(narrow, MAX_PATH), S_OK);
  EXPECT_STREQ(narrow, "/remove /quiet");
  // Eight characters of room hold seven and the terminator.
  ASSERT_EQ(ansi->GetWorkingDirectory(narrow, 8), S_OK);
  EXPECT_STREQ(narrow, "C:\\Prog");  // cut to the buffer, terminated
}

TEST(ShellLink, AnsiTextsAndATargetThatIsNotADrivePath) {
  Apartment com;
  Ref<IShellLinkA> link;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.out()), S_OK);
  char path[MAX_PATH];
  EXPECT_EQ(link->GetPath(path, MAX_PATH, nullptr, 0), S_FALSE);  // nothing set yet
  // With no drive letter, the target is stored as the link's relative path, and GetPath gives it
  // back unresolved.
  link->SetPath("..\\tools\\probe.exe");
  link->SetDescription("probe");
  Ref<IPersistFile> persist;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, persist.out()), S_OK);
  ASSERT_EQ(persist->Save(u"C:\\probe.lnk", FALSE), S_OK);
  std::string out;
  ASSERT_EQ(qvtest::run("lnkinfo '" + Host(u"C:\\probe.lnk") + "' 2>&1", &out), 0) << out;
  EXPECT_NE(out.find("Relative path\t\t\t: ..\\tools\\probe.exe"), std::string::npos) << out;

  Ref<IShellLinkW> back;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, back.out()), S_OK);
  Ref<IPersistFile> loader;
  ASSERT_EQ(back->QueryInterface(IID_IPersistFile, loader.out()), S_OK);
  ASSERT_EQ(loader->Load(u"C:\\probe.lnk", STGM_READ), S_OK);
  WCHAR wide[MAX_PATH];
  ASSERT_EQ(back->GetPath(wide, MAX_PATH, nullptr, 0), S_OK);
  EXPECT_EQ(std::u16string(wide), u"..\\tools\\probe.exe");
}

TEST(ShellLink, EveryCutOfAValidFileIsRefused) {
  Apartment com;
  SaveLink(u"C:\\whole.lnk", MakeTarget(), u"whole");
  const std::vector<char> bytes = qvtest::read_file<std::vector<char>>(Host(u"C:\\whole.lnk"));
  // A link's fixed header takes 0x4C = 76 bytes, so a file with any content must be longer.
  ASSERT_GT(bytes.size(), 0x4Cu);
  Ref<IPersistFile> persist;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, persist.out()),
            S_OK);
  // The terminal block may go; nothing before it may.
  for (size_t n = 0; n + 4 < bytes.size(); ++n) {
    // Rewrites the file with only its first n bytes. For a file of 100 bytes n runs from 0 to 95;
    // the temporary stream closes at the end of the statement, so Load sees the finished file.
    std::ofstream(Host(u"C:\\cut.lnk"), std::ios::binary | std::ios::trunc).write(bytes.data(), n);
    EXPECT_NE(persist->Load(u"C:\\cut.lnk", STGM_READ), S_OK) << "cut at " << n;
  }
  std::vector<char> wrong_class = bytes;
  // The class identifier follows the four-byte size field, so one flipped bit at offset 4 spoils
  // it while the length stays right.
  wrong_class[4] ^= 1;
  std::ofstream(Host(u"C:\\cut.lnk"), std::ios::binary | std::ios::trunc).write(wrong_class.data(), bytes.size());
  EXPECT_EQ(persist->Load(u"C:\\cut.lnk", STGM_READ), E_FAIL);
  EXPECT_NE(persist->Load(u"C:\\missing.lnk", STGM_READ), S_OK);
}

TEST(CoCreateInstance, NeedsAnApartmentAndAKnownClass) {
  void *object = reinterpret_cast<void *>(1);
  // Has to come before the Apartment below, as it tests the call on a thread without COM
  // initialised.
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  Apartment com;
  // An interface identifier has the same type as a class identifier, so it compiles here but names
  // no registered class.
  EXPECT_EQ(CoCreateInstance(IID_IPersistFile, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist, &object), S_OK);
  CLSID clsid{};
  static_cast<IPersist *>(object)->GetClassID(&clsid);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_ShellLink));
  // Released by hand because object is a raw pointer that the next call overwrites.
  static_cast<IPersist *>(object)->Release();
  const IID unknown_iid = {0x12345678, 0, 0, {0}};
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, unknown_iid, &object), E_NOINTERFACE);
}

}  // namespace
