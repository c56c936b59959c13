/*
 * Computes the parameters of each member of a matrix series and reduces them to mean, standard
 * deviation, minimum and maximum, which are written as text, published as results and archived.
 * InitReserve runs ComputeParameters, which ends by publishing, and then BuildText. The four
 * statistics lists are copies of m_ParamList, so index i means the same parameter in each of them.
 * The first member of the series supplies units and labels, so an empty series has neither
 * parameter lines nor results.
 */
#include "SeriesParametersReserve.h"
#include "AngleFormat.h"
#include "TableArchive.h"

#include <cmath>
#include <memory>
#include <vector>

#include "Archive.h"
#include "BankItem.h"
#include "NumbersPrefs.h"
#include "KXDocument.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProxyBarGraph.h"
#include "SilentProgress.h"
#include "ResultManager.h"
#include "RichEditCtrlForTextReserve.h"
#include "resource.h"

IMPLEMENT_SERIAL(CSeriesParametersReserve, CParametersReserve, VERSIONABLE_SCHEMA | 3)

namespace {

// Marks a parameter without a value: such entries stay out of the statistics and print as
// asterisks.
constexpr double kNoSeriesValue = -8888.0;

CString SeriesString(UINT nID) {
  CString s;
  s.LoadString(nID);
  return s;
}

CString StatText(double d) { return d == kNoSeriesValue ? CString(u"****") : FormatDisplayValue(d); }

void ReadListObject(CArchive& ar, CParamList& target) {
  CObject* o = ar.ReadOwnedObject(RUNTIME_CLASS(CParamList));
  // The unique_ptr owns the object only if the cast succeeds. Otherwise it is deleted by hand
  // before the throw, and target stays unchanged.
  std::unique_ptr<CParamList> list(dynamic_cast<CParamList*>(o));
  if (!list) {
    delete o;
    AfxThrowArchiveException(CArchiveException::genericException);
  }
  target.Copy(*list);
}

}  // namespace

CReserve* NewSeriesParametersReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CSeriesParametersReserve(pView, rect, nBankPosition);
}

CSeriesParametersReserve::CSeriesParametersReserve() { m_nSettingsSectionId = IDS_SERIES_PARAMETERS_SECTION; }

CSeriesParametersReserve::CSeriesParametersReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  m_nSettingsSectionId = IDS_SERIES_PARAMETERS_SECTION;
}

CSeriesParametersReserve::CSeriesParametersReserve(const CSeriesParametersReserve& other) : CStudyFrameOf(other) {
  m_MeanList.Copy(other.m_MeanList);
  m_StdDevList.Copy(other.m_StdDevList);
  m_MinList.Copy(other.m_MinList);
  m_MaxList.Copy(other.m_MaxList);
}

CSeriesParametersReserve::~CSeriesParametersReserve() {
  // Withdraws what PublishSeriesResults registered under this frame's id, so no result outlives
  // its publisher.
  if (m_pDocument && m_pDocument->m_pResultManager) m_pDocument->m_pResultManager->RemoveResultsOfOwner(m_nReserveId, TRUE);
}

CKXMatrix16Series* CSeriesParametersReserve::BoundSeries() const {
  return dynamic_cast<CKXMatrix16Series*>(GetNodeStudiable());
}

CKXBaseMatrix* CSeriesParametersReserve::LabelMatrix() const {
  CKXMatrix16Series* series = BoundSeries();
  // An empty series has no member to label the lines with.
  return series && series->GetMemberArraySize() > 0 ? series->GetMember(0) : nullptr;
}

// ---- computation ----

BOOL CSeriesParametersReserve::InitReserve() {
  CParametersReserve::InitReserve();
  // ComputeParameters can return early without a series, so values are cleared first and none left
  // from before pass for computed ones.
  for (int i = 0; i < m_ParamList.GetCount(); ++i) m_ParamList.GetEntry(i)->value = kNoSeriesValue;
  ComputeParameters(nullptr, nullptr);
  if (m_ParameterStyles.GetSize() == 0) BuildDefaultParameterStyles();
  BuildText(nullptr);
  return TRUE;
}

