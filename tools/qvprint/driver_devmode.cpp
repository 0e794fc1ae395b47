#include "driver_devmode.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "default_oemdev.h"
#include "model_generation.h"
#include "model_info.h"
#include "qv/pscript_devmode.h"
#include "oemdev_access.h"
#include "oemdev_block.h"
#include "qv/text.h"
#include "vmd_file.h"
#include "win_error.h"
#include "windows.h"
#include "winspool.h"

namespace qvprint {
namespace {

struct Range {
  long long low, high;
};

Range range_of(OEMDevType type) {
  switch (type) {
    case OEMDevType::U8: return {0, 255};
    case OEMDevType::I8: return {-128, 127};
    case OEMDevType::U16: return {0, 65535};
    case OEMDevType::I16: return {-32768, 32767};
    case OEMDevType::I32: return {-2147483648LL, 2147483647LL};
    default: return {0, 4294967295LL};
  }
}

Result<bool> set_integer(OEMDEV &block, OEMDevKey key, const std::string &name, const std::string &value) {
  long long v = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  Range r = range_of(key.field->type);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || v < r.low || v > r.high)
    return Failure{"--set " + name + ": the value must be a whole number from " + std::to_string(r.low) + " to " +
                   std::to_string(r.high) + ", not \"" + value + "\""};
  // the field stores the low bytes, so an unsigned 32-bit value goes in as its bit pattern
  SetOEMDevInt(block, key, static_cast<LONG>(static_cast<uint32_t>(v)));
  return true;
}

Result<bool> set_text(OEMDEV &block, OEMDevKey key, const std::string &name, const std::string &value) {
  std::u16string wide = qv::to_utf16(value);
  size_t room = key.field->count - 1;
  auto too_long = [&](size_t length) -> Result<bool> {
    return Failure{"--set " + name + ": the text has " + std::to_string(length) + " characters, the field holds " +
                   std::to_string(room)};
  };
  if (key.field->type == OEMDevType::WCHAR) {
    if (wide.size() > room) return too_long(wide.size());
    SetOEMDevWide(block, key, wide);
    return true;
  }
  std::string ansi = qv::utf16_to_ansi(wide);
  if (qv::ansi_to_utf16(ansi) != wide)
    return Failure{"--set " + name + ": the text has characters the system code page cannot hold"};
  if (ansi.size() > room) return too_long(ansi.size());
  SetOEMDevAnsi(block, key, ansi);
  return true;
}

// The printer's driver record at `level` (2 or 3), or empty.
std::vector<BYTE> printer_driver_info(const std::u16string &printer, DWORD level) {
  HANDLE h = nullptr;
  std::u16string name = printer;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, level, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (needed == 0 || !GetPrinterDriverW(h, nullptr, level, buffer.data(), needed, &needed)) buffer.clear();
  ClosePrinter(h);
  return buffer;
}

// The printer's driver data file as a host-readable Windows path, or empty.
std::u16string printer_data_file(const std::u16string &printer) {
  const std::vector<BYTE> buffer = printer_driver_info(printer, 2);
  if (buffer.empty()) return {};
  const auto *info = reinterpret_cast<const DRIVER_INFO_2W *>(buffer.data());
  return info->pDataFile ? std::u16string(info->pDataFile) : std::u16string();
}

// A file the printer's driver has among its dependent files, by its name, or empty.
std::u16string printer_dependent_file(const std::u16string &printer, std::u16string_view wanted) {
  const std::vector<BYTE> buffer = printer_driver_info(printer, 3);
  if (buffer.empty()) return {};
  std::u16string path;
  const auto *info = reinterpret_cast<const DRIVER_INFO_3W *>(buffer.data());
  for (const char16_t *f = info->pDependentFiles; f && *f; f += std::char_traits<char16_t>::length(f) + 1) {
    std::u16string_view file(f);
    const size_t slash = file.find_last_of(u"\\/");
    if (file.substr(slash == std::u16string_view::npos ? 0 : slash + 1) == wanted) path = file;
  }
  return path;
}

struct ModelFile {
  VmdFile *file = nullptr;
  ModelInfo *info = nullptr;
  ~ModelFile() {
    FreeModelInfo(info);
    if (file) VmdCloseFile(file);
  }
};

// A custom --paper within the model's limits, else the limits named; nothing to check for a named paper.
Result<bool> check_custom_paper(const Options &o, const ModelInfo *model) {
  if (!o.custom_paper || !model) return true;
  const Options::CustomSize &c = *o.custom_paper;
  auto mm = [](LONG tenths) {
    std::string s = std::to_string(tenths / 10);
    if (tenths % 10) s += "." + std::to_string(tenths % 10);
    return s;
  };
  if (model->nUserPaperMaxWidth <= 0 || model->nUserPaperMaxLength <= 0)
    return Failure{"--paper " + c.text + ": the printer " + qv::to_utf8(printer_name(o)) + " takes no custom sizes"};
  if (c.width < model->nUserPaperMinWidth || c.width > model->nUserPaperMaxWidth ||
      c.length < model->nUserPaperMinLength || c.length > model->nUserPaperMaxLength)
    return Failure{"--paper " + c.text + " (" + mm(c.width) + " x " + mm(c.length) + " mm): the printer " +
                   qv::to_utf8(printer_name(o)) + " takes custom sizes from " + mm(model->nUserPaperMinWidth) + " to " +
                   mm(model->nUserPaperMaxWidth) + " mm across and from " + mm(model->nUserPaperMinLength) + " to " +
                   mm(model->nUserPaperMaxLength) + " mm long"};
  return true;
}

// The custom size in the block as the custom-paper dialog leaves it: the document paper, in millimetres.
void set_custom_paper(const Options &o, OEMDEV &block) {
  if (!o.custom_paper) return;
  block.nPaperSize = DMPAPER_USER;
  block.byUnitInUserDefPaper = 0;
  block.sizInUserDefPaperMM = {o.custom_paper->width, o.custom_paper->length};
  block.sizPaper = block.sizInUserDefPaperMM;
}

// The plug-in's private block in a PostScript driver's DEVMODE: behind the public part and the driver's own
// part, whose size the driver keeps as a word 114 bytes into it.
std::optional<size_t> ps_block_offset(const std::vector<BYTE> &devmode) {
  constexpr size_t kHostSizeAt = 114;
  if (devmode.size() < sizeof(DEVMODEW)) return std::nullopt;
  DEVMODEW pub;
  std::memcpy(&pub, devmode.data(), sizeof pub);
  if (pub.dmDriverExtra <= kHostSizeAt + 2 || pub.dmSize + kHostSizeAt + 2 > devmode.size()) return std::nullopt;
  WORD host = 0;
  std::memcpy(&host, devmode.data() + pub.dmSize + kHostSizeAt, sizeof host);
  const size_t at = size_t{pub.dmSize} + host;
  if (at + sizeof(OEMDEV) > devmode.size() || at + sizeof(OEMDEV) > size_t{pub.dmSize} + pub.dmDriverExtra)
    return std::nullopt;
  OEMDEV block;
  std::memcpy(&block, devmode.data() + at, sizeof block);
  if (block.dwSize != kOEMDevSize || block.dwSizeCopy != kOEMDevSize || block.dwSignature != kOEMDevSignature)
    return std::nullopt;
  return at;
}

// The printer's default DEVMODE as its driver gives it; empty when the driver gives none.
std::vector<BYTE> printer_default_devmode(const std::u16string &printer) {
  HANDLE h = nullptr;
  std::u16string name = printer;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
  std::vector<BYTE> out;
  LONG size = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
  if (size > 0) {
    out.resize(static_cast<size_t>(size));
    if (DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW *>(out.data()), nullptr,
                            DM_OUT_BUFFER) != IDOK)
      out.clear();
  }
  ClosePrinter(h);
  return out;
}

