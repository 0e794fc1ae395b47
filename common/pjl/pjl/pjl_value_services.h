// The job header's value services (PjlServices) over a module's model: the text, user-name, password,
// device-cipher and chapter-page functions behind the placeholders. Each module names where its model comes
// from; without a model nothing is enciphered.
#pragma once

#include <windows.h>

#include "model_info.h"
#include "pjl_placeholders.h"

// The module's loaded model, or null.
using PjlModelSource = const ModelInfo *(*)();

// Deciphers a password of the settings block with the module's password cipher (AES always, for the
// second form).
DWORD DecryptJobPassword(HANDLE printer, BYTE *buffer, DWORD cipherLength, DWORD size);
DWORD DecryptJobPasswordAes(HANDLE printer, BYTE *buffer, DWORD cipherLength, DWORD size);
// EncryptPjlValue with the module's model; `deviceOptionList` is the model's DeviceOptionFeature list.
// Without a model nothing is enciphered and the length is 0, so no value meant for the cipher goes plain.
int EncryptJobPjlValue(HANDLE printer, int cipherFlag, const BYTE *deviceOptions, const void *deviceOptionList,
                       LPSTR value, DWORD room);
// FormatNumberListText over `entries` (qv::stores::InterSheetPageEntry records) with the model's
// tab-paper rule.
void FormatJobChapterPages(const void *entries, DWORD count, LPCWSTR chapter, LPSTR out, DWORD room);

// Fills every service with the functions above and the text and user-name conversions; `model` is the
// module's source of its model from now on.
void FillPjlValueServices(qv::render::PjlServices &services, PjlModelSource model);
