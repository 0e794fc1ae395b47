// GDI: device contexts, bitmaps, drawing, regions, paths, palettes, fonts and text, with the Win32 names,
// values and structure layouts. The user32 drawing helpers that only paint (FillRect, DrawTextW, DrawEdge,
// DrawFrameControl, DrawIconEx, GetSysColor, icons) live here too, as they are built on the same rasteriser.
#pragma once

#include "win/types.h"

#ifndef ERROR_CAN_NOT_COMPLETE
// The guard lets an earlier header supply this code first without a redefinition.
#define ERROR_CAN_NOT_COMPLETE 1003L
#endif
#ifndef ERROR_INVALID_PIXEL_FORMAT
#define ERROR_INVALID_PIXEL_FORMAT 2000L
#endif

// ---- Object types, stock objects -------------------------------------------------------------------------
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
// A memory DC reports this value and not OBJ_DC, so a test for "is this handle a DC" has to accept
// both 3 and 10.
#define OBJ_MEMDC 10
// Pens from ExtCreatePen report this type, and GetObjectW describes them with the variable-length
// EXTLOGPEN instead of LOGPEN.
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13
#define OBJ_COLORSPACE 14

// These are indexes for GetStockObject. Stock objects are shared, so callers need not delete them.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
// The colour of this brush is per-DC state set by SetDCBrushColor, so a caller can change colours
// without creating and deleting brushes. DC_PEN works the same way with SetDCPenColor.
#define DC_BRUSH 18
#define DC_PEN 19

// The cast through LONG_PTR sign-extends -1 to the full handle width, so all bits are set in a
// 64-bit handle too.
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)
// Compare this with a DWORD result. Where long is 64 bits the constant is the positive number
// 4294967295, and an int holding -1 would not equal it.
#define GDI_ERROR 0xFFFFFFFFL
// RGB leaves the top byte zero, so this value can't be mistaken for a real colour such as white,
// 0x00FFFFFF.
#define CLR_INVALID 0xFFFFFFFF

// ---- Device capabilities ---------------------------------------------------------------------------------
#define DRIVERVERSION 0
#define TECHNOLOGY 2
// HORZSIZE and VERTSIZE are in millimetres, while HORZRES and VERTRES count pixels.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
// Colour depth is BITSPIXEL times PLANES, so a 32-bit display with one plane gives 32.
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
// Pixels per logical inch, the factor that turns point sizes into font heights. At 96, a 10 point
// font is 10 * 96 / 72 = 13.3, so lfHeight becomes -13.
#define LOGPIXELSY 90
// This index and the two after it have meaning for devices whose RASTERCAPS include RC_PALETTE.
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define BLTALIGNMENT 119
#define SHADEBLENDCAPS 120
#define COLORMGMTCAPS 121

// These are answers to the TECHNOLOGY query. They share the DT_ prefix with the DrawTextW flags
// further down but not their meaning: DT_RASDISPLAY and DT_CENTER are both 1.
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4
#define DT_METAFILE 5
#define DT_DISPFILE 6

// RASTERCAPS returns these as a bit set, so test them with a mask and not for equality.
#define RC_BITBLT 1
#define RC_BANDING 2
#define RC_SCALING 4
#define RC_BITMAP64 8
#define RC_GDI20_OUTPUT 0x0010
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_BIGFONT 0x0400
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

// ---- Map modes, graphics modes, transforms ---------------------------------------------------------------
#define MM_TEXT 1
// From here to MM_TWIPS the units are physical and y grows upwards, so a point below the origin
// has a negative y. In MM_TEXT a unit is one pixel and y grows downwards.
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
// One unit is 1/1440 inch, which makes 20 units to a point.
#define MM_TWIPS 6
// Both axes keep the same scale, which is done by shrinking one viewport extent. Set the window
// extent before the viewport extent, or the adjustment is made against the old window.
#define MM_ISOTROPIC 7
// Both extents are free here. The extent setters take effect in this mode and MM_ISOTROPIC, since
// the other modes fix their own scale.
#define MM_ANISOTROPIC 8

#define GM_COMPATIBLE 1
// World transforms need this mode. Going back to GM_COMPATIBLE requires the transform to be the
// identity first.
#define GM_ADVANCED 2

#define MWT_IDENTITY 1
// The given matrix becomes the left operand. Points are row vectors, so it is applied before the
// transform already in the DC; MWT_RIGHTMULTIPLY applies it afterwards.
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3

#define LAYOUT_RTL 0x00000001
#define LAYOUT_BITMAPORIENTATIONPRESERVED 0x00000008

// A point maps as x' = x * eM11 + y * eM21 + eDx and y' = x * eM12 + y * eM22 + eDy. With eM11 =
// 2, eM22 = 1, eDx = 10 and the rest zero, (3, 4) becomes (16, 4).
typedef struct tagXFORM {
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
} XFORM, *PXFORM, *LPXFORM;

// ---- Modes and colours -----------------------------------------------------------------------------------
#define TRANSPARENT 1
// The background mode governs more than text: in OPAQUE the gaps of dashed pens and hatched
// brushes are filled with the background colour as well.
#define OPAQUE 2

// ALTERNATE fills where a ray crosses an odd number of edges, WINDING where the signed crossings
// don't sum to zero. The centre of a five-pointed star, wound twice, is hollow under ALTERNATE and
// filled under WINDING.
#define ALTERNATE 1
#define WINDING 2

