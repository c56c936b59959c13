// Message boxes as shown: wide enough for their caption whatever the length of their text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include "AppGui.h"
#include "WinApp.h"
#include "Wnd.h"

TEST(MessageBoxLooks, AShortTextLeavesRoomForTheWholeCaption) {
  QEnsureApplication();
  for (const char16_t* caption : {u"Quorlands", u"Information about the statistical populations source"}) {
    SCOPED_TRACE(QString::fromUtf16(caption).toStdString());
    int width = 0, needed = 0;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      QFont bold = box->font();
      bold.setBold(true);
      needed = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
      width = box->width();
      box->buttons().front()->click();
    });
    EXPECT_EQ(::MessageBox(nullptr, u"Class not registered", caption, 0 /* OK alone */), IDOK);
    EXPECT_GT(needed, 0);
    // The title text and the title bar's icon and buttons.
    EXPECT_GE(width, needed + 100);
  }
}
