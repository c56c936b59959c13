// Array values, dependents, the factory, attributes (sharing, modes, gates, images, format strings)
// and contexts (lookups, instances, merge, refresh, images).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AmbruleTestUtils.h"
#include "AttribValueBoolWithDependents.h"
#include "AttributeFactory.h"
#include "Exceptions.h"
#include "LogEvent.h"
#include "RequestList.h"
#include "RodizContext.h"
#include "RodizMessage.h"
#include "StdErrors.h"
#include "StdNames.h"

namespace {

// An attribute name typed by a standard template; the text is "/" and the instance string.
CRodizAttribName Attr(const char16_t* text, const CRodizTemplateName& type) {
  // text + 1 steps over the slash, so u"/A" gives the instance string A. The text must therefore
  // hold at least one character. The type decides which kind of value the attribute gets.
  return CRodizAttribName(CString(text + 1), 1, type);
}

// Counts error lines in the log: other events are refused, texts are ignored and each newline
// character adds one. The test only constructs it, so joining the log is left to CLogStream.
struct CErrorCounter : CLogStream {
  BOOL CountsEvent(CLogEvent* p) override { return p->IsType(CLogEvent::ERROR_EVENT); }
  BOOL TakesEvent(CLogEvent* p) override { return CountsEvent(p); }
  CLogStream& operator<<(WCHAR c) override {
    if (c == u'\n') ++lines;
    return *this;
  }
  CLogStream& operator<<(const WCHAR*) override { return *this; }
  using CLogStream::operator<<;
  int lines = 0;
};

}  // namespace

TEST(ArrayValues, LimitsChecksAndText) {
  CAttribValueStringArray a;
  // One hundred values are taken without force. The next is refused with 0 as the last argument
  // and accepted with 1, which leaves an array that Validate rejects.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(a.Append(CString(u"x"), 0));
  EXPECT_FALSE(a.Append(CString(u"x"), 0));
  EXPECT_TRUE(a.Append(CString(u"x"), 1));
  EXPECT_FALSE(a.Validate());

  CAttribValueLongArray l;
  l.Range().SetNumValues(4, 10);
  CLongChoiceArray three;
  three.Add(1);
  three.Add(2);
  three.Add(3);
  l.Append(LONG(9), 1);
  // Three values are fewer than the four the range asks for, so the unforced Set fails. The size
  // read afterwards is still 1, from the forced append of 9, which shows that a refused Set keeps
  // the old content.
  EXPECT_FALSE(l.Set(three, 0));
  const CLongChoiceArray* p = nullptr;
  l.Get(p);
  EXPECT_EQ(p->GetSize(), 1);
  EXPECT_FALSE(l.Append(CString(u"abc"), 1));  // does not convert, even forced

  CAttribValueStringArray two;
  two.Append(CString(u"a"), 0);
  two.Append(CString(u"b"), 0);
  CString s;
  two.Get(s);
  EXPECT_EQ(s, CString(u"a, b"));
  // An array value does not even equal itself, so this operator cannot be used to find out whether
  // an array has changed.
  EXPECT_FALSE(two.operator==(two));

  CAttribValueDoubleArray d;
  d.Append(1.0, 0);
  d.Append(2.0, 0);
  auto bytes = StoreImage([&](CArchive& ar) { d.Serialize(ar, 15); });
  EXPECT_EQ(bytes.size(), 2u + 16 + 8 + 8);  // count, doubles, range base + flags, min/max
  CAttribValueDoubleArray back;
  LoadImage(bytes, [&](CArchive& ar) { back.Serialize(ar, 15); });
  back.Get(s);
  EXPECT_EQ(s, CString(u"1, 2"));
}

TEST(Dependents, SwitchesAndImage) {
  CAttribValueBoolWithDependents sw;
  sw.Dependents().AddNameToEnable(Attr(u"/A", STDATTRIB_LONG), 1);
  sw.Dependents().AddNameToDisable(Attr(u"/B", STDATTRIB_LONG), 1);
  CNameChoiceArray on, off;
  sw.Dependents().GetNamesToEnable(on, 1);
  sw.Dependents().GetNamesToDisable(off, 1);
  ASSERT_EQ(on.GetSize(), 1);
  EXPECT_EQ(on[0].GetInstanceString(), CString(u"A"));
  EXPECT_EQ(off[0].GetInstanceString(), CString(u"B"));
  // Enabling and disabling mirror each other: B is disabled at 1, so it is among the names to
  // enable at 0. Index 0 held A before, so the call refills the array instead of adding to it.
  sw.Dependents().GetNamesToEnable(on, 0);
  EXPECT_EQ(on[0].GetInstanceString(), CString(u"B"));

  CAttribValueBoolWithDependents w;
  // The image keeps one signed byte of each switch value: 300 comes back as 300 - 256 = 44, which
  // is why 44 is looked up below, while -1 comes back unchanged.
  w.Dependents().AddNameToEnable(Attr(u"/C", STDATTRIB_LONG), 300);
  w.Dependents().AddNameToEnable(Attr(u"/D", STDATTRIB_LONG), -1);
  auto bytes = StoreImage([&](CArchive& ar) { ar << static_cast<const CAttribValue*>(&w); });
  CAttribValue* p = nullptr;
  LoadImage(bytes, [&](CArchive& ar) { ar >> p; });
  // Loading creates the object on the heap. The owner takes it before the first assertion, since a
  // failing ASSERT returns from the test at once and would leak it.
  std::unique_ptr<CAttribValue> owned(p);
  ASSERT_TRUE(p->IsType(CAttribValue::ATTRIB_BOOL_WITH_DEPENDENTS));
  p->Dependents().GetNamesToEnable(on, 44);
  ASSERT_EQ(on.GetSize(), 1);
  EXPECT_EQ(on[0].GetInstanceString(), CString(u"C"));
  p->Dependents().GetNamesToEnable(on, -1);
  EXPECT_EQ(on[0].GetInstanceString(), CString(u"D"));
}

