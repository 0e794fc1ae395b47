/*
 * Builds a Win32 dialog template in memory from a linked list of item nodes and returns it as a
 * locked global block. BuildInterimDlgTemplate walks the list once, gives the nodes their control
 * ids and appends controls through TemplateWriter, which looks after byte layout, alignment and
 * the item count. Header has to come first and Finish last, because Finish patches fields that
 * Header placed at fixed offsets. The ids left in the nodes are the link from an item to its
 * controls. FreeInterimDlgTemplate releases the block.
 */
#include "interim_template.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qv::devlink::InterimItemNode;

constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082, kComboBox = 0x0085;
constexpr DWORD kFinalStyle = 0x90C800C0;
constexpr DWORD kCheckBox = 0x10030003, kGroupBox = 7, kPlainEdit = 0x00810080, kPasswordEdit = 0x008100A0,
                kItemStatic = 0, kFixedStatic = 0x10000000, kCaption = 0x200, kSeparatorText = 0x201,
                kCombo = 0x00210003, kFirstRadio = 0x00030009, kSecondRadio = 0x00010009,
                kDefaultButton = 0x10030001, kPushButton = 0x10030000, kEtchedLine = 0x10020010;
constexpr size_t kLabelBytes = 64, kLabelChars = 260;

// A UTF-8 text read only inside its field.
std::u16string Utf8Field(const char *at, size_t size, size_t maxChars) {
  // strnlen stops at the field's end when no terminator is there. UTF-8 never gives more UTF-16
  // units than it has bytes, so n + 1 units suffice; a failed conversion gives an empty text.
  const size_t n = strnlen(at, size);
  std::u16string out(n + 1, u'\0');
  const int w = n ? MultiByteToWideChar(CP_UTF8, 0, at, int(n), out.data(), int(out.size())) : 0;
  out.resize(size_t(std::max(w, 0)));
  if (out.size() > maxChars) out.resize(maxChars);
  return out;
}

class TemplateWriter {
 public:
  // Lays down the DLGTEMPLATE fields in order: style at byte 0, extended style at 4, item count at
  // 8, then x, y, cx and cy at 10, 12, 14 and 16. Finish relies on these offsets, so nothing may
  // be inserted before them.
  void Header() {
    Dword(0);
    Dword(0);
    countAt_ = bytes_.size();
    Word(0);
    for (short v : {22, 17, 180, 23}) Word(WORD(v));
    Word(0);
    Word(0);
    Text(u"???");
    Word(9);
    Text(u"MS Shell Dlg");
    Align();
  }
  // The word 0xFFFF says that a class ordinal follows instead of a name, and the zero after the
  // text means no creation data. Each item must start on a four-byte boundary, hence the closing
  // Align. The count in the header is raised here, since the system reads only as many items as it
  // states.
  void Item(WORD cls, int id, const std::u16string &text, DWORD style, int x, int y, int cx, int cy) {
    Dword(style | WS_CHILD);
    Dword(0);
    for (int v : {x, y, cx, cy}) Word(WORD(short(v)));
    Word(WORD(id));
    Word(0xFFFF);
    Word(cls);
    Text(text);
    Word(0);
    Align();
    WORD count;
    std::memcpy(&count, &bytes_[countAt_], 2);
    ++count;
    std::memcpy(&bytes_[countAt_], &count, 2);
  }
  void Edit(int id, DWORD style, int x, int y, int cx) { Item(kEdit, id, u"", style, x, y, cx, 10); }
  void Static(int id, const std::u16string &text, DWORD style, int x, int y, int cx) {
    Item(kStatic, id, text, style, x, y, cx, 8);
  }
  void CentredStatic(int id, const char16_t *text, DWORD style, int x, int y) {
    Item(kStatic, id, text, style, x, y, 5, 10);
  }
  // Grows the height to fit the last row. With v at 28, the initial 23 is below 50 and becomes 55.
  void Finish(int v) {
    WORD cy;
    std::memcpy(&cy, &bytes_[16], 2);
    if (cy < v + 22) cy = WORD(v + 27);
    std::memcpy(&bytes_[16], &cy, 2);
    DWORD style;
    std::memcpy(&style, &bytes_[0], 4);
    style |= kFinalStyle;
    std::memcpy(&bytes_[0], &style, 4);
  }
  const std::vector<BYTE> &bytes() const { return bytes_; }

