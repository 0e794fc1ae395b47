// The platform's PostScript driver host: the graphics module (pscript5.dll) that writes DSC PostScript and
// hosts rendering plug-ins, and what it reads among the driver's files (its printer description and its
// plug-in list).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "qv/pscript_devmode.h"
#include "win/printoem_ps.h"
#include "windows.h"

namespace qv::pscript {

// ---- Printer description: papers, imageable areas, trays, resolution, installable options ------------------
struct DescribedPaper {
  int code = 0;
  std::string name;
  int width = 0, length = 0;                  // tenths of a millimetre
  int left = 0, top = 0, right = 0, bottom = 0;  // unprintable margins, tenths of a millimetre
};
struct DescribedTray {
  int code = 0;
  std::string name;
};
struct DescribedOption {
  std::string name, value;
};
// Custom sizes the printer takes (DMPAPER_USER with the DEVMODE's width and length), their limits and margins,
// tenths of a millimetre.
struct CustomPaperLimits {
  int min_width = 0, max_width = 0, min_length = 0, max_length = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct PrinterDescription {
  std::string model;
  int resolution = 600;
  bool colour = true;
  int default_paper = 9;
  std::vector<DescribedPaper> papers;
  std::vector<DescribedTray> trays;
  std::vector<DescribedOption> options;
  std::optional<CustomPaperLimits> custom;
  const DescribedPaper *paper(int code) const;
  // The paper a public DEVMODE names: a custom size within the limits, a described paper, else the first.
  DescribedPaper paper_of(const DEVMODEW &dm) const;
  // Whether the DEVMODE's custom size is one the printer takes as it is.
  bool takes_custom(const DEVMODEW &dm) const;
};
// Parses the description text; an error names its line.
bool parse_description(const std::string &text, PrinterDescription &out, std::string &error);

// ---- The DEVMODE: public part, the host's part (qv/pscript_devmode.h), then each plug-in's block ---------------
constexpr DWORD kMaxPluginBlock = 64 * 1024;

// ---- Plug-ins ------------------------------------------------------------------------------------------------
struct Plugin {
  HMODULE module = nullptr;
  IPrintOemPS2 *ps2 = nullptr;  // the interface, or the older one in its first slots
  bool has_ps2 = false;
  std::vector<DRVFN> hooks;     // from its EnableDriver
  DWORD block_size = 0;         // its private DEVMODE block
  PDEVOEM pdev = nullptr;
};
// The graphics plug-ins the driver's plug-in list names (files beside the driver), loaded and published to.
std::vector<Plugin> load_plugins(const std::u16string &list_file, const std::u16string &folder, IUnknown *driver);
void release_plugins(std::vector<Plugin> &plugins);
// The UI plug-ins the list names ("OEMConfigFile1" ...), each an IPrintOemUI2 object the driver's UI service
// was published to; FreeLibrary and Release through release_ui_plugins.
struct UiPlugin {
  HMODULE module = nullptr;
  IPrintOemUI2 *ui = nullptr;
};
std::vector<UiPlugin> load_ui_plugins(const std::u16string &list_file, const std::u16string &folder);
void release_ui_plugins(std::vector<UiPlugin> &plugins);
// The driver's files of a printer: its folder, its description and its plug-in list.
struct DriverFiles {
  std::u16string folder, description, plugin_list;
};
bool driver_files(HANDLE printer, DriverFiles &out);
bool read_description(const std::u16string &file, PrinterDescription &out);

// The UI plug-ins of a printer's driver with its description, loaded for one call or one sheet.
class UiPlugins {
 public:
  explicit UiPlugins(HANDLE printer) {
    DriverFiles files;
    if (!printer || !driver_files(printer, files)) return;
    read_description(files.description, description_);
    if (!files.plugin_list.empty()) plugins_ = load_ui_plugins(files.plugin_list, files.folder);
  }
  ~UiPlugins() { release_ui_plugins(plugins_); }
  UiPlugins(const UiPlugins &) = delete;
  UiPlugins &operator=(const UiPlugins &) = delete;
  std::vector<UiPlugin> &all() { return plugins_; }
  const PrinterDescription &description() const { return description_; }

