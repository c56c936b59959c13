/*
 * Tests the array, list and map classes in three ways: direct calls with known results, random
 * edits compared with standard containers, and exact archive bytes. Small element types at the top
 * plug in their own destruction, hashing and serialization helpers, which the containers pick up
 * by overload. Store and Load carry a collection through an in-memory archive, and the Contents
 * helpers turn it into a vector for comparison. The expected byte images pin the stored format, so
 * a change that breaks one also breaks data already written.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "Archive.h"
#include "Collections.h"
#include "File.h"

// ---- element types with their own collection helpers ----------------------------------------------

// Owned pointees: DestructElements deletes them when they leave a container.
struct COwned {
  // Number of live objects. Tests compare it after an operation to see whether the container
  // deleted its pointees, and reset it before they start counting.
  static int s_nAlive;
  COwned() { ++s_nAlive; }
  ~COwned() { --s_nAlive; }
};
int COwned::s_nAlive = 0;
// Runs over a block of slots as they leave a container. Deleting null does nothing, so slots that
// a test has cleared, and slots already nulled here, are harmless.
void DestructElements(COwned** pElements, int nCount) {
  for (; nCount-- > 0; ++pElements) {
    delete *pElements;
    *pElements = nullptr;
  }
}

// A record archived field by field in its own order (not its memory image), with an `int` count.
struct CColPair {
  LONG a = 0;
  LONG b = 0;
  bool operator==(const CColPair&) const = default;
};
// Both branches must keep the same field order. With b first, {1, 2} is stored as 02 00 00 00 01
// 00 00 00, which a raw memory copy could not produce, so the test can tell which path was used.
void SerializeElements(CArchive& ar, CColPair* pElements, int nCount) {
  for (int i = 0; i < nCount; ++i) {
    if (ar.IsStoring())
      ar << pElements[i].b << pElements[i].a;
    else
      ar >> pElements[i].b >> pElements[i].a;
  }
}

// A key whose hash puts many keys into one bucket.
struct CColKey {
  int id = 0;
  bool operator==(const CColKey&) const = default;
};
// Ids 0, 3, 6 and so on all hash to 0, so the 60 ids used by the map test share just three hash
// values and form long chains.
UINT HashKey(const CColKey& key) { return static_cast<UINT>(key.id % 3); }

// A tiny archivable object.
class CColItem : public CObject {
  // Works together with IMPLEMENT_SERIAL below: the archive writes the class name and, when
  // loading, uses it to find the class and create the object.
  DECLARE_SERIAL(CColItem)
 public:
  // Needed for loading, where the object is created empty first and then filled by Serialize.
  CColItem() = default;
  explicit CColItem(DWORD n) : m_n(n) {}
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << m_n;
    else
      ar >> m_n;
  }
  DWORD m_n = 0;
};
// The class name and the schema number 1 both end up in the archive, so changing either one
// changes the image expected by the object list test.
IMPLEMENT_SERIAL(CColItem, CObject, 1)

namespace {

using Bytes = std::vector<BYTE>;

#ifdef NDEBUG
// In this build a refused call throws inside the test process, so a later look at the container
// also shows that the call left it unchanged.
#define EXPECT_PROGRAMMING_ERROR(stmt) EXPECT_THROW(stmt, CInvalidArgException)
#else
// Here the statement runs in a child process that is expected to die, so nothing it does reaches
// the container in the test itself.
#define EXPECT_PROGRAMMING_ERROR(stmt) EXPECT_DEATH(stmt, "")
#endif

// Returns the exact bytes an object writes. The archive buffers its output, so Close must come
// before the file's buffer is read; the result is a copy because the file disappears on return.
Bytes Store(CObject& ob) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  ob.Serialize(ar);
  ar.Close();
  return Bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// Takes the bytes by value because CMemFile wants a writable buffer. That copy outlives both the
// file and the archive, including when Serialize throws. The file covers just these bytes, so
// reading past them hits the end of the file.
void Load(CObject& ob, Bytes bytes) {
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  ob.Serialize(ar);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Leaves out the terminating zero, since class names in an archive are preceded by their length
// instead.
Bytes Ascii(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Copies through GetData and GetSize, so it also checks that the elements lie in one contiguous
// block. An empty array with null data gives an empty vector.
template <class A>
std::vector<typename A::BASE_TYPE> Contents(const A& a) {
  return std::vector<typename A::BASE_TYPE>(a.GetData(), a.GetData() + a.GetSize());
}

template <class L>
std::vector<typename L::BASE_TYPE> ListContents(const L& l) {
  std::vector<typename L::BASE_TYPE> v;
  // GetNext returns the element at pos and moves pos on; it becomes null after the last element,
  // which ends the loop.
  for (POSITION pos = l.GetHeadPosition(); pos;) v.push_back(l.GetNext(pos));
  return v;
}

// Walks the backward links. Comparing this with ListContents catches an edit that repaired one
// direction of the chain but not the other.
template <class L>
std::vector<typename L::BASE_TYPE> ListContentsBackwards(const L& l) {
  std::vector<typename L::BASE_TYPE> v;
  for (POSITION pos = l.GetTailPosition(); pos;) v.push_back(l.GetPrev(pos));
  return v;
}

}  // namespace

// ---- arrays -----------------------------------------------------------------------------------------

TEST(CollectionsArray, SetSizeGrowsWithZeroesAndKeepsContents) {
  CDWordArray a;
  a.Add(7);
  a.Add(8);
  // The second argument is the growth step. Even a small one must not keep the array from reaching
  // the full size in one call.
  a.SetSize(1000, 3);
  ASSERT_EQ(a.GetSize(), 1000);
  EXPECT_EQ(a.GetUpperBound(), 999);
  EXPECT_EQ(a[0], 7u);
  EXPECT_EQ(a[1], 8u);
  for (INT_PTR i = 2; i < 1000; ++i) ASSERT_EQ(a[i], 0u) << i;

  // Slot 1 held 8 before this shrink, so the growth to 3 below would show the stale value if slots
  // were not cleared again.
  a.SetSize(1);
  EXPECT_EQ(Contents(a), std::vector<DWORD>{7});
  a.SetSize(3);  // slots reused after shrinking are zero again
  EXPECT_EQ(Contents(a), (std::vector<DWORD>{7, 0, 0}));
  // Giving up spare capacity may move the elements, but must not change them.
  a.FreeExtra();
  EXPECT_EQ(Contents(a), (std::vector<DWORD>{7, 0, 0}));

  CStringArray s;
  s.SetSize(2);
  s[1] = u"x";
  s.SetSize(5);
  EXPECT_EQ(Contents(s), (std::vector<CString>{u"", u"x", u"", u"", u""}));
  s.RemoveAll();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetData(), nullptr);
}

// Random edits against a std::vector model, for a trivially copyable and a non-trivial element type.
template <class A, class Make>
void RunArrayModel(Make make, unsigned seed) {
  // A fixed seed makes a failing step repeatable.
  std::mt19937 rng(seed);
  A a;
  std::vector<typename A::BASE_TYPE> model;
  // Gives 0 to n - 1. n must be positive, which is why the removal case first checks that the
  // array is not empty.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 3000; ++step) {
    const int size = static_cast<int>(model.size());
    const auto v = make(step);
    switch (pick(7)) {
      case 0:
      case 1:
        EXPECT_EQ(a.Add(v), size);
        model.push_back(v);
        break;
      case 2: {  // insert, possibly past the end (grows with default elements)
        int at = pick(size + 4), n = pick(4);
        a.InsertAt(at, v, n);
        // With size 3, at 5 and n 2, slots 3 and 4 become defaults and the new size is 7. With n 0
        // the array stays as it is, even for an index past the end.
        if (n > 0 && at > size) model.resize(at);
        // The clamp matters when n is 0 and at lies past the end: the model was not resized then,
        // and begin() + at would be an invalid iterator.
        model.insert(model.begin() + std::min(at, static_cast<int>(model.size())), n, v);
        break;
      }
      case 3:
        if (size > 0) {
          // n runs from 0 up to everything after at, so empty ranges and removal through to the
          // end both occur.
          int at = pick(size), n = pick(size - at + 1);
          a.RemoveAt(at, n);
          model.erase(model.begin() + at, model.begin() + at + n);
        }
        break;
      case 4: {
        int at = pick(size + 3);
        a.SetAtGrow(at, v);
        // Writing at size + 2 makes the array size + 3, with defaults in the two slots between.
        if (at >= size) model.resize(at + 1);
        model[at] = v;
        break;
      }
      case 5: {
        A other;
        // Adds zero to three elements, so inserting an empty array is covered too.
        for (int i = pick(4); i > 0; --i) other.Add(make(step + i));
        int at = pick(size + 1);
        a.InsertAt(at, &other);
        model.insert(model.begin() + at, other.GetData(), other.GetData() + other.GetSize());
        break;
      }
      case 6:
        // Only about one step in seventy resizes. The new size can be anything from 0 to size + 4,
        // so frequent resizing would keep cutting the array short.
        if (pick(10) == 0) {
          int n = pick(size + 5);
          a.SetSize(n);
          model.resize(n);
        }
        break;
    }
    // Compares after each step and stops at the first difference, because later steps would only
    // repeat the same error.
    ASSERT_EQ(Contents(a), model) << "step " << step;
  }
}

TEST(CollectionsArray, EditsMatchAVectorModel) {
  // The product wraps modulo 2^32, and the odd multiplier gives every step a different value, so a
  // misplaced element cannot match by chance.
  RunArrayModel<CDWordArray>([](int i) { return static_cast<DWORD>(i * 2654435761u); }, 1);
  RunArrayModel<CStringArray>([](int i) { CString s; s.Format(u"element %d with a heap-sized text", i); return s; }, 2);
}

TEST(CollectionsArray, ElementsOfTheArrayItselfSurviveGrowth) {
  CStringArray a;
  a.Add(u"first, long enough not to fit a small-string buffer");
  for (int i = 0; i < 100; ++i) a.Add(a[0]);  // reallocates while holding a reference into the array
  for (INT_PTR i = 0; i < a.GetSize(); ++i) ASSERT_EQ(a[i], a[0]);

  CStringArray b;
  b.Add(u"a");
  b.Add(u"b");
  // The argument refers to slot 1 of the same array, which moves when the gap opens. Its value has
  // to be secured first, or the new slots could receive "a" instead of "b".
  b.InsertAt(0, b[1], 2);
  EXPECT_EQ(Contents(b), (std::vector<CString>{u"b", u"b", u"a", u"b"}));
  // Growing from 4 to 7 elements may reallocate while b[2] is still needed as the value; slots 4
  // and 5 become empty strings.
  b.SetAtGrow(6, b[2]);
  EXPECT_EQ(Contents(b), (std::vector<CString>{u"b", u"b", u"a", u"b", u"", u"", u"a"}));

  CDWordArray c;
  c.Add(1);
  c.Add(2);
  // The result is the index of the first appended element, which is the old size.
  EXPECT_EQ(c.Append(c), 2);
  EXPECT_EQ(Contents(c), (std::vector<DWORD>{1, 2, 1, 2}));
  // Inserting {1, 2, 1, 2} into itself at 1 must use the contents from before the gap opened: 1,
  // then the four old values, then the remaining 2, 1, 2.
  c.InsertAt(1, &c);
  EXPECT_EQ(Contents(c), (std::vector<DWORD>{1, 1, 2, 1, 2, 2, 1, 2}));
  CDWordArray d;
  d.Copy(c);
  // Copying onto itself must not empty the array first; d holds the contents to compare with.
  c.Copy(c);
  EXPECT_EQ(Contents(d), Contents(c));
}

TEST(CollectionsArray, BadIndexesAreRefused) {
  CDWordArray a;
  a.SetSize(3);
  // The const reference selects the const operator[], which is a separate overload.
  const CDWordArray& ca = a;
  EXPECT_PROGRAMMING_ERROR(a.GetAt(3));
  EXPECT_PROGRAMMING_ERROR(a.GetAt(-1));
  EXPECT_PROGRAMMING_ERROR(ca[3]);
  EXPECT_PROGRAMMING_ERROR(a.SetAt(3, 1));
  EXPECT_PROGRAMMING_ERROR(a.ElementAt(-1));
  // Starts inside the array but runs past its end: 2 + 2 is more than 3.
  EXPECT_PROGRAMMING_ERROR(a.RemoveAt(2, 2));
  EXPECT_PROGRAMMING_ERROR(a.RemoveAt(-1));
  EXPECT_PROGRAMMING_ERROR(a.InsertAt(-1, 5));
  EXPECT_PROGRAMMING_ERROR(a.SetAtGrow(-1, 5));
  EXPECT_PROGRAMMING_ERROR(a.SetSize(-1));
  EXPECT_EQ(Contents(a), (std::vector<DWORD>{0, 0, 0}));
  a.RemoveAt(3, 0);  // an empty range at the end is fine
  EXPECT_EQ(a.GetSize(), 3);
}

TEST(CollectionsArray, DestructElementsReleasesLeavingElements) {
  COwned::s_nAlive = 0;
  {
    CArray<COwned*, COwned*> a;
    for (int i = 0; i < 6; ++i) a.Add(new COwned);
    // Six objects less two leaves four; shrinking to 3 then drops one more.
    a.RemoveAt(1, 2);
    EXPECT_EQ(COwned::s_nAlive, 4);
    a.SetSize(3);
    EXPECT_EQ(COwned::s_nAlive, 3);
    // Overwriting the slot does not delete the old object, so its pointer must be saved first or
    // the object would leak. The array's destructor later meets one null and two live pointers.
    COwned* pKept = a[0];
    a[0] = nullptr;  // SetAt and assignment do not release
    EXPECT_EQ(COwned::s_nAlive, 3);
    delete pKept;
  }
  EXPECT_EQ(COwned::s_nAlive, 0);

  CList<COwned*, COwned*> l;
  l.AddTail(new COwned);
  l.AddTail(new COwned);
  // Names the third element and stays valid while the head is removed, so RemoveAt can use it
  // below.
  POSITION pos = l.AddTail(new COwned);
  COwned* pHead = l.RemoveHead();  // handed to the caller
  EXPECT_EQ(COwned::s_nAlive, 3);
  delete pHead;
  l.RemoveAt(pos);
  EXPECT_EQ(COwned::s_nAlive, 1);
  l.RemoveAll();
  EXPECT_EQ(COwned::s_nAlive, 0);

  {
    CMap<int, int, COwned*, COwned*> m;
    m[1] = new COwned;
    m[2] = new COwned;
    EXPECT_TRUE(m.RemoveKey(1));
    EXPECT_EQ(COwned::s_nAlive, 1);
  }
  EXPECT_EQ(COwned::s_nAlive, 0);
}

TEST(CollectionsArray, TypedPointerArrayOverObArray) {
  CTypedPtrArray<CObArray, CColItem*> a;
  // Stack objects can be stored because this array does not delete what it points to.
  CColItem x(1), y(2);
  a.Add(&x);
  a.InsertAt(0, &y);
  CColItem* p = a[1];
  EXPECT_EQ(p->m_n, 1u);
  a[0] = &x;
  a.ElementAt(1) = &y;
  EXPECT_EQ(a.GetAt(0), &x);
  EXPECT_EQ(a.GetData()[1], &y);
  // The typed class only adds casts over the same storage, so changes made through it are visible
  // through the base.
  CObArray& base = a;
  EXPECT_EQ(base.GetAt(1), &y);
  EXPECT_TRUE(base.IsKindOf(RUNTIME_CLASS(CObArray)));
}

// ---- lists ------------------------------------------------------------------------------------------

TEST(CollectionsList, OrderInsertionAndSearch) {
  CStringList l;
  l.AddTail(u"b");
  l.AddHead(u"a");
  // This position is kept through the inserts, removals and SetAt that follow, and must keep
  // naming the same element.
  POSITION posC = l.AddTail(u"c");
  l.InsertBefore(posC, u"b2");
  l.InsertAfter(posC, u"d");
  l.InsertBefore(nullptr, u"0");  // null: at the head
  l.InsertAfter(nullptr, u"e");   // null: at the tail
  const std::vector<CString> expected{u"0", u"a", u"b", u"b2", u"c", u"d", u"e"};
  EXPECT_EQ(ListContents(l), expected);
  EXPECT_EQ(ListContentsBackwards(l), std::vector<CString>(expected.rbegin(), expected.rend()));
  EXPECT_EQ(l.GetCount(), 7);
  EXPECT_EQ(l.GetHead(), u"0");
  EXPECT_EQ(l.GetTail(), u"e");

  EXPECT_EQ(l.Find(u"c"), posC);
  // The search begins after the given position, so the element there is not found again. The loop
  // further down relies on this to make progress.
  EXPECT_EQ(l.Find(u"c", posC), nullptr);
  EXPECT_EQ(l.Find(u"zz"), nullptr);
  EXPECT_EQ(l.FindIndex(4), posC);
  // An index outside the list gives null rather than an error, unlike a bad array index.
  EXPECT_EQ(l.FindIndex(7), nullptr);
  EXPECT_EQ(l.FindIndex(-1), nullptr);

  // Find with startAfter walks on from there.
  CList<int, int> dup;
  for (int v : {5, 1, 5, 2, 5}) dup.AddTail(v);
  std::vector<INT_PTR> hits;
  for (POSITION p = dup.Find(5); p; p = dup.Find(5, p)) hits.push_back(dup.GetAt(p));
  EXPECT_EQ(hits.size(), 3u);

  EXPECT_EQ(l.RemoveHead(), u"0");
  EXPECT_EQ(l.RemoveTail(), u"e");
  l.SetAt(posC, u"C");
  EXPECT_EQ(ListContents(l), (std::vector<CString>{u"a", u"b", u"b2", u"C", u"d"}));

  // The number of elements to copy has to be fixed before copying, or the walk would keep meeting
  // the nodes it just added. Five elements become 10 here and 20 after AddHead.
  l.AddTail(&l);  // adding a list to itself doubles it once
  l.AddHead(&l);
  EXPECT_EQ(l.GetCount(), 20);
  EXPECT_EQ(l.GetHead(), u"a");
  EXPECT_EQ(l.GetTail(), u"d");
}

TEST(CollectionsList, PositionsSurviveOtherEditsAndRemovalWhileIterating) {
  CList<int, int> l;
  std::vector<POSITION> pos;
  for (int i = 0; i < 10; ++i) pos.push_back(l.AddTail(i));
  // Remove the odd elements during an iteration, with a saved position.
  for (POSITION p = l.GetHeadPosition(); p;) {
    POSITION cur = p;
    // GetNext moves p to the following node before cur is removed, so p never refers to a freed
    // node.
    if (l.GetNext(p) % 2) l.RemoveAt(cur);
  }
  EXPECT_EQ(ListContents(l), (std::vector<int>{0, 2, 4, 6, 8}));
  // Positions of the survivors still name their elements after inserting and removing others.
  l.InsertAfter(pos[4], 44);
  l.AddHead(-1);
  l.RemoveAt(pos[0]);
  l.RemoveTail();
  EXPECT_EQ(l.GetAt(pos[2]), 2);
  EXPECT_EQ(l.GetAt(pos[4]), 4);
  EXPECT_EQ(l.GetAt(pos[6]), 6);
  EXPECT_EQ(ListContents(l), (std::vector<int>{-1, 2, 4, 44, 6}));
  EXPECT_EQ(ListContentsBackwards(l), (std::vector<int>{6, 44, 4, 2, -1}));
}

TEST(CollectionsList, EmptyListAndNullPositionsAreRefused) {
  CObList l;
  EXPECT_PROGRAMMING_ERROR(l.GetHead());
  EXPECT_PROGRAMMING_ERROR(l.GetTail());
  EXPECT_PROGRAMMING_ERROR(l.RemoveHead());
  EXPECT_PROGRAMMING_ERROR(l.RemoveTail());
  EXPECT_PROGRAMMING_ERROR(l.RemoveAt(nullptr));
  POSITION pos = nullptr;
  // GetNext advances its argument, so it needs a variable rather than a literal null.
  EXPECT_PROGRAMMING_ERROR(l.GetNext(pos));
  EXPECT_TRUE(l.IsEmpty());
}

TEST(CollectionsList, TypedPointerList) {
  CTypedPtrList<CObList, CColItem*> l;
  CColItem a(1), b(2);
  l.AddTail(&a);
  l.AddHead(&b);
  POSITION pos = l.GetHeadPosition();
  CColItem* p = l.GetNext(pos);
  EXPECT_EQ(p, &b);
  EXPECT_EQ(l.GetAt(pos)->m_n, 1u);
  // GetHead returns a reference to the slot. After this both entries point to a, which is why both
  // removals return it.
  l.GetHead() = &a;
  EXPECT_EQ(l.RemoveTail(), &a);
  EXPECT_EQ(l.RemoveHead(), &a);
}

// ---- maps -------------------------------------------------------------------------------------------

TEST(CollectionsMap, LookupOverwriteAndRemove) {
  CMapStringToString m;
  m.SetAt(u"alpha", u"1");
  m[u"beta"] = u"2";
  m.SetAt(u"alpha", u"one");  // overwrites
  CString v;
  EXPECT_TRUE(m.Lookup(u"alpha", v));
  EXPECT_EQ(v, u"one");
  EXPECT_FALSE(m.Lookup(u"Alpha", v));  // keys are case-sensitive
  EXPECT_EQ(m.GetCount(), 2);
  // Even reading through operator[] inserts a missing key; Lookup and PLookup do not.
  EXPECT_EQ(m[u"gamma"], u"");  // operator[] adds an empty value
  EXPECT_EQ(m.GetCount(), 3);
  // Stops the test here on null, because the next line dereferences the result.
  ASSERT_NE(m.PLookup(u"beta"), nullptr);
  EXPECT_EQ(m.PLookup(u"beta")->value, u"2");
  EXPECT_EQ(m.PLookup(u"delta"), nullptr);
  EXPECT_TRUE(m.RemoveKey(u"beta"));
  EXPECT_FALSE(m.RemoveKey(u"beta"));
  EXPECT_EQ(m.GetCount(), 2);
  m.RemoveAll();
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_EQ(m.GetStartPosition(), nullptr);
  EXPECT_FALSE(m.Lookup(u"alpha", v));
}

// Keys that collide exercise removal at the head, middle and tail of a bucket's chain.
TEST(CollectionsMap, CollidingKeysAndRehash) {
  CMap<CColKey, const CColKey&, int, int> m;
  std::map<int, int> model;
  std::mt19937 rng(3);
  for (int step = 0; step < 2000; ++step) {
    int id = static_cast<int>(rng() % 60);
    if (rng() % 3 == 0) {
      // erase returns 1 only if the key was present, so this also checks that removing an absent
      // key reports failure.
      EXPECT_EQ(m.RemoveKey(CColKey{id}), model.erase(id) == 1);
    } else {
      m[CColKey{id}] = step;
      model[id] = step;
    }
    // Rebuilding in the middle of the run means that later steps add and remove entries in chains
    // that were linked anew.
    if (step == 1000) m.InitHashTable(101);  // a new table keeps the associations
  }
  EXPECT_EQ(m.GetHashTableSize(), 101u);
  // With equal counts, finding each key of the model below is enough to prove that the map holds
  // no extra ones.
  ASSERT_EQ(m.GetCount(), static_cast<INT_PTR>(model.size()));
  for (auto [id, value] : model) {
    int v = -1;
    EXPECT_TRUE(m.Lookup(CColKey{id}, v));
    EXPECT_EQ(v, value);
  }
}

TEST(CollectionsMap, RemovingDuringIterationVisitsEachKeyOnce) {
  CMap<int, int, int, int> m;
  for (int i = 0; i < 200; ++i) m[i * 7] = i;
  std::multiset<int> seen;
  for (POSITION pos = m.GetStartPosition(); pos;) {
    int key, value;
    // Moves pos on before returning, so the key just delivered can be removed without losing the
    // place.
    m.GetNextAssoc(pos, key, value);
    seen.insert(key);
    EXPECT_EQ(key, value * 7);
    if (value % 2) m.RemoveKey(key);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_EQ(std::set<int>(seen.begin(), seen.end()).size(), 200u);
  EXPECT_EQ(m.GetCount(), 100);
  int v;
  // Key 14 has the even value 2 and stays; key 7 has value 1 and was removed.
  EXPECT_TRUE(m.Lookup(14, v));
  EXPECT_FALSE(m.Lookup(7, v));
}

// The iteration order is the classic layout (bucket = (key >> 4) % 17, newest first in a bucket):
// stored maps depend on it.
TEST(CollectionsMap, IterationOrderIsBucketOrder) {
  CMapWordToPtr m;
  // Inserted in an order that is neither numeric nor by bucket, so only the real bucket walk gives
  // the expected sequence.
  for (WORD k : {0x20, 0x10, 0x11, 0x120, 0x05}) m[k] = nullptr;
  std::vector<WORD> order;
  for (POSITION pos = m.GetStartPosition(); pos;) {
    WORD k;
    void* p;
    m.GetNextAssoc(pos, k, p);
    order.push_back(k);
  }
  // buckets: 0x05 -> 0; 0x10, 0x11, 0x120 -> 1 (0x12 % 17); 0x20 -> 2
  EXPECT_EQ(order, (std::vector<WORD>{0x05, 0x120, 0x11, 0x10, 0x20}));
}

TEST(CollectionsMap, TypedPointerMap) {
  CTypedPtrMap<CMapStringToOb, CString, CColItem*> m;
  CColItem a(1);
  m.SetAt(u"a", &a);
  CColItem* p = nullptr;
  EXPECT_TRUE(m.Lookup(u"a", p));
  EXPECT_EQ(p, &a);
  POSITION pos = m.GetStartPosition();
  CString key;
  m.GetNextAssoc(pos, key, p);
  EXPECT_EQ(key, u"a");
  EXPECT_EQ(pos, nullptr);
  EXPECT_TRUE(m.RemoveKey(u"a"));
}

// ---- archives ---------------------------------------------------------------------------------------

TEST(CollectionsSerialize, DWordArrayBytes) {
  CDWordArray a;
  a.Add(1);
  a.Add(0x12345678);
  // A two-byte count, then four bytes per element, low byte first.
  const Bytes image{0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(Store(a), image);
  CDWordArray b;
  b.Add(99);  // loading replaces
  Load(b, image);
  EXPECT_EQ(Contents(b), (std::vector<DWORD>{1, 0x12345678}));
}

TEST(CollectionsSerialize, StringArrayBytes) {
  CStringArray a;
  a.Add(u"A\u00e9");
  a.Add(u"");
  // FF FE FF announces UTF-16 text, followed by its length in characters, not bytes. An empty
  // string still writes the marker and a zero length.
  const Bytes image{0x02, 0x00,                                      // count
                    0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0xE9, 0x00,  // "A\u00e9"
                    0xFF, 0xFE, 0xFF, 0x00};                         // ""
  EXPECT_EQ(Store(a), image);
  CStringArray b;
  Load(b, image);
  EXPECT_EQ(Contents(b), Contents(a));
}

TEST(CollectionsSerialize, ObListBytesWithClassAndObjectReferences) {
  CColItem a(10), b(20);
  CObList l;
  l.AddTail(&a);
  l.AddTail(&b);
  l.AddTail(&a);
  // AddTail can also take a whole list, so the cast makes clear that this null is an element.
  l.AddTail(static_cast<CObject*>(nullptr));
  // Classes and objects share one running number: the class is 1, a is 2, b is 3. FF FF introduces
  // a new class with its schema and name length, the top bit marks a reference to a known class,
  // and a plain number refers back to an object already stored.
  const Bytes image = Concat({{0x04, 0x00},                                        // count
                              {0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00}, Ascii("CColItem"),  // new class
                              {0x0A, 0x00, 0x00, 0x00},                            // a
                              {0x01, 0x80, 0x14, 0x00, 0x00, 0x00},                // class 1, b
                              {0x02, 0x00},                                        // object 2: a
                              {0x00, 0x00}});                                      // null
  EXPECT_EQ(Store(l), image);

  CObList r;
  Load(r, image);
  ASSERT_EQ(r.GetCount(), 4);
  std::vector<CObject*> v = ListContents(r);
  ASSERT_TRUE(v[0]->IsKindOf(RUNTIME_CLASS(CColItem)));
  EXPECT_EQ(static_cast<CColItem*>(v[0])->m_n, 10u);
  EXPECT_EQ(static_cast<CColItem*>(v[1])->m_n, 20u);
  EXPECT_EQ(v[2], v[0]);
  EXPECT_EQ(v[3], nullptr);
  // The list does not own its objects, so the test frees them. v[2] is the same object as v[0], so
  // there are only two to delete.
  delete v[0];
  delete v[1];
}

TEST(CollectionsSerialize, RoundTrips) {
  {
    CStringList l, r;
    for (const WCHAR* s : {u"x", u"", u"long \u20ac text"}) l.AddTail(s);
    Load(r, Store(l));
    EXPECT_EQ(ListContents(r), ListContents(l));
  }
  {
    CByteArray a, r;  // a count at the 0xFFFF + DWORD form
    a.SetSize(0x10000);
    for (INT_PTR i = 0; i < a.GetSize(); ++i) a[i] = static_cast<BYTE>(i * 7);
    Bytes image = Store(a);
    // 0x10000 does not fit in the two-byte count, so FF FF comes first and the real count follows
    // in four bytes.
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 6), (Bytes{0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}));
    Load(r, image);
    EXPECT_EQ(Contents(r), Contents(a));
  }
  {
    CArray<double, double> a, r;
    a.Add(1.5);
    a.Add(-0.0);
    Bytes image = Store(a);
    EXPECT_EQ(image.size(), 2u + 16u);
    // Skips the two count bytes to reach the highest byte of the first double.
    EXPECT_EQ(image[2 + 7], 0x3F);  // 1.5 little-endian: 00 .. 00 F8 3F
    Load(r, image);
    EXPECT_EQ(Contents(r), Contents(a));
  }
  {
    CArray<CColPair, const CColPair&> a, r;  // the element's own SerializeElements, b before a
    a.Add(CColPair{1, 2});
    Bytes image = Store(a);
    // Count 1, then b = 2, then a = 1.
    EXPECT_EQ(image, (Bytes{0x01, 0x00, 0x02, 0, 0, 0, 0x01, 0, 0, 0}));
    Load(r, image);
    EXPECT_EQ(Contents(r), Contents(a));
  }
  {
    CMapStringToString m, r;
    for (int i = 0; i < 40; ++i) {
      CString k, v;
      k.Format(u"key%d", i);
      v.Format(u"value %d", i * i);
      m[k] = v;
    }
    Bytes image = Store(m);
    Load(r, image);
    ASSERT_EQ(r.GetCount(), 40);
    // Looks each pair up instead of comparing sequences, so the check does not depend on the order
    // within the buckets.
    for (POSITION pos = m.GetStartPosition(); pos;) {
      CString k, v, w;
      m.GetNextAssoc(pos, k, v);
      EXPECT_TRUE(r.Lookup(k, w));
      EXPECT_EQ(w, v);
    }
  }
  {
    CMapWordToOb m, r;
    CColItem a(5);
    m[3] = &a;
    m[4] = &a;
    Load(r, Store(m));
    CObject *p3 = nullptr, *p4 = nullptr;
    EXPECT_TRUE(r.Lookup(3, p3));
    EXPECT_TRUE(r.Lookup(4, p4));
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(p3, p4);  // one object, referenced twice
    EXPECT_EQ(static_cast<CColItem*>(p3)->m_n, 5u);
    // Both keys lead to the same object, so it must be deleted just once.
    delete p3;
  }
}

TEST(CollectionsSerialize, PointerCollectionsAreNotArchivable) {
  CPtrArray a;
  // Any address will do, since the pointer is never followed.
  a.Add(&a);
  EXPECT_THROW(Store(a), CNotSupportedException);
  CMapPtrToPtr m;
  m[&a] = &m;
  EXPECT_THROW(Store(m), CNotSupportedException);
}

// Counts larger than the input fail before anything is allocated for them; short elements fail too.
TEST(CollectionsSerialize, HostileCountsAndTruncationThrowEndOfFile) {
  // Announces 0xFFFFFFF0 elements but supplies only three bytes after the count.
  const Bytes hugeCount{0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03};
  struct Case {
    const char* name;
    Bytes bytes;
    // A factory gives each case a fresh collection of its own type.
    std::function<CObject*()> make;
  };
  auto dw = [] { return new CDWordArray; };
  auto str = [] { return new CStringArray; };
  // The last three cases stop partway: one byte of a four-byte count, one byte of the second
  // DWORD, and one character of a string that claims three.
  const Case cases[] = {
      {"dword array", hugeCount, dw},
      {"string array", hugeCount, str},
      {"object array", hugeCount, [] { return new CObArray; }},
      {"double array", hugeCount, [] { return new CArray<double, double>; }},
      {"record array", hugeCount, [] { return new CArray<CColPair, const CColPair&>; }},
      {"string list", hugeCount, [] { return new CStringList; }},
      {"object list", hugeCount, [] { return new CObList; }},
      {"string map", hugeCount, [] { return new CMapStringToString; }},
      {"word-object map", hugeCount, [] { return new CMapWordToOb; }},
      {"count cut", {0xFF, 0xFF, 0x02}, dw},
      {"dword cut", {0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02}, dw},
      {"string cut", {0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x03, 0x41, 0x00}, str},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CObject> p(c.make());
    try {
      Load(*p, c.bytes);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (CArchiveException& e) {
      // An exception of another type, such as a failed allocation, is not caught here and
      // therefore fails the test as well.
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << c.name;
    }
  }
}
