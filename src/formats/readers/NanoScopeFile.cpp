#include "NanoScopeFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Array.h"
#include "ByteStream.h"
#include "KXMatrix16.h"
#include "LoadBudget.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "Preferences.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "VectorState.h"
#include "resource.h"
#include "KernelClones.h"

namespace {

constexpr size_t NANOSCOPE_HEAD_BYTES = 12288;
constexpr size_t NANOSCOPE_V2_DATA_OFFSET = 2048;
const char* const kMissing = "999999";

const char* const kTypeWords[5] = {"HEIGHT", "PHASE", "DEFLECTION", "FRICTION", "AMPLITUDE"};
const WCHAR* const kTypeSuffixes[5] = {u" (Height)", u" (Phase)", u" (Deflection)", u" (Friction)", u" (Amplitude)"};

#if defined(__x86_64__)
// The candidate places below nCandidates from i on, thirty-two at a time; i is left where the
// narrower loop goes on.
__attribute__((target("avx2"))) size_t FindCandidatesAvx2(const char* p, std::string_view key, size_t nCandidates,
                                                          size_t& i) {
  const vecstate::CCleanUpperOnExit clean;
  const size_t n = key.size();
  const __m256i first = _mm256_set1_epi8(key.front()), last = _mm256_set1_epi8(key.back());
  for (; i + 32 <= nCandidates; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + n - 1));
    unsigned mask =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
    for (; mask != 0; mask &= mask - 1) {
      const size_t j = i + static_cast<size_t>(__builtin_ctz(mask));
      if (std::memcmp(p + j, key.data(), n) == 0) return j;
    }
  }
  return std::string::npos;
}
#endif

// The first place of key in the size bytes at p, or npos. The header text is upper-cased, so the
// key's first letter is everywhere: the candidates are the places where its first and its last byte
// both match, many places at a time, each then compared in full.
size_t FindSubstring(const char* p, size_t size, std::string_view key) {
  const size_t n = key.size();
  if (n == 0) return 0;
  if (n > size) return std::string::npos;
  const size_t nCandidates = size - n + 1;
  size_t i = 0;
#if defined(__x86_64__)
  static const bool s_bAvx2 = __builtin_cpu_supports("avx2");
  if (s_bAvx2)
    if (const size_t at = FindCandidatesAvx2(p, key, nCandidates, i); at != std::string::npos) return at;
#endif
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(key.front()), last = _mm_set1_epi8(key.back());
  for (; i + 16 <= nCandidates; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + n - 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    for (; mask != 0; mask &= mask - 1) {
      const size_t j = i + static_cast<size_t>(__builtin_ctz(mask));
      if (std::memcmp(p + j, key.data(), n) == 0) return j;
    }
  }
#endif
  for (; i < nCandidates; ++i)
    if (p[i] == key.front() && std::memcmp(p + i, key.data(), n) == 0) return i;
  return std::string::npos;
}

// The first place of a key in header text from nFrom on, or npos.
size_t FindText(const std::string& text, std::string_view key, size_t nFrom = 0) {
  if (nFrom > text.size()) return std::string::npos;
  const size_t at = FindSubstring(text.data() + nFrom, text.size() - nFrom, key);
  return at == std::string::npos ? at : nFrom + at;
}

size_t FindBytes(std::span<const BYTE> data, const char* pszText) {
  return FindSubstring(reinterpret_cast<const char*>(data.data()), data.size(), pszText);
}

// Upper case, and every control byte but the line feed a blank: a pass the compiler vectorises.
Q_CLONED_KERNEL_V4 void MapHeaderBytes(const BYTE* __restrict p, char* __restrict out, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    const unsigned char b = p[k];
    const char upper = static_cast<char>(b - (static_cast<unsigned>(b - 'a') < 26u ? 'a' - 'A' : 0));
    out[k] = b < 32 && b != '\n' ? ' ' : upper;
  }
}

std::string ReadNanoScopeHeaderText(std::span<const BYTE> data) {
  const size_t end = FindBytes(data, "\\*File list end");
  const size_t n = end != std::string::npos ? end + std::strlen("\\*File list end") : std::min(data.size(), NANOSCOPE_HEAD_BYTES);
  std::string s(n, ' ');
  char* const out = s.data();
  MapHeaderBytes(data.data(), out, n);
  // Each run of blanks down to its first blank, in place: the text between runs moves in blocks.
  size_t m = 0, k = 0;
  while (k < n) {
    const size_t run = FindSubstring(out + k, n - k, "  ");
    const size_t keep = run == std::string::npos ? n - k : run + 1;
    if (m != k) std::memmove(out + m, out + k, keep);
    m += keep;
    k += keep;
    while (k < n && out[k] == ' ') ++k;
  }
  s.resize(m);
  return TrimText(s);
}

