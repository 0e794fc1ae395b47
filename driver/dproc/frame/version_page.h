// The Version page (template 106) and the Version pop-up (template 186): the driver name, the version line, the
// component versions and three notice lines. The component texts are read at start-up from the model files.
#pragma once

#include <windows.h>

#include <string>

#include "vmd_file.h"

struct ComponentVersions {
  std::u16string driver = u"1.2.6";
  std::u16string basic = u"6";
  std::u16string uiSetup = u"6";
  std::u16string localize = u"6";
  std::u16string command = u"6";
  std::u16string constraint = u"5";
  std::u16string label = u"Version";
  std::u16string notices[3];
};

ComponentVersions &GetComponentVersions();
// Back to the built-in texts (start-up and tests).
void ResetComponentVersions();

// "Ver_Basic", "Ver_UISetup", "Ver_Localize" of the main model's "Version" section, the pages' display texts
// (Prop_Version, Dlg_VersionInfo) and the notice lines.
void LoadModelDataVersions(VmdFile *file);
// "Ver_driver" of QVPDRJ1_.VMD and "Ver_Command" of QVPDRJ1M.VMD beside the module.
void LoadDriverVersion(HINSTANCE module);
void LoadCommandVersion(HINSTANCE module);
// The constraint file's version record, when its key is "Ver_Cst".
void SetConstraintVersion(const char *key, const WCHAR *text);

// The text of the component-version edit: one line per label row present.
std::u16string ComponentVersionText(bool popup, int *tabStop);

void FillVersionTexts(HWND page);
void FillVersionInfoTexts(HWND dialog);
INT_PTR CALLBACK VersionInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocVersionProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
