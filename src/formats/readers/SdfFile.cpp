#include "SdfFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "ByteStream.h"
#include "File.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "Mask.h"
#include "ProfileAccess.h"
#include "ParallelFor.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "Utilities.h"
#include "WideVelkHeader.h"
#include "WriterCore.h"
#include "resource.h"
#include "KernelClones.h"

namespace {

constexpr size_t SDF_HEADER_BYTES = 81;
constexpr int SDF_MAX_COUNT = 32000;
// A text sample: a heights' factor of the text form, the Z step in nm that goes with it.
constexpr double TEXT_Z_STEP_NM = 0.1;

struct TSdfHeader {
  int64_t nx = 0, ny = 0;
  double dXScale = 0, dYScale = 0, dZScale = -1;
  int nDataType = -1;
};

std::string UpperSignature(const std::vector<BYTE>& head) {
  std::string s;
  for (size_t i = 0; i < head.size() && i < 8 && head[i] != 0; ++i)
    s += static_cast<char>(std::toupper(head[i]));
  return s;
}

void CheckScale(double d, const char* pszWhat) {
  if (!(d >= 0) || !std::isfinite(d)) ReaderFailBadValue(pszWhat);
}

void CheckDataType(int nDataType, const CString& strPath) {
  if (nDataType >= 8) {
    SpyLogPrintf(u"SDF Data type unsupported (DataType = %d, filename = %s)", nDataType, strPath.GetString());
    ReaderFailUnsupported("SDF data type");
  }
  if (nDataType < 0) ReaderFailBadValue("DataType");
}

// The matrix through the header record: steps kept as 4-byte reals, the record's default units.
std::unique_ptr<CKXMatrix16> NewSdfMatrix(const TSdfHeader& h, double dZStepNm) {
  VelkObjectHeader header;
  InitDefaultVelkHeader(header);
  header.nXCount = static_cast<LONG>(h.nx);
  header.nYCount = static_cast<LONG>(h.ny);
  header.nXYCount = static_cast<LONG>(h.nx * h.ny);
  header.fXStep = static_cast<float>(h.dXScale * 1e6);
  header.fYStep = static_cast<float>(h.dYScale * 1e6);
  header.fZStep = static_cast<float>(dZStepNm);
  if (!std::isfinite(header.fXStep) || !std::isfinite(header.fYStep) || !std::isfinite(header.fZStep))
    ReaderFailBadValue("scale");
  auto matrix = std::make_unique<CKXMatrix16>(static_cast<int>(h.nx), static_cast<int>(h.ny));
  matrix->FromWideHeader(header);
  return matrix;
}

// Text limits beyond which a value is non-measured; the type's maximum is the writers' marker.
void TextLimits(int nDataType, double& dHigh, double& dLow) {
  static const double kHigh[8] = {256, 65535, 4294967295.0, 1e37, 128, 32767, 2147483647.0, 1e300};
  static const double kLow[8] = {-256, -65536, -4294967295.0, -1e37, -128, -32768, -2147483647.0, -1e300};
  dHigh = kHigh[nDataType];
  dLow = kLow[nDataType];
}

// The header is parsed from the file's head; the samples are then read straight from the file in
// blocks and converted into the matrix, so that no copy of the whole file is ever held: a load costs
// little more than the plain read of the file.
std::unique_ptr<CKXMatrix16> LoadBinary(CFile& file, const std::vector<BYTE>& head, const std::string& strSignature,
                                        const CString& strPath) {
  CByteReader r(head);
  TSdfHeader h;
  r.Skip(8 + 10 + 12 + 12);
  h.nx = r.ReadU16LE();
  h.ny = r.ReadU16LE();
  if (h.nx < 1 || h.nx > SDF_MAX_COUNT) ReaderFailBadValue("NumPoints");
  if (h.ny < 1 || h.ny > SDF_MAX_COUNT) ReaderFailBadValue("NumProfiles");
  h.dXScale = r.ReadF64LE();
  h.dYScale = r.ReadF64LE();
  h.dZScale = r.ReadF64LE();
  CheckScale(h.dXScale, "Xscale");
  CheckScale(h.dYScale, "Yscale");
  CheckScale(h.dZScale, "Zscale");
  r.Skip(8 + 1);  // Zresolution, Compression
  h.nDataType = r.ReadU8();
  r.Skip(1);  // CheckType
  CheckDataType(h.nDataType, strPath);
  if (strSignature == "BBCR-1.1") r.Skip(3);

  static const int kSize[8] = {1, 2, 4, 4, 1, 2, 4, 8};
  const size_t nSize = static_cast<size_t>(kSize[h.nDataType]);
  const uint64_t nFileLength = file.GetLength();
  CheckGridSize(h.nx, h.ny, nSize, nFileLength - std::min<uint64_t>(nFileLength, r.Tell()), "SDF samples");

  const bool bReal = h.nDataType == 3 || h.nDataType == 7;
  // Reals are heights in metres times Zscale, like the text form's values.
  const double dFactor = h.dZScale * 1e9 / TEXT_Z_STEP_NM;
  auto matrix = NewSdfMatrix(h, bReal ? TEXT_Z_STEP_NM : h.dZScale * 1e9);
  // Made at the first non-measured sample only.
  std::unique_ptr<CMask> mask;
  LONG* pSamples = matrix->GetSamples();
  const size_t nCount = matrix->GetSampleCount();
  const double dLimit = h.nDataType == 3 ? 1e37 : 1e300;
  size_t nMissing = 0;
  auto missing = [&](size_t k) {
    pSamples[k] = 0;
    ++nMissing;
    if (!mask) mask.reset(NewMeasuredMask(static_cast<int>(h.nx), static_cast<int>(h.ny)));
    mask->Cell(static_cast<int>(k % h.nx), static_cast<int>(k / h.nx)) = MASK_NOT_MEASURED;
  };
  // Samples k0 .. k0 + n - 1 from their bytes; src may be the samples' own storage (4-byte types):
  // each sample's bytes are read before the sample is written.
  auto convert = [&](const BYTE* src, size_t k0, size_t n) {
    LONG* out = pSamples + k0;
    switch (h.nDataType) {
      case 0:
        for (size_t k = 0; k < n; ++k) out[k] = src[k];
        break;
      case 4:
        for (size_t k = 0; k < n; ++k) out[k] = static_cast<int8_t>(src[k]);
        break;
      case 1:
        for (size_t k = 0; k < n; ++k) {
          const uint16_t v = qbytes::LoadLE<uint16_t>(src + 2 * k);
          if (v == 0xFFFF) missing(k0 + k);
          else out[k] = v;
        }
        break;
      case 5:
        for (size_t k = 0; k < n; ++k) {
          const int16_t v = static_cast<int16_t>(qbytes::LoadLE<uint16_t>(src + 2 * k));
          if (v == 0x7FFF) missing(k0 + k);
          else out[k] = v;
        }
        break;
      case 2:
        for (size_t k = 0; k < n; ++k) {
          const uint32_t v = qbytes::LoadLE<uint32_t>(src + 4 * k);
          if (v == 0xFFFFFFFFu) missing(k0 + k);
          else if (v > 0x7FFFFFFFu) ReaderFailBadValue("SDF sample");
          else out[k] = static_cast<LONG>(v);
        }
        break;
      case 6:
        for (size_t k = 0; k < n; ++k) {
          const int32_t v = static_cast<int32_t>(qbytes::LoadLE<uint32_t>(src + 4 * k));
          if (v == INT32_MAX || v == INT32_MIN) missing(k0 + k);
          else out[k] = v;
        }
        break;
      default:
        for (size_t k = 0; k < n; ++k) {
          const double d = h.nDataType == 3 ? static_cast<double>(std::bit_cast<float>(qbytes::LoadLE<uint32_t>(src + 4 * k)))
                                            : std::bit_cast<double>(qbytes::LoadLE<uint64_t>(src + 8 * k));
          if (std::isnan(d) || d >= dLimit || d < -dLimit) missing(k0 + k);
          else out[k] = RoundSampleChecked(d * dFactor, "SDF sample");
        }
        break;
    }
  };
  // Blocks small enough to stay in the cache, a whole number of samples each; the statistics of the
  // compaction are gathered from each block while it is in the cache.
  const size_t nBlockSamples = (size_t(1) << 18) / nSize;
  const size_t nBlocks = (nCount + nBlockSamples - 1) / nBlockSamples;
  TSampleStats stats;
  auto convertBlock = [&](size_t k0, size_t n, const BYTE* src) {
    const size_t nMissingBefore = nMissing;
    convert(src, k0, n);
    if (nMissing == nMissingBefore) {
      stats.Add(pSamples + k0, n);
    } else {
      for (size_t k = k0; k < k0 + n; ++k)
        if (mask->Cell(static_cast<int>(k % h.nx), static_cast<int>(k / h.nx)) == MASK_MEASURED) stats.Add(pSamples[k]);
    }
  };
  const uint64_t nDataOffset = r.Tell();
  if (std::endian::native != std::endian::little || (h.nDataType != 2 && h.nDataType != 6)) {
    std::vector<BYTE> block(nBlockSamples * nSize);
    file.Seek(static_cast<LONGLONG>(nDataOffset), CFile::begin);
    for (size_t b = 0; b < nBlocks; ++b) {
      const size_t k0 = b * nBlockSamples, n = std::min(nBlockSamples, nCount - k0);
      // The size was checked: a short read means the file shrank while read.
      if (ReadUpTo(file, block.data(), n * nSize) != n * nSize) ReaderFailTruncated("SDF samples");
      convertBlock(k0, n, block.data());
    }
  } else {
    // Whole 32-bit integers are read straight into their place, where they already are the samples
    // unless the block holds a marker or (unsigned form) a value beyond 31 bits: its lowest and
    // highest tell. A large file is read by the pool in runs of blocks, each from its own handle; the
    // blocks that need converting are converted after, in order.
    std::vector<TSampleStats> blockStats(nBlocks);
    std::vector<char> plain(nBlocks);
    constexpr size_t kBlocksPerRun = 16;
    const int nRuns = static_cast<int>((nBlocks + kBlocksPerRun - 1) / kBlocksPerRun);
    std::vector<std::exception_ptr> failures(static_cast<size_t>(nRuns));
    auto readRun = [&](int nRun) {
      try {
        std::unique_ptr<CFile> own;
        if (nRun > 0) own = std::make_unique<CFile>(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
        CFile& f = own ? *own : file;
        const size_t b0 = static_cast<size_t>(nRun) * kBlocksPerRun, b1 = std::min(nBlocks, b0 + kBlocksPerRun);
        f.Seek(static_cast<LONGLONG>(nDataOffset + b0 * nBlockSamples * nSize), CFile::begin);
        for (size_t b = b0; b < b1; ++b) {
          const size_t k0 = b * nBlockSamples, n = std::min(nBlockSamples, nCount - k0);
          if (ReadUpTo(f, reinterpret_cast<BYTE*>(pSamples + k0), n * nSize) != n * nSize)
            ReaderFailTruncated("SDF samples");
          TSampleStats& s = blockStats[b];
          s.Add(pSamples + k0, n);
          plain[b] = h.nDataType == 6 ? s.lo != INT32_MIN && s.hi != INT32_MAX : s.lo >= 0;
        }
      } catch (...) {
        failures[static_cast<size_t>(nRun)] = std::current_exception();
      }
    };
    qpar::ParallelFor(nRuns, readRun);
    for (const std::exception_ptr& e : failures)
      if (e) std::rethrow_exception(e);
    for (size_t b = 0; b < nBlocks; ++b) {
      const size_t k0 = b * nBlockSamples, n = std::min(nBlockSamples, nCount - k0);
      if (plain[b]) stats.Add(blockStats[b]);
      else convertBlock(k0, n, reinterpret_cast<const BYTE*>(pSamples + k0));
    }
  }
  if (mask) AttachMaskIfNeeded(*matrix, mask.release());
  matrix->CompactZRangeOfStats(stats, CurrentComputationContext());
  return matrix;
}

// ---- text values ---------------------------------------------------------------------------------
//
// The values are read where they lie in the file's bytes, which are followed by TEXT_PADDING NUL
// bytes: the bytes are classified 64 at a time and a token is read eight bytes at a time, and every
// scan stops at a NUL without a bound.

constexpr size_t TEXT_PADDING = 64;

// Blanks: space, tab, line feed, vertical tab, form feed, carriage return.
inline bool IsTextBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 32 && ((0x100003E00ull >> u) & 1);
}
// What ends a token: a blank, or a NUL (which ends a line's text).
inline bool IsTokenEnd(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 32 && ((0x100003E01ull >> u) & 1);
}

// A token that is an optional sign and 1 to 18 digits, alone: read without the general parser's
// checks (it cannot overflow). False for anything else.
bool ParseShortInt(std::string_view t, int64_t& n) {
  size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  const size_t nDigits = t.size() - i;
  if (nDigits == 0 || nDigits > 18) return false;
  uint64_t v = 0;
  for (; i < t.size(); ++i) {
    const unsigned d = static_cast<unsigned char>(t[i]) - unsigned('0');
    if (d > 9) return false;
    v = v * 10 + d;
  }
  n = t[0] == '-' ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

// The number of decimal digits that begin the eight bytes of w (first byte lowest), 0 to 8. A byte
// past the first that is no digit may be changed by the carries of the test: it is never looked at.
inline unsigned LeadingDigitCount(uint64_t w) {
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull, kThree = 0x3030303030303030ull;
  const uint64_t z = ((w & kHigh) ^ kThree) | (((w + 0x0606060606060606ull) & kHigh) ^ kThree);
  // The top bit of every byte of z that is not zero.
  const uint64_t m = (((z & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | z) & 0x8080808080808080ull;
  return m ? static_cast<unsigned>(std::countr_zero(m)) >> 3 : 8;
}

// The value of the first n digits of w (1 <= n <= 8): the digits are moved to the top, behind zeros,
// then combined in pairs, fours and eights.
inline uint64_t LeadingDigitsValue(uint64_t w, unsigned n) {
  uint64_t v = (w - 0x3030303030303030ull) << (64 - 8 * n);
  v = v * 10 + (v >> 8);
  constexpr uint64_t kPairs = 0x000000FF000000FFull;
  return (((v & kPairs) * (100 + (1000000ull << 32))) + (((v >> 16) & kPairs) * (1 + (10000ull << 32)))) >> 32;
}

// A token's integer and the byte after the token.
struct TToken {
  int64_t n;
  const char* pEnd;
};

// The integer of a token that is not a sign and 1 to 8 digits (0 when it is no number).
[[gnu::noinline]] TToken ReadOddIntegerToken(const char* p) {
  const char* t = p;
  while (!IsTokenEnd(*p)) ++p;
  const std::string_view token(t, static_cast<size_t>(p - t));
  int64_t n = 0;
  if (!ParseShortInt(token, n) && !ParseLeadingInt(token, n)) n = 0;
  return {n, p};
}

// The integer of the token at p (not blank). The usual token, a sign and up to 8 digits, is read at
// once.
[[gnu::always_inline]] inline TToken ReadIntegerToken(const char* p) {
  const bool bNegative = *p == '-';
  const char* q = p + (bNegative || *p == '+');
  const uint64_t w = qbytes::LoadLE<uint64_t>(reinterpret_cast<const BYTE*>(q));
  const unsigned n = LeadingDigitCount(w);
  if (n == 0 || !IsTokenEnd(q[n])) return ReadOddIntegerToken(p);
  const auto v = static_cast<int64_t>(LeadingDigitsValue(w, n));
  return {bNegative ? -v : v, q + n};
}

// The real of the token at p (not blank), 0 when it is no number; p moves past it.
double ReadRealToken(const char*& p) {
  const char* t = p;
  while (!IsTokenEnd(*p)) ++p;
  double v = 0;
  if (!ParseLeadingDouble(std::string_view(t, static_cast<size_t>(p - t)), v)) v = 0;
  return v;
}

// Whether the token at t is a "*" alone on its line: the end of the values. pData starts a line.
bool IsStarLine(const char* t, const char* pData) {
  if (*t != '*' || !IsTokenEnd(t[1])) return false;
  for (const char* q = t; q > pData && q[-1] != '\n'; --q)
    if (!IsTextBlank(q[-1])) return false;
  for (const char* q = t + 1; *q != '\n' && *q != 0; ++q)
    if (!IsTextBlank(*q)) return false;
  return true;
}

// A text value times its factor to a sample: RoundToLong without its saturation, which cannot
// happen within these bounds; beyond them the load fails.
inline LONG TextSample(double x) {
  return x < 2147483647.0 && x > -2147483648.0 ? SaturatedLong(x >= 0 ? x + 0.500000001 : x - 0.5 - 0.000000001)
                                               : RoundSampleChecked(x, "SDF value");
}

// Where the values go: the samples, with the statistics of the compaction gathered as they are
// written; the limits of the type beyond which a value is non-measured.
struct TValueSink {
  LONG* pSamples;
  double dFactor;
  int64_t nHigh, nLow;  // integer types: their limits are whole numbers, compared as such
  double dHigh, dLow;   // real types
};

// Lowest, highest, sum and count of the measured samples, kept in registers by the loops.
struct TRunStats {
  LONG nLo = INT32_MAX, nHi = INT32_MIN;
  int64_t nSum = 0;
  size_t nMeasured = 0;
  void Put(LONG* pSample, double x) {
    const LONG v = TextSample(x);
    *pSample = v;
    nLo = v < nLo ? v : nLo;
    nHi = v > nHi ? v : nHi;
    nSum += v;
    ++nMeasured;
  }
  void AddTo(TSampleStats& stats) const {
    if (nMeasured == 0) return;
    TSampleStats s;
    s.lo = nLo;
    s.hi = nHi;
    s.nSum = nSum;
    s.nCount = nMeasured;
    stats.Add(s);
  }
};

// Real values k0 .. k1 - 1 from p on, in order, as reading the text line by line gives them: a NUL
// ends its line's text, and a "*" alone on its line before the last value means the file is short.
// missing(k) is called for a non-measured value (its sample then 0).
template <class FMissing>
void ReadRealValues(const char* p, const char* pData, const char* pEnd, const TValueSink& sink, size_t k0, size_t k1,
                    TRunStats& stats, FMissing&& missing) {
  TRunStats s = stats;
  LONG* const pSamples = sink.pSamples;
  for (size_t k = k0; k < k1; ++k) {
    for (;;) {
      while (IsTextBlank(*p)) ++p;
      if (*p != 0) break;
      if (p >= pEnd) ReaderFailTruncated("SDF values");
      const void* lf = std::memchr(p, '\n', static_cast<size_t>(pEnd - p));
      p = lf != nullptr ? static_cast<const char*>(lf) : pEnd;
    }
    if (*p == '*' && IsStarLine(p, pData)) ReaderFailTruncated("SDF values");
    const double v = ReadRealToken(p);
    if (std::isnan(v) || v >= sink.dHigh || v <= sink.dLow) {
      pSamples[k] = 0;
      missing(k);
    } else {
      s.Put(pSamples + k, v * sink.dFactor);
    }
  }
  stats = s;
}

// The blanks, digits and minus signs of 64 bytes, and the bytes that the reading by blocks leaves to the
// reading in order: a NUL (which ends a line), another control byte, a "*" (which may end the values).
struct TBlockClasses {
  uint64_t blank, odd, digit, minus;
};

inline TBlockClasses ClassifyBlock(const char* b) {
#if defined(__SSE2__)
  TBlockClasses r{0, 0, 0, 0};
  const __m128i minus = _mm_set1_epi8('-');
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), four = _mm_set1_epi8(4),
                star = _mm_set1_epi8('*'), zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  auto bits = [](__m128i m, int i) { return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * i); };
  for (int i = 0; i < 4; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * i));
    const __m128i c = _mm_sub_epi8(x, tab);
    const __m128i isBlank = _mm_or_si128(_mm_cmpeq_epi8(x, space), _mm_cmpeq_epi8(_mm_min_epu8(c, four), c));
    const __m128i isControl = _mm_cmpeq_epi8(_mm_max_epu8(x, space), space);
    const __m128i d = _mm_sub_epi8(x, zero);
    r.blank |= bits(isBlank, i);
    r.odd |= bits(_mm_or_si128(_mm_andnot_si128(isBlank, isControl), _mm_cmpeq_epi8(x, star)), i);
    r.digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d), i);
    r.minus |= bits(_mm_cmpeq_epi8(x, minus), i);
  }
  return r;
