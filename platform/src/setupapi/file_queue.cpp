// File queues: copies queued from an INF's CopyFiles (targets by [DestinationDirs] and the directory ids,
// sources by the source root, the layout's [SourceDisksNames]/[SourceDisksFiles] or the INF's own folder) or
// one by one, then committed in order with the caller's callback hearing of each file. A missing source asks
// the callback (NEEDMEDIA), a failed copy too (COPYERROR); each file is replaced whole (staged beside the
// target and renamed over it), so a process that has the old file open keeps it.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "files/replace.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "setupapi/open_inf.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/icm.h"
#include "win/spooler.h"
#include "win/strings.h"
#include "win/user.h"

namespace qv::setupapi {
namespace {

namespace fs = std::filesystem;

// One copy, settled at the moment it is queued: source and target are worked out then, so a later
// change of the queue's platform doesn't alter it. The paths stay in Windows form and are turned
// into host paths when the file is looked for or copied.
struct CopyOp {
  std::u16string folder;  // where the source is looked for
  std::u16string source_file, target_dir, target_file, description, tagfile;
  // SP_COPY_* bits: copy_one acts on them, and a NEEDMEDIA callback gets them as the media's
  // Flags.
  DWORD style = 0;
};

// What an HSPFILEQ points to. The queueing calls append to the lists, a commit takes everything
// out of them, and a scan reads a copy and leaves them as they are. Change the members with
// g_queues_lock held.
struct Queue {
  std::vector<CopyOp> copies;
  std::vector<std::u16string> deletes;  // target paths, deleted before the copies
  // Unset means the running platform. It picks the decorated layout sections and the spooler
  // environment while a section is being queued, so it has to be set before
  // SetupInstallFilesFromInfSection to have an effect on its files.
  std::optional<SP_ALTPLATFORM_INFO_V2> platform;
  DWORD committed_flags = 0;  // SPFILEQ_* bits of the last commit
};

// Guards the set of open queues and what the queues hold. It isn't recursive and find_queue takes
// it, so call find_queue first and lock afterwards. Don't hold it while a callback runs either: a
// callback that queues another file would deadlock.
std::mutex g_queues_lock;
std::set<Queue *> &queues() {
  // Allocated once and not deleted, so the set still exists for a call that comes while static
  // objects are being destroyed.
  static auto *set = new std::set<Queue *>;
  return *set;
}

// Turns a handle into its queue, or null when it isn't open. The pointer is only compared with the
// set's members, not followed, so a closed or made-up handle can be looked up too.
Queue *find_queue(HSPFILEQ h) {
  std::lock_guard lock(g_queues_lock);
  auto *q = static_cast<Queue *>(h);
  return queues().count(q) ? q : nullptr;
}

// Joins two path parts with one separator: "C:\a" or "C:\a\" with "\b" both give "C:\a\b". An
// empty part leaves the other unchanged. A second part of separators alone adds no name: "C:\src"
// with "\" gives "C:\src\", which suits a disk path written as "\".
std::u16string join(std::u16string_view a, std::u16string_view b) {
  if (a.empty()) return std::u16string(b);
  if (b.empty()) return std::u16string(a);
  std::u16string out(a);
  if (out.back() != u'\\' && out.back() != u'/') out += u'\\';
  size_t start = b.find_first_not_of(u"\\/");
  out += b.substr(start == std::u16string_view::npos ? b.size() : start);
  return out;
}

// The path without its last component and the separator before it: "D:\x\a.dll" gives "D:\x", and
// "D:\a.dll" gives "D:", to which join adds the separator again. A bare name gives an empty
// folder.
std::u16string folder_part(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, slash));
}

