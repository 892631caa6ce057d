// The float network: forward pass, gradient and export.
#include "train/network.h"

#include <algorithm>
#include <cmath>

#include "core/bitboard.h"
#include "train/random.h"

namespace quill::train {

// Turns packed training records into feature lists, runs the float network over them and converts
// its parameters to and from the engine's integer file. The steps chain through buffers the caller
// owns: makeSample fills a Sample, forward leaves its accumulators in acc, sampleLoss gives the
// slope by the output, and backward takes that slope with the same acc and adds to grad. The
// parameters are one flat array, so clipping and rounding can work on a slice of it. quantisedFile
// and dequantisedParameters must agree on field order and scales.
bool makeSample(const TrainingRecord& record, Sample& sample) {
    if (popCount(record.occupancy) > 32) return false;
    const Color stm = record.sideToMove == Black ? Black : White;
    int n = 0;
    // The n-th square popped belongs to the n-th piece stored in the record. The count check above
    // keeps n inside the 32 feature slots.
    for (Bitboard b = record.occupancy; b; ++n) {
        const Square s = popLsb(b);
        const Piece p = record.pieceAt(n);
        if (pieceType(p) == NoPiece || pieceType(p) > King) return false;
        sample.features[0][n] = uint16_t(nnue::featureIndex(stm, p, s));
        sample.features[1][n] = uint16_t(nnue::featureIndex(~stm, p, s));
    }
    sample.count = n;
    // Result and score are stored from White's view. With Black to move, a White win turns from
    // 1.0 into 0.0 and a score of 50 into -50.
    const float whiteResult = float(std::min<int>(record.result, WhiteWon)) * 0.5f;
    sample.score = stm == White ? float(record.score) : -float(record.score);
    sample.result = stm == White ? whiteResult : 1.0f - whiteResult;
    return true;
}

std::vector<float> initialParameters(uint64_t seed) {
    std::vector<float> params(ParameterCount, 0.0f);
    Random random(seed);
    auto uniform = [&random](float limit) { return float((random.unit() * 2 - 1) * limit); };
    // About 30 features are active: their sum starts with a spread of a
    // few tenths, inside the activation's range.
    for (size_t i = W1Offset; i < B1Offset; ++i) params[i] = uniform(0.1f);
    // The output sums 2H terms, so dividing by the root of that number keeps its spread about the
    // same for any H.
    for (size_t i = W2Offset; i < B2Offset; ++i) params[i] = uniform(1.0f / std::sqrt(2.0f * H));
    return params;
}

void clipParameters(float* params, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        const float limit = i >= W2Offset ? OutputWeightLimit : FirstLayerLimit;
        if (i == B2Offset) continue; // the output bias is an int32: no bound
        params[i] = std::clamp(params[i], -limit, limit);
    }
}

void roundOutputWeights(float* params, size_t begin, size_t end) {
    // The bounds cut the slice down to the output weights; a slice that holds none gives an empty
    // loop.
    for (size_t i = std::max(begin, W2Offset); i < std::min(end, B2Offset); ++i)
        params[i] = float(std::round(double(params[i]) * nnue::QB) / nnue::QB);
}

template <typename Real> Real forward(const Real* params, const Sample& s, Real* acc) {
    const Real* b1 = params + B1Offset;
    const Real* w2 = params + W2Offset;
    Real out = params[B2Offset];
    for (int v = 0; v < 2; ++v) {
        Real* a = acc + v * H;
        for (int j = 0; j < H; ++j) a[j] = b1[j];
        for (int i = 0; i < s.count; ++i) {
            const Real* row = params + W1Offset + size_t(s.features[v][i]) * H;
            for (int j = 0; j < H; ++j) a[j] += row[j];
        }
        Real sum = 0;
        for (int j = 0; j < H; ++j) {
            const Real c = std::clamp(a[j], Real(0), Real(1));
            sum += c * c * w2[v * H + j];
        }
        out += sum;
    }
    return out;
}

template <typename Real>
void backward(const Real* params, const Sample& s, const Real* acc, Real g, Real* grad) {
    const Real* w2 = params + W2Offset;
    grad[B2Offset] += g;
    Real dAcc[2 * H];
    for (int k = 0; k < 2 * H; ++k) {
        // With g = 1 and w2 = 0.4, an accumulator of 0.5 adds 0.25 to the weight's gradient and
        // passes 2 * 0.5 * 0.4 = 0.4 down; one of 1.2 adds 1 and passes 0.
        const Real c = std::clamp(acc[k], Real(0), Real(1));
        grad[W2Offset + k] += g * c * c;
        // The clamp passes no gradient outside (0, 1).
        dAcc[k] = acc[k] > 0 && acc[k] < 1 ? 2 * g * c * w2[k] : Real(0);
    }
    Real* gb1 = grad + B1Offset;
    // Both perspectives start from the same b1, so its gradient is the sum of the two halves.
    for (int j = 0; j < H; ++j) gb1[j] += dAcc[j] + dAcc[H + j];
    for (int v = 0; v < 2; ++v) {
        const Real* d = dAcc + v * H;
        for (int i = 0; i < s.count; ++i) {
            Real* row = grad + W1Offset + size_t(s.features[v][i]) * H;
            for (int j = 0; j < H; ++j) row[j] += d[j];
        }
    }
}

