// pscript5.dll as the layer plays it: the graphics driver entries the engine calls. Each drawing and document
// entry goes to a plug-in's hook when one hooks its index, and the hook calls the host's own function, which
// the host handed it in EnablePDEV; otherwise the host's function runs straight.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "pscript/ps_host.h"
#include "qv/modules.h"
#include "qv/paths.h"
#include "qv/text.h"

namespace qv::pscript {

// A record carries its own address in self_check, and a handle counts only when the two agree.
// Null and foreign handles give null, which the callers turn into a failure result.
PsPdev *pdev_of(DHPDEV dhpdev) {
  auto *p = reinterpret_cast<PsPdev *>(dhpdev);
  return p && p->self_check == p ? p : nullptr;
}
PsPdev *pdev_of(SURFOBJ *pso) { return pso ? pdev_of(pso->dhpdev) : nullptr; }

namespace {

template <class F>
PFN fn(F f) {
  // The step through void (*)() is the usual way to change function pointer types without a
  // compiler warning. The table index then decides which signature the pointer is called with.
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}

// ---- The driver's service interface handed to plug-ins ---------------------------------------------------
struct DriverService final : IPrintOemDriverPS {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // Only these two interfaces are answered; for others the output is set to null before the
    // error goes back.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverPS)) {
      *ppv = static_cast<IPrintOemDriverPS *>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // One object for the process: counts are kept but it never goes away.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD pcbNeeded, PDWORD) override {
    if (pcbNeeded) *pcbNeeded = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID buf, DWORD cb, DWORD *result) override {
    // Plug-ins hold the address of the record's devobj, and it is read here as the address of the
    // record itself. That works only while devobj is the first thing in PsPdev; self_check refuses
    // the call otherwise.
    PsPdev *p = pdevobj ? pdev_of(reinterpret_cast<DHPDEV>(pdevobj)) : nullptr;
    // Zeroed before the checks, so a refused call reports no bytes written. An empty write may
    // come with a null buffer.
    if (result) *result = 0;
    if (!p || (!buf && cb)) return E_INVALIDARG;
    emit(*p, std::string_view(static_cast<const char *>(buf), cb));
    if (result) *result = cb;
    return S_OK;
  }
};
// One object serves every device: it holds no state, and each call finds its device from the
// PDEVOBJ it is given.
DriverService g_service;

template <class F>
F hook_of(PsPdev *p, ULONG index) {
  if (!p) return nullptr;
  // Plug-ins are searched in list order and the first hook of the index wins, so a later plug-in
  // hooking the same entry is not called from here. A table entry with a null function is passed
  // over.
  for (auto &pl : p->plugins)
    for (const DRVFN &fn : pl.hooks)
      if (fn.iFunc == index && fn.pfn) return reinterpret_cast<F>(reinterpret_cast<void (*)()>(fn.pfn));
  return nullptr;
}

// ---- The driver's files -----------------------------------------------------------------------------------
std::u16string folder_of(const std::u16string &path) {
  size_t s = path.find_last_of(u"\\/");
  return s == std::u16string::npos ? std::u16string() : path.substr(0, s);
}

// Only the letters of the tested string are raised to capitals, so the suffix must be given in
// capitals: "oem.ini" ends with ".INI", but nothing ends with ".ini".
bool ends_with(const std::u16string &s, std::u16string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char16_t a = s[s.size() - suffix.size() + i], b = suffix[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

// The data file is the printer description; the plug-in list is the dependent file ending in ".INI".
bool driver_files(HANDLE printer, DriverFiles &out) {
  DWORD needed = 0;
  // The first call has no buffer and only asks for the size; the second fills a buffer of that
  // size.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (!needed) return false;
  std::vector<BYTE> buf(needed);
  if (!GetPrinterDriverW(printer, nullptr, 3, buf.data(), needed, &needed)) return false;
  auto *di = reinterpret_cast<DRIVER_INFO_3W *>(buf.data());
  if (!di->pDataFile || !di->pDriverPath) return false;
  // The strings of the DRIVER_INFO_3W live inside buf, so they are copied out before it goes.
  out.description = di->pDataFile;
  out.folder = folder_of(di->pDriverPath);
  // The dependent files stand one after another, each with its own terminator, and an empty string
  // closes the list. When several end in ".INI", the last one is kept.
  for (const char16_t *f = di->pDependentFiles; f && *f; f += std::char_traits<char16_t>::length(f) + 1)
    if (ends_with(f, u".INI")) out.plugin_list = f;
  return true;
}

bool read_description(const std::u16string &file, PrinterDescription &out) {
  auto host = qv::host_path(file);
  if (!host) return false;
  std::ifstream in(*host, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  // A file that did not open has its fail bit set and gives false here. The parser's message stays
  // in this function; callers learn only that the description could not be used.
  return in.good() || in.eof() ? parse_description(text, out, error) : false;
}

namespace {

// ---- The job DEVMODE ----------------------------------------------------------------------------------------
// Public part from the application's DEVMODE (never read past dmSize + dmDriverExtra), the host's part, and a
// block for each plug-in: its defaults, merged with the application's block when that is there whole.
void build_devmode(PsPdev &p, const DEVMODEW *in) {
  // The public part starts as a full set of the printer's defaults. The application's fields
  // replace them one at a time, only when they are present and usable, so a missing or odd DEVMODE
  // still gives a complete one.
  DEVMODEW pub{};
  pub.dmSpecVersion = 0x401;
  pub.dmSize = sizeof(DEVMODEW);
  pub.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLOR;
  pub.dmOrientation = DMORIENT_PORTRAIT;
  pub.dmPaperSize = static_cast<short>(p.description.default_paper);
  pub.dmCopies = 1;
  pub.dmPrintQuality = static_cast<short>(p.description.resolution);
  pub.dmYResolution = static_cast<short>(p.description.resolution);
  pub.dmColor = p.description.colour ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  const BYTE *in_extra = nullptr;
  size_t in_extra_size = 0;
  // A DEVMODE too short to reach the end of dmFields cannot say which fields it holds, so it is
  // treated as absent.
  if (in && in->dmSize >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) {
    const size_t n = std::min<size_t>(in->dmSize, sizeof(DEVMODEW));
    DEVMODEW given{};
    // Only the bytes the application declares are copied; the rest of the local copy stays zero.
    std::memcpy(&given, in, n);
    std::memcpy(pub.dmDeviceName, given.dmDeviceName, sizeof pub.dmDeviceName);
    // A field counts when its flag is set and the bytes given reach its end. Callers name that end
    // by the offset of the next field: dmOrientation ends where dmPaperSize starts.
    auto has = [&](DWORD f, size_t end) { return (given.dmFields & f) && n >= end; };
    if (has(DM_ORIENTATION, offsetof(DEVMODEW, dmPaperSize)) &&
        (given.dmOrientation == DMORIENT_PORTRAIT || given.dmOrientation == DMORIENT_LANDSCAPE))
      pub.dmOrientation = given.dmOrientation;
    if (has(DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperLength)) && p.description.paper(given.dmPaperSize))
      pub.dmPaperSize = given.dmPaperSize;
    // A custom size within the printer's limits, with its width and length.
    if (has(DM_PAPERSIZE, offsetof(DEVMODEW, dmScale)) && p.description.takes_custom(given)) {
      // The size flags must go in with the values: paper_of later runs takes_custom on this public
      // part and would otherwise fall back to a listed paper.
      pub.dmPaperSize = DMPAPER_USER;
      pub.dmPaperWidth = given.dmPaperWidth;
      pub.dmPaperLength = given.dmPaperLength;
      pub.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    }
    if (has(DM_COPIES, offsetof(DEVMODEW, dmDefaultSource)) && given.dmCopies > 0) pub.dmCopies = given.dmCopies;
    if (has(DM_DUPLEX, offsetof(DEVMODEW, dmYResolution))) pub.dmDuplex = given.dmDuplex, pub.dmFields |= DM_DUPLEX;
    if (has(DM_COLOR, offsetof(DEVMODEW, dmDuplex)) && p.description.colour) pub.dmColor = given.dmColor;
    // The driver extra begins dmSize bytes into the block. It is looked at only when the public
    // part has exactly this structure's size.
    if (in->dmSize == sizeof(DEVMODEW)) {
      in_extra = reinterpret_cast<const BYTE *>(in) + in->dmSize;
      in_extra_size = in->dmDriverExtra;
    }
  }
  HostDevMode host{};
  host.signature = kHostSignature;
  host.version = 1;
  host.plugins = static_cast<DWORD>(p.plugins.size());
  host.size = sizeof(HostDevMode);
  // The application's plug-in blocks start after its host part, when that part is the host's.
  size_t in_offset = 0;
  if (in_extra && in_extra_size >= sizeof(HostDevMode)) {
    HostDevMode given;
    // Copied rather than read in place, since the application's bytes may lie at an address not
    // aligned for the structure.
    std::memcpy(&given, in_extra, sizeof given);
    if (given.signature == kHostSignature && given.size >= sizeof(HostDevMode) && given.size <= in_extra_size) {
      // The blocks start at the size the host part declares, which may be larger than today's
      // structure. Zero stands for no usable blocks, and a real offset is never zero because it is
      // at least sizeof(HostDevMode).
      in_offset = given.size;
      // The driver's own layout, as the application or the driver's sheet left it.
      if (given.layout == kLayoutBooklet && given.booklet_edge <= kEdgeBottom) {
        host.layout = kLayoutBooklet;
        host.booklet_edge = given.booklet_edge;
      }
    }
  }
  std::vector<BYTE> blocks;
  for (auto &pl : p.plugins) {
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = p.printer;
    param.hModule = pl.module;
    // Three rounds for each plug-in: ask its size, let it write its defaults, then let it merge
    // what the application gave.
    pl.ps2->DevMode(OEMDM_SIZE, &param);
    // A size too small for the block header or above the limit becomes 0. The plug-in then stays
    // loaded without a block, and block_of gives null for it.
    pl.block_size = param.cbBufSize >= sizeof(OEM_DMEXTRAHEADER) && param.cbBufSize <= kMaxPluginBlock
                        ? param.cbBufSize : 0;
    if (!pl.block_size) continue;
    std::vector<BYTE> block(pl.block_size), given;
    // The plug-ins write to the same public part in turn, so each sees the changes of those before
    // it.
    param.pPublicDMOut = &pub;
    param.pOEMDMOut = block.data();
    param.cbBufSize = pl.block_size;
    pl.ps2->DevMode(OEMDM_DEFAULT, &param);
    if (in_offset && in_offset + sizeof(OEM_DMEXTRAHEADER) <= in_extra_size) {
      OEM_DMEXTRAHEADER hdr;
      std::memcpy(&hdr, in_extra + in_offset, sizeof hdr);
      // A block is taken only when its size is the one the plug-in asks for now. With wanted sizes
      // 64 and 32, a first block of 64 moves the offset on by 64 to the second; a first block of
      // 48 sets it to 0, and both plug-ins keep their defaults.
      if (hdr.dwSize == pl.block_size && in_offset + hdr.dwSize <= in_extra_size) {
        given.assign(in_extra + in_offset, in_extra + in_offset + hdr.dwSize);
        in_offset += hdr.dwSize;
      } else {
        in_offset = 0;  // the blocks no longer line up: the rest keep their defaults
      }
    }
    // The application's DEVMODE as it came (its own driver extra behind it), merged into the defaults: a
    // plug-in takes its block when it is there and whole, and the public choices either way.
    if (in && in->dmSize == sizeof(DEVMODEW)) {
      param.pPublicDMIn = const_cast<DEVMODEW *>(in);
      param.pOEMDMIn = given.empty() ? nullptr : given.data();
      pl.ps2->DevMode(OEMDM_MERGE, &param);
    }
    blocks.insert(blocks.end(), block.begin(), block.end());
  }
  // dmDriverExtra is a 16-bit field, so the extra stops at 65535 bytes. Blocks past that are cut
  // off, and block_of gives null for one that does not fit whole.
  pub.dmDriverExtra = static_cast<WORD>(std::min<size_t>(sizeof(HostDevMode) + blocks.size(), 0xFFFF));
  // The layout is the public part, the host part, then the blocks in plug-in order without gaps.
  // block_of counts on this order.
  p.devmode.assign(sizeof(DEVMODEW) + pub.dmDriverExtra, 0);
  std::memcpy(p.devmode.data(), &pub, sizeof pub);
  std::memcpy(p.devmode.data() + sizeof pub, &host, sizeof host);
  if (!blocks.empty()) {  // no plug-in block: nothing to copy (and no buffer to copy from)
    std::memcpy(p.devmode.data() + sizeof pub + sizeof host, blocks.data(),
                std::min<size_t>(blocks.size(), pub.dmDriverExtra - sizeof host));
  }
}

// The pointer goes into the devmode vector, and devobj.pPublicDM keeps it, so the vector must not
// be resized while the device lives.
DEVMODEW *public_dm(PsPdev &p) { return reinterpret_cast<DEVMODEW *>(p.devmode.data()); }

BYTE *block_of(PsPdev &p, size_t index) {
  size_t off = sizeof(DEVMODEW) + sizeof(HostDevMode);
  // The sizes of the plug-ins before this one give its start, so neither the plug-in order nor
  // block_size may change after build_devmode.
  for (size_t i = 0; i < index; ++i) off += p.plugins[i].block_size;
  return p.plugins[index].block_size && off + p.plugins[index].block_size <= p.devmode.size() ? p.devmode.data() + off
                                                                                              : nullptr;
}

void fill_gdiinfo(PsPdev &p, GDIINFO &gdi, DEVINFO &dev) {
  // Reads the merged DEVMODE, so build_devmode must have run. The paper is a copy because a custom
  // size has no entry in the list.
  const DescribedPaper chosen = p.description.paper_of(*public_dm(p)), *paper = &chosen;
  p.paper_code = paper->code;
  p.resolution = p.description.resolution;
  p.landscape = public_dm(p)->dmOrientation == DMORIENT_LANDSCAPE;
  // An inch is 254 tenths of a millimetre, and adding 127 rounds to the nearest pixel: 2100 tenths
  // at 600 dpi is 1260127 / 254, or 4961 pixels.
  auto px = [&](int tenths) { return static_cast<LONG>((static_cast<long long>(tenths) * p.resolution + 127) / 254); };
  p.page = SIZEL{px(paper->width), px(paper->length)};
  p.imageable = RECTL{px(paper->left), px(paper->top), p.page.cx - px(paper->right), p.page.cy - px(paper->bottom)};
  if (p.landscape) {
    // The sheet turns a quarter to the left: the engine draws on the turned page.
    RECTL r = p.imageable;
    // A point (x, y) goes to (y, width - x), using the width from before the swap below. On a page
    // 4961 wide, the area 100, 50, 4861, 6916 becomes 50, 100, 6916, 4861.
    p.imageable = RECTL{r.top, p.page.cx - r.right, r.bottom, p.page.cx - r.left};
    std::swap(p.page.cx, p.page.cy);
  }
  gdi = GDIINFO{};
  gdi.ulVersion = GDI_DRIVER_VERSION;
  gdi.ulTechnology = DT_RASPRINTER;
  gdi.ulHorzRes = static_cast<ULONG>(p.imageable.right - p.imageable.left);
  gdi.ulVertRes = static_cast<ULONG>(p.imageable.bottom - p.imageable.top);
  // A negative size tells the engine the unit is a micrometre instead of a millimetre, which keeps
  // the precision. At 600 dpi, 4761 pixels give -201549, about 201.5 mm.
  gdi.ulHorzSize = static_cast<ULONG>(-static_cast<LONG>(gdi.ulHorzRes * 25400 / p.resolution));
  gdi.ulVertSize = static_cast<ULONG>(-static_cast<LONG>(gdi.ulVertRes * 25400 / p.resolution));
  gdi.cBitsPixel = 24;
  gdi.cPlanes = 1;
  gdi.ulNumColors = 0xFFFFFFFF;
  gdi.ulLogPixelsX = gdi.ulLogPixelsY = static_cast<ULONG>(p.resolution);
  // The physical size is the whole page, while the resolution above covers only the imageable
  // area; the offset ties the two together.
  gdi.szlPhysSize = p.page;
  gdi.ptlPhysOffset = POINTL{p.imageable.left, p.imageable.top};
  gdi.ulAspectX = gdi.ulAspectY = static_cast<ULONG>(p.resolution);
  // The diagonal of a square pixel aspect, hence the square root of two.
  gdi.ulAspectXY = static_cast<ULONG>(p.resolution * 1.41421356);
  gdi.ulDACRed = gdi.ulDACGreen = gdi.ulDACBlue = 8;
  gdi.flRaster = 0;
  gdi.flTextCaps = 0;
  dev = DEVINFO{};
  dev.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL |
                       GCAPS_OPAQUERECT | GCAPS_HORIZSTRIKE | GCAPS_VERTSTRIKE;
  dev.iDitherFormat = BMF_24BPP;
  dev.hpalDefault = p.palette;
}

// ---- The host's own functions --------------------------------------------------------------------------------
BOOL WINAPI real_start_doc(SURFOBJ *pso, LPWSTR name, DWORD) {
  PsPdev *p = pdev_of(pso);
  if (!p) return FALSE;
  // A second start inside an open document changes nothing. After reset_pdev has carried the
  // document over, its title, page count and kept pages therefore survive.
  if (!p->in_doc) {
    p->in_doc = true;
    p->pages = 0;
    p->failed = false;
    p->title = name ? std::u16string(name) : std::u16string(u"Untitled");
    p->kept.clear();
    p->keeping = false;
    p->job_begun = false;
  }
  return TRUE;
}

// The job starts with the document's first page, passthrough or end: the UI side's start-of-document event,
// which comes after StartDoc, has had its say by then.
void begin_job_once(PsPdev &p) {
  // The first page, a passthrough and the document's end all come through here, and the flag lets
  // only the first of them begin the job. Outside a document nothing is begun.
  if (!p.in_doc || p.job_begun) return;
  p.job_begun = true;
  begin_job(p);
}

BOOL WINAPI real_start_page(SURFOBJ *pso) {
  PsPdev *p = pdev_of(pso);
  if (!p) return FALSE;
  begin_job_once(*p);
  begin_page(*p);
  // begin_page gives no result here, so earlier trouble is reported through the record's failed
  // flag.
  return !p->failed;
}

BOOL WINAPI real_send_page(SURFOBJ *pso) {
  PsPdev *p = pdev_of(pso);
  if (!p) return FALSE;
  // The page is closed before the flush so that its last output goes out with it, and the engine
  // gets the result of the flush.
  end_page(*p);
  return flush(*p);
}

BOOL WINAPI real_end_doc(SURFOBJ *pso, FLONG fl) {
  PsPdev *p = pdev_of(pso);
  if (!p) return FALSE;
  if (p->in_doc && !(fl & ED_ABORTDOC)) {
    // A document without pages has not begun its job yet, so it is begun here to give end_job
    // something to close.
    begin_job_once(*p);
    end_job(*p);
  }
  // An abort drops what is still waiting before the flush; output flushed with earlier pages has
  // already gone.
  if (fl & ED_ABORTDOC) p->out.clear();
  bool ok = flush(*p);
  // Cleared whether or not the flush worked, so the next StartDoc sets up a new document.
  p->in_doc = false;
  return ok;
}

constexpr ULONG kQueryEscSupport = 8, kPassThrough = 4096, kPostScriptPassThrough = 4115;

ULONG WINAPI real_escape(SURFOBJ *pso, ULONG esc, ULONG cjIn, PVOID pvIn, ULONG, PVOID) {
  PsPdev *p = pdev_of(pso);
  if (!p) return 0;
  if (esc == kQueryEscSupport) {
    if (cjIn < sizeof(DWORD) || !pvIn) return 0;
    DWORD asked;
    std::memcpy(&asked, pvIn, sizeof asked);
    // The answer is 1 for a supported escape and 0 for the others.
    return asked == kQueryEscSupport || asked == kPassThrough || asked == kPostScriptPassThrough;
  }
  if (esc == kPassThrough || esc == kPostScriptPassThrough) {
    // A count word, then that many bytes, all inside what the caller gave.
    if (cjIn < sizeof(WORD) || !pvIn) return 0;
    WORD n;
    std::memcpy(&n, pvIn, sizeof n);
    // The count word is known to fit, so the subtraction cannot wrap. With 10 bytes given, a count
    // up to 8 is accepted and 9 is refused.
    if (n > cjIn - sizeof(WORD)) return 0;
    // Raw data sent before the first page must still come after the job's opening, so the job is
    // begun first.
    begin_job_once(*p);
    emit(*p, std::string_view(static_cast<const char *>(pvIn) + sizeof(WORD), n));
    return n;
  }
  return 0;
}

BOOL WINAPI real_stroke_path(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo, POINTL *,
                             LINEATTRS *la, MIX) {
  PsPdev *p = pdev_of(pso);
  // All three path entries share draw_path: a null fill brush here leaves only the stroke, and the
  // fill entry passes nulls for the stroke's transform, brush and line attributes.
  return p ? draw_path(*p, ppo, pco, pxo, pbo, la, nullptr, 0) : FALSE;
}

BOOL WINAPI real_fill_path(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *, MIX, FLONG fl) {
  PsPdev *p = pdev_of(pso);
  return p ? draw_path(*p, ppo, pco, nullptr, nullptr, nullptr, pbo, fl) : FALSE;
}

BOOL WINAPI real_stroke_and_fill_path(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *stroke,
                                      LINEATTRS *la, BRUSHOBJ *fill, POINTL *, MIX, FLONG fl) {
  PsPdev *p = pdev_of(pso);
  return p ? draw_path(*p, ppo, pco, pxo, stroke, la, fill, fl) : FALSE;
}

BOOL WINAPI real_bit_blt(SURFOBJ *trg, SURFOBJ *src, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prcl,
                         POINTL *pptl, POINTL *, BRUSHOBJ *pbo, POINTL *, ROP4 rop4) {
  PsPdev *p = pdev_of(trg);
  if (!p || !prcl) return FALSE;
  // A ROP4 holds two ROP3 codes; the low byte is the foreground one, and only that is used, as the
  // mask surface is left aside.
  const ULONG rop3 = rop4 & 0xFF;
  if (src && pptl && rop3 != 0xF0) {
    // A blit does not scale, so the source rectangle takes the destination's size: a target from
    // 10 to 110 with a source point at x 5 reads from 5 to 105.
    RECTL s{pptl->x, pptl->y, pptl->x + (prcl->right - prcl->left), pptl->y + (prcl->bottom - prcl->top)};
    return draw_image(*p, src, pco, pxlo, *prcl, s);
  }
  // Pattern and constant fills paint the brush colour (BLACKNESS and WHITENESS their own).
  ULONG colour = rop3 == 0x00 ? 0 : rop3 == 0xFF ? 0xFFFFFF
                 : pbo ? (pbo->iSolidColor == 0xFFFFFFFF ? BRUSHOBJ_ulGetBrushColor(pbo) : pbo->iSolidColor) : 0;
  if (rop3 == 0xAA) return TRUE;  // the destination as it is
  // What was not drawn as an image ends as a flat fill. An iSolidColor of 0xFFFFFFFF marks a brush
  // that is not solid, so the engine is asked for one colour to stand for it; no brush at all
  // gives 0.
  return fill_rect(*p, pco, *prcl, colour);
}

BOOL WINAPI real_copy_bits(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prcl, POINTL *pptl) {
  PsPdev *p = pdev_of(dst);
  // Unlike the blit, a copy has no fill to fall back on, so the source point is required.
  if (!p || !prcl || !pptl) return FALSE;
  RECTL s{pptl->x, pptl->y, pptl->x + (prcl->right - prcl->left), pptl->y + (prcl->bottom - prcl->top)};
  return draw_image(*p, src, pco, pxlo, *prcl, s);
}

BOOL WINAPI real_stretch_blt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, COLORADJUSTMENT *,
                             POINTL *, RECTL *prclDest, RECTL *prclSrc, POINTL *, ULONG) {
  PsPdev *p = pdev_of(dst);
  if (!p || !prclDest || !prclSrc) return FALSE;
  // Both rectangles go on as given, so the scaling is left to draw_image. The mask, colour
  // adjustment and stretch mode are not used.
  return draw_image(*p, src, pco, pxlo, *prclDest, *prclSrc);
}

BOOL WINAPI real_text_out(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *extra, RECTL *opaque,
                          BRUSHOBJ *fore, BRUSHOBJ *bopaque, POINTL *, MIX) {
  PsPdev *p = pdev_of(pso);
  return p ? draw_text(*p, pstro, pfo, pco, extra, opaque, fore, bopaque) : FALSE;
}

// What plug-ins get as the driver's functions in EnablePDEV.
const DRVFN kRealFunctions[] = {
    {INDEX_DrvStartDoc, fn(&real_start_doc)},
    {INDEX_DrvStartPage, fn(&real_start_page)},
    {INDEX_DrvSendPage, fn(&real_send_page)},
    {INDEX_DrvEndDoc, fn(&real_end_doc)},
    {INDEX_DrvEscape, fn(&real_escape)},
    {INDEX_DrvStrokePath, fn(&real_stroke_path)},
    {INDEX_DrvFillPath, fn(&real_fill_path)},
    {INDEX_DrvStrokeAndFillPath, fn(&real_stroke_and_fill_path)},
    {INDEX_DrvBitBlt, fn(&real_bit_blt)},
    {INDEX_DrvCopyBits, fn(&real_copy_bits)},
    {INDEX_DrvStretchBlt, fn(&real_stretch_blt)},
    {INDEX_DrvTextOut, fn(&real_text_out)},
};

// ---- The entries the engine calls ---------------------------------------------------------------------------
DHPDEV WINAPI enable_pdev(DEVMODEW *pdm, LPWSTR, ULONG, HSURF *, ULONG cjCaps, ULONG *pdevcaps, ULONG cjDevInfo,
                          DEVINFO *pdi, HDEV hdev, LPWSTR device, HANDLE printer) {
  // The whole of both structures is copied out at the end, so buffers too small for them are
  // refused before any work is done.
  if (!pdevcaps || !pdi || cjCaps < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO)) return nullptr;
  auto p = std::make_unique<PsPdev>();
  // Must be set before the record's address reaches anyone, since pdev_of rejects a record without
  // it.
  p->self_check = p.get();
  p->printer = printer;
  p->hdev = hdev;
  DriverFiles files;
  if (!driver_files(printer, files) || !read_description(files.description, p->description)) {
    SetLastError(ERROR_BAD_DRIVER);
    return nullptr;
  }
  // The plug-ins come before build_devmode because each adds its own block there. Without a list
  // the host runs alone.
  if (!files.plugin_list.empty()) p->plugins = load_plugins(files.plugin_list, files.folder, &g_service);
  build_devmode(*p, pdm);
  // Read back from the built DEVMODE, where the layout has already been checked and set to
  // defaults if needed.
  HostDevMode host;
  std::memcpy(&host, p->devmode.data() + sizeof(DEVMODEW), sizeof host);
  p->booklet = host.layout == kLayoutBooklet;
  p->booklet_edge = host.booklet_edge;
  // Made before fill_gdiinfo, which hands the palette to the engine in DEVINFO.
  p->palette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  GDIINFO gdi{};
  DEVINFO dev{};
  fill_gdiinfo(*p, gdi, dev);
  p->devobj.dwSize = sizeof(DEVOBJ);
  p->devobj.hEngine = hdev;
  p->devobj.hPrinter = printer;
  p->devobj.pPublicDM = public_dm(*p);
  // This table is how a hook reaches the host's own functions. The cast is there because the
  // structure's pointer is not const.
  DRVENABLEDATA real{0x10000, static_cast<ULONG>(std::size(kRealFunctions)), const_cast<DRVFN *>(kRealFunctions)};
  for (size_t i = 0; i < p->plugins.size(); ++i) {
    Plugin &pl = p->plugins[i];
    // One device object is shared by all plug-ins, so the fields that belong to a single plug-in
    // are set again before each call.
    p->devobj.pOEMDM = block_of(*p, i);
    p->devobj.hOEM = pl.module;
    PDEVOEM oem = nullptr;
    if (SUCCEEDED(pl.ps2->EnablePDEV(&p->devobj, device, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, &real, &oem)))
      pl.pdev = oem;
  }
  // The device object a hook sees carries the first plug-in's own record and block.
  if (!p->plugins.empty()) {
    p->devobj.pdevOEM = p->plugins.front().pdev;
    p->devobj.pOEMDM = block_of(*p, 0);
    p->devobj.hOEM = p->plugins.front().module;
  }
  // Copied only after the plug-ins have run, so their changes to the two structures reach the
  // engine.
  std::memcpy(pdevcaps, &gdi, sizeof gdi);
  std::memcpy(pdi, &dev, sizeof dev);
  // From here the engine's handle owns the record, and disable_pdev deletes it. On the earlier
  // returns the unique_ptr frees it.
  return reinterpret_cast<DHPDEV>(p.release());
}

VOID WINAPI complete_pdev(DHPDEV dhpdev, HDEV hdev) {
  if (PsPdev *p = pdev_of(dhpdev)) {
    // The engine's final device handle arrives with this call, before the surface is enabled, and
    // enable_surface needs it to associate the surface.
    p->hdev = hdev;
    p->devobj.hEngine = hdev;
  }
}

HSURF WINAPI enable_surface(DHPDEV dhpdev) {
  PsPdev *p = pdev_of(dhpdev);
  if (!p) return nullptr;
  // The surface covers the imageable area, not the sheet, so the engine's origin is the corner of
  // that area.
  SIZEL size{p->imageable.right - p->imageable.left, p->imageable.bottom - p->imageable.top};
  p->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), size, BMF_24BPP);
  // The flags name the drawing calls the engine sends to the driver instead of drawing itself.
  // Each one needs its entry in kEngineTable.
  EngAssociateSurface(p->surface, p->hdev,
                      HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                          HOOK_STROKEANDFILLPATH);
  return p->surface;
}

