// Data transfer over the clipboard: a data source's formats (private bytes, text, a bitmap, an
// enhanced metafile) come back through a data object; the clipboard owns the source until someone
// else takes it; what comes from the clipboard is checked before use.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

#include "AppGui.h"
#include "DC.h"
#include "GdiQt.h"
#include "OleData.h"
#include "WndImpl.h"

namespace {

// Copies n bytes into a new global block. GHND makes the block moveable, so its address is valid
// only between GlobalLock and GlobalUnlock. The handle belongs to the caller until it is passed to
// a data source or the clipboard.
HGLOBAL Bytes(const void* p, size_t n) {
  HGLOBAL h = GlobalAlloc(GHND, n);
  std::memcpy(GlobalLock(h), p, n);
  GlobalUnlock(h);
  return h;
}

// Asks for the size with a null buffer first, then fills a buffer of that size. Comparing these
// bytes tells whether two metafiles have the same content, which their handles cannot.
std::vector<BYTE> EmfBytes(HENHMETAFILE h) {
  std::vector<BYTE> b(GetEnhMetaFileBits(h, 0, nullptr));
  GetEnhMetaFileBits(h, static_cast<UINT>(b.size()), b.data());
  return b;
}

// Each pixel has its own colour: red 40 * x, green 80 * y, blue 200. A mirrored, flipped or
// shifted copy therefore compares unequal; the pixel at (0, 2), for example, is (0, 160, 200).
QImage Picture() {
  QImage image(5, 3, QImage::Format_RGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgb(40 * x, 80 * y, 200));
  return image;
}

// Kept outside the source, because its deletion must still be countable once the object is gone.
// SetUp resets the counters for each test.
int g_deleted = 0;
int g_rendered = 0;
UINT g_delayedFormat = 0;

class CTracedSource : public COleDataSource {
 public:
  ~CTracedSource() override { ++g_deleted; }

 protected:
  // Answers for the delayed format alone and counts each rendering. The block is newly allocated
  // at every call and handed over through ph.
  BOOL OnRenderGlobalData(LPFORMATETC fe, HGLOBAL* ph) override {
    if (fe->cfFormat != g_delayedFormat) return FALSE;
    ++g_rendered;
    const BYTE late[] = {9, 8, 7};
    *ph = Bytes(late, sizeof late);
    return TRUE;
  }
};

struct OleDataFixture : ::testing::Test {
  void SetUp() override {
    QEnsureApplication();
    g_deleted = g_rendered = 0;
    g_delayedFormat = RegisterClipboardFormat(u"Quorlands Late");
  }
  // Runs even when a failed ASSERT has left the test body early, so the clipboard is dealt with
  // before the next test.
  void TearDown() override { COleDataSource::FlushClipboard(); }
};

}  // namespace