// Little-endian 16-bit samples into 32-bit ones, in one pass the compiler vectorises.
Q_CLONED_KERNEL_V4 void WidenI16LE(const BYTE* __restrict p, LONG* __restrict pOut, size_t n) {
  for (size_t i = 0; i < n; ++i)
    pOut[i] = static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | static_cast<unsigned>(p[2 * i + 1]) << 8));
}

// The numbers of a value text, in order.
std::vector<double> Numbers(const std::string& s, size_t nFrom = 0) {
  std::vector<double> out;
  std::vector<std::string_view> tokens;
  SplitTokens(std::string_view(s).substr(std::min(nFrom, s.size())), tokens);
  for (std::string_view t : tokens) {
    double d;
    if (ParseLeadingDouble(t, d)) out.push_back(d);
  }
  return out;
}

double FirstNumber(const std::string& s, const char* pszWhat) {
  double d = 0;
  if (!ParseLeadingDouble(s, d) || !std::isfinite(d)) ReaderFailBadValue(pszWhat);
  return d;
}

int64_t Integer(const std::string& s, const char* pszWhat) {
  int64_t n = 0;
  if (!ParseLeadingInt(s, n)) ReaderFailBadValue(pszWhat);
  return n;
}

// The tag that opens an image's header in a version, or null.
const char* ImageListTag(int nVersion) {
  return nVersion >= 430 ? "\\*CIAO IMAGE LIST"
         : nVersion >= 424 ? "\\*IMAGE LIST"
         : (nVersion == 0 || nVersion >= 420) ? "AFM IMAGE LIST"
                                              : nullptr;
}

// The image type (an index of kTypeWords) a section names, or -1 where the reader would refuse it.
int SectionImageType(int nVersion, const std::string& section, size_t start) {
  std::string imageData;
  if (nVersion == 0 || nVersion >= 430) imageData = GetNanoScopeValue(start, "IMAGE DATA", section);
  else if (nVersion >= 420) imageData = GetNanoScopeValue(start, "\\IMAGE DATA", section);
  for (int t = 0; t < 5; ++t)
    if (imageData.find(kTypeWords[t]) != std::string::npos) return t;
  return -1;
}

// The unit of an electrical signal named in the upper-cased header, or empty for a length, an
// angle or a unit not known here (the image type's units then hold).
CString NanoScopeSignalUnit(const std::string& unit) {
  static const std::pair<const char*, const WCHAR*> kSignals[] = {
      {"V", u"V"}, {"MV", u"mV"}, {"~V", u"µV"}, {"NA", u"nA"}, {"PA", u"pA"}, {"~A", u"µA"}, {"HZ", u"Hz"}, {"KHZ", u"kHz"}};
  for (const auto& [upper, text] : kSignals)
    if (unit == upper) return CString(text);
  return CString();
}

// An image's part of the header, with the place of its version's image list tag in it (npos when the
// version has a tag and the part lacks it; 0 when the version has none).
struct TSection {
  std::string text;
  size_t nStart = 0;
};

// Whether the image of a section, read, would be a height image (named "... (Height)").
bool IsHeightSection(int nVersion, const TSection& section) {
  if (section.nStart == std::string::npos) return false;
  return SectionImageType(nVersion, section.text, section.nStart) == 0;
}

