// Every reader gives the same physical surface whatever the user's unit system: a file's lengths are
// what the file says or what its format fixes, never the units a new matrix takes by default from the
// user's choice. Each registered reader is offered the other makers' samples and the files our writers
// make, and loads them as the load does (the reader, then what follows every load) for a metric and an
// imperial user: both must have the same extents and steps, each shown in the user's own system.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Array.h"
#include "ComputationContext.h"
#include "Exporters.h"
#include "FormatReaders.h"
#include "FormatsTestHelpers.h"
#include "GalvorFiles.h"
#include "KXBaseMatrix.h"
#include "KXObject.h"
#include "KXMatrix16Series.h"
#include "LoadingStudiableParams.h"
#include "PostLoad.h"
#include "PrfFile.h"
#include "ProxyBarGraph.h"
#include "SampleFiles.h"
#include "SdfFile.h"
#include "SmallProfileFiles.h"
#include "UnitFamilies.h"
#include "UbmAsciiFile.h"
#include "Z42MapFile.h"

using namespace ftest;

namespace {

class UnitSystemIndependenceTest : public TempFolderTest {};

struct TAxes {
  bool bProfile;  // a profile has no Y axis
  double step[3];
  double extent[3];  // step times the intervals; Z: over the samples' range
  bool bShownInTheOtherSystem[3];  // a length unit of the other unit system than the user's
};

void AddAxes(const CKXBaseMatrix& m, BOOL bMetric, std::vector<TAxes>& axes) {
  TAxes a{};
  a.bProfile = m.GetNy() == 1;
  const int n[2] = {m.GetNx(), m.GetNy()};
  for (int axis = 0; axis < 3; ++axis) {
    const SHORT nAxis = static_cast<SHORT>(axis + 1);
    a.step[axis] = m.GetStepMm(nAxis);
    const CString unit = m.GetStepUnit(nAxis);
    a.bShownInTheOtherSystem[axis] = bMetric ? IsImperialLengthUnit(unit) != 0 : IsMetricLengthUnit(unit) != 0;
  }
  for (int axis = 0; axis < 2; ++axis) a.extent[axis] = a.step[axis] * (n[axis] - 1);
  a.extent[2] = a.step[2] * 65535.0;
  axes.push_back(a);
}

// The lengths in millimetres of each studiable (each member of a series) that the reader loads from
// the file for a user of one unit system.
std::vector<TAxes> LoadUnder(EReader r, const CString& strPath, BOOL bMetric, bool* pDelivered) {
  CComputationContext context = CurrentComputationContext();
  context.units.bMetricSystem = bMetric;
  CComputationScope scope(context);
  CObArray results;
  CLoadingStudiableParams params;
  params.m_NumbersPrefs.m_bMetricSystem = bMetric;
  params.m_MicroroughnessPrefs.m_bFilter = FALSE;
  const CProxyBarGraph progress(nullptr);
  int nMark = 0;
  CUIntArray flags;
  TLoadCall call{strPath, results, TRUE, TRUE, params, progress, nMark, flags, false};
  const TLoadResult got = LoadWithReader(r, call);
  *pDelivered = got.bDelivered && results.GetSize() > 0;
  std::vector<TAxes> axes;
  for (INT_PTR k = 0; k < results.GetSize(); ++k) {
    auto* pObject = static_cast<CKXObject*>(results[k]);
    if (PostProcessLoadedStudiable(pObject, progress, TRUE, TRUE, params) == 1) {
      if (const auto* m = dynamic_cast<const CKXBaseMatrix*>(pObject)) AddAxes(*m, bMetric, axes);
      if (const auto* s = dynamic_cast<const CKXMatrix16Series*>(pObject))
        for (INT_PTR i = 0; i < s->GetMemberArraySize(); ++i)
          if (const CKXMatrix16* member = s->GetMember(i)) AddAxes(*member, bMetric, axes);
    }
    delete pObject;
  }
  return axes;
}

}  // namespace

