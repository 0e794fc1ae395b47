// The printer side of a transfer: the printer opened, its user DEVMODE with the private block, and the writes
// back; the steps every transfer shares.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "settings_transfer.h"
#include "user_key.h"

namespace qv::settingsio {

const ModelInfo *ProcessModel();
// Texts equal without regard to ASCII case.
bool SameText(std::u16string_view a, std::u16string_view b);
// Every key of a profile file's section, the buffer grown by 260 characters until the list fits.
std::vector<std::u16string> ProfileKeys(const char16_t *section, const std::u16string &path);
// An ANSI argument as UTF-16; none for a null pointer or more than kMaxArgumentChars characters.
std::optional<std::u16string> WidenArgument(LPCSTR text);

class PrinterSession {
 public:
  enum class Access { Default, AllOrDefault, AllOnly };
  DWORD Open(const std::u16string &name, Access access);
  // The user's DEVMODE through the UI driver and its private block: 0, 2 or 6.
  DWORD ReadDevMode();
  // Seals the DEVMODE and writes it as the user's (level 9) and, when asked, the printer's default (level 8).
  DWORD WriteDevMode(bool alsoPrinterDefault);

  HANDLE handle() const { return printer_.get(); }
  bool admin() const { return admin_; }
  const std::u16string &name() const { return name_; }
  const std::u16string &driver() const { return driver_; }
  DEVMODEW *devmode() { return reinterpret_cast<DEVMODEW *>(devmode_.data()); }
  OEMDEV *block() { return block_; }

 private:
  void Seal();

  qv::stores::ScopedPrinter printer_;
  bool admin_ = false;
  std::u16string name_, driver_;
  std::vector<BYTE> devmode_;
  OEMDEV *block_ = nullptr;
};

// A header's text field as text, and a text into one (at most `max` characters, the field cleared first); the
// header is packed, so its texts are moved as bytes.
std::u16string HeaderText(const EasySetHeader &header, std::size_t offset, std::size_t chars);
void PutHeaderText(EasySetHeader *header, std::size_t offset, std::u16string_view text, std::size_t max);
// A per-page list without a name takes its built-in name "PerPageList<n>", as a new list of the editor has.
void InitPerPageListRecord(qv::stores::InterSheetList *list, int number);

// The export file's identity: "VQES", format 1, "DD-SETTING", the driver name, "1.2.6", "Windows NT x64", the
// model's language code.
void FillExportIdentity(HANDLE printer, EasySetHeader *header);
// Loads the file, reads it into the record and checks it: 0, 7, 13, 10 or 11. *doc is the caller's to free.
DWORD LoadCheckedDocument(HANDLE printer, const std::u16string &path, EasySetRecord *record, IniDoc **doc);
// The form and watermark positions of the block after the lists were replaced.
void FixFormListPosition(DWORD formCount, DWORD publicCount, DWORD privateCount, OEMDEV *block);

}  // namespace qv::settingsio
