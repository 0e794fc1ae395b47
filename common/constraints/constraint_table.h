// The constraint table: one entry per control-table row (the device-option row expanded into one entry per
// device option), with the feature's option list from the model, and the binding of every entry to the field of
// the settings it edits for one pass. Process-wide; a pass rebinds it to its own sheet's settings first.
#pragma once

#include <windows.h>

#include <string_view>

#include "control_table.h"
#include "devmode.h"
#include "device_options.h"
#include "model_info.h"
#include "oemdev.h"
#include "custom_paper.h"
#include "option_item.h"

// How a bound field is read and written.
enum ConstraintValueType : LONG {
  kValueI32 = 1,
  kValueU8 = 4,
  kValueI16 = 5,
  kValueU16 = 6,
  kValueI32b = 8,
  kValueI8 = 9,
  kValueColor = 10,  // a COLORREF: read and written as 32 bits
};

// Special option indexes and values of the rule lookups.
constexpr LONG kOptionNotFound = 0xFFFF;
constexpr LONG kOptionNoList = 0xFFFE;
constexpr LONG kOptionEmpty = 0xFFFD;
constexpr LONG kOptionEmptyValue = 0xFFFC;
constexpr LONG kOptionDefaultPaper = 0xFFEF;

struct ConstraintEntry {
  LONG nControlId;
  LONG anCompanions[kMaxRowIds];
  LONG nIconControl;
  LONG anDialogs[kMaxRowIds];
  LONG nKind;
  WCHAR szFeature[32];
  WCHAR szOption[32];
  LONG bExpanded;
  LONG bDeviceData;
  void *pField;
  LONG nValueType;
  LONG nForcedValue;  // -1: none pending
  LONG bRestricted;
  LONG bDevicePart;
  OptionItemHead *pOptions;
  LONG bReadOnly;  // bound for restriction and enabling only (texts that a number cannot be stored into)
};

struct ConstraintTableState {
  ConstraintEntry *pEntries;  // ends with an entry whose key is empty
  LONG nEntries;
  const ModelInfo *pModel;
  const DeviceOptionFeature *pDeviceOptions;
  LONG nDefaultPaperSize;     // the default block's nPaperSize ("DefaultPaper" in a rule)
  char szBindingEdgeKey[32];  // the binding-edge row's current key
  LONG iPaperSize, iOutPaperSize, iResolution, iStapleOp, iHolePunchOp, iUserPaperWidth, iUserPaperLength,
      iOutUserPaperWidth, iOutUserPaperLength, iColAdjSmoothing, iHeaderFooter, iBindingEdge;
};

// Builds the process's table from the control table, the model and the device-option list (either may be
// null); FALSE without memory (the table is then empty and every lookup fails).
BOOL BuildConstraintTable(const ModelInfo *model, const DeviceOptionFeature *deviceOptions);
void FreeConstraintTable();
ConstraintTableState &ProcessConstraintTable();

// The custom-paper dialog's working papers and the position selected in its list 1547; the dialog sets them.
// Paper_Width and Paper_Length bind to the selected paper's size while the dialog holding the list runs a pass.
struct CustomPaperDialogState {
  qv::stores::CustomPaperData *pPapers;
  LONG nPosition;  // -1: none selected
};
CustomPaperDialogState &ProcessCustomPaperDialog();
// The selected position, or -1 when it is past the stored papers.
LONG GetCustomPaperSelection();

// Binds every entry for one pass; any data argument may be null.
void BindConstraintEntries(HWND dialog, LONG changedControl, OEMDEV *block, DeviceOptionBlock *options,
                           const void *uiState);
LONG ReadConstraintValue(const void *field, LONG entry);
// Writes by the entry's value type; nothing for a null field or a read-only entry.
void StoreConstraintValue(LONG entry, void *field, LONG value);

LONG FindConstraintEntry(LONG controlId);
LONG IsControlRestricted(LONG dialogId, LONG controlId);
LONG ShowControlByRestriction(HWND dialog, LONG dialogId, LONG controlId, BOOL check);
LONG OptionIndexFromName(const WCHAR *text, LONG entry);
LONG OptionValueFromIndex(LONG entry, LONG index);
LONG FindEntryForRuleName(const WCHAR *name, const WCHAR *qualifier);
OptionItemHead *FindOptionItem(const WCHAR *feature, const char *option);
LONG SelectBindingEdgeFeature(const ModelInfo *model, const OEMDEV *block);

// The option items of a list, stepping by the first item's size; null past the end.
OptionItemHead *OptionAt(OptionItemHead *list, LONG index);

// One line of the binding list: a feature key, the settings field it binds (its [OEMDEV] name) and the value
// type. The lines are checked against the block's field table: a line whose width differs binds nothing.
struct BindingLine {
  std::string_view feature;
  std::string_view field;
  LONG type;
};
std::span<const BindingLine> BindingLines();
// The width in bytes a value type reads and writes (0 for none).
size_t ValueTypeWidth(LONG type);
