// The library's own model view over small model files: the colour choice lists' refill rules, the display
// tables and the media list's column titles, the load without a file, and the demo model's file.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "color_lists.h"
#include "device_model.h"
#include "oemdev_block.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "vmdc.h"

namespace {

using ddproc::ColorLists;
using ddproc::DeviceDataModel;
using ddproc::ProfileChoiceEntry;

// Sets up one case's state: the model is reset, then, if there are lines, they are compiled to a
// model file in memory and loaded. ColorLists() takes no model, so the refilled lists are shared
// by the whole process. Cases depend on starting from the built-in contents: one case below cuts
// c.gray[1] to a refilled list, and the last one expects that same list built in again.
struct Loaded {
  std::unique_ptr<DeviceDataModel> model = std::make_unique<DeviceDataModel>();
  explicit Loaded(const std::string &lines) {
    // The reset stands before the early return, so an object made from an empty string still gives
    // the built-in state and not what an earlier load left.
    ddproc::ResetDeviceDataModel(*model);
    if (lines.empty()) return;
    auto bytes = qv::vmdc::CompileFixture(lines);
    VmdFile *file = VmdOpenMemory(bytes);
    ddproc::LoadDeviceDataModelFrom(file, nullptr, *model);
    // The file is closed, and its bytes go out of scope, before a test reads the model. What the
    // tests look at must therefore not depend on the open file.
    VmdCloseFile(file);
  }
  // The release sits in the destructor so that it also runs when an ASSERT leaves the test early.
  ~Loaded() { ddproc::FreeDeviceDataModel(*model); }
};

// A list as "key=id" words up to its empty key.
std::string Keys(const ProfileChoiceEntry *list) {
  std::string out;
  // The end of a list is an entry with an empty key; there is no count. An emptied list gives "",
  // which the refill cases use to tell "emptied" from "left built in".
  for (; list->head.szKey[0]; ++list)
    out += (out.empty() ? "" : " ") + std::string(list->head.szKey) + "=" + std::to_string(list->head.nValue);
  return out;
}
std::u16string Text(const ProfileChoiceEntry &e) { return std::u16string(e.szText); }
// Cuts each UTF-16 unit to one char, so it suits ASCII texts such as "Automatic" and would garble
// others.
std::string Narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

TEST(ColorChoiceLists, BuiltInContentsWithoutAModelFile) {
  Loaded l("");
  const auto &c = ColorLists();
  EXPECT_EQ(Keys(c.rgbProf), "DeviceRGB=0 sRGB=1");
  EXPECT_EQ(Keys(c.rgbShort[0]), "Text_DeviceRGB=0 Text_sRGB=1");
  // rfind with start position 0 can match only at the beginning, so this is a prefix test: the
  // first four entries are pinned here and the rest of the long list is not.
  EXPECT_EQ(Keys(c.rgbLong[1]).rfind("Img_DeviceRGB=0 Img_sRGB=1 Img_AdobeRGB1998=128 Img_AppleRGB=129 ", 0), 0u);
  // The ids in the long form jump after the first two: entry 2 has 128, entry 3 has 129, and entry
  // 15 has 128 + 13 = 141.
  EXPECT_EQ(std::string(c.rgbLong[2][15].head.szKey), "Graph_BlueAdjust");
  EXPECT_EQ(c.rgbLong[2][15].head.nValue, 141);
  EXPECT_EQ(Keys(c.colorMatch[1]), "Img_Vivid=0 Img_Photographic=1 Img_Proof=2 Img_Match=3");
  EXPECT_EQ(Keys(c.gray[2]), "Graph_4Color=0 Graph_BandG=1 Graph_BlackOnly=2");
  EXPECT_EQ(Keys(c.halftone[0]), "Text_UltraDetail=0 Text_Detail=1 Text_Smooth=2");
  // The graphics list starts with two entries of its own, ids 3 and 4, ahead of ids 0 to 2. An id
  // is therefore not a position in the list, and code that indexes by id would pick the wrong
  // entry.
  EXPECT_EQ(Keys(c.halftone[2]),
            "Graph_HalftoneText=3 Graph_HalftoneImage=4 Graph_UltraDetail=0 Graph_Detail=1 Graph_Smooth=2");
  EXPECT_EQ(Text(c.halftone[2][0]), u"Same as Text Setting");
  EXPECT_EQ(Text(c.halftone[0][0]), u"");
  EXPECT_EQ(Keys(c.simulation), "Simu_None=0 Simu_SWOP=1 Simu_Euroscale=2 Simu_CommercialPress=3 Simu_TOYO=4 "
                                "Simu_DIC=5 Simu_JapanColor=6");
  EXPECT_EQ(Keys(c.destinationProf), "Dest_Auto=0");
  EXPECT_EQ(Keys(c.simuGray), "Simu_4Color=0 Simu_BandG=1 Simu_BlackOnly=2");
  EXPECT_EQ(Keys(c.destination[1]), "Img_DestAuto=0");
  EXPECT_EQ(c.rgbProf[0].head.wIconId, 32515);
  EXPECT_EQ(c.rgbProf[0].head.dwSize, 144u);
  EXPECT_EQ(c.rgbProf[0].head.bConflict, 0);
  // No model: no record, no media lists, the template block and the built-in titles.
  EXPECT_EQ(l.model->info, nullptr);
  EXPECT_EQ(l.model->mediaLists, nullptr);
  std::u16string titles;
  // Rows with an empty key are passed over, so the joined string shows the used columns in order
  // whatever the size of the array.
  for (const auto &t : l.model->columnTitles)
    if (t.szKey[0]) titles += std::u16string(t.szTitle) + u",";
  EXPECT_EQ(titles, u"Tray,Size,Orientation,Type,Weight,Color,Hole,");
}

TEST(ColorChoiceLists, RefillRules) {
  struct Case {
    const char *name;
    std::string source;
    // The result is a function and not a string because it has to run after the case's model is
    // loaded; a string built with the table would show the lists as they were before the loop.
    std::function<std::string()> got;
    std::string want;
  };
  const auto &c = ColorLists();
  // Five items, of which the third is beyond the two-entry short form and the fourth has a key the
  // library does not know. The same source thus shows the cut, the id lookup and the sections it
  // leaves out.
  const std::string fiveText =
      "[Text_RGBProf]\nText_DeviceRGB \"Device\"\nText_sRGB \"sRGB\"\nText_AdobeRGB1998 \"Adobe\"\n"
      "Text_Mine \"Mine\"\nText_PAL \"PAL\"\n";
  // Unknown keys are treated in two ways: the long RGB form and the colour match list keep them
  // with id 0, the simulation list drops them. A kept key has the file's spelling, so simu_dic
  // stays lower case with id 5. RGBProf goes by position instead: sRGB comes first and gets 0,
  // DeviceRGB gets 1, the reverse of the built-in ids, and the third item is dropped.
  const std::vector<Case> cases = {
      {"five items: short form of two", fiveText, [&] { return Keys(c.rgbShort[0]); },
       "Text_DeviceRGB=0 Text_sRGB=1"},
      {"five items: long form of five, unknown key id 0", fiveText, [&] { return Keys(c.rgbLong[0]); },
       "Text_DeviceRGB=0 Text_sRGB=1 Text_AdobeRGB1998=128 Text_Mine=0 Text_PAL=133"},
      {"without Graph_RGBProf both graphics forms are empty", fiveText,
       [&] { return Keys(c.rgbShort[2]) + "|" + Keys(c.rgbLong[2]); }, "|"},
      {"without Img_RGBProf the image lists stay built in", fiveText, [&] { return Keys(c.rgbShort[1]); },
       "Img_DeviceRGB=0 Img_sRGB=1"},
      {"simulation: unknown keys skipped, ids kept",
       "[SimulationProf]\nSimu_SWOP \"SWOP\"\nSimu_Other \"x\"\nsimu_dic \"DIC\"\n", [&] { return Keys(c.simulation); },
       "Simu_SWOP=1 simu_dic=5"},
      {"graphics halftone in the section's order",
       "[Graph_Halftone]\nGraph_Detail \"D\"\nGraph_HalftoneText \"T\"\n", [&] { return Keys(c.halftone[2]); },
       "Graph_Detail=1 Graph_HalftoneText=3"},
      {"colour match ignores case", "[Text_RGBColorMatch]\ntext_vivid \"V\"\nText_PROOF \"P\"\nText_None \"N\"\n",
       [&] { return Keys(c.colorMatch[0]); }, "text_vivid=0 Text_PROOF=2 Text_None=0"},
      {"RGBProf by position", "[RGBProf]\nsRGB \"s\"\nDeviceRGB \"d\"\nExtra \"e\"\n", [&] { return Keys(c.rgbProf); },
       "sRGB=0 DeviceRGB=1"},
      {"gray list cut at its capacity",
       "[Img_RGBGray]\nImg_BlackOnly \"1\"\nImg_BandG \"2\"\nImg_4Color \"3\"\nImg_BlackOnly \"4\"\n",
       [&] { return Keys(c.gray[1]); }, "Img_BlackOnly=2 Img_BandG=1 Img_4Color=0"},
      {"destination: the built-in key takes the item's text",
       "[Text_Destination]\ntext_destauto \"Automatic\"\n",
       [&] { return Keys(c.destination[0]) + "|" + Narrow(Text(c.destination[0][0])); },
       "Text_DestAuto=0|Automatic"},
      {"destination: the built-in key without a text", "[Img_Destination]\nImg_DestAuto\n",
       [&] { return Keys(c.destination[1]) + "|" + std::to_string(Text(c.destination[1][0]).size()); },
       "Img_DestAuto=0|0"},
      {"destination: another first item empties the list",
       "[Graph_Destination]\nGraph_Other \"x\"\nGraph_DestAuto \"y\"\n", [&] { return Keys(c.destination[2]); }, ""},
      {"a missing section keeps the built-in list", "[Text_RGBGray]\nText_BandG \"b\"\n",
       [&] { return Keys(c.gray[1]); }, "Img_4Color=0 Img_BandG=1 Img_BlackOnly=2"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // Made inside the loop, so one case's model is freed before the next case loads its own.
    Loaded l(k.source);
    // Without this check a failed load could pass unnoticed, because the cases that expect a
    // built-in list would still find it.
    ASSERT_NE(l.model->info, nullptr);
    EXPECT_EQ(k.got(), k.want);
  }
}

TEST(ColorChoiceLists, LongKeysAndTextsAreCut) {
  Loaded l("[DestinationProf]\nDest_Automatic_With_A_Very_Long_Key_Name \"" + std::string(60, 'x') + "\"\n");
  const ProfileChoiceEntry &e = ColorLists().destinationProf[0];
  // Of the 40 characters of the key 31 remain, and of the 60 of the text 47: what fields of 32 and
  // 48 hold beside their terminator.
  EXPECT_EQ(std::string(e.head.szKey), "Dest_Automatic_With_A_Very_Long");
  EXPECT_EQ(Text(e).size(), 47u);
  // The long item must not spill into the next entry, whose empty key ends the list.
  EXPECT_EQ(ColorLists().destinationProf[1].head.szKey[0], 0);
}

TEST(DeviceDataModelLoad, DisplayTablesAndColumnTitles) {
  Loaded l("[Property_0]\nok \"Accept\"\nHelp \"Assist\"\n"
           "[Dlg_ColorSetting]\nDlg_ColorSetting \"Colour\"\nText_Edge \"Edges\"\nUnknownKey \"x\"\n"
           "[Dlg_PaperSourceTraySetting]\nmediatypelist_tray \"Case-blind only\"\nMediaTypeList_Size \"\"\n"
           "MediaTypeList_Type \"Medium\"\nMediaType_Info \"Info\"\n"
           "[FeatureSetting] pairs32\nDlg_ColorSetting TYPE4\nDlg_MediaType Other\nMediaWeight Enable\n");
  const DeviceDataModel &m = *l.model;
  auto text = [](const DisplayStringRow *rows, const char *key) {
    for (; rows->szKey[0]; ++rows)
      if (std::string(rows->szKey) == key) return std::u16string(rows->szText);
    return std::u16string(u"<none>");
  };
  // The section says "ok" and the table's row is "OK": display rows are matched without regard to
  // case.
  EXPECT_EQ(text(m.property0, "OK"), u"Accept");
  EXPECT_EQ(text(m.property0, "Help"), u"Assist");
  EXPECT_EQ(text(m.property0, "Cancel"), u"");
  EXPECT_EQ(text(m.colorSetting, "Dlg_ColorSetting"), u"Colour");
  EXPECT_EQ(m.colorSetting[0].anControlId[12], 2590);
  EXPECT_EQ(text(m.colorSetting, "Text_Edge"), u"Edges");
  EXPECT_EQ(text(m.paperSourceTray, "MediaTypeList_Tray"), u"Case-blind only");
  EXPECT_EQ(text(m.paperSourceTray, "MediaType_Info"), u"Info");
  // The titles take only exact keys with a text.
  EXPECT_EQ(std::u16string(m.columnTitles[0].szTitle), u"Tray");
  // The section names MediaTypeList_Size with an empty text, so the built-in title stays. Tray
  // stays as well, because its key differs in case, although the display row above accepted it.
  EXPECT_EQ(std::u16string(m.columnTitles[1].szTitle), u"Size");
  EXPECT_EQ(std::u16string(m.columnTitles[3].szTitle), u"Medium");
  ASSERT_NE(m.info, nullptr);
  // TYPE4 is read as its number, 4, while the words Other and Enable both give 1 in the two fields
  // below.
  EXPECT_EQ(m.info->Dlg_ColorSetting, 4);
  EXPECT_EQ(m.info->Dlg_MediaType, 1);
  EXPECT_EQ(m.info->MediaWeight, 1);
}

// The demo model file beside the library: the record, the media lists and the lists refilled from it.
TEST(DeviceDataModelLoad, DemoModelFile) {
  // Handled without Loaded because the source is a file on disk, and because the model must still
  // exist after the free for its pointers to be checked.
  auto model = std::make_unique<DeviceDataModel>();
  ddproc::ResetDeviceDataModel(*model);
  const std::u16string path = qv::windows_path((qvtest::driver_dir() / "QVPDRJ1D.VMD").string());
  VmdFile *file = VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(file, nullptr);
  ddproc::LoadDeviceDataModelFrom(file, nullptr, *model);
  VmdCloseFile(file);
  ASSERT_NE(model->info, nullptr);
  EXPECT_NE(model->mediaLists, nullptr);
  EXPECT_EQ(ColorLists().rgbLong[1][2].head.nValue, 128);  // Img_AdobeRGB1998
  // The model's default, Img_AdobeRGB1998, is its list's third item: beyond the PCL XL form's two.
  EXPECT_EQ(model->defaultBlock.nImageRGBColor, GetOEMDevTemplate().nImageRGBColor);
  // Shows that the model did change the default block. Otherwise the equality above would also
  // hold for a block that was simply never filled.
  EXPECT_NE(std::memcmp(&model->defaultBlock, &GetOEMDevTemplate(), sizeof(OEMDEV)), 0);
  ddproc::FreeDeviceDataModel(*model);
  // Freeing clears the pointers too, so a freed model looks like one loaded without a file.
  EXPECT_EQ(model->info, nullptr);
  EXPECT_EQ(model->mediaLists, nullptr);
}

}  // namespace
