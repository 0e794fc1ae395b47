// Placeholder parsing and the key table. Each row names its key, the form it must be written in, whether its
// value comes from outside the model data (users, documents, devices), and how the value is made.
#include "pjl_placeholders.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "decimal_text.h"
#include "layout_geometry.h"
#include "pjl_formatters.h"

namespace qv::render {
namespace {

// How a key must be written: Api needs the "API" prefix before the parenthesis and Plain must not
// have it. PlainEmptyWhenWrong is Plain, but the wrong form gives an empty value instead of
// dropping the command. Refuse drops the command, and Empty gives an empty value, both without
// calling a producer.
enum class Form { Api, Plain, PlainEmptyWhenWrong, Refuse, Empty };

// What a producer gets for one placeholder. It holds references only, so it must not outlive the
// ResolvePjlPlaceholder call that builds it. `room` is the largest number of value bytes the
// caller keeps, without a terminator.
struct KeyContext {
  PjlJob &job;
  const PjlPlaceholder &ph;
  size_t room;
  const OEMDEV &s;
};

using Producer = PjlFormatted (*)(KeyContext &);

// `make` may be null only for Refuse and Empty rows, because the resolver returns for those before
// it calls a producer. A producer answers nullopt to drop the whole command and an empty string to
// write the command with an empty value.
struct KeyRow {
  std::string_view key;
  Form form;
  bool outside;  // supplied by a user, a document or a device: made safe for a PJL line
  Producer make;
};

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Num(long v) { return std::to_string(v); }

// Takes the text up to the first null or `chars` units, whichever comes first, so a field without
// a terminator can be passed whole. An empty text or a missing conversion service gives an empty
// value, which keeps the command.
std::string Wide(KeyContext &c, const char16_t *text, size_t chars) {
  std::u16string source(text, std::find(text, text + chars, u'\0'));
  if (source.empty() || !c.job.services.wide_to_pjl_text) return {};
  // One zeroed byte beyond `room` leaves space for a terminator, and the bounded search below
  // never reads past `room`.
  std::vector<char> out(c.room + 1, '\0');
  c.job.services.wide_to_pjl_text(reinterpret_cast<const WCHAR *>(source.c_str()), c.ph.utf8 ? TRUE : FALSE, out.data(),
                                  c.room + 1);
  return std::string(out.data(), strnlen(out.data(), c.room));
}

// A UTF-16 field of a packed record, copied out byte-wise (it need not be aligned).
std::string WideAt(KeyContext &c, const BYTE *record, size_t offset, size_t bytes) {
  std::u16string text(bytes / 2, u'\0');
  std::memcpy(text.data(), record + offset, bytes);
  return Wide(c, text.c_str(), text.size());
}
#define QV_WIDE_FIELD(c, member) \
  WideAt(c, reinterpret_cast<const BYTE *>(&(c).s), offsetof(OEMDEV, member), sizeof(OEMDEV::member))

// A stored password: deciphered in place with its stored length, then taken as text. Without the cipher
// service the value stays empty rather than sending the stored bytes.
template <size_t N>
std::string Password(KeyContext &c, const BYTE (&field)[N], SHORT length) {
  if (!c.job.services.decrypt_password) return {};
  // The work is done on a copy, so the settings or the stored record keep the enciphered bytes.
  // The extra zero byte ends the text even when the password fills all N bytes.
  std::array<BYTE, N + 1> buffer{};
  std::memcpy(buffer.data(), field, N);
  // A stored length is registry input: never beyond its field.
  DWORD cipher_length = std::min<DWORD>(static_cast<DWORD>(std::max<SHORT>(length, 0)), static_cast<DWORD>(N));
  DWORD plain = c.job.services.decrypt_password(c.job.printer, buffer.data(), cipher_length, static_cast<DWORD>(N));
  // The returned length is held to the field size before it bounds the search for the end of the
  // text.
  plain = std::min<DWORD>(plain, N);
  std::string text(reinterpret_cast<const char *>(buffer.data()), strnlen(reinterpret_cast<const char *>(buffer.data()), plain));
  return CopyCommandText(text, c.ph.utf8, c.room, false);
}

// A credential from the job's stored record when it has one, else from the block.
#define QV_AUTH_WIDE(c, member)                                                                       \
  ((c).job.stored_auth ? WideAt((c), reinterpret_cast<const BYTE *>((c).job.stored_auth), offsetof(UserAuthValues, member), \
                                sizeof(UserAuthValues::member))                                      \
                       : QV_WIDE_FIELD(c, member))
// Password and length are taken from the same source. Mixing the stored record's bytes with the
// block's length would decipher the wrong number of bytes.
#define QV_AUTH_PASSWORD(c, pass, length)                                                           \
  ((c).job.stored_auth ? Password((c), (c).job.stored_auth->pass, StoredShort((c).job.stored_auth, offsetof(UserAuthValues, length))) \
                       : Password((c), (c).s.pass, (c).s.length))

// A 16-bit field of the stored record, read by value (packed, unaligned).
SHORT StoredShort(const UserAuthValues *record, size_t offset) {
  SHORT v;
  std::memcpy(&v, reinterpret_cast<const BYTE *>(record) + offset, sizeof v);
  return v;
}

// `current_control` is a zero-based index into the controls. A negative index or one past the end
// gives null, which the callers turn into an empty value.
const PjlInterimControl *CurrentControl(const PjlJob &job) {
  if (job.current_control < 0 || static_cast<size_t>(job.current_control) >= job.interim_controls.size()) return nullptr;
  return &job.interim_controls[static_cast<size_t>(job.current_control)];
}

// An interim control's value, deciphered with the AES password cipher and kept as it is (no UTF-8 step).
// A stored length beyond the field's bytes (registry input) refuses the command.
PjlFormatted ControlText(KeyContext &c, PjlCipherField PjlInterimControl::*field, size_t limit) {
  // Without a current control or without the AES service the value is empty and the command stays.
  // Only a stored length beyond the field drops it.
  const PjlInterimControl *control = CurrentControl(c.job);
  if (!control || !c.job.services.decrypt_password_aes) return std::string();
  const PjlCipherField &f = control->*field;
  if (f.length > f.bytes.size()) return std::nullopt;
  // Deciphering overwrites its buffer, so it runs on a copy. The control must stay enciphered
  // because a field can be read more than once: the time zone hour is deciphered for its own key
  // and again for the minute's sign.
  std::vector<BYTE> buffer(f.bytes);
  // The buffer covers the larger of the field and `limit`, plus one zero byte that is left out of
  // the size given to the service. With a limit of 33 and a field of 20 bytes it holds 34 bytes
  // and the service is told 33.
  buffer.resize(std::max(buffer.size(), limit) + 1, 0);
  DWORD plain = c.job.services.decrypt_password_aes(c.job.printer, buffer.data(), f.length,
                                                    static_cast<DWORD>(buffer.size() - 1));
  // The result is cut to `limit` as well as to the buffer, whichever is smaller.
  plain = std::min<DWORD>(plain, static_cast<DWORD>(std::min(limit, buffer.size() - 1)));
  const char *p = reinterpret_cast<const char *>(buffer.data());
  return std::string(p, strnlen(p, plain));
}

std::string Padded(const char *format, long v) {
  char out[32];
  std::snprintf(out, sizeof out, format, v);
  return out;
}

// Formats a date or time part to a fixed width: "7" with "%02ld" becomes "07". A refusal is passed
// on, and an empty text stays empty, so an unset part is not written as "00".
PjlFormatted ControlNumberPart(KeyContext &c, PjlCipherField PjlInterimControl::*field, const char *format) {
  PjlFormatted got = ControlText(c, field, 401);
  if (!got) return got;
  const std::string &text = *got;
  if (text.empty()) return std::string();
  return Padded(format, static_cast<long>(DecimalTextToUInt(text.c_str())));
}

// The sign is handled apart from the digits so that the padding counts digits only: "-5" becomes
// "-05" and "9" becomes "09". A minus sign before zero falls through to the unsigned format.
PjlFormatted ControlTzHour(KeyContext &c) {
  PjlFormatted got = ControlText(c, &PjlInterimControl::tz_hour, 401);
  if (!got) return got;
  const std::string &text = *got;
  if (text.empty()) return std::string();
  if (text[0] == '-') {
    uint32_t v = DecimalTextToUInt(text.c_str() + 1);
    if (v != 0) return Padded("-%02ld", static_cast<long>(v));
  }
  return Padded("%02ld", static_cast<long>(DecimalTextToUInt(text.c_str())));
}

// The minute has no sign of its own and takes it from the hour: hour "-3" with minute "30" gives
// "-30", while hour "9" gives "30". A zero minute never gets a sign.
PjlFormatted ControlTzMinute(KeyContext &c) {
  PjlFormatted got = ControlText(c, &PjlInterimControl::tz_minute, 401);
  if (!got || got->empty()) return got;
  uint32_t minute = DecimalTextToUInt(got->c_str());
  // A refused hour counts as having no sign here; it does not drop the minute's command.
  std::string hour = ControlText(c, &PjlInterimControl::tz_hour, 401).value_or(std::string());
  return Padded(!hour.empty() && hour[0] == '-' && minute != 0 ? "-%02ld" : "%02ld", static_cast<long>(minute));
}

// A tray the table has no row for: an empty value for the 2016 driver; the 2012 plug-in drops the command.
PjlFormatted CoverTray(KeyContext &c, SHORT tray, bool follow_default) {
  // 0x7FFF stands for the job's own source tray, but only for callers that ask for it: the front
  // and back cover trays do, the OHP tray does not.
  if (follow_default && tray == 0x7FFF) tray = c.s.nDefaultSource;
  std::optional<std::string> command = TrayTableCommand(tray);
  if (!command && c.job.generation == PjlGeneration::kPlugin2012) return std::nullopt;
  return CopyCommandText(command.value_or(std::string()), c.ph.utf8, c.room, true);
}

// Finds the command of the row whose value matches. Rows end at an empty key. No list at all drops
// the command, while a list without a match gives an empty value.
template <class Item>
PjlFormatted ListCommand(KeyContext &c, const Item *list, LONG value, bool stop_at_zero) {
  if (!list) return std::nullopt;
  for (const Item *row = list; row->head.szKey[0]; ++row) {
    // With `stop_at_zero` a row of value 0 ends the list before it is compared, so a setting of 0
    // can never match. Without it, 0 is an ordinary value.
    if (stop_at_zero && row->head.nValue == 0) break;
    if (row->head.nValue == value) return CopyCommandText(row->szCommand, c.ph.utf8, c.room, true);
  }
  return std::string();
}

// The media of a cover tray, as the model's tray lookups give it.
PjlFormatted TrayMedia(KeyContext &c, SHORT tray, int what) {
  // `what` picks the property: 0 is the type, 1 the weight, anything else the colour. Without a
  // model, -1 goes to the formatter in place of a looked-up value.
  const ModelInfo *m = c.job.model;
  if (what == 0) return FormatMediaTypeValue(c.job, m ? GetTrayMediaType(m, tray, c.s) : -1);
  if (what == 1) return FormatMediaWeightValue(c.job, m ? GetTrayMediaWeight(m, tray, c.s) : -1);
  return FormatMediaColorValue(c.job, m ? GetTrayMediaColor(m, tray, c.s) : -1);
}

PjlFormatted TrayPrePunched(KeyContext &c, SHORT tray) {
  return FormatOnOff(c.job.model && GetTrayMediaPrePunched(c.job.model, tray, c.s) != 0);
}

// A year of 0 marks the job's date as unset, and the local clock is then read into the copy only;
// the job stays unchanged. The fixed widths matter: 5 March 2016 gives "20160305".
PjlFormatted Today(KeyContext &c) {
  SYSTEMTIME t = c.job.today;
  if (t.wYear == 0) GetLocalTime(&t);
  char out[16];
  std::snprintf(out, sizeof out, "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
  return std::string(out);
}

PjlFormatted JobName(KeyContext &c) {
  // The name ends before its first line feed and is then held to 259 UTF-16 units. Without a line
  // feed, find gives npos and substr keeps the whole name.
  std::u16string name = c.job.document_name.substr(0, c.job.document_name.find(u'\n')).substr(0, 259);
  return Wide(c, name.c_str(), name.size());
}

PjlFormatted UserName(KeyContext &c) {
  if (!c.job.services.get_user_name_text) return std::string();
  std::vector<char> out(c.room + 1, '\0');
  // A job id of 0 means none is set, and the last known id is used instead.
  DWORD job_id = c.job.job_id ? c.job.job_id : c.job.last_job_id;
  c.job.services.get_user_name_text(c.job.printer, out.data(), c.room + 1, c.ph.utf8 ? 1 : 2, job_id);
  return std::string(out.data(), strnlen(out.data(), c.room));
}

// The key carries its number in its own name, after the 8 characters of "PPSIndex". For the 2012
// plug-in "PPSIndex12" gives "12", and both "PPSIndex" and "PPSIndex0" give "1".
PjlFormatted PPSIndex(KeyContext &c) {
  uint32_t n = DecimalTextToUInt(c.ph.key.c_str() + 8);
  if (c.job.generation == PjlGeneration::kPlugin2012) {
    // The plug-in's entries count from 1: the number as a 16-bit value, "1" without one.
    const auto index = static_cast<int16_t>(static_cast<uint16_t>(n));
    return std::to_string(index >= 1 ? index : 1);
  }
  if (c.ph.key.size() == 8) return std::string();  // the bare name is no key of the 2016 driver's
  // For the 2016 driver an explicit number must not be 0: "PPSIndex0" drops the command, while
  // "PPSIndex3" keeps it with an empty value.
  if (n == 0) return std::nullopt;
  return std::string();  // no inter-sheet entry index is kept for the job
}

// The page-program keys: the 2016 driver keeps no per-page entries and writes them empty; the 2012 plug-in has
// no page-program list and drops their commands.
PjlFormatted NoPagePrograms(KeyContext &c) {
  if (c.job.generation == PjlGeneration::kPlugin2012) return std::nullopt;
  return std::string();
}

// A date or time of a stamp that is off: empty for the 2016 driver; the 2012 plug-in drops the command.
PjlFormatted NoStamp(KeyContext &c) {
  if (c.job.generation == PjlGeneration::kPlugin2012) return std::nullopt;
  return std::string();
}

// Keys in the order of the printer's reference; "PPSIndex" is matched by its prefix.
const std::array<KeyRow, 118> &KeyTable() {
  using F = Form;
  // The array size must equal the number of rows. A size set too large would leave rows with an
  // empty key and a null producer, and an empty key in a placeholder would then match one of them.
  // The table is built once, on first use. Its lambdas capture nothing, which is what lets them
  // convert to the plain Producer pointer.
  static const std::array<KeyRow, 118> table = {{
      {"UserName", F::Api, true, UserName},
      {"DateStamp", F::Api, false, Today},
      {"JobName", F::Api, true, JobName},
      {"JobNameCustom", F::Plain, true, [](KeyContext &c) -> PjlFormatted { return QV_WIDE_FIELD(c, szJobName); }},
      {"Password", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted { return Password(c, c.s.SecurePrintPass, c.s.nSecurePrintPassLen); }},
      {"HostName", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted { return Wide(c, c.job.host_name.c_str(), std::min<size_t>(17, c.job.host_name.size())); }},
      {"EmailAddress", F::Plain, true, [](KeyContext &c) -> PjlFormatted { return QV_WIDE_FIELD(c, szEmailAddress); }},
      {"AccessNumber", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted {
         // An unknown access number drops the command; a known but empty one is written as an
         // empty value.
         if (!c.job.access_number_known) return std::nullopt;
         return CopyCommandText(c.job.access_number, c.ph.utf8, c.room, false);
       }},
      {"Copies", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nCopies); }},
      {"ColAdj_Brightness", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return FormatBrightnessStep(c.s.nMonoBrightness); }},
      {"ColAdj_Contrast", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return FormatBrightnessStep(c.s.nMonoContrast); }},
      {"OutPaperSize", F::PlainEmptyWhenWrong, false,
       [](KeyContext &c) -> PjlFormatted { return CopyCommandText(c.job.facts.printed_paper_command, c.ph.utf8, c.room, true); }},
      {"CustomPaperWidthM", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return FormatCustomWidthMm(c.job); }},
      {"CustomPaperHeightM", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return FormatCustomHeightMm(c.job); }},
      {"CustomPaperWidthI", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return FormatCustomWidthInch(c.job); }},
      {"CustomPaperHeightI", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return FormatCustomHeightInch(c.job); }},
      {"InTray", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted {
         // A model without input trays: the 2012 plug-in drops the command, the 2016 driver writes it empty.
         const TrayItem *trays = c.job.model ? c.job.model->pInTray : nullptr;
         if (!trays && c.job.generation == PjlGeneration::kPlugin2012) return std::nullopt;
         // The lookup may find no row, and the command is then written with an empty value.
         const char *cmd = OptionCommandByValue(trays, c.s.nDefaultSource);
         return CopyCommandText(cmd ? cmd : "", c.ph.utf8, c.room, true);
       }},
      {"MediaType", F::Plain, false, [](KeyContext &c) { return FormatJobMediaType(c.job); }},
      {"MediaWeight", F::Plain, false, [](KeyContext &c) { return FormatJobMediaWeight(c.job); }},
      {"MediaColor", F::Plain, false, [](KeyContext &c) { return FormatJobMediaColor(c.job); }},
      {"OutputTray", F::Plain, false,
       [](KeyContext &c) { return ListCommand(c, c.job.model ? c.job.model->pOutputTray : nullptr, c.s.nOutBin, true); }},
      {"PaperArrangement", F::Plain, false,
       [](KeyContext &c) {
         // Zero is a valid arrangement here, so the search does not stop at it, unlike the output
         // tray above.
         return ListCommand(c, c.job.model ? c.job.model->pPaperArrangement : nullptr, c.s.bPaperArrangement, false);
       }},
      {"SecurePrintId", F::Refuse, false, nullptr},
      {"BoxNum", F::Refuse, false, nullptr},
      {"BoxFileName", F::Refuse, false, nullptr},
      {"PPSInsertPage", F::Empty, false, nullptr},
      {"PPSParam2", F::Empty, false, nullptr},
      {"PPSMediaPrePrinted", F::Empty, false, nullptr},
      {"PPSIndex", F::Plain, false, PPSIndex},
      // No code keeps the per-page entry state, so the per-page keys stay empty.
      {"PPSInsertPages", F::PlainEmptyWhenWrong, false, NoPagePrograms},
      {"PPSParam", F::Plain, false, NoPagePrograms},
      {"PBMode", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted {
         // Without perfect binding all the PB keys are empty. The cover mode is offset by one from
         // the number in the command: mode 2 gives "1IN1" and mode 4 gives "3IN1".
         if (!c.s.bPerfectBinding) return std::string();
         return std::string(c.s.nCoverMode == 2 ? "1IN1" : c.s.nCoverMode == 3 ? "2IN1" : c.s.nCoverMode == 4 ? "3IN1" : "BLANK");
       }},
      {"PBTray", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted { return c.s.bPerfectBinding ? FormatBindingTray(c.job) : std::string(); }},
      {"PBDuplex", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted { return c.s.bPerfectBinding ? FormatOnOff(c.s.bCoverDuplex) : std::string(); }},
      {"PBTrim", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted { return c.s.bPerfectBinding ? FormatOnOff(c.s.bCoverTrim) : std::string(); }},
      {"PBSpin", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted { return c.s.bPerfectBinding ? Num(c.s.nSpinWidth_mm) : std::string(); }},
      {"TISInfo", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted { return c.s.bTABImageShift ? Num(c.s.nTABWidth_mm) : std::string(); }},
      {"FrontCoverTray", F::PlainEmptyWhenWrong, false, [](KeyContext &c) { return CoverTray(c, c.s.nFrontCoverTray, true); }},
      {"BackCoverTray", F::PlainEmptyWhenWrong, false, [](KeyContext &c) { return CoverTray(c, c.s.nBackCoverTray, true); }},
      {"OHPOpTray", F::PlainEmptyWhenWrong, false, [](KeyContext &c) { return CoverTray(c, c.s.nOHPTray, false); }},
      {"HolePunch", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted {
         if (!c.s.bPunch) return std::string("OFF");
         // nPunchNum is a choice, not a number of holes: 1 gives "2", 2 gives "3" and 3 gives "4".
         // Any other choice gives "OFF" even though punching is on.
         return std::string(c.s.nPunchNum == 1 ? "2" : c.s.nPunchNum == 2 ? "3" : c.s.nPunchNum == 3 ? "4" : "OFF");
       }},
      {"Staple", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted {
         // Centre stapling is looked at only when bStaple is off; with it on, the staple mode
         // alone decides.
         if (!c.s.bStaple) return std::string(c.s.bCenterStapleFold ? "CENTER" : "OFF");
         return FormatStapleMode(c.s.nStapleMode);
       }},
      {"Binding", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return FormatBindingEdge(c.job); }},
      {"Duplex", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted {
         if (c.s.nDuplex == 1) return std::string("OFF");
         // Settings 3 and 4 depend on the first capability of the device facts and count as on
         // only when it equals 1. Setting 1 is off, and any other value is "ON" whatever the
         // capability.
         if (c.s.nDuplex == 3 || c.s.nDuplex == 4) return FormatOnOff(c.job.facts.capability[0] == 1);
         return std::string("ON");
       }},
      {"FCTrayMediaType", F::Plain, false, [](KeyContext &c) { return TrayMedia(c, c.s.nFrontCoverTray, 0); }},
      {"FCTrayMediaWeight", F::Plain, false, [](KeyContext &c) { return TrayMedia(c, c.s.nFrontCoverTray, 1); }},
      {"FCTrayMediaColor", F::Plain, false, [](KeyContext &c) { return TrayMedia(c, c.s.nFrontCoverTray, 2); }},
      {"FCTrayMediaPrePunched", F::Plain, false, [](KeyContext &c) { return TrayPrePunched(c, c.s.nFrontCoverTray); }},
      {"BCTrayMediaType", F::Plain, false, [](KeyContext &c) { return TrayMedia(c, c.s.nBackCoverTray, 0); }},
      {"BCTrayMediaWeight", F::Plain, false, [](KeyContext &c) { return TrayMedia(c, c.s.nBackCoverTray, 1); }},
      {"BCTrayMediaColor", F::Plain, false, [](KeyContext &c) { return TrayMedia(c, c.s.nBackCoverTray, 2); }},
      {"BCTrayMediaPrePunched", F::Plain, false, [](KeyContext &c) { return TrayPrePunched(c, c.s.nBackCoverTray); }},
      {"Chapter", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return FormatChapterPages(c.job); }},
      {"ImgShiftMFP_FrontH", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nFrontImgShiftX); }},
      {"ImgShiftMFP_FrontV", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nFrontImgShiftY); }},
      {"ImgShiftMFP_FrontI", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nFrontImgShiftGap); }},
      {"ImgShiftMFP_FrontO", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nFrontImgShiftOutOfs); }},
      {"ImgShiftMFP_BackH", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nBackImgShiftX); }},
      {"ImgShiftMFP_BackV", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nBackImgShiftY); }},
      {"ImgShiftMFP_BackI", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nBackImgShiftGap); }},
      {"ImgShiftMFP_BackO", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nBackImgShiftOutOfs); }},
      {"RecipientUserName", F::Plain, true, [](KeyContext &c) -> PjlFormatted { return QV_AUTH_WIDE(c, szUserName); }},
      {"RecipientPassword", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted { return QV_AUTH_PASSWORD(c, UserPass, nUserPassLen); }},
      {"PublicUser", F::Plain, false, [](KeyContext &) -> PjlFormatted { return std::string("Public"); }},
      {"DepartmentName", F::Plain, true, [](KeyContext &c) -> PjlFormatted { return QV_AUTH_WIDE(c, szDepartmentName); }},
      {"DepartmentPassword", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted { return QV_AUTH_PASSWORD(c, DepartmentPass, nDepartmentPassLen); }},
      {"DateStampType", F::Plain, false, [](KeyContext &) -> PjlFormatted { return std::string("TYPE1"); }},
      {"DPE_DateTimeDate", F::PlainEmptyWhenWrong, false,
       [](KeyContext &c) -> PjlFormatted {
         return c.s.DateTimePageNo.bDateTime ? FormatDateKind(c.s.DPE_DateTime.wDateFormat) : NoStamp(c);
       }},
      {"DPE_DateTimeTime", F::PlainEmptyWhenWrong, false,
       [](KeyContext &c) -> PjlFormatted {
         // Three outcomes: a stamp that is off goes through NoStamp, a stamp without its time part
         // is "OFF", and otherwise the time format decides.
         if (!c.s.DateTimePageNo.bDateTime) return NoStamp(c);
         return c.s.DPE_DateTime.bTimeFormat ? FormatTimeKind(c.s.DPE_DateTime.wTimeFormat) : std::string("OFF");
       }},
      {"PageStampStartPage", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nPageStampStartPage); }},
      {"PageStampStartNumber", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nPageStampStartNum); }},
      {"DPE_PageNumStartPage", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.DateTimePageNo.nPN_StartPage); }},
      {"DPE_PageNumStartNum", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.DateTimePageNo.nPN_StartNum); }},
      {"DPE_PN_ChapterNum", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.DateTimePageNo.nPN_ChapterNum); }},
      {"NumberingDensity", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nNumberingDensity); }},
      {"NumberingColor", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted {
         // Black is the answer for every value other than 1 and 2.
         return std::string(c.s.nNumberingColor == 1 ? "RED" : c.s.nNumberingColor == 2 ? "BLUE" : "BLACK");
       }},
      {"NumberingStartNumber", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nNumberingStartNum); }},
      {"DivideFinish", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nPageLoopNum); }},
      {"CP_Pattern", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return FormatStampItems(c.s); }},
      {"CP_Pattern2", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return FormatStampItems2(c.s); }},
      {"CP_PatIdx", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return FormatStampValue(c.s); }},
      {"CP_Date", F::PlainEmptyWhenWrong, false,
       [](KeyContext &c) -> PjlFormatted { return c.s.bTimeDate ? FormatDateKind(c.s.nDateFormat) : NoStamp(c); }},
      {"CP_Date2", F::PlainEmptyWhenWrong, false,
       [](KeyContext &c) -> PjlFormatted { return c.s.bTimeDate ? FormatDateKind(c.s.CP_DateTime.wDateFormat) : NoStamp(c); }},
      {"CP_Time", F::PlainEmptyWhenWrong, false,
       [](KeyContext &c) -> PjlFormatted { return c.s.bTimeDate ? FormatTimeKind(c.s.nTimeFormat) : NoStamp(c); }},
      {"CP_Time2", F::PlainEmptyWhenWrong, false,
       [](KeyContext &c) -> PjlFormatted {
         // As with the page stamp's time, "OFF" means the stamp is on but its time is not, so the
         // 2012 plug-in keeps this command and drops it only for a stamp that is off.
         if (!c.s.bTimeDate) return NoStamp(c);
         return c.s.CP_DateTime.bTimeFormat ? FormatTimeKind(c.s.CP_DateTime.wTimeFormat) : std::string("OFF");
       }},
      {"CP_PatSize", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted {
         // Only 1 and 3 are tested, so 2 gives "SMALL" like any other value.
         return std::string(c.s.nPatternSize == 1 ? "NORMAL" : c.s.nPatternSize == 3 ? "LARGE" : "SMALL");
       }},
      {"CP_Effect", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted { return std::string(c.s.nPattern == 1 ? "EFFECT2" : "EFFECT1"); }},
      {"CP_Composition", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted {
         // bCompositeMethod decides which of two parallel sets of settings is read, nCPE_CP or
         // nCPE_SS. Placement, colour and density all choose their set this way.
         int p = c.s.bCompositeMethod ? c.s.nCPE_CP_Placement : c.s.nCPE_SS_Placement;
         return std::string(p == 1 ? "COMPOSITION2" : "COMPOSITION1");
       }},
      {"CP_Color", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted {
         int v = c.s.bCompositeMethod ? c.s.nCPE_CP_Color : c.s.nCPE_SS_Color;
         return std::string(v == 6 ? "MAGENTA" : v == 7 ? "CYAN" : "BLACK");
       }},
      {"CP_Density", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted {
         // The density is a signed step: -1 is "DENSITYL1", 1 and 2 are "DENSITYD1" and
         // "DENSITYD2", and 0 or anything else is "DENSITYN".
         int v = c.s.bCompositeMethod ? c.s.nCPE_CP_Density : c.s.nCPE_SS_Density;
         return std::string(v == -1 ? "DENSITYL1" : v == 1 ? "DENSITYD1" : v == 2 ? "DENSITYD2" : "DENSITYN");
       }},
      {"CP_Contrast", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted {
         // The nCPE_SS set is not read for contrast; without the composite method the step is 0
         // and the result "CONTRASTN".
         int v = c.s.bCompositeMethod ? c.s.nCPE_CP_Contrast : 0;
         return std::string(v == -2 ? "CONTRASTM2" : v == -1 ? "CONTRASTM1" : v == 1 ? "CONTRASTP1" : v == 2 ? "CONTRASTP2" : "CONTRASTN");
       }},
      {"CP_Angle", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted {
         // The 2012 driver numbers its angles from 1.
         const int diagonal = c.job.generation == PjlGeneration::kPlugin2012 ? 1 : 0;
         // Stored angle 0 is "45" for the 2016 driver but "0" for the plug-in, where 1 is "45".
         // Angle 2 is "315" for both.
         return std::string(c.s.nAngle == diagonal ? "45" : c.s.nAngle == 2 ? "315" : "0");
       }},
      {"StartNumber", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.dwStartNumber); }},
      {"CSE_Password", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted { return Password(c, c.s.PassCopyPass, c.s.nPassCopyPassLen); }},
      {"DriverJobId", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted {
         return CopyCommandText(c.job.driver_job_id.substr(0, 26), c.ph.utf8, c.room, false);
       }},
      {"ServerSetting", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted {
         // The server setting follows the same rule as the credentials: the stored record wins
         // over the block when there is one.
         return Num(c.job.stored_auth ? StoredShort(c.job.stored_auth, offsetof(UserAuthValues, nServerSetting)) : c.s.nServerSetting);
       }},
      {"TreeDomainName", F::Plain, true, [](KeyContext &c) -> PjlFormatted { return QV_AUTH_WIDE(c, szTreeDomainName); }},
      {"ExpenseCode", F::Plain, true, [](KeyContext &c) -> PjlFormatted { return QV_AUTH_WIDE(c, szExpenseCode); }},
      {"ExpenseCodePassword", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted { return QV_AUTH_PASSWORD(c, ExpenseCodePass, nExpenseCodePassLen); }},
      {"InpControlCount", F::Plain, false,
       [](KeyContext &c) -> PjlFormatted { return Num(std::clamp<LONG>(c.job.interim_control_count, 0, 10)); }},
      {"InpControlNumber", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.job.current_control + 1); }},
      {"InpControlID", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted {
         const PjlInterimControl *control = CurrentControl(c.job);
         // The id was read as plain text, not as an enciphered field, so it goes through the usual
         // text conversion instead of ControlText.
         return control ? CopyCommandText(control->id.substr(0, 259), c.ph.utf8, c.room, false) : std::string();
       }},
      {"InpControlType", F::Plain, false, [](KeyContext &c) { return FormatControlType(c.job); }},
      {"InpStringValue", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted { return ControlText(c, &PjlInterimControl::string_value, 401); }},
      {"InpNumericValue", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted {
         PjlFormatted text = ControlText(c, &PjlInterimControl::numeric, 401);
         // Parsing and printing again brings the number to one form. A refusal or an empty text is
         // passed on unparsed, so an unset value is not written as 0.
         return !text || text->empty() ? text : Num(ParseSignedInt(text->c_str()));
       }},
      {"InpToggleValue", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted {
         PjlFormatted text = ControlText(c, &PjlInterimControl::toggle, 401);
         if (!text || text->empty()) return text;
         // Any number other than zero is "true".
         return std::string(DecimalTextToUInt(text->c_str()) != 0 ? "true" : "false");
       }},
      {"InpDateTimeYear", F::Plain, true, [](KeyContext &c) { return ControlNumberPart(c, &PjlInterimControl::year, "%04ld"); }},
      {"InpDateTimeMonth", F::Plain, true, [](KeyContext &c) { return ControlNumberPart(c, &PjlInterimControl::month, "%02ld"); }},
      {"InpDateTimeDay", F::Plain, true, [](KeyContext &c) { return ControlNumberPart(c, &PjlInterimControl::day, "%02ld"); }},
      {"InpDateTimeHour", F::Plain, true, [](KeyContext &c) { return ControlNumberPart(c, &PjlInterimControl::hour, "%02ld"); }},
      {"InpDateTimeMinute", F::Plain, true, [](KeyContext &c) { return ControlNumberPart(c, &PjlInterimControl::minute, "%02ld"); }},
      {"InpDateTimeTZHour", F::Plain, true, ControlTzHour},
      {"InpDateTimeTZMinute", F::Plain, true, ControlTzMinute},
      {"InpSelectionID", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted { return ControlText(c, &PjlInterimControl::selection, 33); }},
      {"InterimScreenID", F::Plain, true,
       [](KeyContext &c) -> PjlFormatted { return c.job.interim_screen_id.substr(0, std::min<size_t>(259, c.room)); }},
      {"HFE_SelectDevSetting", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return Num(c.s.nHFE_DevSetting); }},
      {"HFE_HeadStartNum", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return FormatHeaderFooterStart(c.s); }},
      {"HFE_FootStartNum", F::Plain, false, [](KeyContext &c) -> PjlFormatted { return FormatHeaderFooterStart(c.s); }},
  }};
  return table;
}