std::u16string name_part(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// Runs a call that fills a MAX_PATH buffer and returns the text. The buffer starts zeroed, so a
// call that writes nothing yields an empty string, not an error.
template <class Fn>
std::u16string from_buffer(Fn fill) {
  WCHAR buf[MAX_PATH] = {};
  fill(buf);
  return std::u16string(qv::wview(buf));
}

// The spooler environment a queue's alternate platform stands for (the running one without).
const WCHAR *environment_of(const Queue *q) {
  if (!q || !q->platform) return nullptr;
  // SetupSetFileQueueAlternatePlatformW accepts just the architectures 0 and 9, so whatever isn't
  // 0 here is x64.
  return q->platform->ProcessorArchitecture == 0 ? u"Windows NT x86" : u"Windows x64";
}

// Finds the folder for a directory id. An entry in the INF's own dirids comes before the fixed
// cases below; an id found in neither gives nothing, which queue_section reports as
// ERROR_PATH_NOT_FOUND.
std::optional<std::u16string> directory_of(const InfView &inf, DWORD id, const Queue *q) {
  if (auto it = inf.dirids.find(id); it != inf.dirids.end()) return it->second;
  WCHAR *env = const_cast<WCHAR *>(environment_of(q));
  auto spool_dir = [&](bool driver) {
    // The spooler calls count in bytes: room for MAX_PATH wide characters and a terminator, 260 *
    // 2 + 2 = 522. A longer path makes the call fail and the id count as unknown; there is no
    // second try with `needed`.
    std::vector<BYTE> buf(MAX_PATH * 2 + 2);
    DWORD needed = 0;
    BOOL ok = driver ? GetPrinterDriverDirectoryW(nullptr, env, 1, buf.data(), DWORD(buf.size()), &needed)
                     : GetPrintProcessorDirectoryW(nullptr, env, 1, buf.data(), DWORD(buf.size()), &needed);
    return ok ? std::optional<std::u16string>(qv::wview(reinterpret_cast<WCHAR *>(buf.data()))) : std::nullopt;
  };
  switch (id) {
    case DIRID_WINDOWS: return from_buffer([](WCHAR *b) { GetWindowsDirectoryW(b, MAX_PATH); });
    case DIRID_SYSTEM:
    case 66002: return from_buffer([](WCHAR *b) { GetSystemDirectoryW(b, MAX_PATH); });
    case DIRID_DRIVERS: return from_buffer([](WCHAR *b) { GetSystemDirectoryW(b, MAX_PATH); }) + u"\\drivers";
    case DIRID_INF: return from_buffer([](WCHAR *b) { GetWindowsDirectoryW(b, MAX_PATH); }) + u"\\Inf";
    case DIRID_COLOR:
    case 66003:
      return from_buffer([](WCHAR *b) {
        // This size is in bytes, unlike the character counts the neighbouring calls take.
        DWORD size = MAX_PATH * sizeof(WCHAR);
        GetColorDirectoryW(nullptr, b, &size);
      });
    case 66000: return spool_dir(true);
    case 66001:
    case DIRID_PRINTPROCESSOR: return spool_dir(false);
    default: return std::nullopt;
  }
}

// The first line of `section` (across the INF and, when given, its layout) whose key is `key`.
const qv::inf::Line *find_line(const InfView &inf, const InfView *layout, std::u16string_view section,
                               std::u16string_view key) {
  // The INF is searched before the layout, so its own line wins when both have the key.
  for (const InfView *v : {&inf, layout}) {
    if (!v) continue;
    for (const auto *l : v->set.lines(section))
      if (auto k = l->match_key(); k && qv::iequals(*k, key)) return l;
  }
  return nullptr;
}

// The target folder of a copy section: its own [DestinationDirs] line, else DefaultDestDir, else the
// system folder.
std::optional<std::u16string> target_of(const InfView &inf, std::u16string_view section, const Queue *q) {
  const qv::inf::Line *l = find_line(inf, nullptr, u"DestinationDirs", section);
  if (!l) l = find_line(inf, nullptr, u"DestinationDirs", u"DefaultDestDir");
  if (!l) return directory_of(inf, DIRID_DEFAULT, q);
  // Field 1 is the directory id and field 2 an optional sub-folder: "MyFiles = 11,sub" gives the
  // system folder with "\sub" added.
  auto id_text = l->field(1);
  if (!id_text) return std::nullopt;
  char *end = nullptr;
  std::string narrow = qv::to_utf8(*id_text);
  unsigned long id = std::strtoul(narrow.c_str(), &end, 10);
  // The whole field must be a decimal number; "11x" stops at the x and is refused. A line that
  // exists but can't be read fails the section instead of falling back to the default folder.
  if (narrow.empty() || *end) return std::nullopt;
  auto dir = directory_of(inf, static_cast<DWORD>(id), q);
  if (!dir) return std::nullopt;
  if (auto sub = l->field(2); sub && !sub->empty()) return join(*dir, *sub);
  return dir;
}

struct Source {
  std::u16string folder, description, tagfile;
};

// Where a source file lies: the root (or the INF's folder) with the disk's path and the file's sub-folder
// from the layout sections when they name it.
Source source_of(const InfView &inf, const InfView *layout, std::u16string_view root, std::u16string_view file,
                 const Queue *q) {
  Source s{std::u16string(root), {}, {}};
  // The decorated sections are tried before the plain ones, for the file and again for its disk,
  // so a layout may decorate one and not the other. Without an alternate platform the decoration
  // is .amd64.
  std::u16string decoration = q && q->platform && q->platform->ProcessorArchitecture == 0 ? u".x86" : u".amd64";
  const qv::inf::Line *f = find_line(inf, layout, u"SourceDisksFiles" + decoration, file);
  if (!f) f = find_line(inf, layout, u"SourceDisksFiles", file);
  // A file the layout doesn't list lies directly in the root, with no disk description or tag file
  // for the media prompt.
  if (!f) return s;
  if (auto disk = f->field(1)) {
    const qv::inf::Line *d = find_line(inf, layout, u"SourceDisksNames" + decoration, *disk);
    if (!d) d = find_line(inf, layout, u"SourceDisksNames", *disk);
    if (d) {
      s.description = d->field(1).value_or(u"");
      s.tagfile = d->field(2).value_or(u"");
      // Disk path first, then the file's sub-folder: with root "D:\", a disk path of "\amd64" and
      // a file line "a.dll = 1,sub", the folder becomes "D:\amd64" and then "D:\amd64\sub".
      if (auto path = d->field(4)) s.folder = join(s.folder, *path);
    }
  }
  if (auto sub = f->field(2)) s.folder = join(s.folder, *sub);
  return s;
}

// The INF file of the set that holds `section` first: its folder is the default source.
std::u16string folder_holding(const InfView &inf, std::u16string_view section) {
  for (const auto &f : inf.set.files())
    if (f->section(section)) return folder_part(f->path);
  // No file of the set has the section: use the folder of the primary INF.
  return folder_part(inf.set.primary().path);
}

// Resolves the CopyFiles and DelFiles lists of one install section into finished operations. They
// gather in local lists and join the queue at the very end, so a failure on the way, such as an
// unknown directory id, leaves the queue as it was.
BOOL queue_section(HINF inf_handle, HINF layout_handle, HSPFILEQ qh, std::u16string_view section,
                   const std::optional<std::u16string> &root, UINT flags) {
  Queue *q = find_queue(qh);
  auto inf = inf_view(inf_handle);
  if (!q || !inf) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The layout is optional: null, INVALID_HANDLE_VALUE or a handle with no view leaves it unset,
  // and the lookups then use the INF alone.
  std::optional<InfView> layout = layout_handle && layout_handle != INVALID_HANDLE_VALUE ? inf_view(layout_handle)
                                                                                         : std::nullopt;
  if (!inf->set.has_section(section)) {
    SetLastError(ERROR_SECTION_NOT_FOUND);
    return FALSE;
  }
  std::vector<CopyOp> ops;
  // Builds one copy. Without a root from the caller, the base is the folder of the INF file that
  // holds the copy section; an "@file" entry has no such section, so the install section is looked
  // up in its place.
  auto add = [&](std::u16string_view copy_section, std::u16string target_name, std::u16string source_name,
                 const std::u16string &target) {
    std::u16string base = root ? *root : folder_holding(*inf, copy_section.empty() ? section : copy_section);
    Source s = source_of(*inf, layout ? &*layout : nullptr, base, source_name, q);
    ops.push_back(CopyOp{s.folder, source_name, target, target_name, s.description, s.tagfile, flags});
  };
  std::vector<std::u16string> deletes;
  // Deletes are gathered apart from the copies because commit runs them all first, wherever the
  // DelFiles lines stand in the section. An entry that names no section is passed over.
  for (const auto *l : inf->set.lines(section)) {
    if (!l->key || !qv::iequals(*l->key, u"DelFiles")) continue;
    for (const auto &entry : l->fields) {
      if (entry.empty() || !inf->set.has_section(entry)) continue;
      auto target = target_of(*inf, entry, q);
      if (!target) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
      }
      for (const auto *file : inf->set.lines(entry)) {
        // The name is taken from field 1, and from field 0 on a line that has no field 1.
        auto name = file->field(1);
        if (!name) name = file->field(0);
        // Only names: a delete never leaves the folder its section names.
        if (name && !name->empty() && name->find_first_of(u"\\/:") == std::u16string::npos && *name != u".." &&
            *name != u".")
          deletes.push_back(join(*target, *name));
      }
    }
  }
  for (const auto *l : inf->set.lines(section)) {
    if (!l->key || !qv::iequals(*l->key, u"CopyFiles")) continue;
    for (const auto &entry : l->fields) {
      if (entry.empty()) continue;
      // "@name" copies a single file under its own name. The empty section name passed to
      // target_of stands for no copy section, so the target comes from DefaultDestDir or, without
      // one, the default directory id.
      if (entry[0] == u'@') {
        auto target = target_of(*inf, u"", q);
        if (!target) {
          SetLastError(ERROR_PATH_NOT_FOUND);
          return FALSE;
        }
        std::u16string name = entry.substr(1);
        add(u"", name, name, *target);
        continue;
      }
      if (!inf->set.has_section(entry)) continue;  // a list naming no section copies nothing
      auto target = target_of(*inf, entry, q);
      if (!target) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
      }
      for (const auto *file : inf->set.lines(entry)) {
        // Target name first, source name second: "new.dll,old.dll" copies old.dll to new.dll, and
        // "new.dll" alone uses the one name for both. Lines without a target name are skipped.
        auto target_name = file->field(1);
        if (!target_name) target_name = file->field(0);
        if (!target_name || target_name->empty()) continue;
        auto source_name = file->field(2);
        add(entry, *target_name, source_name && !source_name->empty() ? *source_name : *target_name, *target);
      }
    }
  }
  // Locked only now: find_queue above takes the same lock, and the INF lookups need no queue lock.
  std::lock_guard lock(g_queues_lock);
  q->copies.insert(q->copies.end(), ops.begin(), ops.end());
  q->deletes.insert(q->deletes.end(), deletes.begin(), deletes.end());
  SetLastError(0);
  return TRUE;
}

