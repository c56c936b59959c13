/*
 * Converts object descriptions between the file's object header and the callers' structure, and
 * builds such a structure from plain values and samples. When a header is read, the unit texts are
 * looked up in a table and steps and offsets are scaled to the reference unit of their family.
 * When one is written, the values go in unchanged, with the reference unit's name or the caller's
 * own text and a ratio of 1. The older layouts reach the header only by way of layout 430. Nothing
 * is kept between calls, and failures come back as 0, false or a null name.
 */
#include "VelkObjectInfos.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One spelling of a unit. Multiplying by dFactor gives the family's reference unit, the one with
// factor 1: family 2 counts in mm, so 5 um become 5 * 0.001 = 0.005.
struct TVelkUnit {
  int32_t nFamily;
  // Some literals in the table are split after the hex escape because a following A, C or F would
  // be read as another hex digit.
  const char* pszName;  // 8-bit ANSI: B5 micro, C5 angstrom, B0 degree
  double dFactor;
};

// Families in code order, units in search order.
constexpr TVelkUnit kVelkUnitTable[] = {
    {0, "unknown", 1}, {0, "", 1},
    {1, "pin", 1e-12}, {1, "nin", 1e-9}, {1, "uin", 1e-6}, {1, "\xB5" "in", 1e-6}, {1, "mil", 0.001},
    {1, "in", 1},
    {2, "fm", 1e-12}, {2, "pm", 1e-9}, {2, "\xC5", 1e-7}, {2, "nm", 1e-6}, {2, "um", 0.001},
    {2, "\xB5" "m", 0.001}, {2, "mm", 1}, {2, "cm", 10}, {2, "m", 1000}, {2, "km", 1e6},
    {3, "pA", 1e-9}, {3, "nA", 1e-6}, {3, "uA", 0.001}, {3, "\xB5" "A", 0.001}, {3, "mA", 1},
    {4, "pV", 1e-12}, {4, "nV", 1e-9}, {4, "uV", 1e-6}, {4, "\xB5" "V", 1e-6}, {4, "mV", 0.001}, {4, "V", 1},
    {5, "pN", 1e-12}, {5, "nN", 1e-9}, {5, "uN", 1e-6}, {5, "\xB5" "N", 1e-6}, {5, "mN", 0.001}, {5, "N", 1},
    {6, "deg", 1}, {6, "\xB0", 1},
    {7, "urad", 1e-6}, {7, "\xB5" "rad", 1e-6}, {7, "mrad", 0.001}, {7, "rd", 1}, {7, "rad", 1},
    {8, "\xB0" "K", 1},
    {9, "\xB0" "C", 1},
    {10, "\xB0" "F", 1},
    {11, "%", 1},
    {12, "ps", 1e-12}, {12, "ns", 1e-9}, {12, "us", 1e-6}, {12, "\xB5" "s", 1e-6}, {12, "ms", 0.001},
    {12, "s", 1}, {12, "mn", 60}, {12, "H", 3600},
    {13, "uHz", 1e-6}, {13, "\xB5" "Hz", 1e-6}, {13, "mHz", 0.001}, {13, "Hz", 1}, {13, "kHz", 1000},
    {13, "MHz", 1e6}, {13, "GHz", 1e9},
    {14, "digit", 1},
};

// Case folding of Windows-1252 letters, independent of the host locale.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // The accented capitals lie 32 below their small letters, so C5 matches E5. D7 is the
  // multiplication sign and must not fold to F7, the division sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  return c;
}

bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // The terminator takes part in the comparison, so a text that is only the beginning of the
    // other one differs here and neither pointer runs past its end.
    if (FoldCase(static_cast<unsigned char>(*a)) != FoldCase(static_cast<unsigned char>(*b))) return false;
    if (*a == 0) return true;
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

float ToReference(float fValue, float fRatio, double dFactor) {
  // Written as a negation so that a NaN ratio is caught as well as zero and negative ones.
  if (!(fRatio > 0.0f)) return 0.0f;  // only a profile's unused Y axis gets here (validated headers)
  // The ratio is the number of step units in one length unit, and dFactor belongs to the length
  // unit. A step of 5 micrometres with ratio 1000 and length unit mm gives 5 / 1000 * 1 = 0.005
  // mm.
  return static_cast<float>(static_cast<double>(fValue) / fRatio * dFactor);
}

