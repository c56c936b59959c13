// Generated text frames: the remembered look and its keys, copies, archives of every schema; the
// date frame's formats, lock and clock; the page number frame's formats, pages and printing.
#include <QImage>

#include <functional>

#include "CmdUI.h"
#include "DateFormats.h"
#include "DateReserve.h"
#include "GdiQt.h"
#include "KXMenu.h"
#include "PageNumberReserve.h"
#include "ProfileAccess.h"
#include "StaticTextReserve.h"
#include "illustrations_fixture.h"
#include "resource.h"

namespace illustrations_test {

namespace {

// Runs the generated text frames (plain, date and page number) on the fixture's document without a
// page view. A test sets a frame's state by its members or by OnCommand, has ShowSelectedFormat or
// Draw turn that state into text, and reads the result with GetText. Archive tests write a record
// by hand, field by field, and load it back; settings tests read the raw profile keys between a
// save and a load. Date tests pin the clock with CClockScope first, since an unlocked date takes
// its moment from it.
constexpr SYSTEMTIME kMorning = {2004, 2, 4, 5, 9, 5, 32, 0};
// The third field of a SYSTEMTIME is the day of the week and the fourth the day: this is Tuesday
// (2) the 15th, and kMorning is Thursday (4) the 5th.
constexpr SYSTEMTIME kEvening = {2026, 12, 2, 15, 21, 7, 3, 0};
// Written straight after a record's last field. A loader that takes a byte too few or too many
// leaves the archive at the wrong place and reads another value here.
constexpr DWORD kEnd = 0xC0FFEE;
constexpr LCID kEnglish = 0x409, kFrench = 0x40C;
// Creation sizes on the standard page: W1 x H/8, H/2 x H/8.
const CRect kDateRect(20, 20, 350, 53);
// 132 x 33, which fits H = 264: 264 / 2 and 264 / 8.
const CRect kPageRect(20, 20, 152, 53);
// The paragraph is centred (\qc) and \fs20 counts half points, so the size is 10 points. The
// closing \par does not show up in GetText, which gives just "Generated".
constexpr char kRtf[] = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\pard\\qc\\f0\\fs20 Generated\\par}";

class Generated : public IllustrationsTest {
 protected:
  // The frame is not put in the document's m_Reserves, so the returned pointer is its owner. The
  // document is set after construction: a constructor cannot rely on it.
  template <class T>
  std::unique_ptr<T> New(const CRect& rect) {
    auto f = std::make_unique<T>(nullptr, rect);
    f->m_pDocument = m_doc.get();
    return f;
  }
  // Asks the frame for the state of one command as a menu or toolbar would, and returns the check
  // mark it set. The format entries are asked with their menu, the plain commands without one.
  int Check(CReserve& f, UINT id, CKXMenu* menu = nullptr) {
    CTestCmdUI ui;
    ui.m_nID = id;
    ui.m_pMenu = menu;
    f.OnUpdateCommandUI(&ui);
    return ui.m_nCheck;
  }
};

}  // namespace

// ---- the generated text frame ----

TEST_F(Generated, ANewFrameIsLockedTransparentBorderlessAndCentred) {
  auto f = New<CStaticTextReserve>(kDateRect);
  EXPECT_TRUE(f->m_bLocked);
  EXPECT_TRUE(f->m_bTransparent);
  // -1 stands for no background colour and goes with the transparent state; a colour given with
  // SetBackground(10, FALSE) replaces both.
  EXPECT_EQ(f->m_BkColor, -1);
  EXPECT_FALSE(f->m_bFrameLeft || f->m_bFrameTop || f->m_bFrameRight || f->m_bFrameBottom);
  EXPECT_EQ(Check(*f, ID_TEXT_ALIGN_CENTER), 1);
  // The edit control exists and holds the text while hidden, which is why the tests can select and
  // format through it.
  EXPECT_FALSE(f->GetEditCtrl()->IsWindowVisible());
}

