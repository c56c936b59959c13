// Pictures kept in documents (their file bytes unchanged, old and hostile records) and the frame of
// an object of another program (archives of every schema, its tracker).
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "ControlItem.h"
#include "DC.h"
#include "GdiQt.h"
#include "ImageFiles.h"
#include "IPicture.h"
#include "ModelArchive.h"
#include "OleReserve.h"
#include "Picture.h"
#include "frames_fixture.h"
#include "resource.h"

namespace picture_test {

using frames_test::Bytes;

// A small picture file of the given format, made by the toolkit's encoders (GIF by the program's own).
Bytes PictureFile(const char* format, int w = 24, int h = 16) {
  // At the default size the channels stay below 256 (23 * 10 = 230 and 15 * 15 = 225), so the
  // gradient doesn't wrap.
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 10, y * 15, 128));
  if (std::strcmp(format, "GIF") == 0) {
    // The program's GIF writer takes a path, so the picture goes through a temporary file. mkstemp
    // fills in the name and creates the file; its descriptor is closed at once because just the
    // name is needed.
    char path[] = "/tmp/qpicture-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    HBITMAP h = QGdiBitmapFromImage(img);
    EXPECT_TRUE(SaveBitmapAsPicture(h, CString::FromUtf8(path), PictureFormat::Gif));
    DeleteObject(h);
    Bytes b;
    if (FILE* f = std::fopen(path, "rb")) {
      int c;
      while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<BYTE>(c));
      std::fclose(f);
    }
    // Runs even when the file couldn't be opened, so no temporary file stays behind.
    std::remove(path);
    return b;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buffer, format));
  return Bytes(bytes.begin(), bytes.end());
}

// Low byte first, whatever the machine's own order. The cast to DWORD keeps the shift free of the
// sign: -5 becomes FB FF FF FF.
void PutLong(Bytes& b, LONG v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<BYTE>(static_cast<DWORD>(v) >> (8 * k)));
}

// A picture record as a document holds it, from its parts.
Bytes Record(LONG schema, LONG flag, const Bytes& body, bool reserved = true) {
  // The order is schema, flag, body and 64 zero bytes. Leaving out the zeros makes the record end
  // with its body, so that a length too large for it runs into the end of the file.
  Bytes b;
  PutLong(b, schema);
  PutLong(b, flag);
  b.insert(b.end(), body.begin(), body.end());
  if (reserved) b.insert(b.end(), 64, 0);
  return b;
}

Bytes Compressed(const Bytes& raw) {
  // compressBound gives the largest size the result can have. compress2 then puts the real length
  // in n, and the buffer is cut to it, since spare bytes at the end would falsify the record's
  // length.
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(n);
  EXPECT_EQ(compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
  out.resize(n);
  return out;
}

class Pictures : public frames_test::FramesTest {
 protected:
  // Calls Serialize directly, without an object record around it, so the bytes have the same form
  // as those Record builds by hand.
  Bytes StorePicture(CIPicture& p) {
    return StoreWith([&](CArchive& ar) { p.Serialize(ar); });
  }
  // The picture read back, and whether the reading failed with an archive error (its cause).
  int LoadPicture(const Bytes& b, CIPicture& p) {
    // CMemFile works on the buffer it is given and needs it writable, hence the copy. It is
    // declared before the file and the archive so that it outlives them.
    Bytes copy = b;
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load);
    try {
      p.Serialize(ar);
    } catch (const CArchiveException& e) {
      return e.m_cause;
    }
    // Stands for a reading without an exception, which doesn't yet mean that a picture is held;
    // callers check HasPicture for that.
    return -1;
  }
};

