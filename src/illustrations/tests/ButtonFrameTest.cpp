// The page buttons: the general list and its dialog, what each kind binds to and when it cannot,
// the face's modes and icons, pictures that do not decode, and the archive of every schema.
#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "BankItem.h"
#include "ButtonReserve.h"
#include "ChangeResButtonFunctionDlg.h"
#include "CmdUI.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "Operator.h"
#include "illustrations_fixture.h"
#include "resource.h"

namespace illustrations_test {

namespace {

// Ends each hand-made record; the archive test reads it back behind the object to see that the
// load stopped at the right byte.
constexpr DWORD kButtonEnd = 0xB0770E55;

// An operator whose buttons may show its own icon.
class CIconOperator : public COperator {
 public:
  // Kind 3 is the short text that the tests expect on the button's face; other kinds get the
  // longer sentence.
  CString GetDescription(int nKind, const CKXObject*) const override {
    return nKind == 3 ? CString(u"Zoom") : CString(u"Zoom of the surface");
  }
  BOOL HasButtonIcon() const override { return m_bIcon; }
  // Follows the same flag as HasButtonIcon, so the two answers cannot disagree: -1 goes with no
  // icon.
  int GetIconId() const override { return m_bIcon ? IDI_ZOOMED : -1; }
  BOOL m_bIcon = TRUE;
};

// A frame that offers two actions to buttons and counts the runs.
class CActionFrame : public CRectReserve {
 public:
  BOOL HasButtonActions() const override { return TRUE; }
  // The number in front is what RunButtonAction receives later; the last text is the short one
  // shown on the button, so the first entry reads "Compute" there.
  void GetButtonActions(std::vector<TButtonAction>& actions) const override {
    actions.push_back({0, CString(u"Compute again"), CString(u"Compute")});
    actions.push_back({1, CString(u"Clear the results"), CString(u"Clear")});
  }
  // Records the number instead of acting on it, which lets a test check which action ran and how
  // often.
  BOOL RunButtonAction(int nAction) override {
    runs.push_back(nAction);
    return TRUE;
  }
  std::vector<int> runs;
};

// Files waiting for the next dialogs, in the order in which they will be asked for.
std::vector<CString> s_files;
BOOL AnswerFiles(CFileDialog*, std::vector<CString>& files, DWORD&) {
  // An empty queue acts as Cancel, so a test that queues nothing also covers the user backing out.
  if (s_files.empty()) return FALSE;
  files = {s_files.front()};
  // Each accepted dialog uses up one entry, so what is left in the queue tells whether a dialog
  // was opened.
  s_files.erase(s_files.begin());
  return TRUE;
}

class ButtonFrame : public IllustrationsTest {
 protected:
  void SetUp() override {
    IllustrationsTest::SetUp();
    m_previous = CFileDialog::s_pfnAnswer;
    CFileDialog::s_pfnAnswer = AnswerFiles;
    // The queue is global and would otherwise bring leftovers from an earlier test.
    s_files.clear();
  }
  void TearDown() override {
    CFileDialog::s_pfnAnswer = m_previous;
    // The buttons hold a raw pointer to the document, so they are destroyed before the base
    // fixture is taken down.
    m_buttons.clear();
    IllustrationsTest::TearDown();
  }
  // A button in the document, numbered, initialised.
  CButtonReserve* Add(std::unique_ptr<CButtonReserve> b, BOOL bExpectInit = TRUE) {
    // Document and number have to be set before InitReserve: binding looks up its operator through
    // the document and leaves the button's number with the operator or the target.
    b->m_pDocument = m_doc.get();
    b->m_nReserveId = m_doc->m_nNextReserveId++;
    EXPECT_EQ(b->InitReserve(), bExpectInit);
    // The fixture owns the button. The raw pointer returned stays valid when the vector grows,
    // since the unique_ptr moves and the button does not.
    m_buttons.push_back(std::move(b));
    return m_buttons.back().get();
  }
  CButtonReserve* General() { return Add(std::make_unique<CButtonReserve>(nullptr, CButtonReserve::KIND_GENERAL)); }
  // A derived entry made by an icon operator; its position.
  int Derived(CIconOperator* op) {
    // The first bank entry serves as the input, so the bank must not be empty when this is called.
    op->m_aInputIds.Add(static_cast<UINT>(m_doc->m_Bank.GetItemAt(0)->m_nId));
    op->BindDocument(m_doc.get());
    m_doc->AddToBank(op, new CKXMatrix16(40, 30), FALSE);
    // Takes the new entry to be the last one in the bank.
    return static_cast<int>(m_doc->m_Bank.GetCount()) - 1;
  }
  CString PictureFile(const char* name, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0, 120, 200));
    const std::string path = (m_root / name).string();
    EXPECT_TRUE(img.save(QString::fromStdString(path)));
    return CString(CStringA(path.c_str()));
  }
  // The name promises a picture while the content is plain text, so the failure comes from
  // decoding and not from a file that cannot be found.
  CString BrokenFile(const char* name) {
    const std::string path = (m_root / name).string();
    FILE* f = fopen(path.c_str(), "wb");
    fputs("not a picture", f);
    fclose(f);
    return CString(CStringA(path.c_str()));
  }
  QImage Drawn(CButtonReserve& b, const char* picture) {
    const CRect r = b.GetRect();
    // The canvas starts at the origin and reaches 10 pixels past the frame, so pixel positions in
    // the returned image are the frame's own coordinates.
    QImage img(r.right + 10, r.bottom + 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    dc.CreateOnImage(&img);
    b.DoDrawings(&dc, r.left, r.top, r.right, r.bottom);
    dc.DeleteDC();
    // Saved for looking at, and returned for tests that check pixels.
    img.save(QString::fromStdString(Picture(picture)));
    return img;
  }

  BOOL (*m_previous)(CFileDialog*, std::vector<CString>&, DWORD&) = nullptr;
  std::vector<std::unique_ptr<CButtonReserve>> m_buttons;
};

}  // namespace