TEST_F(UnitSystemIndependenceTest, EveryReaderLoadsTheSameLengthsUnderBothUnitSystems) {
  std::vector<std::pair<std::string, CString>> files;
  const std::filesystem::path samples = QSamplesFolder();
  EXPECT_TRUE(!QSamplesRequired() || std::filesystem::is_directory(samples)) << "no samples in " << samples;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(samples, ec))
    if (entry.is_regular_file() && entry.path().extension() != ".md")
      files.push_back({entry.path().filename().string(), CString::FromUtf8(entry.path().string())});

  // Our writers' files, written from metric matrices.
  auto surface = MakeSurface(12, 9, 500);
  auto profile = MakeSurface(40, 1, 500);
  auto written = [&](const std::string& name, BOOL bDone) {
    EXPECT_TRUE(bDone) << name;
    if (bDone) files.push_back({name, PathOf(name)});
  };
  written("text.sdf", SaveSdfFile(SDF_EXPORT_TEXT, PathOf("text.sdf"), surface.get(), nullptr));
  written("int16.sdf", SaveSdfFile(SDF_EXPORT_INT16, PathOf("int16.sdf"), surface.get(), nullptr));
  written("table.csv", ExportMatrixToCsv(surface.get(), PathOf("table.csv")));
  written("set.PIP", SaveGalvorFiles(PathOf("set.PIP"), profile.get()));
  written("profile.prf", SavePrfFile(PathOf("profile.prf"), profile.get()));
  written("profile.es", SaveEsFile(PathOf("profile.es"), profile.get()));
  written("profile.txt", SaveUbmAsciiProfile(profile.get(), PathOf("profile.txt")));
  written("surface.txt", SaveUbmAsciiSurface(surface.get(), PathOf("surface.txt"), nullptr));
  written("map.map", SaveZ42MapFile(surface.get(), PathOf("map.map")));
  // A small file of a format none of our writers make, whose steps are in micrometres.
  files.push_back({"sigma.tmp", WriteText("sigma.tmp", "sigmavelk_data 11.05\r\nComment c\r\nx\r\nStep 0.5\r\n"
                                                       "Points 3\r\n--\r\n0.1\r\n0.2\r\n-0.3\r\n")});

  std::string unreached;
  for (int r = 0; r < R_COUNT; ++r) {
    const TReader& reader = FormatReader(static_cast<EReader>(r));
    if (!reader.IsBuilt() || !reader.Loads()) continue;
    bool bReached = false;
    for (const auto& [name, path] : files) {
      if (!DetectWithReader(static_cast<EReader>(r), path)) continue;
      bool bMetricDelivered = false, bImperialDelivered = false;
      const std::vector<TAxes> metric = LoadUnder(static_cast<EReader>(r), path, TRUE, &bMetricDelivered);
      const std::vector<TAxes> imperial = LoadUnder(static_cast<EReader>(r), path, FALSE, &bImperialDelivered);
      EXPECT_EQ(bMetricDelivered, bImperialDelivered) << reader.pszName << " on " << name;
      ASSERT_EQ(metric.size(), imperial.size()) << reader.pszName << " on " << name;
      bReached = bReached || !metric.empty();
      for (size_t k = 0; k < metric.size(); ++k)
        for (int axis = 0; axis < 3; ++axis) {
          if (axis == 1 && metric[k].bProfile) continue;
          const auto same = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b)); };
          EXPECT_TRUE(same(metric[k].step[axis], imperial[k].step[axis]) &&
                      same(metric[k].extent[axis], imperial[k].extent[axis]))
              << reader.pszName << " on " << name << ", studiable " << k << ", axis " << "XYZ"[axis] << ": step "
              << metric[k].step[axis] << " mm in metric, " << imperial[k].step[axis] << " mm in imperial";
          EXPECT_FALSE(metric[k].bShownInTheOtherSystem[axis] || imperial[k].bShownInTheOtherSystem[axis])
              << reader.pszName << " on " << name << ", studiable " << k << ", axis " << "XYZ"[axis]
              << ": shown in the other unit system than the user's";
        }
    }
    if (!bReached) unreached += std::string(unreached.empty() ? "" : ", ") + reader.pszName;
  }
  // The readers no file here reaches keep the law by the one way every reader is called (see
  // ReaderDispatch in test_reader_dispatch.cpp); the others have fixtures of their own.
  if (!unreached.empty()) std::cout << "reached by no file here: " << unreached << "\n";
}
