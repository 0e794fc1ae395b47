// Random escape sequences between pages and drawing calls through the real render core, on a printer whose
// port is a file: codes in and around the table, sizes around each payload, blocks taken from the job's own
// copy and changed, stream names and tab flags mostly valid so captures, tab pages and the tab streams
// run. Every job that reaches the port must decode whole with balanced pages and graphics states.
#include <windows.h>
#include <winddi.h>
#include <winspool.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "oemdev_block.h"
#include "pclxl_decode.h"
#include "qv/ddi.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "read_file.h"

namespace {

namespace fs = std::filesystem;

constexpr const char16_t *kPrinter = u"RXT410 Fuzz";
constexpr const char16_t *kPortFile = u"C:\\out\\fuzz.prn";

// Ends the process, so a setup step that fails stops the run before an input meets a half-built
// core.
[[noreturn]] void Fail(const char *what) {
  std::fprintf(stderr, "escape fuzz: %s (error %u)\n", what, static_cast<unsigned>(GetLastError()));
  std::abort();
}

// Lives as long as the process and is shared by the jobs: one open printer handle, the host path
// of the port file, and the function table the render core filled.
struct Core {
  HANDLE printer = nullptr;
  std::string port_file;
  std::vector<DRVFN> table;
  template <typename F>
  F entry(ULONG index) const {
    // Finds the entry by its iFunc, so the order of the table does not matter. F is not checked
    // against the entry: the caller must give the right signature for the index.
    for (const DRVFN &f : table)
      if (f.iFunc == index) return reinterpret_cast<F>(reinterpret_cast<void *>(f.pfn));
    Fail("an entry is missing");
  }
};

// The driver files on drive C:, the driver, a file port and the printer; the render core loaded from where
// the spooler put it.
Core SetUpOnce() {
  // The directory named here is deleted with all it holds and made again, so nothing a former run
  // left there is found by this one.
  if (const char *root = std::getenv("QV_PLATFORM_ROOT")) {
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root);
  }
  qv::platform::reset();
  fs::path media = fs::path(*qv::host_path(u"C:\\")) / "media";
  fs::create_directories(media);
  const char *files[] = {"QVPDRJ1X.DLL", "QVPDRJ1F.DLL", "QVPDRJ1U.DLL", "QVPDRJ1D.VMD",
                         "QVPDRJ1M.VMD", "QVPDRJ1_.VMD", "QVPDRJ1C.VMD"};
  std::u16string deps;
  for (const char *f : files) {
    fs::copy_file(fs::path(QV_DRIVER_DIR) / f, media / f, fs::copy_options::overwrite_existing);
    deps += u"C:\\media\\" + std::u16string(f, f + std::strlen(f)) + u'\0';
  }
  // pDependentFiles is a run of NUL-terminated paths, and this second NUL closes the list.
  deps += u'\0';
  std::u16string name = u"RXT410 Fuzz", drv = u"C:\\media\\QVPDRJ1X.DLL", data = u"C:\\media\\QVPDRJ1D.VMD",
                 cfg = u"C:\\media\\QVPDRJ1U.DLL";
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  di.pName = name.data();
  di.pDriverPath = drv.data();
  di.pDataFile = data.data();
  di.pConfigFile = cfg.data();
  di.pDependentFiles = deps.data();
  if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES)) Fail("driver");

  HANDLE xcv = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  std::u16string monitor = u",XcvMonitor Local Port", port = kPortFile;
  if (!OpenPrinterW(monitor.data(), &xcv, &admin)) Fail("port monitor");
  DWORD needed = 0, status = 0;
  // The size is in bytes and takes in the terminator: 15 characters of path give (15 + 1) * 2 =
  // 32.
  XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(port.data()), static_cast<DWORD>((port.size() + 1) * 2), nullptr,
           0, &needed, &status);
  ClosePrinter(xcv);
  Core core;
  core.port_file = *qv::host_path(kPortFile);
  fs::create_directories(fs::path(core.port_file).parent_path());

  PRINTER_INFO_2W pi{};
  std::u16string printer = kPrinter, proc = u"winprint";
  pi.pPrinterName = printer.data();
  pi.pPortName = port.data();
  pi.pDriverName = name.data();
  pi.pPrintProcessor = proc.data();
  pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  if (h == nullptr) Fail("printer");
  ClosePrinter(h);
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(printer.data(), &core.printer, &use)) Fail("open printer");

  // The call without a buffer only yields the size needed; the second one fills the buffer.
  GetPrinterDriverW(core.printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (!GetPrinterDriverW(core.printer, nullptr, 2, info.data(), needed, &needed)) Fail("driver info");
  HMODULE module = LoadLibraryW(reinterpret_cast<DRIVER_INFO_2W *>(info.data())->pDriverPath);
  using Query = ULONG(WINAPI *)(DRVFN *, ULONG);
  auto query = module ? reinterpret_cast<Query>(reinterpret_cast<void *>(GetProcAddress(module, "QueryFunctionTblPtr")))
                      : nullptr;
  if (query == nullptr) Fail("render core");
  // With a null table the query returns the number of entries, which sizes the table for the call
  // that fills it.
  core.table.resize(query(nullptr, 0));
  query(core.table.data(), static_cast<ULONG>(core.table.size()));
  return core;
}

