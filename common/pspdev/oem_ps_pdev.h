// The rendering plug-in's per-device record. It leaves the plug-in whole (escape 65539), so its layout is
// fixed: 848 bytes, little-endian, without alignment; the reserved fields carry nothing a receiver may use.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

inline constexpr int kOemPsHookCount = 27;
inline constexpr int kOemPsDocNameChars = 200;

#pragma pack(push, 1)
struct OemPsPdev {
  uint64_t pfnDriver[kOemPsHookCount];  // the driver's own function of each hook row, 0 when it had none
  BYTE reserved0[4];
  WCHAR szDocName[kOemPsDocNameChars + 1];
  BYTE reserved1[26];
  uint64_t hPalette;        // RGB palette made while pass-through is off
  BYTE reserved2[32];
  int32_t bResetPending;    // ResetPDEV carried a running document over
  int32_t nSettingsChanged; // -1 changed at that reset, 0 unchanged
  uint32_t nPagesStarted;
  int32_t bDocOpen;
  int32_t szlPhysSize[2];
  int32_t ptlPhysOffset[2];
  uint32_t dwJobId;
  uint32_t nLayoutPages;    // pages of the current layout run
  int32_t nNupCode;
  uint32_t nPrevDocPages;
  uint32_t nPhysicalSheets;
  BYTE reserved3[4];
  int32_t nFirstOrientation;
  int32_t nPageLayout;
  int32_t bPageBorder;
  int32_t bSeparatorWritten;
  int32_t bFrontSide;
  uint32_t nPagePositions;
  uint32_t nPrevPagePositions;
  BYTE reserved4[12];
  BYTE reserved5[8];
  uint64_t hCaptureFile;    // overlay-creation job's form file; all bits set when none
  uint32_t nSheetFaces;
  BYTE reserved6[2];
  char szDriverJobId[27];
  BYTE reserved7[3];
  int32_t bSuppressOutput;
  int16_t nInterimItem;
  BYTE reserved8[2];
  BYTE reserved9[4];
};
#pragma pack(pop)

static_assert(sizeof(OemPsPdev) == 848);
static_assert(offsetof(OemPsPdev, szDocName) == 220 && offsetof(OemPsPdev, hPalette) == 648);
static_assert(offsetof(OemPsPdev, bResetPending) == 688 && offsetof(OemPsPdev, nPagesStarted) == 696);
static_assert(offsetof(OemPsPdev, bDocOpen) == 700 && offsetof(OemPsPdev, szlPhysSize) == 704);
static_assert(offsetof(OemPsPdev, ptlPhysOffset) == 712 && offsetof(OemPsPdev, dwJobId) == 720);
static_assert(offsetof(OemPsPdev, nLayoutPages) == 724 && offsetof(OemPsPdev, nNupCode) == 728);
static_assert(offsetof(OemPsPdev, nPrevDocPages) == 732 && offsetof(OemPsPdev, nPhysicalSheets) == 736);
static_assert(offsetof(OemPsPdev, nFirstOrientation) == 744 && offsetof(OemPsPdev, nPageLayout) == 748);
static_assert(offsetof(OemPsPdev, bPageBorder) == 752 && offsetof(OemPsPdev, bSeparatorWritten) == 756);
static_assert(offsetof(OemPsPdev, bFrontSide) == 760 && offsetof(OemPsPdev, nPagePositions) == 764);
static_assert(offsetof(OemPsPdev, nPrevPagePositions) == 768 && offsetof(OemPsPdev, hCaptureFile) == 792);
static_assert(offsetof(OemPsPdev, nSheetFaces) == 800 && offsetof(OemPsPdev, szDriverJobId) == 806);
static_assert(offsetof(OemPsPdev, bSuppressOutput) == 836 && offsetof(OemPsPdev, nInterimItem) == 840);

inline constexpr uint64_t kNoCaptureFile = ~uint64_t{0};

// N-up code of a job: nNup when bNup is set; 7, 8 and 9 lay out one page.
inline int32_t OemPsNupCode(BYTE bNup, BYTE nNup) {
  if (!bNup || nNup == 7 || nNup == 8 || nNup == 9) return 0;
  return nNup;
}
// Pages on one sheet face for an N-up code.
inline uint32_t OemPsNupFactor(int32_t code) {
  switch (code) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 6;
    case 4: return 9;
    case 5: return 16;
    default: return 1;
  }
}