std::unique_ptr<CKXMatrix16> ReadNanoScopeImage(int nVersion, std::span<const BYTE> file, const TSection& part,
                                                const std::string& whole, const CString& strPath) {
  const std::string& section = part.text;
  const size_t start = part.nStart;
  if (ImageListTag(nVersion)) {
    if (start == std::string::npos) {
      SpyLogPrintf(u"Error in Nanoscope III format: IMAGE LIST tag not found!");
      ReaderFailBadValue("NanoScope image list");
    }
  }
  const int64_t nOffset = Integer(GetNanoScopeValue(start, "\\DATA OFFSET", section), "NanoScope data offset");
  const int64_t nx = Integer(GetNanoScopeValue(start, "\\SAMPS/LINE", section), "NanoScope samples per line");
  const int64_t ny = nVersion == 0 ? nx : Integer(GetNanoScopeValue(start, "\\NUMBER OF LINES", section), "NanoScope lines");
  const std::string bytesPerPixel = GetNanoScopeValue(start, "\\BYTES/PIXEL", section);
  if (bytesPerPixel != kMissing && Integer(bytesPerPixel, "NanoScope bytes per pixel") != 2) {
    SpyLogPrintf(u"ERROR: ReadNanoScopeImage(), %S bytes per pixel are not read.\n", bytesPerPixel.c_str());
    ReaderFailUnsupported("NanoScope bytes per pixel");
  }
  const int nType = SectionImageType(nVersion, section, start);
  if (nType < 0) {
    std::string imageData;
    if (nVersion == 0 || nVersion >= 430) imageData = GetNanoScopeValue(start, "IMAGE DATA", section);
    else if (nVersion >= 420) imageData = GetNanoScopeValue(start, "\\IMAGE DATA", section);
    SpyLogPrintf(u"Error in Nanoscope III format: Image type not supported! (%S)", imageData.c_str());
    ReaderFailUnsupported("NanoScope image type");
  }

  double dZStep = 1;
  CString strOwnUnit;  // a unit the header gives the samples that is no length (a signal's volts)
  if (nVersion >= 430) {
    const std::string z = GetNanoScopeValue(start, "Z SCALE", section);
    const size_t open = z.find('['), close = z.find(']', open == std::string::npos ? 0 : open);
    const size_t paren = z.find(')');
    if (open == std::string::npos || close == std::string::npos || paren == std::string::npos)
      ReaderFailBadValue("NanoScope Z scale");
    const std::string name = z.substr(open + 1, close - open - 1);
    const double h = FirstNumber(z.substr(paren + 1), "NanoScope Z scale");
    std::string sens = GetNanoScopeValue(0, name, whole);
    const size_t first = sens.find_first_not_of("V ");
    sens = first == std::string::npos ? std::string() : sens.substr(first);
    dZStep = FirstNumber(sens, "NanoScope sensitivity") * h / 65536;
    // The samples are in the sensitivity's unit per volt (nm/V for heights); a sensitivity without
    // one leaves them in the unit of the hard value (an amplitude error in mV, not in nm).
    const std::vector<std::string_view> words = [&] {
      std::vector<std::string_view> w;
      SplitTokens(sens, w);
      return w;
    }();
    std::string unit;
    if (words.size() >= 2 && words[1].size() > 2 && words[1].substr(words[1].size() - 2) == "/V")
      unit = std::string(words[1].substr(0, words[1].size() - 2));
    else if (words.size() < 2) {
      std::vector<std::string_view> hard;
      SplitTokens(std::string_view(z).substr(paren + 1), hard);
      if (hard.size() >= 2) unit = std::string(hard[1]);
    }
    strOwnUnit = NanoScopeSignalUnit(unit);
  } else if (nVersion >= 420) {
    const std::string z = GetNanoScopeValue(start, "Z SCALE", section);
    dZStep = FirstNumber(z, "NanoScope Z scale") / 65536;
    const size_t blank = z.find(' ');
    if (blank != std::string::npos && z.find("~M", blank) != std::string::npos) dZStep *= 1000;
  } else if (nVersion == 0) {
    dZStep = FirstNumber(GetNanoScopeValue(start, "\\Z MAGNIFY", section), "NanoScope Z magnify") *
             FirstNumber(GetNanoScopeValue(start, "\\Z SCALE HEIGHT", section), "NanoScope Z scale height") / 65536;
  }

  const std::string scan = GetNanoScopeValue(nVersion == 0 ? 0 : start, "\\SCAN SIZE", section);
  const std::vector<double> sizes = Numbers(scan);
  if (sizes.empty()) ReaderFailBadValue("NanoScope scan size");
  size_t nUnitAt = scan.find(' ');
  double dXSize = sizes[0], dYSize = 0;
  if (nVersion >= 424) {
    if (sizes.size() < 2) ReaderFailBadValue("NanoScope scan size");
    dYSize = sizes[1];
    nUnitAt = nUnitAt == std::string::npos ? nUnitAt : scan.find(' ', nUnitAt + 1);
  }
  const double dFactor = nUnitAt != std::string::npos && scan.substr(nUnitAt + 1) == "~M" ? 1000 : 1;
  // The scan size covers nx pixels (the tip travels twice the scan size per line pair), as the
  // version-2 header's does: a step of size / (n - 1) would stretch every lateral value. Before 424
  // the Y step is the X step.
  const double dXStep = StepFromRange(dXSize * dFactor, nx, ERangeSpan::PIXELS, "NanoScope scan size");
  const double dYStep =
      nVersion >= 424 ? StepFromRange(dYSize * dFactor, ny, ERangeSpan::PIXELS, "NanoScope scan size") : dXStep;
  if (!std::isfinite(dZStep)) ReaderFailBadValue("NanoScope Z scale");

  if (nOffset < 0 || static_cast<uint64_t>(nOffset) > file.size()) ReaderFailTruncated("NanoScope data offset");
  CheckGridSize(nx, ny, 2, file.size() - static_cast<uint64_t>(nOffset), "NanoScope image");
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(nx), static_cast<int>(ny));
  CByteReader r(file.data() + nOffset, file.size() - static_cast<size_t>(nOffset));
  // The compaction's statistics gathered row by row while each row is still in the cache.
  TSampleStats stats;
  for (int j = static_cast<int>(ny) - 1; j >= 0; --j) {
    WidenI16LE(r.ReadSpan(2 * static_cast<size_t>(nx)).data(), &m->At(0, j), static_cast<size_t>(nx));
    stats.Add(&m->At(0, j), static_cast<size_t>(nx));
  }

  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    m->SetStep(axis, axis == 1 ? dXStep : dYStep);
    m->SetStepUnit(axis, u"nm");
    m->SetLengthUnit(axis, u"µm");
    m->SetUnitRatio(axis, 1000);
  }
  m->SetStep(3, dZStep);
  if (!strOwnUnit.IsEmpty()) {
    m->SetStepUnit(3, strOwnUnit);
    m->SetLengthUnit(3, strOwnUnit);
    m->SetUnitRatio(3, 1);
  } else if (nType == 1 || nType == 3) {
    m->SetStepUnit(3, u"°");
    m->SetLengthUnit(3, u"°");
    m->SetUnitRatio(3, 1);
  } else {
    m->SetStepUnit(3, u"nm");
    m->SetLengthUnit(3, u"µm");
    m->SetUnitRatio(3, 1000);
  }
  m->SetName(NameFromFilePath(strPath) + kTypeSuffixes[nType]);
  FinishMatrix(*m, stats, strPath);
  return m;
}

