// The profile graph frame and the image frame: archives of every schema, what they draw (curve,
// filling, axes, dimensions, image, margins), their commands and their settings.
#include <QDir>
#include <QImage>

#include <unistd.h>

#include <cstring>
#include <string>

#include "Axis.h"
#include "BinaryMatrix.h"
#include "CmdUI.h"
#include "CurveDraw.h"
#include "DC.h"
#include "DIB.h"
#include "GdiQt.h"
#include "ImageReserve.h"
#include "KXFillinMenus.h"
#include "Mask.h"
#include "ProfileAccess.h"
#include "ProfileReserve.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"
#include "frames_fixture.h"
#include "resource.h"

namespace study_frames_test {

using frames_test::Bytes;

constexpr COLORREF kWhite = RGB(255, 255, 255);
// The top byte of a standard colour is masked off because Screen::At builds its value with RGB,
// which leaves that byte zero; without the mask the two would not compare equal.
COLORREF Ink(int n) { return GetStandardColor(n) & 0x00FFFFFF; }

// Pictures go beside the test binary.
QString Pictures() {
  // readlink does not end the path with a zero, so one byte of the buffer is held back for the
  // terminator set below. If the link cannot be read, the pictures go to the temporary directory.
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return QDir::tempPath();
  buf[n] = 0;
  return QFileInfo(QString::fromUtf8(buf)).absolutePath();
}

// A white picture with a device context drawing straight into it, so a test can read the pixels as
// soon as a draw returns. The destructor body runs before the members are destroyed, so the
// context lets go of the image while the image still exists.
struct Screen {
  QImage img;
  CDC dc;
  Screen(int w, int h) : img(w, h, QImage::Format_RGB32) {
    img.fill(Qt::white);
    EXPECT_TRUE(dc.CreateOnImage(&img));
  }
  ~Screen() { dc.DeleteDC(); }
  COLORREF At(int x, int y) const {
    const QRgb c = img.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  }
  void Save(const char* name) { EXPECT_TRUE(img.save(Pictures() + u'/' + QString::fromUtf8(name))); }
};

// Texts drawn, with their reference points, read from a recording context.
struct Text {
  CString s;
  int x, y;
};
// Runs the drawing against an enhanced metafile, copies the record bytes out and frees the handle,
// then walks the bytes. This gives the texts with the coordinates passed to the context, which
// could not be read back from pixels.
std::vector<Text> Texts(const std::function<void(CDC*)>& draw) {
  CMetaFileDC mf;
  EXPECT_TRUE(mf.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  draw(&mf);
  HENHMETAFILE h = mf.CloseEnhanced();
  std::vector<BYTE> rec(GetEnhMetaFileBits(h, 0, nullptr));
  GetEnhMetaFileBits(h, static_cast<UINT>(rec.size()), rec.data());
  DeleteEnhMetaFile(h);
  auto u32 = [&](size_t at) {
    DWORD v;
    std::memcpy(&v, &rec[at], 4);
    return v;
  };
  std::vector<Text> out;
  // Each metafile record starts with a four-byte type and a four-byte size, so eight bytes must
  // remain before either is read. A size below 8 would stall or misalign the walk, and one past
  // the end would read outside the buffer; both end it.
  for (size_t at = 0; at + 8 <= rec.size();) {
    const DWORD size = u32(at + 4);
    if (size < 8 || at + size > rec.size()) break;
    if (u32(at) == 84) {  // ExtTextOutW: reference point at 36, count at 44, offset at 48
      Text t{CString(), static_cast<int>(u32(at + 36)), static_cast<int>(u32(at + 40))};
      for (DWORD k = 0; k < u32(at + 44); ++k) {
        WCHAR c;
        // The string offset in the record counts from the record's own start, hence the added
        // "at". Characters take two bytes each: character 3 lies 6 bytes after the first.
        std::memcpy(&c, &rec[at + u32(at + 48) + 2 * k], 2);
        t.s += c;
      }
      out.push_back(t);
    }
    at += size;
  }
  return out;
}
// Gives the first text that begins with start, or null if there is none. The pointer leads into
// the caller's vector, which must stay alive and unchanged while it is used.
const Text* Find(const std::vector<Text>& texts, const WCHAR* start) {
  for (const Text& t : texts)
    if (t.s.Find(start) == 0) return &t;
  return nullptr;
}

// What a command's update sets.
struct Probe : CCmdUI {
  // -1 means the update handler never called that setter, which keeps "left alone" apart from an
  // explicit 0 or 1.
  int enabled = -1, checked = -1, radio = -1;
  explicit Probe(UINT id, CMenu* pMenu = nullptr) {
    m_nID = id;
    m_pMenu = pMenu;
  }
  void Enable(BOOL b) override { enabled = b; }
  void SetCheck(int n) override { checked = n; }
  void SetRadio(BOOL b) override { radio = b; }
};

// Adds a 200-point profile to the document that the base fixture has already filled with a
// surface. The surface is therefore bank entry 0 and the profile entry 1, and an entry added by a
// test starts at 2. Tests change the studiables through m_pSurface and m_pProfile, then draw
// frames that refer to them by document and bank position.
class StudyFrames : public frames_test::FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    auto* p = new CKXMatrix16(200, 1);
    // A sine of amplitude 300 over about two and a half periods, plus a sawtooth from -30 to 30
    // that repeats every 7 points. At i = 19 the sine is almost 1 and 19 % 7 is 5, so the height
    // is 300 + 50 - 30, stored as 319 after truncation. The filling test relies on this crest.
    for (int i = 0; i < 200; ++i) p->At(i, 0) = static_cast<LONG>(300 * std::sin(i / 12.0) + (i % 7) * 10 - 30);
    p->SetStep(AXIS_X, 0.01);
    p->SetStep(AXIS_Z, 0.001);
    // The heights were written one by one through At, so the range is worked out from them before
    // a frame scales its axis by it.
    p->RecomputeZRange();
    m_doc->AddToBank(nullptr, p, FALSE);
    m_pProfile = p;
  }
  // Builds a frame on the fixture's profile. Document, bank position and rectangle are set before
  // InitReserve, which needs them to find the studiable and lay out the frame. Tests with another
  // studiable change the bank position afterwards.
  std::unique_ptr<CProfileReserve> Profile(const CRect& r = CRect(20, 20, 420, 280)) {
    auto f = std::make_unique<CProfileReserve>();
    f->m_pDocument = m_doc.get();
    f->m_nBankPosition = 1;
    f->SetRect(r);
    EXPECT_TRUE(f->InitReserve());
    return f;
  }
  std::unique_ptr<CImageReserve> Image(const CRect& r = CRect(20, 20, 420, 300)) { return MakeFrame<CImageReserve>(r); }
  // Borrowed: the studiable sits in the document's bank, and this pointer lets tests edit its mask
  // and use it as a drawing reference.
  CKXMatrix16* m_pProfile = nullptr;
};