#else
  TBlockClasses r{0, 0, 0, 0};
  for (int i = 0; i < 64; ++i) {
    const auto u = static_cast<unsigned char>(b[i]);
    const bool bBlank = IsTextBlank(b[i]);
    r.blank |= static_cast<uint64_t>(bBlank) << i;
    r.odd |= static_cast<uint64_t>((u <= 32 && !bBlank) || u == '*') << i;
    r.digit |= static_cast<uint64_t>(u - unsigned('0') <= 9) << i;
    r.minus |= static_cast<uint64_t>(u == '-') << i;
  }
  return r;
#endif
}

// Integer values k0 .. k1 - 1 from p on, read as ReadRealValues reads reals, their statistics added to
// stats. The token starts of a block of 64 bytes are found at once, so that each token is read apart
// from the one before; a block with odd bytes is read in order. The statistics are taken from the
// samples while they are in the cache, a few thousand at a time. With a whole factor (bWholeFactor)
// a value times it is exact in integers, as it is in doubles; with bPlain besides, no value of up to
// 8 digits is beyond 32 bits once times the factor.
template <bool bWholeFactor, bool bPlain, class FMissing>
void ReadIntegerValuesBy(const char* p, const char* pData, const char* pEnd, const TValueSink& sink, size_t k0,
                         size_t k1, TSampleStats& stats, FMissing&& missing) {
  LONG* const pSamples = sink.pSamples;
  const int64_t nHigh = sink.nHigh, nLow = sink.nLow;
  const double dFactor = sink.dFactor;
  const auto nFactor = SaturatedLongLong(dFactor);
  size_t k = k0;
  // The samples since the statistics were last taken, and the non-measured among them.
  size_t kFrom = k0;
  std::vector<size_t> missingNow;
  auto takeStats = [&] {
    if (missingNow.empty()) {
      stats.Add(pSamples + kFrom, k - kFrom);
    } else {
      size_t m = 0;
      for (size_t q = kFrom; q < k; ++q)
        if (m < missingNow.size() && missingNow[m] == q) ++m;
        else stats.Add(pSamples[q]);
      missingNow.clear();
    }
    kFrom = k;
  };
  // Measured: nLow < n < nHigh, one unsigned comparison.
  const uint64_t nSpan = static_cast<uint64_t>(nHigh - nLow - 1);
  auto put = [&](int64_t n) {
    if (static_cast<uint64_t>(n) - static_cast<uint64_t>(nLow + 1) >= nSpan) {
      pSamples[k] = 0;
      missing(k);
      missingNow.push_back(k);
    } else if constexpr (bWholeFactor) {
      const int64_t x = n * nFactor;
      pSamples[k] = x < 2147483647 && x > -2147483648LL ? static_cast<LONG>(x) : TextSample(static_cast<double>(n) * dFactor);
    } else {
      pSamples[k] = TextSample(static_cast<double>(n) * dFactor);
    }
    ++k;
  };
  for (const char* b = p; k < k1; b += 64) {
    // Tokens that began before p were read.
    if (p >= b + 64) b = p;
    const TBlockClasses c = ClassifyBlock(b);
    if (c.odd == 0) {
      const uint64_t before = b == pData || IsTextBlank(b[-1]) ? 1 : 0;
      uint64_t starts = ~c.blank & ((c.blank << 1) | before);
      if (p > b) starts &= ~uint64_t(0) << (p - b);
      // A block whose tokens are digits with at most a minus sign before them (the usual block)
      // needs no check of their bytes: a token of 1 to 8 digits that ends in the block is read
      // from the classes alone.
      if ((~c.blank & ~c.digit & ~(c.minus & starts)) == 0) {
        for (; starts != 0 && k < k1; starts &= starts - 1) {
          const unsigned nStart = static_cast<unsigned>(std::countr_zero(starts));
          const auto nLength = static_cast<unsigned>(std::countr_zero(c.blank >> nStart));  // 64: beyond the block
          const unsigned nSign = static_cast<unsigned>(c.minus >> nStart) & 1;
          const unsigned nDigits = nLength - nSign;
          if (nDigits - 1 < 8) {
            const auto v = static_cast<int64_t>(
                LeadingDigitsValue(qbytes::LoadLE<uint64_t>(reinterpret_cast<const BYTE*>(b + nStart + nSign)), nDigits));
            p = b + nStart + nLength;
            const int64_t n = nSign ? -v : v;
            if constexpr (bPlain) {
              if (static_cast<uint64_t>(n) - static_cast<uint64_t>(nLow + 1) < nSpan) pSamples[k++] = static_cast<LONG>(n * nFactor);
              else put(n);
            } else {
              put(n);
            }
          } else {
            const TToken t = ReadIntegerToken(b + nStart);
            p = t.pEnd;
            put(t.n);
          }
        }
      }
      for (; starts != 0 && k < k1; starts &= starts - 1) {
        // A token that ends in the block, a sign and 1 to 8 digits, is read from the classes.
        const unsigned nStart = static_cast<unsigned>(std::countr_zero(starts));
        const uint64_t after = c.blank >> nStart;
        if (after != 0) {
          const unsigned nLength = static_cast<unsigned>(std::countr_zero(after));
          // A first byte that is no digit must be the sign.
          const char first = b[nStart];
          const unsigned nSign = static_cast<unsigned>(~c.digit >> nStart) & 1;
          const unsigned nDigits = nLength - nSign;
          const uint64_t need = ((uint64_t(1) << (nDigits & 15)) - 1) << (nStart + nSign);
          if (nDigits - 1 < 8 && (c.digit & need) == need && (nSign == 0 || first == '-' || first == '+')) {
            const auto v = static_cast<int64_t>(
                LeadingDigitsValue(qbytes::LoadLE<uint64_t>(reinterpret_cast<const BYTE*>(b + nStart + nSign)), nDigits));
            p = b + nStart + nLength;
            put(first == '-' ? -v : v);
            continue;
          }
        }
        const TToken t = ReadIntegerToken(b + nStart);
        p = t.pEnd;
        put(t.n);
      }
    } else {
      while (k < k1 && p < b + 64) {
        for (;;) {
          while (IsTextBlank(*p)) ++p;
          if (*p != 0) break;
          if (p >= pEnd) ReaderFailTruncated("SDF values");
          const void* lf = std::memchr(p, '\n', static_cast<size_t>(pEnd - p));
          p = lf != nullptr ? static_cast<const char*>(lf) : pEnd;
        }
        if (p >= b + 64) break;
        if (*p == '*' && IsStarLine(p, pData)) ReaderFailTruncated("SDF values");
        const TToken t = ReadIntegerToken(p);
        p = t.pEnd;
        put(t.n);
      }
    }
    if (k - kFrom >= 4096) takeStats();
  }
  takeStats();
}

