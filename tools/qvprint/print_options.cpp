// Command-line options: one table row per option, each with the reader that checks its value.
#include "print_options.h"

#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <iostream>

#include "driver_devmode.h"
#include "oemdev_block.h"
#include "qv/text.h"

namespace qvprint {
namespace {

// from_chars takes plain decimal digits with an optional minus, so " 5", "+5" and an empty string
// fail. The end check refuses trailing text such as "5x", and a number too big for int comes back
// as an error in ec. Callers must give bounds that fit a short, since the result is narrowed to
// one.
Result<short> small_number(const std::string &s, int low, int high, const char *what) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < low || v > high)
    return Failure{std::string(what) + " must be a number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not " + s};
  return static_cast<short>(v);
}

// One accepted spelling of an option's value and the number it stands for. Two spellings may share
// a number, as "colour" and "color" do.
struct Word {
  const char *word;
  short value;
};

// The match is exact and case-sensitive, and the first equal word wins. `known` gathers the words
// passed over on the way, so when nothing matches it holds the whole list, in table order, for the
// message.
Result<short> one_of(const std::string &s, std::initializer_list<Word> words, const char *what) {
  std::string known;
  for (const Word &w : words) {
    if (s == w.word) return w.value;
    known += known.empty() ? w.word : std::string(", ") + w.word;
  }
  return Failure{std::string(what) + " must be one of " + known + ", not " + s};
}

using Setter = std::function<Result<bool>(Options &, const std::string &)>;
// `name` is what find_option compares with the argument, and `set` receives the argument that
// follows it. Options without a value, --port and --help, have no row; parse_arguments handles
// them itself.
struct OptionRow {
  const char *name;
  Setter set;
};

// Joins a reader to a field of Options: a failed reading passes its message on and leaves the
// field as it was.
Result<bool> set(Result<short> r, short &field) {
  if (!r) return Failure{r.error()};
  field = r.value();
  return true;
}

// Options that stand for settings of the private block: each adds its --set pairs.
Result<bool> add_settings(Options &o, std::initializer_list<std::pair<const char *, std::string>> pairs) {
  // Pairs are appended, never replaced, so an option given twice leaves both sets in the list and
  // their order decides. The keys are not tried on a block here, as --set does with its own.
  for (const auto &[key, value] : pairs) o.settings.push_back({key, value});
  return true;
}

// "MODE" or "MODE:TRAY": the tray that feeds a cover or interleave sheet.
std::pair<std::string, std::string> split_tray(const std::string &v) {
  // The first colon splits: "blank:2" gives "blank" and "2". "blank:" gives an empty tray, which
  // tray_value then refuses, while "blank" alone gets "same".
  size_t colon = v.find(':');
  if (colon == std::string::npos) return {v, "same"};
  return {v.substr(0, colon), v.substr(colon + 1)};
}

// The demo model's input trays; "same" is the body pages' own tray.
Result<short> tray_value(const std::string &tray, const char *what) {
  // The numbers must fit Word's short; 0x7FFF is the largest that does.
  return one_of(tray, {{"same", 0x7FFF}, {"auto", 7}, {"1", 257}, {"2", 258}, {"3", 259}, {"4", 260},
                       {"bypass", 4}},
                what);
}

// off, blank, 1 (the first or last page printed on the cover) or 2 (two pages), with an optional tray.
Result<bool> cover_option(Options &o, const std::string &v, const char *what, const std::string &side) {
  // Mode and tray are both read before anything is added, so a bad tray leaves no half-made cover
  // in the settings.
  auto [word, tray] = split_tray(v);
  auto mode = one_of(word, {{"off", 0}, {"blank", 1}, {"1", 2}, {"2", 3}}, what);
  if (!mode) return Failure{mode.error()};
  auto t = tray_value(tray, what);
  if (!t) return Failure{t.error()};
  std::string on = mode.value() ? "1" : "0";
  o.settings.push_back({"b" + side + "Cover", on});
  // With the cover off the mode is still written, as 1 and not 0; the flag above carries the off
  // state. For side "Front", "2:bypass" gives bFrontCover=1, nFrontCoverMode=3 and
  // nFrontCoverTray=4.
  o.settings.push_back({"n" + side + "CoverMode", std::to_string(mode.value() ? mode.value() : 1)});
  o.settings.push_back({"n" + side + "CoverTray", std::to_string(t.value())});
  return true;
}

