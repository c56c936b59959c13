// Loops built for wide vector units as well, the best version chosen when the program starts.
// Q_CLONED_KERNEL: AVX2 or plain, without fused multiply-add, so floating-point results are those
// of the plain build to the bit. Q_CLONED_KERNEL_V4 adds the AVX-512 level, for integer work and
// conversions.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define Q_CLONED_KERNEL __attribute__((optimize("O3"), target_clones("avx2", "default")))
#define Q_CLONED_KERNEL_V4 __attribute__((optimize("O3"), target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define Q_CLONED_KERNEL
#define Q_CLONED_KERNEL_V4
#endif
