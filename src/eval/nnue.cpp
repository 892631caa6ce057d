/*
 * Scores positions with a small neural network whose hidden layer is kept as one running sum per
 * side's view. A network comes from a file image or a seeded generator; a board is then turned
 * into an accumulator, either from scratch or by adding and subtracting the weight rows of the
 * pieces a move changed. The output step clamps those sums, squares them, weighs them and scales
 * the result to a score from the side to move's view. Vector versions of that step must match the
 * scalar one bit for bit. NetworkStack puts off the updates until a ply is really evaluated, then
 * fills the gap from the nearest finished ply.
 */
#include "eval/nnue.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif
#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace quill::nnue {

namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. Each byte
// is widened before its shift; as an int, a top byte of 128 or more would reach the sign bit.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The bytes FF FF give 65535 and, through the last cast, -1.
int16_t readI16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void putI16(std::vector<uint8_t>& out, int16_t v) {
    out.push_back(uint8_t(uint16_t(v)));
    out.push_back(uint8_t(uint16_t(v) >> 8));
}

// Entry i is what remains of byte i after eight steps of the reflected CRC-32 polynomial, which
// lets crc32 take a whole byte per lookup. Entry 128 shifts down to 1 in seven steps, and the
// eighth turns it into 0xEDB88320.
struct CrcTable {
    uint32_t entries[256];
    constexpr CrcTable() : entries() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
    }
};
constexpr CrcTable Crc;

// The header's eight fields in file order.
constexpr uint32_t Header[8] = {FileMagic,    FileVersion,  uint32_t(InputCount),  HiddenSize,
                                uint32_t(QA), uint32_t(QB), uint32_t(OutputScale), PayloadBytes};

int16_t clampToQa(int16_t x) { return std::min<int16_t>(std::max<int16_t>(x, 0), int16_t(QA)); }

// One view's share of the output: the sum of v * w * v, with v clamped to 0..QA. Multiplying by
// the weight first keeps the product in 16 bits: 255 * 127 = 32385. With 256 units the total is at
// most 256 * 32385 * 255 = 2,114,092,800, which still fits in 32 bits.
int32_t halfScalar(const int16_t* acc, const int16_t* w) {
    int32_t sum = 0;
    for (int i = 0; i < HiddenSize; ++i) {
        const int32_t v = clampToQa(acc[i]);
        // The cut to 16 bits mirrors the low-half multiply of the vector versions, so they agree
        // even for a weight beyond the limit.
        sum += int32_t(int16_t(v * w[i])) * v;
    }
    return sum;
}

#if defined(__SSE2__)
// Takes eight units per step. The loads are the aligned kind, so acc and w must both lie on
// 16-byte boundaries.
int32_t halfSse2(const int16_t* acc, const int16_t* w) {
    const __m128i zero = _mm_setzero_si128(), qa = _mm_set1_epi16(int16_t(QA));
    __m128i sum = zero;
    for (int i = 0; i < HiddenSize; i += 8) {
        __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(acc + i));
        v = _mm_min_epi16(_mm_max_epi16(v, zero), qa);
        const __m128i vw =
            _mm_mullo_epi16(v, _mm_load_si128(reinterpret_cast<const __m128i*>(w + i)));
        // madd multiplies 16-bit lanes into 32-bit products and adds neighbours, so eight products
        // land in four sums without overflow.
        sum = _mm_add_epi32(sum, _mm_madd_epi16(vw, v));
    }
    // Lanes a, b, c, d become a+c and b+d after swapping the 64-bit halves; swapping neighbours
    // then leaves the full sum in lane 0.
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}
#endif

