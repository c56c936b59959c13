// The content detectors of the fixed-layout grids, text grids, point lists and stylus files refuse
// the files of the other formats: the real files of other makers where they are mounted, and files
// our writers make.
#include <gtest/gtest.h>

#include <filesystem>

#include "BcrStmFile.h"
#include "ByteOrderCloudFile.h"
#include "Exporters.h"
#include "FormatsTestHelpers.h"
#include "GalvorFiles.h"
#include "KeywordDatFile.h"
#include "PhaseShiftMapFile.h"
#include "SampleFiles.h"
#include "SdfFile.h"
#include "SorquelianFile.h"
#include "TechLabResFile.h"
#include "ZentrovueXqtFile.h"

using namespace ftest;

namespace {

class CrossDetectionTest : public TempFolderTest {};

}  // namespace

// Gathers files as name and bytes, from the samples folder and from the writers, then shows every
// one to every detector. A detector that accepts any of them would claim another format's file.
TEST_F(CrossDetectionTest, ContentDetectorsRefuseOtherFormats) {
  std::vector<std::pair<std::string, Bytes>> files;
  const std::filesystem::path samples = QSamplesFolder();
  // A missing folder fails the test only where samples are required; elsewhere the written files
  // carry it alone.
  EXPECT_TRUE(!QSamplesRequired() || std::filesystem::is_directory(samples)) << "no samples in " << samples;
  // With an error code the iterator of a missing folder is simply at its end instead of throwing.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(samples, ec))
    if (entry.is_regular_file() && entry.path().extension() != ".md")
      files.push_back({entry.path().filename().string(), Read(CString::FromUtf8(entry.path().string()))});

  auto surface = MakeSurface(12, 9, 500, [](int i, int j) { return i == 3 && j == 4; });
  auto profile = MakeSurface(40, 1, 500);
  // The save call is an argument, so it has run before the file is read here. A failed ASSERT
  // leaves only this lambda, not the test.
  auto written = [&](const std::string& name, BOOL bDone) {
    ASSERT_TRUE(bDone) << name;
    files.push_back({name, Read(PathOf(name))});
  };
  written("text.tmp", SaveSdfFile(SDF_EXPORT_TEXT, PathOf("text.tmp"), surface.get(), nullptr));
  written("int16.tmp", SaveSdfFile(SDF_EXPORT_INT16, PathOf("int16.tmp"), surface.get(), nullptr));
  written("int32.tmp", SaveSdfFile(SDF_EXPORT_INT32, PathOf("int32.tmp"), surface.get(), nullptr));
  written("mesh.tmp", SaveStlFile(MakeSurface(6, 5).get(), PathOf("mesh.tmp")));
  written("table.tmp", ExportMatrixToCsv(surface.get(), PathOf("table.tmp")));
  // The writer is given "set.tmp" but its output is read from set.PIP and set.MBD.
  written("set.PIP", SaveGalvorFiles(PathOf("set.tmp"), profile.get()));
  files.push_back({"set.MBD", Read(PathOf("set.MBD"))});
  // Six written files and set.MBD make seven, even without samples.
  ASSERT_GE(files.size(), 7u);

  const std::vector<std::pair<const char*, BOOL (*)(const CString&)>> detectors = {
      {"Phase-Shift", IsPhaseShiftMapFile}, {"TechLab", IsTechLabResFile},       {"BCR-STM", IsBcrStmFile},
      {"Sorquelian", IsSorquelianFile},     {"XQT", IsZentrovueXqtFile},         {"keyword DAT", IsKeywordDatFile},
      {"byte-order cloud", IsByteOrderImageFile}, {"HWP", IsGalvorHwpFile}};
  for (const auto& [name, bytes] : files) {
    // One neutral name for all contents, so no detector can decide by the extension.
    const CString path = Write("cross.bin", bytes);
    for (const auto& [owner, detect] : detectors) EXPECT_FALSE(detect(path)) << name << " taken by " << owner;
  }
}
