// File queues: an INF's CopyFiles queued to the folders its [DestinationDirs] and the directory ids name,
// committed with the notifications a caller's callback relies on (the start, each file's start and end, a
// missing source, a copy error), the answers that skip, give a new path or abort, the scan, the default
// callback's prompt, and the OEM INF copies.
#include <gtest/gtest.h>
#include <setupapi.h>
#include <windows.h>
#include <winspool.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "read_file.h"

namespace file_queue_test {

namespace fs = std::filesystem;

// Creates the parent folders first, because an ofstream does not make directories. Binary mode
// keeps line ends as given, and the temporary stream closes at the end of the statement, so the
// bytes are on disk before the next call. The host_path result is dereferenced unchecked, so the
// path must be one it can map.
void write_file(const std::u16string &win_path, const std::string &bytes) {
  auto host = *qv::host_path(win_path);
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << bytes;
}

std::string read_file(const std::u16string &win_path) {
  return qvtest::read_file(*qv::host_path(win_path));
}

// The error_code overload turns a path that cannot be queried into false instead of a throw, so a
// test can ask about targets whose folders were never made.
bool exists(const std::u16string &win_path) {
  std::error_code ec;
  return fs::exists(*qv::host_path(win_path), ec);
}

// The INF behind the fixture's tests. [Files] has no line of its own in [DestinationDirs], so
// A.DLL and B.DLL fall to DefaultDestDir, while Profiles and Sub name theirs. In "B.DLL,SRC_B.DLL"
// the target comes first and the source second. The "@ONE.DLL" entry names a file directly, and
// NoSuchSection names nothing, which the tests expect to add no files and cause no failure.
constexpr const char *kInf = R"inf([Version]
Signature="$Windows NT$"
Class=Printer

[Install]
CopyFiles=Files,@ONE.DLL,Profiles,NoSuchSection

[Files]
A.DLL
B.DLL,SRC_B.DLL

[Profiles]
P.ICM

[Second]
CopyFiles=Sub

[Sub]
S.DLL

[DestinationDirs]
DefaultDestDir=66000
Profiles=23
Sub=66000,extra

[SourceDisksNames]
1="Disk One",,,\disk1

[SourceDisksFiles]
S.DLL=1,sub
)inf";

// Records what a commit tells the callback and answers as the test says.
struct Recorder {
  // Short texts in the order the notifications came. Tests index into it, so adding an event to
  // the callback shifts positions such as events[2].
  std::vector<std::string> events;
  // Abort is the default, so a source missing by mistake makes a commit fail rather than pass
  // unnoticed.
  UINT need_media_answer = FILEOP_ABORT;
  // Read just when the answer is FILEOP_NEWPATH; it holds a folder, not a file path.
  std::string new_path;
  UINT copy_error_answer = FILEOP_ABORT;
  // Static because the API takes a plain function pointer; the context given to the commit must
  // therefore be a Recorder. What p1 and p2 point to depends on n, and the casts to the _A
  // structures hold only for commits made through SetupCommitFileQueueA.
  static UINT CALLBACK callback(PVOID ctx, UINT n, UINT_PTR p1, UINT_PTR p2) {
    auto *r = static_cast<Recorder *>(ctx);
    switch (n) {
      // A nonzero answer lets the commit go on; zero would end it before the first file.
      case SPFILENOTIFY_STARTQUEUE: r->events.push_back("start"); return TRUE;
      // Here p1 is not a pointer but the commit's outcome, nonzero for success.
      case SPFILENOTIFY_ENDQUEUE: r->events.push_back(p1 ? "end ok" : "end failed"); return 0;
      case SPFILENOTIFY_STARTCOPY:
      case SPFILENOTIFY_ENDCOPY: {
        auto *fp = reinterpret_cast<const FILEPATHS_A *>(p1);
        std::string target = fp->Target;
        // Keeps the part after the last backslash: "C:\drv\sub\A.DLL" is recorded as "copy A.DLL".
        // Without a backslash, npos + 1 wraps to 0 and the whole name stays.
        r->events.push_back(std::string(n == SPFILENOTIFY_STARTCOPY ? "copy " : "done ") +
                            target.substr(target.find_last_of('\\') + 1));
        return FILEOP_DOIT;
      }
      case SPFILENOTIFY_NEEDMEDIA: {
        auto *m = reinterpret_cast<const SOURCE_MEDIA_A *>(p1);
        r->events.push_back(std::string("need ") + m->SourceFile + " in " + m->SourcePath);
        // For FILEOP_NEWPATH the replacement folder is read from the buffer at p2, so it has to be
        // filled before the answer is returned.
        if (r->need_media_answer == FILEOP_NEWPATH) std::strcpy(reinterpret_cast<char *>(p2), r->new_path.c_str());
        return r->need_media_answer;
      }
      case SPFILENOTIFY_COPYERROR: {
        auto *fp = reinterpret_cast<const FILEPATHS_A *>(p1);
        // Recorded in decimal so that a test can compare it with the GetLastError value left by
        // the commit.
        r->events.push_back("error " + std::to_string(fp->Win32Error));
        return r->copy_error_answer;
      }
      default: return 1;
    }
  }
};