void CSeriesParametersReserve::ComputeParameters(CKXMatrix16*, CKXMatrix16*) {
  CKXMatrix16Series* series = BoundSeries();
  CKXMatrix16Series* display = series;
  if (m_pDocument && m_nBankPosition >= 0)
    if (CBankItem* item = m_pDocument->m_Bank.GetItemAt(m_nBankPosition)) {
      int code = 0;
      // The bank item may display another series than the bound one. If what it displays is not a
      // series, display becomes null and nothing is computed.
      display = dynamic_cast<CKXMatrix16Series*>(item->GetDisplayStudiable(FALSE, code));
    }
  if (!series || !display) return;
  const int members = static_cast<int>(series->GetMemberArraySize());
  if (m_ParamList.GetCount() == 0 && m_pDocument) {
    // Members with a single row in Y are profiles and take the document's 2D list; anything else,
    // an empty series included, takes the 3D list.
    const BOOL profiles = members > 0 && series->GetReferenceNy() == 1;
    m_ParamList.Copy(profiles ? m_pDocument->m_ParamList2D : m_pDocument->m_ParamList3D);
  }
  const int n = m_ParamList.GetCount();
  m_MeanList.Copy(m_ParamList);
  m_StdDevList.Copy(m_ParamList);
  m_MinList.Copy(m_ParamList);
  m_MaxList.Copy(m_ParamList);
  std::vector<double> sum(static_cast<size_t>(n), 0.0), squares(static_cast<size_t>(n), 0.0);
  std::vector<double> low(static_cast<size_t>(n), 0.0), high(static_cast<size_t>(n), 0.0);
  std::vector<int> count(static_cast<size_t>(n), 0);

  {
    // Members run quietly, and the window is back as it was however the loop ends.
    const CNewProxyBagraphLevel level;
    const CSilentProgress silent(level);
    // The shown series may have fewer members than the bound one, hence the clamped lookup, which
    // needs at least one item.
    for (int j = 0; j < members && display->GetMemberArraySize() > 0; ++j) {
      CKXMatrix16* member = series->GetMember(j);
      CKXMatrix16* shown = display->GetItemClamped(j);
      if (!member) continue;
      // Without the reset, a parameter that fails for this member could be counted with the
      // previous member's value.
      m_ParamList.ResetResults();
      ComputeInStudiableUnits(m_ParamList, member, shown);
      for (int i = 0; i < n; ++i) {
        const double v = m_ParamList.GetEntry(i)->value;
        if (v == kNoSeriesValue || !std::isfinite(v)) continue;
        const size_t k = static_cast<size_t>(i);
        // The first valid value seeds both extremes; the initial 0.0 would otherwise stay as the
        // minimum of all-positive data.
        if (count[k] == 0 || v < low[k]) low[k] = v;
        if (count[k] == 0 || v > high[k]) high[k] = v;
        sum[k] += v;
        squares[k] += v * v;
        ++count[k];
      }
    }
  }

  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (count[k] == 0) {
      m_MeanList.GetEntry(i)->value = m_StdDevList.GetEntry(i)->value = kNoSeriesValue;
      m_MinList.GetEntry(i)->value = m_MaxList.GetEntry(i)->value = kNoSeriesValue;
      continue;
    }
    const double mean = sum[k] / count[k];
    m_MeanList.GetEntry(i)->value = mean;
    // Divides by the count, not by count - 1. Values 2, none and 4 give count 2, mean 3 and
    // sqrt(20 / 2 - 9) = 1. The fabs guards against a difference that rounding makes slightly
    // negative, which would turn the root into NaN.
    m_StdDevList.GetEntry(i)->value = std::sqrt(std::fabs(squares[k] / count[k] - mean * mean));
    m_MinList.GetEntry(i)->value = low[k];
    m_MaxList.GetEntry(i)->value = high[k];
  }
  PublishSeriesResults();
}

void CSeriesParametersReserve::PublishSeriesResults() {
  const CKXBaseMatrix* first = LabelMatrix();
  // An empty series publishes nothing.
  if (!first || !m_pDocument || !m_pDocument->m_pResultManager) return;
  CResultManager& results = *m_pDocument->m_pResultManager;
  // Results are marked stale, added again and then purged, so that the purge concerns only those
  // this pass did not renew, such as parameters taken off the list.
  results.MarkResultsStale(m_nReserveId);
  const CString minText = u", " + SeriesString(IDS_PARAMETERS_MIN_VALUE);
  const CString maxText = u", " + SeriesString(IDS_PARAMETERS_MAX_VALUE);
  const CString devText = u", " + SeriesString(IDS_PARAMETERS_STD_DEV);
  for (int i = 0; i < m_MeanList.GetCount(); ++i) {
    const TParamEntry& e = *m_MeanList.GetEntry(i);
    // The mean uses the plain key; the other three append the same suffix as their names, which
    // keeps the four results of a parameter distinct.
    const CString key = ParameterResultKey(first, e, CString());
    CString unit;
    // Called only for the unit; the formatted text is not used.
    FormatValueText(e, first, &unit);
    const CString name(e.name);
    results.AddResult(m_nReserveId, name, unit, e.value, key);
    results.AddResult(m_nReserveId, name + minText, unit, m_MinList.GetEntry(i)->value, key + minText);
    results.AddResult(m_nReserveId, name + maxText, unit, m_MaxList.GetEntry(i)->value, key + maxText);
    results.AddResult(m_nReserveId, name + devText, unit, m_StdDevList.GetEntry(i)->value, key + devText);
  }
  results.PurgeStaleResults(m_nReserveId);
}

