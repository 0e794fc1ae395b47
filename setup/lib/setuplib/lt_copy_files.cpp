// Copying a driver's files by its INF through Setup API file queues.
#include "setuplib/lt_copy_files.h"

#include <icm.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/bound_library.h"
#include "engine/file_utils.h"
#include "engine/os_type.h"
#include "qv/paths.h"
#include "win/codepage.h"
#include "setuplib/lt_inf_install.h"
#include "setuplib/lt_os.h"
#include "setuplib/lt_run.h"
#include "setuplib/lt_state.h"

namespace {

namespace fs = std::filesystem;

// Process-wide: one copy at a time.
LONG g_expected = 0;
// Counts finished files for the progress bar. The queue callback resets it when a queue starts and
// raises it after each file, while CopyFiles sets the expected number just before the commit.
LONG g_copied = 0;
std::string g_created_folder;  // the sub-folder the last copy made, for removeFolderTree

// What the queue callbacks of a copy for another environment read.
struct CopyContext {
  HINF inf = INVALID_HANDLE_VALUE;
  HSPFILEQ first = INVALID_HANDLE_VALUE;
  // Filled by fileScanCallback while the first queue is scanned, then committed in its place.
  HSPFILEQ second = INVALID_HANDLE_VALUE;
  // Source root for the needed sections; when empty, no root is passed for them.
  char alternate_source[MAX_PATH] = {};
  // The package folder: source of the files in the second queue and the answer when Setup asks for
  // media.
  char source[MAX_PATH] = {};
  // Driver directory, or its sub-folder, that receives the files of the second queue.
  char target[MAX_PATH] = {};
};

// Splits at backslashes only; a path without one has no folder and gives an empty string.
std::string FolderOf(const char *path) {
  std::string p = path ? path : "";
  size_t slash = p.find_last_of('\\');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// Accepts both kinds of slash; a path without either is already a name and comes back whole.
std::string NameOf(const char *path) {
  std::string p = path ? path : "";
  size_t slash = p.find_last_of("\\/");
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

LONG RunningColumn() { return static_cast<LONG>(OsTypeToColumn(GetOsTypeA())); }

// 66000 to the environment's driver directory, or its sub-folder for the driver; false when the id is not set.
bool SetDriverDirectory(HINF inf, const DriverData *d, LPCSTR env, LPSTR folder, DWORD folder_size,
                        std::string &target) {
  // The first call only asks for the size. The string gets one byte more and is later cut at the
  // NUL, so its length matches the path.
  DWORD needed = 0;
  GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>(env), 1, nullptr, 0, &needed);
  std::string dir(needed + 1, '\0');
  BOOL ok = GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>(env), 1, reinterpret_cast<LPBYTE>(dir.data()),
                                       needed, &needed);
  // Saved at once, since the logging below may change the thread's error.
  DWORD error = GetLastError();
  dir.resize(std::strlen(dir.c_str()));
  LTlog(0, "GetPrinterDriverDirectory(env=%s) return with %u;  LastError=%u;  Size=%u;  DriverDirectory=%s",
        env ? env : "", static_cast<unsigned>(ok), static_cast<unsigned>(error), static_cast<unsigned>(needed),
        dir.c_str());
  if (!ok) {
    LTsetLastError(error);
    return false;
  }
  // The sub-folder is used only if the path fits with its NUL: a directory of 40 characters and a
  // name of 12 need a buffer of at least 54 bytes. Otherwise the files go into the driver
  // directory itself.
  if (d->PrtInstOSType > 3 && d->SubFolderName && *d->SubFolderName && folder &&
      dir.size() + 1 + std::strlen(d->SubFolderName) < folder_size) {
    std::snprintf(folder, folder_size, "%s\\%s", dir.c_str(), d->SubFolderName);
    auto host = qv::host_path(qv::ansi_to_utf16(folder));
    std::error_code ec;
    if (!host) return false;
    // A link or a file in its place would send the driver's files elsewhere.
    auto status = fs::symlink_status(*host, ec);
    if (fs::exists(status) && (fs::is_symlink(status) || !fs::is_directory(status))) {
      LTsetLastError(ERROR_CANNOT_MAKE);
      LTlog(2, "SetupSetDirectoryId() the sub-folder [%s] is not a folder", folder);
      folder[0] = 0;
      return false;
    }
    // Only a folder this call really created is remembered. One that already existed is used as
    // well, but removeFolderTree will then refuse to delete it.
    if (CreateDirectoryA(folder, nullptr)) g_created_folder = folder;
    else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      LTsetLastError(GetLastError());
      folder[0] = 0;
      return false;
    }
    dir = folder;
  }
  // Handed out for the scan callback, which needs the path itself and not the directory id.
  target = dir;
  BOOL set = SetupSetDirectoryIdA(inf, 66000, dir.c_str());
  LTlog(0, "SetupSetDirectoryId() return with %u;  LastError=%u;", static_cast<unsigned>(set),
        static_cast<unsigned>(GetLastError()));
  return set != FALSE;
}

