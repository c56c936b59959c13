// "Image Normalization": its choices for a studiable, and its layout.
#include "ChooseNormalizationDlg.h"
#include "ViewTestHost.h"
#include "WindowLooks.h"

using namespace view_test;

TEST(NormalizationDialog, OffersTheModesTheStudiableSuitsWithoutOverlaps) {
  auto surface = MakeSurface(100, 50);
  struct Case {
    int selection;
    int shown;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{7, 0}}) {
    CChooseNormalizationDlg dlg(nullptr);
    dlg.m_pStudiable = surface.get();
    dlg.m_nSelection = c.selection;
    ASSERT_TRUE(dlg.Create(IDD_CHOOSE_NORMALIZATION, nullptr));
    const int checked = dlg.GetCheckedRadioButton(IDC_NORMALIZE_NONE, IDC_NORMALIZE_REAL);
    EXPECT_EQ(checked - IDC_NORMALIZE_NONE, c.shown) << c.selection;
    CString caption;
    dlg.GetWindowText(caption);
    EXPECT_EQ(caption, CString(u"Image Normalization"));
    if (c.selection == 0) {
      // No two controls overlap; each text fits its control in the dialog's font.
      std::vector<CRect> rects;
      for (CWnd* w = dlg.GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        CRect r;
        w->GetWindowRect(&r);
        for (const CRect& o : rects) {
          CRect x;
          EXPECT_FALSE(x.IntersectRect(&r, &o)) << w->GetDlgCtrlID();
        }
        rects.push_back(r);
        CString text;
        w->GetWindowText(text);
        CClientDC dc(w);
        CFont* font = CFont::FromHandle(reinterpret_cast<HFONT>(dlg.SendMessage(WM_GETFONT)));
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        // A radio button's box and gap take about 16 pixels before the text.
        EXPECT_LE(dc.GetTextExtent(text, text.GetLength()).cx + 16, r.Width()) << w->GetDlgCtrlID();
        if (old) dc.SelectObject(old);
      }
      const QString path = OutputFolder() + u"/views_dialog_625.png"_qs;
      EXPECT_TRUE(QSaveWindowPicture(dlg.m_hWnd, path.toUtf8().constData()));
    }
    dlg.DestroyWindow();
  }
}
