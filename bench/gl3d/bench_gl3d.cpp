// Run on a display, e.g. QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1 DISPLAY=:1 q_bench_gl3d
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "AppGui.h"
#include "GLContext.h"
#include "GLTexture.h"

namespace {

constexpr int kSide = 2048;

// One context on a small memory bitmap for the whole run.
struct Context {
  HDC dc = nullptr;
  HGLRC rc = nullptr;
  Context() {
    QEnsureApplication();
    dc = CreateCompatibleDC(nullptr);
    if (!dc || !SetupPixelFormat(FALSE, dc, TRUE) || !(rc = wglCreateContext(dc)) || !wglMakeCurrent(dc, rc)) {
      std::fprintf(stderr, "no OpenGL context (is DISPLAY set?)\n");
      std::exit(1);
    }
  }
};

void EnsureContext() { static Context context; }

void Fill(CRGBATexture& t) {
  t.Resize(kSide, kSide, {0, 0, 0, 255});
  for (size_t i = 0; i < t.m_Pixels.size(); ++i) t.m_Pixels[i] = {BYTE(i), BYTE(i >> 8), BYTE(i >> 16), 255};
}

// Creation of the texture object (mipmaps included) and its upload.
void BM_TextureObjectUpload(benchmark::State& state) {
  EnsureContext();
  CRGBATexture t;
  Fill(t);
  for (auto _ : state) {
    t.ReleaseGLObjects();
    benchmark::DoNotOptimize(t.Bind(0, GL_RGBA8, 0));
    glFinish();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_TextureObjectUpload)->Unit(benchmark::kMillisecond);

// The texture object bound again: no upload.
void BM_TextureObjectReplayedBind(benchmark::State& state) {
  EnsureContext();
  CRGBATexture t;
  Fill(t);
  t.Bind(0, GL_RGBA8, 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.Bind(0, GL_RGBA8, 0));
    glFinish();
  }
}
BENCHMARK(BM_TextureObjectReplayedBind)->Unit(benchmark::kMicrosecond);

// The same bytes through a plain glTexImage2D.
void BM_PlainTexImage2D(benchmark::State& state) {
  EnsureContext();
  CRGBATexture t;
  Fill(t);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (auto _ : state) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.m_Pixels.data());
    glFinish();
  }
  glDeleteTextures(1, &name);
  state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BM_PlainTexImage2D)->Unit(benchmark::kMillisecond);

}  // namespace
