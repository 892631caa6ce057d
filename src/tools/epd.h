// EPD test suites: positions with "bm" (best move) and "am" (avoid move)
// opcodes, loaded into a list and searched one by one with a fresh search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"

namespace quill {

struct EpdEntry {
    std::string fen;              // as Board::fen writes it: all six fields
    std::vector<Move> avoidMoves; // legal moves of the position
    std::vector<Move> bestMoves;
    int32_t mateIn = 0; // "dm N": a mate in at most N moves; 0 for none
};

// Something of a line that the reader skipped: the line (counted from 1) and
// what was skipped, such as "bm Nxe5: not a legal move here".
struct EpdNote {
    uint64_t line;
    std::string text;
};

// `text` is the rest of a command line: leading blanks are skipped and the
// remainder (without a trailing carriage return) is the file name. The suite
// is emptied first; false when the file cannot be read.
[[nodiscard]] bool loadEpd(std::vector<EpdEntry>& suite, const std::string& text,
                           std::vector<EpdNote>* notes = nullptr);

// Appends the entries of a whole file's text (any bytes, embedded NULs
// included; a byte-order mark at the start is skipped), one per line whose
// FEN reads; other lines are skipped. The opcodes "bm", "am" and "dm" are read
// wherever they stand on the line; the others are skipped. Moves that do not
// read are left out, each with a note when `notes` is given.
[[nodiscard]] bool parseEpd(std::vector<EpdEntry>& suite, const std::string& text,
                            std::vector<EpdNote>* notes = nullptr);

// How each position is searched: a depth, a fixed time or a node count.
struct EpdLimit {
    int32_t depth = 2;
    int32_t moveTime = 0; // ms
    uint64_t nodes = 0;
};

// Does the search's move, with the score it gave it, solve the entry? The
// move must not be an avoid move, must be a best move when there are any,
// and the score must be a mate in at most N moves under "dm N"; an entry
// with none of the three never passes.
bool epdPasses(const EpdEntry& entry, Move best, Score score);

// Searches every entry with a private search and a 4 MB table, cleared for
// each position; returns the number passed.
uint32_t runEpd(const std::vector<EpdEntry>& suite, const EpdLimit& limit);

} // namespace quill