TEST_F(ButtonFrame, GeneralListAndItsDialog) {
  CButtonReserve* b = General();
  ASSERT_TRUE(b->m_pFunctions);
  const struct {
    const char16_t* caption;
    const char16_t* description;
  } rows[] = {{u"Preferences", u"Displays the preferences"},
              {u"Next Page", u"Go to next page"},
              {u"Previous Page", u"Go to previous page"}};
  // An ASSERT, because the loop below indexes three entries and must not run on a shorter list.
  ASSERT_EQ(b->m_pFunctions->GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b->m_pFunctions->GetAt(i)->m_nId, i);
    EXPECT_EQ(b->m_pFunctions->GetAt(i)->m_strCaption, CString(rows[i].caption));
    EXPECT_EQ(b->m_pFunctions->GetAt(i)->m_strDescription, CString(rows[i].description));
  }
  EXPECT_EQ(b->GetButtonText(), CString(u"No function"));
  // Kept to compare with the width after a function has been chosen.
  const CRect before = b->GetRect();
  EXPECT_GT(before.Width(), 0);
  Drawn(*b, "button-no-function");
  {
    // Another function chosen, then Cancel: the button keeps none.
    CDialogScriptRunner runner;
    // Row 2 is picked before Cancel, so a dialog that wrote its choice to the button at once would
    // be caught by the check below.
    runner.Then(CDialogScript().Pick(IDC_BUTTON_FUNCTION_LIST, 2).Click(IDCANCEL));
    b->OnCommand(ID_BUTTON_CHANGE_FUNCTION);
    EXPECT_EQ(b->m_pFunctions->m_pSelected, nullptr);
  }
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Pick(IDC_BUTTON_FUNCTION_LIST, 1)
                    .Grab(Picture("button-function-dialog"))
                    .Do([](CDialog* d) { EXPECT_TRUE(DialogLooksProblems(d).empty()); })
                    .Click(IDOK));
    b->OnCommand(ID_BUTTON_CHANGE_FUNCTION);
    // Zero means that no dialog came up beyond the scripted one.
    EXPECT_EQ(runner.m_nUnscripted, 0);
  }
  EXPECT_EQ(b->GetButtonText(), CString(u"Next Page"));
  EXPECT_EQ(b->m_FunctionId, 1);
  {
    // The face is the shared push button of the caption between two spaces, inside the frame.
    const CRect r = b->GetRect();
    // The second image starts as a copy of the first; QImage separates them at the first write, so
    // the two fills and drawings do not mix.
    QImage own(r.right + 10, r.bottom + 10, QImage::Format_RGB32), shared = own;
    own.fill(Qt::white);
    shared.fill(Qt::white);
    CDC dc;
    dc.CreateOnImage(&own);
    b->DoDrawings(&dc, r.left, r.top, r.right, r.bottom);
    dc.DeleteDC();
    TReserveButton face;
    face.strCaption = u" Next Page ";
    face.nLayout = 2;
    // The face sits 2 pixels in from the left and top and 1 from the right and bottom: a frame
    // from 0 to 100 gives a face from 2 to 99.
    face.rect = CRect(r.left + 2, r.top + 2, r.right - 1, r.bottom - 1);
    dc.CreateOnImage(&shared);
    DrawReserveButton(face, &dc);
    dc.DeleteDC();
    // Compares the whole images, so anything the button draws besides the face, even outside its
    // frame, makes the test fail.
    EXPECT_TRUE(own == shared);
  }
  // Equal is allowed: the new caption must not make the button narrower, but need not widen it.
  EXPECT_GE(b->GetRect().Width(), before.Width());
  Drawn(*b, "button-next-page");
  // Without a view the page functions do nothing and say nothing.
  b->OnCommand(ID_BUTTON_RUN_FUNCTION);
}