// Keys of the 2016 driver's devices: the 2012 plug-in knows none of them, so they give an empty value there.
constexpr std::array<std::string_view, 10> kDriverOnlyKeys = {"SecurePrintId", "BoxNum", "BoxFileName", "PPSInsertPage",
                                                              "PBMode", "PBTray", "PBDuplex", "PBTrim", "PBSpin",
                                                              "TISInfo"};

// Finds the row of a key, or null, which the resolver answers with an empty value and a kept
// command. The plug-in's exclusions come first: "BoxNum" has a Refuse row that drops the command,
// but for the plug-in the key counts as unknown and the command stays.
const KeyRow *FindKey(std::string_view key, PjlGeneration generation) {
  if (generation == PjlGeneration::kPlugin2012 &&
      std::find(kDriverOnlyKeys.begin(), kDriverOnlyKeys.end(), key) != kDriverOnlyKeys.end())
    return nullptr;
  for (const KeyRow &row : KeyTable()) {
    // The comparison is exact and case-sensitive except for "PPSIndex", which also accepts a
    // number after it, such as "PPSIndex4".
    if (row.key == "PPSIndex" ? key.starts_with("PPSIndex") : row.key == key) return &row;
  }
  return nullptr;
}

// Leading blanks, an optional sign, then digits up to the first other character.
int ParseWidth(std::string_view field) {
  // An empty field, or one without digits, gives 0, and "12x" gives 12. The caller has already
  // limited the field to kPlaceholderWidthChars characters.
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool negative = false;
  // A plus sign is consumed as well, but leaves `negative` false.
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  int v = 0;
  while (i < field.size() && std::isdigit(static_cast<unsigned char>(field[i]))) v = v * 10 + (field[i++] - '0');
  return negative ? -v : v;
}