VOID WINAPI disable_surface(DHPDEV dhpdev) {
  if (PsPdev *p = pdev_of(dhpdev); p && p->surface) {
    EngDeleteSurface(p->surface);
    // Set to null so that a second call finds nothing to delete.
    p->surface = nullptr;
  }
}

VOID WINAPI disable_pdev(DHPDEV dhpdev) {
  PsPdev *p = pdev_of(dhpdev);
  if (!p) return;
  for (size_t i = 0; i < p->plugins.size(); ++i) {
    // Each plug-in must see its own record and block again while it frees what it made in
    // EnablePDEV. Its module is unloaded only afterwards, by release_plugins.
    p->devobj.pdevOEM = p->plugins[i].pdev;
    p->devobj.pOEMDM = block_of(*p, i);
    p->plugins[i].ps2->DisablePDEV(&p->devobj);
  }
  release_plugins(p->plugins);
  if (p->palette) EngDeletePalette(p->palette);
  p->self_check = nullptr;
  delete p;
}

BOOL WINAPI reset_pdev(DHPDEV old_pdev, DHPDEV new_pdev) {
  PsPdev *o = pdev_of(old_pdev), *n = pdev_of(new_pdev);
  if (!o || !n) return FALSE;
  // The document goes on in the new device state.
  n->in_doc = o->in_doc;
  // Carried over so that a job already begun is not begun a second time on the new device.
  n->job_begun = o->job_begun;
  n->pages = o->pages;
  n->title = o->title;
  n->sheet = o->sheet;
  n->job_sheet = o->job_sheet;
  n->extent = o->extent;
  n->failed = o->failed;
  // Output not yet flushed moves along, so it goes out ahead of what the new device adds.
  n->out = std::move(o->out);
  // A booklet stays one for the whole document, its kept pages with it.
  if (o->in_doc) {
    // Inside a document this replaces the layout enable_pdev took from the new DEVMODE; between
    // documents the new choice stands.
    n->booklet = o->booklet;
    n->booklet_edge = o->booklet_edge;
    n->kept = std::move(o->kept);
  }
  // The document now belongs to the new device alone.
  o->in_doc = false;
  // Plug-ins are paired by position, up to the end of the shorter list.
  for (size_t i = 0; i < n->plugins.size() && i < o->plugins.size(); ++i) {
    o->devobj.pdevOEM = o->plugins[i].pdev;
    n->devobj.pdevOEM = n->plugins[i].pdev;
    n->plugins[i].ps2->ResetPDEV(&o->devobj, &n->devobj);
  }
  // The loop left the last pair's records in place, while hooks expect the first plug-in's record,
  // as enable_pdev set it.
  if (!n->plugins.empty()) n->devobj.pdevOEM = n->plugins.front().pdev;
  if (!o->plugins.empty()) o->devobj.pdevOEM = o->plugins.front().pdev;
  return TRUE;
}