// Unit of one axis from its header text: family code and factor, or code 0 with the text.
void ReadAxisUnit(const char* pField, int nWidth, int32_t& nCode, double& dFactor, char* pText, int nTextSize) {
  nCode = 0;
  dFactor = 1.0;
  // For a text found in the table pText is left alone; VelkHeaderToInfos has cleared it
  // beforehand, so it stays empty.
  if (!ParseVelkUnit(pField, nWidth, nCode, dFactor)) {
    nCode = 0;
    dFactor = 1.0;
    velk::GetFixedText(pText, nTextSize, pField, nWidth);
  }
}

bool WriteAxisUnit(int32_t nCode, const char* pText, int nTextWidth, char* pStepUnit, char* pLengthUnit,
                   int nFieldWidth) {
  const char* pName = pText;
  int nSrcWidth = nTextWidth;
  // Code 0 stores the caller's own text. Any other code ignores that text and stores the name of
  // the family's reference unit, such as mm for 2 or mA for 3.
  if (nCode != 0) {
    pName = GetVelkUnitName(nCode, 1.0);
    if (pName == nullptr) return false;
    nSrcWidth = static_cast<int>(std::strlen(pName));
  }
  velk::PutFixedText(pStepUnit, nFieldWidth, pName, nSrcWidth);
  // The T axis has a single unit field and passes null here.
  if (pLengthUnit != nullptr) velk::PutFixedText(pLengthUnit, nFieldWidth, pName, nSrcWidth);
  return true;
}

template <size_t N>
void CopyText(char (&dst)[N], const char (&src)[N]) {
  // Both arrays must have the same size or the call does not compile. Copying all N bytes also
  // suits ClientInfo, which may be full and without a terminator.
  std::memcpy(dst, src, N);
}

// Fields common to the three layouts, up to the unit codes.
template <class S, class D>
void CopyHead(const S& s, D& d) {
  // Copying member by member lets the fields sit at different offsets in each layout.
  d.nObjectType = s.nObjectType;
  CopyText(d.strObjectName, s.strObjectName);
  CopyText(d.strOperatorName, s.strOperatorName);
  d.nAcquisitionType = s.nAcquisitionType;
  d.nTracking = s.nTracking;
  d.nSpecialPoints = s.nSpecialPoints;
  d.nAbsolute = s.nAbsolute;
  d.fGaugeResolution = s.fGaugeResolution;
  d.nZMin = s.nZMin;
  d.nZMax = s.nZMax;
  d.nXCount = s.nXCount;
  d.nYCount = s.nYCount;
  d.fXStep = s.fXStep;
  d.fYStep = s.fYStep;
  d.fZStep = s.fZStep;
  d.fXOffset = s.fXOffset;
  d.fYOffset = s.fYOffset;
  d.fZOffset = s.fZOffset;
  CopyText(d.strXAxisName, s.strXAxisName);
  CopyText(d.strYAxisName, s.strYAxisName);
  CopyText(d.strZAxisName, s.strZAxisName);
  d.nXUnitCode = s.nXUnitCode;
  d.nYUnitCode = s.nYUnitCode;
  d.nZUnitCode = s.nZUnitCode;
}

// Fields common to the three layouts after the unit texts.
template <class S, class D>
void CopyTail(const S& s, D& d) {
  d.nInverted = s.nInverted;
  d.nRectified = s.nRectified;
  d.nSecond = s.nSecond;
  d.nMinute = s.nMinute;
  d.nHour = s.nHour;
  d.nDay = s.nDay;
  d.nMonth = s.nMonth;
  d.nYear = s.nYear;
  d.fAcquisitionLength = s.fAcquisitionLength;
  CopyText(d.ClientInfo, s.ClientInfo);
  d.nCommentSize = s.nCommentSize;
}

