// The text frame: rich text kept in a rich edit control that lives hidden in the page view, shown
// over the frame while the frame is edited in place, and otherwise rendered from the control onto
// the page or the printer. The base of every text frame (generated texts, tables of results).
#pragma once

#include <memory>

#include "Array.h"
#include "DisplayedValues.h"
#include "File.h"
#include "RectReserve.h"
#include "RichEdit.h"

class CRichEditCtrlForTextReserve;
class CStyleDescriptor;

// What automation gives a frame publishing results, in the order it arrived: kind 1 a parameter
// (name, value, unit), kind 2 a text block (its text in the name).
class CTextResExternalDeclaration {
 public:
  static constexpr int kParameter = 1;
  static constexpr int kTextBlock = 2;
  explicit CTextResExternalDeclaration(int nKind, const CString& strName = CString())
      : m_nKind(nKind), m_strName(strName) {}
  virtual ~CTextResExternalDeclaration() = default;
  int m_nKind;
  CString m_strName;
};

class CTextResExternalParameter : public CTextResExternalDeclaration {
 public:
  CTextResExternalParameter() : CTextResExternalDeclaration(kParameter) {}
  double m_dValue = 0;
  CString m_strUnit;
};

class CTextResExternalTextBloc : public CTextResExternalDeclaration {
 public:
  explicit CTextResExternalTextBloc(const CString& strText) : CTextResExternalDeclaration(kTextBlock, strText) {}
};

class CTextReserve : public CRectReserve {
  DECLARE_SERIAL(CTextReserve)
 public:
  static constexpr UINT kSchema = 6;
  static constexpr UINT kControlId = 1001;
  static constexpr int kInnerMargin = 3;
  // Submenu picks of the colour, font and size popups.
  static constexpr int kSizeCount = 24;
  static const int kFontSizes[kSizeCount];

  CTextReserve();
  CTextReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  ~CTextReserve() override;

