// The evaluation network's shape, input features and file layout: the one
// definition that the engine's inference, the data generator and the trainer
// all include, so that a feature or a byte means the same thing in each.
#pragma once

#include "core/types.h"

#include <cstdint>

namespace quill::nnue {

// Architecture: 768 inputs per perspective -> HiddenSize (one accumulator for
// the side to move, one for the other side) -> SCReLU on both -> one output.
constexpr int InputCount = 768;
constexpr int HiddenSize = 256;

// Quantisation: first-layer weights and biases are scaled by QA, output
// weights by QB, the output bias by QA * QB; the output is multiplied by
// OutputScale to give centipawns. SCReLU(x) = clamp(x, 0, QA)^2.
constexpr int32_t QA = 255;
constexpr int32_t QB = 64;
constexpr int32_t OutputScale = 400;

// The output weights' bound, quantised: |w| <= 127, so +-127 / QB (about
// +-1.98) as floats; the trainer clips to it and the engine refuses a file
// beyond it. With it v * w (v = clamp(acc, 0, QA)) fits 16 bits and the sum
// of one perspective's 256 products v * w * v fits 32 bits, which lets every
// vector path compute the same integers.
constexpr int32_t OutputWeightLimit = 127;

// Feature of piece `p` on square `s` as `view` sees the board: the viewer's
// own pieces first (pawn .. king), then the other side's, 64 squares each,
// squares counted from the viewer's own back rank (a1 = 0 for White, a8 = 0
// for Black: the board's a8-first numbering flipped for White).
constexpr int featureIndex(Color view, Piece p, Square s) {
    const int side = pieceColor(p) == view ? 0 : 6;
    const int square = view == White ? (s ^ 56) : s;
    return (side + pieceType(p) - 1) * 64 + square;
}

// File layout, every field little-endian:
//   header, 32 bytes: magic "QNNU", version, InputCount, HiddenSize, QA, QB,
//                     OutputScale, payload size in bytes (eight uint32)
//   payload:          first-layer weights int16 [InputCount][HiddenSize]
//                     (feature-major), first-layer biases int16 [HiddenSize],
//                     output weights int16 [2 * HiddenSize] (side to move's
//                     half first), output bias int32
//   trailer:          CRC-32 (IEEE, reflected, as zlib's) of header and payload, uint32
constexpr uint32_t FileMagic = 0x554E4E51; // "QNNU" read as a little-endian uint32
constexpr uint32_t FileVersion = 1;
constexpr uint32_t HeaderBytes = 32;
constexpr uint32_t PayloadBytes =
    uint32_t(InputCount) * HiddenSize * 2 + HiddenSize * 2 + 2 * HiddenSize * 2 + 4;
constexpr uint32_t FileBytes = HeaderBytes + PayloadBytes + 4;

} // namespace quill::nnue
