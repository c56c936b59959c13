// "Furrows sorting": which furrows of a micro-valley network the frame keeps, by a depth threshold
// typed as a depth or a percentage of the network's full depth or set by a slider beside a colour
// strip. The preview draws the whole network once; the kept furrows take the pseudo-colour palette
// and the left ones the photo palette, split at the threshold. Below, the frame's displayed results.
#pragma once

#include <memory>

#include "DblSlider.h"
#include "FurrowsSortingValues.h"
#include "ImagingHost.h"
#include "MicroValleys.h"
#include "SelectParamStyleDlg.h"

class CDIB;
class CKXPalette;
class CZAxisDisplayPrefs;

class CFurrowsSortingDlg : public CSelectParamStyleDlg {
  DECLARE_DYNAMIC(CFurrowsSortingDlg)
 public:
  explicit CFurrowsSortingDlg(const TDisplayedValueDescriptorArray& values, CWnd* pParent = nullptr);
  ~CFurrowsSortingDlg() override;

  // Before DoModal, in the caller's order: the surface and its network matrix, whether the caller
  // already sorts (its mode is not "all"), what the preview draws, the caller's depth bounds and its
  // Z display settings (copied).
  void Init(const CKXObject* pStudiable, const CKXMatrix16* pNetwork, BOOL bHasThreshold, const CSKVectorArray* pVectors,
            int nVectorCount, int nImageBkColor, double dLower, double dUpper, const CZAxisDisplayPrefs& prefs);
  // After OK: the bounds and mode the frame keeps.
  void GetDepths(double& dLower, int& nMode, double& dUpper) const { m_Sorting.GetResults(dLower, nMode, dUpper); }
  // (Z max - Z min) x Z step / unit ratio of the network; 0 without one or for a value not finite.
  static double FullDepth(const CKXMatrix16* pNetwork);

  TFurrowsSorting m_Sorting;
  CString m_strUnit;
  const CKXObject* m_pStudiable = nullptr;  // not owned
  const CKXMatrix16* m_pNetwork = nullptr;  // not owned
  const CSKVectorArray* m_pVectors = nullptr;
  int m_nVectorCount = 0;
  int m_nImageBkColor = 0;
  std::unique_ptr<CZAxisDisplayPrefs> m_pPrefs;
  std::unique_ptr<CDIB> m_pNetworkImage;
  std::unique_ptr<CDIB> m_pStrip;
  CRect m_rcPreview, m_rcStrip;
  CVerticalDblSlider m_Slider;
  CCustomEdit m_DepthEdit, m_PercentEdit;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnPaint();
  void OnModeAll() { OnModeChosen(FURROWS_ALL); }
  void OnModeSmall() { OnModeChosen(FURROWS_SMALL); }
  void OnModeDeep() { OnModeChosen(FURROWS_DEEP); }
  void OnModeChosen(int nMode);
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnSliderNotify(WPARAM wParam, LPARAM lParam);

  // The network drawn over 0..D into the preview's rectangle; FALSE when it cannot be made.
  BOOL RebuildPreview();
  // The colour tables of the preview and the strip split at the threshold, then drawn.
  void ApplySplit();
  void DrawPictures(CDC* pDC);
  void ShowValues();
  void ShowMode();
  void PlaceSlider();

 private:
  CKXPaletteArray* m_pOwnPalettes = nullptr;  // built-in palettes when no document lends its own
  CKXPalette* m_pPseudo = nullptr;
  CKXPalette* m_pPhoto = nullptr;
};
