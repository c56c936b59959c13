// The "User Information" illustration: who made the document and which document it is (user name,
// company, folder, name, creation and last save dates, the program's version), one displayed value
// per line. The user's name and company live in the profile and are edited in their own dialog.
#pragma once

#include <cstdint>

#include "TextReserve.h"

class CPersonalTextReserve : public CTextReserve {
  DECLARE_SERIAL(CPersonalTextReserve)
 public:
  static constexpr UINT kSchema = 2;
  static constexpr int kLines = 8;

  CPersonalTextReserve();
  CPersonalTextReserve(CView* pView, const CRect& rect, int nBankPosition = -1);

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void Draw(CDC* pDC, const CRect& rectVisible) override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  void BuildText(void* pData) override;
  virtual void RefreshInfo();

  // Takes the document's path, dates and the program's version.
  void UpdateDocumentInfo();
  // With bNewLines the eight lines are made again with their styles; else only their texts.
  void BuildDescriptors(BOOL bNewLines);
  // The text of a line as the frame shows it.
  CString LineText(int nLine) const;
  // Local date and time of day of a time in seconds since 1970.
  static CString FormatDocumentTime(std::int64_t nTime);
  // Asks for the name and company; on OK they go to the profile and the frame. TRUE on OK.
  BOOL EditPersonalInformation();

  CString m_strDocumentPath;
  CString m_strDocumentName;
  CString m_strDocumentFolder;
  CString m_strUserName;
  CString m_strCompany;
  CString m_strVersion;
  std::int64_t m_timeCreated = 0;
  std::int64_t m_timeModified = 0;
  BOOL m_bDocumentInfo = TRUE;
  BOOL m_bRefreshPending = FALSE;

 protected:
  void InitPersonal();
  void DeriveFolderAndName();
  void SetReadOnly(BOOL bReadOnly);
  // Every line whose text is in the selection takes the alignment (1 left, 2 centre, 3 right).
  void AlignSelectedLines(int nStyleAlignment);
};

// The profile section of the user's name and company.
inline constexpr const char16_t* kRegisterInformations = u"Register Informations";
