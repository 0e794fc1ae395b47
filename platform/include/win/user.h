// Windows, messages, dialogs, standard controls, menus and message boxes: a window system without a screen.
// Style constants and command ids are in qv/rc.h, shared with resource scripts.
#pragma once

#include "qv/rc.h"
#include "win/types.h"
// The window system speaks in GDI's objects and structures (fonts, DCs, icons).
#include "win/gdi.h"

// WPARAM, LPARAM and LRESULT are 64 bits and often carry pointers or handles. A procedure that
// stores one in an int or LONG loses the upper half.
typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// In Win32 a dialog procedure returns whether it handled the message, not the message's result;
// the result goes in DWLP_MSGRESULT. A few messages, such as WM_INITDIALOG and the WM_CTLCOLOR
// family, are answered directly.
typedef INT_PTR(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK *TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
// Returning FALSE ends the enumeration early, so a callback that only collects windows must return
// TRUE. The LPARAM is the caller's value, passed through untouched.
typedef BOOL(CALLBACK *WNDENUMPROC)(HWND, LPARAM);
typedef void(CALLBACK *SENDASYNCPROC)(HWND, UINT, ULONG_PTR, LRESULT);

// ---- Messages ----
#define WM_NULL 0x0000
// In Win32 a reply of -1 here makes CreateWindowExW fail and return null; 0 lets creation go on.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_WININICHANGE 0x001A
#define WM_SETTINGCHANGE WM_WININICHANGE
#define WM_DEVMODECHANGE 0x001B
#define WM_ACTIVATEAPP 0x001C
#define WM_FONTCHANGE 0x001D
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_QUERYDRAGICON 0x0037
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_NOTIFYFORMAT 0x0055
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
// Goes in the wParam of WM_SETICON and WM_GETICON to choose which of a window's two icons is
// meant.
#define ICON_SMALL 0
#define ICON_BIG 1
// WM_NCCREATE arrives before WM_CREATE, and WM_NCDESTROY after WM_DESTROY. Per-window data set up
// in the first should be freed in WM_NCDESTROY, as messages in between may still use it.
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
// The low word of wParam is the id, the high word the notification code, and lParam the control.
// Control 100 sending EN_CHANGE gives 0x03000064; a menu choice has lParam 0.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_ENTERIDLE 0x0121
#define WM_CHANGEUISTATE 0x0127
#define WM_UPDATEUISTATE 0x0128
#define WM_QUERYUISTATE 0x0129
#define WM_CTLCOLORMSGBOX 0x0132
// The seven WM_CTLCOLOR messages are consecutive, 0x0132 to 0x0138, so a range check covers them.
// In Win32 the reply is the background brush, which must stay alive after the handler returns.
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MOUSEWHEEL 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_CAPTURECHANGED 0x0215
#define WM_DEVICECHANGE 0x0219
#define WM_DISPLAYCHANGE 0x007E
#define WM_MOUSELEAVE 0x02A3
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTECHANGED 0x0311
#define WM_THEMECHANGED 0x031A
#define WM_PRINTCLIENT 0x0318
// Values from here up to WM_APP belong to the window class. The dialog manager already uses the
// first three for its DM_ messages, so a dialog that sends itself WM_USER + 0 triggers
// DM_GETDEFID. WM_APP and up avoid this clash.
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_ACTIVATE states, WM_SIZE kinds, WM_SHOWWINDOW reasons.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define MSGF_DIALOGBOX 0
#define MSGF_MENU 2

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
// Same bit as DLGC_WANTALLKEYS, so an answer with it cannot show which of the two was meant.
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// Dialog manager messages.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
// Sits in the high word of the DM_GETDEFID reply to mark the low word as valid. A reply of
// 0x534B0001 means default button 1, while 0 means there is none.
#define DC_HASDEFID 0x534B

// Window longs (64-bit offsets).
#define GWL_WNDPROC (-4)
// Negative indexes name built-in slots, while zero and up are byte offsets into the window's extra
// storage. The GWL_ and GWLP_ spellings of one slot share a value.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
// A pointer stored in this slot needs SetWindowLongPtrW and GetWindowLongPtrW. The GetWindowLongW
// pair carries a 32-bit LONG and would cut it in half.
#define GWL_USERDATA (-21)
#define GWLP_ID (-12)
#define GWL_ID (-12)
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
// The three dialog slots are 8 bytes each at 0, 8 and 16, ending at 24, within these 30 bytes. A
// custom dialog class asks for at least this many in cbWndExtra and puts its own data after them.
#define DLGWINDOWEXTRA 30
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCLP_HICON (-14)
// Class indexes reuse window index numbers: -12 is the cursor here but the id under GWLP_ID. Use
// the GCL names only with GetClassLongPtrW.
#define GCLP_HCURSOR (-12)
#define GCLP_HBRBACKGROUND (-10)
#define GCL_CBWNDEXTRA (-18)

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// This is the smallest int, so no ordinary coordinate can be mistaken for it.
#define CW_USEDEFAULT ((int)0x80000000)
#define HWND_DESKTOP ((HWND)0)
#define HWND_BROADCAST ((HWND)0xffff)
#define HWND_MESSAGE ((HWND)-3)
// The same null value as HWND_DESKTOP; only the parameter it is passed to decides the meaning.
// These placement constants are for hWndInsertAfter and are not real windows.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)

// SetWindowPos flags.
#define SWP_NOSIZE 0x0001
// Most of these flags say what to leave alone, so flags of 0 move, resize and restack the window
// at once. To refresh only the frame, pass 0x1 | 0x2 | 0x4 | 0x20 = 0x27.
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_ASYNCWINDOWPOS 0x4000

// ShowWindow commands.
#define SW_HIDE 0
// The commands are numbers, not bits, and some have two names: SW_SHOWNORMAL equals SW_NORMAL and
// SW_SHOWMAXIMIZED equals SW_MAXIMIZE.
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// GetWindow / GetAncestor.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// PeekMessage.
#define PM_NOREMOVE 0x0000
// Without this bit the message stays in the queue, so a loop that peeks with PM_NOREMOVE sees the
// same one again until something takes it out.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// SendMessageTimeout.
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008
#define SMTO_ERRORONEXIT 0x0020

// RedrawWindow / ScrollWindowEx.
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
// Opposes RDW_INVALIDATE, as RDW_NOERASE does RDW_ERASE and RDW_NOCHILDREN does RDW_ALLCHILDREN.
// Leaving both of a pair out is a third choice, not the same as the NO form.
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800
#define SW_SCROLLCHILDREN 0x0001
// These four are bits for ScrollWindowEx despite the prefix shared with ShowWindow: SW_INVALIDATE
// is 2, and so is SW_SHOWMINIMIZED.
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004
#define SW_SMOOTHSCROLL 0x0010
// WM_NEXTDLGCTL-free helpers: hit test codes.
#define HTERROR (-2)
// Hit codes can be negative, so keep a WM_NCHITTEST result signed.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_F1 0x70
#define VK_F4 0x73
// In Win32 key messages carry the plain VK_SHIFT, VK_CONTROL or VK_MENU. The left and right codes
// are for asking about one side with GetKeyState or GetAsyncKeyState.
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
// Bits for the wParam of mouse messages, not key codes: MK_SHIFT is 4, which as a virtual key
// would be VK_MBUTTON.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008

// ---- Controls ----
#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_DBLCLK BN_DOUBLECLICKED
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BM_SETDONTCLICK 0x00F8
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
// The check state takes the low two bits and this bit and the next add to it. A BM_GETSTATE reply
// of 0x0009 is checked plus focused, so mask with 0x0003 before comparing with BST_CHECKED.
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602
#define EM_GETSEL 0x00B0
// wParam is the start and lParam the end of the selection; in Win32 0 and -1 select all the text.
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SCROLL 0x00B5
#define EM_LINESCROLL 0x00B6
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
// In Win32 the caller first writes the buffer's capacity into its first WORD, and the line comes
// back without a NUL. Use the returned count to end it.
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_SETTABSTOPS 0x00CB
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_SETMARGINS 0x00D3
#define EM_GETLIMITTEXT 0x00D5

#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173

#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
// The message has no room for a buffer size, so ask LB_GETTEXTLEN first and allocate one character
// more for the NUL. CB_GETLBTEXT needs the same care with CB_GETLBTEXTLEN.
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTABSTOPS 0x0192
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_ITEMFROMPOINT 0x01A9

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
// -1 here but -2 for LBN_ERRSPACE. In the high word of WM_COMMAND it arrives as 0xFFFF, so cast
// that word to short before comparing.
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
// The focus codes differ from the list box ones: 3 is CBN_SETFOCUS here but LBN_SELCANCEL there. A
// WM_COMMAND handler must know the kind of control before it reads the code.
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_SETEXTENDEDUI 0x0155
#define CB_GETEXTENDEDUI 0x0156
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_SETDROPPEDWIDTH 0x0160
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_GETCOMBOBOXINFO 0x0164

#define SB_HORZ 0
// Two families share the SB_ prefix: the first four choose a bar, the rest are scroll requests.
// SB_VERT and SB_LINEDOWN are both 1, so the parameter decides.
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
// A WM_VSCROLL message carries the thumb position in one 16-bit word. For ranges beyond that, read
// the 32-bit nTrackPos through GetScrollInfo.
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
// Adds up to 0x17. SIF_DISABLENOSCROLL (0x08) is left out because it changes behaviour instead of
// naming a field.
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_BOTH 0x0003

// Owner draw.
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
// Out of numeric order: this bit is 0x1000, while the smaller ones after it continue the run from
// 0x0040.
#define ODS_COMBOBOXEDIT 0x1000
#define ODS_HOTLIGHT 0x0040
#define ODS_INACTIVE 0x0080
#define ODS_NOACCEL 0x0100
#define ODS_NOFOCUSRECT 0x0200

// Images.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_LOADMAP3DCOLORS 0x00001000
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000
// The stock ids are numbers carried in pointers, not strings. Icons and cursors number separately,
// so 32512 is IDI_APPLICATION to LoadIconW and IDC_ARROW to LoadCursorW; the instance is null for
// both.
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WINLOGO MAKEINTRESOURCEW(32517)
#define IDI_SHIELD MAKEINTRESOURCEW(32518)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)

// Menus.
#define MF_INSERT 0x00000000L
// Menu flags reuse bits: 0x80 is MF_CHANGE, MF_HILITE and MF_END, 0x100 is MF_APPEND and
// MF_OWNERDRAW, and 0x1000 is MF_REMOVE and MF_DEFAULT. What a bit means depends on where it is
// used.
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
// Zero, so it is the default and cannot be tested with &. Check for MF_BYPOSITION instead; the
// same goes for MF_ENABLED, MF_UNCHECKED and MF_STRING.
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_END 0x00000080L
// Combines MF_GRAYED (1) and MF_DISABLED (2), so a test with & succeeds when just one of them is
// set.
#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
// With this flag the BOOL returned by TrackPopupMenu is the chosen command id, and 0 means nothing
// was chosen. Do not compare it with TRUE.
#define TPM_RETURNCMD 0x0100L
// Win32 uses the low four bits of a WM_SYSCOMMAND wParam itself, so mask with 0xFFF0 before
// comparing with these: 0xF012 is still SC_MOVE.
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120
#define SC_CONTEXTHELP 0xF180

// Message boxes.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
// Button set, icon and default button are small numbers in separate hex digits. 0x124 splits into
// MB_YESNO (4), MB_ICONQUESTION (0x20) and MB_DEFBUTTON2 (0x100).
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
// Mask and compare, because icon values are not single bits: MB_ICONEXCLAMATION (0x30) contains
// both MB_ICONHAND (0x10) and MB_ICONQUESTION (0x20).
#define MB_ICONMASK 0x000000F0L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_RTLREADING 0x00100000L
#define MB_SERVICE_NOTIFICATION 0x00200000L

// System metrics and parameters.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXICONSPACING 38
#define SM_CYICONSPACING 39
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CMONITORS 80
#define SM_CXPADDEDBORDER 92
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_REMOTESESSION 0x1000
#define SPI_GETNONCLIENTMETRICS 0x0029
#define SPI_GETWORKAREA 0x0030
#define SPI_GETICONTITLELOGFONT 0x001F
#define SPI_GETHIGHCONTRAST 0x0042
#define SPI_GETFLATMENU 0x1022

// ---- Structures ----
typedef struct tagWNDCLASSEXW {
  // Set to sizeof(WNDCLASSEXW), 80 bytes here, before registering. The field also fills the four
  // bytes that WNDCLASSW has as padding before lpfnWndProc.
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  // Win32 also accepts a system colour index plus one here; the one keeps colour 0 apart from a
  // null brush. Such a value is not a real brush handle.
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;
typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *LPWNDCLASSW;

typedef struct tagMSG {
  HWND hwnd;
  // Four bytes of padding follow, so wParam is at offset 16 and the whole structure is 48 bytes.
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  DWORD lPrivate;
} MSG, *PMSG, *LPMSG;

typedef struct tagCREATESTRUCTW {
  // The lpParam given to CreateWindowExW. WM_NCCREATE and WM_CREATE pass this structure in lParam,
  // which is how a new window gets its per-object pointer.
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  // Size and position run cy, cx, y, x, the reverse of the CreateWindowExW arguments. Positional
  // initialisation in argument order would swap them.
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

typedef struct tagWINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  // SWP_ bits. A WM_WINDOWPOSCHANGING handler may edit this structure; a new x or y has no effect
  // while SWP_NOMOVE is set, nor a new size under SWP_NOSIZE.
  UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

typedef struct tagNCCALCSIZE_PARAMS {
  // In Win32 these arrive as the new window, old window and old client rectangles. The handler
  // turns the first into the new client area.
  RECT rgrc[3];
  PWINDOWPOS lppos;
} NCCALCSIZE_PARAMS, *LPNCCALCSIZE_PARAMS;

typedef struct tagMINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO, *LPMINMAXINFO;

typedef struct tagSTYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
} STYLESTRUCT, *LPSTYLESTRUCT;

typedef struct tagPAINTSTRUCT {
  // BeginPaint fills the structure, and the same one must go unchanged to EndPaint, which needs
  // this DC to close the paint.
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagNMHDR {
  // Notification structures start with this header, so the lParam of WM_NOTIFY can be read as an
  // NMHDR first and cast to the larger type once code and sender are known.
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;

typedef struct tagDRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  // In Win32 this is (UINT)-1 when an empty list has only its focus to draw. Check for it before
  // using it as an index or reading itemData.
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
} DRAWITEMSTRUCT, *PDRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

typedef struct tagMEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  // The handler writes the width and height as its answer. In Win32 the message can arrive before
  // the control's handle is known to the parent, so identify it by CtlID.
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *PMEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

typedef struct tagDELETEITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  HWND hwndItem;
  ULONG_PTR itemData;
} DELETEITEMSTRUCT, *PDELETEITEMSTRUCT, *LPDELETEITEMSTRUCT;

typedef struct tagCOMPAREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  HWND hwndItem;
  UINT itemID1;
  // The reply is -1, 0 or 1 as item 1 sorts before, with or after item 2. Each UINT id is followed
  // by padding to align its 64-bit data.
  ULONG_PTR itemData1;
  UINT itemID2;
  ULONG_PTR itemData2;
  DWORD dwLocaleId;
} COMPAREITEMSTRUCT, *PCOMPAREITEMSTRUCT, *LPCOMPAREITEMSTRUCT;

typedef struct tagHELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
} HELPINFO, *LPHELPINFO;
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

