/*
 * Sets up and solves the linear system of a polynomial least-squares fit.
 * BuildPolynomialNormalEquations writes the residual as text, parses it into terms, squares them
 * and differentiates by each free coefficient, storing one term list per row in a tCramer.
 * FillFromPowerSums then turns those lists into an augmented matrix of n rows and n + 1 columns,
 * and either solver reduces it in place, leaving the solution in column n. Solving overwrites the
 * matrix but not the term lists, so the same object can be filled with other sums and solved anew.
 */
#include "Cramer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double SOLVER_THRESHOLD = 1e-80;
// Relative pivot floor of the pivoting solver: below it the system is treated as singular, which
// catches rank-deficient data whose exact zero pivots rounding turned into noise.
constexpr double RELATIVE_PIVOT_FLOOR = 1e-14;

bool IsLetter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// Orders by character code, so "a1" comes before "x" and "a10" before "a2". Both names must end in
// a zero, as the loop has no other bound.
int CompareNames(const WCHAR* a, const WCHAR* b) {
  for (int i = 0;; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
}

tTerme EmptyTerm(LONG coefficient) {
  tTerme t;
  std::memset(&t, 0, sizeof t);
  t.coefficient = coefficient;
  return t;
}

}  // namespace

// ---------------------------------------------------------------- expression layer

void BuildPolynomialExpression(LONG& nCount, CString& strText, int nDegree, int nYDegree) {
  // Degree 2 with nYDegree 1 gives "a1+a2.x+a3.x^2+a4.y+a5.y.x". The solved coefficients come in
  // this same order. A Y degree above nDegree adds nothing, since i + j may not exceed nDegree.
  strText.Empty();
  nCount = 0;
  for (int j = 0; j <= nYDegree; ++j) {
    for (int i = 0; i <= nDegree && i + j <= nDegree; ++i) {
      ++nCount;
      CString strMonomial;
      strMonomial.Format(u"a%d", static_cast<int>(nCount));
      if (j > 0) {
        strMonomial += u".y";
        if (j > 1) strMonomial.AppendFormat(u"^%d", j);
      }
      if (i > 0) {
        strMonomial += u".x";
        if (i > 1) strMonomial.AppendFormat(u"^%d", i);
      }
      if (nCount > 1) strText += u'+';
      strText += strMonomial;
    }
  }
}

CString NextExpressionToken(int& nPos, const CString& strText) {
  const int n = strText.GetLength();
  if (nPos >= n) return CString();
  const int nStart = nPos;
  const WCHAR c = strText[nPos];
  if (IsLetter(c) || c == u'_') {
    while (nPos < n && (IsLetter(strText[nPos]) || IsDigit(strText[nPos]) || strText[nPos] == u'_')) ++nPos;
  } else if (IsDigit(c)) {
    while (nPos < n && IsDigit(strText[nPos])) ++nPos;
  } else {
    ++nPos;
  }
  return strText.Mid(nStart, nPos - nStart);
}

