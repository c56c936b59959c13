/*
 * Cuts a profile or surface at two heights, or turns it into a binary image at one height. The
 * two-height operator holds its band as bearing ratios in percent, depths in mm from the highest
 * point, or fractions of the Z range from the lowest; GetBandFractions brings them to fractions
 * for ThresholdHeights. The binary operator holds one threshold in mm relative to m_nReference,
 * and InitOperator must convert values from older records before a run, dialog or thumbnail uses
 * them. Its dialog may supply the image, which the run then hands out. Results go to m_lstResults.
 */
#include "ThresholdingOperator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "BankItem.h"
#include "BearingCurve.h"
#include "CurveDraw.h"
#include "DIB.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "HeightTransforms.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "AmplitudeKernels.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "MatrixUtilities.h"
#include "ProfileAccess.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "ComputationContext.h"
#include "Saturated.h"

// A binary record carries two schema numbers, its own and that of the CThresholdingOperator part
// stored inside it, so the two can rise independently.
IMPLEMENT_SERIAL(CThresholdingOperator, COperator, CThresholdingOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CBinaryThresholdingOperator, CThresholdingOperator,
                 CBinaryThresholdingOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kProfileThresholdSection = u"Dialogs\\2DThreshold";
constexpr const WCHAR* kSurfaceThresholdSection = u"Dialogs\\3DThreshold";
constexpr const WCHAR* kBinarySection = u"Dialogs\\Binarization";
// Bearing ratios in percent: the pair cuts half a percent at either end of the curve. They step in
// when stored depths do not fit the studiable.
constexpr double kDefaultHighRatio = 0.5;
constexpr double kDefaultLowRatio = 99.5;

// A null document counts as plain, so DefineOperator then reads the last dialog's values.
bool IsMacroMode(const CKXDocument* pDocument) { return pDocument && pDocument->m_nOpenMode != OPEN_PLAIN; }

// The millimetres of one Z length unit of the studiable.
double ZUnitMm(const CKXMatrix16& m) { return OperatorMmFactor(m.GetLengthUnit(AXIS_Z)); }

double RangeInZUnit(const CKXMatrix16& m) {
  // The cast makes the subtraction run in double, so a wide range cannot overflow an integer.
  // Heights from -1000 to 3000 with a step of 0.005 units give 20.
  return (static_cast<double>(m.GetZMax()) - m.GetZMin()) * m.GetStepInLengthUnits(AXIS_Z);
}

}  // namespace

// ---- height thresholding ---------------------------------------------------------------------------

CThresholdingOperator::CThresholdingOperator() = default;

CThresholdingOperator::CThresholdingOperator(UINT nInputId) : COperator(nInputId) {}

void CThresholdingOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    double dHigh = m_dHighThreshold, dLow = m_dLowThreshold;
    BOOL bRatio = m_bTpThresholdSelected;
    // The stored form has no fraction mode: fractions go out as the depths they stand for.
    const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
    // Fractions count up from the lowest point and depths down from the highest, hence 1 - f. With
    // R = 0.02 mm, a fraction of 0.75 is written as a depth of 0.005 mm. Storing changes the
    // locals, not the members.
    if (m_bFractionThresholds && !m_bTpThresholdSelected && pInput) {
      const double R = MatrixGetZRangeMm(*pInput);
      dHigh = R * (1.0 - m_dHighThreshold);
      dLow = R * (1.0 - m_dLowThreshold);
      bRatio = FALSE;
    }
    // Order and widths must match what the loading branch reads for schema 5: two doubles, two
    // LONGs and the 64 reserve bytes.
    ar << dHigh << dLow << static_cast<LONG>(m_bThreshold) << static_cast<LONG>(bRatio);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT nSchema = CheckedOperatorSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  ar >> m_dHighThreshold >> m_dLowThreshold;
  // Schema 1 has no such flag; n = 1 then stands and heights outside the band are clamped, not
  // made non-measured.
  LONG n = 1;
  if (nSchema >= 2) ar >> n;
  m_bThreshold = n != 0;
  // These two schemas hold two more doubles that have no member here. They are read so that the
  // stream reaches the fields behind them.
  if (nSchema == 3 || nSchema == 4) {
    double dSkipped = 0.0;
    ar >> dSkipped >> dSkipped;
  }
  // The ratio flag exists from schema 5 on. The thresholds of older records are taken as fractions
  // of the range, which GetBandFractions passes through unchanged.
  if (nSchema >= 5) {
    ar >> n;
    m_bTpThresholdSelected = n != 0;
    m_bFractionThresholds = FALSE;
  } else {
    m_bTpThresholdSelected = FALSE;
    m_bFractionThresholds = TRUE;
  }
  if (nSchema >= 4) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
}