typedef struct tagSCROLLINFO {
  UINT cbSize;
  // Only the fields named by SIF_ bits here are read or filled. On a get, leave the others out of
  // the result, as they keep whatever they held.
  UINT fMask;
  int nMin;
  int nMax;
  // The page shortens the reachable range: the last position is nMax - nPage + 1, so 0 to 99 with
  // a page of 10 stops at 90.
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO *LPCSCROLLINFO;

typedef struct tagCOMBOBOXINFO {
  // Must hold the structure's size, 64 bytes, before GetComboBoxInfo is called.
  DWORD cbSize;
  RECT rcItem;
  RECT rcButton;
  DWORD stateButton;
  HWND hwndCombo;
  HWND hwndItem;
  HWND hwndList;
} COMBOBOXINFO, *PCOMBOBOXINFO, *LPCOMBOBOXINFO;

typedef struct tagTPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

typedef struct tagICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  // In Win32 GetIconInfo makes new bitmaps for this and hbmColor, and the caller deletes both.
  // hbmColor is null for a black-and-white icon.
  HBITMAP hbmMask;
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

// Dialog templates: byte-packed as Windows lays them out (items start on DWORD boundaries).
#pragma pack(push, 2)
typedef struct {
  // Two DWORDs, a WORD and four shorts make 18 bytes. Without pack(2) the compiler would round
  // this to 20, and reading the data that follows would start two bytes late.
  DWORD style;
  DWORD dwExtendedStyle;
  // The number of DLGITEMTEMPLATE records that follow. They are not an array: variable-length
  // strings lie in between, and each record starts at the next multiple of 4.
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
} DLGTEMPLATE, *LPDLGTEMPLATE, *LPDLGTEMPLATEW;
typedef const DLGTEMPLATE *LPCDLGTEMPLATE, *LPCDLGTEMPLATEW;
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  // Position and size are in dialog units, not pixels; MapDialogRect converts them.
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
} DLGITEMTEMPLATE, *PDLGITEMTEMPLATE, *LPDLGITEMTEMPLATE;
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);

