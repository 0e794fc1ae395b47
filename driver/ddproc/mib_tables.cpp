// The object identifiers the device queries ask and how each answer is read.
#include "mib_tables.h"

namespace ddproc {

namespace {

// Holds the constant data that steers the device queries. A group ties an option name to its rows,
// and a row gives an OID with its suffix, a way to compare the answer and the text to report on a
// match. Row order matters, because the first match wins and a row with an empty OID answers
// without a request. The descriptors for supplies, overlays and profiles give column OIDs, to
// which the queries append a row suffix, along with the item or storage tables and their counts.
const MibOptionRecord kMemory[] = {
    {"128MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", kMibCompareInteger, "128"},
    {"256MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", kMibCompareInteger, "256"},
    {"384MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", kMibCompareInteger, "384"},
    {"512MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", kMibCompareInteger, "512"},
    {"640MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", kMibCompareInteger, "640"},
    {"768MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", kMibCompareInteger, "768"},
    {"896MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", kMibCompareInteger, "896"},
    {"1024MB", ".1.3.6.1.2.1.25.2.3.1.5", ".1", kMibCompareInteger, "1024"},
};
const MibOptionRecord kMemoryCard[] = {
    {"EnaOpMemoryCard1COK", ".1.3.6.1.2.1.25.2.3.1.2", ".3", kMibCompareOid, "1.3.6.1.2.1.25.2.1.5"},
    {"EnaOpMemoryCard1COK", ".1.3.6.1.2.1.25.2.3.1.2", ".5", kMibCompareOid, "1.3.6.1.2.1.25.2.1.5"},
    {"EnaOpMemoryCard1CNG", ".1.3.6.1.2.1.25.2.3.1.2", ".2", kMibCompareOid, "1.3.6.1.2.1.25.2.1.5"},
    {"EnaOpMemoryCard1CNG", ".1.3.6.1.2.1.25.2.3.1.2", ".4", kMibCompareOid, "1.3.6.1.2.1.25.2.1.5"},
    {"EnaOpMemoryCard1", ".1.3.6.1.2.1.25.2.3.1.2", ".2", kMibCompareOid, "1.3.6.1.2.1.25.2.1.5"},
    {"EnaOpMemoryCard1", ".1.3.6.1.2.1.25.2.3.1.2", ".3", kMibCompareOid, "1.3.6.1.2.1.25.2.1.5"},
    {"DisOpMemoryCard1", "", "", kMibCompareExists, ""},
};
// This looks at entry .2 as the card rows do, but expects the type ending in .4 where they expect
// .5, so one entry cannot count as both disk and card.
const MibOptionRecord kHdd[] = {
    {"EnaOpHDD", ".1.3.6.1.2.1.25.2.3.1.2", ".2", kMibCompareOid, "1.3.6.1.2.1.25.2.1.4"},
    {"DisOpHDD", "", "", kMibCompareExists, ""},
};
// The tray counts as present when its row answers with error status 0, whatever the value. An
// error status leads on to the default row. The other input trays and the duplex unit work the
// same way.
const MibOptionRecord kInTray2[] = {{"EnaOpInTray2", ".1.3.6.1.2.1.43.8.2.1.2", ".1.2", kMibCompareExists, ""},
                                    {"DisOpInTray2", "", "", kMibCompareExists, ""}};
const MibOptionRecord kInTray3[] = {{"EnaOpInTray3", ".1.3.6.1.2.1.43.8.2.1.2", ".1.3", kMibCompareExists, ""},
                                    {"DisOpInTray3", "", "", kMibCompareExists, ""}};
const MibOptionRecord kInTray4[] = {{"EnaOpInTray4", ".1.3.6.1.2.1.43.8.2.1.2", ".1.4", kMibCompareExists, ""},
                                    {"DisOpInTray4", "", "", kMibCompareExists, ""}};
const MibOptionRecord kInTray5[] = {{"EnaOpInTray5", ".1.3.6.1.2.1.43.8.2.1.2", ".1.5", kMibCompareExists, ""},
                                    {"DisOpInTray5", "", "", kMibCompareExists, ""}};
const MibOptionRecord kDuplex[] = {{"EnaOpDuplex", ".1.3.6.1.2.1.43.13.4.1.2", ".1.2", kMibCompareExists, ""},
                                   {"DisOpDuplex", "", "", kMibCompareExists, ""}};
// Here the value matters: any integer other than 11, or an error status, falls through to the
// disabled result.
const MibOptionRecord kOutTray1[] = {
    {"EnaOpOutTray1", ".1.3.6.1.4.1.57013.1.1.1.5.6.3.1.5", ".1", kMibCompareInteger, "11"},
    {"DisOpOutTray1", "", "", kMibCompareExists, ""}};
// With nothing but a default row the answer is fixed and costs no request; the next two groups are
// alike.
const MibOptionRecord kOutTray2[] = {{"DisOpOutTray2", "", "", kMibCompareExists, ""}};
const MibOptionRecord kOutTray3[] = {{"DisOpOutTray3", "", "", kMibCompareExists, ""}};
const MibOptionRecord kOutTray4[] = {{"DisOpOutTray4", "", "", kMibCompareExists, ""}};

// Takes the length from the array type, so the counts in kGroups follow when rows are added or
// removed.
template <size_t N>
constexpr int32_t rows(const MibOptionRecord (&)[N]) {
  return static_cast<int32_t>(N);
}

// OpMachine and OpMemory have no default row, so an answer that matches none of their rows leaves
// the option's value empty.
const MibOptionGroup kGroups[] = {
    {"OpMachine", 1, &kMibModelCheck.row},
    {"OpMemory", rows(kMemory), kMemory},
    {"OpMemoryCard1", rows(kMemoryCard), kMemoryCard},
    {"OpHDD", rows(kHdd), kHdd},
    {"OpInTray2", rows(kInTray2), kInTray2},
    {"OpInTray3", rows(kInTray3), kInTray3},
    {"OpInTray4", rows(kInTray4), kInTray4},
    {"OpInTray5", rows(kInTray5), kInTray5},
    {"OpDuplex", rows(kDuplex), kDuplex},
    {"OpOutTray1", rows(kOutTray1), kOutTray1},
    {"OpOutTray2", rows(kOutTray2), kOutTray2},
    {"OpOutTray3", rows(kOutTray3), kOutTray3},
    {"OpOutTray4", rows(kOutTray4), kOutTray4},
};
// The count in kMibOptions is a literal 13; this stops the build when a group is added or removed,
// and both numbers must then change together.
static_assert(sizeof kGroups / sizeof kGroups[0] == 13);

const MibStorageRow kOverlayStorages[] = {{"OvlForm_Memory", 3}, {"OvlForm_HDD", 4}, {"OvlForm_Flash", 5}};
// The profile walk turns the device's storage number into one of these names and drops a profile
// whose number is not listed. The numbers differ from the overlay ones: 5 is Prof_MemoryCard1 here
// and OvlForm_Flash above.
const MibStorageRow kProfileStorages[] = {
    {"Prof_Memory", 3}, {"Prof_HDD", 4}, {"Prof_MemoryCard1", 5}, {"internalROM", 1}, {"internalHD", 2}};

}  // namespace

// The answer must equal the expected text in full and in case; extra text after it makes the check
// fail.
const MibModelCheckBlock kMibModelCheck = {{}, {"OpMachine1", ".1.3.6.1.2.1.1.1", ".0", kMibCompareText, "ORVAN RX-T410"}};

const MibOptionDescriptor kMibOptions = {13, kGroups};

// The suffix picks the same row in the capacity and the level column. Items with an empty suffix
// have kinds for which no request is sent.
const MarkerSupplyItem kMarkerSupplyItems[13] = {
    {"Consumable1", kSupplyNotQueried, 0, 0, "", 0},
    {"Consumable2", kSupplyPercent, 1, 0, ".1.1", 0x00FFFF00},
    {"Consumable3", kSupplyPercent, 1, 0, ".1.2", 0x00FF00FF},
    {"Consumable4", kSupplyPercent, 1, 0, ".1.3", 0x0000FFFF},
    {"Consumable5", kSupplyPercent, 1, 0, ".1.4", 0x00000000},
    {"Consumable6", kSupplyNotReported, 0, 0, "", 0},
    {"Consumable7", kSupplyNotReported, 1, 0, "", 0},
    {"Consumable8", kSupplyNotReported, 1, 0, "", 0},
    {"Consumable9", kSupplyNotReported, 1, 0, "", 0},
    {"Consumable10", kSupplyNotReported, 1, 0, "", 0},
    {"Consumable11", kSupplyStatus, 0, 1, ".1.8", 0},
    {"Consumable12", kSupplyNotReported, 0, 0, "", 0},
    {"", kSupplyEnd, 0, 0, "", 0},
};

// The count of 13 includes the closing kSupplyEnd row, so there are 12 named items.
const MarkerSupplyDescriptor kMarkerSupplies = {".1.3.6.1.2.1.43.11.1.1.8", ".1.3.6.1.2.1.43.11.1.1.9", 13,
                                                kMarkerSupplyItems};

const MibOverlayDescriptor kMibOverlays = {".1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.3.1",
                                           ".1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.4.1",
                                           ".1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.5.1", 3, kOverlayStorages};

// The strings are matched to the fields by position: columns 3, 4 and 5 are file name, profile
// name and kind, and column 2, the storage, comes last. Swapping two of them would still compile.
const MibProfileDescriptor kMibProfiles = {
    ".1.3.6.1.4.1.57013.1.1.1.1.6.13.1.1.3.1", ".1.3.6.1.4.1.57013.1.1.1.1.6.13.1.1.4.1",
    ".1.3.6.1.4.1.57013.1.1.1.1.6.13.1.1.5.1", ".1.3.6.1.4.1.57013.1.1.1.1.6.13.1.1.2.1", 5, kProfileStorages};

}  // namespace ddproc
