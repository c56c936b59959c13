// The add-on automation objects and the ActiveX add-on frame: parameters published as a frame's
// results, the frame's record in its three schemas, its refusal without control or engine, and its
// script half against a fake engine and a fake control.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "AddonActiveXReserve.h"
#include "AddonParameters.h"
#include "AddonReserve.h"
#include "Addons.h"
#include "ControlItem.h"
#include "DocumentOwned.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ResultManager.h"
#include "frames_fixture.h"

namespace addon_activex_test {

namespace fs = std::filesystem;
using frames_test::Bytes;

// Takes the length from SysStringLen, so the text need not end at its first null character. A null
// BSTR reads as an empty string, and b stays the caller's to free.
CString FromBstr(BSTR b) { return b ? CString(b, static_cast<int>(SysStringLen(b))) : CString(); }

// The same class id twice, as a value and as text: frames and the class table use the value,
// declared studies the text. Change both together, or a schema 1 record no longer resolves to
// kControl.
const GUID kControl = {0x5B0E2C41, 0x7D3A, 0x4F19, {0x9C, 0x62, 0x1E, 0x8A, 0x4D, 0x7B, 0x3F, 0x20}};
const char16_t* const kControlText = u"{5B0E2C41-7D3A-4F19-9C62-1E8A4D7B3F20}";

// Counts its references; answers IUnknown and IDispatch.
class CFakeControl : public IDispatch {
 public:
  // Success adds a reference that the caller must release. Other interfaces are refused, which is
  // how the fake script tells this object from the parameter handler among its arguments.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!(riid == IID_IUnknown) && !(riid == IID_IDispatch)) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
  // Never deletes, because the control is a member of the fixture. The count starts at 1 for that
  // owner, so a reading of 1 means that every reference taken since has been given back.
  ULONG Release() override { return static_cast<ULONG>(--m_nRefs); }
  int m_nRefs = 1;
};

struct CCall {
  std::string name;
  std::vector<VARIANT> args;  // deep copies, cleared by the test
};

// A procedure of the fake script: defined or not, answering a fixed variant; an init call may play
// the script's part and publish through the handler it is given.
class CFakeProcedure : public IScriptProcedure {
 public:
  // Refuses every interface: the procedure is used through the pointer that CreateScriptProcedure
  // hands out.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
  // Deletes at zero, unlike the control and the engine, since each procedure is allocated with
  // new. The count is copied first because the member is gone after the delete.
  ULONG Release() override {
    const int n = --m_nRefs;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT ProcedureExists(VARIANT_BOOL* p) override {
    *p = m_bExists ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT CallScriptProcedure(SAFEARRAY* psa, VARIANT* pResult) override;
  int m_nRefs = 1;
  bool m_bExists = false;
  std::string m_name;
  VARIANT m_answer{};
  // Borrowed from the engine, which sets it before handing the procedure out and has to outlive
  // it.
  std::vector<CCall>* m_pCalls = nullptr;
  bool m_bPublish = false;
};

// Records the call with its arguments, publishes through a handler argument if asked to, and
// answers with a copy of m_answer. An unset m_answer is zeroed and so answers VT_EMPTY.
HRESULT CFakeProcedure::CallScriptProcedure(SAFEARRAY* psa, VARIANT* pResult) {
  CCall call{m_name, {}};
  // Reads the array as one dimension of VARIANTs, counting from its first element whatever its
  // lower bound is.
  const VARIANT* args = static_cast<const VARIANT*>(psa->pvData);
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
    VARIANT copy;
    // VariantCopy clears its destination first, so the copy must be a valid empty variant before
    // that.
    VariantInit(&copy);
    // Strings and arrays are duplicated and objects get a reference, so the record stays readable
    // after the caller destroys its array. It also keeps the control referenced until the engine
    // clears its calls.
    VariantCopy(&copy, &args[i]);
    call.args.push_back(copy);
    if (m_bPublish && args[i].vt == VT_DISPATCH && args[i].pdispVal) {
      IAddonParameterHandler* handler = nullptr;
      // The control arrives as VT_DISPATCH too, but it answers E_NOINTERFACE here, so publishing
      // happens for the handler argument alone.
      if (SUCCEEDED(args[i].pdispVal->QueryInterface(IID_IAddonParameterHandler, reinterpret_cast<void**>(&handler)))) {
        // Two slots, of which only slot 0 gets a name and a value. The owner then shows "Sa=Sa"
        // for slot 0 and the numbered "Addon_1=" for the untouched slot 1.
        handler->put_Size(2);
        IDispatch* first = nullptr;
        handler->get_GetParam(0, &first);
        IAddonParameter* p = nullptr;
        first->QueryInterface(IID_IAddonParameter, reinterpret_cast<void**>(&p));
        _bstr_t name(u"Sa");
        p->put_Name(name.GetBSTR());
        p->put_Value(1.5);
        // Both references go back here, the one from QueryInterface and the one from get_GetParam;
        // the handler's slot keeps the parameter alive.
        p->Release();
        first->Release();
        // Setting parameters alone publishes nothing; this call hands them to the owner's result
        // manager while the init function is still running.
        handler->UpdateManager();
        handler->Release();
      }
    }
  }
  m_pCalls->push_back(call);
  return VariantCopy(pResult, &m_answer);
}

// Records the loaded script and hands out procedures by their name in the prototype.
class CFakeEngine : public IBasicScriptEngine {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!(riid == IID_IUnknown) && !(riid == IID_IBasicScriptEngine)) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IBasicScriptEngine*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
  // Never deletes, as the engine is a fixture member; its records must stay readable after a frame
  // has let go of it.
  ULONG Release() override { return static_cast<ULONG>(--m_nRefs); }
  HRESULT SetHostName(BSTR) override { return S_OK; }
  HRESULT GetErrorLine(LONG* p) override { return *p = 0, S_OK; }
  HRESULT GetErrorNumber(LONG* p) override { return *p = 0, S_OK; }
  HRESULT GetErrorColumn(SHORT* p) override { return *p = 0, S_OK; }
  HRESULT GetErrorSource(BSTR* p) override { return *p = nullptr, S_OK; }
  HRESULT GetErrorDescription(BSTR* p) override { return *p = nullptr, S_OK; }
  HRESULT RunFile(BSTR) override { return S_OK; }
  // Reports success without opening the file. What the script defines comes from m_defined alone,
  // whatever ctl.bas contains.
  HRESULT LoadScriptFile(BSTR b, VARIANT_BOOL* p) override {
    m_loaded = FromBstr(b);
    *p = VARIANT_TRUE;
    return S_OK;
  }
  // Succeeds for undefined names as well: the caller gets a procedure whose ProcedureExists
  // answers false, and has to ask before calling it.
  HRESULT CreateScriptProcedure(BSTR b, IScriptProcedure** pp) override {
    const std::string prototype = FromBstr(b).ToUtf8();
    // For "Function OnInit3(ByRef ..." the parenthesis is at index 16, so 16 - 9 = 7 characters
    // are taken from index 9: "OnInit3".
    const std::string name = prototype.substr(9, prototype.find('(') - 9);  // after "Function "
    m_prototypes.push_back(prototype);
    // Starts with one reference, which passes to the caller through pp; the caller's last Release
    // deletes the object.
    auto* procedure = new CFakeProcedure;
    procedure->m_name = name;
    procedure->m_pCalls = &m_calls;
    procedure->m_bPublish = m_bPublish;
    const auto found = m_defined.find(name);
    procedure->m_bExists = found != m_defined.end();
    if (procedure->m_bExists) VariantCopy(&procedure->m_answer, &found->second);
    *pp = procedure;
    return S_OK;
  }
  // VARIANT frees nothing by itself. Clearing the answers frees their strings, and clearing the
  // recorded arguments also releases the objects in them, the control included.
  ~CFakeEngine() override {
    for (auto& [name, v] : m_defined) VariantClear(&v);
    for (CCall& c : m_calls)
      for (VARIANT& v : c.args) VariantClear(&v);
  }
  void Define(const std::string& name, LONG value) {
    VARIANT& v = m_defined[name];
    v.vt = VT_I4;
    v.lVal = value;
  }
  // The map owns the allocated string until VariantClear runs on the entry, in the destructor or
  // in a test that empties the map.
  void DefineText(const std::string& name, const char16_t* text) {
    VARIANT& v = m_defined[name];
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
  }
  int m_nRefs = 1;
  bool m_bPublish = false;
  CString m_loaded;
  std::vector<std::string> m_prototypes;
  std::map<std::string, VARIANT> m_defined;
  std::vector<CCall> m_calls;
};

std::vector<std::string> g_boxes;
// Stands in for the message box, so a failing frame does not wait for a user and its text can be
// compared.
int RecordBox(const CString& text, UINT, UINT) {
  g_boxes.push_back(text.ToUtf8());
  return IDOK;
}

class AddonActiveXTest : public frames_test::FramesTest {
 protected:
  // Leaves the engine and the control unregistered, so that each test chooses which of them is
  // missing. The base runs first because the later steps use the inherited m_root and m_doc.
  void SetUp() override {
    FramesTest::SetUp();
    m_previous = SetMessageBoxHook(&RecordBox);
    g_boxes.clear();
    // Puts the two parameter classes in the class table, where CoCreateInstance finds them by id.
    CoRegisterClassInTable(CLSID_AddonParameter, &CreateAddonParameterObject);
    CoRegisterClassInTable(CLSID_AddonParameterHandler, &CreateAddonParameterHandlerObject);
    fs::create_directories(m_root / "Script");
    // Explicit modes keep the result independent of the umask: only the owner may write to the
    // folders and to the script.
    chmod((m_root / "Script").c_str(), 0755);
    chmod(m_root.c_str(), 0755);
    std::ofstream(m_root / "Script" / "ctl.bas") << "Function OnInit3()\nEnd Function\n";
    chmod((m_root / "Script" / "ctl.bas").c_str(), 0644);
    if (!m_doc->m_pAddonDefinitions) m_doc->m_pAddonDefinitions = std::make_unique<CAddonDefinitions>();
  }
  // Revokes all four classes whether or not the test registered them. The engine and control
  // factories capture this fixture, so they must not stay in the table after it is gone.
  void TearDown() override {
    CoRevokeClassInTable(CLSID_AddonParameter);
    CoRevokeClassInTable(CLSID_AddonParameterHandler);
    CoRevokeClassInTable(CLSID_BasicScriptEngine);
    CoRevokeClassInTable(kControl);
    SetMessageBoxHook(m_previous);
    FramesTest::TearDown();
  }
  void RegisterEngine() {
    // Each creation hands out the same m_engine, so its records cover all frames of a test. AddRef
    // pays for the reference the creator will release.
    CoRegisterClassInTable(CLSID_BasicScriptEngine, [this]() -> IUnknown* {
      m_engine.AddRef();
      return &m_engine;
    });
  }
  void RegisterControl() {
    CoRegisterClassInTable(kControl, [this]() -> IUnknown* {
      m_control.AddRef();
      return &m_control;
    });
  }
  // Appends to the list, so a test that needs a different set of studies clears m_aFunctions[1]
  // first. The class id is always kControl's, whatever id and script are given.
  void DeclareStudy(const char16_t* id, const char16_t* script) {
    CAddonFunction f;
    f.m_strFunctionId = id;
    f.m_strFirstTarget = kControlText;
    f.m_strSecondTarget = script;
    m_doc->m_pAddonDefinitions->m_aFunctions[1].push_back(f);
  }
  // A frame on the first bank item with result owner id 7, the id the tests pass to Published. The
  // folder ends in a slash because the script's path is folder and file name simply joined.
  std::unique_ptr<CAddonActiveXReserve> Frame() {
    auto f = std::make_unique<CAddonActiveXReserve>();
    f->m_pDocument = m_doc.get();
    f->m_nBankPosition = 0;
    f->m_nReserveId = 7;
    f->SetRect(CRect(20, 20, 320, 260));
    f->m_ControlClassId = kControl;
    f->m_strScriptFile = u"ctl.bas";
    f->m_strScriptFolder = CString::FromUtf8((m_root / "Script").string() + "/");
    return f;
  }
  // The control before the engine: the engine's recorded calls hold references to it, released when
  // the engine goes.
  CFakeControl m_control;
  CFakeEngine m_engine;
  PFN_MESSAGE_BOX m_previous = nullptr;
};

// The owner a handler publishes into: a result manager of its own under id 5.
class COwner : public IAddonParameterOwner {
 public:
  CResultManager* GetParameterResultManager() const override { return m_pManager; }
  int GetParameterOwnerId() const override { return 5; }
  // Null at first, which gives a test an owner that has no result manager yet.
  CResultManager* m_pManager = nullptr;
};

// Lists one owner's results as "identifier=label" in the manager's order. An unnamed parameter
// shows as "Addon_0=", with nothing after the sign because its label is empty.
std::vector<std::string> Published(const CResultManager& m, int owner) {
  std::vector<std::string> out;
  for (POSITION pos = m.GetHolders().GetHeadPosition(); pos;) {
    const CResultHolder* h = m.GetHolders().GetNext(pos);
    if (h->m_nOwnerId == owner) out.push_back(h->m_strIdentifier.ToUtf8() + "=" + h->m_strLabel.ToUtf8());
  }
  return out;
}

TEST_F(AddonActiveXTest, TheHandlerPublishesItsParametersAsTheOwnersResults) {
  IAddonParameterHandler* h = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_AddonParameterHandler, nullptr, CLSCTX_ALL, IID_IAddonParameterHandler,
                             reinterpret_cast<void**>(&h)),
            S_OK);
  // No owner: nothing is published.
  EXPECT_EQ(h->UpdateManager(), E_FAIL);
  // Starts at -1 so that reading 0 shows both that get_Size wrote the value and that the refused
  // sizes changed nothing. The accepted range ends at 1000.
  LONG size = -1;
  EXPECT_EQ(h->put_Size(1001), E_INVALIDARG);
  EXPECT_EQ(h->put_Size(-1), E_INVALIDARG);
  h->get_Size(&size);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(h->put_Size(1000), S_OK);
  h->get_Size(&size);
  EXPECT_EQ(size, 1000);
  EXPECT_EQ(h->put_Size(3), S_OK);

  // An out parameter's old content is never released (it may be garbage).
  IDispatch* got = reinterpret_cast<IDispatch*>(0x1);
  ASSERT_EQ(h->get_GetParam(1, &got), S_OK);
  ASSERT_NE(got, nullptr);
  IAddonParameter* p = nullptr;
  ASSERT_EQ(got->QueryInterface(IID_IAddonParameter, reinterpret_cast<void**>(&p)), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(p->get_Name(&text), S_OK);
  // Holds for a null BSTR as well as for an empty one; SysStringLen gives 0 and SysFreeString
  // accepts both.
  EXPECT_EQ(SysStringLen(text), 0u);
  SysFreeString(text);
  EXPECT_EQ(p->get_Name(nullptr), E_FAIL);
  _bstr_t name(u"Sq"), empty(u""), unit(u"um");
  p->put_Name(name.GetBSTR());
  p->put_DecoratedName(empty.GetBSTR());
  p->put_Unit(unit.GetBSTR());
  p->put_Value(2.5);
  // Three slots make 0 to 2 the valid indexes. The refused call must leave got alone, since the
  // lines below still store and release it.
  EXPECT_EQ(h->get_GetParam(3, &got), E_INVALIDARG);
  EXPECT_EQ(h->get_GetParam(0, nullptr), E_FAIL);
  EXPECT_EQ(h->put_GetParam(0, nullptr), E_FAIL);
  EXPECT_EQ(h->put_GetParam(-1, got), E_INVALIDARG);
  // The same object in another slot.
  EXPECT_EQ(h->put_GetParam(2, got), S_OK);
  // Stored a second time so that the slot has to replace an object with itself.
  EXPECT_EQ(h->put_GetParam(2, got), S_OK);
  // From here the handler's slots alone keep the parameter alive, and UpdateManager still has to
  // read its values.
  p->Release();
  got->Release();

  COwner owner;
  SetAddonParameterOwner(GetAddonParameterHandler(h), &owner);
  EXPECT_EQ(h->UpdateManager(), E_FAIL);  // an owner without result manager
  CResultManager manager(nullptr);
  owner.m_pManager = &manager;
  // Three slots give two results: slot 0 was never named and becomes "Addon_0=", while slots 1 and
  // 2 hold the same object and so share the one result "Sq".
  EXPECT_EQ(h->UpdateManager(), S_OK);
  // An empty decorated name publishes under the name.
  EXPECT_EQ(Published(manager, 5), (std::vector<std::string>{"Addon_0=", "Sq=Sq"}));
  const CResultHolder* sq = manager.FindResultByName(5, u"Sq");
  ASSERT_NE(sq, nullptr);
  EXPECT_EQ(sq->m_dValue, 2.5);
  EXPECT_EQ(sq->m_strUnit, CString(u"um"));

  // Shrinking drops what the script no longer sets.
  EXPECT_EQ(h->put_Size(1), S_OK);
  EXPECT_EQ(h->UpdateManager(), S_OK);
  EXPECT_EQ(Published(manager, 5), (std::vector<std::string>{"Addon_0="}));
  h->Release();
}

