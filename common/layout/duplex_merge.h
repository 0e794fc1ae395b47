// An application's duplex choice brought into a private settings block, and the public dmDuplex the block's
// fields give back: one rule for the settings library's merge and the PostScript plug-in's.
#pragma once

#include "model_info.h"
#include "oemdev.h"

// Models with four binding edges ("4Bind"): nDuplex from `duplex` (DMDUP_VERTICAL or DMDUP_HORIZONTAL double-
// sided, anything else single-sided), and for double-sided the binding edge moved to the flip's family for the
// printed sheet's turn.
void MergeNupSetting(OEMDEV *block, SHORT duplex);
// Other models, double-sided input: nDuplex 2, and an automatic binding resolved by the flip, the N-up turn,
// the Combination layout and the incoming orientation.
void MergeLayoutModeSetting(const ModelInfo *model, OEMDEV *block, const DEVMODEW &in);
// The whole duplex step of a merge: a booklet kind stays, a four-edge model takes MergeNupSetting, double-sided
// input MergeLayoutModeSetting, anything else single-sided.
void MergeDuplexSetting(const ModelInfo *model, OEMDEV *block, const DEVMODEW &in);

// dmDuplex as the private fields say: single-sided DMDUP_SIMPLEX; a booklet kind or bMusenToji DMDUP_VERTICAL;
// double-sided by whether the binding lies on a side edge; any other nDuplex keeps `current`.
SHORT DuplexModeFromBlock(const ModelInfo *model, const OEMDEV &block, SHORT current);
