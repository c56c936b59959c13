// The parameter table: a text frame listing the texture parameters of the document's current list
// computed on the studiable of its bank entry, grouped by family and filter, with their conditions,
// descriptions and remarks; every value is published to the document's results.
#pragma once

#include <vector>

#include "DisplayedValues.h"
#include "ParamList.h"
#include "TextReserve.h"
#include "StudyFrameOf.h"

class CKXBaseMatrix;
class CKXMatrix16;

class CParametersReserve : public CStudyFrameOf<CParametersReserve, CTextReserve> {
  DECLARE_SERIAL(CParametersReserve)
 public:
  // The list edited last in the document, its cut-offs lowered to what the bound studiable holds.
  // FALSE without a bound studiable.
  BOOL StartFromRememberedList();
  static constexpr UINT kSchema = 25;
  // Tab stops of the table's paragraphs, in twips: name, value, condition.
  static constexpr LONG kTabStops[3] = {250, 850, 2000};

  CParametersReserve();
  CParametersReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CParametersReserve(const CParametersReserve& other);
  ~CParametersReserve() override;

  // Schema 25 written; 1 to 25 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  BOOL HasButtonActions() const override { return TRUE; }
  // "Define the parameter list".
  void GetButtonActions(std::vector<TButtonAction>& actions) const override;
  BOOL RunButtonAction(int nAction) override;
  // ACTIVATE_PARAM_LIST; 1 for any line.
  int ExecuteTextCommand(const CString& strCommand) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  // The text frame's, with a word on saving that the table's styles are not among them.
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void RegisterResultTitle(UINT nCommandId) override;
  BOOL PublishesResults() const override { return TRUE; }
  BOOL BuildContextMenu() override;
  void BuildText(void* pData) override;

  virtual void OnBeforeCompute(CKXMatrix16* /*pStudiable*/) {}
  virtual void WriteRemarks();
  virtual CString FormatCondition(const TParamEntry& entry, const CKXBaseMatrix* pStudiable) const;
  virtual void WriteHeader();
  virtual void BuildGroupHeading(const TParamEntry& leader);
  virtual void SetDefaultHeaderStyles();
  virtual void BuildHeaderTexts();
  virtual void ComputeParameters(CKXMatrix16* pStudiable, CKXMatrix16* pDisplay);

  void PublishResults();
  void BuildDefaultParameterStyles();
  void SetDefaultFilterStyle();
  // A definition "name\key value unit/..." as an entry of the catalogue of the bound studiable's
  // kind; FALSE when the studiable or the name does not fit.
  BOOL ParseParameterDefinition(const CString& strDefinition, TParamEntry& entry) const;
  CParamList& GetParamList() { return m_ParamList; }
  void DeleteParameterStyles();

  // The value line's text after "= " (value, unit, condition) and the unit the value is in.
  CString FormatValueText(const TParamEntry& entry, const CKXBaseMatrix* pStudiable, CString* pUnit = nullptr) const;

  CParamList m_ParamList;
  CDisplayedValueDescriptor m_TitleStyle;
  CDisplayedValueDescriptor m_NotesStyle;
  CDisplayedValueDescriptor m_FilterStyle;
  TDisplayedValueDescriptorArray m_ParameterStyles;
  CString m_strTitle;
  CString m_strNotes;
  CString m_strGroupHeading;
  BOOL m_bMetricAtCreation = TRUE;
  int m_nSavedDigits = 0;
  BOOL m_bIso12085Warning = FALSE;
  // The remark on a cut-off longer than the profile, empty when none (not stored).
  CString m_strCutoffRemark;
  CString m_strNameSuffix;
  CString m_strCommentSuffix;

 protected:
  void InitDefaults();
  // The node's studiable as a 16-bit matrix (profile, surface, binary image, disc); null otherwise.
  CKXMatrix16* BoundMatrix() const;
  CKXMatrix16* BoundDisplayMatrix() const;
  // Text appended at the insertion point in the style of the descriptor.
  void AppendStyled(const CDisplayedValueDescriptor& style, const CString& strText);
  void AppendText(const CString& strText);
  void SetTableParagraph(BOOL bCentred);
  // The settings dialog on the list of the studiable (the first member of a series).
  int EditList();
  // Rebuilds, redraws and fits the frame to its text.
  void RefreshText();
  // Appends the lines of one entry (the single table).
  void WriteEntryLines(const TParamEntry& entry, const CDisplayedValueDescriptor& style, const CKXBaseMatrix* pStudiable);
  // Writes the groups of the list; FALSE when an entry without style stopped the writing. A series
  // groups without the grouping flag.
  BOOL WriteGroups(const CKXBaseMatrix* pStudiable, BOOL bSeries);
  virtual void WriteGroupEntry(int i, const CDisplayedValueDescriptor& style, const CKXBaseMatrix* pStudiable);
  virtual const CDisplayedValueDescriptor* StyleOfEntry(int i) const;
  // The matrix whose units label the lines: the studiable, or a series' first member.
  virtual CKXBaseMatrix* LabelMatrix() const;
};

// "Parameters" on a profile, a surface or a binary image.
CReserve* NewParametersReserve(CView* pView, const CRect& rect, int nBankPosition);

// A remembered list's cut-offs lowered to what the studiable's length holds, with the box that says
// so; TRUE when one was.
BOOL ClampRememberedCutoffs(CParamList& list, const CKXBaseMatrix* pStudiable);
// The cut-offs of a list edited on the studiable given back as the user chose them: each one the
// studiable's length lowered takes the remembered list's (or the catalogue's) again.
void UnclampCutoffs(CParamList& list, const CParamList& remembered, const CKXBaseMatrix* pStudiable);
// The list computed on the studiable with its units kept through the filtering.
void ComputeInStudiableUnits(CParamList& list, CKXMatrix16* pStudiable, CKXMatrix16* pDisplay);
// The result key of an entry: its name, the suffix, then the filter label in parentheses.
CString ParameterResultKey(const CKXBaseMatrix* pStudiable, const TParamEntry& entry, const CString& strSuffix);
// Converts an entry stored by imperial documents before the millimetre settings.
void ConvertOldImperialParameter(BOOL b2D, TParamEntry& entry);
// The section string of a studiable kind (0 for other kinds).
UINT ParameterSectionOfKind(int nKind);
