// The pieces a file browser is made of: the list's icon view with image lists and label editing,
// drags out of the program, the static splitter with control views, tree icons and sorting, and
// what the desktop tells of a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>

#include <filesystem>
#include <fstream>
#include <vector>

#include "CommonControls.h"
#include "CtrlView.h"
#include "GdiQt.h"
#include "ImageList.h"
#include "OleData.h"
#include "ShellIcons.h"
#include "SplitterWnd.h"
#include "TestInput.h"
#include "WndImpl.h"

namespace {

// Exercises the controls through their MFC and Win32 style calls and checks the outcome in return
// values, recorded notifications and the Qt widgets underneath. The icon view tests share
// IconList, which builds a parent with a child list; the list notifies CBrowserParent, whose
// OnNotify answers from fields a test sets beforehand and records what the test reads afterwards.
// The drag test installs AnswerDrag as the drop target, which leaves what it received in two
// globals. Mouse and key input is sent as events or messages, and where Qt finishes work later the
// tests pump the event loop before they check.
struct Edit {
  UINT code;
  int item;
  bool hasText;
  CString text;
};

// A list's parent that answers the label edits and the image callbacks, and records them.
class CBrowserParent : public CWnd {
 public:
  std::vector<Edit> edits;
  int dispInfoAsked = 0;
  int begunDrags = 0;
  // Common controls report -1 for a double click that hits no item, so the start value -2 still
  // tells "no notification came" from "came without an item".
  int dblClickItem = -2;
  // The two answers have opposite senses: a nonzero result to LVN_BEGINLABELEDIT forbids the edit,
  // while a nonzero result to LVN_ENDLABELEDIT accepts the new text.
  BOOL refuseBegin = FALSE;
  BOOL acceptEnd = TRUE;
  std::vector<LPARAM> deleted;
  // The return value says whether the notification was handled; the answer itself travels in
  // *pResult, which is zeroed first so that cases without an answer of their own leave 0.
  BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) override {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    *pResult = 0;
    // The notification structures start with an NMHDR, so the same pointer can be viewed as a
    // larger type. This view is read only in the cases whose code really carries an NMLVDISPINFO.
    auto* di = reinterpret_cast<NMLVDISPINFO*>(lParam);
    switch (hdr->code) {
      case LVN_GETDISPINFO:
        ++dispInfoAsked;
        // The answer goes back inside the list's own structure. It follows the item's current
        // position, not its lParam, so it fits the three images as long as the items stand in
        // insertion order.
        di->item.iImage = di->item.iItem;  // image i for item i
        return TRUE;
      case LVN_BEGINLABELEDIT:
      case LVN_ENDLABELEDIT:
        // The text is copied into a CString because the pointer is lent for the duration of the
        // call. hasText keeps a null pointer, which means a cancelled edit, apart from an empty
        // label.
        edits.push_back({hdr->code, di->item.iItem, di->item.pszText != nullptr,
                         di->item.pszText ? CString(di->item.pszText) : CString()});
        *pResult = hdr->code == LVN_BEGINLABELEDIT ? refuseBegin : acceptEnd;
        return TRUE;
      case LVN_BEGINDRAG: ++begunDrags; return TRUE;
      // Records the item's lParam instead of its index, because indexes shift as rows go while the
      // data still identifies the row.
      case LVN_DELETEITEM: deleted.push_back(reinterpret_cast<NMLISTVIEW*>(lParam)->lParam); return TRUE;
      case NM_DBLCLK: dblClickItem = reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem; return TRUE;
      default: return FALSE;
    }
  }
};

