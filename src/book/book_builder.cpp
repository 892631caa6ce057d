// Book lines from deep searches.
#include "book/book_builder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "core/notation.h"
#include "search/search.h"

namespace quill {

namespace {

void writeLine(std::ostream& out, const std::vector<Move>& line) {
    Board scratch;
    scratch.reset();
    std::string text;
    for (Move m : line) {
        text += moveToSan(scratch, m);
        text += ' ';
        UndoInfo undo;
        Bitboard discoverers = scratch.discoveredCandidates(
            scratch.sideToMove, scratch.kingSquare[~scratch.sideToMove]);
        scratch.makeMove(m, undo, scratch.givesCheck(m, discoverers));
    }
    text += '\n';
    out << text;
    out.flush();
}

} // namespace

int lineBreadth(int ply, int remaining) {
    if (remaining == 1) return 1;
    int breadth = ply < 8 ? 16 >> ply : 0;
    return std::clamp(breadth, 2, 8);
}

uint64_t buildLines(std::ostream& out, std::set<uint64_t>& visited, Board& board, Search& search,
                    std::vector<Move>& line, int ply, int remaining,
                    const BookLineSettings& settings, const std::function<void()>& onLine) {
    if (visited.count(board.key)) return 0;

    // One line per candidate: the search scores as many root moves as the
    // node considers, so every candidate's score is a real one.
    const int breadth = lineBreadth(ply, remaining);
    SearchLimits limits;
    limits.depth = int8_t(std::clamp(settings.depth, 1, MaxIterations));
    limits.multiPV = breadth;
    search.tt->clear();
    search.clearLearned();
    search.gameKeys.clearKeys();
    search.gameKeys.pushKey(board.key, true);
    search.iterate(board, limits, true);
    visited.insert(board.key);

    std::vector<Move> candidates;
    const uint32_t considered = std::min(search.roots.count, uint32_t(breadth));
    for (uint32_t i = 0; i < considered; ++i) {
        const RootMove& rm = search.roots.at(i);
        if (std::abs(rm.score) <= settings.window) candidates.push_back(rm.move);
    }
    if (candidates.empty()) return 0;

    if (remaining < 1) {
        writeLine(out, line);
        if (onLine) onLine();
        return 1;
    }
    uint64_t total = 0;
    const Bitboard discoverers =
        board.discoveredCandidates(board.sideToMove, board.kingSquare[~board.sideToMove]);
    for (Move m : candidates) {
        UndoInfo undo;
        board.makeMove(m, undo, board.givesCheck(m, discoverers));
        line.push_back(m);
        total +=
            buildLines(out, visited, board, search, line, ply + 1, remaining - 1, settings, onLine);
        line.pop_back();
        board.unmakeMove(undo);
    }
    return total;
}

uint64_t buildBookLines(const std::string& path, const BookLineSettings& settings,
                        const std::function<void()>& onLine, bool& written) {
    auto search = std::make_unique<Search>();
    auto table = std::make_unique<TransTable>();
    if (!table->resize(settings.tableBytes)) table->resize(1 << 20);
    search->tt = table.get();

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::set<uint64_t> visited;
    Board board;
    board.reset();
    std::vector<Move> line;
    uint64_t count =
        buildLines(out, visited, board, *search, line, 0, settings.lineLength, settings, onLine);
    out.close();
    written = bool(out);
    return count;
}

} // namespace quill
