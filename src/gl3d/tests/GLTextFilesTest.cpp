// Material and shader text files: the lines written, what reading takes and refuses, round trips,
// and the dialogs that save and load shader files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../../document/fuzz/DocumentMutation.h"
#include "DIB.h"
#include "FileDialog.h"
#include "GLMaterial.h"
#include "GLSimpleShader.h"
#include "GLState.h"
#include "GLTestKit.h"
#include "GLTextFile.h"
#include "ProfileAccess.h"
#include "ScratchFolder.h"

namespace {

// Writes materials and shaders to files in a scratch folder, compares the bytes, and reads back
// both good and damaged text. ReadTextObject and WriteTextObject open a CGLTextFile and pass it to
// the object's own Read or Write, while PutTextFile and TextFileBytes go round that class to set
// or see the exact bytes. Tables of cases pair a text with the expected result and a check on the
// object. The dialog test works through a replaced answer hook and a global path, which must be
// set before each call.
CString TextFilePath(const std::filesystem::path& p) { return CString::FromUtf8(p.string().c_str()); }

// Opened in binary so that CR LF pairs arrive unchanged and the line ends can be compared too. A
// file that cannot be opened gives an empty string.
std::string TextFileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binary mode keeps the line ends as the case spells them, which matters for the case with LF
// alone. The stream closes on return, so the file is complete before it is read.
void PutTextFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// FALSE stands both for a file that does not open and for content that Read refuses. The object
// may have been changed in the second case, as some material cases expect.
template <class T>
BOOL ReadTextObject(T& object, const std::filesystem::path& p) {
  CGLTextFile file;
  if (!file.Open(TextFilePath(p), CFile::modeRead | CFile::shareDenyWrite | CFile::typeText)) return FALSE;
  return object.Read(&file);
}

template <class T>
BOOL WriteTextObject(T& object, const std::filesystem::path& p) {
  CGLTextFile file;
  if (!file.Open(TextFilePath(p), CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return FALSE;
  const BOOL written = object.Write(&file);
  // Closed before returning so that the bytes are on file when the caller reads them back; the
  // result of Write is kept aside until then.
  file.Close();
  return written;
}

// Each test gets its own fixture object and so its own scratch folder, which lets the tests reuse
// plain names such as case.glm. The constant names are filled in before the test body runs.
class GLTextFiles : public ::testing::Test {
 protected:
  void SetUp() override { FillGLConstantNames(); }
  QScratchFolder m_Folder{"gltext"};
};

TEST_F(GLTextFiles, TheDefaultMaterialIsWrittenLineByLineWithCrLf) {
  CGLMaterial m;
  ASSERT_TRUE(WriteTextObject(m, m_Folder / "default.glm"));
  // The whole file is compared, so the order of the lines, the line ends and the closing tag are
  // all fixed by this text.
  EXPECT_EQ(TextFileBytes(m_Folder / "default.glm"),
            "<CGLMaterial>\r\nEnabled=true\r\nFace=GL_FRONT_AND_BACK\r\nMode=GL_AMBIENT_AND_DIFFUSE\r\n"
            "Ambient[0]=1\r\nAmbient[1]=1\r\nAmbient[2]=1\r\nAmbient[3]=1\r\n"
            "Diffuse[0]=1\r\nDiffuse[1]=1\r\nDiffuse[2]=1\r\nDiffuse[3]=1\r\n"
            "Specular[0]=0\r\nSpecular[1]=0\r\nSpecular[2]=0\r\nSpecular[3]=1\r\n"
            "Emission[0]=0\r\nEmission[1]=0\r\nEmission[2]=0\r\nEmission[3]=1\r\n"
            "Shininess=0\r\n</CGLMaterial>\r\n");
  // faces and modes outside the names leave the value empty; numbers in %g
  m.m_nFace = GL_DIFFUSE;
  // Both fields now hold real GL constants of the wrong sort, a mode as the face and a face as the
  // mode, so neither has a name to write.
  m.m_nMode = GL_FRONT;
  m.m_Ambient[1] = 0.125f;
  m.m_fShininess = 1e-7f;
  ASSERT_TRUE(WriteTextObject(m, m_Folder / "odd.glm"));
  const std::string odd = TextFileBytes(m_Folder / "odd.glm");
  // Each text searched for includes the line end on both sides. A value after Face= or further
  // digits after 0.125 would therefore make the search fail.
  for (const char* line : {"\r\nFace=\r\n", "\r\nMode=\r\n", "\r\nAmbient[1]=0.125\r\n", "\r\nShininess=1e-07\r\n"})
    EXPECT_NE(odd.find(line), std::string::npos) << line;
}

TEST_F(GLTextFiles, MaterialBlocksAreReadAsTheGrammarSays) {
  // The line is 11 + 4100 + 11 = 4122 characters long. If the part beyond the reader's limit came
  // back as a line of its own, the second setting would win and Shininess would be 4.
  const std::string longLine = "Shininess=9" + std::string(4100, ' ') + "Shininess=4";
  // A file text, the result Read should give, and a check on the material. The check also runs
  // after a refused read, because what such a read leaves behind is part of what is tested.
  struct Case {
    const char* name;
    std::string text;
    BOOL result;
    std::function<void(const CGLMaterial&)> check;
  };
  const Case cases[] = {
      {"comment before the tag", "# a comment\r\n// another\r\n\r\n<CGLMaterial>\r\nShininess=5\r\n</CGLMaterial>\r\n",
       TRUE, [](const CGLMaterial& m) { EXPECT_EQ(m.m_fShininess, 5); }},
      {"lower-case tag", "<cglmaterial>\r\nShininess=5\r\n</CGLMaterial>\r\n", FALSE,
       [](const CGLMaterial& m) { EXPECT_EQ(m.m_fShininess, 7); }},
      {"ENABLED= false, LF alone", "<CGLMaterial>\nENABLED= false\n</CGLMaterial>\n", TRUE,
       [](const CGLMaterial& m) { EXPECT_EQ(m.m_bEnabled, FALSE); }},
      {"index 4", "<CGLMaterial>\r\nAmbient[4]=0.5\r\n</CGLMaterial>\r\n", TRUE,
       [](const CGLMaterial& m) { EXPECT_EQ(m.m_Ambient[3], 1); }},
      {"number followed by text", "<CGLMaterial>\r\n\tAmbient[1]=0.25xyz\r\n</CGLMaterial>\r\n", TRUE,
       [](const CGLMaterial& m) {
         // The number ends where the digits end, and the xyz after it is ignored. Only the element
         // named by the index changes.
         EXPECT_EQ(m.m_Ambient[1], 0.25f);
         EXPECT_EQ(m.m_Ambient[0], 1);
       }},
      {"missing Shininess keeps the value", "<CGLMaterial>\r\nDiffuse[2]=0.5\r\n</CGLMaterial>\r\n", TRUE,
       [](const CGLMaterial& m) {
         EXPECT_EQ(m.m_fShininess, 7);
         EXPECT_EQ(m.m_Diffuse[2], 0.5f);
       }},
      {"missing end tag keeps what was read", "<CGLMaterial>\r\nDiffuse[0]=0.5\r\nFace=gl_back\r\n", FALSE,
       [](const CGLMaterial& m) {
         // A refused read does not roll back: values from lines before the missing end tag stay.
         // The face name is given in lower case and still recognised.
         EXPECT_EQ(m.m_Diffuse[0], 0.5f);
         EXPECT_EQ(m.m_nFace, GLenum(GL_BACK));
       }},
      {"numbers that are not finite", "<CGLMaterial>\r\nSpecular[2]=nan\r\nEmission[0]=1e999\r\nShininess=-inf\r\n</CGLMaterial>\r\n",
       TRUE,
       [](const CGLMaterial& m) {
         // 1e999 is too large for a float and counts as infinite. All three values are skipped one
         // by one, so the read as a whole still succeeds.
         EXPECT_EQ(m.m_Specular[2], 0);
         EXPECT_EQ(m.m_Emission[0], 0);
         EXPECT_EQ(m.m_fShininess, 7);
       }},
      {"unknown face and odd Enabled keep their values", "<CGLMaterial>\r\nFace=GL_NOWHERE\r\nEnabled=yes\r\n</CGLMaterial>\r\n",
       TRUE,
       [](const CGLMaterial& m) {
         // Bad values on known lines leave the field alone and do not make the read fail.
         EXPECT_EQ(m.m_nFace, GLenum(GL_FRONT_AND_BACK));
         EXPECT_EQ(m.m_bEnabled, TRUE);
       }},
      {"the rest of an overlong line is dropped", "<CGLMaterial>\r\n" + longLine + "\r\n</CGLMaterial>\r\n", TRUE,
       [](const CGLMaterial& m) { EXPECT_EQ(m.m_fShininess, 9); }},
      {"an empty file", "", FALSE, [](const CGLMaterial& m) { EXPECT_EQ(m.m_fShininess, 7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutTextFile(m_Folder / "case.glm", c.text);
    CGLMaterial m;
    // The default is 0, so a final 7 shows that the read left the field alone, as opposed to
    // setting it back to its default.
    m.m_fShininess = 7;
    EXPECT_EQ(ReadTextObject(m, m_Folder / "case.glm"), c.result);
    c.check(m);
  }
}

TEST_F(GLTextFiles, AMaterialWrittenAndReadBackIsEqual) {
  CGLMaterial m;
  m.m_bEnabled = FALSE;
  m.m_nFace = GL_BACK;
  m.m_nMode = GL_SPECULAR;
  // All values have at most two decimals, which the six significant digits of %g hold in full, so
  // writing them as text loses nothing.
  const float values[4][4] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.9f, 0.35f, 0.45f, 0.55f}, {0.05f, 0, 1, 0.5f}};
  std::copy_n(values[0], 4, m.m_Ambient);
  std::copy_n(values[1], 4, m.m_Diffuse);
  std::copy_n(values[2], 4, m.m_Specular);
  std::copy_n(values[3], 4, m.m_Emission);
  m.m_fShininess = 64;
  ASSERT_TRUE(WriteTextObject(m, m_Folder / "m.glm"));
  // Starts from the defaults, so the values set above can have come from nowhere but the file.
  CGLMaterial back;
  ASSERT_TRUE(ReadTextObject(back, m_Folder / "m.glm"));
  EXPECT_TRUE(back.IsEqual(m));
  EXPECT_EQ(back.m_Emission[3], 0.5f);
}

// A shader with every stored member away from its default.
CGLSimpleShader OddShader(const CString& texture) {
  CGLSimpleShader s;
  s.vertexArray = FALSE;
  s.colorArray = FALSE;
  s.normalArray = TRUE;
  s.texture2D = TRUE;
  s.texCoordArray = TRUE;
  s.texturePath = texture;
  s.textureEnvMode = GL_MODULATE;
  // Set away from its default although the file does not hold it, so that the round trip can show
  // it being left out.
  s.colour[0] = 0.1f;
  s.material.m_fShininess = 12;
  s.material.m_Diffuse[1] = 0.25f;
  s.useFirstPassNearPlaneOffset = TRUE;
  // 1.5, -2.25 and 0.125 are exact in binary and need no more than six decimals, so they can be
  // compared for equality after a trip through text.
  s.firstPassNearPlaneOffset = 1.5;
  s.firstPassFarPlaneOffset = -2.25;
  s.useProjectionOffset = TRUE;
  s.projectionOffset = 0.125;
  return s;
}

TEST_F(GLTextFiles, AShaderRoundTripKeepsEveryMemberButTheColour) {
  CGLTestSurface surface(8, 8);
  ASSERT_TRUE(surface.Ok());
  CDIB picture;
  ASSERT_TRUE(picture.Create(5, 3, 24));
  // The picture has to exist before the shader is read back, because reading the texture line also
  // loads the picture.
  ASSERT_TRUE(picture.SaveToFile(TextFilePath(m_Folder / "tex.bmp"), 2));
  CGLSimpleShader s = OddShader(TextFilePath(m_Folder / "tex.bmp"));
  ASSERT_TRUE(WriteTextObject(s, m_Folder / "s.sha"));
  const std::string text = TextFileBytes(m_Folder / "s.sha");
  // Searching backwards from position 0 can match only at the start of the text, so this is a test
  // of the prefix.
  EXPECT_EQ(text.rfind("<CGLSimpleShader>\r\nGL_VERTEX_ARRAY=false\r\nGL_COLOR_ARRAY=false\r\nGL_NORMAL_ARRAY=true\r\n"
                       "GL_TEXTURE_COORD_ARRAY=true\r\nGL_TEXTURE_2D=true\r\nGL_TEXTURE_ENV_MODE=GL_MODULATE\r\n",
                       0),
            0u);
  // Offsets are written with six fixed decimals, unlike the material's numbers, which use the
  // shortest form.
  EXPECT_NE(text.find("\r\nFirstPassFarPlaneOffset=-2.250000\r\n"), std::string::npos);
  // The material block is nested in the shader block and is the last thing in it.
  EXPECT_NE(text.find("</CGLMaterial>\r\n</CGLSimpleShader>\r\n"), std::string::npos);
  CGLSimpleShader back;
  ASSERT_TRUE(ReadTextObject(back, m_Folder / "s.sha"));
  EXPECT_EQ(back.vertexArray, FALSE);
  EXPECT_EQ(back.colorArray, FALSE);
  EXPECT_EQ(back.normalArray, TRUE);
  EXPECT_EQ(back.texture2D, TRUE);
  EXPECT_EQ(back.texCoordArray, TRUE);
  EXPECT_EQ(back.texturePath, s.texturePath);
  ASSERT_TRUE(back.texture);
  // The picture is 5 pixels wide, and the next power of two is 8.
  EXPECT_EQ(back.texture->m_nWidth, 8);  // the picture, in powers of two
  EXPECT_EQ(back.textureEnvMode, GLenum(GL_MODULATE));
  EXPECT_TRUE(back.material.IsEqual(s.material));
  EXPECT_EQ(back.useFirstPassNearPlaneOffset, TRUE);
  EXPECT_EQ(back.firstPassNearPlaneOffset, 1.5);
  EXPECT_EQ(back.firstPassFarPlaneOffset, -2.25);
  EXPECT_EQ(back.useProjectionOffset, TRUE);
  EXPECT_EQ(back.projectionOffset, 0.125);
  // The default colour: the 0.1 set in the source shader must not have come through.
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  EXPECT_TRUE(std::equal(back.colour, back.colour + 4, grey));
}

TEST_F(GLTextFiles, ShaderFilesAreReadAsTheirLinesSay) {
  // The head carries a stray line and a lower-case tag, both of which are accepted here, although
  // a material's tag must match in case. The tail adds a setting after the closing tag, which must
  // have no effect.
  const std::string head = "stray line before\r\n<cglsimpleshader>\r\n", tail = "</CGLSimpleShader>\r\nGL_NORMAL_ARRAY=true\r\n";
  struct Case {
    const char* name;
    std::string text;
    BOOL result;
    std::function<void(const CGLSimpleShader&)> check;
  };
  const Case cases[] = {
      {"blank before = refused", head + "gl_vertex_array =false\r\n" + tail, TRUE,
       [](const CGLSimpleShader& s) { EXPECT_EQ(s.vertexArray, TRUE); }},
      {"blanks around, upper case taken", head + "   GL_VERTEX_ARRAY=FALSE  \r\n" + tail, TRUE,
       [](const CGLSimpleShader& s) { EXPECT_EQ(s.vertexArray, FALSE); }},
      {"lines after the block ignored", head + tail, TRUE,
       [](const CGLSimpleShader& s) { EXPECT_EQ(s.normalArray, FALSE); }},
      {"unknown mode keeps GL_REPLACE", head + "GL_TEXTURE_ENV_MODE=GL_SOMETHING\r\n" + tail, TRUE,
       [](const CGLSimpleShader& s) { EXPECT_EQ(s.textureEnvMode, GLenum(GL_REPLACE)); }},
      {"a known mode in any case", head + "gl_texture_env_mode= gl_decal\r\n" + tail, TRUE,
       [](const CGLSimpleShader& s) { EXPECT_EQ(s.textureEnvMode, GLenum(GL_DECAL)); }},
      {"offsets: no number gives 0, not finite keeps",
       head + "ProjectionOffset=abc\r\nFirstPassNearPlaneOffset=inf\r\n" + tail, TRUE,
       [](const CGLSimpleShader& s) {
         // Text without a number reads as 0 and replaces the old value, whereas an infinite number
         // is dropped and the preset 3 stays.
         EXPECT_EQ(s.projectionOffset, 0);
         EXPECT_EQ(s.firstPassNearPlaneOffset, 3);
       }},
      {"bad material block refuses the file",
       head + "<CGLMaterial>\r\nShininess=4\r\n" + tail, FALSE, [](const CGLSimpleShader&) {}},
      {"material block read in place", head + "<CGLMaterial>\r\nShininess=4\r\n</CGLMaterial>\r\nGL_COLOR_ARRAY=false\r\n" + tail,
       TRUE,
       [](const CGLSimpleShader& s) {
         // The material reader stops at its own end tag, so the shader carries on with the line
         // after it.
         EXPECT_EQ(s.material.m_fShininess, 4);
         EXPECT_EQ(s.colorArray, FALSE);
       }},
      {"no opening tag", "GL_VERTEX_ARRAY=false\r\n" + tail, FALSE, [](const CGLSimpleShader&) {}},
      {"no closing tag", head + "GL_VERTEX_ARRAY=false\r\n", FALSE, [](const CGLSimpleShader&) {}},
      {"a texture that does not decode keeps the former one", head + "Texture=/no/such/picture.bmp\r\n" + tail, TRUE,
       [](const CGLSimpleShader& s) {
         // The path is taken over even though the picture cannot be loaded; just the texture
         // object stays the former one.
         EXPECT_EQ(s.texturePath, CString(u"/no/such/picture.bmp"));
         EXPECT_TRUE(s.texture);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutTextFile(m_Folder / "case.sha", c.text);
    CGLSimpleShader s;
    // These two presets are what the cases for a number that is not finite and for a texture that
    // does not load expect to find unchanged.
    s.firstPassNearPlaneOffset = 3;
    s.texture = SmartRef<CRGBATexture>(new CRGBATextureRef);
    EXPECT_EQ(ReadTextObject(s, m_Folder / "case.sha"), c.result);
    c.check(s);
  }
}

// The file dialogs answer with the path set here, or are cancelled when it is empty.
std::filesystem::path g_shaderAnswer;
// Stands in for the user. FALSE means cancelled; otherwise it returns the one path with the first
// filter chosen.
BOOL AnswerShaderDialog(CFileDialog*, std::vector<CString>& files, DWORD& nFilterIndex) {
  if (g_shaderAnswer.empty()) return FALSE;
  files = {TextFilePath(g_shaderAnswer)};
  nFilterIndex = 1;
  return TRUE;
}

TEST_F(GLTextFiles, ShaderFilesAreSavedAndLoadedThroughTheDialogs) {
  CGLTestSurface surface(8, 8);
  ASSERT_TRUE(surface.Ok());
  // The hook is static and outlives this test, so the former one is kept and put back at the end.
  auto* previous = CFileDialog::s_pfnAnswer;
  CFileDialog::s_pfnAnswer = AnswerShaderDialog;
  CGLSimpleShader s = OddShader(CString());
  g_shaderAnswer = m_Folder / "saved.sha";
  // Success is 1, and the chosen path is then remembered in the profile; saving and loading each
  // have their own entry.
  EXPECT_EQ(SaveShaderFile(&s), 1);
  EXPECT_EQ(ShellGetProfileString(u"Settings\\GLShader", u"Last saved shader file", u""), TextFilePath(g_shaderAnswer));
  CGLSimpleShader* loaded = nullptr;
  EXPECT_EQ(LoadShaderFile(&loaded), 1);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->projectionOffset, 0.125);
  EXPECT_EQ(ShellGetProfileString(u"Settings\\GLShader", u"Last opened shader file", u""), TextFilePath(g_shaderAnswer));
  // LoadShaderFile hands over a new shader that the caller has to delete.
  delete loaded;
  // a file that is no shader, a folder that does not exist, no output argument
  PutTextFile(m_Folder / "junk.sha", "just text\r\n");
  g_shaderAnswer = m_Folder / "junk.sha";
  // Starts from a pointer that is not null, to show that a failed load clears it.
  loaded = reinterpret_cast<CGLSimpleShader*>(&s);
  EXPECT_EQ(LoadShaderFile(&loaded), 2);
  EXPECT_EQ(loaded, nullptr);
  EXPECT_EQ(LoadShaderFile(nullptr), 2);
  g_shaderAnswer = "/no/such/folder/x.sha";
  EXPECT_EQ(SaveShaderFile(&s), 2);
  // cancelled: nothing written, the last paths stay
  g_shaderAnswer.clear();
  // Cancelling leaves the profile alone. The last opened path is junk.sha, which also shows that a
  // file is remembered even when it is refused as a shader.
  EXPECT_EQ(SaveShaderFile(&s), IDCANCEL);
  EXPECT_EQ(LoadShaderFile(&loaded), IDCANCEL);
  EXPECT_EQ(ShellGetProfileString(u"Settings\\GLShader", u"Last opened shader file", u""), TextFilePath(m_Folder / "junk.sha"));
  CFileDialog::s_pfnAnswer = previous;
}

}  // namespace

namespace {

// Mutated material and shader files: each reads or is refused, and what it read is finite.
TEST_F(GLTextFiles, MutatedMaterialAndShaderFilesReadOnlyFiniteValues) {
  // The seed files carry offsets other than zero, so mutations have real numbers to damage.
  CGLSimpleShader shader;
  shader.useProjectionOffset = TRUE;
  shader.projectionOffset = 0.125;
  shader.firstPassFarPlaneOffset = -2.25;
  ASSERT_TRUE(WriteTextObject(shader, m_Folder / "seed.sha"));
  ASSERT_TRUE(WriteTextObject(shader.material, m_Folder / "seed.glm"));
  const char* budget = std::getenv("Q_TEST_BUDGET");
  // The variable multiplies the number of runs: 5 gives 2000. The lower bound of 1 keeps 400 runs
  // when the text is no number, is zero or is negative.
  const int runs = 400 * std::max(1, budget ? std::atoi(budget) : 1);
  auto finiteMaterial = [](const CGLMaterial& m) {
    bool ok = std::isfinite(m.m_fShininess);
    for (const float* colour : {m.m_Ambient, m.m_Diffuse, m.m_Specular, m.m_Emission})
      for (int k = 0; k < 4; ++k) ok = ok && std::isfinite(colour[k]);
    return ok;
  };
  for (const char* name : {"seed.glm", "seed.sha"}) {
    const std::string text = TextFileBytes(m_Folder / name);
    const bool isShader = std::string(name) == "seed.sha";
    // A fixed seed, set anew for each seed file, so the same run number meets the same mutation on
    // every execution.
    std::mt19937 rng(104);
    for (int r = 0; r < runs; ++r) {
      // Each run starts from the original bytes, so damage does not build up from run to run.
      std::vector<uint8_t> b(text.begin(), text.end());
      MutateDocumentBytes(b, rng);
      PutTextFile(m_Folder / "mutated.txt", std::string(b.begin(), b.end()));
      if (isShader) {
        CGLSimpleShader s;
        // The result is ignored because a mutated file may be read or refused. The object is new
        // in each run, so the check covers what this read alone left in it, even after a refusal.
        ReadTextObject(s, m_Folder / "mutated.txt");
        EXPECT_TRUE(finiteMaterial(s.material) && std::isfinite(s.projectionOffset) &&
                    std::isfinite(s.firstPassNearPlaneOffset) && std::isfinite(s.firstPassFarPlaneOffset))
            << name << " run " << r;
      } else {
        CGLMaterial m;
        ReadTextObject(m, m_Folder / "mutated.txt");
        EXPECT_TRUE(finiteMaterial(m)) << name << " run " << r;
      }
    }
  }
}

}  // namespace
