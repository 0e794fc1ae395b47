// The open and save dialogs of Easy Set files, extended by template 169 with the Easy Set's name and comment.
// An import is checked before the dialog closes: a refused file keeps the dialog open with its message.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

struct EasySetFileRequest {
  LONG mode;  // 1 import (open dialog), 0 export (save dialog)
  const WCHAR *company;
  const WCHAR *printerName;
  HWND owner;
  WCHAR path[MAX_PATH];
  WCHAR name[32];
  WCHAR comment[256];
  HANDLE printer;
  // Import: whether a private Easy Set of the owner already has the name.
  std::function<bool(const std::u16string &name)> privateNameTaken;
};

BOOL RunEasySetFileDialog(EasySetFileRequest *request);
UINT_PTR CALLBACK EasySetFileDlgHook(HWND child, UINT message, WPARAM wParam, LPARAM lParam);
// The import checks of CDN_FILEOK over the request's path, name and owner; TRUE when the file may be taken
// (after the user accepted another driver version). Refusals are shown, captioned `title`.
BOOL ValidateEasySetImport(HWND owner, const WCHAR *title, EasySetFileRequest *request);
