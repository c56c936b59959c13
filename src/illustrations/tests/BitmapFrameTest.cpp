// The bitmap frame: pictures from files, the clipboard and archives, its size commands, the empty
// frame's placeholder and pictures of it.
#include <QImage>

#include <string>

#include "BitmapReserve.h"
#include "Clipboard.h"
#include "CmdUI.h"
#include "FileDialog.h"
#include "GdiQt.h"
#include "Picture.h"
#include "ProfileAccess.h"
#include "illustrations_fixture.h"
#include "resource.h"

namespace illustrations_test {

namespace {

// Written straight after the object and also handed to RoundTrip as the expected next value, so a
// load that takes too few or too many bytes can show up as a mismatch.
constexpr DWORD kBitmapEnd = 0xBEEF;

class BitmapFrame : public IllustrationsTest {
 protected:
  // The constructor gets no document, so it is set by hand. The caller owns the frame, while the
  // document stays a borrowed pointer, and the frame is not put in the document's own list.
  std::unique_ptr<CBitmapReserve> New(const CRect& rect) {
    auto f = std::make_unique<CBitmapReserve>(nullptr, rect);
    f->m_pDocument = m_doc.get();
    return f;
  }
  // A picture file of w x h pixels in the test's folder.
  CString PictureFile(const char* name, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0, 120, 200));
    // The integer division keeps the row below h: with 64 x 48, the last column 63 gives 63 * 48 /
    // 64 = 47. The result is a diagonal from the top left to the bottom right on a plain ground.
    for (int x = 0; x < w; ++x) img.setPixel(x, x * h / w, qRgb(255, 200, 0));
    const std::string path = (m_root / name).string();
    // QImage::save picks the format from the extension, so the name passed in decides whether the
    // file is a BMP, a JPEG or a PNG.
    EXPECT_TRUE(img.save(QString::fromStdString(path)));
    return CString(CStringA(path.c_str()));
  }
  // Asks the frame's own update handler directly, with a fresh object for each call, so no state
  // carries over from one command to the next.
  CTestCmdUI Update(CReserve& f, UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    f.OnUpdateCommandUI(&ui);
    return ui;
  }
};

// Kept at file level because the dialog hook is a plain function pointer and cannot carry a
// captured value.
CString s_answer;
// Stands in for the user: it replaces the list with the one path in s_answer and reports the
// dialog as accepted, without looking at the dialog itself.
BOOL Answer(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files = {s_answer};
  return TRUE;
}

}  // namespace

TEST_F(BitmapFrame, NormalisingKeepsTheHeightOrTheWidth) {
  // The frame is 300 x 100 and the picture square, so keeping the height of 100 gives 100 x 100
  // and keeping the width of 300 gives 300 x 300.
  struct {
    UINT command;
    CSize size;
  } const cases[] = {{ID_BITMAP_KEEP_HEIGHT, CSize(100, 100)}, {ID_BITMAP_KEEP_WIDTH, CSize(300, 300)}};
  const CString file = PictureFile("square.bmp", 200, 200);
  for (const auto& c : cases) {
    // A new frame for each case, since the first command already gives the frame the picture's
    // proportions and would leave the second nothing to do.
    auto f = New(CRect(10, 20, 310, 120));
    ASSERT_TRUE(f->LoadPicturePath(file));
    EXPECT_TRUE(Update(*f, ID_BITMAP_KEEP_HEIGHT).m_bEnabled);
    EXPECT_TRUE(Update(*f, ID_BITMAP_KEEP_WIDTH).m_bEnabled);
    const CPoint corner = f->GetRect().TopLeft();
    // FALSE here does not mean that the command failed: the size checked next shows that it took
    // effect.
    EXPECT_FALSE(f->OnCommand(c.command));
    EXPECT_EQ(f->GetRect().Size(), c.size);
    EXPECT_EQ(f->GetRect().TopLeft(), corner);
    // Both commands go grey together, because a frame with the picture's proportions has nothing
    // left to normalise in either direction.
    EXPECT_FALSE(Update(*f, ID_BITMAP_KEEP_HEIGHT).m_bEnabled);
    EXPECT_FALSE(Update(*f, ID_BITMAP_KEEP_WIDTH).m_bEnabled);
  }
}