// Writes two upper-case digits for each byte, so the bytes 1F A0 become "1FA0". The loop variable
// is unsigned so that a byte above 7F cannot give a negative index.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace

// Splits a placeholder from left to right and stops at the first part that does not fit, with `ok`
// still false. For "%s{API(UserName),64,UTF8,AES}" it gives the key "UserName", width 64, `api`
// and `utf8` set and cipher flag 2. Callers must check `ok` before they use the other fields.
PjlPlaceholder ParsePjlPlaceholder(std::string_view text) {
  PjlPlaceholder ph;
  if (!text.starts_with("%s{")) return ph;
  size_t close = text.find('}');
  // The search starts after the three characters of "%s{". Whatever stands between them and the
  // parenthesis is the form, empty for a plain key.
  size_t open = text.find('(', 3);
  if (close == std::string_view::npos || open == std::string_view::npos) return ph;
  // The prefix is compared without regard to case, unlike the key itself.
  ph.api = text.size() >= 6 && EqualNoCase(text.substr(3, 3), "API");
  size_t key_end = text.find(')', open + 1);
  if (key_end == std::string_view::npos || key_end - open - 1 > kPlaceholderKeyChars) return ph;
  if (key_end + 1 >= text.size() || text[key_end + 1] != ',') return ph;
  size_t width_at = key_end + 2;
  size_t width_end = text.find(',', width_at);
  // The limit keeps the number handed to ParseWidth short.
  if (width_end == std::string_view::npos || width_end - width_at > kPlaceholderWidthChars) return ph;
  size_t charset_at = width_end + 1;
  size_t charset_end = text.find(',', charset_at);
  if (charset_end == std::string_view::npos) return ph;
  std::string_view charset = text.substr(charset_at, charset_end - charset_at);
  // The cipher is just the three characters after the third comma. Names other than DES and AES
  // give flag 0, which means no cipher.
  std::string_view cipher = text.substr(charset_end + 1, 3);
  ph.key = std::string(text.substr(open + 1, key_end - open - 1));
  ph.width = ParseWidth(text.substr(width_at, width_end - width_at));
  // Only the first four characters count, so a longer charset name that starts with "UTF8" is
  // accepted too.
  ph.utf8 = charset.size() >= 4 && EqualNoCase(charset.substr(0, 4), "UTF8");
  ph.cipher_flag = EqualNoCase(cipher, "DES") ? 1 : EqualNoCase(cipher, "AES") ? 2 : 0;
  ph.ok = true;
  return ph;
}