template <class S, class D>
void CopyUnitTexts(const S& s, D& d) {
  CopyText(d.strXUnit, s.strXUnit);
  CopyText(d.strYUnit, s.strYUnit);
  CopyText(d.strZUnit, s.strZUnit);
}

// One layout into another: the shared fields copied (unit texts when both have them), the rest zero.
template <class S, class D>
void ConvertInfos(const S& src, D& dst, int32_t nDstStructSize) {
  // Clearing first gives a defined value to the fields not copied below. The T axis is among them,
  // so it comes out zero in layout 430.
  std::memset(&dst, 0, sizeof dst);
  dst.nStructSize = nDstStructSize;
  CopyHead(src, dst);
  // Tested at compile time, since naming strXUnit in a layout without it would not compile. Where
  // the texts are skipped, an axis with code 0 loses its unit text.
  if constexpr (requires(const S& a, D& b) { a.strXUnit; b.strXUnit; }) CopyUnitTexts(src, dst);
  CopyTail(src, dst);
}

}  // namespace

bool ParseVelkUnit(const char* pField, int nWidth, int32_t& nCode, double& dFactor) {
  char text[257];
  // Takes at most 256 bytes of the field, which leaves room in the buffer for the terminator.
  velk::GetFixedText(text, std::min(nWidth, 256) + 1, pField, std::min(nWidth, 256));
  const char* pBegin = text;
  while (IsBlank(*pBegin)) ++pBegin;
  // Blanks are cut from the end in the local copy, and the bound at pBegin stops an all-blank
  // field, which then counts as empty.
  char* pEnd = text + std::strlen(text);
  while (pEnd > pBegin && IsBlank(pEnd[-1])) *--pEnd = 0;
  for (const TVelkUnit& unit : kVelkUnitTable) {
    // The first match wins. An empty field matches the empty name in family 0 and so succeeds with
    // code 0 and factor 1.
    if (EqualNoCase(pBegin, unit.pszName)) {
      nCode = unit.nFamily;
      dFactor = unit.dFactor;
      return true;
    }
  }
  // The outputs are untouched on failure, so callers need defaults of their own, as ReadAxisUnit
  // has.
  return false;
}

const char* GetVelkUnitName(int32_t nCode, double dFactor) {
  if (nCode < 0 || nCode >= kVelkUnitFamilyCount) return nullptr;
  for (const TVelkUnit& unit : kVelkUnitTable) {
    // Exact comparison works when the caller passes the same literal as the table. Family 2 with
    // 0.001 gives um, which stands before the spelling with the micro sign.
    if (unit.nFamily == nCode && unit.dFactor == dFactor) return unit.pszName;
  }
  return "unknown";
}