TEST(AttributeFactory, CodesAndNames) {
  // A code with no value class gives an object of kind ATTRIB_NONE, not a null pointer, so the
  // result can be used without a test.
  for (int code : {14, 18, 28, 29, 42, -1}) {
    std::unique_ptr<CAttribValue> v(CAttributeFactory::CreateValueContainer(code));
    EXPECT_TRUE(v->IsType(CAttribValue::ATTRIB_NONE)) << code;
  }
  // Codes 15 to 17 are in neither list, so this test fixes nothing about them.
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41}) {
    std::unique_ptr<CAttribValue> v(CAttributeFactory::CreateValueContainer(code));
    EXPECT_EQ(v->GetAttribType(), code);
    // written and read back through the factory: the same kind
    auto bytes = StoreImage([&](CArchive& ar) { ar << static_cast<const CAttribValue*>(v.get()); });
    CAttribValue* p = nullptr;
    LoadImage(bytes, [&](CArchive& ar) { ar >> p; });
    std::unique_ptr<CAttribValue> back(p);
    EXPECT_EQ(back->GetAttribType(), code);
  }
  struct Row {
    const CRodizTemplateName* type;
    int code;
  };
  // The factory also accepts a name and picks the kind by the name's type. STDTYPE_CONTEXT is no
  // exception: it still yields an object, with code 0.
  const Row rows[] = {{&STDATTRIB_DOUBLE, 5},        {&STDATTRIB_STRING_REF, 2},  {&STDATTRIB_FORMATTED_STRING, 12},
                      {&STDATTRIB_NAME, 3},          {&STDATTRIB_LONG, 4},        {&STDATTRIB_BOOL, 6},
                      {&STDATTRIB_BOOL_DEPENDENTS, 13}, {&STDATTRIB_STRING_ARRAY, 7}, {&STDATTRIB_STRING_REF_ARRAY, 8},
                      {&STDATTRIB_NAME_ARRAY, 9},    {&STDATTRIB_LONG_ARRAY, 10}, {&STDATTRIB_DOUBLE_ARRAY, 11},
                      {&STDATTRIB_STRING, 1},        {&STDTYPE_CONTEXT, 0}};
  for (const Row& r : rows) {
    std::unique_ptr<CAttribValue> v(CAttributeFactory::CreateValueContainer(CRodizName(CUuid(), *r.type)));
    EXPECT_EQ(v->GetAttribType(), r.code) << CStringA(r.type->GetFullString()).GetString();
  }
}

TEST(Attribute, SharingModesAndGates) {
  // A default attribute has no value to write to: it reads as read-only, refuses even a forced Set
  // and answers Range() with the shared empty range, the same object that EmptyRange() returns.
  CAttribute none;
  EXPECT_TRUE(none.IsReadOnly());
  EXPECT_FALSE(none.Set(LONG(1), TRUE));
  EXPECT_EQ(&none.Range(), &CAttribValue::EmptyRange());

  // For a context type the requested mode is overruled, so the attribute is read-only from the
  // start.
  CAttribute ctx(Attr(u"/c", STDTYPE_CONTEXT), CAttribute::PROPERTY_WRITABLE);
  EXPECT_EQ(ctx.GetProperty(), CAttribute::PROPERTY_READ_ONLY);

  CAttribute a(Attr(u"/a", STDATTRIB_LONG), CAttribute::PROPERTY_WRITABLE);
  a.Set(LONG(1));
  // A copy shares the value until one side writes. Setting b to 2 gives it a value of its own, and
  // a still reads 1.
  CAttribute b(a);
  EXPECT_TRUE(a.SharesValueWith(b));
  b.Set(LONG(2));
  EXPECT_FALSE(a.SharesValueWith(b));
  EXPECT_EQ(static_cast<LONG>(a), 1);
  EXPECT_EQ(static_cast<LONG>(b), 2);

  CAttribute u(Attr(u"/u", STDATTRIB_LONG), CAttribute::PROPERTY_UNDEFINED);
  LONG l;
  EXPECT_FALSE(u.Get(l));
  CAttribute w(Attr(u"/w", STDATTRIB_STRING), CAttribute::PROPERTY_WRITABLE);
  CString s;
  // Reading has a side effect: the first successful Get turns a writable attribute into
  // PROPERTY_WRITABLE_READ.
  EXPECT_TRUE(w.Get(s));
  EXPECT_EQ(w.GetProperty(), CAttribute::PROPERTY_WRITABLE_READ);
  CAttribute f(Attr(u"/f", STDATTRIB_FORMATTED_STRING), CAttribute::PROPERTY_WRITABLE);
  f.Set(CFormattedString(CUuid(CString(u"11111111-2222-3333-4444-555555555555"))));
  // After this reset, the Get below leaves the formatted string in the modified mode, unlike the
  // plain string above, whose mode changed on reading.
  f.UpdateProperty(CAttribute::ACCESSED_RESET);
  CFormattedString fs;
  EXPECT_TRUE(f.Get(fs));
  EXPECT_EQ(f.GetProperty(), CAttribute::PROPERTY_MODIFIED);

  CAttribute ro(Attr(u"/r", STDATTRIB_LONG), CAttribute::PROPERTY_READ_ONLY);
  EXPECT_FALSE(ro.Set(LONG(3)));
  // TRUE as the second argument overrides the read-only mode, and the write is recorded: the
  // attribute counts as modified afterwards.
  EXPECT_TRUE(ro.Set(LONG(3), TRUE));
  EXPECT_EQ(ro.GetProperty(), CAttribute::PROPERTY_MODIFIED);
  CAttribute ro2(Attr(u"/r2", STDATTRIB_LONG), CAttribute::PROPERTY_READ_ONLY);
  // Lifting read-only leads to the modified mode, not to the writable one.
  ro2.MakeReadOnly(FALSE);
  EXPECT_EQ(ro2.GetProperty(), CAttribute::PROPERTY_MODIFIED);
  // Hiding does not remember the mode it replaces: modified before, the attribute comes back as
  // read-only when it is shown again.
  ro2.MakeHidden(TRUE);
  ro2.MakeHidden(FALSE);
  EXPECT_EQ(ro2.GetProperty(), CAttribute::PROPERTY_READ_ONLY);

  CAttribute d(Attr(u"/d", STDATTRIB_DOUBLE), CAttribute::PROPERTY_WRITABLE);
  // A string attribute that was never set converts to the number 0 and does not throw.
  EXPECT_EQ(static_cast<LONG>(CAttribute(Attr(u"/s", STDATTRIB_STRING), CAttribute::PROPERTY_WRITABLE)), 0);
  try {
    // A conversion to a reference has no return value to report failure with, so it throws. The
    // message carries the attribute's name, d, as its first parameter.
    CStringArray& list = d;
    (void)list;
    ADD_FAILURE() << "no throw";
  } catch (const CRodizMessage& m) {
    EXPECT_TRUE(m == STDERROR_ATTRIB_TYPE_MISMATCH);
    EXPECT_EQ(m.GetReason().GetParameterText(1), CString(u"d"));
  }
}