#define BLACKONWHITE 1
#define WHITEONBLACK 2
// Dropped rows and columns are discarded without being combined, which keeps colours exact. The
// two modes before it AND or OR them together, which suits monochrome images.
#define COLORONCOLOR 3
// Averages source pixels when shrinking. The brush origin should be set again with SetBrushOrgEx
// after choosing this mode, or brushes may be misaligned.
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// The value minus one is a four-bit truth table indexed by pen bit * 2 + destination bit.
// R2_COPYPEN is 13, so the table is 1100 binary: the result is 1 exactly where the pen bit is 1.
// R2_XORPEN gives 6, or 0110.
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Bits 16 to 23 are a truth table indexed by pattern * 4 + source * 2 + destination. SRCCOPY has
// 0xCC, set where the source bit is set; PATCOPY has 0xF0 and DSTINVERT 0x55. The same byte shows
// whether an operation reads a source at all, as those last two do not.
#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define MERGECOPY 0x00C000CA
#define MERGEPAINT 0x00BB0226
#define PATCOPY 0x00F00021
#define PATPAINT 0x00FB0A09
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062
// This and CAPTUREBLT are flags ORed onto an operation. They sit above the truth table byte, so
// mask them off before comparing with a named code.
#define NOMIRRORBITMAP 0x80000000
#define CAPTUREBLT 0x40000000
// Moves the background operation's table byte into bits 24 to 31 and keeps the foreground code
// whole. MAKEROP4(SRCCOPY, PATCOPY) gives 0xF0CC0020.
#define MAKEROP4(fore, back) (DWORD)((((back) << 8) & 0xFF000000) | (fore))

// The top byte of a COLORREF tags its kind: 0 for plain RGB, 1 for a palette index, 2 for
// palette-relative RGB. The WORD cast keeps a large or negative index out of the tag, so index 5
// gives 0x01000005.
#define PALETTEINDEX(i) ((COLORREF)(0x01000000 | (DWORD)(WORD)(i)))
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
#define DIBINDEX(n) ((COLORREF)(0x10FF0000 | (DWORD)(WORD)(n)))

// ---- Pens and brushes ------------------------------------------------------------------------------------
#define PS_SOLID 0
// With CreatePen the dashed styles hold for pens one unit wide or less; wider ones come out solid.
// ExtCreatePen with PS_GEOMETRIC can dash wide lines.
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
// The line is kept inside the bounding rectangle of the shape instead of being centred on its
// edge, so a thick border does not spill out.
#define PS_INSIDEFRAME 6
// The dash and gap lengths come from the array passed to ExtCreatePen.
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
// Round caps, round joins and cosmetic pens are all encoded as zero, so mask the field and compare
// it. A flat-capped, mitred, dashed geometric pen is 0x00012201, and masking with PS_ENDCAP_MASK
// leaves 0x0200.
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

#define DIB_RGB_COLORS 0
// The colour table then holds 16-bit indexes into the DC's palette instead of RGBQUADs, so it
// takes two bytes an entry and not four.
#define DIB_PAL_COLORS 1

typedef struct tagLOGPEN {
  UINT lopnStyle;
  // The width is in x; y is not used.
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;

typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  // The meaning depends on lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for BS_PATTERN, a
  // pointer to a packed DIB for BS_DIBPATTERNPT. It must therefore be wide enough for a pointer.
  ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

typedef struct tagEXTLOGPEN {
  DWORD elpPenStyle;
  DWORD elpWidth;
  UINT elpBrushStyle;
  COLORREF elpColor;
  ULONG_PTR elpHatch;
  DWORD elpNumEntries;
  // First of elpNumEntries lengths. The structure is variable in size, so ask GetObjectW for the
  // byte count with a null buffer before allocating.
  DWORD elpStyleEntry[1];
} EXTLOGPEN, *PEXTLOGPEN, *LPEXTLOGPEN;

// ---- Bitmaps and DIBs ------------------------------------------------------------------------------------
#define BI_RGB 0L
// For the run-length formats biSizeImage must hold the real byte count, as it can't be worked out
// from width and height.
#define BI_RLE8 1L
#define BI_RLE4 2L
// Three DWORD masks for red, green and blue follow the 40-byte header. For 16-bit 5-6-5 pixels
// they are 0xF800, 0x07E0 and 0x001F.
#define BI_BITFIELDS 3L
#define BI_JPEG 4L
#define BI_PNG 5L

#define CBM_INIT 0x04L

#pragma pack(push, 2)
// Packed to two bytes because this is the on-disk layout. With natural alignment bfSize would move
// from offset 2 to 4 and the header would grow from 14 to 16 bytes, misreading what follows.
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  // Counted from the start of the file, not from the end of this header.
  DWORD bfOffBits;
} BITMAPFILEHEADER, *PBITMAPFILEHEADER, *LPBITMAPFILEHEADER;
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  // Includes row padding, so step between rows with this and not with a size worked out from the
  // width.
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  // Null for device-dependent bitmaps; GetObjectW gives a pointer here for DIB sections.
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;
// Twenty bytes of fields, four of padding and an eight-byte pointer. The check thus demands a
// 64-bit build in which LONG is still four bytes.
static_assert(sizeof(BITMAP) == 32);

// Blue comes first, the reverse of COLORREF. Read as a little-endian DWORD this is 0x00RRGGBB
// while a COLORREF is 0x00BBGGRR, so copying between them needs red and blue swapped.
typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagRGBTRIPLE {
  BYTE rgbtBlue;
  BYTE rgbtGreen;
  BYTE rgbtRed;
} RGBTRIPLE, *PRGBTRIPLE, *LPRGBTRIPLE;

// The older header, recognised by a size field of 12. It is followed by RGBTRIPLE colours, and its
// unsigned height can't express a top-down image.
typedef struct tagBITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
} BITMAPCOREHEADER, *LPBITMAPCOREHEADER, *PBITMAPCOREHEADER;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // Positive means the first row in memory is the bottom one; negative means top-down. Take the
  // absolute value before using it as a size.
  LONG biHeight;
  WORD biPlanes;
  // Rows are padded to four bytes: ((width * bits + 31) / 32) * 4. A row of 5 pixels at 24 bits is
  // 151 / 32 = 4 DWORDs, so 16 bytes for 15 of data.
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  // Zero means the full table for the depth, so an 8-bit image with zero here has 256 colours.
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40);

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Placeholder for a table of any length. An 8-bit image needs 40 + 256 * 4 = 1064 bytes, so
  // sizeof(BITMAPINFO) is too small to hold one.
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO, *PBITMAPINFO;