// A PostScript printer: the plug-in's block of the driver's default DEVMODE takes the settings.
Result<bool> build_ps_devmode(const Options &o, DriverDevModeJob &job) {
  std::vector<BYTE> devmode = printer_default_devmode(printer_name(o));
  std::optional<size_t> at = ps_block_offset(devmode);
  if (!at) return false;
  OEMDEV block;
  std::memcpy(&block, devmode.data() + *at, sizeof block);
  if (o.colour_given) block.nColorMode = o.colour == DMCOLOR_MONOCHROME ? 1 : 0;
  std::vector<Setting> settings = o.settings;
  if (o.separator_mode_at && *o.separator_mode_at < settings.size()) {
    // The plug-in's modes: 2 a separator page before the job, 3 after it; none before each set.
    std::string &mode = settings[*o.separator_mode_at].value;
    if (mode == "2") return Failure{"--separator each: a PostScript printer puts its separator page only at the "
                                    "start or the end of the job"};
    if (mode == "1") mode = "2";
  }
  // The plug-in's model file: its custom-size limits and what it leaves to the driver.
  ModelFile model;
  const std::u16string model_path = printer_dependent_file(printer_name(o), u"QVPDRA1D.VMD");
  if (!model_path.empty()) model.file = VmdOpenFile(model_path.c_str());
  if (model.file) model.info = BuildModelInfo(model.file, ModelGeneration::k2012);
  auto fits = check_custom_paper(o, model.info);
  if (!fits) return Failure{fits.error()};
  set_custom_paper(o, block);
  for (const Setting &s : settings) {
    auto done = apply_setting(block, s.key, s.value);
    if (!done) return Failure{done.error()};
  }
  // Covers the plug-in makes are blank sheets; a page printed on a cover it cannot make.
  if (model.info && ((block.bFrontCover && (block.nFrontCoverMode == 2 || block.nFrontCoverMode == 3) &&
                      model.info->FCoverPrint) ||
                     (block.bBackCover && (block.nBackCoverMode == 2 || block.nBackCoverMode == 3) &&
                      model.info->BCoverPrint)))
    return Failure{"--front-cover/--back-cover: the PostScript printer " + qv::to_utf8(printer_name(o)) +
                   " makes blank covers only (off or blank)"};
  UpdateOEMDevChecksum(&block);
  std::memcpy(devmode.data() + *at, &block, sizeof block);
  // A booklet the model leaves to the driver: the driver's own part says so, bound on the block's side.
  qv::pscript::HostDevMode host;
  std::memcpy(&host, devmode.data() + sizeof(DEVMODEW), sizeof host);
  if (host.signature == qv::pscript::kHostSignature) {
    const bool booklet = model.info && model.info->BookletPrint && (block.nDuplex == 3 || block.nDuplex == 4);
    host.layout = booklet ? qv::pscript::kLayoutBooklet : qv::pscript::kLayoutOneUp;
    static constexpr WORD kEdges[] = {qv::pscript::kEdgeLeft, qv::pscript::kEdgeLeft, qv::pscript::kEdgeRight,
                                      qv::pscript::kEdgeTop, qv::pscript::kEdgeBottom};
    host.booklet_edge = block.nBookletOrder <= 4 ? kEdges[block.nBookletOrder] : qv::pscript::kEdgeLeft;
    std::memcpy(devmode.data() + sizeof(DEVMODEW), &host, sizeof host);
  }
  job.ps_devmode = std::move(devmode);
  job.ps_block_at = *at;
  job.dropped_fields = public_fields_set_by(o.settings);
  return true;
}

