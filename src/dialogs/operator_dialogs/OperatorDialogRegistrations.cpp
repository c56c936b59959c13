// The operator dialogs of the program, one registration each.
#include "AxisEditionDlg.h"
#include "BinaryThresholdDlg.h"
#include "C2DEnvelopeDlg.h"
#include "C2DFrequenciesEditionDlg.h"
#include "C2DThresholdDlg.h"
#include "C2DZoomDlg.h"
#include "ProfileShiftingDlg.h"
#include "ProfileShiftingOperator.h"
#include "BinaryImageOperators.h"
#include "BinaryMaskingDlg.h"
#include "BinaryPatternDlg.h"
#include "GrainSortingDlg.h"
#include "MorphoOperatorDlg.h"
#include "CZoomDlg.h"
#include "DefectErasingDlg.h"
#include "DefectErasingOperator.h"
#include "DiscOperators.h"
#include "FlatnessDlg.h"
#include "FlatnessOperator.h"
#include "FormRemovalDlg.h"
#include "FilteringOperator.h"
#include "FormRemovalOperator.h"
#include "GaussianFilterDlg.h"
#include "EnvelopeOperator.h"
#include "LevellingDlg.h"
#include "LevellingOperator.h"
#include "LineCorrectionDlg.h"
#include "LineCorrectionOperator.h"
#include "MorphologicalFilteringDlg.h"
#include "MorphologicalFilteringOperator.h"
#include "NonMeasuredPointsDlg.h"
#include "FillNonMeasured.h"
#include "NonMeasuredTreatment.h"
#include "RetouchOperators.h"
#include "RetouchProfileDlg.h"
#include "RetouchSurfaceDlg.h"
#include "OperatorDialogRunners.h"
#include "ProfileFilteringDlg.h"
#include "ProfileFormRemovalDlg.h"
#include "ProfileExtractionDlg.h"
#include "ProfileExtractionOperator.h"
#include "ProfileLevellingDlg.h"
#include "ResamplingDlg.h"
#include "ResamplingOperator.h"
#include "SymmetryDlg.h"
#include "SurfaceToSeriesDlg.h"
#include "SeriesToSurfaceDlg.h"
#include "DiscResamplingDlg.h"
#include "OpStressDlg.h"
#include "StressOperator.h"
#include "DiscToSurfaceDlg.h"
#include "ProfileExtFromDiscDlg.h"
#include "DiscOperators.h"
#include "SeriesAdditionOperator.h"
#include "SeriesProfileAdditionDlg.h"
#include "SeriesSurfaceAdditionDlg.h"
#include "SeriesExtractionDlgs.h"
#include "SeriesExtractionOperator.h"
#include "SeriesConversionOperators.h"
#include "SymmetryOperator.h"
#include "SpatialFilteringDlg.h"
#include "SpatialFilteringOperator.h"
#include "SurfaceGeneratorDlg.h"
#include "SurfaceIntercorrelationDlg.h"
#include "ProfileSubstractionDlg.h"
#include "JoinTwoProfilesDlg.h"
#include "SurfacePatchingDlg.h"
#include "ProfilePairOperators.h"
#include "SurfaceSubstractionDlg.h"
#include "CorrelationOperators.h"
#include "SurfaceSubtractionOperator.h"
#include "MotifOperators.h"
#include "OperatorDialogRunners.h"
#include "PartitionLevellingDlg.h"
#include "ProfileLevellingDlg.h"
#include "SurfaceCombinationOperators.h"
#include "FourierTransformModulousDlg.h"
#include "FrequenciesEditionDlg.h"
#include "FrequenciesEditionOperator.h"
#include "ProfileLevellingDlg.h"
#include "RotationDlg.h"
#include "RotationOperator.h"
#include "ThresholdDlg.h"
#include "ThresholdingOperator.h"
#include "SpectrumOperator.h"
#include "ZoomOperator.h"
#include "ValueDialogs.h"

namespace {

// The angle of a surface converted into a disc, and the other single numbers operators ask.
INT_PTR RunGetValueDialog(CGetValueDialogRecord& record, int /*nMacroMode*/, CWnd* pParent) {
  // The dialog is built from its parent alone, so RunRecordDialog, which also passes a macro mode
  // and an operator, cannot make it. The fields are copied before DoModal because the dialog is
  // initialised inside that call; a prompt or range set afterwards would come too late to be
  // shown.
  CGetValueDialog dlg(pParent);
  dlg.m_strPrompt = record.m_strPrompt;
  dlg.m_strUnit = record.m_strUnit;
  dlg.m_dValue = record.m_dValue;
  dlg.m_dMin = record.m_dMin;
  dlg.m_dMax = record.m_dMax;
  const INT_PTR nResult = dlg.DoModal();
  // Only the number travels back, and only on IDOK. After any other code the record still holds
  // the value it came with, and the caller learns of the cancel from the returned code.
  if (nResult == IDOK) record.m_dValue = dlg.m_dValue;
  return nResult;
}

}  // namespace