TEST_F(AddonActiveXTest, FreshParametersArePublishedUnderNumberedNames) {
  IAddonParameterHandler* h = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_AddonParameterHandler, nullptr, CLSCTX_ALL, IID_IAddonParameterHandler,
                             reinterpret_cast<void**>(&h)),
            S_OK);
  // A frame of the document is an owner too.
  CAddonReserve frame;
  frame.m_pDocument = m_doc.get();
  frame.m_nReserveId = 9;
  SetAddonParameterOwner(GetAddonParameterHandler(h), &frame);
  EXPECT_EQ(h->put_Size(3), S_OK);
  EXPECT_EQ(h->UpdateManager(), S_OK);
  EXPECT_EQ(Published(*m_doc->m_pResultManager, 9), (std::vector<std::string>{"Addon_0=", "Addon_1=", "Addon_2="}));
  // Without the parameter class, growing stops at the first slot and leaves it empty.
  CoRevokeClassInTable(CLSID_AddonParameter);
  // The call fails, yet the size still moves from 3 to 5, so a reported size does not promise a
  // parameter in each slot.
  EXPECT_NE(h->put_Size(5), S_OK);
  LONG size = 0;
  h->get_Size(&size);
  EXPECT_EQ(size, 5);
  // Starting from a non-null pointer proves that get_GetParam writes null for the empty slot;
  // success alone does not mean there is an object.
  IDispatch* slot = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(h->get_GetParam(4, &slot), S_OK);
  EXPECT_EQ(slot, nullptr);
  // Detaches the frame while it still exists, before the handler is let go.
  SetAddonParameterOwner(GetAddonParameterHandler(h), nullptr);
  h->Release();
  // These results sit in the document's manager, so they are taken out by owner id.
  m_doc->m_pResultManager->RemoveResultsOfOwner(9);
}

