// BeginPage: each media attribute comes from the model's command group for the page's tray, paper and media
// type, as a number, an enumeration name or a vendor-unique text written ahead of the attributes.
#include "xl_beginpage.h"

#include <array>

#include "model/begin_page_inputs.h"
#include "paper_codes.h"
#include "xl_encoder.h"

namespace qv::render {

namespace {

// MediaSize enumeration (PCL XL Feature Reference; "JIS16K" and "JISExec" are spelt without the "e").
constexpr std::array<MediaName, 39> kMediaSizes{{
    {"eLetterPaper", 0}, {"eLegalPaper", 1}, {"eA4Paper", 2}, {"eExecPaper", 3}, {"eLedgerPaper", 4},
    {"eA3Paper", 5}, {"eCOM10Envelope", 6}, {"eMonarchEnvelope", 7}, {"eC5Envelope", 8}, {"eDLEnvelope", 9},
    {"eJB4Paper", 10}, {"eJB5Paper", 11}, {"eB5Envelope", 12}, {"eJPostcard", 14}, {"eJDoublePostcard", 15},
    {"eA5Paper", 16}, {"eA6Paper", 17}, {"eJB6Paper", 18}, {"JIS16K", 20}, {"JISExec", 21},
    {"e4x6inchPaper", 42}, {"e11x14inchPaper", 70}, {"eDK8Paper", 140}, {"eYoukei4Paper", 151},
    {"eA3WidePaper", 185}, {"eSPFolio", 195}, {"eEnvelopeChou3", 196}, {"eEnvelopeChou4", 197},
    {"eKAI_32", 198}, {"eKAI_16", 199}, {"eKAI_8", 200}, {"eC6Envelope", 202}, {"eISOB5Paper", 226},
    {"eStatementPaper", 232}, {"eFolioPaper", 233}, {"eFoolscapPaper", 234}, {"eQuartoPaper", 235},
    {"eUSGovtLetterPaper", 239}, {"e12x18inchPaper", 246},
}};
static_assert(kMediaSizes.size() == 39);

// MediaSource enumeration; the first row is the fallback.
constexpr std::array<MediaName, 8> kMediaSources{{
    {"eAutoSelect", 1}, {"eManualFeed", 2}, {"eMultiPurposeTray", 3}, {"eUpperCassette", 4},
    {"eLowerCassette", 5}, {"eEnvelopeTray", 6}, {"eThirdCassette", 7}, {"eTray5", 255},
}};
static_assert(kMediaSources.size() == 8);

// The scan is exact and stops at the first match. The result is an int, wider than the row's
// uint8_t, so that -1 for "not found" stays distinct from eTray5's 255. The comparison builds a
// string_view from row.name, so a row must not have a null name: keep the array's count equal to
// the rows listed, because surplus elements would be filled with null names.
template <size_t N>
int FindMediaName(const std::array<MediaName, N> &table, std::string_view name) {
  for (const MediaName &row : table) {
    if (name == row.name) return row.value;
  }
  return -1;
}

// Tells the Append functions what is left to do: None means no group or no record, Number is sent
// as the attribute's value, Name is looked up or sent as text, and VendorUnique has already gone
// to the stream, so its attribute is left out.
enum class TextKind { None, Number, VendorUnique, Name };

struct CommandText {
  TextKind kind = TextKind::None;
  std::string text;
};

// A sign, a blank or a letter makes the text a name. An empty text passes, because the loop finds
// nothing to refuse, and is therefore classified as Number.
bool IsDecimalText(const std::string &text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Finds the key's record in the group and classifies its text; a vendor-unique text is written at once.
CommandText LookUpCommandText(XLWriterState &dev, const std::vector<PageCommandRecord> *group,
                              std::string_view key) {
  // A null group gives -1 here as well, so the lookup needs no check of its own before the group
  // is dereferenced below.
  int index = FindNameInTable(group, key);
  if (index < 0) return {};
  const std::string &text = (*group)[static_cast<size_t>(index)].text;
  if (IsDecimalText(text)) return {TextKind::Number, text};
  if (IsVendorUniqueText(dev, text.c_str())) {
    // This goes straight to the sink, while XLBeginPage collects the attributes in a buffer it
    // sends last. That is what puts the vendor-unique text ahead of the BeginPage attributes.
    XLWriteVendorUnique(dev, text.c_str());
    return {TextKind::VendorUnique, text};
  }
  return {TextKind::Name, text};
}

// The user-defined paper and the papers the settings block holds itself carry their own size.
bool IsCustomPaperCode(uint16_t id) { return PaperTableCode(id) == kUserDefinedPaper; }

// The tray is compared with the previous page's, and an unchanged tray adds no attribute. The new
// tray is recorded before the vendor-unique exit, so a later page on the same tray is also taken
// as unchanged. A missing record or an unknown name falls back to 1, eAutoSelect; "eUpperCassette"
// gives 4.
void AppendMediaSource(XLWriterState &dev, const XLBeginPageInputs &page, const CommandText &tray, XLBytes &b) {
  if (page.tray == dev.page.last_tray) return;
  dev.page.last_tray = page.tray;
  if (tray.kind == TextKind::VendorUnique) return;
  int source = 1;
  if (tray.kind == TextKind::Number) source = static_cast<int>(DecimalTextToUInt(tray.text.c_str()));
  if (tray.kind == TextKind::Name) source = FindMediaSource(tray.text);
  if (source < 0) source = 1;
  b.ubyte(static_cast<uint8_t>(source)).attr(xl::kMediaSource);
}

void AppendCustomMediaSize(const XLBeginPageInputs &page, XLBytes &b) {
  b.ubyte(2).attr(xl::kCustomMediaSizeUnits);  // tenths of a millimetre
  b.uint16_xy(page.paper_width, page.paper_length).attr(xl::kCustomMediaSize);
}

// A standard size needs a record and a paper that is not custom. Otherwise size stays -1 and the
// page's own measurements are sent, which also covers a name missing from kMediaSizes. For example
// "eA4Paper" gives 2, written as C0 02 F8 25.
void AppendMediaSize(const XLBeginPageInputs &page, const CommandText &paper, XLBytes &b) {
  if (paper.kind == TextKind::VendorUnique) return;
  int size = -1;
  if (paper.kind == TextKind::Number && !IsCustomPaperCode(page.paper_id)) {
    size = static_cast<int>(DecimalTextToUInt(paper.text.c_str()));
  } else if (paper.kind == TextKind::Name && !IsCustomPaperCode(page.paper_id)) {
    size = FindMediaSize(paper.text);
  }
  if (size < 0) {
    AppendCustomMediaSize(page, b);
    return;
  }
  b.ubyte(static_cast<uint8_t>(size)).attr(xl::kMediaSize);
}

// Unlike tray and size, the media type is sent as the text itself, not as an enumeration value.
// The type is recorded before the kind is checked, so a type without a usable name is not looked
// at again until the type changes.
void AppendMediaType(XLWriterState &dev, const XLBeginPageInputs &page, bool have_group,
                     const CommandText &media, XLBytes &b) {
  if (page.media_type == dev.page.last_media_type) return;
  dev.page.last_media_type = page.media_type;
  if (!have_group || media.kind != TextKind::Name) return;
  b.ubyte_array(media.text).attr(xl::kMediaType);
}

// For a booklet the page's own orientation and binding flags are set aside: the sheet's recorded
// orientation decides, 0 and 2 counting as portrait, and the result is 0 for portrait and 1 for
// landscape. Otherwise portrait gives 1 when bound on the side and 0 when not, and landscape gives
// the reverse.
uint8_t DuplexBinding(const XLWriterState &dev, const XLBeginPageInputs &page) {
  bool portrait = page.orientation != 2;
  bool binding_portrait = page.binding_on_side_portrait;
  bool binding_orientation = page.binding_on_side_orientation;
  if (page.booklet) {
    portrait = dev.page.recorded_orientation % 2 == 0;
    binding_portrait = binding_orientation = false;
  }
  if (portrait) return binding_portrait ? 1 : 0;
  return binding_orientation ? 0 : 1;
}

// The duplex state changes even when the model has no duplex group; just the attribute bytes are
// dropped then. duplex_in_force must be right in both cases because XLEndPage counts sheet sides
// from it.
void AppendDuplex(XLWriterState &dev, const XLBeginPageInputs &page, bool have_group, XLBytes &b) {
  XLBytes attribute;
  if (page.duplex_allowed) {
    dev.page.duplex_in_force = page.duplex;
    if (page.duplex == dev.page.duplex_written) return;
    dev.page.duplex_written = page.duplex;
    if (page.duplex == 1) {
      attribute.ubyte(0).attr(xl::kSimplexPageMode);
    } else {
      attribute.ubyte(DuplexBinding(dev, page)).attr(xl::kDuplexPageMode);
    }
  } else {
    // Recording simplex as the mode written makes the next duplex page differ from it. With duplex
    // 2, then a paper that does not allow duplex, then 2 again, the third page therefore writes
    // its duplex attribute anew.
    dev.page.duplex_in_force = dev.page.duplex_written = 1;
    attribute.ubyte(0).attr(xl::kSimplexPageMode);
  }
  if (have_group) b.raw(attribute.view());
}

}  // namespace

int FindMediaSize(std::string_view name) { return FindMediaName(kMediaSizes, name); }
int FindMediaSource(std::string_view name) { return FindMediaName(kMediaSources, name); }

// A group with an empty name ends the table, so groups behind it are not reached. The result
// points into dev.begin_page_table and is valid only as long as that table is left unchanged.
const std::vector<PageCommandRecord> *FindBeginPageEntry(const char *entry, const XLWriterState &dev) {
  if (dev.begin_page_table == nullptr || entry == nullptr) return nullptr;
  for (const ModelCommandGroup &group : *dev.begin_page_table) {
    if (group.name.empty()) break;
    if (group.name == entry) return &group.records;
  }
  return nullptr;
}

int FindNameInTable(const std::vector<PageCommandRecord> *records, std::string_view key) {
  if (records == nullptr) return -1;
  for (size_t i = 0; i < records->size(); ++i) {
    const std::string &name = (*records)[i].name;
    // The end test comes before the comparison, so an empty key, as for a tray without one,
    // matches no record and gives -1.
    if (name.empty()) break;
    if (name == key) return static_cast<int>(i);
  }
  return -1;
}

// On an N-up or booklet sheet the first page stores its orientation and sets the flag, and later
// pages get the stored value: a landscape first page gives 1, and a portrait page after it also
// gets 1. The flag is not cleared here, so it must be false again before a new sheet starts.
uint8_t GetXLOrientation(XLWriterState &dev, const XLBeginPageInputs &page) {
  uint8_t own = page.orientation == 2 ? (page.rotate180 ? 3 : 1) : (page.rotate180 ? 2 : 0);
  bool per_sheet = page.nup_kind != 0 || page.booklet;
  if (per_sheet && dev.page.orientation_recorded) return dev.page.recorded_orientation;
  dev.page.recorded_orientation = own;
  if (per_sheet) dev.page.orientation_recorded = true;
  return own;
}

void XLBeginPage(XLWriterState &dev, const XLBeginPageInputs &page) {
  const auto *media_group = FindBeginPageEntry("BP_MediaType", dev);
  const auto *duplex_group = FindBeginPageEntry("BP_DoubleSides", dev);
  CommandText tray, paper, media;
  bool have_table = dev.begin_page_table != nullptr;
  // Without a table the three texts stay None: a changed tray is sent as 1, the size goes out as a
  // custom size, and media type and duplex add no attribute.
  if (have_table) {
    tray = LookUpCommandText(dev, FindBeginPageEntry("BP_InTray", dev), page.tray_key);
    paper = LookUpCommandText(dev, FindBeginPageEntry("BP_OutPaperSize", dev), page.paper_key);
    if (media_group != nullptr) media = LookUpCommandText(dev, media_group, page.media_type_key);
  }
  XLBytes b;
  AppendMediaSource(dev, page, tray, b);
  // This must come before AppendDuplex, since it records the orientation from which DuplexBinding
  // takes a booklet's binding.
  b.ubyte(GetXLOrientation(dev, page)).attr(xl::kOrientation);
  AppendMediaSize(page, paper, b);
  AppendMediaType(dev, page, media_group != nullptr, media, b);
  AppendDuplex(dev, page, duplex_group != nullptr, b);
  b.op(xl::kBeginPage);
  WriteStreamBytes(dev, b);
}

void XLBeginPage(XLWriterState &dev, const RenderModelState &model, const OEMDEV &block,
                 const BeginPageSettings &page) {
  XLBeginPage(dev, ResolveBeginPageInputs(model, block, page));
}

void XLBeginPageCurrent(XLWriterState &dev, const RenderModelState &model, const OEMDEV &block) {
  XLBeginPage(dev, model, block, PageSettingsFromBlock(block));
}

}  // namespace qv::render
