// Driver of the fuzz target over the whole document reader, without a fuzzing engine: seeds are
// documents saved here (a bank with a source and a derived entry, palettes, frames on both pages,
// pages information; a master-page file), in a compound file and flat, replayed and then mutated,
// and opened through the completion with frames rescaled both ways or merged.
//
//   q_fuzz_document [--runs N] [--seed S] [files...]
//
// CI replays a bounded run under AddressSanitizer and UBSan.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DocPagesInfo.h"
#include "DocWindows.h"
#include "DocumentFile.h"
#include "DocumentMutation.h"
#include "FuzzDriver.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "Operator.h"
#include "Storage.h"

namespace document_fuzz {

CKXDocument* g_pReading = nullptr;

// Copies its input: derived entries read back are rebuilt through it.
class CFuzzCopy : public COperator {
  DECLARE_SERIAL(CFuzzCopy)

 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsLoading()) ar.GetObjectSchema();
    SerializeOperatorBase(ar);
  }
  BOOL RunOperator() override {
    if (!g_pReading || m_aInputIds.GetSize() != 1) return FALSE;
    const CKXObject* in = g_pReading->m_Bank.FindStudiableById(static_cast<int>(m_aInputIds[0]));
    if (!in) return FALSE;
    m_lstResults.Add(in->Clone());
    return TRUE;
  }
};
IMPLEMENT_SERIAL(CFuzzCopy, COperator, 1)

}  // namespace document_fuzz

namespace {

using Bytes = std::vector<uint8_t>;
using document_fuzz::CFuzzCopy;
using document_fuzz::g_pReading;

const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("qfuzzdoc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    setenv("QUORLANDS_REGISTRY", (d / "registry").c_str(), 1);
    return d;
  }();
  return dir;
}

Bytes ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The document's file as saved, and its "Contents" stream alone (a flat file).
std::vector<Bytes> Saved(bool bMasterPage) {
  CKXDocument doc;
  g_pReading = &doc;
  auto* m = new CKXMatrix16(6, 5);
  for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>(i * 3);
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  doc.AddToBank(nullptr, m, FALSE);
  auto* op = new CFuzzCopy;
  op->m_aInputIds.Add(1);
  op->RunOperator();
  doc.AddToBank(op, op->m_lstResults[0], TRUE);
  auto* palette = new CKXPalette;
  palette->AddControlPoint(0, 10, 20, 30);
  palette->AddControlPoint(255, 200, 100, 0);
  palette->m_nRefCount = 1;
  doc.m_Palettes[4] = palette;
  auto* frame = new CReserve;
  frame->SetRect(CRect(10, 10, 60, 50));
  frame->m_nReserveId = 1;
  frame->m_nBankPosition = 0;
  doc.m_Reserves.AddTail(frame);
  auto* master = new CReserve;
  master->SetRect(CRect(5, 5, 40, 20));
  doc.m_MasterReserves.AddTail(master);
  doc.GetPagesInfo(TRUE)->SetPageName(1, u"First");
  doc.m_strStatPopulationFile = u"p.txt";
  if (bMasterPage) doc.OnMasterPage();
  // A small page keeps the thumbnail, which the reader skips whole, a small part of the seed.
  doc.m_nPageWidth = 24;
  doc.m_nPageHeight = 20;
  const std::filesystem::path path = WorkFolder() / "seed.qrl";
  if (!doc.OnSaveDocument(CString::FromUtf8(path.string()))) std::abort();
  g_pReading = nullptr;
  const Bytes whole = ReadFile(path);
  std::unique_ptr<CStorageReader> storage;
  std::unique_ptr<CStorageStream> stream;
  if (FAILED(CStorageReader::OpenMemory(whole.data(), whole.size(), storage)) ||
      FAILED(storage->OpenStream(kDocumentStreamName, stream)))
    std::abort();
  Bytes contents(static_cast<size_t>(stream->GetLength()));
  stream->Read(contents.data(), static_cast<UINT>(contents.size()));
  return {whole, contents};
}

// The page view of the production screen interface, as the opener sees it: frames rescale from
// the page size the file stored.
class CScreenWindows : public IDocumentWindows {
 public:
  BOOL IsScreenInterface() override { return TRUE; }
  int GetScreenInterfaceKind() override { return 5; }
};

// One input read as a document opens it: the storage, its document stream, the whole reader and
// the completion. Inputs take turns at the three ways frames are placed: rescaled from a printer
// page of another size, rescaled in the screen interface, and merged below the frames of a
// document already open.
void FuzzOne(const Bytes& b) {
  enum { kOtherPrinter, kScreen, kMerge, kWays };
  static int s_nTurn = 0;
  const int way = s_nTurn++ % kWays;
  std::unique_ptr<CStorageReader> storage;
  std::unique_ptr<CStorageStream> stream;
  if (FAILED(CStorageReader::OpenMemory(b.data(), b.size(), storage)) ||
      FAILED(storage->OpenStream(kDocumentStreamName, stream)))
    return;
  CScreenWindows screen;
  IDocumentWindows* previous = way == kScreen ? SetDocumentWindows(&screen) : nullptr;
  CKXDocument doc;
  g_pReading = &doc;
  if (way == kOtherPrinter) {
    doc.m_sizePrinterPage = CSize(doc.m_sizePrinterPage.cx / 2 + 1, doc.m_sizePrinterPage.cy * 2);
  } else if (way == kMerge) {
    auto* frame = new CReserve;
    frame->SetRect(CRect(0, 0, 100, 900));
    frame->m_nReserveId = 7;
    doc.m_Reserves.AddTail(frame);
    doc.m_nOpenMode = OPEN_MERGE;
  }
  try {
    CArchive ar(stream.get(), CArchive::load | CArchive::bNoFlushOnDelete);
    ar.m_pDocument = &doc;
    doc.Serialize(ar);
    ar.Close();
  } catch (const CException&) {
  } catch (const std::bad_alloc&) {
  }
  g_pReading = nullptr;
  if (way == kScreen) SetDocumentWindows(previous);
}

}  // namespace

int main(int argc, char** argv) {
  WorkFolder();  // its settings folder before anything reads or writes a setting
  RegisterModelClasses();
  RegisterDocumentClasses();
  std::vector<Bytes> seeds = Saved(false);
  for (Bytes& b : Saved(true)) seeds.push_back(std::move(b));
  const int rc = RunFuzzDriver(argc, argv, seeds, MutateDocumentBytes, [](const Bytes& b) { FuzzOne(b); });
  std::error_code ec;
  std::filesystem::remove_all(WorkFolder(), ec);
  return rc;
}
