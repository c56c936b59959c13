// Text blocks and parameters that automation sends to text frames through the result manager: their
// order and shape after the user's text, the user's text kept apart, archives, values pending while a
// document loads, and plain text that is never read as rich text.
#include <QImage>

#include <functional>
#include <memory>

#include "DC.h"
#include "KXDocument.h"
#include "NumbersPrefs.h"
#include "ResultManager.h"
#include "RichEditCtrlForTextReserve.h"
#include "TextReserve.h"
#include "frames_fixture.h"
#include "resource.h"

namespace frames_test {

QString PictureFolder();

namespace {

class ExternalDeclarations : public FramesTest {
 protected:
  // A frame of the document (the document deletes it), as the page view makes it.
  CTextReserve* Frame(UINT nCommand, int nId) {
    auto* f = new CTextReserve;
    f->m_pDocument = m_doc.get();
    f->m_nCreatingCommand = nCommand;
    f->m_nReserveId = nId;
    f->SetRect(CRect(20, 20, 420, 220));
    // The user's own line, as typed.
    f->GetEditCtrl()->ReplaceSel(u"My notes\n");
    m_doc->m_Reserves.AddTail(f);
    return f;
  }
  CResultManager& Results() { return *m_doc->m_pResultManager; }
  static CString Shown(const CTextReserve& f) {
    CString s = f.GetText();
    s.Replace(u"\r", u"\n");
    return s;
  }
  static CString Value(double v) { return FormatNumberWithPrefs(v); }
};

TEST_F(ExternalDeclarations, ArrivalsAreShownAfterTheUsersTextInTheirOrder) {
  const struct {
    const char* what;
    std::function<void(CResultManager&)> send;
    CString expected;
  } rows[] = {
      {"a block then a parameter",
       [](CResultManager& r) {
         r.AddExternalTextBlock(u"Block one\n", 7);
         r.SetExternalParameter(u"Ra", u"um", 1.5, 7);
       },
       CString(u"My notes\nBlock one\nRa = ") + Value(1.5) + u" um\n"},
      {"a parameter set again in another case keeps its place",
       [](CResultManager& r) {
         r.SetExternalParameter(u"Ra", u"um", 1.5, 7);
         r.AddExternalTextBlock(u"Between\n", 7);
         r.SetExternalParameter(u"RA", u"nm", 2.25, 7);
       },
       CString(u"My notes\nRA = ") + Value(2.25) + u" nm\nBetween\n"},
      {"rich text sent as a block stays plain text",
       [](CResultManager& r) { r.AddExternalTextBlock(u"{\\rtf1 \\b bold}", 7); },
       CString(u"My notes\n{\\rtf1 \\b bold}")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CTextReserve* f = Frame(ID_ILLUSTRATION_TEXT, 7);
    row.send(Results());
    // Nothing is shown before the next rebuild.
    EXPECT_EQ(Shown(*f), CString(u"My notes\n"));
    f->InitReserve();
    EXPECT_EQ(Shown(*f), row.expected);
    // A rebuild starts from the user's text again: each declaration once.
    f->InitReserve();
    EXPECT_EQ(Shown(*f), row.expected);
    m_doc->m_Reserves.RemoveAll();
    delete f;
  }
}

TEST_F(ExternalDeclarations, SavedAndReadBackTheUsersTextAndEachDeclarationOnce) {
  CTextReserve* f = Frame(ID_ILLUSTRATION_TEXT, 7);
  Results().AddExternalTextBlock(u"Block\n", 7);
  Results().SetExternalParameter(u"Sa", u"um", 0.5, 7);
  f->InitReserve();
  const CString shown = Shown(*f);
  const Bytes stored = Store(f);
  auto back = Load<CTextReserve>(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(Shown(*back), shown);
  back->InitReserve();
  EXPECT_EQ(Shown(*back), shown);
  // The record holds the user's text alone: stored again, the same bytes.
  EXPECT_EQ(Store(back.get()), stored);
  // The parameter read is a result of the frame.
  const CResultHolder* h = Results().FindResultByName(7, u"Sa");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->m_nKind, RESULT_KIND_VALUE);
}

TEST_F(ExternalDeclarations, AValuePendingWhileLoadingWinsOverTheStoredOne) {
  Bytes stored;
  {
    std::unique_ptr<CTextReserve> f(Frame(ID_ILLUSTRATION_TEXT, 9));
    m_doc->m_Reserves.RemoveAll();
    f->SetExternalParameter(u"Sq", u"um", 1.0);
    stored = Store(f.get());
  }
  // The command file spoke before the frame was read: the value waits for it.
  Results().SetExternalParameter(u"Sq", u"nm", 42.0, 9);
  ASSERT_EQ(Results().FindResultByName(9, u"Sq")->m_nKind, RESULT_KIND_PENDING_EXTERNAL);
  auto back = Load<CTextReserve>(stored);
  ASSERT_TRUE(back);
  auto* p = back->FindExternalParameter(u"sq");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->m_dValue, 42.0);
  EXPECT_EQ(p->m_strUnit, CString(u"nm"));
  EXPECT_EQ(Results().FindResultByName(9, u"Sq")->m_nKind, RESULT_KIND_VALUE);
  EXPECT_EQ(Shown(*back), CString(u"My notes\nSq = ") + Value(42.0) + u" nm\n");
}

TEST_F(ExternalDeclarations, OnlyATextBlockKeepsTheUsersTextApart) {
  for (UINT command : {static_cast<UINT>(ID_ILLUSTRATION_TEXT), static_cast<UINT>(ID_ILLUSTRATION_COMMENT)}) {
    SCOPED_TRACE(command);
    CTextReserve* f = Frame(command, 5);
    f->AddExternalTextBlock(u"Block");
    EXPECT_EQ(f->m_ExternalDeclarations.GetSize(), 1);
    const BOOL textBlock = command == ID_ILLUSTRATION_TEXT;
    EXPECT_EQ(f->m_bExternalDeclarations, textBlock);
    EXPECT_EQ(f->m_BaseText.GetLength() > 0, textBlock != FALSE);
    m_doc->m_Reserves.RemoveAll();
    delete f;
  }
}

TEST_F(ExternalDeclarations, PictureOfATextBlockWithABlockAndAParameter) {
  CTextReserve* f = Frame(ID_ILLUSTRATION_TEXT, 4);
  f->SetRect(CRect(20, 20, 320, 140));
  Results().AddExternalTextBlock(u"Batch 12 from the line scanner\n", 4);
  Results().SetExternalParameter(u"Ra", u"um", 0.8125, 4);
  f->InitReserve();
  QImage img(340, 160, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  f->Draw(&dc, f->GetRect());
  dc.DeleteDC();
  // Every character drawn: the text ends inside the frame.
  CRect inner = f->GetRect();
  inner.DeflateRect(CTextReserve::kInnerMargin, CTextReserve::kInnerMargin);
  FORMATRANGE fr{};
  CDC measure;
  QImage scratch(340, 160, QImage::Format_RGB32);
  ASSERT_TRUE(measure.CreateOnImage(&scratch));
  fr.hdc = fr.hdcTarget = measure.GetSafeHdc();
  fr.rc = fr.rcPage = RECT{inner.left * 15, inner.top * 15, inner.right * 15, inner.bottom * 15};
  fr.chrg = CHARRANGE{0, -1};
  f->GetEditCtrl()->FormatRange(nullptr, FALSE);
  EXPECT_GE(f->GetEditCtrl()->FormatRange(&fr, FALSE), f->GetEditCtrl()->GetTextLengthUnicode());
  f->GetEditCtrl()->FormatRange(nullptr, FALSE);
  measure.DeleteDC();
  EXPECT_TRUE(img.save(PictureFolder() + "/text_block_with_declarations.png"));
}

}  // namespace
}  // namespace frames_test
