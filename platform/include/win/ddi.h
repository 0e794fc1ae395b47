// The graphics engine's side of the driver interface: driver tables, device and object structures, font
// structures and the Eng* services, with the Win32 names, values and 64-bit layouts.
#pragma once

#include <cstddef>

#include "win/devmode.h"
#include "win/gdi.h"
#include "win/types.h"

// ---- Basic types ---------------------------------------------------------------------------------------
typedef ULONG FLONG;
// Four fraction bits make one unit a sixteenth of a pixel, so 1.5 is stored as 24. The 28 bits
// left for the whole part limit coordinates to about 134 million either way.
typedef LONG FIX;  // 28.4 fixed point
typedef LONG LDECI4;
// 32 bits wide even in a 64-bit build, unlike the standard ptrdiff_t. It holds a byte offset
// inside one block, as the dp fields of IFIMETRICS do, and cannot hold a pointer.
typedef LONG PTRDIFF;
// A plain 32-bit number, not a pointer-sized handle. That is why structures such as GLYPHPOS have
// four bytes of padding between an HGLYPH and the pointer after it.
typedef ULONG HGLYPH;
typedef ULONG IDENT;
typedef SHORT FWORD;
// Generic slot type for a driver's function table. A pointer stored this way must be cast to the
// PFN_Drv type that matches its index before the call, because calling through this empty
// signature would pass no arguments.
typedef LONG_PTR(WINAPI *PFN)();

// These handles are pointer-sized: the SURFOBJ assertion that puts dhpdev at offset 16 holds only
// if the two handles before it take 8 bytes each.
DECLARE_HANDLE(HSURF);
DECLARE_HANDLE(DHSURF);
DECLARE_HANDLE(DHPDEV);
DECLARE_HANDLE(HDEV);
DECLARE_HANDLE(HDRVOBJ);

// The cast makes this 0xFFFFFFFF, the same bits as FD_ERROR, so the two can be told apart only by
// where the value was returned.
#define HGLYPH_INVALID ((HGLYPH)-1)
// Whole pixels to 28.4: 3 becomes 48. Values beyond about 134 million in magnitude do not fit in
// the result.
#define LTOFX(x) ((x) << 4)
// The arithmetic shift rounds towards minus infinity rather than towards zero, exactly as
// FXTOLFLOOR does: 24 (1.5) gives 1, but -24 (-1.5) gives -2.
#define FXTOL(x) ((x) >> 4)
#define FXTOLFLOOR(x) ((x) >> 4)
// Adding 15 before the shift carries any fraction into the next pixel: 17 gives 32 >> 4 = 2, while
// an exact 16 gives 31 >> 4 = 1. An input within 15 of the largest LONG overflows in the addition.
#define FXTOLCEILING(x) (((x) + 15) >> 4)
// Rounds to the nearest pixel with halves going up: 24 (1.5) becomes 3, then 4, then 2, while 23
// becomes 2, then 3, then 1. For negatives, -24 gives -1. Shifting by 3 before adding 1 keeps the
// addition from overflowing near the top of the range.
#define FXTOLROUND(x) ((((x) >> 3) + 1) >> 1)

// Both coordinates are in sixteenths of a pixel, so the point (2.5, 1) is stored as 40 and 16. It
// has the same size as POINTL, so a mix-up between the two through an untyped pointer goes
// unnoticed except for coordinates 16 times off.
typedef struct _POINTFIX {
  FIX x;
  FIX y;
} POINTFIX, *PPOINTFIX;
static_assert(sizeof(POINTFIX) == 8);

typedef struct _RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
} RECTFX, *PRECTFX;

typedef struct _POINTE {
  FLOATL x;
  FLOATL y;
} POINTE, *PPOINTE;

// 64 bits per coordinate, for values that need more precision than FIX offers. The GLYPHDATA
// layout depends on its 16 bytes.
typedef struct _POINTQF {
  LARGE_INTEGER x;
  LARGE_INTEGER y;
} POINTQF, *PPOINTQF;
static_assert(sizeof(POINTQF) == 16);

// The union does not record which member is valid; the structure around it has to say. Reading the
// wrong one gives nonsense rather than an error: the float 1.0 read as a LONG is 1065353216.
typedef union _FLOAT_LONG {
  FLOATL e;
  LONG l;
} FLOAT_LONG, *PFLOAT_LONG;

// The 2x2 part of a transform, without a translation. Four floats make 16 bytes, which
// FD_DEVICEMETRICS counts on between offsets 76 and 92.
typedef struct _FD_XFORM {
  FLOATL eXX;
  FLOATL eXY;
  FLOATL eYX;
  FLOATL eYY;
} FD_XFORM, *PFD_XFORM;

// ---- Driver tables ---------------------------------------------------------------------------------------
#define DDI_DRIVER_VERSION_NT4 0x00020000
#define DDI_DRIVER_VERSION_SP3 0x00020003
#define DDI_DRIVER_VERSION_NT5 0x00030000
#define DDI_DRIVER_VERSION_NT5_01 0x00030100
#define DDI_DRIVER_VERSION_NT5_01_SP1 0x00030101
#define GDI_DRIVER_VERSION 0x4000
// Equal to DDI_DRIVER_VERSION_NT4, so a driver that compares iEngineVersion with
// DDI_DRIVER_VERSION_NT5 finds an older engine. Raising the value would tell drivers that they may
// rely on the later interface.
#define ENGINE_VERSION_DDI 0x00020000  // what this engine announces to DrvEnableDriver

// One table entry: an INDEX_Drv number and the function that serves it. As each entry names its
// own index, a table can be in any order and can leave functions out. Four bytes of padding follow
// iFunc.
typedef struct _DRVFN {
  ULONG iFunc;
  PFN pfn;
} DRVFN, *PDRVFN;
static_assert(sizeof(DRVFN) == 16 && offsetof(DRVFN, pfn) == 8);

// Filled by the driver in DrvEnableDriver. The table has no end marker, so c is the only bound on
// pdrvfn, and the pointer refers to the driver's own memory rather than to a copy.
typedef struct tagDRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN *pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;
static_assert(sizeof(DRVENABLEDATA) == 16 && offsetof(DRVENABLEDATA, pdrvfn) == 8);

#define DRVQUERY_USERMODE 1

