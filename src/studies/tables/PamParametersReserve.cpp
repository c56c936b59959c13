/*
 * Computes height parameters of a 256 by 256 matrix and writes them as a text table. ComputeValues
 * reduces each row with ComputeRowStatistics, averages the figures of the highest and lowest row
 * of four bands, and adds the result of ComputeDevelopedArea. BuildText only formats the stored
 * members, so ComputeValues has to run before it, as the view constructor and loading arrange.
 */
#include "PamParametersReserve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Archive.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "RichEditCtrlForTextReserve.h"
#include "TableArchive.h"
#include "TableText.h"
#include "Units.h"
#include "resource.h"

IMPLEMENT_SERIAL(CPAMParametersReserve, CTextReserve, VERSIONABLE_SCHEMA | 10)

namespace {

const WCHAR kSizeWarning[] =
    u"Cette \u00E9tude ne peut \u00EAtre ex\u00E9cut\u00E9e qu'avec des surfaces de 256x256. Utilisez l'\u00E9tude "
    u"param\u00E8tres standards \u00E0 la place.";

double StepInMm(const CKXMatrix16* m, SHORT axis) {
  const double f = UnitToMillimetreFactor(m->GetStepUnit(axis));
  return m->GetStep(axis) * (std::isfinite(f) && f > 0 ? f : 1.0);
}

}  // namespace

CReserve* NewPAMParametersReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CPAMParametersReserve(pView, rect, nBankPosition);
}

CPAMParametersReserve::CPAMParametersReserve() { InitDefaults(); }

CPAMParametersReserve::CPAMParametersReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
  if (CKXMatrix16* m = BoundMatrix()) {
    // A single row is not evaluated and so raises no size warning; the text is built either way.
    if (m->GetNy() > 1) ComputeValues(m);
    BuildText(nullptr);
  }
}

CPAMParametersReserve::CPAMParametersReserve(const CPAMParametersReserve& other) : CStudyFrameOf() {
  InitDefaults();
  other.CopyTextTo(*this);
}

void CPAMParametersReserve::InitDefaults() {
  m_nToolbarId = IDR_TEXT_FRAME_TOOLBAR;
  m_bZScale = FALSE;
}

CKXMatrix16* CPAMParametersReserve::BoundMatrix() const {
  return m_pDocument ? dynamic_cast<CKXMatrix16*>(GetNodeStudiable()) : nullptr;
}

TPamRowStats CPAMParametersReserve::ComputeRowStatistics(const LONG* z, int n) {
  TPamRowStats s{};
  const int a = kHalfWidth;
  // Smoothing needs at least one full window of 2a + 1 samples; shorter rows give zeros
  // throughout.
  if (!z || n <= 2 * a) return s;
  double hi = -1e10, lo = 1e10, s2 = 0, s3 = 0, s4 = 0;
  for (int i = 0; i < n; ++i) {
    const double v = z[i];
    hi = std::max(hi, v);
    lo = std::min(lo, v);
    s2 += v * v;
    s3 += v * v * v;
    s4 += v * v * v * v;
  }
  // The moments are about height zero, not about the row's mean. Heights alternating between 0 and
  // 2 give m2 = 2, skewness 4 / (2 * 1.414) = 1.414 and kurtosis 8 / 4 = 2.
  const double m2 = s2 / n;
  s.dTotalHeight = hi - lo;
  // A row of zeros has no moment ratio.
  s.dSkewness = m2 > 0 ? (s3 / n) / (m2 * std::sqrt(m2)) : 0.0;
  s.dKurtosis = m2 > 0 ? (s4 / n) / (m2 * m2) : 0.0;
  const int c = n - 2 * a;
  std::vector<double> r(static_cast<size_t>(c));
  double sum = 0;
  for (int i = 0; i <= 2 * a; ++i) sum += z[i];
  for (int k = 0; k < c; ++k) {
    // The window slides by one sample, adding the one that enters and subtracting the one that
    // leaves. The cast keeps the difference of two LONG values from overflowing.
    if (k > 0) sum += static_cast<double>(z[k + 2 * a]) - z[k - 1];
    const double mean = std::trunc(sum / (2 * a + 1));
    r[static_cast<size_t>(k)] = z[k + a] - mean;
  }
  // Five equal parts, with the remainder at the end left out: 252 values use 5 * 50 and skip two.
  // Below five values the parts are empty, and the test on seg keeps the start values of h and l
  // out of the sum.
  const int seg = c / 5;
  double rz = 0;
  for (int j = 0; j < 5; ++j) {
    double h = -1e10, l = 1e10;
    for (int i = j * seg; i < (j + 1) * seg; ++i) {
      h = std::max(h, r[static_cast<size_t>(i)]);
      l = std::min(l, r[static_cast<size_t>(i)]);
    }
    if (seg > 0) rz += h - l;
  }
  s.dRz = 0.2 * rz;
  return s;
}

double CPAMParametersReserve::ComputeDevelopedArea(const CKXMatrix16* m) {
  const int nx = m->GetNx(), ny = m->GetNy();
  if (nx < 2 || ny < 2) return 0;
  const double dx = StepInMm(m, 1), dy = StepInMm(m, 2), dz = StepInMm(m, 3);
  const double k = (dz / dy) * (dz / dx);
  const LONG* z = m->GetSamples();
  double sum = 0;
  for (int i = 0; i + 1 < ny; ++i)
    for (int j = 0; j + 1 < nx; ++j) {
      const double f = z[static_cast<size_t>(i) * nx + j], g = z[static_cast<size_t>(i) * nx + j + 1];
      const double e = z[static_cast<size_t>(i + 1) * nx + j], h = z[static_cast<size_t>(i + 1) * nx + j + 1];
      // The squared height differences along the four sides of the cell are each weighted by k /
      // 2. With k = 1, f = 1 and the other corners 0, the cell adds 1.
      sum += k / 2 * ((f - e) * (f - e) + (f - g) * (f - g)) + k / 2 * ((e - h) * (e - h) + (h - g) * (h - g));
    }
  return sum / (static_cast<double>(nx - 1) * (ny - 1)) * 70.72135785007072;
}

