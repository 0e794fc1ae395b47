// The spooler's records and their storage in the platform database. Every call reads what it needs inside
// one transaction, so several processes on one root see one spooler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qv/db.h"
#include "win/spooler.h"

namespace qv::spooler {

inline constexpr std::u16string_view kEnvironment = u"Windows x64";
inline constexpr std::u16string_view kPrintProcessor = u"winprint";
inline constexpr std::u16string_view kLocalMonitor = u"Local Port";
inline constexpr std::u16string_view kTcpMonitor = u"Standard TCP/IP Port";

struct PrinterRecord {
  int64_t id = 0;
  std::u16string name, share_name, port_name, driver_name, comment, location, sep_file, print_processor,
      datatype, parameters;
  std::vector<uint8_t> devmode;  // the printer's global DEVMODEW, whole
  DWORD attributes = 0, priority = 1, default_priority = 0, start_time = 0, until_time = 0, status = 0;
};

struct DriverRecord {
  int64_t id = 0;
  std::u16string name, environment;
  DWORD version = 3;
  // File names relative to the driver's version folder.
  std::u16string driver_path, data_file, config_file, help_file, monitor_name, default_datatype;
  std::vector<std::u16string> dependent_files, previous_names;
  FILETIME driver_date{};
  ULONGLONG driver_version = 0;
  std::u16string mfg_name, oem_url, hardware_id, provider;
};

struct PortRecord {
  std::u16string name, monitor, description;
  DWORD port_type = PORT_TYPE_WRITE;
  std::vector<uint8_t> config;  // PORT_DATA_1 for TCP/IP ports
};

struct MonitorRecord {
  std::u16string name, environment, dll;
};

struct FormRecord {
  std::u16string name;
  DWORD flags = FORM_USER;
  SIZEL size{};
  RECTL imageable{};
};

struct JobRecord {
  int64_t id = 0;
  int64_t printer_id = 0;
  std::u16string document, datatype, user, machine, output_file;
  DWORD status = 0, pages = 0;
  int64_t size = 0;
  SYSTEMTIME submitted{};
  std::string spool_file;  // host path of the job's bytes while it is spooled
};

// The schema, brought up to date once per process (also seeds the built-in monitors, ports, forms and the
// print processor).
void ensure_schema();

std::optional<PrinterRecord> find_printer(db::Db &db, std::u16string_view name);
std::optional<PrinterRecord> printer_by_id(db::Db &db, int64_t id);
std::vector<PrinterRecord> all_printers(db::Db &db);
void store_printer(db::Db &db, PrinterRecord &p);  // insert when id is 0, else update
void remove_printer(db::Db &db, int64_t id);

std::optional<DriverRecord> find_driver(db::Db &db, std::u16string_view name, std::u16string_view environment);
std::vector<DriverRecord> all_drivers(db::Db &db, std::u16string_view environment);
void store_driver(db::Db &db, const DriverRecord &d);
void remove_driver(db::Db &db, int64_t id);

std::optional<PortRecord> find_port(db::Db &db, std::u16string_view name);
std::vector<PortRecord> all_ports(db::Db &db);
void store_port(db::Db &db, const PortRecord &p);
void remove_port(db::Db &db, std::u16string_view name);

std::optional<MonitorRecord> find_monitor(db::Db &db, std::u16string_view name);
std::vector<MonitorRecord> all_monitors(db::Db &db);
void store_monitor(db::Db &db, const MonitorRecord &m);
void remove_monitor(db::Db &db, std::u16string_view name);

std::vector<FormRecord> all_forms(db::Db &db);
std::optional<FormRecord> find_form(db::Db &db, std::u16string_view name);
void store_form(db::Db &db, const FormRecord &f);
void remove_form(db::Db &db, std::u16string_view name);

std::optional<JobRecord> find_job(db::Db &db, int64_t id);
std::vector<JobRecord> printer_jobs(db::Db &db, int64_t printer_id);
int64_t insert_job(db::Db &db, const JobRecord &j);
void update_job(db::Db &db, const JobRecord &j);
void remove_job(db::Db &db, int64_t id);

// Folders on drive C: as Windows has them.
std::u16string driver_directory(std::u16string_view environment);  // ...\spool\drivers\x64
std::u16string driver_version_directory(const DriverRecord &d);     // ...\spool\drivers\x64\3
std::u16string print_processor_directory(std::u16string_view environment);
std::string spool_folder();  // host path of ...\spool\PRINTERS

// Whether the spooler service runs; when stopped the printer calls fail with RPC_S_SERVER_UNAVAILABLE.
bool service_running();
void set_service_running(bool running);

// An environment name as callers write it: NULL or empty means this machine's.
std::u16string environment_or_default(const WCHAR *env);

}  // namespace qv::spooler
