/*
 * Edits the axes of a profile or surface through one TAxisEdition record per axis, in which a flag
 * beside each value says whether that value is to be applied. InitOperator fills the records from
 * the input and the last saved settings, DefineOperator passes the X, Y and Z ones through the
 * dialog and saves them again, and RunOperator applies them to a copy, so the input stays
 * unchanged. Values whose flag is off are there for display: ApplyAxisEdition ignores them.
 * InitOperator has to come before DefineOperator, which shows the records as they stand.
 */
#include "AxisEditionOperator.h"

#include <cmath>

#include "KXMatrix16.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "StudiableAccess.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "resource.h"

// VERSIONABLE_SCHEMA makes MFC leave the schema check to Serialize instead of refusing an object
// whose stored schema differs.
IMPLEMENT_SERIAL(CAxisEditionOperator, COperator, CAxisEditionOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

using namespace operator_support;

namespace {

constexpr const WCHAR* kAxisSection = u"Dialogs\\AxisEdition";

// n of an axis: the point count less one, the Z range in samples for Z.
double AxisIntervals(const CKXObject* p, SHORT nAxis) {
  // The maximum becomes a double before the subtraction, so a wide Z range cannot overflow an
  // integer.
  if (nAxis == AXIS_Z) return static_cast<double>(StudiableGetZMax(p)) - StudiableGetZMin(p);
  const LONGLONG n = StudiableGetAxisPointCount(p, nAxis);
  // 101 points give 100 intervals; one point or none gives 0, which callers must test before
  // dividing.
  return n > 0 ? static_cast<double>(n - 1) : 0.0;
}

// Each flag is written as a LONG and its value follows only when the flag is set, so a group has
// no fixed size. ReadGroup has to take the same fields in the same order, or everything after them
// in the archive is misread.
void WriteGroup(CArchive& ar, const TAxisEdition& r) {
  ar << static_cast<LONG>(r.m_bLengthModified);
  if (r.m_bLengthModified) ar << r.m_dNewLength;
  ar << static_cast<LONG>(r.m_bSpacingModified);
  if (r.m_bSpacingModified) ar << r.m_dNewSpacing;
  ar << static_cast<LONG>(r.m_bOffsetModified);
  if (r.m_bOffsetModified) ar << r.m_dNewOffset;
  ar << static_cast<LONG>(r.m_bUnitModified);
  if (r.m_bUnitModified) ar << r.m_sNewUnit;
  ar << static_cast<LONG>(r.m_bNameModified);
  if (r.m_bNameModified) ar << r.m_sNewName;
}

BOOL ReadFlag(CArchive& ar) {
  LONG n = 0;
  ar >> n;
  return n != 0;
}

void ReadGroup(CArchive& ar, TAxisEdition& r) {
  // The assignment inside the condition is intended: it stores the flag and tests it. A value
  // whose flag is off is not touched, so the caller has to reset the record first.
  if ((r.m_bLengthModified = ReadFlag(ar))) ar >> r.m_dNewLength;
  if ((r.m_bSpacingModified = ReadFlag(ar))) ar >> r.m_dNewSpacing;
  if ((r.m_bOffsetModified = ReadFlag(ar))) ar >> r.m_dNewOffset;
  if ((r.m_bUnitModified = ReadFlag(ar))) ar >> r.m_sNewUnit;
  if ((r.m_bNameModified = ReadFlag(ar))) ar >> r.m_sNewName;
}

// Builds the profile entry name for one axis: "m_dNewLength" with 'X' gives "m_dNewLengthXAxis".
// Reading and writing both go through here, so a change would leave saved settings unread.
CString ValueName(const WCHAR* pszValue, WCHAR cAxis) {
  CString s(pszValue);
  s += cAxis;
  s += u"Axis";
  return s;
}

// Values the studiable gives an axis record: the ones not modified, and the length or spacing that
// follows from the other.
void FillFromStudiable(TAxisEdition& r, const CKXObject* p, SHORT nAxis) {
  const double n = AxisIntervals(p, nAxis);
  if (!r.m_bNameModified) r.m_sNewName = StudiableGetAxisName(p, nAxis);
  if (r.m_bLengthModified) {
    // A length of 10 over 100 intervals gives a spacing of 0.1. With no interval the spacing stays
    // as it was, which avoids a division by zero.
    if (n > 0.0) r.m_dNewSpacing = r.m_dNewLength / n;
  } else if (!r.m_bSpacingModified) {
    r.m_dNewSpacing = StudiableGetStepInLengthUnits(p, nAxis);
    r.m_dNewLength = n * r.m_dNewSpacing;
  }
  // Runs after the length branch on purpose. When both flags are set and n is above 0, the spacing
  // has just been replaced by length / n, so the length wins and this line only computes it back.
  if (r.m_bSpacingModified) r.m_dNewLength = n * r.m_dNewSpacing;
  if (!r.m_bOffsetModified) r.m_dNewOffset = StudiableGetAxisOffset(p, nAxis);
  if (!r.m_bUnitModified) r.m_sNewUnit = StudiableGetLengthUnit(p, nAxis);
}

// A value is read only when its flag is set, and the record's current value is the default for a
// missing entry. The record should therefore already hold the studiable's values when this is
// called.
void ReadProfileGroup(TAxisEdition& r, WCHAR cAxis) {
  auto flag = [&](const WCHAR* name) { return ShellGetProfileInt(kAxisSection, ValueName(name, cAxis), 0) != 0; };
  auto number = [&](const WCHAR* name, double d) { return ReadOperatorDouble(kAxisSection, ValueName(name, cAxis), d); };
  auto text = [&](const WCHAR* name, const CString& s) {
    return ShellGetProfileString(kAxisSection, ValueName(name, cAxis), s);
  };
  if ((r.m_bLengthModified = flag(u"m_bLengthModified"))) r.m_dNewLength = number(u"m_dNewLength", r.m_dNewLength);
  if ((r.m_bSpacingModified = flag(u"m_bSpacingModified"))) r.m_dNewSpacing = number(u"m_dNewSpacing", r.m_dNewSpacing);
  if ((r.m_bOffsetModified = flag(u"m_bOffsetModified"))) r.m_dNewOffset = number(u"m_dNewOffset", r.m_dNewOffset);
  if ((r.m_bUnitModified = flag(u"m_bUnitModified"))) r.m_sNewUnit = text(u"m_sNewUnit", r.m_sNewUnit);
  if ((r.m_bNameModified = flag(u"m_bNameModified"))) r.m_sNewName = text(u"m_sNewName", r.m_sNewName);
}

void WriteProfileGroup(const TAxisEdition& r, WCHAR cAxis) {
  ShellWriteProfileInt(kAxisSection, ValueName(u"m_bLengthModified", cAxis), r.m_bLengthModified ? 1 : 0);
  ShellWriteProfileInt(kAxisSection, ValueName(u"m_bSpacingModified", cAxis), r.m_bSpacingModified ? 1 : 0);
  ShellWriteProfileInt(kAxisSection, ValueName(u"m_bOffsetModified", cAxis), r.m_bOffsetModified ? 1 : 0);
  ShellWriteProfileInt(kAxisSection, ValueName(u"m_bUnitModified", cAxis), r.m_bUnitModified ? 1 : 0);
  ShellWriteProfileInt(kAxisSection, ValueName(u"m_bNameModified", cAxis), r.m_bNameModified ? 1 : 0);
  // Values are written even when their flag is off; ReadProfileGroup looks at the flag first, so
  // such a value is not read back.
  WriteOperatorDouble(kAxisSection, ValueName(u"m_dNewLength", cAxis), r.m_dNewLength);
  WriteOperatorDouble(kAxisSection, ValueName(u"m_dNewSpacing", cAxis), r.m_dNewSpacing);
  WriteOperatorDouble(kAxisSection, ValueName(u"m_dNewOffset", cAxis), r.m_dNewOffset);
  ShellWriteProfileString(kAxisSection, ValueName(u"m_sNewUnit", cAxis), r.m_sNewUnit);
  ShellWriteProfileString(kAxisSection, ValueName(u"m_sNewName", cAxis), r.m_sNewName);
}

}  // namespace

BOOL CAxisEditionOperator::HasYRecord() const {
  // A determined input type takes precedence over the flags read from a document; with neither
  // known the answer is FALSE.
  if (m_bInputTypeKnown) return m_nInputType == OPERATOR_INPUT_SURFACE || m_nInputType == OPERATOR_INPUT_SURFACE_SERIES;
  return m_bStoredKnown && m_bStoredY;
}

BOOL CAxisEditionOperator::HasTRecord() const {
  if (m_bInputTypeKnown)
    return m_nInputType == OPERATOR_INPUT_PROFILE_SERIES || m_nInputType == OPERATOR_INPUT_SURFACE_SERIES;
  return m_bStoredKnown && m_bStoredT;
}

void CAxisEditionOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Without a known type or stored flags, both answers below would be FALSE and the Y record of
    // a surface would be lost on saving, so the type is determined first if the input can still be
    // reached.
    if (!m_bInputTypeKnown && !m_bStoredKnown && GetInputStudiable(0)) DetermineInputType();
    // Taken once, so that the two flags written and the groups that follow them agree.
    const BOOL bY = HasYRecord(), bT = HasTRecord();
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(bY) << static_cast<LONG>(bT);
    WriteGroup(ar, m_XAxis);
    if (bY) WriteGroup(ar, m_YAxis);
    WriteGroup(ar, m_ZAxis);
    if (bT) WriteGroup(ar, m_TAxis);
    // 64 reserved bytes close the object; loading skips the same number, so the two counts must
    // stay equal.
    model_archive::WriteZeros(ar, 64);
    return;
  }
  ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  m_bStoredY = ReadFlag(ar);
  m_bStoredT = ReadFlag(ar);
  m_bStoredKnown = TRUE;
  // ReadGroup leaves unflagged values alone, so the reset keeps values from an earlier state out
  // of the loaded records.
  m_XAxis = m_YAxis = m_ZAxis = m_TAxis = TAxisEdition();
  ReadGroup(ar, m_XAxis);
  if (m_bStoredY) ReadGroup(ar, m_YAxis);
  ReadGroup(ar, m_ZAxis);
  if (m_bStoredT) ReadGroup(ar, m_TAxis);
  model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  m_bReuseParameters = TRUE;
}

