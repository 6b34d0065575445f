// COM's rules on every object the shipped module hands out, reached through
// its exports as a host reaches them (the same check runs under Wine on
// zarvent.ax, tests/windows/com_rules_test.cpp).
#include <gtest/gtest.h>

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
  IClassFactory* pFactory = FactoryOf(kZarvent);
  ASSERT_NE(nullptr, pFactory);
  {
    std::string problem;
    const std::vector<ComObject> objects = CollectModuleObjects(pFactory, &problem);
    pFactory->Release();
    ASSERT_EQ("", problem);
    EXPECT_EQ(11u, objects.size());
    for (const ComObject& object : objects) EXPECT_EQ("", CheckComRules(object)) << object.name;
    EXPECT_EQ(S_FALSE, Module().CanUnloadNow());
  }
  // The fixture checks DllCanUnloadNow once the test has let go.
  EXPECT_EQ(S_OK, Module().CanUnloadNow());
}

}  // namespace
