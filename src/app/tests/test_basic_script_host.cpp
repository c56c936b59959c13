// The script host over a fake engine registered in the class table, and without one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BasicScriptHost.h"
#include "MessageBoxes.h"

namespace script_host_test {

// An engine whose last error and run result the test sets; it records what it was handed.
class CFakeEngine : public IBasicScriptEngine {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!(riid == IID_IUnknown) && !(riid == IID_IBasicScriptEngine) ) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IBasicScriptEngine*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
  ULONG Release() override { return static_cast<ULONG>(--m_nRefs); }
  HRESULT SetHostName(BSTR b) override {
    m_host = CString(b, static_cast<int>(SysStringLen(b)));
    return S_OK;
  }
  HRESULT GetErrorLine(LONG* p) override {
    *p = m_nLine;
    return S_OK;
  }
  HRESULT GetErrorNumber(LONG* p) override {
    *p = m_nNumber;
    return S_OK;
  }
  HRESULT GetErrorColumn(SHORT* p) override {
    *p = m_nColumn;
    return S_OK;
  }
  HRESULT GetErrorSource(BSTR* p) override {
    *p = SysAllocString(m_source.GetString());
    return S_OK;
  }
  HRESULT GetErrorDescription(BSTR* p) override {
    *p = m_description.IsEmpty() ? nullptr : SysAllocString(m_description.GetString());
    return S_OK;
  }
  HRESULT RunFile(BSTR b) override {
    m_ran = CString(b, static_cast<int>(SysStringLen(b)));
    return m_hrRun;
  }
  int m_nRefs = 1;
  LONG m_nLine = 0, m_nNumber = 0;
  SHORT m_nColumn = 0;
  CString m_source, m_description, m_host, m_ran;
  HRESULT m_hrRun = S_OK;
};

std::vector<std::string> g_boxes;
int RecordBox(const CString& text, UINT, UINT) {
  g_boxes.push_back(text.ToUtf8());
  return IDOK;
}

}  // namespace script_host_test

using script_host_test::CFakeEngine;


// The path goes to the engine between double quotes; a failing run shows the system's text for its
// result; without an engine the creation fails with "Class not registered".
TEST(BasicScriptHost, RunWithAndWithoutEngine) {
  PFN_MESSAGE_BOX previous = SetMessageBoxHook(&script_host_test::RecordBox);
  CFakeEngine engine;
  CoRegisterClassInTable(CLSID_BasicScriptEngine, [&]() -> IUnknown* {
    engine.AddRef();
    return &engine;
  });
  struct Case {
    HRESULT run;
    BOOL ok;
    const char* box;
  } cases[] = {{S_OK, TRUE, ""}, {E_FAIL, FALSE, "Unspecified error"}, {static_cast<HRESULT>(0x80041234), FALSE, "Unknown error 0x80041234"}};
  for (const Case& c : cases) {
    script_host_test::g_boxes.clear();
    engine.m_hrRun = c.run;
    EXPECT_EQ(RunBasicScript(u"/home/a user/Script/Startup.bas"), c.ok);
    EXPECT_EQ(engine.m_ran, CString(u"\"/home/a user/Script/Startup.bas\""));
    EXPECT_EQ(script_host_test::g_boxes.empty() ? std::string() : script_host_test::g_boxes[0], std::string(c.box));
    EXPECT_EQ(engine.m_nRefs, 1);  // every reference given back
  }
  CoRevokeClassInTable(CLSID_BasicScriptEngine);
  script_host_test::g_boxes.clear();
  EXPECT_FALSE(RunBasicScript(u"/s.bas"));
  ASSERT_EQ(script_host_test::g_boxes.size(), 1u);
  EXPECT_EQ(script_host_test::g_boxes[0], "Class not registered");
  SetMessageBoxHook(previous);
}

// The engine holds no error with number 0 and no description; a description alone is an error; a
// column of 0xFFFF reads -1; the report has three paragraphs.
TEST(BasicScriptHost, EngineErrorsAndTheirReport) {
  struct Case {
    LONG number;
    const char16_t* description;
    bool thrown;
  } cases[] = {{0, u"", false}, {0, u"Syntax error", true}, {10, u"", true}};
  for (const Case& c : cases) {
    CFakeEngine engine;
    engine.m_nNumber = c.number;
    engine.m_description = c.description;
    bool thrown = false;
    try {
      CSAXException::ThrowFromEngine(&engine, E_FAIL);
    } catch (const CSAXException& e) {
      thrown = true;
      EXPECT_EQ(e.m_hResult, E_FAIL);
    }
    EXPECT_EQ(thrown, c.thrown) << c.number;
  }
  CFakeEngine engine;
  engine.m_nNumber = 10;
  engine.m_nLine = 3;
  engine.m_nColumn = static_cast<SHORT>(0xFFFF);
  engine.m_source = u"Basic";
  engine.m_description = u"Type mismatch";
  const CSAXException e(&engine, E_FAIL);
  EXPECT_EQ(e.m_nColumn, -1);
  engine.m_nColumn = 7;
  const CSAXException f(&engine, E_FAIL);
  const CSAXException copy(f);
  EXPECT_EQ(copy.FormatReport(u"C:\\s.bas"),
            CString(u"Error source: Basic\n\nError code 10: Type mismatch\n\nError located at line 3, column 7 of file 'C:\\s.bas'\n"));
}