void CSeriesParametersReserve::RegisterResultTitle(UINT nCommandId) {
  // Calls CTextReserve by name, so an override in CParametersReserve would not run. A command id
  // of 0 publishes nothing.
  CTextReserve::RegisterResultTitle(nCommandId);
  if (nCommandId) PublishSeriesResults();
}

// ---- text ----

const CDisplayedValueDescriptor* CSeriesParametersReserve::StyleOfEntry(int i) const {
  const INT_PTR n = m_ParameterStyles.GetSize();
  if (n == 0) return nullptr;
  // Entries beyond the last style share it: with 3 styles, entry 5 uses style 2.
  return m_ParameterStyles[i < n ? i : n - 1];
}

void CSeriesParametersReserve::WriteGroupEntry(int i, const CDisplayedValueDescriptor& style,
                                               const CKXBaseMatrix* pStudiable) {
  // The statistics lists can be shorter than the parameter list when ComputeParameters returned
  // before filling them.
  if (i >= m_MeanList.GetCount()) return;
  const TParamEntry& mean = *m_MeanList.GetEntry(i);
  CString unit;
  FormatValueText(mean, pStudiable, &unit);
  const CString condition = FormatCondition(mean, pStudiable);
  CString value;
  if (mean.value != kNoSeriesValue) {
    value = (unit == u"\u00B0" ? FormatAngleWithPrefs(mean.value) : FormatDisplayValue(mean.value)) + u" " + unit +
            u"\t" + condition + u"\t+/-  " +
            StatText(m_StdDevList.GetEntry(i)->value) + u" " + unit + u"\t" + condition + u"\n";
  } else {
    value = u"*****\t" + condition;
  }
  value += u"\t\t  Min: " + StatText(m_MinList.GetEntry(i)->value) + u" " + unit + u" / Max: " +
           StatText(m_MaxList.GetEntry(i)->value) + u" " + unit;
  ApplyStyleDescriptor(style.m_Style);
  if (style.m_bVisible) AppendText(u"\t" + CString(mean.name) + u"\t= " + value + u"\n");
  if (style.m_bSecondaryFlag) {
    CString description;
    // The description's resource id is the base plus the parameter id, so the string table must
    // follow the parameter numbering. It is written even when the value line is hidden.
    description.LoadString(static_cast<UINT>(
        (m_ParamList.Is2D() ? IDS_PROFILE_PARAMETER_DESCRIPTION_BASE : IDS_AREAL_PARAMETER_DESCRIPTION_BASE) + mean.id));
    AppendStyled(m_NotesStyle, u"\t\t  " + description + u"\n");
  }
}

void CSeriesParametersReserve::BuildText(void*) {
  m_bIso12085Warning = FALSE;
  CKXMatrix16Series* series = BoundSeries();
  if (!series || !m_pEdit || !m_pEdit->m_hWnd) return;
  // Keeps the select-all used for clearing from showing on screen.
  m_pEdit->SendMessage(EM_HIDESELECTION, TRUE, 0);
  m_pEdit->SetSel(0, -1);
  m_pEdit->Clear();
  WriteHeader();
  // An empty series shows its header only ("The series contains 0 ...").
  const CKXBaseMatrix* first = LabelMatrix();
  if (!first) return;
  WriteGroups(first, TRUE);
  // The ISO 12085 check of the headings belongs to single profiles: no remarks here.
  m_bIso12085Warning = FALSE;
}

// ---- archive ----

void CSeriesParametersReserve::Serialize(CArchive& ar) {
  const UINT schema = table_archive::SerializeBase<CParametersReserve>(ar, *this, kSchema);
  if (ar.IsStoring()) {
    ar.WriteObject(&m_MeanList);
    ar.WriteObject(&m_StdDevList);
    ar.WriteObject(&m_MinList);
    ar.WriteObject(&m_MaxList);
    table_archive::SerializeReserved(ar);
    return;
  }
  // Everything is read into locals first, so an exception midway leaves the member lists as they
  // were. Schemas 1 and 2 hold the lists inline rather than as objects, and schema 1 has only mean
  // and deviation, so the minimum and maximum lists come out empty.
  CParamList mean, dev, low, high;
  if (schema >= 3) {
    ReadListObject(ar, mean);
    ReadListObject(ar, dev);
    ReadListObject(ar, low);
    ReadListObject(ar, high);
    table_archive::SerializeReserved(ar);
  } else {
    mean.Serialize(ar);
    dev.Serialize(ar);
    if (schema == 2) {
      low.Serialize(ar);
      high.Serialize(ar);
    }
  }
  m_MeanList.Copy(mean);
  m_StdDevList.Copy(dev);
  m_MinList.Copy(low);
  m_MaxList.Copy(high);
}
