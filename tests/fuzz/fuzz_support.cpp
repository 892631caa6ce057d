// What the fuzz targets share: the table of targets, the failure report and
// scratch file names.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "core/notation.h"
#include "core/undo.h"
#include "fuzz_targets.h"
#include "protocol/protocol.h"
#include "protocol/tokens.h"
#include "search/movepicker.h"
#include "tools/perft.h"

namespace quill::fuzz {

const FuzzTarget fuzzTargets[] = {
    {"fen", fuzzFen},         {"move", fuzzMove},
    {"book", fuzzBook},       {"polyglot", fuzzPolyglot},
    {"lines", fuzzLines},     {"uci", fuzzUci},
    {"xboard", fuzzXboard},   {"epd", fuzzEpd},
    {"pgn", fuzzPgn},         {"tablebase", fuzzTablebase},
    {"network", fuzzNetwork},
};
const int fuzzTargetCount = int(std::size(fuzzTargets));

namespace {

bool inList(const Move* list, int n, Move m) {
    for (int i = 0; i < n; ++i)
        if (list[i] == m) return true;
    return false;
}

// Position, side, rights, en-passant square, clocks and derived fields.
void checkSame(const Board& a, const Board& b, const char* what) {
    FUZZ_CHECK(a.key == b.key && a.fen() == b.fen() && a.isValid() && b.isValid(),
               std::string(what) + ": " + a.fen() + " against " + b.fen());
}

// Every legal move: its coordinate texts read back as the move, and so do
// its SAN and, unless it castles, its long algebraic forms (Ng1f3, Ng1-f3,
// exd5 as e4xd5, e7e8=Q as e7e8Q too).
void checkWrittenMoves(const Board& board) {
    MoveGen gen(board);
    while (Move m = gen.next()) {
        // The position's own style, the king taking its rook and, outside
        // Chess960, the king's two-square step.
        std::vector<std::string> coords = {formatMove(board, m), formatCoordMove(board, m, true)};
        if (!board.chess960) coords.push_back(formatCoordMove(board, m, false));
        for (const std::string& coord : coords) {
            const char* cursor = coord.c_str();
            Move back = parseMove(board, cursor);
            FUZZ_CHECK(*cursor == 0 && (back & MoveMask) == m && board.isValidMove(back),
                       "coordinate text " + coord + " does not read back in " + board.fen());
        }
        std::vector<std::string> sans = {moveToSan(board, m)};
        if (!isCastling(m)) {
            char from[3] = {char('a' + fileOf(moveFrom(m))), char('8' - rowOf(moveFrom(m))), 0};
            char to[3] = {char('a' + fileOf(moveTo(m))), char('8' - rowOf(moveTo(m))), 0};
            std::string piece(1, "  NBRQK"[pieceType(board.pieceOn(moveFrom(m)))]);
            if (piece == " ") piece.clear();
            std::string promo = movePromo(m) ? std::string(1, "  NBRQ"[movePromo(m)]) : "";
            sans.push_back(piece + from + to + promo);
            sans.push_back(piece + from + (isCapture(m) ? "x" : "-") + to +
                           (promo.empty() ? "" : "=" + promo));
        }
        for (const std::string& san : sans) {
            const char* cursor = san.c_str();
            FUZZ_CHECK(parseSan(board, cursor) == m && *cursor == 0,
                       "SAN " + san + " does not read back in " + board.fen());
        }
    }
}

} // namespace

void checkPosition(const Board& board) {
    std::string fen = board.fen();
    FUZZ_CHECK(board.isValid(), "inconsistent board " + fen);

    Board again;
    FUZZ_CHECK(again.fromFen(fen.c_str()) != nullptr, "own FEN rejected: " + fen);
    checkSame(again, board, "FEN read back");
    FUZZ_CHECK(again.castleRights[0] == board.castleRights[0] &&
                   again.castleRights[1] == board.castleRights[1],
               "castling rights read back differently: " + fen);

    Move legal[MaxMoves];
    int n = 0;
    MoveGen gen(board);
    while (Move m = gen.next()) {
        FUZZ_CHECK(n < MaxMoves, "more legal moves than a move list holds: " + fen);
        FUZZ_CHECK(!inList(legal, n, m), "a legal move handed out twice: " + fen);
        legal[n++] = m;
    }
    FUZZ_CHECK(board.countLegalMoves() == n, "legal move count differs from the list: " + fen);

    // The validity test of arbitrary values (hash moves, text from outside)
    // against the generator: every move a piece of the side to move could
    // try, with the flags a reader would set.
    Color us = board.sideToMove;
    for (int from = 0; from < 64; ++from) {
        Piece piece = board.squares[from];
        if (piece == NoPieceCode || pieceColor(piece) != us) continue;
        for (int to = 0; to < 64; ++to) {
            Move m = makeMove(Square(from), Square(to));
            if (board.squares[to] != NoPieceCode) m |= MoveCapture;
            Move tries[6] = {m, m ^ MoveCapture, m | MoveCastling};
            int k = 3;
            if (pieceType(piece) == Pawn) {
                tries[k++] = makeMove(Square(from), Square(to), MoveEnPassant);
                tries[k++] = m | Move(Queen) << 12;
                tries[k++] = m | Move(Knight) << 12;
            }
            for (int i = 0; i < k; ++i)
                FUZZ_CHECK(board.isValidMove(tries[i]) == inList(legal, n, tries[i]),
                           "validity test and generator disagree on move " +
                               std::to_string(tries[i]) + " in " + fen);
        }
    }

    uint64_t leaves = 0;
    for (int i = 0; i < n; ++i) {
        Board child = board;
        UndoInfo undo;
        child.makeMove(legal[i], undo, child.givesCheck(legal[i], gen.discoverers()));
        FUZZ_CHECK(child.isValid(),
                   "inconsistent child after move " + std::to_string(legal[i]) + " in " + fen);
        leaves += uint64_t(child.countLegalMoves());
        child.unmakeMove(undo);
        checkSame(child, board, "unmake");
    }
    checkWrittenMoves(board);

    Board copy = board;
    FUZZ_CHECK(perft(copy, 2) == leaves, "perft 2 differs from the children's counts: " + fen);
    checkSame(copy, board, "perft");
}

bool limitDevCommand(const std::string& line, std::string& out) {
    size_t position = 0;
    std::string token = nextToken(line, position);
    if (token == "bench" || token == "pbench" || token == "pbook") {
        out.clear();
        return true;
    }
    // Files named by the input are not read (nor the filter's output
    // written): the file readers have targets of their own.
    if (token == "loadepd" || token == "filterpgn") {
        out = token + " " + scratchFile("no-such-file");
        return true;
    }
    if (token != "perft" && token != "divide") return false;
    std::string arg = nextToken(line, position);
    out = !arg.empty() && parseInt(arg) > 2 ? token + " 2" : line;
    return true;
}

std::vector<std::string> outputLines(const std::string& output) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < output.size();) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        lines.push_back(output.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string currentInput;

void fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what.c_str());
    if (!currentInput.empty()) std::fprintf(stderr, "input: %s\n", currentInput.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string scratchFile(const char* stem) {
    // One name per process and stem: parallel fuzzing jobs do not collide.
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    return (dir / ("quill-fuzz-" + std::to_string(long(getpid())) + "-" + stem)).string();
}

} // namespace quill::fuzz
