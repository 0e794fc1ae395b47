// Ids shared by the page templates and the tests.
#pragma once

#define IDD_PAGE_GENERAL 301
#define IDD_PAGE_PAPER 302
#define IDD_PAGE_ADVANCED 303
#define IDC_PAGE_EDIT 1101
#define IDC_PAGE_CHECK 1102