TEST_F(Generated, TheLookIsRememberedUnderTwoKeys) {
  auto f = New<CStaticTextReserve>(kDateRect);
  f->SetRtf(CStringA(kRtf));
  // Bold on the whole text, whatever the selection.
  f->GetEditCtrl()->SetSel(0, 2);
  // Two of the nine characters are selected, yet the look that is remembered belongs to the frame
  // as a whole.
  EXPECT_TRUE(f->OnCommand(ID_TEXT_BOLD));
  EXPECT_EQ(Check(*f, ID_TEXT_BOLD), 1);
  EXPECT_TRUE(f->m_bLastCharBold);
  // Set directly, without commands. Each value differs from what a new frame has (size 10, colour
  // 0), so finding it again after the load proves that it came from the profile.
  f->m_nLastFontSize = 14;
  f->m_LastTextColor = 32;
  f->m_nLastFormatParagraph = 2;
  f->SaveSettings(FALSE, u"Memo");
  // The text frame's look under the key with a backslash, the generated look joined without one.
  EXPECT_NE(static_cast<int>(ShellGetProfileInt(u"DisplayNames\\Memo", u"m_BkColor", -1)), -1);
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"MemoDisplayNames", u"m_LastTextColor", -1)), 32);
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"MemoDisplayNames", u"m_bLastCharBold", -1)), 1);

  auto next = New<CStaticTextReserve>(kDateRect);
  // The text is itself centred, so the right alignment checked below can only come from the loaded
  // paragraph format 2.
  next->SetRtf(CStringA(kRtf));
  EXPECT_TRUE(next->LoadSettings(FALSE, u"Memo"));
  EXPECT_TRUE(next->m_bLastCharBold);
  EXPECT_EQ(next->m_nLastFontSize, 14);
  EXPECT_EQ(next->m_LastTextColor, 32);
  EXPECT_EQ(Check(*next, ID_TEXT_ALIGN_RIGHT), 1);
  EXPECT_TRUE(next->m_bTransparent);

  // Without the joined key's colour nothing more is read.
  ShellWriteProfileInt(u"MemoDisplayNames", u"m_LastTextColor", -1);
  auto third = New<CStaticTextReserve>(kDateRect);
  // The colour is read first and -1 counts as missing. The size 14 is still under the same key,
  // but the frame keeps its own 10.
  EXPECT_FALSE(third->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(third->m_nLastFontSize, 10);
  // Out of range values give the defaults.
  ShellWriteProfileInt(u"MemoDisplayNames", u"m_LastTextColor", 900);
  ShellWriteProfileInt(u"MemoDisplayNames", u"m_nLastFormatParagraph", 7);
  // Only -1 makes the load fail. Colour 900 and paragraph format 7 are present but out of range,
  // so the load succeeds and each becomes 0.
  EXPECT_TRUE(third->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(third->m_LastTextColor, 0);
  EXPECT_EQ(third->m_nLastFormatParagraph, 0);
}

TEST_F(Generated, ACopyKeepsBackgroundBordersAndLook) {
  auto f = New<CDateReserve>(kDateRect);
  f->SetBackground(10, FALSE);
  // Just two of the four borders are set, so a copy that took all of them or none would be
  // noticed.
  f->m_bFrameLeft = f->m_bFrameBottom = TRUE;
  f->OnCommand(ID_TEXT_ITALIC);
  // Clone returns the base type and the caller owns the result. The cast also checks that the copy
  // is a date frame and not a plain text frame.
  std::unique_ptr<CDateReserve> copy(dynamic_cast<CDateReserve*>(f->Clone()));
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->m_bTransparent);
  EXPECT_EQ(copy->m_BkColor, 10);
  EXPECT_TRUE(copy->m_bFrameLeft && copy->m_bFrameBottom);
  EXPECT_FALSE(copy->m_bFrameTop || copy->m_bFrameRight);
  EXPECT_TRUE(copy->m_bLocked);
  EXPECT_EQ(Check(*copy, ID_TEXT_ITALIC), 1);
  EXPECT_EQ(Check(*copy, ID_TEXT_ALIGN_CENTER), 1);
}

