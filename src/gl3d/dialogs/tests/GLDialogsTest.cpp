// The light and material dialogs as a developer uses them: values shown and taken back, the next
// light, the material files listed, picked and saved, and how the dialogs look.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "GLLightDialog.h"
#include "GLMaterial.h"
#include "GLMaterialDialog.h"
#include "GLSpotLight.h"
#include "GLState.h"
#include "GLTextFile.h"
#include "NumbersPrefs.h"
#include "ScratchFolder.h"
#include "WindowLooks.h"
#include "resource.h"

namespace {

// Takes the narrow path string as UTF-8, so names outside ASCII survive only where narrow paths
// are UTF-8.
CString PathOf(const std::filesystem::path& p) { return CString::FromUtf8(p.string().c_str()); }

// Each case starts from a fresh light and types the same values; only the button that ends the
// dialog differs. Next light returns IDOK just as OK does, so the caller can tell the two apart
// only by the next flag.
TEST(GLLightDialog, OkCancelAndNextLightAsTheUserEndsTheDialog) {
  struct Case {
    const char* name;
    UINT button;
    INT_PTR result;
    bool kept;
    BOOL next;
  };
  for (const Case& c : {Case{"ok", IDOK, IDOK, true, FALSE}, Case{"cancel", IDCANCEL, IDCANCEL, false, FALSE},
                        Case{"next", IDC_GLL_NEXT_LIGHT, IDOK, true, TRUE}}) {
    SCOPED_TRACE(c.name);
    CGLSpotLight light;
    light.m_vPosition[0] = 0.7f;
    light.m_fSpotExponent = 5;
    light.m_Diffuse[2] = 0.25f;
    CString title, shownX, shownDiffuse;
    std::vector<std::string> problems;
    CDialogScript script;
    // This step runs before anything is typed, so the texts it takes are those the dialog filled
    // in from the light. They are kept in locals because the dialog has ended by the time
    // EditLight returns.
    script.Do([&](CDialog* p) {
      p->GetWindowText(title);
      p->GetDlgItemText(IDC_GLL_POSITION_X, shownX);
      p->GetDlgItemText(IDC_GLL_DIFFUSE_B, shownDiffuse);
      problems = DialogLooksProblems(p);
    });
    if (c.button == IDOK) script.Grab(DialogPicture("gl-light"));
    // The spot exponent is left untouched here, so the 5 set above has to come back in all three
    // cases, also when the other fields are taken over.
    script.Type(IDC_GLL_CUTOFF, u"30").Type(IDC_GLL_QUADRATIC_ATTENUATION, u"0.5").ClickBox(IDC_GLL_ENABLED).Click(c.button);
    CDialogScriptRunner runner;
    runner.Then(script);
    // Neither TRUE nor FALSE, so the check fails if EditLight leaves the flag unset, on Cancel as
    // well.
    BOOL next = -1;
    EXPECT_EQ(EditLight(light, 1, next), c.result);
    EXPECT_EQ(title, CString(u"Parameters for light 1"));
    EXPECT_EQ(shownX, CString(u"0.7"));
    EXPECT_EQ(shownDiffuse, CString(u"0.25"));
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
    EXPECT_EQ(next, c.next);
    // After Cancel the light must still have a new light's values, 180, 0 and FALSE, since the
    // test sets none of these three itself.
    EXPECT_EQ(light.m_fSpotCutoff, c.kept ? 30.f : 180.f);
    EXPECT_EQ(light.m_fQuadraticAttenuation, c.kept ? 0.5f : 0.f);
    EXPECT_EQ(light.m_bEnabled, c.kept ? TRUE : FALSE);
    EXPECT_EQ(light.m_fSpotExponent, 5.f);
    EXPECT_EQ(runner.m_nLeftOpen, 0);
  }
}

// The scene's side of the material dialog: a material that can be taken away, repaints counted.
class CMaterialHost : public IGLMaterialHost {
 public:
  // May return null: a test clears pMaterial to play a scene that has dropped its material.
  CGLMaterial* GetCurrentMaterial() override { return pMaterial; }
  void RepaintView() override { ++repaints; }
  CGLMaterial material;
  CGLMaterial* pMaterial = &material;
  int repaints = 0;
};

class GLMaterialDialog : public ::testing::Test {
 protected:
  // The folder gets two complete materials, one .glm that breaks off before its closing tag, and
  // one file with another extension. The tests rely on this set: three list entries, with shiny at
  // index 2.
  void SetUp() override {
    FillGLConstantNames();
    CGLMaterial shiny;
    shiny.m_fShininess = 100;
    shiny.m_Specular[0] = shiny.m_Specular[1] = shiny.m_Specular[2] = 0.5f;
    Write(shiny, "shiny.glm");
    // The upper-case extension checks that files are matched without regard to case.
    Write(m_Host.material, "plain.GLM");  // equal to the edited one
    std::ofstream(m_Folder / "notes.txt") << "not a material";
    std::ofstream(m_Folder / "broken.glm") << "<CGLMaterial>\nShininess=3\n";
  }
  // A failed ASSERT leaves only this helper; SetUp goes on with the next file, and the test is
  // marked as failed.
  void Write(CGLMaterial& m, const char* name) {
    CGLTextFile file;
    ASSERT_TRUE(file.Open(PathOf(m_Folder / name), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
    m.Write(&file);
    file.Close();
  }
  // Made on the test's folder, shown.
  std::unique_ptr<CGLMaterialDialog> Open() {
    auto dlg = std::make_unique<CGLMaterialDialog>(&m_Host);
    // Set before Create, because the list is filled while the dialog is being created; the tests
    // count its entries right after Open.
    dlg->m_strFolder = PathOf(m_Folder.Path());
    EXPECT_TRUE(dlg->Create(IDD_GL_MATERIAL));
    dlg->ShowWindow(SW_SHOW);
    return dlg;
  }
  // SetPos alone tells the parent nothing, so the custom-draw notification a repainted slider
  // would send is sent by hand. The dialog reads the new position when it handles that
  // notification, and it must answer 0 so that the slider goes on with its default drawing.
  void MoveSlider(CGLMaterialDialog& dlg, UINT nID, int nPosition) {
    CSliderCtrl* slider = static_cast<CSliderCtrl*>(dlg.GetDlgItem(nID));
    slider->SetPos(nPosition);
    NMCUSTOMDRAW draw{};
    draw.hdr.hwndFrom = slider->m_hWnd;
    draw.hdr.idFrom = nID;
    draw.hdr.code = static_cast<UINT>(NM_CUSTOMDRAW);
    draw.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(dlg.SendMessage(WM_NOTIFY, nID, reinterpret_cast<LPARAM>(&draw)), 0);
  }
  CString Text(CWnd& dlg, UINT nID) {
    CString s;
    dlg.GetDlgItemText(nID, s);
    return s;
  }
  QScratchFolder m_Folder{"glmaterials"};
  CMaterialHost m_Host;
};

TEST_F(GLMaterialDialog, TheListHoldsTheMaterialFilesWithTheEditedOneSelected) {
  auto dlg = Open();
  CComboBox& files = dlg->m_Files;
  ASSERT_EQ(files.GetCount(), 3);
  CString name;
  std::vector<CString> names;
  for (int i = 0; i < files.GetCount(); ++i) {
    files.GetLBText(i, name);
    names.push_back(name);
  }
  // The names come sorted and without extension. The broken file is listed too, so being listed
  // does not mean that a file can be read.
  EXPECT_EQ(names, (std::vector<CString>{u"broken", u"plain", u"shiny"}));
  // Index 1 is plain, the file written from the host's own material.
  EXPECT_EQ(files.GetCurSel(), 1);
  EXPECT_EQ(Text(*dlg, IDC_GLM_SHININESS_VALUE), u"(" + FormatNumberWithPrefs(0) + u")");
  EXPECT_EQ(static_cast<CSliderCtrl*>(dlg->GetDlgItem(IDC_GLM_SHININESS))->GetRangeMax(), 128);
  const std::vector<std::string> problems = DialogLooksProblems(dlg.get());
  // A looks problem is accepted only when its text contains 1907; any other fails the test.
  for (const std::string& p : problems) EXPECT_NE(p.find("1907"), std::string::npos) << p;
  dlg->UpdateWindow();
  EXPECT_TRUE(QSaveWindowPicture(dlg->m_hWnd, DialogPicture("gl-material").c_str()));
  dlg->DestroyWindow();
  // The reference is still valid here: DestroyWindow ends the window, while the dialog object
  // lives on in dlg.
  EXPECT_EQ(files.m_hWnd, nullptr);
}

TEST_F(GLMaterialDialog, SlidersSetTheColoursAndAPickCopiesTheMaterial) {
  // Only the alpha is changed, and plain must still be selected below.
  m_Host.material.m_Ambient[3] = 0.75f;
  auto dlg = Open();
  ASSERT_EQ(dlg->m_Files.GetCurSel(), 1);
  MoveSlider(*dlg, IDC_GLM_AMBIENT, 35);
  // Positions are hundredths: 35 sets red, green and blue to 0.35 and leaves the alpha alone.
  EXPECT_EQ(m_Host.material.m_Ambient[0], 0.35f);
  EXPECT_EQ(m_Host.material.m_Ambient[1], 0.35f);
  EXPECT_EQ(m_Host.material.m_Ambient[2], 0.35f);
  EXPECT_EQ(m_Host.material.m_Ambient[3], 0.75f);
  EXPECT_EQ(Text(*dlg, IDC_GLM_AMBIENT_VALUE), u"(" + FormatNumberWithPrefs(0.35) + u")");
  // The edited material no longer equals a file in the list, so nothing may stay selected.
  EXPECT_EQ(dlg->m_Files.GetCurSel(), -1);
  EXPECT_EQ(m_Host.repaints, 1);
  // set again from the material, the slider stays where it was put
  dlg->SetControls();
  // 0.35f lies slightly below 0.35, so turning it back into a position by cutting off instead of
  // rounding could give 34. Filling the controls is no edit either, hence no further repaint.
  EXPECT_EQ(static_cast<CSliderCtrl*>(dlg->GetDlgItem(IDC_GLM_AMBIENT))->GetPos(), 35);
  EXPECT_EQ(m_Host.repaints, 1);
  MoveSlider(*dlg, IDC_GLM_SHININESS, 90);
  // Shininess is taken one to one, not in hundredths; its slider runs to 128.
  EXPECT_EQ(m_Host.material.m_fShininess, 90);
  // the same position again is no change; the unused slider changes nothing
  MoveSlider(*dlg, IDC_GLM_SHININESS, 90);
  MoveSlider(*dlg, IDC_GLM_GLOBAL, 50);
  // One repaint for the ambient change and one for the first move to 90.
  EXPECT_EQ(m_Host.repaints, 2);
  // a pick copies the file's material, alphas kept
  dlg->m_Files.SetCurSel(2);
  // SetCurSel sends no CBN_SELCHANGE, so the message that a user's pick would cause is sent by
  // hand.
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_GLM_FILES, CBN_SELCHANGE), reinterpret_cast<LPARAM>(dlg->m_Files.m_hWnd));
  EXPECT_EQ(m_Host.material.m_fShininess, 100);
  EXPECT_EQ(m_Host.material.m_Specular[1], 0.5f);
  // The 0.35 set by the slider is replaced by the file's ambient colour.
  EXPECT_EQ(m_Host.material.m_Ambient[0], 1.f);
  EXPECT_EQ(m_Host.material.m_Ambient[3], 0.75f);
  EXPECT_EQ(static_cast<CSliderCtrl*>(dlg->GetDlgItem(IDC_GLM_SPECULAR))->GetPos(), 50);
  // the scene drops its material: the dialog keeps no pointer to it and turns its sliders off
  m_Host.pMaterial = nullptr;
  dlg->SetControls();
  EXPECT_FALSE(dlg->GetDlgItem(IDC_GLM_AMBIENT)->IsWindowEnabled());
  // The messages are sent although the slider is disabled, so both handlers have to cope with a
  // null material. The count stays at 3: ambient, shininess and the pick.
  MoveSlider(*dlg, IDC_GLM_AMBIENT, 10);
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_GLM_FILES, CBN_SELCHANGE), reinterpret_cast<LPARAM>(dlg->m_Files.m_hWnd));
  EXPECT_EQ(m_Host.repaints, 3);
  dlg->DestroyWindow();
}

