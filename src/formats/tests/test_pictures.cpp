// Pictures (bitmap, JPEG, GIF) read as surfaces, on pictures the tests write.
#include <gtest/gtest.h>

#include "Array.h"
#include "DIB.h"
#include "FormatsTestHelpers.h"
#include "ImagingHost.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "MessageBoxes.h"
#include "PictureFile.h"

using namespace ftest;

namespace {

// The picture questions of the window layer: both answered with a fixed button.
class CPictureHost : public IImagingHost {
 public:
  CKXPaletteArray* GetActivePaletteList() override { return nullptr; }
  int GetActiveDocumentFormatVersion() override { return 0; }
  BOOL AskFileName(BOOL, const CString&, const CString&, CString&, int&, CString&, CWnd*) override { return FALSE; }
  int AskRgbConversion(int& nConversion, int& nStandard, CWnd*) override {
    nConversion = 0, nStandard = 0;
    return m_nAnswer;
  }
  // Describes an image of 2 x 1 µm, so that a load which asked its questions can be told from a
  // silent one, which gives millimetre steps.
  int AskImageImport(TImageImport& s, CWnd*) override {
    s.dXLength = 2, s.dYLength = 1, s.strXUnit = s.strYUnit = s.strZUnit = u"µm";
    s.nZMode = 0;
    return m_nAnswer;
  }
  int m_nAnswer = IDOK;
};

class PictureTest : public TempFolderTest {
 public:
  // A grey picture of the levels, the top row first.
  CString WriteGrey(const std::string& name, const std::vector<std::vector<int>>& rows, int nFormat) {
    // The width comes from the first row, so the rows must not be empty and must have equal
    // lengths.
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
    CDIB dib;
    EXPECT_TRUE(dib.Create(w, h, 24));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Row 0 of the bitmap is the bottom one, so the index is flipped to put the first row of
        // levels at the top.
        BYTE* p = dib.GetPixelAddress(x, h - 1 - y);
        p[0] = p[1] = p[2] = static_cast<BYTE>(rows[y][x]);
      }
    const CString path = PathOf(name);
    EXPECT_TRUE(dib.SaveToFile(path, nFormat));
    return path;
  }
  // Resets out on every call, so a refused picture leaves it null and not holding the previous
  // result. The check on p catches an object of another class, which the cast would turn into null
  // unnoticed.
  static int Load(const CString& path, BOOL bSilent, std::unique_ptr<CKXMatrix16>& out) {
    CKXObject* p = nullptr;
    const int r = LoadPictureFile(p, path, bSilent);
    out.reset(dynamic_cast<CKXMatrix16*>(p));
    EXPECT_EQ(p == nullptr, out == nullptr);
    return r;
  }
};

// Steps of 51, a fifth of 255, so that each level is exactly 20000 of the 100000 luminance counts.
const std::vector<std::vector<int>> kGrey = {{0, 51, 102}, {153, 204, 255}};
constexpr int kBmp = 2, kJpeg = 1, kGif = 3, kPng = 4;

}  // namespace