template <typename Real>
Real sampleLoss(Real out, const Sample& s, Real lambda, Real scale, Real* gradOut) {
    auto sigmoid = [](Real x) { return Real(1) / (Real(1) + std::exp(-x)); };
    const Real k = Real(nnue::OutputScale) / scale;
    const Real p = sigmoid(out * k);
    // With lambda 0.9, a score of 0 and a won game, t = 0.9 * 0.5 + 0.1 * 1 = 0.55.
    const Real t = lambda * sigmoid(Real(s.score) / scale) + (1 - lambda) * Real(s.result);
    // Chain rule: 2 (p - t) from the square, p (1 - p) from the sigmoid, k from the scaling of
    // out.
    if (gradOut) *gradOut = 2 * (p - t) * p * (1 - p) * k;
    return (p - t) * (p - t);
}

// The template bodies are in this source file, so other files can link only the types instantiated
// here.
template float forward<float>(const float*, const Sample&, float*);
template double forward<double>(const double*, const Sample&, double*);
template void backward<float>(const float*, const Sample&, const float*, float, float*);
template void backward<double>(const double*, const Sample&, const double*, double, double*);
template float sampleLoss<float>(float, const Sample&, float, float, float*);
template double sampleLoss<double>(double, const Sample&, double, double, double*);

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void put16(std::vector<uint8_t>& out, int32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(uint32_t(v) >> 8));
}

int32_t quantise(float x, int32_t scale, int32_t limit) {
    const double q = std::round(double(x) * scale);
    // Clamped while still a double, because casting a value outside int32 is undefined. With scale
    // 64 and limit 127, 2.5 gives 160 and is stored as 127.
    return int32_t(std::clamp(q, -double(limit), double(limit)));
}

} // namespace

std::vector<uint8_t> quantisedFile(const float* params) {
    std::vector<uint8_t> out;
    out.reserve(nnue::FileBytes);
    for (uint32_t v : {nnue::FileMagic, nnue::FileVersion, uint32_t(nnue::InputCount),
                       uint32_t(nnue::HiddenSize), uint32_t(nnue::QA), uint32_t(nnue::QB),
                       uint32_t(nnue::OutputScale), nnue::PayloadBytes})
        put32(out, v);
    for (size_t i = W1Offset; i < W2Offset; ++i) put16(out, quantise(params[i], nnue::QA, 32767));
    for (size_t i = W2Offset; i < B2Offset; ++i) put16(out, quantise(params[i], nnue::QB, 127));
    put32(out, uint32_t(quantise(params[B2Offset], nnue::QA * nnue::QB, INT32_MAX)));
    // The checksum covers every byte before it, so it has to be appended last.
    put32(out, crc32(out.data(), out.size()));
    return out;
}

std::vector<double> dequantisedParameters(const std::vector<uint8_t>& file) {
    auto get32 = [&file](size_t at) {
        return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
               uint32_t(file[at + 3]) << 24;
    };
    auto get16 = [&file](size_t at) { return int16_t(uint16_t(file[at] | file[at + 1] << 8)); };
    // get32 and get16 do not check bounds, so the size test must come before the first read.
    if (file.size() != nnue::FileBytes) return {};
    const uint32_t header[] = {
        nnue::FileMagic,    nnue::FileVersion,  uint32_t(nnue::InputCount),  uint32_t(H),
        uint32_t(nnue::QA), uint32_t(nnue::QB), uint32_t(nnue::OutputScale), nnue::PayloadBytes};
    for (size_t i = 0; i < std::size(header); ++i)
        if (get32(4 * i) != header[i]) return {};
    if (get32(file.size() - 4) != crc32(file.data(), file.size() - 4)) return {};
    std::vector<double> params(ParameterCount);
    const size_t at = nnue::HeaderBytes;
    for (size_t i = W1Offset; i < W2Offset; ++i) params[i] = get16(at + 2 * i) / double(nnue::QA);
    for (size_t i = W2Offset; i < B2Offset; ++i) params[i] = get16(at + 2 * i) / double(nnue::QB);
    // The bias follows B2Offset values of two bytes each, which puts it at 2 * B2Offset after the
    // header.
    params[B2Offset] = int32_t(get32(at + 2 * B2Offset)) / double(nnue::QA * nnue::QB);
    return params;
}

bool writeQuantisedFile(const float* params, const std::string& path) {
    return replaceFileContents(path, quantisedFile(params));
}

} // namespace quill::train
