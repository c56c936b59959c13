// The operators that move data between a surface and a series of profiles: a surface cut into
// parallel profiles (and their mean profile), the profiles of a series stacked into a surface, and a
// series turned into its differential series.
#pragma once

#include <memory>

#include "Operator.h"
#include "OperatorHost.h"
#include "Snake.h"

class CKXMatrix16;
class CKXMatrix16Series;

// What "CSurfaceToSeriesDlg" takes and gives back. The series and mean profile it computed for its
// preview, when it did, are handed to the operator.
class CSurfaceToSeriesDialogRecord : public COperatorDialogRecord {
 public:
  CSurfaceToSeriesDialogRecord();
  ~CSurfaceToSeriesDialogRecord() override;

  CRealPoint m_ptRect[2];
  BOOL m_bHorizontal = TRUE;  // the direction choice's first option
  int m_nProfilesIncrement = 1;
  BOOL m_bCreateSerie = TRUE;
  BOOL m_bCreateMeanProfile = FALSE;
  std::unique_ptr<CKXMatrix16Series> m_pSeries;
  std::unique_ptr<CKXMatrix16> m_pMeanProfile;
};

class CSurfaceToSeriesOperator : public COperator {
  DECLARE_SERIAL(CSurfaceToSeriesOperator)

 public:
  CSurfaceToSeriesOperator();
  explicit CSurfaceToSeriesOperator(UINT nInputId);
  ~CSurfaceToSeriesOperator() override;

  // Schema 10; reads 1 to 10. A record below 10 has no series flag: the series stays wanted.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 10;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  // A result the user deleted is no longer made.
  void RemoveResult(CKXObject* pResult) override;

  // The number of profiles and the rectangle's fractions snapped onto rows (columns), as a run uses
  // them; the count may be below 2 (the run then fails).
  int ComputeProfileCount(const CKXMatrix16& surface, CRealPoint& first, CRealPoint& second) const;

  std::unique_ptr<CKXMatrix16Series> m_pSeries;
  std::unique_ptr<CKXMatrix16> m_pMeanProfile;
  BOOL m_bHorizontal = TRUE;
  int m_nProfilesIncrement = 1;
  CRealPoint m_ptRect[2] = {{0.0, 0.0}, {1.0, 1.0}};
  BOOL m_bCreateSerie = TRUE;
  BOOL m_bCreateMeanProfile = FALSE;
};

// What "CSeriesToSurfaceDlg" takes and gives back.
class CSeriesToSurfaceDialogRecord : public COperatorDialogRecord {
 public:
  CSeriesToSurfaceDialogRecord();
  ~CSeriesToSurfaceDialogRecord() override;

  BOOL m_bAbsolute = FALSE;  // "Consider the vertical axis as absolute"
  std::unique_ptr<CKXMatrix16> m_pSurface;
};

class CSeriesToSurfaceOperator : public COperator {
  DECLARE_SERIAL(CSeriesToSurfaceOperator)

 public:
  CSeriesToSurfaceOperator();
  explicit CSeriesToSurfaceOperator(UINT nInputId);
  ~CSeriesToSurfaceOperator() override;

  // Schema 3; reads 1 to 3.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 3;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CDIB* MakeProfileSeriesThumbnail(CBankList*, CDC*, const RECT&) override { return nullptr; }

  std::unique_ptr<CKXMatrix16> m_pSurface;
  BOOL m_bAbsolute = FALSE;
};

class COpDifferentialSeries : public COperator {
  DECLARE_SERIAL(COpDifferentialSeries)

 public:
  COpDifferentialSeries() = default;
  explicit COpDifferentialSeries(UINT nInputId) : COperator(nInputId) {}

  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView*) override { return TRUE; }
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
};
