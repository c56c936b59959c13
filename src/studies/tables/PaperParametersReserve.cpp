/*
 * Shows six paper values of the bound 16-bit matrix as a text table and publishes the shown ones
 * to the document's results. InitReserve computes the values, then has the descriptors, the text
 * and the results made from them, in that order. Each descriptor holds a whole printed line, so a
 * change of values or of visibility needs BuildDescriptors before BuildText. A change of the shown
 * rows reuses the values already computed.
 */
#include "PaperParametersReserve.h"

#include "Archive.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "PaperSmoothness.h"
#include "ResultManager.h"
#include "RichEditCtrlForTextReserve.h"
#include "TableArchive.h"
#include "TableText.h"
#include "resource.h"

// The 10 here must stay equal to kSchema, which Serialize passes on; VERSIONABLE_SCHEMA lets older
// records through to it.
IMPLEMENT_SERIAL(CPaperParametersReserve, CTextReserve, VERSIONABLE_SCHEMA | 10)

namespace {
// PPS comes out of the computation in micrometres whatever the surface's Z unit.
const CString kPpsUnit(u"\u00B5m");
const CString kSeconds(u"s");
const CString kAirFlow(u"ml/mn");
}  // namespace

CReserve* NewPaperParametersReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CPaperParametersReserve(pView, rect, nBankPosition);
}

CPaperParametersReserve::CPaperParametersReserve() { InitDefaults(); }

CPaperParametersReserve::CPaperParametersReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

// The base is default-constructed, so the text part comes across only through CopyTextTo; the six
// values are copied by hand, and a new value field must be added here too.
CPaperParametersReserve::CPaperParametersReserve(const CPaperParametersReserve& other) : CStudyFrameOf() {
  InitDefaults();
  other.CopyTextTo(*this);
  m_dBekk1 = other.m_dBekk1;
  m_dBekk2 = other.m_dBekk2;
  m_dPps1 = other.m_dPps1;
  m_dPps2 = other.m_dPps2;
  m_dB1 = other.m_dB1;
  m_dB2 = other.m_dB2;
}

void CPaperParametersReserve::InitDefaults() {
  m_nToolbarId = IDR_TEXT_TOOLBAR;
  m_bAutoUpdate = TRUE;
  m_bZScale = FALSE;
}

CKXMatrix16* CPaperParametersReserve::BoundMatrix() const {
  return m_pDocument ? dynamic_cast<CKXMatrix16*>(GetNodeStudiable()) : nullptr;
}

BOOL CPaperParametersReserve::InitReserve() {
  CKXMatrix16* matrix = BoundMatrix();
  if (!matrix) return FALSE;
  // A matrix of a single row is not computed: the values stay as they were and no descriptors are
  // built. Descriptors that already exist are kept, and with them the user's choice of rows.
  if (matrix->GetNy() > 1) {
    TPaperParameters p{};
    ComputePaperParameters(matrix, p);
    m_dBekk1 = p.dBekk1;
    m_dBekk2 = p.dBekk2;
    m_dPps1 = p.dPps1;
    m_dPps2 = p.dPps2;
    m_dB1 = p.dB1;
    m_dB2 = p.dB2;
    BuildDescriptors(m_Descriptors.GetSize() == 0);
  }
  BuildText(nullptr);
  RegisterResults();
  return TRUE;
}

