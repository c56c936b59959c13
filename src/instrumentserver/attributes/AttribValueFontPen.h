// Font and pen values: a logical font or pen record set and read through the object interface.
#pragma once

#include "AttribValue.h"
#include "LogStructs.h"

// The CObject base lets the record travel through the generic Set and Get and be recognised by
// dynamic_cast, while the LOGFONTW base lets it stand wherever the plain record is expected.
class AMBRULE_API CRodizFont : public CObject, public LOGFONTW {
 public:
  CRodizFont();
  CRodizFont(const LOGFONTW& lf) : LOGFONTW(lf) {}  // NOLINT: a record converts freely
  // The CObject base is built afresh; only the record is copied.
  CRodizFont(const CRodizFont& o) : CObject(), LOGFONTW(o) {}
  CRodizFont& operator=(const LOGFONTW& lf) {
    // The cast selects the record's own assignment. Without it this operator would call itself
    // without end.
    static_cast<LOGFONTW&>(*this) = lf;
    return *this;
  }
  // The cast leads to the overload for plain records rather than back to this one.
  CRodizFont& operator=(const CRodizFont& o) { return *this = static_cast<const LOGFONTW&>(o); }
};

class AMBRULE_API CRodizPen : public CObject, public LOGPEN {
 public:
  CRodizPen() : LOGPEN{0, {0, 0}, 0} {}
  // The single width goes to x, and y is set to 0.
  CRodizPen(UINT nStyle, LONG nWidth, COLORREF colour) : LOGPEN{nStyle, {nWidth, 0}, colour} {}
  CRodizPen(const LOGPEN& lp) : LOGPEN(lp) {}  // NOLINT
  CRodizPen(const CRodizPen& o) : CObject(), LOGPEN(o) {}
  CRodizPen& operator=(const LOGPEN& lp) {
    static_cast<LOGPEN&>(*this) = lp;
    return *this;
  }
  CRodizPen& operator=(const CRodizPen& o) { return *this = static_cast<const LOGPEN&>(o); }
};

class AMBRULE_API CAttribValueFont : public CAttribValue {
 public:
  CAttribValueFont() = default;
  CAttribValueFont(const CAttribValueFont& o) : CAttribValue(o), m_Font(o.m_Font) {}
  CAttribValue* Duplicate() const override { return new CAttribValueFont(*this); }
  void Serialize(CArchive& ar, WORD wOptions) override;
  int Set(const CObject& o, int bForce) override;
  int Get(CObject& o) const override;
  // Unlike the const overload, which copies into the caller's object, this one exposes m_Font
  // itself.
  int Get(CObject*& p) override;
  int Get(CString& str) const override;
  int Refresh(const CAttribValue& other) override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_FONT; }
  using CAttribValue::Get;
  using CAttribValue::Set;

 private:
  // A default value starts with the face, height and weight that the CRodizFont constructor sets.
  CRodizFont m_Font;
};

class AMBRULE_API CAttribValuePen : public CAttribValue {
 public:
  CAttribValuePen() = default;
  CAttribValuePen(const CAttribValuePen& o) : CAttribValue(o), m_Pen(o.m_Pen) {}
  CAttribValue* Duplicate() const override { return new CAttribValuePen(*this); }
  void Serialize(CArchive& ar, WORD wOptions) override;
  int Set(const CObject& o, int bForce) override;
  int Get(CObject& o) const override;
  int Get(CObject*& p) override;
  int Get(CString& str) const override;
  int Refresh(const CAttribValue& other) override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_PEN; }
  using CAttribValue::Get;
  using CAttribValue::Set;

 private:
  // Style, width and colour start at zero.
  CRodizPen m_Pen;
};
