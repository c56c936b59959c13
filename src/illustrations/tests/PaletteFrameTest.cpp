// The palette frame: the slices picks, where the strip, its labels and the "NM" swatch go, what it
// draws for other studiables, its settings and its archive of every schema.
#include <QImage>

#include <cstring>
#include <functional>
#include <set>

#include "CmdUI.h"
#include "KXMatrix16Series.h"
#include "Mask.h"
#include "PaletteReserve.h"
#include "ProfileAccess.h"
#include "StandardColors.h"
#include "ZAxisDisplayPrefs.h"
#include "illustrations_fixture.h"
#include "resource.h"

namespace illustrations_test {

namespace {

// Written straight after a hand-built record. Reading it back as the next DWORD shows that loading
// the frame took exactly the bytes of its schema, no more and no fewer.
constexpr DWORD kPaletteEnd = 0xA11E77E5;

// Keeps what an update handler sets. checked and radio start at -1, so a handler that never calls
// SetCheck or SetRadio can be told from one that passes FALSE. enabled starts at TRUE, so a
// command that is never disabled counts as enabled.
struct CStateProbe : CCmdUI {
  void Enable(BOOL bOn) override { enabled = bOn; }
  void SetCheck(int n) override { checked = n; }
  void SetRadio(BOOL bOn) override { radio = bOn; }
  BOOL enabled = TRUE;
  int checked = -1;
  int radio = -1;
};

// The texts a drawing writes, in order.
std::vector<CString> DrawnTexts(const std::function<void(CDC*)>& draw) {
  CMetaFileDC mf;
  EXPECT_TRUE(mf.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  draw(&mf);
  // Closing hands over the metafile handle, which has to be deleted here once its bits are copied.
  HENHMETAFILE h = mf.CloseEnhanced();
  // With no buffer the call only returns the size in bytes; the second call copies the records.
  std::vector<BYTE> rec(GetEnhMetaFileBits(h, 0, nullptr));
  GetEnhMetaFileBits(h, static_cast<UINT>(rec.size()), rec.data());
  DeleteEnhMetaFile(h);
  std::vector<CString> texts;
  auto word = [&](size_t at) {
    DWORD v;
    std::memcpy(&v, &rec[at], 4);
    return v;
  };
  // Each record starts with its type and its size, both DWORDs, and the size covers the whole
  // record. Adding it to the offset therefore leads to the next record.
  for (size_t at = 0; at + 8 <= rec.size();) {
    const DWORD size = word(at + 4);
    // A size below 8 cannot even hold the record's own header, and a size of 0 would keep the loop
    // on the same record for ever. A size past the end would read outside the buffer.
    if (size < 8 || at + size > rec.size()) break;
    if (word(at) == 84) {  // ExtTextOutW: count at 44, offset at 48
      CString s;
      // The text's offset counts from the start of the record, and each character is two bytes,
      // low byte first: 4E 00 4D 00 gives "NM".
      for (DWORD k = 0; k < word(at + 44); ++k)
        s += static_cast<WCHAR>(rec[at + word(at + 48) + 2 * k] | rec[at + word(at + 48) + 2 * k + 1] << 8);
      texts.push_back(s);
    }
    at += size;
  }
  return texts;
}

class PaletteFrame : public IllustrationsTest {
 protected:
  std::unique_ptr<CPaletteReserve> New(const CRect& rect = CRect(20, 20, 140, 320)) {
    return MakeFrame<CPaletteReserve>(rect);
  }
  // Draws the frame on magenta, so a pixel the frame leaves alone can be recognised. The image
  // reaches 20 pixels past the frame to the right and below: the default frame gives 160 by 340.
  QImage Drawn(CPaletteReserve& f, const char* picture = nullptr) {
    QImage img(f.GetRect().right + 20, f.GetRect().bottom + 20, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 255));
    CDC dc;
    dc.CreateOnImage(&img);
    f.DoDrawings(&dc, f.GetRect().left, f.GetRect().top, f.GetRect().right, f.GetRect().bottom);
    dc.DeleteDC();
    if (picture) img.save(QString::fromStdString(Picture(picture)));
    return img;
  }
  void AddNonMeasured() {
    auto* mask = new CMask(m_pSurface->GetNx(), m_pSurface->GetNy());
    mask->Fill(0);
    // One row stride plus one is the second cell of the second row. A single such cell is enough
    // to make the frame show its "NM" swatch.
    mask->GetCells()[mask->GetRowStride() + 1] = MASK_NOT_MEASURED;
    m_pSurface->SetMask(mask);
  }
  // The popups share one range of commands, so the pending submenu must be set first: it decides
  // whether entry 7 means a number of slices, a background or a colour for non-measured points.
  // The result is that of OnCommand, FALSE when nothing changed.
  static BOOL Pick(CPaletteReserve& f, UINT nSubmenu, int nEntry) {
    f.m_nPendingFillInCommand = nSubmenu;
    return f.OnCommand(KX_FIRST_AUTO_COMMAND + static_cast<UINT>(nEntry));
  }
  static CStateProbe Update(CPaletteReserve& f, UINT nID) {
    CStateProbe ui;
    ui.m_nID = nID;
    f.OnUpdateCommandUI(&ui);
    return ui;
  }
};

}  // namespace

TEST_F(PaletteFrame, SlicesPicksSetTheLevelsAndTheScale) {
  const struct {
    int entry, displayBefore;
    int levels, mode, displayAfter;
    BOOL centredEnabled;
  } rows[] = {
      {18, 0, 20, 1, 0, FALSE},  // "20"
      {3, 2, 5, 1, 0, FALSE},    // "5": a centred scale turns to heights
      {0, 1, 2, 1, 1, FALSE},    // "2" keeps depths
      {19, 2, 1, 0, 2, TRUE},    // "256": continuous, the centred scale is offered again
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.entry);
    auto f = New();
    // No row expects 7 levels, so a pick that did nothing would show.
    f->m_NbColors = 7;
    f->m_nScaleMode = 1;
    f->m_pZDisplay->m_nDisplayType = r.displayBefore;
    EXPECT_TRUE(Pick(*f, ID_STUDY_SLICES, r.entry));
    EXPECT_EQ(f->m_NbColors, r.levels);
    EXPECT_EQ(f->m_nScaleMode, r.mode);
    EXPECT_EQ(f->m_pZDisplay->m_nDisplayType, r.displayAfter);
    EXPECT_EQ(f->m_nRedrawState, CReserve::REDRAW_RECOMPUTE);
    // The centred scale is offered only in the continuous mode 0, which the last row alone
    // reaches.
    EXPECT_EQ(Update(*f, ID_STUDY_SCALE_CENTERED).enabled, r.centredEnabled);
  }
  // Beyond the popup a pick changes nothing.
  auto f = New();
  // Entries 0 to 18 give entry + 2 levels, so 18 gives 20, and entry 19 is the continuous scale.
  // 20 is the first entry with no meaning.
  EXPECT_FALSE(Pick(*f, ID_STUDY_SLICES, 20));
  EXPECT_EQ(f->m_NbColors, 1);
}

