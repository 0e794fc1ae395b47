// The geometric questions every user of a private settings block asks alike: on which orientation of sheet the
// job is printed once booklet, N-up and the Combination layout are applied, where the binding edge lies (the
// automatic position resolved), and which media type a tray carries. Pure functions of the model and the block:
// they read only, allocate nothing and never fail. A null model counts as a model without any of the switches.
#pragma once

#include "model_info.h"
#include "oemdev.h"
#include "paper_codes.h"

// Printed-sheet orientations.
constexpr LONG kSheetPortrait = 1;
constexpr LONG kSheetLandscape = 2;

// Binding positions of nBinding that these rules produce or treat specially.
constexpr LONG kAutoBinding = 14;
constexpr LONG kLeftBinding = 15;
constexpr LONG kRightBinding = 16;
constexpr LONG kTopBinding = 17;

constexpr SHORT kAutoTray = 7;             // "InTrayAuto"
constexpr SHORT kSelectedTray = 0x7FFF;    // the tray of nDefaultSource
constexpr LONG kNoTrayInfo = 10;           // GetTrayInfoIndex: the automatic tray, or a tray without entry

// nNup when bNup is set, else 0; the poster kinds 7 to 9 count as 0.
LONG NupLayoutKind(const OEMDEV &block);
// bNup set with a poster kind (7 "2x2", 8 "3x3", 9 "4x4").
bool IsPosterLayout(const OEMDEV &block);
// nDuplex 3 "Booklet" or 4 "Booklet_Noreduction".
bool IsBookletDuplex(const OEMDEV &block);

// 1 or 2: the orientation of the printed sheet for a document of `orientation`. An N-up kind outside the known
// ones gives `orientation`'s low byte unchanged.
LONG GetLayoutOrientation(const ModelInfo *model, SHORT orientation, const OEMDEV &block);
// 1 when N-up alone puts the document (nOrientation) on a landscape sheet, 0 on a portrait one, -1 for an N-up
// kind outside the known ones. The 2012 library (LibraryGeneration) counts a square document paper as portrait.
LONG GetNupRotation(const OEMDEV &block);
// The same where a square document paper may count as portrait whatever nOrientation says (the 2012 build).
LONG GetNupRotation(const OEMDEV &block, bool squareIsPortrait);
// The document paper is square: a user-defined paper of equal sides, or any paper whose sizPaper sides are equal.
bool IsSquareDocumentPaper(const OEMDEV &block);
// The same test of the output paper (nOutPaperSize, sizOutUserDefPaperMM, sizOutPaper).
bool IsSquareOutputPaper(const OEMDEV &block);

// 15 "LeftBinding" or 17 "TopBinding": where automatic binding goes for `paper` on a sheet of `sheetOrientation`.
LONG GetAutoBindingPosition(const ModelInfo *model, SHORT paper, LONG sheetOrientation, const OEMDEV &block);
// nBinding, with 14 "AutoBinding" resolved for the output paper and the printed sheet.
LONG GetBindingPosition(const ModelInfo *model, SHORT orientation, const OEMDEV &block);
// Whether the resolved binding edge is a side edge of the printed sheet.
BOOL IsBindingOnSide(const ModelInfo *model, SHORT orientation, const OEMDEV &block);

// The media type set for `tray` (0x7FFF: the selected tray); 0 when no entry holds the tray.
SHORT GetTrayMediaType(const ModelInfo *model, SHORT tray, const OEMDEV &block);
// 0 to 9: the PTInfoEach entry of `tray`; 10 for the automatic tray and for a tray without entry. 0x7FFF is
// taken as it stands.
LONG GetTrayInfoIndex(const ModelInfo *model, SHORT tray, const OEMDEV &block);
// The PTInfoEach entry of `tray` after the same rule, or null (also for the automatic tray).
const OEMDevPaperType *FindTrayInfo(SHORT tray, const OEMDEV &block);

// The media record of `tray` for the job's media values: 0x7FFF the selected tray, the automatic tray its own
// record, another tray its first PTInfoEach entry; null when none. The weight, colour and punch of that record
// (0 when none).
const OEMDevPaperType *TrayMediaRecord(SHORT tray, const OEMDEV &block);
SHORT GetTrayMediaWeight(const ModelInfo *model, SHORT tray, const OEMDEV &block);
SHORT GetTrayMediaColor(const ModelInfo *model, SHORT tray, const OEMDEV &block);
BYTE GetTrayMediaPrePunched(const ModelInfo *model, SHORT tray, const OEMDEV &block);
