// Endgame knowledge: scaling for the stronger side (insufficient material, a
// heavy piece against a bare king, the wrong-coloured bishop), the pawn-ending
// race, opposite-coloured bishops, and the recognisers selected by material
// signature.
#include <algorithm>

#include "core/psqt.h"
#include "eval/eval.h"
#include "eval/kpk.h"

namespace quill {

namespace {

// Signature bits of one colour's non-pawn pieces (knights .. queens).
constexpr uint64_t pieceKinds(Color c) {
    uint64_t mask = 0;
    for (int t = Knight; t <= Queen; ++t) mask |= materialField(PieceType(t), c);
    return mask;
}

// One colour's five kinds, pawns included: the keys of the White and Black
// recogniser tables see only that side's material.
constexpr uint64_t WhiteKinds = 0x003F03F03F03F03Full;
constexpr uint64_t BlackKinds = 0x0FC0FC0FC0FC0FC0ull;
static_assert(pieceKinds(White) == (WhiteKinds & ~uint64_t(63)));
static_assert(pieceKinds(Black) == (BlackKinds & ~(uint64_t(63) << 6)));

constexpr int sign(Color c) { return c == White ? 1 : -1; }

// Does the side to be scaled down have the better endgame score?
template <Color Strong> bool ahead(const Eval& e) { return Strong == White ? e.eg > 0 : e.eg < 0; }

// The opponent's pieces other than pawns are exactly the given signature.
template <Color Strong> bool defenderPieces(const Board& board, uint64_t signature) {
    return (board.materialKey & pieceKinds(~Strong)) == signature;
}

template <Color Strong> bool defenderHasOneMinor(const Board& board) {
    return defenderPieces<Strong>(board, materialUnit(Knight, ~Strong)) ||
           defenderPieces<Strong>(board, materialUnit(Bishop, ~Strong));
}

void divideScores(Eval& e, int by) {
    e.mg /= by;
    e.eg /= by;
}

template <Color Strong> void rookVsMinor(const Board& board, Eval& e) {
    if (ahead<Strong>(e) && defenderHasOneMinor<Strong>(board)) divideScores(e, RookVsMinorDivisor);
}

template <Color Strong> void bishopKnightVsMinor(const Board& board, Eval& e) {
    if (ahead<Strong>(e) && defenderHasOneMinor<Strong>(board))
        divideScores(e, BishopKnightVsMinorDivisor);
}

template <Color Strong> void twoBishopsVsBishop(const Board& board, Eval& e) {
    if (ahead<Strong>(e) && defenderPieces<Strong>(board, materialUnit(Bishop, ~Strong)))
        divideScores(e, TwoBishopsVsBishopDivisor);
}

template <Color Strong> void rookMinorVsRook(const Board& board, Eval& e) {
    if (ahead<Strong>(e) && defenderPieces<Strong>(board, materialUnit(Rook, ~Strong)))
        divideScores(e, RookMinorVsRookDivisor);
}

template <Color Strong> void kingPawnVsKing(const Board& board, Eval& e) {
    Square pawn = lsb(board.pieces(Pawn, Strong));
    if (probeKpk(Strong, board.kingSquare[Strong], board.kingSquare[~Strong], pawn,
                 board.sideToMove))
        addFor(Strong, e.mg, e.eg, KpkWinBonus);
    else
        e.eg = 0;
}

// King, bishop and knight against king: material only, a tempo term, and the
// weak king's distance from the bishop's corners.
template <Color Strong> void bishopKnightMate(const Board& board, Eval& e) {
    Tapered material;
    for (Color c : {White, Black})
        for (int t = Pawn; t <= Queen; ++t)
            material +=
                materialValue(PieceType(t)) * (sign(c) * popCount(board.pieces(PieceType(t), c)));
    e.mg = EvalUnitsPerCentipawn * material.mg;
    e.eg = EvalUnitsPerCentipawn * material.eg;
    addFor(~board.sideToMove, e.mg, e.eg, BishopKnightTempo); // against the side to move
    Square q = board.kingSquare[~Strong];
    if (board.pieces(Bishop, Strong) & DarkSquares) q = q ^ 7;
    addFor(Strong, e.mg, e.eg, {0, CornerTableWeight * CornerTable[q]});
}

// Rook and pawn against rook: drawish when the defending king stands in front
// of the pawn on its file or a neighbouring file.
template <Color Strong> void rookPawnVsRook(const Board& board, Eval& e) {
    Square pawn = lsb(board.pieces(Pawn, Strong));
    if (passedMask[Strong][pawn] & squareBit[board.kingSquare[~Strong]])
        e.eg /= RookPawnVsRookDivisor;
}

using Handler = void (*)(const Board&, Eval&);

struct Recogniser {
    uint64_t signature;
    Handler handler;
};

constexpr uint64_t unit(PieceType t, Color c) { return materialUnit(t, c); }

// The recognisers of one side's material alone; one table per colour.
template <Color C>
Recogniser sideRecognisers[] = {
    {unit(Rook, C), rookVsMinor<C>},
    {unit(Rook, C) | unit(Knight, C), rookMinorVsRook<C>},
    {unit(Rook, C) | unit(Bishop, C), rookMinorVsRook<C>},
    {2 * unit(Bishop, C), twoBishopsVsBishop<C>},
    {unit(Bishop, C) | unit(Knight, C), bishopKnightVsMinor<C>},
};

auto& whiteRecognisers = sideRecognisers<White>;
auto& blackRecognisers = sideRecognisers<Black>;

Recogniser fullRecognisers[] = {
    {unit(Pawn, White), kingPawnVsKing<White>},
    {unit(Pawn, Black), kingPawnVsKing<Black>},
    {unit(Bishop, White) | unit(Knight, White), bishopKnightMate<White>},
    {unit(Bishop, Black) | unit(Knight, Black), bishopKnightMate<Black>},
    {unit(Pawn, White) | unit(Rook, White) | unit(Rook, Black), rookPawnVsRook<White>},
    {unit(Pawn, Black) | unit(Rook, White) | unit(Rook, Black), rookPawnVsRook<Black>},
};

// Binary search of a sorted table; null when the signature is not there.
template <size_t N> Handler findRecogniser(const Recogniser (&table)[N], uint64_t signature) {
    size_t lo = 0, hi = N;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (table[mid].signature < signature)
            lo = mid + 1;
        else if (table[mid].signature > signature)
            hi = mid;
        else
            return table[mid].handler;
    }
    return nullptr;
}

// The pieces a signature counts, pawns included, kings not.
constexpr int signaturePieces(uint64_t signature) {
    int n = 0;
    for (; signature; signature >>= 6) n += int(signature & 63);
    return n;
}

// Sorts a table and returns the most pieces any of its signatures counts: a
// position with more cannot match, which spares most calls the search.
template <size_t N> int prepareTable(Recogniser (&table)[N]) {
    std::sort(table, table + N,
              [](const Recogniser& a, const Recogniser& b) { return a.signature < b.signature; });
    int most = 0;
    for (const Recogniser& r : table) most = std::max(most, signaturePieces(r.signature));
    return most;
}

int whiteMostPieces = -1, blackMostPieces = -1, fullMostPieces = -1;

} // namespace