// ---- the frame's record ----

Bytes Wide(const char* text) {
  // The archive form of a Unicode string: the mark FF FE FF, one length byte, then two bytes per
  // character. "ctl.bas" becomes FF FE FF 07 63 00 74 00 and so on, 18 bytes. The single length
  // byte and the zero high bytes limit this to short ASCII text.
  Bytes b{0xFF, 0xFE, 0xFF, static_cast<BYTE>(std::char_traits<char>::length(text))};
  for (const char* c = text; *c; ++c) b.insert(b.end(), {static_cast<BYTE>(*c), 0});
  return b;
}

TEST_F(AddonActiveXTest, RecordInItsThreeSchemas) {
  auto f = Frame();
  const Bytes stored = Store(f.get());
  const Bytes name = Wide("ctl.bas");
  const auto at = std::search(stored.begin(), stored.end(), name.begin(), name.end());
  ASSERT_NE(at, stored.end());
  // The class id follows the script's name directly, so this offset serves both to check it and to
  // cut it out for schema 1.
  const size_t guidAt = static_cast<size_t>(at - stored.begin()) + name.size();
  // The GUID as four little-endian groups, then 64 zero bytes.
  EXPECT_EQ(stored[guidAt], 0x41);
  // The first group, 0x5B0E2C41, is stored as 41 2C 0E 5B, which puts its highest byte at offset
  // 3.
  EXPECT_EQ(stored[guidAt + 3], 0x5B);
  EXPECT_TRUE(std::all_of(stored.begin() + static_cast<long>(guidAt + 16), stored.begin() + static_cast<long>(guidAt + 80),
                          [](BYTE b) { return b == 0; }));
  // The archive writes a new class as a two-byte schema, a two-byte name length and the name, so
  // the schema's low byte lies four bytes before the name.
  const auto schemaAt = [](Bytes& b) {
    const std::string cls = "CAddonActiveXReserve";
    return std::search(b.begin(), b.end(), cls.begin(), cls.end()) - 4;
  };
  struct Row {
    const char* what;
    BYTE schema;
    std::vector<std::pair<const char16_t*, const char16_t*>> studies;  // id, script
    bool cancelled;
    GUID expected;
  };
  // DeclareStudy gives "Other" kControl's id too, so the row with only x.bas shows that the script
  // name decides: a wrong match would yield kControl instead of the zero id. "CTL.BAS" matching
  // ctl.bas shows that case is ignored.
  const Row rows[] = {
      {"schema 3", 3, {}, false, kControl},
      {"schema 2", 2, {}, false, kControl},
      {"schema 1: the class id of its study", 1, {{u"Other", u"x.bas"}, {u"Ctl", u"CTL.BAS"}}, false, kControl},
      {"schema 1, script no longer declared", 1, {{u"Other", u"x.bas"}}, false, GUID{}},
      {"schema 1 without study list", 1, {}, true, GUID{}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Without this the studies of earlier rows would remain and could supply the class id.
    m_doc->m_pAddonDefinitions->m_aFunctions[1].clear();
    for (const auto& [id, script] : row.studies) DeclareStudy(id, script);
    Bytes b = stored;
    ASSERT_EQ(*schemaAt(b), 3);
    *schemaAt(b) = row.schema;
    // Schema 1 has no class id in its record, so its 16 bytes go; the 64 zero bytes after them
    // stay.
    if (row.schema == 1) b.erase(b.begin() + static_cast<long>(guidAt), b.begin() + static_cast<long>(guidAt + 16));
    if (row.cancelled) {
      // With no studies declared at all the load is abandoned by an exception, whereas a list
      // without a match loads with a zero class id.
      EXPECT_THROW(Load<CAddonActiveXReserve>(b), CUserException);
      continue;
    }
    auto back = Load<CAddonActiveXReserve>(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_strScriptFile, CString(u"ctl.bas"));
    EXPECT_TRUE(back->m_ControlClassId == row.expected);
    // This frame cannot be copied: Clone answers null, which callers have to expect.
    EXPECT_EQ(back->Clone(), nullptr);
  }
}

// ---- initialisation ----

TEST_F(AddonActiveXTest, NoControlOrNoEngineFailsTheInitialisationWithItsMessage) {
  RegisterEngine();
  auto f = Frame();
  EXPECT_FALSE(f->InitReserve());
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"Unable to create the ActiveX Control"}));
  EXPECT_TRUE(m_engine.m_calls.empty());
  // The frame keeps its control item even though creating the control failed.
  ASSERT_NE(dynamic_cast<CControlItem*>(f->GetOleItem()), nullptr);
  f.reset();
  CoRevokeClassInTable(CLSID_BasicScriptEngine);

  // A control but no engine: the script cannot run, and the user learns why.
  RegisterControl();
  g_boxes.clear();
  f = Frame();
  EXPECT_EQ(f->m_pEngine, nullptr);
  EXPECT_FALSE(f->InitReserve());
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"Class not registered"}));
  f.reset();
  // Back to the fixture's own reference: the failed frame released the control. No script call was
  // recorded here that could still hold one.
  EXPECT_EQ(m_control.m_nRefs, 1);
}