// Gives each test an open INF and an empty queue of its own. An assertion that fails in SetUp
// skips the test body but not TearDown, which then runs with whatever handles were reached.
class FileQueue : public testing::Test {
 protected:
  void SetUp() override {
    write_file(u"C:\\media\\t.inf", kInf);
    // Each file holds its own source name, so reading a target tells which source it came from,
    // even after a rename.
    for (const char *f : {"A.DLL", "SRC_B.DLL", "ONE.DLL", "P.ICM"}) write_file(u"C:\\media\\" + qv::to_utf16(f), f);
    // Placed only below disk1\sub, so queuing [Second] works only if the layout sections are
    // followed.
    write_file(u"C:\\media\\disk1\\sub\\S.DLL", "S.DLL");
    // The class must agree with the INF's Class=Printer line, or the open is refused.
    inf = SetupOpenInfFileA("C:\\media\\t.inf", "Printer", INF_STYLE_WIN4, nullptr);
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    queue = SetupOpenFileQueue();
    ASSERT_NE(queue, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    SetupCloseFileQueue(queue);
    SetupCloseInfFile(inf);
  }
  // Starting as INVALID_HANDLE_VALUE gives TearDown a defined value to close when SetUp stops
  // early.
  HINF inf = INVALID_HANDLE_VALUE;
  HSPFILEQ queue = INVALID_HANDLE_VALUE;
  Recorder rec;
};

TEST_F(FileQueue, CopiesWhereTheDestinationsSay) {
  // Set before the sections are queued; without this id the same files go to the printer driver
  // folder, as DriverDirectoryWithoutAnId shows.
  ASSERT_TRUE(SetupSetDirectoryIdA(inf, 66000, "C:\\drv\\sub"));
  ASSERT_TRUE(SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "Install", "C:\\media", SP_COPY_NOSKIP));
  ASSERT_TRUE(SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "Second", nullptr, 0));
  ASSERT_TRUE(SetupCommitFileQueueA(nullptr, queue, Recorder::callback, &rec));
  // Files are copied in queue order, which follows the CopyFiles list: the two of [Files], then
  // ONE.DLL, then P.ICM. S.DLL comes last because its section was queued by the second call.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"start", "copy A.DLL", "done A.DLL", "copy B.DLL", "done B.DLL",
                                                  "copy ONE.DLL", "done ONE.DLL", "copy P.ICM", "done P.ICM",
                                                  "copy S.DLL", "done S.DLL", "end ok"}));
  EXPECT_EQ(read_file(u"C:\\drv\\sub\\A.DLL"), "A.DLL");
  EXPECT_EQ(read_file(u"C:\\drv\\sub\\B.DLL"), "SRC_B.DLL");  // target name, source name
  EXPECT_EQ(read_file(u"C:\\drv\\sub\\ONE.DLL"), "ONE.DLL");
  EXPECT_EQ(read_file(u"C:\\Windows\\System32\\spool\\drivers\\color\\P.ICM"), "P.ICM");
  // The layout's disk path and sub-folder below the INF's folder; the section's own sub-folder of 66000.
  EXPECT_EQ(read_file(u"C:\\drv\\sub\\extra\\S.DLL"), "S.DLL");
  // TRUE asks only whether a restart is needed, without prompting the user; 0 means that it is
  // not, while -1 would be an error.
  EXPECT_EQ(SetupPromptReboot(queue, nullptr, TRUE), 0);
  // A committed queue is empty.
  rec.events.clear();
  ASSERT_TRUE(SetupCommitFileQueueA(nullptr, queue, Recorder::callback, &rec));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"start", "end ok"}));
}

