// Printers: open and close, add and delete, information levels, enumeration and the default printer.
#include <algorithm>
#include <cstring>
#include <memory>

#include "convert.h"
#include "handles.h"
#include "packer.h"
#include "printer_keys.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "ui_driver.h"
#include "write_faults.h"
#include "winddiui.h"

namespace qv::spooler {
namespace {

// "\\THIS-MACHINE\name" and "\\THIS-MACHINE" name local objects; another server is not reachable.
std::optional<std::u16string> strip_local_server(std::u16string name) {
  if (name.rfind(u"\\\\", 0) != 0) return name;
  // The search starts after the two leading backslashes. A comma ends the server name too, because
  // Xcv names follow the server without a backslash.
  size_t slash = name.find_first_of(u"\\,", 2);
  std::u16string server = name.substr(2, slash == std::u16string::npos ? std::u16string::npos : slash - 2);
  if (!iequals(server, platform::settings().computer_name) && !iequals(server, u"localhost")) return std::nullopt;
  // An empty result means the server itself, which open_printer turns into a server handle. It
  // must stay distinct from nullopt, which means another machine.
  if (slash == std::u16string::npos) return std::u16string();
  // A backslash is dropped but a comma is kept, since open_printer matches the Xcv prefixes with
  // their comma. On a machine called PC, "\\PC\Laser" gives "Laser" and "\\PC,XcvPort LPT1:" gives
  // ",XcvPort LPT1:".
  return name.substr(name[slash] == u'\\' ? slash + 1 : slash);
}

// Allows 1 to 220 characters. Backslash and comma separate the server part in strip_local_server,
// and the registry key name swaps backslashes for commas; with both barred, a name cannot be
// misread as a path and two names cannot fall on one key through that swap.
bool valid_printer_name(std::u16string_view n) {
  return !n.empty() && n.size() < 221 && n.find_first_of(u"\\,!") == std::u16string_view::npos;
}

DWORD job_count(db::Db &db, int64_t printer_id) { return static_cast<DWORD>(printer_jobs(db, printer_id).size()); }

// The caller's own devmode for this printer, looked up by SID. Empty means that this user has set
// none.
std::vector<uint8_t> user_devmode(db::Db &db, int64_t printer_id) {
  auto st = db.prepare("SELECT devmode FROM spl_user_devmode WHERE printer_id = ? AND sid = ?");
  st.bind(1, printer_id).bind(2, caller_sid());
  return st.step() ? st.blob(0) : std::vector<uint8_t>();
}

// Size of the fixed part of one record. Zero marks a level that is not supported, and the callers
// turn it into ERROR_INVALID_LEVEL, so a new level needs an entry here as well as a case in
// fill_printer.
size_t printer_record_size(DWORD level) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
    case 5: return sizeof(PRINTER_INFO_5W);
    case 7: return sizeof(PRINTER_INFO_7W);
    case 8:
    // Level 9 shares the level 8 size because both structures hold a single devmode pointer.
    case 9: return sizeof(PRINTER_INFO_8W);
    default: return 0;
  }
}