// ---- archives ----

// The byte layouts of older schemas, made from the current one: the class record's schema word,
// what the schema adds or drops after the base part.
struct Layout {
  Bytes base, tail;  // the bytes up to this class's part, and this class's part
};
// Cuts from the end, so the length of the base part need not be known. tailSize must not exceed
// the archive's size.
Layout Split(const Bytes& all, size_t tailSize) {
  return {Bytes(all.begin(), all.end() - static_cast<long>(tailSize)), Bytes(all.end() - static_cast<long>(tailSize), all.end())};
}
// Patches the first record of the class in place. In an MFC class record the schema word and the
// name length word, two bytes each, come just before the name, so the schema lies 4 bytes ahead of
// it, low byte first. The assertion leaves this helper but not the calling test.
void SetSchema(Bytes& b, const char* className, WORD schema) {
  const std::string name(className);
  auto it = std::search(b.begin(), b.end(), name.begin(), name.end());
  ASSERT_NE(it, b.end());
  const size_t at = static_cast<size_t>(it - b.begin()) - 4;
  b[at] = static_cast<BYTE>(schema);
  b[at + 1] = static_cast<BYTE>(schema >> 8);
}
// Appends four bytes, low byte first, as the archive stores a LONG. The value is shifted as
// unsigned, so -1 becomes four bytes of 0xFF.
void PutLong(Bytes& b, LONG v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<BYTE>(static_cast<DWORD>(v) >> (8 * k)));
}

