// The training data: positions of self-play games, 32 bytes each, with the
// search's score and the game's result, appended to a file one whole game
// at a time.
//
// Record layout, 32 bytes, every number little-endian:
//   0   u64   occupancy: bit n set when square n holds a piece (a8 = 0, h1 = 63)
//   8   16 B  piece codes (core/types.h: type | colour << 3) of the occupied
//             squares in increasing square order, two a byte, the first in
//             the low nibble; unused nibbles 0
//   24  i16   the search's score in centipawns from White's view
//   26  u8    the game's result from White's view: 0 lost, 1 drawn, 2 won
//   27  u8    side to move: 0 White, 1 Black
//   28  u8    halfmove clock
//   29  u8    flags: bit 0 set on the last record of its game
//   30  u16   ply of the game (0 = the position it started from)
// A file is a sequence of records; the last record of a whole game carries
// the game-end flag, so a file cut off in the middle of a game is mended by
// dropping the records after the last flagged one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/types.h"

namespace quill::train {

constexpr uint32_t RecordBytes = 32;
constexpr uint8_t RecordGameEnd = 1;

enum WhiteResult : uint8_t { WhiteLost = 0, Drawn = 1, WhiteWon = 2 };

struct TrainingRecord {
    Bitboard occupancy = 0;
    uint8_t pieces[16] = {};
    int16_t score = 0; // centipawns, White's view
    uint8_t result = Drawn;
    uint8_t sideToMove = White;
    uint8_t halfmoveClock = 0;
    uint8_t flags = 0;
    uint16_t ply = 0;

    // The piece on the n-th occupied square (n counted from square 0).
    Piece pieceAt(int n) const { return Piece((pieces[n >> 1] >> ((n & 1) * 4)) & 15); }
    bool endsGame() const { return (flags & RecordGameEnd) != 0; }
};

// The record of `board` with a White-view score; result and flags are the
// game's to fill in.
TrainingRecord packPosition(const Board& board, int16_t whiteScore, uint16_t ply);
// The placement and side to move of a record on `board` (no castling rights
// or en-passant square: the record keeps neither). False when the record
// cannot be a position (a piece code out of range, not one king a side).
[[nodiscard]] bool unpackPosition(const TrainingRecord& record, Board& board);

void encodeRecord(const TrainingRecord& record, uint8_t out[RecordBytes]);
TrainingRecord decodeRecord(const uint8_t in[RecordBytes]);

// Appends whole games to a data file. open() first mends the file: it drops
// a partial record and the records after the last game end, so a run that
// was stopped anywhere resumes on whole games.
class DataWriter {
  public:
    DataWriter() = default;
    ~DataWriter() { close(); }
    DataWriter(const DataWriter&) = delete;
    DataWriter& operator=(const DataWriter&) = delete;

    // False when the file can neither be read nor created. `recordsKept` and
    // `gamesKept` tell what the file held after mending.
    [[nodiscard]] bool open(const std::string& path);
    void close();
    // Writes the game's records (the last one flagged as its end) and
    // flushes them. False on a write failure.
    [[nodiscard]] bool writeGame(const std::vector<TrainingRecord>& game);

    uint64_t recordsKept = 0;
    uint64_t gamesKept = 0;

  private:
    std::FILE* file = nullptr;
};

// Writes `bytes` to path + ".tmp" and renames it to `path`, so that a
// failed write leaves an older file whole.
[[nodiscard]] bool replaceFileContents(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads every record of a file (a trailing partial record is ignored).
// False when the file cannot be opened.
[[nodiscard]] bool readRecords(const std::string& path, std::vector<TrainingRecord>& out);

} // namespace quill::train
