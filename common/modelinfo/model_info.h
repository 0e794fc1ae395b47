// The model-info record: what the printer model can do, read once from the model description file (the D
// file) and read-only afterwards except for the conflict flags of its option rows. Switches are named after
// the "FeatureSetting" keys that set them; a missing file or section leaves the built-in presets.
#pragma once

#include <windows.h>

#include "option_item.h"
#include "vmd_file.h"

struct MachineInfoPair {
  char szKey[16];
  char szValue[16];
};

struct MachineInfoEntry {
  char szName[16];
  LONG nPairCount;  // pairs plus one empty terminator
  MachineInfoPair *pPairs;
};

// A {maximum, minimum} pair of a dialog's number field.
struct NumberLimits {
  LONG nMaximum;
  LONG nMinimum;
};

// The seven tray features whose option keys map to tray values through the tray table.
enum TrayFeature : int {
  kTrayFCover,
  kTrayBCover,
  kTraySeparatePage,
  kTrayOHPInt,
  kTrayPIFrontCover,
  kTrayPIBackCover,
  kTrayPerPageListPaperSrc,
  kTrayFeatureCount
};

struct ModelInfo {
  // ---- "FeatureSetting", first scan (second-scan switches are marked) ----
  LONG SeparatePagePrint;
  LONG SeparatePagePrintByDriver;
  LONG Separator_HostName;
  LONG Separator_AccessNum;
  LONG OHP_Interleave;
  LONG OHP_Interleave_op;
  LONG Dlg_ColorAdjust;
  LONG Dlg_ColorAdjustType;
  LONG ColorSeparation;
  LONG TonerSave;
  LONG Point4Character;
  LONG DiminBarcode;
  LONG ImageCompression;
  LONG QualityOption;
  LONG Dnst_TonerSave;
  LONG Dnst_DraftPrint;
  LONG Smoothing;
  LONG Smoothing_op;
  LONG Thinning;
  LONG Thinning_op;
  LONG EdgeType;
  LONG EdgeType_op;
  LONG PatternQuality;
  LONG ColorProfileSource;  // 1: profiles come from the device web-service interface
  LONG ColorAdjustIccProf;
  LONG Dlg_ColorSetting;
  LONG ColorSetting_DLMgr;    // second scan
  LONG ColorSetting_MngProf;  // second scan
  LONG ColAdj_DLMgr;          // second scan
  LONG ColAdj_MngProf;        // second scan
  LONG ColorProfile_MgrType;
  LONG ColorProfile_FileName;
  LONG PaperOption1;
  LONG PaperOption2;
  LONG Poster;
  LONG PerPageSetting;
  LONG PICover;
  LONG PICover_InsertPage;  // second scan
  LONG MediaTypeDetail;
  LONG MediaWeight;
  LONG MediaColor;
  LONG MediaPrePunched;
  LONG JobOffset;
  LONG BoxSave;
  LONG Engine2in1;
  LONG Chapter;
  LONG ChapterMaxCnt;
  LONG BookletPrint;  // the booklet is made by the driver
  LONG BindingEdge;   // four binding edges
  LONG BindingShift;
  LONG ImageShift;
  LONG ImageShift_SwitchSetup;
  LONG Staple;
  LONG HolePunch;
  LONG CenterStaple;
  LONG CenterErase;
  LONG Folding;
  LONG AdhesiveBind;
  LONG Trim;
  LONG DivideOutput;
  LONG OutputTray;
  LONG OutputOrder;
  LONG PileMode;
  LONG Tandem;
  LONG PerfectBinding;
  LONG TABImageShift;
  LONG PaperArrangement;
  LONG BookletCentering;
  LONG PPS_PaperSrc;
  LONG PPS_MediaType;
  LONG PPS_Staple;
  LONG PPS_FinishStapling;
  LONG PPS_HolePunch;
  LONG PPS_TabPaper;
  LONG PPS_TabPosition;
  LONG PPS_TabPaperSetting;
  LONG Dlg_MediaType_DevStatus;
  LONG PPS_InsertPage;
  LONG PPS_PunchSetting;
  LONG PPS_StapleSetting;
  LONG Overlay_DlgType;       // second scan; 1 the soft-overlay kind
  LONG SoftOverlay_DlgType;   // second scan
  LONG PrinterOverlay_DLMgr;  // second scan
  LONG HeaderFooter;
  LONG NumberDlg_Type;
  LONG NumberDlg_Color;
  LONG CopyProtect;  // 0 none, 1 copy protect, 2 the TYPE2 kind
  LONG Overlay;
  LONG PrinterOverlay_MgrType;
  LONG PrinterOverlay_FileName;
  LONG DateTimePage;
  LONG HeaderFooterNumber_HeaderFooter;
  LONG HeaderFooterNumber_Number;
  LONG CopyProtect_DlgType;
  LONG DateTimePage_DlgType;
  LONG HeaderFooter_DlgType;
  LONG PageNumberType;
  LONG HeaderPosition;
  LONG FooterPosition;
  LONG PrintWithBlack;     // second scan; made by the driver
  LONG AutoTrapping;       // second scan
  LONG BlackOverPrint;     // second scan
  LONG BlackOverPrint_op;  // second scan
  LONG TwoColor;           // "SelectColor" lists a "2Color" option
  LONG GlossyMode;
  LONG EMFSpool;
  LONG UserAuthentication;
  LONG AccountTrack;
  LONG PaperSourceTraySetting;
  LONG PrintPosition;
  LONG TViewWebConnect;
  LONG TViewDataAdmin;
  LONG TViewPrnComplete;
  LONG FirstSheetAll;
  LONG UserData;
  LONG ExcelJobCtrl;
  LONG RectOutMode;
  LONG ChkBlankRatio;  // second scan
  LONG EncryptionKey;
  LONG FixSecurePrintMode;  // no key sets it: 1 forced by the model, 2 forced when the device option allows
  LONG MediaTypeInfo;
  LONG Paper_L_LargerThan_W;
  LONG VerifyAuthentic;
  LONG UserAuthentication_M;  // second scan
  LONG ColAdj_Smoothing;      // second scan
  LONG CustomPaperType;
  LONG ConfirmFaxNumber;
  LONG ImageShiftPrint;  // the four "made by the driver" switches
  LONG FCoverPrint;
  LONG BCoverPrint;
  LONG OHPPrint;
  LONG AuthenticationServerSetting;
  LONG AuthenticationVerify;
  LONG PublicUserAuthentication;
  LONG UserAuthentication2;  // the second switch "UserAuthentication" sets
  LONG AccountTrackSetting;
  LONG MultiDepartmentMng;
  LONG EmailNotify;
  LONG TreeDomainName;
  LONG ExpenseCode;
  LONG ExpenseCodePassword;
  LONG Watermark_DrawType;
  LONG Dlg_MediaType;
  LONG InterimAuthenticSetting;
  LONG VQPJLVer;
  LONG PPS_LVEditLines;
  LONG UseDeviceLinkProfile;

