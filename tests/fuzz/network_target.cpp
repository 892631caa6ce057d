// Network file: any bytes are refused with a reason, or give a network whose
// file image is the input again, whose output stays within its limit on
// every vector path alike, and whose accumulators kept move by move equal
// a refresh.
//
// Input: bit 0 of the first byte clear, the rest of the input is the file;
// set, a valid file of random weights (byte 1 the seed) with the rest of the
// input as patches (three offset bytes and a byte XORed in, repeated), its
// checksum made right again after the patches when bit 1 is set (so that
// the checks behind the checksum are reached), and cut by bit 2 to the
// length the last patch's offset names.
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "core/game.h"
#include "core/notation.h"
#include "eval/nnue.h"
#include "fuzz_targets.h"
#include "search/movepicker.h"

namespace quill::fuzz {

namespace {

// Made once per seed: the fuzzer runs the target many times a second.
const std::vector<uint8_t>& randomImage(uint8_t seed) {
    static std::map<uint8_t, std::vector<uint8_t>> images;
    auto known = images.find(seed);
    if (known != images.end()) return known->second;
    auto net = std::make_unique<nnue::Network>();
    nnue::randomNetwork(*net, seed);
    return images[seed] = nnue::writeNetwork(*net);
}

void putU32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(value >> (8 * i));
}

} // namespace

int fuzzNetwork(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    std::vector<uint8_t> file;
    if (choice & 1) {
        file = randomImage(size > 1 ? data[1] : 0);
        size_t offset = 0;
        for (size_t at = 2; at + 4 <= size; at += 4) {
            offset =
                (size_t(data[at]) << 16 | size_t(data[at + 1]) << 8 | data[at + 2]) % file.size();
            file[offset] ^= data[at + 3];
        }
        const size_t sealed = nnue::HeaderBytes + nnue::PayloadBytes;
        if (choice & 2) putU32(file, sealed, nnue::crc32(file.data(), sealed));
        if (choice & 4) file.resize(offset);
    } else {
        file.assign(data + 1, data + size);
    }

    auto net = std::make_unique<nnue::Network>();
    if (const char* error = nnue::readNetwork(file.data(), file.size(), *net)) {
        FUZZ_CHECK(*error != 0, "a refused file says why");
        return 0;
    }
    FUZZ_CHECK(nnue::writeNetwork(*net) == file, "an accepted file is written back as it was");
    for (int16_t w : net->outputWeights)
        FUZZ_CHECK(w >= -nnue::OutputWeightLimit && w <= nnue::OutputWeightLimit,
                   "output weights within their bound");

    // A few moves of every kind from a position that has them.
    Board board;
    FUZZ_CHECK(board.fromFen("r3k2r/pP3ppp/8/3pP3/8/8/P4PPP/R3K2R w KQkq d6 0 1"), "the FEN");
    auto stack = std::make_unique<nnue::NetworkStack>();
    stack->setRoot(*net, board);
    const char* const line[] = {"e5d6", "e8g8", "b7a8q", "h7h5", "e1c1"};
    for (int ply = 0; ply <= int(std::size(line)); ++ply) {
        nnue::Accumulator fresh;
        nnue::refresh(*net, board, fresh);
        const nnue::Accumulator& kept = stack->accumulatorAt(ply);
        FUZZ_CHECK(std::memcmp(&kept, &fresh, sizeof fresh) == 0, "kept accumulators = refresh");
        const int32_t score = nnue::evaluate(*net, fresh, board.sideToMove);
        FUZZ_CHECK(score >= -nnue::ScoreLimit && score <= nnue::ScoreLimit, "score within limit");
        const int64_t scalar =
            nnue::outputSum(nnue::VectorPath::Scalar, *net, fresh, board.sideToMove);
        for (nnue::VectorPath path : nnue::availablePaths())
            FUZZ_CHECK(nnue::outputSum(path, *net, fresh, board.sideToMove) == scalar,
                       "every vector path gives the scalar sum");
        if (ply == int(std::size(line))) break;
        const Move m = findLegalMove(board, parseMoveAt(board, line[ply]));
        FUZZ_CHECK(m != 0, "the line's moves are legal");
        UndoInfo undo;
        board.play(m, undo);
        stack->moveMade(ply + 1, board, undo);
    }
    return 0;
}

} // namespace quill::fuzz
