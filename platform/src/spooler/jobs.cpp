// Jobs: a document is spooled to a file under the spool folder while it is written and handed whole to its
// port when it ends. A RAW job's bytes arrive unchanged: a file port writes them to its file (replaced
// atomically), NUL: drops them, a standard TCP/IP port in RAW mode sends them to the device.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "convert.h"
#include "files/replace.h"
#include "handles.h"
#include "packer.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/spooler.h"
#include "qv/text.h"

namespace qv::spooler {
namespace {

namespace fs = std::filesystem;

std::mutex g_limit_mutex;
// A printer without an entry is not limited. WritePrinter draws the count down, and it carries
// over from one job to the next.
std::map<std::u16string, int64_t> g_limits;  // folded printer name -> bytes still accepted
std::u16string g_client_machine;             // guarded by g_limit_mutex; empty: this computer

std::u16string submitting_machine() {
  std::lock_guard lock(g_limit_mutex);
  return g_client_machine.empty() ? machine_name() : u"\\\\" + g_client_machine;
}

// Folds unit by unit, so limit_job_bytes and WritePrinter reach the same g_limits key however the
// printer's name is capitalised.
std::u16string fold(std::u16string_view s) {
  std::u16string out(s);
  for (auto &c : out) c = fold_case(c);
  return out;
}

SYSTEMTIME now_utc() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  gmtime_r(&ts.tv_sec, &t);
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1. Nanoseconds are cut
  // to milliseconds, so 987654321 gives 987.
  return SYSTEMTIME{static_cast<WORD>(t.tm_year + 1900), static_cast<WORD>(t.tm_mon + 1),
                    static_cast<WORD>(t.tm_wday), static_cast<WORD>(t.tm_mday), static_cast<WORD>(t.tm_hour),
                    static_cast<WORD>(t.tm_min), static_cast<WORD>(t.tm_sec), static_cast<WORD>(ts.tv_nsec / 1000000)};
}

DWORD errno_to_win32(int e) { return files::write_error(e); }

// Replaces `target` with `source`'s bytes in one step, so a reader never sees half a job.
DWORD write_file_port(const std::string &source, const std::string &target) {
  // Returns before anything is staged, so the device node is not replaced by a regular file.
  if (target == "/dev/null") return 0;
  std::error_code ec;
  if (fs::is_directory(target, ec)) return ERROR_ACCESS_DENIED;
  files::Replacement output;
  // The new content is staged first and committed only when that worked; a failure in either step
  // becomes the job's error.
  if (DWORD err = output.stage(source, target, 0644)) return err;
  return output.commit();
}

// Connects to the first address the host resolves to and streams the spool file over it. One error
// variable steers the whole function: once it is set, the later steps are skipped and control
// falls through to the closes at the end, so neither descriptor leaks.
DWORD send_raw_tcp(const std::string &source, const PORT_DATA_1 &port) {
  std::u16string host;
  // The loop is bounded by the array as well as by the NUL, because the field may be full with no
  // terminator. The IP address is preferred; the host name is used only when it is blank.
  for (WCHAR c : port.sztIPAddress) {
    if (!c) break;
    host += c;
  }
  if (host.empty())
    for (WCHAR c : port.sztHostAddress) {
      if (!c) break;
      host += c;
    }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *res = nullptr;
  // A port number of 0 means the customary RAW port, 9100.
  std::string service = std::to_string(port.dwPortNumber ? port.dwPortNumber : 9100);
  if (getaddrinfo(to_utf8(host).c_str(), service.c_str(), &hints, &res) != 0 || !res) return ERROR_BAD_NETPATH;
  int s = socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  DWORD err = s < 0 ? ERROR_PORT_UNREACHABLE : 0;
  if (!err) {
    timeval tv{10, 0};
    // A device that stops accepting data fails the job after ten seconds without progress instead
    // of blocking the caller for good. On Linux this timeout bounds connect as well.
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (connect(s, res->ai_addr, res->ai_addrlen) != 0) err = ERROR_PORT_UNREACHABLE;
  }
  freeaddrinfo(res);
  // Opened only once the connection stands; after an earlier error it stays -1, which the cleanup
  // below skips.
  int in = err ? -1 : open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (!err && in < 0) err = ERROR_READ_FAULT;
  char buf[65536];
  while (!err) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      err = ERROR_READ_FAULT;
      break;
    }
    // send may take less than it was given. With n = 65536 and a first send of 40000, the next
    // round sends the remaining 25536 from offset 40000.
    for (ssize_t off = 0; off < n && !err;) {
      // MSG_NOSIGNAL turns a connection closed by the device into an error return; without it
      // SIGPIPE would end the process by default.
      ssize_t w = send(s, buf + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
      if (w <= 0) err = ERROR_WRITE_FAULT;
      off += w > 0 ? w : 0;
    }
  }
  if (in >= 0) close(in);
  if (s >= 0) close(s);
  return err;
}