int LoadNanoScope3File(std::span<const BYTE> file, const CString& strPath, CObArray& results, BOOL bQuiet) {
  const std::string whole = ReadNanoScopeHeaderText(file);
  int nVersion = 0;
  const size_t nVersionAt = FindText(whole, "\\VERSION");
  if (nVersionAt != std::string::npos) {
    const std::string v = GetNanoScopeValue(0, "\\VERSION", whole);
    int64_t n = 0;
    if (v.size() > 2 && ParseLeadingInt(v.substr(2, 4), n)) nVersion = static_cast<int>(n);
  }
  // Every image list mark, found in one pass: the general part of the header before the first is
  // most of the text, and each search below starts at a mark instead of going through it again.
  std::vector<size_t> marks;
  for (size_t at = FindText(whole, "IMAGE LIST"); at != std::string::npos; at = FindText(whole, "IMAGE LIST", at + 1))
    marks.push_back(at);
  const size_t nCountFrom = nVersionAt == std::string::npos ? 0 : nVersionAt;
  const int nImages = static_cast<int>(marks.end() - std::lower_bound(marks.begin(), marks.end(), nCountFrom));
  SpyLogPrintf(u"Loading Nanoscope III format, version %s, %d image(s).", FormatNumberWithPrefs(nVersion / 100.0).GetString(),
               nImages);

  // One section per image: from nRest to the line before the second mark after nRest. Its tag ends
  // with the mark text, so the tag's first place is no earlier than the first mark's, less the rest
  // of the tag.
  const char* const pszTag = ImageListTag(nVersion);
  const size_t nTagLead = pszTag ? std::strlen(pszTag) - std::strlen("IMAGE LIST") : 0;
  std::vector<TSection> sections;
  size_t nRest = 0;
  for (int k = 0; k < nImages; ++k) {
    const auto itFirst = std::lower_bound(marks.begin(), marks.end(), nRest);
    const size_t first = itFirst == marks.end() ? std::string::npos : *itFirst;
    const size_t second = first == std::string::npos || itFirst + 1 == marks.end() ? std::string::npos : itFirst[1];
    size_t lf = second == std::string::npos ? std::string::npos : whole.rfind('\n', second);
    if (lf != std::string::npos && lf < nRest) lf = std::string::npos;
    const bool bLast = k == nImages - 1 || lf == std::string::npos;
    TSection section;
    section.text = bLast ? whole.substr(nRest) : whole.substr(nRest, lf + 1 - nRest);
    if (pszTag) {
      const size_t nFirstHere = first == std::string::npos || first >= nRest + section.text.size() ? std::string::npos : first - nRest;
      section.nStart = nFirstHere == std::string::npos
                           ? std::string::npos
                           : FindText(section.text, pszTag, nFirstHere >= nTagLead ? nFirstHere - nTagLead : 0);
    }
    sections.push_back(std::move(section));
    if (bLast) break;
    nRest = lf + 1;
  }

  const int nMode = GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod;
  const INT_PTR nBefore = results.GetSize();
  auto readImage = [&](const TSection& section) -> std::unique_ptr<CKXMatrix16> {
    return std::unique_ptr<CKXMatrix16>(
        GuardLoad("ReadNanoScopeImage", strPath, [&] { return ReadNanoScopeImage(nVersion, file, section, whole, strPath).release(); }));
  };
  bool bHeightListed = false;
  for (const TSection& section : sections) {
    // Only height images are kept in this mode: the others are not read. A height image that cannot
    // be read refuses the file here, the first or a later one: the surface kept would not be the
    // file's whole topography.
    const bool bHeight = IsHeightSection(nVersion, section);
    bHeightListed = bHeightListed || bHeight;
    if (nMode != 1 && nMode != 2) {
      if (bHeight) results.Add(ReadNanoScopeImage(nVersion, file, section, whole, strPath).release());
      continue;
    }
    if (std::unique_ptr<CKXMatrix16> m = readImage(section)) results.Add(m.release());
    // An image past what the whole file may read refuses the file, not that image alone.
    else if (const CLoadBudget* pBudget = CLoadBudget::Current(); pBudget && pBudget->WasRefused())
      throw CReaderException(GetLastReaderFailure());
  }
  if (nMode != 1 && nMode != 2) {
    // The first image stands in only for a file without a height image: when the heights are there
    // but cannot be read (a cut file), another signal taken as the surface would be wrong data.
    if (results.GetSize() == nBefore && !sections.empty() && !bHeightListed)
      if (std::unique_ptr<CKXMatrix16> m = readImage(sections.front())) results.Add(m.release());
    return results.GetSize() > nBefore ? 1 : 0;
  }
  const INT_PTR nRead = results.GetSize() - nBefore;
  if (nRead < nImages && !bQuiet) {
    const CString strMessage = FormatStringById(IDS_ERR_NANOSCOPE_PARTIAL_LOAD, strPath.GetString(),
                                                static_cast<int>(results.GetSize()), nImages);
    ShowMaskableMessageBox(strMessage, MB_OK | MB_ICONEXCLAMATION, TRUE);
    SpyLogWrite(strMessage);
  }
  return nRead > 0 ? 1 : 0;
}

