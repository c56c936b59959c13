// A document holding the older defect eraser, in a started program of its own: saved, opened again
// through File > Open, its entry holds a retouch operator in the eraser's place whose result is the
// eraser's, point for point; the conversion refused, the entry keeps the eraser with the document
// layer's message. The bank window is saved as a picture.
#include <gtest/gtest.h>

#include <limits>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "BankItem.h"
#include "DefectErasingOperator.h"
#include "FileDialogs.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "OperationItem.h"
#include "RetouchOperators.h"
#include "SnakeClasses.h"
#include "MessageBoxes.h"
#include "operator_rows_fixture.h"

namespace {

CString g_documentToOpen;
BOOL AnswerWithDocument(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files = {g_documentToOpen};
  return TRUE;
}

COperationItem* Defect(double x0, double x1, LONG nCode) {
  const RECT limits{0, 0, 1000, 1000};
  auto* s = new CRectangularSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  s->SetDefaultPoints();
  const CRealPoint p[2] = {{x0, 0.3}, {x1, 0.6}};
  s->SetDefiningPoints(p);
  auto* item = new COperationItem;
  item->SetShape(s);
  item->m_nOperation = nCode;
  return item;
}

// A sine with a spike that the first defect erases; the second leaves its points non-measured.
CKXMatrix16* Source() {
  auto* m = new CKXMatrix16(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) m->GetSamples()[y * 40 + x] = static_cast<LONG>(1000 * std::sin(x * 0.3)) + (x == 8 && y == 12 ? 30000 : 0);
  for (int a : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(a, 0.001);
  m->RecomputeZRange();
  m->SetName(u"Surface");
  return m;
}

std::vector<LONG> Samples(const CKXObject* p) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(p);
  if (!m) return {};
  std::vector<LONG> v(m->GetSamples(), m->GetSamples() + m->GetSampleCount());
  // Non-measured points count as such whatever their sample.
  if (const CMask* mask = m->GetMask())
    for (int y = 0; y < m->GetNy(); ++y)
      for (int x = 0; x < m->GetNx(); ++x)
        if (!mask->IsMeasured(x, y)) v[y * m->GetNx() + x] = std::numeric_limits<LONG>::min();
  return v;
}

// The texts of the boxes shown, each ended by "|".
std::string g_boxes;
int RecordBox(const CString& text, UINT, UINT) {
  g_boxes += std::string(text.ToUtf8().c_str()) + "|";
  return IDOK;
}

EOperatorReplacement Refuse(const COperator&, COperator*&) { return EOperatorReplacement::Failed; }

void SaveAndOpen(CApplication& app, const std::string& folder) {
  CFileDialog::s_pfnAnswer = &AnswerWithDocument;
  SetMessageBoxHook(&RecordBox);
  CKXDocument* doc = app.GetActiveDocument();
  doc->AddToBank(nullptr, Source(), TRUE);
  auto* eraser = new CDefectErasingOperator(1);
  eraser->m_Defects.Add(Defect(0.15, 0.3, 1));
  eraser->m_Defects.Add(Defect(0.6, 0.7, 5));
  eraser->m_bReuseParameters = TRUE;
  if (!eraser->InitOperator(FALSE) || !eraser->RunOperator()) std::_Exit(3);
  CKXObject* erased = eraser->m_lstResults[0];
  const std::vector<LONG> expected = Samples(erased);
  doc->AddToBank(eraser, erased, TRUE);
  g_documentToOpen = CString::FromUtf8(folder + "/eraser.qrl");
  doc->OnSaveDocument(g_documentToOpen);

  for (bool bRefused : {true, false}) {
    g_boxes.clear();
    OperatorReplacementFn previous = bRefused ? SetOperatorReplacement(&Refuse) : nullptr;
    app.OnFileNew();
    app.OnFileOpen();
    if (bRefused) SetOperatorReplacement(previous);
    doc = app.GetActiveDocument();
    CBankItem* item = doc->m_Bank.GetCount() == 2 ? doc->m_Bank.GetItemAt(1) : nullptr;
    COperator* op = item ? item->m_pOperator : nullptr;
    const auto* retouch = dynamic_cast<COpDefectsAndNMPTreatment*>(op);
    std::string methods;
    if (retouch)
      for (INT_PTR i = 0; i < retouch->m_Operations.GetSize(); ++i) methods += (i ? " " : "") + std::to_string(retouch->m_Operations[i]->m_nMethod);
    std::fprintf(stderr, "refused=%d opened=%d operator=%s methods=%s same=%d boxes=%s\n", bRefused,
                 doc->GetPathName() == g_documentToOpen, op ? op->GetRuntimeClass()->m_lpszClassName : "none",
                 methods.c_str(), item && !expected.empty() && Samples(item->m_pStudiable) == expected, g_boxes.c_str());
  }
  // The bank window of the document opened with the retouch operator.
  program_test::SaveBankWindowPicture("bank-window-defect-eraser-document.png", 300);
}

}  // namespace

TEST(DefectEraserDocuments, OpenWithARetouchOperatorGivingTheSameResult) {
  program_test::ExpectProgramPrints(
      "quorlands-eraser", [](CApplication& app) { SaveAndOpen(app, program_test::Folder("quorlands-eraser", "files")); },
      "refused=1 opened=1 operator=CDefectErasingOperator methods= same=1 "
      "boxes=Critical error, unable to replace old defect erasing operator !\\|\n"
      "refused=0 opened=1 operator=COpDefectsAndNMPTreatment methods=0 2 same=1 boxes=\n");
}
