// The operators on two profiles: the second subtracted from the first at a displacement along X
// (typed, found by best fit, or from their X origins), and the two joined over an overlap (typed,
// detected, or from their X origins). The second profile comes from the dialog's answer.
#pragma once

#include <memory>

#include "Operator.h"
#include "OperatorHost.h"

class CKXMatrix16;

// What "CProfileSubstractionDlg" takes and gives back.
class CProfileSubtractionDialogRecord : public COperatorDialogRecord {
 public:
  CProfileSubtractionDialogRecord() : COperatorDialogRecord(u"CProfileSubstractionDlg") {}
  double m_dDisplacement = 0.0;
  BOOL m_bBestFit = FALSE;
  BOOL m_bFromOrigins = FALSE;
  BOOL m_bLevelProfiles = FALSE;
  const CKXObject* m_pFirst = nullptr;   // the chosen profiles
  const CKXObject* m_pSecond = nullptr;
};

// Displacement types (m_nDisplacementType).
constexpr int DISPLACEMENT_TYPED = 0;
constexpr int DISPLACEMENT_BEST_FIT = 1;
constexpr int DISPLACEMENT_FROM_ORIGINS = 2;

class CProfileSubstractionOperator : public COperator {
  DECLARE_SERIAL(CProfileSubstractionOperator)

 public:
  CProfileSubstractionOperator() = default;
  explicit CProfileSubstractionOperator(UINT nInputId) : COperator(nInputId) {}

  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  // The displacement in mm of B's first point from A's first point for the type.
  static double ComputeDisplacement(int nType, const CKXMatrix16* pA, const CKXMatrix16* pB);
  // Keeps at least 32 X steps of overlap.
  static void ClampDisplacement(const CKXMatrix16* pB, const CKXMatrix16* pA, double& dDisplacement);

  double m_dDisplacement = 0.0;  // mm
  BOOL m_bLevelProfiles = FALSE;
  int m_nInitialDisplacementType = 0;
  int m_nDisplacementType = DISPLACEMENT_TYPED;
};

// A - B point by point (raw samples), with A's header and no offsets; a point non-measured in
// either is non-measured (sample 0). Null for a missing profile, counts that differ, more than one
// row, or fewer than two points.
std::unique_ptr<CKXMatrix16> SubtractProfiles(const CKXMatrix16* pA, const CKXMatrix16* pB);

// What "CJoinTwoProfilesDlg" takes and gives back.
class CJoinProfilesDialogRecord : public COperatorDialogRecord {
 public:
  CJoinProfilesDialogRecord() : COperatorDialogRecord(u"CJoinTwoProfilesDlg") {}
  double m_dOverlap = 1.0;
  BOOL m_bLevel = FALSE;
  BOOL m_bAlign = FALSE;
  BOOL m_bAutomatic = FALSE;
  BOOL m_bFromOffsets = FALSE;
  const CKXObject* m_pFirst = nullptr;
  const CKXObject* m_pSecond = nullptr;
};

// Overlap modes (m_nOverlapMode).
constexpr int OVERLAP_TYPED = 0;
constexpr int OVERLAP_DETECTED = 1;
constexpr int OVERLAP_FROM_OFFSETS = 2;

class CJoinProfilesOperator : public COperator {
  DECLARE_SERIAL(CJoinProfilesOperator)

 public:
  CJoinProfilesOperator() = default;
  explicit CJoinProfilesOperator(UINT nInputId) : COperator(nInputId) {}

  // Schema 3; reads 1 to 3.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 3;

  BOOL InitOperator(BOOL) override { return TRUE; }
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  // The overlap in mm of A's end with B's start, as the mode finds it.
  static double DetectOverlap(const CKXMatrix16* pA, const CKXMatrix16* pB);
  static double OverlapFromOffsets(const CKXMatrix16* pA, const CKXMatrix16* pB);

  double m_dOverlap = 1.0;  // mm
  BOOL m_bLevel = FALSE;
  BOOL m_bAlign = FALSE;
  int m_nOverlapMode = OVERLAP_TYPED;
};