BOOL CThresholdingOperator::InitOperator(BOOL) {
  if (!m_bInputTypeKnown) DetermineInputType();
  return TRUE;
}

double CThresholdingOperator::HeightFractionAtMaterialRatio(const CKXMatrix16& studiable, double dRatio) const {
  CKXMatrix16 density(101, 1), curve(101, 1);
  ComputeAbbottCurve(&density, &studiable, &curve);
  const double p = AbbottCurvePositionOfRatio(&curve, dRatio);
  // The curve position runs down from the highest point while callers want a fraction up from the
  // lowest: 0.25 becomes 0.75. The clamp holds positions beyond the curve's ends inside the range.
  return std::clamp(1.0 - p, 0.0, 1.0);
}

namespace {

const CKXMatrix16* FirstMatrixInput(const COperator& op, CBankList* pBank) {
  // An input that is missing or of another class also comes back as null, which the thumbnail
  // methods answer with no bitmap.
  if (!pBank || op.m_aInputIds.GetSize() == 0) return nullptr;
  return dynamic_cast<const CKXMatrix16*>(pBank->FindStudiableById(static_cast<int>(op.m_aInputIds[0])));
}

// Colour-table entries [nFirst, nLast) of a ramp of nRamp colours from the palette; nothing when empty.
void PaintEntries(CDIB* pDIB, const CKXPalette* pPalette, int nRamp, int nFirst, int nLast) {
  if (pPalette && nLast > nFirst) ApplyPaletteToDIB(nLast - nFirst, pPalette, pDIB, nRamp, nFirst, nFirst);
}

}  // namespace

CDIB* CThresholdingOperator::MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                                                  int nNonMeasuredColor) {
  // Ownership sits in the unique_ptr so that the null return below frees the base bitmap;
  // release() at the end hands it to the caller.
  std::unique_ptr<CDIB> dib(COperator::MakeSurfaceThumbnail(pBank, rect, pPalette, nNonMeasuredColor));
  const CKXMatrix16* p = FirstMatrixInput(*this, pBank);
  if (!dib || !p) return nullptr;
  // A masked surface shows its heights on the first half of the table only.
  const int N = p->GetMask() ? 125 : 250;
  const double k = p->GetMask() ? 1.245 : 2.49;
  double lo = 0.0, hi = N;
  if (m_bTpThresholdSelected) {
    // k spreads 100 percent over 249 of the 250 entries, or 124.5 of 125 with a mask. Without a
    // mask, a fraction of 0.5 gives 250 - 50 * 2.49 = 125.5 and a fraction of 0 gives 1.
    lo = N - (100.0 - 100.0 * HeightFractionAtMaterialRatio(*p, m_dLowThreshold)) * k;
    hi = N - (100.0 - 100.0 * HeightFractionAtMaterialRatio(*p, m_dHighThreshold)) * k;
  } else if (m_bFractionThresholds) {
    lo = m_dLowThreshold * N, hi = m_dHighThreshold * N;
  } else if (const double R = MatrixGetZRangeMm(*p); R > 0.0) {
    // Depths count from the top, so the larger low threshold gives the smaller index. With R = 10,
    // a low depth of 8 gives entry 50 and a high depth of 2 gives entry 200. A flat surface keeps
    // the start values 0 and N, so its whole table counts as kept.
    lo = (R - m_dLowThreshold) / R * N, hi = (R - m_dHighThreshold) / R * N;
  }
  // NaN and infinities become 0 before the conversion to an integer; finite values are saturated,
  // then held inside the table.
  auto index = [N](double v) { return std::isfinite(v) ? std::clamp(SaturatedLong(v), 0, N) : 0; };
  // If the edges cross, the upper one is raised to the lower, so the three ranges painted below
  // meet without overlapping.
  const int nLo = index(lo), nHi = std::max(index(hi), nLo);
  const CKXPalette* pPhoto = GetDocumentPhotoPalette(m_pDocument);
  PaintEntries(dib.get(), pPhoto, N, 0, nLo);
  PaintEntries(dib.get(), pPhoto, N, nHi, N);
  PaintEntries(dib.get(), pPalette, N, nLo, nHi);
  return dib.release();
}

