// The placeholders of the model's command texts: "%s{" [API] "(" KEY ")," WIDTH "," CHARSET "," CIPHER "}".
// ResolvePjlPlaceholder turns one into the job's value: converted to the character set it names, enciphered
// for the device when asked, cut to its width. Values that users, documents or devices supply are made safe
// for a PJL line here: they can never end the line, close a quoted value or leave PJL.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command_texts.h"
#include "model_info.h"
#include "oemdev.h"
#include "byte_sink.h"
#include "user_auth_values.h"

namespace qv::render {

inline constexpr size_t kPjlValueBytes = 1024;  // the value buffer, terminator included
inline constexpr size_t kPlaceholderKeyChars = 31;
inline constexpr size_t kPlaceholderWidthChars = 3;

// The calls into the job's text, user, cipher and chapter services. The device record's owner fills them with
// the render core's own functions; a missing service leaves the value it would give empty.
struct PjlServices {
  // Wide text to UTF-8 (utf8 TRUE) or to the ANSI code page, at most `room` bytes; 1 on success.
  int (*wide_to_pjl_text)(const WCHAR *text, BOOL utf8, char *out, size_t room) = nullptr;
  // The job's user name; kind 1 UTF-8, 2 ANSI.
  int (*get_user_name_text)(HANDLE printer, char *out, size_t room, int kind, DWORD job_id) = nullptr;
  // Deciphers a stored password in place; the plain length.
  DWORD (*decrypt_password)(HANDLE printer, BYTE *buffer, DWORD cipher_length, DWORD size) = nullptr;
  DWORD (*decrypt_password_aes)(HANDLE printer, BYTE *buffer, DWORD cipher_length, DWORD size) = nullptr;
  // Enciphers a value in place for the device; the enciphered length (0 when it does not fit).
  int (*encrypt_pjl_value)(HANDLE printer, int cipher_flag, const BYTE *device_options, const void *device_option_list,
                           LPSTR value, DWORD room) = nullptr;
  // The chapter page list of the chapter text, counting the sheets of the inter-sheet entries.
  void (*format_number_list_text)(const void *entries, DWORD count, LPCWSTR chapter, LPSTR out, DWORD room) = nullptr;
};

// An enciphered field: its bytes and the length stored with it.
struct PjlCipherField {
  std::vector<uint8_t> bytes;
  uint16_t length = 0;
};

// One control of the interim (middle-server) authentication, as its record gives it.
struct PjlInterimControl {
  int type = 0;           // 1, 5, 9, 10 string; 2 numeric; 3 toggle; 4 date and time; 6 selection
  int datetime_kind = 0;  // 1 date and time, 2 date, 3 time, 4 date, time and zone
  std::string id;
  PjlCipherField string_value, numeric, toggle, year, month, day, hour, minute, tz_hour, tz_minute, selection;
};

// Answers about the device and the model that other stages compute (capabilities, device options, the
// printed paper); the device record's owner fills them before the header is written.
struct PjlDeviceFacts {
  std::array<int, 6> capability{};    // 0 driver booklet, 2 front cover, 3 back cover, 4 OHP, 5 separator pages
  std::string user_authentication;    // chosen value key of "DevUserAuthentication"; empty: no such option
  std::string account_track;          // of "DevAccountTrack"
  bool has_storage = false;           // "OpHDD" or "OpMemoryCard1" installed
  bool separator_pages_on = false;
  std::string resolution_key;         // key of the job's resolution option; empty when none
  std::string media_type_key;         // key of the job's media type option
  std::string printed_paper_command;  // command text of the job's printed paper
  bool printed_paper_known = false;
  bool printed_paper_custom = false;
  LONG paper_width = 0, paper_length = 0;  // 0.1 mm, of the printed paper
  int binding = 0;                    // nBinding with automatic binding resolved
  bool print_position_allowed = false;
  bool source_tray_prepunched = false;
  LONG country_code = 0;
  int user_authentication_index = -1;  // of "DevUserAuthentication" in the model's device-option list
  SHORT automatic_tray = 7;           // tray value of the first tray-table row
};

// Whose rules the header follows: the 2016 driver's or the 2012 PostScript plug-in's. Groups ruled alike give
// the same bytes in both.
enum class PjlGeneration { kDriver2016, kPlugin2012 };

// The header writer's and the placeholders' view of the job's device record.
struct PjlJob {
  PjlGeneration generation = PjlGeneration::kDriver2016;
  ByteSink *sink = nullptr;
  OEMDEV *settings = nullptr;
  const ModelInfo *model = nullptr;
  const ModelCommandTables *commands = nullptr;
  HANDLE printer = nullptr;
  DWORD job_id = 0, last_job_id = 0;
  std::u16string document_name;
  std::string driver_job_id;  // the job id text, at most 26 characters
  std::u16string host_name;   // of the device-settings part
  std::string access_number;
  bool access_number_known = true;  // false: the printer holds no usable charge number, its command is dropped
  BYTE *device_options = nullptr;        // the job's 972-byte block
  BYTE *interim_record = nullptr;        // the job's 4472-byte interim-authentication record
  uint8_t job_retention_default = 0;     // the model's output method when the user has none stored
  const void *device_option_list = nullptr;
  int machine_encryption = 0;  // the device cipher: 1 AES, 2 DES, 0 none
  PjlDeviceFacts facts;
  std::vector<PjlInterimControl> interim_controls;
  LONG interim_control_count = 0;
  std::string interim_screen_id;
  int current_control = 0;
  const void *chapter_entries = nullptr;  // the inter-sheet list's entries once "ChapterON" is written
  DWORD chapter_count = 0;
  bool chapter_set = false;
  const void *inter_sheet_entries = nullptr;  // received for the job
  DWORD inter_sheet_count = 0;
  uint16_t device_copies = 0;
  bool public_collate = false;  // the public DEVMODE's dmCollate asks for collation
  const ColorCommandPair *color_preset = nullptr;  // the pairs of the job's colour-mode set
  // The authentication values stored for this job ("UserAuth" under "UserAuthSet"), kept beside the block:
  // the user type and credentials come from here when set, else from the block.
  const UserAuthValues *stored_auth = nullptr;
  SYSTEMTIME today{};  // the date stamp's date; zero: the local date when the header is written
  PjlServices services;
};

struct PjlValue {
  std::string text;  // never holds a NUL
  int cipher_flag = 0;
  // An AES value of the 2012 plug-in that did not fit its width: inserted empty, yet its "/OMIT" command is
  // still written (the device's DES values drop theirs).
  bool kept_for_omit = false;
};

// A parsed placeholder. `ok` is false when it is malformed.
struct PjlPlaceholder {
  bool ok = false;
  bool api = false;
  std::string key;
  int width = -1;
  bool utf8 = false;
  int cipher_flag = 0;
};

// `text` starts at the "%".
PjlPlaceholder ParsePjlPlaceholder(std::string_view text);

// 0: refused (the command is not written); nonzero: `value` is inserted, possibly empty.
int ResolvePjlPlaceholder(PjlJob &job, std::string_view text, PjlValue &value);

// Narrow text into a value: with utf8 read in the ANSI code page (511 characters at most) and written as UTF-8,
// else copied; `room` bytes at most. `from_model` texts turn each pair of backslashes into CR LF; texts from
// users, documents or devices keep them, so a value never opens a new PJL line.
std::string CopyCommandText(std::string_view text, bool utf8, size_t room, bool from_model);

// Replaces what could end a PJL line or its quoted value: CR, LF and every other control byte (ESC, so no
// Universal Exit Language) become a space, a double quote an apostrophe.
void MakePjlValueSafe(std::string &value);

}  // namespace qv::render
