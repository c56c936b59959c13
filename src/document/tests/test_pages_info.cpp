// Pages information: records made on demand, archives, and the main studiable of a page.
#include "ControlItem.h"
#include "DocPagesInfo.h"
#include "DocumentHeader.h"
#include "Exceptions.h"
#include "doc_fixture.h"
#include "objects_fixture.h"

using namespace doc_test;
using objects_test::B;
using objects_test::Bytes;

namespace {
std::vector<CString> Names(CDocPagesInfo& info) {
  std::vector<CString> v;
  for (POSITION pos = info.m_Pages.GetHeadPosition(); pos;) v.push_back(info.m_Pages.GetNext(pos)->GetName());
  return v;
}

// A frame with studiables of its own.
class COwnStudiablesFrame : public CReserve {
 public:
  BOOL HasOwnStudiables() const override { return TRUE; }
  void GetOwnStudiables(CPtrArray& a) const override {
    a.RemoveAll();
    for (CKXObject* p : m_own) a.Add(p);
  }
  std::vector<CKXObject*> m_own;
};
}  // namespace

// Asking past the records names every record after its own page, once.
TEST(PagesInfo, RecordsPastTheEndAreNamedForTheirOwnPages) {
  CDocPagesInfo info;
  info.InsertPage(1);
  info.InsertPage(2);
  info.SetPageName(2, u"Summary");
  ASSERT_NE(info.GetPageInfo(5), nullptr);
  EXPECT_EQ(Names(info), (std::vector<CString>{u"Page 1", u"Summary", u"Page 3", u"Page 4", u"Page 5"}));
  // Each keystroke of the name field edits the same record.
  for (const char16_t* name : {u"R", u"Re", u"Res"}) info.SetPageName(5, name);
  EXPECT_EQ(info.GetCount(), 5);
  EXPECT_EQ(info.GetPageName(5), CString(u"Res"));
  EXPECT_EQ(info.GetPageInfo(0), nullptr);
  EXPECT_EQ(info.GetPageName(0), CString(u"Page 0"));
  // Insertion before a record, at the head for n < 1; removal out of range does nothing.
  info.InsertPage(2);
  info.InsertPage(-3);
  EXPECT_EQ(info.GetCount(), 7);
  EXPECT_EQ(info.GetPageName(1), CString(u"Page -3"));
  EXPECT_EQ(info.GetPageName(3), CString(u"Page 2"));
  info.RemovePage(0);
  info.RemovePage(8);
  EXPECT_EQ(info.GetCount(), 7);
  info.RemovePage(1);
  EXPECT_EQ(info.GetPageName(1), CString(u"Page 1"));
}

TEST(PagesInfo, ArchiveRoundTripSchemaOneAndHostileCounts) {
  CDocPagesInfo info;
  info.InsertPage(1);
  info.InsertPage(2);
  info.InsertPage(3);
  info.SetPageBankStudiable(1, 4);
  info.SetPageFrameStudiable(2, 3, 1);
  info.GetPageInfo(3)->m_nKind = 7;  // refers to nothing
  const Bytes bytes = objects_test::StoreObject(&info);
  std::unique_ptr<CDocPagesInfo> back(objects_test::LoadObject<CDocPagesInfo>(bytes));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetCount(), 3);
  EXPECT_EQ(back->GetPageInfo(1)->m_nBankId, 4);
  EXPECT_EQ(back->GetPageInfo(2)->m_nKind, CPageInfo::KIND_FRAME);
  EXPECT_EQ(back->GetPageInfo(2)->m_nFrameIndex, 3);
  EXPECT_EQ(back->GetPageInfo(2)->m_nStudiableIndex, 1);
  EXPECT_EQ(back->GetPageInfo(3)->m_nKind, 7);

  // A record of schema 1: name and bank id.
  const Bytes schema1 = B().newClass("CDocPagesInfo", 1).i32(1).newClass("CPageInfo", 1).wide(u"Old").i32(6).v;
  std::unique_ptr<CDocPagesInfo> old(objects_test::LoadObject<CDocPagesInfo>(schema1));
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->GetPageInfo(1)->m_nKind, CPageInfo::KIND_BANK);
  EXPECT_EQ(old->GetPageInfo(1)->m_nBankId, 6);
  EXPECT_EQ(old->GetPageName(1), CString(u"Old"));

  // Counts beyond what remains or negative, and records of another class.
  EXPECT_NE(objects_test::LoadCause(B().newClass("CDocPagesInfo", 1).i32(0x7FFFFFFF).v), -1);
  EXPECT_NE(objects_test::LoadCause(B().newClass("CDocPagesInfo", 1).i32(-1).v), -1);
  EXPECT_NE(objects_test::LoadCause(B().newClass("CDocPagesInfo", 1).i32(1).newClass("CObList", 1).u16(0).zeros(4).v), -1);
}

