#include "PictureFile.h"

#include <memory>
#include <vector>

#include "DIB.h"
#include "Image.h"
#include "ImageImport.h"
#include "ImagingHost.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "ReaderCore.h"

namespace {

// The decoders of the three picture kinds only: the toolkit would take other formats too (PNG, and
// other readers' own), which automatic detection must leave to their readers.
bool HasPictureSignature(const std::vector<BYTE>& d) {
  if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M') return true;
  if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return true;
  return d.size() >= 6 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F' && d[3] == '8' && (d[4] == '7' || d[4] == '9') &&
         d[5] == 'a';
}

// The picture as a 24-bit bitmap of its size in pixels, the top of the picture first; null when it
// cannot be decoded.
std::unique_ptr<CDIB> DecodePicture(const CString& strPath) {
  if (!HasPictureSignature(ReadFileHead(strPath, 8))) return nullptr;
  CImage image;
  const HRESULT hr = image.Load(strPath.GetString());
  if (hr == E_OUTOFMEMORY) ReaderFailTooLarge("picture");
  if (hr != S_OK) return nullptr;
  const int w = image.GetWidth(), h = image.GetHeight();
  CheckGridSize(w, h, 0, 0, "picture");
  std::unique_ptr<CDIB> dib(NewDIB(w, h, 24));
  if (!dib) throw std::bad_alloc();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  if (::GetDIBits(nullptr, image, 0, static_cast<UINT>(h), dib->Bits(), &info, DIB_RGB_COLORS) != h) return nullptr;
  return dib;
}

int LoadPicture(CKXObject*& pResult, const CString& strPath, BOOL bSilent) {
  std::unique_ptr<CDIB> dib = DecodePicture(strPath);
  if (!dib) return 0;
  std::unique_ptr<CKXObject> surface;
  // Without the window layer's questions the load is a silent one.
  if (bSilent || GetLoadQuestions() == nullptr || GetImagingHost() == nullptr) {
    surface.reset(MakeStudiableFromDIB(dib.get(), u"mm", u"mm", u"mm", dib->Width() - 1.0, dib->Height() - 1.0, 1.0));
  } else {
    CKXObject* p = nullptr;
    const int r = ImportImageAsStudiable(dib.get(), p, nullptr);
    surface.reset(p);
    if (r == 2) return 2;
    if (r != 1) return 0;
  }
  if (!surface) return 0;
  surface->SetName(NameFromFilePath(strPath));
  surface->SetFilePath(strPath);
  pResult = surface.release();
  return 1;
}

}  // namespace

BOOL IsPictureFile(const CString& strPath) {
  return strPath.GetLength() < 260 && IsRegularFile(strPath) ? TRUE : FALSE;
}

int LoadPictureFile(CKXObject*& pResult, const CString& strPath, BOOL bSilent) {
  pResult = nullptr;
  int r = 0;
  GuardLoad("LoadPictureFile", strPath, [&] {
    r = LoadPicture(pResult, strPath, bSilent);
    return 0;
  });
  return r;
}
