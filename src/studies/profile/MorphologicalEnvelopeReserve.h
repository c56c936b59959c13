// The morphological envelopes of a profile: its closing (upper envelope) and opening (lower envelope)
// by a flat segment or a disk of a size chosen among sizes derived from the profile's length, drawn
// around the profile with the two areas filled, and the area enclosed between them as a result.
#pragma once

#include <memory>
#include <vector>

#include "ProfileReserve.h"
#include "StudyFrameOf.h"

class CKXMatrix16;
class CZAxisDisplayPrefs;

class CMorphologicalEnvelopeReserve : public CStudyFrameOf<CMorphologicalEnvelopeReserve, CProfileReserve> {
  DECLARE_SERIAL(CMorphologicalEnvelopeReserve)
 public:
  CMorphologicalEnvelopeReserve();
  CMorphologicalEnvelopeReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CMorphologicalEnvelopeReserve(const CMorphologicalEnvelopeReserve& other);
  ~CMorphologicalEnvelopeReserve() override;

  // Schema 1.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;

  // From four times the profile's length down by halving, each floored to the 1-2-5 series, to the
  // first size whose half is not above three steps; empty for a profile too short.
  static std::vector<double> BuildElementSizes(const CKXMatrix16* pProfile);
  // Both envelopes, the enclosed area and its result. 1, or 0 when no envelope could be made.
  BOOL ComputeEnvelopes(const CKXMatrix16* pProfile);
  // The element and, when computed, the enclosed area.
  CString GetCaption() const;
  BOOL EditElement();

  std::unique_ptr<CKXMatrix16> m_pUpperEnvelope;
  std::unique_ptr<CKXMatrix16> m_pLowerEnvelope;
  int m_nSizeIndex = -1;
  std::vector<double> m_ElementSizes;  // X length unit
  int nTypeElement = 0;                // 0 flat segment, 1 disk
  double m_dEnclosedArea;              // X length unit squared
  int SupEnvelopeColor = 32;
  int InfEnvelopeColor = 32;
  int SupAreaColor = 27;
  int InfAreaColor = 28;

 private:
  void InitEnvelopeDefaults();
  const CKXMatrix16* BoundProfile() const;
  // The size in use: the index taken into the list (its last size past its end); -1 for none.
  int UsedSizeIndex() const;
  void RegisterArea();
};

// The closed outline of the area between a profile and an envelope of the same samples, in the
// graph's pixels: along the profile, then back along the envelope.
std::vector<POINT> EnvelopeAreaOutline(const CKXMatrix16* pProfile, const CKXMatrix16* pEnvelope,
                                       const CZAxisDisplayPrefs* pPrefs, const CRect& graph);

CReserve* NewMorphologicalEnvelopeReserve(CView* pView, const CRect& rect, int nBankPosition);
