/*
 * Loads square atomic force microscope images from two kinds of file: a binary one with a
 * directory of tagged records, and a text one with a short header and a list of points. Both
 * loaders read the whole file into memory, check sizes and steps before building a grid, then fill
 * a CKXMatrix16 in micrometres and hand it to the caller's array. Detection looks at the extension
 * alone and .AFM passes both tests, so only loading tells whether the content fits. The public
 * loaders run the inner ones through GuardLoad.
 */
#include "AfmFiles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ReaderCore.h"
#include "SpyLog.h"

namespace {

// Four 16-bit version words make 8 bytes, and 40 directory entries of 8 bytes make 320: 328 in
// all.
constexpr size_t AFM_HEADER = 328;
constexpr int AFM_ENTRIES = 40;
// Each tag is its four letters read as a little-endian number: the bytes 49 4D 47 50 spell IMGP
// and read as 0x50474D49.
constexpr uint32_t TAG_IMGP = 0x50474D49;
constexpr uint32_t TAG_HARD = 0x44524148;
constexpr uint32_t TAG_IMAG = 0x47414D49;
constexpr uint32_t TAG_DESC = 0x43534544;
constexpr uint32_t TAG_SDES = 0x53454453;

struct TAfmEntry {
  uint32_t nTag = 0;
  int32_t nOffset = 0;
};

// The offsets of the used entries with the tag, in directory order.
std::vector<size_t> OffsetsOf(const std::vector<TAfmEntry>& dir, uint32_t nTag, size_t nFileSize) {
  std::vector<size_t> v;
  for (const TAfmEntry& e : dir)
    if (e.nTag == nTag && e.nOffset != 0) {
      // The sign is tested first because a negative offset cast to unsigned would become huge. An
      // offset equal to the file size passes here and is left to the checks made when its record
      // is read.
      if (e.nOffset < 0 || uint64_t(e.nOffset) > nFileSize) ReaderFailBadValue("AFM directory offset");
      v.push_back(static_cast<size_t>(e.nOffset));
    }
  return v;
}

// The k-th record of a tag, or its first when there are fewer.
size_t Pick(const std::vector<size_t>& offsets, size_t k, const char* pszWhat) {
  if (offsets.empty()) ReaderFailTruncated(pszWhat);
  // With three images and a single hardware record, k = 2 gives min(2, 0) = 0, so all three share
  // that record. The empty test above keeps size() - 1 from wrapping.
  return offsets[std::min(k, offsets.size() - 1)];
}

// Each byte a character, cut at the first zero, trimmed.
CString RecordText(std::span<const BYTE> bytes) {
  std::string s(bytes.begin(), bytes.end());
  s = TrimText(s.substr(0, s.find('\0')));
  return CString(s.c_str());
}

// Reads the directory once, then builds one surface for each image parameter record. Those records
// decide the number of passes; the other kinds are matched to them by Pick.
int LoadTramley(const CString& strPath, CObArray& studiables) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  if (data.size() < AFM_HEADER) ReaderFailTruncated("AFM header");
  CByteReader r(data);
  const int nMajor = r.ReadI16LE(), nMinor = r.ReadI16LE();
  const int nCompMajor = r.ReadI16LE(), nCompMinor = r.ReadI16LE();
  std::vector<TAfmEntry> dir(AFM_ENTRIES);
  for (TAfmEntry& e : dir) {
    e.nTag = r.ReadU32LE();
    e.nOffset = r.ReadI32LE();
  }
  SpyLogPrintf(u"INFOS: trying to read a file using the Tramley file format \n");
  SpyLogPrintf(u"INFOS: Version = %d.%d\n", nMajor, nMinor);
  SpyLogPrintf(u"INFOS: Compatible version = %d.%d\n", nCompMajor, nCompMinor);

  const std::vector<size_t> imgp = OffsetsOf(dir, TAG_IMGP, data.size());
  const std::vector<size_t> hard = OffsetsOf(dir, TAG_HARD, data.size());
  const std::vector<size_t> imag = OffsetsOf(dir, TAG_IMAG, data.size());
  const std::vector<size_t> desc = OffsetsOf(dir, TAG_DESC, data.size());
  const std::vector<size_t> sdes = OffsetsOf(dir, TAG_SDES, data.size());
  if (imgp.empty()) ReaderFailNotFormat("Tramley AFM (no image parameters)");

