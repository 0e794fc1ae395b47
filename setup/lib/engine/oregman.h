// ORegManC: an INI file (ANSI or UTF-16) loaded once into memory as sections and keys, for the systems whose
// profile functions cannot read UTF-16 files.
#pragma once
#include <string>
#include <vector>

#include "windows.h"

struct IniKeyNode {
  std::u16string key;
  std::u16string value;
};

struct IniSectionNode {
  std::u16string name;
  std::vector<IniKeyNode> keys;  // file order; a repeated key stands twice and the first is found
};

class ORegManC {
 public:
  ORegManC();
  virtual ~ORegManC();
  // The registry-store operations of the class; nothing in the installer uses that store.
  virtual int Open(LPCWSTR key);
  virtual int ReadTable(void *table);
  virtual int WriteTable(const void *table);

  ORegManC(const ORegManC &) = delete;
  ORegManC &operator=(const ORegManC &) = delete;

  // 1 when the file was opened and read, 0 when it could not be opened (the object then answers defaults).
  int LoadTextFile(LPCWSTR path);
  void ReleaseTextFile();
  const IniSectionNode *FindSection(LPCWSTR name) const;
  static const IniKeyNode *FindKey(const IniSectionNode *section, LPCWSTR key);
  void GetNodeValue(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, std::u16string &out) const;

  bool text_mode() const { return text_mode_; }
  const std::u16string &file_path() const { return path_; }

 private:
  void AddLine(std::u16string line, IniSectionNode *&current, bool &seen_header);

  bool text_mode_ = false;
  std::u16string path_;
  std::vector<IniSectionNode> sections_;  // the first one always exists and starts empty
};

// 0 when the two texts are equal ignoring case; the sign of the first difference otherwise.
int NodeValueEquals(LPCWSTR a, LPCWSTR b);
// The path the object was loaded from.
std::u16string GetTextFilePath(const ORegManC &object);
