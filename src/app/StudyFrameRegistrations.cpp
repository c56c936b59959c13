/*
 * Connects the study frames to the rest of the program: RegisterStudyFrames fills the tables that
 * lead from a command to the function creating its frame. It also installs two service objects
 * defined here, one through which the page view changes a frame's vertical scale and
 * normalisation, one that gives the 3-D window its progress windows. Both receive base pointers,
 * CReserve or IBarGraph, and find the concrete class by dynamic_cast, so an object of another
 * class is left alone. RegisterStudyFrames has to run before the first lookup in these tables.
 */
#include "StudyFrameRegistrations.h"

#include "AbbottReserve.h"
#include "AddonReserve.h"
#include "AxonometricReplacement.h"
#include "ContinuousReserve.h"
#include "WiredReserve.h"
#include "AbbottRkReserve.h"
#include "AbbottRqReserve.h"
#include "BankItem.h"
#include "BarGraph.h"
#include "GLReserve.h"
#include "GLWnd.h"
#include "WinApp.h"
#include "ChooseNormalizationDlg.h"
#include "ImageReserve.h"
#include "KXDocument.h"
#include "MeasurementReserve.h"
#include "MetrologyReserve.h"
#include "NormalisationModes.h"
#include "StudyDialogs.h"
#include "StudyFrameAccess.h"
#include "ZAxisDisplayPrefs.h"
#include "ProfileReserve.h"
#include "ReserveClassTable.h"
#include "StepHeightMeasurementReserve.h"
#include "TextReserve.h"
#include "VolumeParametersReserve.h"
#include "FilteredProfileReserve.h"
#include "DistanceMeasurementReserve.h"
#include "GrainsVolumeReserve.h"
#include "GrainDistributionReserve.h"
#include "GrainMeasurementReserve.h"
#include "HoleVolumeReserve.h"
#include "FractalPlotReserve.h"
#include "ComplexityReserve.h"
#include "WrinkleMeasureReserve.h"
#include "IllustrationClasses.h"
#include "HoleSurface2DReserve.h"
#include "LpeReserve.h"
#include "PcdReserve.h"
#include "SliceReserve.h"
#include "ProfilesRkReserve.h"
#include "GraphicParameterReserve.h"
#include "CriticalSizeReserve.h"
#include "SpiralStepHeightReserve.h"
#include "MorphologicalEnvelopeReserve.h"
#include "MotifsReserve.h"
#include "ProfileSeriesReserve.h"
#include "SlopeHistogramReserve.h"
#include "MicroValleysNetworkReserve.h"
#include "IAAbbottReserve.h"
#include "TrendPlotReserve.h"
#include "BoxPlotReserve.h"
#include "ScatterPlotReserve.h"
#include "StatHistogramReserve.h"
#include "StatisticalSummaryReserve.h"
#include "SpectrumReserve.h"
#include "ProfileSpectrumReserve.h"
#include "RosaceReserve.h"
#include "IsotropyReserve.h"
#include "DSPReserve.h"
#include "ContourReserve.h"
#include "SeriesParametersReserve.h"
#include "ResultTrackingReserve.h"
#include "SpreadSheetReserve.h"
#include "StepHeight3DReserve.h"
#include "PhotoReserve.h"
#include "LevelReserve.h"
#include "ImageSeriesReserve.h"
#include "DiscImageReserve.h"
#include "BinaryImageReserve.h"
#include "PaperParametersReserve.h"
#include "PamParametersReserve.h"
#include "GrainStatisticsReserve.h"
#include "PhaseDisplacementReserve.h"
#include "Stress3DReserve.h"
#include "StressMapReserve.h"
#include "WaferStressReserve.h"
#include "resource.h"