// Turns a port name into a single file name, so nothing in it can act as a path separator: "LPT1:"
// becomes LPT1_.prn. The test against 0x80 comes first because isalnum is defined only for values
// that fit an unsigned char.
std::string port_output_path(std::u16string_view port) {
  std::string name;
  for (char16_t c : port)
    name += (c < 0x80 && (std::isalnum(static_cast<int>(c)) || c == '.' || c == '-' || c == '_')) ? static_cast<char>(c) : '_';
  fs::path dir = platform::root() / "ports";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return (dir / (name + ".prn")).string();
}

// Hands a finished job's bytes to where they go: the document's output file, else the printer's port.
DWORD deliver(const JobRecord &job, const PrinterRecord &printer) {
  // A file named when the document was started wins over the port, which is then not looked up at
  // all.
  if (!job.output_file.empty()) {
    auto target = host_path(job.output_file);
    if (!target) return ERROR_INVALID_NAME;
    return write_file_port(job.spool_file, *target);
  }
  // Only the first port of a comma-separated list is used: "LPT1:,LPT2:" gives "LPT1:". Without a
  // comma, find returns npos and substr takes the whole name.
  std::u16string port = printer.port_name.substr(0, printer.port_name.find(u','));
  auto rec = db::read([&](db::Db &db) { return find_port(db, port); });
  if (!rec) return ERROR_UNKNOWN_PORT;
  if (iequals(rec->monitor, kTcpMonitor)) {
    PORT_DATA_1 data{};
    // The stored configuration is a raw PORT_DATA_1, so its length is checked before the copy.
    if (rec->config.size() < sizeof data) return ERROR_INVALID_PARAMETER;
    std::memcpy(&data, rec->config.data(), sizeof data);
    // The port monitor accepts LPR ports too, but jobs can only be sent to RAW ones.
    if (data.dwProtocol != PROTOCOL_RAWTCP_TYPE) return ERROR_NOT_SUPPORTED;
    return send_raw_tcp(job.spool_file, data);
  }
  if (iequals(rec->monitor, kLocalMonitor)) {
    if (iequals(port, u"NUL:")) return 0;
    if (iequals(port, u"FILE:") || iequals(port, u"PORTPROMPT:")) return ERROR_INVALID_PARAMETER;  // no file named
    // A trailing colon without a backslash marks a device: "LPT1:" is one, while "C:\out\a.prn" is
    // a file path and is written where it points.
    bool device = !port.empty() && port.back() == u':' && port.find(u'\\') == std::u16string::npos;
    if (!device) {
      auto target = host_path(port);
      if (!target) return ERROR_INVALID_NAME;
      return write_file_port(job.spool_file, *target);
    }
  }
  // Device ports (LPT1:, USB001, ...) have no device behind them here: their bytes land in <root>/ports.
  return write_file_port(job.spool_file, port_output_path(port));
}

