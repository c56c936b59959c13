// The link: its text and topic, the click that opens the topic or a web address (and only a web
// address), its colours by state, sizing to its text; the dialog-text translation hook and the bold
// font of a control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <vector>

#include "DC.h"
#include "DialogServices.h"
#include "GdiObject.h"
#include "KXHyperLink.h"
#include "MessageBoxes.h"
#include "WndDC.h"
#include "WndImpl.h"
#include "afxres.h"

namespace {

// The topic handler is a plain function pointer without a context argument, so the id it receives
// is left here for the test to read.
UINT g_nTopic = 0;
void RecordTopic(UINT nId) { g_nTopic = nId; }

// Knows a single text, control 7930 of dialog 291. For any other it returns FALSE and leaves the
// text untouched, which tells the caller to keep the original.
BOOL TranslateOne(UINT nDialog, UINT nControl, CString& text) {
  if (nDialog != 291 || nControl != 7930) return FALSE;
  text = u"En savoir plus...";
  return TRUE;
}

}  // namespace

TEST(HyperLink, OpensItsTopicAndTakesTheSizeOfItsText) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP, 0, 0, 400, 200, nullptr, nullptr));
  PFN_SHOW_HELP_TOPIC old = SetHelpTopicHandler(&RecordTopic);
  struct Case {
    DWORD nAlign;
    int nLeft, nRight;  // the edge kept: -1 none
  };
  // The alignment decides which edge stays when the control shrinks: a left-aligned link keeps its
  // left edge at 20, a right-aligned one its right edge at 320.
  for (const Case& c : {Case{SS_LEFT, 20, -1}, Case{SS_RIGHT, -1, 320}}) {
    CKXHyperLink link;
    ASSERT_TRUE(link.Create(u"More about Master Page...", WS_CHILD | WS_VISIBLE | SS_NOTIFY | c.nAlign,
                            CRect(20, 40, 320, 80), &parent, 7930));
    link.SetHelpTopic(100503);
    EXPECT_EQ(link.GetLinkText(), CString(u"More about Master Page..."));
    // Cleared in each round, so that the id found afterwards comes from this link's click and not
    // from the previous one.
    g_nTopic = 0;
    link.SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(g_nTopic, 100503u);
    link.AdjustSizeToText();
    CRect r;
    link.GetWindowRect(&r);
    // The window rectangle is in screen coordinates, while the expected edges are those given to
    // Create, relative to the parent.
    parent.ScreenToClient(&r);
    CSize extent;
    {
      // The inner block gives the device context back before the link is destroyed further down.
      CClientDC dc(&link);
      extent = dc.GetTextExtent(CString(u"More about Master Page..."));
    }
    ASSERT_GT(extent.cx, 0);  // a control measures its text too
    EXPECT_EQ(r.Width(), extent.cx);
    // The height shrinks about the middle: the control was made from 40 to 80, so its centre stays
    // at 60.
    EXPECT_EQ(r.CenterPoint().y, 60);
    if (c.nLeft >= 0) EXPECT_EQ(r.left, c.nLeft);
    if (c.nRight >= 0) EXPECT_EQ(r.right, c.nRight);
    link.DestroyWindow();
  }
  SetHelpTopicHandler(old);
  parent.DestroyWindow();
}