// These numbers are the binary contract with compiled drivers and cannot be renumbered. They have
// gaps, for example at 9, 21, 36 and 77 to 84, so a table indexed by them has slots that no name
// here covers.
#define INDEX_DrvEnablePDEV 0L
#define INDEX_DrvCompletePDEV 1L
#define INDEX_DrvDisablePDEV 2L
#define INDEX_DrvEnableSurface 3L
#define INDEX_DrvDisableSurface 4L
#define INDEX_DrvAssertMode 5L
#define INDEX_DrvOffset 6L
#define INDEX_DrvResetPDEV 7L
#define INDEX_DrvDisableDriver 8L
#define INDEX_DrvCreateDeviceBitmap 10L
#define INDEX_DrvDeleteDeviceBitmap 11L
#define INDEX_DrvRealizeBrush 12L
#define INDEX_DrvDitherColor 13L
#define INDEX_DrvStrokePath 14L
#define INDEX_DrvFillPath 15L
#define INDEX_DrvStrokeAndFillPath 16L
#define INDEX_DrvPaint 17L
#define INDEX_DrvBitBlt 18L
#define INDEX_DrvCopyBits 19L
#define INDEX_DrvStretchBlt 20L
#define INDEX_DrvSetPalette 22L
#define INDEX_DrvTextOut 23L
#define INDEX_DrvEscape 24L
#define INDEX_DrvDrawEscape 25L
#define INDEX_DrvQueryFont 26L
#define INDEX_DrvQueryFontTree 27L
#define INDEX_DrvQueryFontData 28L
#define INDEX_DrvSetPointerShape 29L
#define INDEX_DrvMovePointer 30L
#define INDEX_DrvLineTo 31L
#define INDEX_DrvSendPage 32L
#define INDEX_DrvStartPage 33L
#define INDEX_DrvEndDoc 34L
#define INDEX_DrvStartDoc 35L
#define INDEX_DrvGetGlyphMode 37L
#define INDEX_DrvSynchronize 38L
#define INDEX_DrvSaveScreenBits 40L
#define INDEX_DrvGetModes 41L
#define INDEX_DrvFree 42L
#define INDEX_DrvDestroyFont 43L
#define INDEX_DrvQueryFontCaps 44L
#define INDEX_DrvLoadFontFile 45L
#define INDEX_DrvUnloadFontFile 46L
#define INDEX_DrvFontManagement 47L
#define INDEX_DrvQueryTrueTypeTable 48L
#define INDEX_DrvQueryTrueTypeOutline 49L
#define INDEX_DrvGetTrueTypeFile 50L
#define INDEX_DrvQueryFontFile 51L
#define INDEX_DrvMovePanning 52L
#define INDEX_DrvQueryAdvanceWidths 53L
#define INDEX_DrvSetPixelFormat 54L
#define INDEX_DrvDescribePixelFormat 55L
#define INDEX_DrvSwapBuffers 56L
#define INDEX_DrvStartBanding 57L
#define INDEX_DrvNextBand 58L
#define INDEX_DrvGetDirectDrawInfo 59L
#define INDEX_DrvEnableDirectDraw 60L
#define INDEX_DrvDisableDirectDraw 61L
#define INDEX_DrvQuerySpoolType 62L
#define INDEX_DrvIcmCreateColorTransform 64L
#define INDEX_DrvIcmDeleteColorTransform 65L
#define INDEX_DrvIcmCheckBitmapBits 66L
#define INDEX_DrvIcmSetDeviceGammaRamp 67L
#define INDEX_DrvGradientFill 68L
#define INDEX_DrvStretchBltROP 69L
#define INDEX_DrvPlgBlt 70L
#define INDEX_DrvAlphaBlend 71L
#define INDEX_DrvSynthesizeFont 72L
#define INDEX_DrvGetSynthesizedFontFiles 73L
#define INDEX_DrvTransparentBlt 74L
#define INDEX_DrvQueryPerBandInfo 75L
#define INDEX_DrvQueryDeviceSupport 76L
#define INDEX_DrvDeriveSurface 85L
#define INDEX_DrvQueryGlyphAttrs 86L
#define INDEX_DrvNotify 87L
#define INDEX_DrvSynchronizeSurface 88L
#define INDEX_DrvResetDevice 89L
#define INDEX_DrvRenderHint 93L
#define INDEX_DrvCreateDeviceBitmapEx 94L
#define INDEX_DrvDeleteDeviceBitmapEx 95L
#define INDEX_DrvAssociateSharedSurface 96L
#define INDEX_DrvSynchronizeRedirectionBitmaps 97L
#define INDEX_DrvAccumulateD3DDirtyRect 98L
#define INDEX_DrvStartDxInterop 99L
#define INDEX_DrvEndDxInterop 100L
#define INDEX_DrvLockDisplayArea 101L
#define INDEX_DrvUnlockDisplayArea 102L
#define INDEX_DrvSurfaceComplete 103L
// One past the highest index, 103. A dispatch array of this length covers the gaps too, and an
// iFunc of 104 or more lies outside it.
#define INDEX_LAST 104L

// ---- Colour and halftone information ---------------------------------------------------------------------
typedef struct _CIECHROMA {
  LDECI4 x;
  LDECI4 y;
  LDECI4 Y;
} CIECHROMA;

// Seven chromaticities of 12 bytes each take 84 bytes, and nine LDECI4 values bring the total to
// 120. The structure is embedded by value in both GDIINFO and DEVHTINFO, so a change here moves
// the fields behind it in both.
typedef struct _COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
} COLORINFO, *PCOLORINFO;
static_assert(sizeof(COLORINFO) == 120 && offsetof(COLORINFO, RedGamma) == 84);

// Numbered separately from the BMF formats and not equal to the bit depth: 8 bits per pixel is 4
// here but 3 as BMF_8BPP. Convert by name when filling ulHTOutputFormat.
#define HT_FORMAT_1BPP 0
#define HT_FORMAT_4BPP 2
#define HT_FORMAT_4BPP_IRGB 3
#define HT_FORMAT_8BPP 4
#define HT_FORMAT_16BPP 5
#define HT_FORMAT_24BPP 6
#define HT_FORMAT_32BPP 7

#define HT_FLAG_SQUARE_DEVICE_PEL 0x00000001
#define HT_FLAG_HAS_BLACK_DYE 0x00000002
#define HT_FLAG_ADDITIVE_PRIMS 0x00000004
#define HT_FLAG_USE_8BPP_BITMASK 0x00000008
#define HT_FLAG_INK_HIGH_ABSORPTION 0x00000010
// A two-bit field rather than a single flag: bits 5 and 6 together hold an index from 0 to 3, so
// 0x40 means index 2. Testing it for non-zero loses which index was chosen.
#define HT_FLAG_INK_ABSORPTION_INDICES 0x00000060
#define HT_FLAG_DO_DEVCLR_XFORM 0x00000080
#define HT_FLAG_OUTPUT_CMY 0x00000100
#define HT_FLAG_PRINT_DRAFT_MODE 0x00000200
#define HT_FLAG_INVERT_8BPP_BITMASK_IDX 0x00000400
// Covers the whole top byte of the flags word, so it carries a mask value, not a yes or no. Shift
// right by 24 to read it: 0x3F000000 holds 0x3F.
#define HT_FLAG_8BPP_CMY332_MASK 0xFF000000

// For the square patterns up to 16x16 the plain value is the side minus 2 and the _M value the
// side minus 1: 8x8 gives 6 and 7. From HT_PATSIZE_SUPERCELL on, that rule no longer holds.
#define HT_PATSIZE_2x2 0
#define HT_PATSIZE_2x2_M 1
#define HT_PATSIZE_4x4 2
#define HT_PATSIZE_4x4_M 3
#define HT_PATSIZE_6x6 4
#define HT_PATSIZE_6x6_M 5
#define HT_PATSIZE_8x8 6
#define HT_PATSIZE_8x8_M 7
#define HT_PATSIZE_10x10 8
#define HT_PATSIZE_10x10_M 9
#define HT_PATSIZE_12x12 10
#define HT_PATSIZE_12x12_M 11
#define HT_PATSIZE_14x14 12
#define HT_PATSIZE_14x14_M 13
#define HT_PATSIZE_16x16 14
#define HT_PATSIZE_16x16_M 15
#define HT_PATSIZE_SUPERCELL 16
#define HT_PATSIZE_SUPERCELL_M 17
#define HT_PATSIZE_USER 18
#define HT_PATSIZE_DEFAULT HT_PATSIZE_SUPERCELL_M

// CBA comes before CAB, so the last two values do not follow alphabetical order and cannot be
// computed from the letters.
#define PRIMARY_ORDER_ABC 0
#define PRIMARY_ORDER_ACB 1
#define PRIMARY_ORDER_BAC 2
#define PRIMARY_ORDER_BCA 3
#define PRIMARY_ORDER_CBA 4
#define PRIMARY_ORDER_CAB 5

