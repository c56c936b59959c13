// Legends under studies and the user information frame with its dialog: the sentence of each study,
// texts never rewritten, settings, archives of every schema, the lines, dates, alignment and the
// dialog's OK and Cancel.
#include <QImage>

#include "CmdUI.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXMenu.h"
#include "LegendReserve.h"
#include "PersonalTextReserve.h"
#include "PersonalTextResDlg.h"
#include "ProfileAccess.h"
#include "illustrations_fixture.h"
#include "resource.h"

namespace illustrations_test {

namespace {

// Follows each hand-built record. A load that takes too many or too few bytes does not find it.
constexpr DWORD kRecordEnd = 0xC0FFEE;
// Its plain text, "Stored text", matches no legend sentence, so a text that was rewritten is
// noticed at once.
constexpr char kStoredRtf[] = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Stored text\\par}";

class Illustrations : public IllustrationsTest {
 protected:
  // Makes a legend as if created under the study nStudy, but leaves InitReserve to the caller.
  // InitReserve writes the sentence only into an empty legend, so a test can put in its own text
  // before calling it.
  std::unique_ptr<CLegendReserve> Legend(UINT nStudy, const CRect& rect = CRect(20, 240, 350, 280)) {
    auto f = std::make_unique<CLegendReserve>(nullptr, rect, nStudy);
    f->m_pDocument = m_doc.get();
    f->m_nCreatingCommand = ID_ILLUSTRATION_LEGEND;
    return f;
  }
  // Unlike Legend, this runs InitReserve at once, and that is where the user's name and company
  // are read. Profile values a test relies on must be written before the call.
  std::unique_ptr<CPersonalTextReserve> Personal() {
    auto f = std::make_unique<CPersonalTextReserve>(nullptr, CRect(20, 20, 350, 72));
    f->m_pDocument = m_doc.get();
    f->InitReserve();
    return f;
  }
};

CString Loaded(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

}  // namespace

// ---- legends ----

TEST_F(Illustrations, EachStudyGetsItsSentenceOnce) {
  // Two studies may share one sentence, as 32901 and 32961 do. 32906 and 0 have none: InitReserve
  // still succeeds and the legend stays empty.
  const struct {
    UINT study;
    const char16_t* text;
  } rows[] = {
      {32907, u"Surface texture parameters."},
      {32901, u"Three-dimensional representation of the surface. Height are colour-coded."},
      {32961, u"Three-dimensional representation of the surface. Height are colour-coded."},
      {32904, u"Abbott-Firestone curve / Amplitude distribution."},
      {32908, u"Mathematical simulation of a photograph of the surface, taken from above the surface. "},
      {32943, u"Calculation of the difference of altitude between steps."},
      {33014, u"History of operators applied on the studiable."},
      {32906, u""},
      {0, u""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.study);
    auto f = Legend(r.study);
    EXPECT_TRUE(f->InitReserve());
    EXPECT_EQ(f->GetText(), CString(r.text));
    if (r.text[0]) {
      EXPECT_TRUE(DrawsAllCharacters(*f));
    }
  }
  // Every study of the table has a sentence in the string table.
  for (UINT study = 32898; study <= 33020; ++study)
    if (const UINT id = CLegendReserve::LegendStringOf(study)) {
      EXPECT_FALSE(Loaded(id).IsEmpty()) << study;
    }
  // The user's text is never rewritten; an emptied legend gets its sentence again.
  auto f = Legend(32907);
  f->SetRtf(CStringA(kStoredRtf));
  f->InitReserve();
  EXPECT_EQ(f->GetText(), CString(u"Stored text"));
  // RTF without any characters counts as empty, although the string itself is not.
  f->SetRtf(CStringA("{\\rtf1 }"));
  f->InitReserve();
  EXPECT_EQ(f->GetText(), CString(u"Surface texture parameters."));
  EXPECT_EQ(f->GetMinWidth(), 80);
  EXPECT_EQ(f->GetMinHeight(), 20);
}

TEST_F(Illustrations, LegendSettingsStartWithTheAlignment) {
  auto f = Legend(32907);
  f->InitReserve();
  f->SetAlignment(PFA_RIGHT);
  f->SetBackground(10, FALSE);
  f->SaveSettings(FALSE, u"Memo");
  // The value's name is spelled "Alignement" in the profile. Correcting the spelling would lose
  // the settings already stored.
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"LegendRes\\Memo", u"Alignement", -1)), PFA_RIGHT);
  auto g = Legend(32907);
  g->InitReserve();
  EXPECT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(g->m_BkColor, 10);
  PARAFORMAT pf{};
  // The control uses cbSize to tell which version of the structure it is given, so it must be set
  // before the call.
  pf.cbSize = sizeof(pf);
  g->GetEditCtrl()->GetParaFormat(pf);
  EXPECT_EQ(pf.wAlignment, PFA_RIGHT);
  // Without "Alignement" nothing is read, not even the text frame's values.
  ShellWriteProfileInt(u"LegendRes\\Memo", u"Alignement", -1);
  auto h = Legend(32907);
  EXPECT_FALSE(h->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(h->m_BkColor, 6);
  EXPECT_FALSE(h->m_bTransparent);
}

