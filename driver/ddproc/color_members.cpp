// The colour setting members, each a table over the frame's catalogue: its controls in fill, select and store
// order, what its change step takes, its icons, locked controls, help contexts and the fields Default copies.
#include <array>

#include "color_frame.h"

namespace ddproc {

namespace {

// Gives the place and size of one OEMDEV member, so Default can copy a field without knowing its
// type. The casts to WORD are explicit, so an offset or size above 65535 would be cut without a
// compile error; the members named through it must lie below that limit.
#define QV_SPAN(f) \
  FieldSpan { static_cast<WORD>(offsetof(OEMDEV, f)), static_cast<WORD>(sizeof(OEMDEV::f)) }

// Every control has the same help context in every member; -1 is no help.
// clang-format off
constexpr DWORD HelpContext(int id) {
  // Ids that belong together share a case and so answer with one topic: 1502 and 1504 both give
  // 6650. An id can stand in the switch once only, since a duplicate case does not compile.
  switch (id) {
    case 1632: case 1636: case 1634: return 6634;
    case 1501: return 6640;
    case 1502: case 1504: return 6650;
    case 1468: case 1354: return 6660;
    case 1469: case 1335: return 6670;
    case 1471: case 1332: return 6675;
    case 2509: return 6677;
    case 1506: return 6680;
    case 1507: case 1509: return 6690;
    case 1465: case 1353: return 6700;
    case 1466: case 1334: return 6710;
    case 1467: case 1330: return 6720;
    case 2510: return 6721;
    case 1473: return 6730;
    case 1511: case 1513: return 6740;
    case 1514: case 1516: return 6750;
    case 1517: case 1519: return 6760;
    case 1520: case 1522: return 6770;
    case 2511: return 6771;
    case 1477: return 6780;
    case 1475: return 6790;
    case 1398: case 1524: return 6810;
    case 1408: case 1525: return 6820;
    case 1526: return 6830;
    case 1393: return 6840;
    case 1528: return 6850;
    case 1625: case 1627: return 6855;
    case 1597: case 1599: return 6860;
    case 1589: case 1592: return 6865;
    case 1582: case 1584: return 6870;
    case 1032: return 9510;
  }
  // An id without a case also ends here, so a new control that is added to a help list but not to
  // the switch still compiles and gets DWORD(-1), 0xFFFFFFFF, as its context.
  return DWORD(-1);  // 1069, the group boxes 1523 and 1630
}
// clang-format on

// The {control, context} pairs of `ids`, ended by {0, 0}.
template <size_t N>
constexpr std::array<DWORD, 2 * N + 2> HelpTable(const int (&ids)[N]) {
  // The array starts zeroed and the loop writes its first 2 * N elements, so the last two stay 0
  // and form the end pair. For the 11 ids of 2530 that is 24 elements, with the end pair at 22 and
  // 23.
  std::array<DWORD, 2 * N + 2> t{};
  // Ids go to the even places and contexts to the odd ones: for 2530, t[0] is 1501 and t[1] is
  // 6640. The comma keeps both assignments inside the loop body. A 0 among the ids would look like
  // half of the end pair, so the lists hold real ids only.
  for (size_t i = 0; i < N; ++i) t[2 * i] = DWORD(ids[i]), t[2 * i + 1] = HelpContext(ids[i]);
  return t;
}

// The activateSelect list of 2530, which 2529 inherits through its copy. The graphics halftone
// 1522 is not in it, so activation leaves that combo's selection as it is.
constexpr int kHalftoneReselect[] = {1332, 1330};

// ---- 122: colour class 1 on the plug-in's host: image and text with their profiles, graphics following one,
// simulation and one destination ----
constexpr int k122_fill[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1524, 1627, 1525};
// 1477 and 1526 are selected without having been filled, which is why this list is longer than the
// fill list. 1475 needs no entry, because the catalogue row of 1477 covers both radios.
constexpr int k122_select[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1477, 1524, 1526, 1627, 1525};
// Image comes first, then text, then 1477. The graphics fields are taken from one of those two
// objects, so the pair has to follow the controls it depends on; moving it forward would take
// values from before this pass.
constexpr int k122_store[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1477, 1524, 1526, 1627, 1525};
// Here both radios are named, since each button sends its own click, while select and store reach
// the pair through 1477 alone. A control that is stored but missing from this list does not go
// through the change step.
constexpr int k122_changes[] = {1504, 1509, 1354, 1353, 1335, 1334, 1332, 1330, 1525, 1477, 1475, 1524, 1526, 1627};
// The same eleven ids as the fill list, sorted by number. A combo added to fill needs an entry
// here too if it is to get the common item height.
constexpr int k122_measured[] = {1330, 1332, 1334, 1335, 1353, 1354, 1504, 1509, 1524, 1525, 1627};
// The icons go with controls: 124, which has neither 1335 nor 1525, also lacks 1403 and 1486. A
// control that is taken out of a member should take its icon button with it.
constexpr int k122_icons[] = {1400, 1401, 1402, 1403, 1482, 1486, 1503, 1505, 1508, 1510, 1527, 1529, 1530, 1629};
// Labels and group boxes such as 1501 and 1502 are listed beside the combos, so a locked setting
// is shown on the whole group and not just on the field that can be changed.
constexpr int k122_readOnly[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1471, 1332, 1506, 1509,
                                 1465, 1353, 1466, 1334, 1467, 1330, 1473, 1477, 1475, 1523, 1398,
                                 1524, 1526, 1625, 1627, 1630, 1408, 1525, 1528, 1393, 1032};
// 1069, 1523 and 1630 are listed although HelpContext has no topic for them. Their pairs then
// carry -1, which states that there is no help, instead of the control being absent from the
// table.
constexpr int k122_helpControls[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1471, 1332, 1506, 1507, 1509,
                                     1465, 1353, 1466, 1334, 1467, 1330, 1473, 1477, 1475, 1523, 1398, 1524,
                                     1526, 1625, 1627, 1630, 1408, 1525, 1528, 1393, 1069, 1032};
// The member keeps only the pointer from data(), so this array must outlive it. Being at namespace
// scope gives it static storage; a local table would leave helpIds dangling.
constexpr auto k122_help = HelpTable(k122_helpControls);
// A source's value and its profile record are listed together, as nImageRGBColor with ImageRGBSc,
// so that Default cannot restore a choice and leave another profile's record beside it. For the
// graphics only nColorGraphics is listed, because this member has no separate graphics controls.
constexpr FieldSpan k122_defaults[] = {QV_SPAN(nImageRGBColor),   QV_SPAN(ImageRGBSc),      QV_SPAN(ColorImage),
                                       QV_SPAN(nCharRGBColor),    QV_SPAN(CharRGBSc),       QV_SPAN(ColorChar),
                                       QV_SPAN(nColorGraphics),   QV_SPAN(nSimProfileMode), QV_SPAN(SimProfile),
                                       QV_SPAN(bMatchPaperColor), QV_SPAN(nSimCMYKGray),    QV_SPAN(nDestProfileMode),
                                       QV_SPAN(DestProfile)};
// Designated initialisers must follow the order in which ColorMember declares its fields. Those
// left out keep their defaults: rgbIndexOnly is false, so a source stores its record as well as
// its value, and SourceWithProfile carries both over to the graphics. refill stays true, so the
// host's message after the profile manager is taken.
const ColorMember k122{.templateId = 122,
                       .hintId = 122,
                       .helpContext = 6633,
                       .fill = k122_fill,
                       .select = k122_select,
                       .store = k122_store,
                       .changes = k122_changes,
                       .measured = k122_measured,
                       .icons = k122_icons,
                       .readOnly = k122_readOnly,
                       .helpIds = k122_help.data(),
                       .defaults = k122_defaults,
                       .downloadManager = true,
                       .graphics = GraphicsFollow::SourceWithProfile,
                       .storeGraphicsAfterRefill = true,
                       .activate = OnActivate::Refill};

// ---- 124: the other classes on the plug-in's host: as 122 without the image gray and the destination ----
constexpr int k124_fill[] = {1504, 1354, 1332, 1509, 1353, 1334, 1330, 1524, 1627};
// The order of 122 with 1335 and 1525 taken out; the rest keep their places, with 1477 still
// behind every image and text control.
constexpr int k124_select[] = {1504, 1354, 1332, 1509, 1353, 1334, 1330, 1477, 1524, 1526, 1627};
// Must name the same controls as the select list: one that is shown but not stored would lose the
// user's choice, and one that is stored but not selected would write a value that was never set
// from the settings.
constexpr int k124_store[] = {1504, 1354, 1332, 1509, 1353, 1334, 1330, 1477, 1524, 1526, 1627};
// Twelve ids against eleven in the store list. The extra one is 1475, the second radio, whose
// click has to be taken separately.
constexpr int k124_changes[] = {1504, 1509, 1354, 1353, 1334, 1332, 1330, 1477, 1475, 1524, 1526, 1627};
constexpr int k124_measured[] = {1330, 1332, 1334, 1353, 1354, 1504, 1509, 1524, 1627};
// Without 1403 and 1486, which accompany the image gray 1335 and the destination 1525 in 122.
constexpr int k124_icons[] = {1400, 1401, 1402, 1482, 1503, 1505, 1508, 1510, 1527, 1529, 1530, 1629};
// The help list below without 1069. That control has a help entry but is not touched when the
// settings are locked, and the same holds for the other members.
constexpr int k124_readOnly[] = {1501, 1502, 1504, 1468, 1354, 1471, 1332, 1506, 1507, 1509, 1465, 1353, 1466, 1334,
                                 1467, 1330, 1473, 1477, 1475, 1523, 1398, 1524, 1526, 1625, 1627, 1528, 1393, 1032};
constexpr int k124_helpControls[] = {1501, 1502, 1504, 1468, 1354, 1471, 1332, 1506, 1507, 1509,
                                     1465, 1353, 1466, 1334, 1467, 1330, 1473, 1477, 1475, 1523,
                                     1398, 1524, 1526, 1625, 1627, 1528, 1393, 1069, 1032};
// 29 ids make 60 elements: 58 for the pairs and two zeros for the end.
constexpr auto k124_help = HelpTable(k124_helpControls);
// The list of 122 without nDestProfileMode and DestProfile, which leaves eleven fields. The dialog
// shows no destination, so Default leaves those two as they are and does not change something the
// user cannot see here.
constexpr FieldSpan k124_defaults[] = {QV_SPAN(nImageRGBColor),   QV_SPAN(ImageRGBSc),      QV_SPAN(ColorImage),
                                       QV_SPAN(nCharRGBColor),    QV_SPAN(CharRGBSc),       QV_SPAN(ColorChar),
                                       QV_SPAN(nColorGraphics),   QV_SPAN(nSimProfileMode), QV_SPAN(SimProfile),
                                       QV_SPAN(bMatchPaperColor), QV_SPAN(nSimCMYKGray)};
// The same switches as 122. A refill can leave the followed object on another source, so
// storeGraphicsAfterRefill has the graphics fields stored again afterwards; otherwise they could
// keep the source and record from before it.
const ColorMember k124{.templateId = 124,
                       .hintId = 124,
                       .helpContext = 6633,
                       .fill = k124_fill,
                       .select = k124_select,
                       .store = k124_store,
                       .changes = k124_changes,
                       .measured = k124_measured,
                       .icons = k124_icons,
                       .readOnly = k124_readOnly,
                       .helpIds = k124_help.data(),
                       .defaults = k124_defaults,
                       .downloadManager = true,
                       .graphics = GraphicsFollow::SourceWithProfile,
                       .storeGraphicsAfterRefill = true,
                       .activate = OnActivate::Refill};

// ---- 128: colour class 3 on the plug-in's host: every object with its profile and destination, and simulation ----
constexpr int k128_fill[] = {1504, 1354, 1335, 1599, 1332, 1509, 1353, 1334, 1592,
                             1330, 1513, 1516, 1519, 1584, 1522, 1524, 1627};
// The seventeen filled combos plus 1526. Each object's destination stands between its gray and its
// halftone: 1335, 1599, 1332 for the image, 1334, 1592, 1330 for the text and 1519, 1584, 1522 for
// the graphics.
constexpr int k128_select[] = {1504, 1354, 1335, 1599, 1332, 1509, 1353, 1334, 1592,
                               1330, 1513, 1516, 1519, 1584, 1522, 1524, 1526, 1627};
// Runs object by object: source, matching, gray, destination, halftone. The graphics have controls
// of their own here, so the radio pair is absent and no object depends on another's values.
constexpr int k128_store[] = {1504, 1354, 1335, 1599, 1332, 1509, 1353, 1334, 1592,
                              1330, 1513, 1516, 1519, 1584, 1522, 1524, 1526, 1627};
// The same eighteen ids as the store list, but grouped by kind across the objects: the three
// sources 1504, 1509 and 1513 first, then the three matchings 1354, 1353 and 1516, and so on.
constexpr int k128_changes[] = {1504, 1509, 1513, 1354, 1353, 1516, 1335, 1334, 1519,
                                1332, 1330, 1522, 1599, 1592, 1584, 1524, 1526, 1627};
// The seventeen ids of the fill list. 1526 is left out, as it is not filled either.
constexpr int k128_measured[] = {1330, 1332, 1334, 1335, 1353, 1354, 1504, 1509, 1513,
                                 1516, 1519, 1522, 1524, 1584, 1592, 1599, 1627};
// Beyond the icons of 124 and 1403 for the image gray, this adds 1512, 1515, 1518 and 1521 for the
// graphics and 1587, 1594 and 1601 for the three destinations. Members without destinations do not
// list the last three.
constexpr int k128_icons[] = {1400, 1401, 1402, 1403, 1482, 1503, 1505, 1508, 1510, 1512,
                              1515, 1518, 1521, 1527, 1529, 1530, 1587, 1594, 1601, 1629};
// Each destination adds two ids, as 1597 with 1599, so that the label is locked along with its
// combo. 1475 and 1477 are not on this template's lists at all.
constexpr int k128_readOnly[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1597, 1599, 1471, 1332, 1506, 1507, 1509,
                                 1465, 1353, 1466, 1334, 1589, 1592, 1467, 1330, 1473, 1511, 1513, 1514, 1516, 1517,
                                 1519, 1582, 1584, 1520, 1522, 1523, 1398, 1524, 1526, 1625, 1627, 1393, 1528, 1032};
constexpr int k128_helpControls[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1597, 1599, 1471, 1332,
                                     1506, 1507, 1509, 1465, 1353, 1466, 1334, 1589, 1592, 1467, 1330,
                                     1473, 1511, 1513, 1514, 1516, 1517, 1519, 1582, 1584, 1520, 1522,
                                     1523, 1398, 1524, 1526, 1625, 1627, 1528, 1393, 1069, 1032};
constexpr auto k128_help = HelpTable(k128_helpControls);
// Nineteen fields. ColorGraphics stands where the members with radios have nColorGraphics, since
// the graphics have settings of their own. The destinations come as value and record, like the
// sources, and must be restored in pairs.
constexpr FieldSpan k128_defaults[] = {
    QV_SPAN(nImageRGBColor), QV_SPAN(ImageRGBSc),       QV_SPAN(ColorImage),        QV_SPAN(nImageDestColor),
    QV_SPAN(ImageDestSc),    QV_SPAN(nCharRGBColor),    QV_SPAN(CharRGBSc),         QV_SPAN(ColorChar),
    QV_SPAN(nCharDestColor), QV_SPAN(CharDestSc),       QV_SPAN(nGraphicsRGBColor), QV_SPAN(GraphRGBSc),
    QV_SPAN(ColorGraphics),  QV_SPAN(nGraphDestColor),  QV_SPAN(GraphDestSc),       QV_SPAN(nSimProfileMode),
    QV_SPAN(SimProfile),     QV_SPAN(bMatchPaperColor), QV_SPAN(nSimCMYKGray)};
// graphics and storeGraphicsAfterRefill stay at their defaults because they serve the radio pair,
// which this member does not have. Activation still fills again, so the device profiles in the
// source, destination and simulation combos are read afresh.
const ColorMember k128{.templateId = 128,
                       .hintId = 128,
                       .helpContext = 6633,
                       .fill = k128_fill,
                       .select = k128_select,
                       .store = k128_store,
                       .changes = k128_changes,
                       .measured = k128_measured,
                       .icons = k128_icons,
                       .readOnly = k128_readOnly,
                       .helpIds = k128_help.data(),
                       .defaults = k128_defaults,
                       .downloadManager = true,
                       .activate = OnActivate::Refill};

// ---- 123: colour class 1 on the UI driver's host: image and text, graphics following one with its RGB source ----
constexpr int k123_fill[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330};
// The eight filled combos and the radio pair. Compared with 122, the simulation controls 1524,
// 1526 and 1627 and the destination 1525 are gone.
constexpr int k123_select[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1477};
// 1477 is last, so both objects that the graphics can follow have been dealt with before their
// values are taken over.
constexpr int k123_store[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1477};
// Ten ids for nine stored rows, as 1477 and 1475 are separate buttons on one row.
constexpr int k123_changes[] = {1504, 1509, 1354, 1353, 1335, 1334, 1332, 1330, 1477, 1475};
constexpr int k123_measured[] = {1330, 1332, 1334, 1335, 1353, 1354, 1504, 1509};
// One icon for each of the eight combos. 1482, 1527, 1529, 1530 and 1629, which the members with
// simulation have, are not used here.
constexpr int k123_icons[] = {1400, 1401, 1402, 1403, 1503, 1505, 1508, 1510};
// The full form of the locked list, with group boxes and labels. The class 3 variant below keeps
// just the controls that take input and 1032.
constexpr int k123_readOnly[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1471, 1332, 1506, 1507,
                                 1509, 1465, 1353, 1466, 1334, 1467, 1330, 1473, 1477, 1475, 1032};
constexpr int k123_helpControls[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1471, 1332, 1506, 1507, 1509,
                                     1465, 1353, 1466, 1334, 1467, 1330, 1473, 1477, 1475, 1069, 1032};
constexpr auto k123_help = HelpTable(k123_helpControls);
// ImageRGBSc and CharRGBSc are restored although this dialog stores a source's value alone.
// Default therefore brings back value and record together even where the user's own choice leaves
// the record as it was.
constexpr FieldSpan k123_defaults[] = {QV_SPAN(nImageRGBColor), QV_SPAN(ImageRGBSc), QV_SPAN(ColorImage),
                                       QV_SPAN(nCharRGBColor),  QV_SPAN(CharRGBSc),  QV_SPAN(ColorChar),
                                       QV_SPAN(nColorGraphics)};
// The device RGB profiles are not offered on the UI driver's host, so the value alone names a
// source: rgbIndexOnly keeps the record untouched, and GraphicsFollow::Source likewise hands over
// just the value. With refill off the host's message 1124 is not taken, and activation selects
// again without filling.
const ColorMember k123{.templateId = 123,
                       .hintId = 123,
                       .helpContext = 6632,
                       .fill = k123_fill,
                       .select = k123_select,
                       .store = k123_store,
                       .changes = k123_changes,
                       .measured = k123_measured,
                       .icons = k123_icons,
                       .readOnly = k123_readOnly,
                       .helpIds = k123_help.data(),
                       .defaults = k123_defaults,
                       .graphics = GraphicsFollow::Source,
                       .rgbIndexOnly = true,
                       .refill = false,
                       .activate = OnActivate::Select};

// ---- 123 (class 3): template 123 for colour class 3: locked settings leave the group boxes and labels enabled ----
constexpr int k123Type3_fill[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330};
// This and the other tables of the variant repeat those of 123, except the locked list. A control
// added to template 123 has to be entered in both sets, or the two members will treat the same
// dialog differently.
constexpr int k123Type3_select[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1477};
constexpr int k123Type3_store[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1477};
// Like 123, takes the clicks of both radios, while select and store name the pair once.
constexpr int k123Type3_changes[] = {1504, 1509, 1354, 1353, 1335, 1334, 1332, 1330, 1477, 1475};
constexpr int k123Type3_measured[] = {1330, 1332, 1334, 1335, 1353, 1354, 1504, 1509};
constexpr int k123Type3_icons[] = {1400, 1401, 1402, 1403, 1503, 1505, 1508, 1510};
// Eleven ids against 22 in 123: the eight combos, the two radios and 1032. Ids such as 1501, 1502
// and 1468 are left out, which is what keeps the group boxes and labels enabled.
constexpr int k123Type3_readOnly[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1477, 1475, 1032};
// Help still covers the labels and group boxes, since being locked and having a help topic are
// separate matters.
constexpr int k123Type3_helpControls[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1471, 1332, 1506, 1507, 1509,
                                          1465, 1353, 1466, 1334, 1467, 1330, 1473, 1477, 1475, 1069, 1032};
constexpr auto k123Type3_help = HelpTable(k123Type3_helpControls);
// The seven fields of 123; locking changes which controls are disabled, not what Default restores.
constexpr FieldSpan k123Type3_defaults[] = {QV_SPAN(nImageRGBColor), QV_SPAN(ImageRGBSc), QV_SPAN(ColorImage),
                                            QV_SPAN(nCharRGBColor),  QV_SPAN(CharRGBSc),  QV_SPAN(ColorChar),
                                            QV_SPAN(nColorGraphics)};
// Shares templateId 123 with k123, so the template does not tell the two apart. The choice is made
// by which procedure the dialog is opened with.
const ColorMember k123Type3{.templateId = 123,
                            .hintId = 123,
                            .helpContext = 6632,
                            .fill = k123Type3_fill,
                            .select = k123Type3_select,
                            .store = k123Type3_store,
                            .changes = k123Type3_changes,
                            .measured = k123Type3_measured,
                            .icons = k123Type3_icons,
                            .readOnly = k123Type3_readOnly,
                            .helpIds = k123Type3_help.data(),
                            .defaults = k123Type3_defaults,
                            .graphics = GraphicsFollow::Source,
                            .rgbIndexOnly = true,
                            .refill = false,
                            .activate = OnActivate::Select};

// ---- 125: the other classes on the UI driver's host: one RGB source, image without its own gray, graphics following
// one ----
constexpr int k125_fill[] = {1634, 1354, 1332, 1353, 1334, 1330};
// 1634 takes the place of both 1504 and 1509 and comes first, as it holds for all objects. 1335 is
// missing, so the image goes straight from its matching 1354 to its halftone 1332.
constexpr int k125_select[] = {1634, 1354, 1332, 1353, 1334, 1330, 1477};
// The common source is stored before any object's settings, and the radio pair after the objects
// it takes its values from.
constexpr int k125_store[] = {1634, 1354, 1332, 1353, 1334, 1330, 1477};
// Eight ids for seven stored rows, again because of the second radio 1475.
constexpr int k125_changes[] = {1634, 1354, 1353, 1334, 1332, 1330, 1477, 1475};
constexpr int k125_measured[] = {1330, 1332, 1334, 1353, 1354, 1634};
// 1636 is the icon of the common source and replaces 1503 and 1508, which accompany the separate
// sources 1504 and 1509. 1403 is absent together with the image gray.
constexpr int k125_icons[] = {1400, 1401, 1402, 1505, 1510, 1636};
// 1632 and 1634 are locked, but the icon button 1636 is not, although it shares their help topic.
constexpr int k125_readOnly[] = {1632, 1634, 1501, 1468, 1354, 1471, 1332, 1506, 1465,
                                 1353, 1466, 1334, 1467, 1330, 1473, 1477, 1475, 1032};
constexpr int k125_helpControls[] = {1632, 1636, 1634, 1501, 1468, 1354, 1471, 1332, 1506, 1465,
                                     1353, 1466, 1334, 1467, 1330, 1473, 1477, 1475, 1069, 1032};
constexpr auto k125_help = HelpTable(k125_helpControls);
// nCommonRGBColor is the one source field here; the per-object source values and records have no
// control in this dialog and are not restored by it.
constexpr FieldSpan k125_defaults[] = {QV_SPAN(nCommonRGBColor), QV_SPAN(ColorImage), QV_SPAN(ColorChar),
                                       QV_SPAN(nColorGraphics)};
// graphics stays at GraphicsFollow::Settings: with one common source there is no per-object source
// to hand over, so the graphics take the colour match, gray and halftone alone. As in 123, the
// source stores its value without a record.
const ColorMember k125{.templateId = 125,
                       .hintId = 125,
                       .helpContext = 6632,
                       .fill = k125_fill,
                       .select = k125_select,
                       .store = k125_store,
                       .changes = k125_changes,
                       .measured = k125_measured,
                       .icons = k125_icons,
                       .readOnly = k125_readOnly,
                       .helpIds = k125_help.data(),
                       .defaults = k125_defaults,
                       .rgbIndexOnly = true,
                       .refill = false,
                       .activate = OnActivate::Select};

// ---- 2506: colour class 4 on the UI driver's host: every object with its RGB source and edge enhancement ----
constexpr int k2506_fill[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1513, 1516, 1519, 1522};
// Twelve filled combos plus the edge enhancement controls 2509, 2510 and 2511. Each of these
// closes its object's run, right after the halftone: 1332 then 2509, 1330 then 2510, 1522 then
// 2511.
constexpr int k2506_select[] = {1504, 1354, 1335, 1332, 2509, 1509, 1353, 1334,
                                1330, 2510, 1513, 1516, 1519, 1522, 2511};
// Keeps the order of the select list. Every object has its own fields, so there is no radio pair
// whose place would matter.
constexpr int k2506_store[] = {1504, 1354, 1335, 1332, 2509, 1509, 1353, 1334,
                               1330, 2510, 1513, 1516, 1519, 1522, 2511};
// Goes by kind, sources first and halftones last, with the three edge enhancement controls at the
// end; their clicks go through the change step like a combo's choice.
constexpr int k2506_changes[] = {1504, 1509, 1513, 1354, 1353, 1516, 1335, 1334,
                                 1519, 1332, 1330, 1522, 2509, 2510, 2511};
// Only the image and text combos. The graphics combos 1513, 1516, 1519 and 1522 do not take their
// height from this list.
constexpr int k2506_measured[] = {1330, 1332, 1334, 1335, 1353, 1354, 1504, 1509};
// 2513, 2514 and 2515 come with the edge enhancement controls and appear just in the two class 4
// members, this one and 2505.
constexpr int k2506_icons[] = {1400, 1401, 1402, 1403, 1503, 1505, 1508, 1510,
                               1512, 1515, 1518, 1521, 2513, 2514, 2515};
// 2509, 2510 and 2511 have no label id beside them, unlike the combos, so one entry each is enough
// to lock them.
constexpr int k2506_readOnly[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1471, 1332, 2509, 1506,
                                  1507, 1509, 1465, 1353, 1466, 1334, 1467, 1330, 2510, 1473, 1511,
                                  1513, 1514, 1516, 1517, 1519, 1520, 1522, 2511, 1032};
constexpr int k2506_helpControls[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1471, 1332, 2509, 1506,
                                      1507, 1509, 1465, 1353, 1466, 1334, 1467, 1330, 2510, 1473, 1511,
                                      1513, 1514, 1516, 1517, 1519, 1520, 1522, 2511, 1069, 1032};
constexpr auto k2506_help = HelpTable(k2506_helpControls);
// Each object's edge flag is a separate field outside ColorImage, ColorChar and ColorGraphics, so
// it needs an entry of its own; without it Default would restore the colours and keep the old edge
// setting.
constexpr FieldSpan k2506_defaults[] = {
    QV_SPAN(nImageRGBColor),    QV_SPAN(ImageRGBSc), QV_SPAN(ColorImage),    QV_SPAN(bImageEdgeEnhance),
    QV_SPAN(nCharRGBColor),     QV_SPAN(CharRGBSc),  QV_SPAN(ColorChar),     QV_SPAN(bCharEdgeEnhance),
    QV_SPAN(nGraphicsRGBColor), QV_SPAN(GraphRGBSc), QV_SPAN(ColorGraphics), QV_SPAN(GraphDestSc),
    QV_SPAN(bGraphEdgeEnhance)};
// The hint id is that of 123, not the template's own number, so the two must not be assumed equal.
// activate keeps its default, which means that activation is not taken by this member.
const ColorMember k2506{.templateId = 2506,
                        .hintId = 123,
                        .helpContext = 6632,
                        .fill = k2506_fill,
                        .select = k2506_select,
                        .store = k2506_store,
                        .changes = k2506_changes,
                        .measured = k2506_measured,
                        .icons = k2506_icons,
                        .readOnly = k2506_readOnly,
                        .helpIds = k2506_help.data(),
                        .defaults = k2506_defaults,
                        .rgbIndexOnly = true,
                        .refill = false};

// ---- 2505: colour class 4 on the plug-in's host, the fullest member ----
constexpr int k2505_fill[] = {1504, 1354, 1335, 1599, 1332, 1509, 1353, 1334, 1592,
                              1330, 1513, 1516, 1519, 1584, 1522, 1524, 1627};
// The list of 128 with 2509, 2510 and 2511 put in after each object's halftone: 18 ids become 21.
// Simulation with 1524, 1526 and 1627 stays at the end.
constexpr int k2505_select[] = {1504, 1354, 1335, 1599, 1332, 2509, 1509, 1353, 1334, 1592, 1330,
                                2510, 1513, 1516, 1519, 1584, 1522, 2511, 1524, 1526, 1627};
// The same 21 ids in the same order as select. A row added to one of the two lists belongs in the
// other at the same place.
constexpr int k2505_store[] = {1504, 1354, 1335, 1599, 1332, 2509, 1509, 1353, 1334, 1592, 1330,
                               2510, 1513, 1516, 1519, 1584, 1522, 2511, 1524, 1526, 1627};
constexpr int k2505_changes[] = {1330, 1332, 1334, 1335, 1353, 1354, 1504, 1509, 1513,
                                 1516, 1519, 1522, 1524, 1584, 1592, 1599, 1627, 1526};
// The seventeen filled combos; 1526 and the edge enhancement controls are not measured.
constexpr int k2505_measured[] = {1330, 1332, 1334, 1335, 1353, 1354, 1504, 1509, 1513,
                                  1516, 1519, 1522, 1524, 1584, 1592, 1599, 1627};
// The icons of 128 and, at the end, the three that belong to edge enhancement.
constexpr int k2505_icons[] = {1400, 1401, 1402, 1403, 1482, 1503, 1505, 1508, 1510, 1512, 1515, 1518,
                               1521, 1527, 1529, 1530, 1587, 1594, 1601, 1629, 2513, 2514, 2515};
// Extends the list of 128 by 2509, 2510 and 2511, each placed after its object's halftone.
constexpr int k2505_readOnly[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1597, 1599, 1471, 1332, 2509,
                                  1506, 1507, 1509, 1465, 1353, 1466, 1334, 1589, 1592, 1467, 1330, 2510,
                                  1473, 1511, 1513, 1514, 1516, 1517, 1519, 1582, 1584, 1520, 1522, 2511,
                                  1523, 1398, 1524, 1526, 1625, 1627, 1393, 1528, 1032};
constexpr int k2505_helpControls[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1597, 1599, 1471, 1332, 2509,
                                      1506, 1507, 1509, 1465, 1353, 1466, 1334, 1589, 1592, 1467, 1330, 2510,
                                      1473, 1511, 1513, 1514, 1516, 1517, 1519, 1582, 1584, 1520, 1522, 2511,
                                      1523, 1398, 1524, 1526, 1625, 1627, 1393, 1528, 1069, 1032};
constexpr auto k2505_help = HelpTable(k2505_helpControls);
// The 19 fields of 128 and the three edge flags make 22. Values and records of sources,
// destinations and simulation all stand in pairs, as a value from 256 or 128 upwards refers to a
// device profile whose record must match it.
constexpr FieldSpan k2505_defaults[] = {
    QV_SPAN(nImageRGBColor),    QV_SPAN(ImageRGBSc),        QV_SPAN(ColorImage),      QV_SPAN(nImageDestColor),
    QV_SPAN(ImageDestSc),       QV_SPAN(bImageEdgeEnhance), QV_SPAN(nCharRGBColor),   QV_SPAN(CharRGBSc),
    QV_SPAN(ColorChar),         QV_SPAN(nCharDestColor),    QV_SPAN(CharDestSc),      QV_SPAN(bCharEdgeEnhance),
    QV_SPAN(nGraphicsRGBColor), QV_SPAN(GraphRGBSc),        QV_SPAN(ColorGraphics),   QV_SPAN(nGraphDestColor),
    QV_SPAN(GraphDestSc),       QV_SPAN(bGraphEdgeEnhance), QV_SPAN(nSimProfileMode), QV_SPAN(SimProfile),
    QV_SPAN(bMatchPaperColor),  QV_SPAN(nSimCMYKGray)};
// The only member that sets manageProfiles, so here 1529 and 1528 depend on the model. The others
// leave it false and their profile buttons do not follow that switch. Hints come from 128, whose
// controls this template extends.
const ColorMember k2505{.templateId = 2505,
                        .hintId = 128,
                        .helpContext = 6633,
                        .fill = k2505_fill,
                        .select = k2505_select,
                        .store = k2505_store,
                        .changes = k2505_changes,
                        .measured = k2505_measured,
                        .icons = k2505_icons,
                        .readOnly = k2505_readOnly,
                        .helpIds = k2505_help.data(),
                        .defaults = k2505_defaults,
                        .downloadManager = true,
                        .manageProfiles = true};

// ---- 2508: colour class 5 on the UI driver's host: one RGB source, image and text, graphics following one ----
constexpr int k2508_fill[] = {1634, 1354, 1335, 1332, 1353, 1334, 1330};
// The list of 125 with the image gray 1335 added between matching and halftone.
constexpr int k2508_select[] = {1634, 1354, 1335, 1332, 1353, 1334, 1330, 1477};
constexpr int k2508_store[] = {1634, 1354, 1335, 1332, 1353, 1334, 1330, 1477};
// Sorted by number, not by object; nine ids for eight stored rows, since both radios are named.
constexpr int k2508_changes[] = {1330, 1332, 1334, 1335, 1353, 1354, 1634, 1475, 1477};
constexpr int k2508_measured[] = {1330, 1332, 1334, 1335, 1353, 1354, 1634};
// Again one common source icon, 1636, and 1403 is back because the image gray is.
constexpr int k2508_icons[] = {1400, 1401, 1402, 1403, 1505, 1510, 1636};
// The locked ids of 125 with 1469 and 1335 added, so the label of the image gray is locked
// together with its combo.
constexpr int k2508_readOnly[] = {1632, 1634, 1501, 1468, 1354, 1469, 1335, 1471, 1332, 1506,
                                  1465, 1353, 1466, 1334, 1467, 1330, 1473, 1477, 1475, 1032};
constexpr int k2508_helpControls[] = {1632, 1636, 1634, 1501, 1468, 1354, 1469, 1335, 1471, 1332, 1506,
                                      1465, 1353, 1466, 1334, 1467, 1330, 1473, 1477, 1475, 1069, 1032};
constexpr auto k2508_help = HelpTable(k2508_helpControls);
// The same four fields as 125 although the dialog has one more combo: the image gray has no entry
// of its own, because ColorImage is copied whole.
constexpr FieldSpan k2508_defaults[] = {QV_SPAN(nCommonRGBColor), QV_SPAN(ColorImage), QV_SPAN(ColorChar),
                                        QV_SPAN(nColorGraphics)};
// Uses the hints of 125. Unlike there, rgbIndexOnly stays false, so whether a record is stored
// with the source 1634 is decided by its catalogue row.
const ColorMember k2508{.templateId = 2508,
                        .hintId = 125,
                        .helpContext = 6632,
                        .fill = k2508_fill,
                        .select = k2508_select,
                        .store = k2508_store,
                        .changes = k2508_changes,
                        .measured = k2508_measured,
                        .icons = k2508_icons,
                        .readOnly = k2508_readOnly,
                        .helpIds = k2508_help.data(),
                        .defaults = k2508_defaults,
                        .refill = false,
                        .activate = OnActivate::Select};

// ---- 2507: colour class 5 on the plug-in's host: image and text with their profiles, graphics following one,
// simulation ----
constexpr int k2507_fill[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1524, 1627};
// The list of 122 without the destination 1525, or that of 124 with the image gray 1335. 1477
// stands before the simulation controls but after both objects it can follow.
constexpr int k2507_select[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1477, 1524, 1526, 1627};
constexpr int k2507_store[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1477, 1524, 1526, 1627};
// Thirteen ids for twelve stored rows. The buttons 1475, 1477 and 1526 come at the end, after the
// combos.
constexpr int k2507_changes[] = {1330, 1332, 1334, 1335, 1353, 1354, 1504, 1509, 1524, 1627, 1475, 1477, 1526};
constexpr int k2507_measured[] = {1330, 1332, 1334, 1335, 1353, 1354, 1504, 1509, 1524, 1627};
// As in 122 but without 1486, which belongs to the destination.
constexpr int k2507_icons[] = {1400, 1401, 1402, 1403, 1482, 1503, 1505, 1508, 1510, 1527, 1529, 1530, 1629};
constexpr int k2507_readOnly[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1471, 1332, 1506,
                                  1507, 1509, 1465, 1353, 1466, 1334, 1467, 1330, 1473, 1477,
                                  1475, 1523, 1398, 1524, 1526, 1625, 1627, 1528, 1393, 1032};
// The locked ids plus 1069, which has no topic and gets -1.
constexpr int k2507_helpControls[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1471, 1332, 1506, 1507,
                                      1509, 1465, 1353, 1466, 1334, 1467, 1330, 1473, 1477, 1475, 1523,
                                      1398, 1524, 1526, 1625, 1627, 1393, 1528, 1069, 1032};
constexpr auto k2507_help = HelpTable(k2507_helpControls);
// The same eleven fields as 124: the added image gray lies in ColorImage and needs no entry.
constexpr FieldSpan k2507_defaults[] = {QV_SPAN(nImageRGBColor),   QV_SPAN(ImageRGBSc),      QV_SPAN(ColorImage),
                                        QV_SPAN(nCharRGBColor),    QV_SPAN(CharRGBSc),       QV_SPAN(ColorChar),
                                        QV_SPAN(nColorGraphics),   QV_SPAN(nSimProfileMode), QV_SPAN(SimProfile),
                                        QV_SPAN(bMatchPaperColor), QV_SPAN(nSimCMYKGray)};
// Behaves as 122 and 124 do: graphics take source and record from the object they follow, are
// stored again after a refill, and activation fills before it selects. Hints are those of 124.
const ColorMember k2507{.templateId = 2507,
                        .hintId = 124,
                        .helpContext = 6633,
                        .fill = k2507_fill,
                        .select = k2507_select,
                        .store = k2507_store,
                        .changes = k2507_changes,
                        .measured = k2507_measured,
                        .icons = k2507_icons,
                        .readOnly = k2507_readOnly,
                        .helpIds = k2507_help.data(),
                        .defaults = k2507_defaults,
                        .downloadManager = true,
                        .graphics = GraphicsFollow::SourceWithProfile,
                        .storeGraphicsAfterRefill = true,
                        .activate = OnActivate::Refill};

// ---- 2530: colour class 6 on the UI driver's host: the halftones only; activation re-selects image and text ----
constexpr int k2530_fill[] = {1332, 1330, 1522};
// One halftone for each object, in the order image, text, graphics. All three are filled combos,
// so fill, select and store agree.
constexpr int k2530_select[] = {1332, 1330, 1522};
constexpr int k2530_store[] = {1332, 1330, 1522};
constexpr int k2530_changes[] = {1330, 1332, 1522};
constexpr int k2530_measured[] = {1330, 1332, 1334, 1353, 1354, 1634};
constexpr int k2530_icons[] = {1505, 1510, 1521};
// Each halftone with its label, as 1471 with 1332, and the group boxes 1501, 1506 and 1473, so
// that the headings are locked too.
constexpr int k2530_readOnly[] = {1501, 1471, 1332, 1506, 1467, 1330, 1473, 1520, 1522, 1032};
constexpr int k2530_helpControls[] = {1501, 1471, 1332, 1506, 1467, 1330, 1473, 1520, 1522, 1069, 1032};
constexpr auto k2530_help = HelpTable(k2530_helpControls);
// The three fields are copied whole and not just the halftone in them. Default therefore also
// restores whatever else they hold, though this dialog does not show it.
constexpr FieldSpan k2530_defaults[] = {QV_SPAN(ColorImage), QV_SPAN(ColorChar), QV_SPAN(ColorGraphics)};
// SelectOnly is the one mode that reads activateSelect; with Select the graphics halftone would be
// selected again as well. No source is shown, so the switches for sources and profiles stay at
// their defaults.
const ColorMember k2530{.templateId = 2530,
                        .hintId = 125,
                        .helpContext = 6632,
                        .fill = k2530_fill,
                        .select = k2530_select,
                        .store = k2530_store,
                        .changes = k2530_changes,
                        .measured = k2530_measured,
                        .icons = k2530_icons,
                        .readOnly = k2530_readOnly,
                        .helpIds = k2530_help.data(),
                        .defaults = k2530_defaults,
                        .refill = false,
                        .activate = OnActivate::SelectOnly,
                        .activateSelect = kHalftoneReselect};

// ---- 2529: colour class 6 on the plug-in's host: the UI driver's halftone member with its own template and help ----
const ColorMember k2529 = [] {
  // Reads k2530 while the namespace's objects are being initialised. That works because objects of
  // one source file are initialised in the order of their definitions, so k2530 has to stay above
  // this one.
  ColorMember m = k2530;
  // Only the template and the help context differ. The copied spans point at the arrays of k2530,
  // so an edit to one of those lists changes both members, and the hint id stays 125.
  m.templateId = 2529;
  m.helpContext = 6633;
  return m;
}();

// ---- 2590: colour class 7 on the UI driver's host: one owner-drawn RGB source, every object's matching, gray and
// halftone ----
constexpr int k2590_fill[] = {1634, 1354, 1335, 1332, 1353, 1334, 1330, 1516, 1519, 1522};
// The common source first, then matching, gray and halftone of each object: 1354, 1335, 1332, then
// 1353, 1334, 1330, then 1516, 1519, 1522. Since the graphics have their own controls, 1477 is not
// needed.
constexpr int k2590_select[] = {1634, 1354, 1335, 1332, 1353, 1334, 1330, 1516, 1519, 1522};
// All ten filled combos are stored; 1513 is not among them, because 1634 serves the graphics as
// well.
constexpr int k2590_store[] = {1634, 1354, 1335, 1332, 1353, 1334, 1330, 1516, 1519, 1522};
constexpr int k2590_changes[] = {1330, 1332, 1334, 1335, 1353, 1354, 1516, 1519, 1522, 1634};
constexpr int k2590_measured[] = {1330, 1332, 1334, 1335, 1353, 1354, 1634};
// 1515, 1518 and 1521 accompany the three graphics combos. 1512, which goes with a separate
// graphics source, is absent.
constexpr int k2590_icons[] = {1400, 1401, 1402, 1403, 1505, 1510, 1515, 1518, 1521, 1636};
constexpr int k2590_readOnly[] = {1632, 1634, 1501, 1468, 1354, 1469, 1335, 1471, 1332, 1506, 1465, 1353,
                                  1466, 1334, 1467, 1330, 1473, 1514, 1516, 1517, 1519, 1520, 1522, 1032};
// 1636 gets the topic of the source it stands beside, 6634, the same as 1632 and 1634.
constexpr int k2590_helpControls[] = {1632, 1636, 1634, 1501, 1468, 1354, 1469, 1335, 1471, 1332, 1506, 1465, 1353,
                                      1466, 1334, 1467, 1330, 1473, 1514, 1516, 1517, 1519, 1520, 1522, 1069, 1032};
constexpr auto k2590_help = HelpTable(k2590_helpControls);
// Besides the common source value, the RGB records of all three objects are restored. They have no
// combo of their own here, so Default is what sets them back in this dialog.
constexpr FieldSpan k2590_defaults[] = {QV_SPAN(nCommonRGBColor), QV_SPAN(ImageRGBSc), QV_SPAN(ColorImage),
                                        QV_SPAN(CharRGBSc),       QV_SPAN(ColorChar),  QV_SPAN(GraphRGBSc),
                                        QV_SPAN(ColorGraphics)};
// Takes neither activation nor the host's refill message, so the lists stay as they were filled.
// The hints are those of 123.
const ColorMember k2590{.templateId = 2590,
                        .hintId = 123,
                        .helpContext = 6632,
                        .fill = k2590_fill,
                        .select = k2590_select,
                        .store = k2590_store,
                        .changes = k2590_changes,
                        .measured = k2590_measured,
                        .icons = k2590_icons,
                        .readOnly = k2590_readOnly,
                        .helpIds = k2590_help.data(),
                        .defaults = k2590_defaults,
                        .refill = false};

// ---- 2589: colour class 7 on the plug-in's host: every object with its profile, and simulation (Default also brings
// back the destination records no control shows) ----
constexpr int k2589_fill[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1513, 1516, 1519, 1522, 1524, 1627};
// The fourteen filled combos plus 1526. It is the list of 2505 without the three destinations and
// the edge enhancement controls.
constexpr int k2589_select[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330,
                                1513, 1516, 1519, 1522, 1524, 1526, 1627};
// Source, matching, gray and halftone for each object, then simulation. Each object is
// independent, so no control has to wait for another object's values.
constexpr int k2589_store[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330,
                               1513, 1516, 1519, 1522, 1524, 1526, 1627};
// The fifteen stored ids sorted by number, except 1526, which follows the combos.
constexpr int k2589_changes[] = {1330, 1332, 1334, 1335, 1353, 1354, 1504, 1509,
                                 1513, 1516, 1519, 1522, 1524, 1627, 1526};
// The fourteen ids of the fill list, graphics combos included, unlike 2506 and 2590.
constexpr int k2589_measured[] = {1330, 1332, 1334, 1335, 1353, 1354, 1504, 1509, 1513, 1516, 1519, 1522, 1524, 1627};
// The icons of 128 without 1587, 1594 and 1601, which go with the destinations.
constexpr int k2589_icons[] = {1400, 1401, 1402, 1403, 1482, 1503, 1505, 1508, 1510,
                               1512, 1515, 1518, 1521, 1527, 1529, 1530, 1629};
constexpr int k2589_readOnly[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1471, 1332, 1506, 1507, 1509,
                                  1465, 1353, 1466, 1334, 1467, 1330, 1473, 1511, 1513, 1514, 1516, 1517,
                                  1519, 1520, 1522, 1523, 1398, 1524, 1526, 1625, 1627, 1393, 1528, 1032};
constexpr int k2589_helpControls[] = {1501, 1502, 1504, 1468, 1354, 1469, 1335, 1471, 1332, 1506, 1507, 1509, 1465,
                                      1353, 1466, 1334, 1467, 1330, 1473, 1511, 1513, 1514, 1516, 1517, 1519, 1520,
                                      1522, 1523, 1398, 1524, 1526, 1625, 1627, 1393, 1528, 1069, 1032};
constexpr auto k2589_help = HelpTable(k2589_helpControls);
// Sixteen fields. The destinations come in as records alone, without nImageDestColor,
// nCharDestColor and nGraphDestColor, so Default leaves those three values unchanged.
constexpr FieldSpan k2589_defaults[] = {
    QV_SPAN(nImageRGBColor),    QV_SPAN(ImageRGBSc), QV_SPAN(ColorImage),       QV_SPAN(ImageDestSc),
    QV_SPAN(nCharRGBColor),     QV_SPAN(CharRGBSc),  QV_SPAN(ColorChar),        QV_SPAN(CharDestSc),
    QV_SPAN(nGraphicsRGBColor), QV_SPAN(GraphRGBSc), QV_SPAN(ColorGraphics),    QV_SPAN(GraphDestSc),
    QV_SPAN(nSimProfileMode),   QV_SPAN(SimProfile), QV_SPAN(bMatchPaperColor), QV_SPAN(nSimCMYKGray)};
// Has the download manager, but activation is not taken. New profiles reach the combos through the
// host's message 1124 instead, as refill keeps its default of true.
const ColorMember k2589{.templateId = 2589,
                        .hintId = 128,
                        .helpContext = 6633,
                        .fill = k2589_fill,
                        .select = k2589_select,
                        .store = k2589_store,
                        .changes = k2589_changes,
                        .measured = k2589_measured,
                        .icons = k2589_icons,
                        .readOnly = k2589_readOnly,
                        .helpIds = k2589_help.data(),
                        .defaults = k2589_defaults,
                        .downloadManager = true};

}  // namespace

// The signature has no place for a member, so each template needs its own procedure to tie its
// table to the shared frame. Result and *handled come from RunColorMember unchanged.
LRESULT ColorSetting122_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k122, dialog, message, wParam, lParam, handled);
}
LRESULT ColorSetting124_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k124, dialog, message, wParam, lParam, handled);
}
LRESULT ColorSetting128_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k128, dialog, message, wParam, lParam, handled);
}
LRESULT ColorSetting123_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k123, dialog, message, wParam, lParam, handled);
}
// Serves the same template as ColorSetting123_DlgProc. Using the wrong one of the two would show
// the same dialog and differ only when the settings are locked.
LRESULT ColorSetting123Type3_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k123Type3, dialog, message, wParam, lParam, handled);
}
LRESULT ColorSetting125_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k125, dialog, message, wParam, lParam, handled);
}
LRESULT ColorSetting2506_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k2506, dialog, message, wParam, lParam, handled);
}
LRESULT ColorSetting2505_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k2505, dialog, message, wParam, lParam, handled);
}
LRESULT ColorSetting2508_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k2508, dialog, message, wParam, lParam, handled);
}
LRESULT ColorSetting2507_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k2507, dialog, message, wParam, lParam, handled);
}
LRESULT ColorSetting2530_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k2530, dialog, message, wParam, lParam, handled);
}
// Runs the altered copy of the 2530 member, so both halftone dialogs react alike to every message
// apart from template and help context.
LRESULT ColorSetting2529_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k2529, dialog, message, wParam, lParam, handled);
}
LRESULT ColorSetting2590_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k2590, dialog, message, wParam, lParam, handled);
}
LRESULT ColorSetting2589_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  return RunColorMember(k2589, dialog, message, wParam, lParam, handled);
}

}  // namespace ddproc
