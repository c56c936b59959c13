/*
 * Turns the "KEY = value" lines of a comment into parameter objects and back into text. One table
 * ties each key to an id, a label and the keywords its value may take. Parsing looks a line up
 * there, and both the comment extraction and the archive load go through that parser. Only the key
 * and raw value are stored as text, so ids and labels are worked out afresh on every load. Display
 * text is fetched from the string table on request and falls back to the stored text.
 */
#include "MeasurementParameter.h"

#include <initializer_list>
#include <iterator>

#include "Archive.h"
#include "Exceptions.h"
#include "StringTable.h"

namespace {

// A value that has a translated label. The keyword is compared with the whole value, so a value
// with anything before or after it keeps its raw text.
struct TKeyword {
  const WCHAR* pszKeyword;
  int nLabelId;
};

using KeywordList = std::initializer_list<TKeyword>;

// An empty list rather than a null pointer, so the parser can loop over the keywords of any row
// without a test. These lists must stay at namespace scope: an initializer_list does not own its
// elements, and the table below keeps pointers to the lists.
const KeywordList kNoKeywords = {};
const KeywordList kAdjustment = {{u"OFF", 2850}, {u"TOP", 2851}, {u"CENTER", 2852}, {u"BOTTOM", 2853}};
const KeywordList kMode = {
    {u"FIRST_INTERFACE", 2854}, {u"LAST_INTERFACE", 2855}, {u"AVERAGE", 2856}, {u"THICKNESS", 2857}};
const KeywordList kDirection = {{u"EAST_WEST", 2858},
                                {u"WEST_EAST", 2859},
                                {u"SOUTH_NORTH", 2861},
                                {u"NORTH_SOUTH", 2860},
                                {u"BIDIRECTIONAL", 2862}};
const KeywordList kOnOff = {{u"ON", 2863}, {u"OFF", 2850}};
const KeywordList kYesNo = {{u"YES", 2864}, {u"NO", 2865}};
const KeywordList kOrientation = {{u"VERTICAL", 2866}, {u"HORIZONTAL", 2867}};
// The value "0" shares label 2850 with "OFF" in the lists above, so both are displayed with the
// same text.
const KeywordList kFillIn = {{u"0", 2850}};

// One known key. pKeywords is dereferenced for the matching row without a null test, so a key with
// free text must point to kNoKeywords.
struct TParameterRow {
  int nId;
  const WCHAR* pszKey;
  int nLabelId;
  const KeywordList* pKeywords;
};

// Searched in this order; no key is the start of another.
const TParameterRow kParameters[] = {
    {501, u"INSTRUMENT_NAME", 2751, &kNoKeywords},
    {502, u"SENSOR_NAME", 2752, &kNoKeywords},
    {503, u"RANGE_NAME", 2753, &kNoKeywords},
    {504, u"RANGE_SIZE", 2754, &kNoKeywords},
    {505, u"MEASUREMENT_SPEED", 2755, &kNoKeywords},
    {506, u"RETURN_SPEED", 2756, &kNoKeywords},
    {507, u"INCREMENT_SPEED", 2757, &kNoKeywords},
    {508, u"SAMPLING_RATE", 2758, &kNoKeywords},
    {509, u"SENSOR_ADJUSTMENT", 2759, &kAdjustment},
    {510, u"TARVO_MEASUREMENT_MODE", 2760, &kMode},
    {511, u"CLA_MEASUREMENT_MODE", 2780, &kMode},
    {512, u"MEASUREMENT_DIRECTION", 2761, &kDirection},
    {513, u"MEASUREMENT_SENSOR_LIFTING", 2762, &kOnOff},
    {514, u"MOVEMENT_SENSOR_LIFTING", 2763, &kOnOff},
    {515, u"SENSOR_LIFTING_VALUE", 2764, &kNoKeywords},
    {516, u"MEASUREMENT_AXIS", 2765, &kNoKeywords},
    {517, u"INCREMENTAL_AXIS", 2766, &kNoKeywords},
    {518, u"SENSOR_AXIS", 2767, &kNoKeywords},
    {519, u"MURELITH_VERSION", 2768, &kNoKeywords},
    {520, u"TARVO_VERSION", 2769, &kNoKeywords},
    {521, u"CLA_VERSION", 2781, &kNoKeywords},
    {522, u"FPGA_VERSION", 2770, &kNoKeywords},
    {523, u"CALIBRATED_DARK", 2771, &kYesNo},
    {524, u"LINEARISED_SENSOR", 2772, &kYesNo},
    {525, u"LINEARISATION_METHOD", 2773, &kOrientation},
    {526, u"CALIBRATED_SENSOR", 2774, &kYesNo},
    {527, u"STRAIGHTNESS_CORRECTION", 2775, &kOnOff},
    {528, u"ORIGIN_SET", 2776, &kYesNo},
    {529, u"STYLUS_LENGTH", 2777, &kNoKeywords},
    {530, u"STYLUS_HEIGHT", 2778, &kNoKeywords},
    {531, u"NON_MEASURED_POINT_FILLIN", 2779, &kFillIn},
};

// Negative ids give an empty string, which the callers take as "no label".
CString LoadLabel(int nId) { return nId >= 0 ? LoadStringById(static_cast<UINT>(nId)) : CString(); }

}  // namespace

// ---- one parameter -------------------------------------------------------------------------------