int ParseTermExpression(LONG& nCount, const CString& strText, tTermeList& terms) {
  int nSigns = 0;
  for (int i = 0; i < strText.GetLength(); ++i)
    if (strText[i] == u'+' || strText[i] == u'-') ++nSigns;
  // Each sign opens one term and text before the first sign can open one more, so this size bounds
  // nCurrent. A leading sign, as in "-z", leaves a slot unused, which the final resize drops. A
  // return of 0 leaves the list untrimmed, to be discarded.
  terms.assign(static_cast<size_t>(nSigns) + 1, EmptyTerm(1));
  nCount = 0;
  int nCurrent = -1;
  bool bExponent = false;
  auto openTerm = [&](LONG coefficient) {
    ++nCurrent;
    terms[nCurrent] = EmptyTerm(coefficient);
    nCount = nCurrent + 1;
  };
  int nPos = 0;
  for (;;) {
    const CString tok = NextExpressionToken(nPos, strText);
    if (tok.IsEmpty()) break;
    const WCHAR c = tok[0];
    if (IsLetter(c) || c == u'_') {
      if (nCurrent < 0) openTerm(1);
      tTerme& t = terms[nCurrent];
      // A name holds three characters and its final zero, so a longer one is refused rather than
      // cut.
      if (t.nFactors >= TERM_MAX_FACTORS || tok.GetLength() > 3) return 0;
      tFacteur& f = t.factors[t.nFactors++];
      std::memset(f.name, 0, sizeof f.name);
      for (int k = 0; k < tok.GetLength(); ++k) f.name[k] = tok[k];
      f.exponent = 1;
    } else if (IsDigit(c)) {
      if (c == u'0') continue;  // only numbers starting with 1 to 9 count
      if (tok.GetLength() > 9) return 0;
      LONG value = 0;
      for (int k = 0; k < tok.GetLength(); ++k) value = value * 10 + (tok[k] - u'0');
      if (nCurrent < 0) openTerm(1);
      tTerme& t = terms[nCurrent];
      if (bExponent && t.nFactors > 0) {
        const long long e = static_cast<long long>(t.factors[t.nFactors - 1].exponent) * value;
        if (e > 0x7FFFFFFF) return 0;
        t.factors[t.nFactors - 1].exponent = static_cast<LONG>(e);
      } else {
        const long long co = static_cast<long long>(t.coefficient) * value;
        if (co > 0x7FFFFFFF || co < -0x7FFFFFFF) return 0;
        t.coefficient = static_cast<LONG>(co);
        t.nFactors = 0;
      }
    } else if (c == u'+' || c == u'-') {
      if (nCurrent + 1 >= static_cast<int>(terms.size())) return 0;
      openTerm(c == u'+' ? 1 : -1);
      bExponent = false;
    } else if (c == u'^') {
      bExponent = true;
    }
  }
  terms.resize(static_cast<size_t>(nCount));
  return 1;
}

void NormaliseTermFactors(tTerme& term) {
  // Gives a term its standard form, factors sorted by name and equal names merged: x.a1.x^2
  // becomes a1.x^3. CompareTerms matches factors by position and the differentiation expects one
  // factor per name, so both need this form.
  const int n = std::clamp<int>(term.nFactors, 0, TERM_MAX_FACTORS);
  for (int pass = 0; pass < n; ++pass)
    for (int k = 0; k + 1 < n - pass; ++k)
      if (CompareNames(term.factors[k].name, term.factors[k + 1].name) > 0)
        std::swap(term.factors[k], term.factors[k + 1]);
  int nOut = 0;
  for (int k = 0; k < n; ++k) {
    if (nOut > 0 && CompareNames(term.factors[nOut - 1].name, term.factors[k].name) == 0)
      term.factors[nOut - 1].exponent += term.factors[k].exponent;
    else
      term.factors[nOut++] = term.factors[k];
  }
  term.nFactors = nOut;
}

// Names decide first, then exponents, then the shorter term goes first; coefficients take no part,
// since equal factors are what makes terms addable. The sign is the reverse of CompareNames.
int CompareTerms(const tTerme& a, const tTerme& b) {
  const int n = std::min(a.nFactors, b.nFactors);
  for (int k = 0; k < n; ++k) {
    const int c = CompareNames(a.factors[k].name, b.factors[k].name);
    if (c != 0) return c < 0 ? 1 : -1;
  }
  for (int k = 0; k < n; ++k) {
    if (a.factors[k].exponent != b.factors[k].exponent)
      return a.factors[k].exponent < b.factors[k].exponent ? 1 : -1;
  }
  if (a.nFactors != b.nFactors) return a.nFactors < b.nFactors ? 1 : -1;
  return 0;
}