// "FILE[,FILE2][:all|first|even|odd]": the form printed with the pages and a second one for the sides after the
// first; the pages that get the form.
Result<bool> form_option(Options &o, const std::string &v) {
  std::string files = v, pages = "all";
  // The last colon starts the page word only when no slash or backslash follows it. "a.vfo:odd" is
  // split, while the drive colon in "C:\forms\a.vfo" stays part of the path.
  size_t colon = v.rfind(':');
  if (colon != std::string::npos && v.find_first_of("/\\", colon) == std::string::npos) {
    files = v.substr(0, colon);
    pages = v.substr(colon + 1);
  }
  auto kind = one_of(pages, {{"all", 2}, {"first", 3}, {"even", 4}, {"odd", 5}}, "--form");
  if (!kind) return Failure{kind.error()};
  size_t comma = files.find(',');
  // Refuses an empty name on either side of the comma. Without a comma, npos + 1 wraps to 0, which
  // cannot equal the size of a non-empty string, so a single file passes. Only the first comma
  // splits; later ones belong to the second name.
  if (files.empty() || comma == 0 || comma + 1 == files.size()) return Failure{"--form needs FILE[,FILE2], not " + v};
  // The list is replaced, not extended, so a repeated --form leaves just the files of the last
  // one, in step with its settings, which also come last.
  o.forms = {files.substr(0, comma)};
  if (comma != std::string::npos) o.forms.push_back(files.substr(comma + 1));
  // The two list positions are indexes into o.forms, with -1 when there is no second form.
  // "a.vfo,b.vfo:even" gives nOverlay=4, bEnable2p=1 and nFormListPos2p=1.
  return add_settings(o, {{"bOverlay", "1"},
                          {"nFormListPos", "0"},
                          {"nOverlay", std::to_string(kind.value())},
                          {"bEnable2p", o.forms.size() > 1 ? "1" : "0"},
                          {"nFormListPos2p", o.forms.size() > 1 ? "1" : "-1"}});
}

