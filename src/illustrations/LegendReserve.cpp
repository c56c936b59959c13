/*
 * Implements two text frames that belong to a study and share one archive layout. A legend is made
 * with its study's command; InitReserve turns the command into a string and puts it into the empty
 * edit control, and from then on the text lives there like that of other text frames. Both classes
 * store themselves through SerializeTextChild, which writes the base text record and a reserved
 * block. The study command and the study pointer are copied to clones but never archived.
 */
#include "LegendReserve.h"

#include "Archive.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "RichEditCtrlForTextReserve.h"
#include "resource.h"

// The schema has to stay equal to kSchema. VERSIONABLE_SCHEMA lets the reading code handle an
// older schema itself, where CArchive would otherwise reject it.
IMPLEMENT_SERIAL(CLegendReserve, CTextReserve, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CLastOpSumUpReserve, CTextReserve, VERSIONABLE_SCHEMA | 2)

namespace {

// Several commands may share a string, as 32901 and 32961 do, but a command should have one row,
// since the search stops at the first match.
struct TLegendRow {
  UINT nStudy;
  UINT nString;
};

// The sentence of each study.
constexpr TLegendRow kLegends[] = {
    {32900, IDS_LEGEND_PSEUDO_COLOR},
    {32901, IDS_LEGEND_MESHED_AXONOMETRIC},
    {32961, IDS_LEGEND_MESHED_AXONOMETRIC},
    {32902, IDS_LEGEND_CONTINUOUS_AXONOMETRIC},
    {32960, IDS_LEGEND_CONTINUOUS_AXONOMETRIC},
    {32903, IDS_MEASUREMENT_LEGEND},
    {32904, IDS_ABBOTT_LEGEND},
    {32905, IDS_LEGEND_PROFILE},
    {32907, IDS_LEGEND_PARAMETERS},
    {32908, IDS_LEGEND_PHOTO},
    {32909, IDS_LEGEND_CONTOUR},
    {32912, IDS_LEGEND_SPECTRUM},
    {32913, IDS_LEGEND_FILTERED_PROFILE},
    {32914, IDS_SLICES_LEGEND},
    {32915, IDS_LEGEND_HOLE_VOLUME},
    {32937, IDS_LEGEND_HOLE_VOLUME},
    {32916, IDS_IAABBOTT_LEGEND},
    {32917, IDS_LEGEND_RW_MOTIFS},
    {32918, IDS_RK_LEGEND},
    {32919, IDS_LEGEND_RK_PROFILES},
    {32921, IDS_LEGEND_PSD},
    {32922, IDS_LEGEND_BINARY_IMAGE},
    {32923, IDS_GRAIN_MEASUREMENT_LEGEND},
    {32924, IDS_LEGEND_GRAIN_STATISTICS},
    {32925, IDS_MICROVALLEYS_DESCRIPTION},
    {32926, IDS_LEGEND_ISOTROPY},
    {32927, IDS_LEGEND_WRINKLE},
    {32928, IDS_LEGEND_MICRORELIEF},
    {32929, IDS_PCD_LEGEND},
    {32936, IDS_LEGEND_GRAIN_DISTRIBUTION},
    {32938, IDS_LEGEND_FRACTAL},
    {32940, IDS_SK_LEGEND},
    {32941, IDS_LEGEND_ISLANDS},
    {32943, IDS_STEP_HEIGHT_LEGEND},
    {32944, IDS_LEGEND_DIRECTION},
    {32950, IDS_LEGEND_CONTROL_CHART},
    {32955, IDS_LEGEND_ENVELOPES},
    {32958, IDS_LEGEND_OPENGL},
    {32962, IDS_LEGEND_PROFILE_SERIES},
    {32964, IDS_LEGEND_VOLUME_PARAMETERS},
    {32965, IDS_LPE_LEGEND},
    {33012, IDS_LEGEND_IDENTITY_CARD},
    {33013, IDS_LEGEND_COMMENT},
    {33014, IDS_LEGEND_HISTORY},
};

}  // namespace

