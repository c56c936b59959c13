// The rich edit control and its RTF: what the reader makes of the words rich edit controls write,
// writing and reading back run by run, byte-stable storing, the reader's bounds on hostile input,
// and the control's messages (formats of mixed selections, streams, size requests, rendering).
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DC.h"
#include "RichEdit.h"
#include "RichTextImpl.h"
#include "WndImpl.h"

namespace {

// Wraps a test body in a complete document. Font 0 is Arial and font 1 Times New Roman. The colour
// table opens with an empty entry, so \cf0 means the automatic colour, \cf1 red and \cf2 blue. The
// body starts right after a closing brace, so it may begin with a control word or with text.
QByteArray Rtf(const char* body) {
  return QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fprq2 Times New Roman;}}"
                    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}") +
         body + "}";
}

struct Doc {
  QTextDocument d;
  // The default of 10 points differs from the 12 points that \plain must give, so the reader's own
  // default can't be mistaken for the document's.
  Doc() { d.setDefaultFont(QFont(QStringLiteral("Arial"), 10)); }
  bool Read(const QByteArray& rtf) {
    QTextCursor c(&d);
    return QRtfRead(c, rtf);
  }
  // A cursor reports the format of the character before it, so the format of the character at pos
  // is read from pos + 1. The cursor needs a non-const document, hence the cast; nothing is
  // written through it.
  QTextCharFormat FormatAt(int pos) const {
    QTextCursor c(const_cast<QTextDocument*>(&d));
    c.setPosition(pos + 1);
    return c.charFormat();
  }
  QString Text() const { return QRichPlainText(d); }
};

// One word of the reader and what the character after it shows.
struct TWordCase {
  const char* body;
  const char* what;
  std::function<bool(const QTextCharFormat&)> check;
};

TEST(RtfReader, EachWordGivesItsFormat) {
  // \fs counts half points, so \fs36 is 18 points. The expected 0x12 joins the roman family (0x10)
  // from \froman with variable pitch (0x02) from \fprq2, in the layout of the Windows
  // pitch-and-family byte.
  const std::vector<TWordCase> cases = {
      {"\\f1 x", "face", [](const QTextCharFormat& f) { return f.fontFamilies().toStringList().value(0) == "Times New Roman"; }},
      {"\\f1 x", "pitch and family", [](const QTextCharFormat& f) { return f.intProperty(kRtfPitchFamilyProperty) == 0x12; }},
      {"\\fs36 x", "size", [](const QTextCharFormat& f) { return f.fontPointSize() == 18.0; }},
      {"\\cf1 x", "colour", [](const QTextCharFormat& f) { return f.foreground().color() == QColor(255, 0, 0); }},
      {"\\cf0 x", "automatic colour", [](const QTextCharFormat& f) { return !f.hasProperty(QTextFormat::ForegroundBrush); }},
      {"\\b x", "bold", [](const QTextCharFormat& f) { return f.fontWeight() == QFont::Bold; }},
      {"\\b\\b0 x", "bold off", [](const QTextCharFormat& f) { return f.fontWeight() == QFont::Normal; }},
      {"\\i x", "italic", [](const QTextCharFormat& f) { return f.fontItalic(); }},
      {"\\ul x", "underline", [](const QTextCharFormat& f) { return f.fontUnderline(); }},
      {"\\ul\\ulnone x", "underline off", [](const QTextCharFormat& f) { return !f.fontUnderline(); }},
      {"\\protect x", "protected", [](const QTextCharFormat& f) { return f.boolProperty(kRtfProtectedProperty); }},
      {"\\b\\i\\fs40\\plain x", "plain", [](const QTextCharFormat& f) {
         // \plain drops bold and italic and goes back to the RTF default of 24 half points, 12
         // points, not to the document's default of 10.
         return f.fontWeight() == QFont::Normal && !f.fontItalic() && f.fontPointSize() == 12.0;
       }},
      {"{\\b y}x", "group end restores", [](const QTextCharFormat& f) { return f.fontWeight() == QFont::Normal; }},
  };
  for (const TWordCase& c : cases) {
    Doc doc;
    EXPECT_TRUE(doc.Read(Rtf(c.body))) << c.what;
    // The probe is found by its letter because other text may come first: in "{\b y}x" it stands
    // at position 1. A missing x ends the test here, before FormatAt is asked for a position that
    // doesn't exist.
    const int at = doc.Text().indexOf(u'x');
    ASSERT_GE(at, 0) << c.what;
    EXPECT_TRUE(c.check(doc.FormatAt(at))) << c.what;
  }
}

