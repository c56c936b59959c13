// The add-on study frame's record: what it stores round trips byte for byte, older schemas find their
// studiable by bank id (9) and lack the targets (2), and schemas it never wrote are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <QImage>

#include "AddonReserve.h"
#include "BankItem.h"
#include "DC.h"
#include "RichEditCtrlForTextReserve.h"
#include "frames_fixture.h"
#include "recorded_drawing.h"

namespace addon_reserve_test {

using frames_test::Bytes;

Bytes Wide(const char* text) {
  Bytes b{0xFF, 0xFE, 0xFF, static_cast<BYTE>(std::char_traits<char>::length(text))};
  for (const char* c = text; *c; ++c) b.insert(b.end(), {static_cast<BYTE>(*c), 0});
  return b;
}

Bytes Le(LONG v) { return Bytes{BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }

class AddonReserveArchive : public frames_test::FramesTest {
 protected:
  std::unique_ptr<CAddonReserve> Frame() {
    auto f = std::make_unique<CAddonReserve>();
    f->m_pDocument = m_doc.get();
    f->m_nBankPosition = 0;
    f->SetRect(CRect(20, 20, 320, 260));
    f->m_strLanguage = u"ENG";
    f->m_strUnitSystem = u"METRIC";
    f->m_strFunctionId = u"Rough";
    f->m_pResults = std::make_unique<CAddonStudyResults>();
    f->m_pResults->m_nStatus = 1;
    f->m_pResults->m_strText = u"k=1";
    f->m_pResults->AddParameter(u"Sa", 1.25, u"um");
    f->m_pResults->AddTextBlock(u"note\n");
    f->m_pResults->AddParameter(u"Sq", 2, u"um");
    f->m_strFirstTarget = u"/opt/addons/rough";
    f->m_strSecondTarget = u"-q";
    f->m_bExit = 1;
    f->BuildDisplayedValues(TRUE);
    return f;
  }
  // The stored frame with its schema lowered, edited by the caller.
  Bytes Older(const CAddonReserve& f, BYTE schema) {
    Bytes b = Store(&f);
    const std::string name = "CAddonReserve";
    const auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
    EXPECT_EQ(*(at - 4), 10);
    *(at - 4) = schema;
    return b;
  }
  static Bytes::iterator Find(Bytes& b, const Bytes& what) { return std::search(b.begin(), b.end(), what.begin(), what.end()); }
};

TEST_F(AddonReserveArchive, RoundTripOlderSchemasAndBadOnes) {
  auto f = Frame();
  const Bytes first = Store(f.get());
  auto back = Load<CAddonReserve>(first);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_strLanguage, CString(u"ENG"));
  EXPECT_EQ(back->m_strUnitSystem, CString(u"METRIC"));
  EXPECT_EQ(back->m_strFunctionId, CString(u"Rough"));
  EXPECT_EQ(back->m_strFirstTarget, CString(u"/opt/addons/rough"));
  EXPECT_EQ(back->m_strSecondTarget, CString(u"-q"));
  EXPECT_EQ(back->m_bExit, 1);
  ASSERT_TRUE(back->m_pResults);
  EXPECT_EQ(back->m_pResults->m_strText, CString(u"k=1"));
  ASSERT_EQ(back->m_pResults->m_lstResults.size(), 3u);
  // The loaded frame numbers its parameters again.
  EXPECT_EQ(back->m_pResults->m_lstResults[2]->m_nDisplayIndex, 2);
  EXPECT_EQ(back->m_Descriptors.GetSize(), 3);
  const Bytes again = Store(back.get());
  EXPECT_EQ(again.size(), first.size());
  const auto differs = std::mismatch(again.begin(), again.end(), first.begin(), first.end());
  EXPECT_TRUE(differs.first == again.end() && differs.second == first.end())
      << "differs at " << (differs.first - again.begin()) << " of " << first.size();

  // Schema 9: the bank id before the language; an id the bank lacks leaves the frame unbound.
  const LONG id = m_doc->m_Bank.GetItemAt(0)->m_nId;
  for (const auto& [stored, position] : {std::pair<LONG, int>{id, 0}, std::pair<LONG, int>{9999, -1}}) {
    Bytes b = Older(*f, 9);
    const Bytes bankId = Le(stored);
    b.insert(Find(b, Wide("ENG")), bankId.begin(), bankId.end());
    auto old = Load<CAddonReserve>(b);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->m_nBankPosition, position);
    EXPECT_EQ(old->m_strFunctionId, CString(u"Rough"));
  }
  // Schema 2: no targets and no exit flag.
  {
    Bytes b = Older(*f, 2);
    const Bytes bankId = Le(id);
    b.insert(Find(b, Wide("ENG")), bankId.begin(), bankId.end());
    const auto targets = Find(b, Wide("/opt/addons/rough"));
    b.erase(targets, b.end() - 64);
    auto old = Load<CAddonReserve>(b);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->m_strFirstTarget, CString());
    EXPECT_EQ(old->m_strSecondTarget, CString());
    EXPECT_EQ(old->m_bExit, 0);
    ASSERT_TRUE(old->m_pResults);
    EXPECT_EQ(old->m_pResults->m_lstResults.size(), 3u);
  }
  EXPECT_EQ(LoadCause(Older(*f, 11)), CArchiveException::badSchema);
  EXPECT_EQ(LoadCause(Older(*f, 0)), CArchiveException::badSchema);
  // Cut anywhere in its own part: an archive error.
  Bytes cut = first;
  cut.resize(cut.size() - 70);
  EXPECT_NE(LoadCause(cut), -1);
}

