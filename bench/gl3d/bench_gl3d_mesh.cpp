// Building a surface mesh at full detail against filling the same arrays in one plain loop, and the
// frame time of the surface element (modes 1 and 10, direct and through display lists) against one
// glDrawElements of the same arrays from a vertex-buffer object. Needs an X display, like the "gl" tests.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "AppGui.h"
#include "GLContext.h"
#include "GLSceneElem.h"
#include "KXMatrix16.h"
#include "ZAxisDisplayPrefs.h"

namespace {

// Times building a surface mesh and drawing it, each beside a plain equivalent: a loop that fills
// similar arrays, and one indexed draw from buffer objects. Waves supplies the heights and
// BenchPalette the colours for all four benchmarks. The two drawing ones share the context from
// MeshContext and the view from FrameCamera, and they build their meshes before the timed loop.
constexpr int kFrameSide = 512;

// A context drawing into a 512 x 512 memory bitmap, made current for each benchmark.
struct MeshBenchContext {
  HDC dc = nullptr;
  HGLRC rc = nullptr;
  MeshBenchContext() {
    QEnsureApplication();
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = kFrameSide;
    bi.bmiHeader.biHeight = kFrameSide;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    // Each step relies on the one before it: bitmap, pixel format, then context. A failure ends
    // the whole process, because no drawing benchmark could run without a context.
    if (!bitmap || !SelectObject(dc, bitmap) || !SetupPixelFormat(FALSE, dc, TRUE) || !(rc = wglCreateContext(dc))) {
      std::fprintf(stderr, "no OpenGL context (is DISPLAY set?)\n");
      std::exit(1);
    }
  }
  void MakeCurrent() const { wglMakeCurrent(dc, rc); }
};

const MeshBenchContext& MeshContext() {
  static MeshBenchContext context;
  context.MakeCurrent();
  return context;
}

// Holds 250 entries of four bytes in blue, green, red order, with the fourth byte left at 0. Entry
// 0 is (249, 0, 0) and entry 249 is (0, 124, 249). The table is built on the first call and lives
// until the program ends, so the returned pointer stays valid.
const BYTE* BenchPalette() {
  static std::vector<BYTE> table = [] {
    std::vector<BYTE> t(1000);
    for (int k = 0; k < 250; ++k) t[4 * k] = BYTE(249 - k), t[4 * k + 1] = BYTE(k / 2), t[4 * k + 2] = BYTE(k);
    return t;
  }();
  return table.data();
}

std::unique_ptr<CKXMatrix16> Waves(int n) {
  auto m = std::make_unique<CKXMatrix16>(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m->At(j, i) = LONG(1000 * std::sin(i * 0.01) * std::cos(j * 0.013)) + j;
  m->m_dXStep = m->m_dYStep = m->m_dZStep = 1;
  m->m_dXRatio = m->m_dYRatio = m->m_dZRatio = 1;
  m->m_strXLengthUnit = m->m_strYLengthUnit = u"µm";
  m->m_strZLengthUnit = u"nm";
  // Must follow the height loop, since BM_PlainMeshArrays divides by the difference of m_zMax and
  // m_zMin.
  m->RecomputeZRange();
  return m;
}

const float kBenchScale[3] = {1, 1, 0.3f};

void BM_SurfaceMeshBuild(benchmark::State& state) {
  const int n = int(state.range(0));
  auto m = Waves(n);
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(m.get(), prefs);
  for (auto _ : state) {
    // A new mesh per iteration keeps its allocation and release in the measured time, as with the
    // arrays of BM_PlainMeshArrays.
    SmartRef<CGLSurfaceMesh> mesh(new CGLSurfaceMesh);
    benchmark::DoNotOptimize(mesh->Build(m.get(), n, n, kBenchScale, &prefs, nullptr, FALSE, 0, 0, BenchPalette()));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}
BENCHMARK(BM_SurfaceMeshBuild)->Arg(2048)->Unit(benchmark::kMillisecond);

// The same five arrays in one loop: vertices, normals of the row and column neighbours, palette
// colours, texture coordinates and one strip per row pair.
void BM_PlainMeshArrays(benchmark::State& state) {
  const int n = int(state.range(0));
  auto m = Waves(n);
  const BYTE* pal = BenchPalette();
  for (auto _ : state) {
    CGLVertexBuffer b;
    // Each of the n - 1 row pairs takes two indices per column; for n = 2048 that is 8,384,512
    // indices.
    std::vector<unsigned> strips(size_t(2) * n * (n - 1));
    b.m_Vertices.resize(size_t(n) * n);
    b.m_Normals.resize(size_t(n) * n);
    b.m_Colors.resize(size_t(n) * n);
    b.m_UVs.resize(size_t(n) * n);
    // sx spreads the columns and rows over 0 to 1, so n must be at least 2. sz scales the height
    // range to 0.3, the Z factor in kBenchScale.
    const float sx = 1.f / (n - 1), sz = 0.3f / float(m->m_zMax - m->m_zMin);
    const double cs = 249.0 / double(m->m_zMax - m->m_zMin);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const size_t k = size_t(i) * n + j;
        const float z = m->At(j, i) * sz;
        b.m_Vertices[k] = {j * sx, i * sx, z};
        // Slopes are differences to the next column and the next row. The last column and row have
        // no such neighbour and use z itself, which gives a slope of 0 and avoids reading past the
        // matrix.
        const float dzx = (j + 1 < n ? m->At(j + 1, i) * sz : z) - z, dzy = (i + 1 < n ? m->At(j, i + 1) * sz : z) - z;
        // The normal is the cross product of the two grid edges (sx, 0, dzx) and (0, sx, dzy),
        // divided by their common factor sx. Since sx is positive, the length cannot be 0.
        const float len = std::sqrt(dzx * dzx + dzy * dzy + sx * sx);
        b.m_Normals[k] = {-dzx / len, -dzy / len, sx / len};
        const double v = (m->At(j, i) - m->m_zMin) * cs;
        // The colour is blended between two neighbouring entries: v = 100.25 takes three quarters
        // of entry 100 and one quarter of entry 101. The highest point reaches entry 249, where hi
        // is held so as not to run past the table.
        const int lo = int(v), hi = lo < 249 ? lo + 1 : 249;
        const double f = v - lo;
        b.m_Colors[k] = {BYTE((1 - f) * pal[4 * lo + 2] + f * pal[4 * hi + 2]),
                         BYTE((1 - f) * pal[4 * lo + 1] + f * pal[4 * hi + 1]), BYTE((1 - f) * pal[4 * lo] + f * pal[4 * hi]),
                         255};
        b.m_UVs[k] = {j * sx, (n - 1 - i) * sx};
        // Each strip alternates a vertex with the one below it in the next row, so the last row
        // starts none. With n = 2048, row 1 begins at position 4096 with indices 2048 and 4096.
        if (i + 1 < n) {
          strips[size_t(2) * (size_t(i) * n + j)] = unsigned(k);
          strips[size_t(2) * (size_t(i) * n + j) + 1] = unsigned(k + n);
        }
      }
    benchmark::DoNotOptimize(strips.data());
    benchmark::DoNotOptimize(b.m_Colors.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}
BENCHMARK(BM_PlainMeshArrays)->Arg(2048)->Unit(benchmark::kMillisecond);

// Sets the whole view from identity matrices, so nothing left by an earlier benchmark carries
// over. OpenGL applies the last transformation first: the model is shifted by half of kBenchScale
// and then tilted by 55 degrees.
void FrameCamera() {
  glViewport(0, 0, kFrameSide, kFrameSide);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-0.85, 0.85, -0.85, 0.85, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(-55, 1, 0, 0);
  glTranslatef(-0.5f, -0.5f, -0.15f);
  glEnable(GL_DEPTH_TEST);
}

// state.range: side of the mesh, rendering mode, display lists.
void BM_SurfaceElementFrame(benchmark::State& state) {
  MeshContext();
  const int n = int(state.range(0));
  auto m = Waves(n);
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(m.get(), prefs);
  SmartRef<CGLSurfaceSceneElem> e(new CGLSurfaceSceneElem);
  e->surfaceMesh->Build(m.get(), n, n, kBenchScale, &prefs, nullptr, FALSE, 0, 0, BenchPalette());
  TGLSurfaceElemSettings s;
  s.mode = int(state.range(1));
  s.fillSurface = TRUE;
  s.lighting = s.mode == 10;
  e->Configure(s);
  // The flag is set on all three meshes before the first draw, since that draw is where the lists
  // are compiled.
  for (CGLMesh* mesh : {static_cast<CGLMesh*>(e->surfaceMesh.Get()), static_cast<CGLMesh*>(e->xLinesMesh.Get()),
                        static_cast<CGLMesh*>(e->yLinesMesh.Get())})
    mesh->useDisplayLists = state.range(2) != 0;
  CGLSceneElemArray array;
  array.AddWithChildren(e.Get());
  FrameCamera();
  if (s.lighting) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
  }
  DrawSceneElements(array, FALSE);  // lists compiled here
  // Waits for the warm-up frame to finish, so that none of its work falls into the first timed
  // iteration.
  glFinish();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSceneElements(array, FALSE);
    glFinish();
  }
  e->InvalidateDisplayLists();
  // The context outlives this benchmark, and BM_VertexBufferFrame expects to draw without
  // lighting.
  glDisable(GL_LIGHTING);
}
BENCHMARK(BM_SurfaceElementFrame)
    ->ArgsProduct({{512, 2048}, {1, 10}, {0, 1}})
    ->ArgNames({"side", "mode", "lists"})
    ->Unit(benchmark::kMillisecond);

// One glDrawElements of the surface's vertices, colours and strips from a vertex-buffer object.
void BM_VertexBufferFrame(benchmark::State& state) {
  MeshContext();
  const int n = int(state.range(0));
  auto m = Waves(n);
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(m.get(), prefs);
  SmartRef<CGLSurfaceMesh> mesh(new CGLSurfaceMesh);
  mesh->Build(m.get(), n, n, kBenchScale, &prefs, nullptr, FALSE, 0, 0, BenchPalette());
  using GenBuffers = void (*)(GLsizei, GLuint*);
  using BindBuffer = void (*)(GLenum, GLuint);
  using BufferData = void (*)(GLenum, ptrdiff_t, const void*, GLenum);
  using DeleteBuffers = void (*)(GLsizei, const GLuint*);
  // These lookups need a current context, so they come after MeshContext. The benchmark is skipped
  // if one of the functions is not available.
  auto gen = reinterpret_cast<GenBuffers>(wglGetProcAddress("glGenBuffers"));
  auto bind = reinterpret_cast<BindBuffer>(wglGetProcAddress("glBindBuffer"));
  auto data = reinterpret_cast<BufferData>(wglGetProcAddress("glBufferData"));
  auto drop = reinterpret_cast<DeleteBuffers>(wglGetProcAddress("glDeleteBuffers"));
  if (!gen || !bind || !data || !drop) {
    state.SkipWithError("no vertex-buffer objects");
    return;
  }
  // the strips as one index run with degenerate joins, so that one call draws them all
  std::vector<unsigned> joined;
  joined.reserve(mesh->indices.size() + 4 * size_t(n));
  for (const CGLPolygon& p : mesh->polygons) {
    // Repeating the last index and the next strip's first one yields triangles without area, which
    // draw nothing: a b c d and e f g h become a b c d d e e f g h. Two added indices also keep
    // the winding of the next strip when the strips have even lengths.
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
  // With a buffer bound, the null pointer means offset 0 in that buffer. The call records the
  // buffer bound at that moment, so it must come before the colours' buffer is bound.
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  bind(kArray, buffers[1]);
  data(kArray, ptrdiff_t(b.m_Colors.size() * 4), b.m_Colors.data(), kStatic);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
  // Stays bound through the timed loop, because glDrawElements reads its null index pointer as an
  // offset into this buffer.
  bind(kElements, buffers[2]);
  data(kElements, ptrdiff_t(joined.size() * 4), joined.data(), kStatic);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  FrameCamera();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLE_STRIP, GLsizei(joined.size()), GL_UNSIGNED_INT, nullptr);
    glFinish();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  // Without this, later client-array calls in the shared context would have their memory addresses
  // taken as buffer offsets.
  bind(kArray, 0);
  bind(kElements, 0);
  drop(3, buffers);
}
BENCHMARK(BM_VertexBufferFrame)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
