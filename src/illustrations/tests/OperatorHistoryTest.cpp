// The operator history: the chain walked from the frame's item (titles in the order applied, first
// lines only, a missing input ending it), the boxes and connectors to the pixel, the text colour
// rule, the colour picks, its settings and its archive.
#include <QImage>

#include <memory>
#include <vector>

#include "BankItem.h"
#include "CmdUI.h"
#include "KXMenu.h"
#include "Operator.h"
#include "OperatorHistoryReserve.h"
#include "ProfileAccess.h"
#include "StandardColors.h"
#include "illustrations_fixture.h"
#include "resource.h"

namespace illustrations_test {

namespace {

// The tests link entries in the fixture's document into derivation chains, place a
// COperatorHistoryReserve on one of them and compare what it holds and draws with values worked
// out by hand. Derive appends an entry and returns its position, New makes an initialised frame on
// a position, and Drawn renders that frame into an image. The chain is ready once New returns, so
// an entry is derived or edited first and the frame made afterwards. The archive test reads this
// marker back behind each record it builds.
constexpr DWORD kHistoryEnd = 0x415C0123;

// Answers kind 1 with the title and all other kinds with a question mark, so a box filled from the
// wrong kind of description fails the text comparison.
class CTitledOperator : public COperator {
 public:
  explicit CTitledOperator(const char16_t* pszTitle) : m_strTitle(pszTitle) {}
  CString GetDescription(int nKind, const CKXObject*) const override { return nKind == 1 ? m_strTitle : CString(u"?"); }
  CString m_strTitle;
};

// COLORREF keeps red in its low byte and QRgb keeps blue there, so the channels are repacked one
// by one. The full alpha that qRgb sets matches what QImage::pixel returns for Format_RGB32.
QRgb Rgb(int nCode) {
  const COLORREF c = GetStandardColor(nCode);
  return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

class OperatorHistory : public IllustrationsTest {
 protected:
  // An entry made by an operator of that title from the entry at nSource; its position.
  int Derive(const char16_t* pszTitle, int nSource) {
    auto* op = new CTitledOperator(pszTitle);
    // The input is recorded by the entry's id, not by its position, so the position the caller
    // passes is looked up in the bank first.
    op->m_aInputIds.Add(static_cast<UINT>(m_doc->m_Bank.GetItemAt(nSource)->m_nId));
    op->BindDocument(m_doc.get());
    m_doc->AddToBank(op, new CKXMatrix16(40, 30), FALSE);
    // The new entry is taken to be the last one in the bank, which makes its position the count
    // less one.
    return static_cast<int>(m_doc->m_Bank.GetCount()) - 1;
  }
  // The document, position and rectangle are set before InitReserve. The default rectangle is 200
  // wide and 280 high, which the box arithmetic in the tests relies on.
  std::unique_ptr<COperatorHistoryReserve> New(int nPosition, const CRect& rect = CRect(10, 10, 210, 290)) {
    auto f = std::make_unique<COperatorHistoryReserve>();
    f->m_pDocument = m_doc.get();
    f->m_nBankPosition = nPosition;
    f->SetRect(rect);
    EXPECT_TRUE(f->InitReserve());
    return f;
  }
  // The image reaches 10 pixels past the frame and starts magenta, so a pixel the frame leaves
  // alone can be told from one it paints. No file is written without a picture name.
  QImage Drawn(COperatorHistoryReserve& f, const char* picture = nullptr) {
    const CRect r = f.GetRect();
    QImage img(r.right + 10, r.bottom + 10, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 255));
    CDC dc;
    dc.CreateOnImage(&img);
    f.DoDrawings(&dc, r.left, r.top, r.right, r.bottom);
    dc.DeleteDC();
    if (picture) img.save(QString::fromStdString(Picture(picture)));
    return img;
  }
};

}  // namespace

TEST_F(OperatorHistory, ChainsFromTheOriginal) {
  // The last box is expected to show only "Bumps", the part of the name before the ">".
  m_pSurface->SetName(u"Bumps>levelled copy");
  const int a = Derive(u"Levelling\nLeast squares", 0);
  const int b = Derive(u"Zoom", a);
  const int c = Derive(u"Filtering", b);
  // With n operators there are n + 2 texts and the minimum height is 35 * (n + 3): 105 for none,
  // 140 for one and 210 for three.
  const struct {
    int position;
    std::vector<const char16_t*> texts;
    int minHeight;
  } rows[] = {
      {0, {u"Current surface", u"Original studiable: Bumps"}, 105},
      {a, {u"Current surface", u"Levelling", u"Original studiable: Bumps"}, 140},
      {c, {u"Current surface", u"Filtering", u"Zoom", u"Levelling", u"Original studiable: Bumps"}, 210},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.position);
    auto f = New(r.position);
    ASSERT_EQ(f->m_Texts.size(), r.texts.size());
    for (size_t i = 0; i < r.texts.size(); ++i) EXPECT_EQ(f->m_Texts[i], CString(r.texts[i]));
    EXPECT_EQ(f->GetMinHeight(), r.minHeight);
  }
}

