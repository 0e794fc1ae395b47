// Common dialogs: the colour chooser and the open and save dialogs.
#pragma once

#include "win/user.h"

typedef UINT_PTR(CALLBACK *LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

// Eight-byte pointers fix this layout: four bytes of padding follow lStructSize so hwndOwner sits
// at 8, and four more follow rgbResult so lpCustColors sits at 32. Reordering or resizing a field
// breaks the asserts below.
typedef struct tagCHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  // In the Win32 contract this is the caller's array of sixteen colours, which the dialog can
  // change, so it has to stay valid for the whole call.
  COLORREF *lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
} CHOOSECOLORW, *LPCHOOSECOLORW;
static_assert(sizeof(CHOOSECOLORW) == 72 && offsetof(CHOOSECOLORW, rgbResult) == 24 &&
              offsetof(CHOOSECOLORW, lpCustColors) == 32 && offsetof(CHOOSECOLORW, lpfnHook) == 56);

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_ENABLETEMPLATE 0x00000020
#define CC_ENABLETEMPLATEHANDLE 0x00000040
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

// The colour dialog's controls.
#define COLOR_RED 706
#define COLOR_GREEN 707
#define COLOR_BLUE 708
#define COLOR_ADD 712
#define COLOR_CUSTOM1 721

#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002

QVAPI BOOL WINAPI ChooseColorW(LPCHOOSECOLORW lpcc);
// Registered messages between the colour dialog and its hook.
#define COLOROKSTRINGW u"commdlg_ColorOK"
#define SETRGBSTRINGW u"commdlg_SetRGBColor"
QVAPI DWORD WINAPI CommDlgExtendedError(void);

// Open and save dialogs.
typedef UINT_PTR(CALLBACK *LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
// Callers and hooks share this one structure for both dialogs. The two WORD fields fill bytes 100
// to 103 right after Flags, which lets lpstrDefExt start at 104 without padding.
typedef struct tagOFNW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  // By Win32 convention this holds pairs of terminated strings, a label then its pattern, and an
  // extra terminator ends the list.
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  // Counts filter pairs from 1, not 0; by Win32 convention 0 selects the custom filter.
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  // Counted in characters, not bytes, terminator included.
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  // Character index into lpstrFile, not a byte offset. For C:\dir\a.txt the name starts at 7 and
  // nFileExtension is 9, just past the dot.
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void *pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;
static_assert(sizeof(OPENFILENAMEW) == 152 && offsetof(OPENFILENAMEW, lpstrFile) == 48 &&
              offsetof(OPENFILENAMEW, Flags) == 96 && offsetof(OPENFILENAMEW, nFileOffset) == 100 &&
              offsetof(OPENFILENAMEW, lpfnHook) == 120 && offsetof(OPENFILENAMEW, lpTemplateName) == 128);

// The NMHDR has to stay first: a WM_NOTIFY handler reads lParam as an NMHDR, checks the code, and
// only then casts to this type.
typedef struct _OFNOTIFYW {
  NMHDR hdr;
  LPOPENFILENAMEW lpOFN;
  LPWSTR pszFile;
} OFNOTIFYW, *LPOFNOTIFYW;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLESIZING 0x00800000
#define OFN_DONTADDTORECENT 0x02000000
#define OFN_FORCESHOWHIDDEN 0x10000000

// Unsigned subtraction wraps, so the codes run downwards from 4294966695; CDN_FILEOK is
// 4294966690. Compare them as unsigned values.
#define CDN_FIRST (0U - 601U)
#define CDN_INITDONE (CDN_FIRST - 0)
#define CDN_SELCHANGE (CDN_FIRST - 1)
#define CDN_FOLDERCHANGE (CDN_FIRST - 2)
#define CDN_SHAREVIOLATION (CDN_FIRST - 3)
#define CDN_HELP (CDN_FIRST - 4)
#define CDN_FILEOK (CDN_FIRST - 5)
#define CDN_TYPECHANGE (CDN_FIRST - 6)
#define CDM_FIRST (WM_USER + 100)
#define CDM_GETSPEC (CDM_FIRST + 0)
#define CDM_GETFILEPATH (CDM_FIRST + 1)
#define CDM_GETFOLDERPATH (CDM_FIRST + 2)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 4)
#define CDM_HIDECONTROL (CDM_FIRST + 5)
#define CDM_SETDEFEXT (CDM_FIRST + 6)

// The standard controls of the open and save dialogs.
#define stc2 0x0441
#define stc3 0x0442
#define stc4 0x0443
#define cmb2 0x0471
#define stc32 0x045f
#define lst1 0x0460
#define cmb1 0x0470
#define cmb13 0x047c
#define FNERR_BUFFERTOOSMALL 0x3003
#define FNERR_INVALIDFILENAME 0x3002

// Under the Win32 contract FALSE covers both cancelling and failing; CommDlgExtendedError returns
// 0 for a cancelled dialog and an error code otherwise.
QVAPI BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn);
QVAPI BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn);