// Returns 0 to drop the whole command and 1 to write it with `value`, which may be empty. The
// order of steps matters: key and form are checked first, then the value is made and cut, then
// enciphered, and characters that would disturb the line are replaced last.
int ResolvePjlPlaceholder(PjlJob &job, std::string_view text, PjlValue &value) {
  value = {};
  // Text that does not start like a placeholder is no error: it keeps the command with an empty
  // value.
  if (!text.starts_with("%s{")) return 1;
  PjlPlaceholder ph = ParsePjlPlaceholder(text);
  if (!ph.ok) return 0;
  value.cipher_flag = ph.cipher_flag;
  // A negative width sets no limit of its own, while 0 leaves no room at all. The next line takes
  // one byte off the maximum for the terminator, so a width of 20 gives 20 and a width of -1 gives
  // kPjlValueBytes - 1.
  size_t room = ph.width < 0 ? kPjlValueBytes : std::min<size_t>(static_cast<size_t>(ph.width), kPjlValueBytes);
  room = std::min(room, kPjlValueBytes - 1);
  const KeyRow *row = FindKey(ph.key, job.generation);
  // An unknown key or a job without settings gives an empty value rather than dropping the
  // command. This check also has to come before job.settings is dereferenced below.
  if (!row || !job.settings) return 1;
  // Rows that are not Api, Refuse and Empty included, are taken as plain keys here.
  bool wrong_form = row->form == Form::Api ? !ph.api : ph.api;
  // Every key of the 2012 plug-in has its one form: any other drops the command.
  if (job.generation == PjlGeneration::kPlugin2012 && row->form != Form::Refuse && wrong_form) return 0;
  // From here on the form decides for the 2016 driver. The plug-in gets this far with a wrong form
  // only on a Refuse row, which drops the command anyway.
  switch (row->form) {
    case Form::Refuse: return 0;
    case Form::Empty: return 1;
    case Form::PlainEmptyWhenWrong:
      if (wrong_form) return 1;
      break;
    default:
      if (wrong_form) return 0;
  }
  KeyContext context{job, ph, room, *job.settings};
  PjlFormatted made = row->make(context);
  // nullopt is the producer's own refusal, for example a stored length beyond its field.
  if (!made) return 0;
  std::string v = std::move(*made);
  // Not every producer limits itself to `room`; numbers and fixed words do not look at it. The
  // copy into the cipher buffer below relies on this cut.
  if (v.size() > room) v.resize(room);

  // Both the placeholder's cipher flag and the machine's encryption setting must be non-zero;
  // otherwise the value goes on as plain text.
  if (ph.cipher_flag != 0 && job.machine_encryption != 0) {
    // A value for the device cipher is never sent in the clear: without the cipher it stays empty.
    std::vector<char> buffer(kPjlValueBytes + 1, '\0');
    std::memcpy(buffer.data(), v.data(), v.size());
    // The service works in place and returns the number of cipher bytes, which may include nulls,
    // so the length is used and never a terminator. A missing service counts as length 0.
    int length = job.services.encrypt_pjl_value
                     ? job.services.encrypt_pjl_value(job.printer, ph.cipher_flag, job.device_options,
                                                      job.device_option_list, buffer.data(), static_cast<DWORD>(room))
                     : 0;
    // A negative result becomes 0 and so an empty value, and one above `room` is cut to it.
    length = std::clamp(length, 0, static_cast<int>(room));
    if (2 * static_cast<size_t>(length) >= kPjlValueBytes) return 0;  // the hexadecimal text would not fit
    // Marks a value that existed but came out of the cipher empty, only for the plug-in and
    // encryption setting 1. The caller can then tell it from a value that was empty from the
    // start.
    value.kept_for_omit = length == 0 && !v.empty() && job.machine_encryption == 1 &&
                          job.generation == PjlGeneration::kPlugin2012;
    // Hexadecimal doubles the length, so 16 cipher bytes need a width of at least 32. With 24
    // bytes the text is 48 long, and a width of 32 drops the command.
    v = Hex(std::string_view(buffer.data(), static_cast<size_t>(length)));
    // A cut ciphertext deciphers to nothing: hex longer than the width refuses the command.
    if (ph.width >= 0 && static_cast<size_t>(ph.width) < kPjlValueBytes && v.size() > static_cast<size_t>(ph.width))
      return 0;
  }
  if (ph.width >= 0 && static_cast<size_t>(ph.width) < kPjlValueBytes && v.size() > static_cast<size_t>(ph.width))
    v.resize(static_cast<size_t>(ph.width));
  // The value ends at its first null, because the command is text. Hexadecimal text has none and
  // passes unchanged.
  v.resize(strnlen(v.c_str(), v.size()));
  // Runs last, on the final text, and swaps one byte for one, so the width limit still holds.
  // Values from the model data skip it and keep the line breaks that CopyCommandText puts in.
  if (row->outside) MakePjlValueSafe(v);
  value.text = std::move(v);
  return 1;
}

