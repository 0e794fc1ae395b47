// Resource ids of the Setup program: templates, strings, the icon and the banner bitmaps.
#pragma once

#define IDD_ABOUT 100
#define IDD_SETUP_FRAME 102
#define IDS_VERSION_MENU 101
#define IDS_SOCKET_FAIL 103
#define IDI_SETUP 128

// Frame controls.
#define IDC_HEADER_BMP 1000
#define IDC_PAGE_AREA 1001
#define IDC_BUTTON_AREA 1002
#define IDC_SIDE_BMP 1003
#define IDC_SEPARATOR 1100

// Version box controls.
#define IDC_VER_LINE1 1181
#define IDC_VER_LINE2 1182
#define IDC_VER_LINE3 1183
#define IDC_VER_OK 1133

// Templates of the printer selection step and its dialogs, and of the finish step's dialogs.
#define IDD_SELECT_PRT 131
#define IDD_INSTALL 132
#define IDD_SELECT_PRT_BAR 134
#define IDD_INSTALL_BAR 135
#define IDD_SRCH_SET 137
#define IDD_SRCH_MANU 138
#define IDD_REN_PRT 140
#define IDD_SHARE_SET 141
#define IDD_SEARCHING 146
#define IDD_REVIEW 149
#define IDD_SET_ADDR 159
#define IDD_FINDING 161
#define IDD_INSTALL_SET_BAR 176
#define IDD_INSTALL_SET 177

// The finish step: its page and button bar.
#define IDD_FINISH 133
#define IDD_FINISH_BAR 136
