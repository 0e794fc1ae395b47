// The render core's process-wide model state: read once for all holders, freed by the last, refused
// without the model file or its device options, with the default input paper from the settings library
// (asked only after the process attach).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "model_fixture.h"
#include "model/render_model_load.h"
#include "pjl/job_encryption.h"
#include "vmdc.h"

namespace {

using qv::render::RenderModel;

constexpr std::string_view kDeviceOptions = R"(
[DeviceOption] tabpaper
OpHDD "Hard Disk"
[OpHDD] default=DisOpHDD
DisOpHDD "Not Installed"
EnaOpHDD "Installed"
)";

class RenderModelLoad : public ::testing::Test {
 protected:
  void TearDown() override {
    while (RenderModel().holders > 0) ReleaseRenderModelData();
    unsetenv("QV_TEST_PAPER_KEY");
  }
};

TEST_F(RenderModelLoad, HoldersShareOneReadAndTheLastFreesIt) {
  modeltest::PlaceDemoModel();
  ASSERT_TRUE(LoadRenderModelData());
  const ModelInfo *first = RenderModel().model;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(RenderModel().device_options, nullptr);
  // The shared option checks (font memory, the escapes, the job header) read the module's process list.
  EXPECT_EQ(ProcessDeviceOptionList(), RenderModel().device_options);
  // The second holder does not read the file again: it may be gone by then.
  std::filesystem::remove(modeltest::UseModelFolder() / "QVPDRJ1D.VMD");
  ASSERT_TRUE(LoadRenderModelData());
  EXPECT_EQ(RenderModel().holders, 2);
  EXPECT_EQ(RenderModel().model, first);
  ReleaseRenderModelData();
  EXPECT_EQ(RenderModel().model, first);
  ReleaseRenderModelData();
  EXPECT_EQ(RenderModel().model, nullptr);
  EXPECT_EQ(RenderModel().device_options, nullptr);
  EXPECT_EQ(ProcessDeviceOptionList(), nullptr);
  EXPECT_EQ(RenderModel().holders, 0);
  // Nothing left to load from: refused, and nothing counted.
  EXPECT_FALSE(LoadRenderModelData());
  EXPECT_EQ(RenderModel().holders, 0);
  ReleaseRenderModelData();  // an unmatched release is harmless
  EXPECT_EQ(RenderModel().holders, 0);
}

TEST_F(RenderModelLoad, AttachEnableDisableDetachThenReloadFindsTheSameValues) {
  modeltest::PlaceDemoModel();
  ASSERT_TRUE(LoadRenderModelDataAtAttach());
  ASSERT_TRUE(LoadRenderModelData());
  ReleaseRenderModelData();
  ASSERT_NE(RenderModel().model, nullptr);
  ReleaseRenderModelData();
  ASSERT_EQ(RenderModel().model, nullptr);
  const int16_t paper = RenderModel().default_paper_id;
  const std::u16string vendor = RenderModel().vendor_name;
  ASSERT_TRUE(LoadRenderModelData());
  EXPECT_EQ(RenderModel().default_paper_id, paper);
  EXPECT_EQ(RenderModel().model_default_paper_id, 9);  // A4, the demo model's default paper
  EXPECT_EQ(std::u16string(RenderModel().vendor_name), vendor);
  EXPECT_EQ(vendor, u"VELDRA QUORSEN");
  EXPECT_STREQ(RenderModel().device_options[0].szKey, "OpHDD");
}

TEST_F(RenderModelLoad, DefaultPaperComesFromTheSettingsLibraryKey) {
  struct Case {
    const char *key;  // null: no settings library beside the render core
    int16_t id;
  };
  for (Case c : {Case{"A5", 11}, Case{"letter", 1}, Case{"NoSuchPaper", 9}, Case{nullptr, 9}}) {
    modeltest::PlaceDemoModel();
    if (c.key != nullptr) {
      modeltest::PlaceSettingsLibrary();
      setenv("QV_TEST_PAPER_KEY", c.key, 1);
    }
    ASSERT_TRUE(LoadRenderModelData());
    EXPECT_EQ(RenderModel().default_paper_id, c.id) << (c.key ? c.key : "no library");
    EXPECT_EQ(RenderModel().model_default_paper_id, c.id) << (c.key ? c.key : "no library");
    ReleaseRenderModelData();
  }
}

