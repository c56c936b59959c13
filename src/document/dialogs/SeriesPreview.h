// A child dialog that shows a series of profiles as one picture and steps through its profiles with a
// slider and two buttons. The current profile is drawn in its own style over the picture, together with
// the lower and upper envelopes of the series; the host reads m_nCurrent as the chosen profile.
#pragma once

#include <memory>

#include "BaseDialog.h"
#include "Controls.h"
#include "ZAxisDisplayPrefs.h"

class CDIB;
class CKXMatrix16;
class CKXMatrix16Series;

class CSeriesPreview : public CBaseDialog {
 public:
  explicit CSeriesPreview(CWnd* pParent = nullptr);
  ~CSeriesPreview() override;

  using CBaseDialog::Create;
  // Made from its template as a child of the parent, moved to (x, y) and shown; 0 when it cannot be made.
  virtual BOOL Create(CKXMatrix16Series* pSeries, int x, int y, CWnd* pParent);
  // The picture, then (for a series of profiles) the envelopes and the current profile over it.
  virtual void DrawPreview(CDC* pDC);
  // Makes the profile current (nothing when it already is), with the slider moved when asked.
  void SetCurrent(int nIndex, BOOL bMoveSlider);
  int GetProfileCount() const;

  BOOL OnInitDialog() override;

  int m_nCurrent = 0;
  std::unique_ptr<CDIB> m_pBackground;
  CRect m_rectPreview;
  CKXMatrix16Series* m_pSeries = nullptr;  // not owned
  std::unique_ptr<CKXMatrix16> m_pEnvelope1, m_pEnvelope2;
  CZAxisDisplayPrefs m_ZPrefs;
  CSliderCtrl m_Slider;
  CButton m_btnPrevious, m_btnNext;
  CString m_strPosition{u" "};
  CString m_strLabel;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void OnPaint();
  void OnPrevious();
  void OnNext();

 private:
  CBitmap m_bmpPrevious, m_bmpNext;
  BOOL m_bReady = FALSE;  // the slider's notifications count once it is set up
};
