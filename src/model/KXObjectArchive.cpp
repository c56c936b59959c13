// Archive form of the studiable base (schema 14):
//   name, second text, file path, operator (texts); acquisition type (int32); year, month, day,
//   hour, minute, second (int16 each); measure duration (double); comment (text); flag word (int32);
//   parameter-list marker (int32) and the list when 1; gauge resolution (double); 56 zero bytes.
// Older schemas hold less: 1 the name alone; 2..9 the name and 64 reserved bytes (matrices keep the
// other fields in their header part); 10 no second text, no list, no gauge resolution (64 bytes);
// 11 a gauge resolution and 60 bytes; 12 and 13 a gauge resolution and 56 bytes.
#include "Archive.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "KXObject.h"
#include "ModelArchive.h"

using namespace model_archive;

namespace {
constexpr UINT kCurrentSchema = 14;
}

void CKXObject::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_strName << m_strSecondText << m_strFilePath << m_strOperatorName;
    ar << m_nAcquisitionType;
    ar << m_nYear << m_nMonth << m_nDay << m_nHour << m_nMinute << m_nSecond;
    ar << m_dMeasureDuration;
    ar << m_strComment;
    ar << m_nFlagWord;
    ar << static_cast<LONG>(m_pMeasurementParameters ? 1 : 0);
    if (m_pMeasurementParameters) m_pMeasurementParameters->Serialize(ar);
    ar << m_dGaugeResolution;
    WriteZeros(ar, RESERVED_BYTES);
    return;
  }

  UINT nSchema = 1;
  if (GetArchiveDocumentVersion(ar) > 1) {
    nSchema = ar.GetObjectSchema();
    if (nSchema == static_cast<UINT>(-1)) nSchema = kCurrentSchema;
  }

  ar >> m_strName;
  if (nSchema >= 14) ar >> m_strSecondText;
  if (nSchema >= 10) {
    ar >> m_strFilePath >> m_strOperatorName;
    ar >> m_nAcquisitionType;
    ar >> m_nYear >> m_nMonth >> m_nDay >> m_nHour >> m_nMinute >> m_nSecond;
    ar >> m_dMeasureDuration;
    ar >> m_strComment;
    ar >> m_nFlagWord;
  }
  if (nSchema >= 13) {
    LONG nMarker = 0;
    ar >> nMarker;
    if (nMarker != 0) {
      auto pList = std::make_unique<CMeasurementParameterList>();
      pList->Serialize(ar);
      m_pMeasurementParameters = std::move(pList);
    }
  }
  if (nSchema == 1) return;
  if (nSchema >= 12) {
    ar >> m_dGaugeResolution;
    SkipBytes(ar, 56, CArchiveException::endOfFile);
  } else if (nSchema == 11) {
    ar >> m_dGaugeResolution;
    SkipBytes(ar, 60, CArchiveException::endOfFile);
  } else {
    m_dGaugeResolution = 0.0;
    SkipBytes(ar, 64, CArchiveException::endOfFile);
  }
}