int MonthOf(const std::string& s) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (s.compare(0, 3, "Jua") == 0) return 1;
  for (int k = 0; k < 12; ++k)
    if (s.compare(0, 3, months[k]) == 0) return k + 1;
  return 0;
}

void LoadNanoScope2File(std::span<const BYTE> file, const CString& strPath, CObArray& results) {
  CTextLineReader lines(file.first(std::min(file.size(), NANOSCOPE_V2_DATA_OFFSET)));
  int nKeys = 0;
  int64_t n = 0;
  double dScan = 0, dZScale = 0;
  int date[6] = {0, 0, 0, 0, 0, 0};  // year, month, day, hour, minute, second
  std::string line;
  while (nKeys < 7) {
    if (!lines.NextLine(line)) ReaderFailTruncated("NanoScope 2 header");
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = TrimText(line.substr(0, eq));
    const std::string value = TrimText(line.substr(eq + 1));
    if (key == "First_File_Type" || key == "cur_image" || key == "current_image" || key == "log_input") {
      ++nKeys;
    } else if (key == "num_samp" || key == "num_of_samples") {
      n = Integer(value, "NanoScope 2 samples");
      ++nKeys;
    } else if (key == "scan_size" || key == "scan_sz") {
      dScan = FirstNumber(value, "NanoScope 2 scan size");
      ++nKeys;
    } else if (key == "z_scale") {
      dZScale = FirstNumber(value, "NanoScope 2 Z scale");
      ++nKeys;
    } else if (key == "time") {
      // week-day, month, day, hh:mm:ss, year
      std::vector<std::string_view> tokens;
      std::string text = value;
      std::replace(text.begin(), text.end(), ':', ' ');
      SplitTokens(text, tokens);
      if (tokens.size() >= 7) {
        date[1] = MonthOf(std::string(tokens[1]));
        int64_t v[5] = {0, 0, 0, 0, 0};
        for (int k = 0; k < 5; ++k) ParseLeadingInt(tokens[2 + k], v[k]);
        date[2] = static_cast<int>(v[0]);
        date[3] = static_cast<int>(v[1]);
        date[4] = static_cast<int>(v[2]);
        date[5] = static_cast<int>(v[3]);
        date[0] = static_cast<int>(std::clamp<int64_t>(v[4], 0, 100000));
        if (date[0] < 1900) date[0] += 1900;
      }
      ++nKeys;
    }
  }
  if (n < 2 || n > 1000000 || !(dScan >= 0) || !(dZScale >= 0)) ReaderFailBadValue("NanoScope 2 header");
  if (file.size() < NANOSCOPE_V2_DATA_OFFSET) ReaderFailTruncated("NanoScope 2 image");
  CheckGridSize(n, n, 2, file.size() - NANOSCOPE_V2_DATA_OFFSET, "NanoScope 2 image");
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(n), static_cast<int>(n));
  CByteReader r(file.data() + NANOSCOPE_V2_DATA_OFFSET, file.size() - NANOSCOPE_V2_DATA_OFFSET);
  LONG* p = m->GetSamples();
  for (size_t k = 0; k < m->GetSampleCount(); ++k) p[k] = r.ReadI16LE();
  if (date[1] >= 1 && date[1] <= 12 && date[2] >= 1 && date[2] <= 31 && date[3] >= 0 && date[3] <= 23 &&
      date[4] >= 0 && date[4] <= 59 && date[5] >= 0 && date[5] <= 59)
    m->SetDate(date[0], date[1], date[2], date[3], date[4], date[5]);
  m->RecomputeZRange();
  const LONG range = m->GetZMax() - m->GetZMin();
  for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
    m->SetStepUnit(axis, u"nm");
    m->SetLengthUnit(axis, u"nm");
    m->SetUnitRatio(axis, 1);
  }
  const double dStep = StepFromRange(dScan, n, ERangeSpan::PIXELS, "NanoScope 2 scan size");
  m->SetStep(1, dStep);
  m->SetStep(2, dStep);
  // A flat image has no range to share the Z scale over: one 16-bit count of it per step.
  m->SetStep(3, range > 0 ? dZScale / range : dZScale / 65536);
  FinishMatrix(*m, strPath);
  results.Add(m.release());
}

}  // namespace