// Writes one record: plain fields go straight into out, while strings and devmodes go through the
// packer, which supplies the pointers stored in the record. The level must be one that
// printer_record_size accepts, as out is only that large.
void fill_printer(db::Db &db, DWORD level, const PrinterRecord &p, BYTE *out, Packer &pk) {
  switch (level) {
    case 1: {
      auto *r = reinterpret_cast<PRINTER_INFO_1W *>(out);
      r->Flags = PRINTER_ENUM_ICON8;
      // Joined as name, driver and location, for example "Laser,Generic,Room 2". An empty location
      // still leaves the trailing comma.
      r->pDescription = pk.str(p.name + u"," + p.driver_name + u"," + p.location);
      r->pName = pk.str(p.name);
      r->pComment = pk.str(p.comment);
      break;
    }
    case 2: {
      auto *r = reinterpret_cast<PRINTER_INFO_2W *>(out);
      r->pServerName = nullptr;  // a local printer
      r->pPrinterName = pk.str(p.name);
      r->pShareName = pk.str(p.share_name);
      r->pPortName = pk.str(p.port_name);
      r->pDriverName = pk.str(p.driver_name);
      r->pComment = pk.str(p.comment);
      r->pLocation = pk.str(p.location);
      r->pDevMode = pk.devmode(p.devmode);
      r->pSepFile = pk.str(p.sep_file);
      r->pPrintProcessor = pk.str(p.print_processor);
      r->pDatatype = pk.str(p.datatype);
      r->pParameters = pk.str(p.parameters);
      r->pSecurityDescriptor = nullptr;
      r->Attributes = p.attributes;
      r->Priority = p.priority;
      r->DefaultPriority = p.default_priority;
      r->StartTime = p.start_time;
      r->UntilTime = p.until_time;
      r->Status = p.status;
      // Counted from the jobs at the time of the call, not kept in the printer record, so it needs
      // the database as well as p.
      r->cJobs = job_count(db, p.id);
      r->AveragePPM = 0;
      break;
    }
    case 4: {
      auto *r = reinterpret_cast<PRINTER_INFO_4W *>(out);
      r->pPrinterName = pk.str(p.name);
      r->pServerName = nullptr;
      r->Attributes = p.attributes;
      break;
    }
    case 5: {
      auto *r = reinterpret_cast<PRINTER_INFO_5W *>(out);
      r->pPrinterName = pk.str(p.name);
      r->pPortName = pk.str(p.port_name);
      r->Attributes = p.attributes;
      // The timeouts are fixed at 15000 and 45000 milliseconds. Setting level 5 takes only the
      // attributes, so values a caller passes for them are not kept.
      r->DeviceNotSelectedTimeout = 15000;
      r->TransmissionRetryTimeout = 45000;
      break;
    }
    case 7: {
      auto *r = reinterpret_cast<PRINTER_INFO_7W *>(out);
      r->pszObjectGUID = nullptr;
      r->dwAction = DSPRINT_UNPUBLISH;
      break;
    }
    case 8:
      reinterpret_cast<PRINTER_INFO_8W *>(out)->pDevMode = pk.devmode(p.devmode);
      break;
    case 9:
      // Level 8 gives the printer's own devmode, level 9 the calling user's; they come from
      // different tables.
      reinterpret_cast<PRINTER_INFO_9W *>(out)->pDevMode = pk.devmode(user_devmode(db, p.id));
      break;
  }
}

