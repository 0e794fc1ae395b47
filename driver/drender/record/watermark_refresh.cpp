/*
 * Brings the watermark in a job's settings block up to its stored definition.
 * LoadWatermarkDefinitions reads the public, private and order lists, then RefreshJobWatermark
 * takes the order entry at the block's list position and searches the list it names.
 * WatermarkEntryMatches decides that search and is also handed to the reader of the order list.
 * The lists are freed on return, so only the block carries the result.
 */
#include "record/watermark_refresh.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "pjl/job_environment.h"
#include "record/overlay_form.h"
#include "user_key.h"

namespace qv::render {
namespace {

using qv::stores::WatermarkOrderEntry;

struct LocalFreer {
  void operator()(void *p) const { LocalFree(p); }
};
template <typename T>
using LocalList = std::unique_ptr<T, LocalFreer>;

// A text field of a packed record up to its terminator; `ended` says whether one was inside the field.
template <size_t N>
std::u16string Field(const void *field, bool *ended = nullptr) {
  // The bytes go to an aligned local first, since a field of a packed record may start at an odd
  // address. The source must span N characters.
  WCHAR text[N];
  std::memcpy(text, field, sizeof text);
  size_t n = 0;
  while (n < N && text[n]) ++n;
  // With N = 32, a title of 31 characters and a terminator has ended; 32 characters without one
  // come back whole, with false.
  if (ended) *ended = n < N;
  return std::u16string(text, n);
}

}  // namespace

BOOL WatermarkEntryMatches(const WatermarkOrderEntry &entry, const WatermarkRecord &record) {
  // Two different keys mean no match even under equal titles.
  if (entry.szKey[0] && record.szKey[0])
    return strncmp(entry.szKey, record.szKey, sizeof entry.szKey) == 0 ? TRUE : FALSE;
  return Field<32>(&entry.szName) == Field<32>(&record.szWmkTitle) ? TRUE : FALSE;
}

bool RefreshJobWatermark(OEMDEV &b, const WatermarkOrderEntry *order, DWORD order_count, const WatermarkRecord *pub,
                         DWORD pub_count, const WatermarkRecord *priv, DWORD priv_count) {
  if (order == nullptr || order_count == 0) return false;
  if (b.wWmkListPos >= order_count) b.wWmkListPos = 0;
  WatermarkOrderEntry entry;
  std::memcpy(&entry, &order[b.wWmkListPos], sizeof entry);
  const WatermarkRecord *list = entry.bPublic ? pub : priv;
  DWORD count = entry.bPublic ? pub_count : priv_count;
  for (DWORD i = 0; list != nullptr && i < count; ++i) {
    WatermarkRecord stored;
    std::memcpy(&stored, &list[i], sizeof stored);
    // The first matching record decides, since every path after this line returns; a later
    // duplicate is not looked at.
    if (!WatermarkEntryMatches(entry, stored)) continue;
    bool title_ends = false, text_ends = false;
    std::u16string title = Field<32>(&stored.szWmkTitle, &title_ends);
    std::u16string text = Field<129>(&stored.szWmkStr, &text_ends);
    // A damaged record is not put in the job: the UI driver draws from these texts.
    if (!title_ends || !text_ends) return false;
    if (title == Field<32>(&b.WmkInfo.szWmkTitle) && text == Field<129>(&b.WmkInfo.szWmkStr)) return false;
    std::memcpy(&b.WmkInfo, &stored, sizeof stored);
    return true;
  }
  return false;
}

void LoadWatermarkDefinitions(RenderPDEV *pdev) {
  if (pdev == nullptr || pdev->pDevMode == nullptr) return;
  WCHAR printer[kFormPathChars] = {};
  size_t n = 0;
  // Leading backslashes are dropped for the store lookups, so \\server\printer becomes
  // server\printer. The driver name lookup below still gets the full name.
  const WCHAR *name = pdev->szPrinterName;
  while (*name == u'\\') ++name;
  while (n + 1 < kFormPathChars && name[n]) printer[n] = name[n], ++n;
  if (std::u16string_view(printer).rfind(u"CSR|", 0) == 0) {
    WCHAR resolved[kFormPathChars] = {};
    if (qv::stores::ResolveCsrPrinterName(printer, nullptr, resolved, kFormPathChars) == ERROR_SUCCESS)
      std::memcpy(printer, resolved, sizeof printer);
  }
  WCHAR driver[kFormPathChars] = {};
  GetPrinterDriverName(pdev->szPrinterName, driver);

  WatermarkRecord *raw_pub = nullptr, *raw_priv = nullptr;
  DWORD pub_count = std::min(qv::stores::ReadPublicWatermarks(pdev->hPrinter, &raw_pub), kMaxPublicWatermarks);
  LocalList<WatermarkRecord> pub(raw_pub);
  HKEY hive = nullptr;
  DWORD priv_count = 0;
  if (OpenTokenUserKey(FALSE, nullptr, &hive) == ERROR_SUCCESS) {
    priv_count = std::min(qv::stores::ReadPrivateWatermarksIn(hive, printer, driver, &raw_priv), kMaxPrivateWatermarks);
  }
  // raw_priv is still null when the hive did not open. The order list is then not read either, and
  // the refresh returns at once on its zero count.
  LocalList<WatermarkRecord> priv(raw_priv);
  WatermarkOrderEntry *raw_order = nullptr;
  DWORD order_count = 0;
  if (hive != nullptr) {
    order_count = qv::stores::ReadWatermarkOrderIn(hive, WatermarkEntryMatches, printer, driver, pub.get(), pub_count,
                                                   priv.get(), priv_count, &raw_order);
    RegCloseKey(hive);
  }
  LocalList<WatermarkOrderEntry> order(raw_order);
  order_count = std::min(order_count, kMaxWatermarkOrder);
  RefreshJobWatermark(pdev->pDevMode->devmode.block, order.get(), order_count, pub.get(), pub_count, priv.get(),
                      priv_count);
}

}  // namespace qv::render