#if defined(__AVX2__)
// The same sum with sixteen units per step; here acc and w need 32-byte alignment.
int32_t halfAvx2(const int16_t* acc, const int16_t* w) {
    const __m256i zero = _mm256_setzero_si256(), qa = _mm256_set1_epi16(int16_t(QA));
    __m256i sum = zero;
    for (int i = 0; i < HiddenSize; i += 16) {
        __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(acc + i));
        v = _mm256_min_epi16(_mm256_max_epi16(v, zero), qa);
        const __m256i vw =
            _mm256_mullo_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(w + i)));
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(vw, v));
    }
    // Folds the upper 128 bits onto the lower, which leaves the four-lane reduction of halfSse2.
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}
#endif

#if defined(__ARM_NEON)
int32_t halfNeon(const int16_t* acc, const int16_t* w) {
    const int16x8_t zero = vdupq_n_s16(0), qa = vdupq_n_s16(int16_t(QA));
    int32x4_t sum = vdupq_n_s32(0);
    for (int i = 0; i < HiddenSize; i += 8) {
        const int16x8_t v = vminq_s16(vmaxq_s16(vld1q_s16(acc + i), zero), qa);
        const int16x8_t vw = vmulq_s16(v, vld1q_s16(w + i));
        // The widening multiply-add takes four lanes at a time, hence one call for each half of
        // the vector.
        sum = vmlal_s16(sum, vget_low_s16(vw), vget_low_s16(v));
        sum = vmlal_s16(sum, vget_high_s16(vw), vget_high_s16(v));
    }
    const int32x2_t pair = vadd_s32(vget_low_s32(sum), vget_high_s32(sum));
    return vget_lane_s32(vpadd_s32(pair, pair), 0);
}
#endif

#if defined(__wasm_simd128__)
int32_t halfWasm(const int16_t* acc, const int16_t* w) {
    const v128_t zero = wasm_i16x8_splat(0), qa = wasm_i16x8_splat(int16_t(QA));
    v128_t sum = wasm_i32x4_splat(0);
    for (int i = 0; i < HiddenSize; i += 8) {
        v128_t v = wasm_v128_load(acc + i);
        v = wasm_i16x8_min(wasm_i16x8_max(v, zero), qa);
        const v128_t vw = wasm_i16x8_mul(v, wasm_v128_load(w + i));
        sum = wasm_i32x4_add(sum, wasm_i32x4_dot_i16x8(vw, v));
    }
    return wasm_i32x4_extract_lane(sum, 0) + wasm_i32x4_extract_lane(sum, 1) +
           wasm_i32x4_extract_lane(sum, 2) + wasm_i32x4_extract_lane(sum, 3);
}
#endif

using HalfFunction = int32_t (*)(const int16_t*, const int16_t*);

// A path that this build does not contain falls through to the scalar version instead of failing.
HalfFunction halfOf(VectorPath path) {
    switch (path) {
#if defined(__SSE2__)
    case VectorPath::Sse2: return halfSse2;
#endif
#if defined(__AVX2__)
    case VectorPath::Avx2: return halfAvx2;
#endif
#if defined(__ARM_NEON)
    case VectorPath::Neon: return halfNeon;
#endif
#if defined(__wasm_simd128__)
    case VectorPath::WasmSimd: return halfWasm;
#endif
    default: return halfScalar;
    }
}

// The fastest path of the build, chosen when it is compiled.
inline int32_t halfBest(const int16_t* acc, const int16_t* w) {
#if defined(__AVX2__)
    // Must be tested before SSE2: GCC and Clang define __SSE2__ in AVX2 builds too.
    return halfAvx2(acc, w);
#elif defined(__SSE2__)
    return halfSse2(acc, w);
#elif defined(__ARM_NEON)
    return halfNeon(acc, w);
#elif defined(__wasm_simd128__)
    return halfWasm(acc, w);
#else
    return halfScalar(acc, w);
#endif
}