// The page's public fields over a driver DEVMODE, less those a --set key holds.
void take_page_fields(DEVMODEW &dm, const DEVMODEW &pub, DWORD dropped) {
  std::memcpy(dm.dmDeviceName, pub.dmDeviceName, sizeof dm.dmDeviceName);
  dm.dmFields = pub.dmFields & ~dropped;
  dm.dmOrientation = pub.dmOrientation;
  dm.dmPaperSize = pub.dmPaperSize;
  dm.dmPaperWidth = pub.dmPaperWidth;
  dm.dmPaperLength = pub.dmPaperLength;
  dm.dmCopies = pub.dmCopies;
  dm.dmDuplex = pub.dmDuplex;
  dm.dmColor = pub.dmColor;
  dm.dmCollate = pub.dmCollate;
}

}  // namespace

Result<bool> apply_setting(OEMDEV &block, const std::string &key, const std::string &value) {
  std::optional<OEMDevKey> parsed = ParseOEMDevKey(key);
  if (!parsed || !parsed->field->inDocument) return Failure{"--set: unknown settings key " + key};
  if (OEMDevIsInteger(parsed->field->type)) return set_integer(block, *parsed, key, value);
  if (parsed->field->type == OEMDevType::CHAR || parsed->field->type == OEMDevType::WCHAR)
    return set_text(block, *parsed, key, value);
  return Failure{"--set: the key " + key + " cannot be set"};
}

