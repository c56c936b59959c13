// Identifiers, hierarchical names and text references: parsing, string forms, equality and the
// archive images exchanged with the instrument server.
#include <gtest/gtest.h>

#include "AmbruleTestUtils.h"
#include "Exceptions.h"
#include "RodizName.h"
#include "RodizStringRef.h"
#include "StdNames.h"

namespace {

// Takes identifiers, hierarchical names and text references from text to object, through copying
// and comparing, to bytes and back. Each level of a name has an instance string, a UUID or both,
// and links to a parent chain, split at slashes, and a type chain, split at dots. Comparison goes
// by UUIDs where both sides have one and by strings otherwise. Expected images are spelled out
// byte by byte, so a layout change fails here even if storing and loading still agree with each
// other. This text is the sample UUID that most cases share.
const CString kUuidText = u"6b29fc40-ca47-1067-b31d-00dd010662da";

}  // namespace

TEST(Uuid, TextFormsAndValidation) {
  CUuid u(kUuidText);
  EXPECT_EQ(u.Data1, 0x6b29fc40u);
  EXPECT_EQ(u.Data2, 0xca47);
  EXPECT_EQ(u.Data3, 0x1067);
  EXPECT_EQ(u.Data4[0], 0xb3);
  EXPECT_EQ(u.Data4[7], 0xda);
  EXPECT_EQ(u.GetString(), kUuidText);
  // Parsing accepts capitals, while the text written back is in lower case.
  EXPECT_EQ(CUuid(CString(u"6B29FC40-CA47-1067-B31D-00DD010662DA")), u);
  EXPECT_EQ(u.GetGuidString(),
            CString(u"0x6b29fc40,0xca47,0x1067,{0xb3,0x1d,0x00,0xdd,0x01,0x06,0x62,0xda}"));
  EXPECT_EQ(u.HashKey(), 0x6b29fc40u);

  // In order: empty, in braces, one digit short, one digit too many, a wrong separator and a digit
  // that is not hexadecimal.
  for (const char16_t* bad : {u"", u"{6b29fc40-ca47-1067-b31d-00dd010662da}",
                              u"6b29fc40-ca47-1067-b31d-00dd010662d", u"6b29fc40-ca47-1067-b31d-00dd010662daa",
                              u"6b29fc40xca47-1067-b31d-00dd010662da", u"6b29fc40-ca47-1067-b31d-00dd010662dg"}) {
    SCOPED_TRACE(CStringA(bad).GetString());
    EXPECT_FALSE(CUuid::ValidateString(bad));
    // The target starts with a valid value, so the null check shows that a failed parse clears it.
    // After the exception the old UUID is gone.
    CUuid v(u);
    EXPECT_THROW(v.SetFromString(bad), CUserException);
    EXPECT_TRUE(v.IsNull());
  }
}

TEST(Uuid, GeneratedAreVersion4AndDistinct) {
  CUuid a, b;
  a.GenerateNewUuid();
  b.GenerateNewUuid();
  EXPECT_NE(a, b);
  // Version 4 has a 4 in the top four bits of Data3 and binary 10 in the top two bits of Data4[0].
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
  EXPECT_TRUE(CUuid::ValidateString(a.GetString()));
}

TEST(Uuid, ArchiveImageIsGuidLayout) {
  CUuid u(kUuidText);
  auto bytes = StoreImage([&](CArchive& ar) { ar << u; });
  // The first three fields are stored low byte first, so 6b29fc40 becomes 40 fc 29 6b, while the
  // eight bytes of Data4 keep the order of the text.
  EXPECT_EQ(bytes, Bytes({0x40, 0xfc, 0x29, 0x6b, 0x47, 0xca, 0x67, 0x10, 0xb3, 0x1d, 0x00, 0xdd, 0x01,
                          0x06, 0x62, 0xda}));
  CUuid back;
  LoadImage(bytes, [&](CArchive& ar) { ar >> back; });
  EXPECT_EQ(back, u);
}

