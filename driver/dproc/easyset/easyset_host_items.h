// The plug-in host's own common-UI items (paper, orientation, copies, duplex, N-up...) mirror the private
// settings: after an Easy Set replaced them, and after every constraint pass that ran to its end (the pass may
// have forced settings), the host items are set from the working block. Nothing happens on the UI driver's host,
// which reads the block itself.
#pragma once

#include <windows.h>

#include "sheet_context.h"

// Every host item from the working block, and the public DEVMODE's paper, orientation, media, source and
// duplex with them.
void SyncHostCommonItems(HWND page, const SheetContext *ctx);
// Interleaved transparencies need collated copies: with several uncollated copies the interleave goes (the
// page is told of the change and the Easy Set becomes untitled). TRUE when it went.
BOOL FixOhpWithCopies(HWND page, const SheetContext *ctx);
// The core driver's duplex item follows the double-sided setting: "None" for simplex, else no tumble when the
// binding edge is a side of the sheet, tumble otherwise.
void SelectHostDuplexItem(const SheetContext *ctx, BYTE duplex, bool bindingOnSide);
