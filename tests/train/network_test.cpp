// The trainer's network: its gradient against finite differences, and the
// exported file against the float network it came from.
#include <cmath>

#include <memory>

#include "../support/test_support.h"
#include "eval/nnue.h"
#include "train/network.h"
#include "train/random.h"

namespace quill::train {
namespace {

// Positions of every kind: the start, middle games with either side to
// move, promoted pieces, bare kings.
const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 7 40",
    "2kr2nr/pp1n1ppp/2p1p3/q7/1b1P1B2/P1N2Q1P/1PP1BPP1/R3K2R w KQ - 1 12",
    "8/1P2Qr1k/2b3pp/2pBp3/5q2/1N2R3/6KP/8 w - - 5 54",
    "QQQ5/8/8/8/8/4k3/qq6/7K w - - 0 1",
    "8/8/8/4k3/8/8/8/4K3 b - - 0 1",
};

Sample sampleOf(const char* fen, int16_t whiteScore, uint8_t result) {
    TrainingRecord r = packPosition(test::boardFromFen(fen), whiteScore, 0);
    r.result = result;
    Sample s;
    EXPECT_TRUE(makeSample(r, s)) << fen;
    return s;
}

std::vector<Sample> someSamples() {
    std::vector<Sample> samples;
    const int16_t scores[] = {25, -140, 310, -2200, 3000, 0};
    const uint8_t results[] = {Drawn, WhiteLost, WhiteWon, WhiteLost, WhiteWon, Drawn};
    for (size_t i = 0; i < std::size(Fens); ++i)
        samples.push_back(sampleOf(Fens[i], scores[i], results[i]));
    return samples;
}

// Parameters of a network part-way through training: first-layer sums
// spread over the activation's range and beyond, output weights of both signs.
std::vector<float> someParameters(uint64_t seed) {
    std::vector<float> p = initialParameters(seed);
    Random random(seed + 1);
    for (size_t i = W1Offset; i < B1Offset; ++i) p[i] = float((random.unit() * 2 - 1) * 0.15);
    for (size_t i = B1Offset; i < W2Offset; ++i) p[i] = float(random.unit() * 0.8 - 0.1);
    for (size_t i = W2Offset; i < B2Offset; ++i) p[i] = float((random.unit() * 2 - 1) * 0.6);
    p[B2Offset] = 0.05f;
    return p;
}

TEST(Network, SamplesSeeTheBoardFromTheSideToMove) {
    // The same position with colours and sides swapped gives the same
    // features, the negated score and the other result.
    const Sample w = sampleOf("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 150, WhiteWon);
    const Sample b = sampleOf("4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", -150, WhiteLost);
    ASSERT_EQ(w.count, 3);
    ASSERT_EQ(b.count, 3);
    for (int v = 0; v < 2; ++v) {
        std::vector<uint16_t> fw(w.features[v], w.features[v] + 3);
        std::vector<uint16_t> fb(b.features[v], b.features[v] + 3);
        std::sort(fw.begin(), fw.end());
        std::sort(fb.begin(), fb.end());
        EXPECT_EQ(fw, fb) << v;
    }
    EXPECT_EQ(w.score, 150.0f);
    EXPECT_EQ(b.score, 150.0f);
    EXPECT_EQ(w.result, 1.0f);
    EXPECT_EQ(b.result, 1.0f);
    // White's pawn on e2 from White's side: own pawn, square e2 counted from a1.
    EXPECT_NE(
        std::find(w.features[0], w.features[0] + 3, nnue::featureIndex(White, WhitePawn, SqE2)),
        w.features[0] + 3);
    EXPECT_EQ(nnue::featureIndex(White, WhitePawn, SqE2), 12);
    EXPECT_EQ(nnue::featureIndex(Black, WhitePawn, SqE2), 6 * 64 + 52);
}

double meanLoss(const std::vector<double>& p, const std::vector<Sample>& samples, double lambda,
                double scale) {
    std::vector<double> acc(2 * H);
    double sum = 0;
    for (const Sample& s : samples)
        sum +=
            sampleLoss<double>(forward<double>(p.data(), s, acc.data()), s, lambda, scale, nullptr);
    return sum / double(samples.size());
}

TEST(Network, GradientMatchesFiniteDifferences) {
    const std::vector<Sample> samples = someSamples();
    const std::vector<float> start = someParameters(3);
    const std::vector<double> p(start.begin(), start.end());
    const double lambda = 0.7, scale = 180;

    std::vector<double> grad(ParameterCount, 0.0), acc(2 * H);
    for (const Sample& s : samples) {
        double g = 0;
        sampleLoss<double>(forward<double>(p.data(), s, acc.data()), s, lambda, scale, &g);
        backward<double>(p.data(), s, acc.data(), g / double(samples.size()), grad.data());
    }

    // The output bias, every output and first-layer bias, the first-layer
    // rows of the active features, and rows no position uses (gradient 0).
    std::vector<size_t> checked = {B2Offset};
    for (size_t i = B1Offset; i < B2Offset; i += 3) checked.push_back(i);
    for (const Sample& s : samples)
        for (int v = 0; v < 2; ++v)
            for (int j = v; j < H; j += 37)
                checked.push_back(W1Offset + size_t(s.features[v][j % s.count]) * H + j);
    const size_t unused = W1Offset + size_t(nnue::featureIndex(White, WhitePawn, SqA8)) * H;
    checked.push_back(unused + 5);

    size_t nonZero = 0;
    for (size_t i : checked) {
        std::vector<double> q = p;
        const double h = 1e-6;
        q[i] = p[i] + h;
        const double up = meanLoss(q, samples, lambda, scale);
        q[i] = p[i] - h;
        const double down = meanLoss(q, samples, lambda, scale);
        const double numeric = (up - down) / (2 * h);
        EXPECT_NEAR(grad[i], numeric, 1e-7 + 1e-4 * std::abs(numeric)) << "parameter " << i;
        nonZero += std::abs(numeric) > 1e-6;
    }
    EXPECT_EQ(grad[unused + 5], 0.0);
    // The check is worth something only where the gradient is not zero.
    EXPECT_GT(nonZero, checked.size() / 2);
}

TEST(Network, LossBlendsScoreAndResult) {
    Sample s = sampleOf(Fens[0], 0, WhiteWon);
    // Output 0 predicts 0.5; the score (0) says 0.5, the result 1.
    EXPECT_NEAR(sampleLoss<double>(0, s, 1.0, 200, nullptr), 0.0, 1e-12);
    EXPECT_NEAR(sampleLoss<double>(0, s, 0.0, 200, nullptr), 0.25, 1e-12);
    EXPECT_NEAR(sampleLoss<double>(0, s, 0.5, 200, nullptr), 0.0625, 1e-12);
    double g = 0;
    sampleLoss<double>(0, s, 0.0, 200, &g);
    EXPECT_LT(g, 0.0); // a higher output comes nearer the win
}

// --- The exported file, read by its layout ---

uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 |
           uint32_t(f[at + 3]) << 24;
}
int16_t le16(const std::vector<uint8_t>& f, size_t at) {
    return int16_t(uint16_t(f[at] | f[at + 1] << 8));
}

// Offsets of the file's parts.
constexpr size_t FileW1 = nnue::HeaderBytes;
constexpr size_t FileB1 = FileW1 + size_t(nnue::InputCount) * H * 2;
constexpr size_t FileW2 = FileB1 + H * 2;
constexpr size_t FileB2 = FileW2 + 2 * H * 2;

// The integer network of a file: int16 accumulators, SCReLU in QA^2 units,
// output weights in QB, bias in QA * QB; centipawns scaled at the end. The
// accumulators go to `accs`.
double quantisedEval(const std::vector<uint8_t>& file, const Sample& s, int32_t* accs) {
    int64_t sum = 0;
    for (int v = 0; v < 2; ++v)
        for (int j = 0; j < H; ++j) {
            int32_t acc = le16(file, FileB1 + 2 * j);
            for (int i = 0; i < s.count; ++i)
                acc += le16(file, FileW1 + (size_t(s.features[v][i]) * H + j) * 2);
            EXPECT_EQ(acc, int16_t(acc)) << "the accumulator leaves int16";
            accs[v * H + j] = acc;
            const int64_t c = std::clamp<int32_t>(acc, 0, nnue::QA);
            sum += c * c * le16(file, FileW2 + size_t(v * H + j) * 2);
        }
    const int64_t out = sum / nnue::QA + int32_t(le32(file, FileB2));
    return double(out) * nnue::OutputScale / double(nnue::QA * nnue::QB);
}

// The file's parameters as floats again.
std::vector<double> dequantised(const std::vector<uint8_t>& file) {
    std::vector<double> p(ParameterCount);
    for (size_t i = W1Offset; i < W2Offset; ++i)
        p[i] = le16(file, FileW1 + 2 * i) / double(nnue::QA);
    for (size_t i = W2Offset; i < B2Offset; ++i)
        p[i] = le16(file, FileW1 + 2 * i) / double(nnue::QB);
    p[B2Offset] = int32_t(le32(file, FileB2)) / double(nnue::QA * nnue::QB);
    return p;
}

TEST(Network, OutputWeightsRoundToTheirQuantisedValuesAlone) {
    std::vector<float> params = someParameters(5);
    const std::vector<float> before = params;
    roundOutputWeights(params.data(), 0, ParameterCount);
    for (size_t i = 0; i < ParameterCount; ++i) {
        if (i < W2Offset || i >= B2Offset) {
            ASSERT_EQ(params[i], before[i]) << i;
            continue;
        }
        const float steps = params[i] * nnue::QB;
        ASSERT_EQ(steps, std::round(steps)) << i;
        ASSERT_LE(std::abs(params[i] - before[i]), 0.5f / nnue::QB) << i;
    }
    // The rounded network exports to the same output weights.
    const std::vector<uint8_t> file = quantisedFile(params.data());
    const size_t w2 = nnue::HeaderBytes + (size_t(nnue::InputCount) + 1) * H * 2;
    for (int k = 0; k < 2 * H; ++k)
        ASSERT_EQ(int16_t(uint16_t(file[w2 + 2 * k] | file[w2 + 2 * k + 1] << 8)),
                  int(std::lround(params[W2Offset + k] * nnue::QB)))
            << k;
}

TEST(Network, ExportedFileHasTheLayoutAndTheFloatNetworksOutput) {
    std::vector<float> params = someParameters(11);
    // Out of range values as training could leave them without the clip.
    params[W2Offset] = 5.0f;
    params[W1Offset + 7] = -4.0f;
    clipParameters(params.data(), 0, ParameterCount);
    EXPECT_EQ(params[W2Offset], OutputWeightLimit);
    EXPECT_EQ(params[W1Offset + 7], -FirstLayerLimit);

    const std::vector<uint8_t> file = quantisedFile(params.data());
    ASSERT_EQ(file.size(), nnue::FileBytes);
    const uint32_t header[] = {
        nnue::FileMagic,    nnue::FileVersion,  uint32_t(nnue::InputCount),  uint32_t(H),
        uint32_t(nnue::QA), uint32_t(nnue::QB), uint32_t(nnue::OutputScale), nnue::PayloadBytes};
    for (size_t i = 0; i < std::size(header); ++i) EXPECT_EQ(le32(file, 4 * i), header[i]) << i;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "QNNU");
    EXPECT_EQ(le32(file, file.size() - 4), crc32(file.data(), file.size() - 4));
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);

    // Every value is its parameter rounded to the nearest step, and every
    // output weight stays within what the engine's 16-bit products allow.
    const std::vector<double> dq = dequantised(file);
    // The library's reader of the file sees the same network, and nothing in
    // a damaged copy.
    EXPECT_TRUE(dequantisedParameters(file) == dq);
    for (size_t at : {size_t(0), size_t(9), size_t(nnue::HeaderBytes) + 100, file.size() - 1}) {
        std::vector<uint8_t> damaged = file;
        damaged[at] ^= 0x10;
        EXPECT_TRUE(dequantisedParameters(damaged).empty()) << at;
    }
    EXPECT_TRUE(dequantisedParameters(std::vector<uint8_t>(file.begin(), file.end() - 1)).empty());
    for (size_t i = 0; i < ParameterCount; ++i) {
        const double step = i < W2Offset   ? 1.0 / nnue::QA
                            : i < B2Offset ? 1.0 / nnue::QB
                                           : 1.0 / (nnue::QA * nnue::QB);
        ASSERT_LE(std::abs(dq[i] - params[i]), step / 2 + 1e-7) << i;
    }
    for (int k = 0; k < 2 * H; ++k) EXPECT_LE(std::abs(le16(file, FileW2 + 2 * k)), 127) << k;

    std::vector<float> acc(2 * H);
    std::vector<double> dqAcc(2 * H);
    int32_t accs[2 * H];
    double spread = 0;
    for (const Sample& s : someSamples()) {
        const double real = forward<float>(params.data(), s, acc.data()) * nnue::OutputScale;
        const double quantised = quantisedEval(file, s, accs);
        // The integers compute the float network of the rounded parameters;
        // they lose only the truncation of one division.
        const double rounded = forward<double>(dq.data(), s, dqAcc.data()) * nnue::OutputScale;
        EXPECT_NEAR(quantised, rounded, 0.05);
        // And they differ from the trained network by no more than the
        // rounding of its parameters explains:
        // out - out_q = sum (a^2 - a_q^2) w2_q + a^2 (w2 - w2_q) + (b2 - b2_q).
        double bound = std::abs(params[B2Offset] - dq[B2Offset]);
        for (int k = 0; k < 2 * H; ++k) {
            const double a = std::clamp<double>(acc[k], 0, 1);
            const double aq = std::clamp<int32_t>(accs[k], 0, nnue::QA) / double(nnue::QA);
            bound += std::abs(a * a - aq * aq) * std::abs(dq[W2Offset + k]) +
                     a * a * std::abs(params[W2Offset + k] - dq[W2Offset + k]);
        }
        bound = bound * nnue::OutputScale + 0.05;
        EXPECT_LE(std::abs(quantised - real), bound) << "float " << real;
        // That bound adds 512 errors as if none cancelled; they do cancel, and
        // an output weight's step of 1/QB is worth 400/64 cp at full
        // activation, so some tens of centipawns are what rounding costs here.
        EXPECT_NEAR(quantised, real, 40.0);
        spread = std::max(spread, std::abs(real));
    }
    EXPECT_GT(spread, 100.0); // outputs far from 0, so the checks mean something
}

