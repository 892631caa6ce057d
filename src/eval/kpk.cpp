// The king-and-pawn-versus-king bitbase is the fixed point of the retrograde rules:
// - strong side to move: won if a king move (not next to the weak king), a
//   single push, a double push from the second rank through an empty square,
//   or a promotion wins; promoting wins unless the weak king stands next to
//   the promotion square and the strong king does not;
// - weak side to move: drawn without a legal king move or when it can take
//   the unguarded pawn; won when every legal move leads to a won position.
// What is never proven won is a draw. Pawn moves go to empty squares only.
#include "eval/kpk.h"

#include <vector>

#include "core/bitboard.h"
#include "eval/eval.h"

namespace quill {

namespace {

enum KpkResult : uint8_t { KpkUnknown = 0, KpkWin = 1, KpkDraw = 2 };

struct KpkPosition {
    Square strongKing, weakKing, pawn;
    int weakToMove;
};

KpkPosition decode(uint32_t index) {
    int p = int(index >> 13);
    return {Square(index & 63), Square((index >> 6) & 63), makeSquare(p & 3, 1 + (p >> 2)),
            int((index >> 12) & 1)};
}

bool isLegal(const KpkPosition& pos) {
    if (pos.strongKing == pos.weakKing || adjacent[pos.strongKing][pos.weakKing]) return false;
    if (pos.pawn == pos.strongKing || pos.pawn == pos.weakKing) return false;
    // The weak king may not stand in check with the strong side to move.
    return pos.weakToMove || !(pawnAttacks[White][pos.pawn] & squareBit[pos.weakKing]);
}

KpkResult classifyStrongToMove(const KpkPosition& pos, const uint8_t* result) {
    const Square sk = pos.strongKing, wk = pos.weakKing, pawn = pos.pawn;
    const Bitboard kings = squareBit[sk] | squareBit[wk];
    const Square push = pawn - 8;
    if (!(kings & squareBit[push])) {
        if (rowOf(pawn) == 1) {
            if (!adjacent[wk][push] || adjacent[sk][push]) return KpkWin;
        } else {
            if (result[kpkIndex(sk, wk, 1, push)] == KpkWin) return KpkWin;
            const Square twoSteps = pawn - 16;
            if (rowOf(pawn) == 6 && !(kings & squareBit[twoSteps]) &&
                result[kpkIndex(sk, wk, 1, twoSteps)] == KpkWin)
                return KpkWin;
        }
    }
    for (Bitboard b = kingAttacks[sk] & ~squareBit[pawn]; b;) {
        Square to = popLsb(b);
        if (!adjacent[to][wk] && result[kpkIndex(to, wk, 1, pawn)] == KpkWin) return KpkWin;
    }
    return KpkUnknown;
}

KpkResult classifyWeakToMove(const KpkPosition& pos, const uint8_t* result) {
    const Square sk = pos.strongKing, wk = pos.weakKing, pawn = pos.pawn;
    bool anyMove = false, allWin = true;
    for (Bitboard b = kingAttacks[wk] & ~kingAttacks[sk] & ~pawnAttacks[White][pawn]; b;) {
        Square to = popLsb(b);
        if (to == pawn) return KpkDraw; // the pawn is unguarded: taking it draws
        anyMove = true;
        if (result[kpkIndex(sk, to, 0, pawn)] != KpkWin) allWin = false;
    }
    if (!anyMove) return KpkDraw;
    return allWin ? KpkWin : KpkUnknown;
}

} // namespace

void computeKpk(uint8_t* bits) {
    std::vector<uint8_t> result(KpkPositions, KpkUnknown);
    std::vector<uint32_t> open;
    open.reserve(KpkPositions);
    for (uint32_t i = 0; i < uint32_t(KpkPositions); ++i) {
        if (isLegal(decode(i)))
            open.push_back(i);
        else
            result[i] = KpkDraw;
    }
    // Passes over the undecided positions until nothing changes.
    for (bool changed = true; changed;) {
        changed = false;
        size_t kept = 0;
        for (uint32_t i : open) {
            KpkPosition pos = decode(i);
            KpkResult r = pos.weakToMove ? classifyWeakToMove(pos, result.data())
                                         : classifyStrongToMove(pos, result.data());
            if (r == KpkUnknown) {
                open[kept++] = i;
            } else {
                result[i] = r;
                changed = true;
            }
        }
        open.resize(kept);
    }
    for (uint32_t i = 0; i < uint32_t(KpkPositions); ++i) {
        if (i % 8 == 0) bits[i / 8] = 0;
        if (result[i] != KpkWin) bits[i / 8] |= uint8_t(1 << (i % 8));
    }
}

bool probeKpk(Color strong, Square strongKing, Square weakKing, Square pawn, Color toMove) {
    int flip = strong == White ? 0 : 56;
    if (((pawn ^ flip) & 7) >= 4) flip ^= 7;
    Square p = pawn ^ flip;
    if (rowOf(p) < 1 || rowOf(p) > 6) return false;
    uint32_t i = kpkIndex(strongKing ^ flip, weakKing ^ flip, toMove != strong, p);
    return !((kpkBitbase[i >> 3] >> (i & 7)) & 1);
}

} // namespace quill
