// Archive form of the matrix header (schema 20):
//   class reference of CKXObject and its part; nx, ny (int32); X, Y, Z steps (double); names, step
//   units and length units of X, Y, Z (nine texts); X, Y, Z ratios (double); window first column,
//   last column, first row, last row (int32); the mask as an object reference (null when none);
//   X, Y, Z absolute flags (int32); X, Y, Z offsets (double); 64 zero bytes.
// Older schemas: up to 10 the identity fields sit here (operator, file path, acquisition type, date,
// duration, comment before nx; the flag word after the window); 1 has no mask; below 3 no Z absolute
// flag; below 4 no reserve; below 10 no offsets; below 20 no X and Y absolute flags. Documents
// before format version 19 hold two more int32 before the window.
#include <climits>

#include "Archive.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "KXBaseMatrix.h"
#include "ModelArchive.h"
#include "SpyLog.h"
#include "Units.h"
#include "Utilities.h"

using namespace model_archive;

namespace {

constexpr UINT kCurrentSchema = 20;

// The ratio follows the units unless the stored one is nearly the same.
void RecomputeRatio(double& dRatio, const CString& strLengthUnit, const CString& strStepUnit) {
  const double dStepFactor = UnitToMillimetreFactor(strStepUnit);
  if (dStepFactor == 0.0) return;
  const double dComputed = UnitToMillimetreFactor(strLengthUnit) / dStepFactor;
  if (!IsNearlyEqual(dComputed, dRatio)) dRatio = dComputed;
}

}  // namespace

void CKXBaseMatrix::Serialize(CArchive& ar) {
  const int nVersion = GetArchiveDocumentVersion(ar);
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CKXObject));
    CKXObject::Serialize(ar);
    ar << static_cast<LONG>(m_nx) << static_cast<LONG>(m_ny);
    ar << m_dXStep << m_dYStep << m_dZStep;
    ar << m_strXName << m_strYName << m_strZName;
    ar << m_strXStepUnit << m_strYStepUnit << m_strZStepUnit;
    ar << m_strXLengthUnit << m_strYLengthUnit << m_strZLengthUnit;
    ar << m_dXRatio << m_dYRatio << m_dZRatio;
    ar << static_cast<LONG>(m_nWindowFirstColumn) << static_cast<LONG>(m_nWindowLastColumn)
       << static_cast<LONG>(m_nWindowFirstRow) << static_cast<LONG>(m_nWindowLastRow);
    ar.WriteObject(m_pMask.get());
    ar << static_cast<LONG>(m_bXAbsolute) << static_cast<LONG>(m_bYAbsolute) << static_cast<LONG>(m_bZAbsolute);
    ar << m_dXOffset << m_dYOffset << m_dZOffset;
    WriteZeros(ar, RESERVED_BYTES);
    return;
  }

  UINT nSchema = 1;
  if (nVersion >= 2) {
    nSchema = ar.GetObjectSchema();
    if (nSchema == static_cast<UINT>(-1)) nSchema = kCurrentSchema;
    ar.SerializeClass(RUNTIME_CLASS(CKXObject));
  }
  CKXObject::Serialize(ar);
  SerializeHeader(ar, nSchema, nVersion);
}

void CKXBaseMatrix::SerializeHeader(CArchive& ar, UINT nSchema, int nVersion) {
  if (nSchema <= 10) {
    ar >> m_strOperatorName >> m_strFilePath;
    ar >> m_nAcquisitionType;
    ar >> m_nYear >> m_nMonth >> m_nDay >> m_nHour >> m_nMinute >> m_nSecond;
    ar >> m_dMeasureDuration;
    ar >> m_strComment;
  }

  LONG nx = 0, ny = 0;
  ar >> nx >> ny;
  if (nx < 0 || ny < 0 || static_cast<LONGLONG>(nx) * ny > INT_MAX) {
    SpyLogPrintf(u"ERROR: CKXBaseMatrix::Serialize(), invalid dims %dx%d\n", nx, ny);
    AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  }
  m_nx = nx;
  m_ny = ny;
  ar >> m_dXStep >> m_dYStep >> m_dZStep;
  ar >> m_strXName >> m_strYName >> m_strZName;
  ar >> m_strXStepUnit >> m_strYStepUnit >> m_strZStepUnit;
  ar >> m_strXLengthUnit >> m_strYLengthUnit >> m_strZLengthUnit;
  ar >> m_dXRatio >> m_dYRatio >> m_dZRatio;

  RecomputeRatio(m_dXRatio, m_strXLengthUnit, m_strXStepUnit);
  if (m_ny != 1) RecomputeRatio(m_dYRatio, m_strYLengthUnit, m_strYStepUnit);
  RecomputeRatio(m_dZRatio, m_strZLengthUnit, m_strZStepUnit);

  if (nVersion < 19) {
    LONG nIgnored;
    ar >> nIgnored >> nIgnored;
  }
  LONG n1, n2, n3, n4;
  ar >> n1 >> n2 >> n3 >> n4;
  m_nWindowFirstColumn = n1;
  m_nWindowLastColumn = n2;
  m_nWindowFirstRow = n3;
  m_nWindowLastRow = n4;
  if (nSchema <= 10) ar >> m_nFlagWord;

  m_pMask.reset();
  if (nSchema >= 2) {
    ReadMaskPointer(m_pMask, ar);
    if (m_pMask && (m_pMask->GetNx() != m_nx || m_pMask->GetNy() != m_ny)) {
      SpyLogPrintf(u"ERROR: CKXBaseMatrix::Serialize(), mask of dims %dx%d for a matrix of dims %dx%d\n",
                   m_pMask->GetNx(), m_pMask->GetNy(), m_nx, m_ny);
      m_pMask.reset();
      AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    }
  }

  LONG b = 0;
  if (nSchema >= 20) {
    ar >> b;
    m_bXAbsolute = b;
    ar >> b;
    m_bYAbsolute = b;
  } else {
    m_bXAbsolute = m_bYAbsolute = 0;
  }
  if (nSchema >= 3) {
    ar >> b;
    m_bZAbsolute = b;
  } else {
    m_bZAbsolute = 0;
  }
  if (nSchema >= 10) {
    ar >> m_dXOffset >> m_dYOffset >> m_dZOffset;
  } else {
    m_dXOffset = m_dYOffset = m_dZOffset = 0.0;
  }
  if (nSchema >= 4) SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}