int32_t VelkHeaderToInfos(const TVelkHeader& h, TVelkObjectInfos& s) {
  // The caller's layout tag must outlive the clearing of the structure.
  const int32_t nStructSize = s.nStructSize;
  std::memset(&s, 0, sizeof s);
  s.nStructSize = nStructSize;

  s.nObjectType = h.nObjectType;
  s.nAbsolute = h.nAbsolute;
  s.nInverted = h.nInverted;
  s.nAcquisitionType = h.nAcquisitionType;
  s.nTracking = h.nTracking;
  s.nSpecialPoints = h.nSpecialPoints;
  s.fGaugeResolution = h.fGaugeResolution;
  s.nZMin = h.nZMin;
  s.nZMax = h.nZMax;
  s.nXCount = h.nXCount;
  s.nYCount = h.nYCount;
  s.nRectified = h.nRectified;
  s.nSecond = h.nSecond;
  s.nMinute = h.nMinute;
  s.nHour = h.nHour;
  s.nDay = h.nDay;
  s.nMonth = h.nMonth;
  s.nYear = h.nYear;
  s.fAcquisitionLength = h.fAcquisitionLength;
  s.nCommentSize = h.nCommentSize;

  velk::GetFixedText(s.strObjectName, sizeof s.strObjectName, h.strObjectName, 30);
  velk::GetFixedText(s.strOperatorName, sizeof s.strOperatorName, h.strOperatorName, 30);
  velk::GetFixedText(s.strXAxisName, sizeof s.strXAxisName, h.strXAxisName, 16);
  velk::GetFixedText(s.strYAxisName, sizeof s.strYAxisName, h.strYAxisName, 16);
  velk::GetFixedText(s.strZAxisName, sizeof s.strZAxisName, h.strZAxisName, 16);
  velk::GetFixedText(s.strTAxisName, sizeof s.strTAxisName, h.strTAxisName, 13);
  // 128 bytes in both: a full text keeps all 128 and has no terminator.
  velk::GetFixedText(s.ClientInfo, sizeof s.ClientInfo, h.ClientInfo, 128);

  int32_t nXCode, nYCode, nZCode, nTCode;
  double dX, dY, dZ, dT;
  // The length unit decides code and factor; the step unit text is not consulted, because the
  // ratio already relates the two.
  ReadAxisUnit(h.strXLengthUnit, 16, nXCode, dX, s.strXUnit, sizeof s.strXUnit);
  ReadAxisUnit(h.strYLengthUnit, 16, nYCode, dY, s.strYUnit, sizeof s.strYUnit);
  ReadAxisUnit(h.strZLengthUnit, 16, nZCode, dZ, s.strZUnit, sizeof s.strZUnit);
  ReadAxisUnit(h.strTAxisUnit, 13, nTCode, dT, s.strTUnit, sizeof s.strTUnit);
  s.nXUnitCode = nXCode;
  s.nYUnitCode = nYCode;
  s.nZUnitCode = nZCode;
  s.nTUnitCode = nTCode;

  s.fXStep = ToReference(h.fXStep, h.fXUnitRatio, dX);
  s.fYStep = ToReference(h.fYStep, h.fYUnitRatio, dY);
  s.fZStep = ToReference(h.fZStep, h.fZUnitRatio, dZ);
  s.fTSpacing = static_cast<float>(h.fTSpacing * dT);
  // No ratio applies to offsets: an offset of 2 with length unit cm becomes 2 * 10 = 20 mm.
  s.fXOffset = static_cast<float>(h.fXOffset * dX);
  s.fYOffset = static_cast<float>(h.fYOffset * dY);
  s.fZOffset = static_cast<float>(h.fZOffset * dZ);
  s.fTOffset = static_cast<float>(h.fTOffset * dT);

  // Catches NaN or infinity from the header and values that leave the float range when scaled. The
  // structure is already filled when 0 is returned, so callers must go by the result.
  for (float f : {s.fXStep, s.fYStep, s.fZStep, s.fTSpacing, s.fXOffset, s.fYOffset, s.fZOffset, s.fTOffset}) {
    if (!std::isfinite(f)) return 0;
  }
  return 1;
}

