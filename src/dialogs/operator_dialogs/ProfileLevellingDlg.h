// The levelling dialog of profiles and series of profiles: least-squares line over a zone edited with
// a fixed-height rectangle, minimum zone, or the line through two bars; subtraction or rotation; the
// levelled profile (each member of a series) previewed under the source.
#pragma once

#include <memory>

#include "KXDialog.h"
#include "KXHyperLink.h"
#include "ZoneEditor.h"

class CKXMatrix16;
class CLevellingDialogRecord;
class CObjectView;

class C2DLevellingDlg : public CKXDialog {
 public:
  C2DLevellingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~C2DLevellingDlg() override;

  void SetRecord(CLevellingDialogRecord& record);
  void GetRecord(CLevellingDialogRecord& record) const;

  BOOL OnInitDialog() override;
  void ComputePreview();
  CMask* GetZoneMask() const;
  const CKXObject* GetResult() const { return m_pResult.get(); }
  CObjectView* GetSourceView() const { return m_pSourceView.get(); }
  const CZoneEditor& GetZone() const { return m_zone; }

  int m_nMethod = 0;     // 0 least-squares line, 1 minimum zone, 2 two bars, 3 do not level
  int m_nOperation = 0;  // 0 subtraction, 1 rotation
  BOOL m_bZOrigin = FALSE;
  CKXObject* m_pSource = nullptr;  // a profile or a series of profiles, not owned
  BOOL m_bSeries = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnMethodOrOperation();
  void OnInclude() { RegionStep(LEVELOP_INCLUDE); }
  void OnExclude() { RegionStep(LEVELOP_EXCLUDE); }
  void OnIncludeAll();
  void OnExcludeAll();
  void OnInvert();
  void OnUndo();
  void OnPaint();
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnOK() override;

  void ControlsToMembers();
  void MembersToControls();
  void RegionStep(int nMode);
  void UpdateButtons();
  BOOL SourcePoint(CPoint& point) const;
  CSnake* NewRectangle() const;
  CSnake* NewBar(int nBar) const;
  std::unique_ptr<CMask> NewMask(BYTE value) const;
  void RebuildBarsMask();
  CKXMatrix16* LevelOne(const CKXMatrix16& profile) const;

  std::unique_ptr<CObjectView> m_pSourceView;
  std::unique_ptr<CObjectView> m_pResultView;
  std::unique_ptr<CKXObject> m_pResult;
  std::unique_ptr<CSnake> m_pKeptRectangle, m_pKeptBars[2];
  std::unique_ptr<CMask> m_pKeptMask, m_pKeptBarsMask;
  std::unique_ptr<CSnake> m_pStoredBars[2];
  std::unique_ptr<CMask> m_pStoredMask;
  CRect m_rcDefault;  // the contours' limits in view pixels
  CZoneEditor m_zone;
  CKXHyperLink m_links[3];
  int m_nShownMethod = -1;
};
