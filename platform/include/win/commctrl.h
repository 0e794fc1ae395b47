// Common controls: start-up and the tab control the property sheets are built on.
#pragma once

#include "win/user.h"

#define WC_TABCONTROLW u"SysTabControl32"

typedef struct tagINITCOMMONCONTROLSEX {
  // Callers set this to the structure's size, 8 bytes for the two DWORDs, before
  // InitCommonControlsEx, which takes it as the structure's version.
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;
#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_ANIMATE_CLASS 0x00000080
// The seven ICC_ bits named above that lie in the low byte add up to 0xBF; this mask also takes in
// 0x40, which has no name here. ICC_STANDARD_CLASSES lies outside the mask and must be ORed in
// separately.
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_STANDARD_CLASSES 0x00004000

// Notification ranges.
#define NM_FIRST (0U - 0U)
// Codes count down from zero in unsigned arithmetic, so NM_CLICK is 0xFFFFFFFE. Compare them as
// UINT, the type of NMHDR's code; widened to a 64-bit signed value, the code is no longer equal to
// -2.
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define TCN_FIRST (0U - 550U)
#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Arrives before the selection moves, and a TRUE result keeps the old tab. TCN_SELCHANGE follows
// once the new tab is current, so a sheet hides the old page in the one and shows the new page in
// the other.
#define TCN_SELCHANGING (TCN_FIRST - 2)

// Tab control.
#define TCS_TOOLTIPS 0x4000
#define TCS_MULTILINE 0x0200
#define TCS_RAGGEDRIGHT 0x0800
#define TCS_FOCUSNEVER 0x8000
#define TCM_FIRST 0x1300
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
// wParam gives the direction: TRUE turns a wanted display area into the window rectangle that
// holds it, FALSE turns a window rectangle into the area left for pages below the tabs.
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_GETITEMW (TCM_FIRST + 60)
#define TCM_SETITEMW (TCM_FIRST + 61)
#define TCM_INSERTITEMW (TCM_FIRST + 62)
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010
#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICONONLY 0x0002
#define TCHT_ONITEMLABEL 0x0004
// Two bits, 0x0006 together. A hit sets the one for the part under the point, so test with & and
// not with ==.
#define TCHT_ONITEM (TCHT_ONITEMICONONLY | TCHT_ONITEMLABEL)

typedef struct tagTCITEMW {
  // The TCIF_ bits here say which other members count: a member whose bit is missing is neither
  // read on a set nor filled on a get.
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPWSTR pszText;
  // Capacity of pszText in characters, for reading an item's text; it has no part in setting one,
  // where the NUL ends the text.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMW, *LPTCITEMW;
// The layout with 8-byte pointers: three 4-byte members end at 12, padding brings pszText to 16,
// the two ints take 24 and 28, and lParam lands on 32. A build with 4-byte pointers stops here.
static_assert(sizeof(TCITEMW) == 40 && offsetof(TCITEMW, pszText) == 16 && offsetof(TCITEMW, lParam) == 32);

typedef struct tagTCHITTESTINFO {
  POINT pt;
  UINT flags;
} TCHITTESTINFO, *LPTCHITTESTINFO;

QVAPI void WINAPI InitCommonControls(void);
QVAPI BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX *picce);

// Up-down control.
#define UPDOWN_CLASSW u"msctls_updown32"
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
// Takes the window just before the up-down control in z-order as its buddy, so the order of the
// controls in a dialog template decides which edit field it drives.
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080
#define UDS_HOTTRACK 0x0100
// Both limits travel in lParam as signed 16-bit halves, the maximum in the low word and the
// minimum in the high word. UDM_SETRANGE32 takes the minimum in wParam and the maximum in lParam,
// for limits beyond 16 bits.
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)
#define UDN_FIRST (0U - 721U)
// Sent before the position changes: a nonzero result refuses the step, and a handler may instead
// alter iDelta in the NMUPDOWN it is given.
#define UDN_DELTAPOS (UDN_FIRST - 1)
typedef struct _UDACCEL {
  // After the button has been held for nSec seconds, each step is nInc; an array of these, in
  // rising order of nSec, makes the control speed up.
  UINT nSec;
  UINT nInc;
} UDACCEL, *LPUDACCEL;
typedef struct _NM_UPDOWN {
  NMHDR hdr;
  // The position before the step; the proposed one is iPos + iDelta, so 10 with a delta of -1 asks
  // for 9.
  int iPos;
  int iDelta;
} NMUPDOWN, *LPNMUPDOWN;
static_assert(sizeof(NMUPDOWN) == 32);