// Three DWORDs and the 120-byte COLORINFO give 132 bytes with no padding, since no member needs
// more than 4-byte alignment.
typedef struct _DEVHTINFO {
  DWORD HTFlags;
  DWORD HTPatternSize;
  DWORD DevPelsDPI;
  COLORINFO ColorInfo;
} DEVHTINFO, *PDEVHTINFO;
static_assert(sizeof(DEVHTINFO) == 132 && offsetof(DEVHTINFO, ColorInfo) == 12);

// ---- GDIINFO: the device capabilities DrvEnablePDEV fills ------------------------------------------------
#define GDI_VERSION_NT4 0x4000

// DrvEnablePDEV receives this block as a bare ULONG pointer with a byte count in cjCaps, so the
// compiler cannot check a driver's writes against the fields. Only the order and offsets make both
// sides agree; a field added or moved here would shift the capabilities after it.
typedef struct _GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  // The diagonal that belongs to ulAspectX and ulAspectY: for square pixels given as 36 and 36 it
  // is the square root of 2592, about 51.
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  // Pointers to pattern data held elsewhere, with cxHTPat and cyHTPat giving its dimensions. The
  // first one falls at 280, already a multiple of 8, so no padding separates it from cyHTPat.
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;
// The assertions turn a layout slip into a build failure. Without them a driver would still load
// but write its capabilities into the wrong fields.
static_assert(offsetof(GDIINFO, cBitsPixel) == 24 && offsetof(GDIINFO, ulNumColors) == 32);
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88 && offsetof(GDIINFO, szlPhysSize) == 96);
static_assert(offsetof(GDIINFO, ulNumPalReg) == 104 && offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, ulDevicePelsDPI) == 228 && offsetof(GDIINFO, ulHTOutputFormat) == 240);
static_assert(offsetof(GDIINFO, flHTFlags) == 244 && offsetof(GDIINFO, pHTPatA) == 280);
static_assert(offsetof(GDIINFO, flShadeBlend) == 304 && sizeof(GDIINFO) == 320);

// ---- DEVINFO: the graphics capabilities DrvEnablePDEV fills ----------------------------------------------
#define GCAPS_BEZIERS 0x00000001
#define GCAPS_GEOMETRICWIDE 0x00000002
#define GCAPS_ALTERNATEFILL 0x00000004
#define GCAPS_WINDINGFILL 0x00000008
#define GCAPS_HALFTONE 0x00000010
#define GCAPS_COLOR_DITHER 0x00000020
#define GCAPS_HORIZSTRIKE 0x00000040
#define GCAPS_VERTSTRIKE 0x00000080
#define GCAPS_OPAQUERECT 0x00000100
#define GCAPS_VECTORFONT 0x00000200
#define GCAPS_MONO_DITHER 0x00000400
#define GCAPS_ASYNCCHANGE 0x00000800
#define GCAPS_ASYNCMOVE 0x00001000
#define GCAPS_DONTJOURNAL 0x00002000
#define GCAPS_DIRECTDRAW 0x00004000
#define GCAPS_ARBRUSHOPAQUE 0x00008000
#define GCAPS_PANNING 0x00010000
#define GCAPS_HIGHRESTEXT 0x00040000
#define GCAPS_PALMANAGED 0x00080000
#define GCAPS_DITHERONREALIZE 0x00200000
#define GCAPS_NO64BITMEMACCESS 0x00400000
#define GCAPS_FORCEDITHER 0x00800000
#define GCAPS_GRAY16 0x01000000
#define GCAPS_ICM 0x02000000
#define GCAPS_CMYKCOLOR 0x04000000
#define GCAPS_LAYERED 0x08000000
#define GCAPS_ARBRUSHTEXT 0x10000000
#define GCAPS_SCREENPRECISION 0x20000000
#define GCAPS_FONT_RASTERIZER 0x40000000
#define GCAPS_NUP 0x80000000

// These bits belong to flGraphicsCaps2 and reuse the values of the first set: GCAPS2_JPEGSRC and
// GCAPS_BEZIERS are both 1. A test against the wrong word compiles and gives a wrong answer.
#define GCAPS2_JPEGSRC 0x00000001
#define GCAPS2_xxxx 0x00000002
#define GCAPS2_PNGSRC 0x00000008
#define GCAPS2_CHANGEGAMMARAMP 0x00000010
#define GCAPS2_ALPHACURSOR 0x00000020
#define GCAPS2_SYNCFLUSH 0x00000040
#define GCAPS2_SYNCTIMER 0x00000080
#define GCAPS2_ICD_MULTIMON 0x00000100
#define GCAPS2_MOUSETRAILS 0x00000200
#define GCAPS2_RESERVED1 0x00000400

// A ULONG and three 92-byte LOGFONTW structures put cFonts at 280. The two USHORT dither sizes end
// at 292, so four bytes of padding come before the 8-byte palette handle, and four more end the
// structure at 312.
typedef struct tagDEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;
static_assert(sizeof(LOGFONTW) == 92);
static_assert(offsetof(DEVINFO, cFonts) == 280 && offsetof(DEVINFO, iDitherFormat) == 284);
static_assert(offsetof(DEVINFO, hpalDefault) == 296 && offsetof(DEVINFO, flGraphicsCaps2) == 304);
static_assert(sizeof(DEVINFO) == 312);

// ---- Surfaces --------------------------------------------------------------------------------------------
#define BMF_1BPP 1L
#define BMF_4BPP 2L
#define BMF_8BPP 3L
#define BMF_16BPP 4L
#define BMF_24BPP 5L
#define BMF_32BPP 6L
#define BMF_4RLE 7L
#define BMF_8RLE 8L
#define BMF_JPEG 9L
#define BMF_PNG 10L

// Flags for fjBitmap and for the fl argument of EngCreateBitmap, separate from the format numbers
// above: BMF_TOPDOWN and BMF_1BPP are both 1, so the two must not be combined in one value.
#define BMF_TOPDOWN 0x0001
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008
#define BMF_KMSECTION 0x0010
#define BMF_NOTSYSMEM 0x0020
#define BMF_WINDOW_BLT 0x0040

// Values of SURFOBJ.iType, with 2 left out. An STYPE_DEVICE surface is managed by the driver, so
// code has to check the type before it reads pixels through pvScan0.
#define STYPE_BITMAP 0L
#define STYPE_DEVICE 1L
#define STYPE_DEVBITMAP 3L

// Bits for the flHooks argument of EngAssociateSurface. A set bit sends that drawing call on the
// surface to the driver; for a clear one the engine draws by itself.
#define HOOK_BITBLT 0x00000001
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400
#define HOOK_MOVEPANNING 0x00000800
#define HOOK_SYNCHRONIZE 0x00001000
#define HOOK_STRETCHBLTROP 0x00002000
#define HOOK_SYNCHRONIZEACCESS 0x00004000
#define HOOK_TRANSPARENTBLT 0x00008000
#define HOOK_ALPHABLEND 0x00010000
#define HOOK_GRADIENTFILL 0x00020000
// Not the union of the bits above, which would be 0x0003FDFF. HOOK_MOVEPANNING (0x800) and
// HOOK_SYNCHRONIZEACCESS (0x4000) are left out, so masking with this value drops both.
#define HOOK_FLAGS 0x0003B5FF

