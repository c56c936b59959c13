// A site file of 1 MiB (a long general parameter list and many filter elements) read into its
// record with ParseSiteFile, against libxml2 parsing the same bytes with nothing else. The first
// should cost at most twice the second.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ScanData.h"

namespace {

// The static local runs the lambda on the first call alone, so the file is written once and both
// benchmarks work on the same bytes.
const std::string& SitePath() {
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("q-bench-site-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ostringstream text;
    text << "<?xml version=\"1.0\"?>\n<ScanData><FilePath>c:\\p\\site.xml</FilePath><FileType>ScanData</FileType>"
            "<ScanDataProperties><DataType>surface</DataType><Units>nm</Units><CursorProperties>"
            "<MeasurementCursors><Box Left=\"1\" Top=\"2\" Right=\"3\" Bottom=\"4\"/></MeasurementCursors>"
            "</CursorProperties><FilterLevelProperties><Filters><Waviness LongCutoff=\"800\"/></Filters>"
            "</FilterLevelProperties><CalculateParameters>\n";
    while (text.tellp() < (1 << 20) - 200) text << "<Roughness><Ra/><Rq/><Rz/></Roughness><HSC><HSC0 Height=\"5\"/></HSC>\n";
    // The loop starts its last 68-byte row below 1,048,376 bytes, so the text ends at 1,048,443 at
    // most. These 55 closing bytes then bring it to 1,048,498, still under 1 MiB (1,048,576).
    text << "</CalculateParameters></ScanDataProperties></ScanData>\n";
    const std::string p = (dir / "site.xml").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(p, std::ios::binary) << text.str();
    return p;
  }();
  return path;
}

void BM_ParseSiteFile(benchmark::State& state) {
  const CString path = CString::FromUtf8(SitePath());
  for (auto _ : state) {
    // A new record for each iteration, so none starts with lists that an earlier parse filled.
    Z42::ScanData scan;
    if (!Z42::ParseSiteFile(scan, path)) state.SkipWithError("the site file did not read");
    benchmark::DoNotOptimize(scan.m_parameterLists[Z42::ScanData::ROUGHNESS].size());
  }
}
BENCHMARK(BM_ParseSiteFile)->Unit(benchmark::kMillisecond);

void BM_LibxmlParseOnly(benchmark::State& state) {
  std::ifstream in(SitePath(), std::ios::binary);
  // The file is read before the loop, which keeps disk access out of the reference time.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!doc) state.SkipWithError("libxml2 did not parse");
    // Freed inside the loop, so releasing the tree counts in the reference; xmlFreeDoc accepts the
    // null left by a failed parse.
    xmlFreeDoc(doc);
  }
}
BENCHMARK(BM_LibxmlParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
