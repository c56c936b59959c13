// Header conversions between matrix studiables and the own surface-file format.
#include "KXMatrixVelkHeader.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Exceptions.h"
#include "TextHelpers.h"
#include "Units.h"
#include "Utilities.h"
#include "WideVelkHeader.h"

namespace {

constexpr int kNameChars = 30;
constexpr int kAxisTextChars = 16;
// With the terminator counted this makes 32767, the largest value the 16-bit comment size can
// hold.
constexpr int kMaxCommentLength = 32766;

// The text of a fixed 8-bit field that may lack its terminator.
CString FieldText(const char* p, size_t nSize) { return CString(CStringA(p, static_cast<int>(strnlen(p, nSize)))); }

// A wide blank-padded field: at most n characters, up to a terminator, trailing blanks removed.
CString WideFieldText(const WCHAR* p, int n) {
  // The terminator is looked for first and blanks are trimmed after, so blanks within the text
  // stay. A field of 16 characters holding mm and 14 blanks gives mm, and one of blanks alone
  // gives an empty text.
  int len = 0;
  while (len < n && p[len] != 0) ++len;
  while (len > 0 && p[len - 1] == u' ') --len;
  return CString(p, len);
}

// The name of the unit of that code whose factor is exactly 1: the reference unit of the family.
CString ReferenceUnitName(int nCode) {
  // Runs through the unit table and takes the first entry with this code and factor 1; a code
  // without such an entry gives the text unknown.
  int n = 0;
  const TUnitCodeName* pTable = GetUnitCodeNames(&n);
  for (int i = 0; i < n; ++i)
    if (pTable[i].nCode == nCode && pTable[i].dFactor == 1.0) return CString(pTable[i].pszWide);
  return CString(u"unknown");
}

// Code and factors of one axis for writing; throws when the step unit is of another family.
void AxisUnitsForWriting(const CString& strStepUnit, const CString& strLengthUnit, int& nCode, double& dStepFactor,
                         double& dLengthFactor) {
  // The header has one unit code per axis, shared by step and length, so the two units may differ
  // in factor but not in code. The outputs are set after the check and stay untouched when it
  // throws.
  const TUnitCode step = TUnitCode::FromText(strStepUnit);
  const TUnitCode length = TUnitCode::FromText(strLengthUnit);
  if (length.GetCode() < 0 || length.GetCode() >= UNIT_CODE_COUNT || step.GetCode() != length.GetCode())
    AfxThrowUserException();
  nCode = length.GetCode();
  dStepFactor = step.GetFactor();
  dLengthFactor = length.GetFactor();
}

// A Z limit as the 32-bit field of a header holds it: real limits truncated and saturated.
template <class T>
int32_t HeaderZLimit(T z) {
  // For double samples 12.9 becomes 12, -3.7 becomes -3 and 1e12 becomes 2147483647. Integer
  // samples pass unchanged.
  if constexpr (std::is_floating_point_v<T>)
    return SaturatedLong(std::clamp(std::trunc(z), -2147483648.0, 2147483647.0));
  else
    return z;
}

// This header has neither separate step and length units nor a ratio. Steps and offsets are
// therefore multiplied into the reference unit of their axis, which is the unit FromVelkInfos
// assigns on reading.
template <class T>
void ToVelkInfos(const CKXMatrix<T>& m, TVelkObjectInfos& infos) {
  // Everything that can fail first, so that a refused object leaves the structure as it was.
  int nCode[3];
  double dStepFactor[3], dLengthFactor[3];
  AxisUnitsForWriting(m.m_strXStepUnit, m.m_strXLengthUnit, nCode[0], dStepFactor[0], dLengthFactor[0]);
  AxisUnitsForWriting(m.m_strYStepUnit, m.m_strYLengthUnit, nCode[1], dStepFactor[1], dLengthFactor[1]);
  AxisUnitsForWriting(m.m_strZStepUnit, m.m_strZLengthUnit, nCode[2], dStepFactor[2], dLengthFactor[2]);

  infos.nObjectType = m.GetStudiableType();
  CopyToAnsiBuffer(kNameChars, infos.strObjectName, VelkHeaderName(m));
  CopyToAnsiBuffer(kNameChars, infos.strOperatorName, m.m_strOperatorName.Left(kNameChars));
  // Keeps the low 16 bits, the width of the header field.
  infos.nAcquisitionType = static_cast<int16_t>(m.m_nAcquisitionType & 0xFFFF);
  infos.nTracking = 0;
  infos.nSpecialPoints = m.GetMask() ? 1 : 0;
  infos.nAbsolute = m.m_bZAbsolute;
  infos.fGaugeResolution = static_cast<float>(m.m_dGaugeResolution);
  infos.nZMin = HeaderZLimit(m.m_zMin);
  infos.nZMax = HeaderZLimit(m.m_zMax);
  infos.nXCount = m.m_nx;
  infos.nYCount = m.m_ny;
  // Steps are scaled by the step unit's factor and offsets by the length unit's, since the matrix
  // may hold them in different units. With a step factor of 0.001, a step of 500 is written as
  // 0.5. The product is formed in double and narrowed to float last.
  infos.fXStep = static_cast<float>(m.m_dXStep * dStepFactor[0]);
  infos.fYStep = static_cast<float>(m.m_dYStep * dStepFactor[1]);
  infos.fZStep = static_cast<float>(m.m_dZStep * dStepFactor[2]);
  infos.fXOffset = static_cast<float>(m.m_dXOffset * dLengthFactor[0]);
  infos.fYOffset = static_cast<float>(m.m_dYOffset * dLengthFactor[1]);
  infos.fZOffset = static_cast<float>(m.m_dZOffset * dLengthFactor[2]);
  CopyToAnsiBuffer(kAxisTextChars, infos.strXAxisName, m.m_strXName);
  CopyToAnsiBuffer(kAxisTextChars, infos.strYAxisName, m.m_strYName);
  CopyToAnsiBuffer(kAxisTextChars, infos.strZAxisName, m.m_strZName);
  infos.nXUnitCode = nCode[0];
  infos.nYUnitCode = nCode[1];
  infos.nZUnitCode = nCode[2];
  // Code 0 stands for a unit known by its text alone, so the text goes along. For other codes
  // UnitForReading finds the name from the code, and the text field is left as it was.
  if (nCode[0] == 0) CopyToAnsiBuffer(kAxisTextChars, infos.strXUnit, m.m_strXLengthUnit);
  if (nCode[1] == 0) CopyToAnsiBuffer(kAxisTextChars, infos.strYUnit, m.m_strYLengthUnit);
  if (nCode[2] == 0) CopyToAnsiBuffer(kAxisTextChars, infos.strZUnit, m.m_strZLengthUnit);
  infos.nInverted = 0;
  infos.nRectified = 0;
  infos.nSecond = m.m_nSecond;
  infos.nMinute = m.m_nMinute;
  infos.nHour = m.m_nHour;
  infos.nDay = m.m_nDay;
  infos.nMonth = m.m_nMonth;
  infos.nYear = m.m_nYear;
  infos.fAcquisitionLength = static_cast<float>(m.m_dMeasureDuration);
  // The size counts a terminator unless the comment is empty: 0 characters give 0, 10 give 11, and
  // 40000 are cut to 32766 and give 32767.
  const int nComment = m.m_strComment.GetLength();
  infos.nCommentSize = static_cast<int16_t>(nComment == 0 ? 0 : std::min(nComment, kMaxCommentLength) + 1);
}

template <class T>
void FromVelkInfos(CKXMatrix<T>& m, const TVelkObjectInfos& infos) {
  // UnitForReading throws on a code out of range, so all three units are resolved before the
  // matrix is changed.
  const CString strX = UnitForReading(infos.nXUnitCode, infos.strXUnit, sizeof(infos.strXUnit));
  const CString strY = UnitForReading(infos.nYUnitCode, infos.strYUnit, sizeof(infos.strYUnit));
  const CString strZ = UnitForReading(infos.nZUnitCode, infos.strZUnit, sizeof(infos.strZUnit));

  m.m_strName = FieldText(infos.strObjectName, sizeof(infos.strObjectName));
  m.m_strOperatorName = FieldText(infos.strOperatorName, sizeof(infos.strOperatorName));
  m.m_nAcquisitionType = infos.nAcquisitionType;
  m.m_bZAbsolute = infos.nAbsolute;
  m.m_dGaugeResolution = infos.fGaugeResolution;
  // The limits are taken from the header as they are; the samples are not looked at here.
  m.m_zMin = static_cast<T>(infos.nZMin);
  m.m_zMax = static_cast<T>(infos.nZMax);
  m.m_dXStep = infos.fXStep;
  m.m_dYStep = infos.fYStep;
  m.m_dZStep = infos.fZStep;
  m.m_dXOffset = ReduceOffsetToFiveDecimals(infos.fXOffset);
  m.m_dYOffset = ReduceOffsetToFiveDecimals(infos.fYOffset);
  m.m_dZOffset = ReduceOffsetToFiveDecimals(infos.fZOffset);
  m.m_strXName = FieldText(infos.strXAxisName, sizeof(infos.strXAxisName));
  m.m_strYName = FieldText(infos.strYAxisName, sizeof(infos.strYAxisName));
  m.m_strZName = FieldText(infos.strZAxisName, sizeof(infos.strZAxisName));
  // One unit serves both step and length, which is why the ratios below are set to 1.
  m.m_strXLengthUnit = m.m_strXStepUnit = strX;
  m.m_strYLengthUnit = m.m_strYStepUnit = strY;
  m.m_strZLengthUnit = m.m_strZStepUnit = strZ;
  m.m_dXRatio = m.m_dYRatio = m.m_dZRatio = 1.0;
  m.m_nSecond = infos.nSecond;
  m.m_nMinute = infos.nMinute;
  m.m_nHour = infos.nHour;
  m.m_nDay = infos.nDay;
  m.m_nMonth = infos.nMonth;
  m.m_nYear = infos.nYear;
  m.m_dMeasureDuration = infos.fAcquisitionLength;
  // The header carries just the size of the comment, so the old text is cleared rather than left
  // beside the new header.
  m.m_strComment.Empty();
}

// This header has its own fields for step unit, length unit and ratio on each axis, so values are
// stored in the matrix's units without conversion, and no unit family is checked as ToVelkInfos
// does.
template <class T>
void ToWideHeader(const CKXMatrix<T>& m, VelkObjectHeader& h) {
  // Goes first, so that fields not assigned below keep their defaults.
  InitDefaultVelkHeader(h);
  h.nObjectType = static_cast<SHORT>(m.GetStudiableType());
  CopyToBlankPaddedField(h.strObjectName, kNameChars, VelkHeaderName(m));
  CopyToBlankPaddedField(h.strOperatorName, kNameChars, m.m_strOperatorName);
  h.nAcquisitionType = static_cast<SHORT>(m.m_nAcquisitionType);
  h.fGaugeResolution = static_cast<FLOAT>(m.m_dGaugeResolution);
  h.nZMin = HeaderZLimit(m.m_zMin);
  h.nZMax = HeaderZLimit(m.m_zMax);
  h.nXCount = m.m_nx;
  h.nYCount = m.m_ny;
  h.nXYCount = static_cast<LONG>(static_cast<long long>(m.m_nx) * m.m_ny);
  h.fXStep = static_cast<FLOAT>(m.m_dXStep);
  h.fYStep = static_cast<FLOAT>(m.m_dYStep);
  h.fZStep = static_cast<FLOAT>(m.m_dZStep);
  CopyToBlankPaddedField(h.strXAxisName, kAxisTextChars, m.m_strXName);
  CopyToBlankPaddedField(h.strYAxisName, kAxisTextChars, m.m_strYName);
  CopyToBlankPaddedField(h.strZAxisName, kAxisTextChars, m.m_strZName);
  CopyToBlankPaddedField(h.strXStepUnit, kAxisTextChars, m.m_strXStepUnit);
  CopyToBlankPaddedField(h.strYStepUnit, kAxisTextChars, m.m_strYStepUnit);
  CopyToBlankPaddedField(h.strZStepUnit, kAxisTextChars, m.m_strZStepUnit);
  CopyToBlankPaddedField(h.strXLengthUnit, kAxisTextChars, m.m_strXLengthUnit);
  CopyToBlankPaddedField(h.strYLengthUnit, kAxisTextChars, m.m_strYLengthUnit);
  CopyToBlankPaddedField(h.strZLengthUnit, kAxisTextChars, m.m_strZLengthUnit);
  h.fXUnitRatio = static_cast<FLOAT>(m.m_dXRatio);
  h.fYUnitRatio = static_cast<FLOAT>(m.m_dYRatio);
  h.fZUnitRatio = static_cast<FLOAT>(m.m_dZRatio);
  h.nSecond = m.m_nSecond;
  h.nMinute = m.m_nMinute;
  h.nHour = m.m_nHour;
  h.nDay = m.m_nDay;
  h.nMonth = m.m_nMonth;
  h.nYear = m.m_nYear;
  std::memset(h.reserved318, 0, sizeof(h.reserved318));
  h.fAcquisitionLength = static_cast<FLOAT>(m.m_dMeasureDuration);
  // Counts characters without a terminator, unlike the size in ToVelkInfos, and is capped at the
  // largest 16-bit value.
  h.nCommentSize = static_cast<SHORT>(std::min(m.m_strComment.GetLength(), 32767));
  h.nPrivateSize = 0;
  std::fill_n(h.ClientInfo, 64, u'\0');
  h.fXOffset = static_cast<FLOAT>(m.m_dXOffset);
  h.fYOffset = static_cast<FLOAT>(m.m_dYOffset);
  h.fZOffset = static_cast<FLOAT>(m.m_dZOffset);
  std::memset(h.reserved478, 0, sizeof(h.reserved478));
}

// A ratio rounded to a whole number; a ratio that would round to 0 (a step unit larger than the
// length unit) keeps its value, since a zero ratio has no meaning.
double RoundedRatio(float f) {
  // Removes the noise of the float form: 999.9999 becomes 1000. A stored 0.001 rounds to 0 and is
  // returned as it stands.
  const LONG n = RoundToLong(f);
  return n != 0 ? static_cast<double>(n) : static_cast<double>(f);
}

// The counterpart of ToWideHeader: step unit, length unit and ratio are read separately for each
// axis. Ratios are rounded and offsets reduced to undo what storage as float did to them.
template <class T>
void FromWideHeader(CKXMatrix<T>& m, const VelkObjectHeader& h) {
  std::fenv_t env;
  // Saves the floating-point environment and asks for non-stop mode, so that odd float values in a
  // header do not trap during the conversions below.
  std::feholdexcept(&env);
  m.m_strName = WideFieldText(h.strObjectName, kNameChars);
  m.m_strOperatorName = WideFieldText(h.strOperatorName, kNameChars);
  m.m_nAcquisitionType = h.nAcquisitionType;
  m.m_dGaugeResolution = h.fGaugeResolution;
  m.m_zMin = static_cast<T>(h.nZMin);
  m.m_zMax = static_cast<T>(h.nZMax);
  m.m_dXStep = h.fXStep;
  m.m_dYStep = h.fYStep;
  m.m_dZStep = h.fZStep;
  m.m_strXName = WideFieldText(h.strXAxisName, kAxisTextChars);
  m.m_strYName = WideFieldText(h.strYAxisName, kAxisTextChars);
  m.m_strZName = WideFieldText(h.strZAxisName, kAxisTextChars);
  m.m_strXStepUnit = WideFieldText(h.strXStepUnit, kAxisTextChars);
  m.m_strYStepUnit = WideFieldText(h.strYStepUnit, kAxisTextChars);
  m.m_strZStepUnit = WideFieldText(h.strZStepUnit, kAxisTextChars);
  m.m_strXLengthUnit = WideFieldText(h.strXLengthUnit, kAxisTextChars);
  m.m_strYLengthUnit = WideFieldText(h.strYLengthUnit, kAxisTextChars);
  m.m_strZLengthUnit = WideFieldText(h.strZLengthUnit, kAxisTextChars);
  m.m_dXRatio = RoundedRatio(h.fXUnitRatio);
  m.m_dYRatio = RoundedRatio(h.fYUnitRatio);
  m.m_dZRatio = RoundedRatio(h.fZUnitRatio);
  m.m_nSecond = h.nSecond;
  m.m_nMinute = h.nMinute;
  m.m_nHour = h.nHour;
  m.m_nDay = h.nDay;
  m.m_nMonth = h.nMonth;
  m.m_nYear = h.nYear;
  m.m_dMeasureDuration = h.fAcquisitionLength;
  m.m_strComment.Empty();
  m.m_dXOffset = ReduceOffsetToFiveDecimals(h.fXOffset);
  m.m_dYOffset = ReduceOffsetToFiveDecimals(h.fYOffset);
  m.m_dZOffset = ReduceOffsetToFiveDecimals(h.fZOffset);
  // Puts the saved environment back, which also drops the exception flags raised since.
  std::fesetenv(&env);
}

}  // namespace

