/*
 * Keeps the spooler's printers, drivers, ports, monitors, forms, jobs and service state in SQLite
 * tables and converts rows to and from plain records. ensure_schema has to run before the other
 * database functions, because it creates the tables and seeds the forms. Most functions work on a
 * db::Db passed in by the caller, so several can share one read or write, while the two service
 * functions open their own. The read_ helpers fetch columns by position and must stay in step with
 * their SELECT lists. The directory functions create folders on the host and, apart from
 * spool_folder, return the matching Windows path.
 */
#include "state.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"

namespace qv::spooler {
namespace {

// Names are mostly NOCASE, so a lookup of lpt1: finds LPT1: and two printers cannot differ by
// ASCII case alone. The service row starts with state 4, SERVICE_RUNNING, so a new database has a
// running spooler. AUTOINCREMENT keeps the id of a deleted job from being given to a later one,
// and seq holds the listing order of ports, monitors and forms.
constexpr std::string_view kSchemaV1 = R"sql(
CREATE TABLE spl_printers(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, share_name TEXT,
  port_name TEXT, driver_name TEXT, comment TEXT, location TEXT, devmode BLOB, sep_file TEXT,
  print_processor TEXT, datatype TEXT, parameters TEXT, attributes INTEGER, priority INTEGER,
  default_priority INTEGER, start_time INTEGER, until_time INTEGER, status INTEGER);
CREATE TABLE spl_user_devmode(printer_id INTEGER, sid TEXT, devmode BLOB, PRIMARY KEY(printer_id, sid));
CREATE TABLE spl_printer_data(printer_id INTEGER, key TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE,
  type INTEGER, data BLOB, PRIMARY KEY(printer_id, key, name));
CREATE TABLE spl_drivers(id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, environment TEXT COLLATE NOCASE,
  version INTEGER, driver_path TEXT, data_file TEXT, config_file TEXT, help_file TEXT, dependent_files TEXT,
  monitor_name TEXT, default_datatype TEXT, previous_names TEXT, driver_date INTEGER, driver_version INTEGER,
  mfg_name TEXT, oem_url TEXT, hardware_id TEXT, provider TEXT, UNIQUE(name, environment));
CREATE TABLE spl_ports(name TEXT PRIMARY KEY COLLATE NOCASE, monitor TEXT, description TEXT, port_type INTEGER,
  config BLOB, seq INTEGER);
CREATE TABLE spl_monitors(name TEXT PRIMARY KEY COLLATE NOCASE, environment TEXT, dll TEXT, seq INTEGER);
CREATE TABLE spl_processors(name TEXT COLLATE NOCASE, environment TEXT COLLATE NOCASE, dll TEXT,
  PRIMARY KEY(name, environment));
CREATE TABLE spl_forms(name TEXT PRIMARY KEY COLLATE NOCASE, flags INTEGER, cx INTEGER, cy INTEGER,
  l INTEGER, t INTEGER, r INTEGER, b INTEGER, seq INTEGER);
CREATE TABLE spl_jobs(id INTEGER PRIMARY KEY AUTOINCREMENT, printer_id INTEGER, document TEXT, datatype TEXT,
  user_name TEXT, machine TEXT, output_file TEXT, status INTEGER, pages INTEGER, size INTEGER, submitted BLOB,
  spool_file TEXT);
CREATE TABLE spl_default_printer(sid TEXT PRIMARY KEY, name TEXT);
CREATE TABLE spl_service(name TEXT PRIMARY KEY COLLATE NOCASE, state INTEGER);
INSERT INTO spl_service VALUES('Spooler', 4);
INSERT INTO spl_monitors VALUES('Local Port', 'Windows x64', 'localspl.dll', 1);
INSERT INTO spl_monitors VALUES('Standard TCP/IP Port', 'Windows x64', 'tcpmon.dll', 2);
INSERT INTO spl_monitors VALUES('USB Monitor', 'Windows x64', 'usbmon.dll', 3);
INSERT INTO spl_monitors VALUES('WSD Port', 'Windows x64', 'WSDMon.dll', 4);
INSERT INTO spl_ports VALUES('LPT1:', 'Local Port', 'Local Port', 1, NULL, 1);
INSERT INTO spl_ports VALUES('COM1:', 'Local Port', 'Local Port', 1, NULL, 2);
INSERT INTO spl_ports VALUES('FILE:', 'Local Port', 'Local Port', 1, NULL, 3);
INSERT INTO spl_ports VALUES('NUL:', 'Local Port', 'Local Port', 1, NULL, 4);
INSERT INTO spl_ports VALUES('PORTPROMPT:', 'Local Port', 'Local Port', 1, NULL, 5);
INSERT INTO spl_processors VALUES('winprint', 'Windows x64', 'winprint.dll');
)sql";

// One row of the seeding table below. Letter is 215900 wide, which is 215.9 mm or 8.5 inches. The
// position in the table matters too, because ensure_schema stores the index as seq.
struct BuiltinForm {
  const char *name;
  LONG cx, cy;  // thousandths of a millimetre
};
// Windows' built-in forms, in the order of their DMPAPER codes.
constexpr std::array<BuiltinForm, 20> kBuiltinForms{{
    {"Letter", 215900, 279400},         {"Letter Small", 215900, 279400}, {"Tabloid", 279400, 431800},
    {"Ledger", 431800, 279400},         {"Legal", 215900, 355600},        {"Statement", 139700, 215900},
    {"Executive", 184150, 266700},      {"A3", 297000, 420000},           {"A4", 210000, 297000},
    {"A4 Small", 210000, 297000},       {"A5", 148000, 210000},           {"B4 (JIS)", 257000, 364000},
    {"B5 (JIS)", 182000, 257000},       {"Folio", 215900, 330200},        {"Quarto", 215000, 275000},
    {"Envelope #10", 104775, 241300},   {"Envelope DL", 110000, 220000},  {"Envelope C5", 162000, 229000},
    {"Envelope Monarch", 98425, 190500}, {"A6", 105000, 148000},
}};

// Packs a list into one text column, so the items a and b become a|b and an empty list becomes an
// empty string. Nothing is escaped, so an item must not contain the separator itself.
std::string join(const std::vector<std::u16string> &items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "|" : "") + to_utf8(items[i]);
  return out;
}

