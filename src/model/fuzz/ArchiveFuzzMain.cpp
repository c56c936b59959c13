// Driver of the archive fuzz target without a fuzzing engine: seeds are archives of every
// registered class (and a collection that names an owned mask a second time), replayed as they
// are and then mutated by a seeded generator for a bounded number of runs.
//
//   q_fuzz_archive [--runs N] [--seed S] [files...]
//
// CI replays a bounded run under AddressSanitizer and UBSan; a longer run by hand takes a larger
// --runs. Files given on the command line are replayed first (inputs a run has reported).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Archive.h"
#include "ArchiveFuzzTarget.h"
#include "DocumentServices.h"
#include "File.h"
#include "FuzzDriver.h"
#include "KXMatrix16.h"
#include "List.h"
#include "Mask.h"
#include "Object.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes StoreObjects(const std::vector<const CObject*>& objects) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    CFixedDocumentServices services;
    CArchiveServicesScope scope(ar, services);
    for (const CObject* p : objects) ar.WriteObject(p);
    ar.Close();
  }
  Bytes bytes(1, 3);  // current version, no compression, plain reads
  bytes.insert(bytes.end(), file.GetBuffer(), file.GetBuffer() + file.GetLength());
  return bytes;
}

std::vector<Bytes> Seeds() {
  static const char* const names[] = {
      "CKXObject",   "CKXObjectList", "CMask",          "CKXMatrix16",        "CKXMatrix32",   "CKXMatrixDouble",
      "CSnake",      "CBinaryMatrix", "CDiscMatrix",    "CKXMatrix16Series",  "CUnit",         "CObList",
      "CObArray",    "CStringList",   "CMapStringToOb", "CMapStringToString", "CMapWordToOb",  "CStringArray",
      "CDWordArray", "CWordArray",    "CByteArray",     "CMagneticGridPrefs", "CPrintPrefs",   "CDrawingPrefs",
      "CAutoplacePrefs", "CLanguagePrefs", "COverlapPrefs", "C3DParametersPrefs", "CNumbersPrefs",
      "CFileFiltersPrefs", "CProfilersPrefs"};
  std::vector<Bytes> seeds;
  for (const char* name : names) {
    std::unique_ptr<CObject> p(CRuntimeClass::CreateObject(name));
    if (p) seeds.push_back(StoreObjects({p.get()}));
  }
  // A matrix with a mask, in a collection that then holds the same mask again.
  CKXMatrix16 matrix(4, 3);
  auto* pMask = new CMask(4, 3);
  matrix.SetMask(pMask);
  CObList list;
  list.AddTail(&matrix);
  list.AddTail(pMask);
  seeds.push_back(StoreObjects({&list}));
  Bytes owned = StoreObjects({&matrix, pMask});
  owned[0] |= 8;  // read as owned objects
  seeds.push_back(owned);
  return seeds;
}

void Mutate(Bytes& b, std::mt19937& rng) {
  static const uint32_t kValues[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF,
                                     0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 10000, 65536};
  auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(rng() % n); };
  const int nSteps = 1 + int(rng() % 6);
  for (int s = 0; s < nSteps; ++s) {
    switch (rng() % 7) {
      case 0:
        if (!b.empty()) b[pick(b.size())] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:
        if (!b.empty()) b[pick(b.size())] = uint8_t(rng());
        break;
      case 2: {
        const uint32_t v = kValues[rng() % std::size(kValues)];
        const size_t width = (rng() % 2) ? 4 : 2;
        if (b.size() > width) {
          const size_t at = pick(b.size() - width);
          for (size_t i = 0; i < width; ++i) b[at + i] = uint8_t(v >> (8 * i));
        }
        break;
      }
      case 3:
        if (!b.empty()) b.resize(pick(b.size()) + 1);
        break;
      case 4:
        if (b.size() > 2) {
          const size_t at = pick(b.size()), n = 1 + pick(std::min<size_t>(16, b.size() - at));
          b.erase(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + n)));
        }
        break;
      case 5: {
        const size_t at = pick(b.size() + 1);
        b.insert(b.begin() + long(at), 1 + rng() % 8, uint8_t(rng()));
        break;
      }
      default:
        if (b.size() > 8) {
          // A chunk of the input again elsewhere: repeated records and references.
          const size_t from = pick(b.size()), n = 1 + pick(std::min<size_t>(64, b.size() - from));
          const Bytes chunk(b.begin() + long(from), b.begin() + long(from + n));
          b.insert(b.begin() + long(pick(b.size())), chunk.begin(), chunk.end());
        }
        break;
    }
  }
  if (!b.empty() && rng() % 8 == 0) b[0] = uint8_t(rng());
}

}  // namespace

int main(int argc, char** argv) {
  RegisterArchiveFuzzClasses();
  return RunFuzzDriver(argc, argv, Seeds(), Mutate,
                       [](const Bytes& bytes) { FuzzArchiveOne(bytes.data(), bytes.size()); });
}
