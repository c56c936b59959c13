// The two text exports of the bearing-ratio study: the curve or the distribution regrouped into the
// frame's bars.
#include "AbbottReserve.h"
#include "Exporters.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "SpyLog.h"

// Reduces the bearing-ratio curve or its distribution to one point per bar and writes the result
// as text. ExportCurveData asks for a path and passes it to WriteCurveData, which writes the
// temporary matrix built by GroupForExport. That matrix is null when the source is missing or has
// fewer samples than bars.
std::unique_ptr<CKXMatrix16> CAbbottReserve::GroupForExport(BOOL bCurve) const {
  const CKXMatrix16* source = bCurve ? m_pAbbottCurve.get() : m_pDistribution.get();
  if (!source || m_NbBars < 1) return nullptr;
  const int g = source->GetNx() / m_NbBars;
  if (g < 1) return nullptr;
  auto out = std::make_unique<CKXMatrix16>(m_NbBars, 1);
  out->CopyHeader(source, FALSE);
  LONG lo = 0, hi = 0;
  for (int k = 0; k < m_NbBars; ++k) {
    LONG sum = 0;
    for (int i = k * g; i < k * g + g; ++i) sum += source->At(i, 0);
    // Curve samples are averaged and distribution samples added up: 3, 5 and 4 give 4 for the
    // curve, 12 for the distribution.
    out->At(k, 0) = bCurve ? sum / g : sum;
    lo = k == 0 ? out->At(k, 0) : std::min(lo, out->At(k, 0));
    hi = k == 0 ? out->At(k, 0) : std::max(hi, out->At(k, 0));
  }
  out->SetZRange(lo, hi);
  // Each point now spans g samples, so a step of 0.1 with g = 10 becomes 1.
  out->m_dXStep = source->m_dXStep * g;
  return out;
}

BOOL CAbbottReserve::WriteCurveData(BOOL bCurve, const CString& strPath) const {
  std::unique_ptr<CKXMatrix16> grouped = GroupForExport(bCurve);
  if (!grouped) {
    SpyLogPrintf(u"Abbott export: no %s to write (flat studiable)\n", bCurve ? u"curve" : u"distribution");
    return FALSE;
  }
  return ExportMatrixToCsv(grouped.get(), strPath);
}

void CAbbottReserve::ExportCurveData(BOOL bCurve) {
  const CKXObject* studiable = GetNodeStudiable();
  if (!m_pDocument || m_nBankPosition < 0 || !studiable) return;
  // Tested before the dialog opens, so nobody is asked to name a file for data that does not
  // exist.
  if (!(bCurve ? m_pAbbottCurve : m_pDistribution)) {
    SpyLogPrintf(u"Abbott export: no %s to write (flat studiable)\n", bCurve ? u"curve" : u"distribution");
    return;
  }
  const CString name = studiable->GetShortName() + u" - " + (bCurve ? u"Abbott.txt" : u"Distribution.txt");
  CFileDialog dlg(FALSE, u"txt", name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, u"Ascii file|*.txt||",
                  reinterpret_cast<CWnd*>(m_pView));
  if (dlg.DoModal() != IDOK) return;
  WriteCurveData(bCurve, dlg.GetPathName());
}
