// The upper halves of the 256-bit vector registers. A kernel with a hand-written wide path clears
// them on every way out: plain SSE code that runs next on a dirty upper state (the caller's, or a
// scalar tail) pays a state transition on every instruction, several times its own time.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#include <immintrin.h>
#define Q_VECTOR_STATE_X86 1
#endif

namespace vecstate {

#ifdef Q_VECTOR_STATE_X86
// For wide paths only: the instruction needs AVX, which their dispatch has checked.
__attribute__((target("avx"))) inline void ClearUpperAvx() { _mm256_zeroupper(); }

// Clears on leaving the scope, whichever way it is left (early returns and tail calls included;
// a tail call made in its scope runs after the clearing only if written after the guard ends).
struct CCleanUpperOnExit {
  CCleanUpperOnExit() = default;
  CCleanUpperOnExit(const CCleanUpperOnExit&) = delete;
  CCleanUpperOnExit& operator=(const CCleanUpperOnExit&) = delete;
  ~CCleanUpperOnExit() { ClearUpperAvx(); }
};

inline bool HasAvx() {
  static const bool s_b = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  return s_b;
}

// Clears where the processor has the instruction; for callers that know nothing of the state (a
// benchmark before a timed side).
inline void ClearUpper() {
  if (HasAvx()) ClearUpperAvx();
}

// Whether the processor reports which state components are in use (XGETBV with ECX = 1).
inline bool CanReadStateInUse() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
  if (__get_cpuid_max(0, nullptr) < 0xD) return false;
  __cpuid_count(0xD, 1, a, b, c, d);
  return (a & (1u << 2)) != 0;
}

// The components in use: bit 2 is the upper halves of the 256-bit registers. Only where
// CanReadStateInUse().
inline unsigned long long StateInUse() {
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  return (static_cast<unsigned long long>(hi) << 32) | lo;
}

inline bool UpperStateInUse() { return (StateInUse() & (1ull << 2)) != 0; }
#else
struct CCleanUpperOnExit {};
inline void ClearUpper() {}
inline bool CanReadStateInUse() { return false; }
inline bool UpperStateInUse() { return false; }
#endif

}  // namespace vecstate
