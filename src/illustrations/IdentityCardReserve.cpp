/*
 * Fills a text frame with a card describing a studiable: its name and origin, its axes, its Z
 * range or object count, its series axis and its measurement parameters. BuildDescriptors turns
 * the studiable into an ordered array of line descriptors, which carry text, style and visibility,
 * and BuildText then has the base class write the text into the rich edit control. InitReserve
 * runs both in that order and, for a frame built from a rectangle, enlarges it once until the text
 * fits. The fixed lines are known by position only, so GetFixedLineKeys, BuildDescriptors, the
 * settings exchange and the reading of old archives must agree on their order.
 */
#include "IdentityCardReserve.h"

#include <algorithm>
#include <memory>

#include "Archive.h"
#include "BankItem.h"
#include "BinaryMatrix.h"
#include "DC.h"
#include "DiscGeometry.h"
#include "DisplayedValues.h"
#include "DocWindows.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "RichEditCtrlForTextReserve.h"
#include "SeriesAxis.h"
#include "resource.h"
#include "Utilities.h"

// VERSIONABLE_SCHEMA stops MFC from rejecting objects stored under another schema number; the
// branches of Serialize for schemas below 20 depend on it.
IMPLEMENT_SERIAL(CIdentityCardReserve, CTextReserve, VERSIONABLE_SCHEMA | 20)