// All state belongs to a device and goes with disable_pdev, so nothing is left to free here.
VOID WINAPI disable_driver() {}

// Each drawing and document entry: the plug-in's hook of its index, else the host's own function.
BOOL WINAPI entry_start_doc(SURFOBJ *pso, LPWSTR name, DWORD job) {
  // A null or foreign surface finds no hook and falls through to the host's function, which
  // returns failure. The hook's result goes back to the engine unchanged. The entries below work
  // the same way.
  if (auto h = hook_of<PFN_DrvStartDoc>(pdev_of(pso), INDEX_DrvStartDoc)) return h(pso, name, job);
  return real_start_doc(pso, name, job);
}
BOOL WINAPI entry_start_page(SURFOBJ *pso) {
  if (auto h = hook_of<PFN_DrvStartPage>(pdev_of(pso), INDEX_DrvStartPage)) return h(pso);
  return real_start_page(pso);
}
BOOL WINAPI entry_send_page(SURFOBJ *pso) {
  if (auto h = hook_of<PFN_DrvSendPage>(pdev_of(pso), INDEX_DrvSendPage)) return h(pso);
  return real_send_page(pso);
}
BOOL WINAPI entry_end_doc(SURFOBJ *pso, FLONG fl) {
  if (auto h = hook_of<PFN_DrvEndDoc>(pdev_of(pso), INDEX_DrvEndDoc)) return h(pso, fl);
  return real_end_doc(pso, fl);
}
ULONG WINAPI entry_escape(SURFOBJ *pso, ULONG esc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  if (auto h = hook_of<PFN_DrvEscape>(pdev_of(pso), INDEX_DrvEscape)) return h(pso, esc, cjIn, pvIn, cjOut, pvOut);
  return real_escape(pso, esc, cjIn, pvIn, cjOut, pvOut);
}
BOOL WINAPI entry_stroke_path(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo, POINTL *org,
                              LINEATTRS *la, MIX mix) {
  if (auto h = hook_of<PFN_DrvStrokePath>(pdev_of(pso), INDEX_DrvStrokePath)) return h(pso, ppo, pco, pxo, pbo, org, la, mix);
  return real_stroke_path(pso, ppo, pco, pxo, pbo, org, la, mix);
}
BOOL WINAPI entry_fill_path(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *org, MIX mix, FLONG fl) {
  if (auto h = hook_of<PFN_DrvFillPath>(pdev_of(pso), INDEX_DrvFillPath)) return h(pso, ppo, pco, pbo, org, mix, fl);
  return real_fill_path(pso, ppo, pco, pbo, org, mix, fl);
}
BOOL WINAPI entry_stroke_and_fill_path(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *stroke,
                                       LINEATTRS *la, BRUSHOBJ *fill, POINTL *org, MIX mix, FLONG fl) {
  if (auto h = hook_of<PFN_DrvStrokeAndFillPath>(pdev_of(pso), INDEX_DrvStrokeAndFillPath))
    return h(pso, ppo, pco, pxo, stroke, la, fill, org, mix, fl);
  return real_stroke_and_fill_path(pso, ppo, pco, pxo, stroke, la, fill, org, mix, fl);
}
BOOL WINAPI entry_bit_blt(SURFOBJ *trg, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prcl,
                          POINTL *pptl, POINTL *pmask, BRUSHOBJ *pbo, POINTL *pbrush, ROP4 rop4) {
  // The device is looked up from the target surface, not the source, which may be an ordinary
  // bitmap.
  if (auto h = hook_of<PFN_DrvBitBlt>(pdev_of(trg), INDEX_DrvBitBlt))
    return h(trg, src, mask, pco, pxlo, prcl, pptl, pmask, pbo, pbrush, rop4);
  return real_bit_blt(trg, src, mask, pco, pxlo, prcl, pptl, pmask, pbo, pbrush, rop4);
}
BOOL WINAPI entry_copy_bits(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prcl, POINTL *pptl) {
  if (auto h = hook_of<PFN_DrvCopyBits>(pdev_of(dst), INDEX_DrvCopyBits)) return h(dst, src, pco, pxlo, prcl, pptl);
  return real_copy_bits(dst, src, pco, pxlo, prcl, pptl);
}
BOOL WINAPI entry_stretch_blt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                              COLORADJUSTMENT *pca, POINTL *ht, RECTL *rd, RECTL *rs, POINTL *pm, ULONG mode) {
  if (auto h = hook_of<PFN_DrvStretchBlt>(pdev_of(dst), INDEX_DrvStretchBlt))
    return h(dst, src, mask, pco, pxlo, pca, ht, rd, rs, pm, mode);
  return real_stretch_blt(dst, src, mask, pco, pxlo, pca, ht, rd, rs, pm, mode);
}
BOOL WINAPI entry_text_out(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *extra, RECTL *opaque,
                           BRUSHOBJ *fore, BRUSHOBJ *bopaque, POINTL *org, MIX mix) {
  if (auto h = hook_of<PFN_DrvTextOut>(pdev_of(pso), INDEX_DrvTextOut))
    return h(pso, pstro, pfo, pco, extra, opaque, fore, bopaque, org, mix);
  return real_text_out(pso, pstro, pfo, pco, extra, opaque, fore, bopaque, org, mix);
}