  // ---- My Tab: 0 off, 1 "on", 2 "only" ----
  BYTE MyTab_Open;
  BYTE MyTab_Open_User;
  BYTE MyTab_Open_Client;
  BYTE MyTab_Edit;
  BYTE MyTab_Edit_User;
  BYTE MyTab_Edit_Client;

  // ---- "FeatureSetting", second scan ----
  LONG JobRetention;
  LONG Collate;
  LONG AddDevInfoToRec;
  LONG SelectColorUI;  // 1: the colour choice is a combo box
  LONG AccountTrackSetting_M;

  // ---- Numeric limits ----
  SHORT nCopiesMax, nCopiesMin;
  SHORT nUserPaperWidthMin, nUserPaperWidthMax;
  SHORT nUserPaperLengthMin, nUserPaperLengthMax;
  SHORT nStartNumberMax, nStartNumberMin;

  // ---- "DevInfo" ----
  LONG nPrintRatePPM;
  LONG nPrintRate;
  BYTE byPrintRateUnit;  // 1 PPM, 2 CPS, 3 LPM, 4 IPM
  LONG nPrintableWidth;
  LONG bDevStaple;
  LONG bColorDevice;
  WORD wPdlClass;
  WORD wPdlRevision;
  BYTE byMachineEncryption;  // 1 AES, 2 otherwise

