/*
 * Turns a text in x and y into an expression tree and evaluates that tree at given points. Parse
 * scans the lower-cased text into a doubly linked list of words, makes implied powers and products
 * explicit, then rewrites the infix operators in place into calls such as op+(a,b).
 * CFeuille::Build walks the finished list recursively and copies names, codes and constants into
 * nodes, so evaluation no longer touches the words. The steps depend on their order: parentheses
 * are checked first, tighter operators are converted before looser ones, and the tree comes last.
 */
#include "Formula.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

enum TWordClass { WC_FUNCTION, WC_OPNODE, WC_OPSYMBOL, WC_VARIABLE, WC_NUMBER, WC_OPEN, WC_CLOSE, WC_COMMA, WC_OTHER };

// Operation codes of the nodes; 0 is any unknown name (evaluates to 0).
enum {
  // OP_MUL must stay the first of the two-operand codes, with the others after it:
  // CFeuille::Evaluate fetches a right operand for every code from OP_MUL upwards.
  OP_NONE,
  OP_SIN, OP_COS, OP_TAN, OP_ASIN, OP_ACOS, OP_ATAN, OP_EXP, OP_LOG, OP_SINH, OP_COSH, OP_TANH,
  OP_SQR, OP_SQRT, OP_ABS, OP_ROUND, OP_TRUNC, OP_FRAC, OP_RANDOM, OP_IDENTITE,
  OP_MUL, OP_DIV, OP_ADD, OP_SUB, OP_POW, OP_GT, OP_LT
};
enum { LEAF_NONE, LEAF_X, LEAF_Y, LEAF_PI, LEAF_CONSTANT };

struct TName {
  const char* pszName;
  int nCode;
};
constexpr TName kFunctions[] = {
    {"sin", OP_SIN},     {"cos", OP_COS},     {"tan", OP_TAN},       {"asin", OP_ASIN},  {"acos", OP_ACOS},
    {"atan", OP_ATAN},   {"exp", OP_EXP},     {"log", OP_LOG},       {"sinh", OP_SINH},  {"cosh", OP_COSH},
    {"tanh", OP_TANH},   {"sqr", OP_SQR},     {"sqrt", OP_SQRT},     {"abs", OP_ABS},    {"round", OP_ROUND},
    {"trunc", OP_TRUNC}, {"frac", OP_FRAC},   {"random", OP_RANDOM}, {"identite", OP_IDENTITE}};
// These names cannot be typed: the scanner splits "op+" into "op" and "+", so such a word comes
// only from ConvertOperators.
constexpr TName kOperatorNodes[] = {{"op*", OP_MUL}, {"op/", OP_DIV}, {"op+", OP_ADD}, {"op-", OP_SUB},
                                    {"op^", OP_POW}, {"op>", OP_GT},  {"op<", OP_LT}};

int Lookup(const std::string& s, const TName* pTable, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (s == pTable[i].pszName) return pTable[i].nCode;
  return OP_NONE;
}

// The class is worked out from the text at each call and stored nowhere, so a word edited in
// place, such as an operator turned into ",", changes class at once.
TWordClass ClassOf(const CMot* p) {
  const std::string& s = p->m_strText;
  if (s.empty()) return WC_OTHER;
  if (Lookup(s, kFunctions, std::size(kFunctions)) != OP_NONE) return WC_FUNCTION;
  if (Lookup(s, kOperatorNodes, std::size(kOperatorNodes)) != OP_NONE) return WC_OPNODE;
  if (s.size() == 1 && std::strchr("*/+-^><", s[0]) != nullptr) return WC_OPSYMBOL;
  if (s == "x" || s == "y" || s == "pi") return WC_VARIABLE;
  if (s[0] >= '0' && s[0] <= '9') return WC_NUMBER;
  if (s == "(") return WC_OPEN;
  if (s == ")") return WC_CLOSE;
  if (s == ",") return WC_COMMA;
  return WC_OTHER;
}

