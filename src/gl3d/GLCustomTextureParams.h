// The custom texture source of a 3-D view: another layer of the data file, a studiable of the bank,
// or a picture file.
#pragma once

#include "CString.h"
#include "IPicture.h"
#include "Object.h"

class CBitmap;
class CKXMatrix16;
class CKXPalette;

class CGLCustomTextureParams : public CObject {
  DECLARE_SERIAL(CGLCustomTextureParams)
 public:
  CGLCustomTextureParams() = default;
  ~CGLCustomTextureParams() override;
  CGLCustomTextureParams(const CGLCustomTextureParams&) = delete;
  CGLCustomTextureParams& operator=(const CGLCustomTextureParams&) = delete;

  // Schema 2: kind, selections, path, picture, studiable, 64 reserved bytes. Schema 1 (no studiable;
  // any kind but 3 reads as 0) is read too; the path is only text, never opened here.
  void Serialize(CArchive& ar) override;
  // The picture is shared, the studiable duplicated.
  void CopyFrom(const CGLCustomTextureParams& other);
  BOOL IsDifferent(const CGLCustomTextureParams& other) const;
  // The source as a bitmap (the studiable in the palette's colours, or the picture); TRUE when the
  // bitmap holds one.
  BOOL MakeBitmap(CBitmap* pBitmap, const CKXPalette* pPalette) const;

  int m_nKind = 0;  // 0 none, 1 another layer, 2 a bank studiable, 3 a picture file
  int m_nSelection1 = 1, m_nSelection2 = 1;
  CString m_strPath;
  CIPicture m_Picture;
  CKXMatrix16* m_pStudiable = nullptr;  // owned
};
