// The control chart's archive: schema 7 is written; 1 to 4 hold the frame part and the population by
// name, 5 and on the statistics base part.
#include <cmath>

#include "Axis.h"
#include "FrameBaseArchive.h"
#include "KXMatrix16.h"
#include "ModelArchive.h"
#include "ResultManager.h"
#include "ShellState.h"
#include "StudyFrameArchive.h"
#include "StudyFrameParts.h"
#include "TrendPlotReserve.h"
#include "ZAxisDisplayPrefs.h"

namespace {

// The number under which the storing branch's layout is read back. A new field needs a higher
// number and a matching schema test in the reading branch.
constexpr UINT kChartSchema = 7;

}  // namespace

// Reading follows the order of writing, with schema tests around the fields that came or went.
// Schema 4, for instance, has the yield flag, the all-data flag, the population name and the
// limits, but neither axis display nor grid. A field that is skipped keeps the value the frame
// already has.
void CTrendPlotReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CStatisticalReserve>(ar, *this);
    // Flags and colours are widened to LONG, which fixes their size in the archive.
    for (int v : {m_bTransparent ? 1 : 0, m_BkColor, m_CurveColor, m_nGroupLimitsColor, m_MeanColor, m_StdDevColor,
                  m_MinMaxColor, m_UclLclColor})
      ar << static_cast<LONG>(v);
    ar.WriteObject(&m_CurveStyle);
    for (int v : {m_bDisplayMean, m_bDisplayStdDev, m_nSigma, m_bDisplayMinMax, m_bDisplayUclLcl, m_bDisplayVariance,
                  m_bDisplayGroupLimits, m_bDisplayYield})
      ar << static_cast<LONG>(v);
    ar << m_sParamName;
    ar << m_dUcl << m_dLcl;
    ar.WriteObject(m_pZDisplay.get());
    ar << static_cast<LONG>(m_bDisplayGrid);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadSchemaAndBase(ar, kChartSchema, 5);
  const BOOL transparent = ReadFlag(ar);
  const int background = ReadColourIndex(ar, version);
  m_CurveColor = ReadColourIndex(ar, version);
  m_nGroupLimitsColor = ReadColourIndex(ar, version);
  m_MeanColor = ReadColourIndex(ar, version);
  m_StdDevColor = ReadColourIndex(ar, version);
  m_MinMaxColor = ReadColourIndex(ar, version);
  m_UclLclColor = ReadColourIndex(ar, version);
  m_BkColor = background;
  // Transparency is passed as kNoColourEntry in place of a colour, so the stored background is put
  // into m_BkColor beforehand and isn't lost.
  SetBackground(transparent ? kNoColourEntry : background);
  {
    // ReadObject creates a new object, whereas m_CurveStyle is a member; its fields are copied
    // over and the unique_ptr frees the object on every way out.
    std::unique_ptr<CObject> read(ar.ReadObject(RUNTIME_CLASS(CCurveDescriptor)));
    auto* style = dynamic_cast<CCurveDescriptor*>(read.get());
    // A null object or one of another class fails the cast, so both are refused here along with a
    // thickness that is no finite number.
    if (!style || !std::isfinite(style->m_dThickness)) study_archive::Fail(ar, CArchiveException::badClass);
    m_CurveStyle.m_dThickness = style->m_dThickness;
    m_CurveStyle.m_nColor = style->m_nColor;
    m_CurveStyle.m_bJoined = style->m_bJoined;
    m_CurveStyle.m_bSymbols = style->m_bSymbols;
    m_CurveStyle.m_nSymbolKind = style->m_nSymbolKind;
    m_CurveStyle.m_nSymbolSize = style->m_nSymbolSize;
  }
  m_bDisplayMean = ReadFlag(ar);
  m_bDisplayStdDev = ReadFlag(ar);
  const LONG sigma = study_archive::ReadLong(ar);
  // The same 1 to 3 that the options dialog and the settings allow.
  if (sigma < 1 || sigma > 3) study_archive::Fail(ar, CArchiveException::badIndex);
  m_nSigma = sigma;
  m_bDisplayMinMax = ReadFlag(ar);
  m_bDisplayUclLcl = ReadFlag(ar);
  m_bDisplayVariance = ReadFlag(ar);
  if (schema >= 2) m_bDisplayGroupLimits = ReadFlag(ar);
  if (schema >= 4) m_bDisplayYield = ReadFlag(ar);
  // Up to schema 4 the all-data flag and the population name are stored among the chart's own
  // fields, on either side of the parameter name.
  if (schema <= 4) m_bAllData = ReadFlag(ar);
  ar >> m_sParamName;
  if (schema <= 4) ReadPopulationName(ar);
  if (schema >= 3) {
    double ucl = 0, lcl = 0;
    ar >> ucl >> lcl;
    if (!std::isfinite(ucl) || !std::isfinite(lcl)) study_archive::Fail(ar, CArchiveException::badIndex);
    m_dUcl = ucl;
    m_dLcl = lcl;
  }
  if (schema >= 6) {
    std::unique_ptr<CObject> read(ar.ReadObject(RUNTIME_CLASS(CZAxisDisplayPrefs)));
    auto* prefs = dynamic_cast<CZAxisDisplayPrefs*>(read.get());
    if (!prefs) study_archive::Fail(ar, CArchiveException::badClass);
    m_pZDisplay->CopyFrom(*prefs);
  }
  if (schema >= 7) {
    SetChartGrid(ReadFlag(ar));
  }
  study_archive::SerializeReserved(ar);
}