// The rows are built once, on the first call, and live until the program ends, so the pointers
// find_option returns stay good. The array size must equal the number of rows: a larger one would
// leave rows with a null name, which find_option would compare with a string.
const std::array<OptionRow, 25> &option_table() {
  static const std::array<OptionRow, 25> rows = {{
      {"-o", [](Options &o, const std::string &v) -> Result<bool> { o.output = v; return true; }},
      {"--printer", [](Options &o, const std::string &v) -> Result<bool> {
         // An empty name is refused because printer_name reads an empty o.printer as "not given".
         if (v.empty() || v.size() > 200) return Failure{"the printer name must have 1 to 200 characters"};
         o.printer = qv::to_utf16(v);
         return true;
       }},
      {"--driver", [](Options &o, const std::string &v) -> Result<bool> { o.driver = v; return true; }},
      {"--driver-folder", [](Options &o, const std::string &v) -> Result<bool> { o.driver_folder = v; return true; }},
      {"--root", [](Options &o, const std::string &v) -> Result<bool> { o.root = v; return true; }},
      {"--title", [](Options &o, const std::string &v) -> Result<bool> { o.title = qv::to_utf16(v); return true; }},
      {"--paper", [](Options &o, const std::string &v) -> Result<bool> {
         auto code = paper_code(v);
         if (!code) return Failure{"unknown paper " + v + " (A3, A4, A5, B4, B5, Letter, Legal, Executive)"};
         o.paper = *code;
         return true;
       }},
      {"--copies", [](Options &o, const std::string &v) { return set(small_number(v, 1, 999, "--copies"), o.copies); }},
      {"--duplex", [](Options &o, const std::string &v) {
         return set(one_of(v, {{"none", DMDUP_SIMPLEX}, {"long", DMDUP_VERTICAL}, {"short", DMDUP_HORIZONTAL}},
                           "--duplex"),
                    o.duplex);
       }},
      {"--colour", [](Options &o, const std::string &v) {
         // Records that the option was present, which o.colour alone cannot show: "--colour
         // colour" stores the same value as the default. A bad value ends the parsing, so it does
         // not matter that the flag is set first.
         o.colour_given = true;
         return set(one_of(v, {{"colour", DMCOLOR_COLOR}, {"color", DMCOLOR_COLOR}, {"mono", DMCOLOR_MONOCHROME}},
                           "--colour"),
                    o.colour);
       }},
      // N-up kinds 1 to 5 are 2, 4, 6, 9 and 16 pages a sheet
      {"--nup", [](Options &o, const std::string &v) -> Result<bool> {
         auto kind = one_of(v, {{"1", 0}, {"2", 1}, {"4", 2}, {"6", 3}, {"9", 4}, {"16", 5}}, "--nup");
         if (!kind) return Failure{kind.error()};
         return add_settings(o, {{"bNup", kind.value() ? "1" : "0"}, {"nNup", std::to_string(kind.value())}});
       }},
      {"--collate", [](Options &o, const std::string &v) -> Result<bool> {
         auto on = one_of(v, {{"on", 1}, {"off", 0}}, "--collate");
         if (!on) return Failure{on.error()};
         // The choice is kept twice: this flag makes page_devmode fill in dmCollate, and the pair
         // below carries it to the private block.
         o.collate = on.value() != 0;
         return add_settings(o, {{"bCollate", std::to_string(on.value())}});
       }},
      {"--booklet", [](Options &o, const std::string &v) -> Result<bool> {
         // This writes the private block's nDuplex, while --duplex changes just the public field
         // o.duplex, so neither option overwrites the other's value here.
         auto on = one_of(v, {{"on", 3}, {"off", 1}}, "--booklet");
         if (!on) return Failure{on.error()};
         return add_settings(o, {{"nDuplex", std::to_string(on.value())}});
       }},
      {"--skip-blank-pages", [](Options &o, const std::string &v) -> Result<bool> {
         auto on = one_of(v, {{"on", 1}, {"off", 0}}, "--skip-blank-pages");
         if (!on) return Failure{on.error()};
         return add_settings(o, {{"bStopBlankPaper", std::to_string(on.value())}});
       }},
      // the demo model's two thresholds; the answer is given when the driver asks at the job's end
      {"--blank-check", [](Options &o, const std::string &v) -> Result<bool> {
         size_t colon = v.find(':');
         // Without a colon, substr(0, npos) is the whole value. "75:cancel" reads 75 here and
         // "cancel" below; plain "75" leaves the answer as it stood, which is print unless an
         // earlier --blank-check changed it.
         auto ratio = one_of(v.substr(0, colon), {{"off", 0}, {"50", 50}, {"75", 75}}, "--blank-check");
         if (!ratio) return Failure{ratio.error()};
         if (colon != std::string::npos) {
           auto answer = one_of(v.substr(colon + 1), {{"print", 1}, {"cancel", 0}}, "--blank-check");
           if (!answer) return Failure{answer.error()};
           o.print_blank_pages = answer.value() != 0;
         }
         // Off clears just the flag and adds no ratio, so 0 is never written as a threshold.
         if (ratio.value() == 0) return add_settings(o, {{"bChkBlankRatio", "0"}});
         return add_settings(o, {{"bChkBlankRatio", "1"}, {"nChkBlankRatio", std::to_string(ratio.value())}});
       }},
      {"--poster", [](Options &o, const std::string &v) -> Result<bool> {
         // Posters use the same two keys as --nup, with kinds 7 to 9 after its 1 to 5. The later
         // of the two options therefore wins, and "--nup 4 --poster off" ends with bNup=0.
         auto tiles = one_of(v, {{"off", 0}, {"2", 7}, {"3", 8}, {"4", 9}}, "--poster");
         if (!tiles) return Failure{tiles.error()};
         return add_settings(o, {{"bNup", tiles.value() ? "1" : "0"}, {"nNup", std::to_string(tiles.value())}});
       }},
      {"--front-cover", [](Options &o, const std::string &v) { return cover_option(o, v, "--front-cover", "Front"); }},
      {"--back-cover", [](Options &o, const std::string &v) { return cover_option(o, v, "--back-cover", "Back"); }},
      {"--interleave", [](Options &o, const std::string &v) -> Result<bool> {
         auto [word, tray] = split_tray(v);
         auto mode = one_of(word, {{"off", 0}, {"blank", 1}, {"print", 2}}, "--interleave");
         if (!mode) return Failure{mode.error()};
         auto t = tray_value(tray, "--interleave");
         if (!t) return Failure{t.error()};
         // Unlike the covers and the separator, off writes mode 0 here, beside the cleared flag.
         return add_settings(o, {{"bOHP", mode.value() ? "1" : "0"},
                                 {"nOHPMode", std::to_string(mode.value())},
                                 {"nOHPTray", std::to_string(t.value())}});
       }},
      {"--separator", [](Options &o, const std::string &v) -> Result<bool> {
         auto [word, tray] = split_tray(v);
         auto mode = one_of(word, {{"off", 0}, {"start", 1}, {"each", 2}, {"end", 3}}, "--separator");
         if (!mode) return Failure{mode.error()};
         auto t = tray_value(tray, "--separator");
         if (!t) return Failure{t.error()};
         auto added = add_settings(o, {{"CoverPrinter.bSeparator", mode.value() ? "1" : "0"},
                                       {"CoverPrinter.nSeparatorMode", std::to_string(mode.value() ? mode.value() : 1)},
                                       {"CoverPrinter.nSeparatorTray", std::to_string(t.value())}});
         // The mode is the middle one of the three pairs just added, hence size minus 2: with 5
         // settings before, there are 8 now and the mode is at index 6. Reordering or adding pairs
         // above must change this number too. A repeated --separator moves the index to its own
         // entry.
         if (added) o.separator_mode_at = o.settings.size() - 2;
         return added;
       }},
      {"--create-form", [](Options &o, const std::string &v) -> Result<bool> {
         if (v.empty()) return Failure{"--create-form needs a file"};
         o.create_form = v;
         return add_settings(o, {{"bCreateForm", "1"}});
       }},
      {"--form", form_option},
      {"--form-laying", [](Options &o, const std::string &v) -> Result<bool> {
         // The page's drawing is the reference: 0 puts the form under it, 1 over it.
         auto laying = one_of(v, {{"behind", 0}, {"front", 1}}, "--form-laying");
         if (!laying) return Failure{laying.error()};
         return add_settings(o, {{"nFormLaying", std::to_string(laying.value())}});
       }},
      // checked here against the block's keys and field sizes, so a bad one stops before the printer is touched
      {"--tab-sheets", [](Options &o, const std::string &v) -> Result<bool> {
         auto on = one_of(v, {{"on", 1}, {"off", 0}}, "--tab-sheets");
         if (!on) return Failure{on.error()};
         o.tab_sheets = on.value() != 0;
         return true;
       }},
      {"--set", [](Options &o, const std::string &v) -> Result<bool> {
         // The first equals sign splits, so a value may contain more of them: "a=b=c" is key "a"
         // with value "b=c". An empty key is refused here; an empty value is left for
         // apply_setting to judge.
         size_t eq = v.find('=');
         if (eq == std::string::npos || eq == 0) return Failure{"--set needs KEY=VALUE, not " + v};
         Setting s{v.substr(0, eq), v.substr(eq + 1)};
         // The scratch block exists for the trial alone and is dropped afterwards. What is kept is
         // the pair, queued in command-line order with those of the other options.
         OEMDEV scratch = GetOEMDevTemplate();
         auto fits = apply_setting(scratch, s.key, s.value);
         if (!fits) return Failure{fits.error()};
         o.settings.push_back(std::move(s));
         return true;
       }},
  }};
  return rows;
}

