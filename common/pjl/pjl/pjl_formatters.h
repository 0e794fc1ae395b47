// The value formatters: settings turned into the exact words the printer expects ("LEFT", "NOSET", "DATE3").
// Each gives the value text, or nothing when the placeholder must refuse its command.
#pragma once

#include <optional>
#include <string>

#include "pjl_placeholders.h"

namespace qv::render {

using PjlFormatted = std::optional<std::string>;

// Command text of the option whose value equals `value` in a model list (ended by an empty key); null when none.
template <class Item>
const char *OptionCommandByValue(const Item *list, LONG value) {
  for (const Item *row = list; row && row->head.szKey[0]; ++row)
    if (row->head.nValue == value) return row->szCommand;
  return nullptr;
}

// The tray type record of a tray value: the automatic tray's, or the first of the ten whose value matches.
const OEMDevPaperType *TrayPaperType(const PjlJob &job, LONG tray);
// The command text of the tray-table row of `tray`; nothing when no row has it.
std::optional<std::string> TrayTableCommand(LONG tray);

std::string FormatOnOff(bool on);
std::string FormatDateKind(int format);  // "DATE1" ... "DATE5"
std::string FormatTimeKind(int format);  // "TIME1", "TIME2", "OFF"
std::string FormatStapleMode(int mode);  // "LEFT1POINT", "RIGHT1POINT", "ANY2POINT", "OFF"
std::string FormatBindingEdge(const PjlJob &job);
std::string FormatBrightnessStep(int value);  // value / 5 with its sign
PjlFormatted FormatJobMediaType(const PjlJob &job);
PjlFormatted FormatJobMediaWeight(const PjlJob &job);
PjlFormatted FormatJobMediaColor(const PjlJob &job);
std::string FormatMediaTypeValue(const PjlJob &job, int id);
std::string FormatMediaWeightValue(const PjlJob &job, int id);
std::string FormatMediaColorValue(const PjlJob &job, int id);
std::string FormatCustomWidthInch(const PjlJob &job);
std::string FormatCustomHeightInch(const PjlJob &job);
std::string FormatCustomWidthMm(const PjlJob &job);
std::string FormatCustomHeightMm(const PjlJob &job);
std::string FormatStampItems(const OEMDEV &s);
std::string FormatStampItems2(const OEMDEV &s);
std::string FormatStampValue(const OEMDEV &s);
std::string FormatBindingTray(const PjlJob &job);
PjlFormatted FormatControlType(const PjlJob &job);
std::string FormatChapterPages(const PjlJob &job);
std::string FormatHeaderFooterStart(const OEMDEV &s);

}  // namespace qv::render