// Opens what the name stands for: nothing after the server part gives a server handle, an Xcv
// prefix gives a port or monitor handle, and anything else must be a known printer. On failure it
// returns null with the last error set.
HANDLE open_printer(std::u16string name, ACCESS_MASK access, const std::u16string &datatype) {
  return guarded<HANDLE>(nullptr, [&]() -> HANDLE {
    auto local = strip_local_server(name);
    if (!local) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return nullptr;
    }
    bool admin = platform::settings().is_admin;
    auto h = std::make_unique<SplHandle>();
    // No requested access means plain use, so a caller without defaults gets a handle that can
    // print but carries no administer right.
    h->access = access ? access : PRINTER_ACCESS_USE;
    if (!datatype.empty()) h->datatype = datatype;
    // Checked before the name is looked up, so a caller who is not an administrator gets
    // ERROR_ACCESS_DENIED for an administer request even when the printer does not exist. The test
    // covers both the printer and the server form of the right.
    if ((h->access & (PRINTER_ACCESS_ADMINISTER | SERVER_ACCESS_ADMINISTER)) && !admin) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    const std::u16string &n = *local;
    static constexpr std::u16string_view kXcvPort = u",XcvPort ", kXcvMonitor = u",XcvMonitor ";
    if (n.empty()) {
      h->kind = HandleKind::server;
    } else if (n.rfind(kXcvPort, 0) == 0 || n.rfind(kXcvMonitor, 0) == 0) {
      bool port = n.rfind(kXcvPort, 0) == 0;
      h->kind = port ? HandleKind::xcv_port : HandleKind::xcv_monitor;
      // The prefix ends in a space, so what remains is the bare port or monitor name: ",XcvPort
      // LPT1:" leaves "LPT1:".
      h->name = n.substr(port ? kXcvPort.size() : kXcvMonitor.size());
      bool known = db::read([&](db::Db &db) {
        return port ? find_port(db, h->name).has_value() : find_monitor(db, h->name).has_value();
      });
      if (!known) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
      }
    } else {
      auto p = db::read([&](db::Db &db) {
        auto found = find_printer(db, n);
        // Through the server, a shared printer answers to its share name too.
        if (!found && name.rfind(u"\\\\", 0) == 0)
          for (PrinterRecord &shared : all_printers(db))
            if ((shared.attributes & PRINTER_ATTRIBUTE_SHARED) && iequals(shared.share_name, n)) {
              found = std::move(shared);
              break;
            }
        return found;
      });
      if (!p) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
      }
      h->kind = HandleKind::printer;
      h->printer_id = p->id;
      // Takes the stored name, not the caller's text, which may have been a share name or carried
      // a server part.
      h->name = p->name;
      // The caller's datatype wins, then the printer's own, then RAW.
      if (datatype.empty()) h->datatype = p->datatype.empty() ? u"RAW" : p->datatype;
    }
    // Until here the unique_ptr frees the handle on the early returns. From here it belongs to the
    // handle table, and ClosePrinter deletes it.
    return register_handle(h.release());
  });
}

// PRINTER_INFO_2 as the A and W forms hand it in, in wide strings.
struct PrinterInput {
  std::u16string name, share, port, driver, comment, location, sep_file, processor, datatype, parameters;
  // Three states matter: nullopt is a devmode that could not be taken and makes
  // check_printer_input fail, an empty vector leaves the printer's devmode as it was, and anything
  // else replaces it.
  std::optional<std::vector<uint8_t>> devmode;
  DWORD attributes = 0, priority = 0, default_priority = 0, start_time = 0, until_time = 0;
};

// The values are placed by position, so their order must match the fields of PrinterInput. Most
// fields are strings, and two that were swapped would still compile.
PrinterInput input_from(const PRINTER_INFO_2W &i) {
  return {wide(i.pPrinterName), wide(i.pShareName), wide(i.pPortName), wide(i.pDriverName), wide(i.pComment),
          wide(i.pLocation), wide(i.pSepFile), wide(i.pPrintProcessor), wide(i.pDatatype), wide(i.pParameters),
          copy_devmode(i.pDevMode), i.Attributes, i.Priority, i.DefaultPriority, i.StartTime, i.UntilTime};
}

// The same positional order as the W overload, with the strings and the devmode converted from
// ANSI. After this step both forms follow one path.
PrinterInput input_from(const PRINTER_INFO_2A &i) {
  return {from_ansi(i.pPrinterName), from_ansi(i.pShareName), from_ansi(i.pPortName), from_ansi(i.pDriverName),
          from_ansi(i.pComment), from_ansi(i.pLocation), from_ansi(i.pSepFile), from_ansi(i.pPrintProcessor),
          from_ansi(i.pDatatype), from_ansi(i.pParameters), devmode_from_ansi(i.pDevMode), i.Attributes,
          i.Priority, i.DefaultPriority, i.StartTime, i.UntilTime};
}

