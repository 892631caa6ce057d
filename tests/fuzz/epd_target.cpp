// EPD suites: every entry read is a valid position written back in full,
// its best and avoid moves are legal there, and the file loader reads the
// same suite as the text parser.
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "engine/engine.h"
#include "fuzz_targets.h"
#include "search/movepicker.h"
#include "tools/epd.h"

namespace quill::fuzz {

namespace {

bool contains(const std::vector<Move>& moves, Move m) {
    return std::find(moves.begin(), moves.end(), m) != moves.end();
}

bool sameSuite(const std::vector<EpdEntry>& a, const std::vector<EpdEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].fen != b[i].fen || a[i].bestMoves != b[i].bestMoves ||
            a[i].avoidMoves != b[i].avoidMoves || a[i].mateIn != b[i].mateIn)
            return false;
    return true;
}

} // namespace

int fuzzEpd(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<EpdEntry> suite;
    FUZZ_CHECK(parseEpd(suite, text), "parseEpd failed");
    size_t lines = 1 + size_t(std::count(text.begin(), text.end(), '\n')) +
                   size_t(std::count(text.begin(), text.end(), '\r'));
    FUZZ_CHECK(suite.size() <= lines, "more entries than lines");

    for (const EpdEntry& entry : suite) {
        Board board;
        FUZZ_CHECK(board.fromFen(entry.fen.c_str()) != nullptr && board.isValid() &&
                       board.fen() == entry.fen,
                   "entry FEN is not a position written in full: " + entry.fen);
        for (const std::vector<Move>* list : {&entry.bestMoves, &entry.avoidMoves})
            for (Move m : *list)
                FUZZ_CHECK(findLegalMove(board, m) == m,
                           "EPD move " + std::to_string(m) + " not legal in " + entry.fen);
        FUZZ_CHECK(entry.mateIn >= 0, "negative mate distance in " + entry.fen);
        // The pass rule: not an avoid move, a best move when there are any,
        // and a mate (here in one move or none) when the entry asks for one.
        MoveGen gen(board);
        for (Move m = gen.next();; m = gen.next()) {
            for (Score score : {Score(0), Score(ScoreInfinity - 1)}) {
                bool asked =
                    !entry.bestMoves.empty() || !entry.avoidMoves.empty() || entry.mateIn > 0;
                bool passes = asked && m != MoveNone && !contains(entry.avoidMoves, m) &&
                              (entry.bestMoves.empty() || contains(entry.bestMoves, m)) &&
                              (entry.mateIn == 0 || score != 0);
                FUZZ_CHECK(epdPasses(entry, m, score) == passes, "pass rule in " + entry.fen);
            }
            if (m == MoveNone) break;
        }
    }

    std::string path = scratchFile("suite.epd");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
        FUZZ_CHECK(out.good(), "cannot write " + path);
    }
    std::vector<EpdEntry> loaded;
    bool ok = loadEpd(loaded, " " + path);
    std::remove(path.c_str());
    FUZZ_CHECK(ok && sameSuite(loaded, suite), "the file loader reads another suite");
    return 0;
}

} // namespace quill::fuzz