// Trackbar.
#define TRACKBAR_CLASSW u"msctls_trackbar32"
#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
// Zero, so it cannot be tested as a bit: a trackbar is horizontal when TBS_VERT is missing.
#define TBS_HORZ 0x0000
#define TBS_NOTICKS 0x0010
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETPOS (WM_USER + 5)
// Here the low word of lParam is the minimum and the high word the maximum, the reverse of
// UDM_SETRANGE.
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
#define TBM_GETNUMTICS (WM_USER + 16)
// The TB_ codes come in the low word of wParam with WM_HSCROLL or WM_VSCROLL, not through
// WM_NOTIFY. The high word holds a position for TB_THUMBPOSITION and TB_THUMBTRACK; for the
// others, ask with TBM_GETPOS.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// Themes: there is no theme engine; the calls are recorded so callers can read back what they asked for.
#define ETDT_DISABLE 0x00000001
#define ETDT_ENABLE 0x00000002
#define ETDT_USETABTEXTURE 0x00000004
#define ETDT_ENABLETAB (ETDT_ENABLE | ETDT_USETABTEXTURE)
#define STAP_ALLOW_NONCLIENT 0x00000001
#define STAP_ALLOW_CONTROLS 0x00000002
#define STAP_ALLOW_WEBCONTENT 0x00000004
QVAPI HRESULT WINAPI EnableThemeDialogTexture(HWND hwnd, DWORD dwFlags);
QVAPI BOOL WINAPI IsThemeDialogTextureEnabled(HWND hwnd);
QVAPI void WINAPI SetThemeAppProperties(DWORD dwFlags);
QVAPI DWORD WINAPI GetThemeAppProperties(void);

// Activation contexts: nothing to activate; cookies are checked to come back in order.
#ifndef ACTCTX_FLAG_RESOURCE_NAME_VALID
typedef struct tagACTCTXW {
  ULONG cbSize;
  // Says which optional members below are set: lpResourceName, for one, counts when
  // ACTCTX_FLAG_RESOURCE_NAME_VALID is here.
  DWORD dwFlags;
  LPCWSTR lpSource;
  USHORT wProcessorArchitecture;
  LANGID wLangId;
  LPCWSTR lpAssemblyDirectory;
  LPCWSTR lpResourceName;
  LPCWSTR lpApplicationName;
  HMODULE hModule;
} ACTCTXW, *PACTCTXW;
typedef const ACTCTXW *PCACTCTXW;
// lpSource takes 8 to 16, the two 16-bit members end at 20, and 4 bytes of padding bring the next
// pointers to 24, 32 and 40, with hModule at 48.
static_assert(sizeof(ACTCTXW) == 56 && offsetof(ACTCTXW, lpResourceName) == 32 && offsetof(ACTCTXW, hModule) == 48);
#define ACTCTX_FLAG_PROCESSOR_ARCHITECTURE_VALID 0x00000001
#define ACTCTX_FLAG_LANGID_VALID 0x00000002
#define ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID 0x00000004
// The guard around this block tests this macro on behalf of the structure too, so another header
// that declares ACTCTXW must define it as well, or the types are declared twice.
#define ACTCTX_FLAG_RESOURCE_NAME_VALID 0x00000008
#define ACTCTX_FLAG_SET_PROCESS_DEFAULT 0x00000010
#define ACTCTX_FLAG_APPLICATION_NAME_VALID 0x00000020
#define ACTCTX_FLAG_HMODULE_VALID 0x00000080
#endif
#ifndef ERROR_SXS_EARLY_DEACTIVATION
// Deactivating a context that is not the most recently activated one gives this error; the next
// one is for a cookie that matches no active context.
#define ERROR_SXS_EARLY_DEACTIVATION 14084L
#endif
#ifndef ERROR_SXS_INVALID_DEACTIVATION
#define ERROR_SXS_INVALID_DEACTIVATION 14085L
#endif
// Failure is INVALID_HANDLE_VALUE, not NULL. A successful handle holds one reference, which the
// caller gives back with ReleaseActCtx.
QVAPI HANDLE WINAPI CreateActCtxW(PCACTCTXW pActCtx);
QVAPI void WINAPI AddRefActCtx(HANDLE hActCtx);
QVAPI void WINAPI ReleaseActCtx(HANDLE hActCtx);
// Activations nest: keep the cookie and hand it to DeactivateActCtx in reverse order, so that
// after activating A and then B, B's cookie goes back first.
QVAPI BOOL WINAPI ActivateActCtx(HANDLE hActCtx, ULONG_PTR *lpCookie);
QVAPI BOOL WINAPI DeactivateActCtx(DWORD dwFlags, ULONG_PTR ulCookie);
QVAPI BOOL WINAPI GetCurrentActCtx(HANDLE *lphActCtx);

