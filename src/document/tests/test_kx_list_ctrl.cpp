// The bank's list: the text record of each kind of studiable, a row drawn through a recording
// context (button icon, framed or unframed thumbnail, three text lines spread over the row), the
// tooltip over each column, and rows and thumbnails kept in bank order through insertions and
// deletions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AppGui.h"
#include "DC.h"
#include "DIB.h"
#include "KXListCtrl.h"
#include "KXMatrix16Series.h"
#include "NumbersPrefs.h"
#include "WndDC.h"
#include "doc_fixture.h"

namespace {

using doc_test::DocumentTest;
using doc_test::MakeMatrix;

// Returns the matrix it was given, so the call can be nested inside AddToBank or InsertProfile.
// The steps fix the sizes the tests expect: a size is the number of intervals times the step, so
// 11 points in X make 10 * 0.5 = 5 mm and 9 lines in Y make 8 * 0.25 = 2 mm.
CKXMatrix16* Axes(CKXMatrix16* m) {
  for (SHORT a : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetUnitRatio(a, 1.0);
  m->SetLengthUnit(AXIS_X, u"mm");
  m->SetLengthUnit(AXIS_Y, u"mm");
  m->SetLengthUnit(AXIS_Z, u"µm");
  m->SetStep(AXIS_X, 0.5);
  m->SetStep(AXIS_Y, 0.25);
  return m;
}

// Expected numbers go through the same preference-driven formatting as the list's texts, so the
// tests do not depend on the number format in force.
CString N(double d) { return FormatNumberWithPrefs(d); }

// The texts drawn into a recording context, with their reference points, in drawing order.
struct Text {
  std::string text;
  int x, y;
};
// Reads the metafile as raw bytes: the first call, with no buffer, returns the size and the second
// fills the vector. Each record starts with its type and its size in bytes, and the size leads to
// the next record.
std::vector<Text> RecordedTexts(HENHMETAFILE h) {
  std::vector<Text> out;
  const UINT n = GetEnhMetaFileBits(h, 0, nullptr);
  std::vector<BYTE> bytes(n);
  GetEnhMetaFileBits(h, n, bytes.data());
  // Copies the four bytes instead of casting the pointer, which avoids an unaligned read. It
  // checks no bounds itself; the loop condition and the record size test have to hold before it is
  // called.
  auto u32 = [&](size_t at) {
    DWORD v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
  };
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const DWORD type = u32(at), size = u32(at + 4);
    // A size below 8 could not even hold the record's own header, and a size of 0 would keep the
    // loop on the same record for ever. A record that runs past the buffer ends the walk as well.
    if (size < 8 || at + size > bytes.size()) break;
    // 76 bytes is the fixed part of this record, so the reference point at 36 and 40, the
    // character count at 44 and the string offset at 48 can be read once the size test has passed.
    if (type == 84 && size >= 76) {  // EMR_EXTTEXTOUTW
      const DWORD chars = u32(at + 44), off = u32(at + 48);
      std::u16string s;
      // The string offset counts from the start of the record. The second condition stops at the
      // record's end even if the character count promises more; each UTF-16 unit is put together
      // low byte first.
      for (DWORD i = 0; i < chars && at + off + 2 * i + 1 < at + size; ++i)
        s += static_cast<char16_t>(bytes[at + off + 2 * i] | (bytes[at + off + 2 * i + 1] << 8));
      out.push_back({CString(s).ToUtf8(), static_cast<int>(u32(at + 36)), static_cast<int>(u32(at + 40))});
    }
    at += size;
  }
  return out;
}

class KXListCtrlTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    QEnsureApplication();
    ASSERT_TRUE(m_parent.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
  }
  // The list goes before its parent, and both go before the document fixture is torn down, because
  // CreateList was given pointers to the document and its bank.
  void TearDown() override {
    m_list.DestroyWindow();
    m_parent.DestroyWindow();
    DocumentTest::TearDown();
  }
  // Inserts in ascending order, so that row i shows bank item i. CreateList must have run before.
  void Fill() {
    for (int i = 0; i < static_cast<int>(m_doc->m_Bank.GetCount()); ++i)
      m_list.InsertStudiableItem(i, m_doc->m_Bank.GetItemAt(i));
  }
  CWnd m_parent;
  CKXListCtrl m_list;
};

