// "UserAuth" in the user's printer key: the authentication values of the user's settings block, 604 bytes,
// passwords enciphered as the block holds them. Written by the settings library, read by the render core at
// print time.
#pragma once

#include <windows.h>

#include <cstddef>

#pragma pack(push, 1)
struct UserAuthValues {
  BYTE nUserType;
  WCHAR szUserName[81];
  BYTE UserPass[81];
  SHORT nUserPassLen;
  WCHAR szDepartmentName[13];
  BYTE DepartmentPass[73];
  SHORT nDepartmentPassLen;
  SHORT nServerSetting;
  WCHAR szTreeDomainName[81];
  WCHAR szExpenseCode[9];
  BYTE ExpenseCodePass[73];
  SHORT nExpenseCodePassLen;
};
#pragma pack(pop)
static_assert(sizeof(UserAuthValues) == 604);
static_assert(offsetof(UserAuthValues, UserPass) == 163 && offsetof(UserAuthValues, nUserPassLen) == 244);
static_assert(offsetof(UserAuthValues, szDepartmentName) == 246 && offsetof(UserAuthValues, DepartmentPass) == 272);
static_assert(offsetof(UserAuthValues, nDepartmentPassLen) == 345 && offsetof(UserAuthValues, nServerSetting) == 347);
static_assert(offsetof(UserAuthValues, szTreeDomainName) == 349 && offsetof(UserAuthValues, szExpenseCode) == 511);
static_assert(offsetof(UserAuthValues, ExpenseCodePass) == 529 && offsetof(UserAuthValues, nExpenseCodePassLen) == 602);
