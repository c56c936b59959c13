// The disc studiable: a surface measured in polar layout, its X axis the radius (a length) and its
// Y axis the angle. It is stored exactly like a CKXMatrix16 surface; only its kind, its icon, its
// archive header and the kind-aware helpers below set it apart.
#pragma once

#include "KXMatrix16.h"

class CDiscMatrix : public CKXMatrix16 {
  DECLARE_SERIAL(CDiscMatrix)
 public:
  CDiscMatrix(int nx, int ny) : CKXMatrix16(nx, ny) {}
  CDiscMatrix(const CDiscMatrix& other) : CKXMatrix16(other) {}
  // A surface taken as a disc.
  explicit CDiscMatrix(const CKXMatrix16& other) : CKXMatrix16(other) {}
  ~CDiscMatrix() override = default;

  // Serial schema 1: the class reference of CKXMatrix16 (whatever the document version), then the
  // archive form of the samples.
  void Serialize(CArchive& ar) override;
  CKXObject* Clone() const override { return new CDiscMatrix(*this); }
  // STUDIABLE_DISC when X is in a length unit and Y in an angle unit, else STUDIABLE_DISC_2.
  int GetStudiableType() const override;
  UINT GetIconID() const override { return ICON_DISC; }

 protected:
  CDiscMatrix() : CKXMatrix16(1, 1) {}
};

// The radians of one unit of an angle: pi / 180 for degrees ("\u00B0", "deg"), the unit factor for
// the others (rad, mrad, urad).
double AngleUnitToRadianFactor(const CString& strUnit);

// Kind-aware lengths of any matrix studiable, in millimetres: a disc of kind STUDIABLE_DISC has
// its axes exchanged (its Y is the angle, whose length is in radians), every other kind is taken as
// it is.
double GetMatrixLengthX(const CKXBaseMatrix& matrix);
double GetMatrixLengthY(const CKXBaseMatrix& matrix);
double GetMatrixStepYMm(const CKXBaseMatrix& matrix);
CString GetMatrixLengthUnitY(const CKXBaseMatrix& matrix);
// The outermost coordinate: for a disc the larger absolute value of the first and last radius,
// otherwise the last Y coordinate.
double GetMatrixOuterCoordinateMm(const CKXBaseMatrix& matrix);
