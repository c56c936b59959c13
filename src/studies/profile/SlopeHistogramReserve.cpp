/*
 * Computes two histograms from the bound surface, one of directions and one of slopes, and draws
 * one of them as a curve with graph axes. InitReserve computes both, prepares the Z display from
 * the drawn one and then builds the axes; DoDrawings lays out the frame, refreshes stale axes and
 * draws. m_bDrawDirections picks the matrix, and GetMatrix returns the same one, so axes, scale
 * and curve agree. The archive holds no histogram, so InitReserve must run after reading or
 * copying before there is a curve.
 */
#include "SlopeHistogramReserve.h"

#include "ComputationSettings.h"
#include "Archive.h"
#include "ArealKernels.h"
#include "Axis.h"
#include "CurveDraw.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "ImageResultsDrawing.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyGraphAxes.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

IMPLEMENT_SERIAL(CSlopeHistogramReserve, CProfileReserve, VERSIONABLE_SCHEMA | 1)

namespace {
}

CReserve* NewSlopeHistogramReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CSlopeHistogramReserve(pView, rect, nBankPosition);
}

CSlopeHistogramReserve::CSlopeHistogramReserve() { InitHistogramDefaults(); }

CSlopeHistogramReserve::CSlopeHistogramReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitHistogramDefaults();
}

// The two histogram pointers are left null here: they are raw and deleted by the destructor, so
// sharing them with the source would delete them twice.
CSlopeHistogramReserve::CSlopeHistogramReserve(const CSlopeHistogramReserve& o) : CStudyFrameOf(o) {
  InitHistogramDefaults();
}

CSlopeHistogramReserve::~CSlopeHistogramReserve() { DeleteHistograms(); }

// Runs after the base part in every constructor, so a copy gets these values too, whatever its
// source held.
void CSlopeHistogramReserve::InitHistogramDefaults() {
  SetStudyFrameKind(*this, IDR_CONTROL_CHART_TOOLBAR, IDS_GRAPHICAL_PARAMETER_SECTION, 0);
  m_nMarginRight = 50;
  m_bDrawDirections = TRUE;
  // a histogram keeps its graph's own aspect: the surface's is no concern of it
  m_nNormalizationMode = -1;
}

void CSlopeHistogramReserve::DeleteHistograms() {
  delete m_pDirectionHistogram;
  delete m_pSlopeHistogram;
  // Nulling both pointers lets a second call pass without deleting anything twice.
  m_pDirectionHistogram = m_pSlopeHistogram = nullptr;
}

const CKXMatrix16* CSlopeHistogramReserve::GetSurface() const {
  // The cast gives null both when nothing is bound and when the bound object is of another class;
  // InitReserve refuses in either case.
  return dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
}

CKXMatrix16* CSlopeHistogramReserve::GetDrawnHistogram() const {
  return m_bDrawDirections ? m_pDirectionHistogram : m_pSlopeHistogram;
}

CKXMatrix16* CSlopeHistogramReserve::GetMatrix() const { return GetDrawnHistogram(); }

BOOL CSlopeHistogramReserve::InitReserve() {
  const CKXMatrix16* surface = GetSurface();
  if (!surface) return FALSE;
  if (!BuildSlopeHistograms(surface, &m_pDirectionHistogram, &m_pSlopeHistogram, ParameterComputationContext())) return FALSE;
  // The display type is set after InitZAxisDisplayPrefs, so that the value chosen here is the one
  // that stays.
  if (CKXMatrix16* h = GetDrawnHistogram()) {
    InitZAxisDisplayPrefs(h, *m_pZDisplay);
    // counts read upwards from the lowest one
    m_pZDisplay->m_nDisplayType = 0;
  }
  // The axes come last because they follow GetMatrix, which has no new histogram to give before
  // this point.
  m_bAxesUpToDate = FALSE;
  UpdateAxes();
  return TRUE;
}

void CSlopeHistogramReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  TImageResultsLayout layout;
  if (!LayOutImageAndResults(*this, pDC, left, top, right, bottom, TRUE, layout)) return;
  const CRect &frame = layout.frame, &graph = layout.graph;
  if (m_pXAxis && m_pZAxis && m_pXFrameAxis && m_pZFrameAxis) {
    if (!m_bAxesUpToDate) UpdateAxes();
    DrawGraphAxes(pDC, graph, frame, m_pZAxis.get(), m_pXAxis.get(), m_pZFrameAxis.get(), m_pXFrameAxis.get());
  }
  const CKXMatrix16* h = GetDrawnHistogram();
  if (!h) return;
  // The saved state undoes whatever pens or clipping the curve drawing leaves selected in the
  // caller's device context.
  const int saved = pDC->SaveDC();
  DrawCurveWithDefaultStyle(h, m_CurveColor, pDC, m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
  pDC->RestoreDC(saved);
}

BOOL CSlopeHistogramReserve::OnCommand(UINT nID) {
  const BOOL changed = CProfileReserve::OnCommand(nID);
  // The range covers 1000 ids, both ends included, and the views are refreshed even when the base
  // reports no change.
  if (nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999 && m_pDocument)
    m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return changed;
}

// Saving keeps the profile frame's settings; reading takes back only the dimensions switch.
BOOL CSlopeHistogramReserve::ExchangeSettings(CSettingsExchange& x) {
  if (x.IsSaving()) return CProfileReserve::ExchangeSettings(x);
  x.Bool(u"m_bWithDimensions", m_bWithDimensions, 1);
  return TRUE;
}

void CSlopeHistogramReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CProfileReserve>(ar, *this);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  // the schema read is the only one there is
  if (version >= 2) GetPrefsReadSchema(ar, 1);
  // From format 2 on, a class record stands before the base's data; leaving it unread would shift
  // every later read.
  if (version >= 2) ar.SerializeClass(RUNTIME_CLASS(CProfileReserve));
  CProfileReserve::Serialize(ar);
  study_archive::SerializeReserved(ar);
}