// What GetObjectW fills in for a DIB section when the size passed is large enough. BITMAP comes
// first, so a caller asking with the smaller size gets a valid prefix.
typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION, *LPDIBSECTION, *PDIBSECTION;

// ---- Palettes --------------------------------------------------------------------------------------------
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

// Red comes first here, unlike RGBQUAD, so tables can't be copied between the two byte for byte.
typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  // First of palNumEntries. A 256-colour palette takes 4 + 256 * 4 = 1028 bytes.
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;

// ---- Regions, clipping -----------------------------------------------------------------------------------
#define ERROR 0
// An empty region is a success, so test results against ERROR and not against this value.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR

#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
// The order of operands matters: the first source less the second.
#define RGN_DIFF 4
// Copies the first source and ignores the second. With ExtSelectClipRgn it is the one mode that
// accepts a null region, which resets the clipping.
#define RGN_COPY 5
#define RGN_MIN RGN_AND
#define RGN_MAX RGN_COPY

// ---- Paths -----------------------------------------------------------------------------------------------
#define PT_CLOSEFIGURE 0x01
// GetPath may OR PT_CLOSEFIGURE onto this or PT_BEZIERTO at the last point of a figure. Mask that
// bit off before comparing.
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
// Equal to PT_LINETO | PT_BEZIERTO, so testing single bits would take a move for a line; compare
// for equality.
#define PT_MOVETO 0x06

// ---- Text ------------------------------------------------------------------------------------------------
#define TA_NOUPDATECP 0
// With this flag text calls ignore their x and y, start at the current position and advance it.
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the TA_RIGHT bit, and TA_BASELINE contains TA_BOTTOM. Mask the horizontal or vertical
// part and compare it whole, or centred text will look right-aligned.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
// Adding works as ORing because the four values share no bits: 24 + 6 + 1 + 256 = 287.
#define TA_MASK (TA_BASELINE + TA_CENTER + TA_UPDATECP + TA_RTLREADING)

// Fills the rectangle with the background colour, even when the string is empty, which makes
// ExtTextOutW usable as a plain fill.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
// The string argument is then an array of 16-bit glyph indexes and not characters.
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_IGNORELANGUAGE 0x1000
// Spacing is given as x, y pairs, so the array must hold two integers for each glyph.
#define ETO_PDY 0x2000

#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_BEZIER 3
#define GGO_GRAY2_BITMAP 4
#define GGO_GRAY4_BITMAP 5
// One byte a pixel with 65 levels, 0 to 64, not 0 to 255. Scale by 255 / 64 before using it as
// alpha. GGO_GRAY2_BITMAP stops at 4 and GGO_GRAY4_BITMAP at 16.
#define GGO_GRAY8_BITMAP 6
#define GGO_GLYPH_INDEX 0x0080
#define GGO_UNHINTED 0x0100

#define TT_POLYGON_TYPE 24
#define TT_PRIM_LINE 1
// All points but the last are off-curve controls, with an implied on-curve point midway between
// neighbours. Points A, B, C mean one curve to (A + B) / 2 with control A, then one to C with
// control B.
#define TT_PRIM_QSPLINE 2
#define TT_PRIM_CSPLINE 3

// Characters the font lacks then yield 0xFFFF instead of the default glyph, which lets a caller
// detect them and fall back.
#define GGI_MARK_NONEXISTING_GLYPHS 0x0001

// ---- Fonts -----------------------------------------------------------------------------------------------
#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900

#define ANSI_CHARSET 0
// In EnumFontFamiliesExW this asks for fonts of all character sets. It is 1, so a zeroed LOGFONTW
// requests ANSI_CHARSET instead.
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define HANGEUL_CHARSET 129
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define OEM_CHARSET 255
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define MAC_CHARSET 77

#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8

#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define CLIP_LH_ANGLES (1 << 4)

#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5

#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
// The family fills the high four bits and the pitch the low two, so a fixed-width FF_MODERN font
// is 0x30 | 0x01 = 0x31.
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)
#define FF_SCRIPT (4 << 4)
#define FF_DECORATIVE (5 << 4)

// tmPitchAndFamily bits
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_DEVICE 0x08
#define TMPF_TRUETYPE 0x04

// These bits arrive as the third argument of the enumeration callback.
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

#define NTM_REGULAR 0x00000040L
#define NTM_BOLD 0x00000020L
#define NTM_ITALIC 0x00000001L
#define NTM_NONNEGATIVE_AC 0x00010000
#define NTM_PS_OPENTYPE 0x00020000
#define NTM_TT_OPENTYPE 0x00040000

#define ASPECT_FILTERING 0x0001

// The font is visible to this process alone. RemoveFontResourceExW must be given the same flags as
// the matching add.
#define FR_PRIVATE 0x10
#define FR_NOT_ENUM 0x20

typedef struct tagLOGFONTW {
  // A negative height is the em size, a positive one the whole cell including internal leading,
  // and zero picks a default. The same number with the other sign thus gives a different size.
  LONG lfHeight;
  // Zero keeps the font's natural proportions.
  LONG lfWidth;
  // Tenths of a degree, anticlockwise, so 900 runs the text upwards. In GM_COMPATIBLE
  // lfOrientation should hold the same angle.
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // Includes the terminating null, which leaves 31 characters for the name.
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
typedef LOGFONTW LOGFONT, *PLOGFONT, *LPLOGFONT;
// Five LONGs and eight BYTEs make 28, and 32 characters of two bytes make 92. A four-byte WCHAR or
// an eight-byte LONG would fail here.
static_assert(sizeof(LOGFONTW) == 92 && offsetof(LOGFONTW, lfFaceName) == 28);

typedef struct tagENUMLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
} ENUMLOGFONTW, *LPENUMLOGFONTW;

