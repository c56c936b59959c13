/*
 * Records one small scene into an enhanced metafile and checks what comes back: replayed beside
 * the same scene drawn directly, turned into bytes and loaded again, and converted by an external
 * program. The scene takes any CDC, so a canvas and a recording context receive identical calls. A
 * recorded handle belongs to the test that asked for it, which deletes it at its end. The last
 * test draws nothing and only reads the size the recording context reports for two reference
 * devices.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CString.h"
#include "GdiQt.h"
#include "GdiTestSupport.h"
#include "ScratchFolder.h"

namespace {

// what the frames draw: lines, a filled rectangle and ellipse, text, a polygon and a bitmap
void DrawScene(CDC& dc) {
  CPen pen(PS_SOLID, 1, RGB(200, 0, 0));
  CBrush brush(RGB(0, 0, 200));
  CPen* op = dc.SelectObject(&pen);
  CBrush* ob = dc.SelectObject(&brush);
  dc.MoveTo(2, 2);
  dc.LineTo(40, 2);
  dc.Rectangle(5, 5, 20, 15);
  dc.Ellipse(25, 5, 45, 20);
  POINT tri[3] = {{5, 25}, {20, 25}, {12, 35}};
  dc.Polygon(tri, 3);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 120, 0));
  dc.TextOut(25, 24, u"Ab", 2);
  CRect r(50, 2, 58, 10);
  dc.FillSolidRect(&r, RGB(10, 20, 30));
  IndexedCanvas img(4, 4);
  // The indexes run 0, 16, ... 240, so no two source pixels are alike and a misplaced one changes
  // the picture.
  for (int k = 0; k < 16; ++k) img.bits[k] = BYTE(k * 16);
  dc.StretchBlt(50, 20, 8, 8, &img.dc, 0, 0, 4, 4, SRCCOPY);
  // The old objects go back in before pen and brush are destroyed at the end of the scope.
  dc.SelectObject(op);
  dc.SelectObject(ob);
}

HENHMETAFILE Record() {
  CMetaFileDC mf;
  // The frame is in hundredths of a millimetre: 64 pixels at 96 dpi are 64 * 2540 / 96 = 1693, and
  // 40 pixels are 1058.
  CRect frame(0, 0, MulDiv(64, 2540, 96), MulDiv(40, 2540, 96));
  EXPECT_TRUE(mf.CreateEnhanced(nullptr, nullptr, &frame, u"test"));
  DrawScene(mf);
  return mf.CloseEnhanced();
}

TEST(Metafile, ReplayEqualsDirectDrawing) {
  RgbCanvas direct(64, 40), replay(64, 40);
  DrawScene(direct.dc);
  HENHMETAFILE h = Record();
  ASSERT_NE(h, nullptr);
  CRect all(0, 0, 64, 40);
  ASSERT_TRUE(replay.dc.PlayMetaFile(h, &all));
  // Counted rather than asserted per pixel, so a failure tells how much of the picture differs.
  int diff = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) diff += direct.At(x, y) != replay.At(x, y);
  EXPECT_EQ(diff, 0);
  // scaled into a rectangle twice the size
  RgbCanvas big(128, 80);
  CRect two(0, 0, 128, 80);
  ASSERT_TRUE(big.dc.PlayMetaFile(h, &two));
  // Pixel (20, 20) is scene point (10, 10) at twice the size, inside the blue rectangle.
  EXPECT_EQ(big.At(20, 20), RGB(0, 0, 200));
  EXPECT_TRUE(::DeleteEnhMetaFile(h));
}

TEST(Metafile, BytesRoundTripAndHostileInput) {
  HENHMETAFILE h = Record();
  // A null buffer asks for the size only.
  UINT n = ::GetEnhMetaFileBits(h, 0, nullptr);
  std::vector<BYTE> bytes(n);
  ASSERT_EQ(::GetEnhMetaFileBits(h, n, bytes.data()), n);
  ENHMETAHEADER hdr;
  ASSERT_TRUE(::GetEnhMetaFileHeader(h, sizeof hdr, &hdr));
  EXPECT_EQ(hdr.dSignature, 0x464D4520u);
  EXPECT_EQ(hdr.nBytes, n);
  HENHMETAFILE back = ::SetEnhMetaFileBits(n, bytes.data());
  ASSERT_NE(back, nullptr);
  // truncated data, a record size beyond the end and a zero size are refused
  EXPECT_EQ(::SetEnhMetaFileBits(n - 7, bytes.data()), nullptr);
  auto bad = bytes;
  DWORD huge = 0x7FFFFFF0;
  // hdr.nSize is the offset of the second record; 4 bytes further, past its type, lies its size
  // field.
  std::memcpy(&bad[hdr.nSize + 4], &huge, 4);
  EXPECT_EQ(::SetEnhMetaFileBits(n, bad.data()), nullptr);
  auto zero = bytes;
  std::memset(&zero[hdr.nSize + 4], 0, 4);
  EXPECT_EQ(::SetEnhMetaFileBits(n, zero.data()), nullptr);
  // an unknown record is skipped on replay
  auto extra = bytes;
  // Little-endian type 0x9999, size 12, then four bytes of data.
  BYTE unknown[12] = {0x99, 0x99, 0, 0, 12, 0, 0, 0, 1, 2, 3, 4};
  extra.insert(extra.begin() + hdr.nSize, unknown, unknown + 12);
  HENHMETAFILE withUnknown = ::SetEnhMetaFileBits(static_cast<UINT>(extra.size()), extra.data());
  ASSERT_NE(withUnknown, nullptr);
  RgbCanvas c(64, 40);
  CRect all(0, 0, 64, 40);
  EXPECT_TRUE(c.dc.PlayMetaFile(withUnknown, &all));
  // This point lies on the red line, which is recorded after the unknown record, so replay went on
  // past it.
  EXPECT_EQ(c.At(10, 2), RGB(200, 0, 0));
  ::DeleteEnhMetaFile(withUnknown);
  ::DeleteEnhMetaFile(back);
  ::DeleteEnhMetaFile(h);
}

// a peer reader converts our bytes: the same primitives come out
TEST(Metafile, PeerReaderSeesThePrimitives) {
  if (std::system("command -v emf2svg-conv >/dev/null 2>&1") != 0) GTEST_SKIP() << "emf2svg-conv not installed";
  HENHMETAFILE h = Record();
  const QScratchFolder dir("q_gdi_peer");
  auto emf = dir / "peer.emf", svg = dir / "peer.svg";
  ASSERT_NE(::CopyEnhMetaFile(h, CString(emf.u16string().c_str())), nullptr);
  std::string cmd = "emf2svg-conv -i '" + emf.string() + "' -o '" + svg.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(svg);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  EXPECT_NE(text.find("<ellipse"), std::string::npos);
  EXPECT_NE(text.find("Ab"), std::string::npos);
  EXPECT_NE(text.find("<path"), std::string::npos);
  ::DeleteEnhMetaFile(h);
}

}  // namespace

TEST(Metafile, AnswersTheSizeOfItsReferenceDevice) {
  QImage page(1000, 1400, QImage::Format_RGB32);
  CDC paper;
  ASSERT_TRUE(paper.Attach(QGdiCreatePreviewDC(&page, 600, 4960, 7016)));
  // Without a reference the screen counts: 1920 pixels at 96 dpi are 508 mm. The paper's 4960
  // pixels at 600 dpi are 210 mm.
  const struct {
    CDC* ref;
    int horzRes, vertRes, horzSize, vertSize;
  } cases[] = {{nullptr, 1920, 1080, 508, 286}, {&paper, 4960, 7016, 210, 297}};
  for (const auto& c : cases) {
    CMetaFileDC mf;
    ASSERT_TRUE(mf.CreateEnhanced(c.ref, nullptr, nullptr, nullptr));
    EXPECT_EQ(mf.GetDeviceCaps(HORZRES), c.horzRes);
    EXPECT_EQ(mf.GetDeviceCaps(VERTRES), c.vertRes);
    EXPECT_EQ(mf.GetDeviceCaps(HORZSIZE), c.horzSize);
    EXPECT_EQ(mf.GetDeviceCaps(VERTSIZE), c.vertSize);
    DeleteEnhMetaFile(mf.CloseEnhanced());
  }
  paper.DeleteDC();
}
