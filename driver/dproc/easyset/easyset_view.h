// The Edit Easy Set dialog's settings view: a tab strip (one tab per document page) over a report list of what
// the selected Easy Set holds, each row a model label, an on/off state image and the value as the pages show it.
//
// The view reads an Easy Set only through the record its text builds with every restore flag set, so it shows
// the Easy Set's lists whatever the Easy Set's own flags say; it never changes settings. The row tables are
// plain functions of the record and the model (EsView_Rows), the list view only shows them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "display_strings.h"
#include "easyset_store.h"
#include "model_info.h"
#include "settings_serializer.h"
#include "sheet_context.h"

inline constexpr int kEsViewTabs = 1915, kEsViewList = 1916;

// The tab values (tab item data); the strip offers no finishing tab, a host may add one.
enum EsViewTab : int {
  kEsViewBasic = 1,
  kEsViewLayout = 2,
  kEsViewFinisher = 3,
  kEsViewCoverPage = 4,
  kEsViewWatermarksForms = 5,
  kEsViewQuality = 6,
  kEsViewOther = 7,
};

struct EasySetLabelRow {
  char key[260];
  WCHAR label[260];
};

// The row labels of the model's "Easy_ShowSetting" section, in section order. Each Edit dialog loads and frees
// its own table, so one dialog's end never takes another's labels.
struct EasySetLabelTable {
  std::vector<EasySetLabelRow> rows;
};

// The table from the model file beside the library (or at `modelPath`); empty, never null unless memory runs
// out, when the file or the section is missing.
EasySetLabelTable *EsView_LoadLabels();
EasySetLabelTable *EsView_LoadLabelsFrom(const std::u16string &modelPath);
void EsView_FreeLabels(EasySetLabelTable *table);
// The label of the first row whose key equals `key` (without regard to case), at most 259 characters; empty
// for an unknown key or no table.
void GetEasySetLabel(const EasySetLabelTable *table, const char *key, WCHAR *out260);
// The text of the first row of `rows` with the key, its mnemonic markers taken out ("&&" gives "&", a final "&"
// stays); empty without a table or a row.
void GetDispStringByKey(const DisplayStringRow *rows, const char *key, WCHAR *out260);

// The tabs with their page names and values (six; the 2012 build has no Other tab); the three columns, the
// state images and full-row selection.
void EsView_InitTabs(HWND tabs, const std::u16string &modelPath);
void EsView_InitColumns(HWND list, const std::u16string &modelPath);
// The model file the dialog's view reads.
std::u16string EsView_ModelPath();

// A record of the entry read with every restore flag set onto `buffer` (a copy of the sheet's settings); null
// when the text does not read. The caller frees it with FreeEasySetRecord and delete.
EasySetRecord *BuildEasySetViewRecord(const SheetContext *ctx, const EasySetEntry *entry, OEMDEV *buffer);

// What the rows are made from besides the record.
struct EsViewSource {
  const SheetContext *ctx = nullptr;  // the paper texts and the host kind; none gives no paper names
  const EasySetLabelTable *labels = nullptr;
  const ModelInfo *model = nullptr;
  std::u16string modelPath;  // the option texts of the built-in tables
};

// One row: column texts, indent 0 to 2, state image 0 (none), 1 (off) or 2 (on), and the separator mark.
struct EsViewRow {
  std::u16string label, value1, value2;
  int indent = 0;
  int state = 0;
  bool separator = false;
};

std::vector<EsViewRow> EsView_Rows(int tab, const EsViewSource &source, const EasySetRecord &record);
// Refills the list with the tab's rows (redrawing off meanwhile), sizes the columns and, on the watermark and
// quality tabs, writes the separator rows' dashes.
void EsView_Fill(int tab, HWND list, const EsViewSource &source, const EasySetRecord *record);
// The selected tab's view of the record.
void EsView_Show(HWND tabs, HWND list, const EsViewSource &source, const EasySetRecord *record);

void EsView_AddRow(HWND list, const EsViewRow &row, int index);
int EsView_CountColumns(HWND list);
void EsView_AutoSizeColumns(HWND list);
void EsView_DrawSeparators(HWND list);

// The document and output paper texts the basic tab shows for the block.
void GetEasySetPaperTexts(const SheetContext *ctx, const ModelInfo *model, const OEMDEV &block, WCHAR *paper260,
                          WCHAR *output260);