template <class FMissing>
void ReadIntegerValues(const char* p, const char* pData, const char* pEnd, const TValueSink& sink, size_t k0,
                       size_t k1, TSampleStats& stats, FMissing&& missing) {
  // Whole factors up to 2^31 keep every product of a value below 2^32 within 64 bits.
  if (sink.dFactor == std::floor(sink.dFactor) && std::fabs(sink.dFactor) <= 2147483648.0) {
    if (std::fabs(sink.dFactor) * 99999999 < 2147483647.0)
      ReadIntegerValuesBy<true, true>(p, pData, pEnd, sink, k0, k1, stats, missing);
    else
      ReadIntegerValuesBy<true, false>(p, pData, pEnd, sink, k0, k1, stats, missing);
  } else {
    ReadIntegerValuesBy<false, false>(p, pData, pEnd, sink, k0, k1, stats, missing);
  }
}

// Tokens that begin in [b, e): non-blank bytes after a blank one, and b itself when bFirst (b is the
// start of the text); bNul tells whether [b, e) holds a NUL byte. Written so that the compiler
// vectorises it.
Q_CLONED_KERNEL_V4 size_t CountTokenStarts(const char* __restrict b, const char* e, bool bFirst, bool& bNul) {
  bNul = false;
  if (b >= e) return 0;
  size_t n = bFirst && !IsTextBlank(*b) ? 1 : 0;
  const size_t nBytes = static_cast<size_t>(e - b);
  unsigned char nul = b[0] == 0;
  for (size_t i = 1; i < nBytes; ++i) {
    const unsigned char c = static_cast<unsigned char>(b[i]), d = static_cast<unsigned char>(b[i - 1]);
    const bool bBlank = (c == ' ') | (static_cast<unsigned char>(c - '\t') < 5);
    const bool bBlankBefore = (d == ' ') | (static_cast<unsigned char>(d - '\t') < 5);
    n += !bBlank & bBlankBefore;
    nul |= c == 0;
  }
  bNul = nul != 0;
  return n;
}

