// The file types "Save the Studiable..." offers, by the studiable's kind and the file-format
// preferences, in their order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Array.h"
#include "BinaryMatrix.h"
#include "KXMatrix16.h"
#include "LoadDispatcher.h"
#include "LoadQuestions.h"
#include "LoadingStudiableParams.h"
#include "MessageBoxes.h"
#include "Preferences.h"
#include "SdfFile.h"
#include "StudiableSaveFormats.h"
#include "resource.h"

TEST(StudiableSaveFormats, TheTypesOfEachKindFollowTheFormatPreferences) {
  CKXMatrix16 profile(30, 1), surface(30, 20);
  CBinaryMatrix binary(30, 20);
  CFileFiltersPrefs allOn, allOff;
  allOff.m_bOrvaneTessick = allOff.m_bGalvorwerke = allOff.m_bUBM = allOff.m_bPelzor = FALSE;
  struct Case {
    const char* name;
    const CKXObject* studiable;
    const CFileFiltersPrefs* prefs;
    std::vector<UINT> filters;
  } cases[] = {
      {"profile, all on", &profile, &allOn,
       {IDS_FILTER_PRO, IDS_FILTER_ORVANE_PRF, IDS_FILTER_ORVANE_OXTEL_PRF, IDS_FILTER_GALVOR_PIP, IDS_FILTER_UBM_UA2,
        IDS_FILTER_TXT_PROFILES, IDS_FILTER_ISO5436}},
      {"profile, all off", &profile, &allOff, {IDS_FILTER_PRO, IDS_FILTER_TXT_PROFILES, IDS_FILTER_ISO5436}},
      {"surface, all on", &surface, &allOn,
       {IDS_FILTER_VLK, IDS_FILTER_UBM_UA3, IDS_FILTER_TXT_SURFACES, IDS_FILTER_SDF, IDS_FILTER_STL, IDS_FILTER_Z42_MAP}},
      {"surface, all off", &surface, &allOff,
       {IDS_FILTER_VLK, IDS_FILTER_UBM_UA3, IDS_FILTER_TXT_SURFACES, IDS_FILTER_SDF, IDS_FILTER_STL}},
      {"binary image, all off", &binary, &allOff,
       {IDS_FILTER_VLK, IDS_FILTER_UBM_UA3, IDS_FILTER_TXT_SURFACES, IDS_FILTER_SDF, IDS_FILTER_STL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UINT> offered;
    for (const TStudiableSaveFormat& f : GetStudiableSaveFormats(*c.studiable, *c.prefs)) offered.push_back(f.nFilterId);
    EXPECT_EQ(offered, c.filters);
  }
  EXPECT_EQ(GetStudiableSaveSubKey(3), CString(u"\\BinaryImage"));
  EXPECT_EQ(GetStudiableSaveSubKey(2), CString(u"\\Surface"));
}

namespace {

// Answers a save or a load asks with what a user takes: 32-bit SDF samples, every layer, the
// options as they come.
class CAcceptingQuestions : public ILoadQuestions {
 public:
  BOOL ChooseLayers(const CObArray&, int, CUIntArray& flags) override {
    for (INT_PTR k = 0; k < flags.GetSize(); ++k) flags[k] = 1;
    return TRUE;
  }
  BOOL ChooseSdfDataType(int& n) override {
    n = SDF_EXPORT_INT32;
    return TRUE;
  }
  int AskAbsoluteAxes(CKXObject&) override { return IDNO; }
  BOOL EditIsoExportOptions(TIsoExportOptions&) override { return TRUE; }
  BOOL EditAsciiExportOptions(TAsciiExportOptions&) override { return TRUE; }
  BOOL EditAsciiImportOptions(TAsciiImportOptions&) override { return TRUE; }
  // Files that hold heights alone: the sizes typed are those of the studiable saved.
  BOOL AskProfileXSize(double& dLength, CString& strUnit) override {
    dLength = m_pSaved->GetStep(1) * (m_pSaved->GetNx() - 1);
    strUnit = m_pSaved->GetStepUnit(1);
    return TRUE;
  }
  int AskStudiableSize(double& dXSize, CString& strXUnit, double& dYSize, CString& strYUnit, BOOL) override {
    dXSize = m_pSaved->GetStep(1) * (m_pSaved->GetNx() - 1);
    dYSize = m_pSaved->GetStep(2) * (m_pSaved->GetNy() - 1);
    strXUnit = m_pSaved->GetStepUnit(1);
    strYUnit = m_pSaved->GetStepUnit(2);
    return 1;
  }
  const CKXMatrix16* m_pSaved = nullptr;
};

// A studiable with detail at every sample (the kind a smoothing reader or writer would lose): steps
// of 0.25 µm, heights of 1 nm steps in µm.
std::unique_ptr<CKXMatrix16> Detailed(int nx, int ny) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int axis : {1, 2}) {
    m->SetStepUnit(axis, u"µm");
    m->SetLengthUnit(axis, u"µm");
    m->SetUnitRatio(axis, 1);
    m->SetStep(axis, 0.25);
  }
  m->SetStepUnit(3, u"nm");
  m->SetLengthUnit(3, u"µm");
  m->SetUnitRatio(3, 1000);
  m->SetStep(3, 1.0);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      m->At(i, j) = static_cast<LONG>(std::lround(400 * std::sin(i * 0.05) + 150 * ((i * 7 + j * 3) % 5) - 2 * j));
  m->SetName(u"detailed");
  m->RecomputeZRange();
  return m;
}

}  // namespace

