/*
 * Maps a menu command and the family of the current studiable to the operator class that serves
 * them. RegisterOperatorsInCatalogue writes the table as rows and expands each into one entry per
 * command; GetOperatorCatalogue fills the shared instance this way on its first call. A caller
 * turns its studiable into a family bit with GetStudiableFamily, hands that bit to Find and makes
 * the operator through the entry's pfnCreate, which can be null and has to be tested first.
 */
#include "OperatorCatalogue.h"

#include <initializer_list>

#include "DiscMatrix.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "AxisEditionOperator.h"
#include "BinaryImageOperators.h"
#include "CorrelationOperators.h"
#include "DefectErasingOperator.h"
#include "DiscOperators.h"
#include "EnvelopeOperator.h"
#include "FilteringOperator.h"
#include "FlatnessOperator.h"
#include "FormRemovalOperator.h"
#include "FrequenciesEditionOperator.h"
#include "LevellingOperator.h"
#include "LineCorrectionOperator.h"
#include "MorphologicalFilteringOperator.h"
#include "MotifOperators.h"
#include "ProfileExtractionOperator.h"
#include "ProfilePairOperators.h"
#include "ProfileShiftingOperator.h"
#include "ResamplingOperator.h"
#include "RetouchOperators.h"
#include "RotationOperator.h"
#include "SeriesAdditionOperator.h"
#include "SeriesConversionOperators.h"
#include "SeriesExtractionOperator.h"
#include "SpectrumOperator.h"
#include "SpatialFilteringOperator.h"
#include "StressOperator.h"
#include "SurfaceCombinationOperators.h"
#include "SurfaceGeneratorOperator.h"
#include "SurfaceSubtractionOperator.h"
#include "SymmetryOperator.h"
#include "ThresholdingOperator.h"
#include "ZoomOperator.h"

// The first cast that succeeds decides, so an object that is both a CDiscMatrix and a CKXMatrix16
// counts as a disc; swapping the two tests would give it the matrix commands. The result is a
// single bit or 0, never a combination, and Find tests that bit against an entry's mask.
UINT GetStudiableFamily(const CKXObject* pStudiable) {
  if (!pStudiable) return 0;
  if (dynamic_cast<const CDiscMatrix*>(pStudiable)) return FAMILY_DISC;
  if (dynamic_cast<const CKXMatrix16*>(pStudiable)) return FAMILY_MATRIX;
  // Any series whose type is not STUDIABLE_PROFILE_SERIES falls into the surface series family, so
  // a further series type would get those commands unless it is told apart here.
  if (dynamic_cast<const CKXMatrix16Series*>(pStudiable))
    return pStudiable->GetStudiableType() == STUDIABLE_PROFILE_SERIES ? FAMILY_PROFILE_SERIES : FAMILY_SURFACE_SERIES;
  return 0;
}

// Two entries count as the same only when the command and the whole family mask agree. Registering
// a command for mask 2 when it already has mask 6 (matrix and profile series) adds a second entry,
// and Find keeps returning the earlier one for a matrix.
void COperatorCatalogue::Register(const TOperatorCatalogueEntry& entry) {
  for (TOperatorCatalogueEntry& e : m_entries)
    if (e.nCommand == entry.nCommand && e.nFamilies == entry.nFamilies) {
      // Overwriting in place keeps the entry's position, and so its rank in Find's search.
      e = entry;
      return;
    }
  m_entries.push_back(entry);
}

// Returns the first entry, in order of registration, whose mask holds the family bit. For mask 14
// (matrix and both series) a profile series gives 14 & 4 = 4 and matches, while a disc gives 14 &
// 1 = 0 and does not. The pointer leads into m_entries, so it must not be kept across a Register
// that adds an entry or across Clear.
const TOperatorCatalogueEntry* COperatorCatalogue::Find(UINT nCommand, UINT nFamily) const {
  if (nFamily == 0) return nullptr;
  for (const TOperatorCatalogueEntry& e : m_entries)
    if (e.nCommand == nCommand && (e.nFamilies & nFamily)) return &e;
  return nullptr;
}

// Neither the family nor pfnCreate is looked at: TRUE does not mean that the command can run on
// the current studiable, or that its operator can be made at all.
BOOL COperatorCatalogue::HasCommand(UINT nCommand) const {
  for (const TOperatorCatalogueEntry& e : m_entries)
    if (e.nCommand == nCommand) return TRUE;
  return FALSE;
}

COperatorCatalogue& GetOperatorCatalogue() {
  // The initializer runs once, on the first call. The catalogue is never deleted, so it stays
  // usable while other static objects are destroyed at exit. The registration gets *p as its
  // argument and must not call GetOperatorCatalogue itself, because that would enter this
  // initialization a second time.
  static COperatorCatalogue* s_pCatalogue = [] {
    auto* p = new COperatorCatalogue;
    RegisterOperatorsInCatalogue(*p);
    return p;
  }();
  return *s_pCatalogue;
}

