// The choice of the picture a 3-D frame drapes over its surface: another layer of the surface's data
// file, a surface of the bank, or a picture file. The dialog edits a copy of the frame's texture
// source; "Apply" shows it on the frame without closing, OK keeps it.
#pragma once

#include <memory>

#include "BaseDialog.h"
#include "GdiObject.h"
#include "GLCustomTextureParams.h"

class CBankList;
class CGLRenderContext;
class CGLReserve;
class CKXPalette;
class CSurfaceView;

class CTextureSourceDlg : public CBaseDialog {
 public:
  // nPreviewMode: 0 a picture of the texture, 1 the frame's surface draped with it. Without a frame
  // or a render context "Apply" stays disabled.
  CTextureSourceDlg(CGLCustomTextureParams* pSource, int nPreviewMode, BOOL bFileAllowed, int nSurfaceId,
                    CBankList* pBank, const CKXPalette* pPalette, CGLReserve* pFrame, CGLRenderContext* pContext,
                    CWnd* pParent = nullptr);
  ~CTextureSourceDlg() override;

  BOOL OnInitDialog() override;
  BOOL IsChanged() const { return m_bChanged; }
  const CGLCustomTextureParams& GetWorkingParams() const { return m_Work; }
  CSurfaceView* GetPreviewView() const { return m_pPreviewView.get(); }

  // The profile section of "Browse...".
  static const WCHAR* const kBrowseSection;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnOK() override;
  void OnLayerChoice();
  void OnBankChoice();
  void OnFileChoice();
  void OnBrowse();
  void OnApply();
  void UpdateRadios();
  BOOL UpdatePreview();
  // The kind and selection taken from the list, with a copy of the surface it names.
  void ChooseFromList(UINT nListId, int nKind, int& nSelection);

  CGLCustomTextureParams* m_pSource;
  CGLCustomTextureParams m_Work;
  int m_nPreviewMode;
  BOOL m_bFileAllowed;
  int m_nSurfaceId;
  CBankList* m_pBank;
  const CKXPalette* m_pPalette;
  CGLReserve* m_pFrame;
  CGLRenderContext* m_pContext;
  BOOL m_bChanged = TRUE;
  CBitmap m_Preview;
  std::unique_ptr<CSurfaceView> m_pPreviewView;
};
