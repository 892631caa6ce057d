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
};

// `text` is the rest of a command line: leading blanks are skipped and the
// remainder (without a trailing carriage return) is the file name. The suite
// is emptied first; false when the file cannot be read.
bool loadEpd(std::vector<EpdEntry>& suite, const std::string& text);

// Appends the entries of a whole file's text (any bytes, embedded NULs
// included). Records end at ';' or at the line end; lines whose FEN does not
// read are skipped.
bool parseEpd(std::vector<EpdEntry>& suite, const std::string& text);

// How each position is searched: a depth, a fixed time or a node count.
struct EpdLimit {
    int32_t depth = 2;
    int32_t moveTime = 0; // ms
    uint64_t nodes = 0;
};

// Does the search's move solve the entry?
bool epdPasses(const EpdEntry& entry, Move best);

// Searches every entry with a private search and a 4 MB table, cleared for
// each position; returns the number passed.
uint32_t runEpd(const std::vector<EpdEntry>& suite, const EpdLimit& limit);

} // namespace quill
