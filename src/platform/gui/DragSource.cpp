// Drags that start in the program: the data source's formats become MIME data of a toolkit drag,
// so that any drop target, ours or another program's, gets them.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QWidget>

#include <memory>

#include "OleData.h"
#include "WndImpl.h"

// Gathers a data source's stored entries into one QMimeData and runs it as a toolkit drag, mapping
// the allowed effects to toolkit actions on the way in and the performed action back on the way
// out. If an answer function is set, it gets the same MIME data and its return value is the
// result, with no toolkit drag started.
IMPLEMENT_DYNAMIC(COleDropSource, CCmdTarget)

namespace {

PFN_DRAG_ANSWER g_dragAnswer = nullptr;

Qt::DropActions ActionsOf(DROPEFFECT e) {
  Qt::DropActions a;
  if (e & DROPEFFECT_COPY) a |= Qt::CopyAction;
  if (e & DROPEFFECT_MOVE) a |= Qt::MoveAction;
  if (e & DROPEFFECT_LINK) a |= Qt::LinkAction;
  return a;
}

DROPEFFECT EffectOf(Qt::DropAction a) {
  switch (a) {
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::MoveAction: return DROPEFFECT_MOVE;
    case Qt::LinkAction: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
  }
}

}  // namespace

void QSetDragAnswer(PFN_DRAG_ANSWER pfn) { g_dragAnswer = pfn; }

HRESULT COleDropSource::QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState) {
  if (bEscapePressed) return DRAGDROP_S_CANCEL;
  // The drag goes on while either button is down and drops once both are up; Escape, tested first,
  // wins over a release.
  return (dwKeyState & (MK_LBUTTON | MK_RBUTTON)) ? S_OK : DRAGDROP_S_DROP;
}

HRESULT COleDropSource::GiveFeedback(DROPEFFECT) { return DRAGDROP_S_USEDEFAULTCURSORS; }

DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects, LPCRECT, COleDropSource*) {
  auto mime = std::make_unique<QMimeData>();
  for (const Entry& e : m_entries) {
    // Only entries already held in global memory are offered; delayed ones are passed over, not
    // rendered.
    if (e.delayed || e.medium.tymed != TYMED_HGLOBAL) continue;
    const QString type = e.cf == CF_UNICODETEXT ? QStringLiteral("text/plain") : QMimeTypeOf(e.cf);
    const SIZE_T n = GlobalSize(e.medium.hGlobal);
    const void* bytes = GlobalLock(e.medium.hGlobal);
    if (type.isEmpty() || !bytes) continue;
    QByteArray data(static_cast<const char*>(bytes), static_cast<qsizetype>(n));
    GlobalUnlock(e.medium.hGlobal);
    if (e.cf == CF_UNICODETEXT) {
      // The block can be larger than its text, so the string is cut at the first zero: 8 bytes
      // holding a, b, 0 and a stray unit make 4 units, then "ab".
      mime->setText(QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2).section(QChar(0), 0, 0));
    } else {
      // Text formats end at their terminating zero when the memory holds one.
      if (type.startsWith(u"text/") && data.indexOf('\0') >= 0) data.truncate(data.indexOf('\0'));
      mime->setData(type, data);
    }
  }
  if (mime->formats().isEmpty()) return DROPEFFECT_NONE;
  if (g_dragAnswer) {
    COleDataObject obj;
    obj.AttachDragData(mime.get());
    return g_dragAnswer(&obj, dwEffects);
  }
  QEnsureApplication();
  QObject* source = QApplication::widgetAt(QCursor::pos());
  if (!source) source = QApplication::focusWidget();
  if (!source) source = QApplication::activeWindow();
  if (!source) return DROPEFFECT_NONE;
  auto* drag = new QDrag(source);
  // QDrag takes ownership of the MIME data, hence release().
  drag->setMimeData(mime.release());
  const Qt::DropActions allowed = ActionsOf(dwEffects);
  // Copy is preferred when allowed; with IgnoreAction as the default, Qt itself picks from the
  // allowed actions, move first.
  const Qt::DropAction done = drag->exec(allowed, (allowed & Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction);
  return EffectOf(done);
}