bool IsText(const CMot* p, const char* psz) { return p != nullptr && p->m_strText == psz; }

// The longest number at the start of the word ("1.5e" reads 1.5).
double ReadNumber(const std::string& s) {
  double d = 0.0;
  // from_chars ignores the locale, so the decimal mark is a point under any user setting. When
  // nothing can be read or the value is out of range, d keeps its 0.
  std::from_chars(s.data(), s.data() + s.size(), d);
  return d;
}

// The ")" matching the "(" p, or null.
CMot* MatchingClose(CMot* p) {
  int depth = 0;
  for (; p != nullptr; p = p->m_pNext) {
    if (IsText(p, "(")) ++depth;
    else if (IsText(p, ")") && --depth == 0) return p;
  }
  return nullptr;
}

// Mirror of MatchingClose: p must be the ")" itself. From the last word of (a(b)) the depth runs
// 1, 2, 1, 0, and the outer "(" is returned.
CMot* MatchingOpen(CMot* p) {
  int depth = 0;
  for (; p != nullptr; p = p->m_pPrev) {
    if (IsText(p, ")")) ++depth;
    else if (IsText(p, "(") && --depth == 0) return p;
  }
  return nullptr;
}

// Leaf of one word: a variable, a number (constant "c") or, for any other word, nothing (0).
void SetLeaf(const CMot* p, std::string& name, double& constant, int& code) {
  const TWordClass c = ClassOf(p);
  if (c == WC_VARIABLE) {
    name = p->m_strText;
    code = name == "x" ? LEAF_X : name == "y" ? LEAF_Y : LEAF_PI;
  } else if (c == WC_NUMBER) {
    name = "c";
    constant = ReadNumber(p->m_strText);
    code = LEAF_CONSTANT;
  }
}

double LeafValue(int code, double constant, double x, double y) {
  switch (code) {
    case LEAF_X: return x;
    case LEAF_Y: return y;
    case LEAF_PI: return std::numbers::pi;
    case LEAF_CONSTANT: return constant;
    default: return 0.0;
  }
}

CString LeafText(const std::string& name, double constant) {
  if (name == "c") {
    CString s;
    // %g keeps six significant digits, so 0.12345678 is shown as 0.123457 while the tree holds the
    // constant in full.
    s.Format(u"%g", constant);
    return s;
  }
  return CString(Utf8ToUtf16(name).c_str());
}

}  // namespace

// ---------------------------------------------------------------- tree

CFeuille::~CFeuille() = default;

// A span of one word becomes a leaf of this node, a longer one a child node. The child is attached
// only once it is built, and its failure comes back as FORMULA_TREE_FAILED whatever its own code
// was; ppFault still names the exact word.
int CFeuille::BuildOperand(CMot* pFirst, CMot* pLast, bool bLeft, CMot** ppFault, int nDepth) {
  if (pFirst == pLast) {
    if (bLeft) SetLeaf(pFirst, m_strLeftLeaf, m_dLeftConstant, m_nLeftLeaf);
    else SetLeaf(pFirst, m_strRightLeaf, m_dRightConstant, m_nRightLeaf);
    return FORMULA_OK;
  }
  auto child = std::make_unique<CFeuille>();
  if (child->Build(pFirst, pLast, ppFault, nDepth + 1) != FORMULA_OK) return FORMULA_TREE_FAILED;
  (bLeft ? m_pLeft : m_pRight) = std::move(child);
  return FORMULA_OK;
}

