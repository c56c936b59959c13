// The measurement comment frame: the placeholder, the bold header shown once and never stored, the
// global parameters' section, what is stored back into the studiable and when, a template on new
// data, no copies, archives of every schema and the frame's look.
#include <QImage>

#include <memory>

#include "CommentReserve.h"
#include "KXDocument.h"
#include "NumbersPrefs.h"
#include "ResultManager.h"
#include "illustrations_fixture.h"
#include "resource.h"

namespace illustrations_test {
namespace {

constexpr DWORD kCommentEnd = 0xC0FFEE;
constexpr char kCommentRtf[] = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Old text\\par}";
const char16_t kHeader[] = u"Comments extracted from the studiable:";

class CommentFrame : public IllustrationsTest {
 protected:
  void SetUp() override {
    IllustrationsTest::SetUp();
    m_pSurface->SetName(u"Plate 7");
  }
  // A comment frame of the document on the fixture's surface (the document deletes it).
  CCommentReserve* Comment() {
    auto* f = new CCommentReserve(nullptr, CRect(20, 20, 520, 320), 0);
    f->m_pDocument = m_doc.get();
    f->m_nCreatingCommand = ID_ILLUSTRATION_COMMENT;
    f->m_nReserveId = 3;
    m_doc->m_Reserves.AddTail(f);
    f->InitReserve();
    return f;
  }
  static CString Shown(const CTextReserve& f) {
    CString s = f.GetText();
    s.Replace(u"\r", u"\n");
    return s;
  }
  // What the user typed over the whole text.
  static void Type(CCommentReserve& f, const CString& text) {
    f.GetEditCtrl()->SetSel(0, -1);
    f.GetEditCtrl()->ReplaceSel(text, TRUE);
    f.GetEditCtrl()->SetModify(TRUE);
  }
  static BOOL BoldAt(CCommentReserve& f, LONG at) {
    f.GetEditCtrl()->SetSel(at, at + 1);
    CHARFORMAT cf{};
    cf.cbSize = sizeof(cf);
    f.GetEditCtrl()->GetSelectionCharFormat(cf);
    return (cf.dwEffects & CFE_BOLD) != 0;
  }
};

}  // namespace

