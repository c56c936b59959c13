// The open dialog with preview: the preview texts of every kind of studiable from files the test
// writes, the dialog following the selection (a surface, a profile, a damaged file, two files, a
// path that does not exist), its load cancelled when it closes, the profile's picture laid out in
// the middle half of a white ground, and the extension of the selected filter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AppGui.h"
#include "BinaryMatrix.h"
#include "DIB.h"
#include "DiscMatrix.h"
#include "FileSystem.h"
#include "KXMatrix16Series.h"
#include "LoadDispatcher.h"
#include "NumbersPrefs.h"
#include "OpenWithPreviewFileDialog.h"
#include "StudiableImages.h"
#include "StudiableLoader.h"
#include "VelkBridge.h"
#include "WindowLooks.h"
#include "resource.h"

namespace {

std::filesystem::path Folder() {
  auto dir = std::filesystem::temp_directory_path() / ("preview-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Pictures of what the dialog shows, under the build tree.
std::string Picture(const char* name) {
  const auto dir = std::filesystem::path(QGetProgramFolder().ToUtf8()) / ".." / "pictures";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

CKXMatrix16* Grid(CKXMatrix16* m, int period = 7) {
  for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>((i * 13) % period) * 100;
  for (SHORT a : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetUnitRatio(a, 1.0);
  m->SetLengthUnit(AXIS_X, u"mm");
  m->SetLengthUnit(AXIS_Y, u"mm");
  m->SetStep(AXIS_X, 0.5);
  m->SetStep(AXIS_Y, 0.25);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  return m;
}

CString Save(const char* name, const CKXObject* s) {
  const CString path = CString::FromUtf8((Folder() / name).string());
  EXPECT_TRUE(SaveVelkObject(path, s)) << name;
  return path;
}

CString N(double d) { return FormatNumberWithPrefs(d); }

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { QEnsureApplication(); }
};

TEST_F(PreviewTest, TextsOfEveryKindFromTheFilesLoaded) {
  CKXMatrix16 profile(21, 1);
  CKXMatrix16 surface(9, 5);
  CKXMatrix16Series profiles;
  for (int k = 0; k < 3; ++k) profiles.InsertProfile(k, Grid(new CKXMatrix16(21, 1)));
  CKXMatrix16Series surfaces;
  for (int k = 0; k < 2; ++k) surfaces.InsertProfile(k, Grid(new CKXMatrix16(9, 5)));
  struct Case {
    const char* file;
    const CKXObject* studiable;
    CString kind, extent;
  };
  const Case cases[] = {
      {"p.pro", Grid(&profile), u"Profile ( 21 points )", N(10) + u" mm"},
      {"s.vlk", Grid(&surface), u"Surface ( 5 lines of 9 points )", N(4) + u" mm x " + N(1) + u" mm"},
      {"ps.spro", &profiles, u"Series ( 3 profiles of 21 points )", N(3) + u" x " + N(10) + u" mm"},
      {"ss.svlk", &surfaces, u"Series ( 2 surfaces of 5 lines of 9 points )",
       N(2) + u" x " + N(4) + u" mm x " + N(1) + u" mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const CString path = Save(c.file, c.studiable);
    CObArray loaded;
    CLoadingStudiableParams params(0);
    ASSERT_EQ(LoadStudiablesFromFile(path, loaded, 1, 0, -1, params), 1);
    ASSERT_GE(loaded.GetSize(), 1);
    CString kind, extent;
    const auto* got = static_cast<CKXObject*>(loaded[0]);
    COpenWithPreviewFileDialog::BuildPreviewTexts(got, &kind, &extent);
    EXPECT_EQ(kind, c.kind);
    // The reader gives lengths in its own unit: the numbers stand, each followed by its axis' unit.
    CString expected = c.extent;
    expected.Replace(u" mm", CString(u" ") + got->GetLengthUnit(AXIS_X));
    EXPECT_EQ(extent, expected);
    std::unique_ptr<CDIB> picture(COpenWithPreviewFileDialog::RenderPreviewPicture(static_cast<CKXObject*>(loaded[0]), 120, 90));
    EXPECT_NE(picture, nullptr);
    for (INT_PTR i = 0; i < loaded.GetSize(); ++i) delete loaded[i];
  }
  // Kinds made in memory: a binary image and a disc.
  CBinaryMatrix binary(*Grid(&surface));
  CString kind, extent;
  COpenWithPreviewFileDialog::BuildPreviewTexts(&binary, &kind, &extent);
  EXPECT_EQ(kind, CString(u"Binary Image ( 5 lines of 9 points )"));
  CDiscMatrix disc(12, 4);
  Grid(&disc);
  COpenWithPreviewFileDialog::BuildPreviewTexts(&disc, &kind, &extent);
  const bool meridians = disc.GetStudiableType() == STUDIABLE_DISC;
  EXPECT_EQ(kind, CString(meridians ? u"Meridians of disc ( 4 meridians of 12 points )"
                                    : u"Parallels of disc ( 4 parallels of 12 points )"));
  EXPECT_EQ(extent, N(4) + u" x " + N(5.5) + u" mm");
}

TEST_F(PreviewTest, ProfilePictureIsTheCurveBandBetweenWhiteQuarters) {
  CKXMatrix16 profile(50, 1);
  Grid(&profile, 11);
  const int cx = 120, cy = 90;
  std::unique_ptr<CDIB> picture(COpenWithPreviewFileDialog::RenderPreviewPicture(&profile, cx, cy));
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->Width(), cx);
  ASSERT_EQ(picture->Height(), cy);
  // By hand: a white ground, and the curve drawn alone into a bitmap half as high, a quarter down.
  std::unique_ptr<CDIB> band(MakeProfileImage(&profile, nullptr, nullptr, cx, cy / 2, 10, 6));
  ASSERT_NE(band, nullptr);
  int curvePixels = 0;
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) {
      const bool inBand = y >= cy / 4 && y < cy / 4 + cy / 2;
      const BYTE expected = inBand ? *band->GetPixelAddress(x, y - cy / 4) : BYTE(253);
      ASSERT_EQ(*picture->GetPixelAddress(x, y), expected) << x << "," << y;
      curvePixels += inBand && expected != 253;
    }
  EXPECT_GT(curvePixels, cx);  // the band holds a curve, not just ground
  picture->SaveToFile(CString::FromUtf8(Picture("preview-profile-layout.png")), 4);
}

TEST_F(PreviewTest, SelectedExtensionIsTheFirstPatternOfTheSelectedFilter) {
  COpenWithPreviewFileDialog dlg(TRUE, u"def", nullptr, OFN_HIDEREADONLY, u"Own|*.vlk;*.pro|Text|*.txt|", nullptr);
  ASSERT_EQ(dlg.GetPatterns().size(), 2u);
  EXPECT_EQ(dlg.GetPatterns()[0], CString(u"*.vlk;*.pro"));
  struct Case {
    DWORD index;
    const char16_t* ext;
  };
  for (const Case c : {Case{0, u"def"}, Case{1, u"vlk"}, Case{2, u"txt"}}) {
    dlg.m_ofn.nFilterIndex = c.index;
    EXPECT_EQ(dlg.GetSelectedExtension(), CString(c.ext)) << c.index;
  }
  EXPECT_EQ(dlg.m_ofn.nMaxFile, 32000u);
  EXPECT_NE(dlg.m_ofn.Flags & OFN_ENABLETEMPLATE, 0u);
}

// ---- the dialog following the user's selection ----

class CKeptOpenDialog : public COpenWithPreviewFileDialog {
 public:
  using COpenWithPreviewFileDialog::COpenWithPreviewFileDialog;
  // Every name is refused, so that the answer can select again.
  BOOL OnFileNameOK() override { return TRUE; }
};

std::function<BOOL(COpenWithPreviewFileDialog*, std::vector<CString>&)> g_step;
BOOL AnswerStep(CFileDialog* pDlg, std::vector<CString>& files, DWORD&) {
  return g_step(dynamic_cast<COpenWithPreviewFileDialog*>(pDlg), files);
}

void WaitForPreview() {
  for (int i = 0; i < 5000 && GetStudiableLoader()->GetRunningCount() > 0; ++i) {
    QProcessPendingMessages();
    Sleep(1);
  }
  QProcessPendingMessages();
}

CString Text(CWnd* dlg, int id) {
  CString s;
  dlg->GetDlgItemText(id, s);
  return s;
}

TEST_F(PreviewTest, DialogFollowsTheSelectionAndNeverClosesOnADamagedFile) {
  CKXMatrix16 surface(30, 20), profile(60, 1);
  const CString surfacePath = Save("shown.vlk", Grid(&surface));
  const CString profilePath = Save("shown.pro", Grid(&profile, 11));
  const CString damaged = CString::FromUtf8((Folder() / "damaged.vlk").string());
  std::ofstream(damaged.ToUtf8(), std::ios::binary) << std::string("\x01\x02garbage", 9);
  const CString missing = CString::FromUtf8((Folder() / "missing.vlk").string());

  struct Step {
    std::vector<CString> select;
    const char16_t* kind;  // expected text 1493 after the preview came
    bool picture;
    const char16_t* status;
    const char* png;
  };
  const std::vector<Step> steps = {
      {{surfacePath}, u"Surface ( 20 lines of 30 points )", true, u"", "open-dialog-surface.png"},
      {{profilePath}, u"Profile ( 60 points )", true, u"", "open-dialog-profile.png"},
      {{profilePath, surfacePath}, u"Profile ( 60 points )", true, u"", nullptr},  // two files: kept
      {{damaged}, u"", false, u"No preview", "open-dialog-no-preview.png"},
      {{missing}, u"", false, nullptr, nullptr},
  };
  size_t next = 0;
  std::vector<std::string> failures;
  g_step = [&](COpenWithPreviewFileDialog* dlg, std::vector<CString>& files) -> BOOL {
    if (next > 0) {
      // The previous selection's preview has come.
      WaitForPreview();
      const Step& s = steps[next - 1];
      SCOPED_TRACE(next - 1);
      EXPECT_NE(dlg->m_hWnd, nullptr);
      EXPECT_EQ(Text(dlg, IDC_PREVIEW_KIND), CString(s.kind));
      EXPECT_EQ(dlg->GetPreviewPicture() != nullptr, s.picture);
      if (s.status) EXPECT_EQ(dlg->GetStatusText(), CString(s.status));
      if (s.png) {
        dlg->ShowWindow(SW_SHOW);
        dlg->GetPreviewControl().UpdateWindow();
        EXPECT_TRUE(QSaveWindowPicture(dlg->m_hWnd, Picture(s.png).c_str()));
      }
    }
    if (next == steps.size()) return FALSE;
    files = steps[next++].select;
    return TRUE;
  };
  CFileDialog::s_pfnAnswer = &AnswerStep;
  CKeptOpenDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT, u"Own|*.vlk;*.pro|All|*.*|", nullptr);
  dlg.SetFormatIds({1, 0});
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(next, steps.size());
  CFileDialog::s_pfnAnswer = nullptr;
}

TEST_F(PreviewTest, ClosingCancelsTheRunningPreviewLoad) {
  CKXMatrix16 surface(400, 400);
  const CString path = Save("closing.vlk", Grid(&surface));
  HANDLE h = nullptr;
  g_step = [&](COpenWithPreviewFileDialog* dlg, std::vector<CString>& files) -> BOOL {
    if (h) return FALSE;  // the user closes the dialog at once
    h = reinterpret_cast<HANDLE>(1);
    files = {path};
    return TRUE;
  };
  CFileDialog::s_pfnAnswer = &AnswerStep;
  {
    CKeptOpenDialog dlg(TRUE, nullptr, nullptr, 0, u"Own|*.vlk;*.pro|", nullptr);
    dlg.SetFormatIds({1});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.GetPreviewLoad(), nullptr);
    // The load is still in the loader, cancelled: its end finds no dialog to call.
    CStudiableLoader* loader = GetStudiableLoader();
    ASSERT_EQ(loader->GetRunningCount(), 1);
    POSITION pos = loader->m_mapThreads.GetStartPosition();
    HANDLE key = nullptr;
    CLoadingThreadParams* rec = nullptr;
    loader->m_mapThreads.GetNextAssoc(pos, key, rec);
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(rec->m_bCancelled);
    EXPECT_EQ(dlg.GetPreviewPicture(), nullptr);
  }
  WaitForPreview();  // the end message comes after the dialog is gone
  EXPECT_EQ(GetStudiableLoader()->GetRunningCount(), 0);
  CFileDialog::s_pfnAnswer = nullptr;
  ShutdownStudiableLoader();
}

}  // namespace
