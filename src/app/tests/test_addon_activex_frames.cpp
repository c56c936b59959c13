// An ActiveX study add-on in the started program: its Studies item makes no frame when its control
// cannot be created, nor when its script cannot run for want of an engine; the user is told why.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "AddonActiveXReserve.h"
#include "Addons.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ProgramFolderSpan.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_steps.h"

namespace addon_activex_frames_test {

namespace fs = std::filesystem;

// The same class id is spelled in the ACTIVEXCTRL line written below; the two must agree, or the
// second command would not find the registered fake.
const GUID kControl = {0x5B0E2C41, 0x7D3A, 0x4F19, {0x9C, 0x62, 0x1E, 0x8A, 0x4D, 0x7B, 0x3F, 0x20}};

// A control that can be created but does nothing. It lives on the stack of ControlStudy, so
// Release only counts down and never deletes; m_nRefs starts at 1 for the test's own reference.
class CFakeControl : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IDispatch) ? static_cast<IDispatch*>(this) : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
  ULONG Release() override { return static_cast<ULONG>(--m_nRefs); }
  int m_nRefs = 1;
};

std::string g_boxes;
// Answers each message box with OK and keeps its text. Texts are joined by "|", so a second box
// for one command would break the match.
int RecordBox(const CString& text, UINT, UINT) {
  g_boxes += (g_boxes.empty() ? "" : "|") + text.ToUtf8();
  return IDOK;
}

// Sends the same Studies command twice, first with no class registered for the control, then with
// the fake registered, and prints the boxes and whether a frame came.
void ControlStudy(CApplication& app) {
  QProgramFolderSpan span;
  const fs::path menus(GetAddonMenuFolder().ToUtf8());
  span.Write(menus / "st_vlk.txt",
             "ACTIVEXCTRL {5B0E2C41-7D3A-4F19-9C62-1E8A4D7B3F20} \"\"control.bas\"\"\n"
             "MENUITEM Ctl eng ST \"\"Control study\"\"\n");
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = program_child::Filled(new CKXMatrix16(30, 30), u"Surface");
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  SetMessageBoxHook(&RecordBox);
  CMainFrame* main = GetMainFrame();
  main->SendMessage(WM_COMMAND, ID_ADDON_CALL_FIRST, 0);
  std::fprintf(stderr, "no control: [%s] frame=%d\n", g_boxes.c_str(),
               study_frame_steps::NewestFrame<CAddonActiveXReserve>(doc) != nullptr);
  CFakeControl control;
  // The factory adds a reference for its caller. A final count of 1 therefore shows that the
  // refused study gave back every reference it took.
  CoRegisterClassInTable(kControl, [&]() -> IUnknown* {
    control.AddRef();
    return &control;
  });
  g_boxes.clear();
  main->SendMessage(WM_COMMAND, ID_ADDON_CALL_FIRST, 0);
  std::fprintf(stderr, "no engine: [%s] frame=%d control=%d\n", g_boxes.c_str(),
               study_frame_steps::NewestFrame<CAddonActiveXReserve>(doc) != nullptr, control.m_nRefs);
  // The factory holds the local control by reference, so it is withdrawn before that control goes
  // out of scope.
  CoRevokeClassInTable(kControl);
  span.Remove(menus / "st_vlk.txt");
}

}  // namespace addon_activex_frames_test

TEST(AddonActiveXFrames, RefusedWithoutControlOrEngine) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-activex-", "frame");
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { addon_activex_frames_test::ControlStudy(app); }),
              testing::ExitedWithCode(0),
              "no control: \\[Unable to create the ActiveX Control\\] frame=0\n"
              "no engine: \\[Class not registered\\] frame=0 control=1\n");
  std::filesystem::remove_all(registry);
}
