// The private settings block OEMDEV: 7400 bytes, little-endian, without alignment, that travel whole inside the
// driver DEVMODE, in printer data, in stored Easy Sets and (field by field) in settings documents. Every field
// sits at a fixed offset that stored blocks and the other driver libraries rely on; the checks after the record
// pin each of them against the field list in oemdev_fields.def.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The checksum dword at 7396 closes the block: 7396 + 4 = 7400.
constexpr DWORD kOEMDevSize = 7400;
constexpr DWORD kOEMDevSignature = 0x584C5053;  // "SPLX" read as a little-endian dword
constexpr DWORD kOEMDevVersion = 1;
// 1849 dwords of 4 bytes make 7396 bytes, which is also kOEMDevChecksumAt; the two constants must
// move together.
constexpr DWORD kOEMDevChecksumDwords = 1849;   // bytes 0-7395; the checksum itself is not summed
constexpr DWORD kOEMDevChecksumAt = 7396;

#pragma pack(push, 1)

// Two 16-bit values in 4 bytes, unlike the Windows SIZE with its two LONGs, so the members must be
// converted one by one. The packing in force here gives this and the following records an
// alignment of 1, and they can start at odd offsets.
struct OEMDevSize16 {
  SHORT cx;
  SHORT cy;
};

struct OEMDevSize32 {
  LONG cx;
  LONG cy;
};

struct OEMDevRect16 {
  SHORT left;
  SHORT top;
  SHORT right;
  SHORT bottom;
};

struct OEMDevPoint {
  LONG x;
  LONG y;
};

// Paper type of one tray (or of the automatic tray): 43 bytes.
struct OEMDevPaperType {
  // The sizes add up to 32 + 4 + 2 + 2 + 2 + 1 = 43. The odd length puts every other element of an
  // array at an odd address, so nValue must be reached through the packed record and not through a
  // plain LONG pointer.
  CHAR szKey[32];
  LONG nValue;
  SHORT nPaperType2;
  SHORT nPaperWeight;
  SHORT nPaperColor;
  BYTE nPaperPrePunched;
};

struct OEMDevSeparator {
  BYTE bSeparator;
  BYTE nSeparatorMode;
  // The built-in tray table gives the same number, the largest a SHORT can hold, to its SAMEASBODY
  // row.
  SHORT nSeparatorTray;  // 32767: the tray of nDefaultSource
  BYTE nSeparatorPageSource;
};

// A whole watermark record, as the watermark stores keep it: 449 bytes.
struct WatermarkRecord {
  // The texts start at 32, 96 and 354 and the numbers at 418. All three WCHAR arrays lie on even
  // offsets as long as the record itself starts on one, as WmkInfo does at 2512.
  CHAR szKey[32];
  WCHAR szWmkTitle[32];
  WCHAR szWmkStr[129];
  WCHAR szFontName[32];
  SHORT nStyle;
  WORD wSize;
  LONG crColor;  // 0x00BBGGRR
  SHORT nAngle;
  OEMDevPoint ptWmkPos;
  OEMDevPoint ptStrPOS;
  WORD wFrame;
  BYTE bBkGrnd;
  BYTE bFstPg;
  BYTE bMultiStamp;
};

// The flag and three SHORTs fill 7 bytes and bPageNo the eighth, so nPN_StartPage is at 8. Natural
// alignment would insert padding after both flags and break the 28 bytes checked below.
struct OEMDevDateTimePageNo {
  BYTE bDateTime;
  SHORT nDT_PagetoPrint;
  SHORT nDT_Color;
  SHORT nDT_Position;
  BYTE bPageNo;
  LONG nPN_StartPage;
  LONG nPN_StartNum;
  LONG nPN_ChapterNum;
  BYTE bPN_PageNumFormat;
  BYTE bPN_PrintCoverCK;
  SHORT nPN_PrintCover;
  SHORT nPN_PrintNumColor;
  SHORT nPN_PrintNumPos;
};

// Packed, this is 2 + 4 + 2 = 8 bytes; natural alignment would pad both WORDs and make it 12.
struct OEMDevTimeFormat {
  WORD wDateFormat;
  LONG bTimeFormat;
  WORD wTimeFormat;
};

