// CImage: JPEG and PNG through a memory stream and through files, and pictures refused by their
// header before any pixel is decoded.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DC.h"
#include "File.h"
#include "Image.h"
#include "ImageFiles.h"
#include "OutputFiles.h"
#include "ScratchFolder.h"

namespace {

// A 40 x 30 image: left half red, right half blue.
void Paint(CImage& image) {
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(image.Create(40, 30, 32));
  HDC hdc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(hdc, static_cast<HBITMAP>(image));
  // A RECT's right edge is exclusive, so column 19 is the last red one and column 20 the first
  // blue.
  RECT left{0, 0, 20, 30}, right{20, 0, 40, 30};
  HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0)), blue = ::CreateSolidBrush(RGB(0, 0, 255));
  ::FillRect(hdc, &left, red);
  ::FillRect(hdc, &right, blue);
  ::SelectObject(hdc, old);
  ::DeleteObject(red);
  ::DeleteObject(blue);
  ::DeleteDC(hdc);
}

// Reads one pixel by selecting the image's bitmap into a temporary memory context. The old bitmap
// is selected back before the context goes, so the image's own is free for the next use.
COLORREF PixelOf(const CImage& image, int x, int y) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), static_cast<HBITMAP>(image));
  const COLORREF c = dc.GetPixel(x, y);
  ::SelectObject(dc.GetSafeHdc(), old);
  return c;
}

// JPEG is lossy, so a colour may come back slightly changed: each channel may differ by up to 23
// of 255.
bool Near(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) < 24 && std::abs(GetGValue(a) - GetGValue(b)) < 24 &&
         std::abs(GetBValue(a) - GetBValue(b)) < 24;
}

// Fills the caller's file and rewinds it, since Load reads from the current position. The pointer
// returned is to that same file, which must outlive its use.
CMemFile* Bytes(const QByteArray& b, CMemFile& file) {
  file.Write(b.constData(), static_cast<UINT>(b.size()));
  file.SeekToBegin();
  return &file;
}

}  // namespace

TEST(Image, JpegAndPngRoundTripThroughAMemoryStream) {
  CImage image;
  Paint(image);
  for (const GUID* fmt : {&Gdiplus::ImageFormatJPEG, &Gdiplus::ImageFormatPNG}) {
    CMemFile stream(64 * 1024);
    stream.Write("head", 4);  // saving writes at the position, loading reads from it
    ASSERT_EQ(S_OK, image.Save(&stream, *fmt));
    ASSERT_GT(stream.GetLength(), 4u);
    // Steps over the four bytes of "head" to where the picture starts.
    stream.Seek(4, CFile::begin);
    CImage back;
    ASSERT_EQ(S_OK, back.Load(&stream));
    EXPECT_EQ(40, back.GetWidth());
    EXPECT_EQ(30, back.GetHeight());
    // Columns 5 and 35 lie well away from the edge at column 20, where JPEG blurs the two colours
    // into each other.
    EXPECT_TRUE(Near(RGB(255, 0, 0), PixelOf(back, 5, 15)));
    EXPECT_TRUE(Near(RGB(0, 0, 255), PixelOf(back, 35, 15)));
  }
  EXPECT_EQ(32, image.GetBPP());
}

TEST(Image, DetachedBitmapOutlivesTheImage) {
  HBITMAP h = nullptr;
  {
    CImage image;
    Paint(image);
    // Detach passes ownership to the caller: the image's destructor at the end of this block must
    // leave the bitmap alone, and the test deletes it itself.
    h = image.Detach();
    EXPECT_TRUE(image.IsNull());
  }
  BITMAP bm{};
  ASSERT_NE(0, ::GetObject(h, sizeof(bm), &bm));
  EXPECT_EQ(40, bm.bmWidth);
  ::DeleteObject(h);
}