// Sets a document up in three steps: the spool file, the job row, then the handle. Each later step
// undoes the earlier ones when it fails, and the handle is changed last, so a failed start leaves
// it ready for another try.
DWORD start_doc(SplHandle &h, std::u16string doc_name, std::u16string output, std::u16string datatype) {
  if (h.has_doc) return ERROR_INVALID_PRINTER_STATE;
  // A document that names no datatype takes the one the handle was opened with.
  std::u16string type = datatype.empty() ? h.datatype : datatype;
  if (!iequals(type, u"RAW") && !iequals(type, u"RAW [FF appended]") && !iequals(type, u"RAW [FF auto]"))
    return ERROR_INVALID_DATATYPE;
  std::string folder = spool_folder();
  // mkstemps overwrites the six X's in place and leaves the 4-character suffix alone, so from here
  // on `tmpl` holds the real path of the file it created.
  std::string tmpl = folder + "/QVXXXXXX.SPL";
  int fd = mkstemps(tmpl.data(), 4);
  if (fd < 0) return errno_to_win32(errno);
  // Keeps the spool file from being inherited by programs this process starts.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  JobRecord j;
  j.printer_id = h.printer_id;
  j.document = doc_name.empty() ? u"No Document Name" : doc_name;
  j.datatype = type;
  j.user = caller_user();
  j.machine = submitting_machine();
  j.output_file = output;
  j.status = JOB_STATUS_SPOOLING;
  j.submitted = now_utc();
  j.spool_file = tmpl;
  try {
    j.id = db::write([&](db::Db &db) -> int64_t {
      // The printer may have been deleted since the handle was opened. An id of 0 carries that out
      // of the callback, and the file is removed below.
      if (!printer_by_id(db, h.printer_id)) return 0;
      int64_t id = insert_job(db, j);
      // The row has to hold the path: finish_document delivers and deletes the file by what it
      // reads back from the row, and SetJobW does the same when it cancels the job.
      auto st = db.prepare("UPDATE spl_jobs SET spool_file = ? WHERE id = ?");
      st.bind(1, std::string_view(tmpl)).bind(2, id);
      st.run();
      return id;
    });
  } catch (...) {
    // The handle does not know the file yet, so no later call would close or delete it; this is
    // the last chance before the error goes on to guarded.
    close(fd);
    unlink(tmpl.c_str());
    throw;
  }
  if (!j.id) {
    close(fd);
    unlink(tmpl.c_str());
    return ERROR_INVALID_PRINTER_NAME;
  }
  h.doc = OpenDocument{j.id, fd, tmpl, output, 0, 0, false};
  h.has_doc = true;
  return 0;
}

// The row goes first. If that throws, the file is still there for the job that still lists it.
void drop_job(int64_t id, const std::string &spool_file) {
  db::write([&](db::Db &db) { remove_job(db, id); });
  if (!spool_file.empty()) unlink(spool_file.c_str());
}

}  // namespace

// Sets how many more bytes the printer accepts, replacing what was left of an earlier limit. A
// negative count lifts the limit; 0 makes the next non-empty write fail as a full disk would.
void limit_job_bytes(std::u16string_view printer, int64_t bytes) {
  std::lock_guard lock(g_limit_mutex);
  if (bytes < 0)
    g_limits.erase(fold(printer));
  else
    g_limits[fold(printer)] = bytes;
}

// Takes the name without leading backslashes, which submitting_machine adds. An empty name goes
// back to this computer. Jobs already started keep the machine they were recorded with.
void submit_jobs_from(std::u16string_view machine) {
  std::lock_guard lock(g_limit_mutex);
  g_client_machine = std::u16string(machine);
}

// Ends the handle's open document; `deliver_it` false drops it (AbortPrinter). The Win32 error or 0.
DWORD finish_document(SplHandle &h, bool deliver_it) {
  // The handle is cleared before anything below can fail or throw. Whatever happens next, the
  // handle can start a new document and the descriptor cannot be closed twice.
  OpenDocument doc = h.doc;
  h.has_doc = false;
  h.doc = OpenDocument{};
  DWORD err = 0;
  // close can report a write error that came late. It is kept, so an incomplete spool file is
  // marked as failed rather than delivered.
  if (doc.fd >= 0 && close(doc.fd) != 0) err = errno_to_win32(errno);
  auto state = db::read([&](db::Db &db) -> std::optional<std::pair<JobRecord, PrinterRecord>> {
    auto j = find_job(db, doc.job_id);
    auto p = printer_by_id(db, h.printer_id);
    if (!j || !p) return std::nullopt;
    return std::make_pair(*j, *p);
  });
  if (!state) {
    // Cancelled from elsewhere while it was written: nothing goes to the port.
    unlink(doc.spool_path.c_str());
    // An abort of a job that is already gone has reached its goal and succeeds; an ordinary end
    // has to tell the caller that nothing was printed.
    return deliver_it ? ERROR_PRINT_CANCELLED : 0;
  }
  auto &[job, printer] = *state;
  if (!deliver_it) {
    drop_job(job.id, job.spool_file);
    return 0;
  }
  job.status = JOB_STATUS_PRINTING;
  job.size = doc.written;
  job.pages = doc.pages;
  // Saved before delivery, which can take a while on a network port, so that other callers see the
  // job as printing with its final size and page count.
  db::write([&](db::Db &db) { update_job(db, job); });
  if (!err) err = deliver(job, printer);
  if (err) {
    // A failed job keeps its row and its spool file. It stays in the queue listing with the error
    // status until someone deletes it through SetJobW.
    job.status = JOB_STATUS_ERROR;
    db::write([&](db::Db &db) { update_job(db, job); });
    return err;
  }
  drop_job(job.id, job.spool_file);
  return 0;
}