TEST_F(OleDataFixture, SourceFormatsComeBackThroughADataObject) {
  const UINT frames = RegisterClipboardFormat(u"Quorlands Frames");
  // On the heap and not deleted in this test: the clipboard takes the source over in SetClipboard,
  // and g_deleted shows later that it was let go.
  auto* src = new CTracedSource;
  // Frames archived into a shared file, as the page view copies them.
  CSharedFile file;
  // Zero bytes in the middle and at the end would be lost if the data were handled as a string
  // anywhere on the way.
  const BYTE archive[] = {0xFF, 0xFF, 1, 0, 'C', 'K', 0};
  file.Write(archive, sizeof archive);
  // Detach takes the memory block away from the file, so the file's destructor does not free what
  // the source now holds.
  src->CacheGlobalData(static_cast<CLIPFORMAT>(frames), file.Detach());
  const char16_t text[] = u"Sa = 0.8\r\n";
  // sizeof counts the terminating zero too (11 units, 22 bytes). The check further down builds a
  // string from the bare pointer and relies on that zero.
  src->CacheGlobalData(CF_UNICODETEXT, Bytes(text, sizeof text));
  STGMEDIUM bm{};
  bm.tymed = TYMED_GDI;
  bm.hBitmap = QGdiBitmapFromImage(Picture());
  src->CacheData(CF_BITMAP, &bm);
  // A metafile recorded through a drawing context.
  CDC mf;
  mf.Attach(CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr));
  mf.Rectangle(2, 3, 40, 30);
  mf.MoveTo(0, 0);
  mf.LineTo(20, 10);
  STGMEDIUM emf{};
  emf.tymed = TYMED_ENHMF;
  // The context gives up its handle first, since CloseEnhMetaFile ends that context and the CDC
  // must not delete it again.
  emf.hEnhMetaFile = CloseEnhMetaFile(mf.Detach());
  // Taken before CacheData, while the handle still belongs to the test.
  const std::vector<BYTE> emfBytes = EmfBytes(emf.hEnhMetaFile);
  src->CacheData(CF_ENHMETAFILE, &emf);
  src->DelayRenderData(static_cast<CLIPFORMAT>(g_delayedFormat));
  ASSERT_TRUE(src->SetClipboard());
  EXPECT_EQ(COleDataSource::GetClipboardOwner(), src);
  // The delayed format is expected to be rendered once by the time SetClipboard returns, before
  // anybody has asked for it.
  EXPECT_EQ(g_rendered, 1);

  COleDataObject obj;
  ASSERT_TRUE(obj.AttachClipboard());
  // CF_TEXT and CF_DIB were not put into the source; they have to be offered on the strength of
  // CF_UNICODETEXT and CF_BITMAP.
  for (UINT cf : {frames, UINT(CF_UNICODETEXT), UINT(CF_TEXT), UINT(CF_BITMAP), UINT(CF_DIB), UINT(CF_ENHMETAFILE), g_delayedFormat})
    EXPECT_TRUE(obj.IsDataAvailable(static_cast<CLIPFORMAT>(cf))) << cf;
  std::vector<CLIPFORMAT> listed;
  FORMATETC fe;
  obj.BeginEnumFormats();
  while (obj.GetNextFormat(&fe)) listed.push_back(fe.cfFormat);
  // Five formats given by the source (frames, Unicode text, bitmap, metafile, the delayed one)
  // plus the two derived ones, with no duplicates.
  EXPECT_EQ(listed.size(), 7u);

  std::unique_ptr<CFile> back(obj.GetFileData(static_cast<CLIPFORMAT>(frames)));
  ASSERT_NE(back, nullptr);
  BYTE read[16] = {};
  // Asks for 16 bytes and must get exactly 7: the length has to survive the transfer without
  // rounding or padding.
  EXPECT_EQ(back->Read(read, sizeof read), sizeof archive);
  EXPECT_EQ(std::memcmp(read, archive, sizeof archive), 0);

  STGMEDIUM m{};
  ASSERT_TRUE(obj.GetData(CF_BITMAP, &m));
  EXPECT_EQ(m.tymed, static_cast<DWORD>(TYMED_GDI));
  // QImage's comparison takes the pixel format into account, hence the conversion to the format
  // Picture() uses.
  EXPECT_EQ(QGdiImageFromBitmap(m.hBitmap).convertToFormat(QImage::Format_RGB32), Picture());
  ReleaseStgMedium(&m);
  ASSERT_TRUE(obj.GetData(CF_ENHMETAFILE, &m));
  EXPECT_EQ(m.tymed, static_cast<DWORD>(TYMED_ENHMF));
  EXPECT_EQ(EmfBytes(m.hEnhMetaFile), emfBytes);
  ReleaseStgMedium(&m);
  HGLOBAL ht = obj.GetGlobalData(CF_UNICODETEXT);
  ASSERT_NE(ht, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(ht))), u"Sa = 0.8\r\n");
  GlobalFree(ht);

  // A packed DIB: 32-bit, bottom-up, the same pixels.
  HGLOBAL hd = obj.GetGlobalData(CF_DIB);
  ASSERT_NE(hd, nullptr);
  const auto* dib = static_cast<const BYTE*>(GlobalLock(hd));
  // A 40-byte header and 15 pixels of 4 bytes: 100 bytes, with no colour table between them.
  EXPECT_EQ(GlobalSize(hd), 40u + 5 * 3 * 4);
  EXPECT_EQ(dib[14], 32);
  EXPECT_EQ(dib[40 + 0], 200);  // bottom row first, blue green red: (0, 2) is blue 200, green 160
  EXPECT_EQ(dib[40 + 1], 160);
  GlobalFree(hd);

  // Another owner takes the clipboard: ours is deleted, nothing of ours is owned.
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Emptying is what takes the clipboard from the source; it has to come before SetClipboardData,
  // which then owns the block it is given.
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, Bytes(text, sizeof text));
  CloseClipboard();
  EXPECT_EQ(COleDataSource::GetClipboardOwner(), nullptr);
  EXPECT_EQ(g_deleted, 1);
  obj.AttachClipboard();
  EXPECT_FALSE(obj.IsDataAvailable(CF_BITMAP));
  EXPECT_EQ(obj.GetGlobalData(static_cast<CLIPFORMAT>(frames)), nullptr);
}