CString UnitForReading(int32_t nCode, const char* pText, size_t nSize) {
  // Zero is within the range and means that the text field names the unit; codes from 1 up are
  // looked up in the table.
  if (nCode < 0 || nCode >= UNIT_CODE_COUNT) AfxThrowUserException();
  return nCode == 0 ? FieldText(pText, nSize) : ReferenceUnitName(nCode);
}

// A name containing > is replaced by the root name between asterisks: a root name of Part gives *
// Part*. With the root cut to 26 characters the result has at most 2 + 26 + 1 = 29, within the 30
// of the field. Other names are just cut to 30.
CString VelkHeaderName(const CKXObject& studiable) {
  const CString& strName = studiable.m_strName;
  CString strResult = strName.Find(u'>') >= 0 ? CString(u"* ") + studiable.GetRootName().Left(26) + u"*" : strName;
  return strResult.Left(kNameChars);
}

// Splits the offset into the nearest whole number and a remainder, cuts the remainder to five
// decimals and adds the two again. NaN and infinity become 0.
double ReduceOffsetToFiveDecimals(float fOffset) {
  const double v = fOffset;
  if (!std::isfinite(v)) return 0.0;
  if (std::fabs(v) >= 2.0e9) return v;  // beyond the integers of the rounding; no decimals anyway
  // The nearest whole number may lie above the value, which makes the remainder negative: 2.75
  // gives e = 3 and u = -25000, and the result is 3 - 0.25 = 2.75. Hence the two branches for t.
  const LONG e = RoundToLong(v);
  // Toward zero, once the float's own rounding (half a unit in its last place) is allowed for:
  // 0.0007 stored as 0.00069999998 keeps its last decimal.
  const double u = (v - e) * 100000.0;
  const float fAbs = std::fabs(fOffset);
  // Half the gap to the next larger float, in units of the fifth decimal. Near 0.0007 the gap is
  // about 5.8e-11, which makes dNoise about 0.0000029.
  const double dNoise = (static_cast<double>(std::nextafter(fAbs, HUGE_VALF)) - fAbs) * 0.5 * 100000.0;
  // For 0.0007, u is about 69.999998; a plain floor would give 69 and so 0.00069, while with
  // dNoise added it gives 70.
  const double t = u >= 0 ? std::floor(u + dNoise) : std::ceil(u - dNoise);
  return e + t / 100000.0;
}