// A shown list with three items, ready for a test. The destructor body destroys the parent window
// before the members are destroyed, so the window goes while the list and image objects it refers
// to still exist.
struct IconList {
  CBrowserParent parent;
  CListCtrl list;
  CImageList images;
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow; a failure here is recorded and the test goes on.
  IconList() {
    EXPECT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPEDWINDOW, 0, 0, 420, 300, nullptr, nullptr));
    EXPECT_TRUE(list.Create(WS_VISIBLE | LVS_ICON | LVS_AUTOARRANGE | LVS_EDITLABELS, CRect(0, 0, 400, 280), &parent, 7));
    EXPECT_TRUE(images.Create(48, 48, ILC_COLOR32, 8, 8));
    // Image i is a plain square of its own colour.
    for (COLORREF c : {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 200)}) {
      QImage square(48, 48, QImage::Format_ARGB32);
      square.fill(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
      HICON icon = QGdiIconFromImage(square, TRUE, 0, 0);
      // The icon is destroyed straight after this, so the image list has to hold its own copy of
      // the pixels for the later colour check to succeed.
      images.Add(icon);
      ::DestroyIcon(icon);
    }
    list.SetImageList(&images, LVSIL_NORMAL);
    for (int i = 0; i < 3; ++i) {
      LVITEM it{};
      it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
      it.iItem = i;
      CString label;
      label.Format(u"file%d.vlk", i);
      // LVITEM has one non-const text pointer for both setting and getting, hence the cast. The
      // label lives until the end of this loop turn, which covers the insert.
      it.pszText = const_cast<LPWSTR>(label.GetString());
      // No index is stored with the item; the list asks the parent with LVN_GETDISPINFO when it
      // needs the picture.
      it.iImage = I_IMAGECALLBACK;
      // The data 100, 101 and 102 differ from the indexes 0, 1 and 2, so a check cannot pass by
      // mixing up the two.
      it.lParam = 100 + i;
      EXPECT_EQ(list.InsertItem(&it), i);
    }
    parent.ShowWindow(SW_SHOW);
    // Lets Qt handle the show and layout events, so that item rectangles and grabbed pictures are
    // settled before a test uses them.
    QProcessPendingMessages();
  }
  ~IconList() { parent.DestroyWindow(); }
  // The cast is unchecked: it relies on the list control being built on a QListWidget.
  QListWidget* Widget() { return static_cast<QListWidget*>(QWndImpl::FromHandle(list.m_hWnd)->outer.data()); }
  // Finds the label editor by looking for a visible line edit inside the viewport. Hidden ones are
  // passed over, since Qt may keep a closed editor until its event loop deletes it; null means
  // that no edit is open.
  QLineEdit* Editor() {
    for (QLineEdit* e : Widget()->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
  }
};

// Builds a path in the directory of the running program: "/b/t/run" is cut after its last slash to
// "/b/t/" and the name is added. If readlink fails, dir is empty, find_last_of gives npos, npos +
// 1 wraps to 0, and the bare name is left, relative to the working directory.
std::string BesideBinary(const char* name) {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  // readlink writes no terminating zero, so the string is built from the returned length.
  std::string dir(buf, n > 0 ? static_cast<size_t>(n) : 0);
  dir.resize(dir.find_last_of('/') + 1);
  return dir + name;
}

}  // namespace

TEST(ListIconView, PicturesComeFromTheImageListThroughTheCallback) {
  IconList f;
  // grab() renders the widget into a picture, and that painting needs the images and so brings the
  // callbacks counted below.
  const QImage shot = f.Widget()->grab().toImage();
  shot.save(QString::fromStdString(BesideBinary("list_icon_view.png")));
  EXPECT_GT(f.parent.dispInfoAsked, 0);
  // Each item's picture is its own image: the centre of each icon rectangle has that colour.
  const QRgb expected[] = {qRgb(200, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 200)};
  for (int i = 0; i < 3; ++i) {
    CRect rc;
    ASSERT_TRUE(f.list.GetItemRect(i, &rc, LVIR_ICON));
    // The mask drops the alpha byte, so only red, green and blue are compared.
    EXPECT_EQ(shot.pixel(rc.CenterPoint().x, rc.CenterPoint().y) & 0xFFFFFF, expected[i] & 0xFFFFFF) << i;
  }
  EXPECT_EQ(f.list.GetImageList(LVSIL_NORMAL), &f.images);
  EXPECT_EQ(f.list.GetTopIndex(), 0);
  EXPECT_GE(f.list.GetCountPerPage(), 3);
  // Hit test on the picture and beside everything.
  CRect rc;
  f.list.GetItemRect(1, &rc, LVIR_ICON);
  UINT flags = 0;
  EXPECT_EQ(f.list.HitTest(rc.CenterPoint(), &flags), 1);
  EXPECT_TRUE(flags & LVHT_ONITEMICON);
  // The point is still inside the 400 by 280 list but in its far corner, away from the three
  // items, so the answer is -1 and not an index.
  EXPECT_EQ(f.list.HitTest(CPoint(395, 275), &flags), -1);
}

