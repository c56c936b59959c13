// The rich edit control over QTextEdit: messages, clipboard as RTF and text, size requests and
// rendering through the drawing layer, so that any device context (screen, printer, recording
// metafile) receives the text as text.
#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "DC.h"
#include "GdiObject.h"
#include "GdiQt.h"
#include "RichEdit.h"
#include "RichTextImpl.h"
#include "WndImpl.h"
#include "Saturated.h"

namespace {

// Answers the Windows rich edit messages with a QTextEdit and its QTextDocument. QRichEditProc
// finds the widget behind a window and hands each message to a helper for formats, streams, size
// or rendering; the CRichEditCtrl methods at the end pack their arguments and send those same
// messages, so both ways share one path. Text, selection and undo live in the widget and its
// document, beside an event mask and a flag that silences change notifications. Positions are
// document positions, a paragraph break counting as one. Size requests and rendering measure a
// separate copy of the document, made by LaidOut.
constexpr int kStreamBuffer = 4096;
const QString kRtfMime = QStringLiteral("text/rtf");
const QString kRtfMimeAlt = QStringLiteral("application/rtf");

// The widget behind a rich edit window. It keeps the window's handle, not the QWndImpl pointer,
// and looks the window up again for each change, so a change that comes when the handle no longer
// resolves is ignored.
class QRichEdit : public QTextEdit {
 public:
  QRichEdit(QWndImpl* p, QWidget* parent) : QTextEdit(parent), m_hWnd(p->hWnd) {
    setFrameStyle(QFrame::NoFrame);
    setAcceptRichText(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without WS_VSCROLL the bar stays hidden however long the text grows; with it, Qt's default
    // policy shows the bar when needed.
    if (!(p->style & WS_VSCROLL)) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(1);
    document()->setUndoRedoEnabled(true);
    // Tab types a tab character here; with true it would move the focus to the next control.
    setTabChangesFocus(false);
    // EN_CHANGE goes out only when the owner asked for it with ENM_CHANGE and no WM_SETTEXT or
    // StreamIn is running. EM_REPLACESEL does not raise the flag, so it notifies just as typing
    // does.
    QObject::connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
      if (removed == 0 && added == 0) return;
      QWndImpl* q = QWndImpl::FromHandle(m_hWnd);
      if (q && (m_eventMask & ENM_CHANGE) && !m_inProgrammatic) QSendNotify(q, EN_CHANGE);
    });
  }
  HWND m_hWnd;
  // ENM_ bits from EM_SETEVENTMASK. It starts at 0, so the owner gets neither EN_CHANGE nor
  // EN_REQUESTRESIZE until it sets the mask.
  DWORD m_eventMask = 0;
  // True while WM_SETTEXT or StreamIn replaces text. Code that raises it must lower it on each way
  // out, or EN_CHANGE stays silent from then on.
  bool m_inProgrammatic = false;
  QString m_cornerLabel;

 protected:
  // The control's own painting, then the corner label over it.
  void paintEvent(QPaintEvent* ev) override {
    // The base class paints first, since it would otherwise cover the label. The text is drawn on
    // the viewport, so the label's painter must be opened there too.
    QTextEdit::paintEvent(ev);
    if (m_cornerLabel.isEmpty()) return;
    QPainter p(viewport());
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(11);
    p.setFont(font);
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(m_cornerLabel) + 2, h = fm.height() + 2;
    const QRect r(viewport()->width() - w, 0, w, h);
    p.fillRect(r, QColor(255, 255, 225));
    p.setPen(Qt::black);
    // A one-pixel outline reaches one pixel past the given width and height, so the rectangle is
    // shrunk by one: a label 42 wide is outlined over pixels 0 to 41 and stays inside the
    // viewport.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.drawText(r, Qt::AlignCenter, m_cornerLabel);
  }
  // The control's owner shows the menu: the right click becomes WM_CONTEXTMENU, which the default
  // processing hands to the parent.
  void contextMenuEvent(QContextMenuEvent* ev) override {
    // The base class is not called, so Qt's own edit menu does not open. The position is sent in
    // screen coordinates, as WM_CONTEXTMENU expects.
    const QPoint at = ev->globalPos();
    ::SendMessage(m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(at.x(), at.y()));
  }
  bool canInsertFromMimeData(const QMimeData* source) const override {
    return source->hasFormat(kRtfMime) || source->hasFormat(kRtfMimeAlt) || source->hasText();
  }
  // RTF is preferred to text so that a paste keeps its styles, and the first RTF type found ends
  // the search. The edit runs on a copy of the cursor, which is then set back to place the caret
  // after the pasted text.
  void insertFromMimeData(const QMimeData* source) override {
    QTextCursor c = textCursor();
    for (const QString& type : {kRtfMime, kRtfMimeAlt})
      if (source->hasFormat(type)) {
        QRtfRead(c, source->data(type));
        setTextCursor(c);
        return;
      }
    if (source->hasText()) {
      QString t = source->text();
      // Qt starts a new paragraph at each line feed, so the CRLF pair is folded into one before
      // the insertion.
      t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      c.insertText(t);
      setTextCursor(c);
    }
  }
  QMimeData* createMimeDataFromSelection() const override {
    auto* m = new QMimeData;
    const QTextCursor c = textCursor();
    // The selection is offered as RTF and as text together, so a program that reads no RTF can
    // still paste the words.
    m->setData(kRtfMime, QRtfWrite(*document(), c.selectionStart(), c.selectionEnd()));
    QString t = c.selectedText();
    // Qt returns selected text with U+2029 between paragraphs and U+2028 at line breaks inside
    // one. Other programs expect CRLF in plain text, so both are turned into it.
    t.replace(QChar(0x2029), QStringLiteral("\r\n"));
    t.replace(QChar(0x2028), QStringLiteral("\r\n"));
    m->setText(t);
    return m;
  }
};

// Null for a null window and for a window whose widget is of another kind, which is how the
// callers tell rich edits from other controls.
QRichEdit* RichOf(QWndImpl* p) { return p ? dynamic_cast<QRichEdit*>(p->outer.data()) : nullptr; }