namespace {

// One turn in radians, compared with GetDiscExtent.
constexpr double kFullTurn = 6.283185307179586;

CString CardString(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

CString CardNamed(UINT id, const CString& axis) { return FormatStringById(id, axis.GetString()); }

// Numbers as results show them: padded with trailing zeros unless asked not to (or the user said so).
CString CardNumber(double v, BOOL bNoPad = FALSE) {
  const CNumbersPrefs& prefs = GetNumbersPrefs();
  return FormatToDigits(prefs.m_nSignificantDigits, bNoPad || prefs.m_bDeleteLeadingZerosOnResults, v);
}

int CardUIFontPointSize() {
  const int language = DocWindows().GetInterfaceLanguage();
  return language == 5 || language == 6 ? 11 : 10;
}

// Which blocks of lines a studiable gets.
struct TCardShape {
  // Null when the studiable is no matrix or is a series without members; no axis lines are made
  // then, even if pSeries is set.
  CKXMatrix16* pMatrix = nullptr;
  const CKXMatrix16Series* pSeries = nullptr;
  BOOL bBinary = FALSE;
  // More than one row: a single profile has no Y axis block.
  BOOL bRows = FALSE;
  BOOL bZ = FALSE;
  BOOL bAbsoluteZ = FALSE;
};

// Accepts null, which gives an empty shape. Both GetFixedLineKeys and BuildDescriptors decide
// their blocks from this one result, which keeps keys and lines in step.
TCardShape ShapeOf(CKXObject* s) {
  TCardShape shape;
  shape.pMatrix = CIdentityCardReserve::GetCardMatrix(s);
  shape.pSeries = dynamic_cast<const CKXMatrix16Series*>(s);
  if (!shape.pMatrix) return shape;
  shape.bBinary = dynamic_cast<CBinaryMatrix*>(s) != nullptr;
  shape.bRows = shape.pMatrix->GetNy() > 1;
  // A binary image gets an object count in place of a Z axis, and a series gets a Z axis only when
  // its range comes from its members.
  shape.bZ = !shape.bBinary && (!shape.pSeries || shape.pSeries->m_bZRangeFromMembers);
  shape.bAbsoluteZ = shape.pMatrix->m_bZAbsolute;
  return shape;
}

}  // namespace

BOOL IsFullTurnDisc(const CKXMatrix16* pMatrix) {
  return pMatrix && pMatrix->GetStudiableType() == STUDIABLE_DISC && GetDiscExtent(pMatrix) >= kFullTurn;
}

// ---- construction ----

CIdentityCardReserve::CIdentityCardReserve() { InitDefaults(); }

CIdentityCardReserve::CIdentityCardReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CTextReserve(pView, rect, nBankPosition) {
  InitDefaults();
  // Only a frame created with a rectangle is enlarged to its text; InitReserve uses this flag up
  // on its first call.
  m_bGrowPending = TRUE;
}

// InitDefaults runs after the copy, so the fields it sets end at their defaults whatever the
// source held.
CIdentityCardReserve::CIdentityCardReserve(const CIdentityCardReserve& other) : CTextReserve() {
  other.CopyTextTo(*this);
  InitDefaults();
  BuildText(nullptr);
}

// The array owns its descriptors, which BuildDescriptors allocates with new.
CIdentityCardReserve::~CIdentityCardReserve() { DeleteObArrayElements(m_Descriptors); }

void CIdentityCardReserve::InitDefaults() {
  m_nToolbarId = IDR_TEXT_TOOLBAR;
  m_nSettingsSectionId = IDS_IDENTITY_CARD_SECTION;
  m_bAutoUpdate = TRUE;
  m_bZScale = FALSE;
  m_bAutoPlacement = TRUE;
  m_bMetricUnits = IsMetricSystem() ? 1 : 0;
}

CKXObject* CIdentityCardReserve::GetCardStudiable() const { return m_pDocument ? GetNodeStudiable() : nullptr; }

// The first member stands for a whole series, so the X, Y and Z lines of a series are those of
// member 0. An empty series gives null.
CKXMatrix16* CIdentityCardReserve::GetCardMatrix(CKXObject* pStudiable) {
  if (auto* series = dynamic_cast<CKXMatrix16Series*>(pStudiable))
    return series->GetMemberArraySize() > 0 ? series->GetMember(0) : nullptr;
  return dynamic_cast<CKXMatrix16*>(pStudiable);
}

// ---- the lines ----

void CIdentityCardReserve::GetFixedLineKeys(std::vector<CString>& keys) const {
  // The keys must follow the order in which BuildDescriptors emits its lines, because
  // ExchangeSettings pairs them by index. A line added in one place needs its key at the same
  // place here. A profile with relative Z gives 7 + 4 + 4 = 15 keys; a surface with absolute Z
  // gives 7 + 4 + 4 + 6 = 21.
  keys = {u"Title", u"StudiableName", u"OperatorName", u"FileName", u"MeasureDate", u"MeasureDuration",
          u"GaugeResolution"};
  const TCardShape shape = ShapeOf(GetCardStudiable());
  if (!shape.pMatrix) return;
  for (const char16_t* k : {u"XAxisName", u"XAxisLength", u"XAxisSize", u"XAxisSpacing"}) keys.emplace_back(k);
  if (shape.bRows)
    for (const char16_t* k : {u"YAxisName", u"YAxisLength", u"YAxisSize", u"YAxisSpacing"}) keys.emplace_back(k);
  if (shape.bBinary) {
    keys.emplace_back(u"BinaryImage");
    keys.emplace_back(u"NumberOfGrains");
  } else if (shape.bZ) {
    keys.emplace_back(u"ZAxisName");
    keys.emplace_back(u"ZAxisLength");
    if (shape.bAbsoluteZ) {
      keys.emplace_back(u"ZMin");
      keys.emplace_back(u"ZMax");
    }
    keys.emplace_back(u"ZAxisSize");
    keys.emplace_back(u"ZAxisSpacing");
  }
  if (shape.pSeries)
    for (const char16_t* k : {u"TAxisName", u"TAxisLength", u"TAxisSize", u"TAxisSpacing"}) keys.emplace_back(k);
}

// With bRebuild false, existing lines keep their style and visibility and only their name and text
// are refreshed, so the user's formatting survives an update. With TRUE, or with no lines yet,
// they are made anew from the template. Without a studiable no line is added.
void CIdentityCardReserve::BuildDescriptors(BOOL bRebuild) {
  if (m_Descriptors.GetSize() == 0) bRebuild = TRUE;
  if (bRebuild) DeleteObArrayElements(m_Descriptors);
  CKXObject* s = GetCardStudiable();
  if (!s) return;

  // The line lambda captures this template by reference, so each change of it below applies to the
  // new lines that follow: size 10 for the title, 8 for the identity lines, 9 from the axes on.
  // New parameter lines take the last value set.
  CDisplayedValueDescriptor tmpl;
  tmpl.m_Style.m_strFontName = CardString(IDS_FONT_FACE_FIXED);
  tmpl.m_Style.m_nFontSize = 10;
  tmpl.m_bVisible = TRUE;
  const CString lf(u"\n"), tab(u"\t"), blank(u" ");

  INT_PTR position = 0;
  // Line n of the previous build is line n of this one; past its end every line is new.
  auto line = [&](const CString& name, const CString& text, int nExtra, BOOL bMissing) {
    CDisplayedValueDescriptor* d = nullptr;
    if (!bRebuild && position < m_Descriptors.GetSize() && m_Descriptors[position]) {
      d = m_Descriptors[position];
    } else {
      d = new CDisplayedValueDescriptor(tmpl);
      // nExtra is 0 for a plain line, 1 for a bold heading and 2 for the title, which is bold and
      // has its own alignment.
      if (nExtra >= 1) d->m_Style.m_bBold = TRUE;
      if (nExtra == 2) {
        d->m_Style.m_nHorzAlign = 2;
        d->m_Style.m_nFontSize = 10;
      }
      // A missing value hides the line only when the line is created. A reused line keeps its
      // visibility whether or not its value has since appeared or gone.
      if (bMissing) d->m_bVisible = FALSE;
      if (position < m_Descriptors.GetSize()) {
        delete m_Descriptors[position];
        m_Descriptors[position] = d;
      } else {
        m_Descriptors.Add(d);
        bRebuild = TRUE;
      }
    }
    d->m_nNameStringId = 0;
    d->m_strName = name;
    // m_strUnit carries the entire text of the line, with its caption, tabs and line feeds, not
    // just a unit.
    d->m_strUnit = text;
    ++position;
  };
  // A missing value is written as "?", which is what shows if the user makes the hidden line
  // visible.
  auto identity = [&](UINT nName, UINT nLead, const CString& value, BOOL bMissing) {
    line(CardString(nName), CardString(nLead) + tab + (bMissing ? CString(u"?") : value) + lf, 0, bMissing);
  };

  line(CardString(IDS_PERSONAL_TITLE_NAME), CardString(IDS_CARD_TITLE) + lf + lf, 2, FALSE);
  tmpl.m_Style.m_nFontSize = 8;
  tmpl.m_Style.m_bBold = FALSE;
  line(CardString(IDS_CARD_NAME_OF_STUDIABLE), CardString(IDS_CARD_NAME) + tab + s->GetName() + lf, 0, FALSE);
  const CString op = s->GetOperatorName(), path = s->GetFilePath(), date = s->GetDateText();
  identity(IDS_CARD_MEASURED_BY_NAME, IDS_CARD_MEASURED_BY, op, op.IsEmpty());
  identity(IDS_CARD_FILENAME_NAME, IDS_CARD_FILENAME, path, path.IsEmpty());
  identity(IDS_CARD_MEASURING_DATE_NAME, IDS_CARD_CREATED_ON, date, date.IsEmpty());
  // Written as a negated comparison, so that zero, a negative duration and NaN all count as
  // missing.
  identity(IDS_CARD_MEASURE_DURATION_NAME, IDS_CARD_MEASURE_DURATION, FormatDuration(s->m_dMeasureDuration),
           !(s->m_dMeasureDuration > 0));
  const double resolution = s->GetDisplayGaugeResolution(CurrentComputationContext());
  identity(IDS_CARD_GAUGE_RESOLUTION_NAME, IDS_CARD_GAUGE_RESOLUTION,
           CardNumber(resolution) + blank + s->GetDisplayGaugeResolutionUnit(CurrentComputationContext()), !(resolution > 0));

  const TCardShape shape = ShapeOf(s);
  if (CKXMatrix16* m = shape.pMatrix) {
    tmpl.m_Style.m_nFontSize = 9;
    // Adds the four lines of one axis, in the order name, length, size, spacing that the keys
    // expect. The heading starts with a line feed, which leaves a blank line before the block.
    auto axis = [&](const CString& name, const CString& length, const CString& size, const CString& spacing) {
      line(CardNamed(IDS_CARD_AXIS_NAME_NAME, name), lf + CardString(IDS_CARD_AXIS) + blank + name + lf, 1, FALSE);
      line(CardNamed(IDS_CARD_AXIS_LENGTH_NAME, name), tab + CardString(IDS_MF_LENGTH_CAPTION) + tab + length + lf, 0, FALSE);
      line(CardNamed(IDS_CARD_AXIS_SIZE_NAME, name), tab + CardString(IDS_CARD_SIZE) + tab + size + lf, 0, FALSE);
      line(CardNamed(IDS_CARD_AXIS_SPACING_NAME, name), tab + CardString(IDS_CARD_SPACING) + tab + spacing + lf, 0, FALSE);
    };
    axis(m->GetAxisName(AXIS_X), CardNumber(m->GetXExtent()) + blank + SubstituteMicroSign(m->GetLengthUnit(AXIS_X)),
         CardNumber(m->GetNx(), TRUE) + blank + CardString(IDS_POINTS),
         CardNumber(m->GetStep(AXIS_X)) + blank + m->GetStepUnit(AXIS_X));
    if (shape.bRows) {
      // The length spans the intervals between lines, one fewer than the lines: 5 lines at a step
      // of 2 and a ratio of 1 give 8.
      double yLength = (m->GetNy() - 1) * m->m_dYStep / m->m_dYRatio;
      // A disc covering a full turn shows its angular extent in degrees instead, so 2π gives 360.
      if (IsFullTurnDisc(m)) yLength = GetDiscExtent(m) * kDegreesPerRadian;
      axis(m->GetAxisName(AXIS_Y), CardNumber(yLength) + blank + SubstituteMicroSign(m->GetLengthUnit(AXIS_Y)),
           CardNumber(m->GetNy(), TRUE) + blank + CardString(IDS_LINES),
           CardNumber(m->GetStep(AXIS_Y)) + blank + m->GetStepUnit(AXIS_Y));
    }
    if (shape.bBinary) {
      auto* image = static_cast<CBinaryMatrix*>(m);
      line(CardString(IDS_CARD_BINARY_IMAGE_NAME), lf + CardString(IDS_CARD_BINARY_IMAGE) + lf, 1, FALSE);
      // An image never labelled is labelled here: its Z maximum becomes the number of objects.
      if (image->GetZMax() < 1) {
        // Both calls change the studiable itself, not a copy, so merely building the card can
        // alter the image. Once the maximum reaches 1, later builds skip this step.
        image->Binarize();
        image->LabelRegions();
      }
      // The count is the span of the labels: a background of 0 and a highest label of 12 give 12.
      line(CardString(IDS_CARD_OBJECTS_IN_IMAGE),
           tab + CardString(IDS_CARD_SIZE) + tab +
               FormatNumberWithPrefs(static_cast<double>(image->GetZMax()) - image->GetZMin()) + lf,
           0, FALSE);
    } else if (shape.bZ) {
      const CString zName = m->GetAxisName(AXIS_Z);
      const CString zUnit = SubstituteMicroSign(m->GetLengthUnit(AXIS_Z));
      const double zMin = m->GetZMin(), zMax = m->GetZMax();
      // Physical height of one Z digit. With digits from -200 to 800, 0.01 per digit and an offset
      // of 5, the length is 10, the minimum 3, the maximum 13 and the size 1000 digits. The offset
      // cancels out of the length, so only the minimum and maximum add it.
      const double perStep = m->m_dZStep / m->m_dZRatio;
      line(CardNamed(IDS_CARD_AXIS_NAME_NAME, zName), lf + CardString(IDS_CARD_AXIS) + blank + zName + lf, 1, FALSE);
      line(CardNamed(IDS_CARD_AXIS_LENGTH_NAME, zName),
           tab + CardString(IDS_MF_LENGTH_CAPTION) + tab + CardNumber((zMax - zMin) * perStep) + blank + zUnit + lf, 0, FALSE);
      if (shape.bAbsoluteZ) {
        line(CardString(IDS_CARD_Z_MIN_NAME),
             tab + CardString(IDS_CARD_Z_MIN) + tab + CardNumber(m->m_dZOffset + zMin * perStep) + blank + zUnit + lf, 0, FALSE);
        line(CardString(IDS_CARD_Z_MAX_NAME),
             tab + CardString(IDS_CARD_Z_MAX) + tab + CardNumber(m->m_dZOffset + zMax * perStep) + blank + zUnit + lf, 0, FALSE);
      }
      line(CardNamed(IDS_CARD_AXIS_SIZE_NAME, zName),
           tab + CardString(IDS_CARD_SIZE) + tab + CardNumber(zMax - zMin, TRUE) + blank + CardString(IDS_DIGITS) + lf, 0, FALSE);
      line(CardNamed(IDS_CARD_AXIS_SPACING_NAME, zName),
           tab + CardString(IDS_CARD_SPACING) + tab + CardNumber(m->GetStep(AXIS_Z)) + blank + m->GetStepUnit(AXIS_Z) + lf, 0,
           FALSE);
    }
    // The members form the T axis, whose length again counts intervals: 10 members at a step of
    // 0.5 and a ratio of 1 give 4.5.
    if (const CKXMatrix16Series* series = shape.pSeries) {
      const CString t(u"T");
      const UINT members = s->GetStudiableType() == STUDIABLE_PROFILE_SERIES ? IDS_SPA_PROFILES : IDS_SPA_SURFACES;
      axis(t,
           CardNumber((series->m_nMemberCount - 1) * series->m_dSeriesStep / series->m_dSeriesRatio) + blank +
               GetSeriesAxisUnit(*series),
           CardNumber(series->m_nMemberCount) + blank + CardString(members),
           CardNumber(series->m_dSeriesStep) + blank + GetSeriesAxisName(*series));
    }
  }

  // The measurement parameters replace whatever follows the fixed lines, matched by key code.
  const INT_PTR k = position;
  // The new parameter lines are gathered apart because the old ones, still in m_Descriptors from
  // index k on, are searched while this array fills.
  TDisplayedValueDescriptorArray parameters;
  if (const CMeasurementParameterList* list = s->GetMeasurementParameters()) {
    const CString memo = CString(u"Memo\\") + CardString(IDS_IDENTITY_CARD_SECTION);
    BOOL first = TRUE;
    for (POSITION pos = list->GetHeadPosition(); pos;) {
      const CMeasurementParameter* p = list->GetNext(pos);
      if (!p) continue;
      CDisplayedValueDescriptor* d = nullptr;
      // The first old line with the parameter's id is copied, which keeps its style and visibility
      // even if the list has been reordered. A parameter seen for the first time starts from the
      // template, with its visibility read from the stored settings.
      for (INT_PTR i = k; i < m_Descriptors.GetSize() && !d; ++i)
        if (m_Descriptors[i] && m_Descriptors[i]->m_nOwnerIndex == p->nId) d = new CDisplayedValueDescriptor(*m_Descriptors[i]);
      if (!d) {
        d = new CDisplayedValueDescriptor(tmpl);
        d->m_bVisible = TRUE;
        d->m_nOwnerIndex = p->nId;
        d->LoadVisibility(memo, p->strKey);
      }
      d->m_nNameStringId = 0;
      d->m_strName = p->GetDisplayName();
      // Only the first parameter gets a leading line feed, which separates the block from the
      // lines above.
      d->m_strUnit = (first ? lf : CString()) + p->GetDisplayLine() + lf;
      first = FALSE;
      parameters.Add(d);
    }
  }
  // The old tail can go only now that its lines have been copied. Without a parameter list this
  // simply removes it, including fixed lines left over from a studiable that had more of them. The
  // new descriptors then pass into the ownership of m_Descriptors.
  for (INT_PTR i = k; i < m_Descriptors.GetSize(); ++i) delete m_Descriptors[i];
  m_Descriptors.SetSize(k);
  for (INT_PTR i = 0; i < parameters.GetSize(); ++i) m_Descriptors.Add(parameters[i]);
}

// Replaces the whole content of the control from the current descriptors, and does nothing while
// the control has no window. Call BuildDescriptors first if the studiable has changed.
void CIdentityCardReserve::BuildText(void* pData) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  m_pEdit->SetSel(0, -1);
  m_pEdit->ReplaceSel(u"", FALSE);
  m_pEdit->SetSel(0, 0);
  // Tab stops are in twips, so 200 and 1200 are 10 and 60 points: detail lines begin with a tab to
  // reach the first and put their value at the second. They are set on the emptied control, before
  // the base class inserts the text.
  PARAFORMAT pf{};
  pf.cbSize = sizeof(pf);
  pf.dwMask = PFM_TABSTOPS;
  pf.cTabCount = 2;
  pf.rgxTabs[0] = 200;
  pf.rgxTabs[1] = 1200;
  m_pEdit->SetParaFormat(pf);
  CTextReserve::BuildText(pData);
  m_pEdit->SetSel(0, 0);
  // Filling the control must not count as an edit by the user.
  m_pEdit->SetModify(FALSE);
}

