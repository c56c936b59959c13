// "RGB conversion" as a user answers it: the stored choices (out-of-range ones read as the first),
// "Component" offered only for a colour layer, OK storing both choices (a new standard alone too),
// Cancel storing nothing; and the picture import that asks it first, taking the red layer of a picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "AppGui.h"
#include "DIB.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "ImageImport.h"
#include "KXMatrix16.h"
#include "LoadQuestionsHost.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RvbImportDlg.h"
#include "resource.h"
#include "settings_looks.h"

namespace rvb_import_test {

// Points the registry at a directory of this process's own, so that the choices a test stores or
// reads are not those of the user or of another test.
class RvbImport : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("rvb-import-" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    setenv("QUORLANDS_REGISTRY", (m_dir / "registry").c_str(), 1);
    // The cache is dropped after the variable is set, so that values held from an earlier test are
    // not read in place of the new, empty registry.
    QRegistryDropCache();
    QEnsureApplication();
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::filesystem::path m_dir;
};

constexpr const WCHAR* kSection = u"Dialogs\\RvbImport";
// The position of a button in its array is the number stored for it: a click on the red layer is
// expected to store 1, and one on Component to store 2.
constexpr UINT kMethods[4] = {IDC_RVB_LUMINANCE, IDC_RVB_RED, IDC_RVB_GREEN, IDC_RVB_BLUE};
constexpr UINT kStandards[3] = {IDC_RVB_NTSC, IDC_RVB_PAL, IDC_RVB_COMPONENT};

// Gives the position of the first checked button, or -1 when none is, so that a group without a
// choice is told apart from one standing on its first button.
int Checked(CDialog* p, const UINT* ids, int n) {
  for (int i = 0; i < n; ++i)
    if (p->IsDlgButtonChecked(ids[i]) == BST_CHECKED) return i;
  return -1;
}


TEST_F(RvbImport, ChoicesComponentAndWhatIsStored) {
  struct Row {
    const char* name;
    // The method alone decides whether the row writes anything; -9 lies outside both groups and
    // differs from the bad values -3 and 7, which are really written.
    int storedMethod, storedStandard;  // -9: nothing stored
    UINT method, standard;             // clicked, 0 none
    bool ok;
    // What the buttons show before the script clicks anything.
    int shownMethod, shownStandard;
    bool componentFirst, componentAfter;
    // Not looked at in the Cancel row, which is compared with its stored pair instead.
    int method_, standard_;  // stored after, and returned on OK
    const char* picture;
  } rows[] = {
      {"nothing stored: the NTSC luminance, then the red layer", -9, -9, IDC_RVB_RED, 0, true, 0, 0, false, true, 1, 0,
       "rgb-conversion-luminance"},
      {"a layer offers Component, chosen alone", 1, 0, 0, IDC_RVB_COMPONENT, true, 1, 0, true, true, 1, 2,
       "rgb-conversion-layer"},
      {"a new standard alone is stored", 0, 0, 0, IDC_RVB_PAL, true, 0, 0, false, false, 0, 1, nullptr},
      {"back to the luminance takes Component away", 3, 1, IDC_RVB_LUMINANCE, 0, true, 3, 1, true, false, 0, 1, nullptr},
      {"values past the groups read as the first choices", 7, -3, 0, 0, true, 0, 0, false, false, 0, 0, nullptr},
      {"Cancel stores nothing", 2, 1, IDC_RVB_BLUE, IDC_RVB_NTSC, false, 2, 1, true, true, 2, 1, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Both the files and the cached values must go, or a row would start from the choices that the
    // row before it stored.
    std::filesystem::remove_all(m_dir / "registry");
    QRegistryDropCache();
    if (r.storedMethod != -9) {
      ShellWriteProfileInt(kSection, u"nMethod", r.storedMethod);
      ShellWriteProfileInt(kSection, u"nStandard", r.storedStandard);
    }
    CRvbImportDlg dlg;
    // The registry is already filled here, so -1 shows that constructing the dialog does not yet
    // read the stored choices.
    EXPECT_EQ(dlg.m_nMethod, -1);
    EXPECT_EQ(dlg.m_nStandard, -1);
    int shownMethod = -1, shownStandard = -1;
    bool componentFirst = false, componentAfter = false;
    std::string looks;
    CString caption;
    CDialogScript script;
    // The controls can be asked only while the dialog runs, so the script copies their state into
    // locals, and these are compared after it has closed.
    script.Do([&](CDialog* p) {
      shownMethod = Checked(p, kMethods, 4);
      shownStandard = Checked(p, kStandards, 3);
      componentFirst = p->GetDlgItem(IDC_RVB_COMPONENT)->IsWindowEnabled() != FALSE;
      looks = Problems(p);
      p->GetWindowText(caption);
    });
    // Grabbed before the clicks, so the picture shows the dialog as it opens, not as the row
    // leaves it.
    if (r.picture) script.Grab(DialogPicture(r.picture));
    if (r.method) script.ClickRadio(r.method);
    if (r.standard) script.ClickRadio(r.standard);
    // Runs after both clicks and before the closing one: with 3 stored and the luminance clicked,
    // Component must have gone from enabled to disabled by now.
    script.Do([&](CDialog* p) { componentAfter = p->GetDlgItem(IDC_RVB_COMPONENT)->IsWindowEnabled() != FALSE; });
    script.Click(r.ok ? IDOK : IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), r.ok ? IDOK : IDCANCEL);
    EXPECT_EQ(caption, CString(u"RGB conversion"));
    EXPECT_EQ(looks, "");
    EXPECT_EQ(shownMethod, r.shownMethod);
    EXPECT_EQ(shownStandard, r.shownStandard);
    EXPECT_EQ(componentFirst, r.componentFirst);
    EXPECT_EQ(componentAfter, r.componentAfter);
    const int storedMethod = static_cast<int>(ShellGetProfileInt(kSection, u"nMethod", -9));
    const int storedStandard = static_cast<int>(ShellGetProfileInt(kSection, u"nStandard", -9));
    if (r.ok) {
      EXPECT_EQ(dlg.m_nMethod, r.method_);
      EXPECT_EQ(dlg.m_nStandard, r.standard_);
      EXPECT_EQ(storedMethod, r.method_);
      EXPECT_EQ(storedStandard, r.standard_);
    } else {
      // The values written before the dialog must still be there: 2 and 1, though blue and NTSC
      // were clicked before Cancel.
      EXPECT_EQ(storedMethod, r.storedMethod);
      EXPECT_EQ(storedStandard, r.storedStandard);
    }
  }
}

// The picture import asks the conversion before the size: the red layer of a picture, as its component,
// gives its red values whatever its green and blue; Cancel in the conversion cancels the import.
TEST_F(RvbImport, ThePictureImportTakesTheLayerChosen) {
  CImageImportHost::Install();
  CDIB dib;
  ASSERT_TRUE(dib.Create(4, 3, 24));
  const int reds[4] = {10, 60, 110, 250};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // Three bytes a pixel, with rows stepped by the stride because a row may be padded. The reds
      // are the same in every row, so the vertical direction of the bitmap does not matter.
      BYTE* p = dib.Bits() + y * dib.Stride() + 3 * x;
      // Blue changes along x and green along y, so either of them leaking into the heights would
      // upset the ratios checked below.
      p[0] = static_cast<BYTE>(40 * x + 5);  // blue
      p[1] = static_cast<BYTE>(200 - 30 * y);  // green
      p[2] = static_cast<BYTE>(reds[x]);
    }
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "red layer" : "cancelled");
    CDialogScriptRunner runner;
    // One script for each dialog in turn: the conversion, then the one that follows it. After
    // Cancel the second must stay unused, which the count of one shown template confirms.
    runner.Then(CDialogScript().ClickRadio(IDC_RVB_RED).ClickRadio(IDC_RVB_COMPONENT).Click(ok ? IDOK : IDCANCEL)).Then(CDialogScript().Click(IDOK));
    CKXObject* out = nullptr;
    const int result = ImportImageAsStudiable(&dib, out, nullptr);
    // Takes ownership at once, so that an assertion leaving the test early still frees the result;
    // a null one is harmless.
    std::unique_ptr<CKXObject> owned(out);
    ASSERT_FALSE(runner.m_shownTemplates.empty());
    EXPECT_EQ(runner.m_shownTemplates[0], static_cast<UINT>(IDD_RVB_IMPORT));
    if (!ok) {
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(runner.m_shownTemplates.size(), 1u);
      continue;
    }
    EXPECT_EQ(result, 1);
    auto* m = dynamic_cast<CKXMatrix16*>(out);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->GetNx(), 4);
    ASSERT_EQ(m->GetNy(), 3);
    // The scale of the heights is left open by comparing each with the last column of its row: the
    // first must be 10 / 250 = 0.04 of it, the second 60 / 250 = 0.24.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(double(m->At(x, y)) / m->At(3, y), double(reds[x]) / reds[3], 1e-4) << x << "," << y;
    EXPECT_NE(m->GetComment().Find(u"Red Layer"), -1);
  }
  CImageImportHost::Remove();
}

}  // namespace rvb_import_test