typedef struct tagNONCLIENTMETRICSW {
  // The caller sets this before SPI_GETNONCLIENTMETRICS. The 504 asserted below is eleven ints, 44
  // bytes, plus five LOGFONTW of 92 bytes each.
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
  int iPaddedBorderWidth;
} NONCLIENTMETRICSW, *PNONCLIENTMETRICSW, *LPNONCLIENTMETRICSW;
static_assert(sizeof(NONCLIENTMETRICSW) == 504);

// ---- Calls ----
// Classes and windows.
QVAPI ATOM WINAPI RegisterClassExW(const WNDCLASSEXW *lpwcx);
QVAPI ATOM WINAPI RegisterClassW(const WNDCLASSW *lpWndClass);
QVAPI BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
QVAPI BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx);
// For a child window hMenu carries the control id cast to HMENU instead of a menu. The window
// procedure already runs during this call, so it cannot rely on the caller having stored the
// returned handle.
QVAPI HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                                  int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                  LPVOID lpParam);
// Passes 0 as the extended style. Being a macro, it also replaces any C++ method of the same name
// called with eleven arguments.
#define CreateWindowW(c, n, s, x, y, w, h, p, m, i, l) CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, l)
QVAPI BOOL WINAPI DestroyWindow(HWND hWnd);
QVAPI BOOL WINAPI IsWindow(HWND hWnd);
QVAPI LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Use this to reach the procedure replaced through GWLP_WNDPROC. Calling the window's current
// procedure instead would come back to the subclass and recurse.
QVAPI LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
QVAPI LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
// Returns the previous value, which may itself be 0. To tell that from failure, clear the last
// error beforehand and check it afterwards.
QVAPI LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
QVAPI LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
QVAPI LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
QVAPI ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex);
QVAPI int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
QVAPI int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
QVAPI int WINAPI GetWindowTextLengthW(HWND hWnd);
QVAPI BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
QVAPI DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
QVAPI BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData);
QVAPI HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString);
QVAPI HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString);