struct OEMDevOverlaySide {
  BYTE nDevOvlNo;
  BYTE nDevOvlColor;
  BYTE nDevOvlDensity;  // percent
  BYTE nDevOvlPlacement;
};

// Two sides of 4 bytes and four single bytes give 12. The second side starts at 6, behind its own
// switch byte.
struct OEMDevDeviceOverlay {
  BYTE bDevOvlSurfacePrint;
  OEMDevOverlaySide DevOvlSurface;
  BYTE bDevOvlBackPrint;
  OEMDevOverlaySide DevOvlBack;
  BYTE bDevOvlSameSurface;
  BYTE nDevOvlPages;
};

// Colour adjustment values are signed steps (0 = no change); only the kinds are unsigned.
struct OEMDevMatch {
  // The steps that follow must stay signed: the byte 0xFF is a step of -1, and read as a BYTE it
  // would become 255.
  BYTE nType;
  int8_t nBrightness;
  int8_t nContrast;
  int8_t nSaturation;
};

struct OEMDevBalance {
  int8_t nCyan;
  int8_t nMagenta;
  int8_t nYellow;
  int8_t nBlack;
};

struct OEMDevOthers {
  int8_t nPureBlack;
  int8_t nScreen;
  int8_t nSmoothing;
};

// 4 + 4 + 3 = 11 bytes, used three times in OEMDevColorAdjust, so one more byte here would
// lengthen that record by three.
struct OEMDevObjectAdjust {
  OEMDevMatch Match;
  OEMDevBalance Balance;
  OEMDevOthers Others;
};

struct OEMDevEtcAdjust {
  int8_t nMatchBalance;
  int8_t nScreenSmooth;
};

// The parts are 1 + 1 + 4 + 4 + 3 + 11 + 11 + 2 + 11 = 48 bytes. All of them are byte-sized, so
// the record can start at the odd offset 3273.
struct OEMDevColorAdjust {
  BYTE nMatchSettings;
  BYTE nMatchType;
  OEMDevMatch MatchAll;
  OEMDevBalance BalanceAll;
  OEMDevOthers OthersAll;
  OEMDevObjectAdjust EachText;
  OEMDevObjectAdjust EachPhoto;
  OEMDevEtcAdjust EachEtc;
  OEMDevObjectAdjust EachEtcType2;
};

struct OEMDevColorICM {
  BYTE nMethod;
  BYTE nIntent;
};

struct OEMDevObjectColor {
  BYTE nColorChg;
  BYTE nScreen;
  BYTE nMkBlack;
  BYTE nDestProfile;
};

// A colour profile choice: 172 bytes, the last four reserved.
struct OEMDevProfile {
  // Each name takes 41 * 2 = 82 bytes, so dwSrcType is at 164 and the reserved bytes at 168.
  WCHAR szProfileName[41];
  WCHAR szDownloadName[41];
  LONG dwSrcType;
  BYTE reserved[4];
};

