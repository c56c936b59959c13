// The test classes of doc_fixture.h.
#include "AppGui.h"
#include "Archive.h"
#include "DC.h"
#include "DocumentServices.h"
#include "GdiObject.h"
#include "doc_fixture.h"

namespace doc_test {

// The dialogs need the widget application; the drawing layer would otherwise make a plain one first.
class WidgetApplication : public ::testing::Environment {
 public:
  void SetUp() override { QEnsureApplication(); }
};
const ::testing::Environment* const g_widgets = ::testing::AddGlobalTestEnvironment(new WidgetApplication);

IMPLEMENT_SERIAL(CCopyOperator, COperator, 1)
IMPLEMENT_SERIAL(CTestFrame, CReserve, CReserve::kSchema)

CKXDocument* CCopyOperator::s_pDoc = nullptr;

void CCopyOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring() && GetArchiveDocumentVersion(ar) < 2) {
    // As a program of format version 1 wrote it: no base class record, the input ids alone.
    ar << static_cast<DWORD>(m_aInputIds.GetSize());
    for (INT_PTR i = 0; i < m_aInputIds.GetSize(); ++i) ar << static_cast<DWORD>(m_aInputIds[i]);
  } else {
    if (ar.IsLoading()) ar.GetObjectSchema();
    SerializeOperatorBase(ar);
  }
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nResults) << m_nAdd << static_cast<LONG>(m_bRunOk);
  } else {
    LONG n = 0, ok = 0;
    ar >> n >> m_nAdd >> ok;
    m_nResults = n;
    m_bRunOk = ok;
    m_pDoc = s_pDoc;
  }
}

BOOL CCopyOperator::RunOperator() {
  ++m_nRuns;
  if (!m_bRunOk || !m_pDoc || m_aInputIds.GetSize() == 0) return FALSE;
  for (int j = 0; j < m_nResults; ++j) {
    const UINT id = m_aInputIds[j < m_aInputIds.GetSize() ? j : 0];
    auto* in = dynamic_cast<CKXMatrix16*>(m_pDoc->m_Bank.FindStudiableById(static_cast<int>(id)));
    if (!in) return FALSE;
    auto* out = static_cast<CKXMatrix16*>(in->Clone());
    for (size_t i = 0; i < out->GetSampleCount(); ++i) out->GetSamples()[i] += m_nAdd + j * 1000;
    out->RecomputeZRange();
    m_lstResults.Add(out);
  }
  return TRUE;
}

void CTestFrame::Draw(CDC* pDC, const CRect&) {
  m_drawnAt.push_back(m_rect);
  pDC->FillSolidRect(&m_rect, m_colour);
}

}  // namespace doc_test
