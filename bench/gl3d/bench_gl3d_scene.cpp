// The whole scene turning: DrawScene of a surface at full detail (bulk, rulers and labels, modes 1 and
// 10 lit), the angle Z advancing 2 degrees a frame, against the same mesh drawn with one glDrawElements
// from a vertex-buffer object under the same matrices; the drag preview; and the drag against the full
// rate in alternating pairs, with the first picture of a new view.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "AppGui.h"
#include "GLContext.h"
#include "GLRenderContext.h"
#include "GLSceneElem.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "ZAxisDisplayPrefs.h"

namespace {

constexpr int kW = 640, kH = 480;

struct SceneContext {
  HDC dc = nullptr;
  HGLRC rc = nullptr;
  SceneContext() {
    QEnsureApplication();
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = kW;
    bi.bmiHeader.biHeight = kH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bitmap || !SelectObject(dc, bitmap) || !SetupPixelFormat(FALSE, dc, TRUE) || !(rc = wglCreateContext(dc))) {
      std::fprintf(stderr, "no OpenGL context (is DISPLAY set?)\n");
      std::exit(1);
    }
  }
};

void MakeSceneCurrent() {
  static SceneContext context;
  wglMakeCurrent(context.dc, context.rc);
}

std::unique_ptr<CKXMatrix16> Hills(int n) {
  auto m = std::make_unique<CKXMatrix16>(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m->At(j, i) = LONG(1000 * std::sin(i * 6.0 / n) * std::cos(j * 8.0 / n)) + j / 4;
  m->m_dXStep = m->m_dYStep = m->m_dZStep = 1;
  m->m_dXRatio = m->m_dYRatio = m->m_dZRatio = 1;
  m->m_strXLengthUnit = m->m_strYLengthUnit = u"µm";
  m->m_strZLengthUnit = u"nm";
  m->RecomputeZRange();
  return m;
}

struct Scene {
  std::unique_ptr<CKXMatrix16> surface;
  CZAxisDisplayPrefs prefs;
  CKXPalette palette;
  CGLRenderContext rc;
  Scene(int n, int mode) {
    surface = Hills(n);
    InitZAxisDisplayPrefs(surface.get(), prefs);
    palette.AddControlPoint(0, 0, 0, 255);
    palette.AddControlPoint(255, 255, 80, 0);
    rc.m_pZAxisPrefs = &prefs;
    rc.m_dComplexity = 1;
    rc.m_nRenderingMode = mode;
    rc.m_bLighting = mode == 10;
    rc.m_bShowBulk = TRUE;
    rc.m_bShowRulers = TRUE;
    rc.vScale[2] = 0.3f;
    rc.SetStudiable(surface.get(), &palette, nullptr, 0);
  }
};

// state.range: surface side, rendering mode, drag preview.
void BM_SceneTurning(benchmark::State& state) {
  MakeSceneCurrent();
  Scene scene(int(state.range(0)), int(state.range(1)));
  scene.rc.m_bMoving = state.range(2) != 0;
  if (!scene.rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0)) {
    state.SkipWithError("the scene was not drawn");
    return;
  }
  for (auto _ : state) {
    scene.rc.m_fAngleZ += 2;
    benchmark::DoNotOptimize(scene.rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0));
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneTurning)
    ->ArgsProduct({{1024, 4096}, {1, 10}, {0, 1}})
    ->ArgNames({"side", "mode", "preview"})
    ->Unit(benchmark::kMillisecond);