// The sum carries QA twice, because the clamped value is squared, and QB once. Dividing by QA
// first brings it to the scale of the bias, QA * QB. With a bias of 0, a sum of 4,161,600 gives
// 16320, then 16320 * 400 / 16320 = 400. Both divisions truncate towards zero, and multiplying
// before the second one keeps precision.
int32_t scaleOutput(const Network& net, int64_t sum) {
    const int64_t out = (sum / QA + net.outputBias) * OutputScale / (int64_t(QA) * QB);
    return int32_t(std::clamp<int64_t>(out, -ScoreLimit, ScoreLimit));
}

const int16_t* rowOf(const Network& net, int feature) {
    return net.featureWeights + size_t(feature) * HiddenSize;
}

} // namespace

// The complement on exit is undone by the one on entry, so passing one block's result as crc for
// the next block gives the checksum of both joined. An empty block returns crc unchanged.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = Crc.entries[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Returns null on success, otherwise the reason as text. The size checks come before the reads
// that depend on them, and net is untouched until the checksum has matched. A failure on an output
// weight comes later, when the feature weights and biases are already overwritten, so net must not
// be used after any error.
const char* readNetwork(const uint8_t* data, size_t size, Network& net) {
    if (size < 4 || readU32(data) != FileMagic) return "not a network file (no QNNU header)";
    if (size < HeaderBytes) return "truncated in its header";
    if (readU32(data + 4) != FileVersion) return "a network file of another version";
    for (int i = 2; i < 8; ++i)
        if (readU32(data + 4 * i) != Header[i])
            return "a network of another architecture (not 768-256x2-1, QA 255, QB 64, scale 400)";
    if (size < FileBytes) return "truncated";
    if (size > FileBytes) return "longer than a network file";
    const uint32_t checksum = readU32(data + HeaderBytes + PayloadBytes);
    if (crc32(data, HeaderBytes + PayloadBytes) != checksum) return "checksum mismatch (damaged)";

    const uint8_t* p = data + HeaderBytes;
    for (int16_t& w : net.featureWeights) w = readI16(p), p += 2;
    for (int16_t& b : net.featureBias) b = readI16(p), p += 2;
    for (int16_t& w : net.outputWeights) {
        w = readI16(p), p += 2;
        // The output step multiplies in 16 bits: a weight of 129 times 255 is 32895, which would
        // wrap to -32641.
        if (w > OutputWeightLimit || w < -OutputWeightLimit) return "an output weight beyond 127";
    }
    net.outputBias = int32_t(readU32(p));
    net.checksum = checksum;
    return nullptr;
}

// Writes the fields in the order readNetwork expects. The stored checksum is computed afresh, and
// net.checksum is ignored.
std::vector<uint8_t> writeNetwork(const Network& net) {
    std::vector<uint8_t> out;
    out.reserve(FileBytes);
    for (uint32_t field : Header) putU32(out, field);
    for (int16_t w : net.featureWeights) putI16(out, w);
    for (int16_t b : net.featureBias) putI16(out, b);
    for (int16_t w : net.outputWeights) putI16(out, w);
    putU32(out, uint32_t(net.outputBias));
    // The checksum is computed before its own bytes are appended, so it covers the header and
    // payload alone.
    putU32(out, crc32(out.data(), out.size()));
    return out;
}

