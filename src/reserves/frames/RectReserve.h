// The framed reserve: the base of every visible frame. A border of four sides with a colour and a
// thickness, an optional title band, a drop shadow for the classes that want one, the frame toolbar
// with its commands, and the border's settings in the profile.
#pragma once

#include <memory>

#include "KXMenu.h"
#include "Preferences.h"
#include "Reserve.h"
#include "SettingsExchange.h"

class CCmdUI;
class CKXObject;
class CView;
class CWnd;

class CRectReserve : public CReserve {
  DECLARE_SERIAL(CRectReserve)
 public:
  CRectReserve();
  // A new frame on the view's page, for the studiable at the bank position (-1: none).
  CRectReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  ~CRectReserve() override;

  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  BOOL IsSnappable() const override;
  void ShowFrameToolbar() override;
  BOOL OnFrameCommand(UINT nID, BOOL bApplyToSelection) override;
  int GetFrameCommandState(CCmdUI* pCmdUI) override;
  // With bFullPath the profile argument is the whole key under the application's key.
  void SaveSettings(BOOL bFullPath, const CString& strProfile) override;
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override;
  using CReserve::LoadSettings;
  // The class's settings, each named once, written or read by the exchange's direction; a class's
  // step runs its base class's step by name. FALSE on reading when they were never saved there. Each
  // class with a step has SaveSettings and LoadSettings that run its own (SaveSettingsOf; the study
  // frame template gives them), so that a call naming a base class writes or reads the base's part only.
  virtual BOOL ExchangeSettings(CSettingsExchange& x);
  // Deletes "<section>\<profile>" with its subkeys.
  void DeleteSettings(const CString& strProfile) override;
  // The key of a profile: the section string of the class, a backslash and the profile.
  CString GetSettingsKey(BOOL bFullPath, const CString& strProfile) const;
  // The other order, profile first: the arrow, circle and picture frames keep their settings so.
  CString GetProfileFirstKey(BOOL bFullPath, const CString& strProfile) const;
  // Deletes the key (under the application's) with its subkeys.
  static void DeleteSettingsKey(const CString& strKey);
  // The studiable of the frame's bank position; null without document or studiable.
  CKXObject* GetNodeStudiable() const;
  // The document's format version when the archive belongs to one (-1 without).
  static int ArchiveFormatVersion(const CArchive& ar);
  // Loading a frame class: the schema it was stored with (1 in documents before version 2, which
  // store none), refused unless 1..nCurrentSchema, then the tag of its base class where the document
  // stores one. The caller reads the base's part next.
  static UINT ReadSchemaAndBaseTag(CArchive& ar, UINT nCurrentSchema, CRuntimeClass* pBase);
  BOOL IsMasterPageEditing() const;

  // Schema 3: colour (0..40), thickness code, the four sides, the title flag, 64 reserved bytes.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override { return TRUE; }
  // The class's drawing, the title band when shown, then the border and badge over them.
  void Draw(CDC* pDC, const CRect& rectIgnored) override;

  virtual void DrawTitleBand(CDC* pDC, int left, int top, int right, int bottom);
  // Grey bands at the right and bottom; only when every side is shown.
  virtual void DrawShadow(CDC* pDC, int left, int top, int right, int bottom);
  virtual BOOL HasTitle() const { return FALSE; }
  virtual BOOL GetShowTitle() const { return m_bShowTitle; }
  virtual void SetShowTitle(BOOL bShow) { m_bShowTitle = bShow; }
  virtual CRect GetContentRect() const { return m_rect; }
  virtual CString GetTitleText() const { return CString(u"?"); }

  // The copy's part of a clone: the root's members, then the border's.
  void CopyTo(CRectReserve& other) const;
  // 20 pixels with the title shown (scaled on a printer), else 0.
  int GetTitleBandHeight(CDC* pDC) const;
  // Thickness code to width: n for n > 0, 1 / |n| for negative codes.
  static double ThicknessOfCode(int nCode);

  int m_nFrameColor = 0;
  int m_nFrameThickness = 1;
  BOOL m_bFrameLeft = TRUE;
  BOOL m_bFrameTop = TRUE;
  BOOL m_bFrameRight = TRUE;
  BOOL m_bFrameBottom = TRUE;
  BOOL m_bShowTitle = FALSE;

 protected:
  // This class's border and badge, whatever the object's class.
  void DrawBorderAndBadge(CDC* pDC, int left, int top, int right, int bottom);
  // A 0/1 flag read from an archive; another value is the bad-schema archive error.
  static BOOL ReadFlag(CArchive& ar);
};

// Frame colours and the other colour indexes of frames lie in 0..40.
inline constexpr int kMaxFrameColorIndex = 40;
inline constexpr int kNoColourEntry = 7;
