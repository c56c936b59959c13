// Damaged compound files are opened or refused, never crash: truncation at every sector bound and a
// seeded sweep of mutations over files with mini-stream, big-block and nested contents.
#include <gsf/gsf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "LoadBudget.h"
#include "storage_test_util.h"

using namespace stgtest;

namespace {

using Bytes = std::vector<unsigned char>;

int Budget() {
  const char* p = std::getenv("Q_TEST_BUDGET");
  const int n = p != nullptr ? std::atoi(p) : 1;
  return n > 0 ? n : 1;
}

Bytes FileBytes(const std::string& path) {
  const std::string s = systest::ReadFileBytes(path);
  return Bytes(s.begin(), s.end());
}

// A file with a sub-storage, written with the library directly (the layer writes none).
Bytes NestedSeed(const systest::ScratchDir& dir) {
  const std::string path = dir.native("nested.tmp");
  GsfOutput* pSink = gsf_output_stdio_new(path.c_str(), nullptr);
  GsfOutfile* pOle = gsf_outfile_msole_new(pSink);
  GsfOutput* pContents = gsf_outfile_new_child(pOle, "Contents", FALSE);
  const std::string a = Pattern(5000, 11);
  gsf_output_write(pContents, a.size(), reinterpret_cast<const guint8*>(a.data()));
  gsf_output_close(pContents);
  GsfOutput* pSub = gsf_outfile_new_child(pOle, "Embedding 1", TRUE);
  GsfOutput* pInner = gsf_outfile_new_child(GSF_OUTFILE(pSub), "Inner", FALSE);
  const std::string b = Pattern(300, 12);
  gsf_output_write(pInner, b.size(), reinterpret_cast<const guint8*>(b.data()));
  gsf_output_close(pInner);
  gsf_output_close(pSub);
  gsf_output_close(GSF_OUTPUT(pOle));
  g_object_unref(pInner);
  g_object_unref(pSub);
  g_object_unref(pContents);
  g_object_unref(pOle);
  g_object_unref(pSink);
  return FileBytes(path);
}

std::vector<Bytes> Seeds() {
  systest::ScratchDir dir;
  std::vector<Bytes> seeds;
  EXPECT_EQ(S_OK, WriteStorage(dir.wide("small.tmp"), {{u"Contents", Pattern(700, 1)}, {u"Two", Pattern(40, 2)}}));
  seeds.push_back(FileBytes(dir.native("small.tmp")));
  EXPECT_EQ(S_OK, WriteStorage(dir.wide("big.tmp"), {{u"Contents", Pattern(40000, 3)}, {u"Tiny", "x"}}));
  seeds.push_back(FileBytes(dir.native("big.tmp")));
  seeds.push_back(NestedSeed(dir));
  return seeds;
}

// Opens the bytes and reads everything in them, storages too (two levels); returns the bytes read.
size_t ReadAll(const Bytes& bytes) {
  std::unique_ptr<CStorageReader> pStorage;
  if (FAILED(CStorageReader::OpenMemory(bytes.data(), bytes.size(), pStorage))) return 0;
  size_t nTotal = 0;
  auto walk = [&](auto& self, CStorageReader& s, int depth) -> void {
    for (const CStorageEntry& e : s.GetEntries()) {
      if (e.bStorage) {
        std::unique_ptr<CStorageReader> pSub;
        if (depth < 2 && SUCCEEDED(s.OpenStorage(e.strName, pSub))) self(self, *pSub, depth + 1);
        continue;
      }
      std::unique_ptr<CStorageStream> pStream;
      if (FAILED(s.OpenStream(e.strName, pStream))) continue;
      EXPECT_LE(pStream->GetLength(), bytes.size());
      try {
        std::vector<char> buf(4096);
        for (UINT n; (n = pStream->Read(buf.data(), UINT(buf.size()))) > 0;) nTotal += n;
      } catch (const CFileException&) {
      }
    }
  };
  walk(walk, *pStorage, 0);
  return nTotal;
}

void Mutate(Bytes& b, std::mt19937& rng) {
  static const uint32_t kValues[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0x1FF, 0x200, 0x1000, 0x7FFFFFFF, 0x80000000u,
                                     0xFFFFFFFAu, 0xFFFFFFFBu, 0xFFFFFFFCu, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu};
  const int nSteps = 1 + int(rng() % 4);
  for (int s = 0; s < nSteps && !b.empty(); ++s) {
    // Header and directory fields are where a reader goes wrong: half of the hits go to the first 1 KiB.
    const size_t span = (rng() % 2 == 0) ? std::min<size_t>(b.size(), 1024) : b.size();
    const size_t at = rng() % span;
    switch (rng() % 5) {
      case 0: b[at] = static_cast<unsigned char>(rng()); break;
      case 1: b[at] ^= static_cast<unsigned char>(1u << (rng() % 8)); break;
      case 2:
      case 3: {
        const uint32_t v = kValues[rng() % std::size(kValues)];
        for (size_t k = 0; k < 4 && at + k < b.size(); ++k) b[at + k] = static_cast<unsigned char>(v >> (8 * k));
        break;
      }
      case 4: b.resize(at); break;
    }
  }
}

}  // namespace