// Builds the same three records for both schemas. Schema 2 differs from schema 1 by 64 more bytes
// at the end of the class's own fields, so a loader has to skip them for 2 and must not look for
// them in 1.
TEST_F(Generated, ArchivesOfEverySchema) {
  for (unsigned schema : {1u, 2u}) {
    SCOPED_TRACE(schema);
    // The generated frame alone.
    const Bytes plain = StoreWith([&](CArchive& ar) {
      TClassTag tag{ar, {}};
      tag.Object("CStaticTextReserve", schema);
      WriteTextRecord(ar, kRtf);
      if (schema >= 2) Zeros(ar, 64);
      ar << kEnd;
    });
    auto s = RoundTrip<CStaticTextReserve>(plain, kEnd);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetText(), CString(u"Generated"));

    // A date: format, lock, locale, the 16 bytes of the moment.
    const Bytes date = StoreWith([&](CArchive& ar) {
      TClassTag tag{ar, {}};
      tag.Object("CDateReserve", schema);
      // The base class has its own schema number, held at 2 here whatever the date's is. Its 64
      // bytes are therefore written in both passes.
      tag.Base("CStaticTextReserve", 2);
      WriteTextRecord(ar, kRtf);
      Zeros(ar, 64);
      ar << static_cast<LONG>(3) << static_cast<LONG>(1) << static_cast<DWORD>(0x40C);
      // Eight fields of two bytes each, in the order of SYSTEMTIME. The loop variable has to be a
      // WORD: as plain ints the values would take 32 bytes.
      for (WORD w : {2004, 2, 4, 5, 9, 5, 32, 0}) ar << w;
      if (schema >= 2) Zeros(ar, 64);
      ar << kEnd;
    });
    auto d = RoundTrip<CDateReserve>(date, kEnd);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->m_nFormat, 3);
    EXPECT_TRUE(d->m_bLockedDate);
    EXPECT_EQ(d->m_Date.wYear, 2004);
    EXPECT_EQ(d->m_Date.wSecond, 32);
    // The locale follows the interface language, not the stored one.
    EXPECT_EQ(d->m_nLocale, kEnglish);

    const Bytes page = StoreWith([&](CArchive& ar) {
      TClassTag tag{ar, {}};
      tag.Object("CPageNumberReserve", schema);
      tag.Base("CStaticTextReserve", 2);
      WriteTextRecord(ar, kRtf);
      Zeros(ar, 64);
      ar << static_cast<LONG>(5);
      if (schema >= 2) Zeros(ar, 64);
      ar << kEnd;
    });
    auto p = RoundTrip<CPageNumberReserve>(page, kEnd);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_nFormat, 5);
  }
  // Schemas outside 1-2 are refused.
  const Bytes bad = StoreWith([&](CArchive& ar) {
    // Everything after the schema number is laid out as in schema 2, so the number alone is the
    // cause of the refusal.
    TClassTag tag{ar, {}};
    tag.Object("CPageNumberReserve", 3);
    tag.Base("CStaticTextReserve", 2);
    WriteTextRecord(ar, kRtf);
    Zeros(ar, 64);
    ar << static_cast<LONG>(5);
    Zeros(ar, 64);
  });
  EXPECT_EQ(LoadCause(bad), CArchiveException::badSchema);
}

// ---- the date ----