std::string GetNanoScopeValue(size_t nStart, const std::string& strKey, const std::string& strText) {
  const size_t key = FindText(strText, strKey, nStart);
  if (key == std::string::npos) return kMissing;
  const size_t colon = strText.find(':', key);
  if (colon == std::string::npos) return kMissing;
  const size_t lf = strText.find('\n', colon);
  if (lf == std::string::npos) return kMissing;
  // The blank before the line feed is what a carriage return became; a file with bare line feeds
  // ends its values with their last character.
  const size_t end = lf > colon + 1 && strText[lf - 1] == ' ' ? lf - 1 : lf;
  std::string value = strText.substr(colon + 1, end - colon - 1);
  const size_t first = value.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : value.substr(first);
}

BOOL IsNanoScopeFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, NANOSCOPE_HEAD_BYTES);
    return FindBytes(head, "*File list") != std::string::npos || FindBytes(head, "Data_File_Type") != std::string::npos ||
           FindBytes(head, "\\Version") != std::string::npos;
  });
}

int LoadNanoScopeFile(const CString& strPath, CObArray& results, BOOL bQuiet) {
  const INT_PTR nBefore = results.GetSize();
  const int r = GuardLoad("LoadNanoScopeFile", strPath, [&]() -> int {
    std::vector<BYTE> storage;
    const std::span<const BYTE> file = ViewWholeFile(strPath, storage);
    if (file.size() >= 2 && file[1] == '*') return LoadNanoScope3File(file, strPath, results, bQuiet);
    LoadNanoScope2File(file, strPath, results);
    return 1;
  });
  if (r != 1) {
    for (INT_PTR k = results.GetSize() - 1; k >= nBefore; --k) {
      delete results[k];
      results.RemoveAt(k);
    }
  }
  return r;
}
