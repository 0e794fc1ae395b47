// What the frame asks of the Easy Set strip, which lives above it: the untitled marking after a repair, whether
// the current Easy Set restores the original size and orientation, and the Edit Easy Set dialog's situation
// slots. The strip binds them when a page first initialises; unbound, the frame does without.
#pragma once

#include <windows.h>

#include "sheet_context.h"

struct EasySetFrameHooks {
  void (*markUntitled)(HWND page, const SheetContext *ctx) = nullptr;
  // Whether the sheet's current Easy Set exists and its first restore flag is set.
  bool (*currentRestoresFirst)(const SheetContext *ctx) = nullptr;
  // Up to `max` HintStr slots for dialog 168; their count.
  int (*editSituation)(HWND dialog, const SheetContext *ctx, int *slots, int max) = nullptr;
};

inline EasySetFrameHooks &EasySetHooks() {
  static EasySetFrameHooks hooks;
  return hooks;
}