TEST(Attribute, RenamingImagesAndFormatStrings) {
  CAttribute a(Attr(u"/a", STDATTRIB_LONG), CAttribute::PROPERTY_WRITABLE);
  a.Set(LONG(42));
  // A new name of the same type keeps the value. A new type converts it, so the number 42 becomes
  // the text "42", and a name without a type drops it.
  a.SetName(Attr(u"/b", STDATTRIB_LONG));
  EXPECT_EQ(static_cast<LONG>(a), 42);
  a.SetName(Attr(u"/c", STDATTRIB_STRING));
  EXPECT_EQ(static_cast<CString>(a), CString(u"42"));
  a.SetName(CRodizAttribName(CString(u"/plain"), 1));
  // Both outcomes are accepted here: no value object at all, or one of kind ATTRIB_NONE.
  EXPECT_FALSE(a.HasValue() && !a.Value().IsType(CAttribValue::ATTRIB_NONE));

  // selection 2 writes a modified attribute in full and an unread writable one as the word 0
  CAttribute modified(Attr(u"/m", STDATTRIB_LONG), CAttribute::PROPERTY_WRITABLE);
  modified.Set(LONG(5));
  CAttribute untouched(Attr(u"/n", STDATTRIB_LONG), CAttribute::PROPERTY_WRITABLE);
  auto full = StoreImage([&](CArchive& ar) { modified.Serialize(ar, 2); });
  auto empty = StoreImage([&](CArchive& ar) { untouched.Serialize(ar, 2); });
  EXPECT_EQ(empty, Bytes({0, 0}));
  EXPECT_GT(full.size(), 2u);
  CAttribute back;
  LoadImage(full, [&](CArchive& ar) { back.Serialize(ar); });
  EXPECT_EQ(static_cast<LONG>(back), 5);
  EXPECT_EQ(back.GetProperty(), CAttribute::PROPERTY_MODIFIED);
  // The same object is loaded a second time. It still holds 5 from the full image, so the two zero
  // bytes must also remove an existing value.
  LoadImage(empty, [&](CArchive& ar) { back.Serialize(ar); });
  EXPECT_FALSE(back.HasValue());

  CAttribute len(Attr(u"/len", STDATTRIB_DOUBLE), CAttribute::PROPERTY_WRITABLE);
  CRodizStringRef mm(CUuid(CString(u"00000000-0000-0000-0000-0000000000aa")), u"mm", 1);
  len.Range().AddSuffix(mm, 1, CAttribRange::DEFAULT_SUFFIX_NONE, -1);
  EXPECT_TRUE(len.SetFormatString(u"MaxLength=12"));
  EXPECT_EQ(len.Range().GetMaxFieldSize(), 12);
  // An unknown key makes the call return FALSE but does not undo the rest: maxlength=9 is in force
  // afterwards. Keys may be written in either case, as MaxLength above shows.
  EXPECT_FALSE(len.SetFormatString(u"maxlength=9,colour=red"));
  EXPECT_EQ(len.Range().GetMaxFieldSize(), 9);
  // Unlike the keys, the suffix text is matched with its case: MM is unknown, while mm names the
  // suffix added above.
  EXPECT_FALSE(len.SetFormatString(u"defaultsuffix=MM"));
  EXPECT_TRUE(len.SetFormatString(u"defaultsuffix=mm"));
  EXPECT_EQ(len.GetFormatString(), CString(u",defaultsuffix=mm,maxlength=9"));
  // The text that GetFormatString returns is not accepted back by SetFormatString, so the pair
  // cannot be used to copy a format from one attribute to another.
  EXPECT_FALSE(len.SetFormatString(len.GetFormatString()));
}