// Checks a printer's port, driver and print processor; the Win32 error or 0.
DWORD check_printer_input(db::Db &db, const PrinterInput &in) {
  if (!valid_printer_name(in.name)) return ERROR_INVALID_PRINTER_NAME;
  if (!in.devmode) return ERROR_INVALID_PARAMETER;
  if (in.port.empty()) return ERROR_UNKNOWN_PORT;
  size_t i = 0;
  // A printer may name several ports separated by commas, and each must exist. For "LPT1:,COM1:"
  // (11 characters) i goes 0, 6, 12: the passes check "LPT1:" and "COM1:", then the loop ends.
  // Empty entries between or after commas are skipped.
  while (i <= in.port.size()) {
    size_t j = in.port.find(u',', i);
    if (j == std::u16string::npos) j = in.port.size();
    std::u16string one = in.port.substr(i, j - i);
    if (!one.empty() && !find_port(db, one)) return ERROR_UNKNOWN_PORT;
    i = j + 1;
  }
  // The driver must be installed for kEnvironment; one present only for another environment does
  // not count.
  if (!find_driver(db, in.driver, kEnvironment)) return ERROR_UNKNOWN_PRINTER_DRIVER;
  // Uses the same default as apply_input, so the processor checked here is the one that gets
  // stored.
  std::u16string processor = in.processor.empty() ? std::u16string(kPrintProcessor) : in.processor;
  auto st = db.prepare("SELECT 1 FROM spl_processors WHERE name = ? AND environment = ?");
  st.bind(1, processor).bind(2, kEnvironment);
  if (!st.step()) return ERROR_UNKNOWN_PRINTPROCESSOR;
  return 0;
}

// Replaces nearly the whole record, so a caller changing one field at level 2 must send the others
// back too: an empty comment clears the comment. The devmode is the exception. The id and status
// are not touched, which keeps a paused printer paused.
void apply_input(PrinterRecord &p, const PrinterInput &in) {
  p.name = in.name;
  p.share_name = in.share;
  p.port_name = in.port;
  p.driver_name = in.driver;
  p.comment = in.comment;
  p.location = in.location;
  p.sep_file = in.sep_file;
  p.print_processor = in.processor.empty() ? std::u16string(kPrintProcessor) : in.processor;
  p.datatype = in.datatype.empty() ? u"RAW" : in.datatype;
  p.parameters = in.parameters;
  if (in.devmode && !in.devmode->empty()) p.devmode = *in.devmode;
  // The default printer is chosen per user in spl_default_printer, so this flag is not kept with
  // the printer.
  p.attributes = in.attributes & ~PRINTER_ATTRIBUTE_DEFAULT;
  // A priority of 0 is stored as 1; other values pass unchanged.
  p.priority = in.priority ? in.priority : 1;
  p.default_priority = in.default_priority;
  p.start_time = in.start_time;
  p.until_time = in.until_time;
}

// Validates the server, level and rights, stores the printer, then creates its registry key, tells
// the driver and opens it. The steps after the store rely on it: the final open looks the printer
// up by name.
HANDLE add_printer(const WCHAR *server, DWORD level, const PrinterInput &in) {
  return guarded<HANDLE>(nullptr, [&]() -> HANDLE {
    // A null or empty server means this machine. For a server name alone, strip_local_server
    // returns an empty string, which still counts as success here.
    if (server && *server && !strip_local_server(wide(server))) {
      SetLastError(ERROR_INVALID_NAME);
      return nullptr;
    }
    if (level != 2) {
      SetLastError(ERROR_INVALID_LEVEL);
      return nullptr;
    }
    if (!platform::settings().is_admin) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // The checks and the store share one write, so the name is tested against the same database
    // state the record goes into.
    DWORD err = db::write([&](db::Db &db) -> DWORD {
      if (DWORD e = check_printer_input(db, in)) return e;
      if (find_printer(db, in.name)) return ERROR_PRINTER_ALREADY_EXISTS;
      PrinterRecord p;
      apply_input(p, in);
      store_printer(db, p);
      return 0;
    });
    if (err) {
      SetLastError(err);
      return nullptr;
    }
    add_printer_key(in.name);
    // The driver sets up its per-printer data now, as it does when Windows creates the printer.
    send_printer_event(in.name, PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI);
    // The caller gets a handle with full access, which passes open_printer's check because
    // administrator rights were tested above. If this open fails the result is null although the
    // printer has been stored.
    return open_printer(in.name, PRINTER_ALL_ACCESS, {});
  });
}