CDIB* CThresholdingOperator::MakeProfileThumbnail(CBankList* pBank, CDC* pDC, const RECT& rect, const CKXPalette*,
                                                  int) {
  const CKXMatrix16* p = FirstMatrixInput(*this, pBank);
  if (!p || p->GetStudiableType() != STUDIABLE_PROFILE) return nullptr;
  // Depths are not told from fractions here.
  double dHigh = 0.0, dLow = 0.0;
  if (m_bTpThresholdSelected) {
    dHigh = HeightFractionAtMaterialRatio(*p, m_dHighThreshold);
    dLow = HeightFractionAtMaterialRatio(*p, m_dLowThreshold);
  } else if (const double R = MatrixGetZRangeMm(*p); R > 0.0) {
    // Turns depths from the top into fractions from the bottom, as GetBandFractions does. A flat
    // profile leaves both at 0.
    dHigh = 1.0 - m_dHighThreshold / R, dLow = 1.0 - m_dLowThreshold / R;
  }
  std::unique_ptr<CKXMatrix16> thresholded;
  {
    // The progress window stays hidden while the copy is made.
    struct CHeld {
      // Held by an object rather than by two calls, so that the hold also ends on the failure
      // return.
      CHeld() { OperatorHost().HoldProgress(TRUE); }
      ~CHeld() { OperatorHost().HoldProgress(FALSE); }
    } held;
    if (!ThresholdHeights(p, thresholded, FALSE, m_bThreshold, dHigh, dLow,
                          ShowUserMessage, CurrentComputationContext()) || !thresholded) return nullptr;
  }
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(p, prefs);
  // Entry 0 the curve (standard colour 0), 1 the source (29), 253 the background (6).
  return MakeOverlaidCurvesBitmap(p, thresholded.get(), pDC, prefs, rect.right - rect.left, rect.bottom - rect.top, 0,
                                  29, 6);
}

void CThresholdingOperator::GetBandFractions(const CKXMatrix16& input, double& dHigh, double& dLow) {
  if (!m_bTpThresholdSelected && m_bFractionThresholds) {
    dHigh = m_dHighThreshold, dLow = m_dLowThreshold;
    return;
  }
  if (!m_bTpThresholdSelected) {
    const double R = MatrixGetZRangeMm(input);
    // A valid depth lies in 0..R. The finite tests catch NaN, which slips through the four
    // comparisons. A misfit changes the members, not just the outputs: the operator becomes a
    // ratio one with the defaults, and control falls through to the ratio conversion at the end.
    if (R < m_dHighThreshold || R < m_dLowThreshold || m_dHighThreshold < 0.0 || m_dLowThreshold < 0.0 ||
        !std::isfinite(m_dHighThreshold) || !std::isfinite(m_dLowThreshold)) {
      m_dHighThreshold = kDefaultHighRatio, m_dLowThreshold = kDefaultLowRatio;
      m_bTpThresholdSelected = TRUE;
    } else if (!(R > 0.0)) {
      // A flat studiable has no depth to divide by.
      dHigh = dLow = 0.0;
      return;
    } else {
      // With R = 0.02 mm, depths of 0.005 and 0.015 become 0.75 and 0.25.
      dHigh = 1.0 - m_dHighThreshold / R, dLow = 1.0 - m_dLowThreshold / R;
      return;
    }
  }
  dHigh = HeightFractionAtMaterialRatio(input, m_dHighThreshold);
  dLow = HeightFractionAtMaterialRatio(input, m_dLowThreshold);
}