const Core &TheCore() {
  // The function static runs the setup at the first input only; later inputs reuse the same
  // printer and port.
  static Core core = SetUpOnce();
  return core;
}

// Hands out the fuzz bytes in turn. A spent input keeps giving 0, so a short one still drives
// every choice to an end.
struct Input {
  const uint8_t *p;
  size_t n;
  uint8_t u8() { return n ? (--n, *p++) : 0; }
  uint32_t u32() { return uint32_t{u8()} | uint32_t{u8()} << 8 | uint32_t{u8()} << 16 | uint32_t{u8()} << 24; }
};

// The codes the table lists and their neighbours, with each one's payload size.
struct Code {
  ULONG code, in, out;
};
// A byte modulo the 43 rows picks the row: 50 gives row 7, code 0x20001. Adding or moving rows
// therefore changes what a saved input does.
constexpr Code kCodes[] = {
    {8, 4, 0},          {17, 4, 4},         {10000, 8192, 4},  {10004, 4, 64},    {0x10001, 0, 30648},
    {0x10004, 0, 1},    {0x10005, 0, 30648}, {0x20001, 4, 0},  {0x20002, 4, 0},   {0x20004, 4, 0},
    {0x20009, 4, 0},    {0x2000a, 82, 0},   {0x2000d, 5, 0},   {0x2000f, 602, 0}, {0x20010, 0, 4},
    {0x20011, 4, 0},    {0x20012, 4, 0},    {0x20013, 4, 0},  {0x20014, 4, 0},    {0x30002, 0, 0},   {0x30003, 0, 0},   {0x30004, 8, 0},
    {0x30005, 8, 0},    {0x30006, 0, 0},    {0x30007, 27, 0},  {0x3000b, 0, 0},   {0x3000c, 0, 0},
    {0x3000d, 0, 0},    {0x3000e, 0, 0},    {0x30011, 9, 0},   {0x30012, 0, 0},   {0x30013, 0, 0},
    {0x30014, 0, 0},    {0x30015, 7400, 0}, {0x40001, 8, 0},   {0x40002, 0, 0},   {0x40003, 0, 4},
    {0x40004, 7400, 0}, {0x40005, 4472, 0}, {0x40020, 972, 0}, {0x40030, 0, 0},   {0x60001, 2, 544},
    {0x60002, 0, 0},
};

// One device from enabling to disabling. enable() must succeed before the other steps, since they
// pass so_ to the core; start_doc() comes before the pages and end_doc() after them.
class Job {
 public:
  explicit Job(const Core &core) : core_(core) {}