// Validates the handle, the size pointer and the level, then packs exactly one record into the
// caller's buffer.
BOOL get_printer(HANDLE handle, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, bool narrow) {
  SplHandle *h = lookup_printer(handle);
  if (!h) return FALSE;
  if (!needed) {
    SetLastError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  size_t size = printer_record_size(level);
  // The A form stops at level 5, so 7, 8 and 9 are refused there even though they have a size.
  if (!size || (narrow && level > 5)) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    return db::read([&](db::Db &db) -> BOOL {
      // The record is read anew on each call because the handle only remembers the id. A printer
      // deleted while the handle is open is reported as an invalid name.
      auto p = printer_by_id(db, h->printer_id);
      if (!p) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
      }
      return pack_records(buf, cb, needed, 1, size, narrow,
                          [&](size_t, BYTE *out, Packer &pk) { fill_printer(db, level, *p, out, pk); });
    });
  });
}

// Common path for the Set calls. One call may carry a control command and a level, and both are
// worked on the same record. Only the argument that belongs to the level is expected to be set:
// in2 for 2, attributes for 4 and 5, dm for 8 and 9.
BOOL set_printer(HANDLE handle, DWORD level, const PrinterInput *in2, const std::vector<uint8_t> *dm,
                 const DWORD *attributes, DWORD command) {
  SplHandle *h = lookup_printer(handle);
  if (!h) return FALSE;
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Levels 7 and 9 without a command are open to ordinary users: level 9 only touches the
    // caller's own devmode. Pausing, resuming or purging needs administer access at any level.
    bool needs_admin = level == 2 || level == 4 || level == 5 || level == 8 || command != 0;
    if (needs_admin && !can_administer(*h)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (DWORD fault = set_printer_fault(h->name, level)) {
      SetLastError(fault);
      return FALSE;
    }
    // Kept so that a rename can be seen after the write, because the handle's name is replaced
    // inside it.
    std::u16string before = h->name;
    DWORD err = db::write([&](db::Db &db) -> DWORD {
      auto p = printer_by_id(db, h->printer_id);
      if (!p) return ERROR_INVALID_PRINTER_NAME;
      switch (command) {
        // Command 0 means that only the level's data is to be applied.
        case 0: break;
        case PRINTER_CONTROL_PAUSE: p->status |= PRINTER_STATUS_PAUSED; break;
        case PRINTER_CONTROL_RESUME: p->status &= ~PRINTER_STATUS_PAUSED; break;
        case PRINTER_CONTROL_PURGE: {
          // Purging removes the rows of this printer's jobs and leaves its status as it is.
          auto st = db.prepare("DELETE FROM spl_jobs WHERE printer_id = ?");
          st.bind(1, p->id);
          st.run();
          break;
        }
        default: return ERROR_INVALID_PRINTER_COMMAND;
      }
      switch (level) {
        case 0: break;
        case 2: {
          if (!in2) return ERROR_INVALID_PARAMETER;
          if (DWORD e = check_printer_input(db, *in2)) return e;
          // A name that differs only in case is the printer itself and would be found by the
          // lookup, so the search for a clash is skipped then. This lets "laser" be respelled as
          // "Laser".
          if (!iequals(in2->name, p->name) && find_printer(db, in2->name)) return ERROR_PRINTER_ALREADY_EXISTS;
          apply_input(*p, *in2);
          break;
        }
        case 4:
        case 5:
          if (!attributes) return ERROR_INVALID_PARAMETER;
          // Only the attributes are taken at these two levels; the default flag is masked out as
          // in apply_input.
          p->attributes = *attributes & ~PRINTER_ATTRIBUTE_DEFAULT;
          break;
        case 7: break;  // directory publishing has no directory here
        case 8:
          if (!dm) return ERROR_INVALID_PARAMETER;
          p->devmode = *dm;
          break;
        case 9: {
          if (!dm) return ERROR_INVALID_PARAMETER;
          // The numbered parameters let both statements share the first two binds. An empty
          // devmode removes the user's row, after which user_devmode returns nothing for this
          // caller; otherwise the third value is bound as well.
          auto st = db.prepare(dm->empty() ? "DELETE FROM spl_user_devmode WHERE printer_id = ?1 AND sid = ?2"
                                           : "INSERT OR REPLACE INTO spl_user_devmode VALUES(?1, ?2, ?3)");
          st.bind(1, p->id).bind(2, caller_sid());
          if (!dm->empty()) st.bind_blob(3, *dm);
          st.run();
          return 0;
        }
        default: return ERROR_INVALID_LEVEL;
      }
      store_printer(db, *p);
      // Keeps the handle in step after a rename, since DeletePrinter and the fault check use its
      // name.
      h->name = p->name;
      return 0;
    });
    // The registry follows only a write that succeeded. The comparison is exact, so a change of
    // case also gets through, and move_printer_key then rewrites just the "Name" value.
    if (!err && h->name != before) move_printer_key(before, h->name);
    return win32_result(err);
  });
}

