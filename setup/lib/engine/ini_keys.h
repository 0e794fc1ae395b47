// The installer's INI files read by row of their key tables, with the section variants by OS and language,
// the readme choice and the small language-code helpers.
#pragma once
#include <array>
#include <span>
#include <string>

#include "windows.h"

struct IniKey {
  LPCWSTR section;
  LPCWSTR key;
};

constexpr int kSetupIniKeyCount = 54;
constexpr int kLangIniNoText = 302;  // the end row: no text
constexpr int kDriverIniKeyCount = 31;
constexpr int kReadmeIniKeyCount = 3;

// The tables, each with its end pair of null pointers.
std::span<const IniKey> SetupIniKeys();
std::span<const IniKey> LangIniKeys();
std::span<const IniKey> DriverIniKeys();
std::span<const IniKey> ReadmeIniKeys();

// Rows of Driver.ini and Tool.ini that the engine asks by name.
enum DriverIniRow : int {
  kDrvPrinterName = 0,
  kDrvComponentNum = 3,
  kDrvCompMandatory = 4,
  kDrvCompChoice = 5,
  kDrvCompSelect = 6,
  kDrvCompDefault = 7,
  kDrvDriverCodes = 8,
  kDrvCompName = 21,
  kDrvCompType = 22,
  kDrvCompInfPath = 24,
  kDrvCompSrcDir = 25,
};

// The marker passed as default when the caller gave none: a value equal to it reads as missing.
inline constexpr char16_t kIniMissingMarker[] = u"#1Emp9#";

// The one profile reader. `size` is the capacity in characters and comes back as the result's length.
// 1 when the key was found or a default was given, 0 when it is missing (out is then empty).
int ReadIniWithSentinel(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, LPWSTR out, DWORD &size, LPCWSTR file);
int ReadIniWithSentinelA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR out, DWORD &size, LPCSTR file);

int GetSetupIniValue(LPCWSTR file, int index, LPWSTR out, DWORD size, LPCWSTR default_value);
int GetSetupIniValueEx(LPCWSTR file, int index, LPCWSTR suffix, LPWSTR out, DWORD size, LPCWSTR default_value);
int GetLangText(LPCWSTR lang_ini, int index, LPWSTR out, DWORD size, LPCWSTR default_value);
int GetDriverIniValue(LPCWSTR file, int index, LPWSTR out, DWORD size, LPCWSTR default_value);
int GetDriverIniCompValue(LPCWSTR file, int index, LPWSTR out, DWORD size, LPCWSTR default_value, int component,
                          DWORD os_type, DWORD driver_code);
int GetReadmeIniValue(LPCWSTR file, int index, LPWSTR out, DWORD size, LPCWSTR default_value);
int GetReadmeIniValueEx(LPCWSTR file, int index, LPWSTR out, DWORD size, LPCWSTR default_value, DWORD os_type,
                        DWORD driver_code);
// The readme path for the wanted driver code, as written in Readme.ini; 0 when none fits or it is too long.
int GetReadmePath(LPCWSTR readme_ini, LPWSTR out, DWORD wanted_code, DWORD longest);

// The OS part of section names ("XP", "VS64", ...); empty for a system without one.
std::u16string OsSectionSuffix(DWORD os_type);
// The sections tried for base B, most specific first.
std::array<std::u16string, 4> SectionVariants(const std::u16string &base, DWORD os_type, DWORD driver_code,
                                              int *count);

int IsRtlLangId(LANGID id);
LANGID ParseLangIdHex(LPCWSTR text);
void FormatLangIdHex(LANGID id, LPWSTR out);
// A driver code "%04X" or "%04X-%04X" (language, then destination), either case; false when it is not one.
bool ParseDriverCode(std::u16string_view text, DWORD *code);
std::u16string FormatDriverCode(DWORD code);

// Forgets which profile function the readers chose, so that the next read chooses again by the OsType.
void ResetIniProfileChoice();