namespace {
// The page view's way to the study frames' vertical scale.
class CStudyFrameAccess : public IStudyFrameAccess {
 public:
  // dynamic_cast gives null for a null pointer too, so pReserve may be null here and in the
  // methods below that take one.
  BOOL IsStudyFrame(CReserve* pReserve) override { return dynamic_cast<CMetrologyReserve*>(pReserve) != nullptr; }
  // Null has three causes: no study frame, no preferences object, or a frame that says its scale
  // cannot be set. TRUE from IsStudyFrame is thus no promise of a scale. The pointer is to the
  // frame's own object, lent and not copied: the caller must not delete it or keep it beyond the
  // frame.
  CZAxisDisplayPrefs* GetVerticalScale(CReserve* pReserve) override {
    auto* study = dynamic_cast<CMetrologyReserve*>(pReserve);
    return study && study->m_pZDisplay && study->CanSetVerticalScale() ? study->m_pZDisplay.get() : nullptr;
  }
  // A change made through the pointer from GetVerticalScale reaches the axes and the results by
  // this call, so it belongs after each such change.
  void VerticalScaleChanged(CReserve* pReserve) override {
    if (auto* study = dynamic_cast<CMetrologyReserve*>(pReserve)) {
      study->UpdateAxes();
      study->InvalidateResults();
    }
  }
  // The dialog works on a copy and prefs is written on OK alone, so a frame's live preferences can
  // be passed: after Cancel they are untouched and the answer is FALSE.
  BOOL EditVerticalScale(CZAxisDisplayPrefs& prefs, CWnd* pParent) override {
    CZAxisDisplayPrefsDlg dlg(pParent);
    dlg.m_Prefs = prefs;
    if (dlg.DoModal() != IDOK) return FALSE;
    prefs = dlg.m_Prefs;
    return TRUE;
  }
  BOOL ChooseNormalisation(int& nSelection, CWnd* pParent) override {
    return CChooseNormalizationDlg::Choose(nSelection, nullptr, pParent);
  }
  // Passes the wanted mode through CheckNormalisationModes with the frame's data, stores it and
  // sets the redraw state. No repaint is asked for in this method.
  void ApplyNormalisation(CReserve* pReserve, int nMode) override {
    auto* study = dynamic_cast<CMetrologyReserve*>(pReserve);
    if (!study) return;
    // The studiable of the frame's bank entry, when it has a document and an entry.
    const CBankItem* item = study->m_pDocument && study->m_nBankPosition >= 0
                                ? study->m_pDocument->m_Bank.GetItemAt(study->m_nBankPosition)
                                : nullptr;
    // Needed as arguments and not read afterwards. nMode is read after the check, so the frame
    // keeps it as the check leaves it; the data pointer passed is null when there is no bank
    // entry.
    BOOL bMode0 = TRUE, bMode1 = TRUE;
    CheckNormalisationModes(item ? item->m_pStudiable : nullptr, bMode0, nMode, bMode1);
    study->m_nNormalizationMode = nMode;
    study->m_nRedrawState = CReserve::REDRAW_NORMALISATION;
  }
};
// RegisterStudyFrames hands out this object's address, so it stands at namespace scope and lives
// until the program ends; a local object would leave a dangling pointer. The same goes for
// g_glProgressHost.
CStudyFrameAccess g_studyFrameAccess;

// The 3-D window's own progress windows are the program's progress windows.
class CGLProgressHost : public IGLProgressHost {
 public:
  // The progress window hangs on the main window when there is one, else on pOwner. The object is
  // allocated here and belongs to the caller, who gives it back through DeleteProgressWindow; null
  // means the window could not be created, and then nothing is left to free.
  IBarGraph* CreateProgressWindow(CWnd* pOwner) override {
    CWinApp* app = AfxGetApp();
    CWnd* parent = app && app->m_pMainWnd ? app->m_pMainWnd : pOwner;
    auto* bar = new CBarGraph(parent, FALSE);
    if (!bar->CreateProgressWindow()) {
      delete bar;
      return nullptr;
    }
    return bar;
  }
  void CopyLevels(IBarGraph* pFrom, IBarGraph* pTo) override {
    auto* from = dynamic_cast<CBarGraph*>(pFrom);
    auto* to = dynamic_cast<CBarGraph*>(pTo);
    if (from && to) to->CopyLevelsFrom(*from);
  }
  // The counterpart of CreateProgressWindow. An IBarGraph of another class is not deleted, since
  // it was not made here.
  void DeleteProgressWindow(IBarGraph* pBarGraph) override {
    auto* bar = dynamic_cast<CBarGraph*>(pBarGraph);
    if (!bar) return;
    // The window goes before the object that handles its messages; a bar whose window is already
    // gone skips this step.
    if (bar->GetSafeHwnd()) bar->DestroyWindow();
    delete bar;
  }
};
CGLProgressHost g_glProgressHost;
}  // namespace

