// The statistics histogram's archive, commands and context menu.

#include <memory>

#include "Axis.h"
#include "BarSettingsDlg.h"
#include "CmdUI.h"
#include "FrameBaseArchive.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ModelArchive.h"
#include "ResultManager.h"
#include "StatHistogramReserve.h"
#include "StudyDialogs.h"
#include "StudyFrameArchive.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

namespace {

// The newest layout Serialize reads, equal to the schema number in IMPLEMENT_SERIAL.
constexpr UINT kHistogramSchema = 3;

// A count below 1 could neither size the counts matrix nor divide the range; the upper limit is
// the one EditBars keeps to.
int ReadClassCount(CArchive& ar) {
  LONG n = 0;
  ar >> n;
  if (n < 1 || n > CBarSettingsDlg::kMaxBars) study_archive::Fail(ar, CArchiveException::badIndex);
  return n;
}

// The object read is temporary and its contents are copied, so the frame's scale object stays the
// same one and is never null afterwards.
void ReadScale(CArchive& ar, CZAxisDisplayPrefs& into) {
  std::unique_ptr<CObject> read(ar.ReadObject(RUNTIME_CLASS(CZAxisDisplayPrefs)));
  auto* prefs = dynamic_cast<CZAxisDisplayPrefs*>(read.get());
  if (!prefs) study_archive::Fail(ar, CArchiveException::badClass);
  into.CopyFrom(*prefs);
}

}  // namespace

// The reads below must mirror this order. The frame's scales are filled while reading, whereas
// colours and parameter wait in locals until the reserved block has been read.
void CStatHistogramReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CStatisticalReserve>(ar, *this);
    for (int v : {m_bTransparent ? 1 : 0, m_BkColor, m_nBarColor, m_nSpareColor, m_nClassCount})
      ar << static_cast<LONG>(v);
    ar << m_sParamName;
    // The class count goes out a second time because schema 3 reads it twice, the later one
    // winning; dropping either would shift the rest.
    ar << static_cast<LONG>(m_nClassCount);
    ar.WriteObject(m_pValueScale.get());
    ar.WriteObject(m_pCountScale.get());
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadSchemaAndBase(ar, kHistogramSchema, 2);
  const BOOL transparent = ReadFlag(ar);
  const int background = ReadColourIndex(ar, version);
  const int bars = ReadColourIndex(ar, version);
  // Not used, but kept as it came so that a stored frame loses nothing.
  LONG spare = 0;
  ar >> spare;
  int classes = ReadClassCount(ar);
  // Schema 1 keeps its population here, the flag before the parameter and the name after it.
  if (schema == 1) m_bAllData = ReadFlag(ar);
  CString parameter;
  ar >> parameter;
  if (schema == 1) ReadPopulationName(ar);
  // Older frames hold no scales and keep those the constructor made.
  if (schema >= 3) {
    classes = ReadClassCount(ar);
    ReadScale(ar, *m_pValueScale);
    ReadScale(ar, *m_pCountScale);
  }
  study_archive::SerializeReserved(ar);
  m_BkColor = background;
  SetBackground(transparent ? kNoColourEntry : background);
  m_nBarColor = bars;
  m_nSpareColor = spare;
  m_nClassCount = classes;
  m_sParamName = parameter;
}

BOOL CStatHistogramReserve::BuildContextMenu() {
  return BuildChartMenu({ID_STUDY_AXES_COLOR, ID_STUDY_TEXT_COLOR, ID_STUDY_HISTOGRAM_COLOR}, FALSE,
                        {0, ID_ABBOTT_BARS_SETTINGS, 0, ID_STUDY_FIXED_SCALE, 0, ID_STUDY_PARAMETER_LIST});
}

BOOL CStatHistogramReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_ABBOTT_BARS_SETTINGS: return EditBars();
    case ID_STUDY_FIXED_SCALE: return EditCountScale();
    case ID_STUDY_PARAMETER_LIST: {
      const CString before = m_sParamName;
      if (!EditParameters(m_sParamName, ID_STATISTICS_HISTOGRAM)) return FALSE;
      // Ranges made for the values of another parameter do not suit this one's.
      if (m_sParamName != before) m_pValueScale->m_nRangeMode = m_pCountScale->m_nRangeMode = 2;
      // The axes are set up from the matrices made here, so the classes come first.
      ComputeClasses();
      SetupAxes();
      InvalidateInViews();
      return TRUE;
    }
    default: break;
  }
  return OnChartCommand(nID, ID_STUDY_HISTOGRAM_COLOR, m_nBarColor) > 0;
}

void CStatHistogramReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  UINT id = 0;
  if (!pCmdUI || UpdateChartCommand(pCmdUI, ID_STUDY_HISTOGRAM_COLOR, m_nBarColor, id)) return;
  switch (id) {
    // Without counts EditCountScale refuses, so the command is greyed out too.
    case ID_STUDY_FIXED_SCALE: pCmdUI->Enable(m_pCounts != nullptr); break;
    case ID_ABBOTT_BARS_SETTINGS:
    case ID_STUDY_PARAMETER_LIST: pCmdUI->Enable(TRUE); break;
    default: break;
  }
}

BOOL CStatHistogramReserve::EditCountScale() {
  if (!m_pCounts) return FALSE;
  CZAxisDisplayPrefsDlg dlg(m_pView);
  // The dialog works on a copy, and cancelling leaves the scale alone. The classes are not
  // recounted, since this scale changes only how high they are drawn.
  dlg.m_Prefs = *m_pCountScale;
  if (dlg.DoModal() != IDOK) return FALSE;
  *m_pCountScale = dlg.m_Prefs;
  SetupAxes();
  InvalidateInViews();
  return TRUE;
}

BOOL CStatHistogramReserve::EditBars() {
  CBarSettingsDlg dlg(reinterpret_cast<CWnd*>(m_pView));
  dlg.m_nMin = 1;
  dlg.m_nNumber = m_nClassCount;
  dlg.m_dStart = m_pXAxis->m_dMin;
  dlg.m_dEnd = m_pXAxis->m_dMax;
  // The width follows from the range and the count: 0 to 50 in 10 classes makes 5. The count is
  // kept at 1 or more for the division.
  dlg.m_dWidth = (dlg.m_dEnd - dlg.m_dStart) / std::max(1, m_nClassCount);
  dlg.m_strUnit = m_pXAxis->m_strUnit;
  if (dlg.DoModal() != IDOK) return FALSE;
  m_nClassCount = std::clamp(dlg.m_nNumber, 1, CBarSettingsDlg::kMaxBars);
  // The confirmed bounds become a user range. It must be set before ComputeClasses, which spreads
  // the classes over the range of this scale.
  m_pValueScale->m_nRangeMode = 1;
  m_pValueScale->SetUserMin(dlg.m_dStart);
  m_pValueScale->SetUserMax(dlg.m_dEnd);
  // The relative bounds follow, so that the next set-up from the values keeps the range.
  m_pValueScale->SyncAbsoluteBounds();
  ComputeClasses();
  SetupAxes();
  InvalidateInViews();
  return TRUE;
}