// Hierarchy.
QVAPI HWND WINAPI GetDesktopWindow(void);
QVAPI HWND WINAPI GetParent(HWND hWnd);
QVAPI HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent);
QVAPI HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags);
QVAPI HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
QVAPI HWND WINAPI GetTopWindow(HWND hWnd);
QVAPI BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);
QVAPI BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
QVAPI BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
QVAPI BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam);
QVAPI HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
QVAPI HWND WINAPI FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow);
QVAPI int WINAPI GetDlgCtrlID(HWND hWnd);
QVAPI HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);

// State.
QVAPI BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
QVAPI BOOL WINAPI IsWindowEnabled(HWND hWnd);
// The result tells whether the window was visible before, not whether the call worked.
QVAPI BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
QVAPI BOOL WINAPI IsWindowVisible(HWND hWnd);
QVAPI BOOL WINAPI IsIconic(HWND hWnd);
QVAPI BOOL WINAPI IsZoomed(HWND hWnd);
QVAPI HWND WINAPI SetFocus(HWND hWnd);
QVAPI HWND WINAPI GetFocus(void);
QVAPI HWND WINAPI GetActiveWindow(void);
QVAPI HWND WINAPI SetActiveWindow(HWND hWnd);
QVAPI HWND WINAPI GetForegroundWindow(void);
QVAPI BOOL WINAPI SetForegroundWindow(HWND hWnd);
QVAPI BOOL WINAPI BringWindowToTop(HWND hWnd);
QVAPI HWND WINAPI SetCapture(HWND hWnd);
QVAPI HWND WINAPI GetCapture(void);
QVAPI BOOL WINAPI ReleaseCapture(void);