TEST(RtfReader, RichEditStyleDocument) {
  // Two fonts, colours, an 8-bit and a Unicode character, tabs, centring, a line break, skipped
  // destinations, and the closing paragraph mark every paragraph carries.
  const QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1036{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
      "{\\f1\\fmodern\\fprq1\\fcharset0 Courier New;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\r\n"
      "{\\stylesheet{ Normal;}}{\\*\\generator Riched20 5.50.99.2014;}{\\info{\\title hidden}}"
      "\\viewkind4\\uc1\\pard\\tx720\\tx1440\\f0\\fs20 caf\\'e9\\tab\\cf1 \\u8364?\\cf0  end\\par\r\n"
      "\\pard\\qc\\f1\\fs24\\b centre\\b0\\line next{\\pict\\wmetafile8 0102}\\par\r\n}\r\n";
  Doc doc;
  ASSERT_TRUE(doc.Read(rtf));
  EXPECT_EQ(doc.Text(), QString::fromUtf16(u"caf\u00e9\t\u20ac end\rcentre\x0bnext"));
  const QTextBlock first = doc.d.begin(), second = first.next();
  ASSERT_TRUE(second.isValid());
  // Two \par words give two paragraphs: the last one closes its paragraph and doesn't open an
  // empty third.
  EXPECT_FALSE(second.next().isValid());
  ASSERT_EQ(first.blockFormat().tabPositions().size(), 2);
  // The tab stops are also kept as a list in twips under a property of their own, so 1440 comes
  // back exactly, whatever unit the layout's positions use.
  EXPECT_EQ(first.blockFormat().property(kRtfTabsProperty).toList().value(1).toInt(), 1440);
  EXPECT_TRUE(second.blockFormat().alignment() & Qt::AlignHCenter);
  const int euro = doc.Text().indexOf(QChar(0x20AC));
  EXPECT_EQ(doc.FormatAt(euro).foreground().color(), QColor(255, 0, 0));
  const int centre = doc.Text().indexOf(u"centre");
  EXPECT_EQ(doc.FormatAt(centre).fontFamilies().toStringList().value(0), "Courier New");
  EXPECT_EQ(doc.FormatAt(centre).fontWeight(), QFont::Bold);
  EXPECT_EQ(doc.FormatAt(centre).fontPointSize(), 12.0);
}

// A random document of styled runs over a few paragraphs.
void RandomDocument(QTextDocument& d, std::mt19937& rng) {
  const char* faces[] = {"Arial", "Courier New", "Times New Roman"};
  // Braces and backslash have a meaning in RTF and must be escaped. The semicolon ends table
  // entries, the tab has its own word, and the last three characters lie outside ASCII.
  const char16_t chars[] = u"abcXYZ 019{}\\;\t\u00e9\u20ac\u4e2d";
  QTextCursor c(&d);
  const int runs = 1 + static_cast<int>(rng() % 12);
  for (int r = 0; r < runs; ++r) {
    // A block may come before the first run, which leaves the document with an empty first
    // paragraph; the round trip has to keep that too.
    if (rng() % 4 == 0) {
      QTextBlockFormat b;
      b.setAlignment(rng() % 3 == 0 ? Qt::AlignHCenter : rng() % 2 ? Qt::AlignRight : Qt::AlignLeft);
      c.insertBlock(b);
    }
    QTextCharFormat f;
    f.setFontFamilies(QStringList{faces[rng() % 3]});
    // Whole sizes from 6 to 65 points, which half points hold without rounding.
    f.setFontPointSize(6 + static_cast<int>(rng() % 60));
    f.setFontWeight(rng() % 2 ? QFont::Bold : QFont::Normal);
    f.setFontItalic(rng() % 2);
    f.setFontUnderline(rng() % 2);
    // The order in which the three arguments are drawn is up to the compiler, so one seed may give
    // other colours elsewhere. The test compares a document with its own copy, so this doesn't
    // matter.
    if (rng() % 2) f.setForeground(QColor(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)));
    QString text;
    const int n = 1 + static_cast<int>(rng() % 20);
    // The array's size includes the terminating null, and the - 1 keeps it out of the text.
    for (int i = 0; i < n; ++i) text += QChar(chars[rng() % (std::size(chars) - 1)]);
    c.insertText(text, f);
  }
}

