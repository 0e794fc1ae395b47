/*
 * Turns the binary overlay report read from a device into display text for a fixed set of slots,
 * and runs the queries that refresh that report and the header/footer list. A sync needs a list
 * buffer to read into; it calls the refresher and, only when that succeeds, sets a loaded flag and
 * decodes the result. Decoding maps device words to display keys, then looks the keys up in a text
 * table that starts with built-in English and is then offered to the model file. States live in
 * one static map keyed by the sheet's UI state, so release must run while the context still yields
 * that same key.
 */
#include "device_overlay_list.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "device_refresh.h"
#include "model_generation.h"
#include "model_text.h"
#include "model_texts.h"
#include "preview.h"
#include "sheet_device_state.h"
#include "sibling_path.h"
#include "table_fillers.h"
#include "vmd_file.h"

namespace {

struct KeyMap {
  const char *device;
  const char *display;
};

// Two uses depend on this table: translating the report's paper words, and seeding the default
// texts in DevOverlayDisplayStrings, where the device word itself becomes the text shown.
constexpr KeyMap kPaperKeys[] = {
    {"A3", "DevOvlLAPI_A3"}, {"B4", "DevOvlLAPI_B4"}, {"A4", "DevOvlLAPI_A4"}, {"B5", "DevOvlLAPI_B5"},
    {"A5", "DevOvlLAPI_A5"}, {"B6", "DevOvlLAPI_B6"}, {"A6", "DevOvlLAPI_A6"}, {"Fls1", "DevOvlLAPI_8x13"},
    {"Fls2", "DevOvlLAPI_8qtr13"}, {"Fls3", "DevOvlLAPI_8half13"}, {"Fls4", "DevOvlLAPI_220330mm"},
    {"Fls5", "DevOvlLAPI_8half13half"}, {"Fls6", "DevOvlLAPI_8hq13qtr"}, {"In11x17", "DevOvlLAPI_11x17inch"},
    {"In8_1_2x14", "DevOvlLAPI_8half14"}, {"In8_1_2x11", "DevOvlLAPI_8half11"},
    {"In7_1_4x10_1_2", "DevOvlLAPI_7qtr10half"}, {"In5_1_2x8_1_2", "DevOvlLAPI_5half8half"},
    {"JapanesePostCard", "DevOvlLAPI_JpnPostcard"}, {"PostCard4x6", "DevOvlLAPI_4x6Postcard"},
    {"8K_3", "DevOvlLAPI_8K"}, {"16K_3", "DevOvlLAPI_16K"}, {"PhotoE", "DevOvlLAPI_E_Size"},
    {"PhotoL", "DevOvlLAPI_L_Sise"}, {"9x13", "DevOvlLAPI_9cm13cm"}, {"10x15", "DevOvlLAPI_10cm15cm"},
    {"13x18", "DevOvlLAPI_13cm18cm"}, {"In4x6", "DevOvlLAPI_4x6inch"}, {"In3x5", "DevOvlLAPI_3x5inch"},
    {"In225x325", "DevOvlLAPI__2qtr13qtr1"}, {"Custom", "DevOvlLAPI_UserPaper"}, {"Unknown", "DevOvl_Unknown"},
    {"Unidentified", "DevOvl_Unknown"}};
constexpr KeyMap kOrientationKeys[] = {
    {"Sef", "DevOvlLAPI_Landscape"}, {"Lef", "DevOvlLAPI_Portrait"}, {"Unidentified", "DevOvl_Unknown"}};
constexpr KeyMap kColorKeys[] = {
    {"Black", "DevOvlLAPI_Black"}, {"FullColor", "DevOvlLAPI_FullColor"}, {"Unidentified", "DevOvl_Unknown"}};
constexpr KeyMap kResolutionKeys[] = {{"Dpi600x600", "DevOvlLAPI_600dpi"}, {"Unidentified", "DevOvl_Unknown"}};

// A text field of a record: it ends at its terminator or at the field's end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  // A field filled to its last byte has no terminator; strnlen then stops at N instead of running
  // into the next field of the record.
  return std::string(field, strnlen(field, N));
}

template <size_t N>
const char *MapKey(const KeyMap (&table)[N], const std::string &key) {
  // The search ignores case, so "a4" finds "A4". A word that is not listed gives the unknown key,
  // so the column shows a text instead of staying blank.
  for (const KeyMap &m : table)
    if (key.size() <= 32 && _stricmp(m.device, key.c_str()) == 0) return m.display;
  return "DevOvl_Unknown";
}

