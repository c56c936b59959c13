// The parameter table of a series of profiles or surfaces: per parameter the mean with its
// (population) standard deviation, and the minimum and maximum over the members that gave a value.
#pragma once

#include "ParametersReserve.h"
#include "StudyFrameOf.h"

class CKXMatrix16Series;

class CSeriesParametersReserve : public CStudyFrameOf<CSeriesParametersReserve, CParametersReserve> {
  DECLARE_SERIAL(CSeriesParametersReserve)
 public:
  static constexpr UINT kSchema = 3;

  CSeriesParametersReserve();
  CSeriesParametersReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CSeriesParametersReserve(const CSeriesParametersReserve& other);
  ~CSeriesParametersReserve() override;

  // Schema 3 written; 1 to 3 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void RegisterResultTitle(UINT nCommandId) override;
  void BuildText(void* pData) override;
  // The arguments are not used: the members of the bound series are.
  void ComputeParameters(CKXMatrix16* pStudiable, CKXMatrix16* pDisplay) override;
  // Mean, minimum, maximum and deviation of every parameter; nothing for an empty series.
  void PublishSeriesResults();

  CParamList m_MeanList;
  CParamList m_StdDevList;
  CParamList m_MinList;
  CParamList m_MaxList;

 protected:
  CKXMatrix16Series* BoundSeries() const;
  CKXBaseMatrix* LabelMatrix() const override;
  const CDisplayedValueDescriptor* StyleOfEntry(int i) const override;
  void WriteGroupEntry(int i, const CDisplayedValueDescriptor& style, const CKXBaseMatrix* pStudiable) override;
};

// "Parameters" on a series of profiles or surfaces.
CReserve* NewSeriesParametersReserve(CView* pView, const CRect& rect, int nBankPosition);