// Runs as (text, face, half points, weight, italic, underline, colour).
std::vector<std::string> Runs(const QTextDocument& d) {
  std::vector<std::string> out;
  for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
    // Each paragraph gets an entry even when it has no fragments, so lost or added empty
    // paragraphs show up. An alignment that was not set reads as left, and so equals an explicit
    // left.
    out.push_back("para " + std::to_string(static_cast<int>(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask)));
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      // One entry per fragment, so a run that comes back split or merged fails the comparison as
      // surely as a changed format. Sizes are compared in half points, the unit of \fs.
      out.push_back(it.fragment().text().toStdString() + "|" + f.fontFamilies().toStringList().value(0).toStdString() + "|" +
                    std::to_string(static_cast<int>(f.fontPointSize() * 2)) + "|" + std::to_string(f.fontWeight()) + "|" +
                    std::to_string(f.fontItalic()) + std::to_string(f.fontUnderline()) + "|" +
                    (f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name().toStdString() : "auto"));
    }
  }
  return out;
}

TEST(RtfCodec, RandomDocumentsComeBackRunByRunAndStoreStably) {
  // A fixed seed makes a failing round repeatable; the round's number is printed with the failure.
  std::mt19937 rng(20261215);
  for (int round = 0; round < 60; ++round) {
    Doc a;
    RandomDocument(a.d, rng);
    const QByteArray first = QRtfWrite(a.d);
    Doc b;
    ASSERT_TRUE(b.Read(first)) << round;
    EXPECT_EQ(Runs(a.d), Runs(b.d)) << round << "\n" << first.toStdString();
    // Comparing runs shows that nothing in them is lost; comparing bytes shows that storing a
    // document that was just loaded leaves its stored form unchanged.
    EXPECT_EQ(QRtfWrite(b.d), first) << round;
  }
}

TEST(RtfCodec, LongTextsAndEmptyParagraphs) {
  Doc a;
  QTextCursor c(&a.d);
  // One run of 5000 characters, then an empty paragraph, "end" and an empty last paragraph, the
  // places where a paragraph mark is most easily lost or doubled.
  c.insertText(QString(5000, u'x'));
  c.insertBlock();
  c.insertBlock();
  c.insertText(QStringLiteral("end"));
  c.insertBlock();
  const QByteArray rtf = QRtfWrite(a.d);
  EXPECT_GT(rtf.size(), 5000);
  Doc b;
  ASSERT_TRUE(b.Read(rtf));
  EXPECT_EQ(b.Text(), a.Text());
  EXPECT_EQ(QRtfWrite(b.d), rtf);
  // A document without text must still be written as RTF that the reader accepts, and come back
  // empty.
  Doc empty;
  const QByteArray none = QRtfWrite(empty.d);
  Doc back;
  ASSERT_TRUE(back.Read(none));
  EXPECT_TRUE(back.Text().isEmpty());
}