// Writes the square of each term, then twice each pair: a1-z gives a1^2, z^2 and -2.a1.z, like
// terms left unmerged. The result is swapped in at the end, so a refusal leaves terms and nCount
// as they were.
int SquareTermExpression(tTermeList& terms, LONG& nCount) {
  const int n = static_cast<int>(nCount);
  tTermeList out;
  out.reserve(static_cast<size_t>(n) * (n + 1) / 2);
  for (int k = 0; k < n; ++k) {
    tTerme t = terms[k];
    t.coefficient = terms[k].coefficient * terms[k].coefficient;
    for (int f = 0; f < t.nFactors; ++f) t.factors[f].exponent *= 2;
    NormaliseTermFactors(t);
    out.push_back(t);
  }
  for (int k = 0; k < n; ++k) {
    for (int l = 0; l < k; ++l) {
      if (terms[k].nFactors + terms[l].nFactors > TERM_MAX_FACTORS) return 0;
      tTerme t = terms[k];
      t.coefficient = 2 * terms[k].coefficient * terms[l].coefficient;
      for (int f = 0; f < terms[l].nFactors; ++f) t.factors[t.nFactors++] = terms[l].factors[f];
      NormaliseTermFactors(t);
      out.push_back(t);
    }
  }
  terms.swap(out);
  nCount = static_cast<LONG>(terms.size());
  return 1;
}

void SimplifyTermExpression(LONG& nCount, tTermeList& terms) {
  terms.resize(static_cast<size_t>(std::max<LONG>(0, nCount)));
  for (tTerme& t : terms) NormaliseTermFactors(t);
  // Stable insertion sort: the order of CompareTerms, which is all the merge below needs.
  for (size_t k = 1; k < terms.size(); ++k) {
    const tTerme t = terms[k];
    size_t j = k;
    while (j > 0 && CompareTerms(t, terms[j - 1]) > 0) {
      terms[j] = terms[j - 1];
      --j;
    }
    terms[j] = t;
  }
  tTermeList out;
  out.reserve(terms.size());
  for (const tTerme& t : terms) {
    if (!out.empty() && CompareTerms(out.back(), t) == 0) {
      out.back().coefficient += t.coefficient;
      // A cancelled term leaves the list at once; a further like term starts afresh, so 2x, -2x
      // and 3x end as 3x.
      if (out.back().coefficient == 0) out.pop_back();
    } else {
      out.push_back(t);
    }
  }
  terms.swap(out);
  nCount = static_cast<LONG>(terms.size());
}

// Applies the power rule to each term: by a1, a1^2 becomes 2.a1, -2.a1.z becomes -2.z, and z^2
// drops out because it lacks the name. The list is built aside, so result may be the same object
// as terms.
void DifferentiateTermExpression(LONG nCount, const tTermeList& terms, LONG& nResultCount,
                                 tTermeList& result, const WCHAR* pszName) {
  tTermeList out;
  for (LONG k = 0; k < nCount && k < static_cast<LONG>(terms.size()); ++k) {
    const tTerme& src = terms[k];
    int nFound = -1;
    for (int f = 0; f < src.nFactors; ++f)
      if (CompareNames(src.factors[f].name, pszName) == 0) nFound = f;
    if (nFound < 0) continue;
    tTerme t = src;
    t.coefficient *= t.factors[nFound].exponent;
    if (--t.factors[nFound].exponent == 0) {
      // A factor with exponent 0 equals 1; closing the gap keeps the others in name order.
      for (int f = nFound; f + 1 < t.nFactors; ++f) t.factors[f] = t.factors[f + 1];
      --t.nFactors;
    }
    out.push_back(t);
  }
  LONG n = static_cast<LONG>(out.size());
  SimplifyTermExpression(n, out);
  out.shrink_to_fit();
  result.swap(out);
  nResultCount = n;
}

// ---------------------------------------------------------------- solver

tCramer::tCramer(int n) { SetCoefficientCount(n); }

tCramer::tCramer(const tCramer& other) : CObject() { CopyFrom(other); }

tCramer& tCramer::operator=(const tCramer& other) {
  // Without this test, the freeing below would wipe the source itself.
  if (this != &other) {
    FreeTerms();
    FreeSystem();
    CopyFrom(other);
  }
  return *this;
}