// Reads the span pFirst to pLast, both included, as one call or one group. For op+(op*(2,x),1) the
// left operand is the span op*(2,x), which becomes a child, and the right one is the leaf 1. A
// single word is refused, so "x" alone is no formula while "(x)" is.
int CFeuille::Build(CMot* pFirst, CMot* pLast, CMot** ppFault, int nDepth) {
  auto fail = [&](int nCode, CMot* pAt) {
    // The first fault recorded stays: the outer levels only pass the failure on, so the caller
    // gets the innermost word.
    if (ppFault != nullptr && *ppFault == nullptr) *ppFault = pAt;
    return nCode;
  };
  if (pFirst == nullptr || pLast == nullptr || pFirst == pLast) return fail(FORMULA_MALFORMED, pFirst ? pFirst : pLast);
  // The parenthesis count in Parse does not bound this depth: 1+1+1+1 has no parentheses, yet it
  // nests one node per operator, three in all. The limit also bounds the recursion of Evaluate,
  // UsesRandom and ToText.
  if (nDepth > FORMULA_MAX_DEPTH) return fail(FORMULA_MALFORMED, pFirst);
  CMot* pOpen = pFirst;
  if (IsText(pFirst, "(")) {
    m_strOperation = "identite";
  } else {
    m_strOperation = pFirst->m_strText;
    pOpen = pFirst->m_pNext;
    if (pOpen == nullptr || pOpen == pLast || !IsText(pOpen, "(")) return fail(FORMULA_MALFORMED, pFirst);
  }
  if (!IsText(pLast, ")")) return fail(FORMULA_MALFORMED, pLast);
  CMot* pArgFirst = pOpen->m_pNext;
  CMot* pArgLast = pLast->m_pPrev;
  // The call's parentheses must enclose the whole argument: "(x)+(y)" is no call.
  if (pArgFirst == nullptr || pArgLast == nullptr || pArgFirst == pLast || MatchingClose(pOpen) != pLast)
    return fail(FORMULA_MALFORMED, pOpen);
  const TWordClass c = ClassOf(pFirst);
  if (c == WC_FUNCTION || c == WC_OPEN) {
    m_nOperation = Lookup(m_strOperation, kFunctions, std::size(kFunctions));
    return BuildOperand(pArgFirst, pArgLast, true, ppFault, nDepth);
  }
  if (c == WC_OPNODE) {
    m_nOperation = Lookup(m_strOperation, kOperatorNodes, std::size(kOperatorNodes));
    int depth = 0;
    CMot* pComma = nullptr;
    // Only a comma outside inner parentheses separates the operands. In op+(op*(2,x),1) the first
    // comma lies at depth 1 and is passed over; the second splits the call.
    for (CMot* p = pArgFirst; p != pLast; p = p->m_pNext) {
      if (IsText(p, "(")) ++depth;
      else if (IsText(p, ")")) --depth;
      else if (depth == 0 && IsText(p, ",")) {
        pComma = p;
        break;
      }
    }
    if (pComma == nullptr) return fail(FORMULA_MALFORMED, pFirst);
    if (pComma == pArgFirst || pComma == pArgLast) return fail(FORMULA_TREE_FAILED, pComma);
    if (BuildOperand(pArgFirst, pComma->m_pPrev, true, ppFault, nDepth) != FORMULA_OK) return FORMULA_TREE_FAILED;
    if (BuildOperand(pComma->m_pNext, pArgLast, false, ppFault, nDepth) != FORMULA_OK) return FORMULA_TREE_FAILED;
    return FORMULA_OK;
  }
  // Any other name: a call without operands, worth 0.
  m_nOperation = OP_NONE;
  return FORMULA_OK;
}

