// The dialogs of the extraction from a series: which members to take out (the chosen one, the upper and
// lower envelopes, the mean). The profile dialog chooses its profile in a series preview, the surface
// dialog shows the series member by member.
#pragma once

#include <memory>

#include "KXDialog.h"
#include "SeriesPreview.h"

class CKXMatrix16Series;
class CSeriesExtractionDialogRecord;
class CSeriesProfileExtractionOperator;
class CSeriesSurfaceView;

// The four choices both dialogs share.
struct TSeriesExtractionChoices {
  int m_nSelectedItem = 0;
  BOOL m_bExtractSelected = TRUE;
  BOOL m_bExtractUpper = FALSE;
  BOOL m_bExtractLower = FALSE;
  BOOL m_bExtractMean = FALSE;
  BOOL AnyChosen() const { return m_bExtractSelected || m_bExtractUpper || m_bExtractLower || m_bExtractMean; }
  void FromRecord(const CSeriesExtractionDialogRecord& record);
  void ToRecord(CSeriesExtractionDialogRecord& record) const;
};

class CSeriesProfileExtractionDlg : public CKXDialog {
 public:
  // The template is the profile one, or the surface one when the series' reference has not one row.
  CSeriesProfileExtractionDlg(UINT nTemplate, int nMacroMode, CWnd* pParent, BOOL bInMacro);

  void SetRecord(CSeriesExtractionDialogRecord& record);
  void GetRecord(CSeriesExtractionDialogRecord& record) const;
  BOOL OnInitDialog() override;

  CKXMatrix16Series* m_pSource = nullptr;  // not owned
  TSeriesExtractionChoices m_choices;
  BOOL m_bInMacro;
  CSeriesPreview m_Preview;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnChoice();
  void OnOK() override;
};

class CSeriesSurfaceExtractionDlg : public CKXDialog {
 public:
  CSeriesSurfaceExtractionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CSeriesSurfaceExtractionDlg() override;

  // Takes the operator's input as the series: FALSE when it is none.
  BOOL SetOperator(CSeriesProfileExtractionOperator* pOperator);
  void SetRecord(CSeriesExtractionDialogRecord& record);
  // The choices, with the member the view shows as the selected one.
  void GetRecord(CSeriesExtractionDialogRecord& record) const;
  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;

  CKXMatrix16Series* m_pSource = nullptr;  // not owned
  TSeriesExtractionChoices m_choices;
  BOOL m_bInMacro = FALSE;
  std::unique_ptr<CSeriesSurfaceView> m_pView;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnChoice();
};

// The profile dialog on the template its series needs, for the operator host.
INT_PTR RunSeriesProfileExtractionDialog(CSeriesExtractionDialogRecord& record, int nMacroMode, CWnd* pParent);
