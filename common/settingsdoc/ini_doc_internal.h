// The settings document's building blocks shared by its text and value files. They throw std::bad_alloc;
// the public functions turn that into ERROR_NOT_ENOUGH_MEMORY.
#pragma once

#include "ini_doc.h"

#include <string>
#include <string_view>

namespace qv::settingsdoc {

// A line classified by the line rules (key and value trimmed and cut, the raw text whole).
IniLine *MakeLine(std::u16string_view raw);
IniSection *AppendSection(IniDoc *doc, std::u16string_view name);
// Adds the line at the end of the section; on failure the line is deleted.
void AppendLine(IniSection *section, IniLine *line);
// Builds the section's key index again from its lines.
void IndexEntries(IniSection *section);
void ParseInto(IniDoc *doc, std::u16string_view text);
std::u16string DocumentText(const IniDoc *doc);

}  // namespace qv::settingsdoc