TEST(RtfReader, HostileInputIsBounded) {
  struct TCase {
    QByteArray rtf;
    bool ok;
    // An upper bound, not the exact length: these cases test that reading ends with the right
    // result and keeps no more text than this, not which characters survive.
    int maxChars;
    const char* what;
  };
  // In the \blipuid case \bin6 covers the six bytes "}}}{{{", so those braces don't count and the
  // next one closes the group, leaving the x as text. A \bin length beyond the data fails instead.
  // Huge numbers, overlong words and long tables are accepted, while too deep nesting and too much
  // text make the read fail.
  const std::vector<TCase> cases = {
      {QByteArray("not rtf at all"), false, 0, "not RTF"},
      {QByteArray("{\\rtf1 abc"), false, 3, "truncated: what was read stays"},
      {QByteArray("{\\rtf1 ab\\'"), false, 2, "truncated escape"},
      {QByteArray("{\\rtf1 ") + QByteArray(5000, '{') + "x" + QByteArray(5000, '}') + "}", false, 1, "deep nesting"},
      {QByteArray("{\\rtf1 \\") + QByteArray(100000, 'a') + " x}", true, 1, "endless word"},
      {QByteArray("{\\rtf1 \\fs99999999999999999999 \\u-99999999999999 x\\cf99999999999 y}"), true, 3, "huge numbers"},
      {QByteArray("{\\rtf1 {\\colortbl") + QByteArray(100000, ';') + "}x}", true, 1, "long colour table"},
      {QByteArray("{\\rtf1 {\\*\\blipuid \\bin6 }}}{{{}x}"), true, 1, "binary bytes stepped over"},
      {QByteArray("{\\rtf1 \\bin999999 x}"), false, 0, "binary length past the end"},
      {QByteArray("{\\rtf1 {\\fonttbl") + QByteArray("{\\f1 a;}").repeated(5000) + "}x}", true, 1, "long font table"},
      {QByteArray("{\\rtf1 ") + QByteArray(kRtfMaxCharacters + 10, 'z') + "}", false, kRtfMaxCharacters, "text bound"},
  };
  for (const TCase& c : cases) {
    Doc doc;
    EXPECT_EQ(doc.Read(c.rtf), c.ok) << c.what;
    EXPECT_LE(doc.Text().size(), c.maxChars) << c.what;
  }
}

// ---- the control ----

class CNotes : public CWnd {
 public:
  std::vector<REQRESIZE> requests;
  BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) override {
    // REQRESIZE begins with its NMHDR, so the header can be read first, and its code tells whether
    // the longer structure is there. The request is stored as a copy to be examined after the call
    // returns.
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == EN_REQUESTRESIZE) requests.push_back(*reinterpret_cast<REQRESIZE*>(lParam));
    *pResult = 0;
    return TRUE;
  }
};

struct Control {
  CNotes parent;
  CRichEditCtrl edit;
  // The edit stands at (10, 20) in its parent's client area, and the size request test expects
  // these offsets back. The checks are EXPECT because gtest's ASSERT macros return from the
  // function, which a constructor doesn't allow.
  Control(int w = 200, int h = 100) {
    EXPECT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
    EXPECT_TRUE(edit.CreateEx(0, WS_CHILD | ES_MULTILINE, CRect(10, 20, 10 + w, 20 + h), &parent, 1001));
  }
  // The child window goes before its parent, while both C++ objects still exist.
  ~Control() {
    edit.DestroyWindow();
    parent.DestroyWindow();
  }
  // Feeds the bytes through the control's stream callback, as a program loading a file would. The
  // callback captures nothing, so that it converts to a plain function pointer, and its state
  // travels in the cookie.
  void Load(const QByteArray& rtf) {
    struct Cookie {
      QByteArray bytes;
      int pos = 0;
    } cookie{rtf};
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&cookie), 0, [](DWORD_PTR c, LPBYTE buf, LONG cb, LONG* pcb) -> DWORD {
                    auto* k = reinterpret_cast<Cookie*>(c);
                    // Hands out at most what is left. Once all bytes are gone n is 0, and a count
                    // of 0 with a result of 0 tells the control that the stream has ended.
                    const int n = std::min<int>(cb, static_cast<int>(k->bytes.size()) - k->pos);
                    std::memcpy(buf, k->bytes.constData() + k->pos, static_cast<size_t>(n));
                    k->pos += n;
                    *pcb = n;
                    return 0;
                  }};
    edit.StreamIn(SF_RTF, es);
  }
  QByteArray Store() {
    QByteArray out;
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&out), 0, [](DWORD_PTR c, LPBYTE buf, LONG cb, LONG* pcb) -> DWORD {
                    // The control may deliver its output in several pieces, so each is appended
                    // and reported as taken in full.
                    reinterpret_cast<QByteArray*>(c)->append(reinterpret_cast<const char*>(buf), cb);
                    *pcb = cb;
                    return 0;
                  }};
    edit.StreamOut(SF_RTF, es);
    return out;
  }
};

