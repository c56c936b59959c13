#!/usr/bin/env python3
"""The reading of what headers declare, and of which symbols those names own, on small headers."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import header_exports as he  # noqa: E402

CXX = os.environ.get("CXX", "c++")

HEADER = r'''
#pragma once
#include <string>
#define API __attribute__((visibility("default")))
#define KIND(Name) class API Name : public CBase { public: Name() {} };
class CHidden;
class API CBase {
 public:
  virtual ~CBase();
  CBase& operator=(const CBase&) = default;
  operator int() const { return 1; }
  friend bool operator==(const CBase&, const CBase&);
  void Inline() { if (true) { m_n = 1; } else { m_n = 2; } }
  struct TInner { int n; };
 private:
  int m_n = 0;
};
KIND(CKind)
template <class T, class U = int>
class CBox {
 public:
  void Put(const T& t);
};
template <class T, class U>
void CBox<T, U>::Put(const T&) {}
namespace ns {
[[noreturn]] void Fail();
template <class T> constexpr int Size() { return sizeof(T); }
}  // namespace ns
namespace {
void Private();
}
extern "C" {
int CFunction(void);
}
API std::string Text(const CBase& b);
extern const CBase g_base;
extern void (*g_pfnHook)(int nCode);
enum EColour { RED = 1, GREEN = 2 };
typedef struct tagPOINT { int x; int y; } POINT;
'''


class DeclaredNames(unittest.TestCase):
    def setUp(self):
        if not shutil.which(CXX):
            self.skipTest(f"{CXX} is not installed")
        self.folder = tempfile.mkdtemp()
        self.header = os.path.join(self.folder, "Api.h")
        with open(self.header, "w") as f:
            f.write(HEADER)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def names(self):
        out = os.path.join(self.folder, "names")
        subprocess.run([sys.executable, he.__file__, "names", "--cxx", CXX, "--out", out, self.header], check=True)
        with open(out) as f:
            return {tuple(line.split(" ", 1)) for line in f.read().splitlines()}

    def test_what_a_header_declares_at_namespace_scope(self):
        self.assertEqual(self.names(), {
            ("class", "CBase"), ("class", "CBase::TInner"), ("class", "CKind"), ("class", "CBox"),
            ("class", "tagPOINT"),
            ("function", "operator=="), ("function", "ns::Fail"), ("function", "ns::Size"),
            ("function", "CFunction"), ("function", "Text"),
            ("variable", "g_base"), ("variable", "g_pfnHook"),
        })


class Owners(unittest.TestCase):
    classes = {"CBase", "CBox", "CBase::TInner"}
    functions = {"operator==", "operator<<", "ns::Fail", "Text", "SerializeElements", "CFunction"}
    variables = {"g_base"}

    def test_symbols_and_their_owners(self):
        rows = [
            ("CBase::~CBase()", True),
            ("vtable for CBase", True),
            ("typeinfo name for CBase", True),
            ("non-virtual thunk to CBase::~CBase()", True),
            ("guard variable for CBase::Inline()::s", True),
            ("CBase::operator int() const", True),
            ("CBox<std::__cxx11::basic_string<char>, int>::Put(std::__cxx11::basic_string<char> const&)", True),
            ("operator==(CBase const&, CBase const&)", True),
            ("operator<<(CArchive&, CBase const&)", True),
            ("ns::Fail()", True),
            ("Text[abi:cxx11](CBase const&)", True),
            ("void SerializeElements<int>(CArchive&, int*, long)", True),
            ("CFunction", True),
            ("g_base", True),
            ("CHidden::Work()", False),
            ("ns::Other()", False),
            ("operator<(CBase const&, CBase const&)", False),
            ("std::vector<CBase, std::allocator<CBase> >::~vector()", False),
            ("vtable for CHidden", False),
            ("CBaseline::Run()", False),
            ("g_other", False),
        ]
        for demangled, owned in rows:
            with self.subTest(demangled):
                self.assertEqual(he.owned(demangled, self.classes, self.functions, self.variables), owned)


class SharedLibraries(unittest.TestCase):
    """The exports of libraries checked together: "lower" is named by "upper" (demangled names stand
    for the symbols)."""

    @staticmethod
    def library(name, classes, exported, needed=(), undefined=(), inside=()):
        return {"name": name, "names": (set(classes), set(), set()), "needed": set(needed),
                "exported": set(exported), "undefined": set(undefined),
                "defined": set(exported) | set(inside)}

    def faults(self, lower, upper):
        return he.export_faults([lower, upper], lambda s: s)

    def test_what_each_library_may_export(self):
        upper_ok = dict(classes={"CUpper"}, exported={"CUpper::Run()", "vtable for CShared"},
                        needed={"vtable for CShared"}, undefined={"Helper()"})
        rows = [
            # (why, lower, upper, the faults' beginnings)
            ("each export declared, each listed name named by the other",
             dict(classes={"CShared"}, exported={"CShared::Go()", "Helper()", "vtable for CShared"},
                  needed={"Helper()"}), upper_ok, []),
            ("an export no header declares",
             dict(classes={"CShared"}, exported={"CShared::Go()", "CHidden::Run()", "Helper()", "vtable for CShared"},
                  needed={"Helper()"}), upper_ok,
             ["lower: exported, but no installed header declares it: CHidden::Run()"]),
            ("a listed name no other library names any more",
             dict(classes={"CShared"}, exported={"CShared::Go()", "Helper()", "Gone()", "vtable for CShared"},
                  needed={"Helper()", "Gone()"}), upper_ok,
             ["lower: listed as needed besides the headers, but no other library names it: Gone()"]),
            ("a listed name a header has come to declare",
             dict(classes={"CShared", "Helper"}, exported={"CShared::Go()", "Helper()", "vtable for CShared"},
                  needed={"Helper()"}), upper_ok,
             ["lower: listed as needed besides the headers, but a header declares it: Helper()"]),
            ("a listed name the library does not export",
             dict(classes={"CShared"}, exported={"CShared::Go()", "vtable for CShared"}, needed={"Helper()"}),
             upper_ok, ["lower: listed as needed besides the headers, but not exported: Helper()"]),
            ("a weak definition kept inside that the other exports",
             dict(classes={"CShared"}, exported={"CShared::Go()", "Helper()", "vtable for CShared"},
                  needed={"Helper()"}),
             dict(upper_ok, exported={"CUpper::Run()"}, needed=set(), inside={"vtable for CShared"}),
             ["upper: keeps inside what lower exports (two definitions): vtable for CShared"]),
        ]
        for why, lower, upper, expected in rows:
            with self.subTest(why):
                faults = self.faults(self.library("lower", **lower), self.library("upper", **upper))
                self.assertEqual(faults, expected)


if __name__ == "__main__":
    unittest.main()
