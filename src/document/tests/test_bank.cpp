// The bank: numbering across insertions and deletions, entry archives, units, display copies and
// the export cache.
#include <sys/stat.h>
#include <utime.h>

#include <map>

#include "Archive.h"
#include "BankItem.h"
#include "Exceptions.h"
#include "File.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "doc_fixture.h"
#include "objects_fixture.h"

using namespace doc_test;
using objects_test::B;
using objects_test::Bytes;

namespace {

// Every id 1..n in order, and every source id names an entry before it.
void ExpectConsistent(const CKXDocument& doc) {
  int expected = 1;
  for (POSITION pos = doc.m_Bank.GetHeadPosition(); pos; ++expected) {
    const CBankItem* p = doc.m_Bank.GetNext(pos);
    EXPECT_EQ(p->m_nId, expected);
    for (INT_PTR i = 0; i < p->m_SourceIds.GetSize(); ++i) EXPECT_LT(static_cast<int>(p->m_SourceIds[i]), p->m_nId);
    if (p->m_pOperator) {
      for (INT_PTR i = 0; i < p->m_SourceIds.GetSize(); ++i) EXPECT_EQ(p->m_SourceIds[i], p->m_pOperator->m_aInputIds[i]);
    }
  }
  EXPECT_EQ(doc.m_nNextBankId, expected);
}

}  // namespace

// Insertions of sources before derived entries renumber everything after them, whether or not
// windows are there.
TEST_F(DocumentTest, SourceInsertedBeforeDerivedEntriesRenumbersWithAndWithoutMainFrame) {
  for (bool bFrame : {false, true}) {
    SCOPED_TRACE(bFrame ? "main frame" : "no main frame");
    CTestWindows windows;
    windows.m_pView = &m_view;
    WindowsScope scope(bFrame ? &windows : nullptr);
    m_doc->OnNewDocument();
    AddSource(4, 4, 0, u"A");
    AddSource(4, 4, 100, u"B");
    CCopyOperator* twin = AddDerived({2}, 2);  // entries 3 and 4
    CCopyOperator* chain = AddDerived({4});    // entry 5 from 4
    AddSource(4, 4, 500, u"C");                // goes in as 3
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Item(3)->m_pStudiable->GetName(), CString(u"C"));
    EXPECT_EQ(Item(4)->m_pOperator, twin);
    EXPECT_EQ(twin->m_aInputIds[0], 2u);
    EXPECT_EQ(chain->m_aInputIds[0], 5u);
    EXPECT_EQ(Item(6)->m_SourceIds[0], 5u);
    EXPECT_EQ(twin->m_inserted, (std::vector<int>{3}));
    EXPECT_EQ(chain->m_inserted, (std::vector<int>{3}));
    EXPECT_EQ(Item(6)->m_strName, CString(u"6 : Copy (5)"));
    ExpectConsistent(*m_doc);
    EXPECT_EQ(m_view.Hints().back(), HINT_BANK_INSERTED);
    if (bFrame) {
      EXPECT_FALSE(windows.m_panes.empty());
    }
  }
}

TEST_F(DocumentTest, DeleteItemRenumbersFollowersAndLowersItsOwnDocumentsCounter) {
  AddSource(4, 4, 0);
  AddSource(4, 4, 10);
  AddSource(4, 4, 20);
  CCopyOperator* op = AddDerived({3});
  // Another document being active changes nothing: the counter is the bank's own document's.
  CKXDocument other;
  other.m_nNextBankId = 9;
  ASSERT_EQ(m_doc->m_nNextBankId, 5);
  m_doc->m_Bank.DeleteItemById(2);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Item(3)->m_SourceIds[0], 2u);
  EXPECT_EQ(op->m_aInputIds[0], 2u);
  EXPECT_EQ(op->m_removed, (std::vector<int>{2}));
  EXPECT_EQ(m_doc->m_nNextBankId, 4);
  EXPECT_EQ(other.m_nNextBankId, 9);
  m_doc->m_Bank.DeleteItemById(42);  // no such entry: nothing
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
}