// Every file type "Save the Studiable..." offers gives back, opened again, the studiable it saved: its
// size, its steps, its units and its heights to the resolution the file keeps; where a file holds
// heights alone, its sizes are the ones the user types on opening it. The mesh export is not read back
// by the program.
TEST(StudiableSaveFormats, EachTypeOpensAgainAsSaved) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("q_view_round_trip_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  CAcceptingQuestions questions;
  SetLoadQuestions(&questions);
  CFileFiltersPrefs prefs;  // every maker's types on
  const std::unique_ptr<CKXMatrix16> profile = Detailed(400, 1), surface = Detailed(40, 30);
  // What a type loses by its own convention: the PRF exports write the one-before-last value again in
  // place of the last, and the second one comes back through its height-to-position map, over the
  // same length in one point more.
  const struct {
    UINT nFilterId;
    bool bRemapped;
  } kLastPointRepeated[] = {{IDS_FILTER_ORVANE_PRF, false}, {IDS_FILTER_ORVANE_OXTEL_PRF, true}};
  int nFile = 0;
  for (const CKXMatrix16* saved : {profile.get(), surface.get()}) {
    for (const TStudiableSaveFormat& format : GetStudiableSaveFormats(*saved, prefs)) {
      if (format.nFilterId == IDS_FILTER_STL) continue;
      CString pattern = LoadStringById(format.nFilterId);
      pattern = pattern.Left(pattern.GetLength() - (pattern.Right(1) == u"|" ? 1 : 0));
      pattern = pattern.Mid(pattern.ReverseFind(u'|') + 1);
      const CString path =
          CString::FromUtf8((dir / ("round" + std::to_string(++nFile))).string()) + pattern.Mid(1);
      SCOPED_TRACE(path.ToUtf8());
      questions.m_pSaved = saved;
      ASSERT_TRUE(format.write(path, saved));
      CObArray results;
      CLoadingStudiableParams params;
      // The short-wavelength filter of opened profiles on: the program's own profiles are not filtered
      // again, other makers' are (which is no loss of the file's).
      params.m_MicroroughnessPrefs.m_bFilter = format.nFilterId == IDS_FILTER_PRO;
      ASSERT_EQ(LoadStudiablesFromFile(path, results, 0, 0, 0, params), 1) << GetLoadFailureReason().ToUtf8();
      ASSERT_GE(results.GetSize(), 1);
      std::unique_ptr<CKXMatrix16> back(dynamic_cast<CKXMatrix16*>(results[0]));
      for (INT_PTR k = 1; k < results.GetSize(); ++k) delete results[k];
      ASSERT_TRUE(back);
      bool bLastKept = true, bRemapped = false;
      for (const auto& c : kLastPointRepeated)
        if (c.nFilterId == format.nFilterId) bLastKept = false, bRemapped = c.bRemapped;
      if (bRemapped) {
        // The reader's Z-to-X map keeps the file's points over the same length.
        ASSERT_EQ(back->GetNx(), saved->GetNx());
        EXPECT_NEAR((back->GetNx() - 1) * back->GetStepMm(1), (saved->GetNx() - 1) * saved->GetStepMm(1), 1e-9);
        EXPECT_EQ(back->GetLengthUnit(3), saved->GetLengthUnit(3));
        continue;
      }
      if (back->GetNx() != saved->GetNx() || back->GetNy() != saved->GetNy()) {
        ADD_FAILURE() << back->GetNx() << " x " << back->GetNy() << " points, saved " << saved->GetNx() << " x "
                      << saved->GetNy();
        continue;
      }
      for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
        if (axis == 2 && saved->GetNy() == 1) continue;
        EXPECT_EQ(back->GetLengthUnit(axis), saved->GetLengthUnit(axis)) << "axis " << axis;
        if (axis != 3) EXPECT_NEAR(back->GetStepMm(axis), saved->GetStepMm(axis), 1e-9) << "axis " << axis;
      }
      // Heights from the first point's, in mm, within a step of the coarser of the two resolutions.
      const double tolerance = std::max(saved->ZStepsToMm(1), back->ZStepsToMm(1)) * 1.001;
      int wrong = 0;
      for (int j = 0; j < saved->GetNy(); ++j)
        for (int i = 0; i < saved->GetNx() - (bLastKept ? 0 : 1); ++i) {
          const double a = saved->ZStepsToMm(saved->At(i, j) - saved->At(0, 0));
          const double b = back->ZStepsToMm(back->At(i, j) - back->At(0, 0));
          if (std::fabs(a - b) > tolerance && wrong++ < 3)
            ADD_FAILURE() << i << "," << j << ": " << a << " mm, " << b << " mm";
        }
      EXPECT_EQ(wrong, 0);
    }
  }
  SetLoadQuestions(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