TEST_F(PaletteFrame, ColourPicksAndSides) {
  auto f = New();
  EXPECT_TRUE(Pick(*f, ID_STUDY_BACKGROUND_COLOR, 7));
  EXPECT_EQ(f->m_nBackColor, 7);
  // Picking the colour already in use reports no change.
  EXPECT_FALSE(Pick(*f, ID_STUDY_BACKGROUND_COLOR, 7));
  EXPECT_TRUE(Pick(*f, ID_STUDY_NM_COLOR, 32));
  EXPECT_EQ(f->m_NmpColor, 32);
  EXPECT_TRUE(f->OnCommand(ID_PALETTE_GRADUATE_RIGHT));
  EXPECT_FALSE(f->m_bLeft);
  EXPECT_EQ(Update(*f, ID_PALETTE_GRADUATE_RIGHT).radio, TRUE);
  EXPECT_EQ(Update(*f, ID_PALETTE_GRADUATE_LEFT).radio, FALSE);
  EXPECT_TRUE(f->OnCommand(ID_PALETTE_GRADUATE_LEFT));
  EXPECT_TRUE(f->m_bLeft);
}

TEST_F(PaletteFrame, StripMarginsAndLabelSides) {
  const CRect frame(20, 20, 140, 320);
  // The strip takes half of the frame's 120 pixels and stands 10 from the edge on its own side: 30
  // to 90, or 70 to 130. Above and below it are 22 pixels, which leaves a height of 256. With
  // non-measured points the margins grow to 30 and the height falls to 240.
  const struct {
    BOOL left, mask;
    CRect strip;
  } rows[] = {
      {TRUE, FALSE, CRect(30, 42, 90, 298)},
      {FALSE, FALSE, CRect(70, 42, 130, 298)},
      {TRUE, TRUE, CRect(30, 50, 90, 290)},
      {FALSE, TRUE, CRect(70, 50, 130, 290)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.left << r.mask);
    // The mask stays on the surface that all rows share, so the rows without one must come first.
    if (r.mask) AddNonMeasured();
    auto f = New(frame);
    f->m_bLeft = r.left;
    EXPECT_EQ(f->GetStripRect(frame), r.strip);
    const std::string name = std::string("palette-") + (r.left ? "left" : "right") + (r.mask ? "-nm" : "");
    const QImage img = Drawn(*f, name.c_str());
    // The strip's outline and the palette inside it; the background around.
    const QRgb back = qRgb(255, 255, 255) & 0xFFFFFF;
    // The mask 0xFFFFFF drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(img.pixel(r.strip.left - 1, r.strip.top + 10) & 0xFFFFFF, back);
    EXPECT_NE(img.pixel(r.strip.CenterPoint().x, r.strip.CenterPoint().y) & 0xFFFFFF, back);
    // Labels are written on the side away from the strip, and "NM" with them.
    const std::vector<CString> texts = DrawnTexts([&](CDC* dc) { f->DoDrawings(dc, 20, 20, 140, 320); });
    EXPECT_EQ(std::count(texts.begin(), texts.end(), CString(u"NM")), r.mask ? 1 : 0);
    int ink = 0;
    // The label side starts two pixels clear of the strip, so that its outline is not counted as
    // ink. For a left strip this is x from 92 to 139.
    const int from = r.left ? r.strip.right + 2 : frame.left, to = r.left ? frame.right : r.strip.left - 2;
    for (int x = from; x < to; ++x)
      for (int y = frame.top; y < frame.bottom; ++y) ink += (img.pixel(x, y) & 0xFFFFFF) != back;
    EXPECT_GT(ink, 20);
    int other = 0;
    // The narrow margin behind the strip must stay empty. For a left strip this is x from 20 to
    // 28, over the strip's own rows.
    const int ofrom = r.left ? frame.left : r.strip.right + 1, oto = r.left ? r.strip.left - 1 : frame.right;
    for (int x = ofrom; x < oto; ++x)
      for (int y = r.strip.top; y < r.strip.bottom; ++y) other += (img.pixel(x, y) & 0xFFFFFF) != back;
    EXPECT_EQ(other, 0);
  }
}

