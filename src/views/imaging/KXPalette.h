// A colour palette defined by control points on a 0..255 scale, resolved on demand into colour ramps
// of any length; stored in the registry, in ".qpl" files and in documents.
#pragma once

#include <vector>

#include "Array.h"
#include "CString.h"
#include "Object.h"

class CWnd;
struct RGBQUAD;

struct TPaletteCtrlPoint {
  BYTE nPosition;
  BYTE nRed;
  BYTE nGreen;
  BYTE nBlue;
};

class CKXPalette : public CObject {
  DECLARE_SERIAL(CKXPalette)
 public:
  CKXPalette();
  CKXPalette(const CKXPalette& other);
  CKXPalette& operator=(const CKXPalette&) = delete;
  ~CKXPalette() override = default;

  void Serialize(CArchive& ar) override;
  virtual BOOL IsEqual(const CKXPalette* pOther) const;

  // n entries of the table from nFirst on: blue, green, red (the fourth byte untouched)
  BOOL BuildColourTable(RGBQUAD* pTable, int n, int nFirst = 0) const;
  // entries nFirst .. nFirst + nCount - 1 of the palette resolved over nRamp entries, as COLORREF
  BOOL GetColours(int nRamp, COLORREF* pDest, int nCount, int nFirst) const;
  void CopyFrom(const CKXPalette& other);
  void AddControlPoint(BYTE nPosition, BYTE nRed, BYTE nGreen, BYTE nBlue);

  BOOL SaveToProfile(const CString& strSection) const;
  BOOL LoadFromProfile(const CString& strSection);
  static BOOL SaveCustomPalette(const CKXPalette* pPalette, int n);
  static BOOL LoadCustomPalette(CKXPalette* pPalette, int n);
  BOOL SaveToFile(CString strPath, CWnd* pParent);
  BOOL LoadFromFile(CString strPath, CWnd* pParent);

  int m_nCtrlPoints;
  CArray<TPaletteCtrlPoint, const TPaletteCtrlPoint&> m_arrCtrlPoints;
  int m_nRefCount;
  // Whether a document keeps this palette: the last field of its record, the count of frames using it.
  BOOL IsKeptInDocument() const { return m_nRefCount != 0; }
};

// the ".qpl" form: a count byte, then 4 bytes per point (nothing read past the data)
BOOL WritePaletteFileBytes(const CKXPalette& palette, std::vector<BYTE>& bytes);
BOOL ReadPaletteFileBytes(CKXPalette& palette, const BYTE* pData, size_t nSize);
