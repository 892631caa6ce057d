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
#include "core/game.h"

namespace quill {

struct LabelledPosition {
    std::string fen;
    float result; // 1 for "1-0", 0.5 for "1/2-1/2", 0 for "0-1"
};

struct PgnGame {
    Game record;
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

// Where the reader gave up: the game, counted from 1 in the file, the line
// where its unreadable part starts, and what that part is.
struct PgnFault {
    uint64_t game = 0; // 0: the reader did not give up
    uint64_t line = 0;
    const char* what = "";
};

class PgnReader {
  public:
    // Each finished game's positions are written to `out` (none when null).
    PgnReader(std::istream& in, std::ostream* out);

    // Reads every game. False on a malformed tag, an unterminated comment
    // or an unterminated variation (a file cut off inside one): the games
    // before it have been written, the one it is in is not, and fault()
    // tells where it is.
    [[nodiscard]] bool read();

    // Games and positions written.
    uint64_t games() const { return gameCount; }
    uint64_t positions() const { return positionCount; }
    const PgnFault& fault() const { return failure; }

  private:
    int peek() { return source->sgetc(); }
    // Lines end at a line feed, a carriage return, or both.
    int get() {
        int c = source->sbumpc();
        if (c == '\n' || (c == '\r' && source->sgetc() != '\n')) ++lineNumber;
        return c;
    }
    bool fail(uint64_t line, const char* what);
    [[nodiscard]] bool readTag();
    [[nodiscard]] bool readComment(std::string& head);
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
    uint64_t lineNumber = 1;
    uint64_t gameNumber = 1; // of the game being read
    uint64_t gameCount = 0;
    uint64_t positionCount = 0;
    PgnFault failure;
};

// Reads games from `in`; see PgnReader. Memory is bounded by one game.
[[nodiscard]] bool readPgn(std::istream& in, std::ostream* out, uint64_t* positions = nullptr);

struct FilterResult {
    bool opened = false;  // the input is a file that could be opened
    bool written = false; // the output holds the positions of the games read
    uint64_t games = 0;   // games whose positions were written
    uint64_t positions = 0;
    PgnFault fault; // the game the reader gave up on, if any

    bool ok() const { return opened && written && fault.game == 0; }
};

// The whole filter: reads the games of `inputPath` and writes their
// positions to `outputPath`, through a temporary file beside it that is
// renamed once every position has been written. A game that cannot be read
// (a file cut off inside a comment) ends the reading: the positions of the
// games before it are written all the same. An input that cannot be opened
// or an output that cannot be written leaves the output file as it was.
FilterResult filterPgn(const std::string& inputPath, const std::string& outputPath);

} // namespace quill