// The printer directories as directory ids 66000 to 66003; whether the last one, the system folder, was set.
bool SetDirectories(HINF inf, const DriverData *d, LPCSTR env, LPSTR folder, DWORD folder_size, std::string &target) {
  LTlog(0, "Set Destination information...");
  bool ok = SetDriverDirectory(inf, d, env, folder, folder_size, target);
  char dir[MAX_PATH + 1] = {};
  DWORD needed = 0;
  if (GetPrintProcessorDirectoryA(nullptr, const_cast<LPSTR>(env), 1, reinterpret_cast<LPBYTE>(dir), sizeof dir,
                                  &needed)) {
    ok = SetupSetDirectoryIdA(inf, 66001, dir) != FALSE;
    LTlog(0, ok ? "GetPrinterProcessorDirectory() : 66001 to [%s]." : "GetPrinterProcessorDirectory() : 66001 to [%s]. fail",
          dir);
  } else {
    ok = false;
    LTlog(2, "GetPrintProcessorDirectory() fail (%d)", static_cast<int>(GetLastError()));
  }
  // The call reads the buffer size from this variable and writes the used size back, so it has to
  // start at the full size.
  DWORD size = sizeof dir;
  if (GetColorDirectoryA(nullptr, dir, &size)) {
    ok = SetupSetDirectoryIdA(inf, 66003, dir) != FALSE;
    LTlog(0, ok ? "GetColorDirectory() : 66003 to [%s]." : "GetColorDirectory() : 66003 to [%s] fail.", dir);
  } else {
    ok = false;
    LTlog(2, "GetColorDirectory() fail (%d)", static_cast<int>(GetLastError()));
  }
  char system[MAX_PATH + 2] = {};
  GetSystemDirectoryA(system, MAX_PATH + 1);
  ok = SetupSetDirectoryIdA(inf, 66002, system) != FALSE;
  return ok;
}

// The alternate platform a queue needs for a driver of another environment, if any.
void SetAlternatePlatform(HSPFILEQ queue, DWORD major, DWORD minor, WORD architecture) {
  using SetPlatform = BOOL(WINAPI *)(HSPFILEQ, PSP_ALTPLATFORM_INFO, PCSTR);
  // Bound at run time, so a Setup API without this entry point leaves the queue on its own
  // platform instead of keeping the program from starting.
  Library setupapi(u"Setupapi.dll");
  auto set = BindEntry<SetPlatform>(setupapi.module, "SetupSetFileQueueAlternatePlatformA");
  SP_ALTPLATFORM_INFO_V2 info{};
  // Setup API tells the versions of this structure apart by its size, so it must be set before the
  // call.
  info.cbSize = sizeof info;
  info.Platform = VER_PLATFORM_WIN32_NT_FOR_ALTPLATFORM;
  info.MajorVersion = major;
  info.MinorVersion = minor;
  info.ProcessorArchitecture = architecture;
  if (set) set(queue, &info, nullptr);
}