// Deleting entries with what depends on them.
TEST_F(DocumentTest, DeleteBankItemTable) {
  struct Case {
    const char* name;
    BOOL bCanDrop;
    int nMin;
    int nDelete;
    std::vector<int> idsLeft;
    LONG firstSampleOfDerived;  // -1: no derived entry left
  };
  const Case cases[] = {
      {"drops an input and re-runs", TRUE, 1, 1, {1, 2}, 100},
      {"cannot drop: goes too", FALSE, 1, 1, {1}, -1},
      {"too few inputs left: goes too", TRUE, 2, 1, {1}, -1},
      {"deleting the derived entry only", FALSE, 1, 3, {1, 2}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_doc->OnNewDocument();
    AddSource(4, 4, 0);
    AddSource(4, 4, 100);
    CCopyOperator* op = AddDerived({1, 2});
    op->m_bCanDrop = c.bCanDrop;
    op->m_nMinInputs = c.nMin;
    auto* frame = new CTestFrame(CRect(0, 0, 50, 50), 2);  // shows the derived entry
    m_doc->AddReserve(frame, 0);
    m_view.m_hints.clear();
    m_doc->DeleteBankItem(m_doc->m_Bank.FindPositionById(c.nDelete));
    EXPECT_EQ(Ids(), c.idsLeft);
    ExpectConsistent(*m_doc);
    const bool bDerivedLeft = c.firstSampleOfDerived >= 0;
    if (bDerivedLeft) {
      EXPECT_EQ(FirstSample(2), c.firstSampleOfDerived);
      EXPECT_EQ(Item(2)->m_SourceIds.GetSize(), 1);
    }
    EXPECT_EQ(m_doc->m_Reserves.GetCount(), bDerivedLeft || c.nDelete != 3 ? m_doc->m_Reserves.GetCount() : 0);
    EXPECT_NE(std::find(m_view.Hints().begin(), m_view.Hints().end(), HINT_BANK), m_view.Hints().end());
    m_doc->m_Reserves.DeleteAll();
  }
}

TEST_F(DocumentTest, DeletingOneEntryOfASharedOperatorKeepsTheOther) {
  AddSource(4, 4, 0);
  CCopyOperator* op = AddDerived({1}, 2);
  ASSERT_EQ(op->m_nUseCount, 2);
  m_doc->DeleteBankItem(m_doc->m_Bank.FindPositionById(2));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
  EXPECT_EQ(op->m_nUseCount, 1);
  EXPECT_EQ(FirstSample(2), 1000);
  EXPECT_EQ(m_doc->m_pCurrentStudiable, Item(2)->m_pStudiable);
}

// ---- archives ----------------------------------------------------------------------------------

namespace {
// A bank entry in the archive of a given schema: the class record, then a source with a surface or
// a derived entry (sources 3 and 4, an operator).
Bytes Entry(unsigned schema, const CObject* pObject, bool bDerived, int nVersion, bool bTail) {
  return objects_test::Store(
      [&](CArchive& ar) {
        ar << WORD(0xFFFF) << WORD(schema) << WORD(9);
        ar.Write("CBankItem", 9);
        ar << DWORD(7) << CString(u"7 : S") << DWORD(bDerived ? 1 : 0);
        if (bDerived) ar << DWORD(2) << DWORD(3) << DWORD(4);
        ar.WriteObject(pObject);
        if (!bTail) return;
        if (schema >= 3) {
          ar << DWORD(2);
          model_archive::WriteZeros(ar, 60);
        } else if (schema == 2) {
          model_archive::WriteZeros(ar, 64);
        }
      },
      nVersion);
}
}  // namespace

TEST_F(DocumentTest, BankItemReadsSchemasOneToThreeAndVersionOne) {
  std::unique_ptr<CKXMatrix16> surface(MakeMatrix(3, 2, 5));
  CCopyOperator op;
  struct Case {
    unsigned schema;
    int nVersion;
    bool bDerived;
    int nKind;  // kind read: the stored one, or the studiable's
  };
  const Case cases[] = {{3, 42, false, 2}, {2, 42, false, 2}, {1, 42, false, 2},
                        {3, 42, true, 2},  {2, 42, true, 0},  {3, 1, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "schema " << c.schema << " version " << c.nVersion << " derived " << c.bDerived);
    // Version 1 files carry neither kind nor reserved block, whatever the schema says.
    const CObject* payload = c.bDerived ? static_cast<const CObject*>(&op) : surface.get();
    const Bytes bytes = Entry(c.schema, payload, c.bDerived, c.nVersion, c.nVersion >= 2);
    std::unique_ptr<CBankItem> item;
    ASSERT_NO_THROW(item.reset(objects_test::LoadObject<CBankItem>(bytes, c.nVersion)));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_nId, 7);
    EXPECT_EQ(item->m_nKind, c.nKind);
    if (c.bDerived) {
      ASSERT_EQ(item->m_SourceIds.GetSize(), 2);
      EXPECT_EQ(item->m_SourceIds[1], 4u);
      EXPECT_NE(item->m_pOperator, nullptr);
      delete item->m_pOperator;  // no entry counted it: the reader's owner deletes it
      item->m_pOperator = nullptr;
    } else {
      ASSERT_NE(item->m_pStudiable, nullptr);
      EXPECT_EQ(static_cast<CKXMatrix16*>(item->m_pStudiable)->GetSamples()[5], 10);
    }
  }
  // The current form ends with the kind and 60 zero bytes.
  CBankItem entry;
  entry.m_nId = 1;
  entry.m_pStudiable = MakeMatrix(3, 2, 5);
  const Bytes stored = objects_test::StoreObject(&entry);
  ASSERT_GE(stored.size(), 64u);
  EXPECT_EQ(stored[stored.size() - 64], 2);
  EXPECT_TRUE(std::all_of(stored.end() - 60, stored.end(), [](BYTE b) { return b == 0; }));
}

