// Processes: CreateProcess over posix_spawn, exit codes, termination, opening other processes.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "files/files.h"
#include "handles/ansi.h"
#include "handles/kernel.h"
#include "qv/paths.h"
#include "qv/process.h"
#include "qv/text.h"
#include "win/errors.h"
#include "win/files.h"
#include "win/modules.h"
#include "win/process.h"

// Starts host programs for CreateProcess and tracks processes through reference-counted records
// behind handles. Both CreateProcess forms end in spawn(), which resolves the program, builds
// arguments and environment, calls posix_spawn and registers the child by process id. Waits,
// exit-code queries and TerminateProcess go through ProcessObject::poll(), which reaps a child
// once and latches its result. The registry and the mutable state of a record are shared between
// threads, so they are touched under the kernel wait lock. OpenProcess reuses a registered child's
// record while it lives, and makes an unregistered, /proc-based one for a foreign process.
extern char **environ;

namespace qv::process {
namespace {

using kernel::Kind;
using kernel::wait_lock;

// Windows-style codes for a child killed by a signal.
DWORD code_for_signal(int sig) {
  // The result becomes the child's Windows exit code when it died from a signal that
  // TerminateProcess did not record.
  switch (sig) {
    case SIGSEGV:
    case SIGBUS: return 0xC0000005u;  // access violation
    case SIGILL: return 0xC000001Du;
    case SIGFPE: return 0xC0000094u;
    case SIGABRT: return 3;
    // Covers SIGTERM, SIGINT and also a SIGKILL sent by someone else.
    default: return 0xC000013Au;
  }
}

// kill with signal 0 sends nothing and only tests for existence. It also succeeds for a zombie, so
// the state letter in /proc is read as well.
bool is_zombie_or_gone(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The program name sits in parentheses and may itself contain ')', so the search runs from the
  // end: in "12 (a) b) Z 1" the last ')' is followed by a space and then the state, Z.
  auto close_paren = line.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < line.size() && line[close_paren + 2] == 'Z';
}

// A process behind a handle, in one of three forms: our own child (child), this program itself
// (self), or a foreign process (neither flag). This program is never reported as finished to
// itself, so it is not polled; the other two have their state looked up by poll().
struct ProcessObject : kernel::Object {
  ProcessObject() : kernel::Object(Kind::Process) {}
  ~ProcessObject() override {
    // A child nobody waits for any more is still reaped, so it leaves no zombie.
    if (child && !exited) {
      // The pid is copied because the object is gone before the thread ends. The blocking waitpid
      // runs on a detached thread so that dropping the last reference does not stall the caller.
      pid_t p = pid;
      std::thread([p] { waitpid(p, nullptr, 0); }).detach();
    }
  }
  bool waitable() const override { return true; }
  bool polled() const override { return !self; }
  bool ready(DWORD) override { return poll(); }
  // Called with the wait lock held.
  bool poll() {
    // Once exited is set the answer must not be looked up again: a reaped pid can be given to an
    // unrelated process.
    if (exited || self) return exited;
    if (child) {
      int status = 0;
      // WNOHANG makes waitpid return 0 while the child runs. This call also reaps the child, so
      // its status can be read just once and is stored in the record.
      if (waitpid(pid, &status, WNOHANG) != pid) return false;
      exited = true;
      // Checked before the wait status, because a terminated child died of SIGKILL and would
      // otherwise report 0xC000013A instead of the code given to TerminateProcess.
      if (terminated) exit_code = termination_code;
      else if (WIFEXITED(status)) exit_code = static_cast<DWORD>(WEXITSTATUS(status));
      else if (WIFSIGNALED(status)) exit_code = code_for_signal(WTERMSIG(status));
      return true;
    }
    // waitpid works for our own children only, so the end of a foreign process is detected by its
    // absence or its zombie state.
    if (!is_zombie_or_gone(pid)) return false;
    exited = true;
    exit_code = terminated ? termination_code : 0;  // another parent's child: its status is not ours to read
    return true;
  }
  pid_t pid = 0;
  // child and self are set right after construction and stay fixed. exited and terminated go from
  // false to true once, under the wait lock.
  bool child = false, self = false, exited = false, terminated = false;
  // termination_code is held apart from exit_code until poll() sees the process end, so a process
  // that is still dying keeps reading as STILL_ACTIVE.
  DWORD exit_code = STILL_ACTIVE, termination_code = 0;
};

// Children by process id, so OpenProcess on one of them shares its record (only one may reap it).
std::map<pid_t, std::weak_ptr<ProcessObject>> &children() {
  // Allocated once and not destroyed, so the map is still usable while static objects are torn
  // down at exit. The weak pointers do not keep a record alive; an entry whose record has gone
  // fails to lock.
  static auto *c = new std::map<pid_t, std::weak_ptr<ProcessObject>>;
  return *c;
}

// Lets callers set the error and return in one statement. FALSE is 0, so it also serves functions
// that return a DWORD length.
BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Sets ERROR_INVALID_HANDLE itself, so callers return their failure value without setting an error
// again.
std::shared_ptr<ProcessObject> process_of(HANDLE h) {
  auto p = kernel::lookup_as<ProcessObject>(h, Kind::Process);
  if (!p) SetLastError(ERROR_INVALID_HANDLE);
  return p;
}

// Accepts a regular file, following symbolic links, without looking at its permission bits. A file
// that may not be executed is reported later, as EACCES from posix_spawn.
bool executable(const std::string &host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A dot counts only after the last separator: "C:\v1.2\tool" has no extension, so find_program
// also tries "tool.exe" there.
bool has_extension(std::u16string_view name) {
  size_t dot = name.rfind(u'.');
  size_t sep = name.find_last_of(u"\\/");
  return dot != std::u16string_view::npos && (sep == std::u16string_view::npos || dot > sep);
}

std::u16string folder_of(std::u16string_view p) {
  size_t cut = p.find_last_of(u"\\/");
  return cut == std::u16string_view::npos ? std::u16string() : std::u16string(p.substr(0, cut));
}

// The program file for a name: as named (then with ".exe"), searched as Windows does for a bare name
// (the program's folder, the current folder, the system and Windows folders) and then in the host PATH.
std::optional<std::string> find_program(std::u16string_view name) {
  std::vector<std::u16string> names{std::u16string(name)};
  if (!has_extension(name)) names.push_back(std::u16string(name) + u".exe");
  // A separator or a colon means the caller gave a location, so neither the folder list nor PATH
  // is searched.
  bool bare = name.find_first_of(u"\\/:") == std::u16string_view::npos;
  std::vector<std::u16string> folders;
  if (bare) {
    WCHAR buf[MAX_PATH * 4];
    // These calls return 0 on failure and at least the buffer size when the text does not fit, so
    // both results skip the folder.
    if (DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 4); n && n < MAX_PATH * 4)
      folders.push_back(folder_of(std::u16string_view(buf, n)));
    if (DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, buf); n && n < MAX_PATH * 4) folders.emplace_back(buf, n);
    if (UINT n = GetSystemDirectoryW(buf, MAX_PATH); n && n < MAX_PATH) folders.emplace_back(buf, n);
    if (UINT n = GetWindowsDirectoryW(buf, MAX_PATH); n && n < MAX_PATH) folders.emplace_back(buf, n);
  } else {
    // One empty folder stands for "use the name as given", which lets the same loop serve names
    // with a path.
    folders.emplace_back();
  }
  // Folders are the outer loop, so "tool.exe" in an earlier folder wins over a plain "tool" in a
  // later one.
  for (auto &f : folders)
    for (auto &n : names)
      if (auto host = host_path(f.empty() ? n : f + u"\\" + n); host && executable(*host)) return host;
  if (!bare) return std::nullopt;
  const char *path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // With "/usr/bin:/bin", which has 13 characters, i is 0 and j is 8, then i is 9 and j is 13, and
  // i becomes 14, which ends the loop.
  for (size_t i = 0; i <= dirs.size();) {
    size_t j = dirs.find(':', i);
    if (j == std::string::npos) j = dirs.size();
    for (auto &n : names) {
      std::string candidate = dirs.substr(i, j - i) + "/" + to_utf8(n);
      if (executable(candidate)) return candidate;
    }
    i = j + 1;
  }
  return std::nullopt;
}

// Without an application name the program is the command line's first word; an unquoted name with spaces
// is tried word by word ("C:\Program Files\x.exe" written without quotes), as Windows does.
std::optional<std::string> program_from_command_line(std::u16string_view line) {
  size_t i = line.find_first_not_of(u" \t");
  if (i == std::u16string_view::npos) return std::nullopt;
  if (line[i] == u'"') {
    size_t end = line.find(u'"', i + 1);
    // A missing closing quote makes the rest of the line the name.
    return find_program(line.substr(i + 1, end == std::u16string_view::npos ? std::u16string_view::npos : end - i - 1));
  }
  size_t end = i;
  // For "C:\Program Files\x.exe -v" the candidates are "C:\Program" and then "C:\Program
  // Files\x.exe". The shortest one that names a file wins, so a file called C:\Program.exe would
  // be taken first.
  for (;;) {
    end = line.find_first_of(u" \t", end);
    auto candidate = line.substr(i, end == std::u16string_view::npos ? std::u16string_view::npos : end - i);
    if (auto host = find_program(candidate)) return host;
    if (end == std::u16string_view::npos) return std::nullopt;
    end = line.find_first_not_of(u" \t", end);
    // Only blanks were left, and the name before them has already been tried.
    if (end == std::u16string_view::npos) return std::nullopt;
  }
}

// The environment block of the caller, or ours, plus the Windows command line for the child.
std::vector<std::string> environment(const void *block, bool unicode, std::u16string_view line) {
  std::vector<std::string> env;
  if (block && unicode) {
    // A block is a run of null-terminated strings closed by an empty one. Each step skips the text
    // and its terminator, and the loop stops at the empty string.
    for (auto *p = static_cast<const WCHAR *>(block); *p; p += wlen(p) + 1) env.push_back(to_utf8(wview(p)));
  } else if (block) {
    for (auto *p = static_cast<const char *>(block); *p; p += std::strlen(p) + 1)
      env.push_back(to_utf8(kernel::from_ansi(p).value_or(u"")));
  } else {
    for (char **e = environ; *e; ++e) env.emplace_back(*e);
  }
  std::string prefix = std::string(kCommandLineVariable) + "=";
  // A program that was itself started through CreateProcess has this variable in its environment.
  // The inherited copy must go first, or the child could read its grandparent's line instead of
  // its own.
  std::erase_if(env, [&](const std::string &v) { return v.rfind(prefix, 0) == 0; });
  env.push_back(prefix + to_utf8(line));
  return env;
}

// Returns -1 for a handle that is not a file; spawn() then leaves that standard stream as
// inherited.
int fd_of(HANDLE h) {
  auto f = kernel::lookup_as<files::FileObject>(h, Kind::File);
  return f ? f->fd : -1;
}

DWORD spawn_error(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

// What both CreateProcess forms boil down to. env_block and startup are borrowed from the caller
// and must stay valid until spawn() returns. An empty program means the search failed; an empty
// folder means the child starts in our current directory.
struct SpawnRequest {
  std::u16string line;
  std::optional<std::string> program;
  const void *env_block = nullptr;
  bool unicode_env = false;
  std::optional<std::string> folder;
  DWORD flags = 0;
  const STARTUPINFOW *startup = nullptr;
};

BOOL spawn(const SpawnRequest &r, LPPROCESS_INFORMATION info) {
  if (!r.program) return fail(ERROR_FILE_NOT_FOUND);
  std::vector<std::string> args;
  for (auto &a : split_command_line(r.line)) args.push_back(to_utf8(a));
  if (args.empty()) args.push_back(*r.program);
  // argv, like envp below, points into the strings of args, so args must not change or go out of
  // scope before posix_spawn has returned.
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = environment(r.env_block, r.unicode_env, r.line);
  std::vector<char *> envp;
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The change of folder takes place in the child, so this program's current directory, shared by
  // all its threads, stays put.
  if (r.folder) posix_spawn_file_actions_addchdir_np(&actions, r.folder->c_str());
  if (r.startup && (r.startup->dwFlags & STARTF_USESTDHANDLES)) {
    const HANDLE std_handles[3] = {r.startup->hStdInput, r.startup->hStdOutput, r.startup->hStdError};
    for (int i = 0; i < 3; ++i)
      if (int fd = fd_of(std_handles[i]); fd >= 0) posix_spawn_file_actions_adddup2(&actions, fd, i);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (r.flags & CREATE_NEW_PROCESS_GROUP) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered after the child's own pid, so a signal sent to our group,
    // such as a terminal's Ctrl+C, does not reach it.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno.
  int err = posix_spawn(&pid, r.program->c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return fail(spawn_error(err));

  auto p = std::make_shared<ProcessObject>();
  p->pid = pid;
  p->child = true;
  {
    std::lock_guard lock(wait_lock());
    // An unreaped child keeps its pid reserved, so an entry already under this number belongs to
    // an earlier, finished process and can be overwritten.
    children()[pid] = p;
  }
  // The primary thread's handle is a second handle to the process: it is signalled when the process ends.
  info->hThread = kernel::insert(p);
  info->hProcess = kernel::insert(p);
  info->dwProcessId = static_cast<DWORD>(pid);
  // On Linux the main thread's id equals the process id.
  info->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

}  // namespace
}  // namespace qv::process

namespace qv::kernel {

Ref current_process_object() {
  // Every caller shares this one record, created on first use and kept until the process ends.
  // With self set, poll() does not try to wait for our own pid.
  static auto *self = [] {
    auto p = std::make_shared<process::ProcessObject>();
    p->pid = getpid();
    p->self = true;
    return new std::shared_ptr<process::ProcessObject>(p);
  }();
  return *self;
}

}  // namespace qv::kernel

using namespace qv::process;

QVAPI BOOL WINAPI CreateProcessW(LPCWSTR app, LPWSTR cmdline, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                 DWORD flags, LPVOID env, LPCWSTR folder, LPSTARTUPINFOW startup,
                                 LPPROCESS_INFORMATION info) {
  if (!info || (!app && !cmdline)) return fail(ERROR_INVALID_PARAMETER);
  SpawnRequest r;
  // Without a command line the application name is quoted, so that split_command_line gives a path
  // with spaces back as a single argument.
  r.line = cmdline ? std::u16string(qv::wview(cmdline)) : u"\"" + std::u16string(qv::wview(app)) + u"\"";
  r.program = app ? find_program(qv::wview(app)) : program_from_command_line(r.line);
  r.env_block = env;
  r.unicode_env = flags & CREATE_UNICODE_ENVIRONMENT;
  r.flags = flags;
  r.startup = startup;
  if (folder) {
    r.folder = qv::host_path(qv::wview(folder));
    struct stat st;
    // Checked before starting, so a bad folder gives ERROR_DIRECTORY and is not mistaken for a
    // missing program. This error also comes first when both are wrong.
    if (!r.folder || stat(r.folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
  }
  return spawn(r, info);
}

QVAPI BOOL WINAPI CreateProcessA(LPCSTR app, LPSTR cmdline, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta,
                                 BOOL inherit, DWORD flags, LPVOID env, LPCSTR folder, LPSTARTUPINFOA startup,
                                 LPPROCESS_INFORMATION info) {
  using qv::kernel::from_ansi;
  auto wapp = from_ansi(app), wline = from_ansi(cmdline), wfolder = from_ansi(folder);
  STARTUPINFOW wide_startup{};
  if (startup) {
    // Only the fields the layer reads are carried over; the texts are not used.
    wide_startup.cb = sizeof wide_startup;
    wide_startup.dwFlags = startup->dwFlags;
    wide_startup.wShowWindow = startup->wShowWindow;
    wide_startup.hStdInput = startup->hStdInput;
    wide_startup.hStdOutput = startup->hStdOutput;
    wide_startup.hStdError = startup->hStdError;
  }
  // The converted strings and wide_startup are locals; they outlive this call, which is as long as
  // the request's borrowed pointers are used.
  return CreateProcessW(wapp ? wapp->c_str() : nullptr, wline ? wline->data() : nullptr, pa, ta, inherit,
                        flags & ~CREATE_UNICODE_ENVIRONMENT, env, wfolder ? wfolder->c_str() : nullptr,
                        startup ? &wide_startup : nullptr, info);
}

QVAPI BOOL WINAPI GetExitCodeProcess(HANDLE h, LPDWORD code) {
  auto p = process_of(h);
  if (!p) return FALSE;
  if (!code) return fail(ERROR_INVALID_PARAMETER);
  // poll() may reap the child and writes to the record, so it needs the lock. Polling here means
  // the code is current even if nobody has waited on the handle.
  std::lock_guard lock(qv::kernel::wait_lock());
  *code = p->poll() ? p->exit_code : STILL_ACTIVE;
  return TRUE;
}

QVAPI BOOL WINAPI TerminateProcess(HANDLE h, UINT code) {
  auto p = process_of(h);
  if (!p) return FALSE;
  // _exit leaves at once, without exit handlers or static destructors, unlike ExitProcess. A host
  // exit status has 8 bits, so code 0x1FF arrives as 0xFF.
  if (p->self) _exit(static_cast<int>(code & 0xFF));
  std::lock_guard lock(qv::kernel::wait_lock());
  // The lock is held from this check to the kill, so no other thread polling this record can reap
  // the child in between and free its pid for reuse.
  if (p->poll()) return fail(ERROR_ACCESS_DENIED);
  if (kill(p->pid, SIGKILL) != 0) return fail(ERROR_ACCESS_DENIED);
  p->terminated = true;
  // The full 32-bit code is kept here, since a process killed by a signal carries no exit code of
  // its own.
  p->termination_code = code;
  qv::kernel::changed();
  return TRUE;
}

QVAPI HANDLE WINAPI OpenProcess(DWORD, BOOL, DWORD pid) {
  if (pid == static_cast<DWORD>(getpid())) return qv::kernel::insert(qv::kernel::current_process_object());
  std::lock_guard lock(qv::kernel::wait_lock());
  // Looked up before the liveness test, so a child that has already finished can still be opened,
  // and its exit code read, while a handle keeps its record alive.
  auto it = children().find(static_cast<pid_t>(pid));
  if (it != children().end())
    if (auto p = it->second.lock()) return qv::kernel::insert(p);
  // Pid 0 is refused first because kill(0, 0) addresses the caller's own process group and would
  // succeed.
  if (pid == 0 || is_zombie_or_gone(static_cast<pid_t>(pid))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Neither child nor self is set, so poll() watches /proc for this record and does not call
  // waitpid. It is not entered in children().
  auto p = std::make_shared<ProcessObject>();
  p->pid = static_cast<pid_t>(pid);
  return qv::kernel::insert(p);
}

QVAPI void WINAPI ExitProcess(UINT code) { std::exit(static_cast<int>(code & 0xFF)); }

QVAPI DWORD WINAPI GetProcessId(HANDLE h) {
  auto p = process_of(h);
  return p ? static_cast<DWORD>(p->pid) : 0;
}

QVAPI DWORD WINAPI GetModuleFileNameExW(HANDLE h, HMODULE module, LPWSTR buf, DWORD size) {
  auto p = process_of(h);
  if (!p) return 0;
  if (p->self) return GetModuleFileNameW(module, buf, size);
  if (module) return fail(ERROR_INVALID_HANDLE);  // other processes' module tables are not readable here
  std::error_code ec;
  // The link names the running program file. Reading it fails for processes we may not inspect,
  // and for ones that have ended.
  auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(p->pid) + "/exe", ec);
  if (ec) return fail(ERROR_ACCESS_DENIED);
  std::u16string name = qv::windows_path(exe.string());
  if (!buf || size == 0) return fail(ERROR_INSUFFICIENT_BUFFER);
  // One place is kept for the terminator. With size 5, "C:\a\b.exe" is cut to "C:\a", 4 is
  // returned, and the last error tells the caller that the text was truncated.
  size_t n = std::min<size_t>(name.size(), size - 1);
  std::memcpy(buf, name.data(), n * sizeof(WCHAR));
  buf[n] = 0;
  if (n < name.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<DWORD>(n);
}

QVAPI DWORD WINAPI K32GetModuleFileNameExW(HANDLE h, HMODULE module, LPWSTR buf, DWORD size) {
  return GetModuleFileNameExW(h, module, buf, size);
}