TEST(RodizContext, AttributesAndInstances) {
  CRodizContext c(CRodizName(u"/root", 1));
  CAttribute& x = c[Attr(u"/x", STDATTRIB_LONG)];
  // Indexing adds an absent attribute and returns the existing one on later use, so both calls
  // give the same address and the count stays 1.
  EXPECT_EQ(&c[Attr(u"/x", STDATTRIB_LONG)], &x);
  EXPECT_EQ(c.GetAttributeCount(), 1);
  EXPECT_FALSE(c.AddIfAbsent(Attr(u"/x", STDATTRIB_LONG)));
  // Created before the lookups, because it can count only what is logged while it exists. Two
  // lookups of an absent name give one error line, and neither adds the attribute: the count is
  // still 1 at the end of the test.
  CErrorCounter errors;
  c.Get(Attr(u"/missing", STDATTRIB_LONG));
  static_cast<const CRodizContext&>(c).Get(Attr(u"/missing", STDATTRIB_LONG));
  EXPECT_EQ(errors.lines, 1);

  const CRodizName sub(u"/sub", 1);
  // Instances are made on demand and without gaps: with one instance present, asking for 5 appends
  // number 2, and asking for 5 again appends number 3.
  c.GetContext(sub, 1);
  c.GetContext(sub, 5);  // absent: appended as instance 2
  EXPECT_EQ(c.GetContext(sub, 5).GetInstance(), 3);
  EXPECT_EQ(c.GetContextInstances(sub, FALSE), 3);
  // Instance 0 means the default one, here number 2. Removal does not accept this shorthand and
  // needs a real instance number.
  c.SetDefaultInstance(sub, 2);
  EXPECT_EQ(c.GetContext(sub, 0).GetInstance(), 2);
  EXPECT_FALSE(c.RemoveContext(sub, 0));
  EXPECT_TRUE(c.RemoveContext(sub, 1));
  EXPECT_EQ(c.GetContext(sub, 2).GetInstance(), 2);
  CRodizContext head(sub);
  // After the removal two instances are left. The new one goes to the front, takes number 1 and
  // brings the count back to 3.
  c.AddHeadContext(head);
  EXPECT_EQ(c.GetContextInstances(sub, FALSE), 3);
  POSITION pos = c.GetFirstContextPosition();
  EXPECT_EQ(c.GetNextContext(pos)->GetInstance(), 1);
  // The list names the contexts to keep. An empty list removes all of them but leaves the
  // attributes alone.
  c.PruneContexts(CRodizContext::CNameList());
  EXPECT_FALSE(c.HasContexts());
  EXPECT_EQ(c.GetAttributeCount(), 1);
}

TEST(RodizContext, MergeRefreshAndImage) {
  const CRodizName sub(u"/sub", 1);
  CRodizContext mine, src;
  mine.GetContext(sub, 1)[Attr(u"/a", STDATTRIB_LONG)].SetProperty(CAttribute::PROPERTY_WRITABLE);
  src.GetContext(sub, 1)[Attr(u"/b", STDATTRIB_LONG)];
  CRodizContext flat(mine);
  // FALSE puts the other /sub beside the existing one, which makes two instances. TRUE merges into
  // the matching instance, so a single /sub then holds both /a and /b. Each merge works on its own
  // copy of mine.
  flat.MergeContexts(src, FALSE);
  EXPECT_EQ(flat.GetContextInstances(sub, FALSE), 2);
  CRodizContext deep(mine);
  deep.MergeContexts(src, TRUE);
  EXPECT_EQ(deep.GetContextInstances(sub, FALSE), 1);
  EXPECT_EQ(deep.GetContext(sub, 1).GetAttributeCount(), 2);

  CRodizContext target, values;
  target[Attr(u"/p", STDATTRIB_LONG)].SetProperty(CAttribute::PROPERTY_WRITABLE);
  CAttribute& p = values[Attr(u"/p", STDATTRIB_LONG)];
  p.SetProperty(CAttribute::PROPERTY_WRITABLE);
  p.Set(LONG(7));
  CAttribute& q = values[Attr(u"/q", STDATTRIB_LONG)];
  q.SetProperty(CAttribute::PROPERTY_WRITABLE);
  q.Set(LONG(8));
  // FALSE does not mean that nothing happened: /p has already taken the value 7 when the result
  // reports the name that was not found.
  EXPECT_FALSE(target.Refresh(values));  // /q is absent here
  EXPECT_EQ(static_cast<LONG>(target.Get(Attr(u"/p", STDATTRIB_LONG))), 7);

  CRodizContext tree(CRodizName(u"/t", 1));
  tree.SetOptions(5);
  tree[Attr(u"/v", STDATTRIB_STRING)].SetProperty(CAttribute::PROPERTY_WRITABLE);
  tree[Attr(u"/v", STDATTRIB_STRING)].Set(CString(u"hello"));
  tree.GetContext(sub, 1).GetContext(CRodizName(u"/leaf", 1), 1);
  auto bytes = StoreImage([&](CArchive& ar) { ar << tree; });
  CRodizContext back;
  LoadImage(bytes, [&](CArchive& ar) { ar >> back; });
  // The options are not part of the image: tree has 5, while the loaded context keeps the default
  // 0.
  EXPECT_EQ(back.GetOptions(), 0);
  EXPECT_TRUE(back.GetName() == tree.GetName());
  EXPECT_EQ(static_cast<CString>(back.Get(Attr(u"/v", STDATTRIB_STRING))), CString(u"hello"));
  EXPECT_EQ(back.GetContext(sub, 1).GetContextCount(), 1);
  // The image is cut at 0, 5, 10 bytes and so on. Each cut must end in an archive exception, never
  // in a context that looks complete, and each load gets a fresh target.
  for (size_t cut = 0; cut < bytes.size(); cut += 5) {
    std::vector<BYTE> part(bytes.begin(), bytes.begin() + cut);
    CRodizContext x;
    EXPECT_THROW(LoadImage(part, [&](CArchive& ar) { ar >> x; }), CArchiveException) << cut;
  }

  CRodizContext moved;
  // The content moves and the source ends up empty, but both contexts carry the name afterwards.
  moved.DestructiveCopy(tree);
  EXPECT_TRUE(tree.IsEmpty());
  EXPECT_TRUE(tree.GetName() == moved.GetName());
  EXPECT_EQ(moved.GetContextCount(), 1);
}

