// The system's icons: each standard id loads a shared icon of the system size, which the drawing
// calls draw and a static shows; the program's own icons still load by their ids, and a dialog
// template's icon static shows the icon it names.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <string>
#include <unistd.h>
#include <vector>

#include "AppGui.h"
#include "Controls.h"
#include "Dialog.h"
#include "DC.h"
#include "GdiQt.h"
#include "Resources.h"
#include "WndImpl.h"
#include "resource.h"

namespace {

struct TSystemIcon {
  const char* name;
  LPCTSTR id;
  LPCTSTR same;  // the other name of the same icon (itself when it has none)
};

const TSystemIcon kIcons[] = {
    {"application", IDI_APPLICATION, IDI_APPLICATION}, {"hand", IDI_HAND, IDI_ERROR},
    {"question", IDI_QUESTION, IDI_QUESTION},          {"exclamation", IDI_EXCLAMATION, IDI_WARNING},
    {"asterisk", IDI_ASTERISK, IDI_INFORMATION},
};

// The pixels a context drew over a white image that are not white.
int Drawn(const QImage& img, const QRect& within) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        EXPECT_TRUE(within.contains(x, y)) << x << "," << y;
        ++n;
      }
  return n;
}

TEST(SystemIcons, EachIdIsASharedIconOfTheSystemSizeThatDraws) {
  QEnsureApplication();
  const int size = GetSystemMetrics(SM_CXICON);
  std::vector<QImage> pictures;
  for (const TSystemIcon& c : kIcons) {
    HICON h = LoadIcon(nullptr, c.id);
    ASSERT_NE(nullptr, h) << c.name;
    EXPECT_EQ(h, LoadIcon(nullptr, c.same)) << c.name;
    // Shared: destroying it leaves the handle good, and loading again gives it back.
    EXPECT_TRUE(DestroyIcon(h)) << c.name;
    EXPECT_EQ(h, LoadIcon(nullptr, c.id)) << c.name;
    // Each id its own picture.
    const QImage picture = QGdiImageFromIcon(h);
    for (const QImage& other : pictures) EXPECT_NE(other, picture) << c.name;
    pictures.push_back(picture);

    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(h, &ii)) << c.name;
    EXPECT_TRUE(ii.fIcon) << c.name;
    BITMAP bm{};
    ASSERT_TRUE(::GetObject(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm)) << c.name;
    EXPECT_EQ(size, bm.bmWidth) << c.name;
    EXPECT_EQ(size, ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2) << c.name;
    ::DeleteObject(ii.hbmMask);
    if (ii.hbmColor) ::DeleteObject(ii.hbmColor);

    // DrawIcon at its size, DrawIconEx at another: pixels inside the rectangle only.
    QImage img(80, 80, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    ASSERT_TRUE(dc.CreateOnImage(&img));
    EXPECT_TRUE(dc.DrawIcon(5, 7, h)) << c.name;
    dc.DeleteDC();
    EXPECT_GT(Drawn(img, QRect(5, 7, size, size)), size * size / 8) << c.name;
    img.fill(Qt::white);
    ASSERT_TRUE(dc.CreateOnImage(&img));
    EXPECT_TRUE(::DrawIconEx(dc.GetSafeHdc(), 40, 40, h, 16, 16, 0, nullptr, DI_NORMAL)) << c.name;
    dc.DeleteDC();
    EXPECT_GT(Drawn(img, QRect(40, 40, 16, 16)), 16) << c.name;
  }
  // The five side by side on a dialog's face, to look at.
  QImage strip(static_cast<int>(std::size(kIcons)) * (size + 8) + 8, size + 16, QImage::Format_RGB32);
  strip.fill(QColor(212, 208, 200));
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&strip));
  for (size_t i = 0; i < std::size(kIcons); ++i) dc.DrawIcon(8 + static_cast<int>(i) * (size + 8), 8, LoadIcon(nullptr, kIcons[i].id));
  dc.DeleteDC();
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  const std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
  EXPECT_TRUE(strip.save(QString::fromStdString(path.substr(0, path.find_last_of('/') + 1) + "system_icons.png")));
  // With an instance, a system id is the program's resource, which it does not have.
  EXPECT_EQ(nullptr, LoadIcon(AfxGetResourceHandle(), IDI_INFORMATION));
  // The program's own icons still load with no instance.
  EXPECT_NE(nullptr, LoadIcon(nullptr, MAKEINTRESOURCE(IDI_MOVE_UP)));
}