TEST_F(OperatorHistory, ABrokenDerivationEndsTheChain) {
  const int a = Derive(u"Levelling", 0);
  const int b = Derive(u"Zoom", a);
  // No input: the zoom's entry stands as an original.
  m_doc->m_Bank.GetItemAt(b)->m_pOperator->m_aInputIds.RemoveAll();
  auto f = New(b);
  EXPECT_EQ(f->m_nOperatorCount, 0);
  // An input naming no entry: the same.
  m_doc->m_Bank.GetItemAt(b)->m_pOperator->m_aInputIds.Add(999);
  // Each edit of the inputs is followed by a new frame, so that the chain is walked again.
  f = New(b);
  EXPECT_EQ(f->m_nOperatorCount, 0);
  // A derivation that loops ends after as many steps as the bank has entries.
  COperator* op = m_doc->m_Bank.GetItemAt(a)->m_pOperator;
  // Position a now takes its input from b and b takes its input from a. Index 0 exists in both
  // arrays, from Derive for a and from the Add of 999 for b.
  op->m_aInputIds[0] = static_cast<UINT>(m_doc->m_Bank.GetItemAt(b)->m_nId);
  m_doc->m_Bank.GetItemAt(b)->m_pOperator->m_aInputIds[0] = static_cast<UINT>(m_doc->m_Bank.GetItemAt(a)->m_nId);
  f = New(b);
  EXPECT_LE(f->m_nOperatorCount, static_cast<int>(m_doc->m_Bank.GetCount()));
}

TEST_F(OperatorHistory, BoxesConnectorsAndTexts) {
  const int a = Derive(u"Levelling", 0);
  // The inner call runs first, so the chain from c reads Zoom, Filtering, Levelling and then the
  // original.
  const int c = Derive(u"Zoom", Derive(u"Filtering", a));
  const CRect rect(10, 10, 210, 290);
  // n = 3: h = 280 / 11 = 25, m = 2 * (200 / 20) = 20.
  auto f = New(c, rect);
  f->m_BackColor = 6;
  const QImage img = Drawn(*f, "history-3-operators");
  const int h = 25, m = 20, mid = 10 + 100;
  // The height falls into 11 bands of 25 pixels and box i fills band 2i, counted from one. Box 1
  // covers 35 to 60 and box 5 covers 235 to 260, with a connector in each band between.
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    const int top = 10 + (2 * i - 1) * h, bottom = 10 + 2 * i * h;
    const bool end = i == 1 || i == 5;
    // The outline in the line colour; inside the box's colour.
    EXPECT_EQ(img.pixel(10 + m + h, top), Rgb(0));
    EXPECT_EQ(img.pixel(10 + m + h, top + 3), Rgb(end ? f->m_SurfaceColor : f->m_OperatorColor));
    // Rounded ends leave the corner to the background; plain boxes fill it.
    EXPECT_EQ(img.pixel(10 + m, top) == Rgb(6), end);
    if (i < 5) {
      // The connector is exactly three pixels wide, so the pixels two to either side of the middle
      // must already be background.
      for (int dx = -1; dx <= 1; ++dx) EXPECT_EQ(img.pixel(mid + dx, bottom + 2), Rgb(0));
      EXPECT_EQ(img.pixel(mid - 2, bottom + 2), Rgb(6));
      EXPECT_EQ(img.pixel(mid + 2, bottom + 2), Rgb(6));
    }
  }
  EXPECT_EQ(img.pixel(12, 12), Rgb(6));
  // Background 7 leaves the page.
  f->m_BackColor = kNoColourEntry;
  EXPECT_EQ(Drawn(*f, "history-background-7").pixel(12, 12), qRgb(255, 0, 255));
  // 40 pixels with one operator: h = 5, no texts.
  auto low = New(a, CRect(10, 10, 210, 50));
  low->m_nOperatorCount = 1;
  const QImage small = Drawn(*low, "history-40-pixels");
  int black = 0;
  // The first box covers rows 15 to 20. Leaving out its outline rows and its ends means a black
  // pixel found here could only be text.
  for (int y = 10 + 5 + 1; y < 10 + 10 - 1; ++y)
    for (int x = 40; x < 180; ++x) black += small.pixel(x, y) == Rgb(0);
  EXPECT_EQ(black, 0);
  // Nothing is compared here; the run covers drawing a chain without operators.
  Drawn(*New(0), "history-0-operators");
}

