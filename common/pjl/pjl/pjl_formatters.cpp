// Value formatters of the placeholders. Numbers use the printer's own words; a missing option gives the
// word the printer takes for "not set" where it has one, else an empty value.
#include "pjl_formatters.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "tray_table.h"

namespace qv::render {
namespace {

std::string Number(long v) { return std::to_string(v); }

std::string CommandOrEmpty(const char *command) { return command ? std::string(command) : std::string(); }
std::string CommandOrNoset(const char *command) { return command ? std::string(command) : std::string("NOSET"); }

// Inches in 1/1000 from 0.1 mm, rounded as the device expects.
LONG ToThousandthInch(LONG tenth_mm) { return (tenth_mm * 1000 + 127) / 254; }

// Limits that are the wrong way round are ignored, since std::clamp requires low not to exceed
// high; the value then goes out unchanged.
std::string Clamped(LONG value, LONG low, LONG high) {
  if (high >= low) value = std::clamp(value, low, high);
  return Number(value);
}

// The eight stamp items, "OFF" where unused; `second` is the extended form.
std::string StampItems(const OEMDEV &s, bool second) {
  std::array<const char *, 8> items;
  items.fill("OFF");
  size_t next = 0;
  // With the stamp on, the first place is reserved for it even if neither word applies, so a date
  // then gives "OFF,DATE,..."; with the stamp off the date moves up to the first place.
  if (s.bStamp) {
    if (s.nStampType == 1)
      items[0] = "ARBITRARY";
    else if (s.bCopyProtect)
      items[0] = "FIXED";
    next = 1;
  }
  auto put = [&](const char *word) {
    // Words beyond the eighth place are dropped rather than written past the array.
    if (next < items.size()) items[next++] = word;
  };
  if (s.bTimeDate) {
    put("DATE");
    // The time appears only together with the date, and the extended form takes its format from
    // CP_DateTime instead of nTimeFormat.
    if (second ? s.CP_DateTime.bTimeFormat != 0 : s.nTimeFormat != 0) put("TIME");
  }
  if (s.bSerialNo) put("SERIALNUMBER");
  if (second && s.bDistributionNumber) put("NUMBERING");
  if (second && s.bJobNumber) put("JOBID");
  std::string out = items[0];
  for (size_t i = 1; i < items.size(); ++i) out += std::string(",") + items[i];
  return out;
}

}  // namespace

// The automatic tray has a record of its own; other trays are searched by value. The result points
// into the job's settings and lives no longer than they do. Null means no settings or a tray
// without a record.
const OEMDevPaperType *TrayPaperType(const PjlJob &job, LONG tray) {
  if (!job.settings) return nullptr;
  if (tray == job.facts.automatic_tray) return &job.settings->PTInfoAuto;
  for (const OEMDevPaperType &entry : job.settings->PTInfoEach)
    if (entry.nValue == tray) return &entry;
  return nullptr;
}

// Rows without a name are skipped. No match gives nullopt, which callers can tell from a matching
// row whose command is empty.
std::optional<std::string> TrayTableCommand(LONG tray) {
  for (const TrayTableRow &row : TrayTable())
    if (row.szName[0] && row.nValue == tray) return std::string(row.szCommand, strnlen(row.szCommand, sizeof row.szCommand));
  return std::nullopt;
}

std::string FormatOnOff(bool on) { return on ? "ON" : "OFF"; }

// The word's number is one above the format: 1 gives DATE2 and 4 gives DATE5. Values outside 1 to
// 4 give DATE1.
std::string FormatDateKind(int format) {
  switch (format) {
    case 1: return "DATE2";
    case 2: return "DATE3";
    case 3: return "DATE4";
    case 4: return "DATE5";
    default: return "DATE1";
  }
}

std::string FormatTimeKind(int format) { return format == 1 ? "TIME1" : format == 2 ? "TIME2" : "OFF"; }

std::string FormatStapleMode(int mode) {
  if (mode == 3) return "LEFT1POINT";
  if (mode == 4) return "RIGHT1POINT";
  if (mode >= 5 && mode <= 7) return "ANY2POINT";
  return "OFF";
}

// Reads the binding from the job's facts, where the automatic setting has already been resolved to
// a position, and not from the raw settings.
std::string FormatBindingEdge(const PjlJob &job) {
  switch (job.facts.binding) {
    case 1: case 5: case 16: return "RIGHT";
    case 2: case 6: case 17: return "TOP";
    default: return "LEFT";
  }
}

std::string FormatBrightnessStep(int value) {
  // So 12 gives "+2", -7 gives "-1", and both 3 and -3 give "0" without a sign.
  int step = value / 5;  // truncates toward zero
  return step > 0 ? "+" + Number(step) : Number(step);
}

// On a model with MediaTypeDetail the type comes from the source tray's record instead of the
// job's own media type. An unknown tray gives nullopt, while a type the model does not list gives
// an empty text. The settings must not be null.
PjlFormatted FormatJobMediaType(const PjlJob &job) {
  const OEMDEV &s = *job.settings;
  LONG type = s.nMediaType;
  if (job.model && job.model->MediaTypeDetail) {
    const OEMDevPaperType *tray = TrayPaperType(job, s.nDefaultSource);
    if (!tray) return std::nullopt;
    type = tray->nPaperType2;
  }
  return CommandOrEmpty(job.model ? OptionCommandByValue(job.model->pMediaType, type) : nullptr);
}

// Weight exists only per tray, so a model without MediaTypeDetail gives nullopt, and so does a
// tray without a record.
PjlFormatted FormatJobMediaWeight(const PjlJob &job) {
  if (!job.model || !job.model->MediaTypeDetail) return std::nullopt;
  const OEMDevPaperType *tray = TrayPaperType(job, job.settings->nDefaultSource);
  if (!tray) return std::nullopt;
  return CommandOrEmpty(OptionCommandByValue(job.model->pMediaWeight, tray->nPaperWeight));
}

PjlFormatted FormatJobMediaColor(const PjlJob &job) {
  if (!job.model || !job.model->MediaTypeDetail) return std::nullopt;
  const OEMDevPaperType *tray = TrayPaperType(job, job.settings->nDefaultSource);
  if (!tray) return std::nullopt;
  return CommandOrEmpty(OptionCommandByValue(job.model->pMediaColor, tray->nPaperColor));
}

// The id is narrowed to 16 bits before the lookup, so 65535 searches for -1. An unlisted id gives
// "NOSET", unlike the job-level formatters above, which give an empty text.
std::string FormatMediaTypeValue(const PjlJob &job, int id) {
  return CommandOrNoset(job.model ? OptionCommandByValue(job.model->pMediaType, static_cast<int16_t>(id)) : nullptr);
}
std::string FormatMediaWeightValue(const PjlJob &job, int id) {
  return CommandOrNoset(job.model ? OptionCommandByValue(job.model->pMediaWeight, static_cast<int16_t>(id)) : nullptr);
}
std::string FormatMediaColorValue(const PjlJob &job, int id) {
  return CommandOrNoset(job.model ? OptionCommandByValue(job.model->pMediaColor, static_cast<int16_t>(id)) : nullptr);
}

// Without a model there are no limits, and the paper width goes out as it is.
std::string FormatCustomWidthMm(const PjlJob &job) {
  const ModelInfo *m = job.model;
  return m ? Clamped(job.facts.paper_width, m->nUserPaperMinWidth, m->nUserPaperMaxWidth)
           : Number(job.facts.paper_width);
}
std::string FormatCustomHeightMm(const PjlJob &job) {
  const ModelInfo *m = job.model;
  return m ? Clamped(job.facts.paper_length, m->nUserPaperMinLength, m->nUserPaperMaxLength)
           : Number(job.facts.paper_length);
}
std::string FormatCustomWidthInch(const PjlJob &job) {
  const ModelInfo *m = job.model;
  // The limits below go through the same conversion, so a width exactly at a limit stays within it
  // after rounding. 2100 tenths of a millimetre give (2100000 + 127) / 254 = 8268.
  LONG v = ToThousandthInch(job.facts.paper_width);
  return m ? Clamped(v, ToThousandthInch(m->nUserPaperMinWidth), ToThousandthInch(m->nUserPaperMaxWidth)) : Number(v);
}
std::string FormatCustomHeightInch(const PjlJob &job) {
  const ModelInfo *m = job.model;
  LONG v = ToThousandthInch(job.facts.paper_length);
  return m ? Clamped(v, ToThousandthInch(m->nUserPaperMinLength), ToThousandthInch(m->nUserPaperMaxLength))
           : Number(v);
}

std::string FormatStampItems(const OEMDEV &s) { return StampItems(s, false); }
std::string FormatStampItems2(const OEMDEV &s) { return StampItems(s, true); }

// The first number stays 0 unless both copy protection and the stamp are on; the type then selects
// the recorded or the fixed stamp. The seven zeros fill the remaining places, eight in all like
// the item list.
std::string FormatStampValue(const OEMDEV &s) {
  int n = 0;
  if (s.bCopyProtect && s.bStamp) n = s.nStampType == 1 ? s.nRecordStamp : s.nFixedStamp;
  return Number(n) + ",0,0,0,0,0,0,0";
}

std::string FormatBindingTray(const PjlJob &job) {
  int t = job.settings->nCoverTray;
  // The order of the tests carves up the range: above 13 is PBTRAY, 9 to 13 become PITRAY1 to
  // PITRAY5, and what remains from 1 to 8 is an ordinary tray.
  if (t > 13) return "PBTRAY,NOSET,NOSET,NOSET";
  if (t >= 9) return "PITRAY" + Number(t - 8) + ",NOSET,NOSET,NOSET";
  if (t < 1) return "NOSET,NOSET,NOSET,NOSET";  // no cover tray chosen
  // Tray numbers start at 1 and the records at 0, so tray 1 reads entry 0 and tray 8 entry 7.
  const OEMDevPaperType &e = job.settings->PTInfoEach[t - 1];
  return "TRAY" + Number(t) + "," + FormatMediaTypeValue(job, e.nPaperType2) + "," +
         FormatMediaWeightValue(job, e.nPaperWeight) + "," + FormatMediaColorValue(job, e.nPaperColor);
}

// Describes the control that current_control points at; an index outside the list, including a
// negative one, gives nullopt.
PjlFormatted FormatControlType(const PjlJob &job) {
  if (job.current_control < 0 || static_cast<size_t>(job.current_control) >= job.interim_controls.size())
    return std::nullopt;
  const PjlInterimControl &c = job.interim_controls[static_cast<size_t>(job.current_control)];
  switch (c.type) {
    case 1: case 5: case 9: case 10: return "STRING";
    case 2: return "NUMERIC";
    case 3: return "TOGGLE";
    case 6: return "STATICSELECT";
    case 4:
      // The date kind becomes part of the word, so kind 2 gives DATEANDTIME2; a kind outside 1 to
      // 4 has no word.
      if (c.datetime_kind >= 1 && c.datetime_kind <= 4) return "DATEANDTIME" + Number(c.datetime_kind);
      return std::nullopt;
    default: return std::nullopt;
  }
}

// The list is built by a service of the job; without that service the value is empty.
std::string FormatChapterPages(const PjlJob &job) {
  if (!job.services.format_number_list_text) return {};
  std::array<char, kPjlValueBytes> out{};
  // The room passed is one byte less than the zeroed buffer, so its last byte stays NUL and the
  // text can be read back as a C string.
  job.services.format_number_list_text(job.chapter_entries, job.chapter_count,
                                       reinterpret_cast<LPCWSTR>(job.settings->szChapterPage), out.data(),
                                       static_cast<DWORD>(out.size() - 1));
  return std::string(out.data());
}

std::string FormatHeaderFooterStart(const OEMDEV &s) { return Number(s.dwHFE_StartNumber); }

}  // namespace qv::render