  // Finished surfaces wait here until the last pass is done, so a failure in a later image frees
  // them and leaves the caller's array as it was.
  std::vector<std::unique_ptr<CKXMatrix16>> images;
  // Pass k reads the k-th records of each kind: several images give several surfaces.
  for (size_t k = 0; k < imgp.size(); ++k) {
    r.Seek(Pick(imgp, k, "AFM image parameters"));
    r.Require(80);
    r.Skip(8);
    const float fZStep = r.ReadF32LE();
    r.Seek(Pick(hard, k, "AFM scan hardware"));
    r.Require(46);
    const float fScanSize = r.ReadF32LE();
    r.Skip(8);
    const int nScanResolution = r.ReadI16LE();
    r.Seek(Pick(imag, k, "AFM image"));
    // The count stored with the image sets the grid, since the samples follow it directly; a
    // different scan resolution in the hardware record only gives a warning.
    const int n = r.ReadU16LE();
    if (n != nScanResolution)
      SpyLogPrintf(u"WARNING: Hard.scan_resolution (%d) is not equal to the image resolution (%d)\n", nScanResolution, n);
    // One point per side gives no step.
    if (n < 2) ReaderFailBadValue("AFM image resolution");
    // Checked before the matrix is allocated: n x n samples of 2 bytes must fit in what is left of
    // the file.
    CheckGridSize(n, n, 2, r.Remaining(), "AFM image");
    // The header gives the scan size and the resolution alone: from the first point to the last.
    CheckPositiveStep(fScanSize, "AFM scan size");
    // n points have n - 1 intervals: a scan of 51.1 over 512 points gives 51.1 / 511 = 0.1.
    const double dStep = StepFromRange(fScanSize, n, ERangeSpan::INTERVALS, "AFM scan size");
    if (!std::isfinite(fZStep)) ReaderFailBadValue("AFM Z step");

    auto m = std::make_unique<CKXMatrix16>(n, n);
    LONG* p = m->GetSamples();
    for (size_t i = 0; i < size_t(n) * n; ++i) p[i] = r.ReadI16LE();
    m->RecomputeZRange();
    m->SetStep(1, dStep);
    m->SetStep(2, dStep);
    m->SetStep(3, fZStep);
    for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
      m->SetStepUnit(axis, u"um");
      m->SetLengthUnit(axis, u"um");
      m->SetUnitRatio(axis, 1.0);
    }
    // A short description is skipped, not a failure.
    if (!desc.empty()) {
      // Takes the first description for each image, not the k-th, so several images share one
      // comment.
      CByteReader d(data);
      d.Seek(desc.front());
      if (d.Has(2)) {
        const WORD nLength = d.ReadU16LE();
        if (d.Has(nLength)) m->SetComment(RecordText(d.ReadSpan(nLength)));
      }
    }
    // The fixed 40-byte text is used only when the description gave nothing. OffsetsOf has already
    // refused offsets past the end, so the subtraction cannot wrap.
    if (m->GetComment().IsEmpty() && !sdes.empty() && data.size() - sdes.front() >= 40)
      m->SetComment(RecordText(std::span<const BYTE>(data.data() + sdes.front(), 40)));
    m->SetName(NameFromFilePath(strPath));
    FinishMatrix(*m, strPath);
    images.push_back(std::move(m));
  }
  // release gives up ownership: from here the surfaces belong to the holder of the array.
  for (auto& m : images) studiables.Add(m.release());
  return 1;
}

// The value after the first ": ", or empty.
std::string HeaderValue(const std::string& line) {
  const size_t at = line.find(": ");
  return at == std::string::npos ? std::string() : line.substr(at + 2);
}

double HeaderReal(std::string value) {
  // Accepts a decimal comma: "0,25" is read as 0.25.
  std::replace(value.begin(), value.end(), ',', '.');
  double d = 0;
  ParseLeadingDouble(value, d);
  return d;
}

// "%d,%d,%d": blanks may stand before each number, not before a comma.
bool ParsePointLine(const std::string& line, int64_t v[3]) {
  // "1, 2,-30" is accepted and "1 ,2,3" is not. Text after the third number is ignored. On failure
  // v may already have its first values replaced, so the caller must not use it.
  size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
    size_t end = pos;
    if (end < line.size() && (line[end] == '-' || line[end] == '+')) ++end;
    const size_t digits = end;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    if (end == digits || !ParseLeadingInt(std::string_view(line).substr(pos, end - pos), v[k])) return false;
    pos = end;
    if (k < 2) {
      if (pos >= line.size() || line[pos] != ',') return false;
      ++pos;
    }
  }
  return true;
}