typedef struct tagENUMLOGFONTEXW {
  // Kept first so that the LOGFONTW pointer an EnumFontFamiliesExW callback receives can be cast
  // to this type to reach the names.
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
  WCHAR elfScript[LF_FACESIZE];
} ENUMLOGFONTEXW, *LPENUMLOGFONTEXW;
static_assert(sizeof(ENUMLOGFONTEXW) == 348);

// MM_ here has nothing to do with the map modes above. It bounds dvNumAxes.
#define MM_MAX_NUMAXES 16
typedef struct tagDESIGNVECTOR {
  DWORD dvReserved;
  DWORD dvNumAxes;
  LONG dvValues[MM_MAX_NUMAXES];
} DESIGNVECTOR;
typedef struct tagENUMLOGFONTEXDVW {
  ENUMLOGFONTEXW elfEnumLogfontEx;
  DESIGNVECTOR elfDesignVector;
} ENUMLOGFONTEXDVW, *PENUMLOGFONTEXDVW, *LPENUMLOGFONTEXDVW;

typedef struct tagTEXTMETRICW {
  // The sum of tmAscent and tmDescent.
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  // The part of the height above the em size. With tmHeight 16 and 3 here the em is 13, the size
  // that lfHeight -13 asks for.
  LONG tmInternalLeading;
  // Not part of tmHeight; add the two for the distance between lines.
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  // The low bit is named the wrong way round: TMPF_FIXED_PITCH set means the font has variable
  // pitch.
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
typedef TEXTMETRICW TEXTMETRIC, *LPTEXTMETRIC;
static_assert(sizeof(TEXTMETRICW) == 60);

// The TEXTMETRICW fields, then the TrueType ones.
typedef struct tagNEWTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  // Starts at offset 60, because TEXTMETRICW has 57 bytes of fields and three of tail padding.
  // This keeps the leading part interchangeable with TEXTMETRICW.
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
} NEWTEXTMETRICW, *PNEWTEXTMETRICW, *LPNEWTEXTMETRICW;
static_assert(sizeof(NEWTEXTMETRICW) == 76 && offsetof(NEWTEXTMETRICW, ntmFlags) == 60);

typedef struct tagFONTSIGNATURE {
  DWORD fsUsb[4];
  // A 64-bit set of supported code pages, while fsUsb is a 128-bit set of Unicode ranges.
  DWORD fsCsb[2];
} FONTSIGNATURE, *PFONTSIGNATURE, *LPFONTSIGNATURE;

typedef struct tagNEWTEXTMETRICEXW {
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
} NEWTEXTMETRICEXW;
static_assert(sizeof(NEWTEXTMETRICEXW) == 100);

typedef struct tagPANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
} PANOSE, *LPPANOSE;

// The name strings lie after the fixed part, so call GetOutlineTextMetricsW with a null buffer for
// the size, then allocate that much. Add each name offset to the structure's own address to reach
// the text, which is wide in spite of the PSTR type.
typedef struct _OUTLINETEXTMETRICW {
  UINT otmSize;
  TEXTMETRICW otmTextMetrics;
  // Puts otmPanoseNumber at offset 65, so it must not be dropped as unused.
  BYTE otmFiller;
  PANOSE otmPanoseNumber;
  UINT otmfsSelection;
  UINT otmfsType;
  int otmsCharSlopeRise;
  int otmsCharSlopeRun;
  int otmItalicAngle;
  UINT otmEMSquare;
  int otmAscent;
  int otmDescent;
  UINT otmLineGap;
  UINT otmsCapEmHeight;
  UINT otmsXHeight;
  RECT otmrcFontBox;
  int otmMacAscent;
  int otmMacDescent;
  UINT otmMacLineGap;
  UINT otmusMinimumPPEM;
  POINT otmptSubscriptSize;
  POINT otmptSubscriptOffset;
  POINT otmptSuperscriptSize;
  POINT otmptSuperscriptOffset;
  UINT otmsStrikeoutSize;
  int otmsStrikeoutPosition;
  int otmsUnderscoreSize;
  int otmsUnderscorePosition;
  PSTR otmpFamilyName;  // offsets from the start of the structure, as Windows stores them
  PSTR otmpFaceName;
  PSTR otmpStyleName;
  PSTR otmpFullName;
} OUTLINETEXTMETRICW, *POUTLINETEXTMETRICW, *LPOUTLINETEXTMETRICW;
typedef OUTLINETEXTMETRICW OUTLINETEXTMETRIC;

// The advance width is A + B + C. A and C may be negative where a glyph overhangs its cell: -1 + 8
// + 1 = 8. B is unsigned, so cast it before summing or a negative total becomes huge.
typedef struct _ABC {
  int abcA;
  UINT abcB;
  int abcC;
} ABC, *PABC, *LPABC;

typedef struct _ABCFLOAT {
  FLOAT abcfA;
  FLOAT abcfB;
  FLOAT abcfC;
} ABCFLOAT, *LPABCFLOAT;

typedef struct tagKERNINGPAIR {
  WORD wFirst;
  WORD wSecond;
  // Added to the advance between the two characters; negative values pull them together.
  int iKernAmount;
} KERNINGPAIR, *LPKERNINGPAIR;

// A 16.16 number equal to value + fract / 65536, with the fraction first to match a little-endian
// 32-bit integer. The fraction is never negative, so -0.5 is stored as value -1, fract 0x8000.
typedef struct _FIXED {
  WORD fract;
  SHORT value;
} FIXED;

// GetGlyphOutlineW applies this to the glyph. For no change set eM11.value and eM22.value to 1 and
// the rest to zero; an all-zero matrix collapses the outline.
typedef struct _MAT2 {
  FIXED eM11;
  FIXED eM12;
  FIXED eM21;
  FIXED eM22;
} MAT2, *LPMAT2;