// The integer values of a large text, read by the thread pool: the text is cut at blanks into runs,
// the values of each run counted first, then read into their places. False, with nothing changed,
// where the text holds a NUL byte (which ends its line), fewer values than the surface or a "*"
// line before its last value: the reading in order then reads it, or finds the fault.
bool ReadIntegerValuesInRuns(const char* pData, const char* pEnd, const TValueSink& sink, size_t nCount,
                             std::vector<size_t>& missing, TSampleStats& stats) {
  constexpr size_t kRunBytes = size_t(1) << 20;
  const int nRuns = static_cast<int>(std::min<size_t>((static_cast<size_t>(pEnd - pData) + kRunBytes - 1) / kRunBytes, 4096));
  struct TRun {
    const char* b;
    const char* e;
    size_t nValues = 0;
    size_t nStarLine = SIZE_MAX;  // values of the run before its first "*" line
    bool bNul = false;
    size_t k0 = 0;
    TSampleStats stats;
    std::vector<size_t> missing;
    std::exception_ptr failure;
  };
  std::vector<TRun> runs(static_cast<size_t>(nRuns));
  const char* b = pData;
  for (int r = 0; r < nRuns; ++r) {
    const char* e = r + 1 == nRuns ? pEnd : std::max(b, pData + static_cast<size_t>(pEnd - pData) / nRuns * (r + 1));
    while (e < pEnd && !IsTextBlank(*e)) ++e;
    runs[r].b = b;
    runs[r].e = e;
    b = e;
  }
  // Only the values before a run's first "*" line count where it has one: no value after it is read.
  auto count = [&](int r) {
    TRun& run = runs[static_cast<size_t>(r)];
    run.nValues = CountTokenStarts(run.b, run.e, run.b == pData, run.bNul);
    if (run.bNul) return;
    for (const char* t = run.b; (t = static_cast<const char*>(std::memchr(t, '*', static_cast<size_t>(run.e - t)))) != nullptr; ++t)
      if ((t == pData || IsTextBlank(t[-1])) && IsStarLine(t, pData)) {
        bool bNul = false;
        run.nStarLine = CountTokenStarts(run.b, t, run.b == pData, bNul);
        break;
      }
  };
  qpar::ParallelFor(nRuns, count);
  size_t nBefore = 0;
  for (TRun& run : runs) {
    if (run.bNul) return false;
    if (run.nStarLine != SIZE_MAX && nBefore + run.nStarLine < nCount) return false;
    run.k0 = nBefore;
    nBefore += run.nValues;
  }
  if (nBefore < nCount) return false;

  // Each run holds as many tokens as counted and no NUL: the reading needs no bound.
  auto read = [&](int r) {
    TRun& run = runs[static_cast<size_t>(r)];
    if (run.k0 >= nCount) return;
    const size_t k1 = std::min(nCount, run.k0 + run.nValues);
    try {
      ReadIntegerValues(run.b, pData, pEnd, sink, run.k0, k1, run.stats, [&](size_t k) { run.missing.push_back(k); });
    } catch (...) {
      run.failure = std::current_exception();
    }
  };
  qpar::ParallelFor(nRuns, read);
  for (TRun& run : runs) {
    if (run.failure) std::rethrow_exception(run.failure);
    stats.Add(run.stats);
    missing.insert(missing.end(), run.missing.begin(), run.missing.end());
  }
  return true;
}