BOOL CThresholdingOperator::DefineOperator(CView* pView) {
  COperatorWaitCursor wait;
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  const bool bProfile = pInput->GetStudiableType() == STUDIABLE_PROFILE;
  const WCHAR* s = bProfile ? kProfileThresholdSection : kSurfaceThresholdSection;
  // Outside macro mode the last dialog's values replace the members. In macro mode the members
  // stand, so the user's last dialog does not alter the operator's own parameters.
  if (!IsMacroMode(m_pDocument)) {
    m_bThreshold = ReadOperatorFlag(s, u"bThreshold", m_bThreshold);
    m_bTpThresholdSelected = ReadOperatorFlag(s, u"bTpThresholdSelected", m_bTpThresholdSelected);
    m_dHighThreshold = ReadOperatorDouble(s, u"nHighThreshold", m_dHighThreshold);
    m_dLowThreshold = ReadOperatorDouble(s, u"nLowThreshold", m_dLowThreshold);
  }
  // Ratios and depths both count from the highest point, so the high threshold is the smaller
  // number.
  if (m_dHighThreshold > m_dLowThreshold) std::swap(m_dHighThreshold, m_dLowThreshold);

  CThresholdDialogRecord record(bProfile ? u"C2DThresholdDlg" : u"CThresholdDlg");
  PrepareDialogRecord(record, *this, pView, pInput);
  record.m_bNonMeasured = !m_bThreshold;
  // The members hold percent. A ratio of 50 goes to the profile dialog as 0.5 and to the surface
  // dialog as 500; the division after the dialog undoes this.
  const double dRatioUnit = bProfile ? 0.01 : 10.0;
  const double dZUnit = ZUnitMm(*pInput);
  if (!m_bTpThresholdSelected) {
    const double R = MatrixGetZRangeMm(*pInput);
    // Depths remembered from a studiable with a larger range may not fit this one. The switch
    // comes before the record is filled, so that its mode and its numbers agree.
    if (R < m_dHighThreshold || R < m_dLowThreshold || m_dHighThreshold < 0.0 || m_dLowThreshold < 0.0) {
      m_bTpThresholdSelected = TRUE;
      m_dHighThreshold = kDefaultHighRatio, m_dLowThreshold = kDefaultLowRatio;
    }
  }
  record.m_bRatio = m_bTpThresholdSelected;
  if (m_bTpThresholdSelected) {
    record.m_dHigh = m_dHighThreshold * dRatioUnit, record.m_dLow = m_dLowThreshold * dRatioUnit;
  } else {
    // Depths are held in mm: with a Z unit of 0.001 mm, 0.005 goes to the dialog as 5.
    record.m_dHigh = m_dHighThreshold / dZUnit, record.m_dLow = m_dLowThreshold / dZUnit;
  }
  if (!OperatorHost().RunDialog(record)) return FALSE;

  m_bTpThresholdSelected = record.m_bRatio;
  if (m_bTpThresholdSelected) {
    m_dHighThreshold = record.m_dHigh / dRatioUnit, m_dLowThreshold = record.m_dLow / dRatioUnit;
  } else {
    m_dHighThreshold = record.m_dHigh * dZUnit, m_dLowThreshold = record.m_dLow * dZUnit;
  }
  m_bThreshold = !record.m_bNonMeasured;
  // The dialog gives back ratios or depths. Left on, this flag would make GetBandFractions take
  // new depths for fractions.
  m_bFractionThresholds = FALSE;
  WriteOperatorFlag(s, u"bThreshold", m_bThreshold);
  WriteOperatorFlag(s, u"bTpThresholdSelected", m_bTpThresholdSelected);
  WriteOperatorDouble(s, u"nHighThreshold", m_dHighThreshold);
  WriteOperatorDouble(s, u"nLowThreshold", m_dLowThreshold);
  return TRUE;
}