// Queues one copy from explicit parts. The source file and the target folder are required; the
// other strings may be empty. Whether the source exists is left to commit, where the callback can
// still supply another folder.
BOOL queue_copy(HSPFILEQ qh, std::u16string root, std::u16string path, std::u16string file, std::u16string description,
                std::u16string tagfile, std::u16string target_dir, std::u16string target_file, DWORD style) {
  Queue *q = find_queue(qh);
  if (!q) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (file.empty() || target_dir.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The source path normally hangs below the root: "D:\" and "sub" give "D:\sub". With
  // SP_COPY_SOURCEPATH_ABSOLUTE a non-empty path stands alone and the root is dropped.
  std::u16string folder = (style & SP_COPY_SOURCEPATH_ABSOLUTE) && !path.empty() ? path : join(root, path);
  // Here the file name is a full path, which overrides root and path: "D:\x\a.dll" is split into
  // the folder "D:\x" and the file "a.dll".
  if (style & SP_COPY_SOURCE_ABSOLUTE) {
    folder = folder_part(file);
    file = name_part(file);
  }
  // Has to follow the split above, so that the default target name is the bare file name and not
  // the full source path.
  if (target_file.empty()) target_file = file;
  std::lock_guard lock(g_queues_lock);
  q->copies.push_back(CopyOp{folder, file, target_dir, target_file, description, tagfile, style});
  SetLastError(0);
  return TRUE;
}

// True for a regular file alone: a folder, a path with no host form and a failed lookup all count
// as absent. The error code overload keeps the lookup from throwing.
bool file_exists(const std::u16string &win_path) {
  auto host = qv::host_path(win_path);
  std::error_code ec;
  return host && fs::is_regular_file(*host, ec);
}

// Copies one file whole: 0 or the Win32 error.
DWORD copy_one(const std::u16string &source, const std::u16string &target, DWORD style) {
  auto src = qv::host_path(source);
  auto dst = qv::host_path(target);
  if (!src || !dst) return ERROR_INVALID_NAME;
  // The Windows folder is the administrators' to write.
  if (!qv::platform::settings().is_admin) {
    WCHAR windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::u16string w(qv::wview(windows));
    // Compares without regard to case and wants a separator right after the prefix, so
    // "C:\WindowsOld\a" isn't taken for a file below "C:\Windows". The length test comes first
    // because target[w.size()] is read afterwards.
    if (target.size() > w.size() && qv::iequals(std::u16string_view(target).substr(0, w.size()), w) &&
        (target[w.size()] == u'\\' || target[w.size()] == u'/'))
      return ERROR_ACCESS_DENIED;
  }
  std::error_code ec;
  // A copy that the style rules out counts as success, so commit goes on and reports ENDCOPY with
  // error 0. install_file has to tell the cases apart and makes the same tests before it calls
  // here.
  if ((style & (SP_COPY_NOOVERWRITE | SP_COPY_FORCE_NOOVERWRITE)) && fs::exists(*dst, ec)) return 0;
  if ((style & SP_COPY_REPLACEONLY) && !fs::exists(*dst, ec)) return 0;
  // The new file is staged beside the target, so the target's folder must exist before stage runs.
  fs::create_directories(fs::path(*dst).parent_path(), ec);
  if (ec) return files::write_error(ec.value());
  files::Replacement staged;
  if (DWORD e = staged.stage(*src, *dst)) return e;
  if (DWORD e = staged.commit()) return e;
  // The source goes only after the commit has succeeded, so a failed copy doesn't lose it. A
  // source that can't be removed doesn't make the copy fail.
  if (style & SP_COPY_DELETESOURCE) fs::remove(*src, ec);
  return 0;
}

// The caller's callback, wide or narrow: the notification structures are built in the caller's form.
class Notifier {
 public:
  // Both callback types fit one pointer, so the narrow entry points pass theirs unchanged;
  // `narrow` alone decides which structures and buffers the callback is given.
  Notifier(PSP_FILE_CALLBACK_W cb, PVOID ctx, bool narrow) : cb_(cb), ctx_(ctx), narrow_(narrow) {}

  // For notifications whose parameters are plain numbers. Without a callback the answer is 1,
  // which lets a queue or sub-queue start.
  UINT simple(UINT notification, UINT_PTR p1, UINT_PTR p2) const { return cb_ ? cb_(ctx_, notification, p1, p2) : 1; }

  // For notifications that carry a FILEPATHS. With `new_path` the callback also gets a MAX_PATH
  // buffer as its second parameter, and what it wrote there is returned, empty if it wrote
  // nothing. The strings behind the structure live only until the callback returns.
  UINT paths(UINT notification, const std::u16string &target, const std::u16string &source, UINT error,
             std::u16string *new_path = nullptr) const {
    // With no callback nobody can settle a copy error, so it aborts the commit; the other
    // notifications simply go ahead.
    if (!cb_) return notification == SPFILENOTIFY_COPYERROR ? FILEOP_ABORT : FILEOP_DOIT;
    if (narrow_) {
      std::string t = qv::utf16_to_ansi(target), s = qv::utf16_to_ansi(source);
      FILEPATHS_A fp{t.c_str(), s.c_str(), error, 0};
      char buf[MAX_PATH] = {};
      UINT r = cb_(ctx_, notification, reinterpret_cast<UINT_PTR>(&fp), new_path ? reinterpret_cast<UINT_PTR>(buf) : 0);
      if (new_path) *new_path = qv::ansi_to_utf16(buf);
      return r;
    }
    FILEPATHS_W fp{target.c_str(), source.c_str(), error, 0};
    WCHAR buf[MAX_PATH] = {};
    UINT r = cb_(ctx_, notification, reinterpret_cast<UINT_PTR>(&fp), new_path ? reinterpret_cast<UINT_PTR>(buf) : 0);
    if (new_path) *new_path = std::u16string(qv::wview(buf));
    return r;
  }

  // Asks for a missing source. `new_path` is overwritten with the callback's buffer whatever the
  // answer, so the caller has to check for FILEOP_NEWPATH before using it. Without a callback a
  // missing source aborts.
  UINT need_media(const CopyOp &op, std::u16string &new_path) const {
    if (!cb_) return FILEOP_ABORT;
    if (narrow_) {
      std::string tag = qv::utf16_to_ansi(op.tagfile), desc = qv::utf16_to_ansi(op.description),
                  folder = qv::utf16_to_ansi(op.folder), file = qv::utf16_to_ansi(op.source_file);
      SOURCE_MEDIA_A m{nullptr, tag.c_str(), desc.c_str(), folder.c_str(), file.c_str(), op.style};
      char buf[MAX_PATH] = {};
      UINT r = cb_(ctx_, SPFILENOTIFY_NEEDMEDIA, reinterpret_cast<UINT_PTR>(&m), reinterpret_cast<UINT_PTR>(buf));
      new_path = qv::ansi_to_utf16(buf);
      return r;
    }
    SOURCE_MEDIA_W m{nullptr, op.tagfile.c_str(), op.description.c_str(), op.folder.c_str(), op.source_file.c_str(),
                     op.style};
    WCHAR buf[MAX_PATH] = {};
    UINT r = cb_(ctx_, SPFILENOTIFY_NEEDMEDIA, reinterpret_cast<UINT_PTR>(&m), reinterpret_cast<UINT_PTR>(buf));
    new_path = std::u16string(qv::wview(buf));
    return r;
  }

 private:
  PSP_FILE_CALLBACK_W cb_;
  PVOID ctx_;
  bool narrow_;
};

// A callback that keeps answering "retry" is given up on after this many rounds for one file.
constexpr int kRetries = 64;

// Runs the queue: deletes, then copies in the order they were queued, with a notification around
// each step. It stops at the first abort, and whatever was deleted or copied up to then stays that
// way.
BOOL commit(HWND owner, HSPFILEQ qh, const Notifier &n) {
  Queue *q = find_queue(qh);
  if (!q) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The work is taken out of the queue under the lock and done without it, so callbacks may use
  // the queue. Files they add wait for the next commit. The operations taken here aren't put back,
  // even if the commit is cancelled.
  std::vector<CopyOp> ops;
  std::vector<std::u16string> deletes;
  {
    std::lock_guard lock(g_queues_lock);
    ops.swap(q->copies);
    deletes.swap(q->deletes);
  }
  // Closes a queue that didn't finish: ENDQUEUE with FALSE, then the error. The error is set last
  // because the callback may change the last error itself.
  auto fail = [&](DWORD error) {
    n.simple(SPFILENOTIFY_ENDQUEUE, FALSE, 0);
    SetLastError(error);
    return FALSE;
  };
  if (!n.simple(SPFILENOTIFY_STARTQUEUE, reinterpret_cast<UINT_PTR>(owner), 0)) return fail(ERROR_CANCELLED);
  // The delete sub-queue is announced only when there is something to delete, while the copy
  // sub-queue below is announced even with no files.
  if (!deletes.empty()) {
    if (!n.simple(SPFILENOTIFY_STARTSUBQUEUE, FILEOP_DELETE, deletes.size())) return fail(ERROR_CANCELLED);
    for (const auto &target : deletes) {
      UINT answer = n.paths(SPFILENOTIFY_STARTDELETE, target, u"", 0);
      if (answer == FILEOP_ABORT) return fail(ERROR_CANCELLED);
      if (answer == FILEOP_SKIP) continue;
      auto host = qv::host_path(target);
      std::error_code ec;
      // symlink_status doesn't follow links, so a link to a folder is itself removed, while a real
      // folder is left alone. A file that is already gone isn't an error to fs::remove.
      if (host && !fs::is_directory(fs::symlink_status(*host, ec))) fs::remove(*host, ec);
      n.paths(SPFILENOTIFY_ENDDELETE, target, u"", ec ? files::write_error(ec.value()) : 0);
    }
    n.simple(SPFILENOTIFY_ENDSUBQUEUE, FILEOP_DELETE, 0);
  }
  if (!n.simple(SPFILENOTIFY_STARTSUBQUEUE, FILEOP_COPY, ops.size())) return fail(ERROR_CANCELLED);
  for (size_t i = 0; i < ops.size(); ++i) {
    CopyOp &op = ops[i];
    const std::u16string target = join(op.target_dir, op.target_file);
    std::u16string source = join(op.folder, op.source_file);
    UINT answer = n.paths(SPFILENOTIFY_STARTCOPY, target, source, 0);
    if (answer == FILEOP_ABORT) return fail(ERROR_CANCELLED);
    if (answer == FILEOP_SKIP) continue;
    bool done = false, skipped = false;
    // Each round looks for the source and tries the copy once. A missing source or a failed copy
    // asks the callback, and an answer other than abort or skip leads to another round. Both kinds
    // of question count towards the same limit.
    for (int round = 0; !done && !skipped; ++round) {
      if (round == kRetries) return fail(ERROR_FILE_NOT_FOUND);
      source = join(op.folder, op.source_file);
      if (!file_exists(source)) {
        std::u16string new_path;
        answer = n.need_media(op, new_path);
        if (answer == FILEOP_ABORT) return fail(ERROR_CANCELLED);
        if (answer == FILEOP_SKIP) skipped = true;
        // The new path replaces the whole folder, sub-folders from the layout included, and holds
        // for this file only; the next file starts from its own queued folder.
        if (answer == FILEOP_NEWPATH && !new_path.empty()) op.folder = new_path;
        continue;
      }
      DWORD error = copy_one(source, target, op.style);
      if (!error) {
        done = true;
        break;
      }
      std::u16string new_path;
      answer = n.paths(SPFILENOTIFY_COPYERROR, target, source, error, &new_path);
      // Aborting after a copy error reports the error of that copy, whereas aborting at the other
      // prompts reports ERROR_CANCELLED.
      if (answer == FILEOP_ABORT) return fail(error);
      if (answer == FILEOP_SKIP) skipped = true;
      if (answer == FILEOP_NEWPATH && !new_path.empty()) op.folder = new_path;
    }
    // Skipped files get no ENDCOPY. `source` is the path of the last round, so a folder given by
    // the callback shows up here.
    if (done) n.paths(SPFILENOTIFY_ENDCOPY, target, source, 0);
  }
  n.simple(SPFILENOTIFY_ENDSUBQUEUE, FILEOP_COPY, 0);
  n.simple(SPFILENOTIFY_ENDQUEUE, TRUE, 0);
  {
    std::lock_guard lock(g_queues_lock);
    q->committed_flags = 0;  // files are replaced by rename: nothing waits for a restart
  }
  SetLastError(0);
  return TRUE;
}

// Goes through the queued copies without changing the queue; queued deletes aren't looked at. A
// missing `result` is an error.
BOOL scan(HSPFILEQ qh, DWORD flags, const Notifier &n, PDWORD result) {
  Queue *q = find_queue(qh);
  if (!q || !result) {
    SetLastError(q ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::vector<CopyOp> ops;
  {
    std::lock_guard lock(g_queues_lock);
    ops = q->copies;
  }
  *result = 0;
  // Presence scan: 1 if all the target files exist, 0 as soon as one is missing, and 1 for an
  // empty queue. It returns before the callback flags are considered.
  if (flags & SPQ_SCAN_FILE_PRESENCE) {
    *result = 1;
    for (const auto &op : ops)
      if (!file_exists(join(op.target_dir, op.target_file))) *result = 0;
    SetLastError(0);
    return TRUE;
  }
  for (const auto &op : ops) {
    const std::u16string target = join(op.target_dir, op.target_file), source = join(op.folder, op.source_file);
    UINT r = 0;
    // SPQ_SCAN_USE_CALLBACKEX wins when both flags are set. The first non-zero answer ends the
    // scan and becomes both the result and the last error, with FALSE returned; with neither flag
    // the result stays 0.
    if (flags & SPQ_SCAN_USE_CALLBACKEX) r = n.paths(SPFILENOTIFY_QUEUESCAN_EX, target, source, 0);
    else if (flags & SPQ_SCAN_USE_CALLBACK) r = n.paths(SPFILENOTIFY_QUEUESCAN, target, source, 0);
    if (r) {
      *result = r;
      SetLastError(r);
      return FALSE;
    }
  }
  SetLastError(0);
  return TRUE;
}

// The default callback's state: the window its prompts belong to.
struct DefaultCallback {
  // May be null; default_callback then uses the desktop window.
  HWND owner;
};

// Replaces each "%s" with the next argument. Arguments are appended as they are and not scanned
// again, so a file named "50%s.txt" does no harm. A "%s" left over once the arguments run out
// stays as text.
std::u16string format_u(const char16_t *fmt, std::initializer_list<std::u16string> args) {
  std::u16string out;
  auto it = args.begin();
  for (const char16_t *p = fmt; *p; ++p) {
    if (*p == u'%' && p[1] == u's' && it != args.end()) {
      out += *it++;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// The default answers to notifications, shared by the wide and narrow entry points. What `a` and
// `b` hold depends on the notification: folder and file for NEEDMEDIA, target and source for
// COPYERROR, and empty for the rest.
UINT default_callback(PVOID context, UINT notification, const std::u16string &a, const std::u16string &b, UINT error,
                      DWORD style) {
  HWND owner = context ? static_cast<DefaultCallback *>(context)->owner : nullptr;
  if (!owner) owner = GetDesktopWindow();
  switch (notification) {
    case SPFILENOTIFY_STARTQUEUE: return TRUE;
    case SPFILENOTIFY_STARTCOPY: return FILEOP_DOIT;
    case SPFILENOTIFY_NEEDMEDIA: {
      // a: the folder looked in, b: the file.
      std::u16string text = format_u(u"The file '%s' is needed.\n\nIt was looked for in: %s\n\n"
                                     u"Insert the disk that holds it and choose Retry.",
                                     {b, a});
      int answer = MessageBoxW(owner, text.c_str(), u"Files Needed", MB_RETRYCANCEL | MB_ICONEXCLAMATION);
      // Retry doesn't offer a new folder: commit just looks in the same place again, where the
      // inserted disk should now show the file.
      if (answer == IDRETRY) return FILEOP_DOIT;
      (void)style;
      SetLastError(ERROR_CANCELLED);
      return FILEOP_ABORT;
    }
    case SPFILENOTIFY_COPYERROR: {
      std::u16string text = format_u(u"An error occurred while copying '%s' to '%s' (error %s).", {b, a, qv::to_utf16(std::to_string(error))});
      int answer = MessageBoxW(owner, text.c_str(), u"Copy Error", MB_ABORTRETRYIGNORE | MB_ICONERROR);
      if (answer == IDRETRY) return FILEOP_RETRY;
      if (answer == IDIGNORE) return FILEOP_SKIP;
      return FILEOP_ABORT;
    }
    // The 1 means "go on" to those who read it: a sub-queue starts, and a delete goes ahead
    // because FILEOP_DOIT is 1.
    default: return notification == SPFILENOTIFY_ENDCOPY ? 0 : 1;
  }
}

// For arguments where null and empty mean the same; wide_opt and ansi_opt below keep null apart.
std::u16string wide_or_empty(PCWSTR s) { return s ? std::u16string(qv::wview(s)) : std::u16string(); }
std::u16string ansi_or_empty(PCSTR s) { return s ? qv::ansi_to_utf16(s) : std::u16string(); }

// The default callback for the wide or narrow notification structures.
template <class Media, class Paths, class Text>
UINT default_callback_of(PVOID context, UINT notification, UINT_PTR param1, Text text) {
  // Param1 is read as a structure only for the two notifications whose text needs it. In others it
  // can be a plain number, such as the owner window of STARTQUEUE, and mustn't be followed.
  if (notification == SPFILENOTIFY_NEEDMEDIA && param1) {
    const auto *m = reinterpret_cast<const Media *>(param1);
    return default_callback(context, notification, text(m->SourcePath), text(m->SourceFile), 0, m->Flags);
  }
  if (notification == SPFILENOTIFY_COPYERROR && param1) {
    const auto *p = reinterpret_cast<const Paths *>(param1);
    return default_callback(context, notification, text(p->Target), text(p->Source), p->Win32Error, 0);
  }
  return default_callback(context, notification, {}, {}, 0, 0);
}

// The number of an "oem<n>.inf" name (any case), else nothing.
std::optional<int> oem_number(std::string_view name) {
  // Eight characters is the shortest match, "oem0.inf": three for the prefix, one digit and four
  // for the extension.
  if (name.size() < 8 || _strnicmp(name.data(), "oem", 3) != 0) return std::nullopt;
  if (_stricmp(std::string(name.substr(name.size() - 4)).c_str(), ".inf") != 0) return std::nullopt;
  // What is left between prefix and extension: "oem12.inf" has 9 characters, so 9 - 7 = 2 digits,
  // "12". The limit of six digits keeps std::stoi within an int.
  std::string_view digits = name.substr(3, name.size() - 7);
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return std::stoi(std::string(digits));
}

std::u16string inf_folder() { return from_buffer([](WCHAR *b) { GetWindowsDirectoryW(b, MAX_PATH); }) + u"\\Inf"; }

std::string read_all(const std::string &host) {
  std::ifstream in(host, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 0 with the destination's Windows path, else the Win32 error; `exists` when the same bytes were there.
DWORD copy_oem_inf(const std::u16string &source, DWORD style, std::u16string &dest) {
  auto src = qv::host_path(source);
  std::error_code ec;
  // `dest` is still empty on the early failures here; the callers take that as a sign that there
  // is no path to hand out.
  if (!src || !fs::is_regular_file(*src, ec)) return ERROR_FILE_NOT_FOUND;
  const std::string bytes = read_all(*src);
  const std::u16string folder = inf_folder();
  auto host_folder = qv::host_path(folder);
  if (!host_folder) return ERROR_PATH_NOT_FOUND;
  fs::create_directories(*host_folder, ec);
  std::set<int> taken;
  // One pass does two jobs: it collects the numbers in use and looks for an oem<n>.inf with the
  // same bytes. Such a file is reused instead of being copied under a second number.
  for (const auto &e : fs::directory_iterator(*host_folder, ec)) {
    std::string name = e.path().filename().string();
    auto n = oem_number(name);
    if (!n) continue;
    taken.insert(*n);
    if (read_all(e.path().string()) == bytes) {
      dest = folder + u"\\" + qv::to_utf16(name);
      // `dest` is set even when this is an error, so the caller learns which file already holds
      // the INF.
      return (style & SP_COPY_NOOVERWRITE) ? ERROR_FILE_EXISTS : 0;
    }
  }
  // Takes the lowest free number: with 0, 1 and 3 in use the new file is oem2.inf.
  int n = 0;
  while (taken.count(n)) ++n;
  const std::u16string name = u"oem" + qv::to_utf16(std::to_string(n)) + u".inf";
  dest = folder + u"\\" + name;
  files::Replacement staged;
  if (DWORD e = staged.stage(*src, fs::path(*host_folder) / qv::to_utf8(name))) return e;
  return staged.commit();
}

template <class C>
BOOL answer_path(const std::basic_string<C> &path, C *buf, DWORD size, PDWORD required, C **component) {
  // Sizes count characters with the terminator: "C:\Windows\Inf\oem3.inf" has 23, so 24 are
  // required, and the component starts at index 15. A null buffer only asks for the size and
  // succeeds.
  if (required) *required = DWORD(path.size() + 1);
  if (!buf) return TRUE;
  if (size < path.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // basic_string::copy writes no terminator, hence the line after it.
  path.copy(buf, path.size());
  buf[path.size()] = 0;
  if (component) {
    size_t slash = path.find_last_of(C('\\'));
    *component = buf + (slash == std::basic_string<C>::npos ? 0 : slash + 1);
  }
  return TRUE;
}

BOOL uninstall_oem_inf(const std::u16string &name) {
  // Only a bare oem<n>.inf of the Inf folder: never a path that leads elsewhere.
  if (name.find_first_of(u"\\/:") != std::u16string::npos || !oem_number(qv::to_utf8(name))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto host = qv::host_path(inf_folder() + u"\\" + name);
  std::error_code ec;
  if (!host || !fs::is_regular_file(*host, ec)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  fs::remove(*host, ec);
  // The .pnf of the same name goes too, oem5.pnf for oem5.inf; not having one isn't an error.
  fs::path pnf = fs::path(*host).replace_extension(".pnf");
  fs::remove(pnf, ec);
  SetLastError(0);
  return TRUE;
}

}  // namespace
}  // namespace qv::setupapi

using namespace qv::setupapi;

QVAPI BOOL WINAPI SetupSetDirectoryIdW(HINF InfHandle, DWORD Id, PCWSTR Directory) {
  // Callers may set ids from DIRID_USER up; the smaller ones belong to the system. Id 0 passes and
  // goes on without a directory, whatever Directory says.
  if (Id && Id < DIRID_USER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<std::u16string> dir;
  if (Directory) dir = std::u16string(qv::wview(Directory));
  if (!set_directory_id(InfHandle, Id, Id ? dir : std::nullopt)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  SetLastError(0);
  return TRUE;
}

QVAPI BOOL WINAPI SetupSetDirectoryIdA(HINF InfHandle, DWORD Id, PCSTR Directory) {
  std::u16string dir = ansi_or_empty(Directory);
  // Null has to stay null: an empty string would count as a directory.
  return SetupSetDirectoryIdW(InfHandle, Id, Directory ? dir.c_str() : nullptr);
}

// The handle is the queue's address and works for as long as it is in the set. SetupCloseFileQueue
// frees it.
QVAPI HSPFILEQ WINAPI SetupOpenFileQueue(void) {
  auto *q = new Queue;
  std::lock_guard lock(g_queues_lock);
  queues().insert(q);
  return q;
}

QVAPI BOOL WINAPI SetupCloseFileQueue(HSPFILEQ QueueHandle) {
  std::lock_guard lock(g_queues_lock);
  auto *q = static_cast<Queue *>(QueueHandle);
  // Erasing first is also the validity test: a second close of the same handle finds nothing to
  // erase and fails before the delete. Operations not yet committed are dropped.
  if (!queues().erase(q)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete q;
  return TRUE;
}

QVAPI BOOL WINAPI SetupSetFileQueueAlternatePlatformW(HSPFILEQ QueueHandle, PSP_ALTPLATFORM_INFO AlternatePlatformInfo,
                                                      PCWSTR) {
  Queue *q = find_queue(QueueHandle);
  if (!q) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(g_queues_lock);
  // Null returns the queue to the running platform. Files already queued keep the paths they were
  // given.
  if (!AlternatePlatformInfo) {
    q->platform.reset();
    return TRUE;
  }
  SP_ALTPLATFORM_INFO_V2 info{};
  const DWORD size = AlternatePlatformInfo->cbSize;
  // The size is tested first, so the fields after it are read only from a structure that is large
  // enough to hold them.
  if (size < 20 || AlternatePlatformInfo->Platform != VER_PLATFORM_WIN32_NT_FOR_ALTPLATFORM ||
      (AlternatePlatformInfo->ProcessorArchitecture != 0 && AlternatePlatformInfo->ProcessorArchitecture != 9)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Takes no more than the caller's structure holds; fields that a shorter one lacks stay zero in
  // `info`.
  std::memcpy(&info, AlternatePlatformInfo, std::min<size_t>(size, sizeof info));
  q->platform = info;
  SetLastError(0);
  return TRUE;
}

QVAPI BOOL WINAPI SetupSetFileQueueAlternatePlatformA(HSPFILEQ QueueHandle, PSP_ALTPLATFORM_INFO AlternatePlatformInfo,
                                                      PCSTR) {
  return SetupSetFileQueueAlternatePlatformW(QueueHandle, AlternatePlatformInfo, nullptr);
}

QVAPI BOOL WINAPI SetupInstallFilesFromInfSectionW(HINF InfHandle, HINF LayoutInfHandle, HSPFILEQ FileQueue,
                                                   PCWSTR SectionName, PCWSTR SourceRootPath, UINT CopyFlags) {
  if (!SectionName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<std::u16string> root;
  // A null root stays unset, which makes queue_section use the INF's own folder.
  if (SourceRootPath) root = std::u16string(qv::wview(SourceRootPath));
  return queue_section(InfHandle, LayoutInfHandle, FileQueue, qv::wview(SectionName), root, CopyFlags);
}

QVAPI BOOL WINAPI SetupInstallFilesFromInfSectionA(HINF InfHandle, HINF LayoutInfHandle, HSPFILEQ FileQueue,
                                                   PCSTR SectionName, PCSTR SourceRootPath, UINT CopyFlags) {
  if (!SectionName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<std::u16string> root;
  if (SourceRootPath) root = qv::ansi_to_utf16(SourceRootPath);
  return queue_section(InfHandle, LayoutInfHandle, FileQueue, qv::ansi_to_utf16(SectionName), root, CopyFlags);
}

QVAPI BOOL WINAPI SetupQueueCopyW(HSPFILEQ QueueHandle, PCWSTR SourceRootPath, PCWSTR SourcePath,
                                  PCWSTR SourceFilename, PCWSTR SourceDescription, PCWSTR SourceTagfile,
                                  PCWSTR TargetDirectory, PCWSTR TargetFilename, DWORD CopyStyle) {
  return queue_copy(QueueHandle, wide_or_empty(SourceRootPath), wide_or_empty(SourcePath), wide_or_empty(SourceFilename),
                    wide_or_empty(SourceDescription), wide_or_empty(SourceTagfile), wide_or_empty(TargetDirectory),
                    wide_or_empty(TargetFilename), CopyStyle);
}

QVAPI BOOL WINAPI SetupQueueCopyA(HSPFILEQ QueueHandle, PCSTR SourceRootPath, PCSTR SourcePath, PCSTR SourceFilename,
                                  PCSTR SourceDescription, PCSTR SourceTagfile, PCSTR TargetDirectory,
                                  PCSTR TargetFilename, DWORD CopyStyle) {
  return queue_copy(QueueHandle, ansi_or_empty(SourceRootPath), ansi_or_empty(SourcePath), ansi_or_empty(SourceFilename),
                    ansi_or_empty(SourceDescription), ansi_or_empty(SourceTagfile), ansi_or_empty(TargetDirectory),
                    ansi_or_empty(TargetFilename), CopyStyle);
}

QVAPI BOOL WINAPI SetupQueueDeleteW(HSPFILEQ QueueHandle, PCWSTR PathPart1, PCWSTR PathPart2) {
  Queue *q = find_queue(QueueHandle);
  if (!q || !PathPart1) {
    SetLastError(q ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(g_queues_lock);
  // Without a second part the first is the whole target path.
  q->deletes.push_back(PathPart2 ? join(qv::wview(PathPart1), qv::wview(PathPart2)) : wide_or_empty(PathPart1));
  return TRUE;
}

QVAPI BOOL WINAPI SetupQueueDeleteA(HSPFILEQ QueueHandle, PCSTR PathPart1, PCSTR PathPart2) {
  std::u16string a = ansi_or_empty(PathPart1), b = ansi_or_empty(PathPart2);
  return SetupQueueDeleteW(QueueHandle, PathPart1 ? a.c_str() : nullptr, PathPart2 ? b.c_str() : nullptr);
}

QVAPI BOOL WINAPI SetupCommitFileQueueW(HWND Owner, HSPFILEQ QueueHandle, PSP_FILE_CALLBACK_W MsgHandler, PVOID Context) {
  return commit(Owner, QueueHandle, Notifier(MsgHandler, Context, false));
}

QVAPI BOOL WINAPI SetupCommitFileQueueA(HWND Owner, HSPFILEQ QueueHandle, PSP_FILE_CALLBACK_A MsgHandler, PVOID Context) {
  return commit(Owner, QueueHandle, Notifier(MsgHandler, Context, true));
}

QVAPI BOOL WINAPI SetupScanFileQueueW(HSPFILEQ FileQueue, DWORD Flags, HWND, PSP_FILE_CALLBACK_W CallbackRoutine,
                                      PVOID CallbackContext, PDWORD Result) {
  return scan(FileQueue, Flags, Notifier(CallbackRoutine, CallbackContext, false), Result);
}

QVAPI BOOL WINAPI SetupScanFileQueueA(HSPFILEQ FileQueue, DWORD Flags, HWND, PSP_FILE_CALLBACK_A CallbackRoutine,
                                      PVOID CallbackContext, PDWORD Result) {
  return scan(FileQueue, Flags, Notifier(CallbackRoutine, CallbackContext, true), Result);
}

// Shows no prompt: it returns the flags the last commit left, which are 0, or -1 for a handle that
// isn't open.
QVAPI INT WINAPI SetupPromptReboot(HSPFILEQ FileQueue, HWND, BOOL) {
  Queue *q = find_queue(FileQueue);
  if (!q) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  std::lock_guard lock(g_queues_lock);
  return static_cast<INT>(q->committed_flags);
}

QVAPI PVOID WINAPI SetupInitDefaultQueueCallback(HWND OwnerWindow) { return new DefaultCallback{OwnerWindow}; }

// There is no progress display here, so the progress window and its message are ignored and the
// context is the same as the plain one. SetupTermDefaultQueueCallback frees either.
QVAPI PVOID WINAPI SetupInitDefaultQueueCallbackEx(HWND OwnerWindow, HWND, UINT, DWORD, PVOID) {
  return new DefaultCallback{OwnerWindow};
}

QVAPI VOID WINAPI SetupTermDefaultQueueCallback(PVOID Context) { delete static_cast<DefaultCallback *>(Context); }

QVAPI UINT WINAPI SetupDefaultQueueCallbackW(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR) {
  return default_callback_of<SOURCE_MEDIA_W, FILEPATHS_W>(Context, Notification, Param1, wide_or_empty);
}

QVAPI UINT WINAPI SetupDefaultQueueCallbackA(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR) {
  return default_callback_of<SOURCE_MEDIA_A, FILEPATHS_A>(Context, Notification, Param1, ansi_or_empty);
}

QVAPI BOOL WINAPI SetupCopyOEMInfW(PCWSTR SourceInfFileName, PCWSTR, DWORD, DWORD CopyStyle,
                                   PWSTR DestinationInfFileName, DWORD DestinationInfFileNameSize,
                                   PDWORD RequiredSize, PWSTR *DestinationInfFileNameComponent) {
  if (!SourceInfFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string dest;
  DWORD e = copy_oem_inf(std::u16string(qv::wview(SourceInfFileName)), CopyStyle, dest);
  // The path is handed out before the copy's result is looked at, so a caller who gets
  // ERROR_FILE_EXISTS still receives the name. If the buffer is too small the INF is already in
  // place; a repeated call with more room finds the same bytes and answers with that file.
  BOOL fits = dest.empty() ? TRUE
                           : answer_path(dest, reinterpret_cast<char16_t *>(DestinationInfFileName),
                                         DestinationInfFileNameSize, RequiredSize,
                                         reinterpret_cast<char16_t **>(DestinationInfFileNameComponent));
  if (e) {
    SetLastError(e);
    return FALSE;
  }
  if (!fits) return FALSE;
  SetLastError(0);
  return TRUE;
}

QVAPI BOOL WINAPI SetupCopyOEMInfA(PCSTR SourceInfFileName, PCSTR, DWORD, DWORD CopyStyle,
                                   PSTR DestinationInfFileName, DWORD DestinationInfFileNameSize, PDWORD RequiredSize,
                                   PSTR *DestinationInfFileNameComponent) {
  if (!SourceInfFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string dest;
  DWORD e = copy_oem_inf(qv::ansi_to_utf16(SourceInfFileName), CopyStyle, dest);
  // Converted before it is measured, so RequiredSize counts the narrow characters the caller has
  // to make room for.
  std::string narrow = qv::utf16_to_ansi(dest);
  BOOL fits = dest.empty() ? TRUE
                           : answer_path(narrow, DestinationInfFileName, DestinationInfFileNameSize, RequiredSize,
                                         DestinationInfFileNameComponent);
  if (e) {
    SetLastError(e);
    return FALSE;
  }
  if (!fits) return FALSE;
  SetLastError(0);
  return TRUE;
}

QVAPI BOOL WINAPI SetupUninstallOEMInfW(PCWSTR InfFileName, DWORD, PVOID) {
  if (!InfFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return uninstall_oem_inf(std::u16string(qv::wview(InfFileName)));
}

QVAPI BOOL WINAPI SetupUninstallOEMInfA(PCSTR InfFileName, DWORD, PVOID) {
  if (!InfFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return uninstall_oem_inf(qv::ansi_to_utf16(InfFileName));
}

namespace qv::setupapi {
namespace {

// Installs one file at once, without a queue or callbacks. Only explicit names are handled: an INF
// handle or a line context is refused as an invalid parameter, as is a missing source or target.
BOOL install_file(HINF inf, PINFCONTEXT context, const std::optional<std::u16string> &source,
                  const std::optional<std::u16string> &root, const std::optional<std::u16string> &target, DWORD style,
                  PBOOL in_use) {
  // Set before the checks, so the caller finds a defined value after a failure too. It stays
  // FALSE, since the file is replaced by a rename even if a process has it open.
  if (in_use) *in_use = FALSE;
  if ((inf && inf != INVALID_HANDLE_VALUE) || context || !source || !target || source->empty() || target->empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string from = (style & SP_COPY_SOURCE_ABSOLUTE) || !root ? *source : join(*root, *source);
  if (!file_exists(from)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const bool there = file_exists(*target);
  // FALSE with NO_ERROR tells the caller that the style ruled the copy out, for instance
  // SP_COPY_NOOVERWRITE with the target already there. copy_one would answer 0 here, which looks
  // the same as a finished copy.
  if (((style & (SP_COPY_NOOVERWRITE | SP_COPY_FORCE_NOOVERWRITE)) && there) ||
      ((style & SP_COPY_REPLACEONLY) && !there)) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  if (DWORD e = copy_one(from, *target, style)) {
    SetLastError(e);
    return FALSE;
  }
  SetLastError(NO_ERROR);
  return TRUE;
}

// Keeps null apart from empty, so install_file can tell that no root was given and use the source
// path as it stands.
std::optional<std::u16string> wide_opt(PCWSTR s) {
  return s ? std::optional<std::u16string>(qv::wview(s)) : std::nullopt;
}
std::optional<std::u16string> ansi_opt(PCSTR s) {
  return s ? std::optional<std::u16string>(qv::ansi_to_utf16(s)) : std::nullopt;
}

}  // namespace
}  // namespace qv::setupapi

QVAPI BOOL WINAPI SetupInstallFileExW(HINF InfHandle, PINFCONTEXT InfContext, PCWSTR SourceFile, PCWSTR SourcePathRoot,
                                      PCWSTR DestinationName, DWORD CopyStyle, PSP_FILE_CALLBACK_W, PVOID,
                                      PBOOL FileWasInUse) {
  return install_file(InfHandle, InfContext, wide_opt(SourceFile), wide_opt(SourcePathRoot), wide_opt(DestinationName),
                      CopyStyle, FileWasInUse);
}

QVAPI BOOL WINAPI SetupInstallFileExA(HINF InfHandle, PINFCONTEXT InfContext, PCSTR SourceFile, PCSTR SourcePathRoot,
                                      PCSTR DestinationName, DWORD CopyStyle, PSP_FILE_CALLBACK_A, PVOID,
                                      PBOOL FileWasInUse) {
  return install_file(InfHandle, InfContext, ansi_opt(SourceFile), ansi_opt(SourcePathRoot), ansi_opt(DestinationName),
                      CopyStyle, FileWasInUse);
}
