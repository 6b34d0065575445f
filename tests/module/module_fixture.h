// A test suite over one module loaded for the whole suite and reached only
// through its exports. Each test starts with an empty registry and filter
// mapper and must give back all it took, so that the module could unload.
#pragma once

#include <gtest/gtest.h>

#include "platform/linux/filter_mapper.h"
#include "tests/module/loaded_module.h"

class CModuleFixture : public ::testing::Test {
 protected:
  // For the suite's SetUpTestSuite.
  static void LoadModule(const char* pPath) { s_pModule = new CLoadedModule(pPath); }
  static void TearDownTestSuite() {
    delete s_pModule;
    s_pModule = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(Module().IsComplete()) << dlerror();
    NativeRegistryClear();
    NativeMapperClear();
  }
  void TearDown() override {
    EXPECT_EQ(S_OK, Module().CanUnloadNow()) << "a test left something alive";
    EXPECT_EQ(0, NativeMapperLiveCount());
    NativeMapperClear();
  }

  static CLoadedModule& Module() { return *s_pModule; }

  // A factory for clsid, with a failure when there is none.
  IClassFactory* FactoryOf(REFCLSID clsid) {
    IClassFactory* pFactory = Module().Factory(clsid);
    EXPECT_NE(nullptr, pFactory);
    return pFactory;
  }

 private:
  static inline CLoadedModule* s_pModule = nullptr;
};