// With no directory set for 66000, the id falls back to the x64 printer driver folder.
TEST_F(FileQueue, DriverDirectoryWithoutAnId) {
  ASSERT_TRUE(SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "Install", "C:\\media", 0));
  ASSERT_TRUE(SetupCommitFileQueueA(nullptr, queue, Recorder::callback, &rec));
  EXPECT_TRUE(exists(u"C:\\Windows\\System32\\spool\\drivers\\x64\\A.DLL"));
}

TEST_F(FileQueue, AnswersToAMissingSource) {
  // A.DLL is the first file in the queue, so its absence is met before anything has been copied.
  fs::remove(*qv::host_path(u"C:\\media\\A.DLL"));
  write_file(u"C:\\other\\A.DLL", "other A");
  struct Case {
    const char *name;
    UINT answer;
    bool ok;
    DWORD error;
    bool copied;
  } cases[] = {
      {"skip", FILEOP_SKIP, true, 0, false},
      {"new path", FILEOP_NEWPATH, true, 0, true},
      {"abort", FILEOP_ABORT, false, ERROR_CANCELLED, false},
  };
  for (const auto &c : cases) {
    // Clears the targets of the previous case; otherwise the A.DLL copied under "new path" would
    // still exist when "abort" expects none.
    fs::remove_all(*qv::host_path(u"C:\\drv"));
    ASSERT_TRUE(SetupSetDirectoryIdA(inf, 66000, "C:\\drv"));
    // The one queue serves all three cases, which relies on a commit leaving it empty.
    ASSERT_TRUE(SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "Install", "C:\\media", 0));
    // A new recorder for each case, so that its events start at index 0 again.
    Recorder r;
    r.need_media_answer = c.answer;
    r.new_path = "C:\\other";
    BOOL ok = SetupCommitFileQueueA(nullptr, queue, Recorder::callback, &r);
    EXPECT_EQ(ok != FALSE, c.ok) << c.name;
    // The last error is compared on failure alone, since a successful call need not set it.
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    ASSERT_GE(r.events.size(), 3u);
    // Index 2 follows "start" and "copy A.DLL": the start of the copy is announced before the
    // source is found missing.
    EXPECT_EQ(r.events[2], "need A.DLL in C:\\media") << c.name;
    EXPECT_EQ(r.events.back(), c.ok ? "end ok" : "end failed") << c.name;
    EXPECT_EQ(exists(u"C:\\drv\\A.DLL"), c.copied) << c.name;
    if (c.copied) {
      EXPECT_EQ(read_file(u"C:\\drv\\A.DLL"), "other A");
    }
    // Files after the missing one were copied only when the commit went on.
    EXPECT_EQ(exists(u"C:\\drv\\ONE.DLL"), c.ok) << c.name;
  }
}

// The recorder's default FILEOP_ABORT answers the copy error. Unlike an abort at a missing source,
// which ends in ERROR_CANCELLED, this one must leave the error of the failed copy itself.
TEST_F(FileQueue, CopyErrorAbortsWithItsError) {
  // A target folder that is a file: the copy cannot create it.
  write_file(u"C:\\blocked", "a file");
  ASSERT_TRUE(SetupSetDirectoryIdA(inf, 66000, "C:\\blocked"));
  ASSERT_TRUE(SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "Install", "C:\\media", 0));
  EXPECT_FALSE(SetupCommitFileQueueA(nullptr, queue, Recorder::callback, &rec));
  // Taken at once, because later calls, including those inside the checks, may change the thread's
  // last error.
  const DWORD error = GetLastError();
  EXPECT_NE(error, 0u);
  EXPECT_NE(error, static_cast<DWORD>(ERROR_CANCELLED));
  ASSERT_GE(rec.events.size(), 3u);
  // The events before it are "start" and "copy A.DLL", so the first file is the one that fails.
  EXPECT_EQ(rec.events[2], "error " + std::to_string(error));
  EXPECT_EQ(rec.events.back(), "end failed");
}

