// The setting dialogs the pages open, by template id.
#include "setting_dialog.h"
#include "user_paper_dialog.h"
#include "binding_margin_dialog.h"
#include "print_position_dialog.h"
#include "custom_paper_dialog.h"
#include "color_adjustment_dialog.h"

DLGPROC SettingDialogProcedure(int templateId) {
  switch (templateId) {
    case kUserPaperTemplate: return &UserPaperDialogProc;
    case kBindingMarginTemplate: return &BindingMarginDialogProc;
    case kPrintPositionTemplate: return &PrintPositionDialogProc;
    case kCustomPaperTemplate: return &CustomPaperDialogProc;
    case kColorAdjustmentTemplate: return &ColorAdjustmentDialogProc;
  }
  return nullptr;
}
