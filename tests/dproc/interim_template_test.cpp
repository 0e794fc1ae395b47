// The middle-server dialog's in-memory template, read back by python3's struct module and by the platform's
// dialog manager.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interim_answers.h"
#include "interim_template.h"
#include "qvtest.h"

namespace {

using qv::devlink::BuildInterimItemNodes;
using qv::devlink::FreeInterimItemNodes;
using qv::devlink::InterimItemNode;
using qv::linkapi::InterimItemDefinition;
using qv::linkapi::MiddleServerSettingRecord;

struct Control {
  bool aligned;
  int id;
  std::string cls;
  unsigned style;
  std::string text;
};
// What the reader reports for one template: end is where its parse stopped and size is the block's
// size, so end must never pass size.
struct Read {
  int count = 0;
  unsigned style = 0;
  std::vector<Control> items;
  size_t end = 0, size = 0;
};

// The template through the python3 reader.
Read ReadBack(const DLGTEMPLATE *t) {
  Read r;
  // The template carries no length of its own, so the size comes from its global memory block.
  // That may be rounded up, which is why the tests ask for end <= size and not equality.
  const size_t size = GlobalSize(GlobalHandle(t));
  const auto file = qvtest::root() / "template.bin";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // python3 opens the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(t), std::streamsize(size));
  std::string out;
  EXPECT_EQ(qvtest::run("python3 " + (qvtest::source_dir() / "tests/dproc/dialog_template_reader.py").string() + " " +
                            file.string(), &out),
            0)
      << out;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    std::string word;
    l >> word;
    if (word == "header") {
      l >> r.count >> std::hex >> r.style;
    } else if (word == "item") {
      Control c;
      std::string a;
      // The text goes last because it may hold spaces: id, class and style are single words, and
      // getline takes the rest of the line.
      l >> a >> c.id >> c.cls >> std::hex >> c.style >> std::dec;
      std::getline(l, c.text);
      // Drops just the one separating space, so spaces that belong to the label stay.
      if (!c.text.empty() && c.text[0] == ' ') c.text.erase(0, 1);
      c.aligned = a == "A";
      r.items.push_back(c);
    } else if (word == "end") {
      l >> r.end >> r.size;
    }
  }
  return r;
}

// Owns the record and the node list built from it. The template that Build returns belongs to the
// caller, who releases it with FreeInterimDlgTemplate.
struct Items {
  std::unique_ptr<MiddleServerSettingRecord> record{new MiddleServerSettingRecord{}};
  InterimItemNode *nodes = nullptr;
  ~Items() { FreeInterimItemNodes(nodes); }
  InterimItemDefinition &Add(uint8_t kind, const char *label, uint8_t attribute = 1) {
    // Nothing checks for room here, so a test must not add more items than the record's array
    // holds; the largest one adds ten.
    InterimItemDefinition &d = record->items[record->count++];
    d.kind = kind;
    d.inputAttribute = attribute;
    std::strncpy(d.label, label, sizeof d.label);
    if (kind == 1) d.text.tail[0] = 1;  // plain display
    if (kind == 2) d.number.display = 2;  // masked
    return d;
  }
  // The former node list is freed first, so Build can run again after more items are added.
  DLGTEMPLATE *Build() {
    FreeInterimItemNodes(nodes);
    nodes = nullptr;
    EXPECT_TRUE(BuildInterimItemNodes(record.get(), &nodes));
    return BuildInterimDlgTemplate(nodes);
  }
};

TEST(InterimTemplate, WithoutItemsTheSixFixedControls) {
  Items f;
  DLGTEMPLATE *t = f.Build();
  ASSERT_NE(t, nullptr);
  const Read r = ReadBack(t);
  FreeInterimDlgTemplate(t);
  EXPECT_EQ(r.count, 6);
  // Masked comparison: these bits must all be set, and further style bits are allowed.
  EXPECT_EQ(r.style & 0x90C800C0u, 0x90C800C0u);
  const int ids[] = {999, 2172, 2177, 1069, 1, 2};
  ASSERT_EQ(r.items.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(r.items[i].id, ids[i]);
    EXPECT_TRUE(r.items[i].aligned);
    EXPECT_TRUE(r.items[i].style & WS_CHILD);
  }
  EXPECT_EQ(r.items[0].text, "Public user");
  EXPECT_LE(r.end, r.size);
}

