// The restart records an update leaves for the copy of the program that runs after the reboot (Restart.dat:
// ANSI lines ending in CR LF, fields split by "!"), the commands run once after the next logon, and the names
// and folders an update must be able to trust before it removes anything.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "windows.h"

inline constexpr char kRestartFileName[] = "Restart.dat";
// The reader's field limits (bytes); a longer field is cut.
constexpr size_t kRestartNameLimit = 1023, kRestartCodeLimit = 29;

struct RestartRecord {
  bool printer = false;  // "PRT:" (a queue to create), else "DRV:" (a driver alone)
  std::string driver;
  DWORD lang_code = 0;  // destination code high, LANGID low
  std::string printer_name, port, location;
  bool make_default = false;
  DWORD os_code = 0;  // a printer record's is the running system's
};

// A text as one field of a record: its ANSI form when it converts back to the same text, holds no CR or LF,
// fits the reader's limit and (unless it is the record's last field) holds no "!". Empty optional: refused.
bool RestartFieldText(const std::u16string &text, bool last_field, std::string *out);

// The record's line with its CR LF. The fields are taken as given (RestartFieldText checks them).
std::string FormatRestartRecord(const RestartRecord &record);

struct RestartFile {
  std::vector<RestartRecord> records;
  bool empty_first_line = false;  // the reader's failure: nothing is processed
};
// Parses one line without its CR LF: true when it is a record (fields cut to the limits).
bool ParseRestartLine(std::string_view line, DWORD running_os, RestartRecord *out);
// Every complete line (a last line without CR LF is not read); foreign lines are skipped.
RestartFile ParseRestartText(std::string_view text, DWORD running_os);

// A folder name Setup.ini may give the update folder: one plain component (no separators, drive, "." or "..").
bool IsPlainFolderName(std::u16string_view name);

// The path of a driver folder below the program folder, relative to it: empty when the folder does not lie
// inside the program folder (the program folder must lead it once and only once) or leaves it by "..".
// With a downloaded driver, the media driver folder's place below the program folder followed by the
// downloaded folder's place below the temporary folder.
std::u16string DriverRelativeDir(bool newer_driver, std::u16string_view source, std::u16string_view program_dir,
                                 std::u16string_view media_driver_dir, std::u16string_view temp_dir);

struct RestartCommandInput {
  std::u16string uninstaller_copy;  // C
  std::u16string work_dir;          // H, ending with a backslash
  std::u16string program_file;      // the Setup program's file name
  LANGID lang = 0;
  std::u16string setup_ini;  // the setup file named on the command line, empty when none
  std::u16string update_dir;  // U, without a trailing backslash
  std::u16string run_once_exec;  // the uninstaller's file name
};
// The three commands in order (restart, delete the uninstaller's copy, remove the update folder), every path
// and the setup file's name in double quotes, in ANSI. Empty when a part cannot be quoted or converted.
std::vector<std::string> RestartCommands(const RestartCommandInput &in);

class UnfMang;
struct ComponentSet;

// What the records of an update take from the run beside the driver slots.
struct RestartWriteContext {
  DWORD os_type = 0;           // the running system's code
  bool lang_changed = false;   // the user chose another driver language: every record carries the selection
  std::u16string default_printer;
};
// The records of driver slot `index` for one column (os_code of a column with `column`, else the running
// system's) appended to `lines`, and the component's driver folder: 1 written, 0 nothing to write (not ticked,
// no record), -1 failure (no component for the code, a name that cannot be a field).
int RestartEntries(const UnfMang &slot, const ComponentSet &set, int index, DWORD os_code, bool column,
                   const RestartWriteContext &context, std::string *lines, std::u16string *driver_folder);
// Every present slot in order, each column the running system includes (9x, NT 4.0, 2000/XP) then the running
// system: 1 and the file's text with the driver folders to copy, -1 at the first failure.
int BuildRestartFile(const ComponentSet &set, const RestartWriteContext &context, std::string *text,
                     std::vector<std::u16string> *driver_folders);