// The full mesh's strips with one glDrawElements from vertex-buffer objects, the scene's matrices.
void BM_SceneReferenceVBO(benchmark::State& state) {
  MakeSceneCurrent();
  Scene scene(int(state.range(0)), 10);
  scene.rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0);
  const CGLSurfaceMesh* mesh = scene.rc.GetFullElement()->surfaceMesh.Get();
  using GenBuffers = void (*)(GLsizei, GLuint*);
  using BindBuffer = void (*)(GLenum, GLuint);
  using BufferData = void (*)(GLenum, ptrdiff_t, const void*, GLenum);
  using DeleteBuffers = void (*)(GLsizei, const GLuint*);
  auto gen = reinterpret_cast<GenBuffers>(wglGetProcAddress("glGenBuffers"));
  auto bind = reinterpret_cast<BindBuffer>(wglGetProcAddress("glBindBuffer"));
  auto data = reinterpret_cast<BufferData>(wglGetProcAddress("glBufferData"));
  auto drop = reinterpret_cast<DeleteBuffers>(wglGetProcAddress("glDeleteBuffers"));
  if (!gen || !bind || !data || !drop) {
    state.SkipWithError("no vertex-buffer objects");
    return;
  }
  std::vector<unsigned> joined;
  for (const CGLPolygon& p : mesh->polygons) {
    if (p.mode != GL_TRIANGLE_STRIP) continue;
    if (!joined.empty()) {
      joined.push_back(joined.back());
      joined.push_back(mesh->indices[p.first]);
    }
    joined.insert(joined.end(), mesh->indices.begin() + p.first, mesh->indices.begin() + p.first + p.count);
  }
  GLuint buffers[3];
  gen(3, buffers);
  const auto& b = mesh->buffers;
  constexpr GLenum kArray = 0x8892, kElements = 0x8893, kStatic = 0x88E4;
  bind(kArray, buffers[0]);
  data(kArray, ptrdiff_t(b.m_Vertices.size() * sizeof(b.m_Vertices[0])), b.m_Vertices.data(), kStatic);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  bind(kArray, buffers[1]);
  data(kArray, ptrdiff_t(b.m_Colors.size() * 4), b.m_Colors.data(), kStatic);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
  bind(kElements, buffers[2]);
  data(kElements, ptrdiff_t(joined.size() * 4), joined.data(), kStatic);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(scene.rc.m_ProjectionMatrix);
  glMatrixMode(GL_MODELVIEW);
  for (auto _ : state) {
    glLoadMatrixd(scene.rc.m_ModelViewMatrix);
    glRotatef(2, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLE_STRIP, GLsizei(joined.size()), GL_UNSIGNED_INT, nullptr);
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  bind(kArray, 0);
  bind(kElements, 0);
  drop(3, buffers);
}
BENCHMARK(BM_SceneReferenceVBO)->Arg(1024)->Arg(4096)->ArgNames({"side"})->Unit(benchmark::kMillisecond);

// What a user of a 3-D frame waits for on a 1024 x 1024 surface: the first picture of a new view (the
// meshes built, the texture made, the scene drawn at full detail) and, turning it, one frame at full
// detail against one frame of the drag preview. Full and preview frames alternate, seven pairs a
// round after a warm-up pair, so that a load that comes and goes weighs on both alike; the counters
// give the minimum and the median of each (ms), the preview's speed-up over the full rate from the
// minima, and the machine's load average while it ran. On a loaded machine read the minima.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double LoadAverage() {
  std::ifstream f("/proc/loadavg");
  double load = 0;
  f >> load;
  return load;
}

void BM_DragAgainstFullRate(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  MakeSceneCurrent();
  const int side = int(state.range(0)), mode = int(state.range(1));
  std::vector<double> first, full, preview;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    Scene scene(side, mode);
    scene.rc.m_bNeedsConfigure = TRUE;
    if (!scene.rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0)) {
      state.SkipWithError("the scene was not drawn");
      return;
    }
    first.push_back(ms(Clock::now() - t0));
    for (int pair = 0; pair < 8; ++pair) {
      for (const BOOL moving : {FALSE, TRUE}) {
        scene.rc.m_bMoving = moving;
        scene.rc.m_fAngleZ += 2;
        const Clock::time_point t = Clock::now();
        scene.rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0);
        if (pair > 0) (moving ? preview : full).push_back(ms(Clock::now() - t));
      }
    }
  }
  const double fullMin = *std::min_element(full.begin(), full.end());
  const double previewMin = *std::min_element(preview.begin(), preview.end());
  state.counters["first_ms"] = *std::min_element(first.begin(), first.end());
  state.counters["full_min_ms"] = fullMin;
  state.counters["full_median_ms"] = Median(full);
  state.counters["preview_min_ms"] = previewMin;
  state.counters["preview_median_ms"] = Median(preview);
  state.counters["speedup"] = previewMin > 0 ? fullMin / previewMin : 0;
  state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_DragAgainstFullRate)
    ->ArgsProduct({{1024}, {1, 7, 10}})
    ->ArgNames({"side", "mode"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
