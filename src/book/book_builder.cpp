// Book lines from deep searches.
#include "book/book_builder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "core/game.h"
#include "core/notation.h"
#include "search/private_search.h"
#include "search/search.h"

namespace quill {

namespace {

void writeLine(std::ostream& out, const std::vector<Move>& line) {
    Game game;
    std::string text;
    for (Move m : line) {
        text += moveToSan(game.board(), m);
        text += ' ';
        if (!game.play(m)) break;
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

uint64_t buildLines(std::ostream& out, std::set<uint64_t>& visited, Board& board,
                    PrivateSearch& search, std::vector<Move>& line, int ply, int remaining,
                    const BookLineSettings& settings, const std::function<void()>& onLine,
                    const std::atomic<bool>* stop) {
    auto halted = [&] { return !out || (stop && stop->load(std::memory_order_relaxed)); };
    if (halted() || visited.count(board.key)) return 0;

    // One line per candidate: the search scores as many root moves as the
    // node considers, so every candidate's score is a real one.
    const int breadth = lineBreadth(ply, remaining);
    SearchLimits limits;
    limits.depth = int8_t(std::clamp(settings.depth, 1, MaxIterations));
    limits.multiPV = breadth;
    search.clear();
    search.run(board, limits);
    // A search cut short has no scores to trust, and its node is not marked
    // as visited.
    if (halted()) return 0;
    visited.insert(board.key);

    std::vector<Move> candidates;
    const RootMoveList& roots = search.search().rootMoves();
    const uint32_t considered = std::min(roots.count, uint32_t(breadth));
    for (uint32_t i = 0; i < considered; ++i) {
        const RootMove& rm = roots.at(i);
        if (std::abs(rm.score) <= settings.window) candidates.push_back(rm.move);
    }
    if (candidates.empty()) return 0;

    if (remaining < 1) {
        writeLine(out, line);
        if (!out) return 0;
        if (onLine) onLine();
        return 1;
    }
    uint64_t total = 0;
    for (Move m : candidates) {
        UndoInfo undo;
        board.play(m, undo);
        line.push_back(m);
        total += buildLines(out, visited, board, search, line, ply + 1, remaining - 1, settings,
                            onLine, stop);
        line.pop_back();
        board.unmakeMove(undo);
    }
    return total;
}

BookLineBuild::BookLineBuild(const BookLineSettings& buildSettings)
    : settings(buildSettings), search(std::make_unique<PrivateSearch>(settings.tableBytes)) {}

// The thread, if any, ends before the search it uses.
BookLineBuild::~BookLineBuild() { stopAndJoin(); }

bool BookLineBuild::open(const std::string& path) {
    out.open(path, std::ios::binary | std::ios::trunc);
    return bool(out);
}

uint64_t BookLineBuild::build(const std::function<void()>& lineWritten) {
    // Without its table nothing is searched, and so no line is written.
    if (!out.is_open() || !search->ready()) return 0;
    std::set<uint64_t> visited;
    Board board;
    board.reset();
    std::vector<Move> line;
    return buildLines(out, visited, board, *search, line, 0, settings.lineLength, settings,
                      lineWritten, &stopping);
}

void BookLineBuild::stop() {
    stopping.store(true, std::memory_order_relaxed);
    search->search().halt();
}

void BookLineBuild::run() {
    uint64_t lines = build(onLine);
    if (onEnd) onEnd(lines, written());
    over.set();
}

void BookLineBuild::requestExit() {
    // A search clears its stop flag as it starts: a stop that came just
    // before is renewed until the build is over.
    do stop();
    while (!over.wait(10));
}

} // namespace quill