TEST_F(OperatorHistory, TextIsWhiteOnDarkBoxes) {
  const struct {
    int colour;
    BOOL white;
  } rows[] = {{0, TRUE}, {6, FALSE}, {32, TRUE}};
  for (const auto& r : rows) EXPECT_EQ(COperatorHistoryReserve::NeedsWhiteText(r.colour), r.white) << r.colour;
  const int a = Derive(u"WWWWWWWW", 0);
  for (int colour : {0, 6}) {
    auto f = New(a, CRect(10, 10, 210, 290));
    f->m_OperatorColor = colour;
    const QImage img = Drawn(*f, colour == 0 ? "history-dark-boxes" : "history-light-boxes");
    // The operator box is the middle one of three: h = 280 / 7 = 40, rows 130..170.
    int text = 0;
    // Only pixels of the exact text colour count: 6 on the box of colour 0, and 0 on the box of
    // colour 6. The range stays inside the outline, which is drawn in the line colour.
    for (int y = 132; y < 168; ++y)
      for (int x = 40; x < 180; ++x) text += img.pixel(x, y) == Rgb(colour == 0 ? 6 : 0);
    EXPECT_GT(text, 20);
  }
}

TEST_F(OperatorHistory, ColourPicks) {
  auto f = New(0);
  // The rows run in order on one frame. Entry 7 is taken for the background but refused for the
  // surface colour, which stays 34, and picking 13 reports no change because the operator colour
  // is already 13.
  const struct {
    UINT submenu;
    int entry;
    BOOL changed;
    int COperatorHistoryReserve::*member;
    int value;
  } rows[] = {
      {ID_STUDY_BACKGROUND_COLOR, 7, TRUE, &COperatorHistoryReserve::m_BackColor, 7},
      {ID_HISTORY_SURFACE_COLOR, 7, FALSE, &COperatorHistoryReserve::m_SurfaceColor, 34},
      {ID_HISTORY_SURFACE_COLOR, 20, TRUE, &COperatorHistoryReserve::m_SurfaceColor, 20},
      {ID_HISTORY_OPERATOR_COLOR, 13, FALSE, &COperatorHistoryReserve::m_OperatorColor, 13},
      {ID_HISTORY_OPERATOR_COLOR, 3, TRUE, &COperatorHistoryReserve::m_OperatorColor, 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.submenu << " " << r.entry);
    // The command id carries only the entry number, so the pending submenu has to be set before
    // each pick to say which colour is meant.
    f->m_nPendingFillInCommand = r.submenu;
    EXPECT_EQ(f->OnCommand(KX_FIRST_AUTO_COMMAND + static_cast<UINT>(r.entry)), r.changed);
    EXPECT_EQ((*f).*r.member, r.value);
  }
}

TEST_F(OperatorHistory, SettingsAndArchive) {
  auto f = New(0);
  f->m_BackColor = 12;
  f->m_SurfaceColor = 20;
  f->m_OperatorColor = 3;
  f->m_LineColor = 32;
  f->m_nPenWidth = 2;
  f->SaveSettings(FALSE, u"Memo");
  auto g = New(0);
  EXPECT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(g->m_LineColor, 32);
  EXPECT_EQ(g->m_nPenWidth, 2);
  EXPECT_EQ(g->m_OperatorColor, 3);
  // A profile without the history's values gives their defaults, the operator colour 11.
  f->CMetrologyReserve::SaveSettings(FALSE, u"Other");
  EXPECT_TRUE(g->LoadSettings(FALSE, u"Other"));
  EXPECT_EQ(g->m_OperatorColor, 11);
  EXPECT_EQ(g->m_BackColor, 4);
  EXPECT_EQ(g->m_SurfaceColor, 34);

  // The loads above went into g, so f still holds 12, 20 and 3.
  const Bytes stored = Store(f.get());
  auto back = Load<COperatorHistoryReserve>(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_BackColor, 12);
  EXPECT_EQ(back->m_SurfaceColor, 20);
  EXPECT_EQ(back->m_OperatorColor, 3);
  // Storing the loaded frame again must give the same bytes, which shows up a field that is
  // written but not read back.
  EXPECT_EQ(Store(back.get()), stored);
  for (unsigned schema : {1u, 2u}) {
    SCOPED_TRACE(schema);
    // The record is written by hand: class tag, inherited part, then background, surface and
    // operator colour, with a block of zeros from schema 2 on. The background 5 differs from the
    // 12 in f, so it can only come from this record.
    const Bytes fixture = StoreWith([&](CArchive& ar) {
      TClassTag tags{ar, {}};
      tags.Object("COperatorHistoryReserve", schema);
      ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
      f->CMetrologyReserve::Serialize(ar);
      ar << static_cast<LONG>(5) << static_cast<LONG>(20) << static_cast<LONG>(3);
      if (schema >= 2) Zeros(ar, 64);
      ar << kHistoryEnd;
    });
    DWORD after = 0;
    auto h = Load<COperatorHistoryReserve>(fixture, 42, &after);
    ASSERT_TRUE(h);
    // The marker reads back correctly only if the load consumed exactly the fields of that schema.
    EXPECT_EQ(after, kHistoryEnd);
    EXPECT_EQ(h->m_BackColor, 5);
  }
}

}  // namespace illustrations_test
