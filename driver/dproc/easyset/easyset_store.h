// Easy Sets: named favourites of the document settings. Each is a 780-byte header followed by a settings
// document (UTF-16, CR LF lines) written by the one serializer. Private Easy Sets live under the user's key,
// shared ones in the printer's data; both stores hold the records back to back in chunks of 16 KB.
//
// Stored blobs come from outside (another process, another version, damage): every count and length is checked
// against what the store can hold before anything is allocated, and a record that reaches past its blob ends
// the walk.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "settings_serializer.h"
#include "watermark_store.h"

inline constexpr DWORD kEasySetChunkBytes = 0x4000;
// What the stores and lists hold: 50 Easy Sets in all, of them at most 20 private and 30 shared.
inline constexpr DWORD kMaxEasySets = 50;
inline constexpr DWORD kMaxPrivateEasySets = 20;
inline constexpr DWORD kMaxSharedEasySets = 30;
inline constexpr DWORD kMaxEasySetOrderRows = 50;
// What a store may hold: 1024 chunks of 16 KB (16 MiB, a settings document's own limit); a stored count above
// it is damage.
inline constexpr DWORD kMaxEasySetChunks = 1024;
inline constexpr DWORD kMaxEasySetBlobBytes = kMaxEasySetChunks * kEasySetChunkBytes;
inline constexpr const WCHAR *kEasySetDriverVersion = u"1.2.6";
inline constexpr const WCHAR *kEasySetSystem = u"Windows NT x64";

// One Easy Set in memory: one LocalAlloc block, the entry followed by its body (head.text points there).
struct EasySetEntry {
  LONG builtIn;    // 1 for the "Default" entry, which no store ever holds
  LONG isPrivate;  // 1 private (user's key), 0 shared (printer data)
  EasySetEntryHead head;
  EasySetEntry *prev;
  EasySetEntry *next;
};

// A sheet's Easy Sets in display order; current is what the combo shows (none: untitled).
struct EasySetList {
  EasySetEntry *head = nullptr;
  EasySetEntry *tail = nullptr;
  EasySetEntry *current = nullptr;
};

#pragma pack(push, 1)
struct EasySetOrderRow {
  WCHAR name[32];
  LONG isPrivate;
};
#pragma pack(pop)
static_assert(sizeof(EasySetOrderRow) == 68);

struct EasySetOrderTable {
  LONG count = 0;
  EasySetOrderRow rows[kMaxEasySetOrderRows] = {};
};

// The lists an Easy Set carries besides the block (a view of the sheet's; none of them owned).
struct EasySetListsView {
  qv::stores::InterSheetList *const *interSheets = nullptr;  // 10 slots, or none
  const EasySetForm *forms = nullptr;
  DWORD formCount = 0;
  const qv::stores::WatermarkRecord *publicWatermarks = nullptr;
  DWORD publicCount = 0;
  const qv::stores::WatermarkRecord *privateWatermarks = nullptr;
  DWORD privateCount = 0;
  const qv::stores::WatermarkOrderEntry *order = nullptr;
  DWORD orderCount = 0;
};

// ---- Header texts (the header is packed: its texts are moved as bytes) ----

std::u16string EasySetHeaderText(const EasySetHeader &header, std::size_t offset, std::size_t chars);
// Writes at most `max` characters and clears the field's max + 1 characters first.
void SetEasySetHeaderText(EasySetHeader *header, std::size_t offset, std::u16string_view text, std::size_t max);
std::u16string EasySetName(const EasySetEntry *entry);
std::u16string EasySetComment(const EasySetEntry *entry);
// The process-wide default restore flags new entries take: all clear, never changed.
const BYTE *DefaultRestoreFlags();
// Magic "VQES", version 1, model, "1.2.6", "Windows NT x64" and the language of the process's model.
void FillEasySetIdentity(EasySetHeader *header, const std::u16string &driver);

// ---- Entries ----