// Image lists: equal-sized images, each with an optional mask, kept at the list's colour depth.
typedef struct _IMAGELIST *HIMAGELIST;
#ifndef CLR_NONE
// A COLORREF keeps its top byte zero, so this value and CLR_DEFAULT cannot be mistaken for real
// colours. As a background, CLR_NONE means that images are drawn with none.
#define CLR_NONE 0xFFFFFFFFL
#endif
#ifndef CLR_DEFAULT
#define CLR_DEFAULT 0xFF000000L
#endif
#define CLR_HILIGHT CLR_DEFAULT
#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
// The ILC_COLOR4 to ILC_COLOR32 values are the bits per pixel themselves (0x18 is 24). ILC_MASK is
// a separate bit that ORs in: a masked 24-bit list is 0x19.
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_BLEND25 0x00000002
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND50 0x00000004
#define ILD_SELECTED ILD_BLEND50
#define ILD_BLEND ILD_BLEND50
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020
QVAPI HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
QVAPI BOOL WINAPI ImageList_Destroy(HIMAGELIST himl);
QVAPI int WINAPI ImageList_GetImageCount(HIMAGELIST himl);
// Growing the list adds slots whose pictures are undefined until ImageList_Replace fills them.
QVAPI BOOL WINAPI ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount);
// The bitmap is cut into images of the list's width, and the index of the first new one is
// returned, or -1 on failure. A strip 64 pixels wide in an empty list of 16-pixel images gives
// images 0 to 3.
QVAPI int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
QVAPI int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
QVAPI int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
QVAPI BOOL WINAPI ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask);
// Images after the removed one move down by one, so indexes that callers have stored go stale.
// Index -1 empties the list, which ImageList_RemoveAll relies on.
QVAPI BOOL WINAPI ImageList_Remove(HIMAGELIST himl, int i);
QVAPI COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
QVAPI COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST himl);
QVAPI BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int *cx, int *cy);
QVAPI BOOL WINAPI ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
QVAPI BOOL WINAPI ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy,
                                   COLORREF rgbBk, COLORREF rgbFg, UINT fStyle);
// Index -1 means append; an existing index would overwrite that image instead.
#define ImageList_AddIcon(himl, hicon) ImageList_ReplaceIcon(himl, -1, hicon)
#define ImageList_RemoveAll(himl) ImageList_Remove(himl, -1)