TEST_F(Pictures, FileBytesComeBackUnchanged) {
  for (const char* format : {"JPG", "BMP", "GIF", "ICO"}) {
    SCOPED_TRACE(format);
    const Bytes file = PictureFile(format);
    std::unique_ptr<CPicture> pic = CPicture::FromBytes(file.data(), file.size());
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->GetFileBytes(), file);
    // 24 * 2540 / 96 = 635 hundredths of a millimetre.
    EXPECT_EQ(pic->GetSize().cx, MulDiv(24, 2540, 96)) << "HIMETRIC at 96 pixels an inch";
    CIPicture p;
    const std::string path = (m_root / (std::string("picture.") + format)).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    ASSERT_TRUE(p.LoadFromFile(CString::FromUtf8(path.c_str())));
    EXPECT_EQ(p.GetPixelSize(), CSize(24, 16));
    const Bytes stored = StorePicture(p);
    CIPicture back;
    EXPECT_EQ(LoadPicture(stored, back), -1);
    ASSERT_TRUE(back.HasPicture());
    EXPECT_EQ(back.GetPicture()->GetFileBytes(), file) << "the document keeps the file's own bytes";
    EXPECT_EQ(StorePicture(back), stored) << "store, load, store is byte-identical";
  }
  // a recorded drawing (enhanced metafile): its frame gives the size
  CMetaFileDC mf;
  // The bounds are in hundredths of a millimetre, so the drawing measures 10 by 5 mm.
  const RECT bounds{0, 0, 1000, 500};
  ASSERT_TRUE(mf.CreateEnhanced(nullptr, nullptr, &bounds, nullptr));
  mf.Rectangle(2, 2, 30, 20);
  HENHMETAFILE h = mf.CloseEnhanced();
  // The first call, without a buffer, returns the size needed; the second fills the bytes. Both
  // must come before the metafile is deleted.
  Bytes emf(GetEnhMetaFileBits(h, 0, nullptr));
  GetEnhMetaFileBits(h, static_cast<UINT>(emf.size()), emf.data());
  DeleteEnhMetaFile(h);
  std::unique_ptr<CPicture> pic = CPicture::FromBytes(emf.data(), emf.size());
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->GetType(), CPicture::kMetafile);
  EXPECT_EQ(pic->GetFileBytes(), emf);
}

TEST_F(Pictures, MadeFromABitmapSavedAsBmpAndDrawn) {
  QImage img(10, 6, QImage::Format_RGB32);
  img.fill(qRgb(255, 0, 0));
  CIPicture p;
  ASSERT_EQ(p.SetFromBitmap(QGdiBitmapFromImage(img)), S_OK);
  ASSERT_TRUE(p.HasPicture());
  const Bytes& bytes = p.GetPicture()->GetFileBytes();
  ASSERT_GE(bytes.size(), 2u);
  // "BM" opens a BMP file, so the bitmap was turned into file bytes and can be stored like a
  // loaded picture.
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(p.SetFromBitmap(nullptr), E_FAIL);
  EXPECT_TRUE(p.HasPicture()) << "a failure keeps the picture";
  QImage page(40, 30, QImage::Format_RGB32);
  page.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&page));
  // The rectangle is 20 by 12, twice the picture's 10 by 6. Pixel (15, 10) lies inside it and (26,
  // 10) just beyond its right edge at 25, so the page must still be white there.
  p.Render(&dc, CRect(5, 5, 25, 17));
  dc.DeleteDC();
  EXPECT_EQ(page.pixel(15, 10), qRgb(255, 0, 0)) << "stretched into the rectangle";
  EXPECT_EQ(page.pixel(26, 10), qRgb(255, 255, 255));
  CIPicture none;
  EXPECT_EQ(none.GetPixelSize(nullptr).cx, 0);
  none.SetFromIcon(-1);
  EXPECT_FALSE(none.HasPicture());
  // an icon of the resources: kept as an ICO file
  CIPicture icon;
  icon.SetFromIcon(IDI_SURFACE_PSEUDO_COLOR);
  ASSERT_TRUE(icon.HasPicture());
  const Bytes& ico = icon.GetPicture()->GetFileBytes();
  ASSERT_GE(ico.size(), 4u);
  // The header of an ICO file: a reserved word of 0, then the type 1, low byte first.
  EXPECT_EQ(Bytes(ico.begin(), ico.begin() + 4), Bytes({0, 0, 1, 0}));
  EXPECT_GT(icon.GetPixelSize().cx, 0);
  // Unlike a failed SetFromBitmap, which keeps the old picture, a failed icon drops the one held
  // before.
  icon.SetFromIcon(65000);
  EXPECT_FALSE(icon.HasPicture()) << "a failed creation leaves no picture";
}

