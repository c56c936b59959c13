// Request lists, binds and shared bind references in one process.
#include <gtest/gtest.h>

#include <string>

#include "AmbruleTestUtils.h"
#include "Exceptions.h"
#include "RequestList.h"
#include "RodizName.h"

namespace {

struct CRecordingServer : CServer {
  std::string* log;
  BOOL accept = TRUE;
  CRequestList* pending = nullptr;
  explicit CRecordingServer(std::string* l) : log(l) {}
  BOOL AcceptBind(CBind*, const void*) override { return accept; }
  void EndBind(CBind* b) override { *log += b->IsBound() ? "end(bound)," : "end,"; }
  void Request(CBind*, CRequestList* list) override {
    *log += "request,";
    pending = list;
  }
};

struct CRecordingClient : CSafeClient {
  std::string* log;
  CRequestList* answer = nullptr;
  explicit CRecordingClient(std::string* l) : log(l) {}
  void BindEnded(CBind* b) override { *log += b->IsBound() ? "ended(bound)," : "ended,"; }
  void Response(CBind*, CRequestList* list) override {
    *log += "response,";
    answer = list;
  }
};

}  // namespace

TEST(Binds, InProcessExchangeAndUnbindOrder) {
  std::string log;
  CRecordingServer server(&log);
  CRecordingClient client(&log);
  CBind bind;
  EXPECT_FALSE(bind.Bind(&client, nullptr, nullptr));
  server.accept = FALSE;
  EXPECT_FALSE(bind.Bind(&client, &server, nullptr));
  server.accept = TRUE;
  ASSERT_TRUE(bind.Bind(&client, &server, nullptr));
  EXPECT_FALSE(bind.Bind(&client, &server, nullptr));  // already bound: the server is not asked

  auto* list = new CRequestList(7);
  bind.Send(list);
  EXPECT_EQ(server.pending, list);
  EXPECT_EQ(list->GetBind(), &bind);
  list->SetStatus(REQUEST_NOT_HANDLED);
  list->Reply();
  EXPECT_EQ(client.answer, list);
  delete list;
  bind.Unbind();
  EXPECT_EQ(log, "request,response,end,ended,");
}

TEST(Binds, SharedReferencesAndSafeLists) {
  std::string log;
  CRecordingServer server(&log);
  CBindPtr ref;
  {
    CRecordingClient client(&log);
    ASSERT_TRUE(ref.Bind(&client, &server, nullptr));
    EXPECT_EQ(ref.GetCount(), 2);  // the client holds one
    auto* list = new CSafeRequestList(3);
    ref.Send(list);
    EXPECT_EQ(ref.GetCount(), 3);
    std::unique_ptr<CRequestList> clone(list->Clone());
    EXPECT_EQ(ref.GetCount(), 4);
    clone.reset();
    EXPECT_EQ(ref.GetCount(), 3);
    list->Reply();
    EXPECT_EQ(client.answer, list);
    delete list;
  }  // the client unbinds what it holds
  EXPECT_FALSE(ref.IsBound());
  EXPECT_EQ(ref.GetCount(), 1);
}

TEST(RequestLists, ImageKeepsRoutingWordsAndRefusesForeignClasses) {
  CRequestList list(11);
  list.AddTail(new CRodizNamedCObject(u"/x", 1));
  list.SetStatus(REQUEST_FAILED);
  list.SetOriginCookie(0xABCD);
  auto bytes = StoreImage([&](CArchive& ar) { list.Serialize(ar); });
  CRequestList back;
  back.SetElementClass(RUNTIME_CLASS(CRodizNamedCObject));
  LoadImage(bytes, [&](CArchive& ar) { back.Serialize(ar); });
  EXPECT_EQ(back.GetTag(), 11);
  EXPECT_EQ(back.GetStatus(), REQUEST_FAILED);
  EXPECT_EQ(back.GetOriginCookie(), 0xABCDu);
  EXPECT_EQ(back.GetBind(), nullptr);
  EXPECT_TRUE(back.IsSpareZero());
  ASSERT_EQ(back.GetCount(), 1);

  // an element of a class other than the list's own is refused before it is created
  CRequestList strict;
  strict.SetElementClass(RUNTIME_CLASS(CRequestList));
  EXPECT_THROW(LoadImage(bytes, [&](CArchive& ar) { strict.Serialize(ar); }), CArchiveException);
  // lists inside lists are refused
  CRequestList outer;
  outer.AddTail(static_cast<CObject*>(new CRequestList()));  // an element, not a list to append
  auto nested = StoreImage([&](CArchive& ar) { outer.Serialize(ar); });
  CRequestList any;
  EXPECT_THROW(LoadImage(nested, [&](CArchive& ar) { any.Serialize(ar); }), CArchiveException);
}

TEST(OrderedPtrSet, KeepsOrderAndIgnoresRepeats) {
  int a, b, c;
  COrderedPtrSet set;
  set.Add(&a);
  set.Add(&b);
  set.Add(&a);
  set.Add(&c);
  EXPECT_EQ(set.GetCount(), 3);
  set.Remove(&b);
  set.Remove(&b);
  EXPECT_FALSE(set.Contains(&b));
  POSITION pos = set.GetFirstPosition();
  EXPECT_EQ(set.GetNext(pos), &a);
  EXPECT_EQ(set.GetNext(pos), &c);
}

// An image that names one element twice (the second time as a reference back to the first) would
// leave the element in the list twice and free it twice; it is refused whether or not the rest of
// the image reads, and what was read is freed once.
TEST(RequestLists, HostileImageNamingAnElementTwiceIsRefused) {
  auto* pShared = new CRodizNamedCObject(u"/x", 1);
  CRequestList twice(3);
  twice.AddTail(pShared);
  twice.AddTail(pShared);
  auto bytes = StoreImage([&](CArchive& ar) { twice.Serialize(ar); });
  twice.RemoveAll();
  delete pShared;
  const std::vector<BYTE> truncated(bytes.begin(), bytes.end() - 4);
  for (const auto& image : {bytes, truncated}) {
    CRequestList back;
    back.SetElementClass(RUNTIME_CLASS(CRodizNamedCObject));
    EXPECT_THROW(LoadImage(image, [&](CArchive& ar) { back.Serialize(ar); }), CArchiveException);
    back.DeleteAll();
  }
  // the same list held by an outer list through an object reference: the outer reading fails too
  CRequestList inner;
  inner.AddTail(new CRodizNamedCObject(u"/y", 2));
  inner.AddTail(inner.GetHead());
  CObList holder;
  holder.AddTail(static_cast<CObject*>(&inner));
  auto held = StoreImage([&](CArchive& ar) { holder.Serialize(ar); });
  holder.RemoveAll();
  inner.RemoveTail();
  std::vector<BYTE> copy(held);
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  ar.ReadCount();
  EXPECT_THROW(ar.ReadOwnedObject(RUNTIME_CLASS(CRequestList)), CArchiveException);
}