// Works bottom-up, left operand before right, so random numbers are drawn in a fixed order. Domain
// errors are not trapped: log or sqrt of a negative number and 0/0 hand a NaN up to the caller.
double CFeuille::Evaluate(double x, double y, std::mt19937& random) const {
  const double v = m_pLeft ? m_pLeft->Evaluate(x, y, random) : LeafValue(m_nLeftLeaf, m_dLeftConstant, x, y);
  double w = 0.0;
  if (m_nOperation >= OP_MUL)
    w = m_pRight ? m_pRight->Evaluate(x, y, random) : LeafValue(m_nRightLeaf, m_dRightConstant, x, y);
  switch (m_nOperation) {
    case OP_SIN: return std::sin(v);
    case OP_COS: return std::cos(v);
    case OP_TAN: return std::tan(v);
    case OP_ASIN: return std::asin(v);
    case OP_ACOS: return std::acos(v);
    case OP_ATAN: return std::atan(v);
    case OP_EXP: return std::exp(v);
    case OP_LOG: return std::log(v);
    case OP_SINH: return std::sinh(v);
    case OP_COSH: return std::cosh(v);
    case OP_TANH: return std::tanh(v);
    case OP_SQR: return v * v;
    case OP_SQRT: return std::sqrt(v);
    case OP_ABS: return std::fabs(v);
    case OP_ROUND: {
      const double u = v + 0.5;
      return u - std::fmod(u, 1.0);
    }
    // fmod keeps the sign of v, so trunc goes towards zero and frac can be negative: -2.7 splits
    // into -2 and -0.7.
    case OP_TRUNC: return v - std::fmod(v, 1.0);
    case OP_FRAC: return std::fmod(v, 1.0);
    // The draw includes both ends, so the result runs from 0 up to v itself.
    case OP_RANDOM: return v * std::uniform_int_distribution<int>(0, 32767)(random) / 32767.0;
    case OP_IDENTITE: return v;
    case OP_MUL: return v * w;
    case OP_DIV: return v / w;
    case OP_ADD: return v + w;
    case OP_SUB: return v - w;
    case OP_POW: return std::pow(v, w);
    case OP_GT: return v > w ? 1.0 : 0.0;
    case OP_LT: return v < w ? 1.0 : 0.0;
    default: return 0.0;
  }
}

// When this is true, two evaluations at the same point can differ, so a value must not be reused
// as if it depended on x and y alone.
BOOL CFeuille::UsesRandom() const {
  return m_nOperation == OP_RANDOM || (m_pLeft && m_pLeft->UsesRandom()) || (m_pRight && m_pRight->UsesRandom());
}

// Writes the tree in call form, not as it was typed: 2x+1 gives op+(op*(2,x),1), and a plain group
// appears as identite(...). The comma is written only when there is a right operand.
CString CFeuille::ToText() const {
  CString s(Utf8ToUtf16(m_strOperation).c_str());
  s += u"(";
  s += m_pLeft ? m_pLeft->ToText() : LeafText(m_strLeftLeaf, m_dLeftConstant);
  if (m_pRight || !m_strRightLeaf.empty()) {
    s += u",";
    s += m_pRight ? m_pRight->ToText() : LeafText(m_strRightLeaf, m_dRightConstant);
  }
  s += u")";
  return s;
}

// ---------------------------------------------------------------- formula

CFormula::CFormula() : m_random(static_cast<unsigned int>(std::chrono::steady_clock::now().time_since_epoch().count())) {}

CFormula::~CFormula() { DeleteWords(); }

// The formula owns its words, so the link is read before the word is freed. Clearing both ends
// lets Append start a new list.
void CFormula::DeleteWords() {
  for (CMot* p = m_pFirstWord; p != nullptr;) {
    CMot* pNext = p->m_pNext;
    delete p;
    p = pNext;
  }
  m_pFirstWord = m_pLastWord = nullptr;
}

CMot* CFormula::Append(std::string text, int nPosition) {
  CMot* p = new CMot(std::move(text), nPosition);
  p->m_pPrev = m_pLastWord;
  if (m_pLastWord) m_pLastWord->m_pNext = p;
  else m_pFirstWord = p;
  m_pLastWord = p;
  return p;
}

CMot* CFormula::InsertBefore(CMot* pWord, std::string text) {
  // An inserted word takes the position of its neighbour, so an error found on it still points at
  // a typed character.
  CMot* p = new CMot(std::move(text), pWord->m_nPosition);
  p->m_pNext = pWord;
  p->m_pPrev = pWord->m_pPrev;
  if (pWord->m_pPrev) pWord->m_pPrev->m_pNext = p;
  else m_pFirstWord = p;
  pWord->m_pPrev = p;
  return p;
}