// Each RegisterStudyReserve line gives a kind number, a command, the function that creates the
// frame and a class name. Kind and command together choose the function: ID_STUDIES_STEP_HEIGHT
// leads to NewStepHeightMeasurementReserve for kind 1 and to New3DStepHeightReserve for kind 2. No
// kind is given the same command twice in these lines, so their order settles nothing between
// them; a new line should keep to that. The class name may repeat.
void RegisterStudyFrames() {
  SetStudyFrameAccess(&g_studyFrameAccess);
  SetNormalisationChooser(&CChooseNormalizationDlg::Choose);
  InstallGLDialogHost();
  SetGLProgressHost(&g_glProgressHost);
  // Three commands with functions of their own share one class name, which is also the name
  // RegisterAxonometricReplacement receives further down.
  RegisterStudyReserve(2, ID_STUDIES_GL_CONTINUOUS, &NewGLContinuousReserve, "CGLReserve");
  RegisterStudyReserve(2, ID_STUDIES_GL_MESHED, &NewGLMeshedReserve, "CGLReserve");
  RegisterStudyReserve(2, ID_STUDIES_GL_DEBUG, &NewGLFullReserve, "CGLReserve");
  // Each kind's display study; it also answers the kind's study commands whose frame is not built.
  RegisterStudyReserve(1, ID_STUDIES_PROFILE, &NewProfileReserve, "CProfileReserve");
  RegisterStudyReserve(1, ID_STUDIES_STEP_HEIGHT, &NewStepHeightMeasurementReserve, "CStepHeightMeasurementReserve");
  RegisterStudyReserve(1, ID_STUDIES_FILTERED_PROFILE, &NewFilteredProfileReserve, "CFilteredProfileReserve");
  RegisterStudyReserve(1, ID_STUDIES_RK_PROFILES, &NewProfilesRkReserve, "CProfilesRkReserve");
  for (int kind : {4, 5})
    RegisterStudyReserve(kind, ID_STUDIES_CONTROL_CHART, &NewGraphicParameterReserve, "CGraphicParameterReserve");
  RegisterStudyReserve(1, ID_STUDIES_CRITICAL_SIZE, &NewCriticalSizeReserve, "CCriticalSizeReserve");
  RegisterStudyReserve(1, ID_STUDIES_SUMMITS_HEIGHT, &NewSpiralStepHeightReserve, "CSpiralStepHeightReserve");
  RegisterStudyReserve(1, ID_STUDIES_RW_MOTIFS, &NewMotifsReserve, "CMotifsReserve");
  RegisterStudyReserve(1, ID_STUDIES_MORPHOLOGICAL_ENVELOPES, &NewMorphologicalEnvelopeReserve,
                       "CMorphologicalEnvelopeReserve");
  RegisterStudyReserve(2, ID_STUDIES_PSEUDO_COLOR, &NewImageReserve, "CImageReserve");
  RegisterStudyReserve(2, ID_STUDIES_SPECTRUM, &NewSpectrumReserve, "CSpectrumReserve");
  RegisterStudyReserve(1, ID_STUDIES_SPECTRUM, &New2DSpectrumReserve, "C2DSpectrumReserve");
  RegisterStudyReserve(2, ID_STUDIES_TEXTURE_DIRECTION, &NewRosaceReserve, "CRosaceReserve");
  RegisterStudyReserve(2, ID_STUDIES_ISOTROPY, &NewIsotropyReserve, "CIsotropyReserve");
  for (int kind : {1, 2}) RegisterStudyReserve(kind, ID_STUDIES_AVERAGED_PSD, &NewDSPReserve, "CDSPReserve");
  for (int kind : {1, 2, 6}) RegisterStudyReserve(kind, ID_STUDIES_ABBOTT, &NewAbbottReserve, "CAbbottReserve");
  // The RK command of kind 1 and the SK command of kind 2 end in the same function and class name,
  // so a change to that frame shows in both.
  RegisterStudyReserve(1, ID_STUDIES_RK_GRAPHICAL, &NewAbbottRkReserve, "CAbbottRkReserve");
  RegisterStudyReserve(2, ID_STUDIES_SK_GRAPHICAL, &NewAbbottRkReserve, "CAbbottRkReserve");
  for (int kind : {1, 2}) RegisterStudyReserve(kind, ID_STUDIES_RQ_GRAPHICAL, &NewAbbottRqReserve, "CAbbottRqReserve");
  RegisterStudyReserve(2, ID_STUDIES_VOLUME_PARAMETERS, &NewVolumeParametersReserve, "CVolumeParametersReserve");
  RegisterStudyReserve(2, ID_STUDIES_DISTANCE, &NewMeasurementReserve, "CMeasurementReserve");
  RegisterStudyReserve(1, ID_STUDIES_DISTANCE, &New2DDistanceMeasurementReserve, "C2DDistanceMeasurementReserve");
  RegisterStudyReserve(2, ID_STUDIES_ISLANDS_VOLUME, &NewGrainsVolumeReserve, "CGrainsVolumeReserve");
  RegisterStudyReserve(2, ID_STUDIES_SLICES, &NewSliceReserve, "CSliceReserve");
  RegisterStudyReserve(3, ID_STUDIES_GRAIN_MEASUREMENT, &NewGrainMeasurementReserve, "CGrainMeasurementReserve");
  RegisterStudyReserve(3, ID_STUDIES_GRAIN_DISTRIBUTION, &NewGrainDistributionReserve, "CGrainDistributionReserve");
  RegisterStudyReserve(2, ID_STUDIES_MOTIFS_ANALYSIS, &NewLpeReserve, "CLpeReserve");
  RegisterStudyReserve(2, ID_STUDIES_PEAK_COUNT, &NewPcdReserve, "CPcdReserve");
  RegisterStudyReserve(4, ID_STUDIES_PROFILE_SERIES, &NewProfileSeriesReserve, "CProfileSeriesReserve");
  RegisterStudyReserve(1, ID_STUDIES_HOLE_SURFACE, &NewHoleSurface2DReserve, "CHoleSurface2DReserve");
  RegisterStudyReserve(2, ID_STUDIES_HOLE_VOLUME, &NewHoleVolumeReserve, "CHoleVolumeReserve");
  for (int kind : {1, 2}) RegisterStudyReserve(kind, ID_STUDIES_FRACTAL, &NewFractalPlotReserve, "CFractalPlotReserve");
  RegisterStudyReserve(2, ID_STUDIES_VISUAL_IMPACT, &NewComplexityReserve, "CComplexityReserve");
  RegisterStudyReserve(2, ID_STUDIES_WRINKLE, &NewWrinkleMeasureReserve, "CWrinkleMeasureReserve");
  RegisterStudyReserve(2, ID_STUDIES_STEP_HEIGHT, &New3DStepHeightReserve, "C3DStepHeightReserve");
  RegisterStudyReserve(2, ID_STUDIES_SLOPE_HISTOGRAM, &NewSlopeHistogramReserve, "CSlopeHistogramReserve");
  RegisterStudyReserve(2, ID_STUDIES_MICRO_VALLEYS, &NewMicroValleysNetworkReserve, "CMicroValleysNetworkReserve");
  for (int kind : {1, 2})
    RegisterStudyReserve(kind, ID_STUDIES_INTERACTIVE_ABBOTT, &NewIAAbbottReserve, "CIAAbbottReserve");
  RegisterStudyReserve(1, ID_STUDIES_CONTOUR_ANALYSIS, &NewContourReserve, "CContourReserve");
  // One command for five kinds: 1 to 3 get NewParametersReserve, 4 and 5 in the next loop
  // NewSeriesParametersReserve; kind 6 has no line for it.
  for (int kind : {1, 2, 3}) RegisterStudyReserve(kind, ID_STUDIES_PARAMETERS, &NewParametersReserve, "CParametersReserve");
  for (int kind : {4, 5})
    RegisterStudyReserve(kind, ID_STUDIES_PARAMETERS, &NewSeriesParametersReserve, "CSeriesParametersReserve");
  // The axonometric frames, and the 3-D frame that takes their place in old documents.
  RegisterStudyReserve(2, ID_STUDIES_MESHED, &NewWiredReserve, "CWiredReserve");
  RegisterStudyReserve(2, ID_STUDIES_CONTINUOUS, &NewContinuousReserve, "CContinuousReserve");
  // This entry has no kind and no command: it goes by class name, and its function is another than
  // the three registered for CGLReserve above.
  RegisterAxonometricReplacement("CGLReserve", &NewGLReserveFromRecord);
  RegisterStudyReserve(2, ID_STUDIES_PHOTO, &NewPhotoReserve, "CPhotoReserve");
  RegisterStudyReserve(2, ID_STUDIES_CONTOUR_DIAGRAM, &NewLevelReserve, "CLevelReserve");
  RegisterStudyReserve(5, ID_STUDIES_IMAGE_SERIES, &NewImageSeriesReserve, "CImageSeriesReserve");
  RegisterStudyReserve(3, ID_STUDIES_BINARY_IMAGE, &NewBinaryImageReserve, "CBinaryImageReserve");
  RegisterStudyReserve(6, ID_STUDIES_DISC_IMAGE, &NewDiscImageReserve, "CDiscImageReserve");
  RegisterStudyReserve(2, ID_STUDIES_PAPER_PARAMETERS, &NewPaperParametersReserve, "CPaperParametersReserve");
  RegisterStudyReserve(2, ID_STUDIES_PAM_PARAMETERS, &NewPAMParametersReserve, "CPAMParametersReserve");
  RegisterStudyReserve(3, ID_STUDIES_GRAIN_STATISTICS, &NewGrainStatisticsReserve, "CGrainStatisticsReserve");
  RegisterStudyReserve(4, ID_STUDIES_PHASE_DISPLACEMENT, &NewPhaseDisplacementReserve, "CPhaseDisplacementReserve");
  RegisterStudyReserve(6, ID_STUDIES_STRESS, &New3DStressReserve, "C3DStressReserve");
  RegisterStudyReserve(4, ID_STUDIES_STRESS, &NewWaferStressReserve, "CWaferStressReserve");
  RegisterStudyReserve(6, ID_STUDIES_DEFLECTION_MAP, &New3DStressMapReserve, "C3DStressMapReserve");
  // Illustration entries carry no kind number. The lambda captures nothing and returns a raw
  // pointer to a frame made with new, which this function neither keeps nor deletes.
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_TEXT,
      [](CView* pView, const CRect& rect, int nBankPosition) -> CReserve* {
        return new CTextReserve(pView, rect, nBankPosition);
      },
      "CTextReserve");
  RegisterIllustrationFrames();
  // The frames of study add-ons, which answer their study command.
  RegisterAddonFrames();
  RegisterIllustrationReserve(ID_ILLUSTRATION_TOLERANCE_LIMITS, &NewResultTrackingReserve, "CResultTrackingReserve");
  RegisterIllustrationReserve(ID_ILLUSTRATION_RESULTS_TABLE, &NewSpreadSheetReserve, "CSpreadSheetReserve");
  // Statistics entries have no kind either. The control chart here is NewTrendPlotReserve, not the
  // NewGraphicParameterReserve that ID_STUDIES_CONTROL_CHART is given for kinds 4 and 5.
  RegisterStatisticsReserve(ID_STATISTICS_CONTROL_CHART, &NewTrendPlotReserve, "CTrendPlotReserve");
  RegisterStatisticsReserve(ID_STATISTICS_BOX_PLOT, &NewBoxPlotReserve, "CBoxPlotReserve");
  RegisterStatisticsReserve(ID_STATISTICS_HISTOGRAM, &NewStatHistogramReserve, "CStatHistogramReserve");
  RegisterStatisticsReserve(ID_STATISTICS_SCATTER_PLOT, &NewScatterPlotReserve, "CScatterPlotReserve");
  RegisterStatisticsReserve(ID_STATISTICS_SUMMARY, &NewStatisticalSummaryReserve, "CStatisticalSummaryReserve");
}
