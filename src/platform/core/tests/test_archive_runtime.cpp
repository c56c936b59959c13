// Run-time class information: derivation, creation, registration by name, down-casts.
#include <gtest/gtest.h>

#include <memory>

#include "Archive.h"
#include "Exceptions.h"
#include "Object.h"

// Checks that a class can be asked at run time for its ancestry, created without naming its type,
// and found by its name. The small classes below differ in the macro that declares them, and with
// it in whether an object can be made or stored through the class record. The registry of names is
// shared by the whole process, so a test that adds a record has to take it out again. The last
// test covers the exception classes, which use the same run-time information for telling kinds
// apart.
class CRtBase : public CObject {
  DECLARE_DYNAMIC(CRtBase)
};
IMPLEMENT_DYNAMIC(CRtBase, CObject)

class CRtCreatable : public CRtBase {
  DECLARE_DYNCREATE(CRtCreatable)
 protected:
  // CreateObject can still reach this constructor because the macro declares its factory inside
  // the class.
  CRtCreatable() = default;  // created from its class only
 public:
  // A value other than zero, so reading 17 back shows that the constructor really ran.
  int m_n = 17;
};
IMPLEMENT_DYNCREATE(CRtCreatable, CRtBase)

// Abstract, yet serial so that derived levels can record its schema.
class CRtAbstract : public CObject {
  DECLARE_SERIAL(CRtAbstract)
 public:
  virtual int Kind() const = 0;
};
IMPLEMENT_SERIAL(CRtAbstract, CObject, 4)

class CRtConcrete : public CRtAbstract {
  DECLARE_SERIAL(CRtConcrete)
 public:
  int Kind() const override { return 1; }
};
IMPLEMENT_SERIAL(CRtConcrete, CRtAbstract, 1)

TEST(RuntimeClass, DerivationAndKinds) {
  std::unique_ptr<CObject> p(RUNTIME_CLASS(CRtCreatable)->CreateObject());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetRuntimeClass(), RUNTIME_CLASS(CRtCreatable));
  EXPECT_TRUE(p->IsKindOf(RUNTIME_CLASS(CRtBase)));
  EXPECT_TRUE(p->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(p->IsKindOf(RUNTIME_CLASS(CRtConcrete)));
  // Creating an object by class and storing it are separate abilities; this macro gives only the
  // first.
  EXPECT_FALSE(p->IsSerializable());
  EXPECT_TRUE(RUNTIME_CLASS(CRtConcrete)->IsDerivedFrom(RUNTIME_CLASS(CRtAbstract)));
  EXPECT_FALSE(RUNTIME_CLASS(CRtAbstract)->IsDerivedFrom(RUNTIME_CLASS(CRtConcrete)));

  EXPECT_NE(DYNAMIC_DOWNCAST(CRtBase, p.get()), nullptr);
  EXPECT_EQ(DYNAMIC_DOWNCAST(CRtConcrete, p.get()), nullptr);
  EXPECT_EQ(DYNAMIC_DOWNCAST(CRtBase, static_cast<CObject*>(nullptr)), nullptr);
  // Unlike the dynamic form, which answers null for a wrong type, this cast is used where the type
  // is already known.
  EXPECT_EQ(STATIC_DOWNCAST(CRtCreatable, p.get())->m_n, 17);

  EXPECT_EQ(RUNTIME_CLASS(CRtBase)->CreateObject(), nullptr);      // dynamic only
  EXPECT_EQ(RUNTIME_CLASS(CRtAbstract)->CreateObject(), nullptr);  // abstract
  EXPECT_EQ(RUNTIME_CLASS(CRtAbstract)->m_wSchema, 4u);
  EXPECT_EQ(RUNTIME_CLASS(CRtConcrete)->m_nObjectSize, static_cast<int>(sizeof(CRtConcrete)));
}