// For callers with nobody to report to: both the returned error code and a database failure are
// dropped. Other exceptions still pass through.
void end_open_document(SplHandle &h, bool deliver_it) {
  try {
    finish_document(h, deliver_it);
  } catch (const db::Error &) {
  }
}

namespace {

// Returns 0 for a level it does not know, which GetJobW and EnumJobsW turn into
// ERROR_INVALID_LEVEL.
size_t job_record_size(DWORD level) {
  return level == 1 ? sizeof(JOB_INFO_1W) : level == 2 ? sizeof(JOB_INFO_2W) : 0;
}

// Like the other fill functions it runs once to measure and once to write, so it must request the
// same strings for the same job each time. `position` counts from 1 within the printer's queue.
void fill_job(DWORD level, const JobRecord &j, const PrinterRecord &p, DWORD position, BYTE *out, Packer &pk) {
  if (level == 1) {
    auto *r = reinterpret_cast<JOB_INFO_1W *>(out);
    r->JobId = static_cast<DWORD>(j.id);
    r->pPrinterName = pk.str(p.name);
    r->pMachineName = pk.str(j.machine);
    r->pUserName = pk.str(j.user);
    r->pDocument = pk.str(j.document);
    r->pDatatype = pk.str(j.datatype);
    // No status text is kept; a null pStatus tells the reader to go by the Status bits.
    r->pStatus = nullptr;
    r->Status = j.status;
    r->Priority = 1;
    r->Position = position;
    r->TotalPages = j.pages;
    r->PagesPrinted = 0;
    r->Submitted = j.submitted;
    return;
  }
  auto *r = reinterpret_cast<JOB_INFO_2W *>(out);
  r->JobId = static_cast<DWORD>(j.id);
  r->pPrinterName = pk.str(p.name);
  r->pMachineName = pk.str(j.machine);
  r->pUserName = pk.str(j.user);
  r->pDocument = pk.str(j.document);
  r->pNotifyName = pk.str(j.user);
  r->pDatatype = pk.str(j.datatype);
  r->pPrintProcessor = pk.str(p.print_processor);
  r->pParameters = pk.str(u"");
  r->pDriverName = pk.str(p.driver_name);
  r->pDevMode = pk.devmode(p.devmode);
  r->pStatus = nullptr;
  r->Status = j.status;
  r->Priority = 1;
  r->Position = position;
  r->TotalPages = j.pages;
  // The row gets its size when the document ends. While it is being spooled, the running count
  // lives only in the handle's OpenDocument.
  r->Size = static_cast<DWORD>(j.size);
  r->Submitted = j.submitted;
}

// Gate for the calls that need an open document. A bad handle keeps the error lookup_printer set;
// only a good one without a document gets ERROR_SPL_NO_STARTDOC.
SplHandle *doc_handle(HANDLE hPrinter) {
  SplHandle *h = lookup_printer(hPrinter);
  if (h && !h->has_doc) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return nullptr;
  }
  return h;
}

}  // namespace
}  // namespace qv::spooler

using namespace qv::spooler;