#include "RequestProgressCtxWrapper.h"

TEST(RequestProgress, TypedAccessors) {
  CRequestProgressCtxWrapper w;
  // Before anything is set the accessors answer with defaults: not present, FALSE and 0. The
  // Exists calls are therefore what tells a missing value from a stored zero.
  EXPECT_FALSE(w.ProgressETASecondsExists());
  EXPECT_FALSE(w.DialogTitleExists());
  EXPECT_FALSE(w.DismissDialog());
  EXPECT_EQ(w.SecondsToGo(), 0);
  // The setter and ProgressETASeconds use different words for one value: 30 written here is read
  // back there.
  w.SetSecsToGo(30);
  EXPECT_EQ(w.ProgressETASeconds(), 30);
  EXPECT_TRUE(w.ProgressETASecondsExists());
  // A title given as a name is read back as its plain text, without the slash.
  w.SetDialogTitle(CRodizName(u"/Measuring", 1));
  EXPECT_EQ(w.DialogTitle(), CString(u"Measuring"));
  w.SetProgressRangeHigh(2.5);
  EXPECT_EQ(w.ProgressRangeHigh(), 2.5);
  w.SetDismissDialog();
  EXPECT_TRUE(w.DismissDialog());

  CRodizContext other(CRodizName(u"/other", 1));
  CRequestProgressCtxWrapper v(other);
  v.SetTaskDescription(u"task");
  EXPECT_EQ(v.TaskDescription(), CString(u"task"));
  EXPECT_TRUE(v.GetContext().GetName() == other.GetName());
}

#include "AttribValueRich.h"

TEST(RichValues, TextsImagesAndTimes) {
  CAttribValueByteArray bytes;
  CByteArray raw;
  // Bytes print as two lower-case hexadecimal digits, so 10 becomes 0a with its leading zero and
  // 255 becomes ff.
  raw.Add(0x0A);
  raw.Add(0xFF);
  EXPECT_TRUE(bytes.Set(raw, 0));
  CString s;
  bytes.Get(s);
  EXPECT_EQ(s, CString(u"0a, ff"));
  EXPECT_FALSE(bytes.Set(CRodizContext(), 0));

  CAttribValueDataSource ds;
  ds.Context()[Attr(u"/x", STDATTRIB_LONG)];
  ds.Get(s);
  // The text is a fixed word and shows nothing of the context inside, not even the attribute just
  // added.
  EXPECT_EQ(s, CString(u"DataSource"));

  CAttribValuePassword pw(u"secret");
  // Duplicate has to keep the derived kind; a copy made as a plain string would lose the password
  // type.
  std::unique_ptr<CAttribValue> dup(pw.Duplicate());
  EXPECT_EQ(dup->GetAttribType(), CAttribValue::ATTRIB_PASSWORD);

  CAttribValueFilename fn(u"/data/a.vlk", 7);
  auto img = StoreImage([&](CArchive& ar) { ar << static_cast<const CAttribValue*>(&fn); });
  CAttribValue* p = nullptr;
  LoadImage(img, [&](CArchive& ar) { ar >> p; });
  std::unique_ptr<CAttribValue> back(p);
  // The image has to recreate the derived class for this cast to succeed. Its dialog options, 7,
  // travel along with the name.
  auto* pfn = dynamic_cast<CAttribValueFilename*>(p);
  ASSERT_NE(pfn, nullptr);
  EXPECT_EQ(pfn->DialogOptions(), 7u);
  pfn->Get(s);
  EXPECT_EQ(s, CString(u"/data/a.vlk"));
  // an image whose string body carries the name itself: the options stay
  CAttribValueString plain(u"/x.vlk");
  auto img2 = StoreImage([&](CArchive& ar) { plain.Serialize(ar, 15); });
  CAttribValueFilename fn2(u"", 3);
  LoadImage(img2, [&](CArchive& ar) { fn2.Serialize(ar, 15); });
  fn2.Get(s);
  EXPECT_EQ(s, CString(u"/x.vlk"));
  EXPECT_EQ(fn2.DialogOptions(), 3u);

  CAttribValueTime t;
  // A text with only a time takes today's date, so the day is compared with the current one, and
  // the hour and minute with the text.
  EXPECT_TRUE(t.Set(CString(u"10:20:30"), 0));
  const CTime now = CTime::GetCurrentTime();
  LONG l;
  t.Get(l);
  const CTime set(static_cast<std::int64_t>(l));
  EXPECT_EQ(set.GetDay(), now.GetDay());
  EXPECT_EQ(set.GetHour(), 10);
  EXPECT_EQ(set.GetMinute(), 20);
  EXPECT_TRUE(t.Set(CString(u"2024-03-31 08:00:00"), 0));
  t.Get(l);
  EXPECT_EQ(CTime(static_cast<std::int64_t>(l)).GetYear(), 2024);
  CAttribValueTime custom;
  custom.Range().AddSuffix(CRodizStringRef(CUuid(), u"%Y", 1), 1, CAttribRange::DEFAULT_SUFFIX_NONE, -1);
  // The suffix %Y serves as the format of this value: a clock time no longer fits it, and the
  // output is the year alone.
  EXPECT_FALSE(custom.Set(CString(u"10:20:30"), 0));
  custom.Set(LONG(40000000), 1);  // April 1971 in every time zone
  custom.Get(s);
  EXPECT_EQ(s, CString(u"1971"));
}

