// Locale ids and GetLocaleInfo. The user's locale and UI language are settings; LOCALE_USER_DEFAULT and
// LOCALE_SYSTEM_DEFAULT resolve to the setting, and a locale the table does not hold is an invalid parameter.
#include <cstring>
#include <optional>
#include <string>

#include "qv/platform.h"
#include "qv/text.h"
#include "system/locale_table.h"
#include "win/codepage.h"
#include "win/system.h"

namespace qv::locale {

// Compares only the language id, the low 16 bits, so the sort order in an LCID makes no
// difference. Returns a pointer into the table, or nullptr.
const Locale *find(LCID lcid) {
  const LANGID lang = LANGIDFROMLCID(lcid);
  for (const auto &l : kLocales)
    if (l.lcid == lang) return &l;
  return nullptr;
}

// Matches the whole locale name without regard to case; there is no fallback from a region to its
// language.
const Locale *find(std::u16string_view name) {
  for (const auto &l : kLocales)
    if (qv::iequals(name, l.name)) return &l;
  return nullptr;
}

}  // namespace qv::locale

namespace {

using Entry = qv::locale::Locale;

// Each thread has its own value; while it is empty, GetThreadLocale answers with the user's
// locale.
thread_local std::optional<LCID> t_thread_locale;

// Read from the settings on every call, so a changed setting takes effect at once.
LCID user_lcid() { return qv::platform::current_settings()->locale; }

// Turns an LCID into a table row. The default and neutral ids give the user's locale, or the row
// for 0x0409 when the table lacks that locale; the invariant locale uses the 0x0409 row as well.
// Any other id must be in the table, otherwise the result is nullptr, which callers report as an
// invalid parameter.
const Entry *resolve(LCID lcid) {
  const LANGID lang = LANGIDFROMLCID(lcid);
  if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lang == LANG_USER_DEFAULT ||
      lang == LANG_SYSTEM_DEFAULT || lcid == LOCALE_NEUTRAL)
    return qv::locale::find(user_lcid()) ? qv::locale::find(user_lcid()) : qv::locale::find(0x0409);
  if (lcid == LOCALE_INVARIANT) return qv::locale::find(0x0409);
  return qv::locale::find(lcid);
}

std::u16string number(UINT v) { return qv::to_utf16(std::to_string(v)); }

// Fills four digits from the right, taking the low four bits each time: 0x409 gives "0409". Bits
// above the low 16 are dropped.
std::u16string hex4(UINT v) {
  static const char16_t digits[] = u"0123456789abcdef";
  std::u16string s(4, u'0');
  for (int i = 3; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = digits[v & 0xF];
  return s;
}

// The numeric value of a type, for LOCALE_RETURN_NUMBER; nullopt for text-only types.
std::optional<UINT> numeric(const Entry &l, LCTYPE type) {
  switch (type) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE: return l.lcid;
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTCOUNTRY: return l.country_code;
    case LOCALE_IDEFAULTCODEPAGE: return l.oem_cp;
    case LOCALE_IDEFAULTANSICODEPAGE: return l.ansi_cp;
    case LOCALE_IDEFAULTMACCODEPAGE: return l.mac_cp;
    case LOCALE_IMEASURE: return l.measure;
    case LOCALE_IPAPERSIZE: return l.paper;
    case LOCALE_IDIGITS:
    // LOCALE_IDIGITS is 2 for every locale. LOCALE_ICURRDIGITS is 0 where the ANSI page is 932 or
    // 949, and 2 elsewhere.
    case LOCALE_ICURRDIGITS: return l.ansi_cp == 932 || l.ansi_cp == 949 ? (type == LOCALE_ICURRDIGITS ? 0 : 2) : 2;
    case LOCALE_ILZERO: return 1;
    case LOCALE_INEGNUMBER: return 1;
    case LOCALE_IDATE:
    case LOCALE_ILDATE: return l.date_order;
    case LOCALE_ITIME: return l.clock24;
    case LOCALE_IREADINGLAYOUT: return l.right_to_left;
    case LOCALE_IFIRSTDAYOFWEEK: return l.first_day;
    // The table has no currency layout of its own, so this value and LOCALE_INEGCURR are derived
    // from the measure and the ANSI page. A new row gets its layout from those two fields.
    case LOCALE_ICURRENCY: return l.measure == 1 || l.ansi_cp == 932 ? 0 : 3;
    case LOCALE_INEGCURR: return l.measure == 1 ? 0 : 8;
    default: return std::nullopt;
  }
}