// Reverses join but drops empty items: a||b gives a and b, and an empty string gives an empty
// list.
std::vector<std::u16string> split(const std::u16string &s) {
  std::vector<std::u16string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(u'|', i);
    if (j == std::u16string::npos) j = s.size();
    // With two separators in a row, j equals i and nothing is added.
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The indexes follow the column order of kPrinterColumns, so a column added or moved there has to
// be changed here as well.
PrinterRecord read_printer(db::Statement &st) {
  PrinterRecord p;
  p.id = st.integer(0);
  p.name = st.text16(1);
  p.share_name = st.text16(2);
  p.port_name = st.text16(3);
  p.driver_name = st.text16(4);
  p.comment = st.text16(5);
  p.location = st.text16(6);
  p.devmode = st.blob(7);
  p.sep_file = st.text16(8);
  p.print_processor = st.text16(9);
  p.datatype = st.text16(10);
  p.parameters = st.text16(11);
  p.attributes = static_cast<DWORD>(st.integer(12));
  p.priority = static_cast<DWORD>(st.integer(13));
  p.default_priority = static_cast<DWORD>(st.integer(14));
  p.start_time = static_cast<DWORD>(st.integer(15));
  p.until_time = static_cast<DWORD>(st.integer(16));
  p.status = static_cast<DWORD>(st.integer(17));
  return p;
}
// Ends in a space so that callers can append their WHERE or ORDER BY clause directly.
constexpr std::string_view kPrinterColumns =
    "SELECT id, name, share_name, port_name, driver_name, comment, location, devmode, sep_file, print_processor, "
    "datatype, parameters, attributes, priority, default_priority, start_time, until_time, status FROM spl_printers ";

// Indexes follow kDriverColumns. The two list columns go through split, the counterpart of join in
// store_driver.
DriverRecord read_driver(db::Statement &st) {
  DriverRecord d;
  d.id = st.integer(0);
  d.name = st.text16(1);
  d.environment = st.text16(2);
  d.version = static_cast<DWORD>(st.integer(3));
  d.driver_path = st.text16(4);
  d.data_file = st.text16(5);
  d.config_file = st.text16(6);
  d.help_file = st.text16(7);
  d.dependent_files = split(st.text16(8));
  d.monitor_name = st.text16(9);
  d.default_datatype = st.text16(10);
  d.previous_names = split(st.text16(11));
  // The date is one 64-bit integer in the table and is cut into FILETIME halves here: 4294967298
  // gives low part 2 and high part 1.
  uint64_t date = static_cast<uint64_t>(st.integer(12));
  d.driver_date = {static_cast<DWORD>(date), static_cast<DWORD>(date >> 32)};
  d.driver_version = static_cast<ULONGLONG>(st.integer(13));
  d.mfg_name = st.text16(14);
  d.oem_url = st.text16(15);
  d.hardware_id = st.text16(16);
  d.provider = st.text16(17);
  return d;
}
constexpr std::string_view kDriverColumns =
    "SELECT id, name, environment, version, driver_path, data_file, config_file, help_file, dependent_files, "
    "monitor_name, default_datatype, previous_names, driver_date, driver_version, mfg_name, oem_url, hardware_id, "
    "provider FROM spl_drivers ";

// Indexes follow kJobColumns. The spool file is read as narrow text, unlike the other strings,
// matching how update_job binds it.
JobRecord read_job(db::Statement &st) {
  JobRecord j;
  j.id = st.integer(0);
  j.printer_id = st.integer(1);
  j.document = st.text16(2);
  j.datatype = st.text16(3);
  j.user = st.text16(4);
  j.machine = st.text16(5);
  j.output_file = st.text16(6);
  j.status = static_cast<DWORD>(st.integer(7));
  j.pages = static_cast<DWORD>(st.integer(8));
  j.size = st.integer(9);
  auto t = st.blob(10);
  // The time is stored as the raw bytes of a SYSTEMTIME. A blob of another size is not copied,
  // which leaves submitted as a new JobRecord has it.
  if (t.size() == sizeof(SYSTEMTIME)) std::memcpy(&j.submitted, t.data(), sizeof(SYSTEMTIME));
  j.spool_file = st.text(11);
  return j;
}
constexpr std::string_view kJobColumns =
    "SELECT id, printer_id, document, datatype, user_name, machine, output_file, status, pages, size, submitted, "
    "spool_file FROM spl_jobs ";

// Turns a folder below the Windows spool directory into a host path and creates it with its
// parents. The error_code overload keeps a filesystem failure from throwing, so a returned path is
// no proof that the folder exists. The result is empty when host_path yields nothing.
std::string system_folder(std::u16string_view tail) {
  auto host = host_path(std::u16string(u"C:\\Windows\\System32\\spool\\") + std::u16string(tail));
  std::error_code ec;
  if (host) std::filesystem::create_directories(*host, ec);
  return host.value_or(std::string());
}

}  // namespace

