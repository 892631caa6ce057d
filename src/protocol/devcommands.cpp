// Developer commands shared by both protocols: board dump, search benchmark,
// perft self-test, perft and divide on the current position, book listing,
// EPD suites, the PGN position filter and the book line builder.
// They write their lines directly, under the output mutex; those that search
// or write files first stop a running search with its report.
#include "protocol/devcommands.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iomanip>
#include <iterator>
#include <memory>
#include <sstream>

#include "book/book.h"
#include "book/book_builder.h"
#include "book/book_places.h"
#include "core/notation.h"
#include "core/undo.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "eval/nnue.h"
#include "protocol/options.h"
#include "protocol/output.h"
#include "protocol/session.h"
#include "protocol/tokens.h"
#include "search/movepicker.h"
#include "search/search.h"
#include "search/sync.h"
#include "tools/bench.h"
#include "tools/buildinfo.h"
#include "tools/perft.h"
#include "tools/pgn.h"

namespace quill {

namespace {

// The rest of a command line as a file name: without the line's carriage
// return, should the line have come with a Windows line end.
std::string withoutCarriageReturn(std::string text) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

// The optional limit after a command word: a name and a positive decimal
// number ("depth 6"). `name` stays empty when the line ends; false when the
// number is missing or not positive.
bool readLimit(const std::string& line, size_t& position, std::string& name, uint64_t& n) {
    name = nextToken(line, position);
    if (name.empty()) return true;
    std::string value = nextToken(line, position);
    n = value.empty() || value[0] < '0' || value[0] > '9' ? 0 : parseUint64(value);
    return n != 0;
}

// Lines that leave a running perft alone: they only read or print.
bool onlyReads(const std::string& token) {
    static const char* const readers[] = {"",     "isready", "ping",     "d",
                                          "dump", "eval",    "compiler", "book"};
    return std::find(std::begin(readers), std::end(readers), token) != std::end(readers);
}

} // namespace

// A perft or divide of one position, counted on a thread of its own so that
// the command loop goes on reading; "stop" ends it within moments.
class PerftRun : public Thread {
  public:
    PerftRun(const Board& position, int perftDepth, bool perMove, Output& sink)
        : board(position), depth(perftDepth), divide(perMove), out(sink) {}
    ~PerftRun() override { stopAndJoin(); }

    void run() override {
        const uint32_t start = clockMs();
        bool complete = true;
        if (!divide) {
            const uint64_t count = perft(board, depth, stopping, complete);
            out.printLine(complete ? std::to_string(count) + " nodes"
                                   : "perft stopped after " + std::to_string(count) + " nodes");
        } else {
            countEachMove(complete);
        }
        out.printLine("took " + std::to_string(clockMs() - start) + " ms");
        over.set();
    }
    void requestExit() override { stopping = true; }
    void waitUntilOver() { over.wait(); }
    bool isOver() { return over.isSet(); }

  private:
    // Divide: each move's count, then the sum; a stop leaves out the move
    // being counted.
    void countEachMove(bool& complete) {
        MoveGen gen(board);
        uint64_t total = 0;
        int moves = 0;
        while (Move move = gen.next()) {
            uint64_t count = 1;
            if (depth > 1) {
                Board child = board;
                UndoInfo undo;
                child.makeMove(move, undo, child.givesCheck(move, gen.discoverers()));
                count = perft(child, depth - 1, stopping, complete);
            }
            if (!complete) break;
            out.printLine(moveToSan(board, move) + " " + std::to_string(count));
            total += count;
            ++moves;
        }
        out.printLine(std::to_string(moves) + (complete ? " moves " : " moves counted, stopped: ") +
                      std::to_string(total) + " nodes");
    }

