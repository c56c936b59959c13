// A list of parameters that a document, a parameter table or a study computes: catalogue rows with
// the user's own filter, cut-off and settings and room for the computed values. Kept in the
// application profile (the lists new documents start from) and archived with documents.
#pragma once

#include <memory>

#include "CString.h"
#include "ComputationContext.h"
#include "Object.h"
#include "ParameterCatalogue.h"

class CKXBaseMatrix;
class CKXObject;

class CParamList : public CObject {
  DECLARE_SERIAL(CParamList)
 public:
  CParamList() = default;
  CParamList(const CParamList&) = delete;
  CParamList& operator=(const CParamList&) = delete;
  ~CParamList() override = default;

  // Schema 6; reads schemas 1 to 6 (identifiers of older lists remapped, micrometre settings of
  // schemas up to 3 converted to millimetres). A count the archive cannot hold throws
  // CArchiveException.
  void Serialize(CArchive& ar) override;

  // Every value -8888, nothing processed.
  virtual void ResetResults();
  // The profile computation when the 2D flag is set, else the areal one. Every entry ends processed
  // with its value, -8888 where none can be computed; the list keeps nothing else.
  virtual void Compute(CKXObject* pStudiable, CKXObject* pSource, const CComputationContext& context);
  // Entries of equal settings share one pass on one filtered profile of the source (the profile when
  // there is no source); the kernels' warnings are off for the call and the caller's switch is given
  // back.
  virtual void ComputeProfileParameters(CKXObject* pProfile, CKXObject* pSource, const CComputationContext& context);
  // The kernels take the surface as it is; the functional family filters the source.
  virtual void ComputeArealParameters(CKXObject* pSurface, CKXObject* pSource, const CComputationContext& context);

  void Copy(const CParamList& other);
  // n entries whose content the caller fills.
  void SetSize(int n);
  void RemoveAll();
  int GetCount() const { return m_nCount; }
  TParamEntry* GetEntry(int i);
  const TParamEntry* GetEntry(int i) const;
  void SetEntry(int i, const TParamEntry& entry);
  // The first entry whose name is exactly the text; null when none.
  TParamEntry* FindByName(const WCHAR* pszName);
  BOOL HasRoughnessParameter() const;
  BOOL HasWavinessParameter() const;

  BOOL Is2D() const { return m_b2D; }
  void Set2D(BOOL b2D) { m_b2D = b2D ? 1 : 0; }

  // The lists new documents start from: "Parameters\2D\" for a profile list, "Parameters\3D\"
  // for an areal one; the default entries when the section holds no list.
  // Settings reads: defined above the computations, in q_parameter_dialogs (ParamListProfile.cpp).
  void LoadFromProfile();
  void SaveToProfile() const;

  // The section of the list's kind, and the sub-section of entry i.
  CString GetProfileSection() const;
  CString GetEntrySection(int i) const;

  static constexpr int CURRENT_SCHEMA = 6;
  static constexpr int RESERVED_BYTES = 64;

 private:
  std::unique_ptr<TParamEntry[]> m_pEntries;
  LONG m_nCount = 0;
  LONG m_b2D = 0;
};

// The display name of an entry: prefix, name and, when it has a filter label or settings, " ("
// label ")": the filter ("GS", "RC-PC", "RC", "DIN", "SPL", "RGS") with its cut-off in "mm" (the unit
// it is kept in, whatever the studiable's), then the non-zero settings, separated by single blanks.
// The result key of the entry's value.
CString GetParameterFilterLabel(const CKXBaseMatrix* pStudiable, const TParamEntry& entry, const CString& strPrefix);

// The label of a filter code; empty for codes without one.
CString GetFilterCodeLabel(LONG nFilterType);
