// Helpers the operators share.
//
// Stored defaults of the operators that keep their flags and doubles under the current user: flags
// as DWORD values 0 or 1, doubles as the text of their 8 bytes in hexadecimal digits. A value that is
// missing or not of that form leaves the default.
#pragma once

#include "CString.h"
#include <memory>

#include "LevelOperation.h"
#include "ProxyBarGraph.h"

class CArchive;
class CKXBaseMatrix;
class CKXMatrix16;
class CKXObject;
class COperator;
class COperatorDialogRecord;
class CView;
#include "WinTypes.h"

BOOL ReadOperatorFlag(const WCHAR* pszSection, const WCHAR* pszValue, BOOL bDefault);
void WriteOperatorFlag(const WCHAR* pszSection, const WCHAR* pszValue, BOOL b);
double ReadOperatorDouble(const WCHAR* pszSection, const WCHAR* pszValue, double dDefault);
void WriteOperatorDouble(const WCHAR* pszSection, const WCHAR* pszValue, double d);

// trunc(dLength / dSpacing) + 1 points, saturated to the int range; 0 when the spacing is not
// positive and finite or the length is not finite (the caller keeps the input's size then).
int PointCountForSpacing(double dLength, double dSpacing);

// The millimetres of one unit; 1 for a unit that is not a length.
double OperatorMmFactor(const CString& strUnit);

// A level of the progress window for a scope, closed on every exit.
class COperatorProgressLevel {
 public:
  COperatorProgressLevel() { m_progress.PushLevel(); }
  ~COperatorProgressLevel() { m_progress.PopLevel(); }
  COperatorProgressLevel(const COperatorProgressLevel&) = delete;
  COperatorProgressLevel& operator=(const COperatorProgressLevel&) = delete;
  const CProxyBarGraph& Get() const { return m_progress; }

 private:
  CProxyBarGraph m_progress;
};

// Command files give positions along X as "a b c d unit" after their keyword (from nStart): four
// numbers with C rules, each a bounded word (a missing, unreadable or non-finite one is 0), then the
// unit, the rest of the text. "percent" (any case) and units of the X axis' family become fractions
// of the X extent in v (TRUE); a unit of another family leaves v as it was (FALSE).
BOOL ReadCommandPositions(const CString& strArguments, int nStart, const CKXBaseMatrix& matrix, double v[4]);

// A length held in millimetres as the text of the matrix's X length unit: the number in that unit
// with the number preferences, a blank and the unit's name.
CString FormatLengthInXUnit(double dMm, const CKXBaseMatrix& matrix);

// The schema of the record being read; a schema of 0 or above the current one is an archive error.
UINT CheckedOperatorSchema(CArchive& ar, UINT nCurrent);

// Fills what every operator dialog gets: its parent view, the operator, the macro mode of the
// operator's document and the studiable.
void PrepareDialogRecord(COperatorDialogRecord& record, COperator& op, CView* pView, const CKXObject* pInput);

// Appends deep copies of the steps (null ones left out).
void AppendStepCopies(const CLevelOpArray& from, CLevelOpArray& to);

// Takes the dialog's preview studiables, in order, into the wanted slots; a wanted slot without a
// preview keeps what it held, and what is left over is deleted. TRUE when every wanted slot got one.
BOOL TakeWantedPreviews(COperatorDialogRecord& record, std::unique_ptr<CKXMatrix16>& first, BOOL bWantFirst,
                        std::unique_ptr<CKXMatrix16>& second, BOOL bWantSecond);

// A step list as records keep it: a 32-bit count, then the steps. Reading appends to an empty list
// and, on an archive error, deletes what it read before passing the error on.
void WriteStepList(CArchive& ar, const CLevelOpArray& steps);
void ReadStepList(CArchive& ar, CLevelOpArray& steps);
