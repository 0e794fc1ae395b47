// The print command's options and the DEVMODE they make for each page.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "page_file.h"
#include "result.h"
#include "windows.h"

namespace qvprint {

inline constexpr const char16_t *kDemoPrinter = u"QV RXT410";

// One --set KEY=VALUE: a settings-document key of the driver's private block and its value.
struct Setting {
  std::string key, value;
};

struct Options {
  std::filesystem::path input, output;
  std::u16string printer;                      // empty: the demo printer, or the --driver printer
  std::optional<std::filesystem::path> driver;  // a graphics driver that is its own UI driver (tests)
  std::filesystem::path driver_folder;         // where the demo model's files are
  std::filesystem::path root;                  // the platform root
  std::u16string title;                        // the document name; default: the input file's name
  short paper = DMPAPER_A4;
  short copies = 1;
  short duplex = DMDUP_SIMPLEX;
  short colour = DMCOLOR_COLOR;
  bool collate = false;                        // --collate: DEVMODE's dmCollate too
  bool colour_given = false;                   // --colour names the private block's colour mode too
  bool tab_sheets = false;                     // --tab-sheets: an index-tab sheet between the pages
  std::vector<Setting> settings;               // in command-line order; a later one wins
  // The --separator mode's entry in `settings`: its words name the PCL XL driver's modes (1 start, 2 each set,
  // 3 end), which a PostScript printer's plug-in counts its own way.
  std::optional<size_t> separator_mode_at;
  bool to_port = false;                       // --port: the job goes to the printer's port, not a file
  bool help = false;
  std::optional<std::filesystem::path> create_form;  // --create-form: the job becomes this form file's body
  std::vector<std::filesystem::path> forms;          // --form: the user's form list, the first printed
  // The answer to the driver's blank-page question at the end of the job: print the pages (Yes) or not.
  bool print_blank_pages = true;
};

std::string usage();

// `program_dir` is the folder of the program, which the default driver folder and root are found from;
// `env_root` is $QV_PLATFORM_ROOT (or null).
Result<Options> parse_arguments(int argc, const char *const *argv, const std::filesystem::path &program_dir,
                                const char *env_root);

// The folder of the running program; the message on stderr as "program: message", and `status`.
std::filesystem::path program_dir(const char *argv0);
int report_failure(const char *program, int status, const std::string &message);

// The printer the options name.
std::u16string printer_name(const Options &o);

// The public DEVMODE for one page: the options' paper unless the page names its own, the page's orientation.
DEVMODEW page_devmode(const Options &o, const Page &page);

}  // namespace qvprint