// The view of a surface that drawing calls work on. EngLockSurface turns an HSURF into one, and
// each such pointer goes back through EngUnlockSurface. dhsurf and dhpdev are the driver's own
// values; hsurf and hdev are the engine's.
typedef struct _SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  // Address of the top row, from which row y is found at pvScan0 + y * lDelta. pvBits is the start
  // of the buffer instead, and the two differ for a bottom-up bitmap.
  PVOID pvScan0;
  // Bytes from one row to the next, negative for a bottom-up bitmap. With three rows of 400 bytes
  // stored bottom-up, pvScan0 is pvBits + 800 and lDelta is -400. Keep the arithmetic signed, or
  // the step goes far out of the buffer.
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
} SURFOBJ, *PSURFOBJ;
static_assert(offsetof(SURFOBJ, dhpdev) == 16 && offsetof(SURFOBJ, sizlBitmap) == 32);
static_assert(offsetof(SURFOBJ, pvBits) == 48 && offsetof(SURFOBJ, pvScan0) == 56);
static_assert(offsetof(SURFOBJ, lDelta) == 64 && offsetof(SURFOBJ, iBitmapFormat) == 72);
static_assert(offsetof(SURFOBJ, iType) == 76 && sizeof(SURFOBJ) == 80);

// ---- Palettes and colour translation ---------------------------------------------------------------------
#define PAL_INDEXED 0x00000001
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008
#define PAL_CMYK 0x00000010

#define XO_TRIVIAL 0x00000001
#define XO_TABLE 0x00000002
#define XO_TO_MONO 0x00000004
#define XO_FROM_CMYK 0x00000008
#define XO_DEVICE_ICM 0x00000010
#define XO_HOST_ICM 0x00000020

// Choices for the iPal argument of XLATEOBJ_cGetPalette. They count from 1 to 5 and overlap the
// flXlate bits above, so XO_SRCPALETTE and XO_TRIVIAL are the same number with different uses.
#define XO_SRCPALETTE 1
#define XO_DESTPALETTE 2
#define XO_DESTDCPALETTE 3
#define XO_SRCBITFIELDS 4
#define XO_DESTBITFIELDS 5

// Describes how source colours become target colours. With XO_TRIVIAL set they pass unchanged;
// with XO_TABLE set, pulXlate can be indexed directly for values below cEntries; in other cases
// XLATEOBJ_iXlate does the conversion.
typedef struct _XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  ULONG *pulXlate;
} XLATEOBJ, *PXLATEOBJ;
static_assert(offsetof(XLATEOBJ, iSrcType) == 8 && offsetof(XLATEOBJ, cEntries) == 12);
static_assert(offsetof(XLATEOBJ, pulXlate) == 16 && sizeof(XLATEOBJ) == 24);

// ---- Brushes ---------------------------------------------------------------------------------------------
#define BR_DEVICE_ICM 0x01
#define BR_HOST_ICM 0x02
#define BR_CMYKCOLOR 0x04
#define BR_ORIGCOLOR 0x08

typedef struct _BRUSHOBJ {
  ULONG iSolidColor;  // 0xFFFFFFFF: not solid, the driver realizes it
  // The driver's own form of a patterned brush. BRUSHOBJ_pvGetRbrush returns it, having
  // DrvRealizeBrush build it when none exists yet; that function takes its memory from
  // BRUSHOBJ_pvAllocRbrush.
  PVOID pvRbrush;
  FLONG flColorType;
} BRUSHOBJ, *PBRUSHOBJ;
static_assert(offsetof(BRUSHOBJ, pvRbrush) == 8 && sizeof(BRUSHOBJ) == 24);

// ---- Clipping --------------------------------------------------------------------------------------------
#define DC_TRIVIAL 0
#define DC_RECT 1
// Skips 2, unlike the FC values below, where 2 is FC_RECT4. The two sets go into different CLIPOBJ
// bytes, iDComplexity and iFComplexity.
#define DC_COMPLEX 3
#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3
#define TC_RECTANGLES 0
#define TC_PATHOBJ 2
#define OC_BANK_CLIP 1
#define CT_RECTANGLES 0L
// Bit 0 means leftwards and bit 1 upwards, so CD_LEFTUP is 1 | 2 = 3. CD_RIGHTDOWN is zero and has
// to be compared for equality, because an AND with it never matches.
#define CD_RIGHTDOWN 0x00000000
#define CD_LEFTDOWN 0x00000001
#define CD_LEFTWARDS 0x00000001
#define CD_RIGHTUP 0x00000002
#define CD_UPWARDS 0x00000002
#define CD_LEFTUP 0x00000003
#define CD_ANY 0x00000004

// iDComplexity says how much work clipping takes: none for DC_TRIVIAL, the single rectangle
// rclBounds for DC_RECT, and for DC_COMPLEX the rectangles from CLIPOBJ_cEnumStart and
// CLIPOBJ_bEnum.
typedef struct _CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
} CLIPOBJ, *PCLIPOBJ;
static_assert(offsetof(CLIPOBJ, rclBounds) == 4 && offsetof(CLIPOBJ, iDComplexity) == 20);
static_assert(sizeof(CLIPOBJ) == 24);

// A variable-length record: arcl is declared with one element but c rectangles follow. Room for 10
// of them takes 4 + 10 * 16 = 164 bytes, and that size goes to CLIPOBJ_bEnum as cj.
typedef struct _ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
} ENUMRECTS;

// ---- Paths -----------------------------------------------------------------------------------------------
#define PO_BEZIERS 0x00000001
#define PO_ELLIPSE 0x00000002
#define PO_ALL_INTEGERS 0x00000004
#define PO_ENUM_AS_INTEGERS 0x00000008

#define PD_BEGINSUBPATH 0x00000001
#define PD_ENDSUBPATH 0x00000002
#define PD_RESETSTYLE 0x00000004
#define PD_CLOSEFIGURE 0x00000008
#define PD_BEZIERS 0x00000010
#define PD_ALL 0x0000001F

// Just the public head of a path: flags and a curve count, no points. The points come from
// PATHOBJ_vEnumStart and PATHOBJ_bEnum, so a copy of these 8 bytes is not a copy of the path.
typedef struct _PATHOBJ {
  FLONG fl;
  ULONG cCurves;
} PATHOBJ, *PPATHOBJ;
static_assert(sizeof(PATHOBJ) == 8);

// One run of points from PATHOBJ_bEnum. A subpath can span several runs, so the current point has
// to be kept until PD_ENDSUBPATH. With PD_BEZIERS the points are taken in threes, two controls and
// an end; in a run that also has PD_BEGINSUBPATH, the first point is the start and is not part of
// a triple.
typedef struct _PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX *pptfx;
} PATHDATA, *PPATHDATA;
static_assert(offsetof(PATHDATA, pptfx) == 8 && sizeof(PATHDATA) == 16);

// ---- Lines -----------------------------------------------------------------------------------------------
#define LA_GEOMETRIC 0x00000001
#define LA_ALTERNATE 0x00000002
#define LA_STARTGAP 0x00000004
#define LA_STYLED 0x00000008
#define JOIN_ROUND 0L
#define JOIN_BEVEL 1L
#define JOIN_MITER 2L
#define ENDCAP_ROUND 0L
#define ENDCAP_SQUARE 1L
#define ENDCAP_BUTT 2L

// LA_GEOMETRIC in fl decides how the FLOAT_LONG members are read: as floats when it is set, as
// integers for a cosmetic line. pstyle points to cstyle dash lengths, and cstyle of zero means an
// unstyled line.
typedef struct _LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;
  FLOATL eMiterLimit;
  ULONG cstyle;
  PFLOAT_LONG pstyle;
  FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;