TEST_F(BitmapFrame, NaturalSizeNeedsAPictureOfAnotherSize) {
  auto f = New(CRect(0, 0, 120, 90));
  EXPECT_FALSE(Update(*f, ID_BITMAP_NATURAL_SIZE).m_bEnabled);
  EXPECT_FALSE(Update(*f, ID_BITMAP_KEEP_HEIGHT).m_bEnabled);
  EXPECT_EQ(f->GetContentRect(), f->GetRect());
  // 64 x 48 and 120 x 90 are both 4:3, so the picture differs from the frame in size alone, and
  // that must be enough to enable the command.
  ASSERT_TRUE(f->LoadPicturePath(PictureFile("small.jpg", 64, 48)));
  EXPECT_TRUE(Update(*f, ID_BITMAP_NATURAL_SIZE).m_bEnabled);
  EXPECT_TRUE(f->OnCommand(ID_BITMAP_NATURAL_SIZE));
  EXPECT_EQ(f->GetRect().Size(), CSize(64, 48));
  EXPECT_FALSE(Update(*f, ID_BITMAP_NATURAL_SIZE).m_bEnabled);
}

TEST_F(BitmapFrame, FilesThatDoNotDecodeKeepThePicture) {
  auto f = New(CRect(0, 0, 120, 90));
  ASSERT_TRUE(f->LoadPicturePath(PictureFile("first.bmp", 30, 20)));
  const std::string junk = (m_root / "junk.bmp").string();
  FILE* out = fopen(junk.c_str(), "wb");
  ASSERT_TRUE(out);
  // The text starts with BM, the signature of a bitmap file, so a check of the first two bytes
  // would not be enough to refuse it.
  fputs("BM not a picture at all", out);
  fclose(out);
  const CString junkPath(CStringA(junk.c_str()));
  const CString folder(CStringA(m_root.string().c_str()));
  // Three ways to fail: a file that is there but does not decode, a folder, and a path that does
  // not exist. The 30 x 20 size shows after each that the first picture is still held.
  for (const CString& bad : {junkPath, folder, CString(u"/no/such/picture.png")}) {
    EXPECT_FALSE(f->LoadPicturePath(bad));
    EXPECT_EQ(f->m_Picture.GetPixelSize(), CSize(30, 20));
  }
  // Through the dialog too: "Change the bitmap" on a broken file leaves the picture.
  auto* old = CFileDialog::s_pfnAnswer;
  CFileDialog::s_pfnAnswer = Answer;
  s_answer = junkPath;
  EXPECT_FALSE(f->OnCommand(ID_BITMAP_CHANGE));
  EXPECT_EQ(f->m_Picture.GetPixelSize(), CSize(30, 20));
  // A PNG becomes a bitmap picture; the path and filter are remembered.
  s_answer = PictureFile("shot.png", 50, 40);
  EXPECT_TRUE(f->OnCommand(ID_BITMAP_CHANGE));
  // The hook goes back before the ASSERT lines, which leave the test when they fail and would
  // otherwise keep Answer installed for later tests.
  CFileDialog::s_pfnAnswer = old;
  ASSERT_TRUE(f->m_Picture.HasPicture());
  EXPECT_EQ(f->m_Picture.GetPicture()->GetType(), CPicture::kBitmap);
  EXPECT_EQ(f->m_Picture.GetPixelSize(), CSize(50, 40));
  EXPECT_EQ(ShellGetProfileString(u"Settings\\OpenDialog", u"PreviousBitmapPath", u""), s_answer);
}