TEST_F(FileQueue, ScanHearsOfEveryQueuedFile) {
  ASSERT_TRUE(SetupSetDirectoryIdA(inf, 66000, "C:\\drv"));
  ASSERT_TRUE(SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "Install", "C:\\media", 0));
  std::vector<std::string> seen;
  // The lambda captures nothing, which lets it convert to the callback's function pointer; the
  // list to fill travels through ctx instead.
  auto cb = [](PVOID ctx, UINT n, UINT_PTR p1, UINT_PTR) -> UINT {
    if (n != SPFILENOTIFY_QUEUESCAN_EX) return 1;
    auto *fp = reinterpret_cast<const FILEPATHS_A *>(p1);
    static_cast<std::vector<std::string> *>(ctx)->push_back(std::string(fp->Source) + " > " + fp->Target);
    // Zero tells the scan to carry on with the next file; another value would stop it and leave
    // the list short.
    return 0;
  };
  // A value the checks do not expect, so the 0 below proves that the scan wrote its result.
  DWORD result = 99;
  ASSERT_TRUE(SetupScanFileQueueA(queue, SPQ_SCAN_USE_CALLBACKEX, nullptr, cb, &seen, &result));
  EXPECT_EQ(result, 0u);
  // Four files from [Install]: A.DLL, B.DLL, ONE.DLL and P.ICM. Index 1 is the renamed one, where
  // source and target names differ.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1], "C:\\media\\SRC_B.DLL > C:\\drv\\B.DLL");
  // Presence: nothing is there before the commit, everything after.
  ASSERT_TRUE(SetupScanFileQueueA(queue, SPQ_SCAN_FILE_PRESENCE, nullptr, nullptr, nullptr, &result));
  EXPECT_EQ(result, 0u);
  // Queues a single file without an INF section: A.DLL from the media folder, stored as Z.DLL, so
  // both the folder and the name have to come from the arguments.
  ASSERT_TRUE(SetupQueueCopyA(queue, "C:\\media", nullptr, "A.DLL", nullptr, nullptr, "C:\\abs", "Z.DLL",
                              SP_COPY_SOURCEPATH_ABSOLUTE));
  // A commit may be made with neither callback nor context as long as no question arises.
  ASSERT_TRUE(SetupCommitFileQueueA(nullptr, queue, nullptr, nullptr));
  EXPECT_EQ(read_file(u"C:\\abs\\Z.DLL"), "A.DLL");
}

TEST_F(FileQueue, DefaultCallbackAsksTheUser) {
  fs::remove(*qv::host_path(u"C:\\media\\A.DLL"));
  ASSERT_TRUE(SetupSetDirectoryIdA(inf, 66000, "C:\\drv"));
  ASSERT_TRUE(SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "Install", "C:\\media", 0));
  // The context has to exist before the commit and outlive it, since the default callback receives
  // it with every notification; it is released only afterwards.
  PVOID ctx = SetupInitDefaultQueueCallback(GetDesktopWindow());
  // The answer is set up in advance because the box appears inside the commit call, where the test
  // has no chance to act.
  qv::ui_test::answer_message_box(u"Files Needed", IDCANCEL);
  EXPECT_FALSE(SetupCommitFileQueueA(nullptr, queue, SetupDefaultQueueCallbackA, ctx));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
  SetupTermDefaultQueueCallback(ctx);
  auto boxes = qv::ui_test::message_boxes();
  // Cancelling ends the commit at the first missing file, so one box is expected, not one for each
  // file.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"'A.DLL'"), std::u16string::npos);
  EXPECT_NE(boxes[0].text.find(u"C:\\media"), std::u16string::npos);
}

TEST_F(FileQueue, RefusedInputs) {
  // A missing section is an error when it is the one asked for; the same in a CopyFiles list is
  // passed over, as [Install] shows with NoSuchSection.
  EXPECT_FALSE(SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "NoSuch", nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SECTION_NOT_FOUND));
  // 8 was never given out as a queue handle. The call must recognise that and fail instead of
  // using it as a pointer.
  EXPECT_FALSE(SetupInstallFilesFromInfSectionA(inf, nullptr, reinterpret_cast<HSPFILEQ>(8), "Install", nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetupSetDirectoryIdA(inf, 10, "C:\\x"));  // system ids are not the caller's
  EXPECT_EQ(SetupPromptReboot(reinterpret_cast<HSPFILEQ>(8), nullptr, TRUE), -1);
  SP_ALTPLATFORM_INFO_V2 alt{sizeof alt, VER_PLATFORM_WIN32_NT_FOR_ALTPLATFORM, 5, 1, 0, 0, 0, 0};
  EXPECT_TRUE(SetupSetFileQueueAlternatePlatformA(queue, &alt, nullptr));
  // Only the architecture changes between the two calls, so the refusal can be due to nothing
  // else.
  alt.ProcessorArchitecture = 6;
  EXPECT_FALSE(SetupSetFileQueueAlternatePlatformA(queue, &alt, nullptr));
}

