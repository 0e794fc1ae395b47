// My Tab's layout: the item keys of the left column, -1, those of the right column, 0. Kept per user in the
// registry (MyTabData, MyTabInfo), built from the model's MyTab_Left<n>/MyTab_Right<n> rows when the user has
// none, and edited by the control menu. The rights say which user class may see and change it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model_info.h"

constexpr LONG kMyTabColumnEnd = -1;

// Menu 900's commands.
enum MyTabMenuCommand : UINT {
  kMyTabMenuHelp = 901,
  kMyTabMenuLeft = 902,
  kMyTabMenuRight = 903,
  kMyTabMenuUp = 904,
  kMyTabMenuDown = 905,
  kMyTabMenuDelete = 906,
};

// Whether a key names a group of the sheet's item table.
using MyTabKeyCheck = std::function<bool(LONG key)>;

// The layout read from a stored value of any length: whole 32-bit entries up to the first 0, the value's end or
// the capacity (entries, the -1 and the final 0 included, at least 2). Keys `isKey` refuses are skipped, a
// repeated key and a second -1 are kept once; the one -1 is added before the 0 when the value had none.
std::vector<LONG> ParseMyTabData(const BYTE *data, size_t length, size_t capacity, const MyTabKeyCheck &isKey);
// The stored form: the entries little-endian, the final 0 included.
std::vector<BYTE> SerializeMyTabData(const std::vector<LONG> &layout);

// The default layout from the FeatureSetting rows in file order: "MyTab_Left<n>" and "MyTab_Right<n>"
// (prefix without regard to case) insert their decimal value at index n of their column, or at its end when n
// is not below the column's length. No row: the empty layout -1, 0.
std::vector<LONG> BuildDefaultMyTabLayout(const std::vector<std::pair<std::string, std::string>> &rows,
                                          size_t capacity);
// The FeatureSetting rows of a model file, in file order; none when the file or section is missing.
std::vector<std::pair<std::string, std::string>> ReadMyTabFeatureRows(const WCHAR *modelPath);

// A control-menu command on the layout for `key`; true when the layout changed.
bool ApplyMyTabMenuCommand(std::vector<LONG> &layout, LONG key, UINT command);

// The rights of the current user class: each 0, 1 ("on") or 2 ("only").
struct MyTabRights {
  ULONGLONG open;
  ULONGLONG edit;
};
enum class MyTabUserClass { kConnection, kAdministrator, kUser };
MyTabRights MyTabRightsFor(const ModelInfo &model, MyTabUserClass userClass);
// Editing is allowed with open 1 and edit 1 or 2, or with both 2.
bool MyTabEditAllowed(const MyTabRights &rights);
// A printer whose name (backslashes as commas) has no key under the local print spooler's Printers key is a
// connection; one that opens for administration is an administrator's; else a user's.
MyTabUserClass ClassifyMyTabUser(const WCHAR *printerName);

// "Software\<company>\<driver>\<printer>" with the printer name's leading backslashes dropped.
std::u16string GetMyTabRegistryPath(const WCHAR *driver, const WCHAR *printer);
// MyTabInfo (which = 1) or MyTabData; false when the key or value is missing.
bool ReadMyTabValue(const std::u16string &path, int which, std::vector<BYTE> *out);
// Writes the value as REG_BINARY; failures are ignored (false).
bool WriteMyTabValue(const std::u16string &path, const BYTE *data, size_t length, int which);
