// The line reader the personal-information import takes the user password (VQUserKey) through: the file read
// as code page 1252 text, lines split at CR LF, blanks inside quotes kept and one pair of enclosing quotes
// removed.
#pragma once

#include <windows.h>

namespace qv::devlink {

class PersonalInfoLine {
 public:
  PersonalInfoLine(const WCHAR *text, size_t length);
  virtual ~PersonalInfoLine();
  PersonalInfoLine(const PersonalInfoLine &) = delete;
  PersonalInfoLine &operator=(const PersonalInfoLine &) = delete;
  WCHAR *text = nullptr;  // exactly the line and its terminator; null when it could not be allocated
  PersonalInfoLine *next = nullptr;
};

class PersonalInfoDocument {
 public:
  PersonalInfoDocument() = default;
  virtual ~PersonalInfoDocument();
  PersonalInfoDocument(const PersonalInfoDocument &) = delete;
  PersonalInfoDocument &operator=(const PersonalInfoDocument &) = delete;
  PersonalInfoLine *head = nullptr;
  PersonalInfoLine *tail = nullptr;
};

inline constexpr size_t kPersonalInfoTextChars = 260;

BOOL ReadPersonalInfoFile(PersonalInfoDocument *document, const WCHAR *fileName);
BOOL AppendPersonalInfoLine(PersonalInfoDocument *document, const WCHAR *text, size_t length);
// A section line named `name` (letter case ignored), or with a null name any section line with a name.
BOOL IsPersonalInfoSectionLine(const WCHAR *line, const WCHAR *name);
// FALSE without "="; key and value (each at most 259 characters) into buffers of 260 when given.
BOOL ParsePersonalInfoKeyValue(const WCHAR *line, WCHAR *key, WCHAR *value);
// The line after `section` holding `key` and its value (at most size - 1 characters), or null: a section line,
// a comment (";"), a line without "=" or the end of the document stops the search.
const PersonalInfoLine *FindPersonalInfoValue(const PersonalInfoDocument *document, const PersonalInfoLine *section,
                                              const WCHAR *key, WCHAR *value, size_t size);
// VQUserKey of the first [PersonalInfo] section; its length. No such section: 0 and `value` untouched.
size_t GetPersonalInfoUserKey(const PersonalInfoDocument *document, WCHAR *value, size_t size);

}  // namespace qv::devlink