tCramer::~tCramer() = default;

void tCramer::CopyFrom(const tCramer& other) {
  m_n = other.m_n;
  m_termCounts = other.m_termCounts;
  m_terms = other.m_terms;
  m_bTermsAllocated = other.m_bTermsAllocated;
  m_block.clear();
  m_rows.clear();
  m_bSystemAllocated = FALSE;
  if (other.m_bSystemAllocated) {
    m_block = other.m_block;
    // Copied pointers would lead into the other object's block, so offsets are carried over
    // instead. With n = 3 and rows 0 and 2 exchanged, m_rows[0] lies 8 values into the block in
    // both objects.
    m_rows.resize(m_n);
    // Rows keep the order (exchanges) of the source.
    for (int i = 0; i < m_n; ++i) m_rows[i] = m_block.data() + (other.m_rows[i] - other.m_block.data());
    m_bSystemAllocated = TRUE;
  }
}

int tCramer::SetCoefficientCount(int n) {
  if (m_bTermsAllocated || n <= 0) return 0;
  m_n = n;
  m_termCounts.assign(n, 0);
  m_terms.assign(n, tTermeList());
  m_bTermsAllocated = TRUE;
  return 1;
}

int tCramer::FreeTerms() {
  if (!m_bTermsAllocated) return 0;
  m_termCounts.clear();
  m_terms.clear();
  m_bTermsAllocated = FALSE;
  return 1;
}

int tCramer::AllocateSystem() {
  if (m_bSystemAllocated || m_n <= 0) return 0;
  try {
    // For n = 3 the rows start at 0, 4 and 8 in one block. The solvers exchange rows by swapping
    // the pointers, not the data.
    m_block.assign(static_cast<size_t>(m_n) * (m_n + 1), 0.0);
    m_rows.resize(m_n);
  } catch (const std::bad_alloc&) {
    m_block.clear();
    m_rows.clear();
    return 0;
  }
  for (int i = 0; i < m_n; ++i) m_rows[i] = m_block.data() + static_cast<size_t>(i) * (m_n + 1);
  m_bSystemAllocated = TRUE;
  return 1;
}

int tCramer::FreeSystem() {
  if (!m_bSystemAllocated) return 0;
  m_block.clear();
  m_block.shrink_to_fit();
  m_rows.clear();
  m_bSystemAllocated = FALSE;
  return 1;
}

double* tCramer::GetRow(int i) {
  return (m_bSystemAllocated && i >= 0 && i < m_n) ? m_rows[i] : nullptr;
}

const double* tCramer::GetRow(int i) const {
  return (m_bSystemAllocated && i >= 0 && i < m_n) ? m_rows[i] : nullptr;
}

// Column n holds the right-hand side until a solver succeeds, and 0.0 can also mean a missing
// matrix, so test the solver's result first.
double tCramer::GetSolution(int i) const {
  const double* p = GetRow(i);
  return p ? p[m_n] : 0.0;
}

void tCramer::SetTerms(int i, const tTermeList& terms) {
  if (i < 0 || i >= static_cast<int>(m_terms.size())) return;
  m_terms[i] = terms;
  m_termCounts[i] = static_cast<LONG>(terms.size());
}