// The same seed gives the same network. The order of the draws is part of that: moving one of the
// loops below changes every later value.
void randomNetwork(Network& net, uint64_t seed) {
    // splitmix64: small, and the same on every target.
    uint64_t state = seed;
    auto next = [&state]() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    // Uniform in [-range, range].
    auto uniform = [&next](int range) {
        // For a range of 2 the remainder is 0..4 and the result -2..2. The cast to int must come
        // before the subtraction, which would otherwise wrap as unsigned.
        return int16_t(int(next() % uint64_t(2 * range + 1)) - range);
    };
    // Each hidden unit counts material (pawn 1 .. queen 9, own pieces up,
    // the other side's down) with some noise by square; the side to move's
    // units weigh up, the other side's down: a search with it plays sense.
    static constexpr int Value[7] = {0, 1, 3, 3, 5, 9, 0};
    for (int f = 0; f < InputCount; ++f) {
        // Features come in blocks of 64 squares, six piece types per side. Feature 70 is in block
        // 1 and gets Value[2] = 3; feature 400 is in block 6, which wraps to Value[1] = 1 and,
        // being past 384, counts as -1.
        const int value = Value[f / 64 % 6 + 1] * (f < 384 ? 1 : -1);
        for (int j = 0; j < HiddenSize; ++j)
            net.featureWeights[f * HiddenSize + j] = int16_t(value + uniform(2));
    }
    // Starts each unit near the middle of the clamp range 0..255, so material can move it either
    // way before it saturates.
    for (int16_t& b : net.featureBias) b = int16_t(128 + uniform(16));
    for (int j = 0; j < 2 * HiddenSize; ++j)
        net.outputWeights[j] = int16_t((j < HiddenSize ? 8 : -8) + uniform(3));
    net.outputBias = uniform(2000);
    net.checksum = 0;
    // Goes through the file image so that the checksum equals the one readNetwork would store for
    // this network.
    const std::vector<uint8_t> image = writeNetwork(net);
    net.checksum = readU32(image.data() + HeaderBytes + PayloadBytes);
}

// Rebuilds both views from the bias plus one weight row per piece. Additions wrap at 16 bits, so
// the order of adding and subtracting rows cannot matter, and an accumulator updated move by move
// equals a rebuilt one exactly.
void refresh(const Network& net, const Board& board, Accumulator& acc) {
    for (int view = 0; view < 2; ++view) {
        int16_t* out = acc.values[view];
        std::memcpy(out, net.featureBias, sizeof net.featureBias);
        for (int s = 0; s < 64; ++s) {
            const Piece p = board.squares[s];
            if (p == NoPieceCode) continue;
            const int16_t* row = rowOf(net, featureIndex(Color(view), p, Square(s)));
            for (int i = 0; i < HiddenSize; ++i) out[i] = int16_t(out[i] + row[i]);
        }
    }
}

// Compares the codes logged in undo with the board as it stands, so it must run after the move is
// made and before the next one. A capture gives two removals (the mover's old square and the
// victim) and one addition; castling normally gives two of each.
PieceChanges changesOf(const Board& board, const UndoInfo& undo) {
    PieceChanges c;
    for (int i = 0; i < undo.squareCount; ++i) {
        const Square s = Square(undo.squareIndex[i]);
        // Castling in Chess960 may log a square twice (king and rook squares meet).
        bool seen = false;
        for (int j = 0; j < i; ++j) seen |= undo.squareIndex[j] == s;
        if (seen) continue;
        const Piece before = Piece(undo.squareCode[i]), after = board.squares[s];
        if (before == after) continue;
        if (before != NoPieceCode) {
            c.removedPiece[c.removed] = before;
            c.removedSquare[c.removed++] = s;
        }
        if (after != NoPieceCode) {
            c.addedPiece[c.added] = after;
            c.addedSquare[c.added++] = s;
        }
    }
    return c;
}

