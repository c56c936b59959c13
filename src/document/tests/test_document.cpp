// The document's life cycle: new documents, printer defaults, profile values, opening refusals.
#include "DC.h"
#include "VelkBridge.h"
#include "PrintDlg.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "doc_fixture.h"

using namespace doc_test;

namespace {
// Sets a default printer for the length of a test. The destructor runs even when an ASSERT leaves
// the test early, so later tests don't inherit the printer. It goes back to no printer, not to the
// one set before, so scopes must not be nested.
struct PrinterScope {
  PrinterScope(const WCHAR* device, short orientation, short paper) {
    DEVMODE dm{};
    // dmFields says which DEVMODE members hold a value; the other members stay zero.
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    dm.dmOrientation = orientation;
    dm.dmPaperSize = paper;
    SetDefaultPrinter(device, &dm);
  }
  ~PrinterScope() { SetDefaultPrinter(nullptr, nullptr); }
};
}  // namespace

TEST_F(DocumentTest, NewDocumentDefaults) {
  CKXDocument other;
  ASSERT_TRUE(m_doc->OnNewDocument());
  ASSERT_TRUE(other.OnNewDocument());
  EXPECT_EQ(m_doc->m_nPageCount, 1);
  EXPECT_EQ(m_doc->m_nNextBankId, 1);
  EXPECT_EQ(m_doc->m_nPaletteCount, 4);
  EXPECT_EQ(m_doc->m_Palettes.GetSize(), DOCUMENT_PALETTE_SLOTS);
  EXPECT_EQ(m_doc->m_nFormatVersion, 42);
  EXPECT_EQ(m_doc->m_sizeStoredPage, CSize(-1, -1));
  EXPECT_NE(m_doc->m_nClipboardFormat, 0);
  // Two documents alive at once must not share a clipboard format, which is why a second one is
  // created.
  EXPECT_NE(m_doc->m_nClipboardFormat, other.m_nClipboardFormat);
  EXPECT_FALSE(m_doc->IsModified());
  // Emptying the bank resets the counter.
  AddSource();
  // The first entry took id 1, so the counter moved to 2. Calling OnNewDocument again on the same
  // object must undo that.
  EXPECT_EQ(m_doc->m_nNextBankId, 2);
  m_doc->OnNewDocument();
  EXPECT_TRUE(m_doc->m_Bank.IsEmpty());
  EXPECT_EQ(m_doc->m_nNextBankId, 1);
}

TEST_F(DocumentTest, PrinterDefaultsWithAndWithoutAPrinter) {
  // No printer: the defaults.
  m_doc->OnNewDocument();
  EXPECT_EQ(m_doc->m_sizePrinterPage, CSize(188, 269));
  EXPECT_EQ(m_doc->m_nOrientation, 1);
  EXPECT_EQ(m_doc->m_nPaperSize, 9);
  // This size is in page units, 960 per 254 mm, and the one above is in millimetres. They agree
  // only to the nearest millimetre: 709 units are 187.6 mm, shown as 188, while 188 mm converted
  // back would give 711.
  EXPECT_EQ(m_doc->GetPrinterPageSize(nullptr), CSize(709, 1017));
  PRINTDLG none{};
  EXPECT_FALSE(GetPrinterDeviceDefaults(&none));
  EXPECT_EQ(none.hDevMode, nullptr);

  // A4 landscape.
  PrinterScope printer(u"Office laser", DMORIENT_LANDSCAPE, DMPAPER_A4);
  m_doc->OnNewDocument();
  EXPECT_EQ(m_doc->m_sizePrinterPage, CSize(297, 210));
  EXPECT_EQ(m_doc->m_nOrientation, 2);
  // Landscape swaps the A4 sides before the conversion. MulDiv rounds to nearest, so 297 mm gives
  // 1123 units and 210 mm gives 794.
  EXPECT_EQ(m_doc->GetPrinterPageSize(nullptr), CSize(MulDiv(297, 960, 254), MulDiv(210, 960, 254)));
  EXPECT_EQ(m_doc->m_nPageWidth, MulDiv(297, 960, 254));
  // A record without its device names gives the default size.
  PRINTDLG pd{};
  ASSERT_TRUE(GetPrinterDeviceDefaults(&pd));
  // Kept aside so that the handle can be put back and freed at the end.
  HGLOBAL names = pd.hDevNames;
  pd.hDevNames = nullptr;
  EXPECT_EQ(m_doc->GetPrinterPageSize(&pd), CSize(709, 1017));
  pd.hDevNames = names;
  auto* dm = static_cast<DEVMODE*>(GlobalLock(pd.hDevMode));
  // Only this record turns to portrait; the default printer stays landscape. Getting 794 by 1123
  // shows that the size comes from the record passed in.
  dm->dmOrientation = DMORIENT_PORTRAIT;
  EXPECT_EQ(m_doc->GetPrinterPageSize(&pd), CSize(MulDiv(210, 960, 254), MulDiv(297, 960, 254)));
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
  // Only the default printer's device answers.
  CDC dc;
  EXPECT_FALSE(dc.CreateIC(u"winspool", u"Another printer", nullptr, nullptr));
  ASSERT_TRUE(dc.CreateIC(u"winspool", u"Office laser", nullptr, nullptr));
  EXPECT_TRUE(dc.IsPrinting());
  EXPECT_EQ(dc.StartDoc(u"x"), SP_ERROR);  // an information context prints nothing
}