TEST_F(OleDataFixture, PicturesFromOutsideAreCheckedBeforeUse) {
  // A packed DIB put on the clipboard reads back as the bitmap it holds.
  const BYTE dib24[] = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,
                        0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // header
                        255, 0, 0, 0, 0, 255, 0, 0};                      // blue, red, padding
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_DIB, Bytes(dib24, sizeof dib24));
  CloseClipboard();
  COleDataObject obj;
  obj.AttachClipboard();
  STGMEDIUM m{};
  ASSERT_TRUE(obj.GetData(CF_BITMAP, &m));
  const QImage got = QGdiImageFromBitmap(m.hBitmap);
  // The mask drops the alpha byte; QRgb keeps blue lowest, so 0x0000FF is blue, while the DIB
  // stores blue first.
  EXPECT_EQ(got.pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(got.pixel(1, 0) & 0xFFFFFF, 0xFF0000u);
  ReleaseStgMedium(&m);

  // Truncated DIBs and hostile bytes under the picture types: nothing, no crash.
  struct Case {
    const char* mime;
    // Built with explicit lengths, since the bytes contain zeros at which a plain C string would
    // end.
    QByteArray bytes;
  };
  const Case cases[] = {
      {"image/x-emf", QByteArray("\x01\x00\x00\x00\x6c\x00\x00\x00garbage", 15)},
      {"image/x-emf", QByteArray()},
      {"image/png", QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10)},
  };
  for (const Case& c : cases) {
    // The clipboard takes ownership of the object, so every case needs a new one.
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(c.mime), c.bytes);
    QGuiApplication::clipboard()->setMimeData(mime);
    obj.AttachClipboard();
    EXPECT_FALSE(obj.GetData(CF_BITMAP, &m)) << c.mime;
    EXPECT_FALSE(obj.GetData(CF_ENHMETAFILE, &m)) << c.mime;
  }
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_DIB, Bytes(dib24, 30));  // cut inside the header
  CloseClipboard();
  // The 30 bytes are fewer than the 40 of the header, so the bitmap must not even be offered.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
}

namespace {

// Accepts files and the frames format; records what it was told.
class CFilesTarget : public COleDropTarget {
 public:
  std::string log;
  std::vector<CString> files;
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* p, DWORD, CPoint pt) override {
    log += "enter ";
    return Effect(p, pt);
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject* p, DWORD, CPoint pt) override {
    log += "over ";
    return Effect(p, pt);
  }
  void OnDragLeave(CWnd*) override { log += "leave "; }
  BOOL OnDrop(CWnd*, COleDataObject* p, DROPEFFECT effect, CPoint) override {
    log += "drop" + std::to_string(effect) + " ";
    STGMEDIUM m{};
    if (!p->GetData(CF_HDROP, &m)) return FALSE;
    // An HDROP is the same handle as the global block in the medium, so it stays valid only until
    // ReleaseStgMedium; the names are copied into files before that.
    auto h = reinterpret_cast<HDROP>(m.hGlobal);
    WCHAR name[MAX_PATH];
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    for (UINT i = 0, n = DragQueryFile(h, 0xFFFFFFFFu, nullptr, 0); i < n; ++i) {
      DragQueryFile(h, i, name, MAX_PATH);
      files.emplace_back(name);
    }
    ReleaseStgMedium(&m);
    return TRUE;
  }