TEST(InterimTemplate, TenDateItemsGive166ControlsWithTheirIdRanges) {
  Items f;
  for (int i = 0; i < 10; ++i) f.Add(4, "When");
  DLGTEMPLATE *t = f.Build();
  ASSERT_NE(t, nullptr);
  const Read r = ReadBack(t);
  FreeInterimDlgTemplate(t);
  // Six fixed controls plus ten items of sixteen: 6 + 10 * (10 statics + 6 inputs) = 166. The sets
  // below would come out smaller if two items shared an id.
  EXPECT_EQ(r.count, 166);
  std::set<int> statics, inputs;
  for (const Control &c : r.items) {
    EXPECT_TRUE(c.aligned) << c.id;
    if (c.id >= 1000 && c.id <= 1099) statics.insert(c.id);
    if (c.id >= 3000 && c.id <= 3059) inputs.insert(c.id);
  }
  EXPECT_EQ(statics.size(), 100u);
  EXPECT_EQ(inputs.size(), 60u);
  int i = 0;
  for (InterimItemNode *n = f.nodes; n; n = n->next, ++i) {
    // The third item (i = 2), for example, has its label at 1020, its inputs from 3012 and its
    // group at 1029, the last id of its ten.
    EXPECT_EQ(n->labelId, 1000 + 10 * i);
    EXPECT_EQ(n->inputId, 3000 + 6 * i);
    EXPECT_EQ(n->groupId, 1009 + 10 * i);
  }
}

TEST(InterimTemplate, RadioPairsRequiredMarksAndLabelsInsideTheirField) {
  Items f;
  InterimItemDefinition &a = f.Add(3, "Colour", 3);
  std::strcpy(a.onOff.first, "Yes");
  std::strcpy(a.onOff.second, "No");
  f.Add(3, "Sides");
  f.Add(1, "Name", 3);
  f.Add(5, "Note", 3);  // fixed text: never marked
  InterimItemDefinition &run = f.Add(2, "", 3);
  std::memset(run.label, 'L', sizeof run.label);  // no terminator: the second text must not follow
  std::strcpy(run.secondText, "SECOND");
  f.Add(7, "Unknown");  // no controls
  DLGTEMPLATE *t = f.Build();
  ASSERT_NE(t, nullptr);
  const Read r = ReadBack(t);
  std::map<int, Control> byId;
  for (const Control &c : r.items) {
    EXPECT_TRUE(c.aligned) << c.id;
    byId[c.id] = c;
  }
  struct Radio {
    int id;
    bool group;
  } radios[] = {{2500, true}, {2501, false}, {2502, true}, {2503, false}};
  for (const Radio &x : radios) {
    ASSERT_TRUE(byId.count(x.id)) << x.id;
    EXPECT_EQ(byId[x.id].cls, "Button");
    EXPECT_EQ((byId[x.id].style & WS_GROUP) != 0, x.group) << x.id;
  }
  EXPECT_EQ(byId[2500].text, "Yes");
  EXPECT_EQ(byId[1000].text, "Colour *");
  EXPECT_EQ(byId[1001].text, "Sides");
  EXPECT_EQ(byId[1002].text, "Name *");
  EXPECT_EQ(byId[1003].text, "Note");
  // The fifth item's label is at 1005, not 1004, so label ids can't be worked out from an item's
  // position alone.
  EXPECT_EQ(byId[1005].text, std::string(64, 'L') + " *");
  EXPECT_EQ(byId[2000].style & ES_PASSWORD, unsigned(ES_PASSWORD));
  // Fixed controls, then a label and two buttons for each radio item, two controls each for name,
  // note and number, and none for the unknown kind: 18.
  EXPECT_EQ(r.count, 6 + 3 + 3 + 2 + 2 + 2);
  EXPECT_LE(r.end, r.size);

  // The platform's dialog manager makes the same controls from it.
  HWND dialog = CreateDialogIndirectParamW(nullptr, t, nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  for (const Control &c : r.items) {
    HWND child = GetDlgItem(dialog, c.id);
    ASSERT_NE(child, nullptr) << c.id;
    WCHAR cls[32] = {};
    GetClassNameW(child, cls, 32);
    // Copying each WCHAR into a char is enough because the class names are plain ASCII.
    EXPECT_EQ(std::string(cls, cls + std::char_traits<char16_t>::length(cls)), c.cls) << c.id;
  }
  DestroyWindow(dialog);
  FreeInterimDlgTemplate(t);
}

}  // namespace