TEST_F(StudyFrames, ProfileArchiveRoundTripAndOlderSchemas) {
  auto f = Profile();
  f->m_bWithDimensions = FALSE;
  f->m_FillColor = 12;
  f->m_CurveColor = 20;
  f->m_pZAxis->m_bGrid = FALSE;
  f->UpdateAxes();
  const Bytes stored = Store(f.get());
  auto back = Load<CProfileReserve>(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(Store(back.get()), stored) << "store, load, store is byte-identical";
  EXPECT_EQ(back->m_FillColor, 12);
  EXPECT_FALSE(back->m_bWithDimensions);
  EXPECT_FALSE(back->m_pZAxis->m_bGrid);
  EXPECT_EQ(back->m_pXAxis->m_dMax, f->m_pXAxis->m_dMax);

  // this class's part: two flags, four axes, three values, 64 bytes; the axes' length from an archive
  // of their own
  const Bytes axes = StoreWith([&](CArchive& ar) {
    for (CAxis* a : {f->m_pXAxis.get(), f->m_pZAxis.get(), f->m_pXFrameAxis.get(), f->m_pZFrameAxis.get()})
      ar.WriteObject(a);
  });
  const Layout l = Split(stored, 8 + axes.size() + 12 + 64);
  const Bytes flags(l.tail.begin(), l.tail.begin() + 8);
  // the axes as written in place (their class tags count from the archive's start)
  const Bytes axesInPlace(l.tail.begin() + 8, l.tail.begin() + 8 + static_cast<long>(axes.size()));
  const Bytes fill(l.tail.begin() + 8 + static_cast<long>(axes.size()), l.tail.begin() + 8 + static_cast<long>(axes.size()) + 12);
  const Bytes zeros(64, 0);
  // What each older schema holds and what must come out of it. The filling colour 12 was set on
  // the stored frame and travels in the fill block; schema 1 lacks that block, so 7 is expected
  // there instead.
  struct Case {
    WORD schema;
    bool legacyColours, fillBlock, reserved;
    int bk, curve, fillColour;
    BOOL withAxis;
  } cases[] = {
      {3, true, true, true, 7, 14, 12, TRUE},      // background -1 means none; curve from the record
      {2, true, true, false, 7, 14, 12, TRUE},     // no reserved block
      {1, true, false, false, 7, 14, 7, TRUE},     // no axis flag or filling: the defaults
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    Bytes b = l.base;
    SetSchema(b, "CProfileReserve", c.schema);
    // These schemas begin their part with two values that the current layout does not have there:
    // the background, then the curve colour. The background -1 must end up as 7 in both m_BkColor
    // and m_GraphBkColor.
    PutLong(b, -1);
    PutLong(b, 14);
    b.insert(b.end(), flags.begin(), flags.end());
    b.insert(b.end(), axesInPlace.begin(), axesInPlace.end());
    if (c.fillBlock) b.insert(b.end(), fill.begin(), fill.end());
    if (c.reserved) b.insert(b.end(), zeros.begin(), zeros.end());
    // A marker right behind the object. Load hands back the value that follows, so a loader that
    // reads a byte too many or too few returns something else in "after".
    PutLong(b, 0x12345678);
    DWORD after = 0;
    auto old = Load<CProfileReserve>(b, 42, &after);
    ASSERT_TRUE(old);
    EXPECT_EQ(after, 0x12345678u) << "read to the end of its part";
    EXPECT_EQ(old->m_BkColor, c.bk);
    EXPECT_EQ(old->m_GraphBkColor, c.bk);
    EXPECT_EQ(old->m_CurveColor, c.curve);
    EXPECT_EQ(old->m_FillColor, c.fillColour);
    EXPECT_EQ(old->m_bWithAxis, c.withAxis);
  }
  // bad input: another schema, a flag other than 0/1, a colour outside 0..40
  struct Bad {
    WORD schema;
    size_t at;  // offset in the tail to overwrite, or SIZE_MAX
    LONG value;
    int cause;
  } bad[] = {{5, SIZE_MAX, 0, CArchiveException::badSchema},
             {4, 0, 2, CArchiveException::badSchema},
             {4, 8 + axes.size() + 8, 41, CArchiveException::badIndex}};
  for (const Bad& c : bad) {
    Bytes b = stored;
    SetSchema(b, "CProfileReserve", c.schema);
    // The offset counts from the start of this class's part. 0 hits the first flag, where 2 is not
    // a valid value; 8 + axes + 8 hits the third value of the fill block, where 41 is one past the
    // last colour. SIZE_MAX leaves the bytes alone, so just the schema is wrong.
    if (c.at != SIZE_MAX)
      for (int k = 0; k < 4; ++k) b[l.base.size() + c.at + k] = static_cast<BYTE>(static_cast<DWORD>(c.value) >> (8 * k));
    EXPECT_EQ(LoadCause(b), c.cause) << c.schema << " " << c.at;
  }
}

TEST_F(StudyFrames, ImageArchiveRoundTripAndOlderSchemas) {
  auto f = Image();
  f->m_bWithGrid = FALSE;
  f->m_nLegacyValue = 12;
  f->m_NMPtsColor = 30;
  const Bytes stored = Store(f.get());
  auto back = Load<CImageReserve>(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(Store(back.get()), stored);
  EXPECT_FALSE(back->m_bWithGrid);
  EXPECT_EQ(back->m_nLegacyValue, 12);
  const Bytes axes = StoreWith([&](CArchive& ar) {
    for (CAxis* a : {f->m_pXAxis.get(), f->m_pXFrameAxis.get(), f->m_pYAxis.get(), f->m_pYFrameAxis.get()})
      ar.WriteObject(a);
  });
  const Layout l = Split(stored, 8 + axes.size() + 64);
  // Schemas 2 and 3 carry the colour of non-measured points as a value after the axes. It is
  // written as 22 here, unlike the 30 set on the frame, so the result shows that the old value was
  // read. Schema 1 has none and must end with 30.
  struct Case {
    WORD schema;
    bool nmColour, reserved;
    int nm;
  } cases[] = {{3, true, true, 22}, {2, true, false, 22}, {1, false, false, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    Bytes b = l.base;
    SetSchema(b, "CImageReserve", c.schema);
    // The two flags and four axes are laid out as in the current schema, so they are copied
    // unchanged; the older schemas differ in what follows them.
    b.insert(b.end(), l.tail.begin(), l.tail.begin() + 8 + static_cast<long>(axes.size()));
    if (c.nmColour) PutLong(b, 22);
    if (c.reserved) b.insert(b.end(), 64, 0);
    PutLong(b, 0x0BADF00D);
    DWORD after = 0;
    auto old = Load<CImageReserve>(b, 42, &after);
    ASSERT_TRUE(old);
    EXPECT_EQ(after, 0x0BADF00Du);
    EXPECT_EQ(old->m_NMPtsColor, c.nm);
    EXPECT_FALSE(old->m_bWithGrid);
  }
  Bytes b = stored;
  SetSchema(b, "CImageReserve", 5);
  EXPECT_EQ(LoadCause(b), CArchiveException::badSchema);
  b = stored;
  b[l.base.size() + 4] = 3;  // the grid flag
  EXPECT_EQ(LoadCause(b), CArchiveException::badSchema);
}

TEST_F(StudyFrames, TruncatedFramesAreArchiveErrors) {
  // The temporary frames live until the end of the full expression, so the raw pointers stay valid
  // while Store runs.
  const Bytes frames[] = {Store(Profile().get()), Store(Image().get())};
  // Cuts each archive at every length from 0 up to one byte short. Each cut must end in an archive
  // exception, whatever field it falls in; -1 would mean that none was raised.
  for (const Bytes& stored : frames)
    for (size_t n = 0; n < stored.size(); ++n)
      EXPECT_NE(LoadCause(Bytes(stored.begin(), stored.begin() + static_cast<long>(n))), -1) << n;
}

// ---- drawing ----

TEST_F(StudyFrames, ProfileCurveIsTheCurveOfItsGraph) {
  auto f = Profile();
  Screen s(460, 320);
  f->Draw(&s.dc, f->GetRect());
  s.Save("profile_frame.png");
  const CRect graph = f->GetGraphRect(TRUE);
  // The reference holds nothing but the curve, drawn into the same rectangle. Wherever it has the
  // curve colour the frame must have it too, so an axis or filling painted over the curve fails
  // the test. The count checked afterwards keeps an empty reference from passing.
  Screen ref(460, 320);
  DrawCurveWithDefaultStyle(m_pProfile, f->m_CurveColor, &ref.dc, f->m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
  const COLORREF curve = Ink(f->m_CurveColor);
  int n = 0;
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 460; ++x)
      if (ref.At(x, y) == curve) {
        ++n;
        ASSERT_EQ(s.At(x, y), curve) << x << "," << y;
      }
  EXPECT_GT(n, 300);
  // the dimensions line at the top, labels of both axes
  const std::vector<Text> texts = Texts([&](CDC* dc) { f->Draw(dc, f->GetRect()); });
  const Text* dims = Find(texts, u"Length = ");
  ASSERT_NE(dims, nullptr);
  EXPECT_NE(dims->s.Find(u"  Pt = "), -1);
  EXPECT_NE(dims->s.Find(u"  Scale = "), -1);
  // The frame's top is 20 and the text starts 2 pixels below it. The x is the middle of the graph,
  // because the text is drawn centred on its reference point.
  EXPECT_EQ(dims->y, 22);
  EXPECT_EQ(dims->x, (graph.left + graph.right) / 2);
}

TEST_F(StudyFrames, DimensionsFitAboveTheGraph) {
  auto f = Profile(CRect(20, 20, 360, 140));  // the minimum size
  const CRect graph = f->GetGraphRect(TRUE);
  const std::vector<Text> texts = Texts([&](CDC* dc) { f->Draw(dc, f->GetRect()); });
  const Text* dims = Find(texts, u"Length = ");
  ASSERT_NE(dims, nullptr);
  // measured in the font it is drawn with
  Screen s(10, 10);
  CFont font;
  font.CreateFont(10, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                  FF_SWISS, u"ARIAL");
  CFont* old = s.dc.SelectObject(&font);
  const CSize extent = s.dc.GetTextExtent(dims->s);
  // The old font goes back in before the local one is destroyed, since a font must not be deleted
  // while it is selected into a context.
  s.dc.SelectObject(old);
  EXPECT_LE(extent.cx, f->GetRect().Width() - 4) << "within the frame";
  EXPECT_LE(dims->y + extent.cy, graph.top) << "above the graph box";
  // The reference point is the middle of the text, so its left edge lies half the extent to the
  // left.
  EXPECT_GE(dims->x - extent.cx / 2, f->GetRect().left);
}

TEST_F(StudyFrames, ImageInEachScaleMode) {
  m_pSurface->NewMask();
  m_pSurface->GetMask()->Fill(MASK_MEASURED);
  // Twenty points of row 20 are non-measured, so there is something for the "NM" legend to stand
  // for.
  for (int i = 10; i < 30; ++i) m_pSurface->GetMask()->Cell(i, 20) = MASK_NOT_MEASURED;
  auto f = Image();
  f->m_NbColors = 6;
  for (int mode = 0; mode < 4; ++mode) {
    f->m_nScaleMode = mode;
    Screen s(460, 340);
    f->Draw(&s.dc, f->GetRect());
    s.Save(("image_frame_scale_mode" + std::to_string(mode) + ".png").c_str());
    // the strip right of the image: its bar and the "NM" legend drawn, nothing past the frame
    const CRect image = f->FitRectToAspect(f->GetGraphRect(FALSE));
    int inked = 0;
    // Adds 1 for each pixel that is neither white nor the frame's background. Starting 2 pixels
    // past the image keeps its edge out of the count.
    for (int x = image.right + 2; x < f->GetRect().right; ++x)
      for (int y = image.top; y < image.bottom; ++y) inked += s.At(x, y) != kWhite && s.At(x, y) != Ink(f->m_BkColor);
    EXPECT_GT(inked, 100) << mode;
    // With the frame's right side at 420 this is column 423, checked over the full height of the
    // picture, so a label running out of the frame is caught.
    for (int y = 0; y < 340; ++y) EXPECT_EQ(s.At(f->GetRect().right + 3, y), kWhite) << mode << " " << y;
  }
}

TEST_F(StudyFrames, ProfileEdgeCases) {
  // The frame spans rows 20 to 280 and the dimensions keep 2 pixels from its edge: row 22 at the
  // top for heights, row 278 at the bottom for depths. Without the axis the dimensions vanish and
  // the minimum size falls from 340 x 120 to 200 x 60.
  struct Case {
    const char* what;
    BOOL withAxis;
    int displayType;
    int minW, minH;
    bool dims;
    int dimsY;  // reference row of the dimensions, or -1
  } cases[] = {
      {"heights", TRUE, 0, 340, 120, true, 22},
      {"depths: dimensions at the bottom", TRUE, 1, 340, 120, true, 278},
      {"axis hidden", FALSE, 0, 200, 60, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = Profile();
    f->m_bWithAxis = c.withAxis;
    f->m_pZDisplay->m_nDisplayType = c.displayType;
    // The fields were set directly rather than by a command, so the axes have to be brought in
    // line before sizes and positions are read.
    f->UpdateAxes();
    EXPECT_EQ(f->GetMinWidth(), c.minW);
    EXPECT_EQ(f->GetMinHeight(), c.minH);
    const std::vector<Text> texts = Texts([&](CDC* dc) { f->Draw(dc, f->GetRect()); });
    const Text* dims = Find(texts, u"Length = ");
    EXPECT_EQ(dims != nullptr, c.dims);
    if (dims) {
      EXPECT_EQ(dims->y, c.dimsY);
    }
    if (c.displayType == 1) {
      EXPECT_EQ(f->m_pXAxis->m_nPosition, 0);
      EXPECT_EQ(f->m_pXFrameAxis->m_nPosition, 2);
    }
    if (!c.withAxis) {
      for (const Text& t : texts) EXPECT_TRUE(t.s.IsEmpty()) << "no axes, no dimensions: " << t.s.ToUtf8().c_str();
      EXPECT_EQ(f->GetGraphWidth(), f->GetRect().Width());
      // the curve spans the whole frame
      Screen s(460, 320);
      f->Draw(&s.dc, f->GetRect());
      bool left = false, right = false;
      // Columns 22 and 417 lie just inside the frame's sides at 20 and 420. The curve's height
      // there is not known beforehand, so the whole column is searched.
      for (int y = 20; y <= 280; ++y) {
        left = left || s.At(22, y) == Ink(f->m_CurveColor);
        right = right || s.At(417, y) == Ink(f->m_CurveColor);
      }
      EXPECT_TRUE(left && right);
    }
  }
}

TEST_F(StudyFrames, ProfilePrintedAt600Dpi) {
  auto f = Profile(CRect(10, 10, 350, 140));
  // At 600 dpi a screen pixel of 1/96 inch becomes 6.25 page pixels. The frame's far corner (350,
  // 140) then lands near (2187, 875), which fits on the page.
  QImage page(2400, 1000, QImage::Format_RGB32);
  page.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.Attach(QGdiCreatePreviewDC(&page, 600, 2400, 1000)));
  f->DoDrawings(&dc, 10, 10, 350, 140);
  dc.DeleteDC();
  // the graph scaled by 600 / 96: the curve reaches past the screen-sized frame, within the page one
  const CRect graph = f->GetGraphRect(TRUE);
  const COLORREF curve = Ink(f->m_CurveColor);
  // Stays -1 if no curve pixel is found, and then the lower bound below fails.
  int right = -1;
  for (int x = 0; x < 2400; ++x)
    for (int y = 0; y < 1000; ++y) {
      const QRgb c = page.pixel(x, y);
      if (RGB(qRed(c), qGreen(c), qBlue(c)) == curve) right = std::max(right, x);
    }
  // The factor 6 is a little under 6.25, which allows for a curve that ends slightly inside the
  // graph. The upper bound uses the exact ratio plus one pixel for rounding.
  EXPECT_GT(right, graph.right * 6);
  EXPECT_LE(right, MulDiv(graph.right, 600, 96) + 1);
  f->m_bPrintable = FALSE;
  page.fill(Qt::white);
  ASSERT_TRUE(dc.Attach(QGdiCreatePreviewDC(&page, 600, 2400, 1000)));
  f->DoDrawings(&dc, 10, 10, 350, 140);
  dc.DeleteDC();
  EXPECT_EQ(page.pixel(MulDiv(graph.CenterPoint().x, 600, 96), MulDiv(graph.CenterPoint().y, 600, 96)), qRgb(255, 255, 255))
      << "a frame that is not printable prints nothing";
}

TEST_F(StudyFrames, FillingStopsOverNonMeasuredPoints) {
  m_pProfile->NewMask();
  m_pProfile->GetMask()->Fill(MASK_MEASURED);
  // Points 100 to 119 form the gap. The mask is complete before the frame is built and drawn.
  for (int i = 100; i < 120; ++i) m_pProfile->GetMask()->Cell(i, 0) = MASK_NOT_MEASURED;
  auto f = Profile();
  f->m_FillColor = 32;
  f->m_bWithDimensions = FALSE;
  Screen s(460, 320);
  f->Draw(&s.dc, f->GetRect());
  s.Save("profile_frame_filled.png");
  const CRect g = f->GetGraphRect(TRUE);
  // Counts the pixels of the filling colour in one column of the graph; each comparison adds 0 or
  // 1.
  auto filled = [&](int x) {
    int n = 0;
    for (int y = g.top; y < g.bottom; ++y) n += s.At(x, y) == Ink(32);
    return n;
  };
  const int w = g.Width() + 1;
  // 200 points span 199 intervals, so point i lies near column left + w * i / 199. Point 110 is in
  // the middle of the gap. Points 19 and 170 are crests: 19 / 12 is about 1.58, close to a quarter
  // period, and 170 / 12 is about 14.17, the same phase two periods later.
  const int gapMiddle = g.left + w * 110 / 199;
  EXPECT_GT(filled(g.left + w * 19 / 199), 5);  // the crests
  EXPECT_GT(filled(g.left + w * 170 / 199), 5);
  EXPECT_EQ(filled(gapMiddle), 0) << "no filling over the non-measured run";
  // Colour 7 stands for no filling, so a scan of the whole graph must find no pixel of the former
  // colour 32.
  f->m_FillColor = 7;
  Screen none(460, 320);
  f->Draw(&none.dc, f->GetRect());
  EXPECT_EQ([&] {
    int n = 0;
    for (int x = g.left; x < g.right; ++x)
      for (int y = g.top; y < g.bottom; ++y) n += none.At(x, y) == Ink(32);
    return n;
  }(), 0);
}

TEST_F(StudyFrames, ProfileResultsTableShape) {
  auto f = Profile();
  // The sizes fit two columns per value and, from two values on, two values per row. Five values
  // thus take 4 columns and 3 rows, the last row half used.
  struct Case {
    int visible, columns, rows;
  } cases[] = {{1, 2, 1}, {5, 4, 3}, {4, 4, 2}};
  for (const Case& c : cases) {
    // Clears the descriptors of the previous case; otherwise the numbers of visible values would
    // add up from case to case.
    DeleteObArrayElements(f->m_Descriptors);
    for (int k = 0; k < c.visible; ++k) {
      auto* d = new CDisplayedValueDescriptor;
      d->m_bVisible = TRUE;
      f->m_Descriptors.Add(d);
    }
    int columns = 0, rows = 0;
    f->GetResultsTableSize(columns, rows);
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(StudyFrames, ImageIsTheSurfaceImageAndNonMeasuredPointsGetTheirEntry) {
  m_pSurface->NewMask();
  m_pSurface->GetMask()->Fill(MASK_MEASURED);
  m_pSurface->GetMask()->Cell(3, 4) = MASK_NOT_MEASURED;
  auto f = Image();
  ASSERT_TRUE(f->m_pImageCache);
  // The reference uses the frame's own display scale, so the two images can be compared index by
  // index. The point at (3, 4) was masked before the frame was created, because the frame already
  // holds its image at that point.
  std::unique_ptr<CDIB> ref(MakeSurfaceImage(f->m_pZDisplay.get(), 1, 1, nullptr, 0, 0, m_pSurface));
  ASSERT_TRUE(ref);
  ASSERT_EQ(f->m_pImageCache->Width(), ref->Width());
  ASSERT_EQ(f->m_pImageCache->Height(), ref->Height());
  int differing = 0;
  for (int y = 0; y < ref->Height(); ++y)
    for (int x = 0; x < ref->Width(); ++x) {
      const BYTE a = *f->m_pImageCache->GetPixelAddress(x, y), b = *ref->GetPixelAddress(x, y);
      if (a != b) {
        ++differing;
        EXPECT_EQ(a, 255);
      }
    }
  EXPECT_EQ(differing, 1) << "only the non-measured point differs, at entry 255";
  Screen s(460, 340);
  f->Draw(&s.dc, f->GetRect());
  s.Save("image_frame.png");
  const std::vector<Text> texts = Texts([&](CDC* dc) { f->Draw(dc, f->GetRect()); });
  EXPECT_NE(Find(texts, u"NM"), nullptr) << "the legend of non-measured points";
}

TEST_F(StudyFrames, ImageMarginsAndMinimumSizes) {
  // The graduations take 40 on the left and 30 on each other side, and the colour scale takes 70
  // more on the right, hence 30 + 70 = 100. The minimum size adds an image of 20 x 20, or 20 x 30
  // with the scale: 40 + 100 + 20 = 160 wide and 30 + 30 + 30 = 90 high.
  struct Case {
    BOOL grid, scale;
    int l, t, r, b, w, h;
  } cases[] = {{TRUE, TRUE, 40, 30, 100, 30, 160, 90},
               {FALSE, FALSE, 0, 0, 0, 0, 20, 20},
               {TRUE, FALSE, 40, 30, 30, 30, 90, 80},
               {FALSE, TRUE, 0, 0, 70, 0, 90, 30}};
  auto f = Image();
  for (const Case& c : cases) {
    f->m_bWithGrid = c.grid;
    f->m_WithScale = c.scale;
    int l, t, r, b;
    f->GetMargins(&l, &t, &r, &b);
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({c.l, c.t, c.r, c.b}));
    EXPECT_EQ(f->GetMinWidth(), c.w);
    EXPECT_EQ(f->GetMinHeight(), c.h);
  }
}

TEST_F(StudyFrames, BinaryImageEntry253IsTransparentOnlyWithoutImageBackground) {
  auto* bin = new CBinaryMatrix(40, 40);
  bin->SetStep(AXIS_X, 0.001);
  bin->SetStep(AXIS_Y, 0.001);
  m_doc->AddToBank(nullptr, bin, FALSE);
  auto f = std::make_unique<CImageReserve>();
  f->m_pDocument = m_doc.get();
  // The surface and the profile of the fixture hold positions 0 and 1, so the new matrix is entry
  // 2.
  f->m_nBankPosition = 2;
  f->SetRect(CRect(20, 20, 300, 260));
  ASSERT_TRUE(f->InitReserve());
  // The image made by InitReserve is replaced with a flat one in which each pixel has index 253,
  // shown in colour 32. The centre pixel then tells whether that index was painted or left out.
  f->m_pImageCache = std::make_unique<CDIB>();
  ASSERT_TRUE(f->m_pImageCache->Create(40, 40, 8));
  f->m_pImageCache->Fill(253);
  f->m_pImageCache->SetColorTableEntry(253, 32);
  // Without scale and graduations the margins are zero, and the plain outline takes the place of
  // the graduated axes.
  f->m_WithScale = FALSE;
  f->m_bWithGrid = FALSE;
  struct Case {
    int imageBk;
    COLORREF inside;
  } cases[] = {{7, kWhite}, {0, Ink(32)}};
  for (const Case& c : cases) {
    f->m_ImageBkColor = c.imageBk;
    f->m_BkColor = 7;
    Screen s(320, 280);
    f->Draw(&s.dc, f->GetRect());
    const CRect image = f->FitRectToAspect(f->GetGraphRect(FALSE));
    EXPECT_EQ(s.At(image.CenterPoint().x, image.CenterPoint().y), c.inside) << c.imageBk;
    EXPECT_EQ(s.At(image.left, image.CenterPoint().y), RGB(0, 0, 0)) << "the outline without graduations";
  }
}

// ---- commands and settings ----

TEST_F(StudyFrames, ProfileCommands) {
  // 250 x 100 is large enough without the axis but below the 340 x 120 needed with it, so turning
  // the axis on has to enlarge the frame.
  auto f = Profile(CRect(0, 0, 250, 100));
  f->m_bWithAxis = FALSE;
  EXPECT_TRUE(f->OnCommand(ID_STUDY_WITH_AXIS));
  EXPECT_EQ(f->GetRect().Width(), 340) << "grows to the minimum size with the axis";
  EXPECT_EQ(f->GetRect().Height(), 120);
  struct Case {
    UINT id;
    BOOL result;
  } cases[] = {{ID_STUDY_SCALE_DEPTHS, TRUE}, {ID_STUDY_SCALE_DEPTHS, FALSE}, {ID_STUDY_SCALE_HEIGHTS, TRUE},
               {ID_STUDY_LINES, TRUE}, {ID_STUDY_DIMENSIONS, TRUE}};
  // The result tells whether the command changed the frame: choosing depths a second time gives
  // FALSE. The cases run in order on the same frame, and the checks below depend on the state they
  // leave.
  for (const Case& c : cases) EXPECT_EQ(f->OnCommand(c.id), c.result) << c.id;
  EXPECT_FALSE(f->m_pXAxis->m_bGrid);
  EXPECT_FALSE(f->m_pZAxis->m_bGrid);
  EXPECT_FALSE(f->m_bWithDimensions);
  Probe lines(ID_STUDY_LINES);
  f->OnUpdateCommandUI(&lines);
  EXPECT_EQ(lines.checked, 0);
  EXPECT_EQ(lines.enabled, 1);
  Probe heights(ID_STUDY_SCALE_HEIGHTS);
  f->OnUpdateCommandUI(&heights);
  EXPECT_EQ(heights.radio, 1);
  // the filling colour: a pick after 41171
  EXPECT_FALSE(f->OnCommand(ID_STUDY_FILL_COLOR));
  // The command before it changed nothing, hence its FALSE; it noted which colour the next pick is
  // for. The offset from KX_FIRST_AUTO_COMMAND is the colour itself, so + 22 sets colour 22.
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 22));
  EXPECT_EQ(f->m_FillColor, 22);
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 22)) << "no change";
  CKXColorMenu menu;
  ASSERT_TRUE(menu.Fill(-1, 8, TRUE, TRUE, ID_STUDY_FILL_COLOR));
  // The automatic command numbers are shared between menus, so the probe carries the menu, which
  // was filled for the filling colour. Item 22 is then checked against m_FillColor.
  Probe pick(KX_FIRST_AUTO_COMMAND + 22, &menu);
  f->OnUpdateCommandUI(&pick);
  EXPECT_EQ(pick.checked, 1);
  // A toggle: the axis was turned on at the start of the test, so this hides it again.
  f->OnCommand(ID_STUDY_WITH_AXIS);
  Probe dims(ID_STUDY_DIMENSIONS);
  f->OnUpdateCommandUI(&dims);
  EXPECT_EQ(dims.enabled, 0) << "dimensions need the axis";
}