// Gives a type as text. Types without a case of their own fall through to numeric and are written
// in decimal, so a new numeric type needs adding only there. The result is nullopt when neither
// function knows the type.
std::optional<std::u16string> text(const Entry &l, LCTYPE type) {
  auto display = [&](const char16_t *lang, const char16_t *ctry) { return std::u16string(lang) + u" (" + ctry + u")"; };
  switch (type) {
    case LOCALE_ILANGUAGE:
    // The language id is text in hex but a plain number in numeric: 0x0409 reads "0409" here and
    // 1033 with LOCALE_RETURN_NUMBER.
    case LOCALE_IDEFAULTLANGUAGE: return hex4(l.lcid);
    case LOCALE_SLANGUAGE:
    case LOCALE_SENGLISHDISPLAYNAME: return display(l.eng_lang, l.eng_ctry);
    case LOCALE_SNATIVEDISPLAYNAME: return display(l.native_lang, l.native_ctry);
    case LOCALE_SABBREVLANGNAME: return std::u16string(l.abbrev_lang);
    case LOCALE_SNATIVELANGNAME: return std::u16string(l.native_lang);
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY: return std::u16string(l.eng_ctry);
    case LOCALE_SABBREVCTRYNAME: return std::u16string(l.abbrev_ctry);
    case LOCALE_SNATIVECTRYNAME: return std::u16string(l.native_ctry);
    case LOCALE_SENGLANGUAGE: return std::u16string(l.eng_lang);
    case LOCALE_SLIST: return std::u16string(l.list);
    case LOCALE_SDECIMAL:
    case LOCALE_SMONDECIMALSEP: return std::u16string(l.decimal);
    case LOCALE_STHOUSAND:
    case LOCALE_SMONTHOUSANDSEP: return std::u16string(l.thousand);
    case LOCALE_SGROUPING:
    case LOCALE_SMONGROUPING: return std::u16string(u"3;0");
    case LOCALE_SNATIVEDIGITS: return std::u16string(u"0123456789");
    case LOCALE_SCURRENCY: return std::u16string(l.currency);
    case LOCALE_SINTLSYMBOL: return std::u16string(l.intl_symbol);
    case LOCALE_SDATE: return std::u16string(l.date_sep);
    case LOCALE_STIME: return std::u16string(u":");
    case LOCALE_SSHORTDATE: return std::u16string(l.short_date);
    case LOCALE_SLONGDATE: return std::u16string(l.long_date);
    case LOCALE_STIMEFORMAT: return std::u16string(l.time_format);
    // Empty with a 24-hour clock. That is still a successful answer, with a length of 1 for the
    // terminator.
    case LOCALE_S1159: return std::u16string(l.clock24 ? u"" : u"AM");
    case LOCALE_S2359: return std::u16string(l.clock24 ? u"" : u"PM");
    case LOCALE_SISO639LANGNAME: return std::u16string(l.iso639);
    case LOCALE_SISO3166CTRYNAME: return std::u16string(l.iso3166);
    case LOCALE_SNAME: return std::u16string(l.name);
    default:
      if (auto n = numeric(l, type)) return number(*n);
      return std::nullopt;
  }
}

