// The "Page Number" illustration: the number of the page the frame is drawn on, with or without the
// page count, in six formats. A frame of the master page is drawn once per page and shows each page's
// number; on paper it shows the page being printed.
#pragma once

#include "StaticTextReserve.h"

class CKXMenu;

class CPageNumberReserve : public CStaticTextReserve {
  DECLARE_SERIAL(CPageNumberReserve)
 public:
  static constexpr UINT kSchema = 2;
  static constexpr int kFormats = 6;

  CPageNumberReserve();
  CPageNumberReserve(CView* pView, const CRect& rect, int nBankPosition = -1);

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override { return TRUE; }
  void Draw(CDC* pDC, const CRect& rectVisible) override;
  CReserve* Clone() const override;
  void Activate(int nState = 0) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL HasTextSelection() const override { return FALSE; }
  int GetMinWidth() const override { return 50; }
  int GetMinHeight() const override { return 15; }
  void SaveSettings(BOOL bFullPath, const CString& strProfile) override;
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override;
  using CStaticTextReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;

  // Format 1 to 6 (any other value as 1) for page n of N.
  static CString FormatPageText(int nFormat, int nPage, int nPageCount);
  // The page of a drawing: the printed page, else the page under the frame's top as drawn.
  int PageOfDrawing(CDC* pDC, const CRect& rectVisible) const;
  // Writes the text of page n when page, format or page count changed since the last text.
  void ShowPageNumber(int nPage);
  BOOL FillFormatMenu(CKXMenu& menu);

  int m_nFormat = 2;
  int m_nShownFormat = 2;
  int m_nShownPage = -1;
  int m_nShownPageCount = -1;

 protected:
  void InitDefaults();
  int PageCount() const;
};