 private:
  std::vector<UiPlugin> plugins_;
  PrinterDescription description_;
};

// ps5ui's sheets (PFNPROPSHEETUI calls of compstui) and the driver UI service's item updates, which name a
// sheet by the poemuiobj it handed the plug-ins.
LONG document_sheets(PROPSHEETUI_INFO *info, LPARAM lParam);
LONG device_sheets(PROPSHEETUI_INFO *info, LPARAM lParam);
HRESULT update_ui_setting(void *poemuiobj, OPTITEM *item);
// The printer's DEVMODE as a job would get it: public part, host part and each plug-in's block (its defaults,
// merged with `in` when given); empty when the driver's files cannot be read.
std::vector<BYTE> printer_devmode(HANDLE printer, const std::u16string &name, const DEVMODEW *in);

// ---- The per-device record: dhpdev of every hook is its DEVOBJ ---------------------------------------------------
struct PsPdev {
  DEVOBJ devobj{};  // first: hooks get its address
  HANDLE printer = nullptr;
  HDEV hdev = nullptr;
  HSURF surface = nullptr;
  HPALETTE palette = nullptr;
  PrinterDescription description;
  std::vector<Plugin> plugins;
  std::vector<BYTE> devmode;  // the whole job DEVMODE: public, host part, plug-in blocks
  int paper_code = 0;
  SIZEL page{};                // pixels
  RECTL imageable{};           // pixels, within the page
  int resolution = 600;
  bool landscape = false;
  std::u16string title;
  SIZEL sheet{};     // points: the device's page size as last set in the job
  SIZEL job_sheet{}; // points: the size the job's setup set
  SIZEL extent{};    // points: every page's size so far, for the trailer's bounding box
  int pages = 0;
  bool in_doc = false;
  bool job_begun = false;  // the job's start is written at the document's first output, after StartDoc returned
  bool failed = false;
  std::string out;  // bytes not yet handed on
  // A booklet: each page's bytes are kept (with what the plug-ins inserted for it) until the document ends,
  // then laid out two to a side in booklet order.
  struct KeptPage {
    std::string bytes;
    SIZEL size{};  // points
  };
  bool booklet = false;
  WORD booklet_edge = kEdgeLeft;
  std::vector<KeptPage> kept;
  bool keeping = false;  // emit() adds to the last kept page
  PsPdev *self_check = this;
};
PsPdev *pdev_of(DHPDEV dhpdev);
PsPdev *pdev_of(SURFOBJ *pso);

// ---- Output ----------------------------------------------------------------------------------------------------
// Queues bytes of the job; they reach the port through the plug-in's WritePrinter (or straight) at flush.
void emit(PsPdev &p, std::string_view bytes);
bool flush(PsPdev &p);
// Runs Command at a DSC place on every plug-in; what they write with DrvWriteSpoolBuf lands where it stands.
void inject(PsPdev &p, DWORD index);
void begin_job(PsPdev &p);
void begin_page(PsPdev &p);
void end_page(PsPdev &p);
void end_job(PsPdev &p);
// The prolog: every short name the job and the plug-ins' inserts use.
extern const char *const kProlog;

// ---- Drawing -----------------------------------------------------------------------------------------------------
BOOL draw_path(PsPdev &p, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *stroke, LINEATTRS *plineattrs,
               BRUSHOBJ *fill, FLONG fill_mode);
BOOL draw_image(PsPdev &p, SURFOBJ *src, CLIPOBJ *pco, XLATEOBJ *pxlo, const RECTL &dest, const RECTL &src_rect);
BOOL fill_rect(PsPdev &p, CLIPOBJ *pco, const RECTL &r, ULONG colour);
BOOL draw_text(PsPdev &p, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
               BRUSHOBJ *fore, BRUSHOBJ *opaque);
std::string colour_op(ULONG device_colour);

}  // namespace qv::pscript