TEST_F(Pictures, OldAndHostileRecords) {
  const Bytes jpeg = PictureFile("JPG");
  Bytes plain;  // schema 1: size, then the file
  PutLong(plain, static_cast<LONG>(jpeg.size()));
  plain.insert(plain.end(), jpeg.begin(), jpeg.end());
  const Bytes packed = Compressed(jpeg);
  // The body of schema 2: the compressed length, the data, then the size once uncompressed. Both
  // numbers are passed apart from the data so that a case can make them lie.
  auto body = [&](LONG c, const Bytes& data, LONG n) {
    Bytes b;
    PutLong(b, c);
    b.insert(b.end(), data.begin(), data.end());
    PutLong(b, n);
    return b;
  };
  Bytes garbage(200, 0x5A);
  // Two kinds of damage are told apart. A length that can't be followed, such as 1048576 bytes in
  // a short record, is an archive error. Data that can be stepped over but not used, such as a
  // JPEG said to unpack to 10 bytes, loads without a picture and leaves the rest of the document
  // readable.
  struct Case {
    const char* what;
    Bytes record;
    int cause;     // -1: loads
    bool picture;  // a picture is held after it
  } cases[] = {
      {"schema 1, uncompressed", Record(1, 1, plain), -1, true},
      {"no picture", Record(2, 0, {}), -1, false},
      {"compressed length beyond the record", Record(2, 1, body(1 << 20, packed, 10), false),
       CArchiveException::endOfFile, false},
      {"negative length", Record(2, 1, body(-5, {}, 10)), CArchiveException::badIndex, false},
      {"a size beyond the limit", Record(2, 1, body(static_cast<LONG>(packed.size()), packed, 0x7FFFFFFF)), -1, false},
      {"a wrong size", Record(2, 1, body(static_cast<LONG>(packed.size()), packed, 10)), -1, false},
      {"not compressed data", Record(2, 1, body(200, garbage, 1000)), -1, false},
      {"not a picture", Record(2, 1, body(static_cast<LONG>(Compressed(garbage).size()), Compressed(garbage), 200)), -1,
       false},
      {"schema 3", Record(3, 0, {}), CArchiveException::badSchema, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CIPicture p;
    // The picture starts out filled, so a record that yields none has to clear it; an empty one
    // would pass the check without any work by the load. After an archive error the content isn't
    // checked.
    p.SetFromBitmap(QGdiBitmapFromImage(QImage(4, 4, QImage::Format_RGB32)));
    const int cause = LoadPicture(c.record, p);
    EXPECT_EQ(cause, c.cause);
    if (cause == -1) {
      EXPECT_EQ(p.HasPicture(), c.picture);
    }
  }
}

TEST_F(Pictures, TruncatedRecordsAreArchiveErrors) {
  CIPicture p;
  const Bytes jpeg = PictureFile("JPG");
  const std::string path = (m_root / "cut.jpg").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(jpeg.data(), 1, jpeg.size(), f);
  std::fclose(f);
  ASSERT_TRUE(p.LoadFromFile(CString::FromUtf8(path.c_str())));
  const Bytes stored = StorePicture(p);
  // Tries each length short of the whole, from no bytes to one too few. Cuts within the reserved
  // bytes at the end count as well: a picture already read in full doesn't excuse a short record.
  for (size_t n = 0; n < stored.size(); ++n) {
    CIPicture q;
    EXPECT_EQ(LoadPicture(Bytes(stored.begin(), stored.begin() + static_cast<long>(n)), q), CArchiveException::endOfFile)
        << n;
  }
}

// ---- the object frame ----

// Writes the layouts of schemas 1 and 2 under a name as long as the frame's, changed afterwards.
class COleReservX : public COleReserve {
  DECLARE_SERIAL(COleReservX)
 public:
  // Calls the serialization of CRectReserve and passes over that of COleReserve, then writes the
  // old fields by hand: two numbers, the item and, for schema 2, the 64 reserved bytes.
  void Serialize(CArchive& ar) override {
    ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
    CRectReserve::Serialize(ar);
    ar << static_cast<LONG>(3) << static_cast<LONG>(4);
    ar.WriteObject(m_pWritten);
    if (m_bReserved) model_archive::WriteZeros(ar, 64);
  }
  // Not owned: the test points it at a local item and sets it back to null before that item goes.
  CControlItem* m_pWritten = nullptr;
  bool m_bReserved = true;
};
IMPLEMENT_SERIAL(COleReservX, COleReserve, VERSIONABLE_SCHEMA | 2)

class OleFrames : public Pictures {};

TEST_F(OleFrames, ArchivesOfEverySchema) {
  COleReserve f;
  f.m_pDocument = m_doc.get();
  f.SetRect(CRect(10, 10, 200, 150));
  f.m_nFrameColor = 9;
  auto* item = new CControlItem;
  item->SetExtent(CSize(5000, 3000));
  f.SetOleItem(item);
  // Setting the item a second time must not release it, or the frame would be left with a dead
  // pointer.
  f.SetOleItem(item);
  EXPECT_EQ(f.GetOleItem(), item) << "the same item again changes nothing";
  EXPECT_EQ(f.Clone(), nullptr);
  const Bytes stored = Store(&f);
  auto back = Load<COleReserve>(stored);
  ASSERT_TRUE(back);
  ASSERT_NE(back->GetOleItem(), nullptr);
  EXPECT_EQ(back->m_nFrameColor, 9);
  EXPECT_EQ(Store(back.get()), stored);

  for (int schema : {1, 2}) {
    SCOPED_TRACE(schema);
    COleReservX old;
    old.m_pDocument = m_doc.get();
    old.SetRect(CRect(10, 10, 200, 150));
    old.m_nFrameColor = 12;
    // Lives on the stack and is just written from; the loaded frame gets an item of its own from
    // the archive.
    CControlItem written;
    old.m_pWritten = &written;
    old.m_bReserved = schema == 2;
    // The marker after the object shows where reading stopped. If a schema's branch read too much
    // or too little, the value returned in after would differ.
    Bytes b = StoreWith([&](CArchive& ar) {
      ar.WriteObject(&old);
      ar << static_cast<DWORD>(0xFEEDBEEF);
    });
    // Both names have 11 letters, so the stored name length and the offsets behind it stay right.
    const std::string from = "COleReservX", to = "COleReserve";
    auto it = std::search(b.begin(), b.end(), from.begin(), from.end());
    ASSERT_NE(it, b.end());
    std::copy(to.begin(), to.end(), it);
    // The schema and the name's length, two bytes each, stand before the name, so the schema
    // starts 4 bytes ahead of it. Its low byte is enough for 1 and 2, the high one being zero
    // already.
    const size_t at = static_cast<size_t>(it - b.begin()) - 4;
    b[at] = static_cast<BYTE>(schema);
    DWORD after = 0;
    auto loaded = Load<COleReserve>(b, 42, &after);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(after, 0xFEEDBEEFu);
    EXPECT_EQ(loaded->m_nFrameColor, 12);
    EXPECT_EQ(loaded->m_nReservedOle[0], 3);
    EXPECT_EQ(loaded->m_BkColor, CMetrologyReserve().m_BkColor) << "the study members keep their defaults";
    EXPECT_NE(loaded->GetOleItem(), nullptr);
    old.m_pWritten = nullptr;
  }
  Bytes bad = stored;
  const std::string name = "COleReserve";
  auto it = std::search(bad.begin(), bad.end(), name.begin(), name.end());
  bad[static_cast<size_t>(it - bad.begin()) - 4] = 4;
  EXPECT_EQ(LoadCause(bad), CArchiveException::badSchema);
}

TEST_F(OleFrames, TrackerWhileTheItemIsOpen) {
  COleReserve f;
  f.SetRect(CRect(10, 10, 60, 40));
  // Draws on a fresh white image and counts the black pixels along the frame's top edge, x from 10
  // to 59, so an unbroken line gives 50.
  auto pixels = [&](BOOL linked, UINT state, bool printing) {
    QImage img(80, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    if (printing) EXPECT_TRUE(dc.Attach(QGdiCreatePreviewDC(&img, 96, 80, 60)));
    else EXPECT_TRUE(dc.CreateOnImage(&img));
    f.m_bLinked = linked;
    // The first call comes before an item is set, so the state is passed on just when there is
    // one.
    if (f.GetOleItem()) f.GetOleItem()->m_nItemState = state;
    f.DoDrawings(&dc, 10, 10, 60, 40);
    dc.DeleteDC();
    int black = 0;
    for (int x = 10; x < 60; ++x) black += img.pixel(x, 10) == qRgb(0, 0, 0);
    return black;
  };
  EXPECT_EQ(pixels(FALSE, 0, false), 0) << "without an item nothing is drawn";
  // The comma operator runs Activate first and then yields the flag to be checked.
  EXPECT_FALSE((f.Activate(), f.m_bActive)) << "nor does it activate";
  f.SetOleItem(new CControlItem);
  EXPECT_EQ(pixels(FALSE, COleClientItem::loadedState, false), 0);
  EXPECT_EQ(pixels(FALSE, COleClientItem::openState, false), 50) << "solid for an embedded item";
  // The limits leave the dot pattern open but shut out both a missing line (0) and a solid one
  // (50).
  const int dotted = pixels(TRUE, COleClientItem::activeUIState, false);
  EXPECT_GT(dotted, 10);
  EXPECT_LT(dotted, 40) << "dotted for a link";
  EXPECT_EQ(pixels(FALSE, COleClientItem::openState, true), 0) << "never printed";
}

}  // namespace picture_test