// The text of the file, followed by TEXT_PADDING NUL bytes.
std::unique_ptr<CKXMatrix16> LoadText(const char* pText, size_t nBytes, const CString& strPath) {
  CTextLineReader lines(std::span<const BYTE>(reinterpret_cast<const BYTE*>(pText), nBytes));
  TSdfHeader h;
  std::string line;
  bool bEnd = false;
  while (lines.NextLine(line)) {
    if (line == "*") {
      bEnd = true;
      break;
    }
    const std::string lower = LowerText(line);
    auto starts = [&](const char* key) { return lower.compare(0, std::strlen(key), key) == 0; };
    const std::string value = GetValueAfterEquals(line);
    int64_t n = 0;
    double d = 0;
    if (starts("numpoints") || starts("numprofiles")) {
      if (!ParseLeadingInt(value, n) || n < 1) ReaderFailBadValue("NumPoints");
      (starts("numpoints") ? h.nx : h.ny) = n;
    } else if (starts("xscale") || starts("yscale") || starts("zscale")) {
      if (!ParseLeadingDouble(value, d)) ReaderFailBadValue("scale");
      CheckScale(d, "scale");
      (starts("xscale") ? h.dXScale : starts("yscale") ? h.dYScale : h.dZScale) = d;
    } else if (starts("datatype")) {
      if (!ParseLeadingInt(value, n) || n < 0) ReaderFailBadValue("DataType");
      h.nDataType = static_cast<int>(std::min<int64_t>(n, 1000));
    }
  }
  if (!bEnd) ReaderFailTruncated("SDF header");
  if (h.nx < 1 || h.ny < 1) ReaderFailBadValue("NumPoints");
  if (h.dZScale < 0) ReaderFailBadValue("Zscale missing");
  CheckDataType(h.nDataType, strPath);
  // Each value takes at least a digit and a separator.
  CheckGridSize(h.nx, h.ny, 2, lines.Remaining() + 1, "SDF values");

  auto matrix = NewSdfMatrix(h, TEXT_Z_STEP_NM);
  const bool bReal = h.nDataType == 3 || h.nDataType == 7;
  TValueSink sink{matrix->GetSamples(), h.dZScale * 1e10, 0, 0, 0, 0};
  TextLimits(h.nDataType, sink.dHigh, sink.dLow);
  if (!bReal) {
    sink.nHigh = SaturatedLongLong(sink.dHigh);
    sink.nLow = SaturatedLongLong(sink.dLow);
  }
  const size_t nCount = matrix->GetSampleCount();
  const char* const pData = pText + lines.Tell();
  const char* const pEnd = pText + nBytes;
  // Made at the first non-measured value only.
  std::unique_ptr<CMask> mask;
  auto missing = [&](size_t k) {
    if (!mask) mask.reset(NewMeasuredMask(static_cast<int>(h.nx), static_cast<int>(h.ny)));
    mask->Cell(static_cast<int>(k % h.nx), static_cast<int>(k / h.nx)) = MASK_NOT_MEASURED;
  };
  TSampleStats stats;
  bool bDone = false;
  // A large text of integers is read by the pool when there is one.
  if (!bReal && pEnd - pData >= (1 << 22) && qpar::GetThreadCount() > 1) {
    std::vector<size_t> missingAt;
    if (ReadIntegerValuesInRuns(pData, pEnd, sink, nCount, missingAt, stats)) {
      for (size_t k : missingAt) missing(k);
      bDone = true;
    }
  }
  if (!bDone && !bReal) ReadIntegerValues(pData, pData, pEnd, sink, 0, nCount, stats, missing);
  if (!bDone && bReal) {
    TRunStats s;
    ReadRealValues(pData, pData, pEnd, sink, 0, nCount, s, missing);
    s.AddTo(stats);
  }
  if (mask) AttachMaskIfNeeded(*matrix, mask.release());
  matrix->CompactZRangeOfStats(stats, CurrentComputationContext());
  return matrix;
}

}  // namespace

