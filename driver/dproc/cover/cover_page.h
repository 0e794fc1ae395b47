// The Cover Page page: front and back covers, separator pages and transparency interleave sheets, each a check
// box with a kind and an input tray.
#pragma once

#include <windows.h>

#include <vector>

constexpr int kCoverPageId = 112;

// One row of a built-in kind list; the text comes from the model's section of the list.
#pragma pack(push, 1)
struct CoverKindRow {
  DWORD dwSize;
  char szKey[32];
  LONG nValue;
  LONG nFlag;
  WCHAR szText[48];
};
#pragma pack(pop)
static_assert(sizeof(CoverKindRow) == 140);

enum class CoverKindList { kFront, kBack, kSeparator };

// The kind rows a list offers, in table order: the driver-printed front and back kinds when the model prints
// that cover itself, the device's otherwise; a host other than the UI driver leaves out front and back kinds 2
// and 3 and separator kind 1.
std::vector<CoverKindRow> CoverKinds(CoverKindList list, bool driverPrints, bool uiDriverHost);
// The cell of the kind's picture strip for a value.
int CoverKindPicture(int comboId, LONG value);

// The help id of a control of the page; 0 for one without help.
DWORD CoverPageHelpId(int controlId);

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocCoverPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
