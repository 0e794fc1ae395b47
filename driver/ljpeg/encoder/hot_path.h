// Marks the encoder's hot stages.
#pragma once

// The hot stages are built twice on x86-64, for AVX2 and for the base instruction set, and the loader picks
// one; the code is the same portable C++ either way and gives the same bits. QV_JPEG_NO_CLONES builds the
// base form only (to measure it).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(QV_JPEG_NO_CLONES)
#define QV_JPEG_HOT __attribute__((target_clones("avx2", "default")))
#else
#define QV_JPEG_HOT
#endif