// A label missing from the string table shows the stored text rather than nothing.
CString CMeasurementParameter::GetDisplayName() const {
  const CString strLabel = nLabelId == -1 ? CString() : LoadLabel(nLabelId);
  return strLabel.IsEmpty() ? strKey : strLabel;
}

CString CMeasurementParameter::GetDisplayLine() const {
  const CString strValueLabel = nValueLabelId == -1 ? CString() : LoadLabel(nValueLabelId);
  return GetDisplayName() + u": " + (strValueLabel.IsEmpty() ? strValue : strValueLabel);
}

// ParseMeasurementParameter must be able to read this form back, since Serialize stores it. For
// example, key RANGE_NAME with value "A1" gives "RANGE_NAME = A1".
CString CMeasurementParameter::GetNameValueLine() const { return strKey + u" = " + strValue; }

CString GetMeasurementParameterLabel(const CMeasurementParameter& parameter) {
  return parameter.GetDisplayName();
}

CString GetMeasurementParameterText(const CMeasurementParameter& parameter) {
  return parameter.GetDisplayLine();
}

// The first row whose key begins the line decides the parameter. "MEASUREMENT_DIRECTION =
// EAST_WEST" gives id 512, value "EAST_WEST" and value label 2858. Blanks before the key prevent a
// match, and the comparison covers the key only, so a line with nothing after the key still gives
// a parameter, with an empty value.
CMeasurementParameter* ParseMeasurementParameter(const CString& strLine) {
  for (const TParameterRow& row : kParameters) {
    const CString strKey(row.pszKey);
    if (strLine.Left(strKey.GetLength()) != strKey) continue;

    auto* p = new CMeasurementParameter;
    p->nId = row.nId;
    p->strKey = strKey;
    p->nLabelId = row.nLabelId;
    // The key goes as a run of its own characters (text glued to the key goes with it as far as
    // its characters occur in the key), then the blanks and "=" of the separator.
    CString strValue(strLine);
    // TrimLeft takes a set of characters, not a prefix. It stops at the blank or "=" after the key
    // because no key contains either, which keeps the value intact even when it begins with
    // letters of the key.
    strValue.TrimLeft(row.pszKey);
    strValue.TrimLeft(u" =");
    p->strValue = strValue;
    for (const TKeyword& k : *row.pKeywords) {
      if (strValue == k.pszKeyword) {
        p->nValueLabelId = k.nLabelId;
        break;
      }
    }
    return p;
  }
  return nullptr;
}

// Takes lines from the end of the text, so adding at the head of the list and in front of the
// remaining text both restore the original order. Parameters already in the list end up after the
// new ones. For example, "A\r\nRANGE_NAME = x\r\nB" returns 1 and leaves "A\nB\n".
int ExtractMeasurementParameters(CString& strComment, CMeasurementParameterList& list) {
  CString strText(strComment);
  // A CR LF pair becomes two line feeds; the empty line this makes is dropped by the TrimRight
  // calls. Genuinely empty lines go the same way, so a rewritten comment no longer has them.
  strText.Replace(u'\r', u'\n');
  strText.TrimRight(u'\n');

  CString strRemaining;
  int nFound = 0;
  while (!strText.IsEmpty()) {
    const int nLineFeed = strText.ReverseFind(u'\n');
    const CString strLine = strText.Mid(nLineFeed + 1);
    if (CMeasurementParameter* p = ParseMeasurementParameter(strLine)) {
      list.AddHead(p);
      ++nFound;
    } else {
      strRemaining = strLine + u"\n" + strRemaining;
    }
    // For the first line ReverseFind gave -1; truncating to 0 then empties the text and ends the
    // loop.
    strText.Truncate(nLineFeed < 0 ? 0 : nLineFeed);
    strText.TrimRight(u'\n');
  }
  if (nFound > 0) strComment = strRemaining;
  return nFound;
}

// ---- the list ------------------------------------------------------------------------------------

void CMeasurementParameterList::DeleteAll() {
  while (!IsEmpty()) delete RemoveHead();
}

CMeasurementParameter* CMeasurementParameterList::GetItemAt(INT_PTR n) const {
  // Checked first because GetAt needs a valid position. FindIndex walks the list, so a loop over
  // all items is cheaper with GetNext.
  if (n < 0 || n >= GetCount()) return nullptr;
  return GetAt(FindIndex(n));
}

BOOL CMeasurementParameterList::ContainsId(int nId) const {
  for (POSITION pos = GetHeadPosition(); pos;)
    if (GetNext(pos)->nId == nId) return TRUE;
  return FALSE;
}

void CMeasurementParameterList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(GetCount());
    for (POSITION pos = GetHeadPosition(); pos;) ar << GetNext(pos)->GetNameValueLine();
  } else {
    LONG nCount = 0;
    ar >> nCount;
    // A zero or negative count loads nothing and leaves the list as it was; loading does not clear
    // it first.
    if (nCount <= 0) return;
    // every archived string takes at least one byte
    ar.CheckRemaining(static_cast<ULONGLONG>(nCount));
    for (LONG i = 0; i < nCount; ++i) {
      CString strLine;
      ar >> strLine;
      // Since unrecognised lines are skipped, the list may grow by fewer than nCount items.
      if (CMeasurementParameter* p = ParseMeasurementParameter(strLine)) AddTail(p);
    }
  }
}
