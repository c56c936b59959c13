// The "Date" illustration: one moment written in a format the user picks among the date and time
// formats of the interface language. A new frame keeps the moment of its creation (locked);
// unlocked, it takes the current time whenever its texts are rebuilt.
#pragma once

#include <array>

#include "StaticTextReserve.h"

class CKXMenu;

class CDateReserve : public CStaticTextReserve {
  DECLARE_SERIAL(CDateReserve)
 public:
  static constexpr UINT kSchema = 2;
  static constexpr int kSlots = 64;
  static constexpr int kSlotLength = 128;  // terminator included
  static const SYSTEMTIME kSampleDate;

  CDateReserve();
  CDateReserve(CView* pView, const CRect& rect, int nBankPosition = -1);

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override { return TRUE; }
  void Draw(CDC* pDC, const CRect& rectVisible) override;
  CReserve* Clone() const override;
  void Activate(int nState = 0) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL HasTextSelection() const override { return FALSE; }
  int GetMinWidth() const override { return 80; }
  int GetMinHeight() const override { return 20; }
  void SaveSettings(BOOL bFullPath, const CString& strProfile) override;
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override;
  using CStaticTextReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;

  // Takes the interface language's locale, the current time when unlocked, and writes the moment
  // and the sample date in every format.
  virtual void UpdateDateTexts();
  // Puts the text of the selected format into the control when another one is shown.
  void ShowSelectedFormat();
  BOOL FillFormatMenu(CKXMenu& menu);
  // The format shown: the selected one, or the first when the selection is not among those kept.
  int GetShownFormatIndex() const;
  CString GetDateText(int i) const { return i >= 0 && i < m_nFormatCount ? m_DateTexts[static_cast<size_t>(i)] : CString(); }
  CString GetSampleText(int i) const {
    return i >= 0 && i < m_nFormatCount ? m_SampleTexts[static_cast<size_t>(i)] : CString();
  }

  int m_nFormat = 0;
  int m_nShownFormat = -1;
  BOOL m_bLockedDate = TRUE;
  LCID m_nLocale = 0;
  SYSTEMTIME m_Date{};
  int m_nFormatCount = 0;
  std::array<CString, kSlots> m_DateTexts;
  std::array<CString, kSlots> m_SampleTexts;

 protected:
  void InitDefaults();
};