// Prepares the records that apply to the input's type. When the document re-applies its operators,
// the flagged values are kept and the others are taken from the present input; otherwise the
// records start again from the input and the profile.
BOOL CAxisEditionOperator::InitOperator(BOOL) {
  const CKXObject* p = GetInputStudiable(0);
  if (!p) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  struct TAxis {
    TAxisEdition* pRecord;
    SHORT nAxis;
    WCHAR cLetter;
    BOOL bApplies;
  };
  const TAxis axes[] = {{&m_XAxis, AXIS_X, u'X', TRUE},
                        {&m_YAxis, AXIS_Y, u'Y', HasYRecord()},
                        {&m_ZAxis, AXIS_Z, u'Z', TRUE},
                        {&m_TAxis, AXIS_SERIES, u'T', HasTRecord()}};
  const BOOL bReapplying = IsReapplying(m_pDocument);
  for (const TAxis& a : axes) {
    if (!a.bApplies) continue;
    if (!bReapplying) {
      *a.pRecord = TAxisEdition();
      // This first fill supplies the defaults for the profile read.
      FillFromStudiable(*a.pRecord, p, a.nAxis);
      ReadProfileGroup(*a.pRecord, a.cLetter);
    }
    // The second fill is needed because the profile may have set a length or spacing flag: it
    // derives the other value from the one just read, for this input's own number of intervals.
    FillFromStudiable(*a.pRecord, p, a.nAxis);
    ConvertAxisRecordToUserUnits(*a.pRecord);
  }
  return TRUE;
}