  bool enable() {
    std::u16string name = kPrinter, port = kPortFile;
    // DrvEnablePDEV wants a device handle before there is a PDEV, so a temporary one without a
    // PDEV serves for the call and is replaced below.
    hdev_ = qv::ddi::register_device(nullptr);
    pdev_ = core_.entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV)(nullptr, port.data(), 0, nullptr, sizeof gdi_,
                                                                 reinterpret_cast<ULONG *>(&gdi_), sizeof dev_, &dev_,
                                                                 hdev_, name.data(), core_.printer);
    qv::ddi::unregister_device(hdev_);
    // Cleared so that the destructor does not unregister the same handle again when enabling
    // failed.
    hdev_ = nullptr;
    if (pdev_ == nullptr) return false;
    hdev_ = qv::ddi::register_device(pdev_);
    core_.entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(pdev_, hdev_);
    surface_ = core_.entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(pdev_);
    if (surface_ != nullptr) so_ = EngLockSurface(surface_);
    return so_ != nullptr;
  }
  // Each step is guarded by its own handle, so a job that enable() left half built is taken down
  // as far as it got. The surface goes before the PDEV it belongs to.
  ~Job() {
    if (so_) EngUnlockSurface(so_);
    if (surface_) core_.entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(pdev_);
    if (pdev_) core_.entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(pdev_);
    if (hdev_) qv::ddi::unregister_device(hdev_);
  }

  void escape(Input &in) {
    const Code &c = kCodes[in.u8() % std::size(kCodes)];
    ULONG code = c.code;
    // The remainder keeps the sign, so the shift runs from -2 to 2: byte 0xFF is -1 and gives the
    // code below, byte 3 leaves the code as it is.
    if (in.u8() % 8 == 0) code += static_cast<int8_t>(in.u8()) % 3;  // a neighbour
    int8_t delta = static_cast<int8_t>(in.u8()) % 3;  // one short, exact, one longer
    // Delta can be -2, so a row's input size must be 0 or at least 2 to keep this from wrapping;
    // the 2 bytes of 0x60001 can go down to 0. Codes without input get 0 to 3 stray bytes.
    ULONG in_size = c.in ? c.in + delta : in.u8() % 4;
    ULONG out_size = c.out ? c.out + static_cast<int8_t>(in.u8()) % 3 : 0;
    // The spare byte keeps data() from being null at size 0, so a null input comes from the
    // missing flag alone.
    std::vector<BYTE> payload(in_size + 1);
    std::vector<BYTE> out(out_size + 1);
    // Takes the shifted code, so 0x40003 moved up by one is filled as 0x40004.
    fill(code, in, payload);
    // The length is still passed with the null pointer. A spent input reads 0 here, which counts
    // as missing.
    bool missing = in.u8() % 16 == 0;
    core_.entry<PFN_DrvEscape>(INDEX_DrvEscape)(so_, code, in_size, missing ? nullptr : payload.data(), out_size,
                                                 out_size ? out.data() : nullptr);
  }

  // Drawing: a filled rectangle path in the page.
  void draw(Input &in) {
    if (!in_page_) return;
    // The added 1 keeps the rectangle from being empty. The largest reach is 4080 + 2041 = 6121 in
    // each direction.
    LONG x = in.u8() * 16, y = in.u8() * 16, w = 1 + in.u8() * 8, h = 1 + in.u8() * 8;
    qv::ddi::ClipObject clip({RECTL{x, y, x + w, y + h}});
    ULONG color = in.u8() % 2 ? 0x000000 : 0x4080FF;
    qv::ddi::BrushObject brush = qv::ddi::BrushObject::solid(color, color);
    using Paint = BOOL(WINAPI *)(SURFOBJ *, CLIPOBJ *, BRUSHOBJ *, POINTL *, MIX);
    core_.entry<Paint>(INDEX_DrvPaint)(so_, &clip, &brush, nullptr, 0x0D0D);
  }

  // The spooler job is started first because DrvStartDoc takes its id.
  void start_doc() {
    std::u16string doc = u"Fuzz", type = u"RAW";
    DOC_INFO_1W di{doc.data(), nullptr, type.data()};
    DWORD job = StartDocPrinterW(core_.printer, 1, reinterpret_cast<LPBYTE>(&di));
    core_.entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(so_, doc.data(), job);
  }
  // Together with the check in send_page() this keeps starts and sends in turn, whatever order the
  // input asks for.
  void start_page() {
    if (in_page_) return;
    core_.entry<PFN_DrvStartPage>(INDEX_DrvStartPage)(so_);
    in_page_ = true;
  }
  void send_page() {
    if (!in_page_) return;
    core_.entry<PFN_DrvSendPage>(INDEX_DrvSendPage)(so_);
    in_page_ = false;
  }
  // An open page is sent first, or CheckStream() would find it unclosed. The spooler job ends
  // last, after the driver has written the end of its stream.
  void end_doc() {
    send_page();
    core_.entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(so_, 0);
    EndDocPrinter(core_.printer);
  }

 private:
  // Payloads: random bytes, or the job's own block or option block with a few bytes changed (and the
  // checksum made again), so the range checks are reached.
  void fill(ULONG code, Input &in, std::vector<BYTE> &payload) {
    // Uses one input byte for each payload byte, the spare one included: an exact 0x40004 takes
    // 7401 before the choices below are read.
    for (BYTE &b : payload) b = in.u8();
    bool from_copy = (code == 0x40004 || code == 0x30015 || code == 0x40020) && in.u8() % 4 != 0;
    if (from_copy) {
      std::vector<BYTE> copy(30648);
      core_.entry<PFN_DrvEscape>(INDEX_DrvEscape)(so_, 0x10001, 0, nullptr, 30648, copy.data());
      // The places match BlockOf() and OptionsOf() in the fixture: the block covers bytes 232 to
      // 7631 of the copy, the options 7780 to 8751.
      size_t at = code == 0x40020 ? 7780 : 232, size = code == 0x40020 ? 972 : 7400;
      std::memcpy(payload.data(), copy.data() + at, std::min(size, payload.size()));
      int edits = in.u8() % 4;
      // Two bytes make the offset, since one could reach only the first 256 bytes of the block.
      for (int i = 0; i < edits && size; ++i) payload[(in.u8() << 8 | in.u8()) % std::min(size, payload.size())] = in.u8();
      // The checksum needs the whole 7400-byte block in memory. An input one byte short still has
      // it, thanks to the spare byte, though the core is told 7399.
      if (code != 0x40020 && payload.size() >= 7400) UpdateOEMDevChecksum(reinterpret_cast<OEMDEV *>(payload.data()));
    }
    // Stream names: the tab streams, another name, or random bytes; flags mostly 0 or 1.
    if (code == 0x30005 && in.u8() % 4 != 0) {
      static const char *const names[] = {"TABPROC", "TABPROCPOST", "S1"};
      const char *name = names[in.u8() % 3];
      // A short payload cuts the name. At the exact 8 bytes, TABPROC fits with its terminator.
      size_t n = std::min(payload.size(), std::strlen(name) + 1);
      std::memcpy(payload.data(), name, n);
    }
    // Four random bytes would hardly ever make 0 or 1, so the flag is set outright in three of
    // four choices.
    if (code >= 0x20011 && code <= 0x20014 && payload.size() >= 4 && in.u8() % 4 != 0) {
      DWORD flag = in.u8() % 2;
      std::memcpy(payload.data(), &flag, 4);
    }
    // The count takes bytes 34 to 37, hence the 38 bytes required; it is kept to 0 to 3.
    if (code == 0x2000a && payload.size() >= 38) {
      DWORD count = in.u8() % 4;
      std::memcpy(payload.data() + 34, &count, 4);
    }
  }

  const Core &core_;
  DHPDEV pdev_ = nullptr;
  HDEV hdev_ = nullptr;
  HSURF surface_ = nullptr;
  SURFOBJ *so_ = nullptr;
  GDIINFO gdi_{};
  DEVINFO dev_{};
  // The harness's own record of the page state, changed by start_page() and send_page() alone.
  bool in_page_ = false;
};

