// The small dialogs that ask what a file alone cannot tell: the layers of a multi-layer file to keep,
// the size of a picture or of counted data, the settings of a grazing-light picture, the units of
// imported data and the height of one Brammel count.
#pragma once

#include "Array.h"
#include "BankItem.h"
#include "BaseDialog.h"
#include "Controls.h"
#include "CustomEdit.h"
#include "KXListCtrl.h"
#include "NumbersPrefs.h"

class CKXPalette;

// The thumbnail list with a tick per row: a click on a row's tick cell toggles it and tells the parent
// (WM_COMMAND with the list's id).
class CLayerCheckList : public CKXListCtrl {
 protected:
  DECLARE_MESSAGE_MAP()
  void OnLButtonDown(UINT nFlags, CPoint point);
};

class CLoadMultiLayerStudiableDlg : public CBaseDialog {
 public:
  // nRequired: the number of ticks OK needs (-1: at least one).
  explicit CLoadMultiLayerStudiableDlg(int nRequired, CWnd* pParent = nullptr);
  ~CLoadMultiLayerStudiableDlg() override;

  // One row per studiable, holding a copy of it and its name.
  void FillLayerList(const CObArray& studiables);
  void SetLayerTicks(const CUIntArray& flags);
  void GetLayerTicks(CUIntArray& flags) const;

  BOOL OnInitDialog() override;
  void OnOK() override;

  // The ramp of the button: level 0 at the top, 250 at the bottom, over the height.
  static void DrawPaletteRamp(CDC* pDC, const CRect& rect, const CKXPalette* pPalette);
  // The palettes offered by the button's menu (the built-in ones) and the one in use.
  int GetPaletteIndex() const { return m_nPalette; }
  void ChoosePalette(int nIndex);
  int CountTicks() const;

  CBankItemList m_Items;
  CUIntArray m_Ticks;
  int m_nRequired;
  int m_nPalette = 0;
  CLayerCheckList m_List;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnListTicked();
  void OnPaletteButton();
  void OnLink();
  void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
  void UpdateOkButton();
};

// The size of a picture turned into a studiable, or of data that counts points only; the Z meaning
// (grey levels, a Z size, a Z resolution) where the caller enables it.
class CImportFromBitmapDlg : public CBaseDialog {
 public:
  explicit CImportFromBitmapDlg(const CNumbersPrefs& prefs, CWnd* pParent = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;

  CString GetXUnit() const { return m_strXUnit; }
  CString GetYUnit() const { return m_strYUnit; }
  CString GetZUnit() const { return m_strZUnit; }
  // 1.0 for grey levels, else the Z size or the Z resolution chosen.
  double GetZValue() const;

  CNumbersPrefs m_Prefs;
  CString m_strXUnit, m_strYUnit, m_strZUnit;
  double m_dXSize = 1e-20, m_dYSize = 1e-20, m_dZSize = 1e-20, m_dZResolution = 1e-20;
  int m_nZMeaning = 0;  // 0 grey levels, 1 size in Z, 2 resolution in Z
  BOOL m_bEnableY = TRUE;
  BOOL m_bEnableZ = TRUE;
  int m_bUseTitle = 0;
  CString m_strTitle;
  CCustomEdit m_XSize, m_YSize, m_ZSize, m_ZResolution;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnZMeaning();
  LRESULT OnValueEdited(WPARAM wParam, LPARAM lParam);
  void EnableZControls();
};

class CImportGrsDlg : public CBaseDialog {
 public:
  explicit CImportGrsDlg(CWnd* pParent = nullptr);
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  int m_nAngle = 30;
  float m_fSize = 10.0f;
  int m_bNoHorizontalLight = 0;
  int m_nSign = 1;
  int m_nAxis = 1;  // 1 north-south, 0 east-west

 protected:
  DECLARE_MESSAGE_MAP()
  void OnNorth();
  void OnSouth();
  void OnEst();
  void OnWest();
};

class CImportChooseUnitsDlg : public CBaseDialog {
 public:
  explicit CImportChooseUnitsDlg(CWnd* pParent = nullptr);
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  CString m_strX, m_strY, m_strZ;
};

class CBrammelImportZScale : public CBaseDialog {
 public:
  explicit CBrammelImportZScale(CWnd* pParent = nullptr);
  void DoDataExchange(CDataExchange* pDX) override;
  // 1 with the stored scale taken; 0 when nothing (or the "nothing" mark) is stored.
  int LoadSettings(const CString& strSection);
  void SaveSettings(const CString& strSection) const;

  double m_dZScale = 0.038;
};

// 1 for a metric or imperial length unit name ("nm", "µm", "A", "in", "nin", ...), else 0.
int IsLengthUnitName(const CString& strUnit);

// The sampling of a drawn outline: the spacing and unit of each axis, with the size of the outline and
// the number of points and height steps the spacings give.
class CDxfInDlg : public CBaseDialog {
 public:
  explicit CDxfInDlg(CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  // The spacing range of an axis of the given size: from about a hundred-thousandth to a tenth of it;
  // a size that gives no range (0, a flat or vertical outline) allows any positive spacing.
  static void SpacingRange(double dSize, double& dLow, double& dHigh);
  static double RoundDownToLeadingDigits(double x);

  double m_dXSpacing = 0.1, m_dZSpacing = 0.1;
  CString m_strXUnit = u"mm", m_strZUnit = u"mm";
  double m_dWidth = 0, m_dHeight = 0;
  CCustomEdit m_XSpacing, m_ZSpacing;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnXUnit();
  void OnZUnit();
  LRESULT OnSpacingEdited(WPARAM wParam, LPARAM lParam);
  void ShowInfo();
  // 1 when the edit's value lies in the axis' range (then taken); else the edit's prompt and 0.
  int TakeSpacing(CCustomEdit& edit, double dSize, double& dSpacing);
};

// The organisation, separators, lengths and units of a text data file.
class CAsciiImportationDlg : public CBaseDialog {
 public:
  explicit CAsciiImportationDlg(CWnd* pParent = nullptr);
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  // Stored values replace the members; a stored value out of its range keeps the member.
  void LoadSettings(const CString& strSection);
  void SaveSettings(const CString& strSection) const;

  int m_nOrganisation = 0;
  int m_bComma = 0, m_bSemicolon = 0, m_bSpace = 1, m_bTabulation = 1;
  double m_dXLength = 10.0, m_dYLength = 10.0, m_dZLength = 10.0;
  CString m_strXUnit = u"mm", m_strYUnit = u"mm", m_strZUnit;
  int m_bAbsolute = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnOrganisationChanged();
};
