// Symbolic normal equations and the least-squares solver.
//
// The polynomial form fit writes its residual (the polynomial with free coefficients minus z) as
// text, parses it into terms, squares it and differentiates it by each free coefficient: every
// derivative becomes one row of the normal equations once the power sums of the data are put in.
#pragma once

#include <vector>

#include "CString.h"
#include "Object.h"
#include "WinTypes.h"

// Power-sum table: sum of x^i y^j z^k at k * POWER_SUM_Z_STRIDE + j * POWER_SUM_SIDE + i.
constexpr int POWER_SUM_MAX_XY_EXPONENT = 80;
constexpr int POWER_SUM_MAX_Z_EXPONENT = 3;
constexpr int POWER_SUM_SIDE = POWER_SUM_MAX_XY_EXPONENT + 1;       // 81
constexpr int POWER_SUM_Z_STRIDE = POWER_SUM_SIDE * POWER_SUM_SIDE;  // 6561
constexpr int POWER_SUM_TABLE_SIZE = POWER_SUM_Z_STRIDE * (POWER_SUM_MAX_Z_EXPONENT + 1);

inline int PowerSumIndex(int i, int j, int k) { return k * POWER_SUM_Z_STRIDE + j * POWER_SUM_SIDE + i; }

// Free coefficients are named a1 .. a99 (three characters at most).
constexpr int MAX_FREE_COEFFICIENTS = 99;
constexpr int TERM_MAX_FACTORS = 8;

struct tFacteur {
  WCHAR name[4];  // zero-terminated, at most 3 characters
  LONG exponent;
};

struct tTerme {
  LONG coefficient;
  LONG nFactors;
  tFacteur factors[TERM_MAX_FACTORS];
};

typedef std::vector<tTerme> tTermeList;

// ---- expression layer ----
// "a1+a2.x+a3.x^2+a4.y+..." : monomials x^i y^j, j = 0..m outer, i = 0..d inner, i + j <= d.
void BuildPolynomialExpression(LONG& nCount, CString& strText, int nDegree, int nYDegree);
// Identifier (letters, digits, '_'), run of digits, or one character. Empty at the end.
CString NextExpressionToken(int& nPos, const CString& strText);
// 0 when the text does not make valid terms (too many factors, overlong name, exponent overflow).
int ParseTermExpression(LONG& nCount, const CString& strText, tTermeList& terms);
void NormaliseTermFactors(tTerme& term);
// 1 when a sorts before b, -1 after, 0 when they carry the same factors.
int CompareTerms(const tTerme& a, const tTerme& b);
// 0 when a product has too many factors.
int SquareTermExpression(tTermeList& terms, LONG& nCount);
void SimplifyTermExpression(LONG& nCount, tTermeList& terms);
void DifferentiateTermExpression(LONG nCount, const tTermeList& terms, LONG& nResultCount,
                                 tTermeList& result, const WCHAR* pszName);

class tCramer : public CObject {
 public:
  tCramer() = default;
  explicit tCramer(int n);
  tCramer(const tCramer& other);
  tCramer& operator=(const tCramer& other);
  ~tCramer() override;

  void Serialize(CArchive&) override {}

  // Refused (0) when the terms are allocated already or n <= 0.
  int SetCoefficientCount(int n);
  int FreeTerms();
  int AllocateSystem();
  int FreeSystem();
  // One row per coefficient from its term list; 0 when the matrix cannot be made or a term names
  // a coefficient or exponent outside the system or the table.
  int FillFromPowerSums(const double* pPowerSums);
  // Gaussian elimination as the stored algorithm does it: a zero pivot is replaced by the last lower
  // row with a usable entry. 1 with the solution in column n, 0 when singular.
  int Solve();
  // Elimination with partial pivoting (largest entry) and back substitution; singular also when a
  // pivot falls below a relative threshold of the matrix's largest entry. Used by the form fits.
  int SolvePartialPivoting();

  int GetCoefficientCount() const { return m_n; }
  BOOL IsSystemAllocated() const { return m_bSystemAllocated; }
  BOOL AreTermsAllocated() const { return m_bTermsAllocated; }
  // Row i of the augmented matrix (n + 1 values); null when there is no matrix or i is out of range.
  double* GetRow(int i);
  const double* GetRow(int i) const;
  double GetSolution(int i) const;
  void SetTerms(int i, const tTermeList& terms);
  const tTermeList& GetTerms(int i) const { return m_terms[i]; }
  LONG GetTermCount(int i) const { return m_termCounts[i]; }

 private:
  void CopyFrom(const tCramer& other);

  int m_n = 0;
  std::vector<LONG> m_termCounts;
  std::vector<tTermeList> m_terms;
  std::vector<double> m_block;
  std::vector<double*> m_rows;
  BOOL m_bTermsAllocated = FALSE;
  BOOL m_bSystemAllocated = FALSE;
};

// The symbolic normal equations of the polynomial of BuildPolynomialExpression(d, m). 0 on failure,
// also when the coefficients would need names longer than three characters or exponents beyond the
// power-sum table.
int BuildPolynomialNormalEquations(int nDegree, int nYDegree, int& nCoefficients, tCramer& solver);
// "ax2y" -> the sum of x^2 y (first character skipped; a digit after x, y or z is its exponent).
double PowerSumOfTermName(const WCHAR* pszName, const double* pPowerSums);