// Overloads for the two sample types, giving code outside this source file a way to the templates
// of the unnamed namespace.
void MatrixToVelkInfos(const CKXMatrix<LONG>& m, TVelkObjectInfos& infos) { ToVelkInfos(m, infos); }
void MatrixToVelkInfos(const CKXMatrix<double>& m, TVelkObjectInfos& infos) { ToVelkInfos(m, infos); }
void MatrixFromVelkInfos(CKXMatrix<LONG>& m, const TVelkObjectInfos& infos) { FromVelkInfos(m, infos); }
void MatrixFromVelkInfos(CKXMatrix<double>& m, const TVelkObjectInfos& infos) { FromVelkInfos(m, infos); }
void MatrixToWideHeader(const CKXMatrix<LONG>& m, VelkObjectHeader& h) { ToWideHeader(m, h); }
void MatrixToWideHeader(const CKXMatrix<double>& m, VelkObjectHeader& h) { ToWideHeader(m, h); }
void MatrixFromWideHeader(CKXMatrix<LONG>& m, const VelkObjectHeader& h) { FromWideHeader(m, h); }
void MatrixFromWideHeader(CKXMatrix<double>& m, const VelkObjectHeader& h) { FromWideHeader(m, h); }

// ---- the members ---------------------------------------------------------------------------------

