/*
 * Stores operator flags and doubles under the current user, reads positions and lengths in the X
 * axis' unit, and moves step lists and preview results between owners. ReadCommandPositions reads
 * its four numbers through ReadCommandNumber, which carries one index along the text, and turns
 * them into fractions of the X extent. The step list functions and CheckedOperatorSchema refuse a
 * bad record by throwing an archive exception, so their callers must be ready for one.
 * AppendStepCopies and TakeWantedPreviews hand over objects that the receiver then has to delete.
 */
#include "OperatorHelpers.h"

#include <charconv>
#include <climits>
#include <string>
#include <cmath>

#include "Archive.h"
#include "Exceptions.h"
#include "KXBaseMatrix.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "OperatorHost.h"
#include "NumbersPrefs.h"
#include "RegistryHelpers.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Saturated.h"

BOOL ReadOperatorFlag(const WCHAR* pszSection, const WCHAR* pszValue, BOOL bDefault) {
  return CRegistryHelpers::ReadUserRegistryBool(pszSection, pszValue, bDefault);
}

void WriteOperatorFlag(const WCHAR* pszSection, const WCHAR* pszValue, BOOL b) {
  CRegistryHelpers::WriteUserRegistryBool(pszSection, pszValue, b ? TRUE : FALSE);
}

double ReadOperatorDouble(const WCHAR* pszSection, const WCHAR* pszValue, double dDefault) {
  // Only the stored form counts: a decimal text someone typed into the store is not a value.
  const CString strText = CRegistryHelpers::ReadRegistryString(HKEY_CURRENT_USER, pszSection, pszValue, CString());
  double d = 0.0;
  return DecodeRegistryDouble(strText, d) && std::isfinite(d) ? d : dDefault;
}

void WriteOperatorDouble(const WCHAR* pszSection, const WCHAR* pszValue, double d) {
  CRegistryHelpers::WriteUserRegistryDouble(pszSection, pszValue, d);
}

// The sign of the length does not count. A length of 10 at a spacing of 3 gives trunc(3.33) + 1 =
// 4 points, the first one at the start.
int PointCountForSpacing(double dLength, double dSpacing) {
  if (!(dSpacing > 0.0) || !std::isfinite(dSpacing) || !std::isfinite(dLength)) return 0;
  const double n = std::trunc(std::fabs(dLength) / dSpacing) + 1.0;
  // The test is made on the double, before the conversion, because a tiny spacing can give a count
  // far beyond what an int holds.
  return n >= static_cast<double>(INT_MAX) ? INT_MAX : SaturatedLong(n);
}

double OperatorMmFactor(const CString& strUnit) {
  const double f = UnitToMillimetreFactor(strUnit);
  return f > 0.0 ? f : 1.0;
}

namespace {

constexpr int kMaxCommandWord = 64;

bool IsCommandBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Leaves i just behind the word it read, so that the next call goes on from there. At the end of
// the text the word is empty and the result is 0.
double ReadCommandNumber(const CString& s, int& i) {
  const int n = s.GetLength();
  while (i < n && IsCommandBlank(s[i])) ++i;
  std::string word;
  // A word longer than the limit is still passed over to its end, or its tail would be read as the
  // next number. A character outside ASCII becomes '?', which makes the whole word unreadable.
  for (; i < n && !IsCommandBlank(s[i]); ++i)
    if (static_cast<int>(word.size()) < kMaxCommandWord) word += s[i] < 128 ? static_cast<char>(s[i]) : '?';
  // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over here.
  size_t k = !word.empty() && word[0] == '+' ? 1 : 0;
  double d = 0.0;
  const auto r = std::from_chars(word.data() + k, word.data() + word.size(), d, std::chars_format::general);
  // The whole word must be used up: "12mm" counts as 0, not as 12.
  return r.ec == std::errc() && r.ptr == word.data() + word.size() && std::isfinite(d) ? d : 0.0;
}

}  // namespace