TEST_F(ButtonFrame, KindsBindOrFail) {
  // An operator button needs an entry made by an operator, taken afresh at each use.
  Add(std::make_unique<CButtonReserve>(nullptr, CButtonReserve::KIND_OPERATOR, 0), FALSE);
  auto* op = new CIconOperator;
  const int at = Derived(op);
  CButtonReserve* ob = Add(std::make_unique<CButtonReserve>(nullptr, CButtonReserve::KIND_OPERATOR, at));
  EXPECT_EQ(ob->GetOperator(), op);
  EXPECT_EQ(ob->GetButtonText(), CString(u"Zoom"));
  // The operator keeps the button's number rather than a pointer; Add assigned that number before
  // binding.
  EXPECT_EQ(op->m_lstLinkedButtons, std::vector<LONG>{ob->m_nReserveId});
  // The entry goes while the button stays. From here on op is not used again, and the button must
  // answer as one without a function instead of keeping an old pointer.
  m_doc->m_Bank.DeleteItem(m_doc->m_Bank.FindIndex(at));
  EXPECT_EQ(ob->GetOperator(), nullptr);
  EXPECT_EQ(ob->GetButtonText(), CString(u"No function"));
  EXPECT_FALSE(ob->InitReserve());

  // A reserve button lists its target's actions and runs them; a target gone leaves it without.
  auto target = std::make_unique<CActionFrame>();
  target->m_pDocument = m_doc.get();
  target->m_nReserveId = m_doc->m_nNextReserveId++;
  // The document's list gets a raw pointer while the unique_ptr here remains the owner.
  m_doc->m_Reserves.AddTail(target.get());
  CButtonReserve* rb = Add(std::make_unique<CButtonReserve>(nullptr, target.get()));
  EXPECT_TRUE(target->m_AttachedButtons.Find(rb->m_nReserveId));
  ASSERT_EQ(rb->m_pFunctions->GetCount(), 2);
  EXPECT_EQ(rb->GetButtonText(), CString(u"Compute"));
  // Selects the second action directly, without the dialog; its number 1 is what must arrive at
  // the target.
  rb->m_pFunctions->m_pSelected = rb->m_pFunctions->GetAt(1);
  rb->OnCommand(ID_BUTTON_RUN_FUNCTION);
  EXPECT_EQ(target->runs, std::vector<int>{1});
  // Running an action on a target counts as a change to the document.
  EXPECT_TRUE(m_doc->IsModified());
  // The list is emptied before the target is destroyed, or it would hold a pointer to a deleted
  // frame.
  m_doc->m_Reserves.RemoveAll();
  target.reset();
  // Stored after the target has gone, so the archive must hold -1 as the target and the loaded
  // button has nothing to bind to.
  const Bytes stored = Store(rb);
  auto back = Load<CButtonReserve>(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_nTargetId, -1);
  EXPECT_FALSE(back->InitReserve());
  rb->OnCommand(ID_BUTTON_RUN_FUNCTION);  // nothing to run, nothing touched
}