// Takes seven header values by position, works out the step, then places the points one by one in
// a grid that starts as not measured.
int LoadText(const CString& strPath, CObArray& studiables) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CTextLineReader lines(data);
  std::string line;
  std::vector<std::string> header;
  // Blank lines do not count, but a line without ": " does, with an empty value, so the positions
  // stay fixed. The size is tested first so that no eighth line is consumed: it may be the first
  // point.
  while (header.size() < 7 && lines.NextLine(line))
    if (!line.empty()) header.push_back(HeaderValue(line));
  if (header.size() < 7) ReaderFailTruncated("AFM text header");
  const double dScanSize = HeaderReal(header[3]);
  int64_t n = 0;
  ParseLeadingInt(header[4], n);
  const double dPointSize = HeaderReal(header[5]);
  const double dZStep = HeaderReal(header[6]);
  if (n < 2) ReaderFailBadValue("AFM text N");
  // Points may be missing, but a grid of many more nodes than the file has bytes is no image.
  CheckGridSize(n, n, 0, 0, "AFM text grid");
  // For n = 1000 the grid has 1000000 nodes, so the file must have at least (1000000 - 65536) / 64
  // = 14601 bytes.
  if (uint64_t(n) * uint64_t(n) > 64 * uint64_t(data.size()) + 65536) ReaderFailTruncated("AFM text grid");
  // The point size says what the scan size covers: n points when the size is n point sizes (to a
  // quarter of a point), and without a scan size the image is n point sizes wide. Otherwise the size
  // runs from the first point to the last.
  const bool bPointSize = dPointSize > 0 && std::isfinite(dPointSize);
  // With n = 256 and a point size of 0.5, a scan size of 128 counts as pixels and gives 128 / 256
  // = 0.5. A size of 127.5 is off by 0.5, more than 0.125, so it counts as intervals and gives
  // 127.5 / 255 = 0.5 as well.
  const bool bPixels =
      bPointSize && (dScanSize == 0 || std::fabs(dScanSize - double(n) * dPointSize) <= dPointSize / 4);
  const double dRange = dScanSize != 0 ? dScanSize : double(n) * dPointSize;
  CheckPositiveStep(dRange, "AFM text scan size");
  const double dStep =
      StepFromRange(dRange, n, bPixels ? ERangeSpan::PIXELS : ERangeSpan::INTERVALS, "AFM text scan size");
  if (!std::isfinite(dZStep)) ReaderFailBadValue("AFM text Z step");

  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(n), static_cast<int>(n));
  auto mask = std::make_unique<CMask>(static_cast<int>(n), static_cast<int>(n));
  mask->Fill(MASK_NOT_MEASURED);
  int64_t nMeasured = 0;
  int64_t v[3] = {};
  while (lines.NextLine(line)) {
    if (line.empty() || !ParsePointLine(line, v)) continue;
    // Points are numbered from 1 in the file. One outside the grid is skipped, while a height
    // beyond 32 bits fails the load.
    if (v[0] < 1 || v[0] > n || v[1] < 1 || v[1] > n) continue;
    if (v[2] < INT32_MIN || v[2] > INT32_MAX) ReaderFailBadValue("AFM text height");
    const int i = static_cast<int>(v[0] - 1), j = static_cast<int>(v[1] - 1);
    // A point listed twice is counted once and keeps its last height, so nMeasured cannot exceed n
    // * n.
    if (mask->Cell(i, j) != MASK_MEASURED) ++nMeasured;
    mask->Cell(i, j) = MASK_MEASURED;
    m->At(i, j) = static_cast<LONG>(v[2]);
  }
  if (nMeasured == 0) return 0;
  // The mask is attached only when points are missing, and the matrix then takes it over; for a
  // full grid it is freed with its pointer.
  if (nMeasured < n * n) m->SetMask(mask.release());
  m->SetStep(1, dStep);
  m->SetStep(2, dStep);
  m->SetStep(3, dZStep);
  for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
    m->SetStepUnit(axis, u"um");
    m->SetLengthUnit(axis, u"um");
    m->SetUnitRatio(axis, 1.0);
  }
  m->SetName(NameFromFilePath(strPath));
  // The third header value is the comment, or the second when the third is empty.
  m->SetComment(CString((header[2].empty() ? header[1] : header[2]).c_str()));
  FinishMatrix(*m, strPath);
  studiables.Add(m.release());
  return 1;
}

}  // namespace

BOOL IsTramleyAfmFile(const CString& strPath) { return HasFileExtension(strPath, u".AFM") ? TRUE : FALSE; }

BOOL IsAfmTextFile(const CString& strPath) {
  return HasFileExtension(strPath, u".TXT") || HasFileExtension(strPath, u".AFM") ? TRUE : FALSE;
}

int LoadTramleyAfmFile(const CString& strPath, CObArray& studiables) {
  return GuardLoad("LoadTramleyAfmFile", strPath, [&] { return LoadTramley(strPath, studiables); });
}

int LoadAfmTextFile(const CString& strPath, CObArray& studiables) {
  return GuardLoad("LoadAfmTextFile", strPath, [&] { return LoadText(strPath, studiables); });
}