// Qt counts a closing paragraph separator even in an empty document, so the last caret position is
// one less than the count: "abc" counts 4 and ends at 3, an empty text counts 1 and ends at 0.
int LastPosition(const QTextDocument* d) { return std::max(d->characterCount() - 1, 0); }

// Applies the Windows selection rules. A negative start drops the selection and leaves the caret
// where it is; a negative or too large end means the end of the text. In "abc", 0 and -1 select
// everything, and 1 and 100 select 1 to 3.
void SetSelection(QRichEdit* e, LONG from, LONG to) {
  QTextCursor c = e->textCursor();
  const int last = LastPosition(e->document());
  if (from < 0) {
    c.clearSelection();
  } else {
    if (to < 0 || to > last) to = last;
    from = std::min<LONG>(from, last);
    // The first call places anchor and caret together, the second moves the caret alone. A start
    // above the end therefore gives a selection with its caret at the front.
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
  }
  e->setTextCursor(c);
}

// ---- character formats ----

QFont ResolvedFont(const QTextCharFormat& f, const QFont& def) {
  // Starts from the default font and lays over it the family, size, weight, italics and underline
  // that the format itself carries. A fragment that sets only italics thus keeps the default face
  // and size.
  QFont font = def;
  const QStringList families = f.fontFamilies().toStringList();
  if (!families.isEmpty() && !families.first().isEmpty()) font.setFamilies(families);
  if (f.hasProperty(QTextFormat::FontPointSize)) font.setPointSizeF(f.fontPointSize());
  if (f.hasProperty(QTextFormat::FontWeight)) font.setWeight(static_cast<QFont::Weight>(f.fontWeight()));
  if (f.hasProperty(QTextFormat::FontItalic)) font.setItalic(f.fontItalic());
  if (f.hasProperty(QTextFormat::TextUnderlineStyle) || f.hasProperty(QTextFormat::FontUnderline))
    font.setUnderline(f.fontUnderline());
  return font;
}

// Describes one Qt format as a CHARFORMATW. It leaves cbSize and dwMask alone, so the caller has
// to set them.
void FillCharFormat(CHARFORMATW& cf, const QTextCharFormat& f, const QFont& def) {
  const QFont font = ResolvedFont(f, def);
  cf.dwEffects = 0;
  if (font.bold()) cf.dwEffects |= CFE_BOLD;
  if (font.italic()) cf.dwEffects |= CFE_ITALIC;
  if (font.underline()) cf.dwEffects |= CFE_UNDERLINE;
  if (font.strikeOut()) cf.dwEffects |= CFE_STRIKEOUT;
  if (f.boolProperty(kRtfProtectedProperty)) cf.dwEffects |= CFE_PROTECTED;
  // yHeight is in twips, 20 to the point: 10.5 points give 210.
  cf.yHeight = SaturatedRound(font.pointSizeF() * 20);
  cf.yOffset = 0;
  // Text with no brush of its own has the automatic colour. It is reported as black plus
  // CFE_AUTOCOLOR, so a caller has to look at the flag to tell it from text explicitly set to
  // black.
  if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
    const QColor c = f.foreground().color();
    cf.crTextColor = RGB(c.red(), c.green(), c.blue());
  } else {
    cf.crTextColor = RGB(0, 0, 0);
    cf.dwEffects |= CFE_AUTOCOLOR;
  }
  cf.bCharSet = static_cast<BYTE>(f.hasProperty(kRtfCharSetProperty) ? f.intProperty(kRtfCharSetProperty) : 0);
  cf.bPitchAndFamily = static_cast<BYTE>(f.hasProperty(kRtfPitchFamilyProperty) ? f.intProperty(kRtfPitchFamilyProperty) : 0);
  // At most 31 characters are kept, and the array is cleared first, so the name always ends in a
  // zero. GetCharFormat relies on that when it compares faces as strings.
  const QString face = font.families().value(0, font.family()).left(LF_FACESIZE_RICH - 1);
  std::fill(std::begin(cf.szFaceName), std::end(cf.szFaceName), 0);
  for (qsizetype i = 0; i < face.size(); ++i) cf.szFaceName[i] = face[i].unicode();
}

// The format of the selection: each mask bit stays set only where every character agrees.
DWORD GetCharFormat(QRichEdit* e, CHARFORMATW& out, bool selection) {
  // A structure of another size is refused with an empty mask and left untouched.
  if (out.cbSize != sizeof(CHARFORMATW)) return 0;
  const QFont def = e->document()->defaultFont();
  const DWORD all = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_SIZE | CFM_COLOR |
                    CFM_FACE | CFM_OFFSET | CFM_CHARSET;
  out.dwMask = all;
  const QTextCursor c = e->textCursor();
  if (!selection) {
    // An empty format resolves to the document's default font, which is what the default format
    // means here.
    FillCharFormat(out, QTextCharFormat(), def);
    return out.dwMask;
  }
  if (!c.hasSelection()) {
    FillCharFormat(out, c.charFormat(), def);
    return out.dwMask;
  }
  const int s = c.selectionStart(), en = c.selectionEnd();
  bool first = true;
  CHARFORMATW cur{};
  cur.cbSize = sizeof(cur);
  // The first fragment that touches the selection supplies the values; each later one only clears
  // mask bits where it differs. With bold 10-point text followed by plain 10-point text, the
  // result reads bold but without CFM_BOLD in the mask, while CFM_SIZE stays set.
  for (QTextBlock b = e->document()->findBlock(s); b.isValid() && b.position() < en; b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment fr = it.fragment();
      if (fr.position() + fr.length() <= s || fr.position() >= en) continue;
      FillCharFormat(cur, fr.charFormat(), def);
      if (first) {
        // The mask is saved across the copy because FillCharFormat leaves the one in cur at zero.
        const DWORD mask = out.dwMask;
        out = cur;
        out.dwMask = mask;
        first = false;
        continue;
      }
      for (DWORD bit : {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_PROTECTED})
        if ((cur.dwEffects & bit) != (out.dwEffects & bit)) out.dwMask &= ~bit;
      if (cur.yHeight != out.yHeight) out.dwMask &= ~CFM_SIZE;
      // Automatic colour and explicit black both read RGB(0, 0, 0), so the flag has to be compared
      // as well as the value.
      if (cur.crTextColor != out.crTextColor || (cur.dwEffects & CFE_AUTOCOLOR) != (out.dwEffects & CFE_AUTOCOLOR))
        out.dwMask &= ~CFM_COLOR;
      if (std::u16string_view(cur.szFaceName) != std::u16string_view(out.szFaceName)) out.dwMask &= ~CFM_FACE;
      if (cur.bCharSet != out.bCharSet) out.dwMask &= ~CFM_CHARSET;
    }
  // A selection can hold paragraph breaks and no characters, and then no fragment was seen. The
  // cursor's own format answers instead.
  if (first) FillCharFormat(out, c.charFormat(), def);
  return out.dwMask;
}