// Derives `to` from `from` without looking at the board. The two must be different accumulators,
// since the general branch copies with memcpy. The row arrays hold four entries each, more than
// the two a chess move can add or remove.
void applyChanges(const Network& net, const Accumulator& from, Accumulator& to,
                  const PieceChanges& c) {
    for (int view = 0; view < 2; ++view) {
        const int16_t* in = from.values[view];
        int16_t* out = to.values[view];
        const int16_t *add[4], *sub[4];
        for (int k = 0; k < c.added; ++k)
            add[k] = rowOf(net, featureIndex(Color(view), c.addedPiece[k], c.addedSquare[k]));
        for (int k = 0; k < c.removed; ++k)
            sub[k] = rowOf(net, featureIndex(Color(view), c.removedPiece[k], c.removedSquare[k]));
        // The common shapes in one pass each: a quiet move, a capture.
        if (c.added == 1 && c.removed == 1) {
            for (int i = 0; i < HiddenSize; ++i) out[i] = int16_t(in[i] + add[0][i] - sub[0][i]);
        } else if (c.added == 1 && c.removed == 2) {
            for (int i = 0; i < HiddenSize; ++i)
                out[i] = int16_t(in[i] + add[0][i] - sub[0][i] - sub[1][i]);
        } else {
            // Castling comes here, and an empty change set ends as a plain copy.
            std::memcpy(out, in, sizeof from.values[view]);
            for (int k = 0; k < c.added; ++k)
                for (int i = 0; i < HiddenSize; ++i) out[i] = int16_t(out[i] + add[k][i]);
            for (int k = 0; k < c.removed; ++k)
                for (int i = 0; i < HiddenSize; ++i) out[i] = int16_t(out[i] - sub[k][i]);
        }
    }
}

// The side to move's half is paired with the first HiddenSize weights, which makes the score
// relative to that side. One half can reach about 2.1 billion, so the two are added in 64 bits.
int32_t evaluate(const Network& net, const Accumulator& acc, Color stm) {
    const int64_t sum = int64_t(halfBest(acc.values[stm], net.outputWeights)) +
                        halfBest(acc.values[~stm], net.outputWeights + HiddenSize);
    return scaleOutput(net, sum);
}

std::vector<VectorPath> availablePaths() {
    std::vector<VectorPath> paths = {VectorPath::Scalar};
#if defined(__SSE2__)
    paths.push_back(VectorPath::Sse2);
#endif
#if defined(__AVX2__)
    paths.push_back(VectorPath::Avx2);
#endif
#if defined(__ARM_NEON)
    paths.push_back(VectorPath::Neon);
#endif
#if defined(__wasm_simd128__)
    paths.push_back(VectorPath::WasmSimd);
#endif
    return paths;
}

const char* pathName(VectorPath path) {
    // Indexed by the enum's value, so the names must stay in the order of VectorPath.
    static const char* const Names[] = {"scalar", "SSE2", "AVX2", "NEON", "WebAssembly SIMD"};
    return Names[int(path)];
}

// The unscaled sum that evaluate works from, on a chosen path, so that paths can be compared
// exactly before rounding hides a difference.
int64_t outputSum(VectorPath path, const Network& net, const Accumulator& acc, Color stm) {
    const HalfFunction half = halfOf(path);
    return int64_t(half(acc.values[stm], net.outputWeights)) +
           half(acc.values[~stm], net.outputWeights + HiddenSize);
}

// If frames 0 to 3 are ready and ply 6 is asked for, the walk back stops at 3 and frames 4, 5 and
// 6 are computed in turn. Frame 0 must be ready, as it is what ends the walk, and each later
// frame's changes must describe the move from the frame before it.
void NetworkStack::bringUpTo(int ply) {
    assert(ply >= 0 && ply < Frames && frames[0].ready);
    int base = ply;
    while (!frames[base].ready) --base;
    for (int p = base + 1; p <= ply; ++p) {
        applyChanges(*network, frames[p - 1].acc, frames[p].acc, frames[p].changes);
        // Marks the frame as finished, so later evaluations at or below this ply start from it.
        frames[p].ready = true;
    }
}

int32_t NetworkStack::evaluate(int ply, const Board& board) {
    bringUpTo(ply);
#ifndef NDEBUG
    // Debug builds rebuild the accumulator from the board and demand equality, which catches a
    // board that does not belong to this ply or a frame with stale changes.
    Accumulator fresh;
    refresh(*network, board, fresh);
    assert(std::memcmp(&fresh, &frames[ply].acc, sizeof fresh) == 0);
#endif
    return nnue::evaluate(*network, frames[ply].acc, board.sideToMove);
}

} // namespace quill::nnue