 private:
  // Files may be dropped in the upper half only.
  static DROPEFFECT Effect(COleDataObject* p, CPoint pt) {
    // A y of 49 is accepted and 50 refused, and only if files are offered at all.
    return p->IsDataAvailable(CF_HDROP) && pt.y < 50 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
};

}  // namespace

TEST_F(OleDataFixture, DropTargetHearsTheDragAndGetsTheDroppedFiles) {
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), u"d", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
  CFilesTarget target;
  ASSERT_TRUE(target.Register(&w));
  CFilesTarget second;
  EXPECT_FALSE(second.Register(&w));  // one target per window
  QWidget* client = w.QImpl()->client;
  ASSERT_TRUE(client->acceptDrops());

  QMimeData files;
  // The space in the second name shows that it arrives as a plain path and not in URL encoding.
  files.setUrls({QUrl::fromLocalFile(u"/tmp/a.qrl"_qs), QUrl::fromLocalFile(u"/tmp/b c.qpg"_qs)});
  QMimeData text;
  text.setText(u"not files"_qs);
  // Delivers one drag event straight to the client widget and returns whether it was accepted. For
  // a leave the result means nothing.
  auto send = [&](QEvent::Type type, QPoint pt, const QMimeData* data) {
    if (type == QEvent::DragLeave) {
      QDragLeaveEvent e;
      QCoreApplication::sendEvent(client, &e);
      return false;
    }
    if (type == QEvent::DragEnter) {
      QDragEnterEvent e(pt, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(client, &e);
      return e.isAccepted() && e.dropAction() != Qt::IgnoreAction;
    }
    if (type == QEvent::DragMove) {
      QDragMoveEvent e(pt, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(client, &e);
      return e.isAccepted();
    }
    QDropEvent e(QPointF(pt), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(client, &e);
    return e.isAccepted();
  };
  // Text is refused; files over the lower half too, then accepted higher up and dropped.
  EXPECT_FALSE(send(QEvent::DragEnter, QPoint(10, 10), &text));
  send(QEvent::DragLeave, QPoint(), nullptr);
  EXPECT_FALSE(send(QEvent::DragEnter, QPoint(10, 80), &files));
  EXPECT_TRUE(send(QEvent::DragMove, QPoint(10, 20), &files));
  EXPECT_TRUE(send(QEvent::Drop, QPoint(10, 20), &files));
  // The first pair is the refused text, the rest the drag of files. The refusal at y = 80 does not
  // end that drag: the move to y = 20 turns the answer into copy, whose value 1 follows "drop".
  EXPECT_EQ(target.log, "enter leave enter over drop1 ");
  ASSERT_EQ(target.files.size(), 2u);
  EXPECT_EQ(target.files[1], CString(u"/tmp/b c.qpg"));

  // A drop after an answer of no effect is not offered; a revoked target hears nothing.
  target.log.clear();
  send(QEvent::DragEnter, QPoint(10, 10), &files);
  send(QEvent::DragMove, QPoint(10, 90), &files);
  EXPECT_FALSE(send(QEvent::Drop, QPoint(10, 90), &files));
  // The last answer, at y = 90, was no effect, so the target is told of a leave in place of the
  // drop.
  EXPECT_EQ(target.log, "enter over leave ");
  target.Revoke();
  target.log.clear();
  send(QEvent::DragEnter, QPoint(10, 10), &files);
  EXPECT_EQ(target.log, "");
  w.DestroyWindow();
}