// Sets only the properties named in the mask. The result is meant to be merged, and a property
// left unset keeps its present value in the text.
QTextCharFormat ToQt(const CHARFORMATW& cf) {
  QTextCharFormat f;
  if (cf.dwMask & CFM_BOLD) f.setFontWeight(cf.dwEffects & CFE_BOLD ? QFont::Bold : QFont::Normal);
  if (cf.dwMask & CFM_ITALIC) f.setFontItalic(cf.dwEffects & CFE_ITALIC);
  if (cf.dwMask & CFM_UNDERLINE) f.setFontUnderline(cf.dwEffects & CFE_UNDERLINE);
  if (cf.dwMask & CFM_STRIKEOUT) f.setFontStrikeOut(cf.dwEffects & CFE_STRIKEOUT);
  // The property is written even when false, since leaving it out would let a merge keep the
  // protection already there.
  if (cf.dwMask & CFM_PROTECTED) f.setProperty(kRtfProtectedProperty, (cf.dwEffects & CFE_PROTECTED) != 0);
  // Twips become points, 240 giving 12. A height of zero or less is ignored, and the size is
  // capped at 1638 points.
  if ((cf.dwMask & CFM_SIZE) && cf.yHeight > 0) f.setFontPointSize(std::min(cf.yHeight, 1638 * 20) / 20.0);
  if (cf.dwMask & CFM_COLOR) {
    if (cf.dwEffects & CFE_AUTOCOLOR) f.clearForeground();
    else f.setForeground(QColor(GetRValue(cf.crTextColor), GetGValue(cf.crTextColor), GetBValue(cf.crTextColor)));
  }
  if (cf.dwMask & CFM_FACE) {
    // The count stops at the array's end, because a caller's face name may fill all 32 places
    // without a closing zero.
    size_t n = 0;
    while (n < LF_FACESIZE_RICH && cf.szFaceName[n]) ++n;
    f.setFontFamilies(QStringList{QString::fromUtf16(cf.szFaceName, static_cast<qsizetype>(n))});
  }
  if (cf.dwMask & CFM_CHARSET) {
    // Qt's character format has no field for these two values, so they travel as custom properties
    // and FillCharFormat reads them back.
    f.setProperty(kRtfCharSetProperty, static_cast<int>(cf.bCharSet));
    f.setProperty(kRtfPitchFamilyProperty, static_cast<int>(cf.bPitchAndFamily));
  }
  return f;
}

BOOL SetCharFormat(QRichEdit* e, WPARAM scope, const CHARFORMATW* cf) {
  if (!cf || cf->cbSize != sizeof(CHARFORMATW)) return FALSE;
  const QTextCharFormat f = ToQt(*cf);
  if (scope & SCF_ALL) {
    // A separate cursor formats the whole document, so the user's selection is not moved. The
    // merge into the widget that follows lets text typed next take the new format too.
    QTextCursor c(e->document());
    c.select(QTextCursor::Document);
    c.mergeCharFormat(f);
    e->mergeCurrentCharFormat(f);
    return TRUE;
  }
  if (scope & (SCF_SELECTION | SCF_WORD)) {
    e->mergeCurrentCharFormat(f);
    return TRUE;
  }
  // The default format: what text without a format of its own shows.
  QFont def = ResolvedFont(f, e->document()->defaultFont());
  e->document()->setDefaultFont(def);
  // In an empty document the caret's own format is updated as well, so that the first characters
  // typed follow the new default.
  if (!e->textCursor().hasSelection() && e->document()->isEmpty()) e->mergeCurrentCharFormat(f);
  return TRUE;
}

// ---- paragraph formats ----

WORD AlignmentOf(const QTextBlockFormat& b) {
  const Qt::Alignment a = b.alignment() & Qt::AlignHorizontal_Mask;
  return a & Qt::AlignHCenter ? PFA_CENTER : a & Qt::AlignRight ? PFA_RIGHT : a & Qt::AlignJustify ? PFA_JUSTIFY : PFA_LEFT;
}

DWORD GetParaFormat(QRichEdit* e, PARAFORMAT& pf) {
  // A larger structure is accepted, since only the fields of this form are filled in.
  if (pf.cbSize != sizeof(PARAFORMAT) && pf.cbSize < sizeof(PARAFORMAT)) return 0;
  const QTextCursor c = e->textCursor();
  const QTextBlock first = e->document()->findBlock(c.selectionStart());
  const QTextBlock last = e->document()->findBlock(c.selectionEnd());
  pf.dwMask = PFM_ALIGNMENT | PFM_TABSTOPS;
  // Alignment and tabs are taken from the first selected paragraph. The loop below clears
  // PFM_ALIGNMENT as soon as a later one is aligned otherwise.
  pf.wAlignment = AlignmentOf(first.blockFormat());
  const QList<QTextOption::Tab> tabs = first.blockFormat().tabPositions();
  pf.cTabCount = static_cast<SHORT>(std::min<qsizetype>(tabs.size(), MAX_TAB_STOPS));
  // Qt holds tab positions in pixels at 96 to the inch, which makes 15 twips to the pixel: a tab
  // at 48 pixels is reported as 720.
  for (int i = 0; i < pf.cTabCount; ++i) pf.rgxTabs[i] = SaturatedRound(tabs[i].position * 15);
  for (QTextBlock b = first; b.isValid(); b = b.next()) {
    if (AlignmentOf(b.blockFormat()) != pf.wAlignment) pf.dwMask &= ~PFM_ALIGNMENT;
    if (b == last) break;
  }
  return pf.dwMask;
}