// Members are named as the keys of the settings document's [OEMDEV] section; `reservedN` are the unnamed bytes
// at offset N, zero in the template and carried unchanged.
struct OEMDEV {
  // The order of the members is the stored format. Inserting, removing or widening one shifts
  // everything behind it, and the checks at the end of the header then stop the build.
  DWORD dwSize;
  DWORD dwSignature;
  DWORD dwVersion;
  DWORD dwSizeCopy;
  CHAR szModelId[16];
  CHAR szPdlName[16];
  LONG bPassthruOff;
  BYTE reserved52[4];
  // A handle takes 8 bytes only in a 64-bit build. With 4 bytes, nOrientation would move from 64
  // to 60 and the layout checks would fail.
  HANDLE hPrinter;
  BYTE nOrientation;
  BYTE reserved65[1];
  SHORT nPaperSize;
  OEMDevSize16 sizPaper;
  OEMDevRect16 rcMargin;
  BYTE byUnitInUserDefPaper;
  OEMDevSize16 sizInUserDefPaperMM;
  // Three bytes fill 85 to 87, so the LONG pair that follows starts at 88, a multiple of 4.
  BYTE reserved85[3];
  OEMDevSize32 sizInUserDefPaperIN;
  SHORT nOutPaperSize;
  OEMDevSize16 sizOutPaper;
  BYTE byUnitOutUserDefPaper;
  OEMDevSize16 sizOutUserDefPaperMM;
  BYTE reserved107[1];
  OEMDevSize32 sizOutUserDefPaperIN;
  BYTE bScaleAuto;
  BYTE reserved117[1];
  SHORT nScale;
  SHORT nDefaultSource;
  SHORT nMediaType;
  BYTE reserved124[1];
  OEMDevPaperType PTInfoAuto;
  // Element i starts at 168 + 43 * i: the second is at 211 and its nValue at 243, an odd address.
  // The tenth ends at 598, where nCopies begins.
  OEMDevPaperType PTInfoEach[10];
  WORD nCopies;
  BYTE bCollate;
  BYTE bJobOffset;
  BYTE nPrintPosition;
  BYTE nOutputMethod;
  BYTE nJobNameMode;
  // Holds szJobName on the even offset 606; a WCHAR string at an odd address could not be handed
  // on as an aligned pointer.
  BYTE reserved605[1];
  WCHAR szJobName[65];
  BYTE bHidePassword;
  BYTE SecurePrintPass[73];
  SHORT nSecurePrintPassLen;
  BYTE bPaperOption1;
  BYTE bPaperOption2;
  BYTE bUserAuth;
  BYTE nBoxHoldType;
  CHAR szVQUserName[193];
  CHAR szVQUserKey[73];
  BYTE bAccountTrack;
  CHAR szVQSectionName[9];
  CHAR szVQSectionKey[17];
  BYTE reserved1109[1];
  SHORT nServerSetting;
  WCHAR szTreeDomainName[81];
  WCHAR szExpenseCode[9];
  BYTE ExpenseCodePass[73];
  BYTE reserved1365[1];
  SHORT nExpenseCodePassLen;
  SHORT bFullBleed;
  BYTE bNup;
  BYTE nNup;
  BYTE nPageLayout;
  BYTE bNupBorder_ui;
  BYTE bPageBorder;
  BYTE nPosterMarginLine;
  BYTE bRotate180;
  BYTE bStopBlankPaper;
  BYTE bChapterMode;
  BYTE reserved1379[1];
  // 512 characters take 1024 bytes, from 1380 up to nDuplex at 2404.
  WCHAR szChapterPage[512];
  BYTE nDuplex;
  BYTE bMusenToji;
  BYTE nBookletOrder;
  BYTE bBookletBorder;
  BYTE bPrintOrder;
  BYTE byNupPages;
  BYTE byNupOrder;
  BYTE bNupBorder;
  BYTE byPosterPages;
  BYTE bPosterBorder;
  BYTE byBookletOrder;
  BYTE reserved2415[1];
  WORD wBookletSheets;
  WORD wBookletMargin;
  BYTE bBinding;
  BYTE nBinding;
  BYTE bBindingSame;
  BYTE byBindingUnit;
  SHORT nBindingUp;
  SHORT nBindingDown;
  SHORT nBindingUp_Inch;
  SHORT nBindingDown_Inch;
  BYTE nBindingMode;
  BYTE bImgShift;
  BYTE byImageShiftUnit;
  BYTE reserved2435[1];
  SHORT nFrontImgShiftX;
  SHORT nFrontImgShiftY;
  SHORT nBackImgShiftX;
  SHORT nBackImgShiftY;
  SHORT nFrontImgShiftX_Inch;
  SHORT nFrontImgShiftY_Inch;
  SHORT nBackImgShiftX_Inch;
  SHORT nBackImgShiftY_Inch;
  SHORT nFrontImgShiftGap;
  SHORT nFrontImgShiftOutOfs;
  SHORT nBackImgShiftGap;
  SHORT nBackImgShiftOutOfs;
  BYTE bStaple;
  BYTE nStapleMode;
  BYTE bPunch;
  BYTE nPunchNum;
  SHORT nOutBin;
  BYTE nOutputMode;
  BYTE bCenterStapleFold;
  BYTE bCenterErase;
  BYTE bFolding;
  BYTE nFoldingMode;
  BYTE bTrim;
  BYTE bLayout;
  BYTE nLayoutMode;
  BYTE bPageLoop;
  BYTE reserved2475[1];
  SHORT nPageLoopNum;
  BYTE bPileMode;
  BYTE bTandem;
  BYTE bPerfectBinding;
  BYTE bTABImageShift;
  BYTE bPaperArrangement;
  BYTE nCoverMode;
  BYTE nCoverTray;
  BYTE bCoverDuplex;
  BYTE bCoverTrim;
  BYTE reserved2487[1];
  SHORT nSpinWidth_mm;
  SHORT nTABWidth_mm;
  BYTE bFrontCover;
  BYTE nFrontCoverMode;
  SHORT nFrontCoverTray;
  BYTE bBackCover;
  BYTE nBackCoverMode;
  SHORT nBackCoverTray;
  BYTE bOHP;
  BYTE nOHPMode;
  SHORT nOHPTray;
  OEMDevSeparator CoverPrinter;
  BYTE bWmk;
  WORD wWmkListPos;
  // From 2512 the record runs to 2960, and the next flag follows directly at 2961. Its crColor
  // lies at 2512 + 422 = 2934, which is not a multiple of 4.
  WatermarkRecord WmkInfo;
  BYTE bHeadFooter;
  BYTE bNumbering;
  BYTE nNumberingType;
  BYTE nNumberingDensity;
  BYTE nNumberingColor;
  BYTE nNumberingMode;
  BYTE reserved2967[1];
  SHORT nNumberingStartNum;
  BYTE bDateStamp;
  BYTE nDateStampType;
  BYTE nDateStampMode;
  BYTE bPageStamp;
  BYTE nPageStampMode;
  BYTE reserved2975[1];
  SHORT nPageStampStartPage;
  SHORT nPageStampStartNum;
  SHORT nHFE_DevSetting;
  BYTE bHFE_PrintHeader;
  BYTE bHFE_PrintFooter;
  LONG dwHFE_StartNumber;
  BYTE bHFE_Digit;
  BYTE nHFE_PagetoPrint;
  SHORT nHFE_TextColor;
  BYTE nHFE_HeaderPos;
  BYTE nHFE_FooterPos;
  BYTE bCopyProtect;
  BYTE nCSE_CopyProtectOp;
  BYTE PassCopyPass[73];
  BYTE reserved3069[1];
  SHORT nPassCopyPassLen;
  BYTE bStamp;
  BYTE nStampType;
  BYTE nFixedStamp;
  BYTE nRecordStamp;
  BYTE bTimeDate;
  BYTE nDateFormat;
  BYTE nTimeFormat;
  BYTE nPattern;
  BYTE nPatternSize;
  BYTE reserved3081[1];
  SHORT nAngle;
  BYTE bSerialNo;
  BYTE bDistributionNumber;
  BYTE bJobNumber;
  BYTE bCompositeMethod;
  BYTE nCPE_CP_Placement;
  BYTE nCPE_SS_Placement;
  BYTE nBackPattern;
  BYTE reserved3091[1];
  SHORT nCPE_CP_Color;
  SHORT nCPE_CP_Density;
  SHORT nCPE_CP_Contrast;
  SHORT nCPE_SS_Color;
  SHORT nCPE_SS_Density;
  OEMDevDateTimePageNo DateTimePageNo;
  OEMDevTimeFormat CP_DateTime;
  OEMDevTimeFormat DPE_DateTime;
  BYTE reserved3146[2];
  LONG dwStartNumber;
  LONG bDigit;
  BYTE bOverlay;
  BYTE reserved3157[1];
  SHORT nFormListPos;
  BYTE bCreateForm;
  BYTE reserved3161[1];
  WCHAR szOvlFname_PS[41];
  LONG dwOvlSrcType;
  BYTE nOverlay;
  BYTE nFormLaying;
  BYTE nOverlay_Switch_op;
  OEMDevDeviceOverlay DevOvlInfo;
  BYTE reserved3263[1];
  SHORT nFormListPos2p;
  BYTE bEnable2p;
  BYTE nColorMode;
  BYTE nColorMatch;
  BYTE reserved3269[4];
  // Fills 3273 to 3320; the signed mono steps follow at 3321.
  OEMDevColorAdjust ColorAdjustMFP;
  int8_t nMonoDensity;
  int8_t nMonoBrightness;
  int8_t nMonoContrast;
  BYTE nSelectTwoColors;
  OEMDevColorICM ColorICM;
  BYTE byResolution;
  SHORT nResoH;
  SHORT nResoV;
  SHORT nResoHV;
  SHORT nBitsPixel;
  BYTE nColorPattern;
  BYTE nCompressMode;
  BYTE bGlossyMode;
  BYTE bTonerSave;
  BYTE bPoint4Char;
  BYTE bDiminBarcode;
  BYTE bColorSeparation;
  BYTE bSmoothing;
  BYTE nSmoothing;
  BYTE bDraftPrint;
  BYTE bThinning;
  BYTE nThinning;
  BYTE bPrintBlack;
  BYTE nPrintBlack;
  BYTE bEdgeType;
  BYTE nEdgeType;
  BYTE bAutoTrapping;
  BYTE bBlackOverPrint;
  BYTE nBlackOverPrint;
  OEMDevObjectColor ColorImage;
  OEMDevObjectColor ColorChar;
  OEMDevObjectColor ColorGraphics;
  BYTE nColorGraphics;
  SHORT nSimProfileMode;
  OEMDevProfile SimProfile;
  SHORT nDestProfileMode;
  OEMDevProfile DestProfile;
  LONG dwProfSrcType;
  SHORT nCommonRGBColor;
  SHORT nImageRGBColor;
  SHORT nCharRGBColor;
  SHORT nGraphicsRGBColor;
  // The three RGB records start at 3728, 3900 and 4072, each 172 bytes after the one before; the
  // last ends at 4244, where nCharDestColor begins.
  OEMDevProfile CharRGBSc;
  OEMDevProfile ImageRGBSc;
  OEMDevProfile GraphRGBSc;
  SHORT nCharDestColor;
  SHORT nImageDestColor;
  SHORT nGraphDestColor;
  OEMDevProfile CharDestSc;
  OEMDevProfile ImageDestSc;
  OEMDevProfile GraphDestSc;
  BYTE bImageEdgeEnhance;
  BYTE bCharEdgeEnhance;
  BYTE bGraphEdgeEnhance;
  BYTE bMatchPaperColor;
  SHORT nSimCMYKGray;
  BYTE nJpegCompressRatio;
  BYTE nJpegSamplingRate;
  BYTE nTTFont;
  BYTE nFontDownLoad;
  CHAR SubTTFontName[27][32];
  // An odd number of single bytes puts the next array at 5667. Its CHAR names can bear that, and
  // the reserved byte at 6531 makes the offsets even again for the WORD.
  BYTE bySubPrnFontIndex[27];
  CHAR SubPrnFontName[27][32];
  BYTE reserved6531[1];
  WORD SubFontEntryNum;
  BYTE reserved6534[2];
  // 27 LONGs from 6536 to 6643; the two reserved bytes before them bring the offset to a multiple
  // of 4.
  LONG SubTTFontNameNumber[27];
  LONG bPPTRmvWhiteBkg;
  BYTE bRectOutMode;
  BYTE b2ColorGradation;
  BYTE bChkBlankRatio;
  BYTE nChkBlankRatio;
  BYTE bAttestation;
  BYTE bDepartmentAdmin;
  BYTE bEmailNotify;
  BYTE reserved6655[1];
  WCHAR szEmailAddress[129];
  BYTE nUserType;
  BYTE reserved6915[1];
  WCHAR szUserName[81];
  BYTE UserPass[81];
  BYTE reserved7159[1];
  SHORT nUserPassLen;
  WCHAR szDepartmentName[13];
  BYTE DepartmentPass[73];
  BYTE reserved7261[1];
  SHORT nDepartmentPassLen;
  CHAR szAccessNumber[5];
  BYTE nLowDensity;
  OEMDevSize16 sizServerPaper;
  BYTE bLandscape270;
  BYTE nDeviceFontLimit;
  BYTE nEasySetState;
  BYTE reserved7277[1];
  WCHAR szEasySetName[32];
  WCHAR szHostExeName[16];
  BYTE reserved7374[2];
  DWORD dwHostExeVersion;
  // A new field has to take its bytes from a reserved run such as this one. A DWORD at 7380 would
  // leave 12 reserved bytes from 7384, and the member's name would change with its offset.
  BYTE reserved7380[16];
  // The sum covers the reserved bytes too, so it has to be computed after the last change to the
  // block; altering a single byte before 7396 leaves a stored value out of date.
  DWORD dwChecksum;
};