TEST_F(StudyFrames, ProfileContextMenu) {
  auto f = Profile();
  ASSERT_TRUE(f->BuildContextMenu());
  CKXMenu& m = *f->m_pMenu;
  for (UINT gone : {ID_STUDY_PALETTE, ID_STUDY_COLOR_SCALE, ID_STUDY_NORMALIZE, ID_STUDY_PARAMETER_LIST})
    EXPECT_EQ(m.FindPosition(gone), -1) << gone;
  EXPECT_EQ(m.FindPosition(ID_STUDY_GRAPH_BK_COLOR), m.FindPosition(ID_STUDY_BACKGROUND_COLOR) + 1);
  for (UINT there : {ID_STUDY_AXES_COLOR, ID_STUDY_CURVE_COLOR, ID_STUDY_FILL_COLOR, ID_STUDY_TEXT_COLOR,
                     ID_STUDY_WITH_AXIS, ID_STUDY_LINES, ID_STUDY_DIMENSIONS, ID_STUDY_SCALE_HEIGHTS,
                     ID_STUDY_SCALE_CENTERED, ID_STUDY_FIXED_SCALE})
    EXPECT_GE(m.FindPosition(there), 0) << there;
  EXPECT_LT(m.FindPosition(ID_STUDY_SCALE_CENTERED), m.FindPosition(ID_STUDY_FIXED_SCALE));
}