void SerializeTextChild(CTextReserve& frame, CArchive& ar, UINT nMaxSchema) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CTextReserve));
    // The qualified call is essential: a virtual call would reach the override that called this
    // function and recurse without end.
    frame.CTextReserve::Serialize(ar);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT schema = CRectReserve::ReadSchemaAndBaseTag(ar, nMaxSchema, RUNTIME_CLASS(CTextReserve));
  frame.CTextReserve::Serialize(ar);
  // A schema 1 record ends with the text, so skipping there would eat the bytes of whatever
  // follows.
  if (schema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
}

// ---- legend ----

CLegendReserve::CLegendReserve() {
  m_nSettingsSectionId = IDS_LEGEND_SECTION;
  m_bZScale = FALSE;
}

CLegendReserve::CLegendReserve(CView* pView, const CRect& rect, UINT nStudyCommand)
    : CTextReserve(pView, rect), m_nStudyCommand(nStudyCommand) {
  m_nSettingsSectionId = IDS_LEGEND_SECTION;
  m_bZScale = FALSE;
}

UINT CLegendReserve::LegendStringOf(UINT nStudyCommand) {
  for (const TLegendRow& row : kLegends)
    if (row.nStudy == nStudyCommand) return row.nString;
  return 0;
}

BOOL CLegendReserve::InitReserve() {
  // Without an edit window, or with text already in it, the call succeeds and changes nothing, so
  // repeated calls do not overwrite what the user typed.
  if (!m_pEdit || !m_pEdit->m_hWnd || m_pEdit->GetTextLengthUnicode() >= 1) return TRUE;
  CString text;
  // A study without a row gives 0, and the legend then simply stays empty.
  if (const UINT id = LegendStringOf(m_nStudyCommand); id && text.LoadString(id)) m_pEdit->ReplaceSel(text);
  return TRUE;
}

CReserve* CLegendReserve::Clone() const {
  auto* p = new CLegendReserve;
  CopyTextTo(*p);
  p->m_nStudyCommand = m_nStudyCommand;
  return p;
}

void CLegendReserve::Serialize(CArchive& ar) { SerializeTextChild(*this, ar, kSchema); }

BOOL CLegendReserve::ExchangeSettings(CSettingsExchange& x) {
  if (x.IsSaving()) {
    PARAFORMAT pf{};
    pf.cbSize = sizeof(pf);
    if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->GetParaFormat(pf);
    // The format is zeroed first, so without an edit window the alignment is 0 and is saved as
    // left.
    int alignment = pf.wAlignment ? pf.wAlignment : PFA_LEFT;
    x.Int(u"Alignement", alignment, PFA_LEFT);
  } else {
    // Settings without this value are refused before anything is applied.
    if (!x.Has(u"Alignement")) return FALSE;
    int alignment = 0;  // stays 0 for a value no alignment has: the text keeps its own
    x.Int(u"Alignement", alignment, 1, CSettingsExchange::InRange(PFA_LEFT, PFA_CENTER), CSettingsExchange::kKeepMember);
    if (alignment != 0 && m_pEdit && m_pEdit->m_hWnd) {
      PARAFORMAT pf{};
      pf.cbSize = sizeof(pf);
      // The mask limits the change to the alignment; indents and other paragraph settings stay.
      pf.dwMask = PFM_ALIGNMENT;
      pf.wAlignment = static_cast<WORD>(alignment);
      m_pEdit->SetParaFormat(pf);
    }
  }
  return CTextReserve::ExchangeSettings(x);
}

// ---- summary of earlier versions ----

CLastOpSumUpReserve::CLastOpSumUpReserve() { m_bZScale = FALSE; }

CReserve* CLastOpSumUpReserve::Clone() const {
  auto* p = new CLastOpSumUpReserve;
  CopyTextTo(*p);
  // Only the pointer is copied, so the clone refers to the same study and neither owns it.
  p->m_pStudy = m_pStudy;
  return p;
}

void CLastOpSumUpReserve::Serialize(CArchive& ar) { SerializeTextChild(*this, ar, kSchema); }