TEST(RodizName, ParsingAndStringForms) {
  // The slash separates the parent Root from the last level, where the dot separates the type
  // Folder from the instance Part. The summary form leaves the type out.
  CRodizName n(u"/Root/Folder.Part", 1);
  EXPECT_EQ(n.GetInstanceString(), CString(u"Part"));
  EXPECT_EQ(n.GetType().GetInstanceString(), CString(u"Folder"));
  EXPECT_TRUE(n.GetType().IsTemplateName());
  EXPECT_EQ(n.GetParent().GetInstanceString(), CString(u"Root"));
  EXPECT_EQ(n.GetParent().GetKind(), 0);
  EXPECT_EQ(n.GetFullString(), CString(u"/Root/Folder.Part"));
  EXPECT_EQ(n.GetSummaryString(), CString(u"/Root/Part"));

  CRodizName abc(u"/A.B.c", 1);
  EXPECT_EQ(abc.GetInstanceString(), CString(u"c"));
  EXPECT_EQ(abc.GetType().GetInstanceString(), CString(u"B"));
  EXPECT_EQ(abc.GetType().GetType().GetInstanceString(), CString(u"A"));
  // The name itself counts as a level, so c, B and A make 3. Parent nesting is counted the same
  // way.
  EXPECT_EQ(abc.GetTypeNesting(), 3);
  EXPECT_EQ(abc.GetFullString(), CString(u"/A.B.c"));

  // an escaped separator stays in the level; written back unescaped it parses as two levels
  CRodizName esc(u"/a\\/b", 1);
  EXPECT_FALSE(esc.HasParent());
  EXPECT_EQ(esc.GetInstanceString(), CString(u"a/b"));
  EXPECT_EQ(esc.GetFullString(), CString(u"/a/b"));
  EXPECT_TRUE(CRodizName(esc.GetFullString(), 1).HasParent());
  // After C++ escaping the text is /x\\y, and the doubled backslash stands for one in the level.
  EXPECT_EQ(CRodizName(u"/x\\\\y", 1).GetInstanceString(), CString(u"x\\y"));

  // Four inputs that give a null name without throwing: no leading slash, nothing after the slash,
  // language 0 and empty text.
  for (auto [text, lang] : {std::pair<const char16_t*, WORD>{u"abc", 1}, {u"/", 1}, {u"/abc", 0}, {u"", 1}}) {
    CRodizName null(text, lang);
    EXPECT_TRUE(null.IsNullName());
    EXPECT_EQ(null.GetFullString(), CString(u"/"));
  }
}

TEST(RodizName, BracedUuidLevels) {
  // A braced level that parses as a UUID sets the UUID and also keeps its text as the instance
  // string. A name built from a CUuid has no stored string and makes the braced text on request.
  CRodizName good(u"/{" + kUuidText + u"}", 1);
  EXPECT_TRUE(good.HasUuid());
  EXPECT_EQ(good.GetUuid(), CUuid(kUuidText));
  EXPECT_EQ(good.GetInstanceString(), u"{" + kUuidText + u"}");

  // zz is not hexadecimal, so the level stays ordinary text; unlike CUuid::SetFromString, the name
  // does not throw.
  CRodizName bad(u"/{zz29fc40-ca47-1067-b31d-00dd010662da}", 1);
  EXPECT_FALSE(bad.HasUuid());
  EXPECT_EQ(bad.GetInstanceString(), CString(u"{zz29fc40-ca47-1067-b31d-00dd010662da}"));

  CRodizName byUuid{CUuid(kUuidText)};
  EXPECT_FALSE(byUuid.HasInstanceString());
  EXPECT_EQ(byUuid.GetFullString(), u"/{" + kUuidText + u"}");
  EXPECT_EQ(byUuid.GetInstanceString(), u"{" + kUuidText + u"}");
}

