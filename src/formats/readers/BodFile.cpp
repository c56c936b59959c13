#include "BodFile.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KXMatrix16.h"
#include "Mask.h"
#include "ReaderCore.h"

namespace {

constexpr LONG BOD_MARKER = 32767;
constexpr double BOD_LEVELS = 20000.0;

// The line's number from its first character that can start one.
double LineNumber(CTextLineReader& lines, const char* pszWhat) {
  std::string line;
  if (!lines.NextLine(line)) ReaderFailTruncated(pszWhat);
  const size_t at = line.find_first_of("0123456789.-+");
  double d = 0;
  if (at == std::string::npos || !ParseLeadingDouble(std::string_view(line).substr(at), d) || !std::isfinite(d))
    ReaderFailBadValue(pszWhat);
  return d;
}

CKXMatrix16* Load(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CTextLineReader lines(data);
  int64_t bounds[4];
  for (int64_t& b : bounds) b = RoundSampleChecked(LineNumber(lines, "BOD bounds"), "BOD bounds");
  const int64_t nx = bounds[1] - bounds[0] - 1;
  const int64_t ny = bounds[3] - bounds[2] - 1;
  // Every value takes a line of at least two bytes (the last one may lack its line feed).
  CheckGridSize(nx, ny, 2, lines.Remaining() + 1, "BOD grid");
  const size_t nCount = static_cast<size_t>(nx) * static_cast<size_t>(ny);

  std::vector<double> values(nCount);
  double hi = 0, lo = 0;
  bool bAny = false;
  for (double& v : values) {
    v = LineNumber(lines, "BOD values");
    if (v <= 0) continue;
    if (!bAny) hi = lo = v, bAny = true;
    hi = std::max(hi, v);
    lo = std::min(lo, v);
  }
  // The range comes from the measured values: fixed starting bounds would scale wrongly any file
  // whose values all lie beyond them.
  if (!bAny) ReaderFailBadValue("BOD values (none measured)");
  const double dScale = hi > lo ? BOD_LEVELS / (hi - lo) : 0.0;

  const int nx32 = static_cast<int>(nx), ny32 = static_cast<int>(ny);
  auto m = std::make_unique<CKXMatrix16>(nx32, ny32);
  std::unique_ptr<CMask> mask(NewMeasuredMask(nx32, ny32));
  LONG* p = m->GetSamples();
  for (size_t k = 0; k < nCount; ++k) {
    if (values[k] <= 0) {
      p[k] = BOD_MARKER;
      mask->Cell(static_cast<int>(k % nx), static_cast<int>(k / nx)) = MASK_NOT_MEASURED;
    } else {
      // Counted from the lowest value: the recentring below removes that constant anyway, and the
      // samples stay within 20000 counts whatever the values' distance from 0.
      p[k] = RoundSampleChecked((values[k] - lo) * dScale, "BOD values");
    }
  }
  m->SetMask(mask.release());
  m->RecentreZ(BOD_MARKER, CurrentComputationContext());
  m->SetStep(1, 1000);
  m->SetStep(2, 1000);
  m->SetStep(3, 0.1 * m->GetStep(3));
  for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
    m->SetStepUnit(axis, u"µm");
    m->SetLengthUnit(axis, u"µm");
    m->SetUnitRatio(axis, 1.0);
  }
  if (m->GetName().IsEmpty()) m->SetName(NameFromFilePath(strPath));
  m->SetFilePath(strPath);
  return m.release();
}

}  // namespace

BOOL IsBodFile(const CString& strPath) {
  return HasFileExtension(strPath, u".BOD") ? TRUE : FALSE;
}

CKXMatrix16* LoadBodFile(const CString& strPath) {
  return GuardLoad("LoadBodFile", strPath, [&] { return Load(strPath); });
}
