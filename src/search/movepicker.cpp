#include "search/movepicker.h"

#include <utility>

namespace quill {

namespace {

// Programs by mode and situation: in check; not in check without a castling
// right; not in check with one.
constexpr uint32_t SearchInCheck[] = {1, 8, 9, 16, 17, 0};
constexpr uint32_t SearchNoCastle[] = {1, 2, 3, 8, 9, 12, 13, 14, 15, 0};
constexpr uint32_t SearchCastle[] = {1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 0};
// The legal mode hands out the board's own list of legal moves.
constexpr uint32_t Legal[] = {18, 21, 0};
constexpr uint32_t QsNoCastle[] = {1, 4, 5, 0};
constexpr uint32_t QsCastle[] = {1, 4, 5, 10, 11, 0};
constexpr uint32_t QsChecks[] = {1, 4, 5, 6, 7, 0};

// Ordering values by piece type (7: not a piece). The victim of an en-passant
// capture is read from the empty target square, hence 1 for type 0.
constexpr int VictimValue[8] = {1, 1, 2, 2, 3, 4, 1, 0};
constexpr int AttackerValue[8] = {0, 1, 2, 2, 3, 4, 0, 0};

constexpr int ScoreShift = 18;

} // namespace

MoveGen::MoveGen(const Board& b) : hints(nullptr), history(nullptr) { init(b, GenLegal); }

MoveGen::MoveGen(const Board& b, const Move* h, const HistoryTable* hist, MoveGenMode m)
    : hints(h), history(hist) {
    init(b, m);
}

void MoveGen::init(const Board& b, MoveGenMode m) {
    mode = m;
    board = &b;
    index = count = badCount = playedCount = 0;
    Color us = b.sideToMove;
    discoverersKnown = false;
    if (m != GenLegal) computeDiscoverers();
    pinned = b.pinnedPieces(us, b.kingSquare[us]);
    bool castle = b.castleRights[us] != 0;
    if (m == GenLegal)
        program = Legal;
    else if (b.inCheck)
        program = SearchInCheck;
    else if (m == GenQuiescenceChecks)
        program = QsChecks;
    else if (m == GenQuiescence)
        program = castle ? QsCastle : QsNoCastle;
    else
        program = castle ? SearchCastle : SearchNoCastle;
}

void MoveGen::computeDiscoverers() const {
    Color us = board->sideToMove;
    discoverersBb = board->discoveredCandidates(us, board->kingSquare[~us]);
    discoverersKnown = true;
}

bool MoveGen::wasPlayed(Move m) const {
    for (uint32_t i = 0; i < playedCount; ++i)
        if (played[i] == m) return true;
    return false;
}

void MoveGen::scoreCaptures() {
    const Board& b = *board;
    for (uint32_t i = 0; i < count; ++i) {
        Move m = moves[i];
        int score = movePromo(m);
        if (isCapture(m))
            score += 8 * (8 * VictimValue[pieceType(b.squares[moveTo(m)])] -
                          AttackerValue[pieceType(b.squares[moveFrom(m)])]);
        moves[i] = m | Move(score) << ScoreShift;
    }
}

void MoveGen::scoreQuiets() {
    const Board& b = *board;
    Color us = b.sideToMove;
    for (uint32_t i = 0; i < count; ++i) {
        Move m = moves[i];
        int h = history ? history->at(us, pieceType(b.squares[moveFrom(m)]), moveTo(m)) : 0;
        moves[i] = m | Move(h + HistoryLimit) << ScoreShift;
    }
}

// Safe captures first, then safe quiet evasions by history, then the evasions
// that lose material.
void MoveGen::scoreEvasions() {
    const Board& b = *board;
    Color us = b.sideToMove;
    for (uint32_t i = 0; i < count; ++i) {
        Move m = moves[i];
        int score = 0;
        const PieceType mover = pieceType(b.squares[moveFrom(m)]);
        // A legal king move goes to a square the enemy does not attack, so
        // its exchange value is what it takes, never below 0; an illegal one
        // is skipped whatever its place, so the order of the rest is the same.
        if (mover == King || b.see(m) >= 0) {
            if (isCapture(m))
                score =
                    8 * VictimValue[pieceType(b.squares[moveTo(m)])] - AttackerValue[mover] + 4095;
            else
                score = (history ? history->at(us, mover, moveTo(m)) : 0) + HistoryLimit;
        }
        moves[i] = m | Move(score) << ScoreShift;
    }
}

// Straight insertion sort, descending on the whole value: equal scores come
// out by descending move bits.
void MoveGen::sortMoves() {
    if (count < 2) return;
    // The largest value goes first, so that it stops every later shift and
    // the inner loop needs no bound check.
    uint32_t top = 0;
    for (uint32_t i = 1; i < count; ++i)
        if (moves[i] > moves[top]) top = i;
    std::swap(moves[0], moves[top]);
    for (uint32_t i = 2; i < count; ++i) {
        Move m = moves[i];
        uint32_t j = i;
        for (; moves[j - 1] < m; --j) moves[j] = moves[j - 1];
        moves[j] = m;
    }
}

Move MoveGen::next() {
    const Board& b = *board;
    for (;;) {
        switch (*program) {
        case PhaseEnd: return 0;
        case PhaseHashMove: {
            ++program;
            Move m = hints ? hints[0] & MoveMask : 0;
            if (m && (b.inCheck ? b.isValidMoveInCheck(m, pinned) : b.isValidMove(m, pinned))) {
                played[playedCount++] = m;
                return m;
            }
            break;
        }
        case PhaseGenCaptures:
            count = uint32_t(b.genCaptures(moves));
            index = 0;
            badCount = 0;
            scoreCaptures();
            sortMoves();
            ++program;
            break;
        case PhaseGoodCaptures:
            while (index < count) {
                Move m = moves[index++] & MoveMask;
                if (wasPlayed(m)) continue;
                if (b.see(m) < 0) {
                    // Deferred to the end; the list cannot overflow in a real
                    // position, but if it would, the move is tried now instead.
                    if (badCount < 128) {
                        badCaptures[badCount++] = m;
                        continue;
                    }
                }
                if (b.isLegal(m, pinned)) return m;
            }
            ++program;
            break;
        case PhaseGenQsCaptures:
            count = uint32_t(b.genQuiescenceCaptures(moves));
            index = 0;
            scoreCaptures();
            sortMoves();
            ++program;
            break;
        case PhaseQsCaptures:
            while (index < count) {
                Move m = moves[index++] & MoveMask;
                if (wasPlayed(m) || b.see(m) < 0) continue;
                if (b.isLegal(m, pinned)) return m;
            }
            ++program;
            break;
        case PhaseGenChecks:
            count = uint32_t(b.genQuietChecks(moves, discoverers()));
            index = 0;
            ++program;
            break;
        case PhaseChecks:
            while (index < count) {
                Move m = moves[index++];
                if (wasPlayed(m)) continue;
                if (isCastling(m) || b.isLegal(m, pinned)) return m;
            }
            ++program;
            break;
        case PhaseKiller1:
        case PhaseKiller2: {
            Move m = hints ? hints[*program == PhaseKiller1 ? 1 : 2] & MoveMask : 0;
            ++program;
            if (m && !wasPlayed(m) &&
                (b.inCheck ? b.isValidKillerInCheck(m, pinned) : b.isValidKiller(m, pinned))) {
                played[playedCount++] = m;
                return m;
            }
            break;
        }
        case PhaseGenCastling: {
            count = 0;
            index = 0;
            if (Move m = b.canCastle(true)) moves[count++] = m;
            if (Move m = b.canCastle(false)) moves[count++] = m;
            ++program;
            break;
        }
        case PhaseCastling:
            while (index < count) {
                Move m = moves[index++];
                if (!wasPlayed(m)) return m;
            }
            ++program;
            break;
        case PhaseGenQuiets:
            count = uint32_t(b.genQuiets(moves));
            index = 0;
            scoreQuiets();
            sortMoves();
            ++program;
            break;
        case PhaseQuiets:
            while (index < count) {
                Move m = moves[index++] & MoveMask;
                if (!wasPlayed(m) && b.isLegal(m, pinned)) return m;
            }
            ++program;
            break;
        case PhaseResetBad:
            index = 0;
            ++program;
            break;
        case PhaseBadCaptures:
            while (index < badCount) {
                Move m = badCaptures[index++];
                if (!wasPlayed(m) && b.isLegal(m, pinned)) return m;
            }
            ++program;
            break;
        case PhaseGenEvasions:
            count = uint32_t(b.genEvasions(moves));
            index = 0;
            scoreEvasions();
            sortMoves();
            ++program;
            break;
        case PhaseEvasions:
            while (index < count) {
                Move m = moves[index++] & MoveMask;
                if (!wasPlayed(m) && b.isLegalEvasion(m, pinned)) return m;
            }
            ++program;
            break;
        case PhaseGenLegal:
            count = uint32_t(b.genLegal(moves));
            index = 0;
            ++program;
            break;
        case PhaseUnchecked:
            if (index < count) return moves[index++];
            ++program;
            break;
        default: return 0;
        }
    }
}

} // namespace quill