TEST_F(StudyFrames, ImageSlicesAndToggles) {
  auto f = Image();
  // Starts centred, so the switch to heights caused by slicing can be seen.
  f->m_pZDisplay->m_nDisplayType = 2;
  ASSERT_TRUE(f->BuildContextMenu());
  CKXMenu* slices = f->m_pMenu->GetSubMenuById(ID_STUDY_SLICES);
  ASSERT_NE(slices, nullptr);
  EXPECT_EQ(slices->GetItemCount(), 20);
  EXPECT_EQ(f->m_pMenu->FindPosition(ID_STUDY_SLICES), f->m_pMenu->FindPosition(ID_STUDY_PALETTE) + 1);
  EXPECT_EQ(f->m_pMenu->FindPosition(ID_STUDY_GRADUATIONS) + 1, f->m_pMenu->FindPosition(ID_STUDY_COLOR_SCALE));
  EXPECT_GE(f->m_pMenu->FindPosition(ID_STUDY_NM_COLOR), 0);
  EXPECT_EQ(f->m_pMenu->FindPosition(ID_STUDY_PARAMETER_LIST), -1);
  EXPECT_FALSE(f->OnCommand(ID_STUDY_SLICES));
  // As with colours, ID_STUDY_SLICES just prepares the pick that follows. Offset 3 gives 5
  // colours, the offset plus 2, while the last of the 20 items, offset 19, gives 1.
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 3));
  EXPECT_EQ(f->m_NbColors, 5);
  EXPECT_EQ(f->m_pZDisplay->m_nDisplayType, 0) << "centred becomes heights when sliced";
  Probe centred(ID_STUDY_SCALE_CENTERED);
  f->OnUpdateCommandUI(&centred);
  EXPECT_EQ(centred.enabled, 0);
  Probe item(KX_FIRST_AUTO_COMMAND + 3, slices);
  f->OnUpdateCommandUI(&item);
  EXPECT_EQ(item.checked, 1);
  f->OnCommand(ID_STUDY_SLICES);
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 19));
  EXPECT_EQ(f->m_NbColors, 1) << "the last item: continuous colours";
  f->OnUpdateCommandUI(&centred);
  EXPECT_EQ(centred.enabled, 1);
  // depths with a user range narrower than the data: the image is made again, its indexes from the top
  f->m_pZDisplay->m_nRangeMode = 1;
  f->m_pZDisplay->m_dUserMin = 0;
  f->m_pZDisplay->m_dUserMax = (f->m_pZDisplay->m_dDataMax - f->m_pZDisplay->m_dDataMin) / 2;
  f->InvalidateResults();
  // The index is copied rather than kept by address, since the next command makes the image again.
  const BYTE before = *f->m_pImageCache->GetPixelAddress(5, 5);
  EXPECT_TRUE(f->OnCommand(ID_STUDY_SCALE_DEPTHS));
  EXPECT_NE(*f->m_pImageCache->GetPixelAddress(5, 5), before);
  f->SetRect(CRect(0, 0, 50, 40));
  EXPECT_TRUE(f->OnCommand(ID_STUDY_GRADUATIONS));
  EXPECT_FALSE(f->m_bWithGrid);
  EXPECT_TRUE(f->OnCommand(ID_STUDY_GRADUATIONS));
  // 160 is the 40 on the left, the 100 on the right and 20 of image. The first toggle removed the
  // graduations, and it is their return that asks for this width.
  EXPECT_EQ(f->GetRect().Width(), 160) << "grows back to its minimum";
}

