/*
 * Walks one section of a VmdFile in item order and hands each item's key and display text to the
 * caller's function; the walk ends at the section's count or when no next item is found.
 */
#include "color_lists.h"

#include "model_records.h"
#include "model_sections.h"
#include "model_text.h"

namespace ddproc {

void ForEachItem(VmdFile *file, const char *section, const std::function<void(const SectionItem &)> &each) {
  DWORD entryAt = 0, count = 0;
  if (!VmdSectionCount(file, section, &entryAt, &count)) return;
  VmdWalk walk = {};
  VmdBeginIndexed(file, entryAt, &walk);
  DWORD at = 0;
  for (DWORD i = 0; i < count && VmdNextItem(&walk, &at); ++i) {
    const auto record = ReadRecord<VmdItem>(file, at);
    SectionItem item{};
    ReadKeyField(file, record.dwKey, item.key, sizeof item.key);
    ReadTextField(file, record.dwText, item.text, std::size(item.text));
    each(item);
  }
}

}  // namespace ddproc