std::string Delivered(const Core &core) {
  return qvtest::read_file(core.port_file);
}

// Aborting is what makes the fuzzer keep the input as a failure.
void CheckStream(const std::string &bytes) {
  if (bytes.empty()) return;  // a suppressed job
  auto decoded = qv::pclxl::decode_job(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  if (!decoded) {
    std::fprintf(stderr, "job refused at %zu: %s\n%s\n", decoded.error.offset, decoded.error.message.c_str(),
                 bytes.substr(0, 400).c_str());
    std::abort();
  }
  int pages = 0, states = 0;
  for (const auto &op : decoded.job->operations) {
    if (op.op == 0x43) ++pages;
    if (op.op == 0x44) --pages;
    if (op.op == 0x61) ++states;
    if (op.op == 0x60) --states;
    // Checked after each operator, because totals alone would pass an end before its begin: 0x44
    // then 0x43 sums to 0 but is at -1 after the first. Pages may not nest; graphics states may.
    if (pages < 0 || pages > 1 || states < 0) {
      std::fprintf(stderr, "unbalanced pages or graphics states\n");
      std::abort();
    }
  }
  if (pages != 0 || states != 0) {
    std::fprintf(stderr, "a page or a graphics state is left open\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const Core &core = TheCore();
  Input in{data, size};
  {
    // The inner scope disables the device before the port file is read.
    Job job(core);
    if (!job.enable()) Fail("enable");
    // Up to five escapes run before the document starts, to reach the core with no job open.
    int before = in.u8() % 6;
    for (int i = 0; i < before; ++i) job.escape(in);
    job.start_doc();
    int steps = in.u8() % 24;
    for (int i = 0; i < steps && in.n > 0; ++i) {
      // Values 3 and 4 both fall to the default, so two steps in five are escapes.
      switch (in.u8() % 5) {
        case 0: job.start_page(); break;
        case 1: job.send_page(); break;
        case 2: job.draw(in); break;
        default: job.escape(in); break;
      }
    }
    job.end_doc();
  }
  CheckStream(Delivered(core));
  return 0;
}
