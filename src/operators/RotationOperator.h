// The rotation operator: a surface turned in its plane by a quarter turn either way, a half turn or
// a typed angle (degrees, anticlockwise positive).
#pragma once

#include <memory>

#include "Operator.h"
#include "OperatorHost.h"
#include "Snake.h"

class CKXMatrix16;

// Rotation types (m_nRotationType).
constexpr int ROTATION_HALF = 0;
constexpr int ROTATION_QUARTER_ANTICLOCKWISE = 1;
constexpr int ROTATION_QUARTER_CLOCKWISE = 2;
constexpr int ROTATION_TYPED = 3;
constexpr int ROTATION_TYPED_CLOCKWISE = 4;
constexpr int ROTATION_AUTOMATIC_FIRST = 5;

// What "CRotationDlg" takes and gives back; its preview result, when it computed one, is the
// rotated surface.
class CRotationDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  int m_nRotationType = ROTATION_HALF;
  double m_dAngle = 180.0;
  BOOL m_bApplyInitialSurfaceSize = FALSE;
  BOOL m_bClockwise = FALSE;  // the angle was typed clockwise
  CRealPoint m_FrameCorners[4];
};

class CRotationOperator : public COperator {
  DECLARE_SERIAL(CRotationOperator)

 public:
  CRotationOperator();
  explicit CRotationOperator(UINT nInputId);
  ~CRotationOperator() override;

  // Schema 7; reads schemas 1 to 7.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 7;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CSnake* CreatePreviewSnake() override;
  // Turned by another angle into a smaller frame: the input with the part outside the frame inverted.
  CDIB* MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                             int nNonMeasuredColor) override;

  // The angle that brings the surface's dominant texture direction upright (k = 0) or level (k = 1),
  // in [0, 360); the display studiable is analysed when the surface has non-measured points. The
  // dialog calls it for its preview, the re-runs of the automatic types here. FALSE when an argument
  // is missing or the analysis fails.
  static BOOL ComputeAutomaticAngle(int k, const CKXMatrix16* pSurface, const CKXMatrix16* pDisplay, double& dAngle);

  // The four corners of the result's frame (nResultX x nResultY points) turned by dAngle degrees, in
  // fractions of the input's extent: left-top, left-bottom, right-bottom, right-top of the result.
  void ComputeFrameCorners(double dAngle, int nResultX, int nResultY, const CKXMatrix16* pInput);

  std::unique_ptr<CKXMatrix16> m_pRotated;
  double m_dAngle = 180.0;
  int m_nRotationType = ROTATION_HALF;
  BOOL m_bCustomAngleEnteredInClockWiseEdit = FALSE;
  CRealPoint m_FrameCorners[4];
  BOOL m_bApplyInitialSurfaceSize = FALSE;

 private:
  bool IsRightAngle() const { return m_dAngle == 90.0 || m_dAngle == 180.0 || m_dAngle == 270.0; }
};