 private:
  void Word(WORD v) {
    bytes_.push_back(BYTE(v));
    bytes_.push_back(BYTE(v >> 8));
  }
  void Dword(DWORD v) {
    Word(WORD(v));
    Word(WORD(v >> 16));
  }
  void Text(const std::u16string &t) {
    for (char16_t c : t) Word(WORD(c));
    Word(0);
  }
  void Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  std::vector<BYTE> bytes_;
  size_t countAt_ = 0;
};

int Chars(const std::u16string &t) { return int(t.size()); }

}  // namespace

DLGTEMPLATE *BuildInterimDlgTemplate(InterimItemNode *nodes) {
  TemplateWriter t;
  t.Header();
  t.Item(kButton, 999, u"Public user", kCheckBox, 9, 13, 168, 10);
  t.Item(kButton, 2172, u"", kGroupBox, 5, 17, 500, 17);
  // Each kind of control numbers upward from its own start, so a counter must stay below the next
  // start for ids to remain unique.
  int labels = 1000, text = 1500, number = 2000, onOff = 2500, date = 3000, list = 3500, long9 = 4500, long10 = 5000;
  // v is the row for labels and group boxes, w the row for inputs. Only kind 6 moves them down;
  // the other kinds reuse the same place.
  int v = 28, w = 46;
  for (InterimItemNode *n = nodes; n; n = n->next) {
    const auto *item = n->item;
    const uint8_t *data = n->data;
    // A node without an item or data gets no controls, and its ids are left untouched.
    if (!item || !data) continue;
    std::u16string label = Utf8Field(item->label, kLabelBytes, kLabelChars);
    // The mark is added before widths are worked out: "Name" becomes "Name *", six characters, so
    // its static is 30 units wide.
    if (n->kind != 5 && item->inputAttribute == 3) label += u" *";
    switch (n->kind) {
      case 1: case 2: case 9: case 10: {
        n->labelId = labels++;
        n->inputId = n->kind == 1 ? text++ : n->kind == 2 ? number++ : n->kind == 9 ? long9++ : long10++;
        // Kinds 1 and 2 carry the mode in the byte at 256 or 4; mode 2 selects the password style.
        // The ids are already assigned, so with any other mode they name no control.
        const int mode = n->kind == 1 ? data[256] : n->kind == 2 ? data[4] : 1;
        if (mode != 1 && mode != 2) break;
        t.Edit(n->inputId, mode == 1 ? kPlainEdit : kPasswordEdit, 5, w - 8, 118);
        t.Static(n->labelId, label, kItemStatic, 5, v, 5 * Chars(label));
        break;
      }
      case 3: {
        n->groupId = labels++;
        n->inputId = onOff;
        // Two ids per item: the second radio button is inputId + 1. The caption sits on the group
        // box, so labelId is 0.
        onOff += 2;
        n->labelId = 0;
        const std::u16string first = Utf8Field(reinterpret_cast<const char *>(data + 1), 32, 32);
        const std::u16string second = Utf8Field(reinterpret_cast<const char *>(data + 33), 32, 32);
        t.Item(kButton, n->groupId, label, kGroupBox, 5, v, 14 * Chars(label) + 5, 38);
        t.Item(kButton, n->inputId, first, kFirstRadio, 9, w - 3, 14 * Chars(first), 10);
        t.Item(kButton, n->inputId + 1, second, kSecondRadio, 9, w + 7, 14 * Chars(second), 10);
        break;
      }
      case 4: {
        const int l = labels, d = date;
        // Ten label ids cover six captions, three separators and the group box; six input ids
        // cover five edits and the combo box. The first such item gets 1000 to 1009 and 3000 to
        // 3005, if no label was numbered before it.
        labels += 10;
        date += 6;
        n->labelId = l;
        n->inputId = d;
        n->groupId = l + 9;
        const char16_t *captions[6] = {u"Year", u"Month", u"Day", u"Hour", u"Minute", u"Timezone"};
        for (int i = 0; i < 6; ++i) t.CentredStatic(l + i, captions[i], kCaption, 27, w);
        t.Item(kEdit, d, u"", kPlainEdit, 7, w - 2, 20, 10);
        t.CentredStatic(l + 6, u"/", kSeparatorText, 27, w);
        t.Item(kEdit, d + 1, u"", kPlainEdit, 32, w - 2, 12, 10);
        t.CentredStatic(l + 7, u"/", kSeparatorText, 44, w);
        t.Item(kEdit, d + 2, u"", kPlainEdit, 49, w - 2, 12, 10);
        t.Item(kEdit, d + 3, u"", kPlainEdit, 32, w + 8, 12, 10);
        t.CentredStatic(l + 8, u":", kSeparatorText, 44, w + 10);
        t.Item(kEdit, d + 4, u"", kPlainEdit, 49, w + 8, 12, 10);
        t.Item(kComboBox, d + 5, u"", kCombo, 70, w - 2, 12, 10);
        t.Item(kButton, l + 9, label, kGroupBox, 5, v, 105, 38);
        break;
      }
      case 5:
        n->labelId = labels++;
        n->inputId = labels++;
        t.Static(n->labelId, label, kFixedStatic, 5, v, 5 * Chars(label));
        t.Static(n->inputId, u"", kFixedStatic, 5, v, 5 * Chars(label));
        break;
      case 6: {
        n->labelId = labels++;
        n->inputId = list++;
        // At most 20 entries are read, whatever the count byte says. Entries are 168 bytes apart
        // from byte 66, so the last one starts at 3258.
        const size_t count = std::min<size_t>(data[33], 20);
        int longest = 0;
        for (size_t e = 0; e < count; ++e)
          longest = std::max(longest, Chars(Utf8Field(reinterpret_cast<const char *>(data + 66 + 168 * e), 136, 136)));
        t.Item(kComboBox, n->inputId, u"", kCombo, 9, w - 3, 14 * (longest / 2), 10);
        t.Static(n->labelId, label, kItemStatic, 7, v + 6, 5 * Chars(label));
        v += 12;
        w += 12;
        break;
      }
      default: break;
    }
  }
  const int cx = 180, y = v + 2;
  t.Item(kButton, 2177, u"Verify", kDefaultButton, cx - 100, y, 42, 10);
  t.Item(kStatic, 1069, u"", kEtchedLine, cx - 100, y, 42, 10);
  t.Item(kButton, IDOK, u"OK", kDefaultButton, cx - 100, y, 42, 10);
  t.Item(kButton, IDCANCEL, u"CANCEL", kPushButton, cx - 50, y, 42, 10);
  t.Finish(v);
  // The block stays locked, which keeps the returned pointer valid until it is freed.
  HGLOBAL memory = GlobalAlloc(GHND, t.bytes().size());
  void *at = memory ? GlobalLock(memory) : nullptr;
  if (!at) {
    if (memory) GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(at, t.bytes().data(), t.bytes().size());
  return static_cast<DLGTEMPLATE *>(at);
}

void FreeInterimDlgTemplate(DLGTEMPLATE *dialogTemplate) {
  if (!dialogTemplate) return;
  // GlobalHandle finds the block from its pointer, so the caller must pass back exactly what the
  // builder returned.
  HGLOBAL memory = GlobalHandle(dialogTemplate);
  GlobalUnlock(memory);
  GlobalFree(memory);
}