// The engine gets the entry functions, while plug-ins get kRealFunctions. Handing plug-ins these
// entries instead would send a hook's call to the host straight back into the same hook without
// end.
const DRVFN kEngineTable[] = {
    {INDEX_DrvEnablePDEV, fn(&enable_pdev)},
    {INDEX_DrvCompletePDEV, fn(&complete_pdev)},
    {INDEX_DrvDisablePDEV, fn(&disable_pdev)},
    {INDEX_DrvEnableSurface, fn(&enable_surface)},
    {INDEX_DrvDisableSurface, fn(&disable_surface)},
    {INDEX_DrvResetPDEV, fn(&reset_pdev)},
    {INDEX_DrvDisableDriver, fn(&disable_driver)},
    {INDEX_DrvStartDoc, fn(&entry_start_doc)},
    {INDEX_DrvStartPage, fn(&entry_start_page)},
    {INDEX_DrvSendPage, fn(&entry_send_page)},
    {INDEX_DrvEndDoc, fn(&entry_end_doc)},
    {INDEX_DrvEscape, fn(&entry_escape)},
    {INDEX_DrvStrokePath, fn(&entry_stroke_path)},
    {INDEX_DrvFillPath, fn(&entry_fill_path)},
    {INDEX_DrvStrokeAndFillPath, fn(&entry_stroke_and_fill_path)},
    {INDEX_DrvBitBlt, fn(&entry_bit_blt)},
    {INDEX_DrvCopyBits, fn(&entry_copy_bits)},
    {INDEX_DrvStretchBlt, fn(&entry_stretch_blt)},
    {INDEX_DrvTextOut, fn(&entry_text_out)},
};