TEST(RichEditCtrl, MixedSelectionClearsTheMaskBitThenSetsAll) {
  Control c;
  c.Load(Rtf("\\fs20 plain \\b bold\\b0  \\fs28 big\\par"));
  c.edit.SetSel(0, -1);
  CHARFORMAT cf{};
  DWORD mask = c.edit.GetSelectionCharFormat(cf);
  // A bit that is missing from the returned mask means the selection has more than one value for
  // it. Bold and size vary here, while the face is the same throughout.
  EXPECT_FALSE(mask & CFM_BOLD);
  EXPECT_FALSE(mask & CFM_SIZE);
  EXPECT_TRUE(mask & CFM_FACE);
  CHARFORMAT bold{};
  // Just the bold bit is set in the mask, so the size and face fields, which are zero here, aren't
  // applied to the text.
  bold.dwMask = CFM_BOLD;
  bold.dwEffects = CFE_BOLD;
  c.edit.SetSelectionCharFormat(bold);
  mask = c.edit.GetSelectionCharFormat(cf);
  EXPECT_TRUE(mask & CFM_BOLD);
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
  // The text stays as it was, and so do the sizes.
  EXPECT_EQ(c.edit.GetSelectionCharFormat(cf) & CFM_SIZE, 0u);
  c.edit.SetSel(0, 3);
  c.edit.GetSelectionCharFormat(cf);
  // Heights are in twips, 20 to the point: \fs20 is 10 points, so 200. Making the whole text bold
  // has not touched it.
  EXPECT_EQ(cf.yHeight, 200);
}

TEST(RichEditCtrl, ParagraphAlignmentMixedAndSet) {
  Control c;
  c.Load(Rtf("\\pard\\qc one\\par\\pard\\qr two\\par"));
  c.edit.SetSel(0, -1);
  PARAFORMAT pf{};
  EXPECT_FALSE(c.edit.GetParaFormat(pf) & PFM_ALIGNMENT);
  // The query above filled pf, so the mask is narrowed to the alignment before the structure is
  // sent back; otherwise other fields it reported would be set as well.
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_CENTER;
  c.edit.SetParaFormat(pf);
  PARAFORMAT back{};
  EXPECT_TRUE(c.edit.GetParaFormat(back) & PFM_ALIGNMENT);
  EXPECT_EQ(back.wAlignment, PFA_CENTER);
}

TEST(RichEditCtrl, StreamsStopOnTheCallbacksWord) {
  Control c;
  c.Load(Rtf("hello\\par"));
  const QByteArray stored = c.Store();
  // Loading replaces the whole text, so the second store shows one copy and not two.
  c.Load(stored);
  EXPECT_EQ(c.Store(), stored);
  // "hello" is 5 characters: the closing \par adds none to the length.
  EXPECT_EQ(c.edit.GetWindowTextLength(), 5);
  // A callback that fails stops the transfer; the control keeps what came before.
  struct Cookie {
    int calls = 0;
  } cookie;
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&cookie), 0, [](DWORD_PTR k, LPBYTE buf, LONG, LONG* pcb) -> DWORD {
                  auto* ck = reinterpret_cast<Cookie*>(k);
                  if (ck->calls++ == 0) {
                    // Exactly the ten characters of "{\rtf1 abc", without the terminating null.
                    // The group is left open, so the reader has to keep the text of a truncated
                    // document.
                    std::memcpy(buf, "{\\rtf1 abc", 10);
                    *pcb = 10;
                    return 0;
                  }
                  return static_cast<DWORD>(-1);
                }};
  c.edit.StreamIn(SF_RTF, es);
  // StreamIn takes the structure by reference and leaves the callback's error code in it.
  EXPECT_EQ(es.dwError, static_cast<DWORD>(-1));
  CString text;
  c.edit.GetWindowText(text);
  EXPECT_EQ(text, CString(u"abc"));
}