CMot* CFormula::InsertAfter(CMot* pWord, std::string text) {
  CMot* p = new CMot(std::move(text), pWord->m_nPosition);
  p->m_pPrev = pWord;
  p->m_pNext = pWord->m_pNext;
  if (pWord->m_pNext) pWord->m_pNext->m_pPrev = p;
  else m_pLastWord = p;
  pWord->m_pNext = p;
  return p;
}

// One pass with a small state machine; each word records the index of its first character. "2x+1"
// gives the words 2, x, + and 1 at positions 0 to 3.
void CFormula::Tokenise(const std::string& text) {
  enum { BETWEEN, INTEGER, POINT, FRACTION, AFTER_E, AFTER_SIGN, EXPONENT, NAME } state = BETWEEN;
  CMot* pWord = nullptr;  // the word being extended
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const char ch = text[static_cast<size_t>(i)];
    const bool bDigit = ch >= '0' && ch <= '9';
    if (bDigit) {
      switch (state) {
        case BETWEEN:
        case NAME:
          // A digit after a name starts a new word, so "x2" becomes x and 2, which Rewrite then
          // reads as a power.
          pWord = Append(std::string(1, ch), i);
          state = INTEGER;
          break;
        case INTEGER: pWord->m_strText += ch; break;
        case POINT:
        case FRACTION:
          pWord->m_strText += ch;
          state = FRACTION;
          break;
        default:
          pWord->m_strText += ch;
          state = EXPONENT;
          break;
      }
    } else if (ch == 'e' && (state == INTEGER || state == FRACTION)) {
      // An "e" directly after the digits of a number opens its exponent, so 2e3 is one word, while
      // 2 exp(x) needs its space.
      pWord->m_strText += ch;
      state = AFTER_E;
    } else if ((ch == '+' || ch == '-') && state == AFTER_E) {
      // This sign belongs to the exponent. Taken as an operator, it would turn 1e-3 into a
      // subtraction.
      pWord->m_strText += ch;
      state = AFTER_SIGN;
    } else if (ch == '+' || ch == '-') {
      Append(std::string(1, ch), i);
      state = BETWEEN;
    } else if (ch == '.') {
      if (state == INTEGER || state == BETWEEN) {
        if (m_pLastWord == nullptr) Append(std::string(), i);
        m_pLastWord->m_strText += ch;
        pWord = m_pLastWord;
        state = POINT;
      }
    } else if ((ch >= 'a' && ch <= 'z') || ch == '_') {
      if (state == NAME) {
        pWord->m_strText += ch;
      } else {
        pWord = Append(std::string(1, ch), i);
        state = NAME;
      }
    } else if (ch == ' ') {
      state = BETWEEN;
    } else if (std::strchr("(),*/^", ch) != nullptr && ch != 0) {
      Append(std::string(1, ch), i);
      state = BETWEEN;
    }
    // Anything else, ">" and "<" included, is dropped.
  }
}

// Spells out the operators the notation leaves implied. The split of xy must come first, since
// only a separate y can take a power: xy2 becomes x*y2 and then x*y^2.
void CFormula::Rewrite() {
  for (CMot* p = m_pFirstWord; p != nullptr; p = p->m_pNext) {
    if (p->m_strText == "xy" || p->m_strText == "yx") {
      const char second = p->m_strText[1];
      p->m_strText.resize(1);
      InsertAfter(p, "*");
      p = InsertAfter(p->m_pNext, std::string(1, second));
    }
  }
  // x2 and (x+1)2 are powers.
  for (CMot* p = m_pFirstWord; p != nullptr; p = p->m_pNext) {
    const TWordClass c = ClassOf(p);
    // p moves onto the new "^", so the walk goes on with the number behind it.
    if ((c == WC_VARIABLE || c == WC_CLOSE) && p->m_pNext && ClassOf(p->m_pNext) == WC_NUMBER) p = InsertAfter(p, "^");
  }
  // 2x, 3sin(x), x(y+1) and )( are products.
  for (CMot* p = m_pFirstWord; p != nullptr; p = p->m_pNext) {
    const TWordClass c = ClassOf(p);
    if ((c == WC_NUMBER || c == WC_VARIABLE || c == WC_CLOSE) && p->m_pNext) {
      const TWordClass n = ClassOf(p->m_pNext);
      if (n == WC_VARIABLE || n == WC_FUNCTION || n == WC_OPEN) p = InsertAfter(p, "*");
    }
  }
}