TEST_F(FileQueue, WindowsFolderNeedsAnAdministrator) {
  // The settings are read, altered in one member and saved whole, so the others keep their values.
  auto s = qv::platform::settings();
  s.is_admin = false;
  qv::platform::save_settings(s);
  ASSERT_TRUE(SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "Install", "C:\\media", 0));
  // No directory id is set, so the first target lies in the Windows folder. The recorder answers a
  // copy error with abort, and the access error becomes the commit's result.
  EXPECT_FALSE(SetupCommitFileQueueA(nullptr, queue, Recorder::callback, &rec));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(exists(u"C:\\Windows\\System32\\spool\\drivers\\x64\\A.DLL"));
  // Elsewhere the copy goes on.
  ASSERT_TRUE(SetupQueueCopyA(queue, "C:\\media", nullptr, "A.DLL", nullptr, nullptr, "C:\\mine", nullptr, 0));
  EXPECT_TRUE(SetupCommitFileQueueA(nullptr, queue, nullptr, nullptr));
  EXPECT_TRUE(exists(u"C:\\mine\\A.DLL"));
}

TEST_F(FileQueue, AlternatePlatformNamesItsDriverDirectory) {
  SP_ALTPLATFORM_INFO_V2 alt{sizeof alt, VER_PLATFORM_WIN32_NT_FOR_ALTPLATFORM, 5, 1, 0, 0, 0, 0};
  // Set before the section is queued. The same INF and sections that give x64 in
  // DriverDirectoryWithoutAnId now lead to W32X86, so the folder follows the queue's platform.
  ASSERT_TRUE(SetupSetFileQueueAlternatePlatformA(queue, &alt, nullptr));
  ASSERT_TRUE(SetupInstallFilesFromInfSectionA(inf, nullptr, queue, "Install", "C:\\media", 0));
  ASSERT_TRUE(SetupCommitFileQueueA(nullptr, queue, nullptr, nullptr));
  EXPECT_TRUE(exists(u"C:\\Windows\\System32\\spool\\drivers\\W32X86\\A.DLL"));
}

