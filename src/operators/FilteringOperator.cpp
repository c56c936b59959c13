/*
 * Separates a profile or a surface into waviness and roughness at a cut-off and returns whichever
 * of the two is wanted. InitOperator checks the input and fits the settings to it, DefineOperator
 * takes the user's choices and any previews from the dialog, and RunOperator calls Filter when
 * m_bReuseParameters is set. Filter and the dialog both deliver through the two preview members,
 * which RunOperator empties into the result list. Waviness goes in before roughness, and the code
 * that names or removes a result relies on that order.
 */
#include "FilteringOperator.h"

#include <new>

#include "ComputationSettings.h"
#include "CutoffLimits.h"
#include "Exceptions.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "MotifParameters.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "RkKernels.h"
#include "RobustRegressionFilter.h"
#include "SpyLog.h"
#include "SplineFilter.h"
#include "Utilities.h"
#include "resource.h"
#include "ComputationContext.h"

IMPLEMENT_SERIAL(CFilteringOperator, COperator, CFilteringOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kFilterProfileSection = u"Dialogs\\2DFiltered";
constexpr const WCHAR* kFilterSurfaceSection = u"Dialogs\\Filtered";

// Gives 0 for a code that has no title, the motif envelope among them; GetDescription then uses an
// empty text.
UINT FilterTitleId(int nCode) {
  switch (nCode) {
    case FILTER_CODE_GAUSSIAN: return IDS_FILTER_TITLE_GAUSSIAN;
    case FILTER_CODE_RC2_PHASE_CORRECTED: return IDS_FILTER_2CR_PC;
    case FILTER_CODE_RC2: return IDS_FILTER_2CR;
    case FILTER_CODE_DIN_VALLEY_SUPPRESSION: return IDS_FILTER_DOUBLE_GAUSSIAN;
    case FILTER_CODE_SPLINE: return IDS_FILTER_SPLINE;
    case FILTER_CODE_ROBUST_REGRESSION: return IDS_FILTER_ROBUST_GAUSSIAN;
    default: return 0;
  }
}

}  // namespace

// A cut-off already within the limits comes back unchanged, not rounded: 0.8 with limits 0.1 and 8
// stays 0.8. With limits 0.025 and 0.5 the loop is skipped and 0.8 is replaced by the nice value
// found downwards from 0.5. Cut-off and limits are in millimetres in both unit systems.
double AdaptCutoff(double dCutoff, double dMinimum, double dMaximum, BOOL bMetric) {
  // The nice values are those of the unit system; the inch series comes back in inches.
  const double f = bMetric ? 1.0 : 25.4;
  // The factor brings an inch result back to millimetres, so a nice value of 0.03 in gives 0.762.
  auto nice = [&](BOOL bDown, double dMm) { return RoundToNiceNumber(bDown, bMetric, dMm) * f; };
  double dIncrement = 0.0;
  // The first try rounds up from the minimum itself. If the result is still too small, the next
  // try starts higher by the value just obtained; the limit of ten tries guarantees that the loop
  // ends.
  for (int nTries = 0; dCutoff < dMinimum && nTries < 10; ++nTries) {
    dCutoff = nice(FALSE, dMinimum + dIncrement);
    dIncrement += dCutoff;
  }
  // Tested last, so the maximum has priority when raising the value to the minimum has carried it
  // past the maximum.
  if (dCutoff > dMaximum) dCutoff = nice(TRUE, dMaximum);
  return dCutoff;
}

CFilteringOperator::CFilteringOperator() = default;

// Neither result is wanted at this point, since m_bWantWaviness keeps its FALSE default; the
// stored choices read by InitOperator or the dialog set both flags.
CFilteringOperator::CFilteringOperator(UINT nInputId)
    : COperator(nInputId), m_bWantRoughness(FALSE), m_dCutoff(0.8) {}

CFilteringOperator::~CFilteringOperator() = default;

// ---- archive ---------------------------------------------------------------------------------------

void CFilteringOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bWantRoughness) << static_cast<LONG>(m_bWantWaviness) << m_nFilterType << m_dCutoff
       << m_dReserved1 << m_dReserved2 << static_cast<LONG>(m_bManageEndEffects);
    model_archive::WriteZeros(ar, 60);
    return;
  }
  const UINT nSchema = CheckedOperatorSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG n = 0;
  ar >> n;
  m_bWantRoughness = n != 0;
  ar >> n;
  m_bWantWaviness = n != 0;
  ar >> m_nFilterType >> m_dCutoff >> m_dReserved1 >> m_dReserved2;
  // Schemas 1 and 2 hold no such flag, so operators read from them get FALSE.
  m_bManageEndEffects = FALSE;
  // The flag took the first 4 of the 64 reserved bytes of schema 2, which leaves 60 here and keeps
  // the stored length equal. Schema 1 ends before them, so nothing is skipped for it.
  if (nSchema >= 3) {
    ar >> n;
    m_bManageEndEffects = n != 0;
    model_archive::SkipBytes(ar, 60, CArchiveException::endOfFile);
  } else if (nSchema == 2) {
    model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  }
}