  // ---- "MachineInfo" ----
  LONG nMachineInfoCount;  // entries plus one empty terminator
  MachineInfoEntry *pMachineInfo;

  BYTE byDmColor;     // 1 DMCOLOR_COLOR, else 2
  LONG bMfpFigure;    // "PaperSizeFigure" "FigureType" is "MFP"

  // ---- Papers and the user-defined paper ----
  PaperSizeItem *pPaperSize;
  LONG nUserPaperMinWidth, nUserPaperMaxWidth, nUserPaperMinLength, nUserPaperMaxLength;
  LONG anUserPaperMargin[4];
  BYTE abUserPaperEntries[6][20];
  LONG anUserPaperValues[4];

  // ---- Option lists ----
  OutPaperSizeItem *pOutPaperSize;
  CommandOptionItem *pMediaType;
  TrayItem *pInTray;
  LongCommandOptionItem *pOutputTray;
  MediaWeightItem *pMediaWeight;
  CommandOptionItem *pMediaColor;
  ResolutionItem *pResolution;
  LONG nLanguageId;        // "Country"; 17 is Japanese
  LONG nDefaultSettings;   // the ExcelJobCtrl default, written by the default-block builder
  CommandOptionItem *pCombination;
  LongCommandOptionItem *pFolding;
  FinishingOptionItem *pHolePunch;
  CommandOptionItem *pOutputOrder;
  CommandOptionItem *pPerPageListPrintType;
  CommandOptionItem *pMediaPrePunched;
  FinishingOptionItem *pStaple;
  CommandOptionItem *pPerPageListStaple;
  LongCommandOptionItem *pOutputMethod;
  OptionItem *pJobRetention;
  LongCommandOptionItem *pOvlFormLocation;
  LongCommandOptionItem *pProfLocation;
  OptionItem *apTrayFeature[kTrayFeatureCount];  // "FCoverTray" ... "PerPageListPaperSrc"
  TabPaperSizeItem *pTabPaperSize;
  CollateItem *pCollate;
  LongCommandOptionItem *pOHPInterleave;
  LongCommandOptionItem *pPaperArrangement;
  TrayMediaItem *pTrayMedia;
  OptionItem *pNumberingDensity;
  OptionItem *pSmoothing;
  OptionItem *pThinning;
  OptionItem *pBindingEdgeMfp;

  // ---- Ranges read by the builder: maximum, minimum ----
  NumberLimits density;
  NumberLimits brightness;
  NumberLimits contrast;
  NumberLimits zoom;  // 400 and 25 when the model gives none
  OptionItem *pDoubleSides;

  // ---- Dialog number limits: the date/time page's two fields, then one more ----
  NumberLimits dialogLimits[3];

  OptionItem *pSelectColor;
  LONG nPageValue1;  // written by the property pages: the watermark's reduced resolution (dpi) and size (points)
  LONG nPageValue2;  // at the job's resolution, 0 when it needs none (the plug-in's host)
};

// Allocates the record and runs every reader; nullptr only when there is no memory. A null file gives the
// built-in presets.
ModelInfo *BuildModelInfo(VmdFile *file);
// Frees every list, the machine table and the record; nullptr is no error.
void FreeModelInfo(ModelInfo *info);
// The value of the last "VendorName" record of "RegistryKeySetting", converted from the ANSI code page and cut
// to 127 characters; FALSE, with `name` untouched, when the model has none.
BOOL VmdReadVendorName(VmdFile *file, WCHAR (&name)[128]);

