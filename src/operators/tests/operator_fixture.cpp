// The test classes and the fixture of operator_fixture.h.
#include "operator_fixture.h"

#include "AppGui.h"
#include "Archive.h"
#include "DocumentServices.h"

namespace op_test {

// The document layer draws through the widget application.
class WidgetApplication : public ::testing::Environment {
 public:
  void SetUp() override { QEnsureApplication(); }
};
// Registered during static initialization, so it is set up before the first test runs. The test
// framework owns the object and deletes it.
const ::testing::Environment* const g_widgets = ::testing::AddGlobalTestEnvironment(new WidgetApplication);

IMPLEMENT_SERIAL(CTestOperator, COperator, 1 | VERSIONABLE_SCHEMA)

std::vector<CString> OperatorTest::s_boxes;
int CTestOperator::s_nLive = 0;

void CTestOperator::Serialize(CArchive& ar) {
  // Takes the schema number without using it, as there is a single layout.
  if (ar.IsLoading()) ar.GetObjectSchema();
  SerializeOperatorBase(ar);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nResults) << static_cast<LONG>(m_nProfilePoints) << m_nAdd << static_cast<LONG>(m_bRunOk);
  } else {
    // Read through LONG locals because the fields were written with that width.
    LONG n = 0, points = 0, ok = 0;
    ar >> n >> points >> m_nAdd >> ok;
    m_nResults = n, m_nProfilePoints = points, m_bRunOk = ok;
  }
}

BOOL CTestOperator::DefineOperator(CView* pView) {
  COperatorDialogRecord record(u"CTestDlg");
  record.m_pParent = pView;
  record.m_pOperator = this;
  return OperatorHost().RunDialog(record);
}

BOOL CTestOperator::RunOperator() {
  // Old results go before the checks, so a failing run leaves the list empty.
  m_lstResults.RemoveAll();
  const auto* in = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!m_bRunOk || !in) return FALSE;
  for (int j = 0; j < m_nResults; ++j) {
    CKXMatrix16* out;
    if (m_nProfilePoints > 0) {
      out = new CKXMatrix16(m_nProfilePoints, 1);
      out->CopyHeader(in, FALSE);
      for (int i = 0; i < m_nProfilePoints; ++i) out->GetSamples()[i] = i;
    } else {
      out = static_cast<CKXMatrix16*>(in->Clone());
      // Makes the results distinguishable: with m_nAdd = 5 the third one has 2005 added to each
      // sample.
      for (size_t i = 0; i < out->GetSampleCount(); ++i) out->GetSamples()[i] += m_nAdd + j * 1000;
    }
    // The samples were written directly, so the range must be computed again.
    out->RecomputeZRange();
    m_lstResults.Add(out);
  }
  return TRUE;
}

namespace {
// Records the text and answers OK, so no test waits for a user.
int RecordBox(const CString& text, UINT, UINT) {
  OperatorTest::s_boxes.push_back(text);
  return IDOK;
}
}  // namespace

void OperatorTest::SetUp() {
  // mkdtemp replaces the X characters in place, hence the writable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "qoptest-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  m_root = tmpl;
  m_nLogStart = 0;
  setenv("QUORLANDS_REGISTRY", (m_root / "registry").c_str(), 1);
  // Must follow setenv, so that values cached from another location are not used.
  QRegistryDropCache();
  m_doc = std::make_unique<CKXDocument>();
  m_host = CScriptedHost();
  m_host.m_pDocument = m_doc.get();
  // A test that starts over calls SetUp again: the host from before its first call is put back.
  IOperatorHost* previous = SetOperatorHost(&m_host);
  // On a second SetUp the previous host is this fixture's own; keeping it would lose the one to
  // restore.
  if (previous != &m_host) m_pPreviousHost = previous;
  s_boxes.clear();
  // The start was zeroed above, so ReadLog returns the whole log here and its size marks where
  // this test's output begins.
  m_nLogStart = ReadLog().size() + m_nLogStart;
  m_pPreviousBox = SetMessageBoxHook(RecordBox);
}

void OperatorTest::TearDown() {
  SetMessageBoxHook(m_pPreviousBox);
  // Restored before the document goes, because m_host keeps a plain pointer to it.
  SetOperatorHost(m_pPreviousHost);
  m_doc.reset();
  // With an error code, a failed removal does not throw.
  std::error_code ec;
  std::filesystem::remove_all(m_root, ec);
  QRegistryDropCache();
}

CKXMatrix16* OperatorTest::MakeSurface(int nx, int ny, const std::function<double(int, int)>& f, const char16_t* name) {
  auto* m = new CKXMatrix16(nx, ny);
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) {
    m->SetStepUnit(axis, u"mm");
    m->SetLengthUnit(axis, u"mm");
    m->SetUnitRatio(axis, 1.0);  // steps and lengths both in mm
  }
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 1e-6);
  // Heights are in micrometres: 1.5 is stored as 1500, which at a Z step of 1e-6 mm is 0.0015 mm.
  // HeightUm reverses this.
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) m->At(x, y) = static_cast<LONG>(std::lround(f(x, y) * 1000.0));
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

CKXMatrix16* OperatorTest::MakeProfile(int nx, const std::function<double(int)>& f, const char16_t* name) {
  return MakeSurface(nx, 1, [&](int x, int) { return f(x); }, name);
}

int OperatorTest::AddSource(CKXObject* p) {
  // Added first, since the bank is then asked for its id.
  m_doc->AddToBank(nullptr, p, FALSE);
  m_doc->m_pCurrentStudiable = p;
  return m_doc->m_Bank.GetIdOfStudiable(p);
}

double OperatorTest::HeightUm(const CKXMatrix16& m, int x, int y) {
  return m.At(x, y) * m.GetStepMm(AXIS_Z) * 1000.0;
}

std::string OperatorTest::ReadLog() const {
  std::ifstream in(std::filesystem::path(CStringA(GetSpyLogPath()).GetString()), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  // What this test wrote.
  const std::string text = s.str();
  // A log no longer than the start mark gives an empty text.
  return text.size() > m_nLogStart ? text.substr(m_nLogStart) : std::string();
}

}  // namespace op_test