// ---- preparing and defining ------------------------------------------------------------------------

void CFilteringOperator::RemoveResult(CKXObject* pResult) {
  const INT_PTR i = FindResult(pResult);
  // The flag must be cleared before the base class removes the result, because IsWavinessResult
  // looks at the list's size and positions. With both results present, removing the first clears
  // m_bWantWaviness; the one left is then recognised as roughness. An object that is not in the
  // list changes no flag.
  if (i >= 0) {
    if (IsWavinessResult(pResult))
      m_bWantWaviness = FALSE;
    else
      m_bWantRoughness = FALSE;
  }
  COperator::RemoveResult(pResult);
}

BOOL CFilteringOperator::InitOperator(BOOL) {
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  DetermineInputType();
  if (m_nInputType != OPERATOR_INPUT_PROFILE && m_nInputType != OPERATOR_INPUT_SURFACE) return FALSE;
  // The user's stored choices apply only without a document or in one opened plainly; in the other
  // modes the operator keeps the settings it already has.
  if (!m_pDocument || m_pDocument->m_nOpenMode == OPEN_PLAIN) {
    const WCHAR* s = m_nInputType == OPERATOR_INPUT_PROFILE ? kFilterProfileSection : kFilterSurfaceSection;
    m_bWantRoughness = ShellGetProfileInt(s, u"WantRoughness", 1) != 0;
    m_bWantWaviness = ShellGetProfileInt(s, u"WantWaviness", 1) != 0;
    m_nFilterType = CRegistryHelpers::ReadUserRegistryShort(s, u"FilterType", FILTER_CODE_GAUSSIAN);
    m_bManageEndEffects = ShellGetProfileInt(s, u"ManageEndEffects", 0) != 0;
    m_dCutoff = ReadOperatorDouble(s, u"Cutoff", 0.8);
  }
  // Comes after the stored choices are read, so it covers them too. A surface of 300 by 300 has
  // 90000 points and changes to Gaussian, one of 300 by 250 keeps the robust filter. The product
  // is formed in 64 bits because a large surface could overflow an int.
  if (static_cast<long long>(pInput->GetNx()) * pInput->GetNy() > ROBUST_FILTER_MAX_POINTS &&
      m_nFilterType == FILTER_CODE_ROBUST_REGRESSION)
    m_nFilterType = FILTER_CODE_GAUSSIAN;
  double dMinimum = 0.0, dMaximum = 0.0;
  GetCutoffLimits(pInput, ReadFilterPrefs(), dMinimum, dMaximum);
  // The limits depend on the input, so a cut-off stored while working on another profile or
  // surface may have to move here.
  m_dCutoff = AdaptCutoff(m_dCutoff, dMinimum, dMaximum, IsMetricSystem());
  return TRUE;
}

BOOL CFilteringOperator::DefineOperator(CView* pView) {
  COperatorWaitCursor wait;
  CKXObject* pInput = nullptr;
  CKXObject* pDisplay = nullptr;
  if (!GetInputAndDisplayCopy(pInput, pDisplay) || !dynamic_cast<CKXMatrix16*>(pInput)) return FALSE;
  const bool bProfile = m_nInputType == OPERATOR_INPUT_PROFILE;
  if (!bProfile && m_nInputType != OPERATOR_INPUT_SURFACE) return FALSE;
  CFilteringDialogRecord record(bProfile ? u"CNewProfileFilteringDlg" : u"CGaussianFilterDlg");
  PrepareDialogRecord(record, *this, pView, pInput);
  record.m_pDisplayInput = pDisplay;
  record.m_nFilterType = m_nFilterType;
  record.m_bManageEndEffects = m_bManageEndEffects;
  record.m_dCutoff = m_dCutoff;
  record.m_bWantRoughness = m_bWantRoughness, record.m_bWantWaviness = m_bWantWaviness;
  // A dialog that is not accepted leaves the members and the stored choices as they were.
  if (!OperatorHost().RunDialog(record)) return FALSE;

  m_dCutoff = record.m_dCutoff;
  m_bWantRoughness = record.m_bWantRoughness, m_bWantWaviness = record.m_bWantWaviness;
  m_bManageEndEffects = record.m_bManageEndEffects;
  // These settings must be in place before the previews are taken, because the wanted flags decide
  // which previews are expected. When they cannot be taken, m_bReuseParameters becomes TRUE and
  // the run computes the results itself.
  m_nFilterType = record.m_nFilterType;
  // The preview: the waviness first, then the roughness, each when wanted.
  m_bReuseParameters =
      !TakeWantedPreviews(record, m_pPreviewWaviness, m_bWantWaviness, m_pPreviewRoughness, m_bWantRoughness);
  // Profiles and surfaces have separate sections, so a choice made for one does not change what
  // InitOperator reads for the other.
  const WCHAR* s = bProfile ? kFilterProfileSection : kFilterSurfaceSection;
  ShellWriteProfileInt(s, u"WantRoughness", m_bWantRoughness);
  ShellWriteProfileInt(s, u"WantWaviness", m_bWantWaviness);
  ShellWriteProfileInt(s, u"FilterType", m_nFilterType);
  ShellWriteProfileInt(s, u"ManageEndEffects", m_bManageEndEffects);
  WriteOperatorDouble(s, u"Cutoff", m_dCutoff);
  return TRUE;
}