BOOL CAxisEditionOperator::DefineOperator(CView* pView) {
  CAxisEditionDialogRecord record;
  PrepareDialogRecord(record, *this, pView, GetInputStudiable(0));
  record.m_XAxis = m_XAxis, record.m_YAxis = m_YAxis, record.m_ZAxis = m_ZAxis;
  // A cancelled dialog returns here, with neither the members nor the saved settings changed.
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_XAxis = record.m_XAxis, m_YAxis = record.m_YAxis, m_ZAxis = record.m_ZAxis;
  WriteProfileGroup(m_XAxis, u'X');
  if (HasYRecord()) WriteProfileGroup(m_YAxis, u'Y');
  WriteProfileGroup(m_ZAxis, u'Z');
  if (HasTRecord()) WriteProfileGroup(m_TAxis, u'T');
  return TRUE;
}

void CAxisEditionOperator::ApplyAxisEdition(const TAxisEdition& r, CKXMatrix16& m, SHORT nAxis) {
  // An axis other than X or Y is treated as Z, whose count is the sample range.
  const double n = nAxis == AXIS_X   ? m.GetNx() - 1.0
                   : nAxis == AXIS_Y ? m.GetNy() - 1.0
                                     : static_cast<double>(m.GetZMax()) - m.GetZMin();
  const double dRatio = m.GetUnitRatio(nAxis);
  // Kept before SetStep can overwrite it, as the unit change below needs the old step.
  const double dOldStep = m.GetStep(nAxis);
  // The matrix holds the step in its own step unit, and the ratio converts from the length unit.
  // With a ratio of 1000, a length of 5 over 100 intervals is stored as 5 / 100 * 1000 = 50. When
  // the unit changes too, step and length unit become the same and the factor is 1.
  if (r.m_bLengthModified && n > 0.0) m.SetStep(nAxis, r.m_dNewLength / n * (r.m_bUnitModified ? 1.0 : dRatio));
  if (r.m_bSpacingModified) m.SetStep(nAxis, r.m_dNewSpacing * (r.m_bUnitModified ? 1.0 : dRatio));
  if (r.m_bOffsetModified) m.SetAxisOffset(nAxis, r.m_dNewOffset);
  if (r.m_bUnitModified) {
    m.SetLengthUnit(nAxis, r.m_sNewUnit);
    m.SetStepUnit(nAxis, r.m_sNewUnit);
    // A unit change alone keeps the number and replaces its unit: a step of 50 with ratio 1000
    // reads 0.05 in the old length unit and becomes 0.05 in the new one. A zero ratio leaves the
    // step as it is.
    if (!r.m_bLengthModified && !r.m_bSpacingModified && dRatio != 0.0) m.SetStep(nAxis, dOldStep / dRatio);
    m.SetUnitRatio(nAxis, 1.0);
  }
  if (r.m_bNameModified) m.SetAxisName(nAxis, r.m_sNewName);
}