// Geometry.
QVAPI BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
QVAPI BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
QVAPI BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
QVAPI BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
// A RECT can be passed as two points with cPoints 2, since its four LONGs are laid out like two
// POINTs.
QVAPI int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
QVAPI BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
QVAPI BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
QVAPI BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
QVAPI HWND WINAPI WindowFromPoint(POINT Point);
QVAPI HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point);
QVAPI int WINAPI GetSystemMetrics(int nIndex);
QVAPI BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
// The display's mode: its colour depth (8 bits, a palette display, or 32).
#define CDS_UPDATEREGISTRY 0x00000001
#define CDS_TEST 0x00000002
#define CDS_FULLSCREEN 0x00000004
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_RESTART 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
#define DISP_CHANGE_NOTUPDATED (-3)
#define DISP_CHANGE_BADFLAGS (-4)
#define DISP_CHANGE_BADPARAM (-5)
// Together with ENUM_REGISTRY_SETTINGS it takes the top two DWORD values, 0xFFFFFFFF and
// 0xFFFFFFFE, which no walk through modes from 0 upwards will reach.
#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
#define ENUM_REGISTRY_SETTINGS ((DWORD)-2)
// Naming the type as struct _DEVMODEW lets this prototype compile even where that structure is
// still incomplete.
QVAPI LONG WINAPI ChangeDisplaySettingsW(struct _DEVMODEW *lpDevMode, DWORD dwFlags);
QVAPI BOOL WINAPI EnumDisplaySettingsW(LPCWSTR lpszDeviceName, DWORD iModeNum, struct _DEVMODEW *lpDevMode);
QVAPI LONG WINAPI GetDialogBaseUnits(void);
// Widths are scaled by base x / 4 and heights by base y / 8. With base units of 6 by 13, 40 by 16
// dialog units become 60 by 26 pixels.
QVAPI BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);

