// The substrates whose elasticity constants the stress studies offer, read from "StressData.txt" in the
// program's folder: one substrate a line, its name, a tab and its constant in dynes/cm2.
#pragma once

#include <vector>

#include "CString.h"
#include "Object.h"
#include "WinTypes.h"

class CStressData : public CObject {
  DECLARE_SERIAL(CStressData)
 public:
  CStressData() = default;
  CStressData(const CString& strName, double dConstant) : m_strSubstrateName(strName), m_dElasticityConstant(dConstant) {}
  CStressData(const CStressData&) = default;
  CStressData& operator=(const CStressData&) = default;
  ~CStressData() override = default;

  // Schema 1: the constant (double), the name (wide string), 64 reserved bytes. A constant that is not
  // a finite number is an archive error.
  void Serialize(CArchive& ar) override;

  CString m_strSubstrateName;
  double m_dElasticityConstant = 0.0;  // dynes/cm2
};

// The predefined substrates appended to the list; an empty current record takes the first one.
// 0 when the file cannot be opened (with bReport, after the message that says so).
int LoadPredefinedSubstrates(std::vector<CStressData>& list, CStressData& current, BOOL bReport);
// The same from another file (tests, and the folder the program was started from).
int LoadSubstratesFromFile(const CString& strPath, std::vector<CStressData>& list, CStressData& current,
                           BOOL bReport);
