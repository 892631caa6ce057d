// Move readers: coordinate text (with the position and without), castling
// text and SAN. A move read is a legal move or is refused by the validity
// test, and the text written for a legal move reads back as that move.
#include <cstring>

#include "core/notation.h"
#include "core/undo.h"
#include "fuzz_targets.h"
#include "search/movepicker.h"

namespace quill::fuzz {

namespace {

// Standard, promotions and under-promotions, Chess960 castling read with
// K/Q letters and with file letters, en passant, in check, and pieces that
// need disambiguation.
const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "1rk2r2/pppppppp/8/8/8/8/PPPPPPPP/1RK2R2 w KQkq - 0 1",
    "1rk2r2/pppppppp/8/8/8/8/PPPPPPPP/1RK2R2 w FBfb - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "4k3/8/8/8/1b6/8/8/r3K2R w K - 0 1",
    "r3k2r/8/8/8/8/8/1p2K1p1/R6R b kq - 0 1",
    "4k3/8/8/8/8/1N3N2/Q6Q/1N2K1NQ w - - 0 1",
};

// Takes a plain char, so bytes from 0x80 up, negative where char is signed, count as text instead
// of being an invalid argument as for std::isspace.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Searches the generator's moves for m with the bits outside MoveMask dropped, so extra bits a
// reader sets do not make a legal move look illegal.
bool isLegal(const Board& board, Move m) {
    if (m == MoveNone) return false;
    MoveGen gen(board);
    while (Move legal = gen.next())
        if (legal == (m & MoveMask)) return true;
    return false;
}

} // namespace

int fuzzMove(const uint8_t* data, size_t size) {
    // Without a first byte there is no position to pick, and size - 1 below would wrap around.
    if (size == 0) return 0;
    Board board;
    // The remainder keeps any byte within the table: with eight positions, byte 10 picks index 2.
    FUZZ_CHECK(board.fromFen(Positions[data[0] % std::size(Positions)]) != nullptr, "position");
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* p = text.c_str();
    // A zero byte in the input ends the loop early; the cap of 64 bounds the number of moves
    // played.
    for (int tokens = 0; *p && tokens < 64; ++tokens) {
        while (isBlank(*p)) ++p;
        const char* end = p;
        while (*end && !isBlank(*end)) ++end;
        std::string token(p, end);
        p = end;
        // Blanks at the end of the text leave nothing to read after the skip.
        if (token.empty()) break;
        const char* start = token.c_str();
        const char* tokenEnd = start + token.size();

        const char* cursor = start;
        Move coord = parseCoordMove(cursor);
        if (coord == MoveNone) {
            FUZZ_CHECK(cursor == start, "failed coordinate read moved the cursor: " + token);
        } else {
            // Four characters as in e2e4, five with a promotion letter as in e7e8q.
            FUZZ_CHECK(cursor - start == 4 || cursor - start == 5, "coordinate length: " + token);
            char buffer[8];
            std::string written(buffer, writeCoordMove(buffer, coord, false));
            const char* again = written.c_str();
            FUZZ_CHECK(parseCoordMove(again) == coord && *again == 0,
                       "coordinates " + written + " do not read back (from " + token + ")");
        }

        cursor = start;
        Move move = parseMove(board, cursor);
        FUZZ_CHECK(cursor >= start && cursor <= tokenEnd, "cursor left the text: " + token);
        FUZZ_CHECK(move != MoveNone || cursor == start, "failed read moved the cursor: " + token);
        FUZZ_CHECK(parseMoveAt(board, start) == move, "parseMoveAt differs: " + token);
        // A move may be read and still be illegal here; the validity test must then refuse it,
        // MoveNone included.
        bool legal = isLegal(board, move);
        FUZZ_CHECK(board.isValidMove(move) == legal,
                   "validity test and generator disagree on " + token + " in " + board.fen());

        cursor = start;
        Move san = parseSan(board, cursor);
        FUZZ_CHECK(cursor >= start && cursor <= tokenEnd, "SAN cursor left the text: " + token);
        // SAN is held to more than the coordinate reader: whatever it returns must already be
        // legal.
        FUZZ_CHECK(san == MoveNone ? cursor == start : isLegal(board, san),
                   "SAN read gave an illegal move or moved the cursor: " + token + " in " +
                       board.fen());

        // A legal coordinate reading wins over SAN. When neither gives a move, the position stays
        // and the next token is tried on it.
        Move play = legal ? (move & MoveMask) : san;
        if (play == MoveNone) continue;
        UndoInfo undo;
        // The move is not taken back, so later tokens are read in the position it leads to.
        board.play(play, undo);
        if (board.sideToMove == White) board.nextMoveNumber();
    }
    // Runs once, on the final position, even if no token gave a move.
    checkPosition(board);
    return 0;
}

} // namespace quill::fuzz
