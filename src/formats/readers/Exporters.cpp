/*
 * Turns a height matrix into text in three forms: a triangle mesh in millimetres, a table of
 * heights or coordinates in chosen units, and a two-column curve of the first row. Each export
 * builds its whole text in memory and hands it to WriteFileReplacing in one call at the end, so a
 * refusal before that writes nothing. Numbers are formatted with a point, which the table and the
 * curve then exchange for the wanted decimal symbol; the mesh keeps the point. The table export
 * either asks for its options or takes them from the caller, and both ways end in the same writer.
 */
#include "Exporters.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ProxyBarGraph.h"
#include "Units.h"
#include "WriterCore.h"
#include "resource.h"

namespace {

struct TPoint3 {
  double x, y, z;
};

TPoint3 Sub(const TPoint3& a, const TPoint3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The order of the points decides which way the facet faces: swapping two of them turns the normal
// round. For (0,0,0), (1,0,0), (0,1,0) the edges are (1,0,0) and (0,1,0), and the normal is
// (0,0,1).
void WriteFacet(std::string& out, const TPoint3& p1, const TPoint3& p2, const TPoint3& p3) {
  const TPoint3 e1 = Sub(p2, p1), e2 = Sub(p3, p1);
  // Counter-clockwise seen from the normal's side: n = e1 x e2.
  TPoint3 n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
  const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // A degenerate facet has no direction: 0 0 0.
  n = len > 0 && std::isfinite(len) ? TPoint3{n.x / len, n.y / len, n.z / len} : TPoint3{0, 0, 0};
  out += FormatC("facet normal %f %f %f\n", n.x, n.y, n.z);
  out += "outer loop\n";
  for (const TPoint3* p : {&p1, &p2, &p3}) out += FormatC("vertex %f %f %f\n", p->x, p->y, p->z);
  out += "endloop\n";
  out += "endfacet\n";
}

std::string Narrow(const CString& s) { return s.ToUtf8(); }

// Replaces every point in the string, so it must get one formatted number at a time, before
// separators are added. The result grows in a second string because the symbol can be longer than
// one byte in UTF-8.
void ReplaceDecimal(std::string& s, const std::string& decimal) {
  if (decimal == ".") return;
  std::string out;
  for (char c : s) {
    if (c == '.') out += decimal;
    else out += c;
  }
  s.swap(out);
}

}  // namespace

// Only the mask pointer is tested, so a surface with a mask is refused even if all its points are
// measured. Nx by Ny points give 2 (Nx - 1)(Ny - 1) facets: 3 by 3 points give 8, and a single row
// gives a solid without facets.
BOOL SaveStlFile(const CKXMatrix16* pSurface, const CString& strPath) {
  if (pSurface == nullptr || pSurface->GetMask() != nullptr) return FALSE;
  const CKXMatrix16& m = *pSurface;
  const double sx = m.GetStepMm(1), sy = m.GetStepMm(2), sz = m.GetStepMm(3);
  LONG lo = 0, hi = 0;
  m.GetMinMax(lo, hi);
  auto point = [&](int col, int row) {
    // Heights count from the lowest sample, which lands at z = 0. The cast comes before the
    // subtraction so that the difference of two distant LONG values cannot overflow.
    return TPoint3{col * sx, row * sy, (static_cast<double>(m.At(col, row)) - lo) * sz};
  };
  const std::string name = Narrow(m.GetName());
  std::string out = "solid " + name + "\n";
  for (int i = m.GetNy() - 1; i >= 1; --i)
    for (int j = 0; j + 1 < m.GetNx(); ++j) {
      // Both triangles of the cell, vertices counter-clockwise seen from above.
      WriteFacet(out, point(j, i), point(j, i - 1), point(j + 1, i - 1));
      // Shares the diagonal from (j, i) to (j + 1, i - 1) with the facet before it, so the two
      // cover the cell without gap or overlap.
      WriteFacet(out, point(j, i), point(j + 1, i - 1), point(j + 1, i));
    }
  out += "endsolid " + name + "\n";
  return WriteFileReplacing(strPath, out);
}

// An index outside 0 to 3 falls back to code 1, the tab.
int AsciiSeparatorCode(int nSeparatorIndex) {
  static const int kCodes[4] = {2, 4, 1, 3};
  return nSeparatorIndex >= 0 && nSeparatorIndex < 4 ? kCodes[nSeparatorIndex] : 1;
}

void GetDefaultLocaleNumberSymbols(CString& strDecimal, CString& strListSeparator) {
  strDecimal = u".";
  // The user's locale from the environment, whatever the process's numeric locale is.
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (loc != static_cast<locale_t>(0)) {
    // The string belongs to loc, so it has to be converted before freelocale.
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    if (radix != nullptr && *radix != 0) strDecimal = CString::FromUtf8(radix);
    freelocale(loc);
  }
  strListSeparator = strDecimal == u"," ? u";" : u",";
}

// FALSE alone does not tell a cancelled question from a failed write; *pCancelled does. It is
// cleared first, so a null matrix or a failed write leaves it 0.
BOOL SaveAsciiDataFile(int* pCancelled, const CString& strPath, const CKXMatrix16* pMatrix, const CProxyBarGraph* pProgress) {
  if (pCancelled) *pCancelled = 0;
  if (pMatrix == nullptr) return FALSE;
  TAsciiExportOptions options;
  ILoadQuestions* pQuestions = GetLoadQuestions();
  if (pQuestions == nullptr || !pQuestions->EditAsciiExportOptions(options)) {
    if (pCancelled) *pCancelled = 1;
    return FALSE;
  }
  return SaveAsciiDataFileWithOptions(options, strPath, pMatrix, pProgress);
}

BOOL SaveAsciiDataFileWithOptions(const TAsciiExportOptions& o, const CString& strPath, const CKXMatrix16* pMatrix,
                                  const CProxyBarGraph* pProgress) {
  if (pMatrix == nullptr) return FALSE;
  const CKXMatrix16& m = *pMatrix;
  const bool bAltitudes = o.nExportationType == 0;
  std::string separator, decimal;
  if (o.nOptions == 0) {
    CString dec, list;
    GetDefaultLocaleNumberSymbols(dec, list);
    // Where the decimal symbol is a comma the list separator is a semicolon, so a profile point at
    // 1.5 and 2.5 reads "1,500000; 2,500000" and the two uses of the comma cannot be confused.
    separator = Narrow(list) + " ";
    decimal = dec == u"." ? "." : ",";
  } else {
    decimal = o.nDecimalPoint == 0 ? "." : ",";
    switch (AsciiSeparatorCode(o.nSeparatorIndex)) {
      case 2: separator = ", "; break;
      case 3: separator = " "; break;
      case 4: separator = "; "; break;
      default: separator = "\t"; break;
    }
  }
  auto factor = [](const CString& unit) {
    // A unit without a positive factor counts as millimetres, which also keeps the divisions below
    // from dividing by zero.
    const double f = UnitToMillimetreFactor(unit);
    return f > 0 ? f : 1.0;
  };
  const bool bSurface = m.GetNy() > 1;
  const double xf = factor(o.strXUnit), yf = factor(o.strYUnit), zf = factor(o.strZUnit);
  // Offsets come in millimetres and are divided by the same factor as the steps, so both can be
  // added: 0.5 mm with a factor of 0.001 becomes 500.
  const double dxOff = o.bAddXYOffset ? m.GetAxisOffsetMm(1) / xf : 0;
  const double dyOff = o.bAddXYOffset && bSurface ? m.GetAxisOffsetMm(2) / yf : 0;
  const double dzOff = o.bAddZOffset ? m.GetAxisOffsetMm(3) / zf : 0;
  const double dx = m.GetStepMm(1) / xf;
  const double dy = m.GetStepMm(2) / yf;
  // Heights: sample x Z step / ratio in the Z length unit.
  const double dz = m.ZStepsToMm(1.0) / zf;
  if (pProgress) pProgress->SetTextFromResource(IDS_EXPORTING_TXT_FILE);

  const CMask* pMask = m.GetMask();
  const char* fmt = bSurface ? "%e" : "%f";
  auto num = [&](double v) {
    std::string s = FormatC(fmt, v);
    ReplaceDecimal(s, decimal);
    return s;
  };
  // Non-measured points carry no height, profiles included.
  auto z = [&](int c, int r) {
    if (pMask != nullptr && pMask->Cell(c, r) != MASK_MEASURED) return std::string("***");
    return num(m.At(c, r) * dz + dzOff);
  };
  std::string out;
  for (int r = 0; r < m.GetNy(); ++r) {
    // Y is the same along the whole row, so it is formatted once here.
    const std::string y = num(r * dy + dyOff);
    for (int c = 0; c < m.GetNx(); ++c) {
      if (bAltitudes) {
        out += z(c, r);
        // A surface row becomes one line with separators only between heights; a profile puts each
        // height on its own line.
        out += bSurface && c + 1 < m.GetNx() ? separator : "\n";
      } else {
        out += num(c * dx + dxOff);
        out += separator;
        if (bSurface) out += y + separator;
        out += z(c, r);
        out += "\n";
      }
    }
  }
  return WriteFileReplacing(strPath, out);
}

// Only row 0 is written, however many rows there are, and no axis offset is added: with a step of
// 0.5 the first column runs 0, 0.5, 1.
BOOL ExportMatrixToCsv(const CKXMatrix16* pMatrix, const CString& strPath) {
  if (pMatrix == nullptr) return FALSE;
  const CKXMatrix16& m = *pMatrix;
  // Sizes first: a refused curve leaves no file behind.
  if (m.GetNx() < 2 || m.GetNx() > 1000000 || m.GetNy() < 1 || m.GetNy() > 16000) return FALSE;
  CString dec, list;
  GetDefaultLocaleNumberSymbols(dec, list);
  // An empty symbol, or one longer than four characters, gives way to a comma.
  const std::string decimal = dec.GetLength() <= 4 && !dec.IsEmpty() ? Narrow(dec) : ",";
  std::string out = Narrow(m.GetLengthUnit(1)) + "\t" + Narrow(m.GetLengthUnit(3)) + "\n";
  const double dx = m.GetStepInLengthUnits(1), dz = m.GetStepInLengthUnits(3);
  for (int i = 0; i < m.GetNx(); ++i) {
    std::string x = FormatC("%f", i * dx), z = FormatC("%f", m.At(i, 0) * dz);
    ReplaceDecimal(x, decimal);
    ReplaceDecimal(z, decimal);
    out += x + "\t" + z + "\n";
  }
  return WriteFileReplacing(strPath, out);
}