TEST(ListIconView, DeletingAnnouncesEachItemWithItsData) {
  IconList f;
  EXPECT_TRUE(f.list.DeleteItem(0));
  EXPECT_EQ(f.list.GetItemCount(), 2);
  // With row 0 gone, the item with data 101 has moved up to index 0.
  EXPECT_EQ(f.list.GetItemData(0), 101u);
  EXPECT_TRUE(f.list.DeleteAllItems());
  // 100 comes from the single delete. DeleteAllItems then reports from the last row to the first,
  // 102 before 101, and the comparison fixes that order.
  EXPECT_EQ(f.parent.deleted, (std::vector<LPARAM>{100, 102, 101}));
  EXPECT_EQ(f.list.GetItemCount(), 0);
}

TEST(ListIconView, LabelEditingAsksTheParentAtBothEnds) {
  IconList f;
  // Refused at the start: no editor.
  f.parent.refuseBegin = TRUE;
  // The refusal has to reach the caller as FALSE, not just suppress the editor.
  EXPECT_FALSE(f.list.EditLabel(1));
  EXPECT_EQ(f.Editor(), nullptr);
  f.parent.refuseBegin = FALSE;

  // One round where the parent accepts the typed text and one where it refuses; the refused label
  // must read as before the edit.
  struct Case {
    BOOL accept;
    const char16_t* typed;
    const char16_t* labelAfter;
  } cases[] = {{TRUE, u"renamed", u"renamed"}, {FALSE, u"refused", u"file1.vlk"}};
  for (const Case& c : cases) {
    // Emptied for each round so that the count of two below covers exactly one begin and one end.
    f.parent.edits.clear();
    f.parent.acceptEnd = c.accept;
    // The accepted round leaves "renamed" behind, so the label is put back before the next edit
    // begins.
    f.list.SetItemText(1, 0, u"file1.vlk");
    ASSERT_TRUE(f.list.EditLabel(1));
    QLineEdit* e = f.Editor();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(f.list.IsEditingLabel());
    e->setText(QStr(c.typed));
    // The key is addressed to the list, not to the line edit, and must still finish the edit.
    QTestKey(&f.list, VK_RETURN);
    // The editor may close only when the event loop runs, so the test waits for it, up to the
    // limit, before it reads the records.
    QTestPumpUntil([&] { return f.Editor() == nullptr; }, 2000);
    ASSERT_EQ(f.parent.edits.size(), 2u);
    EXPECT_EQ(f.parent.edits[0].code, static_cast<UINT>(LVN_BEGINLABELEDIT));
    EXPECT_EQ(f.parent.edits[0].text, u"file1.vlk");
    EXPECT_EQ(f.parent.edits[1].code, static_cast<UINT>(LVN_ENDLABELEDIT));
    EXPECT_EQ(f.parent.edits[1].item, 1);
    // The parent receives the typed text in the refused round too; its answer decides only whether
    // the label takes it.
    EXPECT_EQ(f.parent.edits[1].text, c.typed);
    EXPECT_EQ(f.list.GetItemText(1, 0), c.labelAfter);
  }

  // Cancelled: the end comes without text and the label stays.
  f.parent.edits.clear();
  ASSERT_TRUE(f.list.EditLabel(2));
  ASSERT_NE(f.Editor(), nullptr);
  // Text is typed before cancelling so that a cancel which wrongly stored it would show in the
  // label.
  f.Editor()->setText(u"gone"_qs);
  EXPECT_TRUE(f.list.CancelEditLabel());
  QTestPumpUntil([&] { return f.Editor() == nullptr; }, 2000);
  ASSERT_EQ(f.parent.edits.size(), 2u);
  EXPECT_FALSE(f.list.IsEditingLabel());
  EXPECT_FALSE(f.parent.edits[1].hasText);
  EXPECT_EQ(f.list.GetItemText(2, 0), u"file2.vlk");
}

