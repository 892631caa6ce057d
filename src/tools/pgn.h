// Labelled training positions from PGN games: every position reached in a
// game with a known result, with that result from White's point of view.
// Positions after book moves ({book}) and before mate-score comments
// ({+M5/20 0.8s}) are left out.
//
// The reader takes the games from a stream, piece by piece, and hands each
// game's positions on as the game ends, so its memory is bounded by one game
// whatever the size of the input.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/board.h"

namespace quill {

struct LabelledPosition {
    std::string fen;
    float result; // 1 for "1-0", 0.5 for "1/2-1/2", 0 for "0-1"
};

struct PgnGame {
    Board board;
    std::vector<LabelledPosition> positions;
    float result = -1; // no known result
    // Moves are no longer followed: a move did not read, the FEN tag did
    // not, or the game-termination marker has been seen.
    bool stopped = false;
    // The last position may still be dropped by the comment that follows
    // its move.
    bool lastDroppable = false;
};

// One line per position: the result in the stream's default float format
// ("1", "0.5", "0"), one blank, the FEN.
void writeLabelled(std::ostream& out, const std::vector<LabelledPosition>& positions);

class PgnReader {
  public:
    // Each finished game's positions are written to `out` (none when null).
    PgnReader(std::istream& in, std::ostream* out);

    // Reads every game. False on a malformed tag, an unterminated comment
    // or an unterminated variation; the games before it have been written.
    bool read();

    uint64_t games() const { return gameCount; }
    uint64_t positions() const { return positionCount; }

  private:
    int peek() { return source->sgetc(); }
    int get() { return source->sbumpc(); }
    bool readTag();
    bool readComment(std::string& head);
    bool skipVariation();
    void skipRestOfLine();
    void readToken(std::string& token);
    void playToken(const std::string& token);
    void applyComment(const std::string& head);
    void resetGame();
    void finishGame();

    std::streambuf* source;
    std::ostream* out;
    PgnGame game;
    bool lineStart = true;
    uint64_t gameCount = 0;
    uint64_t positionCount = 0;
};

// Reads games from `in`; see PgnReader. Memory is bounded by one game.
bool readPgn(std::istream& in, std::ostream* out, uint64_t* positions = nullptr);

enum class FilterStatus : uint8_t { Ok, ParseFailed, WriteFailed };

// The whole filter: reads the games of `inputPath` and writes their
// positions to `outputPath`, through a temporary file beside it that is
// renamed only when every game was read and written. On failure the output
// file is left as it was.
FilterStatus filterPgn(const std::string& inputPath, const std::string& outputPath,
                       uint64_t* positions = nullptr);

} // namespace quill