#pragma pack(pop)

// Checking the nested records first points to the one that changed, where the total size alone
// would only show that something moved.
static_assert(sizeof(OEMDevPaperType) == 43 && sizeof(OEMDevSeparator) == 5);
static_assert(sizeof(WatermarkRecord) == 449 && sizeof(OEMDevDateTimePageNo) == 28 && sizeof(OEMDevTimeFormat) == 8);
static_assert(sizeof(OEMDevDeviceOverlay) == 12 && sizeof(OEMDevColorAdjust) == 48 && sizeof(OEMDevProfile) == 172);
// Two opposite shifts can cancel out in the total, which is why the offsets are also checked one
// by one below.
static_assert(sizeof(OEMDEV) == kOEMDevSize);
// Standard layout is what makes offsetof well defined for the checks below; trivial copying is
// what lets the block be moved as plain bytes.
static_assert(std::is_standard_layout_v<OEMDEV> && std::is_trivially_copyable_v<OEMDEV>);

// Each field of the list at its offset and with its width; an array also at its last element.
namespace oemdev_layout {
// The field list's type column is looked up here as oemdev_layout::type, giving bytes per element.
// The namespace is needed because CHAR and WCHAR are already type names in the global scope, and
// several names may share one value.
enum Width : std::size_t { U8 = 1, I8 = 1, U16 = 2, I16 = 2, I32 = 4, U32 = 4, PTR = 8, CHAR = 1, WCHAR = 2, BYTES = 1 };
}  // namespace oemdev_layout

