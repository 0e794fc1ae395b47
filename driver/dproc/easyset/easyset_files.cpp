// Easy Set files and presets.
#include "easyset_files.h"
#include "model_generation.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "devmode.h"
#include "easyset_support.h"
#include "form_store.h"
#include "message_texts.h"
#include "oemdev_block.h"
#include "settings_fixups.h"
#include "settings_helpers.h"
#include "settings_transfer.h"
#include "sibling_path.h"
#include "transfer_printer.h"

namespace {

// Deleters for the two C-style handles, so the many early returns below release a document or
// model file without a cleanup path of their own.
struct DocFree {
  void operator()(IniDoc *doc) const { IniDocFree(doc); }
};
using ScopedDoc = std::unique_ptr<IniDoc, DocFree>;

struct FileFree {
  void operator()(VmdFile *file) const { VmdCloseFile(file); }
};
using ScopedVmd = std::unique_ptr<VmdFile, FileFree>;

std::u16string Field(const EasySetHeader &h, std::size_t offset, std::size_t chars) {
  return EasySetHeaderText(h, offset, chars);
}

// The buffer starts zeroed, so a null handle yields an empty name rather than stack contents.
std::u16string DriverOf(HANDLE printer) {
  WCHAR driver[260] = {};
  if (printer) GetDriverName(printer, driver);
  return driver;
}

std::u16string CurrentLanguage() { return GetLanguageCodeName(qv::settingsio::ProcessModel()); }

// A text field of a packed record (read as bytes: it may lie at an odd address) ends inside the field.
bool Terminated(const void *field, std::size_t chars) {
  const auto *bytes = static_cast<const BYTE *>(field);
  // Tests whole characters, not any two zero bytes: 41 00 00 42 holds adjacent zeros but no
  // terminator, because the pairs are 41 00 and 00 42.
  for (std::size_t i = 0; i < chars; ++i)
    if (!bytes[2 * i] && !bytes[2 * i + 1]) return true;
  return false;
}

// A watermark record from a file is taken when its texts end inside their fields and it has a title.
bool IsSoundWatermark(const qv::stores::WatermarkRecord &r) {
  // The key is narrow text, so it needs its own search for a NUL; a key that fills the field to
  // its last byte is refused.
  if (std::find(r.szKey, r.szKey + sizeof r.szKey, '\0') == r.szKey + sizeof r.szKey) return false;
  // Copied out bytewise because the title may lie at an odd address; a zero first character means
  // no title, which rejects the record.
  WCHAR first = 0;
  std::memcpy(&first, r.szWmkTitle, sizeof first);
  return first && Terminated(r.szWmkTitle, 32) && Terminated(r.szWmkStr, 129) && Terminated(r.szFontName, 32);
}

// Keeps the sound records of a list read from a document, in order, each with a usable font.
void KeepSoundWatermarks(qv::stores::WatermarkRecord *records, DWORD &count) {
  // Compacts in place: with records sound, bad, sound, record 2 moves to index 1 and the count
  // becomes 2. The write index never passes the read index, so no unread record is overwritten,
  // and the kept != i test avoids copying a record onto itself.
  DWORD kept = 0;
  for (DWORD i = 0; i < count; ++i) {
    if (!IsSoundWatermark(records[i])) continue;
    if (kept != i) std::memcpy(&records[kept], &records[i], sizeof records[i]);
    FixWatermarkFont(&records[kept]);
    ++kept;
  }
  count = kept;
}

bool UsesFormFiles() {
  const ModelInfo *model = qv::settingsio::ProcessModel();
  // Without a model the kind falls back to 1, so form rows are then checked as form files.
  LONG kind = model ? model->Overlay_DlgType : 1;
  return kind == 1 || kind == 2;
}

// A form row of a file names a form file this user can read, on a local drive.
bool IsReadableFormRow(const EasySetForm &form) {
  WCHAR path[520];
  std::memcpy(path, form.szPath, sizeof path);
  // The path comes from the file and may fill the whole field, so the last character is forced to
  // NUL before it is used as a string.
  path[519] = 0;
  qv::stores::FormFileHeader header{};
  // The order matters: the local path test runs first and short-circuits, so a row naming a path
  // that is not local never causes a file to be opened.
  return qv::settingsio::IsLocalFormFilePath(path) && qv::stores::ReadFormFileHeader(path, &header);
}

// The list sections of an imported document, read, checked and written back in place of the file's.
BOOL CheckImportedLists(IniDoc *doc) {
  // All eight flags are set, so the same full selection applies when a list is read and when it is
  // written back.
  static constexpr BYTE kAll[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  OEMDEV scratch = GetOEMDevTemplate();
  EasySetRecord record{};
  record.block = &scratch;
  // Declared after the record and its scratch block, so it runs before either goes out of scope
  // and frees the lists on each return, including the failures halfway through.
  struct Release {
    EasySetRecord *r;
    ~Release() { FreeEasySetRecord(r); }
  } release{&record};
  WCHAR probe[8];
  // A key that is there but empty counts as absent; a section without its count key is then left
  // as it stands in the document.
  auto has = [&](const WCHAR *section, const WCHAR *key) {
    return IniDocGetRaw(doc, section, key, probe, 8, nullptr) && probe[0];
  };
  if (has(u"Overlay", u"FormListNum")) {
    if (!SerializeOverlayForms(kSerializeRead, doc, &record, kAll)) return FALSE;
    if (UsesFormFiles()) {
      DWORD kept = 0;
      // Keeps the readable rows in order at the front of the array. For other overlay kinds the
      // rows do not stand for files, so they pass without this test.
      for (DWORD i = 0; i < record.formCount; ++i)
        if (IsReadableFormRow(record.forms[i])) record.forms[kept++] = record.forms[i];
      record.formCount = kept;
    }
    // The section goes before the rewrite, since the list may now be shorter and the keys of
    // dropped rows would otherwise stay behind.
    IniDocRemoveSection(doc, u"Overlay");
    // An import may declare the section and yield no rows; one zeroed row gives the writer a valid
    // pointer while the count stays as read.
    if (!record.forms) record.forms = static_cast<EasySetForm *>(LocalAlloc(LPTR, sizeof(EasySetForm)));
    if (!record.forms || !SerializeOverlayForms(kSerializeWrite, doc, &record, kAll)) return FALSE;
  }
  // Selector 1 is the public list and 0 the private one; each is read, filtered and rewritten
  // independently, and a failure in either refuses the whole import.
  for (int selector : {1, 0}) {
    const WCHAR *section = selector ? u"Watermark_Public" : u"Watermark_Private";
    if (!has(section, u"WMInfoCnt")) continue;
    if (!SerializeWatermarks(kSerializeRead, doc, selector, &record, kAll)) return FALSE;
    // References to the record's own pointer and count, so filtering and the allocation below
    // update what the writer sees and what Release frees.
    auto *&list = selector ? record.publicWatermarks : record.privateWatermarks;
    DWORD &count = selector ? record.publicCount : record.privateCount;
    if (list) KeepSoundWatermarks(list, count);
    IniDocRemoveSection(doc, section);
    if (!list) list = static_cast<qv::stores::WatermarkRecord *>(LocalAlloc(LPTR, sizeof(qv::stores::WatermarkRecord)));
    if (!list || !SerializeWatermarks(kSerializeWrite, doc, selector, &record, kAll)) return FALSE;
  }
  return TRUE;
}

// The identity keys of a document into a header; the name and comment keys may be empty but must be there.
BOOL ReadIdentity(IniDoc *doc, EasySetHeader *header, const EasySetPresetEntry *preset, BOOL *usedPreset) {
  *header = EasySetHeader{};
  // With a preset entry its name and comment can stand in for those of the document, and
  // usedPreset reports that; imports pass null for both.
  if (!SerializeDriverInfo(kSerializeRead, doc, header, preset, usedPreset)) return FALSE;
  std::memcpy(header->magic, "VQES", 4);
  return TRUE;
}

using ModelItem = qv::stores::ModelSectionItem;

std::vector<ModelItem> SectionItems(VmdFile *file, const char *section) {
  return qv::stores::ModelSectionItems(file, section);
}

// Adds to the document's [OEMDEV] every key of `defaults` it does not hold, with the default's value.
BOOL AddMissingOEMDevKeys(IniDoc *doc, OEMDEV *defaults) {
  static constexpr BYTE kAll[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // The defaults are serialized into a temporary document first, so the set of keys comes from the
  // serializer itself and no separate key list has to be kept in step with it.
  ScopedDoc full(IniDocCreate());
  if (!full || !SerializeOEMDev(kSerializeWrite, full.get(), FALSE, defaults, kAll, nullptr)) return FALSE;
  // Stays null when the document has no such section; the inner search then finds nothing and
  // every default key is added.
  const IniSection *have = nullptr;
  for (const IniSection *s = doc->first; s && !have; s = s->next)
    if (s->name == u"OEMDEV") have = s;
  for (const IniSection *s = full->first; s; s = s->next) {
    if (s->name != u"OEMDEV") continue;
    for (const IniLine *line = s->first; line; line = line->next) {
      if (line->kind != IniLineKind::Entry) continue;
      bool present = false;
      // Only the key is compared, so a key the document holds keeps its value, whatever that is.
      for (const IniLine *l = have ? have->first : nullptr; l && !present; l = l->next)
        present = l->kind == IniLineKind::Entry && l->key == line->key;
      if (!present && !IniDocSetRaw(doc, u"OEMDEV", line->key.c_str(), line->value.c_str())) return FALSE;
    }
  }
  return TRUE;
}

bool SameAnsi(std::string_view a, std::string_view b) {
  // Sizes are compared first, which keeps std::equal inside b. Only a to z are folded, so the
  // result does not depend on the locale.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
         });
}

}  // namespace