// A copy of the frame owns its own answer.
TEST_F(AddonReserveArchive, CloneCopiesTheAnswer) {
  auto f = Frame();
  std::unique_ptr<CReserve> copy(f->Clone());
  auto* c = dynamic_cast<CAddonReserve*>(copy.get());
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->m_pResults);
  EXPECT_NE(c->m_pResults.get(), f->m_pResults.get());
  EXPECT_EQ(c->m_pResults->m_lstResults.size(), 3u);
  EXPECT_NE(c->m_pResults->m_lstResults[0], f->m_pResults->m_lstResults[0]);
  EXPECT_EQ(c->m_strFirstTarget, f->m_strFirstTarget);
  EXPECT_EQ(c->m_Descriptors.GetSize(), 3);
}

// The frame draws its answer as a generated text frame draws the same text: two text blocks and
// three parameters in Courier New on tab stops, kept as a picture beside the test binary.
TEST_F(AddonReserveArchive, DrawnAsAGeneratedTextFrameDrawsItsText) {
  const CRect rect(10, 10, 430, 190);
  CAddonReserve f(nullptr, rect, 0);
  f.m_pDocument = m_doc.get();
  f.m_pResults = std::make_unique<CAddonStudyResults>();
  f.m_pResults->AddTextBlock(u"Roughness by add-on\tfirst block\n");
  f.m_pResults->AddParameter(u"Sa", 1.25, u"um");
  f.m_pResults->AddParameter(u"Sq", 2.5, u"um");
  f.m_pResults->AddTextBlock(u"Second block\tafter a tab\n");
  f.m_pResults->AddParameter(u"Sz", 12, u"um");
  f.BuildDisplayedValues(TRUE);
  f.BuildText(nullptr);
  const CString text = f.GetText();
  for (const char16_t* part : {u"first block", u"Sa = 1.25 um", u"Sq = 2.5 um", u"Second block", u"Sz = 12 um"})
    EXPECT_GE(text.Find(part), 0) << CString(part).ToUtf8() << " in " << text.ToUtf8();
  PARAFORMAT pf{};
  pf.cbSize = sizeof(pf);
  f.GetEditCtrl()->SetSel(0, 0);
  f.GetEditCtrl()->GetParaFormat(pf);
  ASSERT_EQ(pf.cTabCount, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pf.rgxTabs[i], 500 + 1500 * i);

  CStaticTextReserve plain(nullptr, rect);
  plain.m_pDocument = m_doc.get();
  plain.SetRtf(f.GetRtf());
  const auto addon = recorded_drawing::Record([&](CDC* dc) { f.Draw(dc, rect); });
  const auto generated = recorded_drawing::Record([&](CDC* dc) { plain.Draw(dc, rect); });
  // Empty texts are fills of the background, which the generated frame leaves transparent.
  const auto words = [](const std::vector<CString>& texts) {
    std::vector<std::string> out;
    for (const CString& t : texts)
      if (!t.IsEmpty()) out.push_back(t.ToUtf8());
    return out;
  };
  EXPECT_FALSE(words(addon.texts).empty());
  EXPECT_EQ(words(addon.texts), words(generated.texts));

  QImage img(440, 200, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  f.Draw(&dc, CRect(0, 0, 440, 200));
  dc.DeleteDC();
  const std::string picture = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "addon_study_frame_text.png").string();
  EXPECT_TRUE(img.save(QString::fromStdString(picture)));
}

}  // namespace addon_reserve_test