namespace {

// Common part of the W and A entry points, which pass the strings already converted. A null info
// pointer arrives as have_info = false, so the handle and the level are still checked before it. A
// result of 0 means failure, which is unambiguous because start_doc refuses a job id of 0.
DWORD start_doc_entry(HANDLE hPrinter, DWORD level, bool have_info, const std::u16string &doc,
                      const std::u16string &output, const std::u16string &datatype) {
  SplHandle *h = lookup_printer(hPrinter);
  if (!h) return 0;
  if (level != 1 && level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  if (!have_info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return guarded<DWORD>(0, [&]() -> DWORD {
    if (DWORD e = start_doc(*h, doc, output, datatype)) {
      SetLastError(e);
      return 0;
    }
    return static_cast<DWORD>(h->doc.job_id);
  });
}

}  // namespace

QVAPI DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  // DOC_INFO_2 begins with the same three strings as DOC_INFO_1, so this one cast serves both
  // levels.
  const auto *d = reinterpret_cast<DOC_INFO_1W *>(pDocInfo);
  if (!d) return start_doc_entry(hPrinter, Level, false, {}, {}, {});
  return start_doc_entry(hPrinter, Level, true, wide(d->pDocName), wide(d->pOutputFile), wide(d->pDatatype));
}

QVAPI DWORD WINAPI StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  const auto *d = reinterpret_cast<DOC_INFO_1A *>(pDocInfo);
  if (!d) return start_doc_entry(hPrinter, Level, false, {}, {}, {});
  return start_doc_entry(hPrinter, Level, true, from_ansi(d->pDocName), from_ansi(d->pOutputFile),
                         from_ansi(d->pDatatype));
}

QVAPI BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  SplHandle *h = doc_handle(hPrinter);
  if (!h) return FALSE;
  h->doc.in_page = true;
  // Pages are counted when they begin. WritePrinter does not ask for an open page, so a job
  // written without page calls simply reports 0 pages.
  ++h->doc.pages;
  return TRUE;
}

QVAPI BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
  SplHandle *h = doc_handle(hPrinter);
  if (!h) return FALSE;
  h->doc.in_page = false;
  return TRUE;
}

QVAPI BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  // Cleared first, so every early return reports nothing written.
  if (pcWritten) *pcWritten = 0;
  SplHandle *h = doc_handle(hPrinter);
  if (!h) return FALSE;
  if (!pcWritten || (cbBuf && !pBuf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    // The row is looked up on each write because another handle may cancel the job through
    // SetJobW. That removes the row but cannot touch this handle, so a missing row is the writer's
    // signal to stop.
    bool alive = qv::db::read([&](qv::db::Db &db) { return find_job(db, h->doc.job_id).has_value(); });
    if (!alive) {
      SetLastError(ERROR_PRINT_CANCELLED);
      return FALSE;
    }
    DWORD allowed = cbBuf;
    {
      std::lock_guard lock(g_limit_mutex);
      auto it = g_limits.find(fold(h->name));
      if (it != g_limits.end()) {
        // Takes the bytes from the printer's limit before writing them. With 100 left, a write of
        // 60 passes and leaves 40; a second write of 60 is cut to 40, leaves 0 and ends in
        // ERROR_DISK_FULL below with 40 reported as written.
        if (it->second < static_cast<int64_t>(allowed)) allowed = static_cast<DWORD>(it->second);
        it->second -= allowed;
      }
    }
    const auto *p = static_cast<const uint8_t *>(pBuf);
    DWORD done = 0;
    while (done < allowed) {
      ssize_t n = write(h->doc.fd, p + done, allowed - done);
      if (n < 0) {
        // A signal that interrupted the call before it wrote anything is no failure; the same
        // range is tried again.
        if (errno == EINTR) continue;
        *pcWritten = done;
        // Bytes that reached the file before the error still count, so the job's size agrees with
        // its spool file.
        h->doc.written += done;
        SetLastError(errno_to_win32(errno));
        return FALSE;
      }
      done += static_cast<DWORD>(n);
    }
    *pcWritten = done;
    h->doc.written += done;
    // The loop above ends early only through an error return, so a short count here means the
    // limit cut the request.
    if (done < cbBuf) {
      SetLastError(ERROR_DISK_FULL);
      return FALSE;
    }
    return TRUE;
  });
}