void Put(WCHAR (&dest)[48], std::u16string_view text) {
  // Clearing the whole cell first keeps the tail of a longer old text from showing after a shorter
  // one, and copying at most 47 characters leaves the terminator. The text must therefore not be a
  // view into the same cell.
  std::fill(std::begin(dest), std::end(dest), 0);
  std::copy_n(text.begin(), std::min<size_t>(text.size(), 47), dest);
}

std::u16string Display(const DisplayStringRow *table, const char *key) {
  WCHAR text[48] = {};
  GetDevOvlDispString(table, key, text, 48);
  return text;
}

void MarkAll(DeviceOverlayState &state, const DisplayStringRow *table, const char *key) {
  const std::u16string text = Display(table, key);
  for (int i = 0; i < kDeviceOverlaySlots; ++i) {
    DeviceOverlaySlot &s = state.slots[i];
    // Reported slots keep their texts. The reset clears the flags first to reach every slot; the
    // fill sets them first to reach only the rest.
    if (s.bReported) continue;
    Put(s.szName, state.defaultNames[i]);
    for (WCHAR(*column)[48] : {&s.szPaper, &s.szOrientation, &s.szColor, &s.szDate, &s.szResolution})
      Put(*column, text);
  }
}

std::u16string Utf8ToWide(const std::string &text) {
  WCHAR out[64] = {};
  // An empty text makes the conversion return 0, which becomes an empty string. A 32-byte field
  // can give no more than 32 characters, so 63 is enough.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out, 63);
  return std::u16string(out, n > 0 ? size_t(n) : 0);
}

std::u16string AnsiToWide(const std::string &text) {
  WCHAR out[16] = {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out, 15);
  return std::u16string(out, n > 0 ? size_t(n) : 0);
}

struct Refreshers {
  DeviceListRefreshFn overlays = nullptr, headerFooter = nullptr;
};
// The device link of the sheet's printer, into the lists the sheet keeps (the host's buffers, or the 2012
// UI state's own); the user's fetch says why it failed.
BOOL FetchFromDevice(bool overlays, HWND window, const SheetContext *ctx, BOOL withMessages) {
  SheetUiState *ui = GetSheetUiState(ctx);
  void *cache = nullptr;
  if (ui) std::memcpy(&cache, &ui->linkApiCache, sizeof cache);
  auto *link = static_cast<qv::devlink::LinkApiCache *>(cache);
  HANDLE printer = GetSheetPrinter(ctx);
  // Both forms of "no printer" become null here, so the refresh functions get a single value for
  // it.
  if (printer == INVALID_HANDLE_VALUE) printer = nullptr;
  DeviceOptionBlock *options = GetSheetDeviceOptions(ctx);
  OEMDEV *block = GetWorkOEMDev(ctx);
  using Refresh = BOOL (*)(HWND, HANDLE, qv::devlink::LinkApiCache *, DeviceOptionBlock *, OEMDEV *, SheetUiState *);
  const Refresh refresh = overlays ? (withMessages ? &qv::devlink::RefreshDeviceOverlayListEx : &qv::devlink::RefreshDeviceOverlayList)
                                   : (withMessages ? &qv::devlink::RefreshDeviceHeaderFooterListEx
                                                   : &qv::devlink::RefreshDeviceHeaderFooterList);
  return refresh(window, printer, link, options, block, ui);
}
// These two wrappers fix the list choice so that each query fits DeviceListRefreshFn, which has no
// parameter for it.
BOOL FetchOverlaysFromDevice(HWND window, const SheetContext *ctx, BOOL withMessages) {
  return FetchFromDevice(true, window, ctx, withMessages);
}
BOOL FetchHeaderFooterFromDevice(HWND window, const SheetContext *ctx, BOOL withMessages) {
  return FetchFromDevice(false, window, ctx, withMessages);
}

Refreshers &TheRefreshers() {
  static Refreshers r{&FetchOverlaysFromDevice, &FetchHeaderFooterFromDevice};
  return r;
}

std::map<const void *, std::unique_ptr<DeviceOverlayState>> &States() {
  static std::map<const void *, std::unique_ptr<DeviceOverlayState>> states;
  return states;
}

// Contexts that share a UI state share one set of slots, and contexts without one all share the
// entry under null.
const void *SheetKey(const SheetContext *ctx) { return GetSheetUiState(ctx); }

}  // namespace

