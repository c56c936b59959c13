// What an add-on's answer leaves: the attribute handed back on its next calls and, for a study, the
// text blocks and parameter values it computed, in answer order.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"
#include "Object.h"

class CAddonDefinitions;

class CAddonFnResults : public CObject {
  DECLARE_SERIAL(CAddonFnResults)

 public:
  CAddonFnResults() = default;
  CAddonFnResults(BOOL bStatus, const CString& strText) : m_nStatus(bStatus ? 1 : 0), m_strText(strText) {}
  CAddonFnResults(const CAddonFnResults& other) = default;
  // Schema 1: the status, the text, 64 reserved bytes.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  LONG m_nStatus = 0;
  CString m_strText;
};

// One record of a study answer: a text block (kind 1) or a parameter (kind 2).
struct CAddonResult {
  static constexpr LONG kTextBlock = 1;
  static constexpr LONG kParameter = 2;
  LONG m_nKind = kTextBlock;
  // Parameters: the frame's descriptor index, -1 until a frame numbers it.
  int m_nDisplayIndex = -1;
  // A text block's text, or a parameter's name.
  CString m_strText;
  double m_dValue = 0;
  CString m_strUnit;
};

class CAddonStudyResults : public CAddonFnResults {
  DECLARE_SERIAL(CAddonStudyResults)

 public:
  CAddonStudyResults() = default;
  CAddonStudyResults(const CAddonStudyResults& other);
  ~CAddonStudyResults() override;
  CAddonStudyResults& operator=(const CAddonStudyResults&) = delete;
  // Schema 1: the answer's status and text, the records (display indexes are not kept), 64 reserved
  // bytes. Record kinds other than 1 and 2 are archive errors.
  void Serialize(CArchive& ar) override;

  void AddTextBlock(const CString& strText);
  void AddParameter(const CString& strName, double dValue, const CString& strUnit);
  void RemoveAll();

  std::vector<CAddonResult*> m_lstResults;  // owned
};

// The registry's last study answer, or null when the last answer was not a study's.
CAddonStudyResults* GetStudyResults(CAddonDefinitions& defs);