TEST_F(AddonActiveXTest, TheScriptIsGivenTheControlTheCommandAndTheHandler) {
  RegisterEngine();
  RegisterControl();
  // OnInit is defined as well, yet a single call is expected below, which shows that OnInit3 takes
  // precedence.
  m_engine.Define("OnInit3", 1);
  m_engine.Define("OnInit", 1);
  m_engine.DefineText("OnGetMinYSide", u"250");
  m_engine.m_bPublish = true;
  DeclareStudy(u"Ctl", u"ctl.bas");
  auto f = Frame();
  ASSERT_TRUE(f->InitReserve());
  EXPECT_EQ(m_engine.m_prototypes.size(), 5u);
  EXPECT_EQ(m_engine.m_prototypes[0],
            "Function OnInit3(ByRef XCtrl as Object, ByVal sCommandLine As String, ByRef ParamHandler as Object, "
            "ByVal sVelkFile, ByVal BankFiles)");
  EXPECT_EQ(m_engine.m_loaded, u"\"" + f->m_strScriptFolder + u"ctl.bas\"");
  ASSERT_EQ(m_engine.m_calls.size(), 1u);
  // Refers into m_calls, which may move when another call is recorded, so it is used only before
  // the size queries, which call the script too.
  const CCall& call = m_engine.m_calls[0];
  EXPECT_EQ(call.name, "OnInit3");
  ASSERT_EQ(call.args.size(), 5u);
  EXPECT_EQ(call.args[0].vt, VT_DISPATCH);
  EXPECT_EQ(call.args[0].pdispVal, static_cast<IDispatch*>(&m_control));
  // Read from the preferences because the command line follows the user's unit setting.
  const std::string unit = GetNumbersPrefs().m_bMetricSystem ? "METRIC" : "IMPERIAL";
  EXPECT_EQ(FromBstr(call.args[1].bstrVal).ToUtf8(), "COMMAND Ctl ENG " + unit + " MANUAL\n");
  EXPECT_EQ(call.args[2].vt, VT_DISPATCH);
  EXPECT_EQ(FromBstr(call.args[3].bstrVal), GetSourceFilePath());
  EXPECT_EQ(call.args[4].vt, VT_ARRAY | VT_BSTR);
  // What the script published is the frame's.
  EXPECT_EQ(Published(*m_doc->m_pResultManager, 7), (std::vector<std::string>{"Sa=Sa", "Addon_1="}));
  // Sizes: a text that reads as a number, the default without the function.
  EXPECT_EQ(f->GetMinHeight(), 250);
  EXPECT_EQ(f->GetMinWidth(), 100);

  // Automated, the mode is AUTO and the empty parameters follow; an undeclared frame has no id.
  m_doc->m_nMacroMode = 4;
  m_doc->m_pAddonDefinitions->m_aFunctions[1].clear();
  // Initialises the same frame again; it must call the script afresh with a newly built command
  // line rather than reuse the first.
  ASSERT_TRUE(f->InitReserve());
  ASSERT_EQ(m_engine.m_calls.back().name, "OnInit3");
  EXPECT_EQ(FromBstr(m_engine.m_calls.back().args[1].bstrVal).ToUtf8(), "COMMAND <no id found !> ENG " + unit + " AUTO \n");
  // The results go with the frame.
  f.reset();
  EXPECT_TRUE(Published(*m_doc->m_pResultManager, 7).empty());
}

