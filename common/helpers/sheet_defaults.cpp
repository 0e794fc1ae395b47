/*
 * Reads a printer's stored default settings block, decides whether a block counts as portrait, and
 * uses that answer to sort its N-up layout into a small class number.
 */
#include "settings_helpers.h"

#include "layout_geometry.h"
#include "model_generation.h"

BOOL ReadDefaultOEMDev(HANDLE printer, OEMDEV *block) {
  OEMDEV read;
  DWORD type = 0, needed = 0;
  DWORD status = GetPrinterDataW(printer, const_cast<LPWSTR>(u"DefaultOEMDEV"), &type, reinterpret_cast<BYTE *>(&read),
                                 sizeof read, &needed);
  // The caller's block is written only after this size check, so on FALSE it keeps its contents.
  if (status != ERROR_SUCCESS || needed != kOEMDevSize) return FALSE;
  if (block) *block = read;
  return TRUE;
}

bool SquarePaperCountsAsPortrait() {
  return LibraryGeneration() == ModelGeneration::k2012 && GetOsVersionClass() != 0;
}

bool IsEffectivePortrait(const OEMDEV &block, bool withOutputPaper) {
  if (block.nOrientation == 1) return true;
  if (!SquarePaperCountsAsPortrait()) return false;
  return IsSquareDocumentPaper(block) || (withOutputPaper && IsSquareOutputPaper(block));
}

int GetNupKind(const OEMDEV &block) {
  LONG kind = NupLayoutKind(block);
  // Kind 1 alone depends on orientation; kind 0 ends at -1.
  if (kind == 1) return IsEffectivePortrait(block) ? 0 : 1;
  if (kind >= 2 && kind <= 5) return 2;
  return -1;
}
