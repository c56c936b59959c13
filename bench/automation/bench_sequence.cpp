// A sequence of 25 slots of 9 sites built with BuildSequenceStatistics (progress, document names,
// definition file, index file), against the same 225 site documents built by BuildRecipeImportCommands
// alone. The commands run without a document in both, so what differs is the sequence's own work:
// it should stay within 10 % of the second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ScanData.h"
#include "Sequence.h"
#include "XmlScanFiles.h"

namespace {

constexpr int kSlots = 25;
constexpr int kSites = 9;

// Settings, temporary files, the profiler's folder and an empty template folder of the run's own.
const std::string& Folder() {
  static const std::string dir = [] {
    const std::string d = (std::filesystem::temp_directory_path() / ("q-bench-sequence-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(d + "/tmp");
    std::filesystem::create_directories(d + "/templates");
    std::filesystem::permissions(d + "/tmp", std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("QUORLANDS_REGISTRY", d.c_str(), 1);
    setenv("TMPDIR", (d + "/tmp").c_str(), 1);
    setenv("QUORLANDS_KESTL", (d + "/kestl").c_str(), 1);
    SetZ42TemplateFolder(CString::FromUtf8(d + "/templates/"));
    return d;
  }();
  return dir;
}

Z42::Sequence MakeSequence() {
  const std::string d = Folder();
  Z42::Sequence sequence;
  sequence.m_slots.resize(kSlots);
  for (int slot = 0; slot < kSlots; ++slot) {
    Z42::Sequence::SlotData& data = sequence.m_slots[slot];
    data.m_strPath = CString::FromUtf8(d + "/in/slot" + std::to_string(slot + 1) + "/");
    for (int site = 0; site < kSites; ++site) {
      Z42::ScanData scan;
      scan.m_strRecipeId = site % 3 == 0 ? u"R1" : u"R2";
      scan.m_strDataType = u"surface";
      scan.m_strUnits = u"um";
      scan.m_strXmlPath = data.m_strPath + CString::FromUtf8("step" + std::to_string(site) + ".xml");
      scan.m_strMapPath = data.m_strPath + CString::FromUtf8("step" + std::to_string(site) + ".map");
      scan.m_strFilePath = scan.m_strXmlPath;
      data.m_scans[site] = scan;
    }
  }
  return sequence;
}

void BM_SequenceStatistics(benchmark::State& state) {
  Z42::Sequence sequence = MakeSequence();
  for (auto _ : state) {
    CString index;
    if (!Z42::BuildSequenceStatistics(sequence, TRUE, nullptr, index)) state.SkipWithError("the sequence failed");
    if (!Z42::WriteSequenceIndexFile(sequence, index)) state.SkipWithError("no index file");
  }
}
BENCHMARK(BM_SequenceStatistics)->Unit(benchmark::kMillisecond);

void BM_SiteDocumentsAlone(benchmark::State& state) {
  Z42::Sequence sequence = MakeSequence();
  const std::string d = Folder();
  for (auto _ : state) {
    for (size_t slot = 0; slot < sequence.m_slots.size(); ++slot)
      for (auto& [site, scan] : sequence.m_slots[slot].m_scans) {
        const CString document =
            CString::FromUtf8(d + "/alone/slot" + std::to_string(slot + 1) + "/step" + std::to_string(site) + ".qrl");
        if (!Z42::BuildRecipeImportCommands(scan, document, TRUE)) state.SkipWithError("a site failed");
      }
  }
}
BENCHMARK(BM_SiteDocumentsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