TEST_F(DocumentTest, ProfileValuesReadByTheConstructor) {
  struct Case {
    int nStoredLevel;
    int nExpectedLevel;
    int nStoredUse;
    BOOL bExpectedUse;
  };
  // A level out of range becomes 1 and not the nearest bound: both 10 and -2 give 1, while 7 is
  // kept. A nonzero flag such as 5 reads as TRUE.
  for (const Case c : {Case{10, 1, 5, TRUE}, Case{-2, 1, 0, FALSE}, Case{7, 7, 1, TRUE}}) {
    ShellWriteProfileInt(u"Settings\\Compression", u"Compression Level", c.nStoredLevel);
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, u"Settings\\MasterPage", u"Use Master Page on New Document",
                                       c.nStoredUse);
    // Created after the writes, because the constructor is what reads the profile.
    CKXDocument doc;
    EXPECT_EQ(doc.m_nCompressionLevel, c.nExpectedLevel);
    EXPECT_EQ(doc.m_bUseMasterPage, c.bExpectedUse);
  }
  CKXDocument doc;
  doc.OnToggleUseMasterPage();
  // The last case stored 1, so the toggle must store 0 at once. The fallback of -1 tells a missing
  // value from a stored 0.
  EXPECT_EQ(CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, u"Settings\\MasterPage",
                                              u"Use Master Page on New Document", -1),
            0);
}

TEST_F(DocumentTest, OpeningSomethingThatIsNotADocumentFails) {
  EXPECT_FALSE(m_doc->OnOpenDocument(nullptr));
  EXPECT_FALSE(m_doc->OnOpenDocument(u"/tmp/surface.vlk"));
  // A refused open must not leave another mode behind, since DeleteContents acts on it.
  EXPECT_EQ(m_doc->m_nOpenMode, OPEN_PLAIN);
}

TEST_F(DocumentTest, DeleteContentsEmptiesEverythingButAMergedDocument) {
  AddSource();
  m_doc->AddReserve(new CTestFrame(CRect(0, 0, 40, 40), 0), 0);
  // In merge mode the open document's content is kept, because the merged file is added to it.
  m_doc->m_nOpenMode = OPEN_MERGE;
  m_doc->DeleteContents();
  EXPECT_EQ(m_doc->m_Reserves.GetCount(), 1);
  m_doc->m_nOpenMode = OPEN_PLAIN;
  m_doc->DeleteContents();
  EXPECT_TRUE(m_doc->m_Reserves.IsEmpty());
  EXPECT_TRUE(m_doc->m_Bank.IsEmpty());
  // This pointer refers to a studiable of the bank, so it must be cleared along with it.
  EXPECT_EQ(m_doc->m_pCurrentStudiable, nullptr);
}

TEST_F(DocumentTest, SurfaceFilesLoadIntoTheBank) {
  std::unique_ptr<CKXMatrix16> surface(MakeMatrix(16, 16, 3, u"Measured"));
  const CString path = CString::FromUtf8((m_root / "measured.vlk").string().c_str());
  ASSERT_TRUE(SaveVelkObject(path, surface.get()));
  ASSERT_TRUE(m_doc->LoadAndInsertSurface(path, 0, nullptr));
  ASSERT_EQ(m_doc->m_Bank.GetCount(), 1);
  EXPECT_EQ(m_doc->m_Bank.GetHead()->m_pStudiable->GetStudiableType(), STUDIABLE_SURFACE);
  EXPECT_EQ(m_view.Hints().back(), HINT_STUDIABLE_INSERTED);
  EXPECT_FALSE(m_doc->LoadAndInsertSurface(nullptr, 0, nullptr));
  EXPECT_FALSE(m_doc->LoadAndInsertSurface(CString::FromUtf8((m_root / "missing.vlk").string().c_str()), 0, nullptr));
  // Neither failed load may leave an entry behind.
  EXPECT_EQ(m_doc->m_Bank.GetCount(), 1);
  // The document saved with its surface opens with it again.
  const CString doc = CString::FromUtf8((m_root / "analysis.qrl").string().c_str());
  EXPECT_TRUE(m_doc->OnSaveDocument(doc));
  EXPECT_TRUE(m_doc->OnOpenDocument(doc));
  // The same object reopens its own file, so one entry, not two, shows that a plain open replaces
  // the bank.
  ASSERT_EQ(m_doc->m_Bank.GetCount(), 1);
  EXPECT_EQ(m_doc->m_Bank.GetHead()->m_pStudiable->GetStudiableType(), STUDIABLE_SURFACE);
}
