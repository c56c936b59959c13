// The 3-D frame: its level of detail, the stored modes and levels it reads back, its archive (round trip
// and damaged values) and its profile settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Archive.h"
#include "File.h"
#include "GLRenderContext.h"
#include "GLReserve.h"
#include "ImagingHost.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "StandardColors.h"
#include "resource.h"

namespace {

using Bytes = std::vector<BYTE>;

TEST(GLReserveDetail, LevelOfDetailKeepsAboutSixtyFiveThousandPoints) {
  const struct {
    int nx, ny;
    double detail;
  } cases[] = {{512, 512, 0.25}, {128, 128, 1}, {2048, 2048, 0.1}, {0, 0, 1}, {256, 512, 0.5}, {10, 10, 1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(CGLReserve::InitialComplexity(c.nx, c.ny), c.detail) << c.nx;
}

TEST(GLReserveDetail, StoredModesAndLevelsAsTheyLoad) {
  const std::pair<int, int> modes[] = {{2, 10}, {3, 11}, {8, 0}, {13, 0}, {99, 0}, {7, 7}, {12, 12}, {0, 0}, {1, 1}};
  for (auto [stored, loaded] : modes) EXPECT_EQ(CGLReserve::LoadedRenderingMode(stored), loaded) << stored;
  EXPECT_EQ(CGLReserve::SnappedComplexity(0.30000001f), 0.3);
  EXPECT_EQ(CGLReserve::SnappedComplexity(0.1f), 0.1);
  EXPECT_EQ(CGLReserve::SnappedComplexity(0.9f), 0.9);
  EXPECT_DOUBLE_EQ(CGLReserve::SnappedComplexity(0.25f), 0.25);
}

class CDocumentHost : public IImagingHost {
 public:
  explicit CDocumentHost(CKXDocument* pDoc) : m_pDoc(pDoc) { m_previous = SetImagingHost(this); }
  ~CDocumentHost() override { SetImagingHost(m_previous); }
  CKXPaletteArray* GetActivePaletteList() override { return &m_pDoc->m_Palettes; }
  int GetActiveDocumentFormatVersion() override { return m_pDoc->m_nFormatVersion; }
  BOOL AskFileName(BOOL, const CString&, const CString&, CString&, int&, CString&, CWnd*) override { return FALSE; }
  CKXDocument* m_pDoc;
  IImagingHost* m_previous;
};

class GLReserveArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qglframe-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_root = tmpl;
    setenv("QUORLANDS_REGISTRY", (m_root / "registry").c_str(), 1);
    QRegistryDropCache();
    m_doc = std::make_unique<CKXDocument>();
    CreateDefaultPalettes(m_doc->m_Palettes);
    m_doc->m_nPaletteCount = 4;
    m_host = std::make_unique<CDocumentHost>(m_doc.get());
  }
  void TearDown() override {
    m_host.reset();
    m_doc.reset();
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
    QRegistryDropCache();
  }
  // A frame with settings away from every default.
  std::unique_ptr<CGLReserve> Frame() {
    auto f = std::make_unique<CGLReserve>(nullptr, CRect(10, 10, 300, 200), CGLReserve::KIND_MESHED, -1);
    CGLRenderContext& rc = *f->m_pRenderContext;
    rc.m_dComplexity = 0.3;
    rc.m_nRenderingMode = 4;
    rc.m_bLighting = TRUE;
    rc.m_bShowRulers = TRUE;
    rc.m_fPointSize = 5;
    rc.m_fZoom = 1.25f;
    rc.m_fAngleX = -45;
    rc.m_fAngleY = 3;
    rc.m_fAngleZ = 210;
    rc.vScale[2] = 0.42f;
    rc.m_FontColor[1] = 0.5f;
    rc.vCamera[0] = -0.2f;
    rc.m_BkColor = 12;
    rc.m_LayoutColor = 40;
    rc.m_LogFont.lfHeight = -20;
    rc.m_LogFont.lfWeight = 700;
    rc.m_LogFont.lfItalic = 1;
    std::fill(std::begin(rc.m_LogFont.lfFaceName), std::end(rc.m_LogFont.lfFaceName), u'\0');
    std::copy_n(u"Liberation Serif", 16, rc.m_LogFont.lfFaceName);
    rc.m_bFlatOrNotch = TRUE;
    rc.m_nFlatOrNotchKind = 1;
    rc.m_dFlatOrNotchValue = 33.5;
    return f;
  }
  Bytes Store(const CObject* p) {
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store);
      ar.m_pDocument = m_doc.get();
      ar.WriteObject(p);
      ar.Close();
    }
    return Bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
  }
  std::unique_ptr<CGLReserve> Load(const Bytes& bytes) {
    Bytes copy = bytes;
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load);
    ar.m_pDocument = m_doc.get();
    std::unique_ptr<CObject> p(ar.ReadObject(nullptr));
    auto* f = dynamic_cast<CGLReserve*>(p.get());
    if (f) p.release();
    return std::unique_ptr<CGLReserve>(f);
  }
  int LoadCause(const Bytes& bytes) {
    try {
      Load(bytes);
    } catch (const CArchiveException& e) {
      return e.m_cause;
    }
    return -1;
  }
  // Where the frame's own part starts: after the base part of a frame without own settings.
  size_t OwnPartOffset(const Bytes& stored) {
    // the kind (1) is the first of the frame's own values; the level of detail (0.3f) follows it
    const float detail = 0.3f;
    BYTE pattern[8] = {1, 0, 0, 0};
    std::memcpy(pattern + 4, &detail, 4);
    for (size_t at = stored.size() - 8; at-- > 0;)
      if (std::memcmp(&stored[at], pattern, 8) == 0) return at;
    return SIZE_MAX;
  }
  std::filesystem::path m_root;
  std::unique_ptr<CKXDocument> m_doc;
  std::unique_ptr<CDocumentHost> m_host;
};