TEST(ListIconView, DoubleClickNamesTheItemAndADragAsksTheParent) {
  IconList f;
  CRect rc;
  f.list.GetItemRect(2, &rc, LVIR_ICON);
  QWidget* vp = f.Widget()->viewport();
  // The item rectangle is in the list widget's coordinates, while the mouse events go to its
  // viewport, so the point is converted.
  const QPoint at = vp->mapFrom(f.Widget(), QPoint(rc.CenterPoint().x, rc.CenterPoint().y));
  // Sends a mouse event synchronously. Following Qt, button is the one that changed and buttons
  // are those held after the event: a release passes NoButton as the held state, and a move passes
  // NoButton as the change with the left button held.
  auto send = [&](QEvent::Type type, QPoint pt, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pt, vp->mapToGlobal(pt), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  // Qt delivers a double click as press, release, double click, release; the second press is
  // replaced by the double click event.
  send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(f.parent.dblClickItem, 2);

  // The first move arms the drag, the next one far enough starts it.
  send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
  // 40 pixels each way is well past Qt's usual start distance for a drag, while the earlier move
  // of one pixel is below it.
  send(QEvent::MouseMove, at + QPoint(40, 40), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, at + QPoint(40, 40), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(f.parent.begunDrags, 1);
}

namespace {
// The drag answer is a plain function without a context argument, so its findings reach the test
// through globals.
std::vector<CString> g_droppedFiles;
CStringA g_uriList;
// Plays the drop target: it takes the data in both forms and chooses the effect. Handles from
// GetGlobalData belong to the caller, so both are freed here.
DROPEFFECT AnswerDrag(COleDataObject* pData, DROPEFFECT dwEffects) {
  const UINT cf = RegisterClipboardFormat(u"text/uri-list");
  if (HGLOBAL h = pData->GetGlobalData(cf)) {
    // The length is the size of the whole block, so the terminating zero is copied as well; the
    // test's C string comparison stops at it.
    g_uriList = CStringA(static_cast<const char*>(GlobalLock(h)), static_cast<int>(GlobalSize(h)));
    GlobalUnlock(h);
    GlobalFree(h);
  }
  if (pData->IsDataAvailable(CF_HDROP))
    if (HGLOBAL h = pData->GetGlobalData(CF_HDROP)) {
      auto hDrop = static_cast<HDROP>(h);
      // The index 0xFFFFFFFF asks for the number of files instead of a name.
      const UINT n = DragQueryFile(hDrop, 0xFFFFFFFFu, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        WCHAR name[MAX_PATH];
        DragQueryFile(hDrop, i, name, MAX_PATH);
        g_droppedFiles.emplace_back(name);
      }
      GlobalFree(h);
    }
  // Accepts a copy if the source allows it: COPY | MOVE gives COPY, and an offer of MOVE alone
  // would give 0, no drop.
  return dwEffects & DROPEFFECT_COPY;
}
}  // namespace

TEST(DragSource, UriListTravelsAsItsOwnTypeAndAsFiles) {
  QEnsureApplication();
  QSetDragAnswer(&AnswerDrag);
  const char uris[] = "file:///tmp/a%20b.vlk\r\nfile:///tmp/c.vlk\r\n";
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(uris));
  memcpy(GlobalLock(h), uris, sizeof(uris));
  GlobalUnlock(h);
  COleDataSource src;
  // The handle is not freed here: as in MFC, cached data belongs to the data source. Just the URI
  // list is cached, so the CF_HDROP form seen by AnswerDrag has to be derived from it.
  src.CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat(u"text/uri-list")), h);
  EXPECT_EQ(src.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
  // Removes the hook so that later drags in this process do not reach AnswerDrag.
  QSetDragAnswer(nullptr);
  EXPECT_STREQ(g_uriList.GetString(), "file:///tmp/a%20b.vlk\r\nfile:///tmp/c.vlk\r\n");
  EXPECT_EQ(g_droppedFiles, (std::vector<CString>{u"/tmp/a b.vlk", u"/tmp/c.vlk"}));
  // Nothing cached: nothing to drag.
  COleDataSource empty;
  EXPECT_EQ(empty.DoDragDrop(), static_cast<DROPEFFECT>(DROPEFFECT_NONE));
}

