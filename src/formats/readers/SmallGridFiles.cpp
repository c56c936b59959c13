/*
 * Loads three small formats that are recognised by extension alone. PHI has a fixed size and
 * layout, KON gives its size in a short binary header, and M96 is a text profile read line by
 * line. Each loader reads the whole file, checks that the announced size fits the data, and only
 * then allocates and fills a matrix. The public functions wrap the loaders in GuardLoad, which
 * turns their failures into null.
 */
#include "SmallGridFiles.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "Utilities.h"
#include "resource.h"

namespace {

constexpr int PHI_NX = 718;
constexpr int PHI_NY = 484;
constexpr size_t PHI_DATA_OFFSET = 1536;
// A row takes 768 bytes but carries 718 samples, so 50 bytes of padding follow the samples.
constexpr size_t PHI_ROW_BYTES = 768;
constexpr size_t KON_DATA_OFFSET = 128;
constexpr int KON_MAX_NY = 16000;

CKXMatrix16* LoadPhi(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  // The last row needs only its samples, not the bytes that pad it.
  CheckSpan(PHI_DATA_OFFSET, (PHI_NY - 1) * PHI_ROW_BYTES + PHI_NX, data.size(), "PHI samples");
  auto m = std::make_unique<CKXMatrix16>(PHI_NX, PHI_NY);
  SetMetricAxes(*m);  // the format's steps are metric
  for (int j = 0; j < PHI_NY; ++j) {
    const BYTE* row = data.data() + PHI_DATA_OFFSET + j * PHI_ROW_BYTES;
    for (int i = 0; i < PHI_NX; ++i) m->At(i, j) = row[i];
  }
  FinishMatrix(*m, strPath);
  return m.release();
}

CKXMatrix16* LoadKon(const CString& strPath, const CProxyBarGraph& progress) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CByteReader r(data);
  // The two dimensions are signed 16-bit values at bytes 6 and 8, so negative ones are possible
  // and are refused below.
  r.Seek(6);
  const int nx = r.ReadI16LE();
  const int ny = r.ReadI16LE();
  if (nx < 2) ReaderFailBadValue("KON nx");
  if (ny < 1 || ny > KON_MAX_NY) ReaderFailBadValue("KON ny");
  // This must precede the next check, whose unsigned subtraction would wrap around for a file
  // shorter than the header.
  if (data.size() < KON_DATA_OFFSET) ReaderFailTruncated("KON header");
  CheckGridSize(nx, ny, 1, data.size() - KON_DATA_OFFSET, "KON samples");
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  SetMetricAxes(*m);  // the format's steps are metric
  const size_t nCount = static_cast<size_t>(nx) * ny;
  // A 100 x 100 image reports every 400 points. The minimum of 1 keeps the modulo below valid for
  // images of fewer than 25 points.
  const size_t nStep = std::max<size_t>(1, nCount / 25);  // about 4 % of the points
  {
    CNewProxyBagraphLevel level(progress);
    level.SetTextFromResource(IDS_LOADING_SURFACE);
    level.SetStage(100, 100);
    LONG* p = m->GetSamples();
    const BYTE* src = data.data() + KON_DATA_OFFSET;
    for (size_t k = 0; k < nCount; ++k) {
      p[k] = src[k];
      // A zero answer means the user cancelled. It takes the same way out as bad data, so the
      // half-filled matrix is released.
      if ((k + 1) % nStep == 0 && level.SetProgress(double(k + 1), double(nCount)) == 0)
        ReaderFailBadValue("KON load cancelled");
    }
  }
  FinishMatrix(*m, strPath);
  return m.release();
}

// Each call consumes one line, so LoadM96 has to ask for its three values in file order.
double LineReal(CTextLineReader& lines, const char* pszWhat) {
  std::string line;
  double d = 0;
  if (!lines.NextLine(line)) ReaderFailTruncated(pszWhat);
  if (!ParseLeadingDouble(line, d) || !std::isfinite(d)) ReaderFailBadValue(pszWhat);
  return d;
}

CKXMatrix16* LoadM96(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CTextLineReader lines(data);
  const double dXStep = LineReal(lines, "M96 X step");
  const double dCount = std::trunc(LineReal(lines, "M96 number of points"));
  const double dZStep = 10 * LineReal(lines, "M96 Z step");
  // A missing height line reads as 0, but the count may not claim more points than the file has
  // bytes left: a huge count in a small file is refused before allocating.
  if (!(dCount >= 1)) ReaderFailBadValue("M96 number of points");
  if (dCount > double(lines.Remaining())) ReaderFailTooLarge("M96 number of points");
  const int64_t n = SaturatedLongLong(dCount);
  CheckGridSize(n, 1, 1, lines.Remaining(), "M96 heights");
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(n), 1);
  LONG* p = m->GetSamples();
  std::string line;
  for (int64_t k = 0; k < n; ++k) {
    // Declared inside the loop so that a missing line starts from 0 and does not repeat the height
    // before it.
    double d = 0;
    if (lines.NextLine(line)) ParseLeadingDouble(line, d);
    // Decimals are cut towards zero: 12.9 is stored as 12 and -3.7 as -3.
    p[k] = RoundSampleChecked(std::trunc(d), "M96 height");
  }
  m->SetStep(1, dXStep);
  m->SetStep(3, dZStep);
  m->RecomputeZRange();
  m->CompactZRange(CurrentComputationContext());
  // The line after the last height, if there is one, is the comment; it can only be read once the
  // n heights have been consumed.
  if (lines.NextLine(line)) m->SetComment(CString::FromUtf8(line));
  m->SetFilePath(strPath);
  if (m->GetName().IsEmpty()) m->SetName(NameFromFilePath(strPath));
  return m.release();
}

}  // namespace

BOOL IsPhiFile(const CString& strPath) { return HasFileExtension(strPath, u".PHI") ? TRUE : FALSE; }
BOOL IsKonFile(const CString& strPath) { return HasFileExtension(strPath, u".KON") ? TRUE : FALSE; }
BOOL IsM96File(const CString& strPath) { return HasFileExtension(strPath, u".M96") ? TRUE : FALSE; }
BOOL IsOmicronTfFile(const CString& strPath) {
  // With at least four characters, Right(4) is full and ext[3] exists. "scan.tf3" matches,
  // "scan.tfa" does not.
  if (strPath.GetLength() < 4) return FALSE;
  CString ext = strPath.Right(4);
  ext.MakeUpper();
  const CString stem = ext.Left(3);
  return stem == CString(u".TF") && ext[3] >= u'0' && ext[3] <= u'9' ? TRUE : FALSE;
}

CKXMatrix16* LoadPhiFile(const CString& strPath) {
  return GuardLoad("LoadPhiFile", strPath, [&] { return LoadPhi(strPath); });
}

CKXMatrix16* LoadKonFile(const CString& strPath, const CProxyBarGraph& progress) {
  CKXMatrix16* p = GuardLoad("LoadKonFile", strPath, [&] { return LoadKon(strPath, progress); });
  // A null result includes a cancelled load, so the bar does not stay part-way.
  if (p == nullptr) progress.Reset();
  return p;
}

CKXMatrix16* LoadM96File(const CString& strPath) {
  return GuardLoad("LoadM96File", strPath, [&] { return LoadM96(strPath); });
}
