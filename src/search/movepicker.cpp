#include "search/movepicker.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quill {

namespace {

// Programs by mode and situation: in check; not in check without a castling
// right; not in check with one.
constexpr uint32_t SearchInCheck[] = {PhaseHashMove,    PhaseKiller1,  PhaseKiller2,
                                      PhaseGenEvasions, PhaseEvasions, PhaseEnd};
constexpr uint32_t SearchNoCastle[] = {
    PhaseHashMove,  PhaseGenCaptures, PhaseGoodCaptures, PhaseKiller1,     PhaseKiller2,
    PhaseGenQuiets, PhaseQuiets,      PhaseResetBad,     PhaseBadCaptures, PhaseEnd};
constexpr uint32_t SearchCastle[] = {PhaseHashMove, PhaseGenCaptures, PhaseGoodCaptures,
                                     PhaseKiller1,  PhaseKiller2,     PhaseGenCastling,
                                     PhaseCastling, PhaseGenQuiets,   PhaseQuiets,
                                     PhaseResetBad, PhaseBadCaptures, PhaseEnd};
// The legal mode hands out the board's own list of legal moves.
constexpr uint32_t Legal[] = {PhaseGenLegal, PhaseUnchecked, PhaseEnd};
constexpr uint32_t QsNoCastle[] = {PhaseHashMove, PhaseGenQsCaptures, PhaseQsCaptures, PhaseEnd};
constexpr uint32_t QsCastle[] = {PhaseHashMove,    PhaseGenQsCaptures, PhaseQsCaptures,
                                 PhaseGenCastling, PhaseCastling,      PhaseEnd};
constexpr uint32_t QsChecks[] = {PhaseHashMove,  PhaseGenQsCaptures, PhaseQsCaptures,
                                 PhaseGenChecks, PhaseChecks,        PhaseEnd};

// Ordering values by piece type (7: not a piece). The victim of an en-passant
// capture is read from the empty target square, hence 1 for type 0.
constexpr int VictimValue[8] = {1, 1, 2, 2, 3, 4, 1, 0};
constexpr int AttackerValue[8] = {0, 1, 2, 2, 3, 4, 0, 0};

constexpr int ScoreShift = 18;
// Lists of this many moves or more are sorted by counting each one's place.
constexpr uint32_t RankSortMin = 8;

// place[k] = the number of the `n` values of `all` above own[k], for eight
// values own[0..7]. GCC and Clang get a vector type, which every target
// lowers to its vector unit or to plain instructions.
#if defined(__GNUC__)
typedef int32_t Lanes8 __attribute__((vector_size(32)));

inline void countLarger(const int32_t* own, const int32_t* all, uint32_t n, uint32_t* place) {
    Lanes8 mine, count = {};
    std::memcpy(&mine, own, sizeof mine);
    // A true comparison is -1 in every lane.
    for (uint32_t j = 0; j < n; ++j) count -= all[j] > mine;
    std::memcpy(place, &count, sizeof count);
}
#else
inline void countLarger(const int32_t* own, const int32_t* all, uint32_t n, uint32_t* place) {
    for (int k = 0; k < 8; ++k) place[k] = 0;
    for (uint32_t j = 0; j < n; ++j)
        for (int k = 0; k < 8; ++k) place[k] += all[j] > own[k];
}
#endif

} // namespace

MoveGen::MoveGen(const Board& b) : hints(nullptr), history(nullptr) { init(b, PickLegal); }

MoveGen::MoveGen(const Board& b, const Move* h, const HistoryTable* hist, PickMode m)
    : hints(h), history(hist) {
    init(b, m);
}

void MoveGen::init(const Board& b, PickMode m) {
    mode = m;
    board = &b;
    index = count = badCount = playedCount = 0;
    Color us = b.sideToMove;
    discoverersKnown = m != PickLegal;
    forColor(us, [&](auto c) {
        if (discoverersKnown) discoverersBb = b.discoveredCandidates<c>(b.kingSquare[~c]);
        pinned = b.pinnedPieces<c>(b.kingSquare[c]);
    });
    bool castle = b.castleRights[us] != 0;
    if (m == PickLegal)
        program = Legal;
    else if (b.inCheck)
        program = SearchInCheck;
    else if (m == PickQuiescenceChecks)
        program = QsChecks;
    else if (m == PickQuiescence)
        program = castle ? QsCastle : QsNoCastle;
    else
        program = castle ? SearchCastle : SearchNoCastle;
    // Every search program starts with the hash move; without one it is skipped.
    if (m != PickLegal && !(hints && (hints[0] & MoveMask))) ++program;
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
        if (mover == King || b.seeNotLosing(m)) {
            if (isCapture(m))
                score =
                    8 * VictimValue[pieceType(b.squares[moveTo(m)])] - AttackerValue[mover] + 4095;
            else
                score = (history ? history->at(us, mover, moveTo(m)) : 0) + HistoryLimit;
        }
        moves[i] = m | Move(score) << ScoreShift;
    }
}

