// The Syzygy tables the tablebase tests read: the folder QUILL_SYZYGY_PATH
// names, else the project's reference data beside the source tree. A fresh
// clone has neither, and the tests then say that they skipped.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/board.h"
#include "tablebase/tablebase.h"

namespace quill::testing {

inline std::string syzygyFolder() {
    if (const char* env = std::getenv("QUILL_SYZYGY_PATH")) return env;
    return std::string(QUILL_TEST_DATA) + "/../../../shared/data/syzygy";
}

// Loads the tables once per test; false when there are none to load.
inline bool loadSyzygy() {
    std::error_code error;
    if (!std::filesystem::is_directory(syzygyFolder(), error)) return false;
    return tablebase::setPath(syzygyFolder()).tables > 0;
}

#define QUILL_NEED_SYZYGY()                                                                        \
    if (!::quill::testing::loadSyzygy())                                                           \
    GTEST_SKIP() << "no Syzygy tables at " << ::quill::testing::syzygyFolder()                     \
                 << " (set QUILL_SYZYGY_PATH): skipped"

// A random legal position of an ending named like "KRPvKR" (pawns on ranks
// 2 to 7, either side to move, no castling or en passant).
inline Board randomEndingPosition(const std::string& name, std::mt19937_64& rng) {
    for (;;) {
        char squares[64] = {};
        bool black = false;
        for (char c : name) {
            if (c == 'v') {
                black = true;
                continue;
            }
            int s;
            do s = int(rng() % 64);
            while (squares[s] || (c == 'P' && (s < 8 || s >= 56)));
            squares[s] = black ? char(c - 'A' + 'a') : c;
        }
        std::string fen;
        for (int row = 0; row < 8; ++row) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                char c = squares[row * 8 + file];
                if (!c) {
                    ++empty;
                    continue;
                }
                if (empty) fen += char('0' + empty);
                empty = 0;
                fen += c;
            }
            if (empty) fen += char('0' + empty);
            if (row < 7) fen += '/';
        }
        fen += rng() & 1 ? " w - - 0 1" : " b - - 0 1";
        Board board;
        if (board.fromFen(fen)) return board;
    }
}

} // namespace quill::testing