TEST_F(KXListCtrlTest, InformationRecordOfEachKind) {
  CKXMatrix16* profile = Axes(MakeMatrix(11, 1, 0, u"P"));
  // 3725 s = 3600 + 2 * 60 + 5, which is the "1 h 2 m 5 s" expected below.
  profile->m_dMeasureDuration = 3725;
  // The two leading spaces end up inside the finished line, after the label, and survive; the two
  // trailing ones fall at its end and are cut.
  profile->SetComment(u"  polished  ");
  profile->SetOperatorName(u"Ann");
  profile->SetFilePath(u"/data/p.pro");
  m_doc->AddToBank(nullptr, profile, FALSE);
  m_doc->AddToBank(nullptr, Axes(MakeMatrix(5, 9, 0, u"S")), FALSE);
  auto* series = new CKXMatrix16Series;
  for (int k = 0; k < 3; ++k) series->InsertProfile(k, Axes(MakeMatrix(11, 1, 10 * k, u"M")));
  // Three profiles 0.5 apart span two intervals, so the T size is 2 * 0.5 = 1 mm.
  series->m_dSeriesStep = 0.5;
  series->m_dSeriesRatio = 1.0;
  series->m_strSeriesLengthUnit = u"mm";
  m_doc->AddToBank(nullptr, series, FALSE);
  for (POSITION pos = m_doc->m_Bank.GetHeadPosition(); pos;) m_doc->m_Bank.GetNext(pos)->RebuildName();

  struct Case {
    int index;
    CString summary, kind, x, y, z, t;
  };
  // Only a surface has a Y size and only a series has a T size; for the other kinds those strings
  // are expected to be empty, not zero sizes.
  const Case cases[] = {
      {0, N(5) + u" mm", u"Profile", u"X size: " + N(5) + u" mm", u"", u"Z range: ", u""},
      {1, N(2) + u" mm X " + N(2) + u" mm", u"Surface", u"X size: " + N(2) + u" mm", u"Y size: " + N(2) + u" mm",
       u"Z range: ", u""},
      {2, u"3 profiles of " + N(5) + u" mm.", u"Series of profiles", u"X size: " + N(5) + u" mm", u"", u"Z range: ",
       u"T size: " + N(1) + u" mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const TStudiableInfo info = BuildStudiableInfo(m_doc->m_Bank.GetItemAt(c.index));
    EXPECT_EQ(info.strings[0], CString());
    EXPECT_EQ(info.strings[1], c.summary);
    EXPECT_EQ(info.strings[3], c.kind);
    EXPECT_EQ(info.strings[4], u"Studiable type: " + c.kind);
    EXPECT_EQ(info.strings[7], c.x);
    EXPECT_EQ(info.strings[8], c.y);
    // Only the label is compared, because z holds no more than the start of the line; the height
    // values themselves are left open.
    EXPECT_EQ(info.strings[9].Left(c.z.GetLength()), c.z);
    EXPECT_EQ(info.strings[10], c.t);
  }
  const TStudiableInfo p = BuildStudiableInfo(m_doc->m_Bank.GetItemAt(0));
  EXPECT_EQ(p.strings[11], u"Measure duration:  1 h 2 m 5 s");
  EXPECT_EQ(p.strings[12], u"Comment:   polished");  // the whole line is trimmed
  EXPECT_EQ(p.strings[6], u"Measured by: Ann");
  EXPECT_EQ(p.strings[5], u"Filename: /data/p.pro");
  // A null item is accepted and gives a record whose strings are all empty.
  for (const CString& s : BuildStudiableInfo(nullptr).strings) EXPECT_TRUE(s.IsEmpty());
}

TEST_F(KXListCtrlTest, RowDrawsButtonThumbnailAndThreeSpreadLines) {
  m_doc->AddToBank(nullptr, Axes(MakeMatrix(40, 30, 0, u"Surf")), FALSE);
  m_doc->AddToBank(nullptr, Axes(MakeMatrix(40, 1, 0, u"Prof")), FALSE);
  for (POSITION pos = m_doc->m_Bank.GetHeadPosition(); pos;) m_doc->m_Bank.GetNext(pos)->RebuildName();
  ASSERT_EQ(m_list.CreateList(CRect(0, 0, 400, 300), &m_parent, &m_doc->m_Bank, m_doc.get(), TRUE, FALSE), 1);
  Fill();
  ASSERT_EQ(m_list.GetItemCount(), 2);
  ASSERT_EQ(m_list.GetThumbnailCount(), 2);
  ASSERT_NE(m_list.GetThumbnail(0), nullptr);
  ASSERT_NE(m_list.GetThumbnail(1), nullptr);
  EXPECT_EQ(m_list.GetThumbnail(0)->Width(), 56);
  EXPECT_EQ(m_list.GetThumbnail(0)->Height(), 56);
  EXPECT_EQ(m_list.GetThumbnail(1)->Height(), 40);
  // A studiable that was added directly gets the reload button; the tooltip test shows the recall
  // button on a derived one.
  EXPECT_EQ(m_list.GetItemData(0), KXLIST_RELOAD_ROW);

  struct Case {
    int row;
    bool framed;
  };
  for (const Case c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.row);
    const CRect rowRect(0, 0, 400, 60);
    // Recording the drawing calls lets the test check the texts and their positions exactly, and
    // later replay the same recording to look at pixels.
    CMetaFileDC rec;
    ASSERT_TRUE(rec.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTVIEW;
    dis.itemID = static_cast<UINT>(c.row);
    dis.hDC = rec.GetSafeHdc();
    dis.rcItem = rowRect;
    // Inserting a row selects it, so the last row would otherwise be drawn in its selected state.
    m_list.SetItemState(c.row, 0, LVIS_SELECTED);
    // DrawItem is called directly with a hand-filled structure, so the row lies at the origin
    // whatever its place in the control.
    m_list.DrawItem(&dis);
    HENHMETAFILE h = rec.CloseEnhanced();
    ASSERT_NE(h, nullptr);
    const std::vector<Text> texts = RecordedTexts(h);
    const TStudiableInfo info = m_list.GetItemInfo(c.row);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, info.strings[2].ToUtf8());
    EXPECT_EQ(texts[1].text, info.strings[3].ToUtf8());
    EXPECT_EQ(texts[2].text, info.strings[1].ToUtf8());
    // Text starts 4 pixels into the name column (after the button and picture columns); the gap is
    // a quarter of what the three lines leave of the row's 60 pixels.
    EXPECT_EQ(texts[0].x, 1 + 60 + 60 + 4);
    // Measures the line height with the stock GUI font instead of fixing a number, since the
    // height depends on the fonts of the machine.
    const int h1 = [&] {
      CDC dc;
      dc.CreateCompatibleDC(nullptr);
      dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
      return static_cast<int>(dc.GetTextExtent(CString(u"A")).cy);
    }();
    ASSERT_GT(h1, 0);
    // With a line height of 16 the gap is (60 - 48) / 4 = 3, and the lines start at 3, 22 and 41,
    // which leaves 3 pixels below the last one.
    const int g = (60 - 3 * h1) / 4;
    EXPECT_EQ(texts[0].y, g);
    EXPECT_EQ(texts[1].y, h1 + 2 * g);
    EXPECT_EQ(texts[2].y, 2 * h1 + 3 * g);
    // Replayed: the button's icon sits in column 0, the thumbnail centred in the picture column,
    // with a black frame for a surface and none for a profile.
    CDC canvas;
    CBitmap bmp;
    ASSERT_TRUE(canvas.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bmp.CreateBitmap(400, 60, 1, 32, nullptr));
    CBitmap* old = canvas.SelectObject(&bmp);
    // The fill is neither black nor a likely icon colour, so untouched background can be told from
    // the frame and from the icon.
    canvas.FillSolidRect(0, 0, 400, 60, RGB(1, 2, 3));
    CRect bounds;
    ENHMETAHEADER head{};
    GetEnhMetaFileHeader(h, sizeof(head), &head);
    // Playing into the recording's own bounds keeps the picture at the place and scale it was
    // drawn with; another rectangle would stretch it and move the pixels tested below.
    PlayEnhMetaFile(canvas.GetSafeHdc(), h, reinterpret_cast<const RECT*>(&head.rclBounds));
    const int thumbH = c.framed ? 56 : 40;
    // For the surface, top = 1 + (58 - 56) / 2 = 2, for the profile 1 + (58 - 40) / 2 = 10; left
    // is 63 for both. The edge pixel is therefore read at (62, 30) in either case, one pixel
    // outside the picture.
    const int top = 1 + (58 - thumbH) / 2, left = 61 + (60 - 56) / 2;
    const COLORREF edge = canvas.GetPixel(left - 1, top + thumbH / 2) & 0xFFFFFF;
    if (c.framed)
      EXPECT_EQ(edge, 0u);
    else
      EXPECT_NE(edge, 0u);
    EXPECT_NE(canvas.GetPixel(1 + 30, 30) & 0xFFFFFF, RGB(1, 2, 3));  // the icon's pixels
    // The bitmap is destroyed before the device context, being declared after it, so it has to be
    // selected out first.
    canvas.SelectObject(old);
    DeleteEnhMetaFile(h);
  }
}