static_assert(offsetof(LINEATTRS, elWidth) == 12 && offsetof(LINEATTRS, cstyle) == 20);
static_assert(offsetof(LINEATTRS, pstyle) == 24 && sizeof(LINEATTRS) == 40);

// ---- Transforms ------------------------------------------------------------------------------------------
#define XF_LTOL 0L
// Modes for XFORMOBJ_bApplyXform, which takes untyped point arrays. XF_LTOFX writes 28.4 points
// and XF_INV_FXTOL reads them, so under an identity transform XF_LTOFX turns (3, 1) into (48, 16).
#define XF_INV_LTOL 1L
#define XF_LTOFX 2L
#define XF_INV_FXTOL 3L
#define GX_IDENTITY 0L
#define GX_OFFSET 1L
#define GX_SCALE 2L
#define GX_GENERAL 3L
#define DDI_ERROR_XFORM 0xFFFFFFFF

typedef struct _XFORMOBJ {
  ULONG ulReserved;
} XFORMOBJ, *PXFORMOBJ;

// Points are row vectors: x' = x * eM11 + y * eM21 + eDx and y' = x * eM12 + y * eM22 + eDy. With
// eM11 = 2, eM21 = 0 and eDx = 5, an x of 10 becomes 25.
typedef struct _XFORML {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
} XFORML, *PXFORML;

// ---- Glyphs, strings and fonts ---------------------------------------------------------------------------
typedef struct _GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  // The pixels start here, at offset 16, and run past the declared single byte. Rows are padded to
  // whole bytes, not to 32 bits: a 10 by 12 glyph at 1 bit per pixel needs 2 * 12 = 24 bytes, 40
  // with the header.
  BYTE aj[1];
} GLYPHBITS;
static_assert(offsetof(GLYPHBITS, aj) == 16);

// Holds a bitmap or an outline without saying which. The reader must know from the form it asked
// for, FO_GLYPHBITS or FO_PATHOBJ, before it follows either pointer.
typedef union _GLYPHDEF {
  GLYPHBITS *pgb;
  PATHOBJ *ppo;
} GLYPHDEF;

typedef struct _GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF *pgdf;
  POINTL ptl;
} GLYPHPOS, *PGLYPHPOS;
static_assert(offsetof(GLYPHPOS, pgdf) == 8 && offsetof(GLYPHPOS, ptl) == 16 && sizeof(GLYPHPOS) == 24);

// The fx members are 28.4, with fxAB measured from the glyph origin to the right edge of the ink.
// A left bearing of 1 pixel and 8 pixels of ink give fxA = 16 and fxAB = 144. ptqD carries the
// advance as a vector with more precision than fxD.
typedef struct _GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;
  FIX fxA;
  FIX fxAB;
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;
} GLYPHDATA, *PGLYPHDATA;
static_assert(offsetof(GLYPHDATA, hg) == 8 && offsetof(GLYPHDATA, fxD) == 12);
static_assert(offsetof(GLYPHDATA, rclInk) == 32 && offsetof(GLYPHDATA, ptqD) == 48 && sizeof(GLYPHDATA) == 64);

#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_VERTICAL 0x00000004
#define SO_REVERSED 0x00000008
#define SO_ZERO_BEARINGS 0x00000010
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040
#define SO_DO_NOT_SUBSTITUTE_DEVICE_FONT 0x00000080
#define SO_GLYPHINDEX_TEXTOUT 0x00000100
#define SO_ESC_NOT_ORIENT 0x00000200
#define SO_DXDY 0x00000400
#define SO_CHARACTER_EXTRA 0x00000800
#define SO_BREAK_EXTRA 0x00001000

typedef struct _STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  // Non-zero when the glyphs share one advance. Positions after the first are then computed rather
  // than read: with a first x of 100 and an increment of 8, the third glyph is at 116.
  ULONG ulCharInc;
  RECTL rclBkGround;
  // Can be NULL when the glyphs are not available as one array; STROBJ_vEnumStart and repeated
  // STROBJ_bEnum calls then deliver them in batches.
  GLYPHPOS *pgp;
  LPWSTR pwszOrg;
} STROBJ, *PSTROBJ;
static_assert(offsetof(STROBJ, rclBkGround) == 12 && offsetof(STROBJ, pgp) == 32);
static_assert(offsetof(STROBJ, pwszOrg) == 40 && sizeof(STROBJ) == 48);

#define FO_TYPE_RASTER 0x00000001
#define FO_TYPE_DEVICE 0x00000002
#define FO_TYPE_TRUETYPE 0x00000004
#define FO_TYPE_OPENTYPE 0x00000008
#define FO_SIM_BOLD 0x00002000
#define FO_SIM_ITALIC 0x00004000
#define FO_EM_HEIGHT 0x00008000
#define FO_GRAY16 0x00010000
#define FO_NOGRAY16 0x00020000
#define FO_NOHINTS 0x00040000
#define FO_NO_CHOICE 0x00080000
#define FO_CFF 0x00100000
#define FO_POSTSCRIPT 0x00200000
#define FO_MULTIPLEMASTER 0x00400000
#define FO_VERT_FACE 0x00800000
#define FO_DBCS_FONT 0x01000000
#define FO_NOCLEARTYPE 0x02000000
#define FO_CLEARTYPE_X 0x10000000
#define FO_CLEARTYPE_Y 0x20000000

#define FO_HGLYPHS 0L
#define FO_GLYPHBITS 1L
#define FO_PATHOBJ 2L

// iFile and iFace name the font in the same terms that DrvQueryFont takes. pvConsumer is for the
// driver that draws the text and pvProducer for the one that supplies the font, so neither should
// write the other's slot.
typedef struct _FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;
  PVOID pvProducer;
} FONTOBJ, *PFONTOBJ;
static_assert(offsetof(FONTOBJ, iTTUniq) == 16 && offsetof(FONTOBJ, sizLogResPpi) == 32);
static_assert(offsetof(FONTOBJ, ulStyleSize) == 40 && offsetof(FONTOBJ, pvConsumer) == 48);
static_assert(sizeof(FONTOBJ) == 64);

// DrvQueryFontData modes and DrvQueryFontTree modes.
#define QFD_GLYPHANDBITMAP 1L
#define QFD_GLYPHANDOUTLINE 2L
#define QFD_MAXEXTENTS 3L
#define QFD_TT_GLYPHANDBITMAP 4L
#define QFD_TT_GRAY1_BITMAP 5L
#define QFT_LIGATURES 1L
#define QFT_KERNPAIRS 2L
#define QFT_GLYPHSET 3L
// DrvQueryFontData returns a signed LONG, where these bits are -1. Comparing the 32-bit result
// directly works; widening it to an unsigned 64-bit value first would set the upper bits and the
// match would fail.
#define FD_ERROR 0xFFFFFFFF

#define GS_UNICODE_HANDLES 0x00000001
#define GS_8BIT_HANDLES 0x00000002
#define GS_16BIT_HANDLES 0x00000004

// Covers cGlyphs consecutive characters from wcLow, and character c has the handle phg[c - wcLow].
// With wcLow 0x41 and 26 glyphs the run ends at 0x5A, and 0x43 uses phg[2].
typedef struct _WCRUN {
  WCHAR wcLow;
  USHORT cGlyphs;
  HGLYPH *phg;
} WCRUN, *PWCRUN;
static_assert(offsetof(WCRUN, phg) == 8 && sizeof(WCRUN) == 16);

