// The join dialog: profile 2 put after profile 1 over an overlap typed, spun, detected or taken from
// their X offsets, the group box telling which; the joined profile and the RMS of the difference of
// the two overlap parts shown. The operator keeps the overlap, its method, level, align and the two
// profiles, and joins them itself.
#pragma once

#include <memory>

#include "ProfilePairDlg.h"

class CJoinProfilesDialogRecord;

// The height (sample units) of a one-line profile at a fraction of its X extent (0 the first point, 1
// the last), linear between the two neighbours; a neighbour not measured gives way to the other. FALSE
// when neither is measured or the fraction lies outside [0, 1].
BOOL SampleProfileAt(const CKXMatrix16* pProfile, double dFraction, double& dHeight);
// Part 1 - part 2 over the longer extent, each sampled at its own fraction; a point where either has
// no sample is non-measured. Null unless both are one-line profiles of at least two points.
std::unique_ptr<CKXMatrix16> ComputeOverlapDifference(const CKXMatrix16* pPart1, const CKXMatrix16* pPart2);

class CJoinTwoProfilesDlg : public CProfilePairDlg {
 public:
  CJoinTwoProfilesDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);

  void SetRecord(CJoinProfilesDialogRecord& record);
  void GetRecord(CJoinProfilesDialogRecord& record) const;

  BOOL OnInitDialog() override;
  double ValueByMethod(int nMethod) const override;
  void ClampValue(double& d) const override;
  void Compute() override;
  void AfterManualValue() override { ShowOverlapMethod(); }
  // "Overlap: " and the method the template checks give, in the group box.
  void ShowOverlapMethod();
  void UpdateOverlapMasks();

 protected:
  DECLARE_MESSAGE_MAP()
  void OnAlignCheck();
  void OnTemplateXOffsetCheck() override;
  void OnTemplateDetectionCheck() override;
};
