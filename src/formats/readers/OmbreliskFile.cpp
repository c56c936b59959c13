/*
 * Builds a height map from a pair of files: the header gives counts and steps, the companion the
 * heights. IsOmbreliskRs3File looks only at the extension and at whether the companion exists.
 * Load goes by the signature inside the header, which decides between integers and doubles, takes
 * the grid from ReadGrid for the stored version, and fills the matrix with the row order turned
 * round. Steps in mm end up in µm, heights in nm.
 */
#include "OmbreliskFile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "ReaderCore.h"
#include "SpyLog.h"

namespace {

constexpr size_t OMBRELISK_DATA_OFFSET = 10;

// The companion data file: ".ms3" for heights as doubles, ".mt3" for 32-bit integers.
CString CompanionPath(const CString& strPath, bool bIntegers) {
  // Replaces the last four characters, so the path must end in a dot and three letters: part.rt3
  // gives part.mt3.
  return strPath.Left(strPath.GetLength() - 4) + (bIntegers ? u".mt3" : u".ms3");
}

struct TOmbreliskGrid {
  int64_t nx = 0, ny = 0;
  double dXStep = 0, dYStep = 0;  // mm
};

TOmbreliskGrid ReadGrid(const std::vector<BYTE>& head, int nVersion) {
  TOmbreliskGrid g;
  CByteReader r(head);
  auto at = [&](size_t offset) -> CByteReader& {
    r.Seek(offset);
    return r;
  };
  // Versions 404 to 499 and from 700 up end in the unsupported case. Each layout checks the
  // header's length before its first read.
  if (nVersion < 403) {
    CheckSpan(0, 1262, head.size(), "RS3 header");
    g.nx = at(954).ReadU16LE();
    g.ny = at(1260).ReadU16LE();
    // In the two older layouts offset 32 holds the whole X length, while offset 118 is a step
    // already: 10 mm over 101 points gives 0.1 mm.
    g.dXStep = at(32).ReadF64LE() / double(g.nx - 1);
    g.dYStep = at(118).ReadF64LE();
  } else if (nVersion == 403 || (nVersion >= 500 && nVersion <= 599)) {
    CheckSpan(0, 1178, head.size(), "RS3 header");
    g.nx = at(114).ReadI32LE();
    g.ny = at(134).ReadI16LE();
    g.dXStep = at(32).ReadF64LE() / double(g.nx - 1);
    g.dYStep = at(118).ReadF64LE();
  } else if (nVersion >= 600 && nVersion <= 699) {
    CheckSpan(0, 62, head.size(), "RS3 header");
    g.nx = at(30).ReadI32LE();
    g.ny = at(50).ReadI32LE();
    g.dXStep = at(22).ReadF64LE();
    g.dYStep = at(42).ReadF64LE();
  } else {
    ReaderFailUnsupported("RS3 version");
  }
  return g;
}

CKXMatrix16* Load(const CString& strPath) {
  CLoadWaitCursor wait;
  // 1262 bytes reach just past the furthest field, the 16-bit count at 1260; the newer layouts do
  // with less.
  const std::vector<BYTE> head = ReadFileHead(strPath, 1262);
  if (head.size() < 10) ReaderFailTruncated("RS3 header");
  const std::string signature = LowerText(std::string(head.begin(), head.begin() + 3));
  if (signature != "rs3" && signature != "rt3") {
    SpyLogPrintf(u"ERROR: Bad signature in RS3/RT3 file \"%s\".\n", strPath.GetString());
    ReaderFailNotFormat("RS3/RT3");
  }
  const bool bIntegers = signature == "rt3";
  const int nVersion = CByteReader(head.data() + 8, 2).ReadU16LE();
  SpyLogPrintf(u"INFOS: Reading Ombrelisk-Zeiss file, version %d\n", nVersion);
  const TOmbreliskGrid g = ReadGrid(head, nVersion);
  // Only the counts can be judged here; once the companion is read, a second check holds them
  // against its size.
  CheckGridSize(g.nx, g.ny, 0, 0, "RS3 grid");
  CheckPositiveStep(g.dXStep, "RS3 X step");
  CheckPositiveStep(g.dYStep, "RS3 Y step");

  const std::vector<BYTE> data = ReadWholeFile(CompanionPath(strPath, bIntegers));
  const size_t nWidth = bIntegers ? 4 : 8;
  if (data.size() < OMBRELISK_DATA_OFFSET) ReaderFailTruncated("RS3 data");
  CheckGridSize(g.nx, g.ny, nWidth, data.size() - OMBRELISK_DATA_OFFSET, "RS3 data");
  const int nx = static_cast<int>(g.nx), ny = static_cast<int>(g.ny);
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  CByteReader r(data);
  r.Seek(OMBRELISK_DATA_OFFSET);
  if (bIntegers) {
    // The first row in the file becomes the last row of the matrix. Integers are tenths of a
    // nanometre: 25 means 2.5 nm.
    for (int j = ny - 1; j >= 0; --j)
      for (int i = 0; i < nx; ++i) m->At(i, j) = r.ReadI32LE();
    m->SetStep(3, 0.1);
  } else {
    std::vector<double> v(static_cast<size_t>(nx) * ny);
    for (double& d : v) {
      d = r.ReadF64LE();
      if (!std::isfinite(d)) ReaderFailBadValue("RS3 height");
    }
    // Samples count from the lowest height, and the factor 1000 turns µm into steps of 1 nm: 1.25
    // over a lowest 1.2 gives 50.
    const double lo = *std::min_element(v.begin(), v.end());
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        m->At(i, ny - 1 - j) = RoundSampleChecked((v[static_cast<size_t>(j) * nx + i] - lo) * 1000.0, "RS3 height");
    m->SetStep(3, 1.0);
  }
  m->SetStep(1, g.dXStep * 1000.0);
  m->SetStep(2, g.dYStep * 1000.0);
  const char16_t* units[] = {u"um", u"um", u"nm"};
  for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
    m->SetStepUnit(axis, units[axis - 1]);
    m->SetLengthUnit(axis, units[axis - 1]);
    m->SetUnitRatio(axis, 1.0);
  }
  m->SetName(NameFromFilePath(strPath));
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsOmbreliskRs3File(const CString& strPath) {
  const bool bRs3 = HasFileExtension(strPath, u".RS3"), bRt3 = HasFileExtension(strPath, u".RT3");
  if (!bRs3 && !bRt3) return FALSE;
  const CString strCompanion = CompanionPath(strPath, bRt3);
  if (IsRegularFile(strCompanion)) return TRUE;
  CString ext = strPath.Right(4);
  ext.MakeUpper();
  SpyLogPrintf(u"ERROR: Loading %s file : %s\n", ext.GetString(), strPath.GetString());
  SpyLogPrintf(u"ERROR: Unable to find the associated file : %s\n", strCompanion.GetString());
  return FALSE;
}

CKXMatrix16* LoadOmbreliskRs3File(const CString& strPath) {
  return GuardLoad("LoadOmbreliskRs3File", strPath, [&] { return Load(strPath); });
}