namespace {

// The bits are combined with |, so M | S4 | S5 is 2 + 4 + 8 = 14. The digits in the names are not
// the bit values: S4 is 4, but S5 is 8.
constexpr UINT D = FAMILY_DISC, M = FAMILY_MATRIX, S4 = FAMILY_PROFILE_SERIES, S5 = FAMILY_SURFACE_SERIES;

// The rows are filled by position, so a field added or moved here has to be added or moved in
// every row. The initializer lists only refer to arrays that live as long as the row table, so a
// TRow must not be copied to a place that outlives it; the entries take the values out instead.
struct TRow {
  std::initializer_list<UINT> commands;
  UINT nFamilies;
  const char* pszClass;
  std::initializer_list<UINT> titles;
  // Set only in rows without title ids. A row with neither, like the one for
  // CLineCorrectionOperator, leaves the entry without any title.
  const WCHAR* pszLiteral;
  const WCHAR* pszSection1;
  const WCHAR* pszSection2;
  // Written by hand and not read from the class: the 1 of CBinaryPatternOperator repeats its
  // CURRENT_SCHEMA, so the two have to be changed together.
  UINT nSchema;
  PFN_CREATE_OPERATOR pfnCreate;
};

COperator* CreateLevelling(UINT nInputId, UINT) { return new CLevellingOperator(nInputId); }
// Gives any class with a constructor from the input's bank id a factory of the PFN_CREATE_OPERATOR
// signature. The command is dropped, so a class that must behave differently per command needs its
// own function, as CreateFormRemoval shows.
template <class TOperator>
COperator* Create(UINT nInputId, UINT) {
  return new TOperator(nInputId);
}
COperator* CreateLineCorrection(UINT nInputId, UINT) { return new CLineCorrectionOperator(nInputId); }
COperator* CreateThresholding(UINT nInputId, UINT) { return new CThresholdingOperator(nInputId); }
COperator* CreateBinaryThresholding(UINT nInputId, UINT) { return new CBinaryThresholdingOperator(nInputId); }
COperator* CreateFiltering(UINT nInputId, UINT) { return new CFilteringOperator(nInputId); }
// One class serves three commands, and the command number alone sets the kind: 33227 gives 1,
// 33226 gives 2 and 33209 gives 0. The factory therefore has to receive the command that was
// really chosen.
COperator* CreateFormRemoval(UINT nInputId, UINT nCommand) {
  auto* p = new CFormRemovalOperator(nInputId);
  // The surface dialog offers only the polynomial (33227) or only the geometric forms (33226).
  p->m_nFormKind = nCommand == 33227 ? 1 : nCommand == 33226 ? 2 : 0;
  return p;
}
COperator* CreateZoom(UINT nInputId, UINT) { return new CZoomOperator(nInputId); }
COperator* CreateRotation(UINT nInputId, UINT) { return new CRotationOperator(nInputId); }
COperator* CreateResampling(UINT nInputId, UINT) { return new CResamplingOperator(nInputId); }

}  // namespace