BOOL CIdentityCardReserve::InitReserve() {
  // Lines that already exist, such as those read from an archive, are refreshed and not recreated,
  // so their formatting is kept.
  BuildDescriptors(m_Descriptors.GetSize() == 0);
  BuildText(nullptr);
  // Growing measures the text in the control, so it has to follow BuildText. The flag is cleared
  // so that later calls leave the frame's size alone.
  if (m_bGrowPending) {
    m_bGrowPending = FALSE;
    GrowToText();
  }
  return TRUE;
}

// Lays the text out in the inner rectangle without drawing it and checks whether the last
// character was reached. Answers TRUE when there is no window or device context to measure with,
// so GrowToText then leaves the frame as it is.
BOOL CIdentityCardReserve::TextFits() const {
  if (!m_pEdit || !m_pEdit->m_hWnd) return TRUE;
  CDC dc;
  if (!dc.CreateCompatibleDC(nullptr)) return TRUE;
  CRect inner = m_rect;
  inner.DeflateRect(kInnerMargin, kInnerMargin);
  // Measured from the frame's own corner, fifteen twips a pixel: far down a long document the page's
  // twips are past a LONG.
  auto twips = [](int v) { return SaturatedLong(std::clamp(v * (1440.0 / 96.0), -2147483647.0, 2147483647.0)); };
  FORMATRANGE fr{};
  fr.hdc = fr.hdcTarget = dc.GetSafeHdc();
  // An inner width of 200 pixels becomes 3000 twips.
  fr.rc = fr.rcPage = RECT{0, 0, twips(inner.Width()), twips(inner.Height())};
  fr.chrg = CHARRANGE{0, -1};
  // A null range makes the control drop the layout data it caches for a device. This is done
  // before measuring, so nothing stale is used, and again afterwards, before the device context is
  // deleted.
  m_pEdit->FormatRange(nullptr, FALSE);
  const long fitted = m_pEdit->FormatRange(&fr, FALSE);
  m_pEdit->FormatRange(nullptr, FALSE);
  dc.DeleteDC();
  // FormatRange returns the index of the last character that fits plus one, so reaching the text
  // length means nothing was cut off.
  return fitted >= m_pEdit->GetTextLengthUnicode();
}

