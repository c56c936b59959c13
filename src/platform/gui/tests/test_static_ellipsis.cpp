// Statics with an ellipsis style: one line, cut at the end, after the last whole word, or in the
// middle of a path so that the file name stays whole.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include "AppGui.h"
#include "Controls.h"
#include "StaticEllipsisImpl.h"
#include "WndImpl.h"

namespace {

struct EllipsisCase {
  const char16_t* text;
  UINT style;
  const char16_t* shown;  // the width given is the one this text needs
};

TEST(StaticEllipsis, EachStyleCutsWhereItsWidthEnds) {
  QEnsureApplication();
  QLabel probe;
  const QFontMetrics fm = probe.fontMetrics();
  const EllipsisCase cases[] = {
      {u"/data/wafers/run 12/scan.qrl", SS_PATHELLIPSIS, u"/data/wafers/run 12/scan.qrl"},
      {u"/data/wafers/run 12/scan.qrl", SS_PATHELLIPSIS, u"/data/wa.../scan.qrl"},
      {u"/data/wafers/run 12/scan.qrl", SS_PATHELLIPSIS, u"/.../scan.qrl"},
      {u"/data/wafers/run 12/scan.qrl", SS_PATHELLIPSIS, u".../scan.qrl"},
      {u"/data/wafers/run 12/scan.qrl", SS_PATHELLIPSIS, u".../sc..."},
      {u"c:\\Kestl\\StressDiff\\map.qrl", SS_PATHELLIPSIS, u"c:\\Ke...\\map.qrl"},
      {u"no folder at all.qrl", SS_PATHELLIPSIS, u"no folder a..."},
      {u"Measured on the left side", SS_ENDELLIPSIS, u"Measured on th..."},
      {u"Measured on the left side", SS_WORDELLIPSIS, u"Measured on..."},
      {u"Measured on the left side", SS_WORDELLIPSIS, u"Measured on the..."},
      {u"Supercalifragilistic word", SS_WORDELLIPSIS, u"Super..."},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text), shown = QString::fromUtf16(c.shown);
    const int width = std::max(fm.horizontalAdvance(shown), fm.size(Qt::TextSingleLine, shown).width());
    EXPECT_EQ(QEllipsizeStaticText(text, fm, width, c.style), shown) << text.toStdString() << " in " << width;
  }
  // Whatever the width, the cut text fits it as the label lays it out, not only by its rounded advance.
  const QString deep = u"/check/work/main/build/testenv/run-NxRx9y/tmp/measurements of the left bore/"
                       u"second series of the winter campaign/ground surfaces after lapping/f0.vlk"_qs;
  for (UINT style : {UINT(SS_PATHELLIPSIS), UINT(SS_ENDELLIPSIS), UINT(SS_WORDELLIPSIS)})
    for (int width = 40; width < 700; ++width) {
      const QString cut = QEllipsizeStaticText(deep, fm, width, style);
      ASSERT_LE(fm.size(Qt::TextSingleLine, cut).width(), width) << cut.toStdString();
    }
  // Without an ellipsis style nothing is cut, however narrow.
  EXPECT_EQ(QEllipsizeStaticText(u"/data/scan.qrl"_qs, fm, 5, SS_LEFT), u"/data/scan.qrl"_qs);
}

class CHost : public CWnd {};

// The file-name line of a dialog: one line, the middle of the path cut, the whole text still the
// window's; widened, the whole path shows again.
TEST(StaticEllipsis, APathStaticShowsOneLineAndKeepsItsWholeText) {
  QEnsureApplication();
  CHost host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_OVERLAPPEDWINDOW, 0, 0, 600, 100, nullptr, nullptr));
  host.ShowWindow(SW_SHOW);
  const CString path = u"/home/user/measurements/2026/december/wafer stress/STRESSDATA/pre-scan of lot 7.map";
  CStatic line, plain;
  ASSERT_TRUE(line.Create(path, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX, CRect(5, 5, 205, 20),
                          &host, 100));
  ASSERT_TRUE(plain.Create(path, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, CRect(5, 30, 205, 45), &host, 101));
  auto* label = qobject_cast<QLabel*>(QWndImpl::FromHandle(line.m_hWnd)->outer.data());
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->wordWrap());
  EXPECT_TRUE(label->text().endsWith(u".../pre-scan of lot 7.map"_qs)) << label->text().toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
  CString text;
  line.GetWindowText(text);
  EXPECT_EQ(text, path);
  line.SetWindowText(u"/short/name.qrl");
  EXPECT_EQ(label->text().toStdString(), "/short/name.qrl");
  line.SetWindowText(path);
  line.MoveWindow(5, 5, 590, 15);
  EXPECT_EQ(label->text().toStdString(), path.ToUtf8());
  // A static without the style still wraps.
  EXPECT_TRUE(qobject_cast<QLabel*>(QWndImpl::FromHandle(plain.m_hWnd)->outer.data())->wordWrap());
  host.DestroyWindow();
}

}  // namespace
