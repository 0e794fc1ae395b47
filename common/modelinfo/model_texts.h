// The settings library's model texts and option tables: built-in rows with their keys (usable without a model
// file), overwritten by the model load. The pages and dialogs read them; the load is the only writer.
#pragma once

#include <windows.h>

#include "display_strings.h"
#include "model_generation.h"
#include "model_info.h"
#include "option_item.h"
#include "vmd_file.h"

#pragma pack(push, 1)
// The pages' N-up and copy-protect rows: an option row and two bytes of their own.
struct WideOptionRow {
  OptionItem item;
  BYTE extra[2];
};
#pragma pack(pop)
static_assert(sizeof(WideOptionRow) == 146);

// A minimum/maximum pair of a numeric section; `scale` is applied when the model gives one.
struct SectionLimits {
  const char *section;
  LONG minimum;
  LONG maximum;
  LONG scale;
};
constexpr size_t kSectionLimitCount = 20;

constexpr size_t kNupRows = 7;        // 1, 2, 4, 6, 9, 16 pages, and the end
constexpr size_t kNupStyleRows = 5;   // four page orders, and the end
constexpr size_t kWatermarkFonts = 32;
constexpr size_t kPerPageLists = 10;
constexpr WORD kPerPageListIconId = 32516;  // the system information icon
constexpr size_t kDeviceOverlayNumbers = 100;

struct ModelTexts {
  WCHAR easySetDefaultName[32];
  WCHAR easySetUntitledName[32];

  DisplayStringRow property0[4];
  DisplayStringRow createOvlForm[2];
  DisplayStringRow importOvlForm[2];
  DisplayStringRow manageOvlForm[6];
  DisplayStringRow overlayInfo[11];
  DisplayStringRow fontSetting[3];

  WideOptionRow nup[kNupRows];
  WideOptionRow nupCopies[3][kNupRows];  // the first from "Nup" row 0, the others from row 1 on
  OptionItem nupStyle[kNupStyleRows];
  OptionItem pageOrderLeftRight[3];
  OptionItem pageOrderTopBottom[3];
  OptionItem pageOrderRowsColumns[kNupStyleRows];

  OptionItem bindingEdgePortrait[5];
  OptionItem bindingEdgeLandscape[5];
  OptionItem overlaySwitch[5];
  OptionItem pureBlack[4];
  OptionItem printWithBlack[4];
  OptionItem blackOverPrint[3];
  OptionItem blankRatio[3];

  // The per-page lists' names ("PerPageList1".. = 1..10); a new list takes its name from them.
  OptionItem perPageListNames[kPerPageLists + 1];
  // The device overlay dialog's choices: overlay numbers "DevOvlDevSetting01".."DevOvlDevSetting100" = 1..100 for
  // the surface and the back, colours, placements and pages.
  OptionItem devOvlSurfaceNames[kDeviceOverlayNumbers + 1];
  OptionItem devOvlBackNames[kDeviceOverlayNumbers + 1];
  OptionItem devOvlSurfaceColor[10];
  OptionItem devOvlSurfacePlacement[4];
  OptionItem devOvlBackColor[10];
  OptionItem devOvlBackPlacement[4];
  OptionItem devOvlPages[3];

  WCHAR overlayNoneLabel[32];
  WCHAR noPrinterFontLabel[32];
  WCHAR watermarkFonts[kWatermarkFonts][32];
  WCHAR defaultWatermarkFont[32];

  SectionLimits limits[kSectionLimitCount];

  BYTE consumablesShop;
  char consumablesUrl[256];
  char downloadManagerFile[256];
  WCHAR windowFont[32];
  LONG tabPaperDefaults[9];
  // The page-independent rows of "Property_0" the pages' shared buttons read: the view toggle (1130) and the
  // printer-information button (1201).
  DisplayStringRow commonButtons[6];
};

ModelTexts &GetModelTexts();
// Back to the built-in rows and texts.
void ResetModelTexts();
// The limits pair of a numeric section (built-in until loaded); null for a section the table lacks.
const SectionLimits *FindSectionLimits(LPCSTR section);
// The row of a display-string table by key, or null.
const DisplayStringRow *FindDisplayRow(const DisplayStringRow *table, const char *key);

// The steps of the model load that fill these tables, in the load's order; absent sections keep the built-ins.
// The 2012 generation keeps the built-in blank-page-check list whatever the model holds.
void LoadModelDisplayTexts(VmdFile *file, const ModelInfo *info,
                           ModelGeneration generation = ModelGeneration::k2016);
void LoadModelLimits(VmdFile *file);
void LoadModelShopAndVendor(VmdFile *file);
// The window font by the model's language, and the tab-paper defaults from the locale's paper.
void ApplyModelLanguageAndPaper(const ModelInfo *info, LONG localePaperId);  // the tab-paper list's row of that id