const OptionRow *find_option(const std::string &name) {
  // The American spelling is turned into the table's name, so one row serves both, and messages
  // about a bad value say --colour.
  std::string n = name == "--color" ? "--colour" : name;
  for (const OptionRow &row : option_table())
    if (n == row.name) return &row;
  // Null is not yet an error: parse_arguments then decides between an unknown option and the input
  // file.
  return nullptr;
}

}  // namespace

// This text is kept by hand, apart from option_table, so a new option needs both a row there and a
// line here. The defaults it states are set in Options and parse_arguments and must be changed
// together with them.
std::string usage() {
  return "usage: qvprint [options] FILE.qvp -o OUTPUT | --port\n"
         "  -o OUTPUT             the file that receives the print job\n"
         "  --port                the job goes to the printer's own port instead\n"
         "  --printer NAME        the printer to print on (made on first use; default \"QV RXT410\")\n"
         "  --paper NAME          A3, A4 (default), A5, B4, B5, Letter, Legal, Executive\n"
         "  --copies N            1 to 999 (default 1)\n"
         "  --duplex none|long|short\n"
         "  --colour colour|mono\n"
         "  --title TEXT          the document name (default: the file's name)\n"
"  --nup 1|2|4|6|9|16     pages on each sheet\n"
         "  --collate on|off      the driver sends the copies as whole sets\n"
         "  --booklet on|off      pages folded into a booklet, two on each side\n"
         "  --skip-blank-pages on|off  pages without anything drawn are left out\n"
         "  --blank-check off|50|75[:print|cancel]  at the job's end the driver names the pages that print\n"
         "                        less than that percentage of the sheet and asks whether to print the job;\n"
         "                        the answer given is print (default) or cancel\n"
         "  --poster off|2|3|4    each page enlarged over 2x2, 3x3 or 4x4 sheets\n"
         "  --front-cover off|blank|1|2[:TRAY]  a cover sheet before the body: blank, or the first one or two\n"
         "                        pages printed on it; TRAY same (default), auto, 1-4 or bypass\n"
         "  --back-cover off|blank|1|2[:TRAY]   likewise after the body with the last pages\n"
         "  --interleave off|blank|print[:TRAY] a sheet after each transparency, blank or with the page\n"
         "  --separator off|start|each|end[:TRAY] a separator page before the job, before each set, or\n"
         "                        after each set (with its sheet count); a PostScript printer has start\n"
         "                        (before the job) and end (after it) only\n"
         "  --create-form FILE.vfo  the job's first page becomes the body of this overlay form file\n"
         "  --form FILE[,FILE2][:all|first|even|odd]  print with an overlay form (the second on the sides\n"
         "                        after the first), on every, the first, even or odd sides\n"
         "  --form-laying behind|front  the form under the page's drawing (default) or over it\n"
         "  --tab-sheets on|off   an index-tab sheet between the pages, its tab lower on each, drawn by the\n"
         "                        driver's tab-page escapes\n"
         "  --set KEY=VALUE       a setting of the driver's private block by its settings-document key\n"
         "                        (e.g. nColorMode=1, bTonerSave=1); repeatable. A watermark is picked\n"
         "                        from the printer's list: bWmk=1 wWmkListPos=N (0 the first)\n"
         "  --root DIR            the platform root (default: $QV_PLATFORM_ROOT, else <build>/qvprint-root)\n"
         "  --driver-folder DIR   the demo model's driver files (default: <build>/driver-folder)\n"
         "  --driver FILE.DLL     print through this graphics driver (its own UI driver) instead\n";
}

