/*
 * Keeps the driver's picture of which soft fonts the printer holds and which characters each has
 * received. A run first goes through FindOrAddDownloadedFont, which makes a font current by
 * setting the current indexes in the list; TestAndMarkGlyph then works on that current font alone,
 * so the order of the two calls matters. Names built from key and face are what Lookup compares
 * and what RemoveFont sends. Nothing here sends a header or a character: a 0 from the find or the
 * mark tells the caller to do so.
 */
#include "downloaded_fonts.h"

#include <cstdio>
#include <new>

#include "xl_text.h"

namespace qv::render {
namespace {

constexpr size_t kInitialRoom = 20;

// The record index and item index a lookup finds, or -1.
struct Found {
  int record = -1, item = -1;
};

// Searches by the full formatted name first, since the key and the face are both part of it.
// Bitmap fonts then match on the item key, outline fonts on style and glyph-index mode.
Found Lookup(const DownloadedFontList &list, std::string_view name, uint32_t key, uint8_t style,
             uint32_t glyph_index_mode, bool bitmap) {
  for (size_t r = 0; r < list.records.size(); ++r) {
    const DownloadedFontRecord &record = list.records[r];
    if (record.name != name) continue;
    if (bitmap) {
      // A bitmap font's name is decided by its first record: its items are the sizes made so far.
      for (size_t i = 0; i < record.items.size(); ++i)
        if (record.items[i]->key == key) return {static_cast<int>(r), static_cast<int>(i)};
      return {};
    }
    for (size_t i = 0; i < record.items.size(); ++i) {
      const DownloadedFontItem &item = *record.items[i];
      // Items with a key belong to bitmap fonts and are passed over. The first outline item
      // decides for its record: on a mismatch the search moves on to the next record, because
      // outline fonts of one name but different style sit in separate records.
      if (item.key != 0) continue;
      if (item.style == style && item.glyph_index_mode == glyph_index_mode)
        return {static_cast<int>(r), static_cast<int>(i)};
      break;
    }
  }
  return {};
}

// Sends one RemoveFont per item under the record's name, so it has to run before the name is
// overwritten for a new font.
void RemoveRecordFonts(XLWriterState &dev, DownloadedFontRecord &record) {
  for (auto &item : record.items) {
    XLRemoveFont(dev, record.name);
    item.reset();
  }
  record.items.clear();
}

}  // namespace

void CreateDownloadedFontList(DownloadedFontList &list) {
  list = DownloadedFontList{};
  list.records.reserve(kInitialRoom);
  list.exists = true;
}

void FreeDownloadedFontList(DownloadedFontList &list) { list = DownloadedFontList{}; }

// The precision argument lets `face` come without a terminator, and snprintf cuts the result at 63
// characters. Key 1257 with face "Arial" gives "BP00001257Arial"; key 0xFFFFFFFF prints as -1 and
// gives "BP-0000001Arial".
std::string FormatDownloadedFontName(uint32_t key, std::string_view face) {
  char name[kDownloadedFontNameChars + 1] = {};
  std::snprintf(name, sizeof name, "BP%08d%.*s", static_cast<int32_t>(key), static_cast<int>(face.size()),
                face.data());
  return name;
}

int IsFontDownloaded(const DownloadedFontList &list, std::string_view face, uint32_t key, uint8_t style,
                     uint32_t glyph_index_mode, bool bitmap) {
  if (!list.exists) return 0;
  return Lookup(list, FormatDownloadedFontName(key, face), key, style, glyph_index_mode, bitmap).record >= 0;
}

int FindOrAddDownloadedFont(XLWriterState &dev, DownloadedFontList &list, std::string_view face, uint32_t key,
                            uint8_t style, uint32_t glyph_index_mode, bool bitmap) {
  if (!list.exists) return 0;
  Found found = Lookup(list, FormatDownloadedFontName(key, face), key, style, glyph_index_mode, bitmap);
  int result = 1;
  if (found.record >= 0) {
    list.current_record = static_cast<int16_t>(found.record);
    list.current_item = static_cast<int16_t>(found.item);
  } else {
    result = 0;
    if (!AddDownloadedFont(dev, list, face, key, style, glyph_index_mode, bitmap))
      list.current_record = list.current_item = -1;
  }
  list.current_record_copy = list.current_record;
  return result;
}

int AddDownloadedFont(XLWriterState &dev, DownloadedFontList &list, std::string_view face, uint32_t key,
                      uint8_t style, uint32_t glyph_index_mode, bool bitmap) {
  if (!list.exists) return 0;
  std::unique_ptr<DownloadedFontItem> item(new (std::nothrow) DownloadedFontItem);
  if (!item) return 0;
  item->key = bitmap ? key : 0;
  if (!bitmap) {
    item->style = style;
    item->glyph_index_mode = glyph_index_mode;
  }
  // Used only once the list is full; until then the new record goes to the end. Slots are recycled
  // in a ring: filling slot 199 sets next_slot to (199 + 1) % 200 = 0, the oldest record.
  size_t slot = list.next_slot;
  bool appended = false;
  try {
    if (list.records.size() >= kMaxDownloadedFonts) {
      RemoveRecordFonts(dev, list.records[slot]);
    } else {
      slot = list.records.size();
      list.records.emplace_back();
      appended = true;
    }
    DownloadedFontRecord &record = list.records[slot];
    record.name = FormatDownloadedFontName(key, face);
    record.items.push_back(std::move(item));
  } catch (const std::bad_alloc &) {
    // An appended record that never got its item is taken out again, so a failed add leaves no
    // empty record at the end.
    if (appended) list.records.pop_back();
    return 0;
  }
  list.current_record = static_cast<int16_t>(slot);
  list.current_item = 0;
  list.next_slot = static_cast<uint16_t>((slot + 1) % kMaxDownloadedFonts);
  return 1;
}

int TestAndMarkGlyph(DownloadedFontList &list, uint16_t code, bool check_only) {
  if (!list.exists || list.current_record < 0 || static_cast<size_t>(list.current_record) >= list.records.size())
    return 0;
  DownloadedFontRecord &record = list.records[static_cast<size_t>(list.current_record)];
  if (list.current_item < 0 || static_cast<size_t>(list.current_item) >= record.items.size()) return 0;
  // The 2048 words of 32 bits cover all 65,536 codes, so no range check is needed. Code 65 is word
  // 2 under mask 0x40000000.
  uint32_t &word = record.items[static_cast<size_t>(list.current_item)]->sent[code / 32];
  uint32_t mask = 0x80000000u >> (code % 32);
  if (word & mask) return 1;
  if (!check_only) word |= mask;
  return 0;
}

void ForgetSelectedFont(DownloadedFontList &list) {
  list.last_font_key = 0;
  list.current_font_name[0] = 0;
}

// The RemoveFont calls need the record names, so they go out before the list is cleared. The
// current indexes become -1, which makes TestAndMarkGlyph answer 0 until a font is found or added
// again.
void DiscardDownloadedFonts(XLWriterState &dev, DownloadedFontList &list) {
  for (DownloadedFontRecord &record : list.records) RemoveRecordFonts(dev, record);
  list.records.clear();  // the storage stays for the fonts to come
  list.next_slot = 0;
  list.current_record = list.current_item = list.current_record_copy = -1;
  ForgetSelectedFont(list);
  dev.gs.char_angle = 0;
  dev.gs.char_scale[0] = dev.gs.char_scale[1] = 0;
}

}  // namespace qv::render
