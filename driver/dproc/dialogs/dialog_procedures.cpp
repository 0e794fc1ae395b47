// The setting dialogs the pages open, by template id.
#include "setting_dialog.h"
#include "user_paper_dialog.h"
#include "binding_margin_dialog.h"
#include "print_position_dialog.h"
#include "custom_paper_dialog.h"
#include "paper_media_dialogs.h"
#include "acquisition_dialog.h"
#include "consumables_dialog.h"
#include "nup_style_dialog.h"
#include "image_shift_dialog.h"
#include "date_time_format_dialog.h"
#include "page_number_start_dialog.h"
#include "color_adjustment_dialog.h"
#include "font_setting_dialog.h"
#include "date_page_edit_dialog.h"
#include "share_number_dialog.h"
#include "numbering_dialog.h"
#include "color_page_procs.h"
#include "color_pages.h"
#include "header_footer_dialog.h"
#include "copy_protect_dialogs.h"
#include "copy_protect_editor.h"
#include "watermark_dialog.h"
#include "icm_dialog.h"
#include "auth_dialogs.h"
#include "initialize_dialogs.h"
#include "device_overlay_file_dialog.h"
#include "profile_manager.h"
#include "overlay_info_dialog.h"
#include "device_overlay_dialog.h"
#include "overlay_form_manager.h"

// Looks up the procedure for a template id and opens nothing itself. The caller has to create the
// dialog from the same template id, since the procedures expect that template's controls. A new
// dialog needs a case here and its header above, otherwise its id ends at the null return.
DLGPROC SettingDialogProcedure(int templateId) {
  switch (templateId) {
    // Case labels must be distinct constants, so two templates given the same id in their headers
    // stop the build here instead of one silently opening with the other's procedure.
    case kUserPaperTemplate: return &UserPaperDialogProc;
    case kBindingMarginTemplate: return &BindingMarginDialogProc;
    case kPrintPositionTemplate: return &PrintPositionDialogProc;
    case kCustomPaperTemplate: return &CustomPaperDialogProc;
    case kPaperSettingTemplate: return &MediaTypeDlgProc;
    case kAutoTrayPaperTemplate: return &MediaTypeAutoDlgProc;
    case kAcquisitionTemplate: return &AcquisitionDialogProc;
    case kConsumablesTemplate: return &ConsumablesDialogProc;
    case kNupStyleTemplate: return &SetNupStyleDlgProc;
    case kBookletStyleTemplate: return &SetBookletStyleDlgProc;
    case kImageShiftTemplate: return &ImageShiftDialogProc;
    case kTabImageShiftTemplate: return &TabImageShiftDialogProc;
    case kDateTimeFormatTemplate: return &DateTimeFormatDlgProc;
    case kPageNumStartTemplate: return &PageNumStartNumDlgProc;
    case kColorAdjustmentTemplate: return &ColorAdjustmentDialogProc;
    case kFontSettingTemplate: return &FontSettingDlgProc;
    // Both templates run on one procedure. The returned address does not tell which id was asked
    // for, so a change to a shared procedure has to hold for each template that leads to it.
    case kDatePageEditTemplate:
    case kDatePageEditShortTemplate: return &DateTimePageEditDlgProc;
    case kShareNumberTemplate: return &DistributionNumEditDlgProc;
    case kNumberingTemplate: return &NumberingEditDlgProc;
    case kColorAdjustHostTemplate: return &ColorAdjustHostProc;
    case kHeaderFooterTemplate: return &HeaderFooterEditDlgProc;
    case kCopyProtectSingleTemplate: return &CopyProtectEditSingleDlgProc;
    case kCopyProtectEditorTemplate: return &CopyProtectEditDlgProc;
    // The three density templates lead to three different procedures, so these cases cannot be
    // merged like the shared ones.
    case kCpDensityTemplate: return &CpeCpColorSettingDlgProc;
    case kSsDensityTemplate: return &PspCAdjustDlgProc;
    case kCopyGuardEditorTemplate: return &CopyProtect2EditDlgProc;
    case kCseDensityTemplate: return &CseCpColorSettingDlgProc;
    // Template 3141, the sortable list of the printer's overlay numbers. Its procedure is easily
    // confused with DevOverlayInfoDlgProc below, which serves template 3108 with the overlay
    // settings.
    case kDevOvlFileTemplate: return &DevOvlDevFileDlgProc;
    // Three overlay templates share this procedure, the printer overlay one among them; the device
    // overlay dialog has its own case.
    case kOverlayInfoTemplate:
    case kOverlayInfo2Template:
    case kPrinterOverlayInfoTemplate: return &OverlayInfoDlgProc;
    case kDevOverlayInfoTemplate: return &DevOverlayInfoDlgProc;
    case kManageOvlFormTemplate:
    case kManageOvlForm2Template: return &ManageOvlFormDlgProc;
    case kWatermarkSettingTemplate: return &WatermarkDlgProc;
    case kIcmSettingTemplate: return &IcmSettingDlgProc;
    case kUserSettingTemplate: return &UserSettingDlgProc;
    case kAuthDepartmentTemplate: return &AuthDepartmentSettingDlgProc;
    case kAuthServerTemplate: return &AuthServerSettingDlgProc;
    case kEmailSettingTemplate: return &EmailSettingDlgProc;
    case kAttestationSettingTemplate: return &AttestationSettingDlgProc;
    case kDepartmentSettingTemplate: return &DepartmentSettingDlgProc;

    // Both host templates open the same profile management procedure.
    case kProfileHostTemplate:
    case kProfileHost2Template: return &ProfileManagementDlgProc;
    // The Color Setting dialogs of every "Dlg_ColorSetting" type.
    case 122: case 123: case 124: case 125: case 128: case 2505: case 2506: case 2507: case 2508: case 2529:
    // These ids are written as plain numbers and are not a closed range: 126 and 127, for example,
    // are not among them. A further Color Setting template has to be added to the list by its
    // number.
    case 2530: case 2589: case 2590: return &ColorSettingDlgProc;
  }
  // Reached only by an id without a case; callers need to test for null before they use the result
  // as a dialog procedure.
  return nullptr;
}
