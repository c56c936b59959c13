// A series built from studiables of the bank, or an existing series edited: its members are chosen
// among candidates (compatible profiles or surfaces of the bank, and the members of the input
// series), stored by bank id so that they follow the bank, and rebuilt on every re-run.
#pragma once

#include <memory>
#include <vector>

#include "Operator.h"
#include "OperatorHost.h"
#include "ProfileSeriesEdits.h"

class CKXMatrix16Series;

// What "CSeriesProfileAdditionDlg" (profiles) and "CSeriesSurfaceAdditionDlg" (surfaces) take and give
// back. The dialog edits the operator's series, candidates and selection through the operator.
class CSeriesAdditionDialogRecord : public COperatorDialogRecord {
 public:
  explicit CSeriesAdditionDialogRecord(const WCHAR* pszDialog) : COperatorDialogRecord(pszDialog) {}
  BOOL m_bUseTAxis = FALSE;
  double m_dTSpacing = 1.0;
  CString m_sTUnit;
  BOOL m_bTAxisEditable = TRUE;
};

class CSeriesProfileAdditionOperator : public COperator {
  DECLARE_SERIAL(CSeriesProfileAdditionOperator)

 public:
  CSeriesProfileAdditionOperator();
  // The T axis of the last dialog ("Dialogs\ProfileSeriesAddition").
  explicit CSeriesProfileAdditionOperator(UINT nInputId);
  ~CSeriesProfileAdditionOperator() override;

  // Schema 10; reads 1 to 10 (below 10 the old edit list).
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 10;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CDIB* MakeProfileThumbnail(CBankList*, CDC*, const RECT&, const CKXPalette*, int) override { return nullptr; }
  CDIB* MakeSurfaceThumbnail(CBankList*, const RECT&, const CKXPalette*, int) override { return nullptr; }
  CDIB* MakeSurfaceSeriesThumbnail(CBankList*, int, const RECT&, const CKXPalette*, int) override { return nullptr; }
  CDIB* MakeProfileSeriesThumbnail(CBankList*, CDC*, const RECT&) override { return nullptr; }
  BOOL CanLoseInputs() const override { return TRUE; }
  int GetMinInputCount() const override { return 2; }
  void OnStudiableRemoved(int nId) override;
  void OnStudiableInserted(int nId) override;

  // The candidates the bank offers, in order: compatible bank studiables before the operator's own
  // entry, then the members of an input series.
  std::vector<CInserableProfil> BuildCandidates() const;
  // The selection mapped onto a rebuilt candidate list by bank id (and member index); never empty.
  void ActualizeArrays();
  // The studiable of candidate i (kind 2: the member), refreshed from the bank by its id.
  CKXObject* GetCandidateStudiable(int i);

  BOOL m_bInitialised = FALSE;
  std::unique_ptr<CKXMatrix16Series> m_pSeries;
  std::vector<CInserableProfil> m_aCandidates;  // nReserved: the input position
  std::vector<int> m_aSelection;
  BOOL m_bOldList = FALSE;
  CProfileSeriesList m_OldList;
  BOOL m_bUseTAxis = FALSE;
  double m_dTSpacing = 1.0;
  CString m_sTUnit;

 private:
  // The series of the selection, one new copy per entry; null when an entry has no studiable.
  std::unique_ptr<CKXMatrix16Series> BuildSeriesFromSelection();
  BOOL RestoreOldList();
  void ApplyTAxis(CKXMatrix16Series& series) const;
};
