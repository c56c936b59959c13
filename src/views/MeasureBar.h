// Measure bars: a vertical (or horizontal) line at a fraction of a plot's width (or height) with an
// optional label box, dragged with the mouse; a bar mover moves a pair of bars together. Frames
// store both in documents.
#pragma once

#include "CString.h"
#include "Object.h"
#include "WinTypes.h"

class CArchive;
class CDC;

class CMeasureBar : public CObject {
  DECLARE_SERIAL(CMeasureBar)
 public:
  CMeasureBar() = default;
  CMeasureBar(const CMeasureBar& other) { CopyFrom(other); }
  CMeasureBar& operator=(const CMeasureBar& other) {
    CopyFrom(other);
    return *this;
  }
  ~CMeasureBar() override = default;

  // Schema 5. A position that is not finite is an archive error; positions are kept within 0..1 and
  // colour indexes within the standard colours 0..42.
  void Serialize(CArchive& ar) override;
  virtual void Draw(CDC* pDC, int nLeft, int nTop, int nRight, int nBottom);
  virtual BOOL HitTest(int nLeft, int nTop, int nRight, int nBottom, POINT pt);

  // Stores the fraction within 0..1 and makes the bar active.
  void SetPosition(double dFraction);
  void SetLabelNumber(int n);
  void CopyFrom(const CMeasureBar& other);

  double m_dPosition = 0.0;
  UINT m_nHandleHalfSize = 4;
  BOOL m_bActive = FALSE;
  BOOL m_bLabelShown = TRUE;
  CString m_strLabel = u"0";
  int m_nBoxColor = 29;
  int m_nTextColor = 0;
  int m_nLineColor = 0;
  int m_nPenStyle = 0;  // PS_SOLID
  BOOL m_bSelected = FALSE;
  int m_nOrientation = 0;  // 0 vertical, 1 horizontal

  static constexpr int RESERVED_BYTES = 64;
};

class CBarMover : public CMeasureBar {
  DECLARE_SERIAL(CBarMover)
 public:
  CBarMover() = default;
  CBarMover(const CBarMover& other) : CMeasureBar(other), m_pBar1(other.m_pBar1), m_pBar2(other.m_pBar2) {}
  CBarMover& operator=(const CBarMover& other) {
    CopyFrom(other);
    m_pBar1 = other.m_pBar1;
    m_pBar2 = other.m_pBar2;
    return *this;
  }

  // Schema 1: the class of the bar (documents of format 2 on), the bar's part, 64 reserved bytes.
  // The two moved bars are not stored: the owner links them again.
  void Serialize(CArchive& ar) override;
  void Draw(CDC* pDC, int nLeft, int nTop, int nRight, int nBottom) override;
  BOOL HitTest(int nLeft, int nTop, int nRight, int nBottom, POINT pt) override;
  void Link(CMeasureBar* pBar1, CMeasureBar* pBar2) {
    m_pBar1 = pBar1;
    m_pBar2 = pBar2;
  }

  CMeasureBar* m_pBar1 = nullptr;
  CMeasureBar* m_pBar2 = nullptr;
};

// Reads a bar object (with its class) into the pointer, deleting what it held.
void ReadMeasureBar(CArchive& ar, CMeasureBar*& pBar);