TEST_F(ButtonFrame, FaceModes) {
  CButtonReserve* b = General();
  const struct {
    UINT command;
    BOOL text, icon, bitmap;
  } steps[] = {
      {ID_BUTTON_BITMAP_MODE, FALSE, FALSE, TRUE},
      {ID_BUTTON_SHOW_TEXT, TRUE, FALSE, FALSE},
      {ID_BUTTON_BITMAP_MODE, FALSE, FALSE, TRUE},
      {ID_BUTTON_SHOW_ICON, FALSE, FALSE, FALSE},  // no default icon: the file dialog, cancelled
      {ID_BUTTON_SHOW_TEXT, TRUE, FALSE, FALSE},
  };
  // The steps run on one button and build on each other. The fourth starts in bitmap mode with an
  // empty file queue: the icon is not set, yet bitmap mode is off afterwards, so all three flags
  // are FALSE.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.command);
    // FALSE is expected even for the steps that change the face, so the result says nothing about
    // success.
    EXPECT_FALSE(b->OnCommand(s.command));
    EXPECT_EQ(b->m_bShowText, s.text);
    EXPECT_EQ(b->m_bShowIcon, s.icon);
    EXPECT_EQ(b->m_bBitmapButton, s.bitmap);
    CTestCmdUI ui;
    ui.m_nID = ID_BUTTON_UP_BITMAP;
    b->OnUpdateCommandUI(&ui);
    // The command for choosing the up picture is enabled exactly while the button is in bitmap
    // mode.
    EXPECT_EQ(ui.m_bEnabled, s.bitmap);
  }
  // An icon file chosen: text and icon together.
  s_files = {PictureFile("icon.bmp", 16, 16)};
  // The last step left the text on, so the icon joins it instead of replacing it.
  b->OnCommand(ID_BUTTON_SHOW_ICON);
  EXPECT_TRUE(b->m_bShowIcon);
  EXPECT_FALSE(b->m_bDefaultIcon);
  Drawn(*b, "button-icon-and-text");
}

TEST_F(ButtonFrame, DefaultIconWithoutADialog) {
  auto* op = new CIconOperator;
  CButtonReserve* b = Add(std::make_unique<CButtonReserve>(nullptr, CButtonReserve::KIND_OPERATOR, Derived(op)));
  EXPECT_TRUE(b->HasDefaultIcon());
  // A bait: a dialog, if one opened, would take this file, and the queue size of 1 checked below
  // shows that none did.
  s_files = {PictureFile("never-asked.bmp", 16, 16)};
  b->OnCommand(ID_BUTTON_SHOW_ICON);
  EXPECT_TRUE(b->m_bShowIcon);
  EXPECT_TRUE(b->m_bDefaultIcon);
  EXPECT_TRUE(b->m_Icon.HasPicture());
  EXPECT_EQ(s_files.size(), 1u);
  CTestCmdUI ui;
  ui.m_nID = ID_BUTTON_DEFAULT_ICON;
  b->OnUpdateCommandUI(&ui);
  EXPECT_TRUE(ui.m_bEnabled);
  Drawn(*b, "button-operator-icon");
  // The default icon is not stored: it comes back from the operator.
  auto back = Load<CButtonReserve>(Store(b));
  ASSERT_TRUE(back);
  // The button is loaded without a document and without InitReserve, so it has the flag but no
  // operator yet to give it the icon.
  EXPECT_TRUE(back->m_bDefaultIcon);
  EXPECT_FALSE(back->m_Icon.HasPicture());
}

TEST_F(ButtonFrame, PicturesThatDoNotDecodeChangeNothing) {
  CButtonReserve* b = General();
  // Bitmap mode comes first, as the commands for the up and down pictures are disabled outside it.
  b->OnCommand(ID_BUTTON_BITMAP_MODE);
  s_files = {PictureFile("up.bmp", 40, 20)};
  b->OnCommand(ID_BUTTON_UP_BITMAP);
  ASSERT_TRUE(b->m_UpBitmap.HasPicture());
  s_files = {BrokenFile("broken.bmp")};
  // The dialog is accepted this time and the decoding fails, a different path from Cancel; the
  // earlier picture must survive it.
  b->OnCommand(ID_BUTTON_UP_BITMAP);
  EXPECT_TRUE(b->m_UpBitmap.HasPicture());
  EXPECT_EQ(b->m_UpBitmap.GetPixelSize(nullptr).cx > 0, true);
  s_files = {PictureFile("down.bmp", 36, 24)};
  b->OnCommand(ID_BUTTON_DOWN_BITMAP);
  b->SetRect(CRect(10, 10, 60, 40));
  const QImage up = Drawn(*b, "button-bitmap-up");
  // The frame covers 10 to 60 across and 10 to 40 down, so (30, 25) lies well inside it and must
  // show the fill colour of the picture file.
  EXPECT_EQ(up.pixel(30, 25), qRgb(0, 120, 200));
  // Set directly instead of through a mouse press; the pressed face is saved as a picture and not
  // compared.
  b->m_bPressed = true;
  Drawn(*b, "button-bitmap-pressed");
}