TEST_F(Illustrations, ArchivesOfEverySchema) {
  for (unsigned schema : {1u, 2u}) {
    SCOPED_TRACE(schema);
    // Both classes store the same record, the text and, from schema 2 on, 64 reserve bytes. The
    // class name in the tag alone decides which one is created, which the check of the runtime
    // class confirms.
    for (const char* name : {"CLegendReserve", "CLastOpSumUpReserve"}) {
      const Bytes b = StoreWith([&](CArchive& ar) {
        TClassTag tag{ar, {}};
        tag.Object(name, schema);
        WriteTextRecord(ar, kStoredRtf);
        if (schema >= 2) Zeros(ar, 64);
        ar << kRecordEnd;
      });
      auto f = RoundTrip<CTextReserve>(b, kRecordEnd);
      ASSERT_TRUE(f);
      EXPECT_STREQ(f->GetRuntimeClass()->m_lpszClassName, name);
      EXPECT_EQ(f->GetText(), CString(u"Stored text"));
      // A legend read from a document keeps its text and has no study.
      if (auto* legend = dynamic_cast<CLegendReserve*>(f.get())) {
        EXPECT_EQ(legend->m_nStudyCommand, 0u);
        // With a text already present InitReserve must leave it alone, even though the frame knows
        // no study.
        legend->InitReserve();
        EXPECT_EQ(f->GetText(), CString(u"Stored text"));
      }
    }
    // This class has the 64 reserve bytes in both schemas, so they are written without a
    // condition.
    const Bytes p = StoreWith([&](CArchive& ar) {
      TClassTag tag{ar, {}};
      tag.Object("CPersonalTextReserve", schema);
      WriteTextRecord(ar, kStoredRtf);
      // The order is fixed: full path, user, company, program version, then the creation and
      // modification times as 64-bit values and a LONG flag.
      ar << CString(u"/home/ada/Surfaces/plate.qrl") << CString(u"Ada") << CString(u"Metrolab")
         << CString(u"Quorlands 4.1.2");
      ar << static_cast<LONGLONG>(1076000000) << static_cast<LONGLONG>(1076100000) << static_cast<LONG>(1);
      Zeros(ar, 64);
      ar << kRecordEnd;
    });
    auto u = RoundTrip<CPersonalTextReserve>(p, kRecordEnd);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->m_strUserName, CString(u"Ada"));
    EXPECT_EQ(u->m_strCompany, CString(u"Metrolab"));
    // The path is split after its last slash, so the folder keeps that slash and the name has
    // none.
    EXPECT_EQ(u->m_strDocumentFolder, CString(u"/home/ada/Surfaces/"));
    EXPECT_EQ(u->m_strDocumentName, CString(u"plate.qrl"));
    EXPECT_EQ(u->m_timeModified, 1076100000);
    EXPECT_TRUE(u->m_bRefreshPending);
  }
}

// ---- user information ----

TEST_F(Illustrations, AFreshProfileTakesTheAccountName) {
  // The default "-" comes back only when the value is missing, which proves that the profile
  // starts without a name.
  EXPECT_EQ(ShellGetProfileString(kRegisterInformations, u"Name", u"-"), CString(u"-"));
  auto f = Personal();
  WCHAR name[1024] = {};
  // The size is the buffer's length on entry and is overwritten by the call, so it cannot be a
  // constant.
  DWORD size = 1024;
  ASSERT_TRUE(GetUserName(name, &size));
  EXPECT_FALSE(f->m_strUserName.IsEmpty());
  EXPECT_EQ(f->m_strUserName, CString(name));
  // The account name is not only shown but also written to the profile, where later frames find
  // it.
  EXPECT_EQ(ShellGetProfileString(kRegisterInformations, u"Name", u""), CString(name));
  // No registered organisation here: the company stays empty.
  EXPECT_TRUE(f->m_strCompany.IsEmpty());
  // A name in the profile wins.
  ShellWriteProfileString(kRegisterInformations, u"Name", u"Grace");
  EXPECT_EQ(Personal()->m_strUserName, CString(u"Grace"));
}