BOOL ReadCommandPositions(const CString& strArguments, int nStart, const CKXBaseMatrix& matrix, double v[4]) {
  int i = nStart;
  // The numbers wait here until the unit is accepted, which keeps v untouched when the result is
  // FALSE.
  double read[4];
  for (double& x : read) x = ReadCommandNumber(strArguments, i);
  const int n = strArguments.GetLength();
  while (i < n && IsCommandBlank(strArguments[i])) ++i;
  CString strUnit = strArguments.Mid(i, kMaxCommandWord);
  strUnit.TrimRight();
  double f = 0.0;
  if (strUnit.CompareNoCase(u"percent") == 0) {
    f = 0.01;
  } else {
    const CString strBase = GetUnitFamilyBaseUnit(strUnit);
    const double dLength = matrix.GetXLengthMm();
    // The empty base is tested by itself, since two units without a family would otherwise compare
    // as equal. The length must be positive because it is the divisor below.
    if (strBase.IsEmpty() || strBase != GetUnitFamilyBaseUnit(matrix.GetLengthUnit(AXIS_X)) || !(dLength > 0.0))
      return FALSE;
    // On an X extent of 20 mm a unit with factor 1 gives f = 0.05, so a position of 5 becomes
    // 0.25.
    f = UnitToMillimetreFactor(strUnit) / dLength;
  }
  for (int k = 0; k < 4; ++k) v[k] = read[k] * f;
  return TRUE;
}

CString FormatLengthInXUnit(double dMm, const CKXBaseMatrix& matrix) {
  const CString strUnit = matrix.GetLengthUnit(AXIS_X);
  return FormatNumberWithPrefs(dMm / OperatorMmFactor(strUnit)) + u" " + strUnit;
}

UINT CheckedOperatorSchema(CArchive& ar, UINT nCurrent) {
  const UINT nSchema = ar.GetObjectSchema();
  if (nSchema == 0 || nSchema > nCurrent) AfxThrowArchiveException(CArchiveException::badSchema);
  return nSchema;
}

void PrepareDialogRecord(COperatorDialogRecord& record, COperator& op, CView* pView, const CKXObject* pInput) {
  record.m_pParent = pView;
  record.m_pOperator = &op;
  record.m_bMacroMode = op.m_pDocument ? op.m_pDocument->m_nOpenMode != OPEN_PLAIN : FALSE;
  record.m_pInput = pInput;
}

void AppendStepCopies(const CLevelOpArray& from, CLevelOpArray& to) {
  for (INT_PTR i = 0; i < from.GetSize(); ++i)
    if (from[i]) to.Add(new CLevelOperation(*from[i]));
}

// Previews are matched to the wanted slots only: when just the second is wanted, it takes the
// first preview. A preview that is no CKXMatrix16 still uses up its place and is deleted at the
// end.
BOOL TakeWantedPreviews(COperatorDialogRecord& record, std::unique_ptr<CKXMatrix16>& first, BOOL bWantFirst,
                        std::unique_ptr<CKXMatrix16>& second, BOOL bWantSecond) {
  CTypedPtrArray<CObArray, CKXObject*> preview;
  record.TakePreviewResults(preview);
  std::unique_ptr<CKXMatrix16>* targets[2] = {bWantFirst ? &first : nullptr, bWantSecond ? &second : nullptr};
  BOOL bAll = TRUE;
  INT_PTR k = 0;
  for (std::unique_ptr<CKXMatrix16>* slot : targets) {
    if (!slot) continue;
    auto* m = k < preview.GetSize() ? dynamic_cast<CKXMatrix16*>(preview[k]) : nullptr;
    if (m) {
      slot->reset(m);
      // The slot owns the matrix now; the null keeps the loop at the end from deleting it as well.
      preview[k] = nullptr;
    } else {
      bAll = FALSE;
    }
    ++k;
  }
  for (INT_PTR i = 0; i < preview.GetSize(); ++i) delete preview[i];
  return bAll;
}

void WriteStepList(CArchive& ar, const CLevelOpArray& steps) {
  ar << static_cast<DWORD>(steps.GetSize());
  for (INT_PTR i = 0; i < steps.GetSize(); ++i) ar.WriteObject(steps[i]);
}

void ReadStepList(CArchive& ar, CLevelOpArray& steps) {
  DWORD nSteps = 0;
  ar >> nSteps;
  // An object takes at least its two-byte tag.
  ar.CheckRemaining(static_cast<ULONGLONG>(nSteps) * 2);
  try {
    for (DWORD i = 0; i < nSteps; ++i)
      if (auto* step = static_cast<CLevelOperation*>(ar.ReadOwnedObject(RUNTIME_CLASS(CLevelOperation))))
        steps.Add(step);
  } catch (...) {
    // The steps were created by this read and the caller gets no list on an error, so they are
    // freed before the exception goes on.
    DeleteAllObjects(steps);
    throw;
  }
}
