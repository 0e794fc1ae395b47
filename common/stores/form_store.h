// Overlay forms: the header at the start of every form file, the per-user list of known form files of a
// printer, and the list of overlays kept in the device (name, comment, number). Both lists live under
// HKEY_CURRENT_USER "Software\<company>\<driver>\<printer>" as "FormCount" and "Form1".."FormN".
#pragma once

#include <windows.h>

#include <cstddef>
#include <list>
#include <span>
#include <string>

#include "oemdev.h"

// What the UI driver asks of the settings library's GetFormFileName for a form-creation job: one layout for both.
#pragma pack(push, 1)
struct FormFileRequest {
  LONG nMode;  // 0 create a new form file, else import one
  LPCWSTR pCompany;
  LPCWSTR pPrinterName;
  LPCWSTR pDriverName;
  HWND hOwner;
  WCHAR szPath[MAX_PATH];  // in: the current file (may be empty); out: the chosen one
  WCHAR szFormName[64];    // out, create mode: the name typed (at most 31 characters)
};
#pragma pack(pop)
static_assert(sizeof(FormFileRequest) == 684 && offsetof(FormFileRequest, pCompany) == 4 &&
              offsetof(FormFileRequest, pPrinterName) == 12 && offsetof(FormFileRequest, pDriverName) == 20 &&
              offsetof(FormFileRequest, hOwner) == 28 &&
              offsetof(FormFileRequest, szPath) == 36 && offsetof(FormFileRequest, szFormName) == 556);

namespace qv::stores {

#pragma pack(push, 1)
struct FormFileHeader {
  char magic[4];  // "VFO1" (the 2012 library's forms: "VFO2")
  WORD wVersion;  // 1 or 2
  WORD wHeaderSize;  // 96 or 224
  BYTE reserved8[8];
  char szFormName[64];  // ANSI code page; all zero when the name does not convert exactly
  LONG nPaperWidth;     // the output paper of the settings the form was made with
  LONG nPaperLength;
  SHORT nColor;        // 1 colour, 2 otherwise
  SHORT nOrientation;  // 2 landscape, 1 otherwise
  LONG nResolution;
  WCHAR szFormNameW[64];  // version 2: the name when the ANSI field cannot hold it
};
#pragma pack(pop)
static_assert(sizeof(FormFileHeader) == 224 && offsetof(FormFileHeader, szFormName) == 16 &&
              offsetof(FormFileHeader, nPaperWidth) == 80 && offsetof(FormFileHeader, nColor) == 88 &&
              offsetof(FormFileHeader, nOrientation) == 90 && offsetof(FormFileHeader, nResolution) == 92 &&
              offsetof(FormFileHeader, szFormNameW) == 96);
inline constexpr size_t kFormHeaderV1Size = 96;

// A header out of the first bytes of a file: the magic, version 1 (96 bytes) or 2 (all 224). The part a
// version-1 header lacks reads as zero. FALSE for anything else.
BOOL ParseFormFileHeader(std::span<const BYTE> bytes, FormFileHeader *header);
BOOL ReadFormFileHeader(LPCWSTR path, FormFileHeader *header);
// The name a header shows: its ANSI name, else its UTF-16 name.
std::u16string FormHeaderName(const FormFileHeader &header);

// The most forms a list holds: a 16-bit list position names at most "Form32767". A larger "FormCount" is not a
// list this code wrote.
inline constexpr DWORD kMaxFormCount = 32767;

// The version-2 header of a new form file made with the block's settings: the generation's magic, the name in
// the ANSI code page when it converts exactly (else in UTF-16; at most 63 characters), the output paper, the
// colour kind, the orientation and the horizontal resolution.
FormFileHeader MakeFormFileHeader(const OEMDEV &block, LPCWSTR name);
// Registers a form-creation job's file in the printer's list under `key`: a listed path (compared without regard
// to case) keeps its number, another is appended; "FormLastAccessed" names it. Then the file is created anew
// holding only `header`. When the registration fails the file is not touched, so a form already there is kept.
// FALSE then, or when the file cannot be written.
BOOL CreateRegisteredFormFile(HKEY key, LPCWSTR path, const FormFileHeader &header);

struct FormListEntry {
  std::u16string path;
  FormFileHeader header;
};
struct FormList {
  HKEY key = nullptr;
  std::list<FormListEntry> entries;
};

// Opens (creating) the printer's key and reads its form files, leaving out values that are not text and files
// without a valid header. None when the key cannot be had.
FormList *OpenFormList(LPCWSTR company, LPCWSTR printer, LPCWSTR driver);
// Writes the entries as Form1..FormN, the count, and deletes the values a longer list left; FALSE at the first
// failed write.
BOOL SaveFormList(FormList *list);
void CloseFormList(FormList *list);
// The entry appended, or null when the file has no valid header.
FormListEntry *AddFormListEntry(LPCWSTR path, FormList *list);
void RemoveFormListEntry(FormList *list, FormListEntry *entry);
// Whether the file registered at `position` (0 is "Form1") still has a valid header. The value is read as it
// stands in the key (a text of at most 260 characters, its terminator possibly missing); FALSE for a negative
// position, a missing key or value, or a file that is gone or not a form.
BOOL IsRegisteredFormReadable(const FormList *list, LONG position);

struct DeviceOverlayEntry {
  char szName[41];
  char szComment[64];
  BOOL bUsed;
  LONG nNumber;
  BOOL bOnPrinter;  // the printer reported the form in this sheet's run (never stored)
};
struct DeviceOverlayList {
  HKEY key = nullptr;
  std::list<DeviceOverlayEntry> entries;
};

DeviceOverlayList *OpenFormList2(LPCWSTR company, LPCWSTR printer, LPCWSTR driver);
// Writes the used entries as "name,comment,number"; FALSE at the first failed write.
BOOL SaveFormList2(DeviceOverlayList *list);
void CloseFormList2(DeviceOverlayList *list);
// A new entry (name cut to 40 characters, unused, no comment); null when the name holds a comma (it would
// read back as another entry) or an entry of that name (any case) and number exists.
DeviceOverlayEntry *AddFormListEntry2(DeviceOverlayList *list, const char *name, LONG number);
DeviceOverlayEntry *FindFormListEntry2(DeviceOverlayList *list, const char *name, LONG number);
// FALSE, and the comment unchanged, for a comment with a comma.
BOOL SetFormListComment2(DeviceOverlayEntry *entry, const char *comment);
void RemoveFormListEntry2(DeviceOverlayList *list, DeviceOverlayEntry *entry);

// The last folder of the form-file dialog; the Windows directory's drive root when none is stored.
std::u16string ReadFormInitialDir(LPCWSTR company, LPCWSTR printer, LPCWSTR driver);
BOOL WriteFormInitialDir(LPCWSTR company, LPCWSTR printer, LPCWSTR driver, LPCWSTR folder);

}  // namespace qv::stores