TEST(RichEditCtrl, TextRequestsModifyAndUndo) {
  Control c;
  c.edit.SetWindowText(u"one\r\ntwo");
  EXPECT_FALSE(c.edit.GetModify());
  GETTEXTLENGTHEX len{GTL_PRECISE | GTL_NUMCHARS, CP_UNICODE_UTF16};
  // The \r\n that was set is stored as a single \r, so the length is 3 + 1 + 3 = 7. Setting the
  // text doesn't mark the control as modified; the replacement below does.
  EXPECT_EQ(c.edit.SendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&len)), 7);
  c.edit.SetSel(3, 3);
  c.edit.ReplaceSel(u"!", TRUE);
  EXPECT_TRUE(c.edit.GetModify());
  EXPECT_TRUE(c.edit.CanUndo());
  c.edit.Undo();
  CString text;
  c.edit.GetWindowText(text);
  EXPECT_EQ(text, CString(u"one\rtwo"));
}

TEST(RichEditCtrl, SizeRequestsFollowTheText) {
  Control c(200, 20);
  c.edit.SetWindowText(u"one");
  c.edit.RequestResize();
  EXPECT_TRUE(c.parent.requests.empty());  // not asked for
  c.edit.SetEventMask(ENM_REQUESTRESIZE);
  c.edit.RequestResize();
  ASSERT_EQ(c.parent.requests.size(), 1u);
  const RECT one = c.parent.requests.back().rc;
  // The rectangle is in the parent's client coordinates and keeps the control's own left, top and
  // width: 10 + 200 = 210. The text decides its height.
  EXPECT_EQ(one.left, 10);
  EXPECT_EQ(one.top, 20);
  EXPECT_EQ(one.right, 210);
  c.edit.SetWindowText(u"one\rtwo\rthree\rfour");
  c.edit.RequestResize();
  const RECT four = c.parent.requests.back().rc;
  // Four lines against one. The test asks for more than three times the height, not exactly four,
  // so that a fixed part in the height doesn't break it.
  EXPECT_GT(four.bottom - four.top, 3 * (one.bottom - one.top));
  EXPECT_EQ(c.parent.requests.back().nmhdr.code, static_cast<UINT>(EN_REQUESTRESIZE));
  EXPECT_EQ(c.parent.requests.back().nmhdr.idFrom, 1001u);
}

TEST(RichEditCtrl, FormatRangeReturnsTheFirstCharacterLeftOut) {
  Control c;
  c.edit.SetWindowText(u"line one\rline two\rline three");
  CDC dc;
  QImage img(400, 400, QImage::Format_RGB32);
  img.fill(Qt::white);
  ASSERT_TRUE(dc.CreateOnImage(&img));
  FORMATRANGE fr{};
  fr.hdc = fr.hdcTarget = dc.GetSafeHdc();
  // Rectangles are in twips, 1440 to the inch, so 3000 is 200 pixels at 96 dots per inch.
  fr.rc = fr.rcPage = RECT{0, 0, 3000, 3000};
  fr.chrg = CHARRANGE{0, -1};
  // 8 + 1 + 8 + 1 + 10 = 28 characters, counting each \r as one.
  EXPECT_EQ(c.edit.FormatRange(&fr, TRUE), 28);  // all of it
  fr.rc.bottom = fr.rcPage.bottom = 300;  // 20 pixels: one line
  // "line one" and its \r take positions 0 to 8, so the next page would start at 9.
  EXPECT_EQ(c.edit.FormatRange(&fr, TRUE), 9);
  // A null range ends the rendering and lets the control drop what it kept between calls.
  c.edit.FormatRange(nullptr, FALSE);
  bool inked = false;
  for (int y = 0; y < 40 && !inked; ++y)
    for (int x = 0; x < 100 && !inked; ++x) inked = img.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_TRUE(inked);
  // The image is declared after the context and so is destroyed first; the context has to let go
  // of it before that.
  dc.DeleteDC();
}

