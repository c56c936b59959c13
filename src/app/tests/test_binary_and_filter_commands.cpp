// The binary-image, spatial and morphological filtering commands in a started program of their own:
// each sent to the main frame on a studiable of a kind it takes leaves its bank entries, named, with
// their default frames; each is disabled on a disc and adds nothing on a kind its operator refuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "BankItem.h"
#include "BinaryMatrix.h"
#include "CmdUI.h"
#include "DialogTestKit.h"
#include "DiscMatrix.h"
#include "FloatingBankWnd.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "MorphologicalFilteringOperator.h"
#include "OperatorHost.h"
#include "WindowLooks.h"
#include "offscreen_screen.h"
#include "program_child.h"
#include "resource.h"

namespace filter_commands_test {

int AnswerOk(const CString&, UINT, UINT) { return IDOK; }

// The program's host, with the element size a user would type into the morphological filter's
// dialog (the size is kept by no stored default).
class CElementSizeHost : public IOperatorHost {
 public:
  explicit CElementSizeHost(IOperatorHost* pProgram) : m_pProgram(pProgram) {}
  CKXDocument* GetActiveDocument() override { return m_pProgram->GetActiveDocument(); }
  BOOL AddDefaultStudy(CView* pView, CKXObject* pResult, int nPosition) override {
    return m_pProgram->AddDefaultStudy(pView, pResult, nPosition);
  }
  BOOL RunDialog(COperatorDialogRecord& record) override {
    if (auto* r = dynamic_cast<CMorphologicalFilteringDialogRecord*>(&record)) r->m_dElementSize = 0.004;
    return m_pProgram->RunDialog(record);
  }

 private:
  IOperatorHost* m_pProgram;
};

template <class T>
T* Sampled(T* m, const char16_t* name, LONG (*f)(int, int)) {
  for (int y = 0; y < m->GetNy(); ++y)
    for (int x = 0; x < m->GetNx(); ++x) m->At(x, y) = f(x, y);
  // Steps of 1 µm along X and Y, 1 nm along Z.
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) {
    m->SetStepUnit(axis, u"µm");
    m->SetLengthUnit(axis, u"µm");
    m->SetUnitRatio(axis, 1.0);
  }
  m->SetStep(AXIS_X, 1.0);
  m->SetStep(AXIS_Y, 1.0);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

LONG Relief(int x, int y) { return (x * 37 + y * 11) % 50 + x * 3; }
LONG Blobs(int x, int y) { return (x / 4 + y / 4) % 2 == 0 && x % 4 != 0 && y % 4 != 0 ? BINARY_SET : 0; }

using program_child::Enabled;

void RunCommands(CApplication& app, const std::string& pictures) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  CElementSizeHost host(&OperatorHost());
  IOperatorHost* previous = SetOperatorHost(&host);
  auto* surface = Sampled(new CKXMatrix16(30, 20), u"Surface", Relief);
  auto* profile = Sampled(new CKXMatrix16(200, 1), u"Profile", Relief);
  auto* binary = Sampled(new CBinaryMatrix(24, 16), u"Binary", Blobs);
  binary->SetZRange(BINARY_SET, 0);
  auto* disc = Sampled(new CDiscMatrix(36, 8), u"Disc", Relief);
  for (CKXObject* p : std::initializer_list<CKXObject*>{surface, profile, binary, disc}) doc->AddToBank(nullptr, p, TRUE);

