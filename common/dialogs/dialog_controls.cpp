// Showing, enabling, focus, help, the shell and window placement.
#include <win/commctrl.h>
#include <win/htmlhelp.h>
#include <win/shellapi.h>

#include <vector>

#include "dialog_functions.h"
#include "sibling_path.h"

namespace {

// Shows, enables, focuses and places windows and controls, and opens help files, shell documents
// and bitmap palettes for the dialogs. The functions share no state and need no order among
// themselves. A null or unknown window ends the placing and showing calls quietly. Help depends on
// the Windows version, which picks the file format and the API that opens it.
bool IsNt6OrLater() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExW(&info) && info.dwMajorVersion >= 6;
}

}  // namespace

void ShowDlgItem(HWND dialog, int controlId, BOOL on) {
  if (HWND control = GetDlgItem(dialog, controlId)) ShowWindowEnabled(control, on);
}

void ShowWindowEnabled(HWND window, BOOL on) {
  if (!window) return;
  ShowWindow(window, on ? SW_SHOW : SW_HIDE);
  // A hidden control that stays enabled still answers its keyboard mnemonic, so both states change
  // together.
  EnableWindow(window, on);
}

void EnableVisibleControl(HWND window, BOOL on) {
  if (!window) return;
  // The control's own visibility: a page the sheet is about to show is hidden still, its controls are not.
  EnableWindow(window, on && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0);
}

void FocusDlgItem(HWND dialog, int controlId) {
  HWND control = GetDlgItem(dialog, controlId);
  // WM_NEXTDLGCTL, unlike a bare SetFocus, also lets the dialog manager move the default-button
  // border and select an edit's text. TRUE says that wParam is a window handle, not a direction.
  if (control && GetFocus() != control) SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void ShowContextHelp(HWND window, UINT command, ULONG_PTR data) {
  bool html = IsNt6OrLater();
  std::u16string file = ModuleSiblingPath(LinkedModule(), html ? u"QVPDRJ1_.CHM" : u"QVPDRJ1_.HLP");
  if (file.empty()) return;
  if (!html) {
    WinHelpW(window, file.c_str(), command, data);
    return;
  }
  // Callers may pass the WinHelp command or its HTML Help counterpart; both end as
  // HH_HELP_CONTEXT. Other commands do nothing with a CHM file.
  if (command == HELP_CONTEXT)
    HtmlHelpW(window, file.c_str(), HH_HELP_CONTEXT, data);
  else if (command == HH_HELP_CONTEXT)
    HtmlHelpW(window, file.c_str(), command, data);
}

BOOL OpenWithShell(HWND window, LPCWSTR fileOrUrl) {
  if (!fileOrUrl || !fileOrUrl[0]) return FALSE;
  WCHAR folder[MAX_PATH] = {};
  DWORD n = GetCurrentDirectoryW(MAX_PATH, folder);
  // When the folder does not fit, GetCurrentDirectoryW returns the needed size and leaves no
  // usable path, so a length of MAX_PATH or more passes null, as a failure does.
  HINSTANCE result = ShellExecuteW(window, u"open", fileOrUrl, nullptr, n && n < MAX_PATH ? folder : nullptr, SW_SHOW);
  // ShellExecuteW reports success with a value above 32; the HINSTANCE is no real module handle.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

void CenterOnDesktop(HWND window) {
  RECT desktop{}, own{};
  if (!window || !GetClientRect(GetDesktopWindow(), &desktop) || !GetWindowRect(window, &own)) return;
  int width = own.right - own.left, height = own.bottom - own.top;
  // On a 1920 x 1080 desktop a 400 x 300 window lands at (760, 390).
  int x = desktop.left + (desktop.right - desktop.left - width) / 2;
  int y = desktop.top + (desktop.bottom - desktop.top - height) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CenterLabelOnThumb(HWND dialog, ULONG_PTR, int sliderId, int labelId) {
  HWND slider = GetDlgItem(dialog, sliderId), label = GetDlgItem(dialog, labelId);
  if (!slider || !label) return;
  // The slider really moves to 0 and stays there, so the label marks the thumb's place at that
  // position. Set the working position after this call.
  SendMessageW(slider, TBM_SETPOS, TRUE, 0);
  RECT thumb{}, box{};
  SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  POINT centre{(thumb.left + thumb.right) / 2, 0};
  MapWindowPoints(slider, dialog, &centre, 1);
  GetWindowRect(label, &box);
  POINT corner{box.left, box.top};
  ScreenToClient(dialog, &corner);
  int width = box.right - box.left;
  // Only x changes: with the thumb's centre at 150 and a label 40 wide, the left edge goes to 130,
  // while corner.y keeps the label on its own line.
  SetWindowPos(label, nullptr, centre.x - width / 2, corner.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

HPALETTE CreateBitmapPalette(const BITMAPINFO *info) {
  if (!info) return nullptr;
  const BITMAPINFOHEADER &header = info->bmiHeader;
  DWORD entries = header.biBitCount == 1 ? 2 : header.biBitCount == 4 ? 16 : header.biBitCount == 8 ? 256 : 0;
  if (!entries) return nullptr;
  // The colour table holds biClrUsed colours when it is set; nothing past them is read.
  if (header.biClrUsed && header.biClrUsed < entries) entries = header.biClrUsed;
  // LOGPALETTE already contains one entry, so the buffer has one to spare.
  std::vector<BYTE> storage(sizeof(LOGPALETTE) + entries * sizeof(PALETTEENTRY));
  auto *palette = reinterpret_cast<LOGPALETTE *>(storage.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = static_cast<WORD>(entries);
  for (DWORD i = 0; i < entries; ++i)
    palette->palPalEntry[i] = {info->bmiColors[i].rgbRed, info->bmiColors[i].rgbGreen, info->bmiColors[i].rgbBlue, 0};
  // The caller owns the palette and frees it with DeleteObject.
  return CreatePalette(palette);
}