TEST(DropSource, EscapeCancelsAndReleasedButtonsDrop) {
  COleDropSource s;
  // The button is still held here, so Escape alone must be enough to cancel.
  EXPECT_EQ(s.QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(s.QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
  EXPECT_EQ(s.QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
  EXPECT_EQ(s.GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
}

TEST(SplitterWnd, StaticPanesTakeTheirSizesAndTheBarMoves) {
  QEnsureApplication();
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, u"h", WS_OVERLAPPEDWINDOW, 0, 0, 500, 300, nullptr, nullptr));
  host.ShowWindow(SW_SHOW);
  CSplitterWnd split;
  // A grid without rows is refused, and the same object can still be created properly afterwards.
  EXPECT_FALSE(split.CreateStatic(&host, 0, 2));
  ASSERT_TRUE(split.CreateStatic(&host, 1, 2));
  CRect rcHost;
  host.GetClientRect(&rcHost);
  split.MoveWindow(&rcHost);
  ASSERT_TRUE(split.CreateView(0, 0, RUNTIME_CLASS(CTreeView), CSize(200, 50), nullptr));
  // The width of 300 is only a wish: the last column gets what the first column and the bar leave
  // over, as the width check below shows.
  ASSERT_TRUE(split.CreateView(0, 1, RUNTIME_CLASS(CListView), CSize(300, 0), nullptr));
  EXPECT_FALSE(split.CreateView(0, 1, RUNTIME_CLASS(CListView), CSize(300, 0), nullptr));  // taken
  auto* tree = dynamic_cast<CTreeView*>(split.GetPane(0, 0));
  auto* list = dynamic_cast<CListView*>(split.GetPane(0, 1));
  ASSERT_TRUE(tree && list);
  EXPECT_EQ(tree->GetDlgCtrlID(), split.IdFromRowCol(0, 0));
  EXPECT_EQ(split.IdFromRowCol(0, 1), AFX_IDW_PANE_FIRST + 1);
  // Row 1 lies outside the grid of one row and two columns.
  EXPECT_EQ(split.GetPane(1, 0), nullptr);
  // The views are the controls.
  HTREEITEM root = tree->GetTreeCtrl().InsertItem(u"root");
  EXPECT_EQ(tree->GetTreeCtrl().GetItemText(root), u"root");
  EXPECT_EQ(list->GetListCtrl().InsertItem(0, u"a"), 0);
  EXPECT_EQ(list->GetListCtrl().GetItemCount(), 1);

  CRect rcTree, rcList;
  tree->GetWindowRect(&rcTree);
  list->GetWindowRect(&rcList);
  EXPECT_EQ(rcTree.Width(), 200);
  EXPECT_EQ(rcList.left - rcTree.right, CSplitterWnd::kBar);
  EXPECT_EQ(rcList.Width(), rcHost.Width() - 200 - CSplitterWnd::kBar);
  // Dragging the bar to x = 120 gives the left pane 120 pixels.
  split.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(202, 20));
  split.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(120, 20));
  split.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(120, 20));
  int cur = 0, min = 0;
  split.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 120);
  // Shrinking the splitter below the first column's ideal width leaves the last one empty, never negative.
  split.MoveWindow(0, 0, 100, 100);
  split.GetColumnInfo(1, cur, min);
  EXPECT_EQ(cur, 0);
  host.DestroyWindow();
}