// Defaults go in first, the arguments then overwrite them from left to right, and the checks that
// need the whole command line come last. The first failure ends the parsing.
Result<Options> parse_arguments(int argc, const char *const *argv, const std::filesystem::path &program_dir,
                                const char *env_root) {
  Options o;
  o.driver_folder = program_dir / ".." / "driver-folder";
  // An environment variable that is set but empty counts as unset. A --root option read later
  // replaces either choice.
  o.root = env_root && *env_root ? std::filesystem::path(env_root) : program_dir / ".." / "qvprint-root";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Help returns at once, before the checks for an input and an output, so "qvprint --help"
    // succeeds alone. A bad option standing before it is still reported first.
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      return o;
    }
    if (arg == "--port") {
      o.to_port = true;
      continue;
    }
    if (const OptionRow *row = find_option(arg)) {
      // The next argument is taken as the value whatever it looks like, so a title may begin with
      // a dash.
      if (i + 1 >= argc) return Failure{arg + " needs a value"};
      auto done = row->set(o, argv[++i]);
      if (!done) return Failure{done.error()};
    } else if (!arg.empty() && arg[0] == '-') {
      return Failure{"unknown option " + arg};
    } else if (o.input.empty()) {
      o.input = arg;
    } else {
      return Failure{"more than one input file: " + arg};
    }
  }
  if (o.input.empty()) return Failure{"no input file"};
  if (o.output.empty() && !o.to_port) return Failure{"no output file (-o OUTPUT)"};
  // With the check above, this leaves exactly one destination: an output file or the printer's
  // port.
  if (!o.output.empty() && o.to_port) return Failure{"-o and --port both say where the job goes"};
  // This comes after the loop because the input file may follow the options. An empty --title also
  // ends up with the file's name.
  if (o.title.empty()) o.title = qv::to_utf16(o.input.filename().string());
  return o;
}