TEST_F(StudyFrames, SettingsOfBothFrames) {
  auto f = Profile();
  f->m_FillColor = 21;
  f->m_bWithAxis = FALSE;
  f->m_pZDisplay->m_nRangeMode = 1;
  f->SaveSettings(FALSE, u"Memo");
  auto g = Profile();
  ASSERT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(g->m_FillColor, 21);
  EXPECT_FALSE(g->m_bWithAxis);
  EXPECT_EQ(g->m_pZDisplay->m_nRangeMode, 0) << "a user range comes back automatic";
  // values the archive would refuse load as the defaults; no "m_bWithAxis": FALSE after the base
  ShellWriteProfileInt(u"ProfileRes\\Memo", u"m_FillColor", 99);
  ShellWriteProfileInt(u"ProfileRes\\Memo", u"m_bWithDimensions", 5);
  ShellWriteProfileInt(u"ProfileRes\\Memo", u"zOrientation", 9);
  ASSERT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(g->m_FillColor, 29);
  EXPECT_TRUE(g->m_bWithDimensions);
  EXPECT_EQ(g->m_pZDisplay->m_nDisplayType, 0);
  f->SaveSettings(TRUE, u"Elsewhere\\Frame");
  ShellWriteProfileInt(u"Elsewhere\\Frame", u"m_BkColor", 13);
  QRegistryDropCache();
  auto h = Profile();
  h->DeleteSettings(u"Memo");
  EXPECT_FALSE(h->LoadSettings(FALSE, u"Memo"));

  auto img = Image();
  img->m_bWithGrid = FALSE;
  img->m_NbColors = 6;
  img->SaveSettings(FALSE, u"Memo");
  auto img2 = Image();
  // Set to centred before the load, so the 0 expected below must come from LoadSettings.
  img2->m_pZDisplay->m_nDisplayType = 2;
  ASSERT_TRUE(img2->LoadSettings(FALSE, u"Memo"));
  EXPECT_FALSE(img2->m_bWithGrid);
  EXPECT_EQ(img2->m_NbColors, 6);
  EXPECT_EQ(img2->m_nScaleMode, 1) << "sliced";
  EXPECT_EQ(img2->m_pZDisplay->m_nDisplayType, 0);
}


