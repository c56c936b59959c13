/*
 * Reads a Zentrovue height image into a matrix. The loader checks the signature, takes sizes, Z
 * step and grid from fixed header offsets, then widens the little-endian 16-bit samples that
 * follow the header. Detection looks at the file's head only, and the loader tests the signature
 * again, so it does not depend on detection having run.
 */
#include "ZentrovueXqtFile.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "ReaderCore.h"

namespace {

constexpr size_t XQT_DATA_OFFSET = 2944;
// Lateral calibration of the instrument: size units to µm.
constexpr double XQT_LATERAL_FACTOR = 0.5118667483313607;

bool HasSignature(std::span<const BYTE> head) { return head.size() >= 4 && std::memcmp(head.data(), "NPXZ", 4) == 0; }

// The path without its extension of three letters and its dot, after its last separator.
CString XqtName(const CString& strPath) {
  const std::string path = strPath.ToUtf8();
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The last four bytes go whatever they are: "C:\data\wafer.xqt" gives "wafer", and a name under
  // four bytes gives an empty one.
  name.resize(name.size() >= 4 ? name.size() - 4 : 0);
  return CString::FromUtf8(name);
}

CKXMatrix16* Load(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  if (!HasSignature(data)) ReaderFailNotFormat("Zentrovue XQT");
  // Must precede the grid check, where the unsigned subtraction of the header size would wrap on a
  // shorter file.
  if (data.size() < XQT_DATA_OFFSET) ReaderFailTruncated("Zentrovue XQT header");
  CByteReader r(data);
  r.Seek(152);
  const double dXSize = r.ReadF64LE();
  const double dYSize = r.ReadF64LE();
  const double dZStep = r.ReadF64LE();
  r.Seek(1402);
  const int nx = r.ReadU16LE();
  const int ny = r.ReadU16LE();
  // One column has no X step; one row is a profile with the matrix's own Y step.
  if (nx < 2) ReaderFailBadValue("Zentrovue XQT nx");
  CheckGridSize(nx, ny, 2, data.size() - XQT_DATA_OFFSET, "Zentrovue XQT samples");
  // The size covers the gaps between points, hence nx - 1: a size of 200 over 101 points gives 200
  // * 0.51187 / 100, about 1.0237 µm.
  const double dXStep = dXSize * XQT_LATERAL_FACTOR / (nx - 1);
  const double dYStep = ny > 1 ? dYSize * XQT_LATERAL_FACTOR / (ny - 1) : 0.0;
  if (!std::isfinite(dXStep) || !std::isfinite(dYStep) || !std::isfinite(dZStep)) ReaderFailBadValue("Zentrovue XQT steps");

  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  SetMetricAxes(*m);  // the format's steps are metric
  r.Seek(XQT_DATA_OFFSET);
  LONG* p = m->GetSamples();
  const size_t nCount = static_cast<size_t>(nx) * ny;
  for (size_t k = 0; k < nCount; ++k) p[k] = r.ReadI16LE();
  m->SetStep(1, dXStep);
  if (ny > 1) m->SetStep(2, dYStep);
  m->SetStep(3, dZStep);
  m->SetFilePath(strPath);
  // A name the matrix already has is kept.
  if (m->GetName().IsEmpty()) m->SetName(XqtName(strPath));
  m->RecomputeZRange();
  m->CompactZRange(CurrentComputationContext());
  return m.release();
}

}  // namespace

BOOL IsZentrovueXqtFile(const CString& strPath) {
  return GuardDetect([&] { return HasSignature(ReadFileHead(strPath, 16)); });
}

CKXMatrix16* LoadZentrovueXqtFile(const CString& strPath) {
  return GuardLoad("LoadZentrovueXqtFile", strPath, [&] { return Load(strPath); });
}