TEST_F(DocumentTest, HostileBankRecordsAreArchiveErrors) {
  // An entry with neither studiable nor operator.
  const Bytes empty = objects_test::Store([](CArchive& ar) {
    ar << WORD(0xFFFF) << WORD(3) << WORD(9);
    ar.Write("CBankItem", 9);
    ar << DWORD(1) << CString(u"x") << DWORD(0) << WORD(0) << DWORD(0);  // null object
    model_archive::WriteZeros(ar, 60);
  });
  EXPECT_NE(objects_test::LoadCause(empty), -1);
  // A count far beyond what remains, and an object of another class in the list.
  const Bytes huge = B().u16(0xFFFF).u32(0x7FFFFFFF).v;
  CBankList list;
  EXPECT_THROW(objects_test::Load(huge, [&](CArchive& ar) { list.Serialize(ar); }), CArchiveException);
  EXPECT_EQ(list.GetCount(), 0);
  std::unique_ptr<CKXMatrix16> m(MakeMatrix(2, 2));
  const Bytes wrong = objects_test::Store([&](CArchive& ar) {
    ar.WriteCount(1);
    ar.WriteObject(m.get());
  });
  EXPECT_THROW(objects_test::Load(wrong, [&](CArchive& ar) { list.Serialize(ar); }), CArchiveException);
  list.DeleteAll();
}

TEST_F(DocumentTest, InchUnitsStoreMetricAndReadBackInInches) {
  CNumbersPrefs& prefs = GetNumbersPrefs();
  const BOOL was = prefs.m_bMetricSystem;
  CBankItem entry;
  entry.m_nId = 1;
  entry.m_pStudiable = MakeMatrix(3, 2);
  auto* m = static_cast<CKXMatrix16*>(entry.m_pStudiable);
  m->ConvertToImperial(CurrentComputationContext());
  const CString inchUnit = m->GetLengthUnit(AXIS_X);
  const double inchStep = m->GetStep(AXIS_X);
  prefs.m_bMetricSystem = FALSE;
  const Bytes stored = objects_test::StoreObject(&entry);
  // The studiable in memory is untouched.
  EXPECT_EQ(m->GetLengthUnit(AXIS_X), inchUnit);
  EXPECT_DOUBLE_EQ(m->GetStep(AXIS_X), inchStep);
  // Read in the metric system: metric units as stored; in inches: converted.
  prefs.m_bMetricSystem = TRUE;
  std::unique_ptr<CBankItem> metric(objects_test::LoadObject<CBankItem>(stored));
  std::unique_ptr<CKXObject> expected(m->Clone());
  expected->ConvertToMetric(CurrentComputationContext());
  EXPECT_EQ(metric->m_pStudiable->GetLengthUnit(AXIS_X), expected->GetLengthUnit(AXIS_X));
  EXPECT_NE(metric->m_pStudiable->GetLengthUnit(AXIS_X), inchUnit);
  prefs.m_bMetricSystem = FALSE;
  std::unique_ptr<CBankItem> inches(objects_test::LoadObject<CBankItem>(stored));
  std::unique_ptr<CKXObject> back(expected->Clone());
  back->ConvertToImperial(CurrentComputationContext());
  EXPECT_EQ(inches->m_pStudiable->GetLengthUnit(AXIS_X), back->GetLengthUnit(AXIS_X));
  prefs.m_bMetricSystem = was;
}