BOOL ReadEasySetFileHeader(const WCHAR *path, EasySetHeader *header) {
  if (!path || !header) return FALSE;
  ScopedDoc doc(IniDocLoadFile(path));
  return doc && ReadIdentity(doc.get(), header, nullptr, nullptr);
}

bool EasySetModelMatches(HANDLE printer, const std::u16string &fileModel) {
  // Cut to 31 characters because the header's model field holds 32 with its terminator; a longer
  // driver name would otherwise never equal the stored one.
  std::u16string driver = DriverOf(printer).substr(0, 31);
  // Drops the last five characters, a space and "Mono", and asks that the file's model begin with
  // the rest: "X200 Mono" becomes "X200", which accepts "X200 PS" and refuses "X300". Other
  // drivers need an exact, case-sensitive match.
  if (IsMonoDriver(printer, nullptr) && driver.size() >= 5)
    return fileModel.rfind(driver.substr(0, driver.size() - 5), 0) == 0;
  return fileModel == driver;
}

// The checks run in a fixed order and the first that fails decides the message; slot 0 comes back
// only when none does. The version question is last, so by the time the user can accept it, every
// refusal has been ruled out.
EasySetImportCheck CheckEasySetImport(HANDLE printer, const std::u16string &path, const std::u16string &name,
                                      const EasySetList *owner) {
  EasySetImportCheck check;
  EasySetHeader header{};
  if (path.empty() || !ReadEasySetFileHeader(path.c_str(), &header)) {
    check.slot = 89;
    return check;
  }
  if (name.empty()) {
    check.slot = 30;
    return check;
  }
  // The typed name is cut to 31 characters, as the import will store it, so two long names that
  // differ only later count as the same. A null owner skips this test.
  if (owner && FindEasySetEntry(owner, name.substr(0, 31), 1)) {
    check.slot = 31;
    return check;
  }
  // A different format version and a different language share one message. Unlike a preset, an
  // import with an empty language is not let through as neutral.
  if (header.version != 1 ||
      !qv::settingsio::SameText(Field(header, offsetof(EasySetHeader, language), 8), CurrentLanguage())) {
    check.slot = 89;
    return check;
  }
  std::u16string model = Field(header, offsetof(EasySetHeader, model), 32);
  if (!EasySetModelMatches(printer, model)) {
    check = {256, false, model, DriverOf(printer)};
    return check;
  }
  std::u16string system = Field(header, offsetof(EasySetHeader, system), 32);
  if (system != kEasySetSystem) {
    check = {87, false, system, kEasySetSystem};
    return check;
  }
  std::u16string version = Field(header, offsetof(EasySetHeader, driverVersion), 16);
  // The only result with question set: both versions go along as the message's arguments.
  if (version != kEasySetDriverVersion) check = {88, true, version, kEasySetDriverVersion};
  return check;
}