void CIdentityCardReserve::GrowToText() {
  if (TextFits()) return;
  // The lowest height that holds the text, searched between the frame's and a page's worth of lines.
  const CRect start = m_rect;
  // low is a height known to be too small and high the next one to try. From 100 the search tries
  // 200; if that fails, low becomes 200 and high 400, and once 400 fits the bisection works
  // between those two.
  int low = start.Height(), high = std::max(2 * low, 64);
  constexpr int kTallest = 4000;
  for (;;) {
    SetRect(CRect(start.left, start.top, start.right, start.top + high));
    if (TextFits()) break;
    // Text that does not fit even at the tallest height leaves the frame as it was.
    if (high >= kTallest) {
      SetRect(start);
      return;
    }
    low = high;
    high = std::min(2 * high, kTallest);
  }
  // Throughout, low does not hold the text and high does, so when they are one apart high is the
  // smallest height that fits.
  while (high - low > 1) {
    const int mid = (low + high) / 2;
    SetRect(CRect(start.left, start.top, start.right, start.top + mid));
    if (TextFits()) high = mid;
    else low = mid;
  }
  // Found at the top-left it had: the page then makes room for it.
  SetRect(start);
  ResizeToContent(CRect(start.left, start.top, start.right, start.top + high));
  RecomputeAspectRatio();
}

