// The "Legend of the Study" illustration: a text frame under a study, filled once with the sentence
// that explains what the study shows; afterwards an ordinary text frame. And the summary text frame of
// earlier versions, still read from documents as a text frame with its text.
#pragma once

#include "TextReserve.h"

class CLegendReserve : public CTextReserve {
  DECLARE_SERIAL(CLegendReserve)
 public:
  static constexpr UINT kSchema = 2;

  CLegendReserve();
  // nStudyCommand: the command that made the study the legend explains.
  CLegendReserve(CView* pView, const CRect& rect, UINT nStudyCommand);

  void Serialize(CArchive& ar) override;
  // Fills an empty legend with its study's sentence; a legend with text is left as it is.
  BOOL InitReserve() override;
  CReserve* Clone() const override;
  int GetMinWidth() const override { return 80; }
  int GetMinHeight() const override { return 20; }
  // "Alignement" first (1 left, 2 right, 3 centre), then the text frame's values.
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CTextReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;

  // The legend sentence's string of a study command, 0 when the study has none.
  static UINT LegendStringOf(UINT nStudyCommand);

  UINT m_nStudyCommand = 0;  // not stored: a legend read from a document keeps its text
};

class CLastOpSumUpReserve : public CTextReserve {
  DECLARE_SERIAL(CLastOpSumUpReserve)
 public:
  static constexpr UINT kSchema = 2;

  CLastOpSumUpReserve();
  void Serialize(CArchive& ar) override;
  CReserve* Clone() const override;

  CReserve* m_pStudy = nullptr;  // the study it summarised; not owned, not stored
};

// Reads the text frame's record, then the reserve block from schema 2 on.
void SerializeTextChild(CTextReserve& frame, CArchive& ar, UINT nMaxSchema);
