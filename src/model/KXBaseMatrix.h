// The grid header of every matrix studiable: a profile (one row) or a surface of nx by ny points,
// the step, offset, name and units of each axis, an index window, the point mask and the
// absolute-axis flags. It answers the unit and geometry questions of the program.
//
// Height of a sample s: s * Z step / Z ratio + Z offset, in the Z length unit. A ratio is the number
// of step units in one length unit. Positions "Mm" are millimetres; the others are in the axis's
// length unit. Rounding to an index is RoundToLong, then limited to 0..n-1.
#pragma once

#include <memory>

#include "KXObject.h"
#include "Mask.h"

struct CRealPoint;

class CKXBaseMatrix : public CKXObject {
  DECLARE_SERIAL(CKXBaseMatrix)
 public:
  // The defaults of the application's unit system (SetDefaultAxes).
  CKXBaseMatrix(int nx, int ny);
  // Full copy, mask included (not the measurement parameters).
  CKXBaseMatrix(const CKXBaseMatrix& other);
  ~CKXBaseMatrix() override;

  // Serial schema 20; reads schemas 1 to 20.
  void Serialize(CArchive& ar) override;
  BOOL IsEqual(const CKXObject* pOther) const override;
  CKXObject* Clone() const override;
  // Enough points and a non-zero extent; a mask that marks every point measured is dropped.
  using CKXObject::IsValid;
  BOOL IsValid(BOOL bShowMessages, PFN_USER_MESSAGE pfnMessage) override;
  int GetStudiableType() const override;
  UINT GetIconID() const override;
  CMask* GetMask() const override { return m_pMask.get(); }
  BOOL HasNonMeasuredPoints() const override;
  CString GetZUnitBase() const override;
  CString GetLengthUnit(SHORT nAxis) const override;
  int GetNx() const override { return m_nx; }
  double GetXExtent() const override;
  int XIndexFromFraction(double f) const override;
  int XIndexFromPosition(double x) const override;

  // Steps, the nine axis texts, ratios, offsets and absolute flags; with bIdentity also the window,
  // the date, the measure duration, file path, comment, operator and gauge resolution.
  virtual void CopyHeader(const CKXBaseMatrix* pOther, BOOL bIdentity);
  // The header of the other with X and Y exchanged (offsets X and Y 0; absolute flags unexchanged).
  virtual void CopyTransposedHeader(const CKXBaseMatrix* pOther);
  virtual void ConvertTextsFromMac();
  virtual void ConvertTextsFromOem();
  virtual void ConvertTextsFromTable();
  virtual void SetWindowFirstColumn(int i) { m_nWindowFirstColumn = i; }
  virtual void SetWindowFirstRow(int j) { m_nWindowFirstRow = j; }
  virtual CString GetAxisName(SHORT nAxis) const;
  virtual void SetAxisName(SHORT nAxis, const CString& str);
  virtual CString GetStepUnit(SHORT nAxis) const;
  virtual void SetStepUnit(SHORT nAxis, const CString& str);
  virtual void SetLengthUnit(SHORT nAxis, const CString& str);
  virtual double GetStep(SHORT nAxis) const;
  virtual double GetStepInLengthUnits(SHORT nAxis) const;
  virtual double GetStepMm(SHORT nAxis) const;
  virtual void SetStep(SHORT nAxis, double d);
  virtual double GetUnitRatio(SHORT nAxis) const;
  virtual void SetUnitRatio(SHORT nAxis, double d);
  // An axis record of a generation-2 surface file: AXIS_RECORD_SIZE bytes, little-endian: record id
  // (int32) at 0 (5 X, 6 Y, 7 Z), the 8-bit axis name (17 bytes) at 12, the unit code (int32) at
  // 29, the step (float) at 33, the offset (float) at 37, the absolute flag (int32) at 41. A unit
  // code outside 0..14 throws CUserException; another record id changes nothing.
  virtual void SetAxisFromRecord(const BYTE* pRecord);
  static constexpr int AXIS_RECORD_SIZE = 45;