// Lists printers at levels 1, 2, 4 and 5. The name may be empty or start with this machine's
// server part; another server is refused.
BOOL enum_printers(DWORD flags, std::u16string name, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed,
                   LPDWORD returned, bool narrow) {
  size_t size = printer_record_size(level);
  if (!size || level > 5 || level == 3) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!name.empty() && !strip_local_server(name)) {
      SetLastError(ERROR_INVALID_NAME);
      return FALSE;
    }
    return db::read([&](db::Db &db) -> BOOL {
      std::vector<PrinterRecord> list;
      // The local and name flags both list the printers of this machine, and the shared flag only
      // narrows that list. The default flag is looked at when neither is given and yields at most
      // one record. With none of these flags the list stays empty.
      if (flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) {
        list = all_printers(db);
        if (flags & PRINTER_ENUM_SHARED)
          std::erase_if(list, [](const PrinterRecord &p) { return !(p.attributes & PRINTER_ATTRIBUTE_SHARED); });
      } else if (flags & PRINTER_ENUM_DEFAULT) {
        auto st = db.prepare("SELECT name FROM spl_default_printer WHERE sid = ?");
        st.bind(1, caller_sid());
        if (st.step())
          if (auto p = find_printer(db, st.text16(0))) list.push_back(*p);
      }
      return enum_result(buf, cb, needed, returned, list.size(), size, narrow,
                             [&](size_t i, BYTE *out, Packer &pk) { fill_printer(db, level, list[i], out, pk); });
    });
  });
}

// The calling user's default printer, or nullopt if none was chosen.
std::optional<std::u16string> default_printer() {
  return db::read([](db::Db &db) -> std::optional<std::u16string> {
    auto st = db.prepare("SELECT name FROM spl_default_printer WHERE sid = ?");
    st.bind(1, caller_sid());
    if (!st.step()) return std::nullopt;
    auto p = find_printer(db, st.text16(0));
    // The table holds a name, so the printer may have been deleted since; such an entry counts as
    // no default.
    if (!p) return std::nullopt;
    return p->name;
  });
}

// Stores the calling user's choice. An empty name asks for any usable default: a current one that
// still exists is kept, otherwise the first printer listed is taken.
BOOL set_default_printer(std::u16string name) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    DWORD err = db::write([&](db::Db &db) -> DWORD {
      if (name.empty()) {
        auto cur = db.prepare("SELECT name FROM spl_default_printer WHERE sid = ?");
        cur.bind(1, caller_sid());
        if (cur.step() && find_printer(db, cur.text16(0))) return 0;
        auto all = all_printers(db);
        // With no printers there is nothing to choose, and an empty request still succeeds.
        if (all.empty()) return 0;
        name = all.front().name;
      }
      auto p = find_printer(db, name);
      if (!p) return ERROR_INVALID_PRINTER_NAME;
      auto st = db.prepare("INSERT OR REPLACE INTO spl_default_printer VALUES(?, ?)");
      // Saves the printer's stored spelling rather than the text the caller passed.
      st.bind(1, caller_sid()).bind(2, p->name);
      st.run();
      return 0;
    });
    return win32_result(err);
  });
}

}  // namespace
}  // namespace qv::spooler

