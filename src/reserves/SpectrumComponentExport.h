// The table of every Fourier component of a profile or surface (frequency indexes, wavelengths,
// amplitude, phase, real and imaginary parts), computed once and written as a tab-separated text
// file chosen by the caller.
#pragma once

#include <vector>

#include "KXMatrix16.h"
#include "ProxyBarGraph.h"

class CSpectrumComponentExport : public CObject {
 public:
  enum : int { CELL_NONE = 0, CELL_VALID = 1, CELL_INFINITE = 2 };
  enum : int {
    COLUMN_X,
    COLUMN_Y,
    COLUMN_LAMBDA_X,
    COLUMN_LAMBDA_Y,
    COLUMN_LAMBDA_XY,
    COLUMN_AMPLITUDE,
    COLUMN_PHASE,
    COLUMN_REAL,
    COLUMN_IMAGINARY,
    COLUMN_COUNT
  };

  class CCell {
   public:
    double m_dValue = 0.0;
    int m_nState = CELL_NONE;
    // "%g" with a decimal comma, "infinite" or "no value".
    CString GetText() const;
  };

  class CColumn {
   public:
    CString m_strName;
    CString m_strUnit;
    std::vector<CCell> m_cells;
  };

  explicit CSpectrumComponentExport(const CKXMatrix16* pStudiable);

  // Transforms the studiable (resampled to powers of two first when it is not) and fills the
  // columns, row by row. FALSE for no studiable, a cancel or a failure (progress then reset).
  BOOL Compute(const CProxyBarGraph& progress = CProxyBarGraph());
  // Names, units, then the rows; bProfile leaves out the three Y columns. The text goes to a file
  // beside the chosen one that replaces it only once complete, so a failure keeps what was there.
  BOOL Write(LPCTSTR lpszPath, BOOL bProfile, const CProxyBarGraph& progress = CProxyBarGraph()) const;

  const CColumn& GetColumn(int n) const { return m_columns[n]; }
  int GetRowCount() const;

 private:
  const CKXMatrix16* m_pStudiable;  // not owned
  CColumn m_columns[COLUMN_COUNT];
};
