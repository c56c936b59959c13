// Driver of the fuzz target over the compound-file layer and the document head reader, without a
// fuzzing engine: seeds are document heads (in a compound file and flat), replayed as they are and
// then mutated by a seeded generator for a bounded number of runs.
//
//   q_fuzz_document_head [--runs N] [--seed S] [files...]
//
// CI replays a bounded run under AddressSanitizer and UBSan; files given on the command line are
// replayed first (inputs a run has reported).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DocumentHeader.h"
#include "DocumentMutation.h"
#include "FuzzDriver.h"
#include "Storage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One input: open as a storage, read the head from its contents stream, read every other stream.
void FuzzOne(const Bytes& b) {
  std::unique_ptr<CStorageReader> pStorage;
  if (FAILED(CStorageReader::OpenMemory(b.data(), b.size(), pStorage))) return;
  for (const CStorageEntry& e : pStorage->GetEntries()) {
    std::unique_ptr<CStorageStream> pStream;
    if (e.bStorage || FAILED(pStorage->OpenStream(e.strName, pStream))) continue;
    try {
      CArchive ar(pStream.get(), CArchive::load | CArchive::bNoFlushOnDelete);
      KXSpecial::CKXDocument document;
      document.Serialize(ar);
      ar.Close();
    } catch (const CException&) {
    } catch (const std::bad_alloc&) {
    }
  }
}

// A head with nItems object items: the first with its class, the others by class index, one of
// them a reference to an item read before.
Bytes Head(bool bCompound, DWORD nItems = 0) {
  CMemFile file(4096);
  {
    CArchive ar(&file, CArchive::store);
    CImage image;
    image.Create(24, 16, 32);
    ar << nItems;
    for (DWORD i = 0; i < nItems; ++i) {
      if (i == 0) {
        ar << WORD(0xFFFF) << WORD(2) << WORD(12);
        ar.Write("CControlItem", 12);
      } else if (i == 2) {
        ar << WORD(2);  // the first object again (index 1 is its class)
        continue;
      } else {
        ar << WORD(0x8000 | 0x0001);  // the class read first
      }
      ar << DWORD(i + 1) << DWORD(1) << DWORD(1) << LONG(2540) << LONG(1270);
      const BYTE zeros[64] = {};
      ar.Write(zeros, sizeof zeros);
    }
    ar << CString(u"ARVELO QUINT DOCUMENT 42");
    SerializePreviewImage(ar, image, Gdiplus::ImageFormatJPEG);
    ar << DWORD(6);
    ar.Close();
  }
  Bytes contents(file.GetBuffer(), file.GetBuffer() + file.GetLength());
  if (!bCompound) return contents;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qfuzzhead-" + std::to_string(::getpid()) + ".tmp");
  std::unique_ptr<CStorageWriter> pWriter;
  std::unique_ptr<CStorageStream> pStream;
  if (FAILED(CStorageWriter::Create(CString::FromUtf8(path.string()), pWriter)) ||
      FAILED(pWriter->CreateStream(u"Contents", pStream)))
    std::abort();
  pStream->Write(contents.data(), static_cast<UINT>(contents.size()));
  pStream->Close();
  if (FAILED(pWriter->Commit())) std::abort();
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  return RunFuzzDriver(argc, argv, {Head(true), Head(false), Head(true, 3)}, MutateDocumentBytes,
                       [](const Bytes& b) { FuzzOne(b); });
}