int tCramer::FillFromPowerSums(const double* pPowerSums) {
  // Each list is an equation whose terms sum to 0. For the residual a1+a2.x-z over N points, row 0
  // is 2.a1+2.a2.x-2.z: it puts 2N and twice the sum of x on the left, and twice the sum of z in
  // column n, the sign turned by crossing over. A return of 0 can leave the matrix partly filled.
  if (!pPowerSums || !m_bTermsAllocated) return 0;
  if (!m_bSystemAllocated && !AllocateSystem()) return 0;
  // Needed on a refill, as values are added up below and a solver leaves its results here.
  std::fill(m_block.begin(), m_block.end(), 0.0);
  for (int i = 0; i < m_n; ++i) {
    double* row = m_rows[i];
    for (const tTerme& t : m_terms[i]) {
      int ex = 0, ey = 0, ez = 0, col = m_n;
      for (int f = 0; f < t.nFactors; ++f) {
        const tFacteur& fa = t.factors[f];
        switch (fa.name[0]) {
          case u'x': ex = fa.exponent; break;
          case u'y': ey = fa.exponent; break;
          case u'z': ez = fa.exponent; break;
          default: {
            int num = 0;
            // The number in the name counts from one: a12 goes to column 11. A name without digits
            // gives column -1 and is refused.
            for (int c = 1; c < 4 && fa.name[c]; ++c) {
              if (!IsDigit(fa.name[c])) return 0;
              num = num * 10 + (fa.name[c] - u'0');
            }
            col = num - 1;
            if (col < 0 || col >= m_n) return 0;
          }
        }
      }
      // Keeps the index within its own exponents: x^81 would otherwise read the sum for y^1.
      if (ex < 0 || ex > POWER_SUM_MAX_XY_EXPONENT || ey < 0 || ey > POWER_SUM_MAX_XY_EXPONENT || ez < 0 ||
          ez > POWER_SUM_MAX_Z_EXPONENT)
        return 0;
      const double value = t.coefficient * pPowerSums[PowerSumIndex(ex, ey, ez)];
      if (col < m_n)
        row[col] += value;
      else
        row[m_n] -= value;
    }
  }
  return 1;
}

int tCramer::Solve() {
  if (!m_bSystemAllocated) return 0;
  // Clears below the diagonal, then above it, then divides. With rows 2 1 | 5 and 4 5 | 13, the
  // factor 2 leaves 0 3 | 3 below; then 5 - 3 / 3 = 4, so the solution is 4 / 2 = 2 and 3 / 3 = 1.
  const int n = m_n;
  double** M = m_rows.data();
  for (int i = 0; i < n - 1; ++i) {
    if (std::fabs(M[i][i]) < SOLVER_THRESHOLD) {
      int nSwap = -1;
      for (int j = i + 1; j < n; ++j)
        if (std::fabs(M[j][i]) > SOLVER_THRESHOLD) nSwap = j;
      if (nSwap < 0) return 0;
      std::swap(M[i], M[nSwap]);
    }
    for (int j = i + 1; j < n; ++j) {
      const double factor = M[j][i] / M[i][i];
      M[j][i] = 0.0;
      for (int k = i + 1; k <= n; ++k) M[j][k] -= M[i][k] * factor;
    }
  }
  // Working upwards, row i has only its diagonal and column n left, so above it just the cleared
  // entry and column n change. The last pivot is tested here, as the first loop stops before it.
  for (int i = n - 1; i >= 1; --i) {
    if (std::fabs(M[i][i]) < SOLVER_THRESHOLD) return 0;
    for (int j = 0; j < i; ++j) {
      const double factor = M[j][i] / M[i][i];
      M[j][i] = 0.0;
      M[j][n] -= factor * M[i][n];
    }
  }
  for (int j = 0; j < n; ++j) {
    if (std::fabs(M[j][j]) < SOLVER_THRESHOLD) return 0;
    M[j][n] /= M[j][j];
  }
  return 1;
}