class CIconHost : public CWnd {};

TEST(SystemIcons, AnIconStaticShowsTheIconItIsGiven) {
  QEnsureApplication();
  CIconHost host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  host.ShowWindow(SW_SHOW);
  CStatic icon;
  ASSERT_TRUE(icon.Create(u"", WS_CHILD | WS_VISIBLE | SS_ICON, CRect(10, 10, 42, 42), &host, 100));
  HICON h = LoadIcon(nullptr, IDI_WARNING);
  EXPECT_EQ(nullptr, icon.SetIcon(h));
  EXPECT_EQ(h, icon.GetIcon());
  auto* label = qobject_cast<QLabel*>(QWndImpl::FromHandle(icon.m_hWnd)->outer.data());
  ASSERT_NE(nullptr, label);
  const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(QSize(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)), shown.size());
  int opaque = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) opaque += qAlpha(shown.pixel(x, y)) > 0;
  EXPECT_GT(opaque, shown.width() * shown.height() / 8);
  host.DestroyWindow();
}

// The program's own templates: an icon static shows its icon at the icon's size (hidden ones too,
// for when the dialog shows them), sized to it, drawn where the template puts it.
TEST(SystemIcons, ATemplateIconStaticShowsTheIconItNames) {
  QEnsureApplication();
  struct TTemplate {
    const char* name;
    UINT nDialog, nControl, nIcon;
    int size;
    bool bVisible;
  };
  const TTemplate kTemplates[] = {
      {"non_measured_points", IDD_NON_MEASURED_POINTS, IDC_NMP_LINE_ICON, IDI_STRAIGHT_LINE, 16, true},
      {"filter_prefs", IDD_FILTER_PREFS, IDC_PREFS_WARNING_ICON, IDI_PREFS_WARNING, 32, true},
      {"resampling", IDD_RESAMPLING2D, IDC_RS_WARNING_ICON, IDI_RS_WARNING, 32, false},
  };
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  const std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
  const std::string dir = path.substr(0, path.find_last_of('/') + 1);
  CIconHost host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_OVERLAPPEDWINDOW, 0, 0, 900, 700, nullptr, nullptr));
  host.ShowWindow(SW_SHOW);
  for (const TTemplate& c : kTemplates) {
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(c.nDialog, &host)) << c.name;
    dlg.ShowWindow(SW_SHOW);
    CStatic* icon = static_cast<CStatic*>(dlg.GetDlgItem(c.nControl));
    ASSERT_NE(nullptr, icon) << c.name;
    HICON h = static_cast<HICON>(::LoadImage(nullptr, MAKEINTRESOURCE(c.nIcon), IMAGE_ICON, 0, 0, LR_SHARED));
    ASSERT_NE(nullptr, h) << c.name;
    EXPECT_EQ(h, icon->GetIcon()) << c.name;
    EXPECT_EQ(c.bVisible, icon->IsWindowVisible() != FALSE) << c.name;
    CRect rc;
    icon->GetWindowRect(&rc);
    EXPECT_EQ(CSize(c.size, c.size), rc.Size()) << c.name;
    if (!c.bVisible) icon->ShowWindow(SW_SHOW);
    QProcessPendingMessages();
    // The dialog's picture holds the icon's opaque pixels where the control stands.
    QWidget* w = dlg.QImpl()->outer;
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shot.save(QString::fromStdString(dir + "template_icon_" + c.name + ".png"))) << c.name;
    const QImage picture = QGdiImageFromIcon(h);
    ASSERT_EQ(QSize(c.size, c.size), picture.size()) << c.name;
    dlg.ScreenToClient(&rc);
    int opaque = 0, same = 0;
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x)
        if (qAlpha(picture.pixel(x, y)) == 255) {
          ++opaque;
          same += (shot.pixel(rc.left + x, rc.top + y) & 0xFFFFFF) == (picture.pixel(x, y) & 0xFFFFFF);
        }
    EXPECT_GE(opaque, c.size) << c.name;
    EXPECT_EQ(opaque, same) << c.name;
    dlg.DestroyWindow();
  }
  host.DestroyWindow();
}

}  // namespace