TEST(RuntimeClass, RegistryByName) {
  EXPECT_EQ(CRuntimeClass::FromName("CRtConcrete"), RUNTIME_CLASS(CRtConcrete));
  EXPECT_EQ(CRuntimeClass::FromName(u"CRtCreatable"), RUNTIME_CLASS(CRtCreatable));
  EXPECT_EQ(CRuntimeClass::FromName("CObject"), RUNTIME_CLASS(CObject));
  EXPECT_EQ(CRuntimeClass::FromName("CArchiveException"), RUNTIME_CLASS(CArchiveException));
  EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
  // A character outside ASCII must make the lookup fail. It must not be dropped or replaced so
  // that a similar name matches.
  EXPECT_EQ(CRuntimeClass::FromName(u"CRtConcret\u00E9"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName(static_cast<const char*>(nullptr)), nullptr);

  std::unique_ptr<CObject> p(CRuntimeClass::CreateObject(u"CRtConcrete"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<CRtConcrete*>(p.get())->Kind(), 1);
  // The name is registered, but the class has no factory, so the result is null just as for an
  // unknown name.
  EXPECT_EQ(CRuntimeClass::CreateObject("CRtBase"), nullptr);
}

// Exactly one class per name: a second registration is a programming error and the first stays.
TEST(RuntimeClassDeathTest, SecondRegistrationOfANameKeepsTheFirst) {
  static CRuntimeClass impostor = {"CRtConcrete", 8, 1, nullptr, RUNTIME_CLASS(CObject)};
  // With debug checks on, the statement runs in a child process that must die with this message.
  // In a release build it runs right here and goes on, and then the next line shows that the first
  // record was kept.
  EXPECT_DEBUG_DEATH(AfxClassInit(&impostor), "registered twice");
  EXPECT_EQ(CRuntimeClass::FromName("CRtConcrete"), RUNTIME_CLASS(CRtConcrete));
  AfxClassTerm(&impostor);  // not the registered one: no effect
  EXPECT_EQ(CRuntimeClass::FromName("CRtConcrete"), RUNTIME_CLASS(CRtConcrete));
}

// A legacy class stored under the same name goes in front on purpose; a document about to read its
// own items makes its class the only record of the name; removing a record brings the previous back.
TEST(RuntimeClass, ShadowingRegistrationAndEnsureRegistered) {
  // This record has a factory and the legacy one has none, so CreateObject also tells which of the
  // two was found. Both are static because the registry hands out their addresses.
  static CRuntimeClass current = {"CRtShadowed", 8, 1, [] { return static_cast<CObject*>(new CRtConcrete); },
                                  RUNTIME_CLASS(CObject)};
  static CRuntimeClass legacy = {"CRtShadowed", 8, 1, nullptr, RUNTIME_CLASS(CObject)};
  AfxClassInit(&current);
  AfxClassInitShadowing(&legacy);
  EXPECT_EQ(CRuntimeClass::FromName("CRtShadowed"), &legacy);  // the last registered wins
  EXPECT_EQ(CRuntimeClass::CreateObject("CRtShadowed"), nullptr);
  // Afterwards the legacy record is gone from the registry, not merely placed behind this one.
  EnsureClassRegistered(&current);
  EXPECT_EQ(CRuntimeClass::FromName("CRtShadowed"), &current);
  std::unique_ptr<CObject> made(CRuntimeClass::CreateObject(u"CRtShadowed"));
  EXPECT_NE(made, nullptr);
  AfxClassTerm(&legacy);  // not registered any more: no effect
  EXPECT_EQ(CRuntimeClass::FromName("CRtShadowed"), &current);
  // Shadows once more and takes the record away again, which must uncover the one beneath.
  AfxClassInitShadowing(&legacy);
  AfxClassTerm(&legacy);
  EXPECT_EQ(CRuntimeClass::FromName("CRtShadowed"), &current);
  // Leaves no record under this name, so the test can be repeated in the same process.
  AfxClassTerm(&current);
  EXPECT_EQ(CRuntimeClass::FromName("CRtShadowed"), nullptr);
}

TEST(Exceptions, MessagesAndKinds) {
  CFileException fe(CFileException::fileNotFound, 2, u"/data/a.qrl");
  EXPECT_TRUE(fe.IsKindOf(RUNTIME_CLASS(CException)));
  EXPECT_FALSE(fe.IsKindOf(RUNTIME_CLASS(CArchiveException)));
  EXPECT_NE(fe.GetErrorText().Find(u"/data/a.qrl"), -1);
  EXPECT_NE(std::string(fe.what()).find("/data/a.qrl"), std::string::npos);

  // The buffer form cuts and terminates.
  WCHAR buf[6];
  UINT help = 99;
  EXPECT_TRUE(fe.GetErrorMessage(buf, 6, &help));
  // Six elements hold five characters and the terminator. The help context is overwritten with 0,
  // so the caller's 99 does not survive.
  EXPECT_EQ(WStrLen(buf), 5u);
  EXPECT_EQ(help, 0u);

  EXPECT_FALSE(CUserException().GetErrorMessage(buf, 6));
  // Without a message the call returns false and still empties the buffer, so text from the
  // earlier call can't be taken for this one.
  EXPECT_EQ(buf[0], 0);

  try {
    AfxThrowArchiveException(CArchiveException::badSchema, u"doc");
  } catch (CException& e) {
    // Caught by the base class, the exception still knows its real type, so the cause and file
    // name can be reached.
    auto* pae = DYNAMIC_DOWNCAST(CArchiveException, &e);
    ASSERT_NE(pae, nullptr);
    EXPECT_EQ(pae->m_cause, CArchiveException::badSchema);
    EXPECT_TRUE(pae->m_strFileName == u"doc");
  }
  EXPECT_THROW(AfxThrowMemoryException(), CMemoryException);
  EXPECT_THROW(AfxThrowUserException(), CUserException);
  EXPECT_THROW(AfxThrowNotSupportedException(), CNotSupportedException);
  EXPECT_THROW(AfxThrowInvalidArgException(), CInvalidArgException);

  CWin32ErrorException we(5, u"Access is denied.");
  EXPECT_EQ(we.m_dwError, 5u);
  EXPECT_STREQ(we.GetRuntimeClass()->m_lpszClassName, "CWin32ErrorException");
  // The schema 0xFFFF marks a class that can't be serialised.
  EXPECT_EQ(we.GetRuntimeClass()->m_wSchema, 0xFFFFu);
}