// Kept at namespace scope because AnswerSave is installed through a function pointer and cannot
// capture the path.
std::filesystem::path g_saveAs;
// Answers in place of the user: one chosen file, the first filter, and TRUE for a confirmed
// dialog.
BOOL AnswerSave(CFileDialog*, std::vector<CString>& files, DWORD& nFilterIndex) {
  files = {PathOf(g_saveAs)};
  nFilterIndex = 1;
  return TRUE;
}

TEST_F(GLMaterialDialog, SaveWritesTheEditedMaterial) {
  m_Host.material.m_fShininess = 42;
  auto dlg = Open();
  auto* previous = CFileDialog::s_pfnAnswer;
  CFileDialog::s_pfnAnswer = AnswerSave;
  g_saveAs = m_Folder / "mine.glm";
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_GLM_SAVE, BN_CLICKED), reinterpret_cast<LPARAM>(dlg->GetDlgItem(IDC_GLM_SAVE)->m_hWnd));
  // Put back before the first ASSERT, which could leave the test early and let later tests run
  // with this answer.
  CFileDialog::s_pfnAnswer = previous;
  CGLMaterial back;
  CGLTextFile file;
  ASSERT_TRUE(file.Open(PathOf(g_saveAs), CFile::modeRead | CFile::typeText));
  ASSERT_TRUE(back.Read(&file));
  EXPECT_TRUE(back.IsEqual(m_Host.material));
  EXPECT_EQ(dlg->m_Files.GetCount(), 3);  // the list is not filled again
  dlg->DestroyWindow();
}