TEST(RodizName, EqualityRules) {
  const CUuid u(kUuidText);
  CRodizName a(u"/P.x", 1), b(u"/Q.y", 1);
  a.SetUuid(u);
  b.SetUuid(u);
  EXPECT_TRUE(a.IsSameInstance(b));  // UUIDs decide alone
  EXPECT_TRUE(a == b);
  // Equality also compares the parents, so one UUID under two different parents is the same
  // instance but not an equal name. The types P and Q differ as well and play no part.
  CRodizName c(u"/Parent1/P.x", 1), d(u"/Parent2/Q.y", 1);
  c.SetUuid(u);
  d.SetUuid(u);
  EXPECT_TRUE(c.IsSameInstance(d));
  EXPECT_FALSE(c == d);

  CRodizName uuidOnly{u}, stringOnly(u"/x", 1);
  // Only one side has a UUID, so strings decide, and uuidOnly has none. The name both matches
  // either of them, which means that IsSameInstance is not transitive and does not suit grouping
  // or use as a key.
  EXPECT_FALSE(uuidOnly.IsSameInstance(stringOnly));
  CRodizName both(u"/x", 1);
  both.SetUuid(u);
  EXPECT_TRUE(both.IsSameInstance(stringOnly));
  // Matching by string needs the same language and the same letter case.
  EXPECT_FALSE(CRodizName(u"/x", 1).IsSameInstance(CRodizName(u"/x", 2)));
  EXPECT_FALSE(CRodizName(u"/x", 1).IsSameInstance(CRodizName(u"/X", 1)));

  // a null parent and a missing parent compare equal
  CRodizName withNullParent2(CUuid(), CRodizTemplateName(), STDNAME_NULL);
  // A null parent passed in is still a link in the chain and counts as a level.
  EXPECT_EQ(withNullParent2.GetParentNesting(), 2);
  CRodizName plain(u"x", 1, CRodizTemplateName());
  EXPECT_TRUE(plain == CRodizName(u"/x", 1));
}

TEST(RodizName, KindsCopiesAndChains) {
  CRodizObjectName obj(u"/Root/o", 1);
  EXPECT_TRUE(obj.IsObjectName());
  CRodizName plain(obj);
  EXPECT_TRUE(plain.IsObjectName());  // the kind travels with the copy
  // A CRodizOpName sets its own kind when built from another name, whereas a plain CRodizName
  // takes over the kind of its source.
  CRodizOpName op(plain);
  EXPECT_TRUE(op.IsOpName());
  CRodizName& asBase = op;
  asBase = obj;  // virtual assignment keeps the class's kind
  EXPECT_TRUE(op.IsOpName());
  CRodizName self(u"/A/B/C", 1);
  self = self;
  EXPECT_EQ(self.GetFullString(), CString(u"/A/B/C"));
  // The source belongs to the object being assigned, so it must be copied before the old chain is
  // released.
  self = self.GetParent();  // assigning from its own chain
  EXPECT_EQ(self.GetFullString(), CString(u"/A/B"));

  CRodizName deep(u"/Root/Sub/x", 1);
  EXPECT_EQ(deep.GetParentNesting(), 3);
  // The second argument limits how many levels are climbed. Root is two above x, so 2 finds it and
  // 1 does not; IsTypeOf counts along the type chain in the same way.
  EXPECT_TRUE(deep.IsChildOf(CRodizName(u"/Root", 1), 2));
  EXPECT_FALSE(deep.IsChildOf(CRodizName(u"/Root", 1), 1));
  EXPECT_TRUE(CRodizName(u"/A.B.c", 1).IsTypeOf(CRodizTemplateName(u"/A", 1), 2));
  EXPECT_FALSE(CRodizName(u"/A.B.c", 1).IsTypeOf(CRodizTemplateName(u"/A", 1), 1));

  CRodizName moved(u"/Root/Sub/x", 1);
  // MoveParent replaces the matching ancestor and returns false when there is none. SetTopParent
  // instead adds a level above the topmost one.
  EXPECT_TRUE(moved.MoveParent(CRodizName(u"/Root", 1), CRodizName(u"/New", 1)));
  EXPECT_EQ(moved.GetFullString(), CString(u"/New/Sub/x"));
  EXPECT_FALSE(moved.MoveParent(CRodizName(u"/Nope", 1), STDNAME_NULL));
  moved.SetTopParent(CRodizName(u"/Top", 1));
  EXPECT_EQ(moved.GetFullString(), CString(u"/Top/New/Sub/x"));

  CRodizName rel(u"/Root/Sub/x", 1);
  // Gives the name a UUID first, so that the checks show MakeRelativeName removing it along with
  // the leading /Root.
  rel.GenerateNewUuid(FALSE);
  CNameUtils::MakeRelativeName(CRodizName(u"/Root", 1), rel);
  EXPECT_EQ(rel.GetFullString(), CString(u"/Sub/x"));
  EXPECT_FALSE(rel.HasUuid());
  EXPECT_FALSE(rel.GetParent().HasUuid());

  CRodizName g{CUuid(kUuidText)};
  // TRUE keeps a UUID that is already there and reports that nothing was generated; FALSE replaces
  // it.
  EXPECT_FALSE(g.GenerateNewUuid(TRUE));
  EXPECT_EQ(g.GetUuid(), CUuid(kUuidText));
  EXPECT_TRUE(g.GenerateNewUuid(FALSE));
  EXPECT_NE(g.GetUuid(), CUuid(kUuidText));

  CRodizName strip(u"/P/T.x", 1);
  strip.SetUuid(CUuid(kUuidText));
  strip.StripInstanceStrings();
  EXPECT_FALSE(strip.HasInstanceString());
  EXPECT_TRUE(strip.GetParent().HasInstanceString());  // no UUID there: keeps its string
  // The string of this level is already gone, so removing the UUID leaves nothing to identify it
  // by.
  strip.StripUuids();
  EXPECT_FALSE(strip.HasUuid());

  CRodizName typed(u"/Root/Dev.x", 1);
  // Only ancestors are examined: the parent y has type Dev, whereas typed is of that type itself
  // but its parent Root is not.
  EXPECT_TRUE(CNameUtils::HasAnyParentOfType(CRodizName(u"/Q/Dev.y/z", 1), CRodizTemplateName(u"/Dev", 1)));
  EXPECT_FALSE(CNameUtils::HasAnyParentOfType(typed, CRodizTemplateName(u"/Dev", 1)));
}