  struct Case {
    const char* pszName;
    UINT nCommand;
    CKXObject* pSource;
  };
  const Case cases[] = {
      {"morphology", ID_OP_MORPHOLOGICAL_OPERATIONS, binary},
      {"grain sorting", ID_OP_GRAIN_SORTING, binary},
      {"spatial filtering", ID_OP_SPATIAL_FILTERING, surface},
      {"morphological filtering on a profile", ID_OP_MORPHOLOGICAL_FILTERING, profile},
      {"morphological filtering on a surface", ID_OP_MORPHOLOGICAL_FILTERING, surface},
      {"morphology refuses a surface", ID_OP_MORPHOLOGICAL_OPERATIONS, surface},
      {"spatial filtering refuses a profile", ID_OP_SPATIAL_FILTERING, profile},
  };
  // The dialogs that open are confirmed as they stand.
  CDialogScriptRunner dialogs;
  for (int i = 0; i < 8; ++i) dialogs.Then(CDialogScript().Click(IDOK));
  for (const Case& c : cases) {
    doc->m_pCurrentStudiable = c.pSource;
    const int before = static_cast<int>(doc->m_Bank.GetCount());
    const int frames = static_cast<int>(doc->m_Reserves.GetCount());
    const BOOL enabled = Enabled(frame, c.nCommand);
    frame->SendMessage(WM_COMMAND, c.nCommand);
    std::string names;
    for (int i = before; i < static_cast<int>(doc->m_Bank.GetCount()); ++i)
      names += " [" + std::string(doc->m_Bank.GetItemAt(i)->m_pStudiable->GetName().ToUtf8()) + "]";
    std::fprintf(stderr, "%s: enabled=%d added=%d frames=%d rows=%d%s\n", c.pszName, enabled,
                 static_cast<int>(doc->m_Bank.GetCount()) - before, static_cast<int>(doc->m_Reserves.GetCount()) - frames,
                 frame->GetBankWnd()->GetList().GetItemCount(), names.c_str());
  }
  if (!pictures.empty()) QSaveWindowPicture(frame->GetBankWnd()->m_hWnd, (pictures + "/bank-filters.png").c_str());

  doc->m_pCurrentStudiable = disc;
  std::string onDisc;
  for (UINT nID : {ID_OP_MORPHOLOGICAL_OPERATIONS, ID_OP_GRAIN_SORTING, ID_OP_SPATIAL_FILTERING,
                   ID_OP_MORPHOLOGICAL_FILTERING})
    onDisc += " " + std::to_string(Enabled(frame, nID));
  std::fprintf(stderr, "disc:%s\n", onDisc.c_str());
  SetOperatorHost(previous);
}

}  // namespace filter_commands_test

TEST(BinaryAndFilterCommands, RunFromTheMainFrameOnTheKindsTheyTake) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const auto dir = std::filesystem::temp_directory_path() / ("quorlands-filter-commands-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const char* env = std::getenv("QUORLANDS_LOOKS_PICTURES");
  const std::string pictures = env && env[0] == '/' ? env : "";
  EXPECT_EXIT(
      {
        setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
        setenv("TMPDIR", dir.c_str(), 1);
        UseOffscreenScreen(dir.string());
        CApplication app;
        char name[] = "quorlands";
        char* argv[] = {name};
        app.SetArguments(1, argv);
        QEnsureApplication();
        SetMessageBoxHook(&filter_commands_test::AnswerOk);
        if (!app.InitInstance()) std::_Exit(2);
        if (CMainFrame* f = GetMainFrame()) f->KillTimer(CMainFrame::kTimerSplash);  // no unanswered welcome dialog
        SetMessageBoxHook(&filter_commands_test::AnswerOk);
        filter_commands_test::RunCommands(app, pictures);
        std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
      },
      testing::ExitedWithCode(0),
      // Frames: the default study of each result, the coloured image of a binary image.
      "morphology: enabled=1 added=1 frames=1 rows=5 \\[Binary > Open\\]\n"
      // The grain sorting dialog shows its own progress window, which the offscreen toolkit cannot raise.
      "(This plugin does not support raise\\(\\)\n)?"
      "grain sorting: enabled=1 added=1 frames=1 rows=6 \\[Binary > Grain sorted\\]\n"
      // The spatial filtering dialog's progress window may have the toolkit say a line first.
      "(.*\n)?spatial filtering: enabled=1 added=1 frames=1 rows=7 \\[Surface > Filtered Median 3x3\\]\n"
      "morphological filtering on a profile: enabled=1 added=2 frames=2 rows=9 "
      "\\[Profile > Waviness, Closing, 4 µm segment length\\] \\[Profile > Roughness, Closing, 4 µm segment length\\]\n"
      "morphological filtering on a surface: enabled=1 added=2 frames=2 rows=11 "
      "\\[Surface > Waviness, Closing, 4 µm segment length\\] \\[Surface > Roughness, Closing, 4 µm segment length\\]\n"
      "morphology refuses a surface: enabled=1 added=0 frames=0 rows=11\n"
      "spatial filtering refuses a profile: enabled=1 added=0 frames=0 rows=11\n"
      "disc: 0 0 0 0\n");
  std::filesystem::remove_all(dir);
}