BOOL SetParaFormat(QRichEdit* e, const PARAFORMAT* pf) {
  if (!pf || pf->cbSize < sizeof(PARAFORMAT)) return FALSE;
  QTextBlockFormat f;
  if (pf->dwMask & PFM_ALIGNMENT) {
    switch (pf->wAlignment) {
      case PFA_CENTER: f.setAlignment(Qt::AlignHCenter); break;
      case PFA_RIGHT: f.setAlignment(Qt::AlignRight); break;
      case PFA_JUSTIFY: f.setAlignment(Qt::AlignJustify); break;
      default: f.setAlignment(Qt::AlignLeft); break;
    }
  }
  if (pf->dwMask & PFM_TABSTOPS) {
    QList<QTextOption::Tab> tabs;
    QVariantList twips;
    // The caller's count is held to 0 to 32, the size of the array, before it is used as a bound.
    for (int i = 0; i < std::clamp<int>(pf->cTabCount, 0, MAX_TAB_STOPS); ++i) {
      tabs.append(QTextOption::Tab(pf->rgxTabs[i] / 15.0, QTextOption::LeftTab));
      // The twips are also kept as given, since the pixel value is a fraction for many of them:
      // 100 twips are 6.67 pixels.
      twips.append(static_cast<int>(pf->rgxTabs[i]));
    }
    f.setTabPositions(tabs);
    f.setProperty(kRtfTabsProperty, twips);
  }
  QTextCursor c = e->textCursor();
  // Reaches each paragraph the selection touches, or the caret's paragraph when nothing is
  // selected. Properties not set in f stay as they were.
  c.mergeBlockFormat(f);
  return TRUE;
}

// ---- streams ----

LRESULT StreamIn(QRichEdit* e, WPARAM format, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  es->dwError = 0;
  QByteArray bytes;
  std::vector<BYTE> buffer(kStreamBuffer);
  for (;;) {
    LONG got = 0;
    const DWORD r = es->pfnCallback(es->dwCookie, buffer.data(), kStreamBuffer, &got);
    // The callback's error is kept for the caller in dwError and ends the reading. What arrived
    // before it still goes into the document.
    if (r != 0) {
      es->dwError = r;
      break;
    }
    if (got <= 0) break;
    // The reported count is capped at the buffer's size, so a callback that claims more cannot
    // cause a read past its end.
    bytes.append(reinterpret_cast<const char*>(buffer.data()), std::min<LONG>(got, kStreamBuffer));
    if (bytes.size() > 64 * 1024 * 1024) break;  // far beyond any text the control holds
  }
  QTextCursor c = e->textCursor();
  const bool selection = (format & SFF_SELECTION) != 0;
  e->m_inProgrammatic = true;
  if (!selection) {
    // Without SFF_SELECTION the stream replaces the whole text, and a fresh cursor is taken on the
    // emptied document. With it, the cursor keeps the selection, which the inserted text replaces.
    e->document()->clear();
    c = QTextCursor(e->document());
  }
  const int before = c.position();
  if ((format & 0xFF) == SF_RTF) {
    QRtfRead(c, bytes);
  } else {
    QString t = (format & SF_UNICODE) ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
                                      : QString::fromUtf16(AnsiToUtf16(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))).c_str());
    // The pair has to go before the lone CR; in the other order each CRLF would become two line
    // feeds and add an empty paragraph.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QChar(u'\r'), QChar(u'\n'));
    c.insertText(t.left(kRtfMaxCharacters));
  }
  e->m_inProgrammatic = false;
  // A full load leaves the caret at the start and counts as unmodified. An insertion leaves the
  // caret after the new text and keeps the modified state that the edit gave it.
  if (!selection) {
    c.movePosition(QTextCursor::Start);
    e->setTextCursor(c);
    e->document()->setModified(false);
  } else {
    e->setTextCursor(c);
  }
  return c.position() - before;
}

// Builds the complete RTF or text first, then feeds it to the callback in pieces. The result is
// the number of bytes the callback took.
LRESULT StreamOut(QRichEdit* e, WPARAM format, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  es->dwError = 0;
  const QTextCursor c = e->textCursor();
  const bool selection = (format & SFF_SELECTION) != 0;
  QByteArray bytes;
  if ((format & 0xFF) == SF_RTF) {
    bytes = selection ? QRtfWrite(*e->document(), c.selectionStart(), c.selectionEnd()) : QRtfWrite(*e->document());
  } else {
    QString t = selection ? c.selectedText() : QRichPlainText(*e->document());
    // Paragraph ends are first brought to a bare CR, whichever source the text came from, and only
    // then widened to CRLF, so one replacement serves both.
    t.replace(QChar(0x2029), QChar(u'\r'));
    t.replace(QStringLiteral("\r"), QStringLiteral("\r\n"));
    if (format & SF_UNICODE) bytes = QByteArray(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
    else {
      const std::string a = Utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<size_t>(t.size())));
      bytes = QByteArray(a.data(), static_cast<qsizetype>(a.size()));
    }
  }
  qsizetype done = 0;
  // The callback may take less than offered, and the rest is offered again. When it takes
  // everything, 10000 bytes go out as 4096, 4096 and 1808.
  while (done < bytes.size()) {
    const LONG n = static_cast<LONG>(std::min<qsizetype>(kStreamBuffer, bytes.size() - done));
    LONG taken = 0;
    const DWORD r = es->pfnCallback(es->dwCookie, reinterpret_cast<LPBYTE>(bytes.data() + done), n, &taken);
    if (r != 0) {
      es->dwError = r;
      break;
    }
    // A callback that takes nothing ends the stream; without this test the loop would offer the
    // same bytes for ever.
    if (taken <= 0) break;
    done += std::min(taken, n);
  }
  return static_cast<LRESULT>(done);
}