TEST_F(PaletteFrame, BandsAndNoFill) {
  auto f = New();
  ASSERT_TRUE(Pick(*f, ID_STUDY_SLICES, 3));
  const CRect strip = f->GetStripRect(f->GetRect());
  const QImage img = Drawn(*f, "palette-5-bands");
  std::set<QRgb> colours;
  // The rows next to the top and bottom edges are left out, so the outline's colour does not count
  // as a sixth band.
  for (int y = strip.top + 1; y < strip.bottom - 2; ++y) colours.insert(img.pixel(strip.CenterPoint().x, y));
  EXPECT_EQ(colours.size(), 5u);
  // With no background colour the frame paints no fill, and the magenta under it shows near its
  // corner.
  f->m_nBackColor = kNoColourEntry;
  const QImage page = Drawn(*f, "palette-no-fill");
  EXPECT_EQ(page.pixel(f->GetRect().left + 2, f->GetRect().top + 2), qRgb(255, 0, 255));
}

TEST_F(PaletteFrame, OnlyASurfaceIsDrawn) {
  auto* series = new CKXMatrix16Series;
  for (int i = 0; i < 2; ++i) series->InsertProfile(i, new CKXMatrix16(20, 10));
  m_doc->AddToBank(nullptr, series, FALSE);
  auto f = New();
  // Points the frame at the series instead of the surface. Nothing at all may then be drawn, not
  // even the background.
  f->m_nBankPosition = 1;
  const QImage img = Drawn(*f);
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7) ASSERT_EQ(img.pixel(x, y), qRgb(255, 0, 255));
}