TEST_F(GLReserveArchive, RoundTripIsByteIdentical) {
  auto f = Frame();
  const Bytes stored = Store(f.get());
  auto back = Load(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(Store(back.get()), stored);
  const CGLRenderContext& rc = *back->m_pRenderContext;
  EXPECT_EQ(back->m_nKind, UINT(CGLReserve::KIND_MESHED));
  EXPECT_EQ(rc.m_dComplexity, 0.3);  // snapped to the tenth
  EXPECT_EQ(rc.m_nRenderingMode, 4);
  EXPECT_TRUE(rc.m_bLighting);
  EXPECT_FLOAT_EQ(rc.m_fZoom, 1.25f);
  EXPECT_FLOAT_EQ(rc.m_fAngleZ, 210);
  EXPECT_EQ(rc.m_LayoutColor, 40);
  EXPECT_EQ(rc.m_LogFont.lfWeight, 700);
  EXPECT_TRUE(CString(rc.m_LogFont.lfFaceName) == u"Liberation Serif");
  EXPECT_TRUE(rc.m_bFlatOrNotch);
  EXPECT_EQ(rc.m_dFlatOrNotchValue, 33.5);
  EXPECT_EQ(back->m_nSettingsSectionId, UINT(IDS_GL_MESHED_RESERVE));
}

// A face name of the archive is kept within the font's field with its terminator: one of 31
// characters or more is cut to 31, never left without its zero.
TEST_F(GLReserveArchive, FaceNamesReadBackWithinTheirField) {
  const Bytes stored = Store(Frame().get());
  // the face as the archive writes a wide string: 0xFF, 0xFFFE, its length in a byte, its units
  auto encode = [](std::u16string_view text) {
    Bytes b = {0xFF, 0xFE, 0xFF, static_cast<BYTE>(text.size())};
    for (char16_t c : text) b.insert(b.end(), {static_cast<BYTE>(c & 0xFF), static_cast<BYTE>(c >> 8)});
    return b;
  };
  const Bytes written = encode(u"Liberation Serif");
  const auto at = std::search(stored.begin(), stored.end(), written.begin(), written.end());
  ASSERT_NE(at, stored.end());
  const std::u16string letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  for (size_t n : {0, 1, 16, 30, 31, 32, 33, 40}) {
    SCOPED_TRACE(n);
    const std::u16string face = letters.substr(0, n);
    Bytes b(stored.begin(), at);
    const Bytes e = encode(face);
    b.insert(b.end(), e.begin(), e.end());
    b.insert(b.end(), at + static_cast<long>(written.size()), stored.end());
    auto f = Load(b);
    ASSERT_TRUE(f);
    const WCHAR* name = f->m_pRenderContext->m_LogFont.lfFaceName;
    EXPECT_EQ(name[LF_FACESIZE - 1], 0);
    const size_t length = static_cast<size_t>(std::find(name, name + LF_FACESIZE, u'\0') - name);
    EXPECT_EQ(std::u16string(name, length), face.substr(0, LF_FACESIZE - 1));
  }
}

TEST_F(GLReserveArchive, DamagedValuesAreArchiveErrors) {
  const Bytes stored = Store(Frame().get());
  const size_t own = OwnPartOffset(stored);
  ASSERT_NE(own, SIZE_MAX);
  auto putLong = [](Bytes& b, size_t at, DWORD v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<BYTE>(v >> (8 * k));
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  DWORD nanBits = 0;
  std::memcpy(&nanBits, &nan, 4);
  const float inf = std::numeric_limits<float>::infinity();
  DWORD infBits = 0;
  std::memcpy(&infBits, &inf, 4);
  struct Case {
    const char* what;
    size_t at;  // from the frame's own part
    DWORD value;
    int cause;
  } cases[] = {
      {"kind 3", 0, 3, CArchiveException::badIndex},
      {"kind 0", 0, 0, CArchiveException::badIndex},
      {"detail not a number", 4, nanBits, CArchiveException::badIndex},
      {"zoom infinite", 36, infBits, CArchiveException::badIndex},
      {"background colour 43", 84, 43, CArchiveException::badIndex},
      {"layout colour -1", 104, 0xFFFFFFFFu, CArchiveException::badIndex},
  };
  for (const Case& c : cases) {
    Bytes b = stored;
    putLong(b, own + c.at, c.value);
    EXPECT_EQ(LoadCause(b), c.cause) << c.what;
  }
  // the saved kinds and modes load
  for (DWORD kind : {1u, 2u, 100u}) {
    Bytes b = stored;
    putLong(b, own, kind);
    auto f = Load(b);
    ASSERT_TRUE(f) << kind;
    EXPECT_EQ(f->m_nKind, kind);
  }
  // cut anywhere in the frame's own part
  for (size_t n = own; n < stored.size(); n += 7) EXPECT_NE(LoadCause(Bytes(stored.begin(), stored.begin() + long(n))), -1);
}

// Documents of older versions: the same record with the schema of its class header lowered, the texture
// parameters as the schema held them and the 64-byte block in place of the flat-or-notch values.
TEST_F(GLReserveArchive, OlderSchemasReadAsTheyWereWritten) {
  auto f = Frame();
  CGLRenderContext& rc = *f->m_pRenderContext;
  rc.m_fAngleY = 10;
  rc.m_fAngleZ = 30;
  rc.m_nRenderingMode = 2;
  rc.m_bAdditiveBlending = TRUE;
  rc.m_bSmoothShading = FALSE;
  rc.m_TextureParams.m_nKind = 3;
  rc.m_TextureParams.m_nSelection1 = 2;
  rc.m_TextureParams.m_strPath = u"texture.png";
  const Bytes stored = Store(f.get());
  auto find = [&](const char* name) {
    auto it = std::search(stored.begin(), stored.end(), name, name + std::strlen(name));
    return it == stored.end() ? SIZE_MAX : static_cast<size_t>(it - stored.begin());
  };
  const size_t frameName = find("CGLReserve"), textureName = find("CGLCustomTextureParams");
  ASSERT_NE(frameName, SIZE_MAX);
  ASSERT_NE(textureName, SIZE_MAX);
  ASSERT_EQ(stored[frameName - 4], 6);  // the schema word of the frame's class header
  const size_t textureHeader = textureName - 6, textureBody = textureName + 22, block = stored.size() - 64;
  ASSERT_EQ(stored[block - 66] | stored[block - 65], 0);  // the null tag of the texture's studiable
  auto older = [&](int schema) {
    Bytes b(stored.begin(), stored.begin() + long(textureHeader));
    b[frameName - 4] = static_cast<BYTE>(schema);
    // in place, as the texture parameters' first schema wrote them: without the studiable's tag
    if (schema == 3) b.insert(b.end(), stored.begin() + long(textureBody), stored.begin() + long(block - 66));
    if (schema == 3) b.insert(b.end(), stored.begin() + long(block - 64), stored.begin() + long(block));
    if (schema >= 4) b.insert(b.end(), stored.begin() + long(textureHeader), stored.begin() + long(block));
    b.insert(b.end(), 64, 0);
    return b;
  };
  struct Case {
    int schema;
    float angleY, angleZ;
    int textureKind;
  } cases[] = {{1, 0, 120, 0}, {2, 0, 30, 0}, {3, 0, 30, 3}, {4, 0, 30, 3}, {5, 10, 30, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    auto back = Load(older(c.schema));
    ASSERT_TRUE(back);
    const CGLRenderContext& r = *back->m_pRenderContext;
    EXPECT_EQ(r.m_fAngleY, c.angleY);
    EXPECT_EQ(r.m_fAngleZ, c.angleZ);
    EXPECT_EQ(r.m_TextureParams.m_nKind, c.textureKind);
    EXPECT_EQ(r.m_TextureParams.m_nSelection1, c.textureKind ? 2 : 1);
    EXPECT_TRUE(r.m_TextureParams.m_strPath == (c.textureKind ? u"texture.png" : u""));
    EXPECT_EQ(r.m_nRenderingMode, 10);
    EXPECT_FALSE(r.m_bAdditiveBlending);
    EXPECT_TRUE(r.m_bSmoothShading);
    EXPECT_FALSE(r.m_bFlatOrNotch);
    EXPECT_EQ(r.m_dComplexity, 0.3);
    EXPECT_EQ(r.m_LogFont.lfWeight, 700);
    // the block cut short is the archive's end
    const Bytes whole = older(c.schema);
    EXPECT_EQ(LoadCause(Bytes(whole.begin(), whole.end() - 1)), CArchiveException::endOfFile);
  }
  // a texture object of a schema its class does not know
  Bytes b = older(4);
  b[textureHeader + 2] = 9;
  EXPECT_NE(LoadCause(b), -1);
}

TEST_F(GLReserveArchive, TextureSourceOfAnotherClassIsAnArchiveError) {
  auto f = Frame();
  const Bytes stored = Store(f.get());
  // the texture parameters are the one object of the frame's own part: their class name is written once
  const char* name = "CGLCustomTextureParams";
  auto it = std::search(stored.begin(), stored.end(), name, name + std::strlen(name));
  ASSERT_NE(it, stored.end());
  Bytes b = stored;
  b[static_cast<size_t>(it - stored.begin())] = 'X';  // a class the program does not know
  EXPECT_EQ(LoadCause(b), CArchiveException::badClass);
}

TEST_F(GLReserveArchive, ProfileSettingsKeepBadValuesOut) {
  auto f = Frame();
  CString section;
  section.LoadString(IDS_GL_MESHED_RESERVE);
  for (const WCHAR* profile : {u"Memo", u"default"}) {
    SCOPED_TRACE(CString(profile).ToUtf8());
    f->SaveSettings(FALSE, profile);
    const CString key = section + u"\\" + profile;
    ShellWriteProfileInt(key, u"Lighting", 7);   // not a flag: kept
    ShellWriteProfileInt(key, u"Show Bulk", 0);  // a flag: taken
    ShellWriteProfileInt(key, u"m_BkColor", 99);
    ShellWriteProfileInt(key, u"Rendering Mode", 11);
    std::vector<BYTE> font(92, 0);
    font[0] = 0xEC;  // height -20
    font[1] = font[2] = font[3] = 0xFF;
    for (int k = 0; k < 32; ++k) font[28 + 2 * k] = 'A';  // a name without its zero
    ShellWriteProfileBinary(key, u"LogFont", font.data(), 92);
    CGLRenderContext& rc = *f->m_pRenderContext;
    rc.m_bLighting = TRUE;
    rc.m_bShowBulk = TRUE;
    rc.m_BkColor = 12;
    ASSERT_TRUE(f->LoadSettings(FALSE, profile));
    EXPECT_TRUE(rc.m_bLighting);
    EXPECT_FALSE(rc.m_bShowBulk);
    EXPECT_EQ(rc.m_BkColor, 12);
    EXPECT_EQ(rc.m_nRenderingMode, 11);
    EXPECT_EQ(rc.m_LogFont.lfHeight, -20);
    EXPECT_EQ(CString(rc.m_LogFont.lfFaceName).GetLength(), 31);
    // a font of another size is ignored
    const std::vector<BYTE> shorter(90, 1);
    ShellWriteProfileBinary(key, u"LogFont", shorter.data(), 90);
    ASSERT_TRUE(f->LoadSettings(FALSE, profile));
    EXPECT_EQ(rc.m_LogFont.lfHeight, -20);
  }
}

// What a save stores under a key, value by value.
std::map<std::u16string, std::vector<BYTE>> StoredValues(const CString& key) {
  std::map<std::u16string, std::vector<BYTE>> values;
  HKEY h = nullptr;
  if (!CRegistryHelpers::OpenRegistrySection(key, HKEY_CURRENT_USER, KEY_READ, &h)) return values;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256] = {};
    DWORD nameLength = 256, type = 0, size = 65536;
    std::vector<BYTE> data(size);
    if (RegEnumValue(h, i, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
    data.resize(size);
    values[std::u16string(name, nameLength)] = data;
  }
  RegCloseKey(h);
  return values;
}

// The frame reads its own settings through the settings exchange, and a save stores exactly what the
// base frame's save stores: none of the 3-D settings is written, so stored settings stay as they were.
TEST_F(GLReserveArchive, ASaveStoresWhatTheBaseFrameStores) {
  auto f = Frame();
  CString section;
  section.LoadString(IDS_GL_MESHED_RESERVE);
  f->m_pRenderContext->m_fZoom = 2.5f;
  f->SaveSettings(FALSE, u"Own");
  f->CMetrologyReserve::SaveSettings(FALSE, u"Base");
  const auto own = StoredValues(section + u"\\Own");
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own, StoredValues(section + u"\\Base"));
  // (Its background is stored under the base frame's own "m_BkColor", which the equality above covers.)
  for (const char16_t* name : {u"Zoom", u"Lighting", u"LogFont", u"Complexity", u"vScale[0]"})
    EXPECT_EQ(own.count(name), 0u) << CString(name).ToUtf8();
  // What the frame reads: floats, registry flags and the font, under the keys it always read.
  const CString key = section + u"\\Own";
  CRegistryHelpers::WriteUserRegistryDouble(key, u"Zoom", 1.25);
  CRegistryHelpers::WriteUserRegistryDouble(key, u"vCamera[2]", -3.5);
  CRegistryHelpers::WriteUserRegistryDouble(key, u"Complexity", 7.0);
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, key, u"Show Rulers", 1);
  std::vector<BYTE> font(92, 0);
  font[16] = 0xBC;  // weight 700
  font[17] = 0x02;
  font[20] = 1;     // italic
  font[28] = 'Q';
  ShellWriteProfileBinary(key, u"LogFont", font.data(), 92);
  CGLRenderContext& rc = *f->m_pRenderContext;
  rc.m_bShowRulers = FALSE;
  ASSERT_TRUE(f->LoadSettings(FALSE, u"Own"));
  EXPECT_EQ(rc.m_fZoom, 1.25f);
  EXPECT_EQ(rc.vCamera[2], -3.5f);
  EXPECT_EQ(rc.m_dComplexity, 1.0);  // clamped
  EXPECT_TRUE(rc.m_bShowRulers);
  EXPECT_EQ(rc.m_LogFont.lfWeight, 700);
  EXPECT_EQ(rc.m_LogFont.lfItalic, 1);
  EXPECT_EQ(CString(rc.m_LogFont.lfFaceName), CString(u"Q"));
}

}  // namespace