#include "AttribMetricImperial.h"

TEST(MetricImperial, SubstitutionChoosesTheSetInForce) {
  auto make = [] {
    // The number is kept in millimetres. Suffix set 0 holds mm with factor 1 and set 1 holds in
    // with factor 25.4, and substitution decides which of the two applies.
    CAttribValueMetricImperial v(25.4);
    v.Range().AddSuffix(CRodizStringRef(CUuid(CString(u"00000000-0000-0000-0000-000000000001")), u"mm", 1), 1,
                        CAttribRange::DEFAULT_SUFFIX_BOTH, 0);
    v.Range().AddSuffix(CRodizStringRef(CUuid(CString(u"00000000-0000-0000-0000-000000000002")), u"in", 1), 25.4,
                        CAttribRange::DEFAULT_SUFFIX_BOTH, 1);
    return v;
  };
  // Builds the context in which substitution looks for the user's units: flag 1 chooses the
  // imperial set and 0 the metric one.
  auto userUnits = [](LONG flag) {
    CRodizContext c;
    const CRodizAttribName units(CUuid(CString(u"E4E0DD90-3BBC-11D1-B19C-0020AF4B1F55")), STDTYPE_CONTEXT,
                                 STDTEMPLATE_USER);
    CAttribute& a = c.GetContext(units, 1)[NAME_IMPERIAL_UNITS];
    a.Set(flag, TRUE);
    return c;
  };
  CAttribValueMetricImperial v = make();
  CString s;
  v.Get(s);
  EXPECT_EQ(s, CString(u"25.4mm"));
  // The stored number does not change, only its text: 25.4 divided by the inch factor 25.4 prints
  // as 1in.
  v.PerformPremapSubstitution(userUnits(1));
  v.Get(s);
  EXPECT_EQ(s, CString(u"1in"));
  EXPECT_TRUE(v.Set(CString(u"2 in"), 0));
  double d;
  // Input is converted back to millimetres: 2 x 25.4 = 50.8.
  v.Get(d);
  EXPECT_DOUBLE_EQ(d, 50.8);
  v.PerformPremapSubstitution(userUnits(0));  // fixed by the first substitution
  v.Get(s);
  EXPECT_EQ(s, CString(u"2in"));

  CAttribValueMetricImperial m = make();
  m.PerformPremapSubstitution(CRodizContext());  // no user units context: metric
  // With the metric set in force the inch suffix is unknown, so the text accepted above is refused
  // here.
  EXPECT_FALSE(m.Set(CString(u"2 in"), 0));

  CDoubleChoiceArray list;
  // The list starts with one entry to show that GetChoices empties it. For the set number 5, which
  // does not exist, it still returns TRUE, while the default suffix query returns FALSE.
  list.Add(1);
  EXPECT_TRUE(m.Range().GetChoices(list, 5));
  EXPECT_EQ(list.GetSize(), 0);
  CRodizStringRef ref;
  EXPECT_FALSE(m.Range().GetDefaultOutputSuffix(ref, 5));

  CAttribValueMetricImperial w = make();
  auto bytes = StoreImage([&](CArchive& ar) { ar << static_cast<const CAttribValue*>(&w); });
  CAttribValue* p = nullptr;
  LoadImage(bytes, [&](CArchive& ar) { ar >> p; });
  std::unique_ptr<CAttribValue> back(p);
  ASSERT_EQ(p->GetAttribType(), CAttribValue::ATTRIB_METRIC_IMPERIAL);
  EXPECT_EQ(p->Range().GetMaxFieldSize(), 16);
  // The value was stored before any substitution, so the loaded one is still undecided and can be
  // switched to inches.
  p->PerformPremapSubstitution(userUnits(1));
  p->Get(s);
  EXPECT_EQ(s, CString(u"1in"));
  CAttribValueMetricImperial copy(w);
  CSuffixArray imperial;
  // The copy must bring both suffix sets along; losing set 1 would show only when a user chose
  // imperial units.
  copy.Range().GetSuffixes(imperial, 1);
  EXPECT_EQ(imperial.GetSize(), 1);
}

#include <cmath>

#include "AttribMeasures.h"

namespace {

// Passing 1 asks for imperial units. The tests below use an empty CRodizContext for the metric
// case.
CRodizContext UserUnits(LONG flag) {
  CRodizContext c;
  const CRodizAttribName units(CUuid(CString(u"E4E0DD90-3BBC-11D1-B19C-0020AF4B1F55")), STDTYPE_CONTEXT,
                               STDTEMPLATE_USER);
  c.GetContext(units, 1)[NAME_IMPERIAL_UNITS].Set(flag, TRUE);
  return c;
}

// Flattens a range into one comparable line: the suffixes in order, each followed by a space, then
// the default input and output suffix where they exist. Without defaults the line ends in a space,
// which the expected texts have to include.
CString SuffixTexts(const CAttribRange& range) {
  CSuffixArray suffixes;
  range.GetSuffixes(suffixes, -1);
  CString s;
  for (INT_PTR i = 0; i < suffixes.GetSize(); ++i) s += suffixes[i].GetSuffix().GetString() + u" ";
  CRodizStringRef in, out;
  if (range.GetDefaultInputSuffix(in, -1)) s += u"in=" + in.GetString() + u" ";
  if (range.GetDefaultOutputSuffix(out, -1)) s += u"out=" + out.GetString();
  return s;
}

}  // namespace