// Turns each operator a or b into a call, from left to right, so equal ranks group from the left:
// 1-2-3 becomes op-(op-(1,2),3), which is -4, and 2^3^2 is 64. A sign without a left operand is
// refused; -x has to be written 0-x.
int CFormula::ConvertOperators(char a, char b) {
  for (CMot* p = m_pFirstWord; p != nullptr; p = p->m_pNext) {
    if (p->m_strText.size() != 1 || (p->m_strText[0] != a && p->m_strText[0] != b)) continue;
    // Built now, because the operator word itself is overwritten by the comma below.
    const std::string node = "op" + p->m_strText;
    // Right operand: a call or group gets its closing ")" doubled, a variable or number one after it.
    CMot* pRight = p->m_pNext;
    if (pRight == nullptr) return Fail(FORMULA_MALFORMED, p->m_nPosition, "an operator has no right operand");
    const TWordClass rc = ClassOf(pRight);
    if (rc == WC_FUNCTION || rc == WC_OPNODE || rc == WC_OPEN) {
      CMot* pOpen = rc == WC_OPEN ? pRight : pRight->m_pNext;
      CMot* pClose = IsText(pOpen, "(") ? MatchingClose(pOpen) : nullptr;
      if (pClose == nullptr) return Fail(FORMULA_MALFORMED, pRight->m_nPosition, "a function must be followed by (");
      // The added ")" closes the new call; the one already there still closes the operand.
      InsertAfter(pClose, ")");
    } else if (rc == WC_VARIABLE || rc == WC_NUMBER) {
      InsertAfter(pRight, ")");
    } else {
      return Fail(FORMULA_MALFORMED, pRight->m_nPosition, "unexpected right operand");
    }
    // Left operand: a variable or number, or a group with the function or operator in front of it.
    CMot* pLeft = p->m_pPrev;
    if (pLeft == nullptr) return Fail(FORMULA_MALFORMED, p->m_nPosition, "an operator has no left operand");
    const TWordClass lc = ClassOf(pLeft);
    CMot* pStart = nullptr;
    if (lc == WC_VARIABLE || lc == WC_NUMBER) {
      pStart = pLeft;
    } else if (lc == WC_CLOSE) {
      pStart = MatchingOpen(pLeft);
      if (pStart == nullptr) return Fail(FORMULA_MALFORMED, pLeft->m_nPosition, "unbalanced parentheses");
      // Only a name belongs to the group: in a+(b)*c the "+" stays outside.
      if (pStart->m_pPrev != nullptr) {
        const TWordClass pc = ClassOf(pStart->m_pPrev);
        if (pc == WC_FUNCTION || pc == WC_OPNODE || pc == WC_OTHER) pStart = pStart->m_pPrev;
      }
    } else {
      return Fail(FORMULA_MALFORMED, pLeft->m_nPosition, "unexpected left operand");
    }
    // Both words go in front of the left operand, the name first. With the "(" here, the ")" added
    // above and the comma below, 2*x reads op*(2,x).
    InsertBefore(pStart, node);
    InsertBefore(pStart, "(");
    p->m_strText = ",";
  }
  return FORMULA_OK;
}