// A field of 65 WCHARs must measure 2 * 65 = 130 bytes. The tmpl and doc columns play no part in
// the checks.
#define QV_OEMDEV_FIELD(member, offset, type, count, tmpl, doc)                   \
  static_assert(offsetof(OEMDEV, member) == (offset), #member " offset");        \
  static_assert(sizeof(OEMDEV::member) == oemdev_layout::type * (count), #member " width");
// For one member of a record array: the first and last element together fix the stride. With
// offset 168, stride 43 and 10 elements, the last must be at 168 + 43 * 9 = 555. The extent check
// is needed as well, because an array with more elements would pass the two offset checks.
#define QV_OEMDEV_RECORDS(array, member, offset, stride, elements, type, count, tmpl, doc)                \
  static_assert(offsetof(OEMDEV, array[0].member) == (offset), #array "." #member " offset");            \
  static_assert(offsetof(OEMDEV, array[(elements) - 1].member) == (offset) + (stride) * ((elements) - 1), \
                #array "." #member " stride");                                                           \
  static_assert(std::extent_v<decltype(OEMDEV::array)> == (elements), #array " elements");               \
  static_assert(sizeof(OEMDEV::array[0].member) == oemdev_layout::type * (count), #array "." #member " width");
// The same for arrays whose elements are not records. For 27 names of 32 bytes from 4776, the last
// must start at 4776 + 32 * 26 = 5608.
#define QV_OEMDEV_ARRAY(array, offset, stride, elements, type, count, tmpl, doc)                   \
  static_assert(offsetof(OEMDEV, array[0]) == (offset), #array " offset");                        \
  static_assert(offsetof(OEMDEV, array[(elements) - 1]) == (offset) + (stride) * ((elements) - 1), \
                #array " stride");                                                                \
  static_assert(std::extent_v<decltype(OEMDEV::array)> == (elements), #array " elements");        \
  static_assert(sizeof(OEMDEV::array[0]) == oemdev_layout::type * (count), #array " width");
#include "oemdev_fields.def"
#undef QV_OEMDEV_FIELD
#undef QV_OEMDEV_RECORDS
#undef QV_OEMDEV_ARRAY