// Progress bar.
#define PROGRESS_CLASSW u"msctls_progress32"
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
#define PBS_MARQUEE 0x08
#define CCM_FIRST 0x2000
#define CCM_SETBKCOLOR (CCM_FIRST + 1)
// Packs both limits into lParam's 16-bit halves, minimum low and maximum high; larger limits need
// PBM_SETRANGE32.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
// A message common to several controls, numbered from CCM_FIRST: it is 0x2001 and not a WM_USER
// offset like its neighbours.
#define PBM_SETBKCOLOR CCM_SETBKCOLOR
#define PBM_SETMARQUEE (WM_USER + 10)
#define PBM_GETSTEP (WM_USER + 13)
#define PBM_GETBKCOLOR (WM_USER + 14)
#define PBM_GETBARCOLOR (WM_USER + 15)
#define PBM_SETSTATE (WM_USER + 16)
#define PBM_GETSTATE (WM_USER + 17)
#define PBST_NORMAL 0x0001
#define PBST_ERROR 0x0002
#define PBST_PAUSED 0x0003
// Filled through the lParam of PBM_GETRANGE, since the message's own result carries just one of
// the limits.
typedef struct {
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;

// Custom draw, shared by the list view, the header and the buttons.
#define CDDS_PREPAINT 0x00000001
#define CDDS_POSTPAINT 0x00000002
// The four basic stages are numbers, not bits: 3 is also 1 | 2. Compare dwDrawStage with ==.
#define CDDS_PREERASE 0x00000003
#define CDDS_POSTERASE 0x00000004
#define CDDS_ITEM 0x00010000
#define CDDS_SUBITEM 0x00020000
// An item stage is the basic stage plus CDDS_ITEM, here 0x00010001. The list view adds
// CDDS_SUBITEM for one cell, which makes 0x00030001.
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_ITEMPOSTPAINT (CDDS_ITEM | CDDS_POSTPAINT)
#define CDRF_DODEFAULT 0x00000000
#define CDRF_NEWFONT 0x00000002
#define CDRF_SKIPDEFAULT 0x00000004
#define CDRF_NOTIFYPOSTPAINT 0x00000010
#define CDRF_NOTIFYPOSTERASE 0x00000040
#define CDRF_NOTIFYITEMDRAW 0x00000020
// Equal to CDRF_NOTIFYITEMDRAW on purpose of meaning by stage: returned at CDDS_PREPAINT it asks
// for calls for each item, returned at CDDS_ITEMPREPAINT for calls for each cell.
#define CDRF_NOTIFYSUBITEMDRAW 0x00000020
#define CDIS_SELECTED 0x0001
#define CDIS_GRAYED 0x0002
#define CDIS_DISABLED 0x0004
#define CDIS_CHECKED 0x0008
#define CDIS_FOCUS 0x0010
#define CDIS_DEFAULT 0x0020
#define CDIS_HOT 0x0040
typedef struct tagNMCUSTOMDRAWINFO {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  DWORD_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
} NMCUSTOMDRAW, *LPNMCUSTOMDRAW;
// NMHDR takes 24 bytes and the stage 4; padding puts hdc at 32, rc fills 40 to 56, and dwItemSpec
// follows.
static_assert(sizeof(NMCUSTOMDRAW) == 80 && offsetof(NMCUSTOMDRAW, dwItemSpec) == 56);
typedef struct tagNMLVCUSTOMDRAW {
  // Must stay first: WM_NOTIFY hands over an NMHDR pointer, which is cast to this structure.
  NMCUSTOMDRAW nmcd;
  // The handler writes clrText and clrTextBk during a prepaint stage and the control then draws
  // with them.
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
  DWORD dwItemType;
  COLORREF clrFace;
  int iIconEffect;
  int iIconPhase;
  int iPartId;
  int iStateId;
  RECT rcText;
  UINT uAlign;
} NMLVCUSTOMDRAW, *LPNMLVCUSTOMDRAW;
static_assert(sizeof(NMLVCUSTOMDRAW) == 136 && offsetof(NMLVCUSTOMDRAW, iSubItem) == 88);

// Header control.
#define WC_HEADERW u"SysHeader32"
#define HDS_HORZ 0x0000
#define HDS_BUTTONS 0x0002
#define HDS_HOTTRACK 0x0004
#define HDS_HIDDEN 0x0008
#define HDS_DRAGDROP 0x0040
#define HDS_FULLDRAG 0x0080
#define HDI_WIDTH 0x0001
// The same bit as HDI_WIDTH, because one member, cxy, serves for both.
#define HDI_HEIGHT HDI_WIDTH
#define HDI_TEXT 0x0002
#define HDI_FORMAT 0x0004
#define HDI_LPARAM 0x0008
#define HDI_BITMAP 0x0010
#define HDI_IMAGE 0x0020
#define HDI_ORDER 0x0080
#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
// HDF_LEFT is zero, so mask first and compare: (fmt & HDF_JUSTIFYMASK) == HDF_LEFT.
#define HDF_JUSTIFYMASK 0x0003
#define HDF_RTLREADING 0x0004
#define HDF_SORTDOWN 0x0200
#define HDF_SORTUP 0x0400
#define HDF_IMAGE 0x0800
#define HDF_BITMAP_ON_RIGHT 0x1000
#define HDF_BITMAP 0x2000
#define HDF_STRING 0x4000
#define HDF_OWNERDRAW 0x8000
#define HDM_FIRST 0x1200
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_LAYOUT (HDM_FIRST + 5)
#define HDM_HITTEST (HDM_FIRST + 6)
#define HDM_GETITEMRECT (HDM_FIRST + 7)
#define HDM_SETIMAGELIST (HDM_FIRST + 8)
#define HDM_GETIMAGELIST (HDM_FIRST + 9)
#define HDM_INSERTITEMW (HDM_FIRST + 10)
#define HDM_GETITEMW (HDM_FIRST + 11)
#define HDM_SETITEMW (HDM_FIRST + 12)
// Dragging a column changes its place on screen but not its index; this turns a place, counted
// from the left, into the index other messages take.
#define HDM_ORDERTOINDEX (HDM_FIRST + 15)
#define HDM_SETBITMAPMARGIN (HDM_FIRST + 20)
#define HDM_GETBITMAPMARGIN (HDM_FIRST + 21)
#define HDN_FIRST (0U - 300U)
#define HDN_ITEMCHANGINGW (HDN_FIRST - 20)
#define HDN_ITEMCHANGEDW (HDN_FIRST - 21)
#define HDN_ITEMCLICKW (HDN_FIRST - 22)
#define HDN_ITEMDBLCLICKW (HDN_FIRST - 23)
#define HDN_DIVIDERDBLCLICKW (HDN_FIRST - 25)
#define HDN_BEGINTRACKW (HDN_FIRST - 26)
#define HDN_ENDTRACKW (HDN_FIRST - 27)
#define HDN_TRACKW (HDN_FIRST - 28)
#define HHT_NOWHERE 0x0001
#define HHT_ONHEADER 0x0002
#define HHT_ONDIVIDER 0x0004
typedef struct _HD_ITEMW {
  UINT mask;
  int cxy;
  LPWSTR pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
  UINT type;
  void *pvFilter;
  UINT state;
} HDITEMW, *LPHDITEMW;
// Four-byte and 8-byte members alternate without gaps up to iOrder; type ends at 52, and padding
// puts pvFilter at 56 and state at 64, for 72 in all.
static_assert(sizeof(HDITEMW) == 72 && offsetof(HDITEMW, hbm) == 16 && offsetof(HDITEMW, lParam) == 32 &&
              offsetof(HDITEMW, iImage) == 40);
typedef struct _HD_LAYOUT {
  // On input the area the header may use; HDM_LAYOUT takes the header's height off its top and
  // puts the header's own placement into pwpos.
  RECT *prc;
  WINDOWPOS *pwpos;
} HDLAYOUT, *LPHDLAYOUT;
typedef struct _HD_HITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
} HDHITTESTINFO, *LPHDHITTESTINFO;
typedef struct tagNMHEADERW {
  NMHDR hdr;
  int iItem;
  int iButton;
  HDITEMW *pitem;
} NMHEADERW, *LPNMHEADERW;
static_assert(sizeof(NMHEADERW) == 40 && offsetof(NMHEADERW, pitem) == 32);