TEST_F(PictureTest, PicturesBecomeSurfacesOfTheirGreyLevels) {
  const CString bmp = WriteGrey("p.tmp", kGrey, kBmp);
  EXPECT_TRUE(IsPictureFile(bmp));
  std::unique_ptr<CKXMatrix16> m;
  ASSERT_EQ(Load(bmp, TRUE, m), 1);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_EQ(m->GetNy(), 2);
  // Silent: millimetre steps of 1 on the three axes, the luminance in 100000 levels, the top row first.
  for (int axis : {1, 2, 3}) {
    EXPECT_DOUBLE_EQ(m->GetStep(axis), 1.0) << axis;
    EXPECT_EQ(m->GetStepUnit(axis), CString(u"mm")) << axis;
  }
  // k runs row by row: k = 4 is column 1 of row 1, level 204, and 204 / 255 x 100000 = 80000.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(m->At(k % 3, k / 3) - m->At(0, 0), 20000 * k) << k;
  EXPECT_EQ(m->GetName(), CString(u"p"));
  EXPECT_EQ(m->GetFilePath(), bmp);

  // Whatever the format id and the name, the content decides; only the three kinds are decoded.
  const struct {
    const char* name;
    std::vector<std::vector<int>> rows;
    int format;
    int expected;
    int ny;
  } cases[] = {{"a JPEG picture", kGrey, kJpeg, 1, 2},
               {"a GIF picture", kGrey, kGif, 1, 2},
               {"a picture one pixel high gives a profile", {{0, 90, 200, 40}}, kBmp, 1, 1},
               {"a flat picture", {{9, 9}, {9, 9}}, kBmp, 0, 0},
               {"a PNG picture", kGrey, kPng, 0, 0}};
  // A flat picture is refused although its file is valid, and so is the PNG, whose kind is not
  // decoded. The .tmp name gives no hint of the content.
  for (const auto& c : cases) {
    std::unique_ptr<CKXMatrix16> got;
    EXPECT_EQ(Load(WriteGrey("c.tmp", c.rows, c.format), TRUE, got), c.expected) << c.name;
    if (got) EXPECT_EQ(got->GetNy(), c.ny) << c.name;
  }

  // A two-colour bitmap is rendered into 24 bits first.
  CDIB mono;
  ASSERT_TRUE(mono.Create(8, 2, 1));
  *mono.GetPixelAddress(0, 0) = 0xF0;
  // Index 0 is black and 1 white, so the byte 0xF0 makes the left four pixels of the bottom row
  // white and the right four black.
  const RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  mono.SetColorTable(0, 2, table);
  ASSERT_TRUE(mono.SaveToFile(PathOf("m.tmp"), kBmp));
  std::unique_ptr<CKXMatrix16> bw;
  ASSERT_EQ(Load(PathOf("m.tmp"), TRUE, bw), 1);
  // The bottom row of the bitmap is row 1 of the surface: white at x = 0 less black at x = 7 is
  // the full 100000.
  EXPECT_EQ(bw->At(0, 1) - bw->At(7, 1), 100000);

  EXPECT_EQ(Load(WriteText("t.tmp", "1 2 3\n"), TRUE, m), 0);
  EXPECT_FALSE(IsPictureFile(PathOf("missing.tmp")));
  // A name of 260 characters must simply give FALSE.
  EXPECT_FALSE(IsPictureFile(PathOf(std::string(260, 'x'))));

  Bytes good = Read(bmp);
  SweepHostile(*this, good, "h.tmp", [](const CString& p) {
    std::unique_ptr<CKXMatrix16> r;
    Load(p, TRUE, r);
  });
  good = Read(WriteGrey("g.tmp", kGrey, kGif));
  SweepHostile(*this, good, "h.tmp", [](const CString& p) {
    std::unique_ptr<CKXMatrix16> r;
    Load(p, TRUE, r);
  }, 100, 100);
}

TEST_F(PictureTest, QuestionsAndTheDispatcher) {
  const CString path = WriteGrey("q.tmp", kGrey, kBmp);
  CPictureHost host;
  CRefusingQuestions questions;
  // Both hooks are global and the host is a local object, so the previous ones are kept and put
  // back at the end; otherwise a later load could call a destroyed host.
  IImagingHost* pPreviousHost = SetImagingHost(&host);
  ILoadQuestions* pPrevious = SetLoadQuestions(&questions);

  std::unique_ptr<CKXMatrix16> m;
  ASSERT_EQ(Load(path, FALSE, m), 1);
  EXPECT_DOUBLE_EQ(m->GetStep(1), 1.0);  // 2 µm over 2 steps
  EXPECT_EQ(m->GetStepUnit(1), CString(u"µm"));
  EXPECT_EQ(m->GetName(), CString(u"q"));  // named after the file, whatever the conversion named it
  host.m_nAnswer = IDCANCEL;
  // A cancelled question returns 2, distinct from 0 for a refused file and 1 for a loaded one.
  EXPECT_EQ(Load(path, FALSE, m), 2);
  EXPECT_EQ(Load(path, TRUE, m), 1);  // silent: no question
  CLoadingStudiableParams params;
  for (int id : {231, 233, 234, 0}) {
    CObArray got;
    host.m_nAnswer = IDCANCEL;
    // The cancel has to come through the dispatcher as 2 as well, with nothing added to the array,
    // both for the picture ids and for id 0, where the content is detected.
    EXPECT_EQ(LoadStudiablesFromFile(path, got, FALSE, FALSE, id, params), 2) << id;
    EXPECT_EQ(got.GetSize(), 0) << id;
    host.m_nAnswer = IDOK;
    EXPECT_EQ(LoadStudiablesFromFile(path, got, TRUE, FALSE, id, params), 1) << id;
    for (INT_PTR k = 0; k < got.GetSize(); ++k) delete got[k];
  }
  // Without the window layer's questions a load is a silent one.
  SetLoadQuestions(nullptr);
  // The host would still answer with a cancel, which gives 2; a result of 1 shows that it was not
  // asked.
  host.m_nAnswer = IDCANCEL;
  EXPECT_EQ(Load(path, FALSE, m), 1);
  SetLoadQuestions(pPrevious);
  SetImagingHost(pPreviousHost);
}