// Works on the loaded document: the identity is read, adjusted and written back, the lists are
// checked, and the entry is made from header and document together. Any failed step gives null and
// no partial entry; on success the caller owns the result.
EasySetEntry *ImportEasySetFile(const WCHAR *path, const WCHAR *name, const WCHAR *comment) {
  if (!path) return nullptr;
  ScopedDoc doc(IniDocLoadFile(path));
  EasySetHeader header{};
  if (!doc || !ReadIdentity(doc.get(), &header, nullptr, nullptr)) return nullptr;
  // Restore flags, the fixed mark and the icon fields are set here, so an imported file has no say
  // in them.
  std::memcpy(header.restoreFlags, DefaultRestoreFlags(), 8);
  header.fixed = header.iconShown = header.iconNumber = 0;
  if (name && name[0]) SetEasySetHeaderText(&header, offsetof(EasySetHeader, name), name, 31);
  if (comment && comment[0]) SetEasySetHeaderText(&header, offsetof(EasySetHeader, comment), comment, 255);
  // The new name and comment must go back into the document too, or the entry's body would
  // disagree with its header.
  if (!SerializeDriverInfo(kSerializeWrite, doc.get(), &header, nullptr, nullptr)) return nullptr;
  if (!CheckImportedLists(doc.get())) return nullptr;
  EasySetEntry *entry = EasySetEntryFromHeaderAndDoc(header, doc.get());
  if (entry) entry->isPrivate = 1;
  return entry;
}