using namespace qv::spooler;

QVAPI BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  if (!phPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = open_printer(wide(pPrinterName), pDefault ? pDefault->DesiredAccess : 0,
                            pDefault ? wide(pDefault->pDatatype) : std::u16string());
  // The out handle is written in both cases, so after a failure it holds null and not an old
  // value.
  return *phPrinter != nullptr;
}

QVAPI BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault) {
  if (!phPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = open_printer(from_ansi(pPrinterName), pDefault ? pDefault->DesiredAccess : 0,
                            pDefault ? from_ansi(pDefault->pDatatype) : std::u16string());
  return *phPrinter != nullptr;
}

namespace qv::spooler {
void end_open_document(SplHandle &h, bool deliver);  // jobs.cpp
}

QVAPI BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  SplHandle *h = lookup(hPrinter);
  if (!h) return FALSE;
  // A document left open is ended as the spooler ends it: what was written is printed.
  if (h->has_doc) end_open_document(*h, true);
  // The handle leaves the table before the object is freed, so a later lookup cannot return a
  // dangling pointer. The open document has to be ended earlier still, because that step needs the
  // object.
  unregister_handle(hPrinter);
  delete h;
  return TRUE;
}

QVAPI HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
  if (!pPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return add_printer(pName, Level, input_from(*reinterpret_cast<PRINTER_INFO_2W *>(pPrinter)));
}

QVAPI HANDLE WINAPI AddPrinterA(LPSTR pName, DWORD Level, LPBYTE pPrinter) {
  if (!pPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Held in a local so that the pointer passed on stays valid for the whole call.
  std::u16string server = from_ansi(pName);
  return add_printer(server.c_str(), Level, input_from(*reinterpret_cast<PRINTER_INFO_2A *>(pPrinter)));
}

// Deletes the printer but not the handle, which the caller must still close with ClosePrinter.
QVAPI BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
  SplHandle *h = lookup_printer(hPrinter);
  if (!h) return FALSE;
  if (!can_administer(*h)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Sent while the printer is still in the database, so the driver can still look it up while
    // handling the event.
    send_printer_event(h->name, PRINTER_EVENT_DELETE, PRINTER_EVENT_FLAG_NO_UI);
    bool gone = qv::db::write([&](qv::db::Db &db) {
      // Another handle may have deleted the printer already; that is reported as an error, and the
      // registry key is then left alone.
      if (!printer_by_id(db, h->printer_id)) return false;
      remove_printer(db, h->printer_id);
      return true;
    });
    if (!gone) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    remove_printer_key(h->name);
    return TRUE;
  });
}

QVAPI BOOL WINAPI DeletePrinterConnectionW(LPWSTR pName) {
  (void)pName;
  // Connections to other servers are never made here, so there is none to delete.
  SetLastError(ERROR_INVALID_PRINTER_NAME);
  return FALSE;
}

QVAPI BOOL WINAPI DeletePrinterConnectionA(LPSTR pName) {
  (void)pName;
  SetLastError(ERROR_INVALID_PRINTER_NAME);
  return FALSE;
}

QVAPI BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return get_printer(hPrinter, Level, pPrinter, cbBuf, pcbNeeded, false);
}

QVAPI BOOL WINAPI GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return get_printer(hPrinter, Level, pPrinter, cbBuf, pcbNeeded, true);
}