// A new entry with a copy of the header (its text length set to `bytes`) and of the body; none without memory.
EasySetEntry *MakeEasySetEntry(const EasySetHeader &header, const void *body, DWORD bytes);
EasySetEntry *CloneEasySetEntry(const EasySetEntry *entry);
void FreeEasySetEntry(EasySetEntry *entry);
// The entry's body as a document; none when it does not parse.
IniDoc *ParseEasySetBody(const EasySetEntry *entry);
// An entry whose body is the document's text, under `header` (its text length replaced).
EasySetEntry *EasySetEntryFromHeaderAndDoc(const EasySetHeader &header, const IniDoc *doc);

EasySetEntry *BuildEasySetEntry(const WCHAR *name, const WCHAR *comment, const BYTE *restoreFlags, WORD fixed,
                                WORD iconShown, WORD iconNumber, HANDLE printer, const WCHAR *printerName,
                                const OEMDEV *settings, const EasySetListsView *lists);
// Header from the document's DriverInfo and EasySetName, default flags, fixed and icon 0; body the document's
// text. None when an identity key is missing.
EasySetEntry *EasySetEntryFromDoc(const IniDoc *doc);
// The entry with its header written into its body's DriverInfo and EasySetName; the old entry is freed only when
// the new one exists (the links, and the list's head, tail and current when it is given, move with it).
EasySetEntry *RewriteEasySetEntry(EasySetEntry *entry, EasySetList *list = nullptr);
EasySetEntry *ReadDefaultEasySet(HANDLE printer);

// ---- Lists ----

BOOL AppendEasySetEntry(EasySetList *list, EasySetEntry *entry, LONG isPrivate);
// Unlinks the entry (the caller then owns it).
void UnlinkEasySetEntry(EasySetList *list, EasySetEntry *entry);
EasySetEntry *FindEasySetEntry(const EasySetList *list, std::u16string_view name, LONG isPrivate);
void FreeEasySetList(EasySetList *list);
DWORD CountEasySets(const EasySetList *list, int isPrivate /* -1 all, 0 shared (built-in too), 1 private */);

// Splits a blob into entries appended to the list; FALSE when a record was refused (those before it stay).
BOOL AppendEasySetBlob(EasySetList *list, const BYTE *blob, std::size_t bytes, LONG isPrivate);
// The records of the non-built-in entries with that sharing, in list order.
std::vector<BYTE> EasySetBlob(const EasySetList *list, LONG isPrivate);

BOOL LoadSharedEasySets(HANDLE printer, EasySetList *list);
BOOL LoadPrivateEasySets(const WCHAR *printerName, const WCHAR *driver, EasySetList *list);
BOOL SaveSharedEasySets(const EasySetList *list, HANDLE printer);
BOOL SaveSharedEasySetsByName(const EasySetList *list, const WCHAR *printerName);
BOOL SavePrivateEasySets(const EasySetList *list, const WCHAR *printerName, const WCHAR *driver);

// The chunk rewrites land whole or leave the former chunks and count as they were.
BOOL WriteEasySetPrinterChunks(HANDLE printer, const BYTE *blob, std::size_t bytes);
BOOL WriteEasySetUserChunks(const WCHAR *printerName, const WCHAR *driver, const BYTE *blob, std::size_t bytes);

// ---- Order ----

BOOL LoadEasySetOrder(const WCHAR *printerName, const WCHAR *driver, EasySetOrderTable *table);
void ApplyEasySetOrder(const EasySetOrderTable &table, EasySetList *list);
// The row text "%d,<name>" and back; a text without a comma gives an empty name.
std::u16string EasySetOrderRowText(const EasySetOrderRow &row);
EasySetOrderRow ParseEasySetOrderRow(std::u16string_view text);
BOOL SaveEasySetOrder(const EasySetList *list, const WCHAR *printerName, const WCHAR *driver);

// The sheet's list: "Default", then the shared and the private entries, in the stored order. None when no
// "Default" entry can be made.
EasySetList *LoadEasySetList(HANDLE printer);

// Icons: bitmap 480 of the image library, 16x16 cells in one strip.
int GetEasySetIconCount();