// A static made a link takes notifications and the hand cursor; underlining makes the font again with
// the underline and keeps the text's size; the pointer over it, through the window layer's cursor
// question, shows the hand, and over a plain static the arrow stays; the text is the address again.
TEST(HyperLink, UnderlinedWithTheHandCursorOverIt) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 80, nullptr, nullptr));
  CKXHyperLink link;
  // Created without SS_NOTIFY, which a static needs in order to report clicks; the style found
  // below was therefore added by the link itself.
  ASSERT_TRUE(link.Create(u"www.quorlands.example", WS_CHILD | WS_VISIBLE, CRect(10, 10, 290, 30), &parent, 7931));
  CStatic plain;
  ASSERT_TRUE(plain.Create(u"Plain text", WS_CHILD | WS_VISIBLE, CRect(10, 40, 290, 60), &parent, 7932));
  EXPECT_TRUE(link.GetStyle() & SS_NOTIFY);
  EXPECT_EQ(link.GetURL(), CString(u"www.quorlands.example"));
  EXPECT_EQ(link.GetLinkCursor(), ::LoadCursor(nullptr, IDC_HAND));
  EXPECT_FALSE(link.GetUnderlined());
  CRect before;
  link.GetWindowRect(&before);
  // Going on, off and on again shows that the underline can be removed as well as set, and leaves
  // it on for the picture saved below.
  for (BOOL underline : {TRUE, FALSE, TRUE}) {
    link.SetUnderlined(underline);
    LOGFONT lf{};
    // Asked for anew in each round, because a changed underline means another font and an earlier
    // handle may no longer be valid.
    const HFONT font = reinterpret_cast<HFONT>(link.SendMessage(WM_GETFONT));
    ASSERT_EQ(::GetObject(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfUnderline != 0, underline != FALSE);
    EXPECT_EQ(link.GetUnderlined(), underline);
  }
  CRect after;
  link.GetWindowRect(&after);
  EXPECT_EQ(after.Width(), before.Width());
  const HCURSOR cross = ::LoadCursor(nullptr, IDC_CROSS);
  link.SetHandCursor(cross);
  EXPECT_EQ(link.GetLinkCursor(), cross);
  // Null takes back the cross set above; the pointer test below expects the hand again.
  link.SetHandCursor(nullptr);
  // Sends a real Qt mouse event to the client widget instead of a window message, so that the move
  // passes through the layer that chooses the cursor. The shape is then read from the same widget.
  auto move = [](CWnd& w) {
    QWidget* c = w.QImpl()->client;
    const QPointF p(3, 3);
    QMouseEvent e(QEvent::MouseMove, p, c->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(c, &e);
    return c->cursor().shape();
  };
  link.SetURL(u"http://elsewhere.example");
  EXPECT_EQ(move(plain), Qt::ArrowCursor);
  EXPECT_EQ(move(link), Qt::PointingHandCursor);
  EXPECT_EQ(link.GetURL(), CString(u"www.quorlands.example"));  // the text, as the link was made
  const QImage picture = parent.QImpl()->outer->grab().toImage();
  EXPECT_TRUE(picture.save(QString::fromStdString(
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "hyperlink_underlined.png").string())));
  // The pointer's move over the link may have made it capture the mouse. The capture is released
  // before the window goes, and only if the link is the one holding it.
  if (GetCapture() == link.m_hWnd) ReleaseCapture();
  link.DestroyWindow();
  plain.DestroyWindow();
  parent.DestroyWindow();
}

TEST(DialogServices, DialogTextsTranslateOnlyWhereATranslationExists) {
  // Without a translator the text comes back as it was passed in.
  EXPECT_EQ(TranslateDialogText(291, 7930, u"More about documents..."), CString(u"More about documents..."));
  PFN_TRANSLATE_DIALOG_TEXT old = SetDialogTextTranslator(&TranslateOne);
  EXPECT_EQ(TranslateDialogText(291, 7930, u"More about documents..."), CString(u"En savoir plus..."));
  // With the translator installed, a control it does not know still keeps its own text.
  EXPECT_EQ(TranslateDialogText(291, 1056, u"Option"), CString(u"Option"));
  SetDialogTextTranslator(old);
}

TEST(DialogServices, TheBoldFontIsMadeOnceAndGivenToTheControl) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
  CStatic group;
  ASSERT_TRUE(group.Create(u"Preview", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 50), &parent, 8042));
  // Starts without a handle, which is how the first call knows that the font has still to be made.
  // The second call finds a handle and must keep it, so one font can serve several controls.
  CFont bold;
  SetControlBoldFont(bold, &group);
  ASSERT_NE(bold.GetSafeHandle(), nullptr);
  LOGFONT lf{};
  bold.GetLogFont(&lf);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  const HGDIOBJ first = bold.GetSafeHandle();
  SetControlBoldFont(bold, &group);
  EXPECT_EQ(bold.GetSafeHandle(), first);
  // Destroying the parent takes the control with it while the font still exists; bold deletes the
  // font only when it goes out of scope.
  parent.DestroyWindow();
}

namespace {

std::vector<CString> g_opened;
// Follows the convention of ShellExecute, where a value above 32 means success and smaller ones
// are error codes. Each case sets its own value before the click.
int g_openResult = 33;
int RecordOpen(const CString& url) {
  g_opened.push_back(url);
  return g_openResult;
}
std::vector<CString> g_linkBoxes;
int RecordLinkBox(const CString& text, UINT, UINT) {
  g_linkBoxes.push_back(text);
  return IDOK;
}

// Asks for the link's text colour the way a static does before it paints: the parent gets
// WM_CTLCOLORSTATIC with a device context, and the colour set there is the answer. A memory
// context is enough, so nothing has to be visible.
COLORREF TextColourAsked(CWnd& parent, CWnd& link) {
  HDC hdc = ::CreateCompatibleDC(nullptr);
  parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(link.m_hWnd));
  // Read before the context is deleted, as the colour is kept in it.
  const COLORREF c = CDC::FromHandle(hdc)->GetTextColor();
  ::DeleteDC(hdc);
  return c;
}

}  // namespace