typedef struct _GLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  // Top left of the black box relative to the glyph origin, with y upwards. On a baseline at
  // device row 20, a y of 12 puts the first bitmap row at 20 - 12 = 8.
  POINT gmptGlyphOrigin;
  SHORT gmCellIncX;
  SHORT gmCellIncY;
} GLYPHMETRICS, *LPGLYPHMETRICS;
static_assert(sizeof(GLYPHMETRICS) == 20);

typedef struct tagPOINTFX {
  FIXED x;
  FIXED y;
} POINTFX, *LPPOINTFX;

// Occupies 4 + cpfx * 8 bytes, so step by that and not by sizeof. A curve of three points takes 28
// bytes.
typedef struct tagTTPOLYCURVE {
  WORD wType;
  WORD cpfx;
  POINTFX apfx[1];
} TTPOLYCURVE, *LPTTPOLYCURVE;
static_assert(offsetof(TTPOLYCURVE, apfx) == 4);

typedef struct tagTTPOLYGONHEADER {
  // Counts this header and all curves of the contour, and so finds the next contour. A contour
  // with one three-point curve has 16 + 28 = 44.
  DWORD cb;
  DWORD dwType;
  // The contour closes back to this point even if the last curve ends elsewhere.
  POINTFX pfxStart;
} TTPOLYGONHEADER, *LPTTPOLYGONHEADER;
static_assert(sizeof(TTPOLYGONHEADER) == 16);

// The first letter lands in the lowest byte, giving the tag's file byte order on a little-endian
// machine: 'c', 'm', 'a', 'p' becomes 0x70616D63. The BYTE casts stop a signed char from spreading
// its sign bit.
#define MAKE_TT_TABLE_NAME(c1, c2, c3, c4) \
  (((DWORD)(BYTE)(c4) << 24) | ((DWORD)(BYTE)(c3) << 16) | ((DWORD)(BYTE)(c2) << 8) | (DWORD)(BYTE)(c1))

// Returning zero stops the enumeration and nonzero continues it; the enumerating call returns the
// last value the callback gave.
typedef int(CALLBACK *FONTENUMPROCW)(const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM);
typedef FONTENUMPROCW FONTENUMPROC;

// ---- user32 painting helpers -----------------------------------------------------------------------------
#ifndef COLOR_SCROLLBAR
#define COLOR_SCROLLBAR 0
// FillRect also takes one of these indexes plus one, cast to HBRUSH. The offset keeps index 0 from
// looking like a null brush, so COLOR_WINDOW is passed as 6.
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
#endif

#ifndef DT_TOP
// Top and left are zero, being the defaults, so they can't be tested as bits.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// Works with DT_SINGLELINE; multi-line text is not centred vertically by it, nor moved down by
// DT_BOTTOM.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
// The tab width then travels in bits 8 to 15 of the format, so flags from DT_NOCLIP to
// DT_END_ELLIPSIS can't be combined with it.
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
// Measures without drawing and writes the resulting size back into the rectangle.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
// Writes the shortened text back into the caller's buffer, so with an ellipsis flag it must be
// writable and have room for extra characters, despite the const parameter.
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000
#endif

#ifndef BDR_RAISEDOUTER
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define BDR_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define BDR_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
// Sunken outside and raised inside, 0x0002 | 0x0004 = 6, which reads as a groove. EDGE_BUMP is the
// reverse.
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_TOPRIGHT (BF_TOP | BF_RIGHT)
#define BF_BOTTOMLEFT (BF_BOTTOM | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_DIAGONAL 0x0010
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
// Shrinks the caller's rectangle to the area inside the drawn edge, ready for the contents.
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000
#endif

#ifndef DFC_CAPTION
#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
#define DFC_POPUPMENU 5
// The low values are reused by each DFC_ type: 0x0001 is a minimise button, a menu check mark or a
// down arrow depending on the type. The states from DFCS_INACTIVE on are ORed over them.
#define DFCS_CAPTIONCLOSE 0x0000
#define DFCS_CAPTIONMIN 0x0001
#define DFCS_CAPTIONMAX 0x0002
#define DFCS_CAPTIONRESTORE 0x0003
#define DFCS_CAPTIONHELP 0x0004
#define DFCS_MENUARROW 0x0000
#define DFCS_MENUCHECK 0x0001
#define DFCS_MENUBULLET 0x0002
#define DFCS_SCROLLUP 0x0000
#define DFCS_SCROLLDOWN 0x0001
#define DFCS_SCROLLLEFT 0x0002
#define DFCS_SCROLLRIGHT 0x0003
#define DFCS_SCROLLCOMBOBOX 0x0005
#define DFCS_BUTTONCHECK 0x0000
#define DFCS_BUTTONRADIOIMAGE 0x0001
#define DFCS_BUTTONRADIOMASK 0x0002
#define DFCS_BUTTONRADIO 0x0004
#define DFCS_BUTTON3STATE 0x0008
#define DFCS_BUTTONPUSH 0x0010
#define DFCS_INACTIVE 0x0100
#define DFCS_PUSHED 0x0200
#define DFCS_CHECKED 0x0400
#define DFCS_TRANSPARENT 0x0800
#define DFCS_HOT 0x1000
#define DFCS_ADJUSTRECT 0x2000
#define DFCS_FLAT 0x4000
#define DFCS_MONO 0x8000
#endif

#ifndef DI_MASK
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
// Matters when the width or height passed is zero: with it the system icon size is used, without
// it the image's own size.
#define DI_DEFAULTSIZE 0x0008
#define DI_NOMIRROR 0x0010
#endif

// ICONINFO is the window system's (win/user.h); icons made from bitmaps are GDI's.
struct tagICONINFO;

// ---- Calls -----------------------------------------------------------------------------------------------
typedef struct _DEVMODEW DEVMODEW;

