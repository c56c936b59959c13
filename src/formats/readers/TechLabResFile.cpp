/*
 * Loads a grid of 16-bit heights behind a fixed binary header, keeping the stored integers as
 * samples and leaving the scale to the Z step. Detection and loading share the header parser; no
 * signature is tested, so a file is recognised when its length equals the one its header implies.
 * Cells holding the reserved lowest value go to a mask. The header's unit text is mapped to a Z
 * unit, while X and Y are in mm or in plain points.
 */
#include "TechLabResFile.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ReaderCore.h"
#include "Utilities.h"

namespace {

constexpr size_t TECHLAB_HEADER = 256;
constexpr size_t TECHLAB_MAX_UNIT_TEXT = 183;
constexpr int16_t TECHLAB_NOT_MEASURED = -32768;

struct THeader {
  int64_t nx = 0;
  int64_t ny = 0;
  double dXStep = 0, dYStep = 0, dZStep = 0;
  std::string strUnit;
};

THeader ReadHeader(std::span<const BYTE> head) {
  if (head.size() < TECHLAB_HEADER) ReaderFailTruncated("TechLab header");
  CByteReader r(head.data(), TECHLAB_HEADER);
  THeader h;
  r.Seek(4);
  h.nx = r.ReadI32LE();
  h.ny = r.ReadI32LE();
  r.Seek(24);
  h.dXStep = r.ReadF64LE();
  h.dYStep = r.ReadF64LE();
  r.Seek(56);
  h.dZStep = r.ReadF64LE();
  r.Seek(72);
  // The text starts at byte 73, so the cap of 183 ends it at byte 256, the end of the header, even
  // when the length byte says 255.
  const size_t n = std::min<size_t>(r.ReadU8(), TECHLAB_MAX_UNIT_TEXT);
  h.strUnit.assign(reinterpret_cast<const char*>(head.data() + 73), n);
  return h;
}

// The file holds exactly the header and the grid (products in 64 bits: a 65536 x 65536 header must
// not wrap to the bare header size).
bool SizeMatches(const THeader& h, uint64_t nFileSize) {
  // A negative count would turn into a huge unsigned factor below. A 100 x 50 grid needs 256 + 2 *
  // 5000 = 10256 bytes.
  if (h.nx < 0 || h.ny < 0) return false;
  return nFileSize == TECHLAB_HEADER + 2 * static_cast<uint64_t>(h.nx) * static_cast<uint64_t>(h.ny);
}

// One character per byte: the Latin-1 code of the byte.
CString Latin1(const std::string& s) {
  std::u16string u;
  // Without the step through unsigned char, a signed char holding 0xB0 would extend to U+FFB0
  // instead of the degree sign U+00B0.
  for (char c : s) u.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return CString(u.c_str());
}

CKXMatrix16* Load(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  THeader h = ReadHeader(data);
  // A row count of 0 is loaded as a single row; this has to come before the size check and the
  // allocation.
  if (h.ny == 0) h.ny = 1;
  CheckGridSize(h.nx, h.ny, 2, data.size() - TECHLAB_HEADER, "TechLab grid");
  const int nx = static_cast<int>(h.nx), ny = static_cast<int>(h.ny);
  // A zero step is refused for Z alone: in X and Y it selects an axis counted in points further
  // down.
  if (!std::isfinite(h.dXStep) || !std::isfinite(h.dYStep) || !std::isfinite(h.dZStep) || h.dZStep == 0)
    ReaderFailBadValue("TechLab steps");

  CByteReader r(data.data() + TECHLAB_HEADER, data.size() - TECHLAB_HEADER);
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  std::unique_ptr<CMask> mask(NewMeasuredMask(nx, ny));
  LONG* p = m->GetSamples();
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const int16_t v = r.ReadI16LE();
      if (v == TECHLAB_NOT_MEASURED) {
        mask->Cell(i, j) = MASK_NOT_MEASURED;
        *p++ = 0;
      } else {
        *p++ = v;
      }
    }
  }
  // The mask is handed over before the Z range is computed, since the masked cells hold a
  // placeholder 0.
  m->SetMask(mask.release());

  const CString zUnit = TechLabZUnitFromText(h.strUnit);
  m->RecomputeZRange();
  m->CompactZRange(CurrentComputationContext());
  // A flat or empty grid holds nothing to study.
  if (static_cast<int64_t>(m->GetZMax()) - m->GetZMin() <= 2) ReaderFailBadValue("TechLab heights (flat grid)");

  const double steps[2] = {h.dXStep, h.dYStep};
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    // A stored step of about 0 means no spacing is known, so the axis gets a step of 1 in points.
    const bool bNone = IsNearlyEqual(steps[axis - 1], 0.0);
    const CString unit = bNone ? CString(u"points") : CString(u"mm");
    m->SetStep(axis, bNone ? 1.0 : steps[axis - 1]);
    m->SetStepUnit(axis, unit);
    m->SetLengthUnit(axis, unit);
    m->SetUnitRatio(axis, 1.0);
  }
  m->SetStep(3, h.dZStep);
  m->SetStepUnit(3, zUnit);
  m->SetLengthUnit(3, zUnit);
  m->SetUnitRatio(3, 1.0);
  if (m->GetName().IsEmpty()) m->SetName(NameFromFilePath(strPath));
  m->SetFilePath(strPath);
  return m.release();
}

}  // namespace

CString TechLabZUnitFromText(const std::string& strText) {
  if (strText.empty()) return CString(u"deg");
  static const struct {
    const char* pszPattern;
    const char16_t* pszUnit;
  } table[] = {{"(\xB0)", u"deg"}, {"(rad)", u"rad"}, {"(m)", u"m"},   {"(mm)", u"mm"},   {"(m-1)", u"m-1"},
               {"(mm-1)", u"mm-1"}, {"(nm)", u"nm"}, {"(\xB5m)", u"um"}, {"(%)", u"%"}, {"(ui)", u"ui"}};
  // The first pattern found wins. The brackets are part of each pattern, so "(m)" does not match
  // inside "Height (mm)", which goes on to give mm.
  for (const auto& row : table)
    if (strText.find(row.pszPattern) != std::string::npos) return CString(row.pszUnit);
  // Grey levels are recognised only as the whole text, in either case; other text becomes the unit
  // itself.
  if (LowerText(strText) == "niveaux de gris") return CString(u"GL");
  return Latin1(strText);
}

BOOL IsTechLabResFile(const CString& strPath) {
  return GuardDetect([&] {
    uint64_t nLength = 0;
    const std::vector<BYTE> head = ReadFileRange(strPath, 0, TECHLAB_HEADER, &nLength);
    return SizeMatches(ReadHeader(head), nLength);
  });
}

CKXMatrix16* LoadTechLabResFile(const CString& strPath) {
  return GuardLoad("LoadTechLabResFile", strPath, [&] { return Load(strPath); });
}