// Prepares a text for a command: it ends at the first null, is converted from the ANSI code page
// to UTF-8 when asked, and is cut to `room` bytes. The cut comes after the conversion because
// UTF-8 can take more bytes than the source. If the conversion fails, the result is empty.
std::string CopyCommandText(std::string_view text, bool utf8, size_t room, bool from_model) {
  text = text.substr(0, strnlen(text.data(), text.size()));
  std::string out;
  if (utf8) {
    // Only the first 511 bytes are converted. The copy is also needed for its terminator, since a
    // string_view need not have one and the call below is given -1 as the length.
    std::string source(text.substr(0, 511));
    // The first call of each pair only asks for the size. With a length of -1 that size includes
    // the terminator, so the buffers need no extra element and can be read as C strings.
    int wide_chars = MultiByteToWideChar(CP_ACP, 0, source.c_str(), -1, nullptr, 0);
    if (wide_chars > 0) {
      std::vector<WCHAR> wide(static_cast<size_t>(wide_chars));
      MultiByteToWideChar(CP_ACP, 0, source.c_str(), -1, wide.data(), wide_chars);
      int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
      if (bytes > 0) {
        std::vector<char> narrow(static_cast<size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, narrow.data(), bytes, nullptr, nullptr);
        out.assign(narrow.data());
      }
    }
  } else {
    out.assign(text);
  }
  if (out.size() > room) out.resize(room);
  if (from_model) {
    // Two backslashes in a model's command stand for a line break, so A\\B becomes A, CR LF, B.
    // Both are two bytes long, so the text cannot outgrow `room` here. The search goes on after
    // the replaced pair. User text is passed with `from_model` false and keeps its backslashes.
    for (size_t at = out.find("\\\\"); at != std::string::npos; at = out.find("\\\\", at + 2)) out.replace(at, 2, "\r\n");
  }
  return out;
}

// A PJL command ends at its line feed and quoted values end at a double quote, so either one
// inside a value would break the command. Control characters become spaces and double quotes
// become single ones: Plan "A" with a line feed at its end becomes Plan 'A' and a space.
void MakePjlValueSafe(std::string &value) {
  for (char &c : value) {
    // Compared as unsigned, so the bytes of UTF-8 characters from 0x80 up are kept. As signed
    // values they would be below 0x20 and turn into spaces.
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F)
      c = ' ';
    else if (c == '"')
      c = '\'';
  }
}

}  // namespace qv::render