namespace {

// Bytes nFrom .. nTo - 1 of the file into p + nFrom, read by the pool in parts, each from its own
// handle (the pages of the new storage are first touched by several threads too). The end of what
// was read without a gap: less than nTo only where the file shrank meanwhile.
size_t ReadInParts(const CString& strPath, BYTE* p, size_t nFrom, size_t nTo) {
  constexpr size_t kPart = size_t(2) << 20;
  const int nParts = static_cast<int>((nTo - nFrom + kPart - 1) / kPart);
  std::vector<size_t> got(static_cast<size_t>(nParts));
  std::vector<std::exception_ptr> failures(static_cast<size_t>(nParts));
  auto read = [&](int i) {
    try {
      const size_t b = nFrom + static_cast<size_t>(i) * kPart, n = std::min(kPart, nTo - b);
      CFile f(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
      f.Seek(static_cast<LONGLONG>(b), CFile::begin);
      got[static_cast<size_t>(i)] = ReadUpTo(f, p + b, n);
    } catch (...) {
      failures[static_cast<size_t>(i)] = std::current_exception();
    }
  };
  qpar::ParallelFor(nParts, read);
  for (const std::exception_ptr& e : failures)
    if (e) std::rethrow_exception(e);
  size_t nEnd = nFrom;
  for (int i = 0; i < nParts && got[static_cast<size_t>(i)] == std::min(kPart, nTo - nEnd); ++i) nEnd += got[static_cast<size_t>(i)];
  return nEnd;
}

}  // namespace

BOOL IsSdfFile(const CString& strPath) {
  const std::string s = UpperSignature(ReadFileHead(strPath, 8));
  return !s.empty() && (s[0] == 'A' || s[0] == 'B');
}

CKXMatrix16* LoadSdfFile(const CString& strPath) {
  return GuardLoad("LoadSdfFile", strPath, [&]() -> CKXMatrix16* {
    std::unique_ptr<CKXMatrix16> matrix;
    {
      // A small file that detection has read whole is read from there.
      CSharedFileHead* pShared = CSharedFileHead::For(strPath);
      const std::unique_ptr<CFile> pFile = OpenReaderFile(strPath);
      const bool bInMemory = dynamic_cast<CMemFile*>(pFile.get()) != nullptr;
      CFile& file = *pFile;
      std::vector<BYTE> head(SDF_HEADER_BYTES + 3);
      head.resize(ReadUpTo(file, head.data(), head.size()));
      const std::string strSignature = UpperSignature(head);
      if (strSignature.empty()) ReaderFailNotFormat("SDF");
      if (strSignature[0] != 'A') {
        matrix = LoadBinary(file, head, strSignature, strPath);
      } else {
        // The text is read once into storage that is not cleared first; the head that detection
        // read is not read again.
        const uint64_t nLength = std::max<uint64_t>(file.GetLength(), head.size());
        if (nLength > READER_MAX_FILE_BYTES) ReaderFailTooLarge("file");
        const auto text = std::make_unique_for_overwrite<BYTE[]>(static_cast<size_t>(nLength) + TEXT_PADDING);
        size_t nRead = head.size();
        std::memcpy(text.get(), head.data(), nRead);
        if (pShared != nullptr && pShared->IsOpened() && pShared->GetLength() == nLength) {
          const std::span<const BYTE> shared = pShared->GetHead();
          if (shared.size() > nRead && shared.size() <= nLength) {
            std::memcpy(text.get() + nRead, shared.data() + nRead, shared.size() - nRead);
            nRead = shared.size();
            file.Seek(static_cast<LONGLONG>(nRead), CFile::begin);
          }
        }
        if (!bInMemory && nLength - nRead >= (4u << 20) && qpar::GetThreadCount() > 1) {
          nRead = ReadInParts(strPath, text.get(), nRead, static_cast<size_t>(nLength));
          file.Seek(static_cast<LONGLONG>(nRead), CFile::begin);
        }
        for (size_t nChunk = 1; nRead < nLength && nChunk != 0; nRead += nChunk)
          nChunk = ReadUpTo(file, text.get() + nRead, std::min<size_t>(static_cast<size_t>(nLength) - nRead, 1u << 30));
        std::memset(text.get() + nRead, 0, TEXT_PADDING);
        matrix = LoadText(reinterpret_cast<const char*>(text.get()), nRead, strPath);
      }
    }
    // Both forms compacted the Z range as they ended: the generic finishing pass over it would be
    // redundant here, the samples never being marked as unusable.
    if (matrix->GetName().IsEmpty()) matrix->SetName(NameFromFilePath(strPath));
    matrix->SetFilePath(strPath);
    matrix->ConvertTextsFromOem();
    return matrix.release();
  });
}

// ---- writer ------------------------------------------------------------------------------------------

namespace {

void WriteHeaderText(std::string& out, const char* pszKey, const std::string& value) {
  out += pszKey;
  out += value;
  out += "\r\n";
}

bool IsMeasuredAt(const CMask* pMask, int i, int j) { return pMask == nullptr || pMask->Cell(i, j) == MASK_MEASURED; }

}  // namespace

BOOL SaveSdfFile(int nDataType, const CString& strPath, const CKXMatrix16* pMatrix, const CProxyBarGraph* pProgress) {
  if (pMatrix == nullptr) return FALSE;
  if (nDataType == SDF_EXPORT_ASK) {
    ILoadQuestions* pQuestions = GetLoadQuestions();
    if (pQuestions == nullptr || !pQuestions->ChooseSdfDataType(nDataType)) return FALSE;
  }
  if (nDataType < SDF_EXPORT_TEXT || nDataType > SDF_EXPORT_INT32) return FALSE;
  ShellWriteProfileInt(u"SaveSdfFormat", u"DataTypeFormat", nDataType);

  const int nx = pMatrix->GetNx(), ny = pMatrix->GetNy();
  const bool bText = nDataType == SDF_EXPORT_TEXT;
  // The binary counts are 16-bit fields.
  if (!bText && (nx > 0xFFFF || ny > 0xFFFF)) {
    SpyLogPrintf(u"ERROR: SaveSdfFile(), %d x %d points do not fit the SDF counts.\n", nx, ny);
    return FALSE;
  }
  const CMask* pMask = pMatrix->GetMask();
  LONG zMin = 0, zMax = 0;
  pMatrix->GetMinMax(zMin, zMax);
  const int64_t nRange = static_cast<int64_t>(zMax) - zMin;
  const double dXScale = pMatrix->GetStepMm(1) * 0.001;
  const double dYScale = pMatrix->GetStepMm(2) * 0.001;
  double dZScale = pMatrix->GetStepMm(3) * 0.001;

  CProxyBarGraph progress = pProgress ? *pProgress : CProxyBarGraph(nullptr);
  progress.PushLevel();
  progress.SetStage(100, 100);
  progress.SetTextFromResource(IDS_WRITING_SDF_FILE);
  struct TPop {
    CProxyBarGraph& p;
    ~TPop() { p.PopLevel(); }
  } pop{progress};
  auto rowProgress = [&](int j) {
    if (!progress.SetProgress(j, ny)) {
      progress.Reset();
      return false;
    }
    return true;
  };

  const LONG* pSamples = pMatrix->GetSamples();
  if (bText) {
    // Type 5 only when every measured sample fits below the marker 32767.
    const int nType = zMin >= -32767 && zMax <= 32766 ? 5 : 6;
    std::string out;
    out.reserve(static_cast<size_t>(nx) * ny * 7 + 512);
    out += "AISO-1.0\r\n";
    WriteHeaderText(out, "ManufacID = ", "Quorlands ");
    WriteHeaderText(out, "CreateDate = ", "000000000000");
    WriteHeaderText(out, "ModDate = ", "000000000000");
    WriteHeaderText(out, "NumPoints = ", std::to_string(nx));
    WriteHeaderText(out, "NumProfiles = ", std::to_string(ny));
    WriteHeaderText(out, "Xscale = ", FormatC("%g", dXScale));
    WriteHeaderText(out, "Yscale = ", FormatC("%g", dYScale));
    WriteHeaderText(out, "Zscale = ", FormatC("%g", dZScale));
    WriteHeaderText(out, "Zresolution = ", "-1");
    WriteHeaderText(out, "Compression = ", "0");
    WriteHeaderText(out, "DataType = ", std::to_string(nType));
    WriteHeaderText(out, "ChecksumType = ", "0");
    out += "*\r\n";
    const char* pszMarker = nType == 5 ? "32767 " : "2147483647 ";
    for (int j = 0; j < ny; ++j) {
      if (!rowProgress(j)) return FALSE;
      for (int i = 0; i < nx; ++i) {
        if (IsMeasuredAt(pMask, i, j)) {
          out += std::to_string(pSamples[static_cast<size_t>(j) * nx + i]);
          out += ' ';
        } else {
          out += pszMarker;
        }
      }
    }
    out += "\r\n*\r\n \r\n*\r\n";
    return WriteFileReplacing(strPath, out);
  }

  static const BYTE kDataType[5] = {0, 1, 5, 2, 6};
  CByteWriter samples;
  samples.Reserve(static_cast<size_t>(nx) * ny * 4);
  // Measured values stay below each variant's marker.
  double dScale = 1;
  if (nDataType == SDF_EXPORT_UINT16 && nRange > 65534) {
    dScale = 65534.0 / static_cast<double>(nRange);
    dZScale *= static_cast<double>(nRange) / 65534.0;
  }
  int64_t nM = 0;
  if (nDataType == SDF_EXPORT_INT16 && (zMax > 32766 || zMin < -32767)) {
    nM = std::max<int64_t>(-static_cast<int64_t>(zMin), zMax);
    dZScale *= static_cast<double>(nM) / 32766.0;
  }
  for (int j = 0; j < ny; ++j) {
    if (!rowProgress(j)) return FALSE;
    for (int i = 0; i < nx; ++i) {
      const int64_t v = pSamples[static_cast<size_t>(j) * nx + i];
      const bool bMeasured = IsMeasuredAt(pMask, i, j);
      switch (nDataType) {
        case SDF_EXPORT_UINT16:
          samples.WriteU16LE(!bMeasured ? 0xFFFF
                                        : static_cast<uint16_t>(dScale == 1 ? v - zMin
                                                                            : std::trunc((v - zMin) * dScale)));
          break;
        case SDF_EXPORT_INT16:
          samples.WriteI16LE(!bMeasured ? 0x7FFF
                                        : static_cast<int16_t>(nM ? std::trunc(static_cast<double>(v) * 32766.0 /
                                                                               static_cast<double>(nM))
                                                                  : v));
          break;
        case SDF_EXPORT_UINT32:
          samples.WriteU32LE(!bMeasured ? 0xFFFFFFFFu : static_cast<uint32_t>(v - zMin));
          break;
        default:
          samples.WriteI32LE(!bMeasured ? 0x7FFFFFFF : static_cast<int32_t>(v));
          break;
      }
    }
  }
  CByteWriter out;
  out.Reserve(SDF_HEADER_BYTES + samples.Size());
  out.WriteString("BBCR-1.0");
  out.WriteString("Quorlands ");
  out.WriteString("000000000000");
  out.WriteString("000000000000");
  out.WriteU16LE(static_cast<uint16_t>(nx));
  out.WriteU16LE(static_cast<uint16_t>(ny));
  out.WriteF64LE(dXScale);
  out.WriteF64LE(dYScale);
  out.WriteF64LE(dZScale);
  out.WriteF64LE(-1.0);
  out.WriteU8(0);
  out.WriteU8(kDataType[nDataType]);
  out.WriteU8(0);
  out.WriteBytes(samples.Data(), samples.Size());
  return WriteFileReplacing(strPath, std::span<const BYTE>(out.Data(), out.Size()));
}