  // Schema 6 written; 1 to 6 read (see the archive file).
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL AddClipboardFormats(COleDataSource* pSource) override;
  CString GetClipboardText() const override;
  CReserve* Clone() const override;
  void Activate(int nState = 0) override;
  int Deactivate() override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL HasTextSelection() const override;
  BOOL HasTextEditor() const override { return TRUE; }
  BOOL CanUndo() const override;
  BOOL CanPaste() const override;
  void SelectAllText() override;
  void CopyText() override;
  void Paste() override { PasteText(TRUE); }
  void ClearText() override;
  void UndoText() override;
  int GetMinWidth() const override { return 15; }
  int GetMinHeight() const override { return 15; }
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL PublishesResults() const override;
  void OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) override;
  BOOL BuildContextMenu() override;
  void ShowPropertiesBar() override;
  void OnRescaled() override;
  HWND GetTextEditorHwnd() const override;
  void OnTextRequestResize(const RECT& rect) override { OnRequestResize(CRect(rect)); }
  // The first declaration keeps the user's text (the base text) of a Text Block apart; both are
  // shown at the next rebuild. Names, units and blocks enter the control as plain text.
  void SetExternalParameter(const CString& strName, const CString& strUnit, double dValue) override;
  void AddExternalTextBlock(const CString& strText) override;

  // Asks the control for the size of its text; the answer (through the page view) resizes the
  // frame. 0 when the control holds no text.
  int RequestTextResize() override;
  // Subclasses fill the descriptors' lines; the pointer is theirs.
  virtual void BuildText(void* pData);
  // The control's size request (client rectangle of the page view).
  void OnRequestResize(const CRect& rect);
  // Pastes into the control; with bRelayout the frame then fits its text.
  void PasteText(BOOL bRelayout);

  // ---- external declarations ----
  // Text Block frames only: the control's text becomes the base text (and the flag is set).
  void SaveBaseText();
  // Text Block frames with the flag only: the whole text becomes the base text again.
  void RestoreBaseText();
  // Every declaration after the text, in order: a parameter as "name = value unit" and a line feed,
  // a block unchanged.
  void AppendExternalDeclarations();
  // Inserts at the end; the selection is left from the character before the insertion to the end.
  void AppendText(const CString& strText);
  // Compared without case; null when none.
  CTextResExternalParameter* FindExternalParameter(const CString& strName) const;
  // Whether the control holds the base text apart from the declarations (a Text Block with the flag).
  BOOL KeepsBaseText() const;
  // The text a displayed value inserts: its name string's resource, or its name.
  virtual CString GetDescriptorText(const CDisplayedValueDescriptor& d) const;

  // ---- character and paragraph formats ----
  void ApplyStyleDescriptor(const CStyleDescriptor& style);
  void SetFaceName(const CString& strFace, BOOL bSelection);
  void SetTextColor(int nColorCode);
  void ClearBoldItalic();
  // 1 left, 2 right, 3 centre.
  void SetAlignment(WORD wAlignment);
  // Bold (1), italic (2) or underline (4): a uniform state is inverted, a mixed one set.
  void ToggleEffect(DWORD dwMask);
  DWORD GetSelectionFormat(CHARFORMAT& cf) const;
  DWORD GetDefaultFormat(CHARFORMAT& cf) const;
  CString GetSelectionFaceName() const;
  // The standard colour code of the selection's colour (0 to 39), else m_LastTextColor; -1 when mixed.
  int GetSelectionColorCode() const;
  void SetFontSize(int nPoints, BOOL bSelection);
  void SetEffect(DWORD dwMask, BOOL bOn);
  void SetBackground(int nColorCode, BOOL bTransparent);
  CRichEditCtrlForTextReserve* GetEditCtrl() const { return m_pEdit.get(); }

  // The RTF of the whole text, and text set from RTF (the selection: only it is replaced).
  CStringA GetRtf(BOOL bSelection = FALSE) const;
  void SetRtf(const CStringA& rtf, BOOL bSelection = FALSE);
  CString GetText() const;

  CHARFORMAT m_CharFormat{};
  PARAFORMAT2 m_ParaFormat{};
  CString m_sLastFontName;
  SHORT m_nLastFontSize = 10;
  BOOL m_bLastCharBold = FALSE;
  BOOL m_bLastCharItalic = FALSE;
  BOOL m_bLastCharUnderlined = FALSE;
  SHORT m_nLastFormatParagraph = 0;
  int m_BkColor = 6;
  int m_LastTextColor = 0;
  BOOL m_bTransparent = FALSE;
  BOOL m_bLocked = FALSE;
  TDisplayedValueDescriptorArray m_Descriptors;
  CMemFile m_BaseText{1024};
  BOOL m_bExternalDeclarations = FALSE;
  CArray<CTextResExternalDeclaration*, CTextResExternalDeclaration*> m_ExternalDeclarations;

 protected:
  void InitCommon();
  // The text frame's part of a copy: frame, text, formats, look and displayed values.
  void CopyTextTo(CTextReserve& copy) const;
  // Puts the control into the page view's window when the frame has one and it is elsewhere.
  void EnsureControlParent();
  // The control's place: the inner rectangle in the view's client coordinates.
  CRect ControlRect() const;
  BOOL InPlaceEditingAllowed() const;
  void AfterStyleChange();
  BOOL HandlePick(int nIndex);
  void DeleteExternalDeclarations();
  // Reads the base text kept in memory (empty without one).
  CStringA BaseTextRtf() const;
  // After a load: each parameter read becomes a result of the frame, or takes the pending one.
  void RegisterLoadedParameters();

  // Set while the control shows the base text alone for in-place editing.
  BOOL m_bEditingBaseText = FALSE;

  std::unique_ptr<CRichEditCtrlForTextReserve> m_pEdit;
};

// The font sizes of the size submenu and the font submenu's faces, for tests and menus.
int TextFrameSizeIndex(int nPoints);