// The engine's own inference of an exported file gives the trainer's float
// output: exactly the float network of the rounded parameters but for the
// one truncating division, and the trained network within the rounding.
// The network built into the engine is checked the same way, read back by
// the trainer: the two programs agree on every byte of the file.
TEST(Network, TheEngineComputesTheExportedNetwork) {
    const std::vector<float> params = someParameters(23);
    const std::vector<uint8_t> exported = quantisedFile(params.data());
    const std::vector<uint8_t> builtIn(nnue::embeddedNetworkData,
                                       nnue::embeddedNetworkData + nnue::embeddedNetworkSize);
    auto net = std::make_unique<nnue::Network>();
    auto acc = std::make_unique<nnue::Accumulator>();
    std::vector<float> floatAcc(2 * H);
    std::vector<double> roundedAcc(2 * H);
    for (const std::vector<uint8_t>* file : {&exported, &builtIn}) {
        ASSERT_EQ(nnue::readNetwork(file->data(), file->size(), *net), nullptr);
        const std::vector<double> rounded = dequantisedParameters(*file);
        ASSERT_EQ(rounded.size(), ParameterCount);
        for (const char* fen : Fens) {
            const Board board = test::boardFromFen(fen);
            nnue::refresh(*net, board, *acc);
            const int32_t engine = nnue::evaluate(*net, *acc, board.sideToMove);
            const Sample s = sampleOf(fen, 0, Drawn);
            const double expected =
                forward<double>(rounded.data(), s, roundedAcc.data()) * nnue::OutputScale;
            EXPECT_NEAR(engine, std::clamp<double>(expected, -nnue::ScoreLimit, nnue::ScoreLimit),
                        1.0)
                << fen;
            if (file == &exported) {
                EXPECT_NEAR(engine,
                            forward<float>(params.data(), s, floatAcc.data()) * nnue::OutputScale,
                            40.0)
                    << fen;
            }
        }
    }
}

} // namespace
} // namespace quill::train
