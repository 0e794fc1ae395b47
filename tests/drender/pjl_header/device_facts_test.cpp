// What the header's rules read of the device options and the model, computed from a job's block.
#include "device_options.h"
#include "pjl/pjl_header_pdev.h"
#include "pjl_fixture.h"

namespace {

OptionItem Value(const char *key) {
  OptionItem item{};
  std::strncpy(item.head.szKey, key, sizeof item.head.szKey - 1);
  return item;
}

DeviceOptionFeature Feature(const char *key, LONG index, OptionItem *values) {
  DeviceOptionFeature f{};
  f.dwSize = sizeof f;
  std::strncpy(f.szKey, key, sizeof f.szKey - 1);
  f.nIndex = index;
  f.pValues = values;
  return f;
}

struct Options {
  OptionItem auth[5] = {Value("DevUserAuthentic_Dis"), Value("DevUserAuthentic_Engin"), Value("DevUserAuthentic_GeneralSV"),
                        Value("DevUserAuthentic_InterSV"), OptionItem{}};
  OptionItem hdd[3] = {Value("DisOpHDD"), Value("EnaOpHDD"), OptionItem{}};
  OptionItem card[4] = {Value("DisOpMemoryCard1"), Value("EnaOpMemoryCard1COK"), Value("EnaOpMemoryCard1NG"),
                        OptionItem{}};
  DeviceOptionFeature list[4] = {Feature("DevUserAuthentication", 0, auth), Feature("OpHDD", 1, hdd),
                                 Feature("OpMemoryCard1", 2, card), DeviceOptionFeature{}};
  std::vector<BYTE> block = std::vector<BYTE>(972, 0);
  void choose(LONG auth_value, LONG hdd_value, LONG card_value) {
    LONG count = 3, values[3] = {auth_value, hdd_value, card_value};
    std::memcpy(block.data() + 692, &count, 4);
    std::memcpy(block.data() + 696, values, sizeof values);
  }
};

TEST(PjlDeviceFacts, DeviceOptionsOfTheBlock) {
  struct Case {
    LONG auth, hdd, card;
    std::string user_authentication;
    bool storage;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, "DevUserAuthentic_Dis", false},
      {1, 1, 0, "DevUserAuthentic_Engin", true},
      {2, 0, 1, "DevUserAuthentic_GeneralSV", true},
      {3, 0, 0, "DevUserAuthentic_InterSV", false},
      {0, 0, 2, "DevUserAuthentic_Dis", false},  // a card the device cannot use
  };
  pjltest::Job job;
  for (const Case &c : cases) {
    Options o;
    o.choose(c.auth, c.hdd, c.card);
    qv::render::PjlDeviceFacts f = qv::render::ComputePjlDeviceFacts(job.settings, job.model.get(), o.block.data(), o.list);
    EXPECT_EQ(f.user_authentication, c.user_authentication) << c.auth;
    EXPECT_EQ(f.has_storage, c.storage) << c.hdd << c.card;
    EXPECT_EQ(f.user_authentication_index, 0);
  }
}

TEST(PjlDeviceFacts, PaperResolutionAndBindingOfTheJob) {
  pjltest::Job job;
  const ModelInfo &m = *job.model;
  ASSERT_TRUE(m.pResolution && m.pResolution[1].head.szKey[0]);
  job.settings.byResolution = static_cast<BYTE>(m.pResolution[1].head.nValue);
  job.settings.nPaperSize = static_cast<SHORT>(m.pPaperSize[0].head.nValue);
  job.settings.nOutPaperSize = job.settings.nPaperSize;
  job.settings.nBinding = 16;
  qv::render::PjlDeviceFacts f = qv::render::ComputePjlDeviceFacts(job.settings, job.model.get(), nullptr, nullptr);
  EXPECT_EQ(f.resolution_key, m.pResolution[1].head.szKey);
  EXPECT_TRUE(f.printed_paper_known);
  EXPECT_FALSE(f.printed_paper_custom);
  EXPECT_EQ(f.printed_paper_command, m.pPaperSize[0].szCommand);
  EXPECT_EQ(f.binding, 16);  // only the automatic binding is resolved
  EXPECT_EQ(f.country_code, 9);
  EXPECT_TRUE(f.user_authentication.empty());  // the model lists no device options
  EXPECT_FALSE(f.has_storage);                  // so the device has no disk to collate on
}

// A model that lists only one of the two storage options: the one it does not list counts as absent, so the
// storage is the listed option's choice.
TEST(PjlDeviceFacts, AStorageOptionTheModelDoesNotListIsAbsent) {
  pjltest::Job job;
  for (LONG hdd : {0, 1}) {
    Options o;
    o.list[2] = DeviceOptionFeature{};  // no "OpMemoryCard1"
    o.choose(0, hdd, 0);
    qv::render::PjlDeviceFacts f = qv::render::ComputePjlDeviceFacts(job.settings, job.model.get(), o.block.data(), o.list);
    EXPECT_EQ(f.has_storage, hdd == 1) << hdd;
  }
  Options none;
  none.choose(0, 1, 1);
  std::memset(none.block.data() + 692, 0, 4);  // the block chooses nothing
  EXPECT_FALSE(qv::render::ComputePjlDeviceFacts(job.settings, job.model.get(), none.block.data(), none.list).has_storage);
}

}  // namespace