// List view (report view).
#define WC_LISTVIEWW u"SysListView32"
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
// The view is a two-bit number, not a set of flags. LVS_LIST (3) contains LVS_REPORT's bit, so
// test (style & LVS_TYPEMASK) == LVS_REPORT.
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDRAWFIXED 0x0400
#define LVS_OWNERDATA 0x1000
#define ODT_LISTVIEW 102
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000
// LVS_EX_ styles are set with LVM_SETEXTENDEDLISTVIEWSTYLE, not as extended window styles at
// creation. Its wParam is a mask of the styles to change; a mask of 0 replaces them all with
// lParam.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_SUBITEMIMAGES 0x00000002
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_TRACKSELECT 0x00000008
#define LVS_EX_HEADERDRAGDROP 0x00000010
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVS_EX_DOUBLEBUFFER 0x00010000
#define LVIF_TEXT 0x00000001
#define LVIF_IMAGE 0x00000002
#define LVIF_PARAM 0x00000004
#define LVIF_STATE 0x00000008
#define LVIF_INDENT 0x00000010
#define LVIF_NORECOMPUTE 0x00000800
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
#define LVIS_OVERLAYMASK 0x0F00
#define LVIS_STATEIMAGEMASK 0xF000
// State images are numbered from 1 in bits 12 to 15, with 0 for none: image 2 becomes 0x2000. Four
// bits allow at most 15.
#define INDEXTOSTATEIMAGEMASK(i) ((i) << 12)
// A marker and not a string: do not dereference it. It tells the control to ask for the text with
// LVN_GETDISPINFOW whenever it needs it.
#define LPSTR_TEXTCALLBACKW ((LPWSTR)-1LL)
#define I_IMAGECALLBACK (-1)
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCF_IMAGE 0x0010
#define LVCF_ORDER 0x0020
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVCFMT_JUSTIFYMASK 0x0003
#define LVCFMT_IMAGE 0x0800
#define LVCFMT_BITMAP_ON_RIGHT 0x1000
#define LVCFMT_COL_HAS_IMAGES 0x8000
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVNI_ABOVE 0x0100
#define LVNI_BELOW 0x0200
// For LVM_GETITEMRECT the wanted LVIR_ code goes in through the left member of the RECT that
// receives the answer, so the RECT must be set before the call. LVM_GETSUBITEMRECT also reads the
// column from top.
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3
#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// Has the same value as LVHT_ONITEMSTATEICON, so this bit alone does not prove a hit; look at
// iItem too, which is -1 when no item was hit.
#define LVHT_ABOVE 0x0008
#define LVHT_BELOW 0x0010
#define LVM_FIRST 0x1000
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
// The search begins after the item in wParam, and -1 begins at the first. Passing each answer back
// in with LVNI_SELECTED walks the selection until -1 comes back.
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
// The comparison gets the items' indexes, while LVM_SORTITEMS gives it their lParam values, so one
// comparison function cannot serve both.
#define LVM_SORTITEMSEX (LVM_FIRST + 81)
#define LVM_GETSTRINGWIDTHW (LVM_FIRST + 87)
#define LVM_GETCOLUMNW (LVM_FIRST + 95)
#define LVM_SETCOLUMNW (LVM_FIRST + 96)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)
#define LVN_FIRST (0U - 100U)
// Comes before the change, and a TRUE result prevents it; LVN_ITEMCHANGED comes after it.
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_GETDISPINFOW (LVN_FIRST - 77)
// Set by the LVN_GETDISPINFOW handler in item.mask to have the list keep the answer rather than
// ask again.
#define LVIF_DI_SETITEM 0x1000
typedef struct tagLVITEMW {
  UINT mask;
  int iItem;
  // 0 is the item itself, the first column; further cells count from 1.
  int iSubItem;
  UINT state;
  // Says which bits of state are meant. Setting with a mask of LVIS_SELECTED leaves focus and
  // state image as they are.
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
  int iGroupId;
  UINT cColumns;
  PUINT puColumns;
  int *piColFmt;
  int iGroup;
} LVITEMW, *LPLVITEMW;
// Five 4-byte members end at 20 and padding puts pszText at 24; cColumns ends at 60, so the
// pointers sit at 64 and 72, and the tail is padded to 88.
static_assert(sizeof(LVITEMW) == 88 && offsetof(LVITEMW, pszText) == 24 && offsetof(LVITEMW, lParam) == 40 &&
              offsetof(LVITEMW, iIndent) == 48);
