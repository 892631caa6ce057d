/*
 * Keeps a game as a start position, a current position and the list of moves between them, and
 * judges from these whether it has ended. Moves enter through play, which matches them against the
 * generated legal moves and stores the key of the position being left. The repetition tests
 * compare those keys, and undo replays the list. The list's length numbers the current position,
 * and chainStart must not exceed it.
 */
#include "core/game.h"

#include <cassert>

namespace quill {

namespace {

Bitboard bothSides(const Board& board, PieceType t) {
    return board.pieces(t, White) | board.pieces(t, Black);
}

// Captures, promotions, castling and pawn moves: no earlier position can
// come back after them.
bool isIrreversible(const Board& before, Move m) {
    return movePromo(m) != NoPiece || isCastling(m) || isCapture(m) ||
           pieceType(before.pieceOn(moveFrom(m))) == Pawn;
}

} // namespace

bool insufficientMatingMaterial(const Board& board) {
    if (bothSides(board, Pawn) | bothSides(board, Rook) | bothSides(board, Queen)) return false;
    Bitboard knights = bothSides(board, Knight), bishops = bothSides(board, Bishop);
    if (bishops == 0) return popCount(knights) <= 1;
    if (knights != 0) return false;
    return (bishops & ~LightSquares) == 0 || (bishops & ~DarkSquares) == 0;
}

bool fiftyMoveDraw(const Board& board) {
    return board.halfmoveClock >= 100 && board.countLegalMoves() > 0;
}

Move findLegalMove(const Board& position, Move move) {
    Move wanted = move & MoveMask;
    if (wanted == 0) return 0;
    Move legal[MaxMoves];
    const int count = position.genLegal(legal);
    for (int i = 0; i < count; ++i)
        if (legal[i] == wanted) return legal[i];
    return 0;
}

Game::Game() {
    Board standard;
    standard.reset();
    reset(standard);
}

void Game::reset(const Board& start) {
    startBoard = start;
    current = start;
    history.clear();
    chainStart = 0;
}

bool Game::play(Move move) {
    UndoInfo undo;
    bool irreversible = true; // a null move breaks every repetition chain too
    if ((move & MoveMask) == NullMove) {
        if (current.inCheck) return false;
        history.push_back({current.key, NullMove});
        current.makeNullMove(undo);
    } else {
        Move legal = findLegalMove(current, move);
        if (legal == 0) return false;
        irreversible = isIrreversible(current, legal);
        history.push_back({current.key, legal});
        current.play(legal, undo);
    }
    // Set after the push, so it numbers the position just reached: if the 11th ply is a capture,
    // chainStart becomes 11 and wouldRepeat no longer looks at entries 0 to 10.
    if (irreversible) chainStart = history.size();
    if (current.sideToMove == White) current.nextMoveNumber();
    return true;
}

bool Game::undo() {
    if (history.empty()) return false;
    // A copy is needed because reset clears history and play fills it again. Replaying also
    // rebuilds chainStart, which no entry stores.
    std::vector<HistoryEntry> replay(history.begin(), history.end() - 1);
    reset(startBoard);
    for (const HistoryEntry& entry : replay) {
        [[maybe_unused]] const bool replayed = play(entry.move);
        assert(replayed); // each was played here before
    }
    return true;
}

bool Game::isThreefold() const {
    int found = 0;
    // The current position has no entry yet, so the newest one with the same side to move lies two
    // back. Two matches there make this the third occurrence.
    for (int i = int(history.size()) - 2; i >= 0; i -= 2)
        if (history[size_t(i)].key == current.key && ++found == 2) return true;
    return false;
}

bool Game::wouldRepeat(Move move) const {
    Move legal = findLegalMove(current, move);
    if (legal == 0) return true;
    Board after = current;
    UndoInfo undo;
    after.play(legal, undo);
    // Position k stands before move k; those with the side to move of the
    // position after the move are 1, 3, 5 ... plies before the current one.
    for (int64_t k = int64_t(history.size()) - 1; k >= int64_t(chainStart); k -= 2)
        if (history[size_t(k)].key == after.key) return true;
    return false;
}

GameResult Game::result() const {
    const bool canMove = current.countLegalMoves() > 0;
    // With the clock at 100 and no move left this test fails, so a mate is still reported below. A
    // stalemate with too little material comes out as ResultMaterial, as that test runs first.
    if (current.halfmoveClock >= 100 && canMove) return ResultFiftyMoves;
    if (insufficientMatingMaterial(current)) return ResultMaterial;
    if (canMove) return isThreefold() ? ResultThreefold : ResultNone;
    if (current.inCheck) return current.sideToMove == Black ? ResultWhiteMates : ResultBlackMates;
    return ResultStalemate;
}

} // namespace quill