// A header followed by cRuns WCRUN records, the first already counted in sizeof. Three runs take
// 16 + 3 * 16 = 64 bytes, before any handle arrays that their phg pointers refer to.
typedef struct _FD_GLYPHSET {
  ULONG cjThis;
  FLONG flAccel;
  ULONG cGlyphsSupported;
  ULONG cRuns;
  WCRUN awcrun[1];
} FD_GLYPHSET, *PFD_GLYPHSET;
static_assert(offsetof(FD_GLYPHSET, awcrun) == 16 && sizeof(FD_GLYPHSET) == 32);

typedef struct _FD_DEVICEMETRICS {
  FLONG flRealizedType;
  POINTE pteBase;
  POINTE pteSide;
  LONG lD;
  // The maximum ascender and descender are 28.4 values, while lD just above is a plain LONG, so a
  // 12-pixel ascender is stored here as 192.
  FIX fxMaxAscender;
  FIX fxMaxDescender;
  POINTL ptlUnderline1;
  POINTL ptlStrikeOut;
  POINTL ptlULThickness;
  POINTL ptlSOThickness;
  ULONG cxMax;
  ULONG cyMax;
  ULONG cjGlyphMax;
  FD_XFORM fdxQuantized;
  LONG lNonLinearExtLeading;
  LONG lNonLinearIntLeading;
  LONG lNonLinearMaxCharWidth;
  LONG lNonLinearAvgCharWidth;
  LONG lMinA;
  LONG lMinC;
  LONG lMinD;
  LONG alReserved[1];
} FD_DEVICEMETRICS, *PFD_DEVICEMETRICS;
static_assert(offsetof(FD_DEVICEMETRICS, lD) == 20 && offsetof(FD_DEVICEMETRICS, ptlUnderline1) == 32);
static_assert(offsetof(FD_DEVICEMETRICS, cxMax) == 64 && offsetof(FD_DEVICEMETRICS, fdxQuantized) == 76);
static_assert(offsetof(FD_DEVICEMETRICS, lMinA) == 108 && sizeof(FD_DEVICEMETRICS) == 124);

#define FM_INFO_TECH_TRUETYPE 0x00000001
#define FM_INFO_TECH_BITMAP 0x00000002
#define FM_INFO_TECH_STROKE 0x00000004
#define FM_INFO_TECH_OUTLINE_NOT_TRUETYPE 0x00000008
#define FM_INFO_ARB_XFORMS 0x00000010
#define FM_INFO_1BPP 0x00000020
#define FM_INFO_4BPP 0x00000040
#define FM_INFO_8BPP 0x00000080
#define FM_INFO_16BPP 0x00000100
#define FM_INFO_24BPP 0x00000200
#define FM_INFO_32BPP 0x00000400
#define FM_INFO_INTEGER_WIDTH 0x00000800
#define FM_INFO_CONSTANT_WIDTH 0x00001000
#define FM_INFO_NOT_CONTIGUOUS 0x00002000
#define FM_INFO_TECH_MM 0x00004000
#define FM_INFO_RETURNS_OUTLINES 0x00008000
#define FM_INFO_RETURNS_STROKES 0x00010000
#define FM_INFO_RETURNS_BITMAPS 0x00020000
#define FM_INFO_DSIG 0x00040000
#define FM_INFO_RIGHT_HANDED 0x00080000
#define FM_INFO_INTEGRAL_SCALING 0x00100000
#define FM_INFO_90DEGREE_ROTATIONS 0x00200000
#define FM_INFO_OPTICALLY_FIXED_PITCH 0x00400000
#define FM_INFO_DO_NOT_ENUMERATE 0x00800000
#define FM_INFO_ISOTROPIC_SCALING_ONLY 0x01000000
#define FM_INFO_ANISOTROPIC_SCALING_ONLY 0x02000000
#define FM_INFO_TECH_CFF 0x04000000
#define FM_INFO_FAMILY_EQUIV 0x08000000
#define FM_INFO_DBCS_FIXED_PITCH 0x10000000
#define FM_INFO_NONNEGATIVE_AC 0x20000000
#define FM_INFO_IGNORE_TC_RA_ABLE 0x40000000
#define FM_INFO_TECH_TYPE1 0x80000000

static_assert(sizeof(PANOSE) == 10);

// The dp members are byte offsets from the start of this structure, not pointers, so names and
// tables can sit behind it in one block of cjThis bytes that can be copied whole. An offset of 0
// in dpFontSim or dpCharSets means that table is absent.
typedef struct _IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  // The scale for the fwd measurements, which are in font design units. With 2048 units per em, an
  // ascender of 1854 at 16 pixels per em is 1854 * 16 / 2048, about 14.5 pixels.
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
  // The 10-byte panose ends at 182, two bytes of padding follow, and this member fills 184 to 192.
  // Removing it would leave the structure shorter than drivers expect.
  PVOID Align;  // keeps the structure pointer-aligned on 64-bit
} IFIMETRICS, *PIFIMETRICS;
static_assert(offsetof(IFIMETRICS, dpwszFamilyName) == 8 && offsetof(IFIMETRICS, dpCharSets) == 40);
static_assert(offsetof(IFIMETRICS, jWinCharSet) == 44 && offsetof(IFIMETRICS, flInfo) == 48);
static_assert(offsetof(IFIMETRICS, fwdUnitsPerEm) == 56 && offsetof(IFIMETRICS, fwdAveCharWidth) == 76);
static_assert(offsetof(IFIMETRICS, chFirstChar) == 108 && offsetof(IFIMETRICS, wcFirstChar) == 112);
static_assert(offsetof(IFIMETRICS, ptlBaseline) == 120 && offsetof(IFIMETRICS, rclFontBox) == 144);
static_assert(offsetof(IFIMETRICS, panose) == 172 && sizeof(IFIMETRICS) == 192);

// ---- Documents and memory --------------------------------------------------------------------------------
#define ED_ABORTDOC 0x00000001
#define FL_ZERO_MEMORY 0x00000001
#define FL_NONPAGED_MEMORY 0x00000002
#define QDS_CHECKJPEGFORMAT 0x00000000
#define QDS_CHECKPNGFORMAT 0x00000001

// ---- The driver's entry points, as the engine calls them -------------------------------------------------
typedef BOOL(WINAPI *PFN_DrvEnableDriver)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded);
typedef BOOL(WINAPI *PFN_DrvQueryDriverInfo)(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);
// The DHPDEV it returns is the driver's own state and comes back as the first argument of the
// other device calls. pdevcaps is a GDIINFO and pdi a DEVINFO, each with its byte size in front so
// that the driver can limit what it writes.
typedef DHPDEV(WINAPI *PFN_DrvEnablePDEV)(DEVMODEW *pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF *phsurfPatterns,
                                          ULONG cjCaps, ULONG *pdevcaps, ULONG cjDevInfo, DEVINFO *pdi, HDEV hdev,
                                          LPWSTR pwszDeviceName, HANDLE hDriver);
