// What the illustration tests share: the frames' document fixture, a set clock, byte fixtures of the
// generated frames' records, pictures beside the test binary and a check that a frame draws all of
// its characters.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Archive.h"
#include "DC.h"
#include "DateFormat.h"
#include "RichEditCtrlForTextReserve.h"
#include "TextReserve.h"
#include "frames_fixture.h"
#include "objects_fixture.h"

namespace illustrations_test {

using frames_test::Bytes;

// The clock of GetLocalTime while it lives.
class CClockScope {
 public:
  explicit CClockScope(const SYSTEMTIME& t) { QSetLocalTimeOverride(&t); }
  ~CClockScope() { QSetLocalTimeOverride(nullptr); }
  void Set(const SYSTEMTIME& t) { QSetLocalTimeOverride(&t); }
};

inline QString PictureFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return QDir::tempPath();
  buf[n] = 0;
  return QFileInfo(QString::fromUtf8(buf)).absolutePath() + "/illustration-pictures";
}

inline std::string Picture(const char* name) {
  QDir().mkpath(PictureFolder());
  return (PictureFolder() + "/" + name + ".png").toStdString();
}

// Whether the frame's text fits its inner rectangle as the frame draws it on screen (no overflow).
inline bool DrawsAllCharacters(CTextReserve& f) {
  QImage img(f.GetRect().right + 10, f.GetRect().bottom + 10, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  if (!dc.CreateOnImage(&img)) return false;
  CRect inner = f.GetRect();
  inner.DeflateRect(CTextReserve::kInnerMargin, CTextReserve::kInnerMargin);
  const double twips = 1440.0 / 96.0;
  FORMATRANGE fr{};
  fr.hdc = fr.hdcTarget = dc.GetSafeHdc();
  fr.rc = fr.rcPage = RECT{static_cast<LONG>(inner.left * twips), static_cast<LONG>(inner.top * twips),
                           static_cast<LONG>(inner.right * twips), static_cast<LONG>(inner.bottom * twips)};
  fr.chrg = CHARRANGE{0, -1};
  CRichEditCtrlForTextReserve* edit = f.GetEditCtrl();
  edit->FormatRange(nullptr, FALSE);
  const long drawn = edit->FormatRange(&fr, FALSE);
  edit->FormatRange(nullptr, FALSE);
  dc.DeleteDC();
  return drawn >= edit->GetTextLengthUnicode();
}

// Writes a text frame's record as the text frame itself writes it, after its class record.
inline void WriteTextRecord(CArchive& ar, const char* rtf) {
  CTextReserve text;
  text.SetRect(CRect(10, 10, 210, 60));
  text.SetRtf(CStringA(rtf));
  ar.SerializeClass(RUNTIME_CLASS(CTextReserve));
  text.CTextReserve::Serialize(ar);
}

// A text frame's part as documents of format version 1 hold it: no schemas, no class records, the
// rich text in one counted block.
inline void WriteVersion1TextRecord(CArchive& ar, const char* rtf) {
  ar << static_cast<LONG>(1);  // overlapping accepted
  for (LONG v : {10, 10, 310, 210, 7, 7, 313, 213, 13, 13, 307, 207}) ar << v;
  ar << static_cast<LONG>(0) << static_cast<LONG>(1);  // handle, page
  for (LONG flag : {1, 0, 1, 1}) ar << flag;            // printable, fixed, activatable, placement
  ar << static_cast<LONG>(0);                           // creating command
  ar << static_cast<LONG>(0) << static_cast<LONG>(1);   // border colour and thickness
  for (LONG side : {1, 1, 1, 1}) ar << side;
  ar << static_cast<LONG>(6) << static_cast<LONG>(0) << static_cast<LONG>(0);  // background, text colour, lock
  const DWORD n = static_cast<DWORD>(std::strlen(rtf));
  ar << n;
  ar.Write(rtf, n);
}

inline void Zeros(CArchive& ar, size_t n) {
  const std::vector<BYTE> z(n, 0);
  ar.Write(z.data(), static_cast<UINT>(n));
}

struct TMark : CObject {};

// The new-class record of an object (it takes two map entries: the class and the object).
struct TClassTag {
  CArchive& ar;
  std::vector<std::unique_ptr<TMark>> marks;
  void Object(const char* name, unsigned schema) {
    objects_test::B b;
    b.newClass(name, schema);
    ar.Write(b.v.data(), static_cast<UINT>(b.v.size()));
    marks.push_back(std::make_unique<TMark>());
    ar.MapObject(marks.back().get());
    marks.push_back(std::make_unique<TMark>());
    ar.MapObject(marks.back().get());
  }
  void Base(const char* name, unsigned schema) {
    objects_test::B b;
    b.newClass(name, schema);
    ar.Write(b.v.data(), static_cast<UINT>(b.v.size()));
    marks.push_back(std::make_unique<TMark>());
    ar.MapObject(marks.back().get());
  }
};

// The frames' fixture with a record read, stored, read and stored again: both stores give the same
// bytes. nEnd is the word the fixture wrote after the record.
class IllustrationsTest : public frames_test::FramesTest {
 protected:
  template <class T>
  std::unique_ptr<T> RoundTrip(const Bytes& fixture, DWORD nEnd) {
    DWORD after = 0;
    auto first = Load<T>(fixture, 42, &after);
    EXPECT_TRUE(first);
    EXPECT_EQ(after, nEnd);
    if (!first) return nullptr;
    const Bytes once = Store(first.get());
    auto second = Load<T>(once);
    EXPECT_TRUE(second);
    if (second) {
      EXPECT_EQ(Store(second.get()), once);
    }
    return first;
  }
};

}  // namespace illustrations_test