// Rectangles.
QVAPI BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
QVAPI BOOL WINAPI SetRectEmpty(LPRECT lprc);
QVAPI BOOL WINAPI CopyRect(LPRECT lprcDst, const RECT *lprcSrc);
QVAPI BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy);
QVAPI BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy);
QVAPI BOOL WINAPI IsRectEmpty(const RECT *lprc);
// The right and bottom edges are outside: in (0, 0, 10, 10) the point (9, 9) is inside and (10, 5)
// is not. An empty rectangle contains nothing.
QVAPI BOOL WINAPI PtInRect(const RECT *lprc, POINT pt);
// When the two do not overlap the result is FALSE and the destination becomes an empty rectangle.
QVAPI BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT *lprcSrc1, const RECT *lprcSrc2);
QVAPI BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT *lprcSrc1, const RECT *lprcSrc2);
QVAPI BOOL WINAPI EqualRect(const RECT *lprc1, const RECT *lprc2);

// Messages.
QVAPI LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// The return value tells only whether the send completed; the window's own reply goes through
// lpdwResult.
QVAPI LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                         UINT uTimeout, PDWORD_PTR lpdwResult);
QVAPI BOOL WINAPI SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so lParam must not point to the caller's stack or to
// memory freed soon after. SendMessageW waits and does not have this limit.
QVAPI BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
QVAPI BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
QVAPI void WINAPI PostQuitMessage(int nExitCode);
// Returns 0 for WM_QUIT and -1 on error, so a loop of the form while (GetMessageW(...)) would keep
// running on failure. Test for > 0.
QVAPI BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
QVAPI BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Call it before DispatchMessageW: it posts WM_CHAR for a key press, and a loop without it
// delivers no typed characters.
QVAPI BOOL WINAPI TranslateMessage(const MSG *lpMsg);
QVAPI LRESULT WINAPI DispatchMessageW(const MSG *lpMsg);
QVAPI BOOL WINAPI WaitMessage(void);
QVAPI BOOL WINAPI InSendMessage(void);
QVAPI BOOL WINAPI ReplyMessage(LRESULT lResult);
// In Win32 the same string gives the same number, from 0xC000 to 0xFFFF, to each caller in the
// session. It is known only at run time and cannot be a case label.
QVAPI UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString);
QVAPI UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
QVAPI BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);
QVAPI DWORD WINAPI GetMessageTime(void);
// Packed like a mouse lParam; unpack with GET_X_LPARAM and GET_Y_LPARAM so that negative
// coordinates keep their sign.
QVAPI DWORD WINAPI GetMessagePos(void);