void initRecognisers() {
    whiteMostPieces = prepareTable(whiteRecognisers);
    blackMostPieces = prepareTable(blackRecognisers);
    fullMostPieces = prepareTable(fullRecognisers);
    recogniserMostPieces = std::max({whiteMostPieces, blackMostPieces, fullMostPieces});
}

template <Color Strong> void Eval::scaleFor(const Board& board) {
    constexpr Color Weak = ~Strong;
    const Bitboard pawns = board.pieces(Pawn, Strong);
    const Bitboard knights = board.pieces(Knight, Strong);
    const Bitboard bishops = board.pieces(Bishop, Strong);
    const Bitboard heavy = board.pieces(Rook, Strong) | board.pieces(Queen, Strong);

    // 1. Insufficient mating material (only the stronger side is examined).
    if (!pawns && !heavy && popCount(knights) <= 2 && !(knights && bishops) &&
        !((bishops & LightSquares) && (bishops & DarkSquares))) {
        mg = eg = 0;
        return;
    }

    const Square weakKing = board.kingSquare[Weak];
    const bool bareKing = board.colorBb[Weak] == squareBit[weakKing];

    // 2. Rook or queen against a bare king. With the weak side to move the
    // bonus is withheld when its king has no square to go to, or when it can
    // take an undefended heavy piece next to it.
    if (bareKing && heavy) {
        bool apply = true;
        if (board.sideToMove == Weak) {
            const Bitboard flight = kingAttacks[weakKing];
            if (!(flight & ~attacks[Strong][0]))
                apply = false;
            else
                apply = (heavy & attacks[Strong][0]) || !(heavy & flight);
        }
        if (apply) add(Strong, HeavyPieceVsBareKing);
        return;
    }

    // 3. Bishop and rook pawns whose promotion square the bishop does not cover.
    if (bareKing && bishops && pawns && !knights) {
        // Colour of the promotion square: a8 light and h8 dark for White, a1
        // dark and h1 light for Black.
        constexpr Bitboard AColour = Strong == White ? LightSquares : DarkSquares;
        constexpr Bitboard HColour = ~AColour;
        if ((!(pawns & ~fileMask[0]) && !(bishops & AColour)) ||
            (!(pawns & ~fileMask[7]) && !(bishops & HColour)))
            eg /= WrongBishopDivisor;
    }
}

