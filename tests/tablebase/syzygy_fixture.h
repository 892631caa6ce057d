// The Syzygy tables the tablebase tests read: the folder QUILL_SYZYGY_PATH
// names, else the project's reference data beside the source tree (every 3-
// and 4-piece table and five of 5 pieces) where it is there, else the small
// set kept with the tests (every 3-piece table and a few of 4 pieces).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/board.h"
#include "tablebase/tablebase.h"

namespace quill::test {

inline std::string syzygyFolder() {
    if (const char* env = std::getenv("QUILL_SYZYGY_PATH")) return env;
    const std::string full = std::string(QUILL_TEST_DATA) + "/../../../shared/data/syzygy";
    std::error_code error;
    if (std::filesystem::is_directory(full, error)) return full;
    return std::string(QUILL_TEST_DATA) + "/syzygy";
}

inline bool hasTable(const std::string& ending) {
    std::error_code error;
    return std::filesystem::is_regular_file(syzygyFolder() + "/" + ending + ".rtbw", error);
}

// Loads the tables into `tables`; false when there are none to load.
inline bool loadSyzygy(tablebase::Tablebases& tables) {
    std::error_code error;
    if (!std::filesystem::is_directory(syzygyFolder(), error)) return false;
    return tables.setPath(syzygyFolder()).tables > 0;
}

// Whether every ending a capture or a promotion leads to from `ending`
// ("KRPvKR"), and on from there, has its tables in the folder: only then can
// every position of the ending and of its children be probed.
inline bool endingIsClosed(const std::string& ending) {
    static std::map<std::string, bool> known;
    auto found = known.find(ending);
    if (found != known.end()) return found->second;
    const size_t split = ending.find('v');
    const std::string strong = ending.substr(0, split), weak = ending.substr(split + 1);
    bool closed =
        ending.size() <= 3 || hasTable(strong + "v" + weak) || hasTable(weak + "v" + strong);
    // A side's pieces after the king, in the files' order.
    auto name = [](std::string side) {
        const std::string order = "KQRBNP";
        std::sort(side.begin(), side.end(),
                  [&](char a, char b) { return order.find(a) < order.find(b); });
        return side;
    };
    for (int side = 0; side < 2 && closed && ending.size() > 3; ++side) {
        const std::string& mine = side ? weak : strong;
        const std::string& theirs = side ? strong : weak;
        for (size_t i = 1; i < mine.size() && closed; ++i) {
            std::string rest = mine;
            rest.erase(i, 1);
            // A capture of this piece by the other side.
            closed = endingIsClosed(name(rest) + "v" + theirs);
            if (mine[i] != 'P') continue;
            for (char promoted : std::string("QRBN"))
                if (closed) closed = endingIsClosed(name(rest + promoted) + "v" + theirs);
        }
    }
    return known[ending] = closed;
}

// In a test of the Tablebase fixture: its `tables` loaded, or the test skipped.
#define QUILL_NEED_SYZYGY()                                                                        \
    if (!::quill::test::loadSyzygy(tables))                                                        \
    GTEST_SKIP() << "no Syzygy tables at " << ::quill::test::syzygyFolder()                        \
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

} // namespace quill::test
