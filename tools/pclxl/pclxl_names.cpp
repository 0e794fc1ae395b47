// Operator and attribute names of the PCL XL Feature Reference (protocol class 2.1 and 3.0).
#include <array>
#include <string>

#include "pclxl_decode.h"

namespace qv::pclxl {
namespace {

// One row of a lookup table. The code is 16 bits wide so that one type serves both the one-byte
// operator codes and the attribute ids, which callers pass as uint16_t.
struct Named {
  uint16_t code;
  // A view of a string literal, which lives as long as the program, so operator_name can hand it
  // out without a copy.
  std::string_view name;
};

// Searched from the front by operator_name, so a code entered twice would give its first name, and
// the order matters only to the reader. Gaps are allowed: 0x45 has no row, and looking it up gives
// an empty name. std::to_array counts the rows, so adding one needs no size changed.
constexpr auto kOperators = std::to_array<Named>({
    {0x41, "BeginSession"}, {0x42, "EndSession"}, {0x43, "BeginPage"}, {0x44, "EndPage"},
    {0x46, "VendorUnique"}, {0x47, "Comment"}, {0x48, "OpenDataSource"}, {0x49, "CloseDataSource"},
    {0x4A, "EchoComment"}, {0x4B, "Query"}, {0x4C, "Diagnostic3"}, {0x4F, "BeginFontHeader"},
    {0x50, "ReadFontHeader"}, {0x51, "EndFontHeader"}, {0x52, "BeginChar"}, {0x53, "ReadChar"},
    {0x54, "EndChar"}, {0x55, "RemoveFont"}, {0x56, "SetCharAttributes"}, {0x57, "SetDefaultGS"},
    {0x58, "SetColorTreatment"}, {0x5B, "BeginStream"}, {0x5C, "ReadStream"}, {0x5D, "EndStream"},
    {0x5E, "ExecStream"}, {0x5F, "RemoveStream"}, {0x60, "PopGS"}, {0x61, "PushGS"},
    {0x62, "SetClipReplace"}, {0x63, "SetBrushSource"}, {0x64, "SetCharAngle"}, {0x65, "SetCharScale"},
    {0x66, "SetCharShear"}, {0x67, "SetClipIntersect"}, {0x68, "SetClipRectangle"}, {0x69, "SetClipToPage"},
    {0x6A, "SetColorSpace"}, {0x6B, "SetCursor"}, {0x6C, "SetCursorRel"}, {0x6D, "SetHalftoneMethod"},
    {0x6E, "SetFillMode"}, {0x6F, "SetFont"}, {0x70, "SetLineDash"}, {0x71, "SetLineCap"},
    {0x72, "SetLineJoin"}, {0x73, "SetMiterLimit"}, {0x74, "SetPageDefaultCTM"}, {0x75, "SetPageOrigin"},
    {0x76, "SetPageRotation"}, {0x77, "SetPageScale"}, {0x78, "SetPaintTxMode"}, {0x79, "SetPenSource"},
    {0x7A, "SetPenWidth"}, {0x7B, "SetROP"}, {0x7C, "SetSourceTxMode"}, {0x7D, "SetCharBoldValue"},
    {0x7E, "SetNeutralAxis"}, {0x7F, "SetClipMode"}, {0x80, "SetPathToClip"}, {0x81, "SetCharSubMode"},
    {0x82, "BeginUserDefinedLineCap"}, {0x83, "EndUserDefinedLineCap"}, {0x84, "CloseSubPath"},
    {0x85, "NewPath"}, {0x86, "PaintPath"}, {0x91, "ArcPath"}, {0x92, "SetColorTrapping"},
    {0x93, "BezierPath"}, {0x94, "SetAdaptiveHalftoning"}, {0x95, "BezierRelPath"}, {0x96, "Chord"},
    {0x97, "ChordPath"}, {0x98, "Ellipse"}, {0x99, "EllipsePath"}, {0x9B, "LinePath"}, {0x9D, "LineRelPath"},
    {0x9E, "Pie"}, {0x9F, "PiePath"}, {0xA0, "Rectangle"}, {0xA1, "RectanglePath"}, {0xA2, "RoundRectangle"},
    {0xA3, "RoundRectanglePath"}, {0xA8, "Text"}, {0xA9, "TextPath"}, {0xB0, "BeginImage"},
    {0xB1, "ReadImage"}, {0xB2, "EndImage"}, {0xB3, "BeginRastPattern"}, {0xB4, "ReadRastPattern"},
    {0xB5, "EndRastPattern"}, {0xB6, "BeginScan"}, {0xB8, "EndScan"}, {0xB9, "ScanLineRel"},
    {0xBA, "PassThrough"}, {0xBF, "PassThroughEnd"},
});

// Keyed in decimal, where the operators are in hexadecimal. The two tables are separate number
// spaces: 65 is ArcDirection here, while the same number, 0x41, is BeginSession above, so a row
// must go into the right one. The spelling also reaches error messages, as apply_page_transform
// builds its missing-point text from these names.
constexpr auto kAttributes = std::to_array<Named>({
    {1, "CMYKColor"}, {2, "PaletteDepth"}, {3, "ColorSpace"}, {4, "NullBrush"}, {5, "NullPen"},
    {6, "PaletteData"}, {7, "PaletteIndex"}, {8, "PatternSelectID"}, {9, "GrayLevel"}, {10, "Lightness"},
    {11, "RGBColor"}, {12, "PatternOrigin"}, {13, "NewDestinationSize"}, {14, "PrimaryArray"},
    {15, "PrimaryDepth"}, {16, "Saturation"}, {17, "ColorimetricColorSpace"}, {18, "XYChromaticities"},
    {19, "WhiteReferencePoint"}, {20, "CRGBMinMax"}, {21, "GammaGain"}, {29, "AllObjectTypes"},
    {30, "TextObjects"}, {31, "VectorObjects"}, {32, "RasterObjects"}, {33, "DeviceMatrix"},
    {34, "DitherMatrixDataType"}, {35, "DitherOrigin"}, {36, "MediaDestination"}, {37, "MediaSize"},
    {38, "MediaSource"}, {39, "MediaType"}, {40, "Orientation"}, {41, "PageAngle"}, {42, "PageOrigin"},
    {43, "PageScale"}, {44, "ROP3"}, {45, "TxMode"}, {47, "CustomMediaSize"}, {48, "CustomMediaSizeUnits"},
    {49, "PageCopies"}, {50, "DitherMatrixSize"}, {51, "DitherMatrixDepth"}, {52, "SimplexPageMode"},
    {53, "DuplexPageMode"}, {54, "DuplexPageSide"}, {65, "ArcDirection"}, {66, "BoundingBox"},
    {67, "DashOffset"}, {68, "EllipseDimension"}, {69, "EndPoint"}, {70, "FillMode"}, {71, "LineCapStyle"},
    {72, "LineJoinStyle"}, {73, "MiterLength"}, {74, "LineDashStyle"}, {75, "PenWidth"}, {76, "Point"},
    {77, "NumberOfPoints"}, {78, "SolidLine"}, {79, "StartPoint"}, {80, "PointType"}, {81, "ControlPoint1"},
    {82, "ControlPoint2"}, {83, "ClipRegion"}, {84, "ClipMode"}, {98, "ColorDepth"}, {99, "BlockHeight"},
    {100, "ColorMapping"}, {101, "CompressMode"}, {102, "DestinationBox"}, {103, "DestinationSize"},
    {104, "PatternPersistence"}, {105, "PatternDefineID"}, {107, "SourceHeight"}, {108, "SourceWidth"},
    {109, "StartLine"}, {110, "PadBytesMultiple"}, {111, "BlockByteLength"}, {115, "NumberOfScanLines"},
    {120, "ColorTreatment"}, {129, "CommentData"}, {130, "DataOrg"}, {134, "Measure"}, {136, "SourceType"},
    {137, "UnitsPerMeasure"}, {138, "QueryKey"}, {139, "StreamName"}, {140, "StreamDataLength"},
    {143, "ErrorReport"}, {145, "IOReadTimeOut"}, {161, "CharAngle"}, {162, "CharCode"}, {163, "CharDataSize"},
    {164, "CharScale"}, {165, "CharShear"}, {166, "CharSize"}, {167, "FontHeaderLength"}, {168, "FontName"},
    {169, "FontFormat"}, {170, "SymbolSet"}, {171, "TextData"}, {172, "CharSubModeArray"},
    {173, "WritingMode"}, {175, "XSpacingData"}, {176, "YSpacingData"}, {177, "CharBoldValue"},
});

}  // namespace

// Scans the table and returns a view into it, so the result stays valid after the call. The
// uint8_t argument is widened for the comparison, so a row with a code above 0xFF could never
// match.
std::string_view operator_name(uint8_t op) {
  for (const auto &n : kOperators)
    if (n.code == op) return n.name;
  // No row matched: the view is empty rather than a made-up name, so a caller can tell an unknown
  // operator with empty().
  return {};
}

// Returns an owned string rather than a view, because the fallback is built at run time and a view
// of it would dangle once the function returned.
std::string attribute_name(uint16_t id) {
  for (const auto &n : kAttributes)
    if (n.code == id) return std::string(n.name);
  // An unknown id keeps its number in the text: 46 has no row and comes out as Attr_46.
  return "Attr_" + std::to_string(id);
}

// Gives the word that format_value puts before a value in the listing. The views are of string
// literals, so they outlive the call.
std::string_view tag_name(Tag tag) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point at a
  // tag added to the enum but not here.
  switch (tag) {
    case Tag::UByte: return "ubyte";
    case Tag::UInt16: return "uint16";
    case Tag::UInt32: return "uint32";
    case Tag::SInt16: return "sint16";
    case Tag::SInt32: return "sint32";
    case Tag::Real32: return "real32";
    case Tag::UByteArray: return "ubyte_array";
    case Tag::UInt16Array: return "uint16_array";
    case Tag::UInt32Array: return "uint32_array";
    case Tag::SInt16Array: return "sint16_array";
    case Tag::SInt32Array: return "sint32_array";
    case Tag::Real32Array: return "real32_array";
    case Tag::UByteXY: return "ubyte_xy";
    case Tag::UInt16XY: return "uint16_xy";
    case Tag::UInt32XY: return "uint32_xy";
    case Tag::SInt16XY: return "sint16_xy";
    case Tag::SInt32XY: return "sint32_xy";
    case Tag::Real32XY: return "real32_xy";
    case Tag::UByteBox: return "ubyte_box";
    case Tag::UInt16Box: return "uint16_box";
    case Tag::UInt32Box: return "uint32_box";
    case Tag::SInt16Box: return "sint16_box";
    case Tag::SInt32Box: return "sint32_box";
    case Tag::Real32Box: return "real32_box";
  }
  // Reached when the value matches no case, which a cast from a raw number can produce; without it
  // the function would run off its end, which is undefined.
  return "?";
}

}  // namespace qv::pclxl
