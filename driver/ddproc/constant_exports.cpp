// The exports with a fixed answer (two shared bodies, arguments ignored) and the library's ordinal table.
// Ordinals are fixed by the module definition the callers were built against.
#include <windows.h>

namespace {

// Gives a group of exports a fixed result and lists the library's exports by ordinal. Each use of
// the macro defines one exported function that returns what one of the two shared bodies returns,
// so the export reads and changes no state. The table pairs ordinals 1 to 41 with names, including
// exports that have real bodies elsewhere, and closes with a zero ordinal and a null name. Its
// rows are not in ascending order (1, then 9 to 18, then 2 to 8, then 19 to 41), so a lookup has
// to scan rather than bisect.
LONG_PTR AnswerZero() { return 0; }
// The punch, staple, change-message and DDProc_IsEnableBdcLib exports use this body; the other
// nine use AnswerZero.
LONG_PTR AnswerOne() { return 1; }

}  // namespace

// Callers pass their own arguments; the bodies never read them.
#define QV_DDPROC_CONSTANT(name, body) \
  QV_EXPORT LONG_PTR WINAPI name() { return body(); }

// An export added here also needs its own row in QvOrdinals, spelled exactly the same, because the
// macro does not touch the table.
QV_DDPROC_CONSTANT(DDProc_CheckPPSSettingChangeCBTray, AnswerZero)
QV_DDPROC_CONSTANT(DDProc_CheckStopEntryPaper, AnswerZero)
QV_DDPROC_CONSTANT(DDProc_CheckStopPBCoverTray, AnswerZero)
QV_DDPROC_CONSTANT(DDProc_Chk_AvailablePunch, AnswerOne)
QV_DDPROC_CONSTANT(DDProc_Chk_AvailableStaple, AnswerOne)
QV_DDPROC_CONSTANT(DDProc_Chk_ChangeMessage_Punch, AnswerOne)
QV_DDPROC_CONSTANT(DDProc_Chk_ChangeMessage_Staple, AnswerOne)
QV_DDPROC_CONSTANT(DDProc_IsEnableBdcLib, AnswerOne)
QV_DDPROC_CONSTANT(DDProc_FeatureNameItemTable, AnswerZero)
QV_DDPROC_CONSTANT(DDProc_FeatureNameValuePtr, AnswerZero)
QV_DDPROC_CONSTANT(DDProc_lGetMaxCheckValue, AnswerZero)
QV_DDPROC_CONSTANT(DDProc_InfinitePaperStatus, AnswerZero)
QV_DDPROC_CONSTANT(DDProc_EntryPaperNameStatus, AnswerZero)
QV_DDPROC_CONSTANT(SetChildInfo, AnswerZero)

QV_EXPORT const QV_ORDINAL QvOrdinals[] = {
    {1, "DrawPrinterView"},
    {9, "DDProc_DeletePrinterStatus_USB"},
    {10, "DDProc_GetPrinterInfo_MIB2"},
    {11, "MIB_ModelCheckInfo"},
    {12, "MIB_OptionReqInfo"},
    {13, "MIB_MrkSupReqInfo"},
    {14, "MIB_OvlReqInfo"},
    {15, "MIB_CMProfReqInfo"},
    {16, "DDProc_GetPrinterInfo_MIB"},
    {17, "DDProc_GetPrinterStatus_USB"},
    {18, "DDProc_InputTrayStatus_USB"},
    {2, "DDProc_CheckPPSSettingChangeCBTray"},
    {3, "DDProc_CheckStopEntryPaper"},
    {4, "DDProc_CheckStopPBCoverTray"},
    {5, "DDProc_Chk_AvailablePunch"},
    {6, "DDProc_Chk_AvailableStaple"},
    {7, "DDProc_Chk_ChangeMessage_Punch"},
    {8, "DDProc_Chk_ChangeMessage_Staple"},
    {19, "DDProc_IsEnableBdcLib"},
    {20, "DDProc_IsSupportModel_USB"},
    {21, "MIB_IsAccessOK"},
    {22, "MIB_IsModelOK"},
    {23, "MIB_OptionRequest"},
    {24, "MIB_MrkSupRequest"},
    {25, "MIB_OverlayRequest"},
    {26, "MIB_FreeOverlayInfo"},
    {27, "MIB_ProfileRequest"},
    {28, "MIB_FreeProfileInfo"},
    {29, "GET_MrkSupItemList"},
    {30, "DrawLogoImage"},
    {31, "DrawLogoVersionTab"},
    {32, "DDProc_DeviceCapabilities"},
    {33, "DDProc_DlgProc"},
    {34, "DDProc_FeatureNameItemTable"},
    {35, "DDProc_FeatureNameValuePtr"},
    {36, "DDProc_GetPrinterIPAddress"},
    {37, "DDProc_OptionRequest_USB"},
    {38, "DDProc_lGetMaxCheckValue"},
    {39, "DDProc_InfinitePaperStatus"},
    {40, "DDProc_EntryPaperNameStatus"},
    {41, "SetChildInfo"},
    {0, nullptr},
};