namespace {
// Spares later calls the row count in ensure_schema. forget_seeding clears it on a platform reset,
// so the next call looks at the forms table again.
std::atomic<bool> g_seeded{false};
void forget_seeding() { g_seeded = false; }
}  // namespace

// The schema step runs on each call, before the flag is tested, because seeding needs spl_forms to
// exist.
void ensure_schema() {
  static const std::array<std::string_view, 1> steps{kSchemaV1};
  db::ensure_schema("spooler", steps);
  if (g_seeded) return;
  platform::on_reset(forget_seeding);
  // Forms are seeded once, in code, so their sizes come from one table.
  db::write([](db::Db &db) {
    auto count = db.prepare("SELECT COUNT(*) FROM spl_forms");
    // The flag lives in this process alone, while the rows may remain from an earlier run. Without
    // this check the plain INSERT would collide with the names already there.
    if (count.step() && count.integer(0) > 0) return;
    auto ins = db.prepare("INSERT INTO spl_forms VALUES(?, ?, ?, ?, 0, 0, ?, ?, ?)");
    for (size_t i = 0; i < kBuiltinForms.size(); ++i) {
      const auto &f = kBuiltinForms[i];
      // The imageable area starts at 0, 0 and reuses cx and cy as right and bottom, so it covers
      // the whole sheet. A4 at index 8 gets right 210000, bottom 297000 and seq 8.
      ins.bind(1, std::string_view(f.name)).bind(2, int64_t{FORM_BUILTIN}).bind(3, int64_t{f.cx});
      ins.bind(4, int64_t{f.cy}).bind(5, int64_t{f.cx}).bind(6, int64_t{f.cy}).bind(7, static_cast<int64_t>(i));
      ins.run();
      // The same prepared statement serves each form, so it is reset before the next values are
      // bound.
      ins.reset();
    }
  });
  // Set after the write, so if seeding throws the next call tries again.
  g_seeded = true;
}