// The readers BuildModelInfo runs, in its order. Each does nothing without a record.
void VmdLoadFeatureSetting(VmdFile *file, ModelInfo *info);
void VmdLoadFeatureSetting2(VmdFile *file, ModelInfo *info);
void VmdLoadMyTabSetting(VmdFile *file, ModelInfo *info);
void VmdLoadCopies(VmdFile *file, ModelInfo *info);
void VmdLoadUserPaper(VmdFile *file, ModelInfo *info);
void VmdLoadNumberingStart(VmdFile *file, ModelInfo *info);
void VmdLoadNumberingDensity(VmdFile *file, ModelInfo *info);
void VmdLoadDevInfo(VmdFile *file, ModelInfo *info);
void VmdLoadMachineInfo(VmdFile *file, ModelInfo *info);
void VmdLoadPaperSizeFigure(VmdFile *file, ModelInfo *info);
void VmdLoadPaperSize(VmdFile *file, ModelInfo *info);
void VmdLoadOutPaperSize(VmdFile *file, ModelInfo *info);
void VmdLoadMediaType(VmdFile *file, ModelInfo *info);
void VmdLoadInTray(VmdFile *file, ModelInfo *info);
void VmdLoadAllInTrayOptions(VmdFile *file);
void VmdLoadTrayMediaTypes(VmdFile *file, ModelInfo *info);
void VmdLoadOutputTray(VmdFile *file, ModelInfo *info);
void VmdLoadMediaWeight(VmdFile *file, ModelInfo *info);
void VmdLoadMediaColor(VmdFile *file, ModelInfo *info);
void VmdLoadResolutions(VmdFile *file, ModelInfo *info);
void VmdLoadCountry(VmdFile *file, ModelInfo *info);
void VmdLoadCombination(VmdFile *file, ModelInfo *info);
void VmdLoadFolding(VmdFile *file, ModelInfo *info);
void VmdLoadHolePunch(VmdFile *file, ModelInfo *info);
void VmdLoadOutputOrder(VmdFile *file, ModelInfo *info);
void VmdLoadPerPageListPrintType(VmdFile *file, ModelInfo *info);
void VmdLoadMediaPrePunched(VmdFile *file, ModelInfo *info);
void VmdLoadStaple(VmdFile *file, ModelInfo *info);
void VmdLoadPerPageListStaple(VmdFile *file, ModelInfo *info);
void VmdLoadOutputMethod(VmdFile *file, ModelInfo *info);
void VmdLoadJobRetention(VmdFile *file, ModelInfo *info);
// The value of section "JobRetention"'s default item when the model enables job retention and it is above 0;
// FALSE leaves `value` as it was.
BOOL VmdReadJobRetentionDefault(VmdFile *file, const ModelInfo *info, BYTE *value);
void VmdLoadOvlFormLocation(VmdFile *file, ModelInfo *info);
void VmdLoadProfLocation(VmdFile *file, ModelInfo *info);
void VmdLoadOptionList(VmdFile *file, ModelInfo *info, LPCSTR feature);
void VmdLoadTabPaperSize(VmdFile *file, ModelInfo *info);
void VmdLoadCollate(VmdFile *file, ModelInfo *info);
void VmdLoadOHPInterleave(VmdFile *file, ModelInfo *info);
void VmdLoadPaperArrangement(VmdFile *file, ModelInfo *info);
void VmdLoadSmoothing(VmdFile *file, ModelInfo *info);
void VmdLoadThinning(VmdFile *file, ModelInfo *info);
void VmdLoadBindingEdge(VmdFile *file, ModelInfo *info);
void VmdLoadDoubleSides(VmdFile *file, ModelInfo *info);
void VmdLoadSelectColor(VmdFile *file, ModelInfo *info);

struct SectionRange {
  LONG nMaximum;
  LONG nMinimum;
  LONG nDefault;
};
// The numeric block of a section; an absent section gives {0, 0, 0} and FALSE.
BOOL VmdReadSectionRange(VmdFile *file, LPCSTR section, SectionRange *range);

// Skips leading blanks, takes an optional sign, then decimal digits up to the first other character.
LONG ParseSignedInt(LPCSTR text);

// The user's locale country code (81 Japan), the one "Enable_JALocale" tests.
LONG UserCountryCode();
