// Series of studiables: profiles (kind 4) or surfaces (kind 5) of one size measured along a further
// axis, the series axis (time, position, angle...).
//
// CKXBaseSeries holds what belongs to the series as a whole; CKXSeries<CKXMatrix16*> adds the member
// array and its archive form; CKXMatrix16Series, the class the program uses, owns its members,
// answers the X, Y and Z questions through a reference member (the one with the largest Z range),
// keeps a summary matrix carrying the global Z range, and brings the members to a common Z step.
//
// Axis codes: AXIS_X, AXIS_Y, AXIS_Z as for matrices, AXIS_SERIES for the series axis.
//
// The archive form holds neither the series axis name, nor its offset, nor its absolute flag: after
// a document is saved and read back they are "T", 0 and 0 again.
#pragma once

#include <memory>
#include <vector>

#include "Collections.h"
#include "KXMatrix16.h"
#include "KXObject.h"

class CKXBaseSeries : public CKXObject {
  DECLARE_SERIAL(CKXBaseSeries)
 public:
  CKXBaseSeries() : CKXBaseSeries(0) {}
  explicit CKXBaseSeries(int nMemberCount);
  // The CKXObject part (without measurement parameters) and every series field.
  CKXBaseSeries(const CKXBaseSeries& other);
  ~CKXBaseSeries() override = default;

  // Serial schema 2: class reference and part of CKXObject; member count, kind word (int32); step
  // (double); step unit, length unit (texts); ratio (double); Z-range-from-members flag, global Z
  // minimum and maximum (int32); 64 reserved bytes (schema 2 on).
  void Serialize(CArchive& ar) override;
  // The series axis only: units to their partners, step and offset scaled.
  void ConvertToImperial(const CComputationContext& context) override;
  void ConvertToMetric(const CComputationContext& context) override;

  static constexpr int RESERVED_BYTES = 64;

  LONG m_nMemberCount;
  CString m_strSeriesAxisName;  // not archived
  LONG m_nSeriesKind;           // archived and compared, not interpreted
  double m_dSeriesStep;
  CString m_strSeriesStepUnit;
  CString m_strSeriesLengthUnit;
  double m_dSeriesRatio;
  double m_dSeriesOffset;  // position of the first member, in the series length unit; not archived
  LONG m_bSeriesAbsolute;  // not archived
  LONG m_bZRangeFromMembers;
  LONG m_nGlobalZMin;
  LONG m_nGlobalZMax;
};

// The member array. Slots may be null; this class does not delete its members.
template <class T>
class CKXSeries : public CKXBaseSeries {
 public:
  CKXSeries() = default;
  explicit CKXSeries(int nMemberCount) : CKXBaseSeries(nMemberCount) { m_arrMembers.SetSize(nMemberCount); }
  CKXSeries(const CKXSeries& other) : CKXBaseSeries(other) {}

  // The CKXBaseSeries part, then each member as an object reference (null for an empty slot).
  // Reading replaces the array; a member of another class, or one that refers to an object read
  // before, is an archive error.
  void Serialize(CArchive& ar) override;

  // Whether a matrix may join the series.
  virtual BOOL IsCompatibleMember(const CKXMatrix16*) const { return 1; }
  // Brings the members to a common Z step.
  virtual void HarmoniseZSteps() {}

  INT_PTR GetMemberArraySize() const { return m_arrMembers.GetSize(); }
  // Member i (it must exist: an index outside the array throws CInvalidArgException).
  T GetMember(INT_PTR i) const { return m_arrMembers.GetAt(i); }
  // Past the end the last member; negative, or an empty series, null.
  T GetItemClamped(INT_PTR i) const;

 protected:
  CArray<T, T> m_arrMembers;
};

class CKXMatrix16Series : public CKXSeries<CKXMatrix16*> {
  DECLARE_SERIAL(CKXMatrix16Series)
 public:
  CKXMatrix16Series() = default;
  // n null member slots.
  explicit CKXMatrix16Series(int nMemberCount) : CKXSeries<CKXMatrix16*>(nMemberCount) {}
  // Every series field and a copy of every member; no reference, no summary.
  CKXMatrix16Series(const CKXMatrix16Series& other);
  CKXMatrix16Series& operator=(const CKXMatrix16Series&) = delete;
  ~CKXMatrix16Series() override;

  // Serial schema 1: the form of CKXSeries. Reading deletes the members held before.
  void Serialize(CArchive& ar) override;
  // Same member count, kind word, series step, units and ratio, and equal members (a null member
  // makes two series unequal, and so does emptiness). Axis name and offset are not compared.
  BOOL IsEqual(const CKXObject* pOther) const override;
  CKXObject* Clone() const override { return new CKXMatrix16Series(*this); }
  // Recomputes a collapsed global Z range; always 1.
  using CKXObject::IsValid;
  BOOL IsValid(BOOL bShowMessages, PFN_USER_MESSAGE pfnMessage) override;
  int GetStudiableType() const override;
  UINT GetIconID() const override;
  BOOL HasNonMeasuredPoints() const override;
  CString GetZUnitBase() const override;
  // The series axis, every member, then the summary.
  void ConvertToImperial(const CComputationContext& context) override;
  void ConvertToMetric(const CComputationContext& context) override;
  CString GetLengthUnit(SHORT nAxis) const override;
  int GetNx() const override;
  double GetXExtent() const override;
  int XIndexFromFraction(double f) const override;
  int XIndexFromPosition(double x) const override;

