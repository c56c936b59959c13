#include "StaticEllipsisImpl.h"

#include <QEvent>
#include <QFontMetrics>

#include "afxres.h"

namespace {

const QString kDots = QStringLiteral("...");

// The label lays its line out at fractional widths and rounds up, where the advance rounds to nearest:
// a text that fits by its advance may still lose its last pixel.
bool Fits(const QFontMetrics& fm, const QString& s, int nWidth) {
  return std::max(fm.horizontalAdvance(s), fm.size(Qt::TextSingleLine, s).width()) <= nWidth;
}

// The longest start of the text that fits with the dots after it; the dots alone when none does.
QString CutEnd(const QString& text, const QFontMetrics& fm, int nWidth) {
  int lo = 0, hi = static_cast<int>(text.size());
  while (lo < hi) {  // the largest n whose start fits
    const int mid = (lo + hi + 1) / 2;
    if (Fits(fm, text.left(mid) + kDots, nWidth)) lo = mid;
    else hi = mid - 1;
  }
  if (lo > 0 && text[lo - 1].isHighSurrogate()) --lo;  // no half pair
  return text.left(lo) + kDots;
}

QString CutWord(const QString& text, const QFontMetrics& fm, int nWidth) {
  const QString cut = CutEnd(text, fm, nWidth);
  const int n = static_cast<int>(cut.size() - kDots.size());
  // The cut falls between two words already, or the last blank before it ends the last whole word.
  if (n >= text.size() || text[n].isSpace()) return cut;
  int end = n;
  while (end > 0 && !text[end - 1].isSpace()) --end;
  while (end > 0 && text[end - 1].isSpace()) --end;
  return end > 0 ? text.left(end) + kDots : cut;  // a first word too long is cut inside
}

QString CutPath(const QString& text, const QFontMetrics& fm, int nWidth) {
  const int sep = static_cast<int>(std::max(text.lastIndexOf(u'\\'), text.lastIndexOf(u'/')));
  if (sep <= 0) return CutEnd(text, fm, nWidth);
  const QString name = text.mid(sep);  // with its separator
  const QString head = text.left(sep);
  if (!Fits(fm, kDots + name, nWidth)) return CutEnd(kDots + name, fm, nWidth);
  int lo = 0, hi = static_cast<int>(head.size());
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (Fits(fm, head.left(mid) + kDots + name, nWidth)) lo = mid;
    else hi = mid - 1;
  }
  if (lo > 0 && head[lo - 1].isHighSurrogate()) --lo;
  return head.left(lo) + kDots + name;
}

}  // namespace

QString QEllipsizeStaticText(const QString& text, const QFontMetrics& fm, int nWidth, UINT nEllipsisStyle) {
  const UINT mode = nEllipsisStyle & SS_ELLIPSISMASK;
  if (mode == 0 || Fits(fm, text, nWidth)) return text;
  if (mode == SS_PATHELLIPSIS) return CutPath(text, fm, nWidth);
  if (mode == SS_WORDELLIPSIS) return CutWord(text, fm, nWidth);
  return CutEnd(text, fm, nWidth);
}

QEllipsisLabel::QEllipsisLabel(QWidget* parent, UINT nEllipsisStyle)
    : QLabel(parent), m_nStyle(nEllipsisStyle & SS_ELLIPSISMASK) {
  setWordWrap(false);
}

void QEllipsisLabel::SetWholeText(const QString& text) {
  m_whole = text;
  Refit();
}

void QEllipsisLabel::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  Refit();
}

void QEllipsisLabel::changeEvent(QEvent* e) {
  QLabel::changeEvent(e);
  if (e->type() == QEvent::FontChange) Refit();
}

void QEllipsisLabel::Refit() {
  // A line break would show as a second line: the static keeps one.
  QString whole = m_whole;
  whole.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
  const QString shown = QEllipsizeStaticText(whole, fontMetrics(), contentsRect().width(), m_nStyle);
  if (shown != text()) QLabel::setText(shown);
}