BOOL CPAMParametersReserve::ComputeValues(const CKXMatrix16* m) {
  // On failure the members keep their values. The exact size also guards the row addressing and
  // the bands below, which assume 4 times 64 rows.
  if (!m || m->GetNx() != kSize || m->GetNy() != kSize) {
    ShowMaskableMessageBox(kSizeWarning, MB_ICONWARNING | MB_OK, TRUE);
    return FALSE;
  }
  const double zStep = m->GetStepInLengthUnits(3);
  TPamRowStats rows[kSize];
  for (int b = 0; b < kSize; ++b) {
    rows[b] = ComputeRowStatistics(m->GetSamples() + static_cast<size_t>(b) * kSize, kSize);
    // Skewness and kurtosis are ratios in which the Z step cancels out, so only the heights are
    // scaled.
    rows[b].dTotalHeight *= zStep;
    rows[b].dRz *= zStep;
  }
  double rzMax = 0, rzMin = 0, rtMax = 0, rtMin = 0, sk = 0, ek = 0;
  for (int band = 0; band < 4; ++band) {
    // Rows are chosen by total height alone and bring their Rz along, so RzMaxi need not hold the
    // largest Rz. On a tie the earlier row stays.
    int big = band * 64, small = band * 64;
    for (int b = band * 64 + 1; b < (band + 1) * 64; ++b) {
      if (rows[b].dTotalHeight > rows[big].dTotalHeight) big = b;
      if (rows[b].dTotalHeight < rows[small].dTotalHeight) small = b;
    }
    rzMax += rows[big].dRz;
    rtMax += rows[big].dTotalHeight;
    sk += rows[big].dSkewness;
    ek += rows[big].dKurtosis;
    rzMin += rows[small].dRz;
    rtMin += rows[small].dTotalHeight;
  }
  m_dRzMaxi = rzMax / 4;
  m_dRzMini = rzMin / 4;
  // The midpoint of the two figures, not a mean over all rows: 6 and 2 give 4.
  m_dRzMoye = (m_dRzMaxi + m_dRzMini) / 2;
  m_dRtMaxi = rtMax / 4;
  m_dRtMini = rtMin / 4;
  m_dRtMoye = (m_dRtMaxi + m_dRtMini) / 2;
  m_dSk = sk / 4;
  m_dEk = ek / 4;
  m_dSDev = ComputeDevelopedArea(m);
  return TRUE;
}

void CPAMParametersReserve::BuildText(void*) {
  const CKXMatrix16* m = BoundMatrix();
  if (!m || !m_pEdit || !m_pEdit->m_hWnd) return;
  CRichEditCtrlForTextReserve* edit = m_pEdit.get();
  // From an empty text in the frame's own look, so that a table loaded and rebuilt reads as it did.
  table_text::Clear(edit);
  SetFaceName(m_sLastFontName, TRUE);
  SetFontSize(m_nLastFontSize, TRUE);
  SetTextColor(m_LastTextColor);
  ClearBoldItalic();
  SetAlignment(PFA_CENTER);
  SetEffect(CFM_BOLD, TRUE);
  table_text::Insert(edit, LoadStringById(IDS_PT_PAM_TITLE) + m->GetName() + u"\n");
  SetAlignment(PFA_LEFT);
  SetEffect(CFM_BOLD, FALSE);
  SetFontSize(8, TRUE);
  SetFaceName(LoadStringById(IDS_FONT_FACE_FIXED), TRUE);
  table_text::SetParagraph(edit, PFA_LEFT, {250, 1200, 2000});
  // The heights were scaled with GetStepInLengthUnits(3), so the unit is the length unit of the
  // same axis.
  const CString u = u" " + m->GetLengthUnit(3);
  // What follows a number: a blank and its unit, or nothing.
  auto line = [](const WCHAR* name, double v, const CString& after) {
    return CString(u"\t") + name + u"\t= " + FormatNumberWithPrefs(v) + after + u"\n";
  };
  CString text = u"\n";
  text += line(u"RzMaxi", m_dRzMaxi, u) + line(u"RzMoye", m_dRzMoye, u) + line(u"RzMini", m_dRzMini, u) + u"\n";
  text += line(u"RtMaxi", m_dRtMaxi, u) + line(u"RtMoye", m_dRtMoye, u) + line(u"RtMini", m_dRtMini, u) + u"\n";
  text += line(u"Sk", m_dSk, CString()) + line(u"Ek", m_dEk, CString()) + line(u"SDev", m_dSDev, u" %");
  table_text::Insert(edit, text);
}

void CPAMParametersReserve::Serialize(CArchive& ar) {
  const UINT schema = table_archive::SerializeBase<CTextReserve>(ar, *this, kSchema);
  table_archive::ReadOldBankId(ar, *this, schema, 10);
  // The first schema had no reserved bytes.
  if (schema >= 2) table_archive::SerializeReserved(ar);
  if (ar.IsStoring()) return;
  // The values are not stored here, so they are computed again from the bound matrix. For a matrix
  // of another size the warning appears and the text is still rebuilt.
  if (CKXMatrix16* m = BoundMatrix()) {
    ComputeValues(m);
    BuildText(nullptr);
  }
}