TEST_F(PaletteFrame, SettingsNeedTheBackground) {
  auto f = New();
  f->m_nBackColor = 12;
  f->m_bLeft = FALSE;
  f->m_NmpColor = 30;
  f->SaveSettings(FALSE, u"Memo");
  auto g = New();
  EXPECT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(g->m_nBackColor, 12);
  EXPECT_FALSE(g->m_bLeft);
  EXPECT_EQ(g->m_NmpColor, 30);
  // Without "m_nBackColor" nothing of the palette's own is read.
  const CString key = g->GetSettingsKey(FALSE, u"Memo");
  // A stored -1 counts as no value, so this stands for a profile without the entry. The side and
  // the other colour are still stored there.
  ShellWriteProfileInt(key, u"m_nBackColor", -1);
  auto h = New();
  // The stored side is FALSE, so a TRUE that survives the load proves that it was not read.
  h->m_bLeft = TRUE;
  EXPECT_FALSE(h->LoadSettings(FALSE, u"Memo"));
  EXPECT_TRUE(h->m_bLeft);
  // 6 is the background a frame has before anything is loaded.
  EXPECT_EQ(h->m_nBackColor, 6);
}

TEST_F(PaletteFrame, ArchiveOfEverySchema) {
  // Records before schema 4 hold no colour for non-measured points, and the frame then takes this
  // one from the profile.
  ShellWriteProfileInt(u"Settings\\NonMeasuredPoints", u"nNMPColor", 21);
  auto f = New();
  f->m_nBackColor = 12;
  f->m_bLeft = FALSE;
  f->m_NmpColor = 30;
  const Bytes stored = Store(f.get());
  auto back = Load<CPaletteReserve>(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_nBackColor, 12);
  EXPECT_FALSE(back->m_bLeft);
  EXPECT_EQ(back->m_NmpColor, 30);
  // Storing the loaded frame again must give the same bytes, which also covers fields not compared
  // above.
  EXPECT_EQ(Store(back.get()), stored);
  const struct {
    unsigned schema;
    int back, nm;
  } rows[] = {{1, 6, 21}, {2, 6, 21}, {3, 12, 21}, {4, 12, 30}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.schema);
    const Bytes fixture = StoreWith([&](CArchive& ar) {
      TClassTag tags{ar, {}};
      tags.Object("CPaletteReserve", r.schema);
      // The base class part comes first, with its own class information, as the frame's Serialize
      // expects when loading.
      ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
      f->CMetrologyReserve::Serialize(ar);
      // Background, then side, in every schema. Schemas 1 and 2 hold the 12 as well, but it is not
      // used: the frame keeps 6. The side is taken from all four.
      ar << static_cast<LONG>(12) << static_cast<LONG>(0);
      if (r.schema >= 4) ar << static_cast<LONG>(30);
      // Schema 1 ends without the 64 reserve bytes. Writing them there would put zeros where the
      // end marker is expected.
      if (r.schema >= 2) Zeros(ar, 64);
      ar << kPaletteEnd;
    });
    DWORD after = 0;
    auto g = Load<CPaletteReserve>(fixture, 42, &after);
    ASSERT_TRUE(g);
    EXPECT_EQ(after, kPaletteEnd);
    EXPECT_EQ(g->m_nBackColor, r.back);
    EXPECT_EQ(g->m_NmpColor, r.nm);
    EXPECT_FALSE(g->m_bLeft);
  }
}

}  // namespace illustrations_test
