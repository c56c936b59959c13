// The generated text frame: a text frame whose text the program writes. It is never edited in place,
// starts transparent, borderless and centred, applies every text command to its whole text, and
// remembers its last text look so that the next frame of its kind starts with it.
#pragma once

#include "TextReserve.h"

class CStaticTextReserve : public CTextReserve {
  DECLARE_SERIAL(CStaticTextReserve)
 public:
  static constexpr UINT kSchema = 2;

  CStaticTextReserve();
  CStaticTextReserve(CView* pView, const CRect& rect, int nBankPosition = -1);

  // Schema 2 written; 1 and 2 read.
  void Serialize(CArchive& ar) override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  // The text frame's look under its key (with a backslash), then the remembered look under the
  // joined key: the profile argument immediately followed by the section name.
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CTextReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void DeleteSettings(const CString& strProfile) override;

  // Locked, transparent, borderless, centred, bold and italic cleared, the control hidden.
  void InitStatic();
  // The looks of a study that writes its results as text: updated with its studiable, placed by
  // itself, without the Z scale, on the opaque background colour 6 inside all four borders, its last
  // text colour black.
  void SetResultTextDefaults();
  CString GetJoinedKey(const CString& strProfile) const;

  // The settings of the frames that show their text in a format of a list (date, page number): this
  // class's, then "m_nFormat", under the key those frames give the exchange as its profile too.
  // Loading is FALSE, the format unchanged, when the key holds none; a stored format outside
  // nFirst..nLast reads as nDefault.
  BOOL ExchangeFormatSettings(CSettingsExchange& x, int nFirst, int nLast, int nDefault, int& nFormat);

 protected:
  // The generated frame's part of a copy: the text frame's copy, centred again with the source's
  // character format, and the source's lock, background and borders.
  void CopyStaticTo(CStaticTextReserve& copy) const;
  // Replaces the whole text, keeping the look the text had (no undo).
  void ReplaceWholeText(const CString& strText);
};