TEST_F(CommentFrame, TheCommentItsHeaderAndWhatIsStoredBack) {
  const CString header(kHeader);
  const struct {
    const char* what;
    const char16_t* comment;
    CString shown;
    const char16_t* typed;  // null: left without editing
    const char16_t* stored;
  } rows[] = {
      {"no comment", u"", CString(u"No comment for Plate 7"), nullptr, u""},
      {"a comment", u"Polished", header + u"\n\nPolished", u"Comments extracted from the studiable:\n\nPolished twice",
       u"Polished twice"},
      {"a comment with its header", u"Comments extracted from the studiable:\n\nGround", header + u"\n\nGround",
       u"COMMENTS EXTRACTED FROM THE STUDIABLE:   Ground again", u"Ground again"},
      {"the placeholder typed back", u"Lapped", header + u"\n\nLapped", u"No comment for Plate 7", u""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    m_pSurface->SetComment(r.comment);
    m_pSurface->m_nFlagWord = 1;
    CCommentReserve* f = Comment();
    EXPECT_EQ(Shown(*f), r.shown);
    // Shown: the studiable has its frame now.
    EXPECT_EQ(m_pSurface->m_nFlagWord, 0);
    if (r.comment[0]) {
      EXPECT_TRUE(BoldAt(*f, 0));
      EXPECT_TRUE(BoldAt(*f, header.GetLength() - 1));
      EXPECT_FALSE(BoldAt(*f, header.GetLength() + 3));
    }
    if (r.typed) Type(*f, r.typed);
    f->StoreComment();
    EXPECT_EQ(m_pSurface->GetComment(), CString(r.stored));
    m_doc->m_Reserves.RemoveAll();
    delete f;
    EXPECT_EQ(m_pSurface->m_nFlagWord, 1);
  }
}

TEST_F(CommentFrame, GlobalParametersAndDeclarationsFollowTheComment) {
  m_pSurface->SetComment(u"Polished");
  m_doc->m_pResultManager->SetExternalParameter(u"Batch", u"mm", 12.5, -1);
  CCommentReserve* f = Comment();
  f->AddExternalTextBlock(u"Sent block\n");
  f->InitReserve();
  EXPECT_EQ(Shown(*f), CString(kHeader) + u"\n\nPolished\n\nExternal parameters:\n\n\tBatch\t= " +
                           FormatNumberWithPrefs(12.5) + u" mm\nSent block\n");
  // The whole text is not the comment: left without the in-place editor, nothing is stored.
  Type(*f, u"Changed");
  f->StoreComment();
  EXPECT_EQ(m_pSurface->GetComment(), CString(u"Polished"));
  // A comment frame keeps no text apart from its own.
  EXPECT_FALSE(f->m_bExternalDeclarations);
}

TEST_F(CommentFrame, NeitherCopiedNorCloned) {
  CCommentReserve* f = Comment();
  EXPECT_EQ(f->Clone(), nullptr);
  EXPECT_FALSE(f->CanCopyFrame());
  EXPECT_EQ(f->m_nSettingsSectionId, static_cast<UINT>(IDS_COMMENT_SECTION));
}

TEST_F(CommentFrame, ATemplateOnNewDataShowsTheNewComment) {
  m_pSurface->SetComment(u"First plate");
  const Bytes stored = Store(Comment());
  m_pSurface->SetComment(u"Second plate");
  for (int mode : {OPEN_PLAIN, OPEN_NEW_DATA}) {
    SCOPED_TRACE(mode);
    m_doc->m_nOpenMode = mode;
    auto back = Load<CCommentReserve>(stored);
    ASSERT_TRUE(back);
    EXPECT_EQ(Shown(*back).Find(mode == OPEN_PLAIN ? u"First plate" : u"Second plate") > 0, true);
    back->m_pDocument = nullptr;
  }
  m_doc->m_nOpenMode = OPEN_PLAIN;
}

TEST_F(CommentFrame, ArchivesOfEverySchema) {
  const int id = m_doc->m_Bank.GetItemAt(0)->m_nId;
  const struct {
    unsigned schema;
    int bankId;
    BOOL defaultText;
    BOOL bound;
  } rows[] = {{1, id, FALSE, TRUE},  {2, id, FALSE, TRUE}, {3, id, TRUE, TRUE},   {9, 55, FALSE, FALSE},
              {10, 0, FALSE, TRUE}, {10, 0, TRUE, TRUE},  {11, 0, FALSE, TRUE}};
  m_pSurface->SetComment(u"Polished");
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "schema " << r.schema << " default " << r.defaultText);
    const Bytes b = StoreWith([&](CArchive& ar) {
      TClassTag tag{ar, {}};
      tag.Object("CCommentReserve", r.schema);
      WriteTextRecord(ar, kCommentRtf);
      if (r.schema < 10) ar << static_cast<LONG>(r.bankId);
      if (r.schema >= 3) ar << static_cast<LONG>(r.defaultText);
      if (r.schema == 2 || r.schema >= 10) Zeros(ar, 64);
      else if (r.schema >= 3) Zeros(ar, 60);
      ar << kCommentEnd;
    });
    auto f = RoundTrip<CCommentReserve>(b, kCommentEnd);
    ASSERT_TRUE(f);
    // Schema 10 on: the node travels in the frame's own record (none in these bytes).
    if (r.schema < 10) EXPECT_EQ(f->m_nBankPosition, r.bound ? 0 : -1);
    // A frame that showed the placeholder is built again from its studiable.
    const BOOL rebuilt = r.defaultText && f->m_nBankPosition == 0;
    EXPECT_EQ(Shown(*f), rebuilt ? CString(kHeader) + u"\n\nPolished" : CString(u"Old text"));
    f->m_pDocument = nullptr;
  }
  const Bytes old = StoreWith(
      [&](CArchive& ar) {
        TClassTag tag{ar, {}};
        tag.Object("CCommentReserve", 4);
        WriteVersion1TextRecord(ar, kCommentRtf);
        ar << static_cast<LONG>(id);
        ar << kCommentEnd;
      },
      1);
  DWORD after = 0;
  auto v1 = Load<CCommentReserve>(old, 1, &after);
  ASSERT_TRUE(v1);
  EXPECT_EQ(after, kCommentEnd);
  EXPECT_EQ(v1->m_nBankPosition, 0);
  EXPECT_EQ(Shown(*v1), CString(u"Old text"));
  v1->m_pDocument = nullptr;
  const Bytes bad = StoreWith([&](CArchive& ar) {
    TClassTag tag{ar, {}};
    tag.Object("CCommentReserve", 0);
    WriteTextRecord(ar, kCommentRtf);
    Zeros(ar, 68);
  });
  EXPECT_EQ(LoadCause(bad), CArchiveException::badSchema);
}

TEST_F(CommentFrame, PictureWithTheBoldHeaderAndTheParameters) {
  m_pSurface->SetComment(u"Polished with 3 um paste.\nMeasured after cleaning.");
  m_doc->m_pResultManager->SetExternalParameter(u"Batch", u"mm", 12.5, -1);
  m_doc->m_pResultManager->SetExternalParameter(u"Temperature", u"C", 21, -1);
  CCommentReserve* f = Comment();
  // The size the page view gives: one and a half default widths by the default height.
  f->SetRect(CRect(20, 20, 20 + 567, 20 + 454));
  f->InitReserve();
  EXPECT_TRUE(DrawsAllCharacters(*f));
  QImage img(620, 500, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  f->Draw(&dc, f->GetRect());
  dc.DeleteDC();
  EXPECT_TRUE(img.save(QString::fromStdString(Picture("comment_frame"))));
}

}  // namespace illustrations_test