typedef struct tagLVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
  int cxMin;
  int cxDefault;
  int cxIdeal;
} LVCOLUMNW, *LPLVCOLUMNW;
static_assert(sizeof(LVCOLUMNW) == 56 && offsetof(LVCOLUMNW, pszText) == 16 && offsetof(LVCOLUMNW, iSubItem) == 28);
typedef struct tagLVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
  int iGroup;
} LVHITTESTINFO, *LPLVHITTESTINFO;
typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  // Set against uOldState to see what changed: an item has just been selected when uNewState has
  // LVIS_SELECTED and uOldState does not.
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;
static_assert(sizeof(NMLISTVIEW) == 64 && offsetof(NMLISTVIEW, lParam) == 56);
typedef struct tagNMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;
static_assert(sizeof(NMITEMACTIVATE) == 72);
#pragma pack(push, 1)
// Packed to single bytes, so flags follows wVKey at offset 26 and the size is 24 + 2 + 4 = 30;
// natural alignment would put flags at 28 and make 32.
typedef struct tagLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMLVKEYDOWN, *LPNMLVKEYDOWN;
#pragma pack(pop)
static_assert(sizeof(NMLVKEYDOWN) == 30);
typedef struct tagLVDISPINFOW {
  NMHDR hdr;
  LVITEMW item;
} NMLVDISPINFOW, *LPNMLVDISPINFOW;
// Returns negative, zero or positive for the order of the first two values; the third is the
// caller's own, passed through from the sort message.
typedef int(CALLBACK *PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);
// Image 2 (checked) gives 0x2000 >> 12, less 1, which is 1; image 1 gives 0. An item without a
// state image gives 0 - 1 in UINT, 0xFFFFFFFF, which also counts as true, so compare with 1.
#define ListView_GetCheckState(hwnd, i) \
  ((((UINT)(SendMessageW((hwnd), LVM_GETITEMSTATE, (WPARAM)(i), LVIS_STATEIMAGEMASK))) >> 12) - 1)