BOOL WINAPI drv_enable_driver(ULONG version, ULONG cj, DRVENABLEDATA *pded) {
  // The engine must be at least as new as the interface version reported below, and its structure
  // must have room for all the fields.
  if (!pded || cj < sizeof(DRVENABLEDATA) || version < ENGINE_VERSION_DDI) return FALSE;
  pded->iDriverVersion = ENGINE_VERSION_DDI;
  pded->c = static_cast<ULONG>(std::size(kEngineTable));
  pded->pdrvfn = const_cast<DRVFN *>(kEngineTable);
  return TRUE;
}

BOOL WINAPI drv_query_driver_info(DWORD mode, PVOID buf, DWORD cb, PDWORD needed) {
  // Set before the checks, so a caller may ask for the size with no buffer and get it along with
  // the FALSE.
  if (needed) *needed = sizeof(DWORD);
  if (mode != DRVQUERY_USERMODE || !buf || cb < sizeof(DWORD)) return FALSE;
  *static_cast<DWORD *>(buf) = 1;
  return TRUE;
}

const SystemExport kExports[] = {
    {"DrvEnableDriver", reinterpret_cast<void *>(&drv_enable_driver)},
    {"DrvQueryDriverInfo", reinterpret_cast<void *>(&drv_query_driver_info)},
};

