// The locales the system meets, with the values GetLocaleInfo answers for them.
#pragma once
#include <array>
#include <string_view>

#include "win/types.h"

namespace qv::locale {

// Read-only regional data, one aggregate per locale, so that locale queries can be answered
// without asking the host. Rows in kLocales are filled by position: the order of the fields here
// is the order of the values in each row, and moving, adding or removing a field means editing all
// 29 rows. Many neighbours share a type, so a swapped pair of values still compiles. The two find
// overloads look a row up by its numeric id or by its name, and no two rows share either key. The
// strings are literals, so their pointers stay valid for the life of the program.
struct Locale {
  // The low 10 bits give the primary language and the bits above them the sublanguage. 0x040C and
  // 0x0C0C both end in 0x0C, French, with sublanguages 1 and 3, so comparing whole ids keeps fr-FR
  // and fr-CA apart.
  LCID lcid;
  // In each row this equals iso639, a hyphen and iso3166, as in "nb", "NO" and "nb-NO". The three
  // are stored separately, so change them together.
  const char16_t *name;         // LOCALE_SNAME
  // Not a key: "en" occurs in four rows, and "fr", "pt" and "zh" in two each.
  const char16_t *iso639;       // LOCALE_SISO639LANGNAME
  // Not a key either, because en-CA and fr-CA both hold "CA".
  const char16_t *iso3166;      // LOCALE_SISO3166CTRYNAME
  // Tells regional variants apart, as ENU and ENG do, so it is unique in the table where iso639 is
  // not.
  const char16_t *abbrev_lang;  // LOCALE_SABBREVLANGNAME
  // Can differ from the language abbreviation beside it: es-ES has ESN there and ESP here.
  const char16_t *abbrev_ctry;  // LOCALE_SABBREVCTRYNAME
  // English name, yet not pure ASCII: the nb-NO entry contains U+00E5, so narrowing it needs a
  // real conversion.
  const char16_t *eng_lang;     // LOCALE_SENGLANGUAGE
  const char16_t *eng_ctry;     // LOCALE_SENGCOUNTRY
  const char16_t *native_lang;  // LOCALE_SNATIVELANGNAME
  const char16_t *native_ctry;  // LOCALE_SNATIVECTRYNAME
  // Not unique and not always the dialling prefix: both Canadian rows hold 2, while the United
  // States holds 1.
  UINT country_code;            // LOCALE_ICOUNTRY
  // Three separate encodings for one locale. The first two agree in the Japanese, Chinese, Korean
  // and Thai rows (932 and 932, for example) but differ elsewhere, so they can't be interchanged:
  // U+00E9 is byte 0xE9 in 1252 and 0x82 in 850.
  UINT ansi_cp, oem_cp, mac_cp;
  // Just en-US holds 1.
  UINT measure;                 // 0 metric, 1 U.S.
  // Can't be derived from measure: en-CA and fr-CA are metric but use letter paper.
  UINT paper;                   // 1 letter, 9 A4
  // Each row with a decimal comma has ";" as list separator, so that "1,5;2,5" still splits into
  // two numbers. The value 1234.5 is "1,234.5" with the en-US marks and "1.234,5" with the de-DE
  // ones. Several rows, fr-FR among them, group with the no-break space U+00A0, which doesn't
  // compare equal to an ordinary space.
  const char16_t *decimal, *thousand, *list;
  // Windows picture strings: case matters (M month, m minute, H 24-hour, h 12-hour, tt the AM/PM
  // mark) and text in single quotes is copied literally. 5 March 2024 comes out as 3/5/2024 from
  // "M/d/yyyy" and 05/03/2024 from "dd/MM/yyyy". The separator is also spelled out inside
  // short_date, so a change to one needs the same change in the other.
  const char16_t *date_sep, *short_date, *long_date, *time_format;
  // Repeats the order of the parts in short_date and must agree with it: "yyyy-MM-dd" goes with 2.
  UINT date_order;              // LOCALE_IDATE: 0 M-D-Y, 1 D-M-Y, 2 Y-M-D
  // 1 for a 24-hour clock, 0 for a 12-hour one. It must match time_format: rows with H hold 1,
  // rows with h and tt hold 0.
  UINT clock24;                 // LOCALE_ITIME
  // The symbol is for display and is ambiguous, since "$" serves USD, CAD and AUD; the
  // three-letter code identifies the currency. Symbols vary in length, and the ar-SA one ends in
  // an invisible right-to-left mark.
  const char16_t *currency, *intl_symbol;
  // Set to 1 for he-IL and ar-SA, 0 in the other rows.
  UINT right_to_left;           // LOCALE_IREADINGLAYOUT
  // Counts from Monday, unlike SYSTEMTIME and struct tm, where Sunday is 0. Convert with
  // (first_day + 1) % 7: 6 becomes 0 and 0 becomes 1.
  UINT first_day;               // LOCALE_IFIRSTDAYOFWEEK: 0 Monday .. 6 Sunday
};

// clang-format off
inline constexpr std::array<Locale, 29> kLocales = {{
  {0x0409, u"en-US", u"en", u"US", u"ENU", u"USA", u"English", u"United States", u"English", u"United States", 1, 1252, 437, 10000, 1, 1, u".", u",", u",", u"/", u"M/d/yyyy", u"dddd, MMMM d, yyyy", u"h:mm:ss tt", 0, 0, u"$", u"USD", 0, 6},
  {0x0809, u"en-GB", u"en", u"GB", u"ENG", u"GBR", u"English", u"United Kingdom", u"English", u"United Kingdom", 44, 1252, 850, 10000, 0, 9, u".", u",", u",", u"/", u"dd/MM/yyyy", u"dd MMMM yyyy", u"HH:mm:ss", 1, 1, u"\u00A3", u"GBP", 0, 0},
  {0x1009, u"en-CA", u"en", u"CA", u"ENC", u"CAN", u"English", u"Canada", u"English", u"Canada", 2, 1252, 850, 10000, 0, 1, u".", u",", u",", u"-", u"yyyy-MM-dd", u"MMMM d, yyyy", u"h:mm:ss tt", 2, 0, u"$", u"CAD", 0, 6},
  {0x0C09, u"en-AU", u"en", u"AU", u"ENA", u"AUS", u"English", u"Australia", u"English", u"Australia", 61, 1252, 850, 10000, 0, 9, u".", u",", u",", u"/", u"d/MM/yyyy", u"dddd, d MMMM yyyy", u"h:mm:ss tt", 1, 0, u"$", u"AUD", 0, 0},
  {0x0411, u"ja-JP", u"ja", u"JP", u"JPN", u"JPN", u"Japanese", u"Japan", u"\u65E5\u672C\u8A9E", u"\u65E5\u672C", 81, 932, 932, 10001, 0, 9, u".", u",", u",", u"/", u"yyyy/MM/dd", u"yyyy'\u5E74'M'\u6708'd'\u65E5'", u"H:mm:ss", 2, 1, u"\u00A5", u"JPY", 0, 6},
  {0x0407, u"de-DE", u"de", u"DE", u"DEU", u"DEU", u"German", u"Germany", u"Deutsch", u"Deutschland", 49, 1252, 850, 10000, 0, 9, u",", u".", u";", u".", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"HH:mm:ss", 1, 1, u"\u20AC", u"EUR", 0, 0},
  {0x040C, u"fr-FR", u"fr", u"FR", u"FRA", u"FRA", u"French", u"France", u"fran\u00E7ais", u"France", 33, 1252, 850, 10000, 0, 9, u",", u"\u00A0", u";", u"/", u"dd/MM/yyyy", u"dddd d MMMM yyyy", u"HH:mm:ss", 1, 1, u"\u20AC", u"EUR", 0, 0},
  {0x0C0C, u"fr-CA", u"fr", u"CA", u"FRC", u"CAN", u"French", u"Canada", u"fran\u00E7ais", u"Canada", 2, 1252, 850, 10000, 0, 1, u",", u"\u00A0", u";", u"-", u"yyyy-MM-dd", u"d MMMM yyyy", u"HH:mm:ss", 2, 1, u"$", u"CAD", 0, 6},
  {0x0410, u"it-IT", u"it", u"IT", u"ITA", u"ITA", u"Italian", u"Italy", u"italiano", u"Italia", 39, 1252, 850, 10000, 0, 9, u",", u".", u";", u"/", u"dd/MM/yyyy", u"dddd d MMMM yyyy", u"HH:mm:ss", 1, 1, u"\u20AC", u"EUR", 0, 0},
  {0x0C0A, u"es-ES", u"es", u"ES", u"ESN", u"ESP", u"Spanish", u"Spain", u"espa\u00F1ol", u"Espa\u00F1a", 34, 1252, 850, 10000, 0, 9, u",", u".", u";", u"/", u"dd/MM/yyyy", u"dddd, d' de 'MMMM' de 'yyyy", u"H:mm:ss", 1, 1, u"\u20AC", u"EUR", 0, 0},
  {0x0416, u"pt-BR", u"pt", u"BR", u"PTB", u"BRA", u"Portuguese", u"Brazil", u"portugu\u00EAs", u"Brasil", 55, 1252, 850, 10000, 0, 9, u",", u".", u";", u"/", u"dd/MM/yyyy", u"dddd, d' de 'MMMM' de 'yyyy", u"HH:mm:ss", 1, 1, u"R$", u"BRL", 0, 6},
  {0x0816, u"pt-PT", u"pt", u"PT", u"PTG", u"PRT", u"Portuguese", u"Portugal", u"portugu\u00EAs", u"Portugal", 351, 1252, 850, 10000, 0, 9, u",", u"\u00A0", u";", u"/", u"dd/MM/yyyy", u"dddd, d' de 'MMMM' de 'yyyy", u"HH:mm:ss", 1, 1, u"\u20AC", u"EUR", 0, 6},
  {0x0413, u"nl-NL", u"nl", u"NL", u"NLD", u"NLD", u"Dutch", u"Netherlands", u"Nederlands", u"Nederland", 31, 1252, 850, 10000, 0, 9, u",", u".", u";", u"-", u"d-M-yyyy", u"dddd d MMMM yyyy", u"HH:mm:ss", 1, 1, u"\u20AC", u"EUR", 0, 0},
  {0x041D, u"sv-SE", u"sv", u"SE", u"SVE", u"SWE", u"Swedish", u"Sweden", u"svenska", u"Sverige", 46, 1252, 850, 10000, 0, 9, u",", u"\u00A0", u";", u"-", u"yyyy-MM-dd", u"'den 'd MMMM yyyy", u"HH:mm:ss", 2, 1, u"kr", u"SEK", 0, 0},
  {0x0406, u"da-DK", u"da", u"DK", u"DAN", u"DNK", u"Danish", u"Denmark", u"dansk", u"Danmark", 45, 1252, 850, 10000, 0, 9, u",", u".", u";", u"-", u"dd-MM-yyyy", u"d. MMMM yyyy", u"HH:mm:ss", 1, 1, u"kr.", u"DKK", 0, 0},
  {0x040B, u"fi-FI", u"fi", u"FI", u"FIN", u"FIN", u"Finnish", u"Finland", u"suomi", u"Suomi", 358, 1252, 850, 10000, 0, 9, u",", u"\u00A0", u";", u".", u"d.M.yyyy", u"d. MMMM'ta 'yyyy", u"H:mm:ss", 1, 1, u"\u20AC", u"EUR", 0, 0},
  {0x0414, u"nb-NO", u"nb", u"NO", u"NOR", u"NOR", u"Norwegian (Bokm\u00E5l)", u"Norway", u"norsk (bokm\u00E5l)", u"Norge", 47, 1252, 850, 10000, 0, 9, u",", u"\u00A0", u";", u".", u"dd.MM.yyyy", u"d. MMMM yyyy", u"HH:mm:ss", 1, 1, u"kr", u"NOK", 0, 0},
  {0x0415, u"pl-PL", u"pl", u"PL", u"PLK", u"POL", u"Polish", u"Poland", u"polski", u"Polska", 48, 1250, 852, 10029, 0, 9, u",", u"\u00A0", u";", u".", u"dd.MM.yyyy", u"dddd, d MMMM yyyy", u"HH:mm:ss", 1, 1, u"z\u0142", u"PLN", 0, 0},
  {0x0405, u"cs-CZ", u"cs", u"CZ", u"CSY", u"CZE", u"Czech", u"Czechia", u"\u010De\u0161tina", u"\u010Cesko", 420, 1250, 852, 10029, 0, 9, u",", u"\u00A0", u";", u".", u"dd.MM.yyyy", u"dddd d. MMMM yyyy", u"H:mm:ss", 1, 1, u"K\u010D", u"CZK", 0, 0},
  {0x040E, u"hu-HU", u"hu", u"HU", u"HUN", u"HUN", u"Hungarian", u"Hungary", u"magyar", u"Magyarorsz\u00E1g", 36, 1250, 852, 10029, 0, 9, u",", u"\u00A0", u";", u".", u"yyyy. MM. dd.", u"yyyy. MMMM d., dddd", u"H:mm:ss", 2, 1, u"Ft", u"HUF", 0, 0},
  {0x0419, u"ru-RU", u"ru", u"RU", u"RUS", u"RUS", u"Russian", u"Russia", u"\u0440\u0443\u0441\u0441\u043A\u0438\u0439", u"\u0420\u043E\u0441\u0441\u0438\u044F", 7, 1251, 866, 10007, 0, 9, u",", u"\u00A0", u";", u".", u"dd.MM.yyyy", u"d MMMM yyyy '\u0433.'", u"H:mm:ss", 1, 1, u"\u20BD", u"RUB", 0, 0},
  {0x0408, u"el-GR", u"el", u"GR", u"ELL", u"GRC", u"Greek", u"Greece", u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1", 30, 1253, 737, 10006, 0, 9, u",", u".", u";", u"/", u"d/M/yyyy", u"dddd, d MMMM yyyy", u"h:mm:ss tt", 1, 0, u"\u20AC", u"EUR", 0, 0},
  {0x041F, u"tr-TR", u"tr", u"TR", u"TRK", u"TUR", u"Turkish", u"Turkey", u"T\u00FCrk\u00E7e", u"T\u00FCrkiye", 90, 1254, 857, 10081, 0, 9, u",", u".", u";", u".", u"d.MM.yyyy", u"d MMMM yyyy dddd", u"HH:mm:ss", 1, 1, u"\u20BA", u"TRY", 0, 0},
  {0x040D, u"he-IL", u"he", u"IL", u"HEB", u"ISR", u"Hebrew", u"Israel", u"\u05E2\u05D1\u05E8\u05D9\u05EA", u"\u05D9\u05E9\u05E8\u05D0\u05DC", 972, 1255, 862, 10005, 0, 9, u".", u",", u",", u"/", u"dd/MM/yyyy", u"dddd dd MMMM yyyy", u"HH:mm:ss", 1, 1, u"\u20AA", u"ILS", 1, 6},
  {0x0401, u"ar-SA", u"ar", u"SA", u"ARA", u"SAU", u"Arabic", u"Saudi Arabia", u"\u0627\u0644\u0639\u0631\u0628\u064A\u0629", u"\u0627\u0644\u0645\u0645\u0644\u0643\u0629 \u0627\u0644\u0639\u0631\u0628\u064A\u0629 \u0627\u0644\u0633\u0639\u0648\u062F\u064A\u0629", 966, 1256, 720, 10004, 0, 9, u".", u",", u";", u"/", u"dd/MM/yy", u"dd/MMMM/yyyy", u"hh:mm:ss tt", 1, 0, u"\u0631.\u0633.\u200F", u"SAR", 1, 6},
  {0x0804, u"zh-CN", u"zh", u"CN", u"CHS", u"CHN", u"Chinese (Simplified)", u"China", u"\u4E2D\u6587(\u7B80\u4F53)", u"\u4E2D\u56FD", 86, 936, 936, 10008, 0, 9, u".", u",", u",", u"/", u"yyyy/M/d", u"yyyy'\u5E74'M'\u6708'd'\u65E5'", u"H:mm:ss", 2, 1, u"\u00A5", u"CNY", 0, 0},
  {0x0404, u"zh-TW", u"zh", u"TW", u"CHT", u"TWN", u"Chinese (Traditional)", u"Taiwan", u"\u4E2D\u6587(\u7E41\u9AD4)", u"\u53F0\u7063", 886, 950, 950, 10002, 0, 9, u".", u",", u",", u"/", u"yyyy/M/d", u"yyyy'\u5E74'M'\u6708'd'\u65E5'", u"tt hh:mm:ss", 2, 0, u"NT$", u"TWD", 0, 6},
  {0x0412, u"ko-KR", u"ko", u"KR", u"KOR", u"KOR", u"Korean", u"Korea", u"\uD55C\uAD6D\uC5B4", u"\uB300\uD55C\uBBFC\uAD6D", 82, 949, 949, 10003, 0, 9, u".", u",", u",", u"-", u"yyyy-MM-dd", u"yyyy'\uB144' M'\uC6D4' d'\uC77C' dddd", u"tt h:mm:ss", 2, 0, u"\u20A9", u"KRW", 0, 6},
  {0x041E, u"th-TH", u"th", u"TH", u"THA", u"THA", u"Thai", u"Thailand", u"\u0E44\u0E17\u0E22", u"\u0E44\u0E17\u0E22", 66, 874, 874, 10021, 0, 9, u".", u",", u",", u"/", u"d/M/yyyy", u"d MMMM yyyy", u"H:mm:ss", 1, 1, u"\u0E3F", u"THB", 0, 0},
}};
// clang-format on

// The entry for a language id or locale name; nullptr when the layer does not know it.
const Locale *find(LCID lcid);
// Takes a view, which can't be built from a null pointer, so a caller holding a possibly null name
// must test it first.
const Locale *find(std::u16string_view name);

}  // namespace qv::locale