// Checked is image 2 and unchecked image 1. The mask confines the change to the state-image bits,
// and the do/while makes the macro one statement that can stand under an if. Its cast and braces
// need C++.
#define ListView_SetCheckState(hwnd, i, check)                                                \
  do {                                                                                        \
    LVITEMW lv_check_item_{};                                                                 \
    lv_check_item_.stateMask = LVIS_STATEIMAGEMASK;                                           \
    lv_check_item_.state = INDEXTOSTATEIMAGEMASK((check) ? 2 : 1);                            \
    SendMessageW((hwnd), LVM_SETITEMSTATE, (WPARAM)(i), reinterpret_cast<LPARAM>(&lv_check_item_)); \
  } while (0)

// Tooltips.
#define TOOLTIPS_CLASSW u"tooltips_class32"
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTS_NOANIMATE 0x10
#define TTS_NOFADE 0x20
#define TTS_BALLOON 0x40
#define TTS_CLOSE 0x80
#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
// The tooltip watches the tool window's mouse messages itself; without this flag the owner has to
// pass them on with TTM_RELAYEVENT.
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
#define TTF_PARSELINKS 0x1000
#define TTF_DI_SETITEM 0x8000
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_WINDOWFROMPOINT (WM_USER + 16)
#define TTM_TRACKACTIVATE (WM_USER + 17)
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_SETTIPBKCOLOR (WM_USER + 19)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_GETTIPBKCOLOR (WM_USER + 22)
#define TTM_GETTIPTEXTCOLOR (WM_USER + 23)
// Also switches on line breaking: with the default of -1 a tip stays on one line, however long.
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_SETMARGIN (WM_USER + 26)
#define TTM_GETMARGIN (WM_USER + 27)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_POPUP (WM_USER + 34)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_SETTOOLINFOW (WM_USER + 54)
#define TTM_HITTESTW (WM_USER + 55)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_ENUMTOOLSW (WM_USER + 58)
#define TTM_GETCURRENTTOOLW (WM_USER + 59)
#define TTN_FIRST (0U - 520U)
#define TTN_GETDISPINFOW (TTN_FIRST - 10)
#define TTN_NEEDTEXTW TTN_GETDISPINFOW
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
typedef struct tagTOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  // Identifies the tool together with hwnd. With TTF_IDISHWND it is the tool's window handle, and
  // rect is not used.
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void *lpReserved;
} TTTOOLINFOW, TOOLINFOW, *LPTTTOOLINFOW, *LPTOOLINFOW;
static_assert(sizeof(TTTOOLINFOW) == 72 && offsetof(TTTOOLINFOW, rect) == 24 && offsetof(TTTOOLINFOW, lpszText) == 48);
// Sizes of shorter forms of the structure, accepted in cbSize: 56 bytes end before lParam, 64
// before lpReserved, and the whole is 72.
#define TTTOOLINFOW_V1_SIZE offsetof(TTTOOLINFOW, lParam)
#define TTTOOLINFOW_V2_SIZE offsetof(TTTOOLINFOW, lpReserved)
typedef struct _TT_HITTESTINFOW {
  HWND hwnd;
  POINT pt;
  TTTOOLINFOW ti;
} TTHITTESTINFOW, *LPTTHITTESTINFOW;
typedef struct tagNMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  // Room for 79 characters and the NUL. A longer text goes through lpszText, pointing at storage
  // that outlives the notification.
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOW, *LPNMTTDISPINFOW;
static_assert(sizeof(NMTTDISPINFOW) == 216 && offsetof(NMTTDISPINFOW, hinst) == 192);
#define TCM_GETTOOLTIPS (TCM_FIRST + 45)
#define TCM_SETTOOLTIPS (TCM_FIRST + 46)