TEST_F(AddonActiveXTest, InitFunctionsAndSizesAsTheScriptDefinesThem) {
  RegisterEngine();
  RegisterControl();
  struct Row {
    const char* what;
    std::vector<std::string> defined;
    const char16_t* minX;  // OnGetMinXSide's answer, null when undefined
    std::string called;
    size_t args;
    int width;
  };
  // "180" is taken as the width. "x180" is no number and "99999999999" exceeds a 32-bit integer's
  // 2147483647, so both fall back to 100. The argument count differs too: four for OnInitEx and
  // three for OnInit, against five for OnInit3.
  const Row rows[] = {
      {"OnInitEx before OnInit", {"OnInitEx", "OnInit"}, u"180", "OnInitEx", 4, 180},
      {"OnInit alone", {"OnInit"}, u"x180", "OnInit", 3, 100},
      {"no init function", {}, u"99999999999", "", 0, 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Emptying the map would not free the strings inside the variants, so they are cleared first.
    for (auto& [name, v] : m_engine.m_defined) VariantClear(&v);
    m_engine.m_defined.clear();
    for (const std::string& name : row.defined) m_engine.Define(name, 1);
    if (row.minX) m_engine.DefineText("OnGetMinXSide", row.minX);
    // The engine serves all rows and its calls add up, so each row counts from here. The count is
    // checked before GetMinWidth, which calls the script and adds a record of its own.
    const size_t before = m_engine.m_calls.size();
    auto f = Frame();
    EXPECT_TRUE(f->InitReserve());
    if (row.called.empty()) {
      // Init functions are optional: InitReserve succeeds without calling anything.
      EXPECT_EQ(m_engine.m_calls.size(), before);
    } else {
      ASSERT_EQ(m_engine.m_calls.size(), before + 1);
      EXPECT_EQ(m_engine.m_calls.back().name, row.called);
      EXPECT_EQ(m_engine.m_calls.back().args.size(), row.args);
    }
    EXPECT_EQ(f->GetMinWidth(), row.width);
  }
  // An init function answering false fails the initialisation.
  for (auto& [name, v] : m_engine.m_defined) VariantClear(&v);
  m_engine.m_defined.clear();
  m_engine.Define("OnInit", 0);
  auto f = Frame();
  EXPECT_FALSE(f->InitReserve());
  // Unlike a missing control or engine, a script that declines shows no message. The list was last
  // cleared in SetUp, so this covers the rows above as well.
  EXPECT_TRUE(g_boxes.empty());
}

}  // namespace addon_activex_test