template <class T>
void CKXMatrix<T>::ToVelkInfos(TVelkObjectInfos& infos) const {
  // Goes through the free function because inside the class the name ToVelkInfos finds this member
  // and hides the template of the same name above. The three members below do likewise.
  MatrixToVelkInfos(*this, infos);
}

template <class T>
void CKXMatrix<T>::FromVelkInfos(const TVelkObjectInfos& infos) {
  MatrixFromVelkInfos(*this, infos);
}

template <class T>
void CKXMatrix<T>::ToWideHeader(VelkObjectHeader& header) const {
  MatrixToWideHeader(*this, header);
}

template <class T>
void CKXMatrix<T>::FromWideHeader(const VelkObjectHeader& header) {
  MatrixFromWideHeader(*this, header);
}

// The member bodies are defined in this source file, so they are instantiated here for both sample
// types; another sample type would need its own lines and its own overloads above.
template void CKXMatrix<LONG>::ToVelkInfos(TVelkObjectInfos&) const;
template void CKXMatrix<LONG>::FromVelkInfos(const TVelkObjectInfos&);
template void CKXMatrix<LONG>::ToWideHeader(VelkObjectHeader&) const;
template void CKXMatrix<LONG>::FromWideHeader(const VelkObjectHeader&);
template void CKXMatrix<double>::ToVelkInfos(TVelkObjectInfos&) const;
template void CKXMatrix<double>::FromVelkInfos(const TVelkObjectInfos&);
template void CKXMatrix<double>::ToWideHeader(VelkObjectHeader&) const;
template void CKXMatrix<double>::FromWideHeader(const VelkObjectHeader&);