// ---- running ---------------------------------------------------------------------------------------

BOOL CFilteringOperator::Filter(const CKXMatrix16& input, const CMask* pMask) {
  // The setting is passed on inverted: the filters are told to cut the ends when end effects are
  // not managed.
  const BOOL bCutEnds = !m_bManageEndEffects;
  CKXMatrix16* pWaviness = nullptr;
  CKXMatrix16* pRoughness = nullptr;
  BOOL bDone = FALSE;
  switch (m_nFilterType) {
    case FILTER_CODE_GAUSSIAN:
    case FILTER_CODE_RC2_PHASE_CORRECTED:
    case FILTER_CODE_RC2: {
      COperatorProgressLevel level;
      bDone = ApplyStudiableFilter(&input, pMask, &pRoughness, m_bWantRoughness, &pWaviness, m_bWantWaviness,
                                   m_nFilterType, bCutEnds, TRUE, level.Get(), m_dCutoff, m_dCutoff, ReadFilterPrefs(), CurrentComputationContext());
      break;
    }
    case FILTER_CODE_DIN_VALLEY_SUPPRESSION: {
      // This filter takes no wanted flags and also hands out four intermediate matrices. They
      // belong to this method and are deleted at once; deleting one that stayed null does nothing.
      CKXMatrix16 *pFirst = nullptr, *pFilled = nullptr, *pCurve = nullptr, *pDepth = nullptr;
      bDone = FilterDinValleySuppression(&input, pMask, &pFirst, &pFilled, &pWaviness, &pRoughness, &pCurve, &pDepth,
                                         bCutEnds, m_dCutoff, ParameterComputationContext());
      delete pFirst, delete pFilled, delete pCurve, delete pDepth;
      break;
    }
    case FILTER_CODE_MOTIF: {
      std::unique_ptr<CKXMatrix16> envelope, roughness;
      // The envelope stands for the waviness. The motif limits control this case; neither the mask
      // nor the cut-off enters into it.
      bDone = ComputeEnvelopeAndRoughness(&input, m_dMotifLimitA, m_dMotifLimitB, envelope, roughness,
                                          ParameterComputationContext()) != 0;
      pWaviness = envelope.release(), pRoughness = roughness.release();
      break;
    }
    case FILTER_CODE_SPLINE:
      bDone = SplineFilterStudiable(&input, pMask, &pWaviness, m_bWantWaviness, &pRoughness, m_bWantRoughness,
                                    bCutEnds, TRUE, m_dCutoff, ReadFilterPrefs(), CurrentComputationContext());
      break;
    case FILTER_CODE_ROBUST_REGRESSION: {
      COperatorProgressLevel level;
      std::unique_ptr<CKXMatrix16> waviness, roughness;
      bDone = RobustRegressionFilterStudiable(&input, pMask, roughness, m_bWantRoughness, waviness, m_bWantWaviness,
                                              bCutEnds, TRUE, level.Get(), FALSE, m_dCutoff, m_dCutoff,
                                              ReadFilterPrefs(), CurrentComputationContext());
      // Ownership goes to the plain pointers so that every filter ends in the same hand-over below
      // the switch.
      pWaviness = waviness.release(), pRoughness = roughness.release();
      break;
    }
    default:
      // Returns before the previews are touched; RunOperator clears them when it gets FALSE.
      SpyLogWrite(u"[Operator: Filtering] ERROR: bad filter type.");
      return FALSE;
  }
  // Takes ownership of a wanted result and deletes an unwanted one, which some filters produce
  // regardless of the flags. This also happens when bDone is FALSE, so the caller has to discard
  // the previews then.
  m_pPreviewWaviness.reset(m_bWantWaviness ? pWaviness : (delete pWaviness, nullptr));
  m_pPreviewRoughness.reset(m_bWantRoughness ? pRoughness : (delete pRoughness, nullptr));
  return bDone;
}