// Painting and scrolling.
QVAPI BOOL WINAPI InvalidateRect(HWND hWnd, const RECT *lpRect, BOOL bErase);
QVAPI BOOL WINAPI ValidateRect(HWND hWnd, const RECT *lpRect);
QVAPI BOOL WINAPI UpdateWindow(HWND hWnd);
QVAPI BOOL WINAPI RedrawWindow(HWND hWnd, const RECT *lprcUpdate, HRGN hrgnUpdate, UINT flags);
QVAPI BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
// Marks the update region as painted. A WM_PAINT handler that skips it, and does not validate
// otherwise, is sent the message again and again. Pair it with EndPaint, not ReleaseDC.
QVAPI HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
// A window's DC draws into the window's own pixels; GetDC(NULL) is a screen DC. ReleaseDC frees either.
QVAPI HDC WINAPI GetDC(HWND hWnd);
QVAPI HDC WINAPI GetWindowDC(HWND hWnd);
QVAPI int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
QVAPI BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT *lpPaint);
QVAPI int WINAPI ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT *prcScroll, const RECT *prcClip,
                                HRGN hrgnUpdate, LPRECT prcUpdate, UINT flags);
QVAPI int WINAPI SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw);
QVAPI BOOL WINAPI GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi);
QVAPI int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
QVAPI int WINAPI GetScrollPos(HWND hWnd, int nBar);
QVAPI BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
QVAPI BOOL WINAPI GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos);
QVAPI BOOL WINAPI ShowScrollBar(HWND hWnd, int wBar, BOOL bShow);
QVAPI BOOL WINAPI EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows);

// Input, cursor.
QVAPI SHORT WINAPI GetKeyState(int nVirtKey);
// The top bit means the key is down, which makes the SHORT negative: test for < 0, as other bits
// may be set too.
QVAPI SHORT WINAPI GetAsyncKeyState(int vKey);
QVAPI BOOL WINAPI GetKeyboardState(PBYTE lpKeyState);
QVAPI BOOL WINAPI GetCursorPos(LPPOINT lpPoint);
QVAPI BOOL WINAPI SetCursorPos(int X, int Y);
QVAPI HCURSOR WINAPI SetCursor(HCURSOR hCursor);
QVAPI HCURSOR WINAPI GetCursor(void);
// Win32 keeps a counter, not a switch: each FALSE must be balanced by one TRUE, and the cursor
// shows while the count is 0 or more.
QVAPI int WINAPI ShowCursor(BOOL bShow);
QVAPI BOOL WINAPI MessageBeep(UINT uType);
QVAPI UINT WINAPI GetDoubleClickTime(void);