int32_t InfosToVelkHeader(const TVelkObjectInfos& s, TVelkHeader& hOut) {
  // Built in a local copy, so hOut is unchanged when any check fails.
  TVelkHeader h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.strCode, velk::kMagic, 12);
  h.nFileFormat = velk::kLittleEndian;
  h.nObjectCount = 0;
  h.nVersion = 1;
  h.nObjectType = static_cast<int16_t>(s.nObjectType);

  velk::PutFixedText(h.strObjectName, 30, s.strObjectName, sizeof s.strObjectName);
  velk::PutFixedText(h.strOperatorName, 30, s.strOperatorName, sizeof s.strOperatorName);
  velk::PutFixedText(h.strXAxisName, 16, s.strXAxisName, sizeof s.strXAxisName);
  velk::PutFixedText(h.strYAxisName, 16, s.strYAxisName, sizeof s.strYAxisName);
  velk::PutFixedText(h.strZAxisName, 16, s.strZAxisName, sizeof s.strZAxisName);
  velk::PutFixedText(h.ClientInfo, 128, s.ClientInfo, sizeof s.ClientInfo);
  velk::PutFixedText(h.strTAxisName, 13, s.strTAxisName, sizeof s.strTAxisName);

  // The counts must describe points a reader can size from the file.
  if (s.nXCount < 1 || s.nYCount < 1) return 0;
  // Multiplied in 64 bits: 50000 by 50000 is 2500000000, which would overflow the 32 bits that
  // nXYCount has.
  const int64_t nXY = static_cast<int64_t>(s.nXCount) * s.nYCount;
  if (nXY > INT32_MAX) return 0;
  if (s.nCommentSize < 0) return 0;
  for (float f : {s.fGaugeResolution, s.fXStep, s.fYStep, s.fZStep, s.fXOffset, s.fYOffset, s.fZOffset,
                  s.fTSpacing, s.fTOffset, s.fAcquisitionLength}) {
    if (!std::isfinite(f)) return 0;
  }

  h.nAcquisitionType = s.nAcquisitionType;
  h.nTracking = s.nTracking;
  h.nSpecialPoints = s.nSpecialPoints;
  h.nAbsolute = static_cast<int16_t>(s.nAbsolute);
  h.fGaugeResolution = s.fGaugeResolution;
  h.nZMin = s.nZMin;
  h.nZMax = s.nZMax;
  h.nXCount = s.nXCount;
  h.nYCount = s.nYCount;
  h.nXYCount = static_cast<int32_t>(nXY);
  // Chosen from the announced range, since the samples are not known here; WritePoints checks them
  // and may still switch to 32 bits.
  h.nBitsPerPoint = velk::ChooseBitsPerPoint(s.nZMin, s.nZMax, s.nSpecialPoints != 0);

  h.fXStep = s.fXStep;
  h.fYStep = s.fYStep;
  h.fZStep = s.fZStep;
  h.fXOffset = s.fXOffset;
  h.fYOffset = s.fYOffset;
  h.fZOffset = s.fZOffset;
  h.fTSpacing = s.fTSpacing;
  h.fTOffset = s.fTOffset;
  h.fAcquisitionLength = s.fAcquisitionLength;
  h.nSecond = s.nSecond;
  h.nMinute = s.nMinute;
  h.nHour = s.nHour;
  h.nDay = s.nDay;
  h.nMonth = s.nMonth;
  h.nYear = s.nYear;
  h.nCommentSize = s.nCommentSize;
  // No private block is written, so the points follow the comment directly.
  h.nPrivateSize = 0;
  h.nRectified = s.nRectified;
  h.nInverted = s.nInverted == 1 ? 1 : 0;
  // Step and length fields receive the same unit name below, so one is exactly one of the other.
  h.fXUnitRatio = h.fYUnitRatio = h.fZUnitRatio = 1.0f;

  // Fails for a unit code outside 0 to 14, the only case in which GetVelkUnitName gives null.
  if (!WriteAxisUnit(s.nXUnitCode, s.strXUnit, sizeof s.strXUnit, h.strXStepUnit, h.strXLengthUnit, 16) ||
      !WriteAxisUnit(s.nYUnitCode, s.strYUnit, sizeof s.strYUnit, h.strYStepUnit, h.strYLengthUnit, 16) ||
      !WriteAxisUnit(s.nZUnitCode, s.strZUnit, sizeof s.strZUnit, h.strZStepUnit, h.strZLengthUnit, 16) ||
      !WriteAxisUnit(s.nTUnitCode, s.strTUnit, sizeof s.strTUnit, h.strTAxisUnit, nullptr, 13)) {
    return 0;
  }
  hOut = h;
  return 1;
}

// Layouts 339 and 390 convert to and from 430 only, the layout the header conversions work with.
void InfosV339ToV430(const TVelkObjectInfos339& src, TVelkObjectInfos& dst) { ConvertInfos(src, dst, VELK_INFOS_430); }
void InfosV430ToV339(const TVelkObjectInfos& src, TVelkObjectInfos339& dst) { ConvertInfos(src, dst, VELK_INFOS_339); }
void InfosV390ToV430(const TVelkObjectInfos390& src, TVelkObjectInfos& dst) { ConvertInfos(src, dst, VELK_INFOS_430); }
void InfosV430ToV390(const TVelkObjectInfos& src, TVelkObjectInfos390& dst) { ConvertInfos(src, dst, VELK_INFOS_390); }