void Eval::scaleStrongerSide(const Board& board) {
    if (eg <= 0)
        scaleFor<Black>(board);
    else
        scaleFor<White>(board);
}

void Eval::specialEndgamesAll(const Board& board) {
    // 1. Pawn endings: a passed pawn the enemy king cannot catch.
    if (board.nonPawnMaterial[White] == 0 && board.nonPawnMaterial[Black] == 0) {
        for (Color c : {White, Black}) {
            const Square enemyKing = board.kingSquare[~c];
            for (Bitboard b = pawnEntry->passed[c]; b;) {
                Square p = popLsb(b);
                int steps = 8 - relativeRow(c, p);
                int dist = distance[enemyKing][p] + (board.sideToMove == c);
                if (steps < dist) add(c, UnstoppablePawn);
            }
        }
    }

    // 2. Opposite-coloured bishops and nothing else but pawns.
    constexpr uint64_t Others = materialField(Knight, White) | materialField(Knight, Black) |
                                materialField(Rook, White) | materialField(Rook, Black) |
                                materialField(Queen, White) | materialField(Queen, Black);
    const Bitboard wb = board.pieces(Bishop, White), bb = board.pieces(Bishop, Black);
    if (!(board.materialKey & Others) && wb && bb &&
        ((!(wb & DarkSquares) && !(bb & LightSquares)) ||
         (!(wb & LightSquares) && !(bb & DarkSquares)))) {
        mg /= OppositeBishopsDivisor;
        eg /= OppositeBishopsDivisor;
    }

    // 3. Recognisers; a later handler sees the scores an earlier one left.
    // Most positions have more pieces than any recogniser's signature.
    const int whitePieces = popCount(board.colorBb[White]) - 1;
    const int blackPieces = popCount(board.colorBb[Black]) - 1;
    const uint64_t signature = board.materialKey;
    if (whitePieces <= whiteMostPieces)
        if (Handler h = findRecogniser(whiteRecognisers, signature & WhiteKinds)) h(board, *this);
    if (blackPieces <= blackMostPieces)
        if (Handler h = findRecogniser(blackRecognisers, signature & BlackKinds)) h(board, *this);
    if (whitePieces + blackPieces <= fullMostPieces)
        if (Handler h = findRecogniser(fullRecognisers, signature)) h(board, *this);
}

} // namespace quill
