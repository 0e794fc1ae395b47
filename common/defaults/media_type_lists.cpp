// The media-type lists, built once at attach from the model-info lists and the model's display texts.
#include "media_type_lists.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "model_text.h"

namespace {

// Builds option lists that own copies of the model's items, so that a separate choice for
// "unknown" can be added. BuildMediaTypeLists runs CopyList for five of the lists and fills the
// orientations from a fixed table; both take display texts through VmdReadItemText and write items
// through MakeOptionItem. The result is all or nothing: if one allocation fails, everything is
// released and nullptr returned. The caller releases a finished set with FreeMediaTypeLists.
constexpr LONG kUnknownValue = -1;
// Only the pre-punched list uses 255 for unknown; code testing for that choice must know which
// list it holds.
constexpr LONG kUnknownHoleValue = 255;

struct UnknownChoice {
  LPCSTR section;
  LPCSTR key;
  LONG value;
};

// A null list counts as empty, so a model without that list still gets a valid one, holding at
// most the unknown choice.
template <class Item>
size_t CountItems(const Item *list) {
  size_t n = 0;
  for (; list && list[n].head.szKey[0]; ++n) {
  }
  return n;
}

// The comparison is exact and case-sensitive; a key in different case would stay in the size list.
bool IsSizeOnlyForOutput(const char *key) {
  for (std::string_view skip : {"UsePaperSize", "PaperSizeTwice", "OutPaperAuto"})
    if (skip == key) return true;
  return false;
}

// Copies the model-info list (those rows `keep` accepts), then the unknown choice when the model names it.
// Room for two items more than the source: the unknown choice and the ending item.
template <class Item, class Keep>
OptionItem *CopyList(VmdFile *file, const Item *source, const UnknownChoice &unknown, Keep keep) {
  // With five source rows, one of them rejected, seven elements are allocated: four rows fill 0 to
  // 3, the unknown choice goes to 4, and 5 and 6 stay zero to end the list.
  size_t n = CountItems(source);
  auto *items = static_cast<OptionItem *>(std::calloc(n + 2, sizeof(OptionItem)));
  if (!items) return nullptr;
  size_t out = 0;
  for (size_t i = 0; i < n; ++i)
    if (keep(source[i].head.szKey)) MakeOptionItem(&items[out++], source[i].head, source[i].szText);
  WCHAR text[48] = {};
  // A missing section, item or text only omits the unknown choice; the copied rows are still
  // returned.
  if (VmdReadItemText(file, unknown.section, unknown.key, text)) {
    OptionItemHead head = {};
    CopyField(head.szKey, sizeof head.szKey, unknown.key);
    head.nValue = unknown.value;
    MakeOptionItem(&items[out], head, text);
  }
  return items;
}

template <class Item>
OptionItem *CopyList(VmdFile *file, const Item *source, const UnknownChoice &unknown) {
  return CopyList(file, source, unknown, [](const char *) { return true; });
}

}  // namespace

// Follows the section's linked items, not its index, and clears `text` first so that failures
// leave it empty.
BOOL VmdReadItemText(VmdFile *file, LPCSTR section, LPCSTR key, WCHAR (&text)[48]) {
  std::memset(text, 0, sizeof text);
  DWORD entry = VmdFindSection(file, section);
  VmdWalk walk = {};
  if (!entry || !VmdBeginLinked(file, entry, &walk)) return FALSE;
  DWORD at = 0;
  while (VmdNextItem(&walk, &at)) {
    VmdItem item = {};
    if (VmdReadAt(file, &item, sizeof item, at) != sizeof item) return FALSE;
    char itemKey[32] = {};
    ReadKeyField(file, item.dwKey, itemKey, sizeof itemKey);
    if (!KeyEquals(itemKey, key)) continue;
    ReadTextField(file, item.dwText, text, std::size(text));
    // The first item with the key decides: if its text is empty the result is 0, even if a later
    // item repeats the key.
    return text[0] != 0;
  }
  return FALSE;
}