// ---- size request and rendering ----

// The font a context at dpiY draws a character of the format with.
LOGFONT DrawnLogFont(const QTextCharFormat& cf, const QFont& def, int dpiY) {
  const QFont font = ResolvedFont(cf, def);
  LOGFONT lf{};
  // A negative lfHeight asks for the character height without internal leading, which is what a
  // point size measures. 12 points give -16 at 96 dpi and -100 at 600 dpi.
  lf.lfHeight = -SaturatedRound(font.pointSizeF() * dpiY / 72.0);
  lf.lfWeight = font.bold() ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = font.italic();
  lf.lfUnderline = font.underline();
  lf.lfCharSet = static_cast<BYTE>(cf.intProperty(kRtfCharSetProperty));
  const QString face = font.families().value(0, font.family()).left(LF_FACESIZE - 1);
  for (qsizetype i = 0; i < face.size(); ++i) lf.lfFaceName[i] = face[i].unicode();
  return lf;
}

// Where a laid-out copy keeps the font its characters are drawn with.
constexpr int kDrawnFontProperty = QTextFormat::UserProperty + 0x4C46;

// A copy of the document laid out at a width in the context's pixels, each character in the very font
// the context draws it with (its whole-pixel hinted advances run wider than the control's own layout,
// whose lines would then end past the right edge). Lengths in screen pixels scale to the context's.
std::unique_ptr<QTextDocument> LaidOut(const QTextDocument* d, double width, int dpiX, int dpiY) {
  // Works on a clone, so neither the visible control nor its undo history is touched. Paragraph
  // formats are scaled first, then the characters get their drawn fonts, and the width is set
  // last.
  std::unique_ptr<QTextDocument> copy(d->clone());
  const QFont def = d->defaultFont();
  copy->setDefaultFont(def);
  // The control's lengths are pixels at 96 to the inch, so at 600 dpi they grow by 6.25.
  const double sx = dpiX / 96.0, sy = dpiY / 96.0;
  copy->setDocumentMargin(d->documentMargin() * sx);
  QTextOption option = d->defaultTextOption();
  option.setTabStopDistance(option.tabStopDistance() * sx);
  copy->setDefaultTextOption(option);
  // The LOGFONT is stored with the characters as raw bytes, so that FormatRange creates the very
  // font this layout was measured with.
  auto drawn = [&](const QTextCharFormat& cf) {
    const LOGFONT lf = DrawnLogFont(cf, def, dpiY);
    QTextCharFormat f;
    f.setFont(QGdiFontFromLogFont(lf), QTextCharFormat::FontPropertiesAll);
    f.setProperty(kDrawnFontProperty, QByteArray(reinterpret_cast<const char*>(&lf), sizeof lf));
    return f;
  };
  struct TRun {
    int from, to;
    QTextCharFormat format;
  };
  std::vector<TRun> runs;
  QTextCursor c(copy.get());
  for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) {
    // An empty paragraph takes its height from the block's format.
    c.setPosition(b.position());
    c.mergeBlockCharFormat(drawn(b.charFormat()));
    if (sx != 1.0 || sy != 1.0) {
      QTextBlockFormat bf = b.blockFormat();
      bf.setLeftMargin(bf.leftMargin() * sx);
      bf.setRightMargin(bf.rightMargin() * sx);
      bf.setTextIndent(bf.textIndent() * sx);
      bf.setTopMargin(bf.topMargin() * sy);
      bf.setBottomMargin(bf.bottomMargin() * sy);
      QList<QTextOption::Tab> tabs = bf.tabPositions();
      for (QTextOption::Tab& t : tabs) t.position *= sx;
      bf.setTabPositions(tabs);
      c.setBlockFormat(bf);
    }
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      // Positions are read from the source document and used in the copy. They stay valid because
      // only formats are changed there, never characters.
      runs.push_back({f.position(), f.position() + f.length(), drawn(f.charFormat())});
    }
  }
  for (const TRun& r : runs) {
    c.setPosition(r.from);
    c.setPosition(r.to, QTextCursor::KeepAnchor);
    // Merging keeps the properties the new format does not set, such as the text colour, which
    // FormatRange reads from the copy.
    c.mergeCharFormat(r.format);
  }
  // Qt reads a text width of -1 as no wrapping, so an empty or inverted rectangle is given one
  // pixel instead.
  copy->setTextWidth(std::max(width, 1.0));
  return copy;
}

// Tells the parent how high the control would have to be for its text. The rectangle keeps the
// control's place and width; only the bottom changes, a text height of 41.2 giving top plus 42.
void RequestResize(QWndImpl* p, QRichEdit* e) {
  if (!(e->m_eventMask & ENM_REQUESTRESIZE)) return;
  const QRect g = e->geometry();
  const auto copy = LaidOut(e->document(), g.width(), 96, 96);
  REQRESIZE rr{};
  rr.rc = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + SaturatedLong(std::ceil(copy->size().height()))};
  QNotifyParent(p, &rr.nmhdr, EN_REQUESTRESIZE);
}

