// The histogram of a statistical parameter: its values over the documents of a population (or of all
// of them) sorted into equal classes over the displayed range, the number of documents in each class
// drawn as a bar.
#pragma once

#include <memory>

#include "StatisticalReserve.h"
#include "StudyFrameOf.h"

class CAxis;
class CCmdUI;
class CKXMatrix16;
class CZAxisDisplayPrefs;

// The histogram's colours, classes and parameter: what a copy takes over.
struct THistogramOptions {
  int m_nBarColor = 8;
  int m_nSpareColor = 0;
  int m_nClassCount = 5;
  CString m_sParamName;
};

class CStatHistogramReserve : public CStudyFrameOf<CStatHistogramReserve, CStatisticalReserve, 200, 130>,
                              public THistogramOptions {
  DECLARE_SERIAL(CStatHistogramReserve)
 public:
  static constexpr int kMarginLeft = 60, kMarginTop = 50, kMarginRight = 50, kMarginBottom = 50;

  CStatHistogramReserve();
  CStatHistogramReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CStatHistogramReserve(const CStatHistogramReserve& other);
  ~CStatHistogramReserve() override;

  // Schema 3: the class count twice and both scales; 2 without them; 1 on the frame part with the
  // population by name.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  // The histogram keeps no settings of its own.
  // No settings of its own, and none of the border's.
  BOOL ExchangeSettings(CSettingsExchange&) override { return TRUE; }
  BOOL BuildContextMenu() override;
  CString GetTitleText() const override;
  virtual void SetupAxes();

  // The values profile and the class counts; FALSE without results or without values (the previous
  // profiles stay). An empty parameter succeeds and changes nothing.
  BOOL ComputeClasses();
  BOOL EditCountScale();
  BOOL EditBars();
  // Colour 7 is a transparent background; grid lines take colour 4 then, else the background's
  // companion colour.
  // The count of class k (0 without counts).
  int GetClassCount(int k) const;

  std::unique_ptr<CZAxisDisplayPrefs> m_pCountScale;
  std::unique_ptr<CZAxisDisplayPrefs> m_pValueScale;
  std::unique_ptr<CKXMatrix16> m_pValues;
  std::unique_ptr<CKXMatrix16> m_pCounts;

 private:
  void SetDefaults();
};

CReserve* NewStatHistogramReserve(CView* pView, const CRect& rect, int nBankPosition);

// The class of value v among nClasses classes of width dWidth from dStart: values below the range fall
// into the first class and values above it into the last; a width that is not positive puts every
// value into the first class.
int HistogramClassOf(double v, double dStart, double dWidth, int nClasses);