// A streamed profile grows on its frame: the frame drawn whole with the points revealed so far, then
// after a refresh step only the curve from the step's first point on, equals pixel for pixel the frame
// drawn whole with the points revealed after that step.
TEST_F(StudyFrames, PartialDrawingAfterARefreshStepEqualsTheWholeFrame) {
  // The first point is mostly shown - 1, so the step also draws the segment that joins the old
  // curve to the new points: with 50 shown it starts at 49. Other cases start further back and
  // redraw part of the curve, or have more points than the graph has pixel columns.
  struct Case {
    int n, shown, first, revealed;
  } cases[] = {{200, 50, 49, 75}, {100, 40, 39, 60}, {200, 1, 0, 200}, {200, 120, 100, 121}, {1200, 300, 299, 600}, {1200, 600, 450, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " points, " << c.shown << " shown, from " << c.first << " to " << c.revealed);
    auto* p = new CKXMatrix16(c.n, 1);
    // The index is rescaled to 200 points, so each length draws the same wave. With n = 200 the
    // argument is simply i / 12, as in the fixture.
    for (int i = 0; i < c.n; ++i) p->At(i, 0) = static_cast<LONG>(300 * std::sin(i * 200.0 / c.n / 12.0) + (i % 7) * 10 - 30);
    p->SetStep(AXIS_X, 0.01);
    p->SetStep(AXIS_Z, 0.001);
    p->RecomputeZRange();
    p->NewMask();
    m_doc->AddToBank(nullptr, p, FALSE);
    auto f = Profile();
    // Profile() points the frame at entry 1; it is moved to the entry just added, which is the
    // last one and changes with each case.
    f->m_nBankPosition = m_doc->m_Bank.GetCount() - 1;
    EXPECT_EQ(f->GetPlotWidth(), f->GetGraphRect(TRUE).Width());
    // Marks the first k points as measured and the rest as not, which is how a profile under
    // acquisition looks to the frame.
    auto reveal = [&](int k) {
      for (int i = 0; i < c.n; ++i) p->GetMask()->Cell(i, 0) = i < k ? MASK_MEASURED : MASK_NOT_MEASURED;
    };
    reveal(c.shown);
    Screen step(460, 320);
    f->Draw(&step.dc, f->GetRect());
    reveal(c.revealed);
    IAcquisitionPlot* plot = f.get();
    // The same picture is drawn on again without clearing it, so what the partial draw leaves
    // untouched must already be right from the first, whole draw.
    plot->SetPartialDrawing(TRUE, c.first);
    f->Draw(&step.dc, f->GetRect());
    // alone, the step draws nothing but curve, and none of it left of the revealed points' start
    Screen alone(460, 320);
    f->Draw(&alone.dc, f->GetRect());
    // Partial drawing stays on until it is switched off, and the frame drawn for comparison below
    // has to be complete.
    plot->SetPartialDrawing(FALSE, 0);
    const CRect g = f->GetGraphRect(TRUE);
    // Column of the point two before the first, clamped to the start, which leaves room for the
    // joining segment and the line's width. For 1200 points and first 299 that is 297 / 1199,
    // about a quarter of the graph.
    const int from = g.left + (g.Width() + 1) * std::max(0, c.first - 2) / (c.n - 1);
    int curve = 0, other = 0, before = 0;
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 460; ++x) {
        if (alone.At(x, y) == kWhite) continue;
        // The conditional picks which counter to increment, so each pixel that is not white counts
        // either as curve or as something else.
        ++(alone.At(x, y) == Ink(f->m_CurveColor) ? curve : other);
        before += x < from;
      }
    EXPECT_GT(curve, 0);
    EXPECT_EQ(other, 0);
    if (c.first > 0 && c.n != 200) EXPECT_EQ(before, 0);  // 200 points: under two pixels a point, drawn from the start
    Screen whole(460, 320);
    f->Draw(&whole.dc, f->GetRect());
    if (c.n == 200 && c.shown == 50) {
      step.Save("profile_frame_partial.png");
      whole.Save("profile_frame_partial_whole.png");
    }
    int differ = 0;
    CPoint at(-1, -1);
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 460; ++x)
        if (step.At(x, y) != whole.At(x, y) && !differ++) at = CPoint(x, y);
    EXPECT_EQ(differ, 0) << "first at " << at.x << "," << at.y;
  }
}

}  // namespace study_frames_test