// A page's rectangle in twips times the context's resolution is past an int for frames far down a
// document: laid out and placed as far as they are, never wrapped back onto the page (a rectangle at
// 44,740,283 twips, times 96, wrapped to 69 pixels), and a rectangle as wide as int fits all the text.
TEST(RichEditCtrl, FormatRangeOfFarAndHugeRectangles) {
  struct Case {
    const char* what;
    RECT rc;
    // At 15 twips to the pixel, 44740283 is nearly three million pixels away, far off the image.
    // The rectangle as wide as int starts some 143 million pixels to the left and above, so its
    // text isn't on the image either. Its width, INT_MAX - (INT_MIN + 1), doesn't fit an int
    // itself.
    bool bInked;  // on the 400 x 400 image
  } cases[] = {
      {"on the page", {0, 0, 3000, 3000}, true},
      {"far right, its twips times 96 past an int", {44740283, 0, 44740283 + 6000, 3000}, false},
      {"far down", {0, 44740283, 6000, 44740283 + 3000}, false},
      {"as wide and high as int", {INT_MIN + 1, INT_MIN + 1, INT_MAX, INT_MAX}, false},
      {"far left and up", {INT_MIN + 1, INT_MIN + 1, INT_MIN + 6001, INT_MIN + 3001}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Control control;
    control.edit.SetWindowText(u"line one\rline two\rline three");
    QImage img(400, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    ASSERT_TRUE(dc.CreateOnImage(&img));
    FORMATRANGE fr{};
    fr.hdc = fr.hdcTarget = dc.GetSafeHdc();
    fr.rc = fr.rcPage = c.rc;
    fr.chrg = CHARRANGE{0, -1};
    // What fits depends on the rectangle's size and not on its place, so the count is the same 28
    // even where nothing is visible.
    EXPECT_EQ(control.edit.FormatRange(&fr, TRUE), 28);  // all of it fits
    control.edit.FormatRange(nullptr, FALSE);
    dc.DeleteDC();
    bool inked = false;
    for (int y = 0; y < img.height() && !inked; ++y)
      for (int x = 0; x < img.width() && !inked; ++x) inked = img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_EQ(inked, c.bInked);
  }
}

// Lines break where the text, drawn in the context's own fonts, ends: nothing is drawn past the
// rectangle's right edge, whatever its width and the fonts of the lines.
TEST(RichEditCtrl, FormatRangeDrawsEveryLineWithinTheRectangle) {
  // The lines mix a centred bold heading, small fixed-pitch text and tab stops. At the narrowest
  // width, 120 pixels or 1800 twips, the stop at 2000 lies beyond the right edge.
  const QByteArray rtf(
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
      "\\pard\\qc\\b\\f0\\fs24 Parameters calculated on the profile sine\\par"
      "\\pard\\b0\\f1\\fs16 * Parameters calculated as average value of all sampling lengths.\\par"
      "* A microroughness filtering is used, with a ratio of 2.5 microns.\\par"
      "\\tx250\\tx850\\tx2000\\tab Ra\\tab = 0.638 microns\\tab (over the mean line of the whole profile)\\par"
      "\\f0\\fs18 Roughness Parameters, Gaussian filter, 0.8 mm, evaluated over all sampling lengths\\par}");
  for (int width : {120, 233, 260, 301, 377, 452}) {
    Control c(width, 300);
    c.Load(rtf);
    // The image reaches 50 pixels past the rectangle's right edge, so that ink drawn too far lands
    // on it and is seen instead of being clipped.
    QImage img(width + 60, 420, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    ASSERT_TRUE(dc.CreateOnImage(&img));
    FORMATRANGE fr{};
    fr.hdc = fr.hdcTarget = dc.GetSafeHdc();
    // 15 twips make a pixel, so the rectangle runs from pixel 10 to pixel 10 + width; for 120 the
    // right edge is 1950 twips, pixel 130.
    fr.rc = fr.rcPage = RECT{150, 150, (10 + width) * 15, 410 * 15};
    fr.chrg = CHARRANGE{0, -1};
    // The height is ample for the wrapped text at these widths, so the returned position is the
    // end of the text and the scan below covers all of its lines.
    EXPECT_EQ(c.edit.FormatRange(&fr, TRUE), c.edit.GetWindowTextLength()) << width;
    c.edit.FormatRange(nullptr, FALSE);
    dc.DeleteDC();
    int inked = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        if (img.pixel(x, y) == qRgb(255, 255, 255)) continue;
        ++inked;
        ASSERT_LT(x, 10 + width) << "ink at " << x << "," << y << " past a width of " << width;
      }
    // Without this an empty image would pass the check on the edge.
    EXPECT_GT(inked, 0) << width;
  }
}

}  // namespace