  // An empty series (or one whose first slot is null) takes anything; otherwise the same nx and ny
  // as the first member and a nearly equal X step.
  BOOL IsCompatibleMember(const CKXMatrix16* pMatrix) const override;
  // Every member takes the Z step of the reference; samples are re-quantised where the step in mm
  // differs, and the Z offset follows the Z length unit.
  void HarmoniseZSteps() override;
  // New pointwise minimum, maximum and mean of the members (owned by the caller; what the outputs
  // held is deleted), with the members' Z offsets when bWithOffsets. A point that no member
  // measures is non-measured in all three. Nothing for an empty series or one whose global range
  // does not follow its members.
  virtual void ComputeMinMaxMeanMatrices(CKXMatrix16** ppMin, CKXMatrix16** ppMax, CKXMatrix16** ppMean,
                                         BOOL bWithOffsets);
  // The lower envelope, upper envelope and mean profile of a series of profiles: the pointwise
  // minimum, maximum and mean above, under the name the study frames use.
  void ComputeEnvelopeProfiles(CKXMatrix16** ppLower, CKXMatrix16** ppUpper, CKXMatrix16** ppMean, BOOL bWithOffsets) {
    ComputeMinMaxMeanMatrices(ppLower, ppUpper, ppMean, bWithOffsets);
  }
  // With the Z-range-from-members flag: the lowest and highest measured sample of the members.
  virtual void RecomputeZRange();
  virtual CString GetAxisName(SHORT nAxis) const;
  virtual CString GetStepUnit(SHORT nAxis) const;
  virtual double GetStep(SHORT nAxis) const;
  virtual double GetStepInLengthUnits(SHORT nAxis) const;
  virtual double GetStepMm(SHORT nAxis) const;
  virtual void AddToAll(LONG value);
  virtual int YIndexFromFraction(double f) const;
  virtual int YIndexFromPosition(double y) const;

  // ---- members ----
  // Takes ownership and inserts at the index (null slots fill a gap), then harmonises the Z steps.
  // FALSE, and nothing taken, for a negative index, a null matrix or one IsCompatibleMember refuses.
  BOOL InsertProfile(int nIndex, CKXMatrix16* pMatrix);
  // Takes member nIndex out of the series and hands it to the caller; null outside 0..count-1.
  CKXMatrix16* RemoveProfile(int nIndex);
  // A null slot at the index (null slots fill a gap before it); nothing for a negative index.
  void InsertEmptySlot(int nIndex);
  void RemoveNullMembers();
  // Replaces slot nIndex (the old member is deleted) and takes ownership of the new one.
  void SetMember(int nIndex, CKXMatrix16* pMatrix);
  // After members were set or changed in place: the member count, common Z step, reference member,
  // global Z range and summary follow the members again.
  void UpdateSeries();

  // ---- reference member and summary ----
  // The first member, or a later one whose Z range in mm is strictly larger; refreshes the summary's
  // range.
  void UpdateReferenceMember();
  CKXMatrix16* GetReferenceMember() const;
  // A matrix of the reference's header whose Z range is the global one (null without reference).
  void UpdateSummaryMatrix();
  CKXMatrix16* GetSummaryMatrix() const { return m_pSummary.get(); }

  // Answers of the reference member, -1 or 0 without one.
  int GetReferenceNy() const;
  INT_PTR GetReferencePointCount() const;
  double GetYSpan() const;    // (ny - 1) * Y step
  double GetYExtent() const;  // (ny - 1) / Y ratio * Y step
  double GetYLengthMm() const;
  double GetXSpan() const;  // (nx - 1) * X step
  double GetXLengthMm() const;
  double GetZExtent() const;   // Z step * (global Z max - global Z min) / Z ratio
  double GetZRangeMm() const;  // Z step in mm * (global Z max - global Z min)

  // Over the present members; 0 for an empty series.
  LONG GetMembersZMin() const;
  LONG GetMembersZMax() const;
  // The lowest and highest height and the mean Z offset of the present members.
  void GetHeightRange(double& dLow, double& dMeanOffset, double& dHigh) const;
  // The no-usable-heights flag of the series, or a member with a mask or that flag.
  BOOL HasMaskedMember() const;

 protected:
  void DeleteMembers();
  // Runs UpdateReferenceMember when there is no reference.
  CKXMatrix16* EnsureReference() const;
  void RefreshReference() const;

  // Derived data, rebuilt on demand (also by the const questions).
  mutable CKXMatrix16* m_pReference = nullptr;  // one of the members, not owned
  mutable std::unique_ptr<CKXMatrix16> m_pSummary;
};

// Step-unit factor of the series step unit * (members - 1) * series step.
double GetSeriesLengthMm(const CKXBaseSeries& series);
// Identity, comment, flag word, gauge resolution, and the series kind, step, units, ratio,
// Z-range flag and global range; not the axis name, offset, absolute flag or members.
void CopyStudiableInfoToSeries(const CKXBaseSeries& source, CKXBaseSeries& target);
