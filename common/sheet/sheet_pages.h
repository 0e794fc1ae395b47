// The package's property pages as both UI hosts add them: the template, the settings library's procedure and
// the model data's title of each, in the document sheet's order and then the printer sheet's.
#pragma once

#include <windows.h>

#include <cstddef>

struct SheetPageRow {
  DWORD dialogId;
  const char *procedure;
  const char *titleSection;
  const char *titleKey;
};

inline constexpr SheetPageRow kSheetPages[] = {
    {800, "Prc_DocMyTabProc", "Property_MT1", "Prop_MyTab1"},
    {100, "Prc_DocPaper1Proc", "Property_1", "Prop_Basic"},
    {101, "Prc_DocPaper2Proc", "Property_2", "Prop_Layout"},
    {112, "Prc_DocCoverPageProc", "Property_3", "Prop_CoverPage"},
    {109, "Prc_DocFinishingProc_T1", "Property_12", "Prop_Finisher"},
    {190, "Prc_DocWOProc", "Property_4", "Prop_WatermarksForms"},
    {105, "Prc_DocQualityProc", "Property_6", "Prop_Quality"},
    {187, "Prc_DocOtherProc", "Property_Other", "Prop_Other"},
    {102, "Prc_PrnDeviceOptionProc", "Property_10", "Prop_Configure"},
    {107, "Prc_PrnSettingsProc", "Property_11", "Prop_Settings"},
};
// My Tab; the document pages from Basics to Other (the Finish page among them is the UI driver's alone); the
// printer pages to the end.
inline constexpr std::size_t kSheetMyTabRow = 0, kSheetFirstDocumentRow = 1, kSheetFinishRow = 4,
                             kSheetFirstPrinterRow = 8;