// A row with several commands becomes several entries that differ only in nCommand: {33226, 33227}
// yields two, both made by CreateFormRemoval. Filling the same catalogue twice does no harm, since
// Register replaces entries with equal command and families. The add-on row has a null factory, so
// its command is found but cannot make an operator.
void RegisterOperatorsInCatalogue(COperatorCatalogue& catalogue) {
  // No command makes the older defect eraser, but documents that hold it must find its class.
  EnsureClassRegistered(RUNTIME_CLASS(CDefectErasingOperator));
  // Titles of the form removal and line correction come from their own settings (no fixed id).
  const TRow rows[] = {
      {{33200}, M, "CFilteringOperator", {532, 531}, nullptr, u"Dialogs\\2DFiltered", u"Dialogs\\Filtered", 3, CreateFiltering},
      {{33201}, M | S4 | S5, "CLevellingOperator", {502}, nullptr, u"Dialogs\\Levelling", nullptr, 27, CreateLevelling},
      {{33202}, M | S4 | S5, "CSymmetryOperator", {599}, nullptr, u"Dialogs\\Symmetry2D", u"Dialogs\\Symmetry", 2, Create<CSymmetryOperator>},
      {{33203}, M, "CProfileExtractionOperator", {516}, nullptr, u"Dialogs\\ProfileExtraction", nullptr, 3, Create<CProfileExtractionOperator>},
      {{33257}, S5, "CProfileExtractionOperator", {642}, nullptr, u"Dialogs\\ProfileExtraction", nullptr, 3, Create<CProfileExtractionOperator>},
      {{33204}, M | S4 | S5, "CZoomOperator", {510}, nullptr, u"Dialogs\\Zoom", nullptr, 11, CreateZoom},
      {{33205}, M, "CRotationOperator", {536, 535, 534, 537}, nullptr, u"Dialogs\\Rotation", nullptr, 7, CreateRotation},
      {{33206}, M, "CResamplingOperator", {506}, nullptr, u"Dialogs\\2DResampling", u"Dialogs\\Resampling", 21, CreateResampling},
      {{33207}, M | S4, "CThresholdingOperator", {504}, nullptr, u"Dialogs\\2DThreshold", u"Dialogs\\3DThreshold", 5, CreateThresholding},
      {{33208}, M, "CSpatialFilteringOperator", {1113}, nullptr, u"Dialogs\\SpatialFiltering", nullptr, 3, Create<CSpatialFilteringOperator>},
      {{33209}, M | S4, "CFormRemovalOperator", {}, nullptr, u"Dialogs\\FormRemoval2D", u"Dialogs\\FormRemoval", 4, CreateFormRemoval},
      {{33226, 33227}, M, "CFormRemovalOperator", {}, nullptr, u"Dialogs\\FormRemoval2D", u"Dialogs\\FormRemoval", 4, CreateFormRemoval},
      {{33210, 33243, 33252}, M, "COpDefectsAndNMPTreatment", {2707, 2702}, nullptr, nullptr, nullptr, 1, Create<COpDefectsAndNMPTreatment>},
      {{33211}, M, "CFrequenciesEditionOperator", {1121}, nullptr, u"Dialogs\\EditionFiltering", nullptr, 12, Create<CFrequenciesEditionOperator>},
      {{33212}, M, "CAutoCorrelationOperator", {1501}, nullptr, nullptr, nullptr, 2, Create<CAutoCorrelationOperator>},
      {{33213}, M, "CBinaryThresholdingOperator", {573}, nullptr, u"Dialogs\\Binarization", nullptr, 6, CreateBinaryThresholding},
      {{33215}, M, "CSurfaceToSeriesOperator", {5011}, nullptr, u"Dialogs\\SurfaceToSeries", nullptr, 10, Create<CSurfaceToSeriesOperator>},
      {{33218}, S4, "CSeriesToSurfaceOperator", {5013}, nullptr, nullptr, nullptr, 3, Create<CSeriesToSurfaceOperator>},
      {{33219}, S4, "CSeriesProfileAdditionOperator", {7568, 7633}, nullptr, u"Dialogs\\ProfileSeriesAddition", nullptr, 10, Create<CSeriesProfileAdditionOperator>},
      {{33234, 33246}, M, "CSeriesProfileAdditionOperator", {7568, 7633}, nullptr, u"Dialogs\\ProfileSeriesAddition", nullptr, 10, Create<CSeriesProfileAdditionOperator>},
      {{33247}, S5, "CSeriesProfileAdditionOperator", {7568, 7633}, nullptr, u"Dialogs\\ProfileSeriesAddition", nullptr, 10, Create<CSeriesProfileAdditionOperator>},
      {{33220}, M, "CMorphoOperator", {4024, 4025, 4026, 4027}, nullptr, u"Dialogs\\Morpho", nullptr, 10, Create<CMorphoOperator>},
      {{33221}, M, "CGrainSortingOperator", {4034}, nullptr, u"Dialogs\\GrainSorting", nullptr, 2, Create<CGrainSortingOperator>},
      {{33222}, M, "CSurfaceSubstractionOperator", {575}, nullptr, u"Dialogs\\SurfaceSubtration", nullptr, 4, Create<CSurfaceSubstractionOperator>},
      {{33223}, M, "CLineCorrectionOperator", {}, nullptr, u"Dialogs\\LineCorrection", nullptr, 12, CreateLineCorrection},
      {{33228}, M, "CSurfaceGeneratorOperator", {577}, nullptr, u"Dialogs\\SurfaceGenerator", nullptr, 6, Create<CSurfaceGeneratorOperator>},
      {{33230}, M, "CNonMeasuredPtsErasingOperator", {579}, nullptr, u"Dialogs\\NonMeasuredPoints", nullptr, 5, Create<CNonMeasuredPtsErasingOperator>},
      {{33232}, M, "CIntercorrelationOperator", {581}, nullptr, nullptr, nullptr, 1, Create<CIntercorrelationOperator>},
      {{33233}, M, "CSpectrumOperator", {583}, nullptr, u"Dialogs\\FourierTransform", nullptr, 2, Create<CSpectrumOperator>},
      {{33235}, M, "CBinaryMaskingOperator", {1503}, nullptr, u"Dialogs\\BinaryMasking", nullptr, 2, Create<CBinaryMaskingOperator>},
      {{33236}, M, "CFlatnessOperator", {1554}, nullptr, u"Dialogs\\Flatness", nullptr, 1, Create<CFlatnessOperator>},
      {{33237}, M, "CJoinProfilesOperator", {593}, nullptr, nullptr, nullptr, 3, Create<CJoinProfilesOperator>},
      {{33238}, M, "CSurfacePatchingOperator", {595}, nullptr, u"Dialogs\\SurfacePatching", nullptr, 3, Create<CSurfacePatchingOperator>},
      {{33239}, D, "CDiscToSurfaceOperator", {5032, 5033}, nullptr, nullptr, nullptr, 2, Create<CDiscToSurfaceOperator>},
      {{33240}, D, "CDiscToSeriesOperator", {5034, 5035}, nullptr, nullptr, nullptr, 1, Create<CDiscToSeriesOperator>},
      {{33241}, S4, "CProfileShiftingOperator", {597}, nullptr, nullptr, nullptr, 1, Create<CProfileShiftingOperator>},
      {{33242}, S4, "CSeriesToDiscOperator", {5046, 5047}, nullptr, nullptr, nullptr, 1, Create<CSeriesToDiscOperator>},
      {{33244}, S4, "COpDifferentialSeries", {}, u"Differential series", nullptr, nullptr, 1, Create<COpDifferentialSeries>},
      {{33245}, M, "CEnvelopeOperator", {}, u"enveloppe", nullptr, nullptr, 1, Create<CEnvelopeOperator>},
      {{33248}, M, "CMorphologicalFilteringOperator", {532, 531}, nullptr, u"Dialogs\\2DMorphologicalFilter",
       u"Dialogs\\3DMorphologicalFilter", 2, Create<CMorphologicalFilteringOperator>},
      {{33250}, S4, "CSeriesProfileExtractionOperator", {516}, nullptr, u"Dialogs\\Series\\ProfileExtension", nullptr, 2, Create<CSeriesProfileExtractionOperator>},
      {{33251}, S5, "CSeriesProfileExtractionOperator", {516}, nullptr, u"Dialogs\\Series\\SurfaceExtration", nullptr, 2, Create<CSeriesProfileExtractionOperator>},
      {{33253, 33255}, M, "CAxisEditionOperator", {215}, nullptr, u"Dialogs\\AxisEdition", nullptr, 1, Create<CAxisEditionOperator>},
      {{33254}, M, "CBinaryPatternOperator", {648}, nullptr, u"Dialogs\\PatternBinarization", nullptr, 1, Create<CBinaryPatternOperator>},
      {{33256}, M, "CPartitionLevellingOperator", {638}, nullptr, u"Dialogs\\PartitionLevelling", nullptr, 1, Create<CPartitionLevellingOperator>},
      {{33258}, M, "CProfileSubstractionOperator", {643}, nullptr, u"Dialogs\\ProfileSubtration", nullptr, 1, Create<CProfileSubstractionOperator>},
      {{33259}, M, "CSurfaceToDiscOperator", {}, u"SurfaceToDisc", u"SurfaceToDisc", nullptr, 1, Create<CSurfaceToDiscOperator>},
      {{33260}, D, "CStressOperator", {649}, nullptr, u"Dialogs\\StressOp", nullptr, 2, Create<CStressOperator>},
      {{33261}, D, "CDiscResamplingOperator", {506}, nullptr, u"DiscResampling", nullptr, 1, Create<CDiscResamplingOperator>},
      {{33262}, D, "COpProfileExtFromDisc", {516}, nullptr, u"ProfileExtractionFromDisc", nullptr, 2, Create<COpProfileExtFromDisc>},
      {{ID_ADDON_OPERATOR}, M, "CAddonOperator", {7631}, nullptr, nullptr, nullptr, 3, nullptr},
  };
  for (const TRow& row : rows)
    for (UINT nCommand : row.commands) {
      // A new entry for each command starts with all four titleIds at 0, so the ids a row does not
      // give stay 0 and end the list.
      TOperatorCatalogueEntry e;
      e.nCommand = nCommand;
      e.nFamilies = row.nFamilies;
      e.pszClass = row.pszClass;
      size_t k = 0;
      // The index is not checked against the array, so a row may hold at most four titles. The
      // four of CRotationOperator fill it completely and leave no 0 at the end.
      for (UINT id : row.titles) e.titleIds[k++] = id;
      e.pszLiteralTitle = row.pszLiteral;
      e.sections = {row.pszSection1, row.pszSection2};
      e.nSchema = row.nSchema;
      e.pfnCreate = row.pfnCreate;
      // Register copies the entry, but its text fields stay pointers. They outlive the local table
      // because the rows point to string literals; a row must not point to a temporary buffer.
      catalogue.Register(e);
    }
}