BOOL CThresholdingOperator::RunOperator() {
  COperatorWaitCursor wait;
  m_lstResults.RemoveAll();
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  double dHigh = 0.0, dLow = 0.0;
  // Must come before the texts are made: it can switch the operator from depths to ratios, and the
  // texts read the mode and thresholds it leaves.
  GetBandFractions(*pInput, dHigh, dLow);
  std::unique_ptr<CKXMatrix16> result;
  if (!ThresholdHeights(pInput, result, FALSE, m_bThreshold, dHigh, dLow, ShowUserMessage, CurrentComputationContext()) || !result) return FALSE;
  if (m_bTpThresholdSelected) {
    m_strHighText = FormatNumberWithPrefs(m_dHighThreshold);
    m_strLowText = FormatNumberWithPrefs(m_dLowThreshold);
    m_strUnitText = u"%";
  } else if (m_bFractionThresholds) {
    // Fractions are shown as the bearing ratios they cut at. Both are first turned into depths
    // from the top, R * (1 - f), and then looked up on a curve computed from the input.
    CKXMatrix16 density(101, 1), curve(101, 1);
    ComputeAbbottCurve(&density, pInput, &curve);
    const double R = MatrixGetZRangeMm(*pInput);
    m_strHighText = FormatNumberWithPrefs(MaterialRatioAtHeight(2, R * (1.0 - m_dHighThreshold), 0.0, &curve, pInput));
    m_strLowText = FormatNumberWithPrefs(MaterialRatioAtHeight(2, R * (1.0 - m_dLowThreshold), 0.0, &curve, pInput));
    m_strUnitText = u"%";
  } else {
    const double dZUnit = ZUnitMm(*pInput);
    m_strHighText = FormatNumberWithPrefs(m_dHighThreshold / dZUnit);
    m_strLowText = FormatNumberWithPrefs(m_dLowThreshold / dZUnit);
    m_strUnitText = pInput->GetLengthUnit(AXIS_Z);
  }
  m_lstResults.Add(result.release());
  return TRUE;
}

CString CThresholdingOperator::GetDescription(int nKind, const CKXObject*) const {
  if (nKind == 1) return LoadStringById(IDS_PROGRESS_THRESHOLDING);
  // The texts come from the last run that succeeded; until then they are empty.
  if (nKind == 2)
    return LoadStringById(IDS_THRESHOLDED) + u"  " + m_strHighText + u" - " + m_strLowText + u"  " + m_strUnitText;
  return LoadStringById(IDS_OPERATOR_UNKNOWN);
}

// ---- binary thresholding ---------------------------------------------------------------------------

CBinaryThresholdingOperator::CBinaryThresholdingOperator() { m_dLowThreshold = 0.0; }

CBinaryThresholdingOperator::CBinaryThresholdingOperator(UINT nInputId) : CThresholdingOperator(nInputId) {
  // The base class starts this at 99.5 percent. Here it is the bound passed to
  // BinaryImageFromThresholds next to a height fraction, so it has to be 0.
  m_dLowThreshold = 0.0;
  // The profile is read in this constructor but not in the default one, which MFC uses when it
  // loads an object and which leaves the values to Serialize.
  m_nReference = static_cast<int>(ShellGetProfileInt(kBinarySection, u"Reference", BINARY_FROM_MEAN_PLANE));
  m_bAbove = ShellGetProfileInt(kBinarySection, u"Above", 1) != 0;
  m_dThreshold = ReadOperatorDouble(kBinarySection, u"Threshold", 0.0);
}

CBinaryThresholdingOperator::~CBinaryThresholdingOperator() = default;

void CBinaryThresholdingOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Records the base class with its schema, so that the base part is read back by its own number
    // and not by that of this class.
    ar.SerializeClass(RUNTIME_CLASS(CThresholdingOperator));
    CThresholdingOperator::Serialize(ar);
    ar << m_dThreshold << static_cast<LONG>(m_nReference) << static_cast<LONG>(m_bAbove);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  // Has to be taken before SerializeClass, which puts the base class's schema in its place.
  const UINT nSchema = CheckedOperatorSchema(ar, CURRENT_SCHEMA);
  // Documents up to version 1 hold the base part without a class record; asking for one there
  // would read its data as class information.
  if (GetArchiveDocumentVersion(ar) > 1) ar.SerializeClass(RUNTIME_CLASS(CThresholdingOperator));
  CThresholdingOperator::Serialize(ar);
  m_dThreshold = 0.0, m_nReference = BINARY_FROM_LOWEST, m_bAbove = TRUE;
  LONG n = 0;
  if (nSchema >= 2) {
    ar >> m_dThreshold >> n;
    m_nReference = n;
  }
  // State 2 means mm relative to the reference. States 0 and 1 mark the older forms, which
  // InitOperator converts because that takes the input's range and unit. A schema 4 record, for
  // example, gets state 0.
  m_nThresholdState = nSchema >= 6 ? 2 : nSchema >= 2 ? 0 : 1;
  if (nSchema >= 3) {
    ar >> n;
    m_bAbove = n != 0;
  }
  if (nSchema >= 4) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  // Set again because the base part just loaded has overwritten it.
  m_dLowThreshold = 0.0;
  m_bReuseParameters = TRUE;
}

