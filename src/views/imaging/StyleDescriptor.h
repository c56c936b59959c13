// The text style of a displayed value or label: face, size in points, standard colour index, bold,
// italic and underline, horizontal alignment (1 left, 2 centre, 3 right) and vertical alignment (2
// centre, 4 top, 5 bottom).
#pragma once

#include "CString.h"
#include "Object.h"
#include "LogStructs.h"

class CDC;

class CStyleDescriptor : public CObject {
  DECLARE_SERIAL(CStyleDescriptor)
 public:
  // The default style (SetDefaults).
  CStyleDescriptor();
  CStyleDescriptor(const CStyleDescriptor& other) : CObject() { CopyFrom(other); }
  CStyleDescriptor& operator=(const CStyleDescriptor& other) {
    CopyFrom(other);
    return *this;
  }
  ~CStyleDescriptor() override = default;

  // Face "ARIAL" (string 3025), size 10 (11 under a Japanese or Chinese interface), colour 0, plain,
  // aligned left and top.
  void SetDefaults();
  void CopyFrom(const CStyleDescriptor& other);
  void Set(const CString& strFontName, int nFontSize, int nFontColor, BOOL bBold, BOOL bItalic, BOOL bUnderlined,
           int nHorzAlign, int nVertAlign);
  // The values prefix + "_FontName", "_FontSize", "_FontColor", "_Bold", "_Italic", "_Underlined",
  // "_HorzAlign", "_VertAlign" of the profile section; a missing value keeps the field as it is.
  // The font of the style for drawing on pDC: height -size x device pixels per inch / 72 (72 without a
  // context), weight 700 or 400, the italic and underline bytes, the face name.
  void MakeLogFont(LOGFONTW& lf, CDC* pDC) const;
  void ReadFromProfile(const CString& strSection, const CString& strPrefix);
  void WriteToProfile(const CString& strSection, const CString& strPrefix) const;
  // The face as a wide string, the seven integers, then a reserve of 64 zero bytes; every schema
  // reads the same layout.
  void Serialize(CArchive& ar) override;

  CString m_strFontName;
  int m_nFontSize = 10;
  int m_nFontColor = 0;
  BOOL m_bBold = FALSE;
  BOOL m_bItalic = FALSE;
  BOOL m_bUnderlined = FALSE;
  int m_nHorzAlign = 1;
  int m_nVertAlign = 4;
};