TEST_F(DocumentTest, MainStudiableOfAPage) {
  CDocPagesInfo* info = m_doc->GetPagesInfo(TRUE);
  ASSERT_EQ(info, m_doc->GetPagesInfo(FALSE));
  EXPECT_EQ(info->GetCount(), 1);
  CKXMatrix16* source = AddSource();
  info->SetPageBankStudiable(1, 1);
  EXPECT_EQ(info->GetPageStudiable(1, m_doc.get()), source);

  auto* frame = new COwnStudiablesFrame;
  std::unique_ptr<CKXMatrix16> own(MakeMatrix(2, 2));
  frame->m_own = {nullptr, own.get()};
  m_doc->AddReserve(new CTestFrame(CRect(0, 0, 30, 30)), 0);
  m_doc->AddReserve(frame, 0);
  info->SetPageFrameStudiable(2, 1, 1);
  EXPECT_EQ(info->GetPageStudiable(2, m_doc.get()), own.get());
  // The frame is gone: nothing, and the record falls back to bank id 0 while the bank has entries.
  m_doc->RemoveReserve(frame);
  delete frame;
  EXPECT_EQ(info->GetPageStudiable(2, m_doc.get()), nullptr);
  EXPECT_EQ(info->GetPageInfo(2)->m_nKind, CPageInfo::KIND_BANK);
  EXPECT_EQ(info->GetPageInfo(2)->m_nBankId, 0);
  // With an empty bank the record is left as it is.
  info->SetPageFrameStudiable(3, 9, 0);
  m_doc->m_Bank.DeleteAll();
  EXPECT_EQ(info->GetPageStudiable(3, m_doc.get()), nullptr);
  EXPECT_EQ(info->GetPageInfo(3)->m_nKind, CPageInfo::KIND_FRAME);

  // The assignment copies the records.
  CDocPagesInfo copy;
  copy = *info;
  EXPECT_EQ(copy.GetCount(), info->GetCount());
  copy.SetPageName(1, u"Changed");
  EXPECT_EQ(info->GetPageName(1), CString(u"Page 1"));
}

// ---- OLE items ---------------------------------------------------------------------------------

TEST_F(DocumentTest, ControlItemsFollowTheirFrames) {
  auto* frame = new CReserve;
  frame->SetRect(CRect(10, 10, 110, 60));
  m_doc->AddReserve(frame, 0);
  auto* item = new CControlItem(m_doc.get(), frame);
  EXPECT_EQ(m_doc->GetItemCount(), 1);
  EXPECT_FALSE(item->CreateFromClsid(nullptr));  // no ActiveX here

  // No extent, not active: the frame stays.
  m_view.m_hints.clear();
  EXPECT_FALSE(item->SyncExtent());
  EXPECT_TRUE(m_view.m_hints.empty());
  // A new extent is stored; the frame keeps its rectangle.
  item->SetExtent(CSize(2540, 1270));
  EXPECT_TRUE(item->SyncExtent());
  EXPECT_EQ(item->m_sizeFrameExtent, CSize(2540, 1270));
  EXPECT_EQ(frame->m_rect, CRect(10, 10, 110, 60));
  EXPECT_FALSE(item->SyncExtent());  // unchanged now
  // Moving the item moves its frame.
  EXPECT_TRUE(item->OnChangeItemPosition(CRect(20, 30, 120, 80)));
  EXPECT_EQ(frame->m_rect, CRect(20, 30, 120, 80));
  CRect where;
  item->OnGetItemPosition(where);
  EXPECT_TRUE(where.IsRectEmpty());  // no view: nothing to place it in

  // Archive: the item, then 64 zero bytes; read back with its extent (with the document's item
  // class holding the name, as a document's serialisation makes it).
  EnsureClassRegistered(RUNTIME_CLASS(CControlItem));
  const Bytes bytes = objects_test::StoreObject(item);
  ASSERT_GE(bytes.size(), 64u);
  EXPECT_TRUE(std::all_of(bytes.end() - 64, bytes.end(), [](BYTE b) { return b == 0; }));
  std::unique_ptr<CControlItem> back(objects_test::LoadObject<CControlItem>(bytes));
  ASSERT_NE(back, nullptr);
  CSize extent;
  EXPECT_TRUE(back->GetExtent(&extent));
  EXPECT_EQ(extent, CSize(2540, 1270));
  EXPECT_EQ(back->m_pReserve, nullptr);
  // Emptying the document deletes its items.
  m_doc->DeleteContents();
  EXPECT_EQ(m_doc->GetItemCount(), 0);
}

// Reading after a legacy twin held the name still makes items of this class: every serialisation of
// the document makes it current.
class CLegacyControlItem : public COleClientItem {
  DECLARE_SERIAL(CLegacyControlItem)
};
IMPLEMENT_SERIAL_ALTERNATIVE(CLegacyControlItem, COleClientItem, 1, "CControlItem")

TEST_F(DocumentTest, ClassRegistrationSwitchesBackForEveryRead) {
  EnsureClassRegistered(RUNTIME_CLASS(CControlItem));
  CControlItem item;
  item.SetExtent(CSize(5, 6));
  const Bytes bytes = objects_test::StoreObject(&item);
  EnsureClassRegistered(RUNTIME_CLASS(CLegacyControlItem));
  RegisterDocumentClasses();  // the preview's item class registered last holds the name
  EXPECT_EQ(CRuntimeClass::FromName("CControlItem"), &KXSpecial::CControlItem::classCControlItem);
  ASSERT_TRUE(m_doc->OnSaveDocument(CString::FromUtf8((m_root / "d.qrl").string().c_str())));
  EXPECT_EQ(CRuntimeClass::FromName("CControlItem"), RUNTIME_CLASS(CControlItem));
  std::unique_ptr<CObject> back(objects_test::LoadObject<CObject>(bytes));
  EXPECT_NE(dynamic_cast<CControlItem*>(back.get()), nullptr);
}