TEST_F(GLMaterialDialog, AFolderThatCannotBeMadeShowsErrorCreating) {
  // A plain file stands where the parent folder is expected, so no folder can be made below it.
  std::ofstream(m_Folder / "blocker") << "a file where the folder should go";
  CMessageBoxRecorder boxes;
  const CString parent = PathOf(m_Folder / "blocker");
  EXPECT_TRUE(MaterialsFolderIn(parent).IsEmpty());
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  EXPECT_EQ(boxes.m_boxes[0].strText, u"Error creating " + parent + u"/Materials");
  // made when missing
  EXPECT_EQ(MaterialsFolderIn(PathOf(m_Folder.Path())), PathOf(m_Folder / "Materials"));
  EXPECT_TRUE(std::filesystem::is_directory(m_Folder / "Materials"));
  // an empty folder leaves the list empty and saving does nothing
  auto dlg = std::make_unique<CGLMaterialDialog>(&m_Host);
  dlg->m_strFolder = u"";
  dlg->Create(IDD_GL_MATERIAL);
  // Emptied once more after creation, so FillList works on an empty folder name whatever creation
  // did to the member.
  dlg->m_strFolder.Empty();
  dlg->FillList();
  EXPECT_EQ(dlg->m_Files.GetCount(), 0);
  dlg->DestroyWindow();
}

}  // namespace