BOOL ExportEasySetFile(const EasySetEntry *entry, const WCHAR *path) {
  if (!entry || !path) return FALSE;
  ScopedDoc doc(ParseEasySetBody(entry));
  return doc && qv::settingsio::SaveDocumentReplacing(doc.get(), path);
}

// ---- Presets ----

std::u16string UnescapePresetComment(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // A backslash that is the very last character has nothing to escape and falls through to be
    // kept as itself.
    if (c == u'\\' && i + 1 < text.size()) {
      char16_t n = text[++i];
      if (n == u'r') continue;
      if (n == u'n') {
        // A line break takes two characters and is added whole or not at all: at 254 characters
        // the text ends there instead of keeping a lone carriage return.
        if (out.size() + 2 > 255) break;
        out += u"\r\n";
        continue;
      }
      c = n;
    }
    if (out.size() + 1 > 255) break;
    out += c;
  }
  return out;
}

std::vector<PresetName> LoadPresetNameTable(VmdFile *file) {
  std::vector<PresetName> table;
  // Each listed preset gets a row, even when it has no name section; its name and comment are then
  // empty.
  for (const ModelItem &item : SectionItems(file, "EasySet")) {
    PresetName row{item.key.substr(0, 259), {}, {}};
    std::string section = "EasySetName_" + row.key;
    // The prefix takes 12 characters, so keys of up to 19 are looked up; a longer key keeps an
    // empty name and comment.
    if (section.size() < 32) {
      for (const ModelItem &field : SectionItems(file, section.c_str())) {
        // The first value that is not empty wins; later duplicates of the field are ignored.
        if (SameAnsi(field.key, "name") && row.name.empty()) row.name = field.text.substr(0, 31);
        if (SameAnsi(field.key, "comment") && row.comment.empty()) row.comment = UnescapePresetComment(field.text);
      }
    }
    table.push_back(std::move(row));
  }
  return table;
}

