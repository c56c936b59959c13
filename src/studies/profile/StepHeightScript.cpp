// The step-height frame driven by a page button or a command file: the button actions, and the
// script commands that move the bars and set the filter. Script words are read as numbers and unit
// words only; a command that cannot be read changes nothing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "CustomEdit.h"
#include "KXMatrix16.h"
#include "StepHeightMeasurementReserve.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "resource.h"
#include "Utilities.h"

namespace {

// Tokenize skips runs of spaces and sets the position to -1 once no word is left, which ends the
// loop, so an empty or blank text gives no words.
std::vector<CString> Words(const CString& text) {
  std::vector<CString> words;
  int at = 0;
  for (CString w = text.Tokenize(u" ", at); at >= 0; w = text.Tokenize(u" ", at))
    if (!w.IsEmpty()) words.push_back(w);
  return words;
}

bool ReadFinite(const CString& word, double& value) { return ParseWholeDouble(word, value) && std::isfinite(value); }

}  // namespace

void CStepHeightMeasurementReserve::GetButtonActions(std::vector<TButtonAction>& actions) const {
  actions.clear();
  const char16_t* names[] = {u"Parameters", u"Automatic", u"2 zones", u"2 bars"};
  for (int i = 0; i < 4; ++i) actions.push_back({i, names[i], names[i]});
}

// The action number follows the order of the names in GetButtonActions, so the two tables must
// change together; a number outside 0 to 3 returns FALSE.
BOOL CStepHeightMeasurementReserve::RunButtonAction(int nAction) {
  static constexpr UINT kCommands[4] = {ID_STUDY_PARAMETER_LIST, ID_STEP_AUTOMATIC_METHOD, ID_STEP_MANUAL_METHOD,
                                        ID_STEP_TWO_BARS};
  if (nAction < 0 || nAction >= 4) return FALSE;
  return OnCommand(kCommands[nAction]);
}

// Runs the commands from left to right and returns 0 at the first one refused, while those before
// it keep their effect. A text without words returns 1.
int CStepHeightMeasurementReserve::ExecuteTextCommand(const CString& strCommand) {
  if (!dynamic_cast<CKXMatrix16*>(GetStudiable())) return 0;
  const std::vector<CString> words = Words(strCommand);
  size_t at = 0;
  while (at < words.size()) {
    const CString& keyword = words[at];
    if (keyword == u"MOVE_BARS") {
      if (at + 5 >= words.size()) return 0;
      const CString& unit = words[at + 5];
      double x[4];
      for (int i = 0; i < 4; ++i)
        if (!ReadFinite(words[at + 1 + i], x[i])) return 0;
      CString lower = unit;
      lower.MakeLower();
      double scale;
      if (lower == u"percent") {
        scale = 0.01;
      } else {
        if (!m_pBankProfile || !IsSameUnitFamily(unit, m_pBankProfile->GetLengthUnit(AXIS_X))) return 0;
        const double length = m_pBankProfile->GetXLengthMm();
        const double factor = UnitToMillimetreFactor(unit);
        // a one-point profile has no length to place a bar on
        if (!(length > 0) || !(factor > 0)) return 0;
        // Positions are kept as fractions of the profile length: on a 4 mm profile, 1 mm gives 1 /
        // 4 = 0.25, as 25 percent does.
        scale = factor / length;
      }
      // Every product is checked before the first bar is touched, so an overflow cannot leave only
      // some of the bars moved.
      for (int i = 0; i < 4; ++i)
        if (!std::isfinite(x[i] * scale)) return 0;
      // An inactive bar still uses up its number, and a position past an end is held there: 120
      // percent gives 1.2, clamped to 1.
      for (int i = 0; i < 4 && i < static_cast<int>(m_Bars.size()); ++i)
        if (m_Bars[i].m_bActive) m_Bars[i].m_dPosition = std::clamp(x[i] * scale, 0.0, 1.0);
      RebuildBarMovers();
      InvalidateInViews();
      at += 6;
    } else if (keyword == u"SET_FILTER") {
      if (at + 3 >= words.size()) return 0;
      double type = 0, cutoff = 0;
      if (!ReadFinite(words[at + 1], type) || type != std::floor(type) || std::fabs(type) > 1e6) return 0;
      if (!ReadFinite(words[at + 2], cutoff)) return 0;
      const double factor = UnitToMillimetreFactor(words[at + 3]);
      // A cut-off of zero or less keeps the stored one, so its unit word must be present but need
      // not be a known unit.
      if (cutoff > 0 && !(factor > 0)) return 0;
      m_nFilterType = SaturatedLong(type);
      if (cutoff > 0) m_dCutoff = cutoff * factor;
      m_strCutoffUnit = u"mm";
      m_nCutoffIndex = 5;
      FilterProfile();
      ComputeMeasure();
      InvalidateInViews();
      at += 4;
    } else {
      // An unknown keyword and all the words after it go to the base class, whose result is
      // returned; this loop does not resume after them.
      CString rest;
      for (size_t k = at; k < words.size(); ++k) rest += (k > at ? u" " : u"") + words[k];
      return CProfileMeasureReserve::ExecuteTextCommand(rest);
    }
  }
  return 1;
}