// Descending on the whole value: equal scores come out by descending move
// bits. The values of one list are distinct (the move bits differ), so a
// move's place is the number of larger values. Long lists (the quiet moves)
// are placed so: the count has no branch and runs on vector instructions
// where the target has them, far below the shifts of an insertion sort,
// whose inner loop ends at an unpredictable place for every move. Short
// lists keep the straight insertion sort.
void MoveGen::sortMoves() {
    if (count < 2) return;
    if (count >= RankSortMin) {
        // Values stay below 2^31, so they compare as signed numbers, which
        // every vector unit does. The copy is padded to a multiple of eight,
        // so that the last group is read whole; the padding's places are
        // not used.
        int32_t value[MaxMoves + 8];
        Move sorted[MaxMoves];
        const uint32_t padded = (count + 7) & ~7u;
        for (uint32_t i = 0; i < count; ++i) value[i] = int32_t(moves[i]);
        for (uint32_t i = count; i < padded; ++i) value[i] = -1;
        // Eight places at a time: each value of the list is compared with a
        // group of eight, whose counts stay in one vector register.
        for (uint32_t group = 0; group < padded; group += 8) {
            uint32_t place[8];
            countLarger(value + group, value, count, place);
            const uint32_t end = std::min(count - group, 8u);
            for (uint32_t k = 0; k < end; ++k) sorted[place[k]] = moves[group + k];
        }
        std::copy(sorted, sorted + count, moves);
        return;
    }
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

// A list stage: hands out the next move of list[index..size) that `accept`
// takes, or moves the program on and returns 0 when the list is done.
template <typename Accept> Move MoveGen::nextOf(const Move* list, uint32_t size, Accept accept) {
    while (index < size) {
        Move m = list[index++] & MoveMask;
        if (accept(m)) return m;
    }
    ++program;
    return 0;
}

// A generation stage: the list of `n` moves becomes the current one;
// startSorted orders it by the scores `score` gives.
void MoveGen::startList(int n) {
    count = uint32_t(n);
    index = 0;
    ++program;
}

void MoveGen::startSorted(int n, void (MoveGen::*score)()) {
    startList(n);
    (this->*score)();
    sortMoves();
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
            badCount = 0;
            startSorted(b.genCaptures(moves), &MoveGen::scoreCaptures);
            break;
        case PhaseGoodCaptures:
            if (Move m = nextOf(moves, count, [&](Move c) {
                    if (wasPlayed(c)) return false;
                    // Losing captures are deferred to the end; the list cannot
                    // overflow in a real position, but if it would, the move
                    // is tried now instead.
                    if (badCount < 128 && !b.seeNotLosing(c)) {
                        badCaptures[badCount++] = c;
                        return false;
                    }
                    return b.isLegal(c, pinned);
                }))
                return m;
            break;
        case PhaseGenQsCaptures:
            startSorted(b.genQuiescenceCaptures(moves), &MoveGen::scoreCaptures);
            break;
        case PhaseQsCaptures:
            if (Move m = nextOf(moves, count, [&](Move c) {
                    return !wasPlayed(c) && b.seeNotLosing(c) && b.isLegal(c, pinned);
                }))
                return m;
            break;
        case PhaseGenChecks: startList(b.genQuietChecks(moves, discoverers())); break;
        case PhaseChecks:
            if (Move m = nextOf(moves, count, [&](Move c) {
                    return !wasPlayed(c) && (isCastling(c) || b.isLegal(c, pinned));
                }))
                return m;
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
            int n = 0;
            if (Move m = b.canCastle(true)) moves[n++] = m;
            if (Move m = b.canCastle(false)) moves[n++] = m;
            startList(n);
            break;
        }
        case PhaseCastling:
            if (Move m = nextOf(moves, count, [&](Move c) { return !wasPlayed(c); })) return m;
            break;
        case PhaseGenQuiets: startSorted(b.genQuiets(moves), &MoveGen::scoreQuiets); break;
        case PhaseQuiets:
            if (Move m = nextOf(moves, count,
                                [&](Move c) { return !wasPlayed(c) && b.isLegal(c, pinned); }))
                return m;
            break;
        case PhaseResetBad:
            index = 0;
            ++program;
            break;
        case PhaseBadCaptures:
            if (Move m = nextOf(badCaptures, badCount,
                                [&](Move c) { return !wasPlayed(c) && b.isLegal(c, pinned); }))
                return m;
            break;
        case PhaseGenEvasions: startSorted(b.genEvasions(moves), &MoveGen::scoreEvasions); break;
        case PhaseEvasions:
            if (Move m = nextOf(moves, count, [&](Move c) {
                    return !wasPlayed(c) && b.isLegalEvasion(c, pinned);
                }))
                return m;
            break;
        case PhaseGenLegal: startList(b.genLegal(moves)); break;
        case PhaseUnchecked:
            if (Move m = nextOf(moves, count, [](Move) { return true; })) return m;
            break;
        default: return 0;
        }
    }
}

} // namespace quill