// Clamps the position because a negative one means "no error" to GetErrorText, and returns the
// code so that callers can report and leave in one statement.
int CFormula::Fail(int nCode, int nPosition, const char* pszReason) {
  m_nErrorPosition = nPosition < 0 ? 0 : nPosition;
  m_strReason = pszReason;
  return nCode;
}

int CFormula::Parse(const CString& strText) {
  // The old tree goes before anything is checked, so after a failed parse Evaluate returns 0
  // instead of values of the previous formula.
  m_pRoot.reset();
  DeleteWords();
  m_nErrorPosition = -1;
  m_strReason.clear();
  if (strText.GetLength() > FORMULA_MAX_LENGTH) return Fail(FORMULA_MALFORMED, FORMULA_MAX_LENGTH, "the formula is too long");
  // Lower case; characters outside the language (any non-ASCII one too) are dropped by the scanner,
  // so one byte per character keeps the positions.
  std::string text;
  text.reserve(static_cast<size_t>(strText.GetLength()) + 1);
  for (int i = 0; i < strText.GetLength(); ++i) {
    const WCHAR c = strText[i];
    text += c < 128 ? static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : '\x01';
  }
  text += ' ';
  Tokenise(text);

  // Holds the positions of the parentheses still open, so the message can point at the innermost
  // unclosed one: index 1 for "((x", index 0 for "((x)".
  std::vector<int> opens;
  for (CMot* p = m_pFirstWord; p != nullptr; p = p->m_pNext) {
    if (IsText(p, "(")) {
      opens.push_back(p->m_nPosition);
      if (static_cast<int>(opens.size()) > FORMULA_MAX_DEPTH)
        return Fail(FORMULA_MALFORMED, p->m_nPosition, "the formula is nested too deeply");
    } else if (IsText(p, ")")) {
      if (opens.empty()) return Fail(FORMULA_MALFORMED, p->m_nPosition, "a ) closes nothing");
      opens.pop_back();
    }
  }
  if (!opens.empty()) return Fail(FORMULA_MALFORMED, opens.back(), "a ( is not closed");

  Rewrite();
  // The order of the passes is the precedence, tightest first. In 1+2*3 the product becomes
  // op*(2,3) before the "+" looks for its right operand, which gives op+(1,op*(2,3)) = 7.
  static const char kPasses[4][2] = {{'^', '^'}, {'*', '/'}, {'+', '-'}, {'>', '<'}};
  for (const auto& pass : kPasses)
    if (ConvertOperators(pass[0], pass[1]) != FORMULA_OK) return FORMULA_MALFORMED;

  auto root = std::make_unique<CFeuille>();
  CMot* pFault = nullptr;
  if (root->Build(m_pFirstWord, m_pLastWord, &pFault) != FORMULA_OK) {
    if (m_pFirstWord == nullptr) return Fail(FORMULA_TREE_FAILED, 0, "the formula is empty");
    const int nPosition = pFault ? pFault->m_nPosition : 0;
    if (m_pFirstWord == m_pLastWord)
      return Fail(FORMULA_TREE_FAILED, nPosition, "the formula must be a call, an operation or a group");
    return Fail(FORMULA_TREE_FAILED, nPosition, "this part cannot be read, or it is nested too deeply");
  }
  // The tree is installed only when it is complete; until then m_pRoot stays null.
  m_pRoot = std::move(root);
  return FORMULA_OK;
}

// Not const, because a random call advances the generator held by this formula.
double CFormula::Evaluate(double x, double y) { return m_pRoot ? m_pRoot->Evaluate(x, y, m_random) : 0.0; }

CString CFormula::GetErrorText() const {
  if (m_nErrorPosition < 0) return CString();
  CString s;
  // Positions count from 0 inside and from 1 in the message.
  s.Format(u"Formula error at character %d: %S", m_nErrorPosition + 1, m_strReason.c_str());
  return s;
}