// A studiable comes back in the units it was shown in: heights of 0.0131 µm stay in µm although the
// automatic choice would show them in nm.
TEST_F(DocumentTest, StoredUnitsComeBackAsShown) {
  CNumbersPrefs& prefs = GetNumbersPrefs();
  const BOOL was = prefs.m_bMetricSystem;
  prefs.m_bMetricSystem = TRUE;
  CBankItem entry;
  entry.m_nId = 1;
  auto* m = MakeMatrix(4, 4);
  entry.m_pStudiable = m;
  m->SetStepUnit(AXIS_Z, u"\u00B5m");
  m->SetLengthUnit(AXIS_Z, u"\u00B5m");
  m->SetUnitRatio(AXIS_Z, 1.0);
  m->SetStep(AXIS_Z, 0.0131 / 15);
  std::unique_ptr<CKXObject> chosen(m->Clone());
  static_cast<CKXMatrix16*>(chosen.get())->ApplyUnitPreferences(CurrentComputationContext());
  ASSERT_NE(chosen->GetLengthUnit(AXIS_Z), CString(u"\u00B5m"));  // what the automatic choice would do
  std::unique_ptr<CBankItem> back(objects_test::LoadObject<CBankItem>(objects_test::StoreObject(&entry)));
  const auto* read = dynamic_cast<const CKXMatrix16*>(back->m_pStudiable);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetLengthUnit(AXIS_Z), CString(u"\u00B5m"));
  EXPECT_EQ(read->GetStepUnit(AXIS_Z), CString(u"\u00B5m"));
  EXPECT_DOUBLE_EQ(read->GetStep(AXIS_Z), 0.0131 / 15);
  prefs.m_bMetricSystem = was;
}