    Board board;
    const int depth;
    const bool divide;
    Output& out;
    std::atomic<bool> stopping{false};
    Event over{false};
};

bool DevCommands::run(Session& session, const std::string& token, const std::string& line,
                      size_t& position) {
    if (token == "dump" || token == "d") {
        cmdDump();
    } else if (token == "eval") {
        cmdEval();
    } else if (token == "bench") {
        cmdBench(session, line, position);
    } else if (token == "flip") {
        cmdFlip();
    } else if (token == "compiler") {
        for (const std::string& text : buildInfo()) out.printLine(text);
    } else if (token == "pbench") {
        cmdPbench();
    } else if (token == "perft") {
        cmdPerft(session, line, position, false);
    } else if (token == "divide") {
        cmdPerft(session, line, position, true);
    } else if (token == "book") {
        cmdBook(session);
    } else if (token == "filterpgn") {
        cmdFilterPgn(line.substr(std::min(position, line.size())));
    } else if (token == "loadepd") {
        cmdLoadEpd(session, line.substr(std::min(position, line.size())));
    } else if (token == "runepd") {
        cmdRunEpd(session, line, position);
    } else if (token == "pbook") {
        cmdPbook(session, line, position);
    } else {
        return false;
    }
    return true;
}

// Only prints: a running search goes on. The score comes from an evaluator
// of its own, as the search's belongs to the search thread.
void DevCommands::cmdDump() {
    const Board& board = engine.getBoard();
    out.printText(boardDrawing(board));
    Eval eval;
    out.printLine("eval: " + std::to_string(eval.trace(board).score));
}

namespace {

// Tenths of a centipawn as centipawns with one decimal: -5 is "-0.5".
std::string tenths(int32_t value) {
    const int64_t magnitude = value < 0 ? -int64_t(value) : value;
    std::string text = value < 0 ? "-" : "";
    text += std::to_string(magnitude / 10);
    text += '.';
    text += char('0' + magnitude % 10);
    return text;
}

// One row of the term table: a name, then the White, Black and total pairs
// ("--" where a term has no share by colour).
std::string traceRow(const std::string& name, const Tapered* white, const Tapered* black,
                     const Tapered& total) {
    std::ostringstream row;
    row << std::setw(13) << name;
    for (const Tapered* pair : {white, black, &total}) {
        row << " |" << std::setw(9) << (pair ? tenths(pair->mg) : "--") << std::setw(9)
            << (pair ? tenths(pair->eg) : "--");
    }
    return row.str() + "\n";
}

} // namespace

// The evaluation term by term, in centipawns: each colour's share from its
// own side, the net share from White's, then the phase, the blended score
// from White's side and the score as evaluate returns it (as "dump" prints).
void DevCommands::cmdEval() {
    const Board& board = engine.getBoard();
    Eval eval;
    const EvalTrace t = eval.trace(board);
    static const char* const Names[TermCount] = {"material", "piece-square", "pawns",
                                                 "knights",  "bishops",      "rooks",
                                                 "queens",   "king safety"};
    std::ostringstream head;
    head << std::setw(13) << ""
         << " |" << std::setw(18) << "White"
         << " |" << std::setw(18) << "Black"
         << " |" << std::setw(18) << "Total"
         << "\n"
         << std::setw(13) << "centipawns";
    for (int group = 0; group < 3; ++group)
        head << " |" << std::setw(9) << "mg" << std::setw(9) << "eg";
    std::string text = head.str() + "\n";
    for (int term = 0; term < TermCount; ++term) {
        const Tapered& white = t.terms[term][White];
        const Tapered& black = t.terms[term][Black];
        text += traceRow(Names[term], &white, &black, white - black);
    }
    text += traceRow("endgame", nullptr, nullptr, t.endgame);
    text += traceRow("total", nullptr, nullptr, t.total);
    text += "phase " + std::to_string(t.phase) + " of 256 (256 middle game, 0 endgame)\n";
    text += "tapered " + std::to_string(t.whiteScore) + " (White's view)\n";
    text += "eval: " + std::to_string(t.score) + " (" +
            (board.sideToMove == White ? "White" : "Black") + " to move, bonus " +
            std::to_string(SideToMoveBonus) + " included)\n";
    // The network's score beside the table when the engine evaluates with it
    // (a limited strength plays with the classical evaluation).
    const nnue::Network* net = engine.activeNetwork();
    if (net && !engine.getSearch().strengthLimited()) {
        auto acc = std::make_unique<nnue::Accumulator>();
        nnue::refresh(*net, board, *acc);
        text += "network " + engine.networkName() + ": " +
                std::to_string(nnue::evaluate(*net, *acc, board.sideToMove)) +
                " (side to move's view)\n";
    }
    out.printText(text);
}

// "bench [hash MB] [threads] [depth] [nnue]": without arguments the search's
// signature (1 MB, one thread, depth 13). A hash size or thread count
// beyond a bound takes it; the depth is a whole number of iterations the
// search has, 1 to MaxIterations, or an error; "nnue" last searches with the
// network (as Use NNUE on does).
void DevCommands::cmdBench(Session& session, const std::string& line, size_t& position) {
    const std::string usage = "bench takes [hash MB] [threads] [depth] [nnue]";
    BenchSettings settings;
    int32_t* fields[] = {&settings.hashMb, &settings.threads};
    const int32_t bounds[][2] = {{1, MaxHashMb}, {1, MaxThreads}};
    bool withNetwork = false;
    for (size_t i = 0;; ++i) {
        std::string arg = nextToken(line, position);
        if (arg.empty()) break;
        if (arg == "nnue" && nextToken(line, position).empty()) {
            withNetwork = true;
            break;
        }
        if (i < std::size(fields)) {
            if (arg[0] < '0' || arg[0] > '9') {
                session.reportError(usage, line);
                return;
            }
            *fields[i] = int32_t(std::clamp<uint64_t>(parseUint64(arg), uint64_t(bounds[i][0]),
                                                      uint64_t(bounds[i][1])));
            continue;
        }
        int64_t depth = 0;
        if (i > std::size(fields) || !readInteger(arg, depth)) {
            session.reportError(usage, line);
            return;
        }
        if (depth < 1 || depth > MaxIterations) {
            session.reportError("bench depth goes from 1 to " + std::to_string(MaxIterations),
                                line);
            return;
        }
        settings.depth = int(depth);
    }
    engine.stopAndReport();
    settings.network = withNetwork ? engine.loadedNetwork() : engine.activeNetwork();
    if (withNetwork && !settings.network) return; // the note said why
    BenchResult result = runBench(settings);
    if (!result.tableAllocated) {
        session.reportError("couldn't set hash size", line);
        return;
    }
    fixedFloats = true;
    out.printLine(std::to_string(result.nodes) + " nodes in " + std::to_string(result.ms) +
                  " msec (" + std::to_string(result.nps) + " nps)");
    if (!result.complete) out.printLine("bench: incomplete set-up, the count is no signature");
}

// The position with the colours swapped: White's pieces become Black's on
// the mirrored squares, the other side moves, castling rights and the
// en-passant square follow. The evaluation of both must be the same.
void DevCommands::cmdFlip() {
    engine.stopAndReport();
    std::istringstream fields(engine.getBoard().fen());
    std::string placement, side, castling, enPassant, halfmoves, moveNumber;
    fields >> placement >> side >> castling >> enPassant >> halfmoves >> moveNumber;
    auto swapCase = [](std::string text) {
        for (char& c : text)
            if (std::isalpha(static_cast<unsigned char>(c))) c = char(c ^ 0x20);
        return text;
    };
    std::string ranks, rank;
    std::istringstream rows(placement);
    while (std::getline(rows, rank, '/')) ranks = ranks.empty() ? rank : rank + '/' + ranks;
    if (enPassant.size() == 2) enPassant[1] = char('1' + '8' - enPassant[1]);
    Board flipped;
    flipped.reset();
    const std::string fen = swapCase(ranks) + (side == "w" ? " b " : " w ") +
                            (castling == "-" ? castling : swapCase(castling)) + ' ' + enPassant +
                            ' ' + halfmoves + ' ' + moveNumber;
    if (flipped.fromFen(fen)) engine.setPosition(flipped);
}

void DevCommands::cmdPbench() {
    engine.stopAndReport();
    int n = 0;
    while (perftSelfTest[n].fen != nullptr) ++n;
    auto number = [this](double value) {
        std::ostringstream text;
        if (fixedFloats) text << std::fixed;
        text << value;
        return text.str();
    };
    int failures = 0;
    const uint32_t start = clockMs();
    for (int i = 0; i < n; ++i) {
        const PerftCase& entry = perftSelfTest[i];
        out.printLine("position " + std::to_string(i + 1) + "/" + std::to_string(n) + " : " +
                      entry.fen);
        Board board;
        if (board.fromFen(entry.fen) == nullptr) {
            out.printLine("ILLEGAL FEN!");
            return;
        }
        const uint32_t t0 = clockMs();
        uint64_t count = entry.depth == 0 ? 1 : perft(board, entry.depth);
        double elapsed = double(clockMs() - t0);
        out.printLine("perft(" + std::to_string(entry.depth) + ") = " + std::to_string(count));
        out.printLine("took " + number(elapsed / 1000) + " sec, " +
                      number(double(count) / 1000 / elapsed) + " Mnps");
        if (count == entry.count) {
            out.printLine("passed");
        } else {
            out.printLine("FAILED!");
            ++failures;
        }
    }
    out.printLine("total " + number(double(clockMs() - start) / 1000) + " sec");
    if (failures)
        out.printLine(std::to_string(failures) + " / " + std::to_string(n) + " FAILED!");
    else
        out.printLine("ALL OK");
}

// "perft N" and "divide N" with N read as "go depth" reads it; a depth beyond
// the deepest iteration counts that deep.
void DevCommands::cmdPerft(Session& session, const std::string& line, size_t& position,
                           bool divide) {
    const std::string name = divide ? "divide" : "perft";
    std::string arg = nextToken(line, position);
    if (arg.empty()) {
        session.reportError(name + " arg expected", line);
        return;
    }
    int64_t depth = 0;
    if (!readInteger(arg, depth) || depth < 1) {
        session.reportError(name + " requires int parameter", line);
        return;
    }
    // After a position that failed there is nothing the interface knows to count.
    if (!session.hasPosition()) {
        session.reportError("no valid position", line);
        return;
    }
    engine.stopAndReport();
    endPerft(true);
    auto count = std::make_unique<PerftRun>(
        engine.getBoard(), int(std::min<int64_t>(depth, MaxIterations)), divide, out);
    // Without a thread of its own it counts here, to the end.
    if (!count->start()) {
        count->run();
        return;
    }
    perftRun = std::move(count);
}

// Only prints: a running search goes on (it never reads the book).
void DevCommands::cmdBook(Session& session) {
    session.printNote(bookNote(engine.bookFile(), engine.bookFilesTried()));
    for (const std::string& text : bookListing(engine.getBook(), engine.getBoard()))
        out.printLine(text);
}

void DevCommands::cmdFilterPgn(const std::string& rest) {
    engine.stopAndReport();
    std::string text = withoutCarriageReturn(rest);
    std::string path = !text.empty() && text[0] == ' ' ? text.substr(1) : text;
    const std::string output = "filterPgn_out.fen";
    const FilterResult result = filterPgn(path, output);
    const std::string notWritten = "failed to write " + output;
    if (!result.opened) {
        out.printLine("failed to parse " + text);
    } else if (result.fault.game != 0) {
        // A file cut off in its last game: the games before it are written.
        std::string games = std::to_string(result.games) + (result.games == 1 ? " game" : " games");
        out.printLine("failed to parse " + text + ": game " + std::to_string(result.fault.game) +
                      " (line " + std::to_string(result.fault.line) + "): " + result.fault.what +
                      "; " + (result.written ? games + " written to " + output : notWritten));
    } else {
        out.printLine(result.written ? "all ok" : notWritten);
    }
}

void DevCommands::cmdLoadEpd(Session& session, const std::string& rest) {
    std::vector<EpdNote> notes;
    if (!loadEpd(epdSuite, rest, &notes)) {
        out.printLine("failed to load epd!");
        return;
    }
    // What was skipped, but not a screenful for a file that is no suite.
    constexpr size_t MaxNotes = 20;
    for (size_t i = 0; i < notes.size() && i < MaxNotes; ++i)
        session.printNote("line " + std::to_string(notes[i].line) + ": " + notes[i].text);
    if (notes.size() > MaxNotes)
        session.printNote(std::to_string(notes.size() - MaxNotes) + " more skipped");
}

// "runepd" searches each position to depth 2; "runepd depth N", "runepd
// movetime MS" or "runepd nodes N" set another limit.
void DevCommands::cmdRunEpd(Session& session, const std::string& line, size_t& position) {
    EpdLimit limit;
    std::string kind;
    uint64_t n = 0;
    if (!readLimit(line, position, kind, n) ||
        (!kind.empty() && kind != "depth" && kind != "movetime" && kind != "nodes")) {
        session.reportError("runepd takes depth N, movetime MS or nodes N", line);
        return;
    }
    if (!kind.empty()) {
        if (kind == "depth") limit.depth = int32_t(std::min<uint64_t>(n, MaxIterations));
        if (kind == "movetime") {
            limit.depth = 0;
            limit.moveTime = int32_t(std::min<uint64_t>(n, 0x7FFFFFFF));
        }
        if (kind == "nodes") {
            limit.depth = 0;
            limit.nodes = n;
        }
    }
    engine.stopAndReport();
    uint32_t passed = runEpd(epdSuite, limit);
    out.printLine(std::to_string(passed) + " out of " + std::to_string(epdSuite.size()) +
                  " positions passed");
}

// "pbook" searches each node to depth 18; "pbook depth N" sets another
// depth. The build runs beside the command loop until it is over or "stop"
// or "quit" ends it.
void DevCommands::cmdPbook(Session& session, const std::string& line, size_t& position) {
    BookLineSettings settings;
    std::string kind;
    uint64_t n = 0;
    if (!readLimit(line, position, kind, n) || (!kind.empty() && kind != "depth")) {
        session.reportError("pbook takes depth N", line);
        return;
    }
    if (!kind.empty()) settings.depth = int(std::min<uint64_t>(n, MaxIterations));
    if (bookBuild && !bookBuild->isOver()) {
        session.reportError("pbook is already running", line);
        return;
    }
    engine.stopAndReport();
    endBookBuild(false);
    auto build = std::make_unique<BookLineBuild>(settings);
    // The file is checked before hours of searching.
    if (!build->open("booklines.txt")) {
        out.printLine("can't write outfile");
        out.printLine("positions: 0");
        return;
    }
    // Both run on the build's thread.
    auto dots = std::make_shared<bool>(false);
    build->onLine = [this, dots] {
        out.printText(".");
        *dots = true;
    };
    build->onEnd = [this, dots](uint64_t lines, bool written) {
        // The progress dots get their line end before the closing lines.
        if (*dots) out.printText("\n");
        if (!written) out.printLine("can't write outfile");
        out.printLine("positions: " + std::to_string(lines));
    };
    // Without a thread of its own it runs here, as long as it takes.
    if (!build->start()) {
        build->run();
        return;
    }
    bookBuild = std::move(build);
}

bool DevCommands::interrupt(const std::string& line, bool uci) {
    if (stopBookBuild(line, uci)) return true;
    if (!perftRun || perftRun->isOver()) return false;
    size_t position = 0;
    const std::string token = nextToken(line, position);
    if (onlyReads(token)) return false;
    endPerft(true);
    // "stop" was meant for the count; no search runs beside it.
    return token == "stop";
}

void DevCommands::endPerft(bool stop) {
    if (!perftRun) return;
    if (!stop) perftRun->waitUntilOver();
    perftRun.reset(); // stops the count, if it still runs, and joins
}

bool DevCommands::stopBookBuild(const std::string& line, bool uci) {
    if (!bookBuild) return false;
    size_t position = 0;
    std::string token = nextToken(line, position);
    if ((token != "stop" && token != "quit") || bookBuild->isOver()) return false;
    endBookBuild(true);
    // In UCI "stop" also ends a search; in xboard it is no command of the
    // protocol and ends only the build. "quit" goes on to the handler.
    return token == "stop" && !uci;
}

DevCommands::DevCommands(Engine& boundEngine, Output& sink) : engine(boundEngine), out(sink) {}

DevCommands::~DevCommands() {
    endPerft(false);
    endBookBuild(false);
}

void DevCommands::endBookBuild(bool stop) {
    if (!bookBuild) return;
    if (!stop) bookBuild->waitUntilOver();
    bookBuild.reset(); // stops the build, if it still runs, and joins
}

} // namespace quill
