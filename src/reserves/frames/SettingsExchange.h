// A frame's settings written and read by one list: each setting is named once, with its member, its
// default and the check its reading makes, and the exchange writes or reads it by its direction.
// Integers, strings and binary values go through the application's profile, doubles and floats through
// the user registry helpers (their encoded text), registry integers through the registry helpers, as the
// frames have always stored them.
#pragma once

#include <functional>
#include <vector>

#include "CString.h"
#include "DisplayedValues.h"
#include "WinTypes.h"

class CSettingsExchange {
 public:
  enum TDirection { kSave, kLoad };
  // What a read value the check refuses turns into: the default, or what the member already holds.
  enum TOnRefused { kGiveDefault, kKeepMember };
  using TIntCheck = std::function<bool(int)>;
  using TDoubleCheck = std::function<bool(double)>;

  // strProfile and bFullPath are what the frame's SaveSettings or LoadSettings was given; strKey the
  // key they make.
  CSettingsExchange(TDirection eDirection, const CString& strKey, BOOL bFullPath = TRUE,
                    const CString& strProfile = CString());
  // The same exchange under another key.
  CSettingsExchange(const CSettingsExchange& x, const CString& strKey);

  BOOL IsSaving() const { return m_eDirection == kSave; }
  BOOL IsLoading() const { return m_eDirection == kLoad; }
  const CString& Key() const { return m_strKey; }
  BOOL FullPath() const { return m_bFullPath; }
  const CString& Profile() const { return m_strProfile; }

  // Reading: whether the entry is there (a frame probes the entry it writes first; an entry holding
  // nAbsent counts as missing). Saving: TRUE.
  BOOL Has(const WCHAR* pszName, int nAbsent = -1) const;

  // An integer; on reading a missing entry gives nDefault, one the check refuses goes by eOnRefused.
  template <class T>
  void Int(const WCHAR* pszName, T& member, int nDefault, const TIntCheck& check = {},
           TOnRefused eOnRefused = kGiveDefault) {
    int n = static_cast<int>(member);
    ExchangeInt(pszName, n, nDefault, check, eOnRefused);
    member = static_cast<T>(n);
  }
  // Stored as an integer; any value but 0 reads as TRUE.
  template <class T>
  void Bool(const WCHAR* pszName, T& member, int nDefault) {
    int n = static_cast<int>(member);
    ExchangeInt(pszName, n, nDefault, {}, kGiveDefault);
    if (IsLoading()) member = static_cast<T>(n != 0);
  }
  // 0 or 1; another value goes by eOnRefused.
  template <class T>
  void Flag(const WCHAR* pszName, T& member, int nDefault, TOnRefused eOnRefused = kGiveDefault) {
    Int(pszName, member, nDefault, InRange(0, 1), eOnRefused);
  }
  // A colour index of 0..nMax (and not white with bWhiteIsNone: lines and curves must show).
  void Colour(const WCHAR* pszName, int& member, int nDefault, int nMax, BOOL bWhiteIsNone = FALSE,
              TOnRefused eOnRefused = kGiveDefault);
  void Double(const WCHAR* pszName, double& member, double dDefault, const TDoubleCheck& check = {},
              TOnRefused eOnRefused = kGiveDefault);
  // A finite number above 0, else the default.
  void Positive(const WCHAR* pszName, double& member, double dDefault);
  void String(const WCHAR* pszName, CString& member, const WCHAR* pszDefault);
  // A float kept as a double; on reading a missing entry gives fDefault.
  void Float(const WCHAR* pszName, float& member, float fDefault, const TDoubleCheck& check = Finite(),
             TOnRefused eOnRefused = kKeepMember);
  // An integer of the user's registry section (the registry helpers' own calls, not the profile's).
  template <class T>
  void RegistryInt(const WCHAR* pszName, T& member, int nDefault, const TIntCheck& check = {},
                   TOnRefused eOnRefused = kGiveDefault) {
    int n = static_cast<int>(member);
    ExchangeRegistryInt(pszName, n, nDefault, check, eOnRefused);
    member = static_cast<T>(n);
  }
  // Bytes as they are; reading gives FALSE (the member untouched) when the entry is missing.
  BOOL Binary(const WCHAR* pszName, std::vector<BYTE>& member);

  // The visibility of the first nCount values, each under keyOf(i); reading sets only the values that
  // have a descriptor, defaultOf(i) for a missing entry, any value but 0 showing (with bStrict, 0 or 1
  // only, another value giving the default).
  template <class KeyOf, class DefaultOf>
  void Visibility(TDisplayedValueDescriptorArray& values, int nCount, KeyOf keyOf, DefaultOf defaultOf,
                  BOOL bStrict = FALSE) {
    for (int i = 0; i < nCount; ++i) {
      CDisplayedValueDescriptor* d = i < values.GetSize() ? values[i] : nullptr;
      if (IsSaving()) {
        int shown = d && d->m_bVisible;
        ExchangeInt(keyOf(i), shown, 0, {}, kGiveDefault);
      } else if (d) {
        if (bStrict) Flag(keyOf(i), d->m_bVisible, defaultOf(i));
        else Bool(keyOf(i), d->m_bVisible, defaultOf(i));
      }
    }
  }

  static TIntCheck InRange(int nMin, int nMax) {
    return [=](int n) { return n >= nMin && n <= nMax; };
  }
  static TDoubleCheck Finite();
  static TDoubleCheck FiniteIn(double dMin, double dMax);

 private:
  void ExchangeInt(const WCHAR* pszName, int& n, int nDefault, const TIntCheck& check, TOnRefused eOnRefused);
  void ExchangeRegistryInt(const WCHAR* pszName, int& n, int nDefault, const TIntCheck& check,
                           TOnRefused eOnRefused);

  TDirection m_eDirection;
  CString m_strKey;
  BOOL m_bFullPath;
  CString m_strProfile;
};

// A frame class's SaveSettings and LoadSettings: the class's own step (the one of TFrame, not of the
// object's class) under the key of the profile.
template <class TFrame>
void SaveSettingsOf(TFrame& frame, BOOL bFullPath, const CString& strProfile) {
  CSettingsExchange x(CSettingsExchange::kSave, frame.GetSettingsKey(bFullPath, strProfile), bFullPath, strProfile);
  frame.TFrame::ExchangeSettings(x);
}
template <class TFrame>
BOOL LoadSettingsOf(TFrame& frame, BOOL bFullPath, const CString& strProfile) {
  CSettingsExchange x(CSettingsExchange::kLoad, frame.GetSettingsKey(bFullPath, strProfile), bFullPath, strProfile);
  return frame.TFrame::ExchangeSettings(x);
}
