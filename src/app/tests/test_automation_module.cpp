#include <gtest/gtest.h>

#include "AddonParameters.h"
#include "QuorlandsModule.h"

// Every registration or COM start switch ends start-up; a plain start or a file does not. The object
// map holds the two add-on classes, creatable in the process while registered.
TEST(AutomationModule, StartSwitchesEndStartUpAndTheAddonClassesAreCreatable) {
  struct Case {
    const char16_t* param;
    BOOL bFlag;
    BOOL ends;
  } cases[] = {{u"Regserver", TRUE, TRUE},  {u"unregserver", TRUE, TRUE}, {u"Register", TRUE, TRUE},
               {u"Unregister", TRUE, TRUE}, {u"Embedding", TRUE, TRUE},   {u"AUTOMATION", TRUE, TRUE},
               {u"doc.qrl", FALSE, FALSE},  {u"DEBUG", TRUE, FALSE}};
  for (const Case& c : cases) {
    CCommandLineInfo info;
    info.ParseParam(c.param, c.bFlag, TRUE);
    EXPECT_EQ(g_QuorlandsModule.HandleStartSwitches(info), c.ends) << CString(c.param).ToUtf8();
  }
  ASSERT_EQ(g_QuorlandsModule.GetObjectMap().size(), 2u);
  const IID* const own[] = {&IID_IAddonParameterHandler, &IID_IAddonParameter};
  g_QuorlandsModule.RegisterClassObjects();
  for (size_t i = 0; i < 2; ++i) {
    const auto& e = g_QuorlandsModule.GetObjectMap()[i];
    IUnknown* p = nullptr;
    ASSERT_EQ(CoCreateInstance(e.clsid, nullptr, CLSCTX_ALL, *own[i], reinterpret_cast<void**>(&p)), S_OK);
    EXPECT_EQ(p->Release(), 0u);
  }
  g_QuorlandsModule.RevokeClassObjects();
  for (const auto& e : g_QuorlandsModule.GetObjectMap()) {
    IUnknown* p = nullptr;
    EXPECT_EQ(CoCreateInstance(e.clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&p)), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
  }
}