TEST(RodizName, ArchiveImages) {
  CRodizName null;
  auto nullBytes = StoreImage([&](CArchive& ar) { ar << null; });
  // Kind 1, language 2, flags 1 and UUID 16 make 20 bytes. With language 0 no text is written.
  std::vector<BYTE> expected(20, 0);
  EXPECT_EQ(nullBytes, expected);

  // kind, language, text, flags, UUID, then the parent's image, then the type's
  CRodizObjectName n(u"/R/T.a", 1);
  auto bytes = StoreImage([&](CArchive& ar) { ar << n; });
  // Kind 2, language 1 low byte first, then the text: three marker bytes, length 1 and a two-byte
  // character. Flags 3 announce both a parent and a type. The resize calls append the empty UUIDs
  // as sixteen zero bytes.
  std::vector<BYTE> want = Bytes({2, 1, 0, 0xFF, 0xFE, 0xFF, 1, 'a', 0, 3});
  want.resize(want.size() + 16, 0);
  for (int b : {0, 1, 0, 0xFF, 0xFE, 0xFF, 1, 0x52, 0, 0}) want.push_back(static_cast<BYTE>(b));
  want.resize(want.size() + 16, 0);
  for (int b : {1, 1, 0, 0xFF, 0xFE, 0xFF, 1, 0x54, 0, 0}) want.push_back(static_cast<BYTE>(b));
  want.resize(want.size() + 16, 0);
  EXPECT_EQ(bytes, want);

  // Starts with a different chain to show that loading replaces every old level.
  CRodizName back(u"/old/chain.z", 1);
  LoadImage(bytes, [&](CArchive& ar) { ar >> back; });
  EXPECT_TRUE(back == n);
  EXPECT_TRUE(back.IsObjectName());
  EXPECT_EQ(back.GetFullString(), CString(u"/R/T.a"));

  // a present parent that is a null name is still written (flag bit 0)
  CRodizName withNull(CUuid(kUuidText), CRodizTemplateName(), STDNAME_NULL);
  auto nb = StoreImage([&](CArchive& ar) { ar << withNull; });
  ASSERT_GE(nb.size(), 4u);
  // Language 0 means no text, so the flags follow directly at byte 3. The name, its null parent
  // and its null type take 20 bytes each, 60 in all.
  EXPECT_EQ(nb[3], 3);
  EXPECT_EQ(nb.size(), 60u);

  // a kind byte above 127 reads back sign-extended
  auto neg = Bytes({0xFE, 0, 0, 0});
  neg.resize(20, 0);
  CRodizName k;
  LoadImage(neg, [&](CArchive& ar) { ar >> k; });
  EXPECT_EQ(k.GetKind(), -2);
}