// Comes after DrvEnablePDEV and before DrvEnableSurface, and gives the driver the engine's handle
// for the finished device. Teardown runs the other way: surface, device, then driver.
typedef VOID(WINAPI *PFN_DrvCompletePDEV)(DHPDEV dhpdev, HDEV hdev);
typedef VOID(WINAPI *PFN_DrvDisablePDEV)(DHPDEV dhpdev);
typedef HSURF(WINAPI *PFN_DrvEnableSurface)(DHPDEV dhpdev);
typedef VOID(WINAPI *PFN_DrvDisableSurface)(DHPDEV dhpdev);
typedef VOID(WINAPI *PFN_DrvDisableDriver)();
// Both devices exist during this call, which lets the driver carry state from the old one to the
// new one before the old one is disabled.
typedef BOOL(WINAPI *PFN_DrvResetPDEV)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
typedef BOOL(WINAPI *PFN_DrvStartBanding)(SURFOBJ *pso, POINTL *pptl);
// The driver sends the finished band and returns the origin of the next one through pptl; -1 in
// both coordinates means that the page has no more bands.
typedef BOOL(WINAPI *PFN_DrvNextBand)(SURFOBJ *pso, POINTL *pptl);
typedef BOOL(WINAPI *PFN_DrvStartDoc)(SURFOBJ *pso, LPWSTR pwszDocName, DWORD dwJobId);
typedef BOOL(WINAPI *PFN_DrvEndDoc)(SURFOBJ *pso, FLONG fl);
typedef BOOL(WINAPI *PFN_DrvStartPage)(SURFOBJ *pso);
typedef BOOL(WINAPI *PFN_DrvSendPage)(SURFOBJ *pso);
typedef ULONG(WINAPI *PFN_DrvEscape)(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
typedef BOOL(WINAPI *PFN_DrvRealizeBrush)(BRUSHOBJ *pbo, SURFOBJ *psoTarget, SURFOBJ *psoPattern,
                                          SURFOBJ *psoMask, XLATEOBJ *pxlo, ULONG iHatch);

// ---- Engine services -------------------------------------------------------------------------------------
QVAPI HSURF WINAPI EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// Returns an HBITMAP, while EngAssociateSurface, EngLockSurface and EngDeleteSurface take an
// HSURF, so the result needs a cast before it is used with them.
QVAPI HBITMAP WINAPI EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
QVAPI BOOL WINAPI EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
QVAPI BOOL WINAPI EngMarkBandingSurface(HSURF hsurf);
QVAPI SURFOBJ *WINAPI EngLockSurface(HSURF hsurf);
QVAPI VOID WINAPI EngUnlockSurface(SURFOBJ *pso);
QVAPI BOOL WINAPI EngDeleteSurface(HSURF hsurf);
QVAPI BOOL WINAPI EngEraseSurface(SURFOBJ *pso, RECTL *prcl, ULONG iColor);

// iMode is one of the PAL values. PAL_INDEXED uses cColors and pulColors; PAL_BITFIELDS uses the
// three masks instead, for example 0xF800, 0x07E0 and 0x001F for 5-6-5 pixels.
QVAPI HPALETTE WINAPI EngCreatePalette(ULONG iMode, ULONG cColors, ULONG *pulColors, FLONG flRed, FLONG flGreen,
                                       FLONG flBlue);
QVAPI BOOL WINAPI EngDeletePalette(HPALETTE hpal);

QVAPI HANDLE WINAPI EngLoadModule(LPWSTR pwsz);
QVAPI PVOID WINAPI EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize);
QVAPI VOID WINAPI EngFreeModule(HANDLE h);

// The memory has defined contents only when Flags includes FL_ZERO_MEMORY, and it is released with
// EngFreeMem.
QVAPI PVOID WINAPI EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag);
QVAPI VOID WINAPI EngFreeMem(PVOID Mem);

QVAPI BOOL WINAPI EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);

QVAPI VOID WINAPI PATHOBJ_vEnumStart(PATHOBJ *ppo);
// TRUE means that more runs remain, not that this one is valid: the call that returns FALSE has
// still filled in the last run. A loop must handle the data first and test the result afterwards,
// or it drops the end of the path.
QVAPI BOOL WINAPI PATHOBJ_bEnum(PATHOBJ *ppo, PATHDATA *ppd);
QVAPI ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ *pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// pul is the ENUMRECTS buffer and cj its size in bytes. As with PATHOBJ_bEnum, a FALSE result can
// still come with a last batch, so c has to be processed before the loop ends.
QVAPI BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ *pco, ULONG cj, ULONG *pul);
// The path returned belongs to the caller, who releases it with EngDeletePath.
QVAPI PATHOBJ *WINAPI CLIPOBJ_ppoGetPath(CLIPOBJ *pco);
QVAPI ULONG WINAPI BRUSHOBJ_ulGetBrushColor(BRUSHOBJ *pbo);
QVAPI PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ *pbo, ULONG cj);
QVAPI PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ *pbo);
QVAPI ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ *pxlo, ULONG iColor);
QVAPI ULONG WINAPI XLATEOBJ_cGetPalette(XLATEOBJ *pxlo, ULONG iPal, ULONG cPal, ULONG *pPal);
QVAPI BOOL WINAPI XFORMOBJ_bApplyXform(XFORMOBJ *pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);
QVAPI ULONG WINAPI XFORMOBJ_iGetXform(XFORMOBJ *pxo, XFORML *pxform);

// ---- Printer documents on a device context ---------------------------------------------------------------
#ifndef QV_DOCINFOW_DEFINED
#define QV_DOCINFOW_DEFINED
// The surrounding guard lets another header define the same structure, in which case the first one
// included wins; both must keep this layout. Padding after cbSize and after fwType brings it to 40
// bytes.
typedef struct _DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
} DOCINFOW, *LPDOCINFOW;
static_assert(sizeof(DOCINFOW) == 40 && offsetof(DOCINFOW, fwType) == 32);
#endif
#ifndef SP_ERROR
#define SP_ERROR (-1)
#endif

// Opens a document; pages then go between StartPage and EndPage, and EndDoc or AbortDoc closes it.
// A result of zero or less means that no document was started.
QVAPI int WINAPI StartDocW(HDC hdc, const DOCINFOW *lpdi);
QVAPI int WINAPI StartPage(HDC hdc);
QVAPI int WINAPI EndPage(HDC hdc);
QVAPI int WINAPI EndDoc(HDC hdc);
QVAPI int WINAPI AbortDoc(HDC hdc);
QVAPI int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);

// What DrvDocumentEvent receives for the events that carry data.
typedef struct _DOCEVENT_CREATEDCPRE {
  LPWSTR pszDriver;
  LPWSTR pszDevice;
  PDEVMODEW pdm;
  BOOL bIC;
} DOCEVENT_CREATEDCPRE, *PDCEVENT_CREATEDCPRE;
static_assert(offsetof(DOCEVENT_CREATEDCPRE, pdm) == 16 && sizeof(DOCEVENT_CREATEDCPRE) == 32);

// pvIn and pvOut are untyped because their contents depend on iEsc, for example a DOCEVENT_ESCAPE
// or a DOCEVENT_FILTER. The event has to be identified before either is cast.
typedef INT(WINAPI *PFN_DrvDocumentEvent)(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                         PVOID pvOut);
// Unlike ExtEscape it takes no output size, so the caller must know how much the chosen escape
// writes to pvOut.
QVAPI int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut);

// ---- Drawing ---------------------------------------------------------------------------------------------
typedef ULONG MIX;
// Two ternary codes in one value: the low byte applies where the mask bit is 1, the next byte
// where it is 0. 0xCCCC copies the source everywhere, and 0xAACC copies it only where the mask is
// set. MIX pairs two binary codes in the same way.
typedef ULONG ROP4;
#define FP_ALTERNATEMODE 1L
#define FP_WINDINGMODE 2L
#ifndef HS_DDI_MAX
#define HS_DDI_MAX 6
#endif
#define FO_QGA_UNICODE 1L

#ifndef QV_COLORADJUSTMENT_DEFINED
#define QV_COLORADJUSTMENT_DEFINED
typedef struct tagCOLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
} COLORADJUSTMENT, *PCOLORADJUSTMENT;
static_assert(sizeof(COLORADJUSTMENT) == 24);
#endif