// Processor architecture numbers as Windows defines them, passed to Setup API in the platform
// structure.
constexpr WORD kArchX86 = 0;
constexpr WORD kArchAmd64 = 9;

// Queues the install section from the source folder, then each needed section from the alternate one.
bool QueueSections(HINF inf, HSPFILEQ queue, const DriverData *d, LPCSTR source, const char *alternate) {
  // SP_COPY_NOSKIP takes away the user's choice to skip a file, so a driver is not left with a
  // file missing that way.
  if (!SetupInstallFilesFromInfSectionA(inf, nullptr, queue, d->InstallSection, source, SP_COPY_NOSKIP)) {
    LTsetLastError(GetLastError());
    LTlog(2, "Setup COPY Queue: 1st Section. LastError=%u; INF Section=[%s]: Source=%s;",
          static_cast<unsigned>(LTgetLastError()), d->InstallSection, source ? source : "NULL");
    return false;
  }
  // An empty path is turned into null, so that it is not taken for a source root.
  const char *alt = alternate && *alternate ? alternate : nullptr;
  // The table holds up to ten names and ends early at the first null. One section that cannot be
  // queued fails the whole copy before anything has been committed.
  for (int i = 0; i < 10 && d->NeedsSections[i]; ++i) {
    BOOL ok = SetupInstallFilesFromInfSectionA(inf, nullptr, queue, d->NeedsSections[i], alt, SP_COPY_NOSKIP);
    LTlog(0, "LTcopyFilesByInfFileFor() called SetupInstallFilesFromInfSection() for %s, src: %s (%s)",
          d->NeedsSections[i], ok ? "TRUE" : "FALSE", alt ? alt : "NULL");
    if (!ok) {
      LTsetLastError(GetLastError());
      LTlog(2, "Setup COPY Queue: 1st Section. LastError=%u; INF Section=[%s]: Source=%s;",
            static_cast<unsigned>(LTgetLastError()), d->NeedsSections[i], alt ? alt : "NULL");
      return false;
    }
  }
  return true;
}

// Separates a full disk and a cancelled copy from the other errors, so the caller can react to
// them; the system error itself stays available through LTgetLastError.
int CommitResult(DWORD error) {
  LTsetLastError(error);
  LTlog(2, "Commit Queue failed with %u", static_cast<unsigned>(error));
  if (error == ERROR_DISK_FULL) return kCopyDiskFull;
  if (error == ERROR_CANCELLED) return kCopyCancelled;
  return kCopyFailed;
}

// The stored window may be gone by the time of the commit, so the desktop window stands in for it.
HWND OwnerForCommit() {
  HWND owner = LTgetOwnerWindow();
  return IsWindow(owner) ? owner : GetDesktopWindow();
}

// Copies a file into a folder under its own name, overwriting.
void CopyInto(const char *file, const std::string &folder, const char *what) {
  // The parameter what is a log format that must contain two %s, for the source and then the
  // target.
  std::string target = folder + "\\" + NameOf(file);
  LTlog(0, what, file, target.c_str());
  // Creates one level only, and an existing folder is no problem. The Catalog folder works because
  // the Inf folder above it is handled first.
  CreateDirectoryA(folder.c_str(), nullptr);
  CopyFileA(file, target.c_str(), FALSE);
}

void RunCatalogTool(const std::string &command) { LTrunAndWait(command.c_str(), 60000); }