// Matches the block's watermark key against the built-in defaults and takes over only title, text
// and font name; the other watermark settings stay. A block without a key, or with one the
// defaults lack, is unchanged.
void LocalizePresetWatermark(OEMDEV *block) {
  if (!block || !block->WmkInfo.szKey[0]) return;
  const DefaultWatermarks &defaults = BuiltInDefaultWatermarks();
  std::string key(block->WmkInfo.szKey, strnlen(block->WmkInfo.szKey, 31));
  for (DWORD i = 0; i < std::min<DWORD>(defaults.count, kDefaultWatermarkCount); ++i) {
    const WatermarkRecord &r = defaults.records[i];
    // An empty key ends the table before its count does.
    if (!r.szKey[0]) break;
    if (!SameAnsi(std::string(r.szKey, strnlen(r.szKey, 31)), key)) continue;
    // Each field is cleared and then filled one character short of its size, so it ends in a NUL
    // whatever the source holds.
    std::memset(block->WmkInfo.szWmkTitle, 0, sizeof block->WmkInfo.szWmkTitle);
    std::memcpy(block->WmkInfo.szWmkTitle, r.szWmkTitle, 31 * sizeof(WCHAR));
    std::memset(block->WmkInfo.szWmkStr, 0, sizeof block->WmkInfo.szWmkStr);
    std::memcpy(block->WmkInfo.szWmkStr, r.szWmkStr, 128 * sizeof(WCHAR));
    std::memset(block->WmkInfo.szFontName, 0, sizeof block->WmkInfo.szFontName);
    std::memcpy(block->WmkInfo.szFontName, r.szFontName, 31 * sizeof(WCHAR));
    return;
  }
}

// Rebuilds the substitution table from the model's rows: a face the model also lists takes the
// model's row, any other is dropped. With faces A, B, C in the block and C, A in the model, the
// result is A, C with a count of 2, in the block's order.
void LocalizePresetFontSubst(OEMDEV *block) {
  if (!block) return;
  const OEMDEV &table = ModelDefaultBlock();
  // Both counts are capped at 27 before they index the tables, so a larger count in a preset
  // cannot run past them.
  const WORD tableCount = std::min<WORD>(table.SubFontEntryNum, 27);
  const WORD count = std::min<WORD>(block->SubFontEntryNum, 27);
  // The new rows are built in a copy because the loop still reads face names from the block; only
  // the four arrays and the count go back.
  OEMDEV kept = *block;
  std::memset(kept.SubTTFontName, 0, sizeof kept.SubTTFontName);
  std::memset(kept.bySubPrnFontIndex, 0, sizeof kept.bySubPrnFontIndex);
  std::memset(kept.SubPrnFontName, 0, sizeof kept.SubPrnFontName);
  std::memset(kept.SubTTFontNameNumber, 0, sizeof kept.SubTTFontNameNumber);
  WORD n = 0;
  for (WORD i = 0; i < count; ++i) {
    std::string face(block->SubTTFontName[i], strnlen(block->SubTTFontName[i], 31));
    for (WORD t = 0; t < tableCount; ++t) {
      if (!SameAnsi(face, std::string(table.SubTTFontName[t], strnlen(table.SubTTFontName[t], 31)))) continue;
      std::memcpy(kept.SubTTFontName[n], table.SubTTFontName[t], 32);
      kept.bySubPrnFontIndex[n] = table.bySubPrnFontIndex[t];
      std::memcpy(kept.SubPrnFontName[n], table.SubPrnFontName[t], 32);
      kept.SubTTFontNameNumber[n] = table.SubTTFontNameNumber[t];
      ++n;
      break;
    }
  }
  std::memcpy(block->SubTTFontName, kept.SubTTFontName, sizeof kept.SubTTFontName);
  std::memcpy(block->bySubPrnFontIndex, kept.bySubPrnFontIndex, sizeof kept.bySubPrnFontIndex);
  std::memcpy(block->SubPrnFontName, kept.SubPrnFontName, sizeof kept.SubPrnFontName);
  std::memcpy(block->SubTTFontNameNumber, kept.SubTTFontNameNumber, sizeof kept.SubTTFontNameNumber);
  block->SubFontEntryNum = n;
}