// ---- settings ----

void CIdentityCardReserve::SaveSettings(BOOL bFullPath, const CString& strProfile) {
  // A full path is used as it stands; otherwise the card's section name is appended as a subkey.
  // LoadSettings builds the path the same way.
  SaveSettingsOf(*this, TRUE, bFullPath ? strProfile : strProfile + u"\\" + CardString(IDS_IDENTITY_CARD_SECTION));
}

BOOL CIdentityCardReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  return LoadSettingsOf(*this, TRUE, bFullPath ? strProfile : strProfile + u"\\" + CardString(IDS_IDENTITY_CARD_SECTION));
}

BOOL CIdentityCardReserve::ExchangeSettings(CSettingsExchange& x) {
  const CString key = x.Key();
  // The text frame's settings come last on saving, first on reading: the lines are built from them.
  if (x.IsLoading()) {
    if (!CTextReserve::ExchangeSettings(x)) return FALSE;
    BuildDescriptors(m_Descriptors.GetSize() == 0);
  }
  std::vector<CString> keys;
  GetFixedLineKeys(keys);
  if (x.IsLoading()) {
    // Keys and lines are paired by index, and the shorter of the two ends the loop.
    for (size_t i = 0; i < keys.size() && static_cast<INT_PTR>(i) < m_Descriptors.GetSize(); ++i) {
      CDisplayedValueDescriptor* d = m_Descriptors[static_cast<INT_PTR>(i)];
      if (!d) continue;
      const BOOL before = d->m_bVisible;
      d->LoadVisibility(key, keys[i]);
      // A line the build hid for a missing value stays hidden.
      if (i < kIdentityLines) d->m_bVisible = before && d->m_bVisible;
    }
    return TRUE;
  }
  for (size_t i = 0; i < keys.size() && static_cast<INT_PTR>(i) < m_Descriptors.GetSize(); ++i)
    if (m_Descriptors[static_cast<INT_PTR>(i)]) m_Descriptors[static_cast<INT_PTR>(i)]->SaveVisibility(key, keys[i]);
  if (const CKXObject* s = GetCardStudiable())
    if (const CMeasurementParameterList* list = s->GetMeasurementParameters()) {
      // The nth parameter line is saved under the key of the nth list item, which relies on
      // BuildDescriptors having added these lines in list order.
      INT_PTR next = 0;
      for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i) {
        const CDisplayedValueDescriptor* d = m_Descriptors[i];
        if (!d || !list->ContainsId(d->m_nOwnerIndex)) continue;
        if (const CMeasurementParameter* p = list->GetItemAt(next++)) d->SaveVisibility(key, p->strKey);
      }
    }
  return CTextReserve::ExchangeSettings(x);
}

