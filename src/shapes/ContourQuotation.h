// Dimensions of a contour: horizontal, vertical and oblique distances, angles between two segments,
// radii of arcs, straightness and form tolerances. A dimension owns no geometry: it names one or two
// elements of its analysis by identifier, counts one use on each, and computes its value from them
// on demand. It carries its own drawing style, whose defaults live in the profile: the window that
// makes or loads a dimension reads them (LoadStyleFromProfile, defined with the windows).
#pragma once

#include "Array.h"
#include "ContourObjects.h"
#include "StyleDescriptor.h"
#include "WinTypes.h"

class CContourAnalysis;
class CDC;
class CFont;
struct TQuotationNumbers;
struct TQuotationView;

class CContourQuotation : public CObject {
  DECLARE_SERIAL(CContourQuotation)
 public:
  enum {
    KIND_HORIZONTAL = 1,
    KIND_VERTICAL = 2,
    KIND_OBLIQUE = 3,
    KIND_ANGLE = 4,
    KIND_RADIUS = 5,
    KIND_STRAIGHTNESS = 6,
    KIND_FORM = 7
  };
  enum { ANGLE_SHARP = 1, ANGLE_WIDE = 2, ANGLE_OPPOSITE = 3 };

  // The defaults of the class; the stored style is the owner's to give (LoadStyleFromProfile).
  CContourQuotation();
  // Every field; one more use on each anchor.
  CContourQuotation(const CContourQuotation& other);
  // Every field but the selected flag; the uses move from the old anchors to the new ones.
  CContourQuotation& operator=(const CContourQuotation& other);
  // Releases the uses on its anchors (those that still exist in the analysis).
  ~CContourQuotation() override;

  // Schema 4; schemas 1 to 4 are read. The analysis is not archived: the owner binds loaded
  // dimensions with SetAnalysis (the loaded elements carry their use counts). Schema 1 holds no
  // digits nor identifier display: the owner gives those of the stored style (GetSchemaRead).
  void Serialize(CArchive& ar) override;
  // The schema of the last reading; 0 when the dimension was not read.
  UINT GetSchemaRead() const { return m_nSchemaRead; }
  // The dimension follows its elements.
  virtual void Rotate(double /*dAngle*/) {}

  // Style only: sides, angle type, label style, position and orientation, lines, arrows, units,
  // identifier display and digits.
  void CopyStyleFrom(const CContourQuotation& other);
  void SetAnalysis(CContourAnalysis* pAnalysis) { m_pAnalysis = pAnalysis; }
  CContourAnalysis* GetAnalysis() const { return m_pAnalysis; }
  // Binds anchor 2 (nIndex 2) or anchor 1 (any other index) to the element, counting one use on it
  // and releasing the element it replaces. 0 for a null element.
  BOOL SetFirstElement(CContourObject* pElement) { return SetElement(1, pElement); }
  BOOL SetElement(int nIndex, CContourObject* pElement);
  int GetFirstElement() const { return m_nFirstElement; }
  int GetSecondElement() const { return m_nSecondElement; }

  // "horizontal", "vertical", "oblique", "angle", "radius", "straightness", "form"; else empty.
  CString GetKindName() const;
  // The value in the unit of the elements ("°" for angles), the unit written to strUnit; 0 (unit
  // untouched) when an anchor is missing or does not fit the kind.
  double GetValue(CString& strUnit) const;
  // Unit vectors from the vertex of two anchored segments towards their far ends; FALSE (both (1, 0))
  // without two segments or for parallel ones.
  BOOL GetRayDirections(CRealPoint& first, CRealPoint& second) const;
  // The ray directions as degrees in [0, 360).
  BOOL GetRayAngles(double& dFirst, double& dSecond) const;
  // The value to its significant digits, then " unit", then " [number]" as asked, the number as the
  // caller's number settings write it; radii start "R ".
  CString GetLabelText(const TQuotationNumbers& numbers) const;

  // ---- drawing: 1 when drawn; 0 (nothing drawn, label rectangle kept) when an anchor is missing or
  // of the wrong class or when the view or the device has no extent. Every object selected into the
  // context and every text setting changed is restored before returning.
  BOOL Draw(CDC* pDC, const TQuotationView& view);
  BOOL DrawDistance(CDC* pDC, const TQuotationView& view);
  BOOL DrawAngle(CDC* pDC, const TQuotationView& view, BOOL bVertexMark, BOOL bArc, BOOL bArrows);
  BOOL DrawRadius(CDC* pDC, const TQuotationView& view);
  BOOL DrawToleranceFrame(CDC* pDC, const TQuotationView& view);
  // Heads at p1 and/or p2 (device mm) of the line p1-p2, each pointing away from the other point.
  void DrawArrows(const CRealPoint& p1, CDC* pDC, const CRealPoint& p2, const TQuotationView& view, BOOL bAtStart,
                  BOOL bAtEnd) const;
  void DrawArrowHead(CDC* pDC, const TQuotationView& view, const CRealPoint& tip, const CRealPoint& wing1,
                     const CRealPoint& wing2) const;
  // The label font turned by dAngle degrees; its height follows the printer's resolution.
  BOOL CreateLabelFont(CFont& font, CDC* pDC, double dAngle) const;
  // Red while selected, else the line colour.
  COLORREF GetDrawingColor() const;

  // Section "Settings\Contour\Quotation" of the user's profile: read and written by the windows, which
  // define them.
  void LoadStyleFromProfile();
  void SaveStyleToProfile() const;

  int m_nKind = KIND_HORIZONTAL;
  BOOL m_bLowerSide = FALSE;
  int m_nAngleType = ANGLE_SHARP;
  BOOL m_bSelected = FALSE;
  int m_nLabelBkColor = 6;
  RECT m_rcLabel{0, 0, 0, 0};
  CStyleDescriptor m_LabelStyle;
  int m_nLabelPosition = 0;     // 0 above the dimension line, 1 on it, 2 below
  int m_nLabelOrientation = 0;  // kept, not drawn
  int m_nNumber = 0;
  BOOL m_bWithUnits = TRUE;
  BOOL m_bDisplayQuoteID = FALSE;
  double m_dStoredValue = 0;  // straightness or form, mm
  int m_nSignificantDigits = 3;
  double m_dLineLength = 20.0;  // device mm
  double m_dLineGap = 2.0;      // device mm
  double m_dLineThickness = 0.5;
  int m_nLineColor = 0;
  double m_dArrowAngle = 30.0;
  double m_dArrowLength = 3.0;
  int m_nArrowKind = 0;  // 0 opened, 1 closed, 2 filled
  // anchors of documents written before elements had identifiers
  CSegment m_LegacyFirstSegment;
  CSegment m_LegacySecondSegment;
  CArc m_LegacyArc;

 private:
  // Every value but the selected flag, the analysis and the anchors.
  void CopyValues(const CContourQuotation& other);
  void AddUses() const;
  void ReleaseUses() const;
  CContourObject* Find(int nID) const;

  CContourAnalysis* m_pAnalysis = nullptr;  // not owned
  int m_nFirstElement = 0;
  int m_nSecondElement = 0;
  UINT m_nSchemaRead = 0;  // not archived, not copied
};

// The dimensions of one window.
class CQuoteTab : public CArray<CContourQuotation, CContourQuotation&> {
 public:
  void SetAllSelected(BOOL bSelected);
};

// One archived object of the class into the holder (the object read is deleted); an object of
// another class is the archive error "bad index".
void ReadSegmentObject(CArchive& ar, CSegment& holder);
void ReadArcObject(CArchive& ar, CArc& holder);