QVAPI BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  // Only level 0, which carries just a command, may come without a structure.
  if (Level != 0 && !pPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (Level) {
    case 2: {
      auto in = input_from(*reinterpret_cast<PRINTER_INFO_2W *>(pPrinter));
      return set_printer(hPrinter, Level, &in, nullptr, nullptr, Command);
    }
    case 4: return set_printer(hPrinter, Level, nullptr, nullptr, &reinterpret_cast<PRINTER_INFO_4W *>(pPrinter)->Attributes, Command);
    case 5: return set_printer(hPrinter, Level, nullptr, nullptr, &reinterpret_cast<PRINTER_INFO_5W *>(pPrinter)->Attributes, Command);
    case 8:
    case 9: {
      // Level 9 is read through the level 8 structure because both consist of one devmode pointer.
      auto dm = copy_devmode(reinterpret_cast<PRINTER_INFO_8W *>(pPrinter)->pDevMode);
      if (!dm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      return set_printer(hPrinter, Level, nullptr, &*dm, nullptr, Command);
    }
    case 7: {
      // The action is noted only once set_printer has accepted the call, and under the handle's
      // stored name. The printer record itself has no field for it.
      BOOL ok = set_printer(hPrinter, Level, nullptr, nullptr, nullptr, Command);
      if (SplHandle *h = ok ? lookup_printer(hPrinter) : nullptr)
        note_publish_action(h->name, reinterpret_cast<PRINTER_INFO_7W *>(pPrinter)->dwAction);
      return ok;
    }
    // Covers level 0 and unknown levels; for the latter set_printer answers ERROR_INVALID_LEVEL
    // once its earlier checks pass.
    default: return set_printer(hPrinter, Level, nullptr, nullptr, nullptr, Command);
  }
}

// Converts only levels 2, 8 and 9, whose strings or devmode differ between the forms. For 4, 5 and
// 7 SetPrinterW reads just a number, which lies at the same place in both structures. A null
// pointer goes there too and is refused for any level but 0.
QVAPI BOOL WINAPI SetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  if (Level == 2 && pPrinter) {
    auto in = input_from(*reinterpret_cast<PRINTER_INFO_2A *>(pPrinter));
    return set_printer(hPrinter, Level, &in, nullptr, nullptr, Command);
  }
  if ((Level == 8 || Level == 9) && pPrinter) {
    // The structure's only field is the devmode pointer, so the buffer can be read as that pointer
    // itself.
    auto dm = devmode_from_ansi(*reinterpret_cast<LPDEVMODEA *>(pPrinter));
    if (!dm) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return set_printer(hPrinter, Level, nullptr, &*dm, nullptr, Command);
  }
  return SetPrinterW(hPrinter, Level, pPrinter, Command);
}

QVAPI BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return enum_printers(Flags, wide(Name), Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned, false);
}

QVAPI BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return enum_printers(Flags, from_ansi(Name), Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned, true);
}

namespace {

// Copies the default printer's name, with its terminator, in the caller's character form.
template <class Char, class Convert>
BOOL copy_default_printer(Char *buffer, LPDWORD chars, Convert convert) {
  if (!chars) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto name = default_printer();
    if (!name) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    auto text = convert(*name);
    // Counted in the caller's characters with the terminator: "Laser" needs 6. Converting first
    // matters, as the ANSI length can differ from the wide one.
    DWORD need = static_cast<DWORD>(text.size() + 1);
    // A null buffer or a short count stores the needed length and fails, so a caller can ask for
    // the size first and then call again.
    if (!buffer || *chars < need) {
      *chars = need;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    // The count is in characters but the copy is in bytes: "Laser" copies 12 bytes in the W form
    // and 6 in the A form.
    std::memcpy(buffer, text.c_str(), need * sizeof(Char));
    *chars = need;
    return TRUE;
  });
}

}  // namespace

QVAPI BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
  return copy_default_printer(pszBuffer, pcchBuffer, [](const std::u16string &s) { return s; });
}

QVAPI BOOL WINAPI GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer) {
  return copy_default_printer(pszBuffer, pcchBuffer, [](const std::u16string &s) { return to_ansi(s); });
}

QVAPI BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter) { return set_default_printer(wide(pszPrinter)); }
QVAPI BOOL WINAPI SetDefaultPrinterA(LPCSTR pszPrinter) { return set_default_printer(from_ansi(pszPrinter)); }
