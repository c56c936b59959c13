// Statics whose text is cut with "..." instead of wrapped: the end, the last whole word, or the
// middle of a path keeping its file name. The label keeps the whole text; what it shows is refitted
// whenever its width or font changes.
#pragma once

#include <QLabel>
#include <QString>

#include "WinTypes.h"

class QFontMetrics;

// The text as a static with the ellipsis style (SS_ENDELLIPSIS, SS_PATHELLIPSIS or SS_WORDELLIPSIS)
// shows it on one line of nWidth pixels; the text itself when it fits or no ellipsis style is given.
QString QEllipsizeStaticText(const QString& text, const QFontMetrics& fm, int nWidth, UINT nEllipsisStyle);

class QEllipsisLabel : public QLabel {
 public:
  QEllipsisLabel(QWidget* parent, UINT nEllipsisStyle);
  void SetWholeText(const QString& text);
  const QString& WholeText() const { return m_whole; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void Refit();
  QString m_whole;
  UINT m_nStyle;
};
