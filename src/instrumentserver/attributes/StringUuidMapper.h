// Walks every name and text reference inside requests, attributes, values, ranges, contexts and
// messages, converting each to its UUID form or to its text form through three operations that a
// server's mapper implements with its own name and string tables.
#pragma once

#include "AttribMeasures.h"
#include "AttribMetricImperial.h"
#include "AttribValueRich.h"
#include "GroupingAttribute.h"
#include "RodizRequestReply.h"

class CRodizSession;

class AMBRULE_API CStringUuidMapper {
 public:
  CStringUuidMapper() = default;
  CStringUuidMapper(const CStringUuidMapper&) {}
  CStringUuidMapper& operator=(const CStringUuidMapper&) { return *this; }
  ~CStringUuidMapper() = default;

  virtual int MapToUuid(CRodizRequestReply& request);
  virtual int MapToUuid(CAttribute& attribute);
  virtual int MapToUuid(CRodizContext& context);
  virtual int MapToUuid(CRodizName& name) = 0;
  virtual int MapToString(CRodizRequestReply& request, CRodizSession* pSession);
  virtual int MapToString(CFormattedString& text, CRodizSession* pSession);
  virtual int MapToString(CRodizMessage& message, CRodizSession* pSession);
  virtual int MapToString(CRodizContext& context, CRodizSession* pSession);
  virtual int MapToString(CAttribute& attribute, CRodizSession* pSession);
  virtual int MapToString(CRodizStringRef& ref, CRodizSession* pSession) = 0;
  virtual int MapToString(CRodizName& name, CRodizSession* pSession) = 0;

  int MapToUuid(CAttribValue& value);
  int MapToUuid(CAttribValueName& value);
  int MapToUuid(CAttribValueNameArray& value);
  int MapToUuid(CAttribValueDataSource& value);
  int MapToUuid(CAttribRangeName& range);
  int MapToString(CAttribValue& value, CRodizSession* pSession);
  int MapToString(CAttribRangeStringRef& range, CRodizSession* pSession);
  int MapToString(CAttribRangeName& range, CRodizSession* pSession);
  int MapToString(CAttribRangeLong& range, CRodizSession* pSession);
  int MapToString(CAttribRangeDouble& range, CRodizSession* pSession);
  int MapToString(CAttribSuffixSpecifier& suffix, CRodizSession* pSession);

 private:
  int MapSuffixes(CSuffixArray& suffixes, CRodizSession* pSession);
};
