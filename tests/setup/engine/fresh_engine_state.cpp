// Every test of the engine starts from the state a new Setup process has: the system's settings come back with
// each test's fresh root, so the engine's cached system type, its choice of INI reader (with NT 4.0's cache of
// the files it read), its short-lived cache of installed drivers' languages and the component readers' run
// settings go with them. A test that changes the system
// then leaves nothing for the next one, whatever the order.
#include <gtest/gtest.h>

#include "engine/component_set.h"
#include "engine/ini_keys.h"
#include "engine/ini_nt4.h"
#include "engine/os_type.h"
#include "engine/unf_lang_cache.h"
#include "setuplib/lt_os.h"

namespace {

class FreshEngineState : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &) override {
    ResetOsTypeCache();
    ResetOsTypeCacheA();
    ResetIniProfileChoice();
    ReleaseIniStringNT4Cache();
    InitUnfLangCache();
    CurrentComponentEnvironment() = ComponentEnvironment{};
  }
};

const bool kAppended = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshEngineState);
  return true;
}();

}  // namespace
