// The constraint entries each build of the settings library binds: the PostScript colour settings only in the
// 2012 library, the blank-page check, PowerPoint's white background and rectangle output only in the 2016 one.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "constraint_engine.h"
#include "library_generation_scope.h"
#include "oemdev_block.h"
#include "oemdev_fields.h"
#include "qvtest.h"
#include "vmdc.h"

namespace {

std::u16string DemoModelPath() {
  std::u16string s = u"Z:" + (qvtest::driver_dir() / "QVPDRJ1D.VMD").u16string();
  for (char16_t &c : s)
    if (c == u'/') c = u'\\';
  return s;
}

std::string FeatureName(const WCHAR *w) {
  std::string s;
  for (int i = 0; i < 32 && w[i]; ++i) s.push_back(static_cast<char>(w[i]));
  return s;
}

// The features of the pages' control table among them: the plain PostScript colour names belong to the Color
// Setting dialogs, the "ColAdj_" ones to the Color Adjust pages.
const char *const kKeys[] = {"OverlayForPPT",         "RectOutMode",          "ChkBlankRatio",
                             "ChkBlankRatio_op",      "ColAdj_SimulationProf", "ColAdj_MatchPaperColor",
                             "ColAdj_Simu_CMYKGray", "AutoTrapping"};

// The field each key's entry is bound to ("" for none), with the model's "ColorAdjustIccProf" switch as given.
std::vector<std::string> BoundFields(ModelGeneration generation, LONG iccProfiles) {
  qvtest::LibraryGenerationScope scope(generation);
  VmdFile *d = VmdOpenFile(reinterpret_cast<LPCWSTR>(DemoModelPath().c_str()));
  ModelInfo *model = BuildModelInfo(d);
  VmdCloseFile(d);
  model->ColorAdjustIccProf = iccProfiles;
  std::string rules;
  for (const char *k : kKeys) rules += std::string("rule release first=") + k + ",\"\",0\n";
  std::vector<std::byte> bytes = qv::vmdc::CompileFixture(rules, qv::vmdc::FileKind::Constraint);
  VmdFile *c = VmdOpenMemory(bytes);
  SetUpConstraintTables(c, model, nullptr);
  VmdCloseFile(c);
  OEMDEV block = GetOEMDevTemplate();
  BindConstraintEntries(nullptr, 0, &block, nullptr, nullptr);
  const ConstraintTableState &t = ProcessConstraintTable();
  std::vector<std::string> fields;
  for (const char *k : kKeys) {
    std::string field = "?";
    for (LONG i = 0; i < t.nEntries; ++i) {
      if (FeatureName(t.pEntries[i].szFeature) != k) continue;
      field.clear();
      if (!t.pEntries[i].pField) break;
      const size_t at = static_cast<BYTE *>(t.pEntries[i].pField) - reinterpret_cast<BYTE *>(&block);
      for (const OEMDevField &f : kOEMDevFields)
        if (f.offset == at && f.elements == 1) field = std::string(f.name);
      break;
    }
    fields.push_back(field);
  }
  TearDownConstraintTables();
  FreeModelInfo(model);
  return fields;
}

TEST(ConstraintBindings, ByGenerationAndColourProfileSwitch) {
  using F = std::vector<std::string>;
  struct Case {
    ModelGeneration generation;
    LONG icc;
    F fields;
  };
  const F only2016 = {"bPPTRmvWhiteBkg", "bRectOutMode", "bChkBlankRatio", "nChkBlankRatio"};
  auto fields = [](F head, F tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Case cases[] = {
      {ModelGeneration::k2016, 0, fields(only2016, {"", "", "", "bAutoTrapping"})},
      {ModelGeneration::k2016, 1, fields(only2016, {"", "", "", "bAutoTrapping"})},
      {ModelGeneration::k2012, 0, F{"", "", "", "", "", "", "", "bAutoTrapping"}},
      {ModelGeneration::k2012, 1,
       F{"", "", "", "", "nSimProfileMode", "bMatchPaperColor", "nSimCMYKGray", "bAutoTrapping"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(BoundFields(c.generation, c.icc), c.fields) << qvtest::GenerationName(c.generation) << " icc " << c.icc;
}

}  // namespace
