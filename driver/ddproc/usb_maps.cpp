// Translation of a local printer's status block into option values and tray media: the option map and the
// tray map.
#include <cstdlib>
#include <cstring>
#include <string>

#include "usb_status.h"

namespace ddproc {

namespace {

// Turns the key and value pairs of a printer's status block into the names used for options and
// tray media. UsbOptionRequest finds each item's row in kOptionMap and takes the first alternative
// whose conditions the block meets. UsbInputTrayStatus maps a tray name to its number, reads that
// tray's paper keys and translates them through the size, direction and media tables. The tables
// are constant and matched in order, so a general row must follow the specific ones. Both
// functions fill caller-owned arrays in place.
struct UsbCondition {
  const char *key;
  const char *value;
};

struct UsbOptionAlternative {
  int conditions;  // 0: always
  // Only the first entries, as many as conditions says, are tested, and all of those must be met.
  UsbCondition pairs[4];
  const char *result;
};

// Alternatives are tried in the order written and the first one met wins.
struct UsbOptionMapRow {
  const char *option;
  std::initializer_list<UsbOptionAlternative> alternatives;
};

// This key is compared by size range and not by exact text; find_option_value hands it to
// memory_card.
constexpr char kMemCardSize[] = "MEMCARDSIZE";

UsbOptionAlternative when(const char *key, const char *value, const char *result) {
  return {1, {{key, value}}, result};
}
UsbOptionAlternative always(const char *result) { return {0, {}, result}; }

// Enable-or-disable options: KEY=ENABLE gives Ena<name>, otherwise Dis<name>.
#define QV_USB_SWITCH(option, key, on, off) {option, {when(key, "ENABLE", on), always(off)}}

// An always() entry has to stand last in its row, as nothing after it is reached. Rows without
// one, such as OpMemory, can end without a result: RAMSIZE=2048 matches no alternative and the
// option's value stays empty.
const UsbOptionMapRow kOptionMap[] = {
    {"OpMachine", {always("OpMachine1")}},
    {"OpBody", {when("TYPE", "MFP", "OpBodyMFP"), when("TYPE", "PRINTER", "OpBodyPrinter")}},
    {"OpMemory",
     {when("RAMSIZE", "128", "128MB"), when("RAMSIZE", "192", "192MB"), when("RAMSIZE", "256", "256MB"),
      when("RAMSIZE", "384", "384MB"), when("RAMSIZE", "512", "512MB"), when("RAMSIZE", "640", "640MB"),
      when("RAMSIZE", "768", "768MB"), when("RAMSIZE", "896", "896MB"), when("RAMSIZE", "1024", "1024MB")}},
    {"OpMemoryCard1",
     {when(kMemCardSize, "256", "EnaOpMemoryCard1CNG"), when(kMemCardSize, "1024", "EnaOpMemoryCard1COK"),
      always("DisOpMemoryCard1")}},
    QV_USB_SWITCH("OpHDD", "HDD", "EnaOpHDD", "DisOpHDD"),
    {"OpManualFeed", {always("EnaOpManualFeed")}},
    QV_USB_SWITCH("OpInTray1", "INTRAY1", "EnaOpInTray1", "DisOpInTray1"),
    QV_USB_SWITCH("OpInTray2", "INTRAY2", "EnaOpInTray2", "DisOpInTray2"),
    QV_USB_SWITCH("OpInTray3", "INTRAY3", "EnaOpInTray3", "DisOpInTray3"),
    QV_USB_SWITCH("OpInTray4", "INTRAY4", "EnaOpInTray4", "DisOpInTray4"),
    QV_USB_SWITCH("OpInTray5", "INTRAY5", "EnaOpInTray5", "DisOpInTray5"),
    QV_USB_SWITCH("OpOutTray1", "OUTTRAY", "EnaOpOutTray1", "DisOpOutTray1"),
    QV_USB_SWITCH("OpOutTray2", "OUTTRAY2", "EnaOpOutTray2", "DisOpOutTray2"),
    QV_USB_SWITCH("OpOutTray3", "OUTTRAY3", "EnaOpOutTray3", "DisOpOutTray3"),
    QV_USB_SWITCH("OpOutTray4", "OUTTRAY4", "EnaOpOutTray4", "DisOpOutTray4"),
    QV_USB_SWITCH("OpOutTray5", "OUTTRAY5", "EnaOpOutTray5", "DisOpOutTray5"),
    QV_USB_SWITCH("OpDuplex", "DUPLEXUNIT", "EnaOpDuplex", "DisOpDuplex"),
    {"OpInTrayUnit",
     {when("INTRAY", "ENABLE", "EnaOpInTrayUnit"), when("INTRAY", "TC-110", "OpInTrayUnit1"),
      when("INTRAY", "TC-210", "OpInTrayUnit2"), when("INTRAY", "TC-410", "OpInTrayUnit3"),
      always("DisOpInTrayUnit")}},
    QV_USB_SWITCH("OpMailBinKit", "MAILBIN", "EnaOpMailBinKit", "DisOpMailBinKit"),
    {"OpPunchKit",
     {when("PUNCHKIT", "ENABLE", "EnaOpPunchKit"), when("PUNCHKIT", "PF-201(2H)", "OpPunchKit4"),
      when("PUNCHKIT", "PF-201(3H)", "OpPunchKit5"), when("PUNCHKIT", "PF-201(4H)", "OpPunchKit6"),
      when("PUNCHKIT", "PF-215(2H)", "OpPunchKit1"), when("PUNCHKIT", "PF-215(3H)", "OpPunchKit2"),
      when("PUNCHKIT", "PF-215(4H)", "OpPunchKit3"), always("DisOpPunchKit")}},
    QV_USB_SWITCH("OpSaddleKit", "SADDLEKIT", "EnaSaddleKit", "DisSaddleKit"),
    {"OpMultiFoldUnit", {always("DisOpMultiFoldUnit")}},
    {"OpStacker", {always("DisOpStacker")}},
    {"OpStaplerUnit", {always("DisOpStaplerUnit")}},
    {"OpCoverSheetUnit", {always("DisOpCoverSheetUnit")}},
    {"OpZFoldUnit", {always("DisOpZFoldUnit")}},
    {"OpTrimmerUnit", {always("DisOpTrimmerUnit")}},
    QV_USB_SWITCH("OpFAXUnit", "FAXKIT", "EnaOpFAXKit", "DisOpFAXKit"),
    {"OpCb-FnUnit", {always("DisOpCb-FnUnit")}},
};
static_assert(sizeof kOptionMap / sizeof kOptionMap[0] == 29);

struct UsbTrayMapRow {
  const char *tray;
  int n;  // the TRAYn keys
};
// Several names may share a number: InTrayLCT reads the same TRAY5 keys as InTray5, and
// InTrayManual the same TRAY6 keys as InTray6.
const UsbTrayMapRow kTrays[] = {{"InTray1", 1}, {"InTray2", 2}, {"InTray3", 3},   {"InTray4", 4},
                                {"InTray5", 5}, {"InTray6", 6}, {"InTrayLCT", 5}, {"InTrayManual", 6}};

// The key is the size name in the status block and the value is the name given to the caller. The
// comparison is exact and respects case.
const UsbCondition kSizes[] = {
    {"A3", "A3"},
    {"A4", "A4"},
    {"A5", "A5"},
    {"A6", "A6"},
    {"JISB4", "B4_JIS"},
    {"JISB5", "B5_JIS"},
    {"JISB6", "B6"},
    {"B5", "B5_ISO"},
    {"C5", "EnvelopeC5"},
    {"P220MMX330MM", "220330mm"},
    {"P12X18", "12x18inch"},
    {"LEDGER", "11x17inch"},
    {"LEGAL", "8half14"},
    {"8HALFX13", "8half13"},
    {"LETTER", "8half11"},
    {"P8QUATX13", "8qtr13"},
    {"8EIGHTHX13QUAT", "8hq13qtr"},
    {"P8X13", "8x13"},
    {"EXECUTIVE", "7qtr10half"},
    {"INVOICE", "5half8half"},
    {"ROC8K", "8K"},
    {"ROC16K", "16K"},
    {"DL", "EnvelopeDL"},
    {"MONARCH", "EnvelopeMonarch"},
    {"COM10", "Envelope10"},
    {"JPOST", "JpnPostcard"},
    {"POST4X6", "4x6PostCard"},
    {"WIDEA3", "A3W"},
    {"WIDEA4", "A4W"},
    {"WIDEA5", "A5W"},
    {"WIDEJISB4", "B4W"},
    {"WIDEJISB5", "B5W"},
    {"WIDEP11X17", "11x17W"},
    {"WIDEP8HALFX11", "8half11W"},
    {"WIDEP5HALFX8HALF", "5half8halfW"},
};
static_assert(sizeof kSizes / sizeof kSizes[0] == 35);

const UsbCondition kDirections[] = {{"LEF", "MediaTypeList_Portrait"}, {"SEF", "MediaTypeList_Landscape"}};

// An empty cell accepts whatever the block says, even a missing key.
struct UsbMediaRow {
  const char *type, *colour, *secondSide, *media;
};
// The first matching row wins, so rows with more filled cells precede the plain row of their type.
// PAPER with both COLOR and SECONDSIDE set to ON gives "Color", since that row comes before
// "PlainPaper2nd".
const UsbMediaRow kMedia[] = {
    {"PAPER", "ON", "", "Color"},          {"PAPER", "", "ON", "PlainPaper2nd"},
    {"PAPER", "", "", "Plain"},            {"SPECIAL", "", "", "Special"},
    {"ENVELOPE", "", "", "Envelope"},      {"LETTERHEAD", "", "", "Letterhead"},
    {"SINGLESIDEDONLY", "", "", "SingleSided"}, {"THICK", "", "ON", "Thick1_2nd"},
    {"THICK", "", "", "Thick1"},           {"THICK2", "", "ON", "Thick2_2nd"},
    {"THICK2", "", "", "Thick2"},          {"THICK3", "", "ON", "Thick3_2nd"},
    {"THICK3", "", "", "Thick3"},          {"THICK4", "", "ON", "Thick4_2nd"},
    {"THICK4", "", "", "Thick4"},          {"TRANSPARENCY", "", "", "OHP"},
};
static_assert(sizeof kMedia / sizeof kMedia[0] == 16);

// Cuts the text to the room and always terminates it; null counts as empty text. The room must be
// at least 1, or room - 1 would wrap.
void put(char *out, size_t room, const char *text) {
  size_t n = text ? std::min(std::strlen(text), room - 1) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

// An empty condition key counts as met. If the block repeats a key, a match in any of its entries
// is enough.
bool pair_met(const UsbStatusBlock &block, const UsbCondition &c) {
  if (!c.key || !c.key[0]) return true;
  for (ULONGLONG i = 0; i < block.count; ++i)
    if (std::strcmp(block.entries[i].key, c.key) == 0 && std::strcmp(block.entries[i].value, c.value) == 0)
      return true;
  return false;
}

// Returns the row's own result text, or null if the row does not offer it, so memory_card cannot
// hand out a value foreign to the row.
const char *alternative_with(const UsbOptionMapRow &row, const char *result) {
  for (const UsbOptionAlternative &a : row.alternatives)
    if (std::strcmp(a.result, result) == 0) return a.result;
  return nullptr;
}

// A memory card's size decides between its two results: below 1024 MB the card is too small.
const char *memory_card(const UsbStatusBlock &block, const UsbOptionMapRow &row) {
  for (ULONGLONG i = 0; i < block.count; ++i) {
    if (std::strcmp(block.entries[i].key, kMemCardSize) != 0) continue;
    // Text that is not a number reads as 0 and so counts as too small. The remainder keeps the low
    // 16 bits of the size.
    unsigned size = static_cast<unsigned>(std::strtoul(block.entries[i].value, nullptr, 10)) % 65536;
    if (const char *r = alternative_with(row, size < 1024 ? "EnaOpMemoryCard1CNG" : "EnaOpMemoryCard1COK")) return r;
  }
  return nullptr;
}

// Returns null when no alternative is met, which put later turns into an empty value.
const char *find_option_value(const UsbStatusBlock &block, const UsbOptionMapRow &row) {
  for (const UsbOptionAlternative &a : row.alternatives) {
    bool met = true;
    for (int i = 0; met && i < a.conditions; ++i) {
      if (a.pairs[i].key && std::strcmp(a.pairs[i].key, kMemCardSize) == 0) {
        // The size named in the alternative is not compared here. MEMCARDSIZE=512 already yields
        // "EnaOpMemoryCard1CNG" at the first alternative, though the table names only 256 and
        // 1024. Without the key both conditions fail and the row falls through to
        // "DisOpMemoryCard1".
        if (const char *r = memory_card(block, row)) return r;
        met = false;
      } else {
        met = pair_met(block, a.pairs[i]);
      }
    }
    if (met) return a.result;
  }
  return nullptr;
}

// A missing or unknown value gives empty text and never null.
const char *lookup(const UsbCondition *pairs, size_t n, const char *value) {
  for (size_t i = 0; value && i < n; ++i)
    if (std::strcmp(pairs[i].key, value) == 0) return pairs[i].value;
  return "";
}

bool cell_matches(const char *cell, const char *value) { return !cell[0] || (value && std::strcmp(cell, value) == 0); }

}  // namespace

// The first entry wins if a key is repeated. The result is the entry's own text and not a copy, or
// null when the key is absent.
const char *UsbStatusGetValue(const UsbStatusBlock &block, const char *key) {
  for (ULONGLONG i = 0; i < block.count; ++i)
    if (std::strcmp(block.entries[i].key, key) == 0) return block.entries[i].value;
  return nullptr;
}

void UsbOptionRequest(const UsbStatusBlock &block, int count, MibOptionItem *items) {
  for (int i = 0; items && i < count; ++i) {
    MibOptionItem &item = items[i];
    // Cleared before the search, so an option the map does not know returns an empty value.
    std::memset(item.value, 0, sizeof item.value);
    // The extra zero byte ends the name even when it fills its whole field without a terminator.
    char name[sizeof item.name + 1] = {};
    std::memcpy(name, item.name, sizeof item.name);
    for (const UsbOptionMapRow &row : kOptionMap)
      if (lstrcmpiA(row.option, name) == 0) {
        put(item.value, sizeof item.value, find_option_value(block, row));
        break;
      }
  }
}

void UsbInputTrayStatus(const UsbStatusBlock &block, int count, TrayMediaRecord *records) {
  for (int i = 0; records && i < count; ++i) {
    TrayMediaRecord &r = records[i];
    // Clears everything behind the tray name, which is the input. This relies on tray being the
    // first member of the record.
    std::memset(reinterpret_cast<BYTE *>(&r) + sizeof r.tray, 0, sizeof r - sizeof r.tray);
    const char *defaults[6] = {"MediaTypeList_Size_Unknown",   "MediaTypeList_Orient_Unknown",
                               "MediaTypeList_Type_Unknown",   "MediaTypeList_Weight_Unknown",
                               "MediaTypeList_Color_Unknown",  "MediaTypeList_Hole_Unknown"};
    for (int f = 0; f < 6; ++f) put(r.media[f], sizeof r.media[f], defaults[f]);
    char name[sizeof r.tray + 1] = {};
    std::memcpy(name, r.tray, sizeof r.tray);
    const UsbTrayMapRow *row = nullptr;
    for (const UsbTrayMapRow &t : kTrays)
      if (lstrcmpiA(t.tray, name) == 0) row = &t;
    // For an unknown tray or an empty status block the record keeps the Unknown texts and filled
    // stays 0.
    if (!row || !block.count) continue;
    // Builds the key from the tray number: tray 3 and "SIZE" give "TRAY3PAPERSIZE".
    auto key = [&](const char *what) {
      return UsbStatusGetValue(block, ("TRAY" + std::to_string(row->n) + "PAPER" + what).c_str());
    };
    // From here the defaults are replaced, so a size that is missing or not in the table leaves
    // empty text and not the Unknown name.
    put(r.media[0], sizeof r.media[0], lookup(kSizes, std::size(kSizes), key("SIZE")));
    put(r.media[1], sizeof r.media[1], lookup(kDirections, std::size(kDirections), key("DIRECTION")));
    const char *type = key("TYPE"), *colour = key("COLOR"), *second = key("SECONDSIDE");
    const char *media = "";
    // TYPE=THICK with SECONDSIDE=ON stops at "Thick1_2nd"; without the second side it goes on to
    // "Thick1". If no row matches, the media text is empty.
    for (const UsbMediaRow &m : kMedia)
      if (cell_matches(m.type, type) && cell_matches(m.colour, colour) && cell_matches(m.secondSide, second)) {
        media = m.media;
        break;
      }
    put(r.media[2], sizeof r.media[2], media);
    // Weight, colour and punching are fixed texts that do not depend on the block.
    put(r.media[3], sizeof r.media[3], "NoSettingW");
    put(r.media[4], sizeof r.media[4], "ColorNoSet");
    put(r.media[5], sizeof r.media[5], "Punch_OFF");
    // Marks that the block was consulted for a known tray, even if some of its keys were missing.
    r.filled = 1;
  }
}

}  // namespace ddproc
