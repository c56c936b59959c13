/*
 * Sets up a surface-file object header with its starting values, so that a reader or writer need
 * only change what differs. Texts go through SetPadded and reserved gaps through Zero; both take
 * the size from the array type, so a resized field needs no change here. Members that are not
 * assigned keep the caller's content.
 */
#include "WideVelkHeader.h"

#include <algorithm>
#include <cstring>

namespace {

// Text longer than the field is cut, and shorter text is followed by blanks; an empty text blanks
// the whole field.
template <size_t N>
void SetPadded(WCHAR (&field)[N], const char16_t* pszText) {
  size_t i = 0;
  for (; i < N && pszText[i] != 0; ++i) field[i] = pszText[i];
  for (; i < N; ++i) field[i] = u' ';
}

template <size_t N>
void Zero(BYTE (&block)[N]) {
  std::fill_n(block, N, BYTE{0});
}

}  // namespace

void InitDefaultVelkHeader(VelkObjectHeader& h) {
  // These 12 characters fill the field exactly, leaving no terminator.
  SetPadded(h.strCode, u"ARVELO QUINT");
  h.nFileFormat = 0;
  h.nObjectCount = 1;
  h.nVersion = 1;
  h.nObjectType = 2;
  SetPadded(h.strObjectName, u"");
  SetPadded(h.strOperatorName, u"");

  Zero(h.reserved80);
  h.nAcquisitionType = 0;
  h.nTracking = 0;
  h.nSpecialPoints = 0;
  h.nAbsolute = 0;
  h.fGaugeResolution = 0;
  Zero(h.reserved94);

  h.nBitsPerPoint = 16;
  h.nZMin = 0;
  h.nZMax = 0;
  h.nXCount = 1;
  h.nYCount = 1;
  h.nXYCount = 1;
  h.fXStep = h.fYStep = h.fZStep = 1.0f;

  SetPadded(h.strXAxisName, u"X");
  SetPadded(h.strYAxisName, u"Y");
  SetPadded(h.strZAxisName, u"Z");
  SetPadded(h.strXStepUnit, u"\u00B5m");
  SetPadded(h.strYStepUnit, u"\u00B5m");
  SetPadded(h.strZStepUnit, u"nm");
  SetPadded(h.strXLengthUnit, u"mm");
  SetPadded(h.strYLengthUnit, u"mm");
  SetPadded(h.strZLengthUnit, u"\u00B5m");
  // 1000 fits the units above: 1 mm is 1000 µm, and 1 µm is 1000 nm.
  h.fXUnitRatio = h.fYUnitRatio = h.fZUnitRatio = 1000.0f;

  // the block from the word after the ratios through nPrivateSize
  Zero(h.reserved288);
  h.nInverted = 0;
  h.nRectified = 0;
  Zero(h.reserved294);
  h.nSecond = h.nMinute = h.nHour = h.nDay = h.nMonth = h.nYear = 0;
  Zero(h.reserved318);
  h.fAcquisitionLength = 0;
  Zero(h.reserved324);
  h.nCommentSize = 0;
  h.nPrivateSize = 0;

  h.fXOffset = h.fYOffset = h.fZOffset = 0;
}
