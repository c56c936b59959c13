// The operators to and from discs: a surface cut into diameters, a polar series of profiles made a
// disc, a disc seen from above as a square surface, a disc's meridians as a series of profiles, a disc
// resampled, and the profile of a disc at one angle.
#pragma once

#include "Operator.h"
#include "OperatorHost.h"

// What "CGetValueDialog" takes and gives back: one value with its unit and limits.
class CGetValueDialogRecord : public COperatorDialogRecord {
 public:
  CGetValueDialogRecord() : COperatorDialogRecord(u"CGetValueDialog") {}
  CString m_strPrompt;
  CString m_strUnit;
  double m_dValue = 0.0;
  double m_dMin = 0.0;
  double m_dMax = 0.0;
};

class CSurfaceToDiscOperator : public COperator {
  DECLARE_SERIAL(CSurfaceToDiscOperator)

 public:
  CSurfaceToDiscOperator() = default;
  explicit CSurfaceToDiscOperator(UINT nInputId) : COperator(nInputId) {}

  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  // With bRead the stored angle ("SurfaceToDisc", "dRotationAngle").
  BOOL InitOperator(BOOL bRead) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int, const CKXObject*) const override { return CString(u"SurfaceToDisc"); }

  // The angle as a run uses it: 45 when it is no number, then within 0.1 .. 90 degrees.
  double UsableAngle() const;

  double m_dRotationAngle = 45.0;  // degrees between two diameters
};

class CSeriesToDiscOperator : public COperator {
  DECLARE_SERIAL(CSeriesToDiscOperator)

 public:
  CSeriesToDiscOperator() = default;
  explicit CSeriesToDiscOperator(UINT nInputId) : COperator(nInputId) {}

  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  BOOL InitOperator(BOOL bArg) override;
  // No dialog: TRUE for a polar series only.
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
};

// What "CDiscToSurfaceDlg" takes and gives back.
class CDiscToSurfaceDialogRecord : public COperatorDialogRecord {
 public:
  CDiscToSurfaceDialogRecord() : COperatorDialogRecord(u"CDiscToSurfaceDlg") {}
  BOOL m_bUseBestSize = TRUE;
  int m_nSide = 0;
};

constexpr int DISC_SURFACE_MIN_SIDE = 16;
constexpr int DISC_SURFACE_MAX_SIDE = 5000;

class CDiscToSurfaceOperator : public COperator {
  DECLARE_SERIAL(CDiscToSurfaceOperator)

 public:
  CDiscToSurfaceOperator() = default;
  // The stored values of "CDiscToSurfaceOperator".
  explicit CDiscToSurfaceOperator(UINT nInputId);

  // Schema 2; reads 1 and 2.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 2;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  // The side of the best size: the outer diameter over the radial step, within 16 .. 5000.
  static int BestSide(double dOuterRadiusMm, double dRadialStepMm);

  BOOL m_bInterpolated = TRUE;
  int m_nSide = 0;
  BOOL m_bUseBestSize = TRUE;
  int m_nDiscType = 0;

 private:
  void ReadStoredValues();
};

class CDiscToSeriesOperator : public COperator {
  DECLARE_SERIAL(CDiscToSeriesOperator)

 public:
  CDiscToSeriesOperator() = default;
  explicit CDiscToSeriesOperator(UINT nInputId) : COperator(nInputId) {}

  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView*) override { return TRUE; }
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  int m_nDiscType = 0;
};

// What "CDiscResamplingDlg" takes and gives back; its choices keep the disc's own sizes.
class CDiscResamplingDialogRecord : public COperatorDialogRecord {
 public:
  CDiscResamplingDialogRecord() : COperatorDialogRecord(u"CDiscResamplingDlg") {}
  BOOL m_bKeepRho = TRUE;
  int m_nRhoSize = 256;
  BOOL m_bKeepTheta = FALSE;
  int m_nThetaSize = 36;
};

class CDiscResamplingOperator : public COperator {
  DECLARE_SERIAL(CDiscResamplingOperator)

 public:
  CDiscResamplingOperator() = default;
  explicit CDiscResamplingOperator(UINT nInputId) : COperator(nInputId) {}

  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  BOOL m_bRhoSizeModified = FALSE;
  int m_nRhoSize = 0;
  BOOL m_bThetaSizeModified = FALSE;
  int m_nThetaSize = 0;
};

// What "CProfileExtFromDiscDlg" takes and gives back.
class CProfileFromDiscDialogRecord : public COperatorDialogRecord {
 public:
  CProfileFromDiscDialogRecord() : COperatorDialogRecord(u"CProfileExtFromDiscDlg") {}
  double m_dTheta = 0.0;
};

class COpProfileExtFromDisc : public COperator {
  DECLARE_SERIAL(COpProfileExtFromDisc)

 public:
  COpProfileExtFromDisc() = default;
  explicit COpProfileExtFromDisc(UINT nInputId) : COperator(nInputId) {}

  // Schema 2; reads 1 and 2.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 2;

  // With bRead the stored angle; then the angle is kept inside the disc.
  BOOL InitOperator(BOOL bRead) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  double m_dTheta = 0.0;
};