EasySetEntry *BuildPresetEntry(const WCHAR *path, const std::vector<PresetName> &names, const std::string &key) {
  ScopedDoc doc(path ? IniDocLoadFile(path) : nullptr);
  if (!doc) return nullptr;
  // Zeroed, so a preset without a row in the name table offers an empty name and comment.
  EasySetPresetEntry fallback{};
  for (const PresetName &row : names) {
    if (!SameAnsi(row.key, key)) continue;
    std::memcpy(fallback.name, row.name.data(), std::min<std::size_t>(row.name.size(), 31) * sizeof(WCHAR));
    std::memcpy(fallback.comment, row.comment.data(), std::min<std::size_t>(row.comment.size(), 255) * sizeof(WCHAR));
    break;
  }
  EasySetHeader header{};
  BOOL named = FALSE;
  if (!ReadIdentity(doc.get(), &header, &fallback, &named)) return nullptr;
  std::memcpy(header.restoreFlags, DefaultRestoreFlags(), 8);
  header.fixed = header.iconShown = header.iconNumber = 0;
  static constexpr BYTE kAll[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // Starts from the model's defaults, which both fill the keys the file lacks and serve as the
  // block the file is read into.
  auto settings = std::make_unique<OEMDEV>(ModelDefaultBlock());
  // A missing key reads as 0: the keys the file leaves out keep the default block's values.
  if (!AddMissingOEMDevKeys(doc.get(), settings.get()) ||
      !SerializeOEMDev(kSerializeRead, doc.get(), FALSE, settings.get(), kAll, nullptr))
    return nullptr;
  // When the name came from the model's table the preset is shown in the current language, so its
  // language key, watermark texts and fonts are brought in line with it.
  if (named) {
    SetEasySetHeaderText(&header, offsetof(EasySetHeader, language), CurrentLanguage(), 7);
    LocalizePresetWatermark(settings.get());
    LocalizePresetFontSubst(settings.get());
  }
  // The body is written anew from header and settings alone, so other sections of the preset file
  // do not reach the entry.
  ScopedDoc body(IniDocCreate());
  if (!body || !SerializeDriverInfo(kSerializeWrite, body.get(), &header, nullptr, nullptr) ||
      !SerializeOEMDev(kSerializeWrite, body.get(), FALSE, settings.get(), kAll, nullptr))
    return nullptr;
  EasySetEntry *entry = EasySetEntryFromDoc(body.get());
  // Set on the finished entry, after the mark was cleared in the header above.
  if (entry) entry->head.header.fixed = 1;
  return entry;
}

BOOL WriteEasySetFirstOEMDev(HANDLE printer, const EasySetEntry *entry) {
  if (!printer || !entry) return FALSE;
  ScopedDoc doc(ParseEasySetBody(entry));
  if (!doc) return FALSE;
  auto block = std::make_unique<OEMDEV>(ModelDefaultBlock());
  BYTE flags[8];
  // The entry's own restore flags select what is read over the defaults, unlike the full set used
  // when the preset was built.
  std::memcpy(flags, entry->head.header.restoreFlags, 8);
  if (!SerializeOEMDev(kSerializeRead, doc.get(), FALSE, block.get(), flags, nullptr)) return FALSE;
  block->nEasySetState = 1;
  std::memset(block->szEasySetName, 0, sizeof block->szEasySetName);
  std::u16string name = EasySetName(entry).substr(0, 31);
  std::memcpy(block->szEasySetName, name.data(), name.size() * sizeof(WCHAR));
  // Must follow the last change to the block, since the state and name set above are part of what
  // is stored.
  UpdateOEMDevChecksum(block.get());
  return SetPrinterDataW(printer, const_cast<LPWSTR>(u"EasySetFirstOEMDev"), REG_BINARY,
                         reinterpret_cast<BYTE *>(block.get()), sizeof(OEMDEV)) == ERROR_SUCCESS;
}

// Runs once per printer: a stored marker ends it early with success. Otherwise each preset listed
// by the model is filtered, built and added to the shared list, which is saved as a whole. A
// preset that does not fit is skipped without failing the rest.
BOOL InstallEasySetPresets(HANDLE printer, const WCHAR *modelPath, const WCHAR *folder) {
  if (!printer) return FALSE;
  DWORD type = 0, done = 0, needed = 0;
  // Only a value of exactly four bytes that is not zero counts as done; a missing or odd-sized one
  // leads to a fresh installation.
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"SetEasySetPreset"), &type, reinterpret_cast<BYTE *>(&done),
                      sizeof done, &needed) == ERROR_SUCCESS &&
      needed == sizeof done && done)
    return TRUE;
  ScopedVmd file(modelPath ? VmdOpenFile(modelPath) : nullptr);
  if (!file) return FALSE;
  std::vector<PresetName> names = LoadPresetNameTable(file.get());
  // The presets join what the printer already shares; nothing it holds is dropped.
  EasySetList list;
  LoadSharedEasySets(printer, &list);
  const std::u16string language = CurrentLanguage();
  bool first = true;
  for (const ModelItem &item : SectionItems(file.get(), "EasySet")) {
    // Taken before any skip, so it marks the first row of the model's list, not the first preset
    // installed. If that row is skipped, no later one takes its place.
    const bool isFirst = std::exchange(first, false);
    if (item.text.empty()) continue;
    std::u16string path = std::u16string(folder ? folder : u"") + u"\\" + item.text;
    EasySetHeader header{};
    if (!ReadEasySetFileHeader(path.c_str(), &header) || header.version != 1) continue;
    std::u16string fileLanguage = Field(header, offsetof(EasySetHeader, language), 8);
    // An empty language fits any driver language; a stated one must match.
    if (!fileLanguage.empty() && !qv::settingsio::SameText(fileLanguage, language)) continue;
    if (!EasySetModelMatches(printer, Field(header, offsetof(EasySetHeader, model), 32))) continue;
    EasySetEntry *entry = BuildPresetEntry(path.c_str(), names, item.key);
    if (!entry) continue;
    // Names are compared with the growing list, so a preset loses to an existing shared entry and
    // to an earlier preset of the same name. An entry that was not appended still belongs to this
    // loop and is freed here; an appended one goes with the list.
    if (FindEasySetEntry(&list, EasySetName(entry), 0) || CountEasySets(&list, 0) >= kMaxSharedEasySets ||
        !AppendEasySetEntry(&list, entry, 0)) {
      FreeEasySetEntry(entry);
      continue;
    }
    if (isFirst) WriteEasySetFirstOEMDev(printer, entry);
  }
  // The list is saved before the marker is written, so a failed save leaves the printer unmarked
  // and the next call tries again.
  BOOL saved = SaveSharedEasySets(&list, printer);
  FreeEasySetList(&list);
  if (!saved) return FALSE;
  DWORD one = 1;
  return SetPrinterDataW(printer, const_cast<LPWSTR>(u"SetEasySetPreset"), REG_DWORD, reinterpret_cast<BYTE *>(&one),
                         sizeof one) == ERROR_SUCCESS;
}

extern "C" {

QV_EXPORT BOOL WINAPI SetEasySetPresetByHandle(HANDLE printer) {
  // The model file and the preset files are looked for beside this module; an empty path is passed
  // on as null, which fails unless the presets are already marked as installed.
  std::u16string model = ModuleSiblingPath(LinkedModule(), LibraryModelFileName());
  std::u16string folder = model.substr(0, model.find_last_of(u"\\/"));
  return InstallEasySetPresets(printer, model.empty() ? nullptr : model.c_str(), folder.c_str());
}

QV_EXPORT BOOL WINAPI SetEasySetPreset(LPCWSTR printerName) {
  HANDLE h = nullptr;
  // Writing printer data needs administer access, so a caller without it fails at the open and
  // nothing is changed.
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &h, &access)) return FALSE;
  BOOL done = SetEasySetPresetByHandle(h);
  ClosePrinter(h);
  return done;
}

}  // extern "C"