TEST(MeasureValues, SuffixesFromTheOptions) {
  CAttribValueLength metric;
  metric.PerformPremapSubstitution(CRodizContext());
  EXPECT_EQ(SuffixTexts(metric.Range()), CString(u"mm \u00b5m nm pm m in=mm out=mm"));
  CAttribValueLength imperial;
  imperial.PerformPremapSubstitution(UserUnits(1));
  EXPECT_EQ(SuffixTexts(imperial.Range()), CString(u"in mil \u00b5in nin ft in=in out=in"));
  CAttribValueAngle angle;
  angle.PerformPremapSubstitution(CRodizContext());
  EXPECT_EQ(SuffixTexts(angle.Range()), CString(u"rad \u00b0 ' \" in=\u00b0 out=\u00b0"));
  // The low sixteen bits are those the other cases use. Bit 16 is added, and it changes the
  // default input suffix from degrees to radians.
  CAttribValueAngle radianInput(0xFFFF | (1u << 16));
  radianInput.PerformPremapSubstitution(CRodizContext());
  CRodizStringRef in;
  radianInput.Range().GetDefaultInputSuffix(in, -1);
  EXPECT_EQ(in.GetString(), CString(u"rad"));
  CAttribValueAngularSpeed spin;
  spin.PerformPremapSubstitution(CRodizContext());
  EXPECT_EQ(SuffixTexts(spin.Range()), CString(u"rad/s \u00b0/s \u00b0/min \u00b0/h rpm in=\u00b0/min out=\u00b0/min"));
  CAttribValueLinearSpeed speed;
  speed.PerformPremapSubstitution(CRodizContext());
  EXPECT_EQ(SuffixTexts(speed.Range()), CString(u"mm/s \u00b5m/s m/s in=mm/s out=mm/s"));
  // The options filter the suffixes: with 4 only the micrometre is left, and neither an input nor
  // an output default is reported.
  CAttribValueLength micro(4);
  micro.PerformPremapSubstitution(CRodizContext());
  EXPECT_EQ(SuffixTexts(micro.Range()), CString(u"\u00b5m "));
  // Wider options come too late once a substitution has been made: the second one leaves the
  // suffix list as it was.
  micro.SetFormatOptions(0xFFFF);
  micro.PerformPremapSubstitution(CRodizContext());
  EXPECT_EQ(SuffixTexts(micro.Range()), CString(u"\u00b5m "));

  EXPECT_DOUBLE_EQ(CAttribValueLength::InchToMm(1.0), 25.4);
  EXPECT_DOUBLE_EQ(CAttribValueAngle::RadToDeg(3.141592653589793), 180.0);
  // Equality looks at the number and not at the kind of measure, so a length equals an angle. It
  // has no tolerance: the very next double above 25.4 already differs.
  EXPECT_TRUE(CAttribValueLength(25.4, 0xFFFF).operator==(CAttribValueAngle(25.4, 0xFFFF)));
  EXPECT_FALSE(CAttribValueLength(25.4, 0xFFFF).operator==(CAttribValueLength(std::nextafter(25.4, 30.0), 0xFFFF)));

  CAttribValueLength len(0.0125, 0xFFFF);
  len.PerformPremapSubstitution(CRodizContext());
  CString s;
  len.Get(s);
  EXPECT_EQ(s, CString(u"0.0125mm"));
  // The suffix scales the input to millimetres: 12.5 / 1000 = 0.0125, the value the object was
  // built with.
  EXPECT_TRUE(len.Set(CString(u"12.5 \u00b5m"), 0));
  double d;
  len.Get(d);
  EXPECT_DOUBLE_EQ(d, 0.0125);
}

TEST(MeasureValues, PairsAndImages) {
  CAttribValueLengthPair pair;
  pair.PerformPremapSubstitution(CRodizContext());
  EXPECT_TRUE(pair.Set(CString(u"1;2"), 0));
  CDoublePairObject got;
  pair.Get(got);
  EXPECT_EQ(got.m_dFirst, 1.0);
  EXPECT_EQ(got.m_dSecond, 2.0);
  // A single number is not a pair and is refused. A unit may stand on one half only, as in the
  // next line.
  EXPECT_FALSE(pair.Set(CString(u"1"), 0));
  EXPECT_TRUE(pair.Set(CString(u"1mm;2"), 0));
  // The second number, 2, lies above the new limit of 1.5. Set lets it pass, so a caller who needs
  // the limits kept must call Validate afterwards.
  pair.Range().SetLimits(0.0, 1.5);
  EXPECT_TRUE(pair.Set(CString(u"1;2"), 0));  // text is not range-checked
  EXPECT_FALSE(pair.Validate());

  CAttribValueLengthPairArray pairs;
  pairs.PerformPremapSubstitution(CRodizContext());
  CString s;
  pairs.Get(s);
  // An array without pairs gives an empty text, with no parentheses.
  EXPECT_EQ(s, CString());
  CDoublePairArray list;
  list.Add(CDoublePair(1, 2));
  list.Add(CDoublePair(3, 4));
  EXPECT_TRUE(pairs.Set(list, 0));
  pairs.Get(s);
  EXPECT_EQ(s, CString(u"(1mm,2mm), (3mm,4mm)"));
  auto bytes = StoreImage([&](CArchive& ar) { pairs.Serialize(ar, 15); });
  // An assertion and not an expectation, because the indexing below reaches byte 2 + 28 = 30 and
  // must not run on a shorter image.
  ASSERT_GT(bytes.size(), 50u);
  EXPECT_EQ(bytes[0], 2);
  // The offsets count from behind the two-byte count, whose low byte was just checked to be 2, the
  // number of pairs.
  for (size_t off : {0u, 4u, 24u, 28u}) EXPECT_EQ(bytes[2 + off], 0) << off;
  CAttribValueLengthPairArray back;
  LoadImage(bytes, [&](CArchive& ar) { back.Serialize(ar, 15); });
  back.Get(s);
  EXPECT_EQ(s, CString(u"(1mm,2mm), (3mm,4mm)"));

  CAttribValueLength len(5.0, 0x0004);
  auto img = StoreImage([&](CArchive& ar) { ar << static_cast<const CAttribValue*>(&len); });
  CAttribValue* p = nullptr;
  LoadImage(img, [&](CArchive& ar) { ar >> p; });
  std::unique_ptr<CAttribValue> owned(p);
  ASSERT_EQ(p->GetAttribType(), CAttribValue::ATTRIB_LENGTH);
  // The format options are part of the image, so a loaded length offers the same suffixes as the
  // stored one.
  EXPECT_EQ(static_cast<CAttribValueLength*>(p)->GetFormatOptions(), 4u);
}