// Draws the characters from fr.chrg.cpMin that fit the rectangle; returns the first one left out.
LRESULT FormatRange(QRichEdit* e, WPARAM render, FORMATRANGE* fr) {
  if (!fr) return 0;  // frees the cache: none is kept
  const QTextDocument* d = e->document();
  const int total = LastPosition(d);
  // The range is held within the text: a negative cpMax means the end, and an end before the start
  // is raised to the start, so the code below can rely on from <= to.
  const int from = std::clamp<int>(fr->chrg.cpMin, 0, total);
  const int to = fr->chrg.cpMax < 0 ? total : std::clamp<int>(fr->chrg.cpMax, from, total);
  CDC* dc = CDC::FromHandle(fr->hdc);
  if (!dc) return from;
  const int dpiX = std::max(dc->GetDeviceCaps(LOGPIXELSX), 1), dpiY = std::max(dc->GetDeviceCaps(LOGPIXELSY), 1);
  // Laid out and drawn in the context's pixels; in doubles, since a page's rectangle in twips times a
  // printer's resolution is past an int.
  const double width = (double(fr->rc.right) - fr->rc.left) * dpiX / 1440.0;
  // Twips are 1440 to the inch: a page 15840 twips high is 6600 pixels at 600 dpi.
  const double height = (double(fr->rc.bottom) - fr->rc.top) * dpiY / 1440.0;
  const double left = double(fr->rc.left) * dpiX / 1440.0, top = double(fr->rc.top) * dpiY / 1440.0;
  auto device = [](double v) { return SaturatedRound(std::clamp(v, -2147483647.0, 2147483647.0)); };
  const auto copy = LaidOut(d, width, dpiX, dpiY);
  QAbstractTextDocumentLayout* layout = copy->documentLayout();
  // The layout's y of the first line taken, negative until there is one. Lines are placed relative
  // to it, so a later page starts at the top of its rectangle.
  double startY = -1;
  int next = to;
  const UINT oldAlign = dc->SetTextAlign(TA_LEFT | TA_BASELINE);
  const COLORREF oldColor = dc->GetTextColor();
  for (QTextBlock b = copy->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
    const QRectF br = layout->blockBoundingRect(b);
    QTextLayout* tl = b.layout();
    bool stop = false;
    for (int li = 0; li < tl->lineCount(); ++li) {
      const QTextLine line = tl->lineAt(li);
      const int ls = b.position() + line.textStart(), le = ls + line.textLength();
      // Skips lines that end at or before the start. An empty paragraph has no length and would be
      // skipped too, so one that lies exactly at the start is let through.
      if (le <= from && !(line.textLength() == 0 && ls == from)) continue;
      if (ls >= to && ls > from) break;
      const double y0 = br.top() + line.y();
      if (startY < 0) startY = y0;
      // The first line that does not fit becomes the result, with half a pixel allowed for
      // rounding. With lines of 10 characters and 20 pixels and a height of 40, the third line is
      // refused and 20 is returned. If the very first line is too high, the result is the start
      // itself, so a caller printing page by page has to check that it moves on.
      if (y0 + line.height() - startY > height + 0.5) {
        next = std::max(ls, from);
        stop = true;
        break;
      }
      // When only measuring, the same lines are still walked, so the result equals that of a
      // drawing call.
      if (!render) continue;
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const int s = std::max({f.position(), ls, from}), en = std::min({f.position() + f.length(), le, to});
        if (s >= en) continue;
        const QString text = f.text().mid(s - f.position(), en - s);
        const QTextCharFormat cf = f.charFormat();
        LOGFONT lf{};
        const QByteArray kept = cf.property(kDrawnFontProperty).toByteArray();
        if (kept.size() == sizeof lf) std::memcpy(&lf, kept.constData(), sizeof lf);
        CFont gdiFont;
        gdiFont.CreateFontIndirect(&lf);
        CFont* oldFont = dc->SelectObject(&gdiFont);
        if (cf.hasProperty(QTextFormat::ForegroundBrush) && cf.foreground().style() != Qt::NoBrush) {
          const QColor col = cf.foreground().color();
          dc->SetTextColor(RGB(col.red(), col.green(), col.blue()));
        } else {
          dc->SetTextColor(RGB(0, 0, 0));
        }
        const double baseline = top + (y0 - startY + line.ascent());
        // Pieces between tabs and line breaks, each at the position the layout gives it.
        int pieceStart = 0;
        // Runs one step past the text so that the last piece is drawn too. For "ab", a tab and
        // "cd", the tab at index 2 releases "ab" and the end at index 5 releases "cd".
        for (int i = 0; i <= text.size(); ++i) {
          const bool end = i == text.size();
          const QChar ch = end ? QChar() : text[i];
          if (!end && ch != QChar(u'\t') && ch != QChar(0x2028) && ch != QChar(0x2029)) continue;
          int pieceEnd = i;
          // The spaces a line breaks after hang past its width: nothing to draw there.
          if (end && en == le)
            while (pieceEnd > pieceStart && text[pieceEnd - 1].isSpace()) --pieceEnd;
          if (pieceEnd > pieceStart) {
            // The line expects positions counted from the start of its paragraph, not of the
            // document.
            const int pos = s - b.position() + pieceStart;
            const double x = br.left() + line.cursorToX(pos);
            const CString piece(reinterpret_cast<const WCHAR*>(text.utf16()) + pieceStart, pieceEnd - pieceStart);
            dc->TextOut(device(left + x), device(baseline), piece);
          }
          pieceStart = i + 1;
        }
        // The old font must go back before gdiFont is destroyed at the end of this pass, since a
        // GDI font may not be deleted while it is selected.
        dc->SelectObject(oldFont);
      }
    }
    if (stop) break;
  }
  dc->SetTextAlign(oldAlign);
  dc->SetTextColor(oldColor);
  return next;
}

}  // namespace

// Window class names ignore case, so ASCII letters are raised by hand before the comparison,
// independent of any locale: "RichEdit20W" matches.
bool QIsRichEditClass(const std::u16string& className) {
  std::u16string c;
  for (char16_t ch : className) c += (ch >= u'a' && ch <= u'z') ? static_cast<char16_t>(ch - 32) : ch;
  return c == u"RICHEDIT20W" || c == u"RICHEDIT";
}

QWidget* QCreateRichEdit(QWndImpl* p, QWidget* parent) {
  auto* e = new QRichEdit(p, parent);
  e->setReadOnly(p->style & ES_READONLY);
  return e;
}

void RichEditSetCornerLabel(HWND hWnd, LPCTSTR pszLabel) {
  QRichEdit* e = RichOf(QWndImpl::FromHandle(hWnd));
  if (!e) return;
  e->m_cornerLabel = pszLabel ? QStr(pszLabel) : QString();
  e->viewport()->update();
}