void GetDevOvlDispString(const DisplayStringRow *table, const char *key, WCHAR *out, size_t capacity) {
  if (!out || !capacity) return;
  // The output is cleared before the table and key are checked, so a miss leaves an empty text
  // rather than the caller's old one.
  std::fill(out, out + capacity, 0);
  if (!table || !key) return;
  // Row 0 is the dialog's title row, so the search starts after it and the title's key is never
  // found.
  for (const DisplayStringRow *row = table + 1; !EndsDisplayStringTable(*row); ++row) {
    // The comparison looks at no more than the row's key width, so a longer key could match on its
    // first part alone; the length test refuses it.
    if (_strnicmp(row->szKey, key, sizeof row->szKey) != 0 || std::strlen(key) >= sizeof row->szKey) continue;
    const size_t n = std::min(capacity - 1, std::char_traits<char16_t>::length(row->szText));
    std::copy_n(row->szText, n, out);
    return;
  }
}

const DisplayStringRow *DevOverlayDisplayStrings() {
  // The table is built once, on the first call, and stays in place afterwards, so callers may keep
  // the returned pointer.
  static const std::vector<DisplayStringRow> rows = [] {
    std::vector<DisplayStringRow> r;
    auto add = [&r](const char *key, const char16_t *text) {
      DisplayStringRow row{};
      // Only the first row added gets the control id 3108; the rest get -1. The test works because
      // it runs before push_back.
      row.anControlId[0] = r.empty() ? 3108 : -1;
      std::strncpy(row.szKey, key, sizeof row.szKey - 1);
      std::u16string_view t(text);
      std::copy_n(t.begin(), std::min<size_t>(t.size(), kDisplayStringChars - 1), row.szText);
      r.push_back(row);
    };
    add("Dlg_DevOverlayInfo", u"Device Overlay");
    add("DevOvl_Unknown", u"Unknown");
    add("DevOvl_OFF", u"---");
    for (const KeyMap &m : kPaperKeys)
      if (std::strcmp(m.display, "DevOvl_Unknown") != 0) add(m.display, Utf8ToWide(m.device).c_str());
    add("DevOvlLAPI_Landscape", u"Landscape");
    add("DevOvlLAPI_Portrait", u"Portrait");
    add("DevOvlLAPI_Black", u"Black");
    add("DevOvlLAPI_FullColor", u"Full Colour");
    add("DevOvlLAPI_600dpi", u"600 dpi");
    // The empty row must be in place before the model file is read, since lookups run until they
    // meet it.
    r.push_back(DisplayStringRow{});
    const std::u16string path = ModuleSiblingPath(LinkedModule(), LibraryModelFileName());
    // Without a path or a readable file the built-in English texts stay.
    if (VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()))) {
      VmdLoadDisplayStrings(file, "Dlg_DevOverlayInfo", r.data());
      VmdCloseFile(file);
    }
    return r;
  }();
  return rows.data();
}

void ResetDeviceOverlaySlots(DeviceOverlayState &state, const DisplayStringRow *table) {
  for (DeviceOverlaySlot &s : state.slots) s.bReported = 0;
  MarkAll(state, table, "DevOvl_Unknown");
}

void FillDeviceOverlaySlots(DeviceOverlayState &state, std::span<const BYTE> report, const DisplayStringRow *table) {
  if (report.size() >= 2) {
    WORD count = 0;
    std::memcpy(&count, report.data(), 2);
    // The size test comes first because the subtraction is unsigned and would wrap for a report
    // shorter than its header. A full report gives (18404 - 4) / 184 = 100 records.
    const size_t fits = report.size() > kOverlayRecordsAt ? (report.size() - kOverlayRecordsAt) / kOverlayRecordSize : 0;
    const size_t n = std::min<size_t>({count, fits, size_t(kDeviceOverlaySlots)});
    for (size_t i = 0; i < n; ++i) {
      OverlayReportRecord r;
      std::memcpy(&r, report.data() + kOverlayRecordsAt + i * kOverlayRecordSize, sizeof r);
      if (r.dwNumber < 1 || r.dwNumber > DWORD(kDeviceOverlaySlots) || !r.bPresent) continue;
      // The record's own number picks the slot, not its position: a first record numbered 7 fills
      // slots[6]. When a number comes twice, the later record wins.
      DeviceOverlaySlot &s = state.slots[r.dwNumber - 1];
      // The fill only sets this flag. A slot reported by an earlier fill keeps its old texts until
      // ResetDeviceOverlaySlots clears it.
      s.bReported = 1;
      Put(s.szName, u"*" + Utf8ToWide(FieldText(r.szName)));
      Put(s.szPaper, Display(table, MapKey(kPaperKeys, FieldText(r.szPaper))));
      Put(s.szOrientation, Display(table, MapKey(kOrientationKeys, FieldText(r.szOrientation))));
      Put(s.szColor, Display(table, MapKey(kColorKeys, FieldText(r.szColor))));
      Put(s.szResolution, Display(table, MapKey(kResolutionKeys, FieldText(r.szResolution))));
      const std::u16string month = AnsiToWide(FieldText(r.szMonth)), day = AnsiToWide(FieldText(r.szDay));
      std::optional<std::u16string> date;
      // Year 2024 with month "5" and day "7" gives "2024/5/7", without padding. A zero year, an
      // empty part or failed formatting shows the unknown text instead.
      if (r.nYear != 0 && !month.empty() && !day.empty())
        date = qv::format_checked(u"%d/%s/%s", {int(r.nYear), month.c_str(), day.c_str()});
      Put(s.szDate, date ? *date : Display(table, "DevOvl_Unknown"));
    }
  }
  // This also runs for an empty report, so "Unknown" from the reset turns into the off text once a
  // fill has taken place.
  MarkAll(state, table, "DevOvl_OFF");
}