typedef BOOL(WINAPI *PFN_DrvStrokePath)(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo,
                                        POINTL *pptlBrushOrg, LINEATTRS *plineattrs, MIX mix);
typedef BOOL(WINAPI *PFN_DrvFillPath)(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                                      MIX mix, FLONG flOptions);
typedef BOOL(WINAPI *PFN_DrvStrokeAndFillPath)(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo,
                                               BRUSHOBJ *pboStroke, LINEATTRS *plineattrs, BRUSHOBJ *pboFill,
                                               POINTL *pptlBrushOrg, MIX mixFill, FLONG flOptions);
typedef BOOL(WINAPI *PFN_DrvBitBlt)(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                                    RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo,
                                    POINTL *pptlBrush, ROP4 rop4);
typedef BOOL(WINAPI *PFN_DrvCopyBits)(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo,
                                      RECTL *prclDest, POINTL *pptlSrc);
typedef BOOL(WINAPI *PFN_DrvStretchBlt)(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                        XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg,
                                        RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, ULONG iMode);
typedef BOOL(WINAPI *PFN_DrvStretchBltROP)(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                           XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg,
                                           RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, ULONG iMode,
                                           BRUSHOBJ *pbo, DWORD rop4);
typedef BOOL(WINAPI *PFN_DrvTextOut)(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra,
                                     RECTL *prclOpaque, BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg,
                                     MIX mix);
// ulMode decides whether pMesh points to triangles or rectangles, and nMesh counts those elements
// rather than bytes. Their corners are indexes into pVertex, so each must be below nVertex.
typedef BOOL(WINAPI *PFN_DrvGradientFill)(SURFOBJ *psoDest, CLIPOBJ *pco, XLATEOBJ *pxlo, TRIVERTEX *pVertex,
                                          ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL *prclExtents,
                                          POINTL *pptlDitherOrg, ULONG ulMode);
typedef PIFIMETRICS(WINAPI *PFN_DrvQueryFont)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR *pid);
typedef PVOID(WINAPI *PFN_DrvQueryFontTree)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode,
                                            ULONG_PTR *pid);
typedef LONG(WINAPI *PFN_DrvQueryFontData)(DHPDEV dhpdev, FONTOBJ *pfo, ULONG iMode, HGLYPH hg, GLYPHDATA *pgd,
                                           PVOID pv, ULONG cjSize);

// The engine's own drawing, for calls the driver does not hook (and for drivers drawing on engine bitmaps).
QVAPI BOOL WINAPI EngStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo,
                                POINTL *pptlBrushOrg, LINEATTRS *plineattrs, MIX mix);
// Takes the same arguments as DrvFillPath, so a driver that hooks the call can pass on a case it
// does not handle without converting anything. The other drawing services that have a Drv
// counterpart here are matched in the same way.
QVAPI BOOL WINAPI EngFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix,
                              FLONG flOptions);
QVAPI BOOL WINAPI EngStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pboStroke,
                                       LINEATTRS *plineattrs, BRUSHOBJ *pboFill, POINTL *pptlBrushOrg, MIX mixFill,
                                       FLONG flOptions);
QVAPI BOOL WINAPI EngBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                            RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush,
                            ROP4 rop4);
QVAPI BOOL WINAPI EngCopyBits(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                              POINTL *pptlSrc);
QVAPI BOOL WINAPI EngStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                                COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc,
                                POINTL *pptlMask, ULONG iMode);
QVAPI BOOL WINAPI EngStretchBltROP(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                   XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest,
                                   RECTL *prclSrc, POINTL *pptlMask, ULONG iMode, BRUSHOBJ *pbo, DWORD rop4);
QVAPI BOOL WINAPI EngLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                            RECTL *prclBounds, MIX mix);
QVAPI BOOL WINAPI EngPaint(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix);
QVAPI BOOL WINAPI EngTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra,
                             RECTL *prclOpaque, BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix);
QVAPI BOOL WINAPI EngGradientFill(SURFOBJ *psoDest, CLIPOBJ *pco, XLATEOBJ *pxlo, TRIVERTEX *pVertex,
                                  ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL *prclExtents, POINTL *pptlDitherOrg,
                                  ULONG ulMode);
QVAPI PATHOBJ *WINAPI EngCreatePath();
QVAPI VOID WINAPI EngDeletePath(PATHOBJ *ppo);

// Strings and fonts of a text call.
QVAPI VOID WINAPI STROBJ_vEnumStart(STROBJ *pstro);
QVAPI BOOL WINAPI STROBJ_bEnum(STROBJ *pstro, ULONG *pc, PGLYPHPOS *ppgpos);
QVAPI BOOL WINAPI STROBJ_bEnumPositionsOnly(STROBJ *pstro, ULONG *pc, PGLYPHPOS *ppgpos);
QVAPI DWORD WINAPI STROBJ_dwGetCodePage(STROBJ *pstro);
QVAPI ULONG WINAPI FONTOBJ_cGetGlyphs(FONTOBJ *pfo, ULONG iMode, ULONG cGlyph, HGLYPH *phg, PVOID *ppvGlyph);
// With a NULL phg it returns just the number of handles, so callers ask once for the count and
// again with an array of that length.
QVAPI ULONG WINAPI FONTOBJ_cGetAllGlyphHandles(FONTOBJ *pfo, HGLYPH *phg);
QVAPI XFORMOBJ *WINAPI FONTOBJ_pxoGetXform(FONTOBJ *pfo);
QVAPI IFIMETRICS *WINAPI FONTOBJ_pifi(FONTOBJ *pfo);
QVAPI PVOID WINAPI FONTOBJ_pvTrueTypeFontFile(FONTOBJ *pfo, ULONG *pcjFile);
QVAPI PVOID WINAPI FONTOBJ_pQueryGlyphAttrs(FONTOBJ *pfo, ULONG iMode);
// The returned set is allocated for the caller, who frees it with EngFreeMem.
QVAPI FD_GLYPHSET *WINAPI EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars);
QVAPI HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW *lpdm);

// DOCUMENTEVENT_QUERYFILTER: the UI driver lists the events it wants; the others are not sent to it.
typedef struct _DOCEVENT_FILTER {
  UINT cbSize;
  // Capacity of aDocEventCall as set by the caller. The driver reports how many entries it wrote
  // in cElementsReturned and how many it wanted in cElementsNeeded: with room for 4 and 6 wanted,
  // a needed count of 6 shows that the list did not fit.
  UINT cElementsAllocated;
  UINT cElementsNeeded;
  UINT cElementsReturned;
  // The first of a variable number of event codes. Room for 8 takes 16 + 8 * 4 = 48 bytes, not
  // sizeof, which has space for one.
  DWORD aDocEventCall[1];
} DOCEVENT_FILTER, *PDOCEVENT_FILTER;
static_assert(offsetof(DOCEVENT_FILTER, aDocEventCall) == 16 && sizeof(DOCEVENT_FILTER) == 20);

// DOCUMENTEVENT_ESCAPE: the escape an application sends with ExtEscape.
typedef struct _DOCEVENT_ESCAPE {
  // Carries the input half of an ExtEscape call: cjInput is the byte length of pvInData. There is
  // no output member, because results go through the pvOut argument of DrvDocumentEvent.
  int iEscape;
  int cjInput;
  PVOID pvInData;
} DOCEVENT_ESCAPE, *PDOCEVENT_ESCAPE;
static_assert(offsetof(DOCEVENT_ESCAPE, pvInData) == 8 && sizeof(DOCEVENT_ESCAPE) == 16);
