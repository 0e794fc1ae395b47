// The render core's own services for the job header's placeholders: the text, user-name, password,
// device-cipher and chapter-page functions behind the PjlServices calls. The model comes from the
// process's render model (the cipher and the tab-paper rule are the model's).
#pragma once

#include <windows.h>

#include "pjl_placeholders.h"

// Deciphers a password of the settings block with the model's password cipher (AES always, for the
// second form).
DWORD DecryptJobPassword(HANDLE printer, BYTE *buffer, DWORD cipherLength, DWORD size);
DWORD DecryptJobPasswordAes(HANDLE printer, BYTE *buffer, DWORD cipherLength, DWORD size);
// EncryptPjlValue with the process's model; `deviceOptionList` is the model's DeviceOptionFeature list.
// Without a model nothing is enciphered and the length is 0, so no value meant for the cipher goes plain.
int EncryptJobPjlValue(HANDLE printer, int cipherFlag, const BYTE *deviceOptions, const void *deviceOptionList,
                       LPSTR value, DWORD room);
// FormatNumberListText over `entries` (qv::stores::InterSheetPageEntry records) with the model's
// tab-paper rule.
void FormatJobChapterPages(const void *entries, DWORD count, LPCWSTR chapter, LPSTR out, DWORD room);

// Fills every service with the functions above and the text and user-name conversions.
void FillPjlValueServices(qv::render::PjlServices &services);
