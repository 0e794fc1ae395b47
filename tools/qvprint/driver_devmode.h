// The driver's own DEVMODE for a job: the model's default private block built over the printer's model file,
// the public options, and the --set settings of the private block, sealed so the render core's merge takes the
// block whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devmode.h"
#include "print_options.h"
#include "result.h"

namespace qvprint {

// Checks one KEY=VALUE against the block's settings-document keys and stores it in `block`: an integer must be
// decimal and fit its field's type, a text must fit its field with its NUL. Nothing is stored on a failure.
Result<bool> apply_setting(OEMDEV &block, const std::string &key, const std::string &value);

// The DM_ bits of the public fields the render core's merge would lay over a block key; a key set with --set
// keeps its value by leaving that bit out.
DWORD public_fields_set_by(const std::vector<Setting> &settings);

struct DriverDevModeJob {
  std::unique_ptr<DriverDevMode> devmode;  // null: the printer has no model file; only public fields go
  // A PostScript printer's DEVMODE as its driver gives it (public part, the driver's part, the plug-in's
  // private block at `ps_block_at`), with the --set settings in the block; empty for other printers.
  std::vector<BYTE> ps_devmode;
  size_t ps_block_at = 0;
  DWORD dropped_fields = 0;
  std::vector<SHORT> papers;  // the papers the model prints on (its output-paper list)
};

// Reads the printer's model file (its driver's data file), or a PostScript printer's own DEVMODE with the
// plug-in's block. Without either, --set is refused.
Result<DriverDevModeJob> build_driver_devmode(const Options &o);

// The DEVMODE for one page: the job's private block with the page's public fields, resealed.
struct PageDevMode {
  DriverDevMode full{};
  bool driver = false;
  std::vector<BYTE> ps;  // a PostScript printer's whole DEVMODE
  DEVMODEW *get() { return ps.empty() ? &full.dm : reinterpret_cast<DEVMODEW *>(ps.data()); }
};
PageDevMode make_page_devmode(const Options &o, const Page &page, const DriverDevModeJob &job);

}  // namespace qvprint