std::filesystem::path program_dir(const char *argv0) {
  std::error_code ec;
  // The link gives the program's real place even when it was started through PATH. With `ec`
  // passed, a failure does not throw, and argv0 taken against the current folder serves instead.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::absolute(argv0).parent_path() : self.parent_path();
}

// Hands the status back so that a caller can report and return in one statement.
int report_failure(const char *program, int status, const std::string &message) {
  std::cerr << program << ": " << message << "\n";
  return status;
}

// An explicit name wins over the one made from the driver, so "--driver foo.DLL" alone gives "foo
// Printer". ensure_printer and page_devmode both ask here, which keeps the installed printer and
// the DEVMODE on the same name.
std::u16string printer_name(const Options &o) {
  if (!o.printer.empty()) return o.printer;
  if (o.driver) return qv::to_utf16(o.driver->stem().string()) + u" Printer";
  return kDemoPrinter;
}

DEVMODEW page_devmode(const Options &o, const Page &page) {
  DEVMODEW dm{};
  // The device name field holds 32 characters. Cutting the name to 31 leaves the last one zero
  // from the initialisation above, so the string is always ended.
  std::u16string name = printer_name(o).substr(0, CCHDEVICENAME - 1);
  std::copy(name.begin(), name.end(), dm.dmDeviceName);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  // A driver heeds just the fields flagged here, so a field filled in below needs its flag in this
  // mask, as collation adds its own.
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DUPLEX | DM_COLOR;
  dm.dmOrientation = page.orientation == Orientation::landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  // A page that names its paper keeps it; o.paper serves the others, so one document may mix
  // sizes.
  dm.dmPaperSize = page.paper.value_or(o.paper);
  dm.dmCopies = o.copies;
  dm.dmDuplex = o.duplex;
  dm.dmColor = o.colour;
  // Without --collate on, the flag stays out, which leaves collation unstated rather than asking
  // for it to be off.
  if (o.collate) {
    dm.dmFields |= DM_COLLATE;
    dm.dmCollate = DMCOLLATE_TRUE;
  }
  return dm;
}

}  // namespace qvprint