// Takes only the key and value from `source`; size and icon are set afresh because the source row
// may be of another item type. A null `text` leaves the display text empty.
void MakeOptionItem(OptionItem *item, const OptionItemHead &source, const WCHAR *text) {
  std::memset(item, 0, sizeof *item);
  item->head.dwSize = sizeof(OptionItem);
  CopyField(item->head.szKey, sizeof item->head.szKey, source.szKey);
  item->head.nValue = source.nValue;
  item->head.wIconId = kOptionIconId;
  if (text) CopyWideField(item->szText, std::size(item->szText), text);
}

// Three choices in four elements keep at least one zeroed item as the end. Without a landscape
// text, portrait sits at 0 and unknown at 1, so callers must go by nValue, not by position.
void VmdLoadOrientationItems(VmdFile *file, OptionItem (&items)[4]) {
  std::memset(items, 0, sizeof items);
  static constexpr std::array<std::pair<LPCSTR, LONG>, 3> kOrientations = {{
      {"MediaTypeList_Portrait", 1}, {"MediaTypeList_Landscape", 2}, {"MediaTypeList_Orient_Unknown", kUnknownValue}}};
  size_t out = 0;
  for (const auto &[key, value] : kOrientations) {
    WCHAR text[48] = {};
    if (!VmdReadItemText(file, "MediaTypeList_Orient", key, text)) continue;
    OptionItemHead head = {};
    CopyField(head.szKey, sizeof head.szKey, key);
    head.nValue = value;
    MakeOptionItem(&items[out++], head, text);
  }
}

MediaTypeLists *BuildMediaTypeLists(VmdFile *file, const ModelInfo *info) {
  if (!info) return nullptr;
  auto *lists = static_cast<MediaTypeLists *>(std::calloc(1, sizeof(MediaTypeLists)));
  if (!lists) return nullptr;
  lists->pSizes = CopyList(file, info->pOutPaperSize,
                           {"MediaTypeList_Size", "MediaTypeList_Size_Unknown", kUnknownValue},
                           [](const char *key) { return !IsSizeOnlyForOutput(key); });
  lists->pOrientations = static_cast<OptionItem *>(std::calloc(4, sizeof(OptionItem)));
  // The cast relies on the allocation above having exactly the four elements of the parameter
  // type; change both together.
  if (lists->pOrientations) VmdLoadOrientationItems(file, *reinterpret_cast<OptionItem(*)[4]>(lists->pOrientations));
  lists->pMediaTypes = CopyList(file, info->pMediaType, {"MediaTypeList_Type", "MediaTypeList_Type_Unknown", kUnknownValue});
  lists->pWeights = CopyList(file, info->pMediaWeight, {"MediaTypeList_Weight", "MediaTypeList_Weight_Unknown", kUnknownValue});
  lists->pColors = CopyList(file, info->pMediaColor, {"MediaTypeList_Color", "MediaTypeList_Color_Unknown", kUnknownValue});
  lists->pPrePunched =
      CopyList(file, info->pMediaPrePunched, {"MediaTypeList_Hole", "MediaTypeList_Hole_Unknown", kUnknownHoleValue});
  // A null here means that memory ran out, since sections the model lacks still produce a list.
  if (!lists->pSizes || !lists->pOrientations || !lists->pMediaTypes || !lists->pWeights || !lists->pColors ||
      !lists->pPrePunched) {
    FreeMediaTypeLists(lists);
    return nullptr;
  }
  return lists;
}

// Also accepts a partly built set: the structure was allocated zeroed, and free ignores null
// pointers.
void FreeMediaTypeLists(MediaTypeLists *lists) {
  if (!lists) return;
  for (OptionItem *list : {lists->pSizes, lists->pOrientations, lists->pMediaTypes, lists->pWeights, lists->pColors,
                           lists->pPrePunched})
    std::free(list);
  std::free(lists);
}