// DEVMODEW is incomplete here, so a pointer can be passed on but its fields can't be reached
// through this header.
QVAPI HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW *pdm);
QVAPI HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW *pdm);
// The new DC holds a 1 by 1 monochrome bitmap, so select a real bitmap before drawing. Release it
// with DeleteDC.
QVAPI HDC WINAPI CreateCompatibleDC(HDC hdc);
QVAPI BOOL WINAPI DeleteDC(HDC hdc);
QVAPI int WINAPI SaveDC(HDC hdc);
// A positive number names the level SaveDC returned, and a negative one counts back from the top,
// -1 being the latest. Levels saved after the restored one are discarded.
QVAPI BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);
QVAPI int WINAPI GetDeviceCaps(HDC hdc, int index);
// Returns the object it replaces. Keep that and select it back before deleting the new one. For a
// region the result is its complexity, not a handle.
QVAPI HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
QVAPI BOOL WINAPI DeleteObject(HGDIOBJ ho);
QVAPI int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
// A plain text macro, so it also renames any method called GetObject in code that includes this
// header.
#define GetObject GetObjectW
QVAPI DWORD WINAPI GetObjectType(HGDIOBJ h);
QVAPI HGDIOBJ WINAPI GetStockObject(int i);
QVAPI HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
// Call before touching the memory of a DIB section directly, so that queued drawing has reached
// it.
QVAPI BOOL WINAPI GdiFlush(void);
QVAPI COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color);
QVAPI COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color);
QVAPI COLORREF WINAPI GetDCBrushColor(HDC hdc);
QVAPI COLORREF WINAPI GetDCPenColor(HDC hdc);

QVAPI int WINAPI SetMapMode(HDC hdc, int iMode);
QVAPI int WINAPI GetMapMode(HDC hdc);
QVAPI BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
QVAPI BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
QVAPI BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
QVAPI BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
QVAPI BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
QVAPI BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
QVAPI BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsize);
QVAPI BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsize);
QVAPI BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint);
QVAPI BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint);
QVAPI BOOL WINAPI ScaleViewportExtEx(HDC hdc, int xn, int dx, int yn, int yd, LPSIZE lpsz);
QVAPI BOOL WINAPI ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz);
// Converts in place, inverse to LPtoDP, which computes (p - window origin) * viewport extent /
// window extent + viewport origin. With extents 1000 and 200 and a viewport origin of 10, logical
// 500 becomes device 110.
QVAPI BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c);
QVAPI BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c);
QVAPI int WINAPI SetGraphicsMode(HDC hdc, int iMode);
QVAPI int WINAPI GetGraphicsMode(HDC hdc);
QVAPI BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM *lpxf);
QVAPI BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM *lpxf, DWORD mode);
QVAPI BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM lpxf);
// The result applies lpxf1 first, then lpxf2, so swapping them changes it unless they commute.
QVAPI BOOL WINAPI CombineTransform(LPXFORM lpxfOut, const XFORM *lpxf1, const XFORM *lpxf2);
QVAPI DWORD WINAPI SetLayout(HDC hdc, DWORD l);
QVAPI DWORD WINAPI GetLayout(HDC hdc);

QVAPI COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
QVAPI COLORREF WINAPI GetTextColor(HDC hdc);
QVAPI COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
QVAPI COLORREF WINAPI GetBkColor(HDC hdc);
QVAPI int WINAPI SetBkMode(HDC hdc, int mode);
QVAPI int WINAPI GetBkMode(HDC hdc);
QVAPI int WINAPI SetROP2(HDC hdc, int rop2);
QVAPI int WINAPI GetROP2(HDC hdc);
QVAPI int WINAPI SetPolyFillMode(HDC hdc, int mode);
QVAPI int WINAPI GetPolyFillMode(HDC hdc);
QVAPI int WINAPI SetStretchBltMode(HDC hdc, int mode);
QVAPI int WINAPI GetStretchBltMode(HDC hdc);
QVAPI UINT WINAPI SetTextAlign(HDC hdc, UINT align);
QVAPI UINT WINAPI GetTextAlign(HDC hdc);
QVAPI int WINAPI SetTextCharacterExtra(HDC hdc, int extra);
QVAPI int WINAPI GetTextCharacterExtra(HDC hdc);
QVAPI DWORD WINAPI SetMapperFlags(HDC hdc, DWORD flags);
QVAPI BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
QVAPI BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt);
QVAPI BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt);

// Width 0 gives a one-pixel line whatever the mapping. The caller owns the pen and frees it with
// DeleteObject once it is no longer selected.
QVAPI HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
QVAPI HPEN WINAPI CreatePenIndirect(const LOGPEN *plpen);
QVAPI HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH *plbrush, DWORD cStyle,
                               const DWORD *pstyle);
QVAPI HBRUSH WINAPI CreateSolidBrush(COLORREF color);
QVAPI HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
QVAPI HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
QVAPI HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH *plbrush);
QVAPI HBRUSH WINAPI CreateDIBPatternBrushPt(const void *lpPackedDIB, UINT iUsage);

// Follows the bitmap selected in the DC. Given a fresh memory DC it makes a monochrome bitmap, so
// pass the screen DC for colour.
QVAPI HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
QVAPI HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void *lpBits);
QVAPI HBITMAP WINAPI CreateBitmapIndirect(const BITMAP *pbm);
// With no section handle the pixel memory belongs to the bitmap and dies with it, so *ppvBits must
// not be used after DeleteObject.
QVAPI HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO *pbmi, UINT usage, void **ppvBits,
                                      HANDLE hSection, DWORD offset);
QVAPI HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *pbmih, DWORD flInit, const void *pjBits,
                                    const BITMAPINFO *pbmi, UINT iUsage);
// With null bits and biBitCount zero it fills in the header alone; set biSize first. The bitmap
// should not be selected into a DC during the call.
QVAPI int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                           UINT usage);
QVAPI int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void *lpBits,
                           const BITMAPINFO *lpbmi, UINT ColorUse);