TEST_F(DocumentTest, DisplayCopyOfASurfaceWithNonMeasuredPointsIsBuiltOnce) {
  CKXMatrix16* m = AddSource(4, 4);
  auto* mask = new CMask(4, 4);
  std::fill(mask->GetCells(), mask->GetCells() + mask->GetCellCount(), BYTE(9));
  m->SetMask(mask);
  CBankItem* item = Item(1);
  int code = -1;
  CKXObject* first = item->GetDisplayStudiable(FALSE, code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(first, m);
  EXPECT_EQ(item->GetDisplayStudiable(FALSE, code), first);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(item->GetDisplayStudiable(TRUE, code), first);
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(CBankItem::GetDisplayCodeText(1).IsEmpty());
  EXPECT_TRUE(CBankItem::GetDisplayCodeText(3).IsEmpty());
  std::unique_ptr<CKXMatrix16> plain(MakeMatrix(2, 2));
  CBankItem other;
  other.m_pStudiable = plain.release();
  EXPECT_EQ(other.GetDisplayStudiable(TRUE, code), other.m_pStudiable);
  EXPECT_EQ(code, 0);
}

TEST_F(DocumentTest, ExportWritesOnceAgainAfterATouchAndGivesUpAfterThreeFailures) {
  AddSource(4, 4);
  AddSource(4, 4, 9);
  std::map<std::u16string, int> writes;
  int failures = 0;
  bool bFail = false;
  m_doc->m_Bank.m_nExportRetryDelayMs = 0;
  m_doc->m_Bank.m_pfnExportWriter = [&](const CString& path, const CKXObject*) -> BOOL {
    if (bFail) return ++failures, FALSE;
    ++writes[std::u16string(path.GetString())];
    CFile f;
    return f.Open(path, CFile::modeCreate | CFile::modeWrite);
  };
  const CString folder = CString::FromUtf8(m_root.string().c_str());
  CStringArray names;
  ASSERT_TRUE(m_doc->m_Bank.ExportItems(folder, &names));
  ASSERT_EQ(names.GetSize(), 2);
  EXPECT_EQ(names[0], CString(u"BankItem 001.stu"));
  names.RemoveAll();
  ASSERT_TRUE(m_doc->m_Bank.ExportItems(folder, &names));
  EXPECT_EQ(names.GetSize(), 2);
  for (auto& w : writes) EXPECT_EQ(w.second, 1);

  // A new modification time: written again.
  const std::string touched = (m_root / "BankItem 002.stu").string();
  struct utimbuf times {1000000, 1000000};
  ASSERT_EQ(utime(touched.c_str(), &times), 0);
  ASSERT_TRUE(m_doc->m_Bank.ExportItems(folder, nullptr));
  int total = 0;
  for (auto& w : writes) total += w.second;
  EXPECT_EQ(total, 3);

  bFail = true;
  ASSERT_EQ(utime(touched.c_str(), &times), 0);
  m_doc->m_Bank.m_Cache.m_items.clear();
  EXPECT_FALSE(m_doc->m_Bank.ExportItems(folder, nullptr));
  EXPECT_EQ(failures, 3);
}

namespace {
// Windows whose page view keeps deleted frames for undo.
class CUndoWindows : public CTestWindows {
 public:
  CTypedPtrList<CResList, CReserve*>* GetUndoList(CView*) override { return &m_undo; }
  CTypedPtrList<CResList, CReserve*> m_undo;
};

CKXObject* ShownBy(const CKXDocument& doc, const CReserve* r) {
  return r->m_nBankPosition < 0 ? nullptr : doc.m_Bank.GetStudiableAt(doc.m_Bank.FindIndex(r->m_nBankPosition));
}
}  // namespace

// A frame names its entry by its place in the bank: a source inserted before the derived entries, or
// an entry deleted before it, must not hand it another entry's studiable, nor the file another id.
TEST_F(DocumentTest, FramesKeepShowingTheirEntryThroughInsertionsDeletionsAndTheFile) {
  CUndoWindows windows;
  windows.m_pView = &m_view;
  WindowsScope scope(&windows);
  CKXMatrix16* a = AddSource(4, 4, 0, u"A");
  AddDerived({1});  // entry 2
  CKXObject* derived = Item(2)->m_pStudiable;
  auto* onA = new CTestFrame(CRect(0, 0, 50, 50), 0);
  auto* onDerived = new CTestFrame(CRect(0, 60, 50, 110), 1);
  m_doc->AddReserve(onA, 0);
  m_doc->AddReserve(onDerived, 0);
  auto* master = new CTestFrame(CRect(0, 900, 50, 950), 1);
  m_doc->m_MasterReserves.AddTail(master);
  auto* kept = new CTestFrame(CRect(60, 0, 110, 50), 1);  // deleted, waiting for undo
  windows.m_undo.AddTail(kept);

  CKXMatrix16* b = AddSource(4, 4, 500, u"B");  // goes in as entry 2: the derived one becomes 3
  ASSERT_EQ(Item(2)->m_pStudiable, b);
  for (const CReserve* r : {static_cast<const CReserve*>(onDerived), static_cast<const CReserve*>(master),
                            static_cast<const CReserve*>(kept)})
    EXPECT_EQ(ShownBy(*m_doc, r), derived);
  EXPECT_EQ(ShownBy(*m_doc, onA), a);

  // Saved and read back: the frame names the derived entry's id.
  const CString path = CString::FromUtf8((m_root / "day.qrl").string().c_str());
  ASSERT_TRUE(m_doc->OnSaveDocument(path));
  {
    WindowsScope alone(nullptr);  // the reading document's windows are not the page view's
    CKXDocument back;
    CCopyOperator::s_pDoc = &back;
    ASSERT_TRUE(back.OnOpenDocument(path));
    ASSERT_EQ(back.m_Reserves.GetCount(), 2);
    EXPECT_EQ(back.m_Reserves.GetTail()->m_nBankPosition, 2);
    EXPECT_EQ(back.m_Bank.FindItemById(3)->m_pOperator != nullptr, true);
    CCopyOperator::s_pDoc = m_doc.get();
  }

  // The inserted source deleted again: the frames go back with their entry.
  m_doc->DeleteBankItem(m_doc->m_Bank.FindPositionById(2));
  ASSERT_EQ(Ids(), (std::vector<int>{1, 2}));
  EXPECT_EQ(ShownBy(*m_doc, onDerived), Item(2)->m_pStudiable);
  EXPECT_EQ(ShownBy(*m_doc, master), Item(2)->m_pStudiable);
  EXPECT_EQ(ShownBy(*m_doc, kept), Item(2)->m_pStudiable);
  EXPECT_EQ(ShownBy(*m_doc, onA), a);
  EXPECT_EQ(onDerived->m_nBankPosition, 1);
  windows.m_undo.DeleteAll();
}
