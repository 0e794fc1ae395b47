// Which media properties the paper dialogs show, by the model's switches and media-dialog type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media_columns.h"
#include "model_info.h"

namespace {

std::vector<std::string> Shown(const ModelInfo &m) {
  std::vector<std::string> keys;
  // The column table ends at a null key, and the keys come out in table order, which the expected
  // lists must follow.
  for (const MediaColumn *c = MediaColumns(); c->key; ++c)
    if (IsMediaPropertyShown(&m, c->key)) keys.push_back(c->key);
  return keys;
}

TEST(MediaTypeLists, TypesAndSwitchesChooseTheColumns) {
  struct Case {
    LONG type, weight, colour, hole;
    std::vector<std::string> shown;
  };
  const std::string tray = "MediaTypeList_Tray", type = "MediaTypeList_Type", weight = "MediaTypeList_Weight",
                    colour = "MediaTypeList_Color", hole = "MediaTypeList_Hole";
  // The type sets which columns are possible and the switches can only remove some: type 2 has no
  // weight even with its switch on, type 3 ignores all three switches, and types 0 and 4 show
  // nothing.
  const Case cases[] = {{1, 1, 1, 1, {tray, type, weight, colour, hole}},
                        {2, 1, 1, 1, {tray, type, colour, hole}},
                        {3, 1, 1, 1, {tray, type}},
                        {1, 0, 1, 0, {tray, type, colour}},
                        {4, 1, 1, 1, {}},
                        {0, 1, 1, 1, {}}};
  for (const Case &c : cases) {
    auto m = std::make_unique<ModelInfo>();
    m->Dlg_MediaType = c.type;
    m->MediaWeight = c.weight;
    m->MediaColor = c.colour;
    m->MediaPrePunched = c.hole;
    EXPECT_EQ(Shown(*m), c.shown) << c.type << " " << c.weight << c.colour << c.hole;
  }
  // Without a model even the tray column, which types 1 to 3 show whatever the switches, is
  // hidden.
  EXPECT_FALSE(IsMediaPropertyShown(nullptr, tray));
}

}  // namespace