int tCramer::SolvePartialPivoting() {
  if (!m_bSystemAllocated) return 0;
  const int n = m_n;
  double** M = m_rows.data();
  // The right-hand side does not count towards the largest entry. An entry of 1e6 puts the floor
  // at 1e-8.
  double dLargest = 0.0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) dLargest = std::max(dLargest, std::fabs(M[i][k]));
  const double dFloor = std::max(SOLVER_THRESHOLD, dLargest * RELATIVE_PIVOT_FLOOR);
  for (int i = 0; i < n; ++i) {
    int p = i;
    for (int j = i + 1; j < n; ++j)
      if (std::fabs(M[j][i]) > std::fabs(M[p][i])) p = j;
    if (!(std::fabs(M[p][i]) >= dFloor)) return 0;  // also catches NaN
    std::swap(M[i], M[p]);
    for (int j = i + 1; j < n; ++j) {
      const double factor = M[j][i] / M[i][i];
      M[j][i] = 0.0;
      for (int k = i + 1; k <= n; ++k) M[j][k] -= M[i][k] * factor;
    }
  }
  // Each pivot, the last included, has passed the floor, so the division needs no test. Row i uses
  // the solutions already standing in column n of the rows below.
  for (int i = n - 1; i >= 0; --i) {
    double s = M[i][n];
    for (int k = i + 1; k < n; ++k) s -= M[i][k] * M[k][n];
    M[i][n] = s / M[i][i];
    for (int k = i; k < n; ++k) M[i][k] = (k == i) ? 1.0 : 0.0;
  }
  return 1;
}

// ---------------------------------------------------------------- normal equations

int BuildPolynomialNormalEquations(int nDegree, int nYDegree, int& nCoefficients, tCramer& solver) {
  nCoefficients = 0;
  // Squaring doubles the exponents, so degree 40 needs x^80, the end of the table. Y exponents are
  // bounded by nDegree as well.
  if (nDegree < 1 || nYDegree < 0 || 2 * nDegree > POWER_SUM_MAX_XY_EXPONENT) return 0;
  LONG nMonomials = 0;
  CString strExpr;
  BuildPolynomialExpression(nMonomials, strExpr, nDegree, nYDegree);
  // With both degrees 12 there are 13 * 14 / 2 = 91 coefficients, which pass; with both 13 there
  // are 105, refused.
  if (nMonomials > MAX_FREE_COEFFICIENTS) return 0;
  // In the square, -z yields the products with z that become the right-hand sides, and z^2, which
  // the derivatives drop.
  strExpr += u"-z";
  tTermeList terms;
  LONG nTerms = 0;
  if (!ParseTermExpression(nTerms, strExpr, terms)) return 0;
  if (!SquareTermExpression(terms, nTerms)) return 0;
  // Both go first: SetCoefficientCount refuses while terms are held, and a matrix of the old size
  // must not stay behind. Up to here a failure leaves the solver untouched.
  solver.FreeTerms();
  solver.FreeSystem();
  if (!solver.SetCoefficientCount(static_cast<int>(nMonomials))) return 0;
  for (int u = 0; u < nMonomials; ++u) {
    WCHAR name[4] = {0, 0, 0, 0};
    CString strName;
    strName.Format(u"a%d", u + 1);
    for (int c = 0; c < strName.GetLength() && c < 3; ++c) name[c] = strName[c];
    LONG nCount = 0;
    tTermeList derivative;
    DifferentiateTermExpression(nTerms, terms, nCount, derivative, name);
    solver.SetTerms(u, derivative);
  }
  nCoefficients = static_cast<int>(nMonomials);
  return 1;
}

double PowerSumOfTermName(const WCHAR* pszName, const double* pPowerSums) {
  if (!pszName || !pPowerSums || !pszName[0]) return 0.0;
  // Reads "ax2y" as exponents 2, 1 and 0. A letter sets 1 and a single digit after it replaces
  // that, so X and Y stay at 9 or below and only Z can leave the table.
  int e[3] = {0, 0, 0};
  int nLast = -1;
  for (const WCHAR* p = pszName + 1; *p; ++p) {
    if (*p == u'x' || *p == u'y' || *p == u'z') {
      nLast = *p - u'x';
      e[nLast] = 1;
    } else if (IsDigit(*p) && nLast >= 0) {
      e[nLast] = *p - u'0';
      nLast = -1;
    }
  }
  if (e[2] > POWER_SUM_MAX_Z_EXPONENT) return 0.0;
  return pPowerSums[PowerSumIndex(e[0], e[1], e[2])];
}