TEST_F(BitmapFrame, APastedBitmapComesAtItsNaturalSize) {
  QImage img(70, 30, QImage::Format_RGB32);
  img.fill(qRgb(10, 200, 10));
  // The clipboard has to be open and emptied before data is set. By the Win32 rule it then owns
  // the handle, so the test does not delete the bitmap.
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  ::SetClipboardData(CF_BITMAP, QGdiBitmapFromImage(img));
  ::CloseClipboard();
  // The frame starts at 20 x 20, so a size of 70 x 30 after the paste can come from nothing but
  // the picture.
  auto f = New(CRect(5, 5, 25, 25));
  EXPECT_TRUE(f->CanPaste());
  const CPoint corner = f->GetRect().TopLeft();
  f->Paste();
  ASSERT_TRUE(f->m_Picture.HasPicture());
  EXPECT_EQ(f->GetRect().TopLeft(), corner);
  EXPECT_EQ(f->GetRect().Size(), CSize(70, 30));
  // A copy shares the picture and starts keeping the height.
  f->m_bKeepWidth = TRUE;
  // The flag is set on the source first; otherwise FALSE in the copy could simply have been
  // carried over. The caller owns what Clone returns.
  std::unique_ptr<CReserve> copy(f->Clone());
  auto* c = dynamic_cast<CBitmapReserve*>(copy.get());
  ASSERT_TRUE(c);
  // Compares the pointers, not the pixels: both frames must hold the very same picture object.
  EXPECT_EQ(c->m_Picture.GetPicture(), f->m_Picture.GetPicture());
  EXPECT_FALSE(c->m_bKeepWidth);
}

TEST_F(BitmapFrame, APastedMetafileStaysAMetafile) {
  // 40 x 20 mm drawn: an ellipse and a line.
  CMetaFileDC mf;
  // Enhanced metafile bounds are in hundredths of a millimetre, so 4000 x 2000 stands for 40 x 20
  // mm.
  const RECT bounds{0, 0, 4000, 2000};
  ASSERT_TRUE(mf.CreateEnhanced(nullptr, nullptr, &bounds, nullptr));
  mf.Ellipse(10, 10, 140, 70);
  mf.MoveTo(0, 0);
  mf.LineTo(150, 75);
  HENHMETAFILE emf = mf.CloseEnhanced();
  ASSERT_TRUE(emf);
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  ::SetClipboardData(CF_ENHMETAFILE, emf);
  ::CloseClipboard();
  auto f = New(CRect(5, 5, 25, 25));
  f->Paste();
  ASSERT_TRUE(f->m_Picture.HasPicture());
  EXPECT_EQ(f->m_Picture.GetPicture()->GetType(), CPicture::kMetafile);
  // At its natural size: the bounds at 96 dots per inch.
  EXPECT_NEAR(f->GetRect().Width(), 151, 2);
  // 20 mm / 25.4 * 96 is 75.6, and 40 mm gives 151.2 for the width; the margin of 2 leaves room
  // for rounding.
  EXPECT_NEAR(f->GetRect().Height(), 76, 2);
}

TEST_F(BitmapFrame, AnEmptyFrameIsWhiteWithItsDiagonals) {
  auto f = New(CRect(0, 0, 60, 40));
  // The grey canvas is 10 pixels larger than the frame on the right and at the bottom, so paint
  // that spills over the edge becomes visible.
  QImage img(70, 50, QImage::Format_RGB32);
  img.fill(qRgb(200, 200, 200));
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  f->DoDrawings(&dc, 0, 0, 60, 40);
  dc.DeleteDC();
  EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
  // The centre, where both diagonals cross. At (30, 5) the same column is 15 rows above them, so
  // the white ground shows, and (65, 45) lies outside the frame and must stay grey.
  EXPECT_EQ(img.pixel(30, 20), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(30, 5), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(65, 45), qRgb(200, 200, 200));
}