// Animation.
#define ANIMATE_CLASSW u"SysAnimate32"
#define ACS_CENTER 0x0001
#define ACS_TRANSPARENT 0x0002
#define ACS_AUTOPLAY 0x0004
#define ACS_TIMER 0x0008
#define ACM_OPENW (WM_USER + 103)
#define ACM_PLAY (WM_USER + 101)
#define ACM_STOP (WM_USER + 102)
#define ACM_ISPLAYING (WM_USER + 104)
// The ACN_ codes arrive in the high word of wParam with WM_COMMAND, not as WM_NOTIFY codes.
#define ACN_START 1
#define ACN_STOP 2
#define Animate_OpenEx(hwnd, hInst, szName) SendMessageW(hwnd, ACM_OPENW, (WPARAM)(hInst), (LPARAM)(szName))
#define Animate_Open(hwnd, szName) Animate_OpenEx(hwnd, 0, szName)
// The frames share lParam as 16-bit halves. A to of -1 means the last frame and a rep of -1
// repeats until stopped, so from 0 to -1 packs as 0xFFFF0000.
#define Animate_Play(hwnd, from, to, rep) SendMessageW(hwnd, ACM_PLAY, (WPARAM)(rep), (LPARAM)MAKELONG(from, to))
#define Animate_Stop(hwnd) SendMessageW(hwnd, ACM_STOP, 0, 0)
// Closing is opening with no name: ACM_OPENW with a null lParam drops the current clip.
#define Animate_Close(hwnd) Animate_Open(hwnd, NULL)
