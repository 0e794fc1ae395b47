// The frame every page and dialog of the settings library runs on: modal dialogs from the template library,
// the template copy with the caption's help button cleared and the font rewritten, and the small exports.
#pragma once

#include <windows.h>

#include "dialog_template.h"

// The bytes needed for the template (twice the resource), 0 when it is missing. With a buffer that large the
// template is copied and its font replaced by the default GUI font; a template too short or malformed to
// rewrite is copied unchanged.
UINT LoadDialogTemplate(HINSTANCE library, UINT templateId, void *buffer, UINT size);

extern "C" {
QV_EXPORT INT_PTR WINAPI MyDialogBox(HINSTANCE library, HWND owner, int templateId, DLGPROC procedure,
                                     LPARAM context);
QV_EXPORT HINSTANCE WINAPI GetImgResInst();
QV_EXPORT INT_PTR WINAPI FaxCoverSheet_PopupDialog();
QV_EXPORT INT_PTR WINAPI Popup_FaxSendToDlg();
}

// The dialog-template library loaded at start-up, whose templates MyDialogBox opens.
void SetDialogTemplateLibrary(HINSTANCE library);
HINSTANCE GetDialogTemplateLibrary();
// The image/string library loaded at start-up (GetImgResInst's answer).
void SetImgResInst(HINSTANCE library);