TEST(TreeCtrl, IconsFromTheImageListAndSortingCaseAsideKeepsTheSelection) {
  QEnsureApplication();
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, u"h", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr));
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(0, 0, 300, 300), &host, 3));
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32, 2, 2));
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  HICON icon = QGdiIconFromImage(red, TRUE, 0, 0);
  images.Add(icon);
  ::DestroyIcon(icon);
  // The call returns the list that was set before, which is null the first time.
  EXPECT_EQ(tree.SetImageList(&images, TVSIL_NORMAL), nullptr);
  EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL), &images);
  HTREEITEM top = tree.InsertItem(u"top");
  HTREEITEM b = tree.InsertItem(u"beta", top);
  HTREEITEM a = tree.InsertItem(u"Alpha", top);
  HTREEITEM c = tree.InsertItem(u"charlie", top);
  EXPECT_TRUE(tree.SetItemImage(a, 0, 0));
  // Neither variable starts at a valid index, so the 0 checked below must come from the call.
  int image = -1, selected = -1;
  EXPECT_TRUE(tree.GetItemImage(a, image, selected));
  EXPECT_EQ(image, 0);
  // beta is selected while it is the first child. Sorting moves it to second place, and both its
  // handle and the selection must survive that.
  tree.SelectItem(b);
  EXPECT_TRUE(tree.SortChildren(top));
  EXPECT_EQ(tree.GetChildItem(top), a);
  EXPECT_EQ(tree.GetNextSiblingItem(a), b);
  EXPECT_EQ(tree.GetNextSiblingItem(b), c);
  EXPECT_EQ(tree.GetSelectedItem(), b);
  host.DestroyWindow();
}

TEST(ShellFileInfo, AttributesNamesAndIconsOfFilesAndFolders) {
  QEnsureApplication();
  // The process id in the name keeps runs at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("q_shellinfo_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "withsub" / "inner");
  std::filesystem::create_directories(dir / "empty");
  std::ofstream(dir / "file.vlk") << "x";
  // Bits in wanted must be set and bits in absent must be clear; a bit in neither is not checked,
  // such as SFGAO_FILESYSTEM for "empty".
  struct Case {
    const char* name;
    DWORD wanted;
    DWORD absent;
  } cases[] = {
      {"withsub", SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM, 0},
      {"empty", SFGAO_FOLDER, SFGAO_HASSUBFOLDER},
      {"file.vlk", SFGAO_FILESYSTEM, SFGAO_FOLDER | SFGAO_HASSUBFOLDER},
  };
  for (const Case& c : cases) {
    SHFILEINFO sfi{};
    const CString path = CString::FromUtf8((dir / c.name).string());
    // Zero means failure. On success with SHGFI_ICON the caller owns the returned icon, which is
    // why it is destroyed at the end of the turn.
    ASSERT_NE(SHGetFileInfo(path, 0, &sfi, sizeof(sfi), SHGFI_ATTRIBUTES | SHGFI_DISPLAYNAME | SHGFI_ICON | SHGFI_SMALLICON), 0u) << c.name;
    EXPECT_EQ(sfi.dwAttributes & c.wanted, c.wanted) << c.name;
    EXPECT_EQ(sfi.dwAttributes & c.absent, 0u) << c.name;
    EXPECT_EQ(CString(sfi.szDisplayName), CString::FromUtf8(c.name));
    ASSERT_NE(sfi.hIcon, nullptr);
    EXPECT_EQ(QGdiImageFromIcon(sfi.hIcon).size(), QSize(16, 16));
    ::DestroyIcon(sfi.hIcon);
  }
  SHFILEINFO sfi{};
  // A path that does not exist gives 0, and there is no icon to release.
  EXPECT_EQ(SHGetFileInfo(CString::FromUtf8((dir / "missing").string()), 0, &sfi, sizeof(sfi), SHGFI_ICON), 0u);
  ASSERT_NE(SHGetFileInfo(CString::FromUtf8((dir / "file.vlk").string()), 0, &sfi, sizeof(sfi), SHGFI_ICON | SHGFI_LARGEICON), 0u);
  // The large icon is 48 pixels square here, against 16 for the small one.
  EXPECT_EQ(QGdiImageFromIcon(sfi.hIcon).size(), QSize(48, 48));
  ::DestroyIcon(sfi.hIcon);
  std::filesystem::remove_all(dir);
}
