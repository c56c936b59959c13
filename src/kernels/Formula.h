// A small expression language in x and y for heights z = f(x, y). The text is cut into words
// (CMot), the infix operators are rewritten into prefix calls with explicit parentheses and commas
// (a - b - c becomes op-(op-(a,b),c)), and a binary tree of CFeuille nodes is built from them and
// evaluated at each point.
//
// The whole formula is a function call, an operator expression or a parenthesised group: "x" alone
// does not parse, "(x)" does. Precedence from highest: ^, then * and /, then + and -, then > and <;
// all left-associative. There is no unary minus (0-x). x2 is x^2, 2x and )( are products, xy is x*y.
//
// The text comes from users and files: its length and nesting are bounded, and a formula that does
// not parse is refused with the character position of the fault. Evaluation never traps: division by
// zero and domain errors give the infinities or NaN of the floating-point functions.
#pragma once

#include <memory>
#include <random>
#include <string>

#include "CString.h"
#include "Object.h"

// Parse results.
constexpr int FORMULA_OK = 0;
constexpr int FORMULA_MALFORMED = 199;  // unbalanced parentheses, misplaced operator, bad call
constexpr int FORMULA_TREE_FAILED = 299;  // a part of the tree could not be built

// Bounds on the text (characters) and on the nesting of calls and operators.
constexpr int FORMULA_MAX_LENGTH = 4096;
constexpr int FORMULA_MAX_DEPTH = 1000;

// One word of the formula, in a doubly linked list owned by the CFormula.
class CMot : public CObject {
 public:
  CMot(std::string text, int nPosition) : m_strText(std::move(text)), m_nPosition(nPosition) {}
  ~CMot() override = default;

  std::string m_strText;
  CMot* m_pNext = nullptr;
  CMot* m_pPrev = nullptr;
  int m_nPosition;  // character index in the formula text of the word, or of the word it was made for
};

// One node of the expression tree: an operation and two operands, each a child node or a leaf ("x",
// "y", "pi" or the constant "c").
class CFeuille : public CObject {
 public:
  CFeuille() = default;
  CFeuille(const CFeuille&) = delete;
  CFeuille& operator=(const CFeuille&) = delete;
  ~CFeuille() override;  // deletes both children

  // 0, FORMULA_MALFORMED (the range is not a call) or FORMULA_TREE_FAILED (a child failed). On
  // failure *ppFault receives the word at fault. nDepth counts the enclosing calls.
  int Build(CMot* pFirst, CMot* pLast, CMot** ppFault = nullptr, int nDepth = 0);
  // Value at (x, y); "random" draws from the generator.
  double Evaluate(double x, double y, std::mt19937& random) const;
  // Whether "random" occurs in the subtree.
  BOOL UsesRandom() const;
  // The subtree in prefix form, for diagnostics.
  CString ToText() const;

  std::string m_strOperation;
  std::unique_ptr<CFeuille> m_pLeft;
  std::string m_strLeftLeaf;
  double m_dLeftConstant = 0.0;
  std::unique_ptr<CFeuille> m_pRight;
  std::string m_strRightLeaf;
  double m_dRightConstant = 0.0;

 private:
  // Operation and leaves resolved once, so that evaluation compares no text.
  int m_nOperation = 0;
  int m_nLeftLeaf = 0;
  int m_nRightLeaf = 0;
  friend class CFormula;
  int BuildOperand(CMot* pFirst, CMot* pLast, bool bLeft, CMot** ppFault, int nDepth);
};

class CFormula : public CObject {
 public:
  CFormula();
  CFormula(const CFormula&) = delete;
  CFormula& operator=(const CFormula&) = delete;
  ~CFormula() override;

  // FORMULA_OK with the tree built, else FORMULA_MALFORMED or FORMULA_TREE_FAILED with no tree and
  // the position of the fault. A formula object parses one text.
  int Parse(const CString& strText);
  // The root's value; 0 without a tree.
  double Evaluate(double x, double y);
  BOOL HasTree() const { return m_pRoot != nullptr; }
  // Without "random" a value depends on (x, y) alone, so points may be evaluated in any order and
  // on any thread (through the root's Evaluate).
  BOOL UsesRandom() const { return m_pRoot && m_pRoot->UsesRandom(); }
  // The generator of "random"; seeded from the clock at construction.
  void SetRandomSeed(unsigned int nSeed) { m_random.seed(nSeed); }

  // Character index (from 0) of the fault of the last Parse, -1 when it parsed.
  int GetErrorPosition() const { return m_nErrorPosition; }
  // "Formula error at character N: <reason>", or empty when it parsed.
  CString GetErrorText() const;
  CString ToText() const { return m_pRoot ? m_pRoot->ToText() : CString(); }

  CMot* m_pFirstWord = nullptr;
  CMot* m_pLastWord = nullptr;
  std::unique_ptr<CFeuille> m_pRoot;

 private:
  int Fail(int nCode, int nPosition, const char* pszReason);
  void Tokenise(const std::string& text);
  CMot* Append(std::string text, int nPosition);
  CMot* InsertBefore(CMot* pWord, std::string text);
  CMot* InsertAfter(CMot* pWord, std::string text);
  void Rewrite();
  int ConvertOperators(char a, char b);
  void DeleteWords();

  std::mt19937 m_random;
  int m_nErrorPosition = -1;
  std::string m_strReason;
};