void CPaperParametersReserve::BuildDescriptors(BOOL bRecreate) {
  const CKXMatrix16* matrix = BoundMatrix();
  // Index 0 is the title and 1 to 6 are the values; any other count cannot be filled by the code
  // below, so it forces new descriptors.
  if (m_Descriptors.GetSize() != kRows) bRecreate = TRUE;
  if (bRecreate) {
    DeleteObArrayElements(m_Descriptors);
    CDisplayedValueDescriptor title = table_text::FixedTemplate(8);
    title.m_Style.SetDefaults();
    title.m_Style.m_bBold = TRUE;
    m_Descriptors.Add(new CDisplayedValueDescriptor(title));
    for (int i = 1; i < kRows; ++i) m_Descriptors.Add(new CDisplayedValueDescriptor(table_text::FixedTemplate(8)));
  }
  const CString name = matrix ? matrix->GetName() : CString();
  m_Descriptors[0]->m_nNameStringId = 0;
  m_Descriptors[0]->m_strName = u"Titre de la r\u00E9serve";
  m_Descriptors[0]->m_strUnit = LoadStringById(IDS_PT_PAPER_TITLE) + name + u"\n";
  struct TRow {
    const char16_t* name;
    double value;
    const CString* unit;
  };
  // The order must match the arrays in RegisterResults, which pairs values and units with
  // descriptors by index.
  const TRow rows[kRows - 1] = {{u"Bekk1", m_dBekk1, &kSeconds}, {u"Bekk2", m_dBekk2, &kSeconds},
                                {u"PPS1", m_dPps1, &kPpsUnit},   {u"PPS2", m_dPps2, &kPpsUnit},
                                {u"B1", m_dB1, &kAirFlow},       {u"B2", m_dB2, &kAirFlow}};
  for (int i = 1; i < kRows; ++i) {
    const TRow& r = rows[i - 1];
    // Each pair is a group after one empty line, whichever of its rows is shown.
    const BOOL first = (i % 2) == 1;
    // Rows 1, 3 and 5 open a pair and bring the empty line. Row 4 brings it only when row 3 is
    // hidden, so hiding one row neither loses nor doubles the gap.
    CString text = first || !m_Descriptors[i - 1]->m_bVisible ? CString(u"\n") : CString();
    text += CString(u"\t") + r.name + u"\t= " + FormatNumberWithPrefs(r.value) + u" " + *r.unit + u"\n";
    m_Descriptors[i]->m_nNameStringId = 0;
    m_Descriptors[i]->m_strName = r.name;
    m_Descriptors[i]->m_strUnit = text;
  }
}

void CPaperParametersReserve::BuildText(void*) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  table_text::Clear(m_pEdit.get());
  table_text::SetParagraph(m_pEdit.get(), PFA_LEFT, {200, 1200});
  CTextReserve::BuildText(nullptr);
}

void CPaperParametersReserve::RegisterResults() {
  if (!BoundMatrix() || !m_pDocument || !m_pDocument->m_pResultManager || m_Descriptors.GetSize() != kRows) return;
  CResultManager& results = *m_pDocument->m_pResultManager;
  // Results are marked stale, added again if shown, then purged: a row hidden since the last call
  // is not added again and so disappears.
  results.MarkResultsStale(m_nReserveId);
  const double values[kRows - 1] = {m_dBekk1, m_dBekk2, m_dPps1, m_dPps2, m_dB1, m_dB2};
  const CString* units[kRows - 1] = {&kSeconds, &kSeconds, &kPpsUnit, &kPpsUnit, &kAirFlow, &kAirFlow};
  for (int i = 1; i < kRows; ++i)
    if (table_text::IsShown(m_Descriptors, i))
      results.AddResult(m_nReserveId, m_Descriptors[i]->m_strName, *units[i - 1], values[i - 1], CString());
  results.PurgeStaleResults(m_nReserveId);
}

BOOL CPaperParametersReserve::OnCommand(UINT nID) {
  if (nID != ID_STUDY_PARAMETER_LIST) return CTextReserve::OnCommand(nID);
  if (m_Descriptors.GetSize() == 0) return FALSE;
  IFrameHost* host = GetFrameHost();
  if (!host || !host->EditDisplayedValues(m_Descriptors)) return FALSE;
  // The empty lines depend on which rows are visible, so the row texts are made again before the
  // text is built.
  BuildDescriptors(FALSE);
  RegisterResults();
  BuildText(nullptr);
  RequestTextResize();
  InvalidateInViews();
  return TRUE;
}

void CPaperParametersReserve::Serialize(CArchive& ar) {
  // The six values are not written by this method. The order of the calls is the file layout, with
  // the old bank id read only from schemas before 10.
  const UINT schema = table_archive::SerializeBase<CTextReserve>(ar, *this, kSchema);
  table_archive::ReadOldBankId(ar, *this, schema, 10);
  table_archive::SerializeReserved(ar);
}
