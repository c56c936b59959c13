#include "OperatorHelpers.h"

#include <climits>
#include <cmath>

#include "RegistryHelpers.h"
#include "Units.h"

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

int PointCountForSpacing(double dLength, double dSpacing) {
  if (!(dSpacing > 0.0) || !std::isfinite(dSpacing) || !std::isfinite(dLength)) return 0;
  const double n = std::trunc(std::fabs(dLength) / dSpacing) + 1.0;
  return n >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

double OperatorMmFactor(const CString& strUnit) {
  const double f = UnitToMillimetreFactor(strUnit);
  return f > 0.0 ? f : 1.0;
}