int32_t CheckNonMeasuredConvention(const int32_t* pPoints, int64_t nCount, int32_t& nMarker, int32_t& nZMin,
                                   int32_t& nZMax) {
  if (pPoints == nullptr || nCount <= 0) return 0;
  int32_t nMin = pPoints[0], nMax = pPoints[0];
  for (int64_t i = 1; i < nCount; ++i) {
    nMin = std::min(nMin, pPoints[i]);
    nMax = std::max(nMax, pPoints[i]);
  }
  // Widened because the sums with 1 and 2 below could overflow for a minimum near the 32-bit
  // limit.
  const int64_t nMark = nMin;
  int64_t nMarked = 0, nLowest = 0;
  for (int64_t i = nCount - 1; i >= 0; --i) {
    const int64_t v = pPoints[i];
    // A value directly above the minimum breaks the gap. The points -7, -5, 3, -5 pass, with
    // marker -7 and range -5 to 3; adding a -6 would fail them.
    if (v == nMark + 1) return 0;
    if (v == nMark) ++nMarked;
    else if (v == nMark + 2) ++nLowest;
  }
  if (nMarked == 0 || nLowest == 0) return 0;
  nMarker = nMin;
  // Fits 32 bits, because a sample with exactly this value was found.
  nZMin = static_cast<int32_t>(nMark + 2);
  nZMax = nMax;
  return 1;
}

int32_t FillObjectInfos(TVelkObjectInfos* pInfos, int32_t nObjectType, int32_t nXCount, int32_t nXUnitCode,
                        float fXStep, float fXOffset, int32_t nYCount, int32_t nYUnitCode, float fYStep,
                        float fYOffset, int32_t nZUnitCode, float fZStep, float fZOffset, const int32_t* pPoints,
                        int32_t nNonMeasured) {
  if (pInfos == nullptr) return 0;
  TVelkObjectInfos& s = *pInfos;
  // Cleared before the arguments are checked, so a caller that gets 0 finds a partly filled
  // structure, not its old contents.
  std::memset(&s, 0, sizeof s);
  s.nStructSize = VELK_INFOS_430;
  s.nObjectType = nObjectType;
  s.nAcquisitionType = 0;
  s.nAbsolute = 0;
  s.nSpecialPoints = nNonMeasured == 1 ? 1 : 0;

  if (pPoints == nullptr || nXCount <= 0 || nYCount <= 0) return 0;
  const int64_t nCount = static_cast<int64_t>(nXCount) * nYCount;
  if (nNonMeasured == 1) {
    int32_t nMarker, nZMin, nZMax;
    if (!CheckNonMeasuredConvention(pPoints, nCount, nMarker, nZMin, nZMax)) return 0;
    // The range leaves out the marker, which the header does not store but places two below nZMin.
    s.nZMin = nZMin;
    s.nZMax = nZMax;
  } else {
    // Both counts are positive here, so there is at least one point and the iterators can be
    // dereferenced.
    const auto [itMin, itMax] = std::minmax_element(pPoints, pPoints + nCount);
    s.nZMin = *itMin;
    s.nZMax = *itMax;
  }

  s.nXCount = nXCount;
  s.nYCount = nYCount;
  s.fXStep = fXStep;
  s.fYStep = fYStep;
  s.fZStep = fZStep;
  s.fXOffset = fXOffset;
  s.fYOffset = fYOffset;
  s.fZOffset = fZOffset;
  s.nXUnitCode = nXUnitCode;
  s.nYUnitCode = nYUnitCode;
  s.nZUnitCode = nZUnitCode;

  const char* pX = "X";
  // Profiles keep an empty Y axis name; only surfaces, binary images and discs replace it.
  const char* pY = "";
  switch (nObjectType) {
    case velk::kTypeProfile:
    case velk::kTypeProfileSeries:
      break;
    case velk::kTypeSurface:
    case velk::kTypeBinaryImage:
      pY = "Y";
      break;
    case velk::kTypeDisc:
      pX = "rho";
      pY = "theta";
      break;
    default:
      return 0;
  }
  std::strcpy(s.strXAxisName, pX);
  std::strcpy(s.strYAxisName, pY);
  std::strcpy(s.strZAxisName, "Z");
  return 1;
}