TEST_F(ButtonFrame, ArchiveOfEverySchema) {
  CButtonReserve* b = General();
  b->m_pFunctions->m_pSelected = b->m_pFunctions->GetAt(2);
  b->m_Text = u"kept";
  // The order follows the commands below: icon, down, up. Switching to bitmap mode in between is
  // expected to take no file.
  s_files = {PictureFile("icon.bmp", 16, 16), PictureFile("down.bmp", 36, 24), PictureFile("up.bmp", 40, 20)};
  b->OnCommand(ID_BUTTON_SHOW_ICON);
  b->OnCommand(ID_BUTTON_BITMAP_MODE);
  b->OnCommand(ID_BUTTON_DOWN_BITMAP);
  b->OnCommand(ID_BUTTON_UP_BITMAP);
  const Bytes stored = Store(b);
  auto back = Load<CButtonReserve>(stored);
  ASSERT_TRUE(back);
  const Bytes again = Store(back.get());
  // Counts the equal bytes from the start and stops at the first difference: if byte 100 differed,
  // the message would report 100, the place to look in the record.
  size_t at = 0;
  while (at < again.size() && at < stored.size() && again[at] == stored[at]) ++at;
  EXPECT_EQ(at, stored.size()) << "first difference of " << again.size() << " and " << stored.size() << " bytes";
  back->m_pDocument = m_doc.get();
  // The function list is needed to turn the stored number 2 back into its caption, which is why
  // the text is checked after InitReserve.
  EXPECT_TRUE(back->InitReserve());
  EXPECT_EQ(back->GetButtonText(), CString(u"Previous Page"));
  EXPECT_EQ(back->m_Text, CString(u"kept"));
  EXPECT_TRUE(back->m_bBitmapButton);
  EXPECT_TRUE(back->m_UpBitmap.HasPicture());
  EXPECT_TRUE(back->m_DownBitmap.HasPicture());

  // Hand-made records: kinds, schemas, and a kind outside 1-3.
  const auto record = [&](unsigned schema, LONG kind, const std::function<void(CArchive&)>& tail) {
    return StoreWith([&](CArchive& ar) {
      TClassTag tags{ar, {}};
      tags.Object("CButtonReserve", schema);
      ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
      // The base part comes from the button at hand; the qualified call keeps the derived fields
      // out, so those are up to the tail.
      b->CRectReserve::Serialize(ar);
      ar << kind;
      tail(ar);
      Zeros(ar, 64);
      ar << kButtonEnd;
    });
  };
  const CIPicture none;
  const struct {
    unsigned schema;
    LONG kind;
    std::function<void(CArchive&)> tail;
    int function;
    BOOL text, defaultIcon;
  } rows[] = {
      {1, 3, [](CArchive& ar) { ar << static_cast<LONG>(1); }, 1, TRUE, FALSE},
      {2, 3,
       [&](CArchive& ar) {
         // The first number is the function, 2, which the row expects back. This tail carries
         // three pictures, all empty.
         ar << static_cast<LONG>(2) << static_cast<LONG>(0) << CString(u"t") << static_cast<LONG>(0);
         CIPicture().Serialize(ar);
         ar << static_cast<LONG>(0);
         CIPicture().Serialize(ar);
         CIPicture().Serialize(ar);
       },
       2, FALSE, FALSE},
      {3, 1,
       [&](CArchive& ar) {
         // For kind 1 the first number is not a function: 1 goes in and the row still expects -1.
         // The default icon is in use and is not stored, so two pictures follow instead of three.
         ar << static_cast<LONG>(1) << CString(u"") << static_cast<LONG>(1) << static_cast<LONG>(1);
         ar << static_cast<LONG>(0);
         CIPicture().Serialize(ar);
         CIPicture().Serialize(ar);
       },
       -1, TRUE, TRUE},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.schema);
    // Receives the value that follows the object. Starting at 0, it cannot match the marker by
    // chance if nothing is read.
    DWORD after = 0;
    auto g = Load<CButtonReserve>(record(r.schema, r.kind, r.tail), 42, &after);
    ASSERT_TRUE(g);
    EXPECT_EQ(after, kButtonEnd);
    EXPECT_EQ(g->m_ButtonKind, r.kind);
    EXPECT_EQ(g->m_FunctionId, r.function);
    EXPECT_EQ(g->m_bShowText, r.text);
    EXPECT_EQ(g->m_bDefaultIcon, r.defaultIcon);
  }
  // The nearest values on either side of the valid range 1 to 3. The tail writes nothing, since
  // the load has to be refused at the kind.
  for (LONG kind : {0, 4}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(LoadCause(record(3, kind, [](CArchive&) {})), CArchiveException::badIndex);
  }
  (void)none;
}

}  // namespace illustrations_test