TEST(RodizName, TruncatedImagesThrow) {
  CRodizName n(u"/R/T.a", 1);
  auto bytes = StoreImage([&](CArchive& ar) { ar << n; });
  // Cuts at every length, including the ends of whole levels, where the flags already read still
  // promise a parent or a type.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<BYTE> part(bytes.begin(), bytes.begin() + cut);
    CRodizName back;
    EXPECT_THROW(LoadImage(part, [&](CArchive& ar) { ar >> back; }), CArchiveException) << cut;
  }
}

TEST(RodizNamedCObject, SerialisesThroughTheObjectArchive) {
  CRodizNamedCObject o(u"/Dev/x", 1);
  // Going through a CObject pointer makes the archive record the class and create the object on
  // loading, so the receiver owns it and deletes it.
  auto bytes = StoreImage([&](CArchive& ar) { ar << static_cast<CObject*>(&o); });
  CObject* pBack = nullptr;
  LoadImage(bytes, [&](CArchive& ar) { ar >> pBack; });
  auto* p = dynamic_cast<CRodizNamedCObject*>(pBack);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->GetName() == o.GetName());
  delete pBack;
}

TEST(RodizStringRef, EqualityTextAndImage) {
  const CUuid u(kUuidText);
  // Text and language do not count in equality; the UUID alone decides, as the next check shows
  // from the other side.
  EXPECT_TRUE(CRodizStringRef(u, u"one", 1) == CRodizStringRef(u, u"two", 2));
  EXPECT_FALSE(CRodizStringRef(CUuid(), u"same", 1) == CRodizStringRef(u, u"same", 1));
  EXPECT_EQ(CRodizStringRef().GetString(), CString());
  EXPECT_EQ(CRodizStringRef(u).GetString(), kUuidText);
  CRodizStringRef r(u);
  // Empty text that was set on purpose is returned as it is and no longer falls back to the UUID.
  r.SetString(u"", 2);
  EXPECT_EQ(r.GetString(), CString());
  EXPECT_EQ(static_cast<CString>(CRodizStringRef(u, u"txt", 1)), CString(u"txt"));

  CRodizStringRef def;
  auto bytes = StoreImage([&](CArchive& ar) { ar << def; });
  std::vector<BYTE> want(16, 0);
  // Language, an empty text image and the help id follow the UUID: 16 + 2 + 4 + 4 = 26. Unlike a
  // null name, a reference writes its text even with language 0.
  for (int b : {0, 0, 0xFF, 0xFE, 0xFF, 0, 0, 0, 0, 0}) want.push_back(static_cast<BYTE>(b));
  EXPECT_EQ(bytes, want);
  EXPECT_EQ(bytes.size(), 26u);

  CRodizStringRef full(u, u"Hi", 3);
  full.SetHelpId(0x01020304);
  auto fb = StoreImage([&](CArchive& ar) { ar << full; });
  CRodizStringRef back;
  LoadImage(fb, [&](CArchive& ar) { ar >> back; });
  EXPECT_EQ(back.Uuid(), u);
  EXPECT_EQ(back.GetString(), CString(u"Hi"));
  EXPECT_EQ(back.GetLanguage(), 3);
  EXPECT_EQ(back.GetHelpId(), 0x01020304u);
  std::unique_ptr<CRodizStringRef> dup(full.Duplicate());
  EXPECT_EQ(dup->GetHelpId(), 0x01020304u);
}