#include "AttribValueFontPen.h"

TEST(RichValues, FontsAndPens) {
  CAttribValueFont font;
  CString s;
  font.Get(s);
  EXPECT_EQ(s, CString(u"Arial,-310,0,0,0,400,0,0,0,1,0,0,0,0"));
  CAttribValuePen pen;
  pen.Get(s);
  EXPECT_EQ(s, CString(u"0,0,0,0"));
  // The three arguments appear as the first, second and fourth number of the text; the third stays
  // 0.
  EXPECT_TRUE(pen.Set(CRodizPen(2, 3, 255), 0));
  pen.Get(s);
  EXPECT_EQ(s, CString(u"2,3,0,255"));
  EXPECT_FALSE(pen.Set(CRodizFont(), 0));

  CRodizFont bold;
  // The weight is the sixth field of the text, so only 400 turns into 700 after the round trip.
  bold.lfWeight = 700;
  font.Set(bold, 0);
  auto bytes = StoreImage([&](CArchive& ar) { ar << static_cast<const CAttribValue*>(&font); });
  CAttribValue* p = nullptr;
  LoadImage(bytes, [&](CArchive& ar) { ar >> p; });
  std::unique_ptr<CAttribValue> back(p);
  ASSERT_EQ(p->GetAttribType(), CAttribValue::ATTRIB_FONT);
  p->Get(s);
  EXPECT_EQ(s, CString(u"Arial,-310,0,0,0,700,0,0,0,1,0,0,0,0"));
}

// An enumeration word read from an image takes only the enumeration's values; anything else is an
// archive error, before the value reaches a member.
TEST(HostileImages, EnumerationWordsOutsideTheirValuesAreRefused) {
  const CRodizName name(u"/n", 1);
  // The length of a name's image is measured, not written down as a number, so the offsets below
  // stay right if the form of a name changes.
  const size_t nName = StoreImage([&](CArchive& ar) { CRodizName(name).Serialize(ar); }).size();
  CAttribute attribute(Attr(u"/n", STDATTRIB_LONG), CAttribute::PROPERTY_WRITABLE);
  attribute.Set(LONG(4));
  const size_t nAttrName = StoreImage([&](CArchive& ar) { attribute.GetName().Serialize(ar); }).size();
  CRodizContext context(name);
  CRodizMessage message(u"m", 1, name, CRodizMessage::SEVERITY_STATUS);
  CRequestList list(5);

  // One enumeration word inside a valid image, with a reader that makes its own target for each
  // load, so no state passes from one attempt to the next.
  struct Case {
    const char* what;
    std::vector<BYTE> image;
    size_t offset;  // of the enumeration's 32-bit word
    std::function<void(CArchive&)> read;
  };
  const std::vector<Case> cases = {
      {"attribute mode", StoreImage([&](CArchive& ar) { attribute.Serialize(ar, 15); }), 2 + nAttrName,
       [](CArchive& ar) { CAttribute().Serialize(ar); }},
      {"context mode", StoreImage([&](CArchive& ar) { ar << context; }), nName + 8,
       [](CArchive& ar) {
         CRodizContext c;
         ar >> c;
       }},
      {"message severity", StoreImage([&](CArchive& ar) { message.Serialize(ar); }), 0,
       [](CArchive& ar) { CRodizMessage().Serialize(ar); }},
      {"request list status", StoreImage([&](CArchive& ar) { list.Serialize(ar); }), 6,
       [](CArchive& ar) { CRequestList().Serialize(ar); }},
  };
  // Taken by value, since the offset may be replaced below. Offset 0 stands for the message case,
  // whose word is found from the end of the image.
  for (Case c : cases) {
    // a message ends in its severity, an empty history count and the reported word
    if (c.offset == 0) c.offset = c.image.size() - 10;
    // The unchanged image must load first. Otherwise a throw further down could come from a broken
    // image and would prove nothing about the changed word.
    ASSERT_NO_THROW(LoadImage(c.image, c.read)) << c.what;
    for (DWORD bad : {DWORD(262144), DWORD(0x80000000), DWORD(16), DWORD(7)}) {
      std::vector<BYTE> image = c.image;
      // The word is written low byte first: 262144 is 0x00040000 and becomes the bytes 0, 0, 4, 0.
      for (int i = 0; i < 4; ++i) image[c.offset + i] = static_cast<BYTE>(bad >> (8 * i));
      // 7 and 16 are in no enumeration here but the severities (16 is one past the last)
      if (bad == 7 && std::string(c.what) == "message severity") continue;
      EXPECT_THROW(LoadImage(image, c.read), CArchiveException) << c.what << " " << bad;
    }
  }
}