TEST_F(RenderModelLoad, TheAttachDefersTheSettingsLibraryToTheFirstLaterLoad) {
  modeltest::PlaceDemoModel();
  modeltest::PlaceSettingsLibrary();
  setenv("QV_TEST_PAPER_KEY", "A5", 1);
  ASSERT_TRUE(LoadRenderModelDataAtAttach());
  EXPECT_EQ(RenderModel().default_paper_id, 9);
  EXPECT_EQ(RenderModel().model_default_paper_id, -1);
  ASSERT_TRUE(LoadRenderModelData());
  EXPECT_EQ(RenderModel().default_paper_id, 11);
  EXPECT_EQ(RenderModel().model_default_paper_id, 11);
  EXPECT_EQ(RenderModel().holders, 2);
}

TEST_F(RenderModelLoad, WithoutPaperSizeTheBuiltInPaperIdsStay) {
  modeltest::PlaceModel(qv::vmdc::CompileFixture(kDeviceOptions));
  ASSERT_TRUE(LoadRenderModelData());
  EXPECT_EQ(RenderModel().default_paper_id, 9);
  EXPECT_EQ(RenderModel().model_default_paper_id, -1);
}

TEST_F(RenderModelLoad, TheLastReleaseForgetsTheFreedModelsValues) {
  modeltest::PlaceDemoModel();
  modeltest::PlaceSettingsLibrary();
  setenv("QV_TEST_PAPER_KEY", "A5", 1);
  ASSERT_TRUE(LoadRenderModelData());
  ASSERT_EQ(RenderModel().model_default_paper_id, 11);
  ReleaseRenderModelData();
  // The model file is replaced by one naming no paper: the freed model's A5 is not reported for it.
  modeltest::PlaceModel(qv::vmdc::CompileFixture(kDeviceOptions));
  ASSERT_TRUE(LoadRenderModelData());
  EXPECT_EQ(RenderModel().default_paper_id, 9);
  EXPECT_EQ(RenderModel().model_default_paper_id, -1);
  EXPECT_EQ(std::u16string(RenderModel().vendor_name), u"VELDRA QUORSEN");
}

TEST_F(RenderModelLoad, AModelWithoutDeviceOptionsIsRefusedAndNothingIsKept) {
  modeltest::PlaceModel(qv::vmdc::CompileFixture("[PaperSize] paper default=A4\nA4 \"A4\" value=9\n"));
  EXPECT_FALSE(LoadRenderModelData());
  EXPECT_EQ(RenderModel().model, nullptr);
  EXPECT_EQ(RenderModel().holders, 0);
}

TEST_F(RenderModelLoad, ReadsTheJobValueEncryptionSettingsOnce) {
  modeltest::PlaceModel(qv::vmdc::CompileFixture(
      std::string(kDeviceOptions) + "[UI_Encryption] pairs32\nEncryption AES\nEncKeyID 3\nModelID 7\n"));
  PasswordCipherSettings() = {};
  ASSERT_TRUE(LoadRenderModelData());
  EXPECT_EQ(PasswordCipherSettings().mode, qv::cipher::kCipherAes);
  EXPECT_EQ(PasswordCipherSettings().keyId, 3);
  EXPECT_EQ(PasswordCipherSettings().modelId, 7);
  PasswordCipherSettings().keyId = 99;
  ASSERT_TRUE(LoadRenderModelData());  // a second holder reads nothing
  EXPECT_EQ(PasswordCipherSettings().keyId, 99);
}

}  // namespace