TEST(OemInf, SameBytesSameName) {
  write_file(u"C:\\media\\a.inf", "[Version]\nSignature=\"$Windows NT$\"\n");
  // Differs from a.inf by a trailing comment line alone: it means the same as an INF, so a second
  // name can come only from comparing bytes.
  write_file(u"C:\\media\\b.inf", "[Version]\nSignature=\"$Windows NT$\"\n;b\n");
  char dest[MAX_PATH];
  PSTR component = nullptr;
  ASSERT_TRUE(SetupCopyOEMInfA("C:\\media\\a.inf", nullptr, SPOST_PATH, 0, dest, MAX_PATH, nullptr, &component));
  EXPECT_STREQ(dest, "C:\\Windows\\Inf\\oem0.inf");
  // The component is the file name part of the full path returned in dest.
  EXPECT_STREQ(component, "oem0.inf");
  ASSERT_TRUE(SetupCopyOEMInfA("C:\\media\\b.inf", nullptr, SPOST_PATH, 0, dest, MAX_PATH, nullptr, nullptr));
  EXPECT_STREQ(dest, "C:\\Windows\\Inf\\oem1.inf");
  // The same bytes as the first copy, so the existing oem0.inf is reported and no oem2.inf is
  // made.
  ASSERT_TRUE(SetupCopyOEMInfA("C:\\media\\a.inf", nullptr, SPOST_PATH, 0, dest, MAX_PATH, nullptr, nullptr));
  EXPECT_STREQ(dest, "C:\\Windows\\Inf\\oem0.inf");
  // With SP_COPY_NOOVERWRITE the existing copy makes the call fail, yet dest still receives its
  // name, so a caller can learn which file it is.
  EXPECT_FALSE(SetupCopyOEMInfA("C:\\media\\a.inf", nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, dest, MAX_PATH, nullptr,
                                nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_STREQ(dest, "C:\\Windows\\Inf\\oem0.inf");
  DWORD need = 0;
  // Five characters are too few. The needed size counts the terminating null: 23 characters and 1
  // more give 24.
  EXPECT_FALSE(SetupCopyOEMInfA("C:\\media\\a.inf", nullptr, SPOST_PATH, 0, dest, 5, &need, nullptr));
  EXPECT_EQ(need, std::strlen("C:\\Windows\\Inf\\oem0.inf") + 1);
  // Removal takes only oem<n>.inf names of the Inf folder.
  EXPECT_TRUE(SetupUninstallOEMInfA("oem0.inf", 0, nullptr));
  EXPECT_FALSE(exists(u"C:\\Windows\\Inf\\oem0.inf"));
  EXPECT_FALSE(SetupUninstallOEMInfA("oem0.inf", 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The first two carry a path, "printer.inf" lacks the oem prefix and "oem.inf" lacks the number.
  // They are refused as bad parameters, not as files not found, so the name is judged before the
  // disk is looked at.
  for (const char *bad : {"..\\System32\\oem1.inf", "C:\\media\\a.inf", "printer.inf", "oem.inf"}) {
    EXPECT_FALSE(SetupUninstallOEMInfA(bad, 0, nullptr)) << bad;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << bad;
  }
  EXPECT_TRUE(exists(u"C:\\media\\a.inf"));
}

TEST(InstallFile, MovesCopiesAndSkipsWithoutAQueue) {
  write_file(u"C:\\media\\m.dll", "new");
  write_file(u"C:\\media\\keep.tmp", "moved");
  write_file(u"C:\\dest\\old.dll", "old");
  // The temporary copy is moved into place over the old file.
  ASSERT_TRUE(SetupInstallFileExA(nullptr, nullptr, "C:\\media\\keep.tmp", nullptr, "C:\\dest\\old.dll",
                                  SP_COPY_DELETESOURCE | SP_COPY_SOURCE_ABSOLUTE, nullptr, nullptr, nullptr));
  EXPECT_EQ(read_file(u"C:\\dest\\old.dll"), "moved");
  EXPECT_FALSE(exists(u"C:\\media\\keep.tmp"));
  // Below a root, copied, the source kept; the in-use answer is given.
  BOOL in_use = TRUE;
  ASSERT_TRUE(SetupInstallFileExA(nullptr, nullptr, "m.dll", "C:\\media", "C:\\dest\\m.dll", 0, nullptr, nullptr,
                                  &in_use));
  EXPECT_FALSE(in_use);
  EXPECT_EQ(read_file(u"C:\\dest\\m.dll"), "new");
  EXPECT_TRUE(exists(u"C:\\media\\m.dll"));
  // A skipped copy is FALSE with no error and leaves the target.
  EXPECT_FALSE(SetupInstallFileExA(nullptr, nullptr, "C:\\media\\m.dll", nullptr, "C:\\dest\\old.dll",
                                   SP_COPY_SOURCE_ABSOLUTE | SP_COPY_NOOVERWRITE, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(read_file(u"C:\\dest\\old.dll"), "moved");
  // The reverse of the case above: SP_COPY_REPLACEONLY skips because there is no target to
  // replace. In both, FALSE alone does not mean failure, and a caller has to look at the last
  // error.
  EXPECT_FALSE(SetupInstallFileExA(nullptr, nullptr, "C:\\media\\m.dll", nullptr, "C:\\dest\\none.dll",
                                   SP_COPY_SOURCE_ABSOLUTE | SP_COPY_REPLACEONLY, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(exists(u"C:\\dest\\none.dll"));
  // A real failure, told apart from a skip by its nonzero error.
  EXPECT_FALSE(SetupInstallFileExA(nullptr, nullptr, "C:\\media\\gone.dll", nullptr, "C:\\dest\\g.dll",
                                   SP_COPY_SOURCE_ABSOLUTE, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(SetupInstallFileExA(nullptr, nullptr, "C:\\media\\m.dll", nullptr, nullptr, SP_COPY_SOURCE_ABSOLUTE,
                                   nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace file_queue_test