  // ---- geometry ----
  double GetAxisOffset(SHORT nAxis) const;
  void SetAxisOffset(SHORT nAxis, double d);
  double GetAxisOffsetMm(SHORT nAxis) const;
  double GetXLengthMm() const;
  double GetYLengthMm() const;
  double XPositionMmFromIndex(int i) const;
  double YPositionMmFromIndex(int j) const;
  double XPositionMmFromFraction(double f) const;
  double YPositionMmFromFraction(double f) const;
  double XPositionFromFraction(double f) const;
  double YPositionFromFraction(double f) const;
  double XPositionFromIndex(int i) const;
  double YPositionFromIndex(int j) const;
  int YIndexFromFraction(double f) const;
  int YIndexFromPosition(double y) const;
  int XIndexFromPositionMm(double x) const;
  int YIndexFromPositionMm(double y) const;
  double XFractionFromIndex(int i) const;
  double YFractionFromIndex(int j) const;
  double XFractionFromPosition(double x) const;
  double YFractionFromPosition(double y) const;
  double XToMm(double v) const;
  double YToMm(double v) const;
  double ZToMm(double v) const;
  double XFromMm(double v) const;
  double YFromMm(double v) const;
  double ZFromMm(double v) const;
  double ZStepsToMm(double n) const;
  double ZStepsToLengthUnit(double n) const;
  // Distance of two points given as fractions of the extents, in the X length unit.
  double DistanceBetweenFractions(const CRealPoint& a, const CRealPoint& b) const;

  // ---- mask ----
  // Takes ownership (null allowed) after deleting the current mask; the current mask again changes
  // nothing. A mask of another size than the matrix is refused (deleted) and the current one kept.
  void SetMask(CMask* pMask);
  void DeleteMask() { m_pMask.reset(); }
  // A new bordered mask of nx by ny with unset cells; 0 (and no mask) when out of memory.
  int NewMask();

  void SetDefaultAxes();
  // Every unit of an axis becomes its unit; steps from the lengths (X over nx-1, Y over ny-1 when
  // ny > 1); the Z step is dZStep unless bKeepZStep; ratios 1. Returns 1.
  int SetMatrixAxesAndLengths(const CString& strXUnit, const CString& strYUnit, const CString& strZUnit,
                              double dXLength, double dYLength, BOOL bKeepZStep, double dZStep);

  int GetNy() const { return m_ny; }

  static constexpr int RESERVED_BYTES = 64;

  int m_nx;
  int m_ny;
  double m_dXStep, m_dYStep, m_dZStep;
  double m_dXOffset, m_dYOffset, m_dZOffset;
  CString m_strXName, m_strYName, m_strZName;
  CString m_strXStepUnit, m_strYStepUnit, m_strZStepUnit;
  CString m_strXLengthUnit, m_strYLengthUnit, m_strZLengthUnit;
  double m_dXRatio, m_dYRatio, m_dZRatio;
  int m_nWindowFirstColumn, m_nWindowLastColumn, m_nWindowFirstRow, m_nWindowLastRow;
  BOOL m_bXAbsolute, m_bYAbsolute, m_bZAbsolute;

 protected:
  CKXBaseMatrix();  // archive creation: a 1 by 1 header

  // Reads the header fields; called by Serialize after the class reference and the base part.
  void SerializeHeader(CArchive& ar, UINT nSchema, int nVersion);

  // Pointers to the fields of an axis; null for another code.
  double* StepOf(SHORT nAxis);
  const double* StepOf(SHORT nAxis) const;
  double* RatioOf(SHORT nAxis);
  const double* RatioOf(SHORT nAxis) const;
  double* OffsetOf(SHORT nAxis);
  const double* OffsetOf(SHORT nAxis) const;
  CString* NameOf(SHORT nAxis);
  const CString* NameOf(SHORT nAxis) const;
  CString* StepUnitOf(SHORT nAxis);
  const CString* StepUnitOf(SHORT nAxis) const;
  CString* LengthUnitOf(SHORT nAxis);
  const CString* LengthUnitOf(SHORT nAxis) const;

  std::unique_ptr<CMask> m_pMask;
};