// The references are the modes of the model's relative heights: 0 none, 1 from the lowest point,
// 2 down from the highest.
double CBinaryThresholdingOperator::HeightFromThreshold(const CKXMatrix16& m, double t) const {
  // The inverse of ThresholdFromHeight as long as m_nReference stays the same; a threshold read
  // under another reference stands for another height.
  return ZAbsoluteToRelative(m_nReference, t, m);
}

double CBinaryThresholdingOperator::ThresholdFromHeight(const CKXMatrix16& m, double h) const {
  return ZRelativeToAbsolute(m_nReference, h, m);
}

BOOL CBinaryThresholdingOperator::InitOperator(BOOL) {
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  if (m_nThresholdState != 2) {
    // Old records hold a height above the lowest point in the Z unit, or a fraction of the range.
    double h = m_dThreshold;
    // A fraction first becomes a height in the Z unit: 0.5 of a range of 20 units is 10. Both old
    // forms then share the conversion to the reference and to mm.
    if (m_nThresholdState == 1) h *= RangeInZUnit(*pInput);
    m_dThreshold = ZRelativeToAbsoluteInLengthUnit(h, m_nReference, *pInput) * ZUnitMm(*pInput);
  }
  // The limits are the thresholds of the lowest and the highest point. A reference that counts
  // downwards gives them in reverse order, hence the swap.
  double a = ThresholdFromHeight(*pInput, 0.0), b = ThresholdFromHeight(*pInput, MatrixGetZRangeMm(*pInput));
  if (b < a) std::swap(a, b);
  if (!(m_dThreshold >= a)) m_dThreshold = a;  // NaN as well
  if (m_dThreshold > b) m_dThreshold = b;
  // Marks the value as converted, so a second call clamps it but does not convert it again.
  m_nThresholdState = 2;
  return TRUE;
}

BOOL CBinaryThresholdingOperator::DefineOperator(CView* pView) {
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  const double R = MatrixGetZRangeMm(*pInput);
  CBinaryThresholdDialogRecord record(u"CBinaryThresholdDlg");
  PrepareDialogRecord(record, *this, pView, pInput);
  record.m_nReference = m_nReference;
  record.m_bBelow = !m_bAbove;
  // The dialog counts from the top: a height of 0.015 mm in a range of 0.02 mm gives 25 percent. A
  // flat input gives 0 instead of a division by zero.
  record.m_dPercent = R > 0.0 ? (1.0 - HeightFromThreshold(*pInput, m_dThreshold) / R) * 100.0 : 0.0;
  const double dOffered = record.m_dPercent;
  const int nOfferedReference = record.m_nReference;
  if (!OperatorHost().RunDialog(record)) return FALSE;

  // A percentage given back as offered keeps the threshold: the round trip through the range would
  // turn 0 into rounding noise that the result's name then shows.
  m_nReference = record.m_nReference;
  // The new reference is already in the member, because ThresholdFromHeight expresses the height
  // in it. 25 percent of 0.02 mm goes back to a height of 0.015 mm. If the reference alone
  // changed, the same height is expressed anew.
  if (record.m_dPercent != dOffered || record.m_nReference != nOfferedReference)
    m_dThreshold = ThresholdFromHeight(*pInput, R * (1.0 - record.m_dPercent * 0.01));
  CTypedPtrArray<CObArray, CKXObject*> preview;
  record.TakePreviewResults(preview);
  for (INT_PTR i = 0; i < preview.GetSize(); ++i) {
    auto* image = dynamic_cast<CBinaryMatrix*>(preview[i]);
    // The first object is kept if it is a binary image. Whatever else the dialog returned is
    // deleted, including a first object of another class.
    if (image && i == 0) {
      m_pPreviewBinary.reset(image);
      m_bReuseParameters = FALSE;
    } else {
      delete preview[i];
    }
  }
  // Without an image from the dialog the run makes it: the user's OK still gives a result.
  if (!m_pPreviewBinary) m_bReuseParameters = TRUE;
  m_bAbove = !record.m_bBelow;
  ShellWriteProfileInt(kBinarySection, u"Reference", m_nReference);
  WriteOperatorDouble(kBinarySection, u"Threshold", m_dThreshold);
  ShellWriteProfileInt(kBinarySection, u"Above", m_bAbove);
  return TRUE;
}