// Sets the last error and gives the 0 that callers return as failure.
int fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// GetLocaleInfoW's answer: characters with the terminator, or with LOCALE_RETURN_NUMBER a DWORD in two WCHARs.
int locale_info(const Entry *l, LCTYPE type, LPWSTR out, int cch) {
  // A null buffer is accepted only with a count of 0, which asks for the size.
  if (cch < 0 || (cch > 0 && !out)) return fail(ERROR_INVALID_PARAMETER);
  if (!l) return fail(ERROR_INVALID_PARAMETER);
  // The option flags are removed so that the remaining value matches the case labels in numeric
  // and text.
  const LCTYPE base = type & ~static_cast<LCTYPE>(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
  if (type & LOCALE_RETURN_NUMBER) {
    auto n = numeric(*l, base);
    // A type that exists only as text cannot be returned as a number.
    if (!n) return fail(ERROR_INVALID_FLAGS);
    if (cch == 0) return 2;
    if (cch < 2) return fail(ERROR_INSUFFICIENT_BUFFER);
    const DWORD v = *n;
    // Copied bytewise because a WCHAR buffer need not be aligned for a DWORD; the four bytes fill
    // two WCHARs.
    std::memcpy(out, &v, sizeof v);
    return 2;
  }
  auto s = text(*l, base);
  if (!s) return fail(ERROR_INVALID_FLAGS);
  const int needed = static_cast<int>(s->size() + 1);
  if (cch == 0) return needed;
  // A buffer that is too small is left untouched.
  if (cch < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  s->copy(out, s->size());
  out[s->size()] = 0;
  return needed;
}

}  // namespace

QVAPI LANGID WINAPI GetUserDefaultLangID(void) { return LANGIDFROMLCID(user_lcid()); }
QVAPI LANGID WINAPI GetSystemDefaultLangID(void) { return LANGIDFROMLCID(user_lcid()); }
QVAPI LCID WINAPI GetUserDefaultLCID(void) { return user_lcid(); }
QVAPI LCID WINAPI GetSystemDefaultLCID(void) { return user_lcid(); }
QVAPI LANGID WINAPI GetUserDefaultUILanguage(void) { return qv::platform::current_settings()->ui_language; }
QVAPI LANGID WINAPI GetSystemDefaultUILanguage(void) { return qv::platform::current_settings()->ui_language; }
// The thread's own locale comes first, then the user's.
QVAPI LCID WINAPI GetThreadLocale(void) { return t_thread_locale ? *t_thread_locale : user_lcid(); }

QVAPI BOOL WINAPI SetThreadLocale(LCID Locale) {
  // resolve serves only as a check here; the id is stored as it was passed.
  if (!resolve(Locale)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_thread_locale = Locale;
  return TRUE;
}

QVAPI BOOL WINAPI IsValidLocale(LCID Locale, DWORD) { return qv::locale::find(Locale) ? TRUE : FALSE; }

QVAPI int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
  return locale_info(resolve(Locale), LCType, lpLCData, cchData);
}

QVAPI int WINAPI GetLocaleInfoEx(LPCWSTR lpLocaleName, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
  // A null name means the user's locale. An unknown name leaves l null, which locale_info refuses.
  const Entry *l = lpLocaleName ? qv::locale::find(qv::wview(lpLocaleName)) : resolve(LOCALE_USER_DEFAULT);
  return locale_info(l, LCType, lpLCData, cchData);
}

// The narrow form counts bytes in the locale's ANSI page (or CP_ACP with LOCALE_USE_CP_ACP).
QVAPI int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
  const Entry *l = resolve(Locale);
  // The number is the same four bytes in both forms, so only the counts change: a 4-byte buffer is
  // passed on as 2 WCHARs, and the answer 2 becomes 4. A failure stays 0.
  if (LCType & LOCALE_RETURN_NUMBER) return locale_info(l, LCType, reinterpret_cast<LPWSTR>(lpLCData), cchData / 2) * 2;
  if (cchData < 0 || (cchData > 0 && !lpLCData) || !l) return fail(ERROR_INVALID_PARAMETER);
  WCHAR wide[256];
  // locale_info has already set the last error. A text that does not fit the 256 characters fails
  // here too.
  if (!locale_info(l, LCType, wide, 256)) return 0;
  // The size is taken after conversion, because a character may need more than one byte in the
  // chosen page.
  const std::string s = qv::utf16_to_ansi(qv::wview(wide), (LCType & LOCALE_USE_CP_ACP) ? CP_ACP : l->ansi_cp);
  const int needed = static_cast<int>(s.size() + 1);
  if (cchData == 0) return needed;
  if (cchData < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  s.copy(lpLCData, s.size());
  lpLCData[s.size()] = 0;
  return needed;
}

QVAPI LCID WINAPI LocaleNameToLCID(LPCWSTR lpName, DWORD) {
  // A null name stands for the user's locale and gives the id straight from the settings, without
  // a table lookup.
  if (!lpName) return user_lcid();
  const Entry *l = qv::locale::find(qv::wview(lpName));
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return l->lcid;
}

QVAPI int WINAPI LCIDToLocaleName(LCID Locale, LPWSTR lpName, int cchName, DWORD) {
  // Default ids are resolved first, so LOCALE_USER_DEFAULT gives the name of the actual locale.
  const Entry *l = resolve(Locale);
  if (!l) return fail(ERROR_INVALID_PARAMETER);
  const std::u16string_view n = l->name;
  const int needed = static_cast<int>(n.size() + 1);
  // A count of 0 asks for the size, terminator included, and is answered before lpName is checked.
  // A negative count fails below as too small.
  if (cchName == 0) return needed;
  if (!lpName || cchName < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  n.copy(lpName, n.size());
  lpName[n.size()] = 0;
  return needed;
}