TEST(DateFormats, PicturesWrittenInEnglishAndFrench) {
  // The number of letters picks the form: at 21:07, "hh:mm t" gives "09:07 P", while "h:mm:ss tt"
  // at 9:05:32 gives "9:05:32 AM" without a leading zero. A single y drops the century and the
  // zero, so 2004 becomes 4. Text between single quotes is copied as it stands.
  const struct {
    LCID locale;
    const char16_t* picture;
    SYSTEMTIME moment;
    const char16_t* text;
  } rows[] = {
      {kEnglish, u"M/d/yyyy", kMorning, u"2/5/2004"},
      {kEnglish, u"MM/dd/yy", kMorning, u"02/05/04"},
      {kEnglish, u"dd-MMM-yy", kMorning, u"05-Feb-04"},
      {kEnglish, u"dddd, MMMM dd, yyyy", kMorning, u"Thursday, February 05, 2004"},
      {kEnglish, u"ddd d MMM y gg", kMorning, u"Thu 5 Feb 4 A.D."},
      {kEnglish, u"h:mm:ss tt", kMorning, u"9:05:32 AM"},
      {kEnglish, u"hh:mm t", kEvening, u"09:07 P"},
      {kEnglish, u"HH:mm:ss", kEvening, u"21:07:03"},
      {kEnglish, u"'Week of' d MMMM", kEvening, u"Week of 15 December"},
      {kEnglish, u"dddd", kEvening, u"Tuesday"},
      {kFrench, u"dddd d MMMM yyyy", kMorning, u"jeudi 5 f\u00e9vrier 2004"},
      {kFrench, u"d MMM yy", kEvening, u"15 d\u00e9c. 26"},
      {kFrench, u"dd/MM/yyyy", kEvening, u"15/12/2026"},
      {kFrench, u"HH' h 'mm", kMorning, u"09 h 05"},
      {kFrench, u"H:mm:ss", kMorning, u"9:05:32"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(CString(r.picture).ToUtf8());
    EXPECT_EQ(FormatMoment(r.locale, r.moment, r.picture), CString(r.text));
  }
  // A moment whose fields are out of range is the empty text.
  SYSTEMTIME bad = kMorning;
  bad.wMonth = 13;
  EXPECT_EQ(FormatMoment(kEnglish, bad, u"M/d/yyyy"), CString());
  // Starts again from a good moment, so that one field at a time is wrong.
  bad = kMorning;
  bad.wHour = 24;
  EXPECT_EQ(FormatMoment(kEnglish, bad, u"HH:mm"), CString());
  bad = kMorning;
  bad.wDay = 30;  // 30 February
  // Day 30 lies within 1 to 31, so it has to be checked against the month, even for a picture that
  // prints the day alone.
  EXPECT_EQ(FormatMoment(kEnglish, bad, u"d"), CString());
}

TEST_F(Generated, ADateShowsItsFormatAndItsMenuTheSampleInEveryFormat) {
  // Set before the frame is made, because a new date frame takes the current moment.
  CClockScope clock(kEvening);
  auto f = New<CDateReserve>(kDateRect);
  // Same order as the frame's own formats: an index in this list is m_nFormat, counted from 0, and
  // also the position in the format menu.
  const std::vector<CString> formats = LocaleDateTimeFormats(kEnglish);
  ASSERT_EQ(f->m_nFormatCount, static_cast<int>(formats.size()));
  f->ShowSelectedFormat();
  EXPECT_EQ(f->GetText(), CString(u"12/15/2026"));
  EXPECT_TRUE(DrawsAllCharacters(*f));
  // A time format gives the time.
  int time = -1;
  for (size_t i = 0; i < formats.size(); ++i)
    if (formats[i] == CString(u"HH:mm:ss")) time = static_cast<int>(i);
  // The index is searched for and not written down, so the test holds if formats are added before
  // this one.
  ASSERT_GE(time, 0);
  // Command ids from 54000 up are shared by the format menus of the date and of the page number.
  // This field says which menu the id comes from and has to be set before the pick.
  f->m_nPendingFillInCommand = ID_DATE_FORMAT;
  EXPECT_TRUE(f->OnCommand(54000 + static_cast<UINT>(time)));
  f->ShowSelectedFormat();
  EXPECT_EQ(f->GetText(), CString(u"21:07:03"));
  // Picking the format already selected changes nothing.
  EXPECT_FALSE(f->OnCommand(54000 + static_cast<UINT>(time)));
  CKXMenu menu;
  ASSERT_TRUE(f->FillFormatMenu(menu));
  EXPECT_EQ(menu.GetItemCount(), f->m_nFormatCount);
  EXPECT_EQ(Check(*f, 54000 + static_cast<UINT>(time), &menu), 1);
  EXPECT_EQ(Check(*f, 54000, &menu), 0);
  for (int i = 0; i < f->m_nFormatCount; ++i) {
    CString text;
    menu.GetItemText(static_cast<UINT>(i), text, MF_BYPOSITION);
    // The entries show the fixed sample date and not the frame's moment, so they do not depend on
    // the clock.
    EXPECT_EQ(text, FormatMoment(kEnglish, CDateReserve::kSampleDate, formats[static_cast<size_t>(i)])) << i;
    EXPECT_FALSE(text.IsEmpty()) << i;
  }
  // Every format of the new frame fits its creation size.
  for (int i = 0; i < f->m_nFormatCount; ++i) {
    f->m_nPendingFillInCommand = ID_DATE_FORMAT;
    f->OnCommand(54000 + static_cast<UINT>(i));
    f->ShowSelectedFormat();
    EXPECT_TRUE(DrawsAllCharacters(*f)) << i;
  }
  // At least 80 x 20.
  f->SetRect(CRect(0, 0, 10, 10));
  f->EnforceMinimumSize();
  EXPECT_EQ(f->GetRect().Size(), CSize(80, 20));
}

TEST_F(Generated, LockedDatesKeepTheirMomentAndUnlockedOnesTakeTheClock) {
  CClockScope clock(kMorning);
  auto locked = New<CDateReserve>(kDateRect);
  auto unlocked = New<CDateReserve>(kDateRect);
  EXPECT_EQ(Check(*unlocked, ID_DATE_LOCK), 1);
  // A new date frame is locked; the command toggles it.
  EXPECT_TRUE(unlocked->OnCommand(ID_DATE_LOCK));
  EXPECT_EQ(Check(*unlocked, ID_DATE_LOCK), 0);
  const Bytes a = Store(locked.get()), b = Store(unlocked.get());
  // Both archives were written in the morning and hold the 2004 moment. Moving the clock between
  // storing and loading is what separates the two frames: the locked one shows the stored moment,
  // the other the new time.
  clock.Set(kEvening);
  auto reopenedLocked = Load<CDateReserve>(a);
  auto reopenedUnlocked = Load<CDateReserve>(b);
  reopenedLocked->ShowSelectedFormat();
  reopenedUnlocked->ShowSelectedFormat();
  EXPECT_EQ(reopenedLocked->GetText(), CString(u"2/5/2004"));
  EXPECT_EQ(reopenedUnlocked->GetText(), CString(u"12/15/2026"));
}

TEST_F(Generated, AFormatBeyondTheKeptOnesShowsTheFirstAndIsKept) {
  CClockScope clock(kMorning);
  auto f = New<CDateReserve>(kDateRect);
  // An index outside the list falls back to the first format for display only. m_nFormat itself is
  // left alone, so saving the document again does not lose the number; -3 is shown in the same
  // way.
  f->m_nFormat = 500;
  f->ShowSelectedFormat();
  EXPECT_EQ(f->GetText(), CString(u"2/5/2004"));
  auto back = Load<CDateReserve>(Store(f.get()));
  EXPECT_EQ(back->m_nFormat, 500);
  f->m_nFormat = -3;
  f->ShowSelectedFormat();
  EXPECT_EQ(f->GetText(), CString(u"2/5/2004"));
  // A stored moment out of range (a hostile archive) reads as the empty text.
  f->m_Date.wMonth = 13;
  auto hostile = Load<CDateReserve>(Store(f.get()));
  ASSERT_TRUE(hostile);
  // The frame is locked, so month 13 is not replaced by the clock and reaches the formatting,
  // which answers with an empty text.
  hostile->ShowSelectedFormat();
  EXPECT_EQ(hostile->GetText(), CString());
}

TEST_F(Generated, DateSettingsWithoutAFormatLeaveTheFrameAsMade) {
  CClockScope clock(kMorning);
  auto f = New<CDateReserve>(kDateRect);
  // Both values differ from those of a new frame (0 and locked), so the load below has something
  // to show.
  f->m_nFormat = 4;
  f->m_bLockedDate = FALSE;
  f->SaveSettings(FALSE, u"Memo");
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"DateRes\\Memo", u"m_nFormat", -1)), 4);
  auto g = New<CDateReserve>(kDateRect);
  EXPECT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(g->m_nFormat, 4);
  EXPECT_FALSE(g->m_bLockedDate);
  // The remembered look goes with the frame's settings when they are deleted.
  f->SaveSettings(FALSE, u"Default");
  // The joined key again: "DateRes\Default" followed by "DateRes" with no backslash between.
  // Deleting the settings has to remove this key as well as the one that holds the format.
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"DateRes\\DefaultDateRes", u"m_LastTextColor", -1)), 0);
  f->DeleteSettings(u"Default");
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"DateRes\\DefaultDateRes", u"m_LastTextColor", -1)), -1);
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"DateRes\\Default", u"m_nFormat", -1)), -1);
  ShellWriteProfileInt(u"DateRes\\Memo", u"m_nFormat", -1);
  auto h = New<CDateReserve>(kDateRect);
  // The saved lock state is still FALSE under the key, but a missing format stops the load before
  // it is applied, so the frame stays locked.
  EXPECT_FALSE(h->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(h->m_nFormat, 0);
  EXPECT_TRUE(h->m_bLockedDate);
}

