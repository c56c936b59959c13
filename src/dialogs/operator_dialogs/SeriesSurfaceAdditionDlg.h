// The dialog that builds or edits a series of surfaces: thumbnails of the surfaces on offer and of the
// series' members, copied in after or before the chosen member or removed, the series shown member by
// member, and an optional T axis.
#pragma once

#include <memory>

#include "BankItem.h"
#include "KXListCtrl.h"
#include "SeriesProfileAdditionDlg.h"

class CSeriesSurfaceView;

class CSeriesSurfaceAdditionDlg : public CSeriesAdditionDlgBase {
 public:
  CSeriesSurfaceAdditionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CSeriesSurfaceAdditionDlg() override;

  BOOL OnInitDialog() override;

  CKXListCtrl m_AvailableList, m_UsedList;
  // The rows: a label and a copy of the studiable for the thumbnail, owned here.
  CBankItemList m_Available, m_Used;
  std::unique_ptr<CSeriesSurfaceView> m_pView;
  CKXHyperLink m_links[2];

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnCopy();
  void OnCopyAll();
  void OnRemove();
  void OnRemoveAll();
  void ReleaseViews() override;
  BOOL ForSurfaces() const override { return TRUE; }

  CBankItem* MakeRow(int nCandidate);
  void ShowSeries() override;
  void UpdateButtons() override;
  static void SelectRow(CKXListCtrl& list, int nRow);
  static void FreeRows(CBankItemList& rows);
};