bool QIsRichEdit(const QWndImpl* p) { return RichOf(const_cast<QWndImpl*>(p)) != nullptr; }

// Entry point for the control's messages. It clears pHandled for a window that is not a rich edit
// and for a message not listed, which tells the caller that the returned 0 is no answer.
LRESULT QRichEditProc(QWndImpl* p, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  *pHandled = true;
  QRichEdit* e = RichOf(p);
  if (!e) {
    *pHandled = false;
    return 0;
  }
  switch (message) {
    case WM_SETTEXT: {
      QString t = QStr(reinterpret_cast<LPCTSTR>(lParam));
      t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      t.replace(QChar(u'\r'), QChar(u'\n'));
      // Setting the text from code sends no EN_CHANGE and leaves the document unmodified, as a
      // full StreamIn does.
      e->m_inProgrammatic = true;
      e->setPlainText(t);
      e->m_inProgrammatic = false;
      e->document()->setModified(false);
      return TRUE;
    }
    case WM_GETTEXTLENGTH: return LastPosition(e->document());
    case WM_GETTEXT:
      if (!lParam || wParam == 0) return 0;
      return QCopyText(QRichPlainText(*e->document()), reinterpret_cast<LPTSTR>(lParam), static_cast<int>(wParam));
    case EM_GETSEL: {
      const QTextCursor c = e->textCursor();
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(c.selectionStart());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(c.selectionEnd());
      // The packed result has 16 bits for each position, so past 65535 only the two pointers, or
      // EM_EXGETSEL, give the full values.
      return MAKELONG(c.selectionStart(), c.selectionEnd());
    }
    case EM_SETSEL: SetSelection(e, static_cast<LONG>(wParam), static_cast<LONG>(lParam)); return 0;
    case EM_EXGETSEL: {
      auto* cr = reinterpret_cast<CHARRANGE*>(lParam);
      const QTextCursor c = e->textCursor();
      if (cr) *cr = CHARRANGE{c.selectionStart(), c.selectionEnd()};
      return 0;
    }
    case EM_EXSETSEL: {
      const auto* cr = reinterpret_cast<const CHARRANGE*>(lParam);
      if (cr) SetSelection(e, cr->cpMin, cr->cpMax);
      return e->textCursor().selectionEnd();
    }
    case EM_REPLACESEL: {
      QString t = QStr(reinterpret_cast<LPCTSTR>(lParam));
      t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      t.replace(QChar(u'\r'), QChar(u'\n'));
      // A vertical tab stands for a line break inside a paragraph, which Qt writes as U+2028.
      t.replace(QChar(0x0B), QChar(0x2028));
      e->textCursor().insertText(t);  // the shared cursor: the caret follows
      QTextCursor c = e->textCursor();
      e->setTextCursor(c);
      return 0;
    }
    case EM_GETTEXTLENGTHEX: {
      const auto* g = reinterpret_cast<const GETTEXTLENGTHEX*>(wParam);
      if (!g || (g->codepage != CP_UNICODE_UTF16 && (g->flags & GTL_NUMBYTES))) return E_INVALIDARG;
      LRESULT n = LastPosition(e->document());
      // The document counts a paragraph break once, and CRLF needs one more for each. Three
      // paragraphs of one letter are 5 characters, 7 with CRLF and 14 as bytes.
      if (g->flags & GTL_USECRLF) n += e->document()->blockCount() - 1;
      return (g->flags & GTL_NUMBYTES) ? n * 2 : n;
    }
    case EM_GETTEXTEX: {
      const auto* g = reinterpret_cast<const GETTEXTEX*>(wParam);
      auto* out = reinterpret_cast<WCHAR*>(lParam);
      if (!g || !out || g->cb < sizeof(WCHAR) || g->codepage != CP_UNICODE_UTF16) return 0;
      QString text = QRichPlainText(*e->document());
      if (g->flags & GT_USECRLF) text.replace(QStringLiteral("\r"), QStringLiteral("\r\n"));
      // One place is kept for the closing zero: 20 bytes hold 10 units, so at most 9 characters
      // are copied. The size test above keeps this from going negative.
      const qsizetype room = static_cast<qsizetype>(g->cb / sizeof(WCHAR)) - 1;
      const qsizetype n = std::min(room, text.size());
      for (qsizetype i = 0; i < n; ++i) out[i] = static_cast<WCHAR>(text[i].unicode());
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case EM_STREAMIN: return StreamIn(e, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_STREAMOUT: return StreamOut(e, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_GETCHARFORMAT: {
      auto* cf = reinterpret_cast<CHARFORMATW*>(lParam);
      return cf ? GetCharFormat(e, *cf, wParam != SCF_DEFAULT) : 0;
    }
    case EM_SETCHARFORMAT: return SetCharFormat(e, wParam, reinterpret_cast<const CHARFORMATW*>(lParam));
    case EM_GETPARAFORMAT: {
      auto* pf = reinterpret_cast<PARAFORMAT*>(lParam);
      return pf ? GetParaFormat(e, *pf) : 0;
    }
    case EM_SETPARAFORMAT: return SetParaFormat(e, reinterpret_cast<const PARAFORMAT*>(lParam));
    case EM_GETMODIFY: return e->document()->isModified();
    case EM_SETMODIFY: e->document()->setModified(wParam != 0); return 0;
    case EM_CANUNDO: return e->document()->isUndoAvailable();
    case EM_UNDO:
    case WM_UNDO: e->undo(); return TRUE;
    case EM_EMPTYUNDOBUFFER: e->document()->clearUndoRedoStacks(); return 0;
    case EM_CANPASTE: {
      const QMimeData* m = QGuiApplication::clipboard()->mimeData();
      // The same types that canInsertFromMimeData accepts; the two have to change together.
      return m && (m->hasText() || m->hasFormat(kRtfMime) || m->hasFormat(kRtfMimeAlt));
    }
    case WM_CUT: e->cut(); return 0;
    case WM_COPY: e->copy(); return 0;
    case WM_PASTE: e->paste(); return 0;
    case WM_CLEAR: e->textCursor().removeSelectedText(); return 0;
    case EM_SETBKGNDCOLOR: {
      // The text area is filled with the palette's Base colour. A nonzero wParam picks the system
      // window colour and leaves lParam unread; the previous colour is returned so that the caller
      // can restore it.
      QPalette pal = e->palette();
      const QColor before = pal.color(QPalette::Base);
      const QColor c = wParam ? QColorFromRef(GetSysColor(COLOR_WINDOW)) : QColorFromRef(static_cast<COLORREF>(lParam));
      pal.setColor(QPalette::Base, c);
      e->setPalette(pal);
      return RGB(before.red(), before.green(), before.blue());
    }
    case EM_GETEVENTMASK: return e->m_eventMask;
    case EM_SETEVENTMASK: {
      const DWORD before = e->m_eventMask;
      e->m_eventMask = static_cast<DWORD>(lParam);
      return before;
    }
    case EM_REQUESTRESIZE: RequestResize(p, e); return 0;
    case EM_FORMATRANGE: return FormatRange(e, wParam, reinterpret_cast<FORMATRANGE*>(lParam));
    case EM_SETREADONLY:
      e->setReadOnly(wParam != 0);
      // The style bit follows the widget's state, so code that reads the window's style sees the
      // same setting.
      if (wParam) p->style |= ES_READONLY;
      else p->style &= ~ES_READONLY;
      return TRUE;
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT:
    case EM_HIDESELECTION:
    case EM_SCROLLCARET: return 0;
    // Tells a surrounding dialog to leave the keys to the control, so that Tab and Enter edit the
    // text rather than move the focus or press a button.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
    default: break;
  }
  *pHandled = false;
  return 0;
}

// ---- the class's helpers ----

void CRichEditCtrl::SetSel(LONG nStartChar, LONG nEndChar) {
  CHARRANGE cr{nStartChar, nEndChar};
  SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr));
}
void CRichEditCtrl::GetSel(LONG& nStartChar, LONG& nEndChar) const {
  // Starts at zero, so the caller gets 0 and 0 if nothing fills it in.
  CHARRANGE cr{0, 0};
  const_cast<CRichEditCtrl*>(this)->SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
  nStartChar = cr.cpMin;
  nEndChar = cr.cpMax;
}
void CRichEditCtrl::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo) {
  SendMessage(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText));
}
DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT& cf) const {
  // The handler refuses any other size, so it is set here and callers need not fill it in.
  cf.cbSize = sizeof(cf);
  return static_cast<DWORD>(const_cast<CRichEditCtrl*>(this)->SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
}
DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT& cf) const {
  cf.cbSize = sizeof(cf);
  return static_cast<DWORD>(const_cast<CRichEditCtrl*>(this)->SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
}
BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT& cf) {
  // The caller still has to set dwMask, since only the attributes it names are changed.
  cf.cbSize = sizeof(cf);
  return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
}
BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT& cf) {
  cf.cbSize = sizeof(cf);
  return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
}
DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT& pf) const {
  pf.cbSize = sizeof(pf);
  return static_cast<DWORD>(const_cast<CRichEditCtrl*>(this)->SendMessage(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)));
}
BOOL CRichEditCtrl::SetParaFormat(PARAFORMAT& pf) {
  pf.cbSize = sizeof(pf);
  return static_cast<BOOL>(SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)));
}
COLORREF CRichEditCtrl::SetBackgroundColor(BOOL bSysColor, COLORREF cr) {
  return static_cast<COLORREF>(SendMessage(EM_SETBKGNDCOLOR, bSysColor, static_cast<LPARAM>(cr)));
}
DWORD CRichEditCtrl::GetEventMask() const {
  return static_cast<DWORD>(const_cast<CRichEditCtrl*>(this)->SendMessage(EM_GETEVENTMASK));
}
DWORD CRichEditCtrl::SetEventMask(DWORD dwEventMask) {
  return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, static_cast<LPARAM>(dwEventMask)));
}
void CRichEditCtrl::RequestResize() { SendMessage(EM_REQUESTRESIZE); }
long CRichEditCtrl::StreamIn(int nFormat, EDITSTREAM& es) {
  return static_cast<long>(SendMessage(EM_STREAMIN, static_cast<WPARAM>(nFormat), reinterpret_cast<LPARAM>(&es)));
}
long CRichEditCtrl::StreamOut(int nFormat, EDITSTREAM& es) {
  return static_cast<long>(SendMessage(EM_STREAMOUT, static_cast<WPARAM>(nFormat), reinterpret_cast<LPARAM>(&es)));
}
long CRichEditCtrl::FormatRange(FORMATRANGE* pfr, BOOL bDisplay) {
  // With bDisplay FALSE the text is only measured. A null pfr is passed on and yields 0.
  return static_cast<long>(SendMessage(EM_FORMATRANGE, static_cast<WPARAM>(bDisplay), reinterpret_cast<LPARAM>(pfr)));
}
BOOL CRichEditCtrl::GetModify() const { return static_cast<BOOL>(const_cast<CRichEditCtrl*>(this)->SendMessage(EM_GETMODIFY)); }
void CRichEditCtrl::SetModify(BOOL bModified) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(bModified)); }
BOOL CRichEditCtrl::CanUndo() const { return static_cast<BOOL>(const_cast<CRichEditCtrl*>(this)->SendMessage(EM_CANUNDO)); }
BOOL CRichEditCtrl::CanPaste(UINT nFormat) const {
  return static_cast<BOOL>(const_cast<CRichEditCtrl*>(this)->SendMessage(EM_CANPASTE, nFormat));
}
void CRichEditCtrl::Undo() { SendMessage(EM_UNDO); }
void CRichEditCtrl::Copy() { SendMessage(WM_COPY); }
void CRichEditCtrl::Cut() { SendMessage(WM_CUT); }
void CRichEditCtrl::Paste() { SendMessage(WM_PASTE); }
void CRichEditCtrl::Clear() { SendMessage(WM_CLEAR); }