DeviceOverlayState &SheetDeviceOverlays(const SheetContext *ctx) {
  auto &slot = States()[SheetKey(ctx)];
  if (!slot) {
    slot = std::make_unique<DeviceOverlayState>();
    std::memset(slot.get(), 0, sizeof *slot);
    // An overlay number the device does not report shows the model's name for it.
    const OptionItem *names = GetModelTexts().devOvlSurfaceNames;
    // The names end at the first row without a key; slots after it keep the empty name left by the
    // memset.
    for (size_t i = 0; i < kDeviceOverlaySlots && names[i].head.szKey[0]; ++i)
      CopyWideField(slot->defaultNames[i], std::size(slot->defaultNames[i]), names[i].szText);
  }
  return *slot;
}

void ReleaseSheetDeviceOverlays(const SheetContext *ctx) { States().erase(SheetKey(ctx)); }

void ResetDevOverlayList(HWND, const SheetContext *ctx) {
  ResetDeviceOverlaySlots(SheetDeviceOverlays(ctx), DevOverlayDisplayStrings());
}

void FillDeviceOverlayList(HWND, const SheetContext *ctx) {
  std::span<const BYTE> report;
  // The span takes the buffer to be kOverlayReportSize bytes long, and the record limit in the
  // fill rests on that. A null list leaves the span empty.
  if (const BYTE *list = qv::devlink::DeviceListsOf(GetSheetUiState(ctx)).overlay) report = {list, kOverlayReportSize};
  FillDeviceOverlaySlots(SheetDeviceOverlays(ctx), report, DevOverlayDisplayStrings());
}

int SyncDevOverlayList(HWND window, const SheetContext *ctx, BOOL withMessages) {
  // Resetting before anything can fail means a failed sync shows unknown slots, not the previous
  // device's.
  ResetDevOverlayList(window, ctx);
  if (!qv::devlink::DeviceListsOf(GetSheetUiState(ctx)).overlay) return 0;
  DeviceListRefreshFn refresh = TheRefreshers().overlays;
  if (!refresh || !refresh(window, ctx, withMessages)) return 0;
  SheetDeviceOverlays(ctx).overlayLoaded = 1;
  FillDeviceOverlayList(window, ctx);
  return 1;
}

int SyncHeaderFooterList(HWND window, const SheetContext *ctx, BOOL withMessages) {
  // Unlike the overlay sync, nothing is reset here: when the query fails, the setting rows keep
  // the names they had.
  if (!qv::devlink::DeviceListsOf(GetSheetUiState(ctx)).headerFooter) return 0;
  DeviceListRefreshFn refresh = TheRefreshers().headerFooter;
  if (!refresh || !refresh(window, ctx, withMessages)) return 0;
  SheetDeviceOverlays(ctx).headerFooterLoaded = 1;
  CopyServerStampItems(window, ctx);
  return 1;
}

void SetDeviceListRefreshers(DeviceListRefreshFn overlays, DeviceListRefreshFn headerFooter) {
  // Both entries are replaced in each call, so changing only one means passing the other again.
  TheRefreshers() = {overlays ? overlays : &FetchOverlaysFromDevice, headerFooter ? headerFooter : &FetchHeaderFooterFromDevice};
}
