// The settings of contours kept in the user's profile: the five tolerances of an analysis and the
// default style of a dimension. Read and written here, by the windows that own them; the analysis and
// the dimensions compute and draw with what they hold.
#include "ContourAnalysis.h"
#include "ContourQuotation.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"

namespace {

// Loading and saving both go through these two paths, so a change here leaves the values already
// stored behind and the defaults come back.
const char16_t* const kSection = u"\\Settings\\Contour";
const WCHAR* const kQuotationSection = u"Settings\\Contour\\Quotation";

// A 0/1 flag of the profile; any other stored value keeps the current one.
BOOL ReadFlag(const WCHAR* pszValue, BOOL bCurrent) {
  const int n = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, kQuotationSection, pszValue, bCurrent);
  // A stored 2 or -1 is refused and bCurrent comes back, so a read brings no other number into a
  // BOOL field.
  return n == 0 || n == 1 ? n : bCurrent;
}

// Pairs a value name with a pointer to a member, so that one loop serves every field of a type;
// the object comes in at the use, as in this->*v.pField.
struct TFlagValue {
  const WCHAR* pszName;
  BOOL CContourQuotation::*pField;
};
struct TIntValue {
  const WCHAR* pszName;
  int CContourQuotation::*pField;
};
struct TDoubleValue {
  const WCHAR* pszName;
  double CContourQuotation::*pField;
};

// Loading and saving walk the same tables, so a new field needs one row here to be kept both ways.
// The strings are the stored names: renaming one loses the user's saved value.
constexpr TFlagValue kFlags[] = {{u"LowerSide", &CContourQuotation::m_bLowerSide},
                                 {u"bWithUnits", &CContourQuotation::m_bWithUnits},
                                 {u"bDisplayQuoteID", &CContourQuotation::m_bDisplayQuoteID}};
constexpr TIntValue kInts[] = {{u"LabelPosition", &CContourQuotation::m_nLabelPosition},
                               {u"LabelOrientation", &CContourQuotation::m_nLabelOrientation},
                               {u"LineColour", &CContourQuotation::m_nLineColor},
                               {u"ArrowKind", &CContourQuotation::m_nArrowKind},
                               {u"nSignificantDigits", &CContourQuotation::m_nSignificantDigits}};
constexpr TDoubleValue kDoubles[] = {{u"LineLength", &CContourQuotation::m_dLineLength},
                                     {u"LineGap", &CContourQuotation::m_dLineGap},
                                     {u"LineThickness", &CContourQuotation::m_dLineThickness},
                                     {u"ArrowAngle", &CContourQuotation::m_dArrowAngle},
                                     {u"ArrowLength", &CContourQuotation::m_dArrowLength}};

}  // namespace

void CContourAnalysis::LoadSettings() {
  // The last argument serves a profile that holds no value yet: a first run analyses with a
  // tolerance of 0.02 mm, segments of 1 to 20 mm and radii of 1 to 50 mm.
  m_dTolerance = CRegistryHelpers::ReadUserRegistryDouble(kSection, u"Tolerance", 0.02);
  m_dShortestSegment = CRegistryHelpers::ReadUserRegistryDouble(kSection, u"ShortestSegment", 1);
  m_dLongestSegment = CRegistryHelpers::ReadUserRegistryDouble(kSection, u"LongestSegment", 20);
  m_dShortestRadius = CRegistryHelpers::ReadUserRegistryDouble(kSection, u"ShortestRadius", 1);
  m_dLongestRadius = CRegistryHelpers::ReadUserRegistryDouble(kSection, u"LongestRadius", 50);
}

// The names must match those in LoadSettings: this pair is what hands the tolerances from one
// analysis to the next.
void CContourAnalysis::SaveSettings() const {
  CRegistryHelpers::WriteUserRegistryDouble(kSection, u"Tolerance", m_dTolerance);
  CRegistryHelpers::WriteUserRegistryDouble(kSection, u"ShortestSegment", m_dShortestSegment);
  CRegistryHelpers::WriteUserRegistryDouble(kSection, u"LongestSegment", m_dLongestSegment);
  CRegistryHelpers::WriteUserRegistryDouble(kSection, u"ShortestRadius", m_dShortestRadius);
  CRegistryHelpers::WriteUserRegistryDouble(kSection, u"LongestRadius", m_dLongestRadius);
}

// Each field offers its present value as the fallback, so what the profile lacks keeps the value
// the object had before the call.
void CContourQuotation::LoadStyleFromProfile() {
  for (const TFlagValue& v : kFlags) this->*v.pField = ReadFlag(v.pszName, this->*v.pField);
  // The number 1 under LabelStyle tells that a label style has been stored. Otherwise m_LabelStyle
  // is not read and stays as it is.
  if (CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, kQuotationSection, u"LabelStyle", 0) == 1) {
    m_LabelStyle.ReadFromProfile(kQuotationSection, u"LabelStyle");
    ShellWriteProfileInt(kQuotationSection, u"LabelStyle", 1);
  }
  for (const TIntValue& v : kInts)
    this->*v.pField = static_cast<int>(ShellGetProfileInt(kQuotationSection, v.pszName, this->*v.pField));
  for (const TDoubleValue& v : kDoubles)
    this->*v.pField = CRegistryHelpers::ReadUserRegistryDouble(kQuotationSection, v.pszName, this->*v.pField);
}

void CContourQuotation::SaveStyleToProfile() const {
  for (const TFlagValue& v : kFlags) ShellWriteProfileInt(kQuotationSection, v.pszName, this->*v.pField);
  m_LabelStyle.WriteToProfile(kQuotationSection, u"LabelStyle");
  // The mark that LoadStyleFromProfile looks for; without it the label style just written would be
  // ignored at the next load.
  ShellWriteProfileInt(kQuotationSection, u"LabelStyle", 1);
  // also under its former prefix, which nothing reads any more
  m_LabelStyle.WriteToProfile(kQuotationSection, u"LabelFont");
  for (const TIntValue& v : kInts) ShellWriteProfileInt(kQuotationSection, v.pszName, this->*v.pField);
  for (const TDoubleValue& v : kDoubles)
    CRegistryHelpers::WriteUserRegistryDouble(kQuotationSection, v.pszName, this->*v.pField);
}
