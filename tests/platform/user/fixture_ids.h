// Ids shared by the test resource script and the tests.
#pragma once

#define IDD_OPTIONS 101
#define IDD_PLAIN 102
#define IDD_RADIOS 103
#define IDC_NAME 1001
#define IDC_SIZE 1002
#define IDC_DUPLEX 1003
#define IDC_COPIES 1004
#define IDC_ICON 1005
#define IDC_PORTRAIT 1010
#define IDC_LANDSCAPE 1011
#define IDC_SEPARATE 1012
#define IDM_CONTEXT 900
#define IDM_PROPERTIES 901
#define IDM_DELETE 902
#define IDM_REFRESH 903
#define IDI_PRINTER 200
#define IDC_HANDCUR 201
#define IDB_SWATCH 300
#define IDR_GLYPHS 400
#define IDS_TITLE 1
#define IDS_EMPTY 2
// String tables are stored in blocks of 16 ids: 17 / 16 + 1 puts this one in block 2, entry 1,
// while ids 1 and 2 share block 1.
#define IDS_SECOND_BLOCK 17
#define IDS_LONG 100
