// The trainer's network in floating point: the parameters, the inputs of a
// training position, the forward pass with its gradient, and the export to
// the quantised file the engine reads (eval/nnue_format.h).
//
//   acc_v = b1 + sum of W1[f] over the active features f of perspective v
//   a_v   = clamp(acc_v, 0, 1)
//   out   = sum_j a_stm_j^2 w2_j + sum_j a_other_j^2 w2_(H + j) + b2
//   eval  = out * OutputScale centipawns, from the side to move's view
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eval/nnue.h"
#include "eval/nnue_format.h"
#include "train/training_data.h"

namespace quill::train {

constexpr int H = nnue::HiddenSize;

// The parameters as one flat array (the optimiser walks it as a whole):
// W1 [InputCount][H] feature-major, b1 [H], w2 [2H] side to move's half
// first, b2.
constexpr size_t W1Offset = 0;
constexpr size_t B1Offset = size_t(nnue::InputCount) * H;
constexpr size_t W2Offset = B1Offset + H;
constexpr size_t B2Offset = W2Offset + 2 * H;
constexpr size_t ParameterCount = B2Offset + 1;

// Bounds kept during training so that the quantised values fit: the output
// weights' products in the engine need |w2 * QB| <= 127, and a first-layer
// sum of 32 features stays far inside int16 after * QA.
constexpr float OutputWeightLimit = 127.0f / float(nnue::QB);
constexpr float FirstLayerLimit = 1.98f;

// A position as the network sees it: the active features of each
// perspective and the training targets, all from the side to move's view.
struct Sample {
    uint16_t features[2][32]; // [0] side to move, [1] the other side
    int32_t count = 0;        // features a perspective
    float score = 0;          // centipawns
    float result = 0;         // 1 won, 0.5 drawn, 0 lost
};

// False when the record holds more than 32 pieces or a code that is no piece.
[[nodiscard]] bool makeSample(const TrainingRecord& record, Sample& sample);

// Starting parameters: small uniform weights from the seed, zero biases.
std::vector<float> initialParameters(uint64_t seed);

// Keeps the parameters within the limits above.
void clipParameters(float* params, size_t begin, size_t end);

// Rounds the output weights to their quantised values (multiples of 1/QB).
// The last epochs train with them held there, so that the first layer
// learns to work with the weights the engine will have: their rounding is
// most of what the quantised network would otherwise lose (a step of 1/QB
// at full activation is worth OutputScale / QB = 6.25 centipawns).
void roundOutputWeights(float* params, size_t begin, size_t end);

// The network's output (before OutputScale) for a sample; the accumulators
// go to acc[0..H) (side to move) and acc[H..2H) (other side).
template <typename Real> Real forward(const Real* params, const Sample& s, Real* acc);

// Adds d(out)/d(parameter) * g for every parameter into grad, given the
// accumulators of forward().
template <typename Real>
void backward(const Real* params, const Sample& s, const Real* acc, Real g, Real* grad);

// The blended target and the loss of one prediction: p = sigmoid(out *
// OutputScale / scale), t = lambda * sigmoid(score / scale) + (1 - lambda) *
// result, loss = (p - t)^2. dLoss/dOut goes to gradOut when it is not null.
template <typename Real>
Real sampleLoss(Real out, const Sample& s, Real lambda, Real scale, Real* gradOut);

// The quantised network file of these parameters.
std::vector<uint8_t> quantisedFile(const float* params);
[[nodiscard]] bool writeQuantisedFile(const float* params, const std::string& path);

// The parameters a network file holds, as doubles (each value divided by
// its scale): the float network that the engine's integers compute. Empty
// when the bytes are not such a file (size, header or checksum).
std::vector<double> dequantisedParameters(const std::vector<uint8_t>& file);

// The file's checksum, as the engine's reader computes it.
using nnue::crc32;

} // namespace quill::train
