// Fuzz entry point of the foreign-file readers: the bytes become a file that every reader family is
// asked to detect and load, by its format id and by detection. Built as a plain driver that replays
// the files named on its command line (a corpus, crashes); a fuzzing engine can link the entry point.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Array.h"
#include "CString.h"
#include "KXObject.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"

namespace {

CString FuzzFile(const char* pszExtension) {
  static const std::filesystem::path folder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qformats-fuzz-XXXXXX").string();
    return std::filesystem::path(mkdtemp(tmpl.data()));
  }();
  return CString::FromUtf8((folder / (std::string("input") + pszExtension)).string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The extension decides the loose detectors (OPD, ASCII): try the file under each.
  static const struct {
    const char* ext;
    int id;
  } kinds[] = {{".sdf", 61}, {".tif", 232}, {".dat", 171}, {".000", 143}, {".opd", 341},
               {".smd", 63}, {".txt", 64},  {".asc", 301}, {".vlk", 4},
               {".map", 111}, {".res", 331}, {".tfr", 101}, {".bcr", 62}, {".tmp", 201},
               {".xqt", 76}, {".phi", 254}, {".kon", 253}, {".m96", 282}, {".bod", 351}, {".bsp", 211},
               {".bin", 401}, {".bin", 221}, {".bin", 23},  {".pip", 22},  {".top", 21},
               {".prn", 321}, {".bin", 256}, {".es", 281},  {".rd3", 81},
               {".bin", 371}, {".bin", 91},  {".bin", 11},  {".rs3", 421}, {".plu", 411}, {".bin", 261}, {".bin", 121}, {".bin", 75},  {".bin", 255},
               {".bin", 242}, {".bin", 231}, {".bii", 131}, {".sip", 431}};
  for (const auto& k : kinds) {
    const CString path = FuzzFile(k.ext);
    {
      std::ofstream f(path.ToUtf8(), std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (int id : {k.id, 0}) {
      CObArray results;
      CLoadingStudiableParams params;
      LoadStudiablesFromFile(path, results, 1, 1, id, params);
      for (INT_PTR i = 0; i < results.GetSize(); ++i) delete results[i];
    }
    IsImportableFile(path);
  }
  return 0;
}

#ifndef Q_FUZZ_ENGINE
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream f(argv[i], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::printf("%s: done\n", argv[i]);
  }
  return 0;
}
#endif