TEST_F(BitmapFrame, ArchivesOfEverySchema) {
  auto f = New(CRect(0, 0, 120, 90));
  ASSERT_TRUE(f->LoadPicturePath(PictureFile("kept.bmp", 33, 22)));
  // Schema 11: the picture object, its bytes kept.
  auto back = RoundTrip<CBitmapReserve>(StoreWith([&](CArchive& ar) {
                                          ar.WriteObject(f.get());
                                          ar << kBitmapEnd;
                                        }),
                                        kBitmapEnd);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_Picture.GetPixelSize(), CSize(33, 22));
  // Schemas 1-9: no DIB; 10: no picture, then a picture's bytes; a flag other than 0 and 1 is refused.
  auto record = [&](unsigned schema, const std::function<void(CArchive&)>& picture) {
    // Builds a record by hand: class tag with the wanted schema, the base part, the picture part
    // from the caller, then the end marker.
    return StoreWith([&](CArchive& ar) {
      TClassTag tag{ar, {}};
      tag.Object("CBitmapReserve", schema);
      CRectReserve base;
      ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
      base.CRectReserve::Serialize(ar);
      picture(ar);
      // Schema 1 has nothing between the picture part and the marker; the later ones carry this
      // block of zeros.
      if (schema > 1) Zeros(ar, 64);
      ar << kBitmapEnd;
    });
  };
  // The two ends of the range that shares this layout.
  for (unsigned schema : {1u, 9u}) {
    auto old = RoundTrip<CBitmapReserve>(record(schema, [](CArchive& ar) { ar.WriteObject(nullptr); }), kBitmapEnd);
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->m_Picture.HasPicture());
  }
  EXPECT_TRUE(RoundTrip<CBitmapReserve>(record(10, [](CArchive& ar) { ar << DWORD(0); }), kBitmapEnd));
  QFile bmp(QString::fromStdString((m_root / "kept.bmp").string()));
  ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
  const QByteArray bytes = bmp.readAll();
  auto ten = RoundTrip<CBitmapReserve>(record(10,
                                              [&](CArchive& ar) {
                                                // Flag 1, the length, then the bytes of the BMP file
                                                // as they are on disk, so the size read back must be
                                                // the 33 x 22 of that file.
                                                ar << DWORD(1) << static_cast<DWORD>(bytes.size());
                                                ar.Write(bytes.constData(), static_cast<UINT>(bytes.size()));
                                              }),
                                       kBitmapEnd);
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->m_Picture.GetPixelSize(), CSize(33, 22));
  EXPECT_EQ(LoadCause(record(10, [](CArchive& ar) { ar << DWORD(2); })), CArchiveException::badIndex);
  // The length claims over 130 million bytes while just the zeros and the marker follow, so the
  // load must stop with endOfFile.
  EXPECT_EQ(LoadCause(record(10, [](CArchive& ar) { ar << DWORD(1) << DWORD(0x7FFFFFF); })),
            CArchiveException::endOfFile);
}

TEST_F(BitmapFrame, PicturesOfBitmapFrames) {
  // A BMP, a JPEG and a PNG stretched to their frames, normalised, and an empty frame.
  QImage img(4 * 200, 110, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  const char* names[] = {"a.bmp", "b.jpg", "c.png"};
  for (int i = 0; i < 4; ++i) {
    // Frames of 110 x 90, one to a 200 pixel column; the fourth gets no picture and shows the
    // placeholder.
    auto f = New(CRect(i * 200 + 10, 10, i * 200 + 120, 100));
    if (i < 3) {
      const CString file = PictureFile(names[i], 80, 40);
      if (!f->LoadPicturePath(file)) {
        s_answer = file;
        auto* old = CFileDialog::s_pfnAnswer;
        CFileDialog::s_pfnAnswer = Answer;
        EXPECT_TRUE(f->LoadFromFile());
        CFileDialog::s_pfnAnswer = old;
      }
      // The 80 x 40 picture is twice as wide as high: a kept height of 90 makes the frame 180
      // wide, from 210 to 390, still within its column. The kept width of 110 in the next case
      // makes it 55 high.
      if (i == 1) f->OnCommand(ID_BITMAP_KEEP_HEIGHT);
      if (i == 2) f->OnCommand(ID_BITMAP_KEEP_WIDTH);
    }
    // Read after the commands, since they may have resized the frame.
    const CRect r = f->GetRect();
    f->DoDrawings(&dc, r.left, r.top, r.right, r.bottom);
  }
  dc.DeleteDC();
  EXPECT_TRUE(img.save(QString::fromStdString(Picture("bitmap_frames"))));
}

}  // namespace illustrations_test