void CAxisEditionOperator::ConvertAxisRecordToUserUnits(TAxisEdition& r) {
  const BOOL bMetric = IsMetricSystem();
  const BOOL bConvert = bMetric ? IsImperialLengthUnit(r.m_sNewUnit) : IsMetricLengthUnit(r.m_sNewUnit);
  if (!bConvert) return;
  const CString target = bMetric ? CString(u"mm") : CString(u"in");
  // Both factors are relative to the millimetre, so their quotient leads from the record's unit to
  // the target: 25.4 from inches to mm.
  const double f = UnitToMillimetreFactor(r.m_sNewUnit) / UnitToMillimetreFactor(target);
  double dLength = r.m_dNewLength * f;
  const double dSpacing = r.m_dNewSpacing * f;
  CString unit = target;
  AdjustUnitPrefix(&dLength, &unit, 1);
  r.m_dNewLength = dLength;
  // AdjustUnitPrefix may have changed the unit to suit the length, so the spacing is rescaled to
  // that same unit. A spacing of 0.0254 mm becomes 25.4 if the length ended up in µm.
  r.m_dNewSpacing = dSpacing * UnitToMillimetreFactor(target) / UnitToMillimetreFactor(unit);
  r.m_sNewUnit = unit;
}

BOOL CAxisEditionOperator::RunOperator() {
  m_lstResults.RemoveAll();
  const CKXObject* p = GetInputStudiable(0);
  if (!p) return FALSE;
  const int nType = p->GetStudiableType();
  if (nType != STUDIABLE_PROFILE && nType != STUDIABLE_SURFACE) return FALSE;
  const auto* input = dynamic_cast<const CKXMatrix16*>(p);
  if (!input) return FALSE;
  std::unique_ptr<CKXMatrix16> result;
  // The copy and its edits stay in a local pointer: if RunGuarded reports failure, the partial
  // copy is freed and the result list stays empty.
  if (!RunGuarded([&]() -> BOOL {
        result = std::make_unique<CKXMatrix16>(*input);
        ApplyAxisEdition(m_XAxis, *result, AXIS_X);
        if (nType == STUDIABLE_SURFACE) ApplyAxisEdition(m_YAxis, *result, AXIS_Y);
        ApplyAxisEdition(m_ZAxis, *result, AXIS_Z);
        // Comes after the edits, so the preferences work on the new steps and units.
        result->ApplyUnitPreferences(CurrentComputationContext());
        return TRUE;
      }))
    return FALSE;
  m_lstResults.InsertAt(0, result.release());
  return TRUE;
}

CString CAxisEditionOperator::GetDescription(int nKind, const CKXObject*) const {
  return DescribeByKind(nKind, IDS_AXIS_EDITION, IDS_AXIS_EDITION);
}