TEST(Image, BadPicturesAreRefusedAndTheHeldBitmapKept) {
  CImage image;
  Paint(image);
  CMemFile stream(1024);
  ASSERT_EQ(S_OK, image.Save(&stream, Gdiplus::ImageFormatJPEG));
  const QByteArray jpeg(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<qsizetype>(stream.GetLength()));

  // A header that claims 65500 x 65500 pixels: refused from the header alone.
  QByteArray huge = jpeg;
  // FF C0 starts the JPEG frame header. After the marker come two length bytes and one precision
  // byte, so the height is at offset 5 and the width at 7, high byte first; 0xFFDC is 65500.
  const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
  ASSERT_GT(sof, 0);
  for (int k : {5, 7}) {
    huge[sof + k] = char(0xFF);
    huge[sof + k + 1] = char(0xDC);
  }
  struct Case {
    const char* what;
    QByteArray bytes;
    HRESULT hr;
  } cases[] = {
      {"empty", QByteArray(), E_FAIL},
      {"not a picture", QByteArray("ARVELO QUINT DOCUMENT 42"), E_FAIL},
      {"huge", huge, E_OUTOFMEMORY},
  };
  for (const Case& c : cases) {
    CMemFile file(1024);
    // The same image takes every bad load in turn, so its width stays 40 only if a refused load
    // leaves the held bitmap in place.
    EXPECT_EQ(c.hr, image.Load(Bytes(c.bytes, file))) << c.what;
    EXPECT_EQ(40, image.GetWidth()) << c.what;
  }
  // Cut short: decoded or refused, never a crash.
  for (qsizetype n = 1; n < jpeg.size(); n += 37) {
    // The result is not checked, because a cut may fall where enough of the picture is left to
    // decode.
    CImage cut;
    CMemFile file(1024);
    cut.Load(Bytes(jpeg.left(n), file));
  }
  EXPECT_EQ(E_INVALIDARG, image.Load(static_cast<CFile*>(nullptr)));
  CImage empty;
  CMemFile out(1024);
  EXPECT_EQ(E_FAIL, empty.Save(&out, Gdiplus::ImageFormatJPEG));
}

TEST(Image, FilesByExtension) {
  const QScratchFolder dir("qimagetest");
  CImage image;
  Paint(image);
  for (const char* name : {"p.png", "p.jpg", "p.bmp"}) {
    const CString path = CString::FromUtf8((dir / name).string());
    ASSERT_EQ(S_OK, image.Save(path)) << name;
    CImage back;
    ASSERT_EQ(S_OK, back.Load(path)) << name;
    EXPECT_EQ(30, back.GetHeight()) << name;
  }
  // Reads the file with Qt directly, so the check does not rest on CImage reading back its own
  // output.
  QImage q((dir / "p.png").string().c_str());
  EXPECT_EQ(QSize(40, 30), q.size());
}

// Under strict outputs a picture goes beside its name and over it once whole, never through a link
// (to a file or to nothing) nor into a FIFO: each format, each thing at the name.
TEST(Image, StrictOutputsNeverWriteThroughWhatStandsAtTheName) {
  const QScratchFolder dir("qimagestrict");
  CImage image;
  Paint(image);
  // The temporary stream closes at the end of this statement, so the text is on disk before any
  // save runs.
  std::ofstream(dir / "victim") << "keep";
  QSetStrictOutputs(TRUE);
  for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Gif}) {
    for (int kind = 0; kind < 4; ++kind) {  // nothing, a link to a file, a link to nothing, a FIFO
      SCOPED_TRACE(std::to_string(static_cast<int>(format)) + " " + std::to_string(kind));
      // Each case has its own folder, named from format and kind, so that its entries can be
      // counted below.
      const std::filesystem::path sub = dir / (std::to_string(static_cast<int>(format)) + std::to_string(kind));
      std::filesystem::create_directories(sub);
      const std::filesystem::path at = sub / "picture";
      if (kind == 1) std::filesystem::create_symlink(dir / "victim", at);
      // Nothing ever creates "absent" here; a save that followed this link would, and the last
      // check looks for it.
      if (kind == 2) std::filesystem::create_symlink(dir / "absent", at);
      if (kind == 3) {
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
      }
      const BOOL saved = SaveBitmapAsPicture(static_cast<HBITMAP>(image), CString::FromUtf8(at.string()), format);
      // Only the free name may be saved to; a link or a FIFO standing there makes the save fail.
      EXPECT_EQ(saved, kind == 0);
      // One entry in each case: the saved picture, or the link or FIFO put there before. A
      // temporary file left behind would make it two.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sub), std::filesystem::directory_iterator()), 1);
      if (kind == 0) {
        EXPECT_FALSE(QImage(QString::fromStdString(at.string())).isNull());
      }
    }
  }
  // Turned off again so that the setting does not reach later tests.
  QSetStrictOutputs(FALSE);
  std::ifstream victim(dir / "victim");
  std::string text;
  std::getline(victim, text);
  EXPECT_EQ(text, "keep");
  EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}