// ---- the page number ----

TEST(PageNumber, SixFormatsForPageThreeOfTwelve) {
  // Entry i belongs to format i + 1. Formats outside 1 to 6, such as 7 here and 0 below, give the
  // bare page number.
  const char16_t* texts[] = {u"3", u"Page 3", u"- 3 -", u"3 / 12", u"Page 3 / 12", u"- 3 / 12 -", u"3"};
  for (int format = 1; format <= 7; ++format)
    EXPECT_EQ(CPageNumberReserve::FormatPageText(format, 3, 12), CString(texts[format - 1])) << format;
  EXPECT_EQ(CPageNumberReserve::FormatPageText(0, 3, 12), CString(u"3"));
}

// The page is worked out at each drawing from the frame's place in the document. With pages 1000
// high, a frame at 20 drawn with the origin at 2000 lies at 2020, below two whole pages, so it is
// on page 3. At -480, above the first page, the result is held at 1.
TEST_F(Generated, ThePageFollowsWhereTheFrameIsDrawn) {
  m_doc->m_nPageHeight = 1000;
  m_doc->m_nPageCount = 12;
  auto f = New<CPageNumberReserve>(kPageRect);
  EXPECT_EQ(f->m_nFormat, 2);
  QImage img(400, 200, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  // Drawn as the page view does: the rectangle moved by the visible area's origin.
  auto drawAt = [&](int nPageTop) {
    const CRect visible(0, nPageTop, 400, nPageTop + 200);
    f->Draw(&dc, visible);
    return f->GetText();
  };
  EXPECT_EQ(drawAt(2000), CString(u"Page 3"));
  EXPECT_EQ(f->m_nPage, 3);
  EXPECT_EQ(drawAt(4000), CString(u"Page 5"));
  EXPECT_EQ(drawAt(-500), CString(u"Page 1"));
  f->m_nPendingFillInCommand = ID_PAGE_NUMBER_FORMAT;
  // Page formats count from 1, unlike the date's: id 54003 is the fourth entry and so format 4.
  EXPECT_TRUE(f->OnCommand(54003));  // format 4
  EXPECT_FALSE(f->OnCommand(54003));
  EXPECT_EQ(drawAt(2000), CString(u"3 / 12"));
  // A page added changes the count at the next drawing.
  m_doc->m_nPageCount = 13;
  EXPECT_EQ(drawAt(2000), CString(u"3 / 13"));
  // The format menu shows the six texts for this page and count.
  CKXMenu menu;
  ASSERT_TRUE(f->FillFormatMenu(menu));
  ASSERT_EQ(menu.GetItemCount(), 6);
  CString text;
  // Position 4 is format 5.
  menu.GetItemText(4, text, MF_BYPOSITION);
  EXPECT_EQ(text, CString(u"Page 3 / 13"));
  EXPECT_EQ(Check(*f, 54003, &menu), 1);
  // Without a page height yet there is one page.
  m_doc->m_nPageHeight = 0;
  // A height of 0 cannot divide the position, so 2000 gives page 1. The count is still the
  // document's 13.
  EXPECT_EQ(drawAt(2000), CString(u"1 / 13"));
  dc.DeleteDC();
  f->SetRect(CRect(0, 0, 5, 5));
  f->EnforceMinimumSize();
  EXPECT_EQ(f->GetRect().Size(), CSize(50, 15));
}

TEST_F(Generated, FormatFivePrintsThePrintedPage) {
  m_doc->m_nPageHeight = 1000;
  m_doc->m_nPageCount = 4;
  // The frame lies at the top of the first page, so its position would give 1. The "Page 2" below
  // can only come from this field, which takes over when the target is a printer.
  m_doc->m_nPrintPage = 2;
  auto f = New<CPageNumberReserve>(kPageRect);
  f->m_nFormat = 5;
  QImage page(1000, 600, QImage::Format_RGB32);
  page.fill(Qt::white);
  CDC printer;
  ASSERT_TRUE(printer.Attach(QGdiCreatePreviewDC(&page, 300, 1000, 600)));
  f->Draw(&printer, CRect(0, 0, 800, 1000));
  EXPECT_EQ(f->GetText(), CString(u"Page 2 / 4"));
  printer.DeleteDC();
}

TEST_F(Generated, PicturesOfTheGeneratedFrames) {
  CClockScope clock(kMorning);
  m_doc->m_nPageHeight = 300;
  m_doc->m_nPageCount = 3;
  // A date in its first format, and every page-number format on three pages.
  QImage img(420, 3 * 300, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  for (int p = 0; p < 3; ++p) dc.FillSolidRect(0, p * 300 + 298, 420, 2, RGB(160, 160, 160));
  auto date = New<CDateReserve>(kDateRect);
  date->Draw(&dc, CRect(0, 0, 420, 900));
  for (int format = 1; format <= 6; ++format) {
    auto f = New<CPageNumberReserve>(kPageRect);
    f->m_nFormat = format;
    // Formats 1 to 3 go down the left column, one to a page, and 4 to 6 down the right. Format 5
    // gets page 1 (the second) and the rectangle 220, 400 to 352, 433, so its text is "Page 2 /
    // 3".
    const int page = (format - 1) % 3;
    const CRect at(20 + (format > 3 ? 200 : 0), page * 300 + 100, 152 + (format > 3 ? 200 : 0), page * 300 + 133);
    f->SetRect(at);
    f->Draw(&dc, CRect(0, 0, 420, 900));
    EXPECT_TRUE(DrawsAllCharacters(*f)) << format;
    EXPECT_EQ(f->GetText(), CPageNumberReserve::FormatPageText(format, page + 1, 3));
  }
  // A master-page frame drawn once per page, as the document draws it.
  auto master = New<CPageNumberReserve>(CRect(140, 240, 272, 273));
  master->m_nFormat = 5;
  for (int p = 0; p < 3; ++p) {
    // The original rectangle is put back after each pass, because the offset is counted from it.
    // Without that the moves would add up to 0, 300 and 900, and the last would fall below the
    // third page.
    const CRect keep = master->GetRect();
    CRect moved = keep;
    moved.OffsetRect(0, p * 300);
    master->SetRect(moved);
    master->Draw(&dc, CRect(0, 0, 420, 900));
    EXPECT_EQ(master->GetText(), CPageNumberReserve::FormatPageText(5, p + 1, 3));
    master->SetRect(keep);
  }
  dc.DeleteDC();
  EXPECT_TRUE(img.save(QString::fromStdString(Picture("generated_frames"))));
}

}  // namespace illustrations_test