TEST(HyperLink, OnlyWebAddressesReachTheOpenerAsOneArgument) {
  struct Case {
    const char16_t* text;
    const char16_t* address;  // empty: refused
  };
  for (const Case& c : {Case{u"https://example.org/a?b=c", u"https://example.org/a?b=c"},
                        Case{u"HTTP://example.org", u"HTTP://example.org"}, Case{u"www.example.org/", u"http://www.example.org/"},
                        Case{u"file:///etc/passwd", u""}, Case{u"/usr/bin/xterm", u""}, Case{u"C:\\tools\\run.exe", u""},
                        Case{u"https://a.org b", u""}, Case{u"https://a.org\n--x", u""}, Case{u"javascript:alert(1)", u""},
                        Case{u"http://", u""}})
    EXPECT_EQ(WebAddressOf(c.text), CString(c.address)) << CString(c.text).ToUtf8();
}

TEST(HyperLink, AWebLinkOpensAndTurnsVisitedAFailureSaysWhy) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP, 0, 0, 400, 200, nullptr, nullptr));
  PFN_OPEN_URL oldOpen = SetUrlOpener(&RecordOpen);
  PFN_MESSAGE_BOX oldBox = SetMessageBoxHook(&RecordLinkBox);
  struct Case {
    const char16_t* text;
    int result;
    bool opened;  // the opener was asked
    bool visited;
    const char16_t* box;
  };
  // The path in the last case comes with 33, a result that would count as success. The failure it
  // expects can therefore only come from the address being refused before the opener is asked.
  for (const Case& c : {Case{u"www.example.org/", 42, true, true, nullptr},
                        Case{u"https://example.org", 26, true, false, u"Unable to open hyperlink:\n\nA sharing violation occurred. "},
                        Case{u"https://example.org", 9, true, false, u"Unable to open hyperlink:\n\nUnknown Error (9) occurred."},
                        Case{u"C:\\tools\\run.exe", 33, false, false, u"Unable to open hyperlink:\n\nThe specified file was not found."}}) {
    SCOPED_TRACE(CString(c.text).ToUtf8());
    g_opened.clear();
    g_linkBoxes.clear();
    // Has to be set before the click, because the opener returns it from within the message sent
    // below.
    g_openResult = c.result;
    CKXHyperLink link;
    ASSERT_TRUE(link.Create(c.text, WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(10, 10, 300, 30), &parent, 7931));
    link.SetURL(c.text);
    EXPECT_EQ(link.GetToolTipText(), CString(c.text));
    // The title depends on www appearing in the text, not on whether the link is a web address:
    // both https cases get "Online Help".
    EXPECT_EQ(link.GetToolTipTitle(),
              CString(CString(c.text).Find(u"www") >= 0 ? u"Click to visit Web site" : u"Online Help"));
    // Taken before the click to show that the link starts unvisited, so a different colour
    // afterwards is the work of the click.
    EXPECT_EQ(TextColourAsked(parent, link), CKXHyperLink::kLinkColour);
    link.SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(g_opened.size(), c.opened ? 1u : 0u);
    EXPECT_EQ(link.GetVisited() != FALSE, c.visited);
    // Only a successful opening changes the colour; after an error or a refusal the link looks as
    // it did before.
    EXPECT_EQ(TextColourAsked(parent, link), c.visited ? CKXHyperLink::kVisitedColour : CKXHyperLink::kLinkColour);
    // A null text stands for no message at all, so a successful opening must also stay silent.
    if (c.box) {
      ASSERT_EQ(g_linkBoxes.size(), 1u);
      EXPECT_EQ(g_linkBoxes[0], CString(c.box));
    } else {
      EXPECT_TRUE(g_linkBoxes.empty());
    }
    // Each round makes a new link with the same control id under the same parent, so the old
    // window has to go first.
    link.DestroyWindow();
  }
  // Both hooks are put back, since later tests in the same process would otherwise still reach
  // these recorders.
  SetMessageBoxHook(oldBox);
  SetUrlOpener(oldOpen);
  parent.DestroyWindow();
}