// The comparison takes the column's NOCASE collation, so the spelling of the caller may differ in
// ASCII case from the stored name.
std::optional<PrinterRecord> find_printer(db::Db &db, std::u16string_view name) {
  auto st = db.prepare(std::string(kPrinterColumns) + "WHERE name = ?");
  st.bind(1, name);
  if (!st.step()) return std::nullopt;
  return read_printer(st);
}

std::optional<PrinterRecord> printer_by_id(db::Db &db, int64_t id) {
  auto st = db.prepare(std::string(kPrinterColumns) + "WHERE id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return read_printer(st);
}

std::vector<PrinterRecord> all_printers(db::Db &db) {
  auto st = db.prepare(std::string(kPrinterColumns) + "ORDER BY name COLLATE NOCASE");
  std::vector<PrinterRecord> out;
  while (st.step()) out.push_back(read_printer(st));
  return out;
}

// An id of 0 marks a record that is not stored yet: it is inserted and p receives its new id, so
// storing the same object again updates that row. A name held by another printer is refused by the
// UNIQUE constraint instead of replacing that printer.
void store_printer(db::Db &db, PrinterRecord &p) {
  // Both statements give ?1 to ?17 the same meaning, so one set of binds serves either. A new
  // column needs the same number in both.
  auto st = db.prepare(p.id == 0 ? std::string_view(
                                       "INSERT INTO spl_printers(name, share_name, port_name, driver_name, comment, "
                                       "location, devmode, sep_file, print_processor, datatype, parameters, "
                                       "attributes, priority, default_priority, start_time, until_time, status) "
                                       "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)")
                                 : std::string_view(
                                       "UPDATE spl_printers SET name = ?1, share_name = ?2, port_name = ?3, "
                                       "driver_name = ?4, comment = ?5, location = ?6, devmode = ?7, sep_file = ?8, "
                                       "print_processor = ?9, datatype = ?10, parameters = ?11, attributes = ?12, "
                                       "priority = ?13, default_priority = ?14, start_time = ?15, until_time = ?16, "
                                       "status = ?17 WHERE id = ?18"));
  st.bind(1, p.name).bind(2, p.share_name).bind(3, p.port_name).bind(4, p.driver_name).bind(5, p.comment);
  st.bind(6, p.location);
  // An empty devmode is stored as NULL rather than as a blob of length zero.
  if (p.devmode.empty())
    st.bind_null(7);
  else
    st.bind_blob(7, p.devmode);
  st.bind(8, p.sep_file).bind(9, p.print_processor).bind(10, p.datatype).bind(11, p.parameters);
  st.bind(12, int64_t{p.attributes}).bind(13, int64_t{p.priority}).bind(14, int64_t{p.default_priority});
  st.bind(15, int64_t{p.start_time}).bind(16, int64_t{p.until_time}).bind(17, int64_t{p.status});
  // ?18 exists in the UPDATE alone, so it is bound just for a stored printer.
  if (p.id != 0) st.bind(18, p.id);
  st.run();
  // Read straight after the insert, before another insert on this connection can change it.
  if (p.id == 0) p.id = db.last_insert_rowid();
}

// The default-printer rows must go first, because their subquery finds the name through
// spl_printers. Once the printer row is deleted it would yield NULL and match nothing. The tables
// declare no foreign keys, so data, user devmodes and jobs are deleted explicitly.
void remove_printer(db::Db &db, int64_t id) {
  // A deleted printer is nobody's default any more (a later one of the same name does not inherit it).
  for (std::string_view sql : {"DELETE FROM spl_default_printer WHERE name = "
                               "(SELECT name FROM spl_printers WHERE id = ?) COLLATE NOCASE","DELETE FROM spl_printers WHERE id = ?", "DELETE FROM spl_printer_data WHERE printer_id = ?",
                               "DELETE FROM spl_user_devmode WHERE printer_id = ?", "DELETE FROM spl_jobs WHERE printer_id = ?"}) {
    auto st = db.prepare(sql);
    st.bind(1, id);
    st.run();
  }
}

// Name and environment together form the key, so the same driver name can be stored once per
// environment.
std::optional<DriverRecord> find_driver(db::Db &db, std::u16string_view name, std::u16string_view environment) {
  auto st = db.prepare(std::string(kDriverColumns) + "WHERE name = ? AND environment = ?");
  st.bind(1, name).bind(2, environment);
  if (!st.step()) return std::nullopt;
  return read_driver(st);
}

// Ordered by id, so drivers come in the order they were first stored. Updating one through
// store_driver does not move it.
std::vector<DriverRecord> all_drivers(db::Db &db, std::u16string_view environment) {
  auto st = db.prepare(std::string(kDriverColumns) + "WHERE environment = ? ORDER BY id");
  st.bind(1, environment);
  std::vector<DriverRecord> out;
  while (st.step()) out.push_back(read_driver(st));
  return out;
}

// The pair of name and environment decides between insert and update, and d.id is ignored. An
// update keeps the row's id and the name as first spelled. The new id is not reported back, so a
// caller that needs it looks the driver up again.
void store_driver(db::Db &db, const DriverRecord &d) {
  auto st = db.prepare(
      "INSERT INTO spl_drivers(name, environment, version, driver_path, data_file, config_file, help_file, "
      "dependent_files, monitor_name, default_datatype, previous_names, driver_date, driver_version, mfg_name, "
      "oem_url, hardware_id, provider) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
      "?16, ?17) ON CONFLICT(name, environment) DO UPDATE SET version = ?3, driver_path = ?4, data_file = ?5, "
      "config_file = ?6, help_file = ?7, dependent_files = ?8, monitor_name = ?9, default_datatype = ?10, "
      "previous_names = ?11, driver_date = ?12, driver_version = ?13, mfg_name = ?14, oem_url = ?15, "
      "hardware_id = ?16, provider = ?17");
  st.bind(1, d.name).bind(2, d.environment).bind(3, int64_t{d.version}).bind(4, d.driver_path);
  st.bind(5, d.data_file).bind(6, d.config_file).bind(7, d.help_file).bind(8, std::string_view(join(d.dependent_files)));
  st.bind(9, d.monitor_name).bind(10, d.default_datatype).bind(11, std::string_view(join(d.previous_names)));
  // Widening to 64 bits has to come before the shift, since shifting a 32-bit value by 32 is
  // undefined. A high part of 1 and a low part of 2 give 4294967298, which read_driver splits
  // again.
  st.bind(12, static_cast<int64_t>(uint64_t{d.driver_date.dwHighDateTime} << 32 | d.driver_date.dwLowDateTime));
  st.bind(13, static_cast<int64_t>(d.driver_version)).bind(14, d.mfg_name).bind(15, d.oem_url);
  st.bind(16, d.hardware_id).bind(17, d.provider);
  st.run();
}

// Deletes just the row. Driver files and printers that name the driver are not looked at, so a
// caller that cares about those has to check beforehand.
void remove_driver(db::Db &db, int64_t id) {
  auto st = db.prepare("DELETE FROM spl_drivers WHERE id = ?");
  st.bind(1, id);
  st.run();
}

namespace {
// find_port and all_ports each spell out the column list, so a change to the order here affects
// both queries.
PortRecord read_port(db::Statement &st) {
  PortRecord p;
  p.name = st.text16(0);
  p.monitor = st.text16(1);
  p.description = st.text16(2);
  p.port_type = static_cast<DWORD>(st.integer(3));
  p.config = st.blob(4);
  return p;
}
}  // namespace

std::optional<PortRecord> find_port(db::Db &db, std::u16string_view name) {
  auto st = db.prepare("SELECT name, monitor, description, port_type, config FROM spl_ports WHERE name = ?");
  st.bind(1, name);
  if (!st.step()) return std::nullopt;
  return read_port(st);
}

std::vector<PortRecord> all_ports(db::Db &db) {
  auto st = db.prepare("SELECT name, monitor, description, port_type, config FROM spl_ports ORDER BY seq");
  std::vector<PortRecord> out;
  while (st.step()) out.push_back(read_port(st));
  return out;
}

// A new port is listed last, with a seq one above the highest: after the five seeded ports it gets
// 6, and in an empty table IFNULL makes it 1. A name that already exists is updated in place and
// keeps its seq.
void store_port(db::Db &db, const PortRecord &p) {
  auto st = db.prepare(
      "INSERT INTO spl_ports VALUES(?1, ?2, ?3, ?4, ?5, (SELECT IFNULL(MAX(seq), 0) + 1 FROM spl_ports)) "
      "ON CONFLICT(name) DO UPDATE SET monitor = ?2, description = ?3, port_type = ?4, config = ?5");
  st.bind(1, p.name).bind(2, p.monitor).bind(3, p.description).bind(4, int64_t{p.port_type});
  if (p.config.empty())
    st.bind_null(5);
  else
    st.bind_blob(5, p.config);
  st.run();
}

void remove_port(db::Db &db, std::u16string_view name) {
  auto st = db.prepare("DELETE FROM spl_ports WHERE name = ?");
  st.bind(1, name);
  st.run();
}

std::optional<MonitorRecord> find_monitor(db::Db &db, std::u16string_view name) {
  auto st = db.prepare("SELECT name, environment, dll FROM spl_monitors WHERE name = ?");
  st.bind(1, name);
  if (!st.step()) return std::nullopt;
  return MonitorRecord{st.text16(0), st.text16(1), st.text16(2)};
}

std::vector<MonitorRecord> all_monitors(db::Db &db) {
  auto st = db.prepare("SELECT name, environment, dll FROM spl_monitors ORDER BY seq");
  std::vector<MonitorRecord> out;
  while (st.step()) out.push_back({st.text16(0), st.text16(1), st.text16(2)});
  return out;
}

// Has no conflict clause, so unlike store_port it fails for a name that is already present. With
// the four seeded monitors in place the new one gets seq 5.
void store_monitor(db::Db &db, const MonitorRecord &m) {
  auto st = db.prepare("INSERT INTO spl_monitors VALUES(?, ?, ?, (SELECT IFNULL(MAX(seq), 0) + 1 FROM spl_monitors))");
  st.bind(1, m.name).bind(2, m.environment).bind(3, m.dll);
  st.run();
}

// Ports that refer to the monitor by name keep their rows.
void remove_monitor(db::Db &db, std::u16string_view name) {
  auto st = db.prepare("DELETE FROM spl_monitors WHERE name = ?");
  st.bind(1, name);
  st.run();
}

namespace {
// Columns 4 to 7 are left, top, right and bottom, the member order of RECTL. Both form queries
// must select them in that order.
FormRecord read_form(db::Statement &st) {
  FormRecord f;
  f.name = st.text16(0);
  f.flags = static_cast<DWORD>(st.integer(1));
  f.size = {static_cast<LONG>(st.integer(2)), static_cast<LONG>(st.integer(3))};
  f.imageable = {static_cast<LONG>(st.integer(4)), static_cast<LONG>(st.integer(5)), static_cast<LONG>(st.integer(6)),
                 static_cast<LONG>(st.integer(7))};
  return f;
}
}  // namespace

std::vector<FormRecord> all_forms(db::Db &db) {
  auto st = db.prepare("SELECT name, flags, cx, cy, l, t, r, b FROM spl_forms ORDER BY seq");
  std::vector<FormRecord> out;
  while (st.step()) out.push_back(read_form(st));
  return out;
}

std::optional<FormRecord> find_form(db::Db &db, std::u16string_view name) {
  auto st = db.prepare("SELECT name, flags, cx, cy, l, t, r, b FROM spl_forms WHERE name = ?");
  st.bind(1, name);
  if (!st.step()) return std::nullopt;
  return read_form(st);
}

// An existing form keeps its place in the list but takes size, area and flags from f, even if it
// was seeded. Seeded forms use seq 0 to 19, so the first added form gets 20.
void store_form(db::Db &db, const FormRecord &f) {
  auto st = db.prepare(
      "INSERT INTO spl_forms VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, (SELECT IFNULL(MAX(seq), 0) + 1 FROM spl_forms)) "
      "ON CONFLICT(name) DO UPDATE SET flags = ?2, cx = ?3, cy = ?4, l = ?5, t = ?6, r = ?7, b = ?8");
  st.bind(1, f.name).bind(2, int64_t{f.flags}).bind(3, int64_t{f.size.cx}).bind(4, int64_t{f.size.cy});
  st.bind(5, int64_t{f.imageable.left}).bind(6, int64_t{f.imageable.top}).bind(7, int64_t{f.imageable.right});
  st.bind(8, int64_t{f.imageable.bottom});
  st.run();
}

// Seeded forms can be deleted as well. ensure_schema does not bring one back while the table still
// holds at least one form.
void remove_form(db::Db &db, std::u16string_view name) {
  auto st = db.prepare("DELETE FROM spl_forms WHERE name = ?");
  st.bind(1, name);
  st.run();
}

std::optional<JobRecord> find_job(db::Db &db, int64_t id) {
  auto st = db.prepare(std::string(kJobColumns) + "WHERE id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return read_job(st);
}

// Job ids grow with each insert, so ordering by id lists the jobs oldest first.
std::vector<JobRecord> printer_jobs(db::Db &db, int64_t printer_id) {
  auto st = db.prepare(std::string(kJobColumns) + "WHERE printer_id = ? ORDER BY id");
  st.bind(1, printer_id);
  std::vector<JobRecord> out;
  while (st.step()) out.push_back(read_job(st));
  return out;
}

// Neither j.id nor j.spool_file is written. The database picks the id, which is returned, and the
// caller can then record the spool file through update_job.
int64_t insert_job(db::Db &db, const JobRecord &j) {
  auto st = db.prepare(
      "INSERT INTO spl_jobs(printer_id, document, datatype, user_name, machine, output_file, status, pages, size, "
      "submitted) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  st.bind(1, j.printer_id).bind(2, j.document).bind(3, j.datatype).bind(4, j.user).bind(5, j.machine);
  st.bind(6, j.output_file).bind(7, int64_t{j.status}).bind(8, int64_t{j.pages}).bind(9, j.size);
  // Stores the 16 bytes of the SYSTEMTIME unchanged, the size read_job insists on.
  st.bind_blob(10, std::span(reinterpret_cast<const uint8_t *>(&j.submitted), sizeof(SYSTEMTIME)));
  st.run();
  return db.last_insert_rowid();
}

// Writes five fields, so changes to the printer, user, machine, datatype, output file or
// submission time are not saved. An id that does not exist changes no row.
void update_job(db::Db &db, const JobRecord &j) {
  auto st = db.prepare(
      "UPDATE spl_jobs SET document = ?, status = ?, pages = ?, size = ?, spool_file = ? WHERE id = ?");
  st.bind(1, j.document).bind(2, int64_t{j.status}).bind(3, int64_t{j.pages}).bind(4, j.size);
  st.bind(5, std::string_view(j.spool_file)).bind(6, j.id);
  st.run();
}

void remove_job(db::Db &db, int64_t id) {
  auto st = db.prepare("DELETE FROM spl_jobs WHERE id = ?");
  st.bind(1, id);
  st.run();
}

// A null pointer and an empty string both select kEnvironment. The null test has to come first, as
// the second test reads through the pointer.
std::u16string environment_or_default(const WCHAR *env) {
  if (!env || !*env) return std::u16string(kEnvironment);
  return std::u16string(wview(env));
}

namespace {
// Whatever is not one of the two names tested maps to x64, so an unknown environment gives no
// error.
std::u16string environment_folder(std::u16string_view environment) {
  if (iequals(environment, u"Windows NT x86")) return u"W32X86";
  if (iequals(environment, u"Windows ARM64")) return u"ARM64";
  return u"x64";
}
}  // namespace

// Called for its side effect, system_folder creates the host folder and its host path is
// discarded. The caller gets the Windows path: Windows NT x86 gives
// C:\Windows\System32\spool\drivers\W32X86.
std::u16string driver_directory(std::u16string_view environment) {
  std::u16string dir = u"C:\\Windows\\System32\\spool\\drivers\\" + environment_folder(environment);
  system_folder(u"drivers\\" + environment_folder(environment));
  return dir;
}

std::u16string driver_version_directory(const DriverRecord &d) {
  // Turns the last decimal digit of the version into the folder name, so version 3 for x64 ends in
  // drivers\x64\3.
  std::u16string v = std::u16string(1, static_cast<char16_t>(u'0' + (d.version % 10)));
  system_folder(u"drivers\\" + environment_folder(d.environment) + u"\\" + v);
  return driver_directory(d.environment) + u"\\" + v;
}

// Creates the host folder and returns the Windows path, in the same way as driver_directory.
std::u16string print_processor_directory(std::u16string_view environment) {
  system_folder(u"prtprocs\\" + environment_folder(environment));
  return u"C:\\Windows\\System32\\spool\\prtprocs\\" + environment_folder(environment);
}

// Returns the host path, unlike the directory functions above, and is empty if there is none.
std::string spool_folder() { return system_folder(u"PRINTERS"); }

bool service_running() {
  return db::read([](db::Db &db) {
    auto st = db.prepare("SELECT state FROM spl_service WHERE name = 'Spooler'");
    // A missing row counts as running. The order of the two tests also keeps the column from being
    // read when no row was found.
    return !st.step() || st.integer(0) == SERVICE_RUNNING;
  });
}

// This is an UPDATE, so it relies on the row that kSchemaV1 inserts. Without that row nothing is
// stored and service_running goes on returning true.
void set_service_running(bool running) {
  db::write([&](db::Db &db) {
    auto st = db.prepare("UPDATE spl_service SET state = ? WHERE name = 'Spooler'");
    st.bind(1, int64_t{running ? SERVICE_RUNNING : SERVICE_STOPPED});
    st.run();
  });
}

}  // namespace qv::spooler