QVAPI int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                   UINT StartScan, UINT cLines, const void *lpvBits, const BITMAPINFO *lpbmi,
                                   UINT ColorUse);
QVAPI int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                               int SrcWidth, int SrcHeight, const void *lpBits, const BITMAPINFO *lpbmi,
                               UINT iUsage, DWORD rop);
QVAPI UINT WINAPI GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD *prgbq);
QVAPI UINT WINAPI SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD *prgbq);
QVAPI LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);
QVAPI LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void *pvBits);
QVAPI BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
QVAPI BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                             int ySrc, int wSrc, int hSrc, DWORD rop);
// Takes the operations that read no source, such as PATCOPY, DSTINVERT or BLACKNESS.
QVAPI BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
QVAPI COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
QVAPI COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
QVAPI BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color);

QVAPI HPALETTE WINAPI CreatePalette(const LOGPALETTE *plpal);
QVAPI HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
// Needed after SelectPalette for the colours to take effect on a palette device.
QVAPI UINT WINAPI RealizePalette(HDC hdc);
QVAPI UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);
QVAPI UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);
QVAPI UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY *pPalEntries);
QVAPI UINT WINAPI GetNearestPaletteIndex(HPALETTE h, COLORREF color);
QVAPI COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color);

QVAPI BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
// The end point is not drawn: from (0, 0) to (5, 0) the pixels 0 to 4 are set. The current
// position still moves to the end, so joined lines don't paint the joint twice.
QVAPI BOOL WINAPI LineTo(HDC hdc, int x, int y);
QVAPI BOOL WINAPI Polyline(HDC hdc, const POINT *apt, int cpt);
QVAPI BOOL WINAPI PolylineTo(HDC hdc, const POINT *apt, DWORD cpt);
QVAPI BOOL WINAPI PolyPolyline(HDC hdc, const POINT *apt, const DWORD *asz, DWORD csz);
QVAPI BOOL WINAPI Polygon(HDC hdc, const POINT *apt, int cpt);
QVAPI BOOL WINAPI PolyPolygon(HDC hdc, const POINT *apt, const INT *asz, int csz);
// Needs 3n + 1 points, while PolyBezierTo needs 3n because it starts at the current position.
QVAPI BOOL WINAPI PolyBezier(HDC hdc, const POINT *apt, DWORD cpt);
QVAPI BOOL WINAPI PolyBezierTo(HDC hdc, const POINT *apt, DWORD cpt);
// The right and bottom edges are outside: (0, 0, 10, 10) covers pixels 0 to 9. It outlines with
// the current pen and fills with the current brush, unlike FillRect, which uses just the brush
// passed.
QVAPI BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
QVAPI BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
QVAPI BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
QVAPI BOOL WINAPI Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
QVAPI BOOL WINAPI Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2);
QVAPI BOOL WINAPI Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
QVAPI int WINAPI FillRect(HDC hDC, const RECT *lprc, HBRUSH hbr);
QVAPI int WINAPI FrameRect(HDC hDC, const RECT *lprc, HBRUSH hbr);
QVAPI BOOL WINAPI InvertRect(HDC hDC, const RECT *lprc);
// Drawn by XOR, so a second call with the same rectangle removes it.
QVAPI BOOL WINAPI DrawFocusRect(HDC hDC, const RECT *lprc);
QVAPI BOOL WINAPI DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags);
QVAPI BOOL WINAPI DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState);
QVAPI DWORD WINAPI GetSysColor(int nIndex);
// The brush belongs to the system and must not be deleted by the caller.
QVAPI HBRUSH WINAPI GetSysColorBrush(int nIndex);

// The icon gets its own copies of the bitmaps, so the caller still has to delete the originals.
QVAPI HICON WINAPI CreateIconIndirect(struct tagICONINFO *piconinfo);
QVAPI BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
                             UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags);
QVAPI BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon);

QVAPI BOOL WINAPI BeginPath(HDC hdc);
QVAPI BOOL WINAPI EndPath(HDC hdc);
QVAPI BOOL WINAPI AbortPath(HDC hdc);
QVAPI BOOL WINAPI CloseFigure(HDC hdc);
// Uses up the path, so to outline and fill the same one call StrokeAndFillPath and not the two in
// turn.
QVAPI BOOL WINAPI StrokePath(HDC hdc);
QVAPI BOOL WINAPI FillPath(HDC hdc);
QVAPI BOOL WINAPI StrokeAndFillPath(HDC hdc);
QVAPI BOOL WINAPI FlattenPath(HDC hdc);
// With a count of zero it returns the number of points; -1 means failure. Flatten the path first
// to receive lines in place of curves.
QVAPI int WINAPI GetPath(HDC hdc, LPPOINT apt, LPBYTE aj, int cpt);
QVAPI HRGN WINAPI PathToRegion(HDC hdc);
QVAPI BOOL WINAPI SelectClipPath(HDC hdc, int mode);

QVAPI HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
QVAPI HRGN WINAPI CreateRectRgnIndirect(const RECT *lprect);
QVAPI HRGN WINAPI CreatePolygonRgn(const POINT *pptl, int cPoint, int iMode);
QVAPI HRGN WINAPI CreateEllipticRgn(int x1, int y1, int x2, int y2);
// The destination must already be a valid region, since its contents are replaced and no handle is
// created. It may be one of the sources.
QVAPI int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
QVAPI BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
QVAPI BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y);
QVAPI BOOL WINAPI RectInRegion(HRGN hrgn, const RECT *lprect);
QVAPI int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc);
QVAPI int WINAPI OffsetRgn(HRGN hrgn, int x, int y);
QVAPI BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2);
QVAPI BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
QVAPI BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h);
QVAPI BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn);
QVAPI BOOL WINAPI InvertRgn(HDC hdc, HRGN hrgn);
// Takes a copy, so the caller still owns the region, whose coordinates are device units. Null
// removes the clipping.
QVAPI int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
QVAPI int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
QVAPI int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
QVAPI int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
QVAPI int WINAPI OffsetClipRgn(HDC hdc, int x, int y);
QVAPI int WINAPI GetClipBox(HDC hdc, LPRECT lprect);
// Returns 1 when a region was copied, 0 when the DC has no clipping and -1 on error, so don't
// treat the result as a BOOL. The region must exist beforehand.
QVAPI int WINAPI GetClipRgn(HDC hdc, HRGN hrgn);
QVAPI BOOL WINAPI PtVisible(HDC hdc, int x, int y);
QVAPI BOOL WINAPI RectVisible(HDC hdc, const RECT *lprect);