// ---- menu ----

BOOL CIdentityCardReserve::BuildContextMenu() {
  if (!CTextReserve::BuildContextMenu()) return FALSE;
  m_pMenu->AppendTextItem(MF_SEPARATOR);
  m_pMenu->AppendTextItem(0, ID_STUDY_PARAMETER_LIST, KXMenuTextFromResource(ID_STUDY_PARAMETER_LIST));
  m_pMenu->RemoveExtraSeparators();
  return TRUE;
}

// ---- archive ----

void CIdentityCardReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The base class tag written here is consumed by ReadSchemaAndBaseTag on reading; the order of
    // writes and reads must match.
    ar.SerializeClass(RUNTIME_CLASS(CTextReserve));
    CTextReserve::Serialize(ar);
    ar << static_cast<DWORD>(m_bMetricUnits != 0);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  // What follows the base data depends on the schema. Schema 1 has the bank id and the unit flag;
  // schema 5 adds a drawing parameter block, read and dropped, and 64 skipped bytes; schema 20 has
  // only the flag and the 64 bytes.
  const UINT schema = ReadSchemaAndBaseTag(ar, kSchema, RUNTIME_CLASS(CTextReserve));
  CTextReserve::Serialize(ar);
  LONG bankId = 0;
  DWORD metric = 1;
  if (schema < 20) ar >> bankId;
  ar >> metric;
  if (schema >= 2 && schema <= 9) ReadAndDiscardDefineDrawParam(ar);
  if (schema >= 3) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  m_bMetricUnits = metric != 0;
  if (schema < 20) {
    // The first bank item with that id; none leaves the card unbound.
    m_nBankPosition = -1;
    // Older archives name the item by id, while the frame keeps a zero-based position in the bank:
    // a match in the third node gives 2.
    if (m_pDocument) {
      int index = 0;
      for (POSITION pos = m_pDocument->m_Bank.GetHeadPosition(); pos; ++index)
        if (m_pDocument->m_Bank.GetNext(pos)->m_nId == bankId) {
          m_nBankPosition = index;
          break;
        }
    }
  }
  if (schema == 10) {
    // Schema 10 had no gauge-resolution line: it is inserted hidden where it belongs.
    if (CKXObject* s = GetCardStudiable()) {
      const BOOL bigger = dynamic_cast<CBinaryMatrix*>(s) || dynamic_cast<CKXMatrix16Series*>(s);
      // A surface with relative Z has 7 + 4 + 4 + 4 = 19 fixed lines, so 18 means the line is
      // absent. Index 6 follows the measure duration, and the lower bound of 6 keeps the insertion
      // inside the array or at its end. Without it each later line would take the style and
      // visibility of its neighbour at the next refresh.
      if (m_Descriptors.GetSize() < (bigger ? 20 : 19) && m_Descriptors.GetSize() >= 6) {
        // Only style and visibility are set here; the next BuildDescriptors without rebuild fills
        // in name and text and leaves the line hidden.
        auto* d = new CDisplayedValueDescriptor;
        d->m_bVisible = FALSE;
        d->m_Style.m_strFontName = CardString(IDS_FONT_FACE_FIXED);
        d->m_Style.m_nFontSize = CardUIFontPointSize();
        m_Descriptors.InsertAt(6, d);
      }
    }
  }
}
