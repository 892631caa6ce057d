// The evaluation network: its weights read from a file image, the two
// accumulators of a position (one per perspective) and the output.
//
// A search keeps one accumulator pair per ply (NetworkStack). Making a move
// only records which pieces it placed and lifted; the accumulators are
// brought up to date when a node evaluates, from the nearest ply that has
// them, and the root is computed from scratch.
//
// Integer semantics, the same on every vector path and every target:
//   acc[p][i] = bias[i] + sum of the rows of p's active features (int16, wrapping)
//   v = clamp(acc, 0, QA); half(p) = sum_i int16(v * w[i]) * v   (int32)
//   sum = half(side to move) + half(other)                        (int64)
//   out = (sum / QA + outputBias) * OutputScale / (QA * QB)       (int64, truncating)
// The product v * w fits 16 bits and each half fits 32 bits because a file's
// output weights keep within +-OutputWeightLimit (the reader refuses others).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/undo.h"
#include "eval/nnue_format.h"

namespace quill::nnue {

struct alignas(64) Network {
    int16_t featureWeights[InputCount * HiddenSize]; // feature-major rows
    int16_t featureBias[HiddenSize];
    int16_t outputWeights[2 * HiddenSize]; // side to move's half first
    int32_t outputBias;
    uint32_t checksum; // the file's CRC-32: tells networks apart
};

// The accumulators of one position, indexed by the perspective's colour.
struct alignas(64) Accumulator {
    int16_t values[2][HiddenSize];
};

// CRC-32 (IEEE, reflected, as zlib's crc32) of `size` bytes, continuing `crc`.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// Reads a network file image into `net`. Returns nullptr when it reads, else
// what is wrong with it (and `net` is then unspecified).
const char* readNetwork(const uint8_t* data, size_t size, Network& net);
// The file image of a network (header, payload, checksum).
std::vector<uint8_t> writeNetwork(const Network& net);
// A network of deterministic pseudo-random weights around material values,
// for tests and as a stand-in file: the same seed gives the same network on
// every target.
void randomNetwork(Network& net, uint64_t seed);

// The network built into the executable (its file image).
extern const uint8_t* const embeddedNetworkData;
extern const size_t embeddedNetworkSize;

// The accumulators of the board from scratch.
void refresh(const Network& net, const Board& board, Accumulator& acc);

// The pieces one move lifted and placed (a capture lifts two, castling lifts
// and places two; the null move changes nothing).
struct PieceChanges {
    uint8_t removed = 0, added = 0;
    Piece removedPiece[4];
    Square removedSquare[4];
    Piece addedPiece[4];
    Square addedSquare[4];
};
// The changes of the move just made on `board`, read from its undo record.
PieceChanges changesOf(const Board& board, const UndoInfo& undo);
// `to` = `from` with the changes applied.
void applyChanges(const Network& net, const Accumulator& from, Accumulator& to,
                  const PieceChanges& changes);

// The output in centipawns from the side to move's view, kept within
// +-ScoreLimit: below the search's tablebase and mate scores.
constexpr int32_t ScoreLimit = 20000;
int32_t evaluate(const Network& net, const Accumulator& acc, Color sideToMove);

// The vector paths this build has; evaluate uses the last (fastest).
enum class VectorPath : uint8_t { Scalar, Sse2, Avx2, Neon, WasmSimd };
std::vector<VectorPath> availablePaths();
const char* pathName(VectorPath path);
// The two halves' sum through one path (for the test that compares them).
int64_t outputSum(VectorPath path, const Network& net, const Accumulator& acc, Color sideToMove);

// One accumulator pair per ply of a search. Frame 0 is the root's; a move
// made at ply p records its changes in frame p + 1, which is computed when
// that ply (or one below it) evaluates.
class NetworkStack {
  public:
    static constexpr int Frames = 256;

    void setRoot(const Network& net, const Board& board) {
        network = &net;
        refresh(net, board, frames[0].acc);
        frames[0].ready = true;
    }
    void moveMade(int childPly, const Board& board, const UndoInfo& undo) {
        Frame& f = frames[childPly];
        f.changes = changesOf(board, undo);
        f.ready = false;
    }
    // The score of the board at `ply` (the board the moves recorded lead to).
    int32_t evaluate(int ply, const Board& board);
    const Accumulator& accumulatorAt(int ply) {
        bringUpTo(ply);
        return frames[ply].acc;
    }

  private:
    struct Frame {
        Accumulator acc;
        PieceChanges changes;
        bool ready = false;
    };
    void bringUpTo(int ply);

    const Network* network = nullptr;
    Frame frames[Frames];
};

} // namespace quill::nnue