TEST_F(Illustrations, TheLinesNameTheDocumentAndItsDates) {
  ShellWriteProfileString(kRegisterInformations, u"Name", u"Grace");
  ShellWriteProfileString(kRegisterInformations, u"Company", u"Metrolab");
  // The two dates cover both halves of the day and the missing leading zeros: 9:05:32 stays
  // "9:05:32 AM", and 21:07:03 becomes "9:07:03 PM".
  m_doc->m_timeCreated = CTime(2004, 2, 5, 9, 5, 32);
  m_doc->m_timeModified = CTime(2026, 12, 15, 21, 7, 3);
  auto f = Personal();
  QImage img(380, 240, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  // The document's information comes with the first drawing; this one was never saved.
  f->Draw(&dc, CRect(0, 0, 380, 240));
  EXPECT_EQ(f->m_strDocumentName, Loaded(IDS_UNTITLED));
  EXPECT_EQ(f->m_strDocumentFolder, CString(u"<Undefined>"));
  const CString text = f->GetText();
  for (const char16_t* part : {u"Personal information", u"User name : Grace", u"User company : Metrolab",
                               u"Document path : <Undefined>", u"Document name : Untitled",
                               u"Creation date : 2/5/2004 9:05:32 AM", u"Last modification date : 12/15/2026 9:07:03 PM",
                               u"Quorlands version : "})
    EXPECT_GE(text.Find(part), 0) << CString(part).ToUtf8() << " in " << text.ToUtf8();
  EXPECT_EQ(f->m_Descriptors.GetSize(), CPersonalTextReserve::kLines);
  // The descriptors count alignment in their own way: 1 is left and 2 is centred, while the edit
  // control's PFA_CENTER is 3. The title line is centred and bold from the start.
  EXPECT_EQ(f->m_Descriptors[0]->m_Style.m_nHorzAlign, 2);
  EXPECT_TRUE(f->m_Descriptors[0]->m_Style.m_bBold);
  EXPECT_EQ(f->m_Descriptors[1]->m_Style.m_nFontSize, 9);
  // The user cannot type into it.
  EXPECT_TRUE(f->GetEditCtrl()->GetStyle() & ES_READONLY);
  // At the size its text asks for, every character is drawn.
  f->SetRect(CRect(20, 20, 360, 220));
  EXPECT_TRUE(DrawsAllCharacters(*f));
  // Clears the first drawing, so the picture shows only the frame at its new size.
  img.fill(Qt::white);
  f->Draw(&dc, CRect(0, 0, 380, 240));
  dc.DeleteDC();
  EXPECT_TRUE(img.save(QString::fromStdString(Picture("user_information"))));
}

TEST_F(Illustrations, ACentredLineSurvivesARebuild) {
  ShellWriteProfileString(kRegisterInformations, u"Company", u"Metrolab");
  auto f = Personal();
  const CString text = f->GetText();
  const int at = text.Find(u"User company");
  ASSERT_GE(at, 0);
  // Part of the line is enough, since alignment applies to the whole paragraph.
  f->GetEditCtrl()->SetSel(at, at + 5);
  EXPECT_TRUE(f->OnCommand(ID_TEXT_ALIGN_CENTER));
  EXPECT_EQ(f->m_nLastFormatParagraph, 1);
  // Descriptor 0 is the title and 1 the user name, so the company is 2. Its neighbour must keep
  // the left alignment.
  EXPECT_EQ(f->m_Descriptors[2]->m_Style.m_nHorzAlign, 2);
  EXPECT_EQ(f->m_Descriptors[1]->m_Style.m_nHorzAlign, 1);
  // The lines are written anew from the descriptors. An alignment held only in the edit control
  // would be lost here.
  f->RefreshInfo();
  EXPECT_EQ(f->m_Descriptors[2]->m_Style.m_nHorzAlign, 2);
  // The position is looked up again, because the rebuilt text need not have the line at the old
  // place.
  const int again = f->GetText().Find(u"User company");
  f->GetEditCtrl()->SetSel(again, again);
  PARAFORMAT pf{};
  pf.cbSize = sizeof(pf);
  f->GetEditCtrl()->GetParaFormat(pf);
  EXPECT_EQ(pf.wAlignment, PFA_CENTER);
  // The context menu: no font or effects, the dialog and the parameter list.
  f->m_pMenu = std::make_unique<CKXMenu>();
  ASSERT_TRUE(f->BuildContextMenu());
  EXPECT_GE(f->m_pMenu->FindPosition(ID_PERSONAL_INFORMATION), 0);
  EXPECT_GE(f->m_pMenu->FindPosition(ID_STUDY_PARAMETER_LIST), 0);
  // FindPosition gives a negative value for a command that is not in the menu.
  EXPECT_LT(f->m_pMenu->FindPosition(ID_TEXT_BOLD), 0);
  EXPECT_FALSE(f->m_pMenu->GetSubMenuById(ID_TEXT_FONT));
  EXPECT_TRUE(f->m_pMenu->GetSubMenuById(ID_STUDY_BACKGROUND_COLOR));
}

TEST_F(Illustrations, TheDialogWritesNameAndCompanyAndCancelStillRefreshes) {
  ShellWriteProfileString(kRegisterInformations, u"Name", u"Grace");
  auto f = Personal();
  {
    // The runner must exist before the command is sent: OnCommand returns only when the dialog has
    // closed, so the script has to work while it is open.
    CDialogScriptRunner runner;
    CDialogScript script;
    std::string looks;
    // Runs before anything is typed, so it sees the name the dialog took from the profile. The
    // problems are gathered in looks and compared once the dialog is gone.
    script.Do([&](CDialog* p) {
      CString name;
      p->GetDlgItemText(IDC_PERSONAL_NAME, name);
      EXPECT_EQ(name, CString(u"Grace"));
      const std::vector<std::string> problems = DialogLooksProblems(p);
      for (const std::string& s : problems) looks += s + "\n";
    });
    script.Grab(DialogPicture("personal_information"));
    script.Type(IDC_PERSONAL_NAME, u"Ada Lovelace").Type(IDC_PERSONAL_COMPANY, u"Analytical Engines").Click(IDOK);
    runner.Then(script);
    EXPECT_TRUE(f->OnCommand(ID_PERSONAL_INFORMATION));
    EXPECT_EQ(looks, "");
    // Any further dialog, such as a message box after OK, would be counted here.
    EXPECT_EQ(runner.m_nUnscripted, 0);
  }
  EXPECT_EQ(ShellGetProfileString(kRegisterInformations, u"Name", u""), CString(u"Ada Lovelace"));
  EXPECT_EQ(ShellGetProfileString(kRegisterInformations, u"Company", u""), CString(u"Analytical Engines"));
  EXPECT_GE(f->GetText().Find(u"User name : Ada Lovelace"), 0);
  // Cancel keeps the profile and the names but the document's information is taken again.
  m_doc->SetPathName(u"/srv/plates/plate 7.qrl", FALSE);
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Type(IDC_PERSONAL_NAME, u"Nobody").Click(IDCANCEL));
    // FALSE tells that the user cancelled, although the lines have been refreshed.
    EXPECT_FALSE(f->OnCommand(ID_PERSONAL_INFORMATION));
  }
  EXPECT_EQ(ShellGetProfileString(kRegisterInformations, u"Name", u""), CString(u"Ada Lovelace"));
  EXPECT_EQ(f->m_strDocumentName, CString(u"plate 7.qrl"));
  EXPECT_GE(f->GetText().Find(u"Document name : plate 7.qrl"), 0);
  EXPECT_GE(f->GetText().Find(u"User name : Ada Lovelace"), 0);
  // An empty name is stored as it is.
  {
    CDialogScriptRunner runner;
    // The box is emptied directly by setting its text, and OK then has to accept the empty name.
    runner.Then(CDialogScript().Do([](CDialog* p) { p->SetDlgItemText(IDC_PERSONAL_NAME, u""); }).Click(IDOK));
    EXPECT_TRUE(f->OnCommand(ID_PERSONAL_INFORMATION));
  }
  // With "-" as the default, an empty result means that an empty string was stored, not that the
  // value was removed.
  EXPECT_EQ(ShellGetProfileString(kRegisterInformations, u"Name", u"-"), CString());
}

TEST_F(Illustrations, PicturesOfLegendsUnderStudies) {
  QImage img(1100, 360, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  int x = 10;
  // Three frames 330 wide at steps of 360 start at 10, 370 and 730. The last ends at 1060, within
  // the picture's 1100.
  for (UINT study : {32907u, 32904u, 32943u}) {
    const CRect frame(x, 10, x + 330, 274);
    dc.FillSolidRect(frame.left, frame.top, frame.Width(), frame.Height(), RGB(235, 240, 250));
    dc.FrameRect(&frame, nullptr);
    // As the page view places it: just below the study, over its width.
    auto f = Legend(study, CRect(frame.left, frame.bottom + 19, frame.right, frame.bottom + 44));
    f->InitReserve();
    EXPECT_TRUE(DrawsAllCharacters(*f)) << study;
    f->Draw(&dc, CRect(0, 0, 1100, 360));
    x += 360;
  }
  dc.DeleteDC();
  EXPECT_TRUE(img.save(QString::fromStdString(Picture("legends"))));
}

}  // namespace illustrations_test