TEST(StorageDamaged, TruncationAtEverySectorBoundIsRefusedOrReadSafely) {
  for (const Bytes& seed : Seeds()) {
    ASSERT_GT(ReadAll(seed), 0u);
    for (size_t n = 0; n < seed.size(); n += (n < 1024 ? 8 : 512)) {
      Bytes cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(n));
      ReadAll(cut);
      Bytes partial = cut;  // a bound plus a few bytes of the next sector
      partial.insert(partial.end(), seed.begin() + static_cast<std::ptrdiff_t>(n),
                     seed.begin() + static_cast<std::ptrdiff_t>(std::min(seed.size(), n + 3)));
      ReadAll(partial);
    }
  }
}

TEST(StorageDamaged, SeededMutationSweep) {
  const std::vector<Bytes> seeds = Seeds();
  std::mt19937 rng(20261214);
  const int nRuns = 10000 * Budget();
  int nOpened = 0;
  for (int i = 0; i < nRuns; ++i) {
    Bytes b = seeds[static_cast<size_t>(i) % seeds.size()];
    Mutate(b, rng);
    if (ReadAll(b) > 0) ++nOpened;
  }
  // The sweep must reach the readers, not stop at the header.
  EXPECT_GT(nOpened, nRuns / 10);
}

namespace {

uint32_t U32At(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (size_t k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(v >> (8 * k));
}
// The offset of the directory entry named so (its UTF-16 name at the start of a 128-byte entry).
size_t EntryOf(const Bytes& b, const std::u16string& name) {
  for (size_t at = 512; at + 128 <= b.size(); at += 128) {
    bool same = true;
    for (size_t k = 0; same && k <= name.size(); ++k) {
      const char16_t c = k < name.size() ? name[k] : u'\0';
      same = b[at + 2 * k] == (c & 0xFF) && b[at + 2 * k + 1] == (c >> 8);
    }
    if (same) return at;
  }
  return 0;
}

}  // namespace

// Streams that each fit in the file but all start at one chain of sectors: reading every stream of
// such a storage takes what a load may read in all, a few times the file's bytes, then is refused,
// where it read the shared sectors once per stream before.
TEST(StorageDamaged, StreamsThatShareTheirSectorsAreReadAFewTimesTheFileAtMost) {
  systest::ScratchDir dir;
  constexpr int kStreams = 1000;
  constexpr size_t kShared = 64 << 10, kOwn = 4096;  // every stream in big sectors
  Streams streams = {{u"Shared", Pattern(kShared, 5)}};
  char16_t name[8] = u"S0000";
  for (int k = 0; k < kStreams; ++k) {
    for (int d = 0, v = k; d < 4; ++d, v /= 10) name[4 - d] = static_cast<char16_t>(u'0' + v % 10);
    streams.push_back({name, Pattern(kOwn, static_cast<unsigned>(k))});
  }
  ASSERT_EQ(S_OK, WriteStorage(dir.wide("written.tmp"), streams));
  Bytes bytes = FileBytes(dir.native("written.tmp"));
  const size_t shared = EntryOf(bytes, u"Shared");
  ASSERT_NE(shared, 0u);
  for (size_t k = 1; k < streams.size(); ++k) {
    const size_t at = EntryOf(bytes, streams[k].first);
    ASSERT_NE(at, 0u);
    PutU32(bytes, at + 116, U32At(bytes, shared + 116));  // first sector
    PutU32(bytes, at + 120, U32At(bytes, shared + 120));  // size
  }
  const std::string path = dir.native("shared.tmp");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  // Every stream of the root read through the layer in 4 KiB reads: bytes read, reads refused.
  auto readEvery = [&](const CString& strPath) {
    std::pair<ULONGLONG, int> got{0, 0};
    std::unique_ptr<CStorageReader> storage;
    EXPECT_EQ(S_OK, CStorageReader::Open(strPath, storage));
    if (!storage) return got;
    for (const CStorageEntry& e : storage->GetEntries()) {
      std::unique_ptr<CStorageStream> stream;
      if (e.bStorage || FAILED(storage->OpenStream(e.strName, stream))) continue;
      try {
        std::vector<char> buf(4096);
        for (UINT n; (n = stream->Read(buf.data(), UINT(buf.size()))) > 0;) got.first += n;
      } catch (const CFileException&) {
        ++got.second;
      }
    }
    return got;
  };
  const CString strPath = CString::FromUtf8(path.c_str());
  // the streams do share their sectors: outside a load, each reads them whole
  EXPECT_EQ(readEvery(strPath), std::make_pair(ULONGLONG(kStreams + 1) * kShared, 0));
  CLoadBudget budget(strPath);
  ASSERT_EQ(budget.GetInput(), bytes.size());
  ASSERT_GT(ULONGLONG(kStreams + 1) * kShared, budget.GetMaxRead());
  const auto [nRead, nRefused] = readEvery(strPath);
  EXPECT_LE(nRead, budget.GetMaxRead());
  EXPECT_GT(nRefused, 0);
  EXPECT_TRUE(budget.WasRefused());
}