BOOL CFilteringOperator::RunOperator() {
  COperatorWaitCursor wait;
  // Emptied first, so a run that fails leaves no earlier results in the list.
  m_lstResults.RemoveAll();
  CKXObject* pInput = nullptr;
  CKXObject* pDisplay = nullptr;
  if (!GetInputAndDisplayCopy(pInput, pDisplay)) return FALSE;
  const auto* input = dynamic_cast<const CKXMatrix16*>(pInput);
  const auto* display = dynamic_cast<const CKXMatrix16*>(pDisplay);
  if (!input) return FALSE;
  try {
    // The filter works on the display copy when there is one, but the mask comes from the input
    // itself. Without m_bReuseParameters the previews taken from the dialog are used as they are.
    if (m_bReuseParameters && !Filter(display ? *display : *input, input->GetMask())) {
      m_pPreviewWaviness.reset();
      m_pPreviewRoughness.reset();
      return FALSE;
    }
  } catch (const CException&) {
    m_pPreviewWaviness.reset();
    m_pPreviewRoughness.reset();
    return FALSE;
  } catch (const std::bad_alloc&) {
    m_pPreviewWaviness.reset();
    m_pPreviewRoughness.reset();
    return FALSE;
  }
  // One missing result fails the whole run, so the list never receives just one of two wanted
  // results.
  if ((m_bWantWaviness && !m_pPreviewWaviness) || (m_bWantRoughness && !m_pPreviewRoughness)) {
    m_pPreviewWaviness.reset();
    m_pPreviewRoughness.reset();
    return FALSE;
  }
  // A filter may have left its end-cut window on a profile: the results show the whole of it.
  for (CKXMatrix16* p : {m_pPreviewWaviness.get(), m_pPreviewRoughness.get()}) {
    // Surfaces, which have more than one row, keep their window, and a result that was not wanted
    // is null here.
    if (!p || p->GetNy() != 1) continue;
    p->m_nWindowFirstColumn = 0;
    // Both bounds are inclusive: 1000 columns give a window from 0 to 999.
    p->m_nWindowLastColumn = p->GetNx() - 1;
  }
  // The list takes over both objects. Waviness must be added first, because IsWavinessResult takes
  // position 0 of two as the waviness.
  if (m_bWantWaviness) m_lstResults.Add(m_pPreviewWaviness.release());
  if (m_bWantRoughness) m_lstResults.Add(m_pPreviewRoughness.release());
  return TRUE;
}

// ---- descriptions ----------------------------------------------------------------------------------

bool CFilteringOperator::IsWavinessResult(const CKXObject* pResult) const {
  // With two results the position decides. A single result has no telling position, so the wanted
  // flag decides instead.
  if (m_lstResults.GetSize() >= 2) return FindResult(pResult) == 0;
  return m_bWantWaviness != FALSE;
}

CString CFilteringOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  const auto* m = dynamic_cast<const CKXMatrix16*>(pResult);
  if (!m) return CString();
  const bool bWaviness = IsWavinessResult(pResult);
  CString str;
  if (nKind == 1) str = bWaviness ? u"Waviness filter" : u"Roughness filter";
  if (nKind == 2) str = bWaviness ? u"Waviness" : u"Roughness";
  const UINT nTitle = FilterTitleId(m_nFilterType);
  str += u", " + (nTitle ? LoadStringById(nTitle) : CString());
  str += u", " + FormatLengthInXUnit(m_dCutoff, *m);
  return str;
}

CString CFilteringOperator::ReplaceDescriptionInName(const CString& strName, const CKXObject*) const {
  // A remark in brackets is set aside and put back at the end. With a cut-off of 2.5 mm,
  // "Roughness, 0.8 mm (left)" is split at the bracket, shortened to "Roughness, " and becomes
  // "Roughness, 2.5 mm (left)", the digits depending on the number preferences.
  const int nOpen = strName.Find(u'(');
  const CString strTail = nOpen >= 0 ? strName.Mid(nOpen) : CString();
  // Drops the character before the bracket, normally a space; the lower bound of 0 covers a name
  // that begins with the bracket.
  CString str = nOpen >= 0 ? strName.Left(std::max(nOpen - 1, 0)) : strName;
  str.TrimRight();
  const int nComma = str.Find(u", ");
  if (nComma >= 0) str = str.Left(nComma + 2);
  const BOOL bMetric = IsMetricSystem();
  // The member is in millimetres whatever the unit system, so 2.54 is shown as 0.1 in.
  str += FormatNumberWithPrefs(bMetric ? m_dCutoff : m_dCutoff / 25.4) + (bMetric ? u" mm" : u" in");
  if (!strTail.IsEmpty()) str += u" " + strTail;
  return str;
}
