/*
 * Supplies the study frame that the tests draw and makes the Qt application they need. The frame
 * starts with seven result descriptors; FillThreeResults enters values for the first three and
 * then lays out the table, and DoDrawings adds the list and the shadow to what the base class
 * draws.
 */
#include "frames_fixture.h"

#include "AppGui.h"
#include "DC.h"

namespace frames_test {

IMPLEMENT_SERIAL(CTestStudyFrame, CMetrologyReserve, VERSIONABLE_SCHEMA | 24)

CTestStudyFrame::CTestStudyFrame() {
  m_bNormalisable = TRUE;
  const char16_t* names[7] = {u"Sa", u"Sq", u"Sp", u"Sv", u"Sz", u"Ssk", u"Sku"};
  // The first five results are in µm; the last two, Ssk and Sku, have no unit.
  for (int i = 0; i < 7; ++i)
    m_Descriptors.Add(new CDisplayedValueDescriptor(CStyleDescriptor(), static_cast<DWORD>(i), i < 3, FALSE, 0,
                                                    names[i], i < 5 ? u"µm" : u""));
}

void CTestStudyFrame::FillThreeResults() {
  const char16_t* values[3] = {u"1.25", u"1.61", u"4.02"};
  int row = 0, column = 0;
  for (int i = 0; i < 3; ++i) AddResultToTable(*m_Descriptors[i], values[i], row, column, TRUE);
  const CRect rb = GetResultsRect();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
}

void CTestStudyFrame::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  const CRect rb = GetResultsRect();
  if (m_pListText && m_bShowParameters) m_pListText->Draw(pDC, CRect(rb.left, rb.top + 4, rb.right, rb.bottom));
  DrawShadow(pDC, left, top, right, bottom);
}

}  // namespace frames_test

namespace {
// Dialogs need the widget application: made before any test, so that no drawing test makes a plainer
// one first.
class CApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { QEnsureApplication(); }
};
// Initialised before main, so the environment is registered when the tests start. GoogleTest owns
// and deletes it.
const bool g_bApplication = (::testing::AddGlobalTestEnvironment(new CApplicationEnvironment), true);
}  // namespace