QVAPI HFONT WINAPI CreateFontIndirectW(const LOGFONTW *lplf);
QVAPI HFONT WINAPI CreateFontIndirectExW(const ENUMLOGFONTEXDVW *penumlfex);
QVAPI HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                               DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                               DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily,
                               LPCWSTR pszFaceName);
#define CreateFontIndirect CreateFontIndirectW
#define CreateFont CreateFontW
QVAPI int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam,
                                     DWORD dwFlags);
QVAPI int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);
QVAPI int WINAPI EnumFontsW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);
QVAPI int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName);
QVAPI BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
QVAPI UINT WINAPI GetOutlineTextMetricsW(HDC hdc, UINT cjCopy, LPOUTLINETEXTMETRICW potm);
QVAPI BOOL WINAPI GetTextExtentPointW(HDC hdc, LPCWSTR lpString, int c, LPSIZE lpsz);
QVAPI BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
// Reports through lpnFit how many characters stay within nMaxExtent; lpnDx receives running widths
// from the start of the string, not single advances.
QVAPI BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent,
                                        LPINT lpnFit, LPINT lpnDx, LPSIZE lpSize);
QVAPI BOOL WINAPI GetTextExtentPointI(HDC hdc, LPWORD pgiIn, int cgi, LPSIZE psize);
// The range includes both ends, so the buffer needs wLast - wFirst + 1 entries. The glyph version
// below takes a count instead.
QVAPI BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT wFirst, UINT wLast, LPABC lpABC);
QVAPI BOOL WINAPI GetCharABCWidthsI(HDC hdc, UINT giFirst, UINT cgi, LPWORD pgi, LPABC pabc);
QVAPI BOOL WINAPI GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
QVAPI BOOL WINAPI GetCharWidthW(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
QVAPI DWORD WINAPI GetGlyphIndicesW(HDC hdc, LPCWSTR lpstr, int c, LPWORD pgi, DWORD fl);
// A null buffer returns the bytes needed, which is 0 for a blank glyph such as a space; failure is
// GDI_ERROR.
QVAPI DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT uChar, UINT fuFormat, LPGLYPHMETRICS lpgm, DWORD cjBuffer,
                                    LPVOID pvBuffer, const MAT2 *lpmat2);
// The table tag comes from MAKE_TT_TABLE_NAME, and 0 reads from the start of the font file. A null
// buffer asks for the size.
QVAPI DWORD WINAPI GetFontData(HDC hdc, DWORD dwTable, DWORD dwOffset, PVOID pvBuffer, DWORD cjBuffer);
QVAPI DWORD WINAPI GetKerningPairsW(HDC hdc, DWORD nPairs, LPKERNINGPAIR lpKernPair);
QVAPI BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
// lpDx gives the advance from each character cell to the next, replacing the font's own widths;
// null keeps them.
QVAPI BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT *lprect, LPCWSTR lpString, UINT c,
                              const INT *lpDx);
// A count of -1 means the string is null-terminated. The result is the text height.
QVAPI int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
QVAPI int WINAPI AddFontResourceExW(LPCWSTR name, DWORD fl, PVOID res);
QVAPI BOOL WINAPI RemoveFontResourceExW(LPCWSTR name, DWORD fl, PVOID pdv);
#define TextOut TextOutW
#define ExtTextOut ExtTextOutW
#define DrawText DrawTextW
#define GetTextMetrics GetTextMetricsW
#define EnumFontFamiliesEx EnumFontFamiliesExW
#define EnumFontFamilies EnumFontFamiliesW
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define GetGlyphOutline GetGlyphOutlineW
#define GetTextFace GetTextFaceW

// ---- Gradients ----------------------------------------------------------------------------------------
#ifndef QV_TRIVERTEX_DEFINED
#define QV_TRIVERTEX_DEFINED
// Channels run to 16 bits, so an 8-bit value is shifted left by 8: 0x80 becomes 0x8000. Passing it
// unshifted gives nearly black.
typedef USHORT COLOR16;
typedef struct _TRIVERTEX {
  LONG x;
  LONG y;
  COLOR16 Red;
  COLOR16 Green;
  COLOR16 Blue;
  COLOR16 Alpha;
} TRIVERTEX, *PTRIVERTEX;
static_assert(sizeof(TRIVERTEX) == 16);
// The members are indexes into the vertex array given to GradientFill, so neighbouring triangles
// can share corners.
typedef struct _GRADIENT_TRIANGLE {
  ULONG Vertex1;
  ULONG Vertex2;
  ULONG Vertex3;
} GRADIENT_TRIANGLE;
// Two opposite corners, also by index. In horizontal mode colour varies from the left edge to the
// right, in vertical mode from top to bottom.
typedef struct _GRADIENT_RECT {
  ULONG UpperLeft;
  ULONG LowerRight;
} GRADIENT_RECT;
#define GRADIENT_FILL_RECT_H 0x00000000
#define GRADIENT_FILL_RECT_V 0x00000001
#define GRADIENT_FILL_TRIANGLE 0x00000002
#endif

// Fills rectangles (GRADIENT_RECT, colours running across or down) or triangles (GRADIENT_TRIANGLE, colours
// blended between the corners) between vertices in logical units.
QVAPI BOOL WINAPI GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh, ULONG ulMode);