// Fills the table that RunOperatorDialog searches, so it has to run before the first operator asks
// for its dialog. An entry ties together the name an operator writes into m_strDialog, the record
// type it fills and the code that shows the dialog. The order of the entries does not matter while
// their names differ: a name registered twice keeps the later runner, and a second call of this
// function writes the same entries over the first ones.
void RegisterOperatorDialogs() {
  // With one template argument the runner is a ready function. The template argument must be the
  // type of the record the operator really passes: the wrapper casts with dynamic_cast, and a
  // record of another type asserts and gives -1, which the caller sees as a cancel.
  RegisterOperatorDialog<CGetValueDialogRecord>(u"CGetValueDialog", &RunGetValueDialog);
  // With two template arguments the runner is RunRecordDialog. The dialog class then needs a
  // constructor taking macro mode, operator and parent, a SetRecord called before DoModal and a
  // GetRecord called only on IDOK; a class lacking one of them does not compile here.
  RegisterOperatorDialog<CLevellingDlg, CLevellingDialogRecord>(u"CLevellingDlg");
  // Two dialogs may share a record type, as here and for the zoom, threshold and filtering pairs.
  // The name in the record picks the dialog, not the type, so a wrong name among such a pair
  // passes the cast and opens the other dialog.
  RegisterOperatorDialog<C2DLevellingDlg, CLevellingDialogRecord>(u"C2DLevellingDlg");
  RegisterOperatorDialog<CLineCorrectionDlg, CLineCorrectionDialogRecord>(u"CLineCorrectionDlg");
  RegisterOperatorDialog<CBinaryThresholdDlg, CBinaryThresholdDialogRecord>(u"CBinaryThresholdDlg");
  RegisterOperatorDialog<C2DZoomDlg, CZoomDialogRecord>(u"C2DZoomDlg");
  RegisterOperatorDialog<CProfileShiftingDlg, CProfileShiftingDialogRecord>(u"CProfileShiftingDlg");
  RegisterOperatorDialog<CZoomDlg, CZoomDialogRecord>(u"CZoomDlg");
  RegisterOperatorDialog<CThresholdDlg, CThresholdDialogRecord>(u"CThresholdDlg");
  RegisterOperatorDialog<C2DThresholdDlg, CThresholdDialogRecord>(u"C2DThresholdDlg");
  RegisterOperatorDialog<CFormRemovalDlg, CFormRemovalDialogRecord>(u"CFormRemovalDlg");
  RegisterOperatorDialog<CGaussianFilterDlg, CFilteringDialogRecord>(u"CGaussianFilterDlg");
  RegisterOperatorDialog<C2DFormRemovalDlg, CFormRemovalDialogRecord>(u"C2DFormRemovalDlg");
  RegisterOperatorDialog<CNewProfileFilteringDlg, CFilteringDialogRecord>(u"CNewProfileFilteringDlg");
  RegisterOperatorDialog<C2DResamplingDlg, CResamplingDialogRecord>(u"C2DResamplingDlg");
  RegisterOperatorDialog<CResamplingDlg, CResamplingDialogRecord>(u"CResamplingDlg");
  RegisterOperatorDialog<CSymmetryDlg, CSymmetryDialogRecord>(u"CSymmetryDlg");
  RegisterOperatorDialog<C2DSymmetryDlg, CSymmetryDialogRecord>(u"C2DSymmetryDlg");
  RegisterOperatorDialog<CProfExtractionDlg, CProfileExtractionDialogRecord>(u"CProfExtractionDlg");
  RegisterOperatorDialog<CMorphologicalFilteringDlg, CMorphologicalFilteringDialogRecord>(u"CMorphologicalFilteringDlg");
  RegisterOperatorDialog<C2DEnvelopeDlg, CEnvelopeDialogRecord>(u"C2DEnvelopeDlg");
  RegisterOperatorDialog<CSpatialFilteringDlg, CSpatialFilteringDialogRecord>(u"CSpatialFilteringDlg");
  // Registered through its own function, so RunSurfaceGeneratorDialog decides how the dialog is
  // built and when the record is written back; the SetRecord and GetRecord sequence of
  // RunRecordDialog does not apply.
  RegisterOperatorDialog<CSurfaceGeneratorDialogRecord>(u"CSurfaceGeneratorDlg", &RunSurfaceGeneratorDialog);
  RegisterOperatorDialog<CAxisEditionDlg, CAxisEditionDialogRecord>(u"CAxisEditionDlg");
  RegisterOperatorDialog<C3DMorphologicalFilteringDlg, CMorphologicalFilteringDialogRecord>(u"C3DMorphologicalFilteringDlg");
  RegisterOperatorDialog<CNonMeasuredPointsDlg, CNonMeasuredPointsDialogRecord>(u"CNonMeasuredPointsDlg");
  // Unlike its neighbours this call passes no dialog name: the function is handed over directly,
  // beside the entry registered under CNonMeasuredPointsDlg just above. Changing that entry's name
  // or runner therefore leaves this line as it is, and both need a look when the dialog changes.
  SetNonMeasuredPointsDialog(&RunNonMeasuredPointsLoadDialog);
  RegisterOperatorDialog<CDefectsAndNMPTreatmentDlg, CRetouchDialogRecord>(u"CDefectsAndNMPTreatmentDlg");
  RegisterOperatorDialog<C2DDefectErasingDlg, CRetouchDialogRecord>(u"C2DDefectErasingDlg");
  // The close names hide different records: C2DDefectErasingDlg edits a CRetouchDialogRecord,
  // CDefectErasingDlg a CDefectErasingDialogRecord.
  RegisterOperatorDialog<CDefectErasingDlg, CDefectErasingDialogRecord>(u"CDefectErasingDlg");
  RegisterOperatorDialog<CMorphoOperatorDlg, CMorphoDialogRecord>(u"CMorphoOperatorDlg");
  RegisterOperatorDialog<CGrainSortingDlg, CGrainSortingDialogRecord>(u"CGrainSortingDlg");
  RegisterOperatorDialog<CBinaryPatternDlg, CBinaryPatternDialogRecord>(u"CBinaryPatternDlg");
  RegisterOperatorDialog<CPartitionLevellingDlg, CPartitionLevellingDialogRecord>(u"CPartitionLevellingDlg");
  RegisterOperatorDialog<CBinaryMaskingDlg, CBinaryMaskingDialogRecord>(u"CBinaryMaskingDlg");
  RegisterOperatorDialog<CFourierTransformModulousDlg, CSpectrumDialogRecord>(u"CFourierTransformModulousDlg");
  RegisterOperatorDialog<CRotationDlg, CRotationDialogRecord>(u"CRotationDlg");
  RegisterOperatorDialog<CFrequenciesEditionDlg, CFrequenciesEditionDialogRecord>(u"CFrequenciesEditionDlg");
  RegisterOperatorDialog<C2DFrequenciesEditionDlg, CFrequenciesEditionDialogRecord>(u"C2DFrequenciesEditionDlg");
  // The key is compared character by character, case included. It has to keep the spelling of the
  // dialog class, Substraction, although the record type is spelled Subtraction; a key changed on
  // one side only is not found and RunOperatorDialog returns FALSE.
  RegisterOperatorDialog<CSurfaceSubstractionDlg, CSurfaceSubtractionDialogRecord>(u"CSurfaceSubstractionDlg");
  RegisterOperatorDialog<CSurfaceIntercorrelationDlg, CIntercorrelationDialogRecord>(u"CSurfaceIntercorrelationDlg");
  RegisterOperatorDialog<CProfileSubstractionDlg, CProfileSubtractionDialogRecord>(u"CProfileSubstractionDlg");
  RegisterOperatorDialog<CJoinTwoProfilesDlg, CJoinProfilesDialogRecord>(u"CJoinTwoProfilesDlg");
  RegisterOperatorDialog<CSurfacePatchingDlg, CSurfacePatchingDialogRecord>(u"CSurfacePatchingDlg");
  RegisterOperatorDialog<CSurfaceToSeriesDlg, CSurfaceToSeriesDialogRecord>(u"CSurfaceToSeriesDlg");
  RegisterOperatorDialog<CSeriesToSurfaceDlg, CSeriesToSurfaceDialogRecord>(u"CSeriesToSurfaceDlg");
  RegisterOperatorDialog<CFlatnessDlg, CFlatnessDialogRecord>(u"CFlatnessDlg");
  RegisterOperatorDialog<CDiscResamplingDlg, CDiscResamplingDialogRecord>(u"CDiscResamplingDlg");
  // COpStressDlg is constructed from a list of candidate discs and a macro flag instead of an
  // operator, so RunRecordDialog cannot build it; its runner gathers the candidates first.
  RegisterOperatorDialog<CStressDialogRecord>(u"COpStressDlg", &RunStressOperatorDialog);
  RegisterOperatorDialog<CDiscToSurfaceDlg, CDiscToSurfaceDialogRecord>(u"CDiscToSurfaceDlg");
  RegisterOperatorDialog<CProfileExtFromDiscDlg, CProfileFromDiscDialogRecord>(u"CProfileExtFromDiscDlg");
  RegisterOperatorDialog<CSeriesProfileAdditionDlg, CSeriesAdditionDialogRecord>(u"CSeriesProfileAdditionDlg");
  RegisterOperatorDialog<CSeriesSurfaceAdditionDlg, CSeriesAdditionDialogRecord>(u"CSeriesSurfaceAdditionDlg");
  // The two series extraction dialogs share a record type but not a form: the profile one goes
  // through its own function, the surface one through RunRecordDialog.
  RegisterOperatorDialog<CSeriesExtractionDialogRecord>(u"CSeriesProfileExtractionDlg", &RunSeriesProfileExtractionDialog);
  RegisterOperatorDialog<CSeriesSurfaceExtractionDlg, CSeriesExtractionDialogRecord>(u"CSeriesSurfaceExtractionDlg");
}
