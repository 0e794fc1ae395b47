// The job's working DEVMODE record: the printer's settings, the application's where it passed a valid
// driver DEVMODE, the public fields it marked in dmFields, repaired to fit the model.
#pragma once

#include <windows.h>

#include "full_devmode_layout.h"
#include "model_info.h"

namespace qv::render {

// dmSpecVersion 0x401, dmSize 220, dmDriverExtra 7412, the check dword, the block's second size, model id
// "RXT410", PDL "PCLXL" and the checksum, tested in that order; nothing past the public part is read unless
// dmDriverExtra is 7412.
bool CheckPrivateDevMode(const DEVMODEW *dm);

// The printer's default DEVMODE with its device-settings part from printer data; rebuilt through the UI
// driver (or, without one, from the block's template) when either is missing or not valid.
bool LoadPrinterDevMode(FullDevModeLayout *record, HANDLE printer, LPCWSTR printerName, const ModelInfo *model);
// The device-settings part as the two printer-data values; false at the first failed write.
bool SavePrivateDevModePrinterData(const FullDevModeLayout *record, HANDLE printer);

bool MergeDevModeForPdev(FullDevModeLayout *out, const DEVMODEW *app, HANDLE printer, LPCWSTR printerName,
                         const ModelInfo *model);
void MergePublicDevModeFields(FullDevModeLayout *record, const DEVMODEW *app, const ModelInfo *model);
void UpdatePublicDevModeFields(FullDevModeLayout *record, LPCWSTR printerName, const ModelInfo *model);
// Whether dmDuplex changed.
bool SetPublicDuplex(FullDevModeLayout *record, const ModelInfo *model);

// 0 without N-up and for the poster kinds 7 to 9, else nNup.
int EffectiveNupKind(const OEMDEV &block);
// Each of four margins (0.1 mm) in pixels at the resolution.
LONG MarginToPixels(LONG tenthsMm, LONG resolution);

// Model list lookups the merge uses.
const PaperSizeItem *FindModelPaper(const ModelInfo *model, LONG id);

}  // namespace qv::render
