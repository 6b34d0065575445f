// COM's rules on every object the shipped module hands out, reached through
// its exports as a host reaches them (the same check runs under Wine on
// zarvent.ax, tests/windows/com_rules_test.cpp). The fixture checks once
// more that the module may unload at the end.
#include <gtest/gtest.h>

#include <utility>

#include "tests/module/module_fixture.h"
#include "tests/support/com_rules.h"

namespace {

const CLSID kZarvent = {
    0xd6b3d2e0, 0x61c4, 0x410b, {0xa5, 0x1f, 0xfa, 0xfb, 0xfd, 0x4f, 0x12, 0x4e}};

class ComRulesTest : public CModuleFixture {
 protected:
  static void SetUpTestSuite() { LoadModule(ZARVENT_MODULE_PATH); }
};

TEST_F(ComRulesTest, EveryObjectTheModuleHandsOutKeepsThem) {
  CComPtr<IClassFactory> factory;
  factory.Attach(FactoryOf(kZarvent));
  ASSERT_TRUE(factory);
  EXPECT_EQ("", CheckModuleObjects(std::move(factory), [] { return Module().CanUnloadNow(); }));
}

}  // namespace