QVAPI BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  SplHandle *h = doc_handle(hPrinter);
  if (!h) return FALSE;
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    // The document is over even when this fails: the handle has been cleared, so a second
    // EndDocPrinter gets ERROR_SPL_NO_STARTDOC.
    if (DWORD e = finish_document(*h, true)) {
      SetLastError(e);
      return FALSE;
    }
    return TRUE;
  });
}

QVAPI BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  SplHandle *h = doc_handle(hPrinter);
  if (!h) return FALSE;
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    // The result is not needed, since finish_document returns 0 whenever it drops a document; a
    // database failure still reaches guarded.
    finish_document(*h, false);
    return TRUE;
  });
}

QVAPI BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  SplHandle *h = lookup_printer(hPrinter);
  if (!h) return FALSE;
  size_t size = job_record_size(Level);
  if (!size) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!pcbNeeded) {
    SetLastError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    return qv::db::read([&](qv::db::Db &db) -> BOOL {
      auto p = printer_by_id(db, h->printer_id);
      auto jobs = p ? printer_jobs(db, p->id) : std::vector<JobRecord>();
      // Searches the printer's own queue instead of fetching the job by id. That gives the job's
      // position, index 0 being position 1, and makes the id of another printer's job fail as
      // unknown.
      for (DWORD i = 0; i < jobs.size(); ++i)
        if (jobs[i].id == JobId)
          return pack_records(pJob, cbBuf, pcbNeeded, 1, size, false,
                              [&](size_t, BYTE *out, Packer &pk) { fill_job(Level, jobs[i], *p, i + 1, out, pk); });
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    });
  });
}

QVAPI BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                            LPDWORD pcbNeeded, LPDWORD pcReturned) {
  SplHandle *h = lookup_printer(hPrinter);
  if (!h) return FALSE;
  size_t size = job_record_size(Level);
  if (!size) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    return qv::db::read([&](qv::db::Db &db) -> BOOL {
      auto p = printer_by_id(db, h->printer_id);
      if (!p) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
      }
      auto jobs = printer_jobs(db, p->id);
      // Clamping the start keeps the subtraction below from wrapping. With 5 jobs, FirstJob 3 and
      // NoJobs 10 give 2 records, at positions 4 and 5; FirstJob 9 gives first = 5 and an empty,
      // successful result.
      size_t first = FirstJob < jobs.size() ? FirstJob : jobs.size();
      size_t count = std::min<size_t>(NoJobs, jobs.size() - first);
      return enum_result(pJob, cbBuf, pcbNeeded, pcReturned, count, size, false, [&](size_t i, BYTE *out, Packer &pk) {
        fill_job(Level, jobs[first + i], *p, static_cast<DWORD>(first + i + 1), out, pk);
      });
    });
  });
}

QVAPI BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  SplHandle *h = lookup_printer(hPrinter);
  if (!h) return FALSE;
  (void)pJob;
  if (Level != 0) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Carries the path out of the database callback, so the file is deleted only after the row's
    // removal has gone through.
    std::string spool_file;
    DWORD err = qv::db::write([&](qv::db::Db &db) -> DWORD {
      auto j = find_job(db, JobId);
      // A handle commands only its own printer's jobs; the id of another printer's job is treated
      // like one that does not exist.
      if (!j || j->printer_id != h->printer_id) return ERROR_INVALID_PARAMETER;
      // Users control their own jobs; other jobs need the right to administer the printer's documents.
      if (!qv::iequals(j->user, caller_user()) && !can_administer(*h)) return ERROR_ACCESS_DENIED;
      switch (Command) {
        case JOB_CONTROL_CANCEL:
        case JOB_CONTROL_DELETE:
          remove_job(db, j->id);
          spool_file = j->spool_file;
          return 0;
        case JOB_CONTROL_PAUSE: j->status |= JOB_STATUS_PAUSED; break;
        case JOB_CONTROL_RESUME: j->status &= ~JOB_STATUS_PAUSED; break;
        case JOB_CONTROL_RESTART: break;
        default: return ERROR_INVALID_PARAMETER;
      }
      update_job(db, *j);
      return 0;
    });
    if (err) {
      SetLastError(err);
      return FALSE;
    }
    // The writer may still hold the file open; its bytes go nowhere once the name is gone.
    if (!spool_file.empty()) unlink(spool_file.c_str());
    return TRUE;
  });
}