struct Registration {
  // Runs while the program's static objects are set up, so the module is known without a call from
  // elsewhere. It must stay below kExports, since objects in one source file are initialised in
  // order.
  Registration() { register_driver_module(u"pscript5.dll", kExports); }
} g_registration;

}  // namespace

// Builds the same DEVMODE as enable_pdev without opening a device: plug-ins are loaded only for
// their blocks and get no EnablePDEV call. An empty result means the driver's files or description
// could not be read.
std::vector<BYTE> printer_devmode(HANDLE printer, const std::u16string &name, const DEVMODEW *in) {
  PsPdev p;
  p.printer = printer;
  DriverFiles files;
  if (!driver_files(printer, files) || !read_description(files.description, p.description)) return {};
  if (!files.plugin_list.empty()) p.plugins = load_plugins(files.plugin_list, files.folder, &g_service);
  build_devmode(p, in);
  // The blocks are already copied into p.devmode, so the plug-ins can go before the name is
  // written.
  release_plugins(p.plugins);
  DEVMODEW pub;
  std::memcpy(&pub, p.devmode.data(), sizeof pub);
  // One place is kept for the terminator: CCHDEVICENAME is 32, so a 40-character name keeps its
  // first 31. Clearing the field first supplies the zero and removes a longer old name.
  const size_t n = std::min<size_t>(name.size(), CCHDEVICENAME - 1);
  std::fill(std::begin(pub.dmDeviceName), std::end(pub.dmDeviceName), u'\0');
  std::memcpy(pub.dmDeviceName, name.data(), n * sizeof(char16_t));
  std::memcpy(p.devmode.data(), &pub, sizeof pub);
  return p.devmode;
}

}  // namespace qv::pscript
