// The model load: one open of the model file, every reader in its fixed order, the file closed before the
// locale's default block is laid over the model's. The 2012 library (LibraryGeneration) reads its own model file,
// builds the 2012 record and the PostScript form of the default block, and keeps the built-in blank-page-check list.
#include "model_load.h"

#include <cstring>
#include <string>

#include "blank_page.h"
#include "cipher_settings.h"
#include "colour_lists.h"
#include "finishing_positions.h"
#include "input_rules.h"
#include "message_texts.h"
#include "model_generation.h"
#include "model_texts.h"
#include "oemdev_block.h"
#include "settings_helpers.h"
#include "sibling_path.h"
#include "tab_tooltips.h"
#include "user_key.h"
#include "version_page.h"

namespace {

const char16_t *ModelFileName() {
  return LibraryModelFileName();
}

SettingsModel g_model;

// The default option block: the model's default choices per device option and per tray.
void BuildDefaultOptions(VmdFile *file, SettingsModel &m) {
  m.defaultOptions = BuildDefaultDeviceOptionBlock(file, m.localePaperKey,
                                                   m.deviceOptions ? &DefaultDeviceOptionSelections() : nullptr);
}

// Re-reads the locale's paper over the default block (Prc_ResetDocDMode asks before each copy).
void ReloadDefaultBlock() {
  SettingsModel &m = g_model;
  if (!m.info || !m.modelPath[0]) return;
  VmdFile *file = VmdOpenFile(m.modelPath);
  if (!file) return;
  ApplyLocalePaperDefaults(m.info, file, &m.defaultBlock);
  UpdateOEMDevChecksum(&m.defaultBlock);
  VmdCloseFile(file);
}

void Publish(SettingsModel &m) {
  SetDevModeModel({m.info, &m.defaultBlock, &m.defaultOptions, m.info ? &ReloadDefaultBlock : nullptr,
                   m.deviceOptions, m.deviceCapabilities});
}

void RunLoad(VmdFile *file, SettingsModel &m) {
  const ModelGeneration generation = LibraryGeneration();
  m.info = BuildModelInfo(file, generation);
  if (!m.info) return;
  LoadModelDataVersions(file);
  LoadInputRules(file);
  std::string paperKey = GetLocaleDefaultPaperKey(m.info, file);
  CopyField(m.localePaperKey, sizeof m.localePaperKey, paperKey.c_str());
  m.defaultBlock = GetOEMDevTemplate();
  BuildLibraryDefaultOEMDev(file, m.info, &m.defaultBlock, m.localePaperKey[0] ? m.localePaperKey : nullptr,
                            m.modelPath);
  ApplyFinishingPositionTable(m.info);
  LoadModelDisplayTexts(file, m.info, generation);
  VmdLoadColorSettingList(file);
  VmdLoadColourLists(file);
  LoadModelLimits(file);
  VmdLoadDefaultWatermarks(file, m.info, &m.watermarks);
  FreeDeviceOptionList(m.deviceOptions);
  m.deviceOptions = BuildDeviceOptionList(file, m.info);
  ProcessDeviceOptionList() = m.deviceOptions;
  BuildDefaultOptions(file, m);
  qv::stores::VmdLoadTextPools(file);
  LoadPageTabTexts(file);
  LoadBlankPageTexts(file, generation == ModelGeneration::k2016);
  LoadModelShopAndVendor(file);
  WCHAR vendor[128] = {};
  if (VmdReadVendorName(file, vendor)) qv::stores::SetCompanyName(vendor);
  VmdLoadModelDestinationProfiles(file, m.info);
  qv::stores::LoadErrorMessages(file);
  qv::cipher::LoadUiEncryptionSettings(file, qv::cipher::UiCipherSettings());
  FreeMediaTypeLists(m.mediaLists);
  m.mediaLists = BuildMediaTypeLists(file, m.info);
  qv::stores::VmdLoadMessageStrings(file);
}

}  // namespace

SettingsModel &GetSettingsModel() { return g_model; }

void SetModelDeviceCapabilities(DeviceDataCapabilitiesFn answer) {
  g_model.deviceCapabilities = answer;
  Publish(g_model);
}

void LoadModelVmdFrom(LPCWSTR modelPath) {
  SettingsModel &m = g_model;
  FreeModelVmdData();
  ResetModelTexts();
  ResetColourLists();
  m.defaultBlock = GetOEMDevTemplate();
  UpdateOEMDevChecksum(&m.defaultBlock);
  CopyWideField(m.modelPath, MAX_PATH, modelPath ? modelPath : u"");
  VmdFile *file = modelPath && modelPath[0] ? VmdOpenFile(modelPath) : nullptr;
  if (file) {
    RunLoad(file, m);
    VmdCloseFile(file);
    if (m.info) {
      // The file is closed: the locale's paper reopens it to lay its defaults over the model's block.
      ReloadDefaultBlock();
      ApplyModelLanguageAndPaper(m.info, GetRememberedDefaultPaperCode());
    }
  }
  UpdateOEMDevChecksum(&m.defaultBlock);
  Publish(m);
}

void LoadModelVmd(HINSTANCE instance) {
  std::u16string path = ModuleSiblingPath(instance, ModelFileName());
  LoadModelVmdFrom(path.c_str());
}

void FreeModelVmdData() {
  SettingsModel &m = g_model;
  SetDevModeModel({});
  if (ProcessDeviceOptionList() == m.deviceOptions) ProcessDeviceOptionList() = nullptr;
  FreeDeviceOptionList(m.deviceOptions);
  m.deviceOptions = nullptr;
  FreeMediaTypeLists(m.mediaLists);
  m.mediaLists = nullptr;
  FreeModelInfo(m.info);
  m.info = nullptr;
  FreeInputRules();
  qv::stores::FreeMessageStrings();
  // Unfreed, a later load would keep the former model's texts (a loaded text is not replaced).
  qv::stores::FreeErrorMessages();
}