DWORD public_fields_set_by(const std::vector<Setting> &settings) {
  static const struct {
    const char *key;
    DWORD field;
  } kKeys[] = {{"nPaperSize", DM_PAPERSIZE}, {"sizPaper.cx", DM_PAPERSIZE}, {"sizPaper.cy", DM_PAPERSIZE},
               {"nOrientation", DM_ORIENTATION}, {"nCopies", DM_COPIES}, {"nDuplex", DM_DUPLEX},
               {"nBinding", DM_DUPLEX}, {"nDefaultSource", DM_DEFAULTSOURCE}, {"nMediaType", DM_MEDIATYPE}};
  DWORD fields = 0;
  for (const Setting &s : settings)
    for (const auto &k : kKeys)
      if (s.key == k.key) fields |= k.field;
  return fields;
}

Result<DriverDevModeJob> build_driver_devmode(const Options &o) {
  DriverDevModeJob job;
  std::u16string path = printer_data_file(printer_name(o));
  ModelFile model;
  if (!path.empty()) model.file = VmdOpenFile(path.c_str());
  // a model file names its papers; a test driver's data file is the driver itself
  if (model.file == nullptr || VmdFindSection(model.file, "PaperSize") == 0) {
    auto ps = build_ps_devmode(o, job);
    if (!ps) return Failure{ps.error()};
    if (ps.value()) return job;
    if (!o.settings.empty())
      return Failure{"--set needs a printer whose driver has a model file; " + qv::to_utf8(printer_name(o)) +
                     " has none"};
    return job;
  }
  model.info = BuildModelInfo(model.file);
  if (model.info == nullptr) return Failure{"the printer's model file cannot be read"};

  job.devmode = std::make_unique<DriverDevMode>();
  DriverDevMode &dm = *job.devmode;
  std::memset(&dm, 0, sizeof dm);
  dm.dm.dmSpecVersion = DM_SPECVERSION;
  dm.dm.dmDriverVersion = kDevModeDriverVersion;
  dm.dm.dmSize = sizeof(DEVMODEW);
  dm.dm.dmDriverExtra = kDevModeDriverExtra;
  dm.block = GetOEMDevTemplate();
  BuildDefaultOEMDev(model.file, model.info, &dm.block, 1, "A4", path.c_str(), u"QVPDRJ1F.DLL");
  if (o.colour_given) dm.block.nColorMode = o.colour == DMCOLOR_MONOCHROME ? 1 : 0;
  auto fits = check_custom_paper(o, model.info);
  if (!fits) return Failure{fits.error()};
  set_custom_paper(o, dm.block);
  for (const Setting &s : o.settings) {
    auto done = apply_setting(dm.block, s.key, s.value);
    if (!done) return Failure{done.error()};
  }
  SealDriverDevMode(&dm);
  job.dropped_fields = public_fields_set_by(o.settings);
  // a paper prints on its own size when the model knows it and lists it among the sizes it prints on; the
  // render core would put any other on the model's default paper
  for (const OutPaperSizeItem *row = model.info->pOutPaperSize; row && row->head.szKey[0]; ++row) {
    for (const PaperSizeItem *paper = model.info->pPaperSize; paper && paper->head.szKey[0]; ++paper)
      if (paper->head.nValue == row->head.nValue) job.papers.push_back(static_cast<SHORT>(row->head.nValue));
  }
  return job;
}

PageDevMode make_page_devmode(const Options &o, const Page &page, const DriverDevModeJob &job) {
  PageDevMode out;
  if (!job.ps_devmode.empty()) {
    // The driver's sizes stay, so it finds its own part and the plug-in's block again.
    out.ps = job.ps_devmode;
    DEVMODEW dm;
    std::memcpy(&dm, out.ps.data(), sizeof dm);
    take_page_fields(dm, page_devmode(o, page), job.dropped_fields);
    std::memcpy(out.ps.data(), &dm, sizeof dm);
    return out;
  }
  if (job.devmode) {
    out.full = *job.devmode;
    out.driver = true;
  }
  DEVMODEW pub = page_devmode(o, page);
  DEVMODEW &dm = out.full.dm;
  dm.dmSpecVersion = pub.dmSpecVersion;
  dm.dmSize = pub.dmSize;
  take_page_fields(dm, pub, job.dropped_fields);
  if (out.driver) SealDriverDevMode(&out.full);
  return out;
}

}  // namespace qvprint