// Dialogs.
QVAPI INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                     DLGPROC lpDialogFunc, LPARAM dwInitParam);
QVAPI INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                             DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Passes 0 as dwInitParam, so WM_INITDIALOG arrives with lParam 0.
#define DialogBoxW(i, t, p, f) DialogBoxParamW(i, t, p, f, 0)
// Creates a modeless dialog: the call returns at once, the caller's loop must offer messages to
// IsDialogMessageW for Tab and Enter to work, and DestroyWindow ends it, not EndDialog.
QVAPI HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                     DLGPROC lpDialogFunc, LPARAM dwInitParam);
QVAPI HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                             DLGPROC lpDialogFunc, LPARAM dwInitParam);
QVAPI BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
QVAPI LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
QVAPI BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
QVAPI HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
QVAPI HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
QVAPI UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
QVAPI BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
// A result of 0 may be the number zero or text that is no number; lpTranslated tells them apart.
// With bSigned set, cast the UINT to int.
QVAPI UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL *lpTranslated, BOOL bSigned);
QVAPI BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
QVAPI BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
QVAPI UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
// Clears every button whose id lies between the first and last, so ids in a radio group should be
// consecutive with no other check box among them.
QVAPI BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
QVAPI LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
QVAPI BOOL WINAPI GetComboBoxInfo(HWND hwndCombo, PCOMBOBOXINFO pcbi);

// Menus.
QVAPI HMENU WINAPI LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
QVAPI HMENU WINAPI CreateMenu(void);
QVAPI HMENU WINAPI CreatePopupMenu(void);
QVAPI BOOL WINAPI DestroyMenu(HMENU hMenu);
QVAPI BOOL WINAPI IsMenu(HMENU hMenu);
// uIDNewItem is pointer-sized because with MF_POPUP it holds a submenu's HMENU instead of a
// command id.
QVAPI BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
QVAPI BOOL WINAPI InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
QVAPI BOOL WINAPI ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
QVAPI BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
// In Win32 this destroys a submenu along with its item, while RemoveMenu only detaches it and
// leaves the HMENU to the caller.
QVAPI BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
QVAPI HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos);
QVAPI int WINAPI GetMenuItemCount(HMENU hMenu);
// Returns (UINT)-1 for an item that opens a submenu, since such an item has no command id.
QVAPI UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos);
QVAPI UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
QVAPI int WINAPI GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
QVAPI BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
QVAPI DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
QVAPI BOOL WINAPI SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos);
QVAPI HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert);
QVAPI HMENU WINAPI GetMenu(HWND hWnd);
QVAPI BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu);
QVAPI BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                                 const RECT *prcRect);
QVAPI BOOL WINAPI TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm);

// Message boxes.
QVAPI int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
QVAPI int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
QVAPI int WINAPI MessageBoxExW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType, WORD wLanguageId);

// Images and cursors from resources.
QVAPI HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
QVAPI HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
QVAPI HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
// The kind of handle depends on type, hence the plain HANDLE. Cast it to match, and free it with
// the call for that kind, unless it was loaded with LR_SHARED.
QVAPI HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
QVAPI BOOL WINAPI DestroyIcon(HICON hIcon);
QVAPI BOOL WINAPI DestroyCursor(HCURSOR hCursor);
QVAPI HICON WINAPI CopyIcon(HICON hIcon);
QVAPI BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO piconinfo);

#ifndef ERROR_INVALID_THREAD_ID_VALUE
// This and the codes below are guarded so that win/errors.h can supply them as well, whichever
// header is included first, as long as its own definitions are guarded or identical.
#define ERROR_INVALID_THREAD_ID_VALUE 1444L
#endif
#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406L
#endif
#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif
#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif
#ifndef ERROR_NOT_CHILD_WINDOW
#define ERROR_NOT_CHILD_WINDOW 1442L
#endif