TEST_F(KXListCtrlTest, TooltipTextsOverEachColumn) {
  AddSource(6, 6, 0, u"Source");
  AddDerived({1});
  ASSERT_EQ(m_list.CreateList(CRect(0, 0, 400, 300), &m_parent, &m_doc->m_Bank, m_doc.get(), TRUE, FALSE), 1);
  Fill();
  EXPECT_EQ(m_list.GetItemData(1), KXLIST_RECALL_ROW);
  // Column 0 answers with the button's text and makes that row's button the hot one. The other
  // columns give the details and no hot button, and row -1 gives no text.
  struct Case {
    int row, column;
    const char16_t* body;  // null: the details
    int hot;
  };
  const Case cases[] = {
      {0, 0, u"Press the button to reload the studiable ...", 0},
      {1, 0, u"Press the button to recall the operator ...", 1},
      {0, 1, nullptr, -1},
      {1, 2, nullptr, -1},
      {-1, 1, u"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    CString title;
    // Starts at a value that no case expects, so a call that leaves it unset is noticed.
    int hot = -2;
    const CString text = m_list.GetTipText(c.row, c.column, &title, &hot);
    EXPECT_EQ(hot, c.hot);
    if (c.body) {
      EXPECT_EQ(text, CString(c.body));
      EXPECT_TRUE(title.IsEmpty());
      continue;
    }
    const TStudiableInfo info = m_list.GetItemInfo(c.row);
    EXPECT_EQ(title, info.strings[2]);
    CString expected = info.strings[4];
    // The details come in this order, not in index order: type, X, Y, Z and T sizes, file name,
    // operator, duration, comment. Empty strings are skipped so that the tip has no blank lines.
    for (int k : {7, 8, 9, 10, 5, 6, 11, 12})
      if (!info.strings[k].IsEmpty()) expected += u"\n" + info.strings[k];
    EXPECT_EQ(text, expected);
    // The expected text is built from the same record as the tip, so this check against a literal
    // pins the first line on its own. The text is 23 characters long.
    EXPECT_EQ(text.Left(23), CString(u"Studiable type: Surface"));
  }
}

TEST_F(KXListCtrlTest, RowsAndThumbnailsFollowTheBankThroughInsertionAndDeletion) {
  ASSERT_EQ(m_list.CreateList(CRect(0, 0, 400, 300), &m_parent, &m_doc->m_Bank, m_doc.get(), FALSE, FALSE), 1);
  m_doc->AddToBank(nullptr, Axes(MakeMatrix(20, 20, 0, u"A")), FALSE);
  m_doc->AddToBank(nullptr, Axes(MakeMatrix(20, 10, 0, u"C")), FALSE);
  for (POSITION pos = m_doc->m_Bank.GetHeadPosition(); pos;) m_doc->m_Bank.GetNext(pos)->RebuildName();
  for (int i = 0; i < 2; ++i) m_list.InsertStudiableItem(i, m_doc->m_Bank.GetItemAt(i));
  // A profile comes into the bank between them: its row goes to its bank position.
  m_doc->AddToBank(nullptr, Axes(MakeMatrix(20, 1, 0, u"B")), FALSE);
  // AddToBank put the profile at the tail. Taking it off and inserting it after the head makes the
  // bank order A, B, C, which the row index 1 below has to match.
  CBankItem* b = m_doc->m_Bank.RemoveTail();
  m_doc->m_Bank.InsertAfter(m_doc->m_Bank.GetHeadPosition(), b);
  b->RebuildName();
  m_list.InsertStudiableItem(1, b);
  ASSERT_EQ(m_list.GetItemCount(), 3);
  ASSERT_EQ(m_list.GetThumbnailCount(), 3);
  // The newest row is the one selected.
  EXPECT_EQ(m_list.GetItemState(1, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));
  EXPECT_EQ(m_list.GetItemState(0, LVIS_SELECTED), 0u);
  const int heights[] = {56, 40, 56};
  // The name shows that the row is in the right place, and the height that its thumbnail moved
  // with it: 40 belongs to the profile, 56 to a surface.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m_list.GetItemText(i, 0), m_doc->m_Bank.GetItemAt(i)->m_strName);
    EXPECT_EQ(m_list.GetThumbnail(i)->Height(), heights[i]);
  }
  // The profile leaves the bank and its row goes with its thumbnail.
  const POSITION at = m_doc->m_Bank.FindIndex(1);
  // The item is fetched before its position is removed, and the pointer keeps it alive until after
  // DeleteItem has run on its row.
  std::unique_ptr<CBankItem> gone(m_doc->m_Bank.GetAt(at));
  m_doc->m_Bank.RemoveAt(at);
  ASSERT_TRUE(m_list.DeleteItem(1));
  ASSERT_EQ(m_list.GetThumbnailCount(), 2);
  EXPECT_EQ(m_list.GetItemText(1, 0), m_doc->m_Bank.GetItemAt(1)->m_strName);
  EXPECT_EQ(m_list.GetThumbnail(1)->Height(), 56);
  // An index past the last thumbnail gives null instead of the deleted row's picture.
  EXPECT_EQ(m_list.GetThumbnail(2), nullptr);
  ASSERT_TRUE(m_list.DeleteAllItems());
  EXPECT_EQ(m_list.GetThumbnailCount(), 0);
  EXPECT_EQ(m_list.GetSelectedIndex(), -1);
}

}  // namespace