// Windows 95/98 keep the INF and its catalog in the Windows folder's Inf folders and register the catalog.
void RegisterOnWin9x(LPCSTR inf_path, const DriverData *d) {
  char windows[MAX_PATH] = {}, system[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  GetSystemDirectoryA(system, MAX_PATH);
  const std::string inf_folder = std::string(windows) + "\\Inf";
  CopyInto(inf_path, inf_folder, "Inf file copy [%s] to [%s]");
  // Without a catalog the INF copy is all there is to do, and the tool is not started.
  if (!d->CatalogPath || !*d->CatalogPath) return;
  CopyInto(d->CatalogPath, inf_folder + "\\Catalog", "Catalog file copy [%s] to [%s]");
  // The program's path is quoted: unquoted, a blank in the system folder would start another program.
  const std::string tool = "\"" + std::string(system) + "\\sucatreg.exe\"";
  // The tool is given the INF's path inside the Windows folder, so the copy above has to come
  // first.
  RunCatalogTool(tool + " /I:" + inf_folder + "\\" + NameOf(inf_path));
  RunCatalogTool(tool + " /C");
}

// Writes the closing line of the log in UTC, with a two-digit year: 2007 appears as 07. It runs on
// the early return for an unopened INF too.
void LogEnd() {
  SYSTEMTIME t;
  GetSystemTime(&t);
  LTlog(0, "---Printer INF Setup LogEnd at %02d/%02d/%02d %02d:%02d:%02d.%03d", t.wYear % 100, t.wMonth, t.wDay,
        t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

// Both copies: `other` is set (with the driver's column) for a copy for another environment.
int CopyFiles(int inst_type, LPCSTR source_folder, LPCSTR inf_path, const DriverData *d, DWORD *reboot_flags,
              const LONG *other, LPSTR folder, DWORD folder_size) {
  LTlog(0, "LTcopyFilesByInfFile() instType = %s start", inst_type == kInstTypeUsb ? "USB" : "Printer");
  if (reboot_flags) *reboot_flags = 0;
  if (folder && folder_size) folder[0] = 0;
  // Forgets the folder of the previous copy, so only the latest one can be removed by
  // removeFolderTree.
  g_created_folder.clear();
  CopyContext ctx;
  // The driver's column can differ from the running system's even when no other environment was
  // asked for; the comparison below covers that case.
  const LONG running = RunningColumn();
  const LONG column = other ? *other : running;  // the column the alternate source and the 9x step go by
  const char *env = LTdriverColumnInfo(d->DrvInstOSType).Environment;
  LTlog(0, "Initialize source paths & context for callback...");
  // For a column of 0 or less the alternate source is the package folder itself.
  if (column <= 0) {
    std::snprintf(ctx.alternate_source, sizeof ctx.alternate_source, "%s", source_folder ? source_folder : "");
    if (!other) env = nullptr;  // the spooler's own environment
  }
  // Replaces the choice above: for a driver of another system the needed sections are read from
  // the INF's own folder. If neither condition holds, the alternate source stays empty.
  if (d->DrvInstOSType != running)
    std::snprintf(ctx.alternate_source, sizeof ctx.alternate_source, "%s", FolderOf(inf_path).c_str());
  LTlog(0, "PrtInstOSType=%d;  DrvInstOSType=%d;Environment=%s;  OS Cabs Directory=%s;",
        static_cast<int>(d->PrtInstOSType), static_cast<int>(d->DrvInstOSType), env ? env : "", ctx.alternate_source);
  LTlog(0, "Open INF file...");
  int result = 0;
  // The class must match the INF's own, otherwise it does not open and the copy ends with
  // kCopyNoInf.
  HINF inf = SetupOpenInfFileA(inf_path, inst_type == kInstTypeUsb ? "USB" : "Printer", INF_STYLE_WIN4, nullptr);
  if (inf == INVALID_HANDLE_VALUE) {
    LTsetLastError(GetLastError());
    LTlog(2, "SetupOpenInfFile(%s) failed with LastError=%u", inf_path, static_cast<unsigned>(LTgetLastError()));
    LogEnd();
    return kCopyNoInf;
  }
  ctx.inf = inf;
  std::snprintf(ctx.source, sizeof ctx.source, "%s", source_folder ? source_folder : "");
  // With a null file name Setup API appends the layout files named by the INF itself. For another
  // environment this happens only if the requested column is the driver's own.
  if (inst_type == kInstTypePrinter && (!other || *other == d->DrvInstOSType) &&
      !SetupOpenAppendInfFileA(nullptr, inf, nullptr)) {
    LTsetLastError(GetLastError());
    result = kCopyFailed;
    LTlog(1, "SetupOpenAppendInfFile() failed with LastError=%u", static_cast<unsigned>(LTgetLastError()));
  }
  // Has to come before QueueSections, which looks up the needed sections through this same INF
  // handle.
  appendIncludedInfs(inf, d->InstallSection);
  // Starts true because a USB installation sets no printer directories and must still get its
  // queue.
  bool ids = true;
  std::string target;
  if (inst_type == kInstTypePrinter) ids = SetDirectories(inf, d, env, folder, folder_size, target);
  std::snprintf(ctx.target, sizeof ctx.target, "%s", target.c_str());

  LTlog(0, "Open&Copy Queue...");
  // If the directory ids are missing, no queue is opened, as its files would have no proper
  // destination; the invalid handle then leads to kCopyFailed.
  HSPFILEQ queue = ids ? SetupOpenFileQueue() : INVALID_HANDLE_VALUE;
  bool alternate_platform = false;
  if (queue == INVALID_HANDLE_VALUE) {
    LTsetLastError(GetLastError());
    result = kCopyFailed;
    LTlog(2, "SetupOpenFileQueue() failed  LastError=%u;", static_cast<unsigned>(LTgetLastError()));
  } else {
    const LONG drv = d->DrvInstOSType, prt = d->PrtInstOSType;
    // The order matters, because 9 would also satisfy the next test. Driver column 9 gives
    // platform 6.0 and column 7 gives 5.2, both for AMD64; columns 4 and 5 give 5.1 for x86, but
    // only when copying for another environment onto 7 or 8.
    if (prt > 3 && drv == 9) {
      SetAlternatePlatform(queue, 6, 0, kArchAmd64);
      alternate_platform = true;
    } else if (prt > 3 && drv > 6) {
      SetAlternatePlatform(queue, 5, 2, kArchAmd64);
      alternate_platform = true;
    } else if (other && (prt == 7 || prt == 8) && (drv == 4 || drv == 5)) {
      SetAlternatePlatform(queue, 5, 1, kArchX86);
      alternate_platform = true;
    }
    ctx.first = queue;
  }
  if (queue != INVALID_HANDLE_VALUE && QueueSections(inf, queue, d, source_folder, ctx.alternate_source)) {
    // Queueing accounts for the first 10 percent; the callback moves the bar from there to 80.
    LTreportProgress(10);
    LTlog(0, "CommitQueue...");
    const HWND owner = OwnerForCommit();
    // Must be set before the commit, because the callback divides by it.
    g_expected = d->CopyFileCount;
    // A copy for the running system, or one with an alternate platform, can commit the queue
    // directly. Otherwise the queue is only scanned, and a second one with plain source and target
    // folders is committed.
    if (!other || alternate_platform) {
      // The null context matters: it makes the callback look for the files where Setup expects
      // them instead of answering with the package folder.
      if (!SetupCommitFileQueueA(owner, queue, fileQueueCallback, nullptr)) {
        result = CommitResult(GetLastError());
      } else if (!other) {
        LTlog(0, "Check for reboot...");
        // TRUE means scan only: nobody is asked, and the call just returns the reboot flags, or -1
        // on failure.
        INT reboot = SetupPromptReboot(queue, owner, TRUE);
        if (reboot == -1) {
          LTsetLastError(GetLastError());
          result = kCopyFailed;
        } else if (reboot_flags) {
          *reboot_flags = static_cast<DWORD>(reboot);
          result = 0;
        } else {
          // With no output for the flags they become the result, so a positive value here means a
          // pending reboot and not an error.
          result = reboot;
        }
      } else {
        result = 0;
      }
    } else {
      // Every file of the other environment goes from the source folder into the target directory.
      ctx.second = SetupOpenFileQueue();
      // The scan calls fileScanCallback once per queued file, and that callback fills ctx.second.
      DWORD scan_result = 0;
      if (!SetupScanFileQueueA(queue, SPQ_SCAN_USE_CALLBACKEX, owner, fileScanCallback, &ctx, &scan_result))
        LTlog(2, "SetupScanFileQueue() fail (er=%d, res=%d)", static_cast<int>(GetLastError()),
              static_cast<int>(scan_result));
      if (ctx.second == INVALID_HANDLE_VALUE) {
        result = kCopyFailed;
      } else if (!SetupCommitFileQueueA(owner, ctx.second, fileQueueCallback, &ctx)) {
        result = CommitResult(GetLastError());
      } else {
        result = 0;
      }
    }
  } else if (queue != INVALID_HANDLE_VALUE) {
    result = kCopyFailed;
  }
  if (column <= 0) RegisterOnWin9x(inf_path, d);
  // The INF and the queues are closed here for every path that got past opening the INF, each
  // queue only if it was opened.
  SetupCloseInfFile(inf);
  if (queue != INVALID_HANDLE_VALUE) SetupCloseFileQueue(queue);
  if (ctx.second != INVALID_HANDLE_VALUE) SetupCloseFileQueue(ctx.second);
  LogEnd();
  return result;
}

}  // namespace

// Passing no column selects the running system; that, not the value of the column, is what
// CopyFiles tests.
int LTcopyFilesByInfFile(int inst_type, LPCSTR source_folder, LPCSTR inf_path, const DriverData *d,
                         DWORD *reboot_flags, LPSTR folder, DWORD folder_size) {
  if (!d || !inf_path) return kCopyNoInf;
  return CopyFiles(inst_type, source_folder, inf_path, d, reboot_flags, nullptr, folder, folder_size);
}

// Handing over the column's address selects the path for another environment, even if the column
// equals the running system's. The pointer is used only during the call.
int LTcopyFilesByInfFileFor(int inst_type, LPCSTR source_folder, LPCSTR inf_path, const DriverData *d,
                            DWORD *reboot_flags, LONG os_column, LPSTR folder, DWORD folder_size) {
  if (!d || !inf_path) return kCopyNoInf;
  return CopyFiles(inst_type, source_folder, inf_path, d, reboot_flags, &os_column, folder, folder_size);
}

// Reports progress and answers Setup's questions during a commit. The context is null for a
// directly committed queue and a CopyContext for the second one.
UINT CALLBACK fileQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2) {
  auto *ctx = static_cast<CopyContext *>(context);
  // Non-zero lets the queue go on for notifications that need no decision.
  UINT answer = 1;
  switch (notification) {
    case SPFILENOTIFY_STARTQUEUE: g_copied = 0; break;
    case SPFILENOTIFY_ENDCOPY: {
      // After 7 of 20 files this gives 10 plus floor(24.5), so 34 percent; the last file reaches
      // 80.
      ++g_copied;
      // With no expected count the bar goes straight to the end of the copy's share.
      int percent = g_expected > 0 ? 10 + static_cast<int>(std::floor(double(g_copied) / double(g_expected) * 70.0))
                                   : 80;
      const auto *paths = reinterpret_cast<const FILEPATHS_A *>(param1);
      LTlog(0, "fileQueueCallback() cnt: %d, filenum: %d, cnt/filenum*%d: %d%%, srcname: %s, target: %s",
            static_cast<int>(g_copied), static_cast<int>(g_expected), 70, percent,
            paths && paths->Source ? paths->Source : "", paths && paths->Target ? paths->Target : "");
      LTreportProgress(percent);
      break;
    }
    // Aborting makes the commit fail, and CommitResult then turns the error into the return code.
    // The -1 passes the failure to the progress display.
    case SPFILENOTIFY_COPYERROR: LTreportProgress(-1); return FILEOP_ABORT;
    case SPFILENOTIFY_NEEDMEDIA: {
      const auto *media = reinterpret_cast<const SOURCE_MEDIA_A *>(param1);
      // Without a file name there is nothing to look for, so the request is skipped.
      if (!media || !media->SourceFile || !*media->SourceFile) return FILEOP_SKIP;
      // param2 is Setup's buffer of MAX_PATH bytes for a new path; FILEOP_NEWPATH tells it to read
      // the file from there.
      if (ctx && param2) {
        std::snprintf(reinterpret_cast<char *>(param2), MAX_PATH, "%s", ctx->source);
        return FILEOP_NEWPATH;
      }
      // Without a context the expected place is checked first, and only if the file is missing
      // does Setup's own handler take over.
      std::string file = std::string(media->SourcePath ? media->SourcePath : "") + "\\" + media->SourceFile;
      if (GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
        answer = FILEOP_DOIT;
      } else {
        // The default handler needs a context of its own, created for this one question and
        // released right after.
        PVOID def = SetupInitDefaultQueueCallback(GetDesktopWindow());
        answer = SetupDefaultQueueCallbackA(def, notification, param1, param2);
        SetupTermDefaultQueueCallback(def);
      }
      break;
    }
    default: break;
  }
  LTlog(0, "fileQueueCallBack() - notify:%d fileop:%d", static_cast<int>(notification), static_cast<int>(param2));
  return answer;
}

UINT CALLBACK fileScanCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR) {
  auto *ctx = static_cast<CopyContext *>(context);
  // Other notifications get 0, which tells the scan to carry on.
  if (notification != SPFILENOTIFY_QUEUESCAN_EX || !ctx || !param1) return 0;
  const auto *paths = reinterpret_cast<const FILEPATHS_A *>(param1);
  // Only the names survive: a file queued as sub\a.dll for a target ending in b.dll is copied from
  // the package folder's a.dll to b.dll in the target folder.
  const std::string source = NameOf(paths->Source), target = NameOf(paths->Target);
  // SP_COPY_SOURCEPATH_ABSOLUTE makes Setup use the source folder exactly as given, without adding
  // paths from the INF.
  BOOL ok = SetupQueueCopyA(ctx->second, ctx->source, nullptr, source.c_str(), nullptr, nullptr, ctx->target,
                            target.c_str(), SP_COPY_SOURCEPATH_ABSOLUTE);
  LTlog(0, "fileScanCallback() (src:%s, tgt:%s) [%d]", source.c_str(), target.c_str(), static_cast<int>(ok));
  return 0;
}

// Returns 1 only if the folder is really gone afterwards; an empty name, a link or a failed
// deletion gives 0.
int LTremoveDriverSubFolder(LPCSTR folder) {
  if (!folder || !*folder) return 0;
  const std::u16string wide = qv::ansi_to_utf16(folder);
  auto host = qv::host_path(wide);
  std::error_code ec;
  // A link is refused here, before the recursive delete is started on it.
  if (!host || fs::is_symlink(*host, ec)) return 0;
  // The file utilities' delete clears read-only marks and removes links as links.
  if (!DeleteDirTree(reinterpret_cast<LPCWSTR>(wide.c_str()), TRUE)) return 0;
  return GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int removeFolderTree(LPCSTR folder) {
  // Deletes only the folder the last copy created, compared without regard to case, so a folder
  // that was there before is kept.
  if (!folder || !*folder || g_created_folder.empty() || _stricmp(folder, g_created_folder.c_str()) != 0) return 0;
  if (!LTremoveDriverSubFolder(folder)) return 0;
  // Cleared only after success: a failed removal can be tried again, while a repeated call after a
  // success returns 0.
  g_created_folder.clear();
  return 1;
}