BOOL CBinaryThresholdingOperator::RunOperator() {
  m_lstResults.RemoveAll();
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  // An image taken from the dialog skips this block and is delivered as it stands.
  if (m_bReuseParameters) {
    const double R = MatrixGetZRangeMm(*pInput);
    // A flat studiable has no range to divide by: everything is at the lowest point.
    const double f = R > 0.0 ? HeightFromThreshold(*pInput, m_dThreshold) / R : 0.0;
    CBinaryMatrix* pImage = nullptr;
    COperatorProgressLevel level;
    const int nDone = BinaryImageFromThresholds(&pImage, !m_bAbove, !m_bAbove, m_bAbove, level.Get(),
                                                std::isfinite(f) ? f : 0.0, m_dLowThreshold, pInput, CurrentComputationContext().GetMessageReceiver());
    // Taken over before the status is tested, so that an image left by a failed call is freed.
    m_pPreviewBinary.reset(pImage);
    if (!nDone) {
      m_pPreviewBinary.reset();
      return FALSE;
    }
  }
  if (!m_pPreviewBinary) return FALSE;
  m_lstResults.Add(m_pPreviewBinary.release());
  return TRUE;
}

CDIB* CBinaryThresholdingOperator::MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                                                        int nNonMeasuredColor) {
  std::unique_ptr<CDIB> dib(COperator::MakeSurfaceThumbnail(pBank, rect, pPalette, nNonMeasuredColor));
  const CKXMatrix16* p = FirstMatrixInput(*this, pBank);
  if (!dib || !p) return nullptr;
  // A flat input has no range: the fraction 0.
  const double R = MatrixGetZRangeMm(*p);
  const double f = R > 0.0 ? HeightFromThreshold(*p, m_dThreshold) / R : 0.0;
  // Entries below i stand for heights under the threshold. A fraction of 0.5 gives 124.5 before
  // the conversion to an integer; fractions outside 0..1 end at the edges of the table.
  const int i = std::isfinite(f) ? std::clamp(SaturatedLong(f * 249.0), 0, 250) : 0;
  const CKXPalette* pPhoto = GetDocumentPhotoPalette(m_pDocument);
  // The set grains in the given palette, the background in the photo palette.
  PaintEntries(dib.get(), m_bAbove ? pPhoto : pPalette, 250, 0, i);
  PaintEntries(dib.get(), m_bAbove ? pPalette : pPhoto, 250, i, 250);
  return dib.release();
}

CString CBinaryThresholdingOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  if (nKind == 1) return LoadStringById(IDS_BINARY_THRESHOLDING);
  if (nKind != 2) return LoadStringById(IDS_OPERATOR_UNKNOWN);
  const auto* m = dynamic_cast<const CKXMatrix16*>(pResult);
  // The Z unit comes from the result, so without a matrix there is no text. A threshold of 0.005
  // mm with a unit of 0.001 mm reads as 5.
  if (!m) return CString();
  return LoadStringById(IDS_BINARIZED) + u" (" + FormatNumberWithPrefs(m_dThreshold / ZUnitMm(*m)) + u" " +
         m->GetLengthUnit(AXIS_Z) + u")";
}
