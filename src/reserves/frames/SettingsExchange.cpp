/*
 * Moves single settings between a frame's members and the profile or registry, in the direction
 * fixed when the exchange is made. Saving writes the member unchecked; loading reads the entry
 * with its default, runs the check, and then sets the member, gives the default or leaves the
 * member alone. The typed calls for colours, positive numbers and floats only add a check or a
 * conversion to the general ones.
 */
#include "SettingsExchange.h"

#include <cmath>

#include "ProfileAccess.h"
#include "RectReserve.h"
#include "RegistryHelpers.h"

CSettingsExchange::CSettingsExchange(TDirection eDirection, const CString& strKey, BOOL bFullPath,
                                     const CString& strProfile)
    : m_eDirection(eDirection), m_strKey(strKey), m_bFullPath(bFullPath), m_strProfile(strProfile) {}

CSettingsExchange::CSettingsExchange(const CSettingsExchange& x, const CString& strKey)
    : CSettingsExchange(x.m_eDirection, strKey, x.m_bFullPath, x.m_strProfile) {}

BOOL CSettingsExchange::Has(const WCHAR* pszName, int nAbsent) const {
  // A missing entry comes back as the nAbsent passed in, so one read answers the question.
  return IsSaving() || static_cast<int>(ShellGetProfileInt(m_strKey, pszName, nAbsent)) != nAbsent;
}

void CSettingsExchange::ExchangeInt(const WCHAR* pszName, int& n, int nDefault, const TIntCheck& check,
                                    TOnRefused eOnRefused) {
  if (IsSaving()) {
    ShellWriteProfileInt(m_strKey, pszName, n);
    return;
  }
  const int v = static_cast<int>(ShellGetProfileInt(m_strKey, pszName, nDefault));
  // The default for a missing entry passes through the check too: if the check refuses it,
  // kKeepMember leaves the member as it was.
  if (!check || check(v)) n = v;
  else if (eOnRefused == kGiveDefault) n = nDefault;
}

void CSettingsExchange::Colour(const WCHAR* pszName, int& member, int nDefault, int nMax, BOOL bWhiteIsNone,
                               TOnRefused eOnRefused) {
  ExchangeInt(pszName, member, nDefault,
              [=](int c) { return c >= 0 && c <= nMax && !(bWhiteIsNone && c == kNoColourEntry); }, eOnRefused);
}

void CSettingsExchange::Double(const WCHAR* pszName, double& member, double dDefault, const TDoubleCheck& check,
                               TOnRefused eOnRefused) {
  if (IsSaving()) {
    CRegistryHelpers::WriteUserRegistryDouble(m_strKey, pszName, member);
    return;
  }
  const double v = CRegistryHelpers::ReadUserRegistryDouble(m_strKey, pszName, dDefault);
  if (!check || check(v)) member = v;
  else if (eOnRefused == kGiveDefault) member = dDefault;
}

void CSettingsExchange::Positive(const WCHAR* pszName, double& member, double dDefault) {
  // The test for finite is needed for infinity, which is above 0; a NaN would already fail the
  // comparison.
  Double(pszName, member, dDefault, [](double v) { return std::isfinite(v) && v > 0; });
}

void CSettingsExchange::String(const WCHAR* pszName, CString& member, const WCHAR* pszDefault) {
  if (IsSaving()) ShellWriteProfileString(m_strKey, pszName, member);
  else member = ShellGetProfileString(m_strKey, pszName, pszDefault);
}

void CSettingsExchange::Float(const WCHAR* pszName, float& member, float fDefault, const TDoubleCheck& check,
                              TOnRefused eOnRefused) {
  // Starts from the member's value, so that a refused entry under kKeepMember gives the same float
  // back.
  double d = member;
  Double(pszName, d, fDefault, check, eOnRefused);
  if (IsLoading()) member = static_cast<float>(d);
}

void CSettingsExchange::ExchangeRegistryInt(const WCHAR* pszName, int& n, int nDefault, const TIntCheck& check,
                                            TOnRefused eOnRefused) {
  if (IsSaving()) {
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, m_strKey, pszName, n);
    return;
  }
  const int v = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, m_strKey, pszName, nDefault);
  if (!check || check(v)) n = v;
  else if (eOnRefused == kGiveDefault) n = nDefault;
}

BOOL CSettingsExchange::Binary(const WCHAR* pszName, std::vector<BYTE>& member) {
  if (IsSaving())
    return ShellWriteProfileBinary(m_strKey, pszName, member.data(), static_cast<UINT>(member.size()));
  // Read into a local first, so that a failed read cannot disturb the member.
  std::vector<BYTE> data;
  if (!ShellGetProfileBinary(m_strKey, pszName, data)) return FALSE;
  member = std::move(data);
  return TRUE;
}

CSettingsExchange::TDoubleCheck CSettingsExchange::Finite() {
  return [](double v) { return std::isfinite(v); };
}

CSettingsExchange::TDoubleCheck CSettingsExchange::FiniteIn(double dMin, double dMax) {
  return [=](double v) { return std::isfinite(v) && v >= dMin && v <= dMax; };
}
