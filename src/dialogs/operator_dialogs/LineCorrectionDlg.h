// The line correction dialog: every line (or column) of a surface levelled or centred on its own,
// over the whole surface or over a zone edited with a free contour or a band; a live preview that
// the operator takes over on OK.
#pragma once

#include <memory>

#include "ImageControl.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "ZoneEditor.h"

class CKXMatrix16;
class CLineCorrectionDialogRecord;
class CSurfaceViewWithSnakeAndMask;

class CLineCorrectionDlg : public CKXDialog {
 public:
  CLineCorrectionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CLineCorrectionDlg() override;

  void SetRecord(CLineCorrectionDialogRecord& record);
  // The values, steps and mask back; the preview result passes to the record.
  void GetRecord(CLineCorrectionDialogRecord& record);

  void SetSourceSurface(CKXMatrix16* pSurface);
  virtual void SetSteps(const CLevelOpArray& steps);
  virtual void GetSteps(CLevelOpArray& steps) const;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  // FALSE when the correction failed (the previous preview stays).
  BOOL ComputePreview();
  CMask* GetZoneMask() const;
  const CKXMatrix16* GetResult() const { return m_pResult.get(); }
  CSurfaceViewWithSnakeAndMask* GetSourceView() const { return m_pSourceView.get(); }
  const CZoneEditor& GetZone() const { return m_zone; }

  int m_nDirection = 0;  // 0 line by line, 1 column by column
  int m_nMethod = 0;     // 0 least-squares line, 1 mean
  int m_nZoneKind = 0;   // 0 whole surface, 1 free contour, 2 band
  BOOL m_bUseExclusion = FALSE;
  BOOL m_bZOrigin = FALSE;
  CKXMatrix16* m_pSource = nullptr;  // not owned

 protected:
  DECLARE_MESSAGE_MAP()
  void OnDirection();
  void OnMethod();
  void OnZOrigin();
  void OnZoneKind();
  void OnInclude() { RegionStep(LEVELOP_INCLUDE); }
  void OnExclude() { RegionStep(LEVELOP_EXCLUDE); }
  void OnIncludeAll();
  void OnExcludeAll();
  void OnInvert();
  void OnUndo();
  void OnPaint();
  void OnOK() override;

  void ControlsToMembers();
  void MembersToControls();
  void EndContourEdit();
  void RegionStep(int nMode);
  void ChooseBandOverEmptyZone();
  void ShowResult();
  void EnableZoneButtons(BOOL bRegion, BOOL bWhole);

  std::unique_ptr<CSurfaceViewWithSnakeAndMask> m_pSourceView;
  std::unique_ptr<CSurfaceView> m_pResultView;
  std::unique_ptr<CKXMatrix16> m_pResult;
  CImageControl m_Pictures[5];  // beside the directions, the methods and the zone choice
  CZoneEditor m_zone;
  CKXHyperLink m_links[2];
};
