// Static evaluation: a tapered score built from two accumulators (middle game
// and endgame) in tenths of a centipawn from White's view, blended by the
// non-pawn material on the board.
//
// Use from the search: each search thread owns one Eval.
//   Eval eval;                                  // one-entry inline caches, no allocation
//   eval.setEvalCacheSize(DefaultEvalCacheBytes);
//   eval.setPawnHashSize(DefaultPawnHashBytes);
//   eval.clearCaches();                         // after resizing, on a new game, on "clear hash"
//   int score = eval.evaluate(board);
// evaluate returns centipawns from the side to move's view with the
// side-to-move bonus included; every call gives the full score (no lazy
// cut-off).
// Nothing on the evaluation path allocates; the resize operations do and
// return false when they cannot (the table then still works with one entry).
// An Eval is not copyable: its tables point into its own storage.
#pragma once

#include <utility>

#include "core/board.h"
#include "eval/cache.h"
#include "eval/weights.h"

namespace quill {

constexpr uint64_t DefaultEvalCacheBytes = 1024 * 1024; // 65,536 entries
constexpr uint64_t DefaultPawnHashBytes = 512 * 1024;   // 16,384 entries

// The bits of the material signature that count pieces of type t and colour c.
constexpr uint64_t materialField(PieceType t, Color c) { return materialUnit(t, c) * 63; }

// Adds a term's score for colour c to White-view accumulators.
inline void addFor(Color c, int32_t& mg, int32_t& eg, Tapered score) {
    if (c == Black) score = -score;
    mg += score.mg;
    eg += score.eg;
}

// The evaluation of one position term by term (the "eval" command), in
// tenths of a centipawn. A colour's figures are from its own side, so a
// term's part of the White-view sum is White's figure minus Black's.
enum EvalTerm : uint8_t {
    TermMaterial,
    TermPlacement, // the piece-square values without the material
    TermPawns,
    TermKnights,
    TermBishops,
    TermRooks,
    TermQueens,
    TermKing,
    TermCount
};

struct EvalTrace {
    Tapered terms[TermCount][2];
    Tapered endgame; // White's view: what the endgame rules changed (they scale both sides' sum)
    Tapered total;   // White's view: the accumulators before the blend
    int phase = 0;
    int whiteScore = 0; // centipawns, White's view: total blended by the phase
    int score = 0;      // what evaluate returns: side to move's view, bonus included
};

// A set of piece types, one bit per type.
using PieceTypes = uint8_t;
constexpr PieceTypes typeBit(PieceType t) { return PieceTypes(1u << t); }

// The attack sets of the opponent that a piece or king term reads, all
// filled by the opponent's terms before it: mobility leaves out the squares
// they cover (knights and bishops the enemy pawns' attacks, rooks also the
// enemy knights' and bishops', queens also the enemy rooks'), and the king
// terms weigh every enemy set against the king zone.
constexpr PieceTypes enemySetsRead(EvalTerm term) {
    constexpr PieceTypes P = typeBit(Pawn), N = typeBit(Knight), B = typeBit(Bishop),
                         R = typeBit(Rook), Q = typeBit(Queen);
    switch (term) {
    case TermKnights:
    case TermBishops: return P;
    case TermRooks: return P | N | B;
    case TermQueens: return P | N | B | R;
    case TermKing: return P | N | B | R | Q;
    default: return 0;
    }
}

// The piece type whose attack set a pawn, piece or king term fills.
constexpr PieceType termPieceType(EvalTerm term) { return PieceType(term - TermPawns + Pawn); }

// One step of the piece and king terms: a term for one colour.
struct TermStep {
    EvalTerm term;
    Color colour;
};

// The order in which the evaluation runs the piece and king terms, after
// the pawn terms have filled both pawn sets. Each step reads only sets the
// steps before it filled; a step moved or added before the sets it reads
// changes scores, so this order is part of the evaluation.
inline constexpr TermStep PieceAndKingOrder[] = {
    {TermKnights, White}, {TermKnights, Black}, {TermBishops, White}, {TermBishops, Black},
    {TermRooks, White},   {TermRooks, Black},   {TermQueens, White},  {TermQueens, Black},
    {TermKing, White},    {TermKing, Black},
};

// What a term sees of the opponent's attack sets: those of the types in
// Reads and no other (asking for another does not compile).
template <PieceTypes Reads> class EnemyAttacks {
  public:
    explicit EnemyAttacks(const Bitboard (&bySet)[7]) : sets(bySet) {}
    template <PieceType T> Bitboard of() const {
        static_assert(Reads & typeBit(T), "the term does not read this attack set");
        return sets[T];
    }
    // The squares any of them attacks.
    Bitboard any() const {
        Bitboard b = 0;
        forEach([&](PieceType, Bitboard set) { b |= set; });
        return b;
    }
    // Calls f(type, set) for each of them, pawns first; unrolled, so that
    // the types left out cost nothing.
    template <typename F> void forEach(F f) const {
        auto each = [&]<int... T>(std::integer_sequence<int, T...>) {
            ((Reads & typeBit(PieceType(T)) ? f(PieceType(T), sets[T]) : void()), ...);
        };
        each(std::integer_sequence<int, Pawn, Knight, Bishop, Rook, Queen, King>());
    }

  private:
    const Bitboard (&sets)[7];
};
template <EvalTerm Term> using EnemyAttacksOf = EnemyAttacks<enemySetsRead(Term)>;

// Game phase 0 (pure endgame, 20 or less non-pawn material) .. 256 (62 or more).
int gamePhase(const Board& board);
// White-view centipawns from the two accumulators (tenths) and the phase,
// each division truncating towards zero.
int blendScore(int mg, int eg, int phase);

// The most pieces of one side (pawns included, the king not) that any
// recogniser's signature counts; set by initRecognisers.
inline int recogniserMostPieces = -1;

class Eval {
  public:
    Eval() = default;
    Eval(const Eval&) = delete;
    Eval& operator=(const Eval&) = delete;

    // The cache probe is inline in the caller; a miss computes the score.
    int evaluate(const Board& board) {
        EvalCacheEntry& cached = evalCache.slot(board.key);
        if (cached.key == board.key) return cached.score + SideToMoveBonus;
        return computeScore(board, cached) + SideToMoveBonus;
    }

    const EvalCacheEntry* cacheEntryOf(uint64_t key) { return &evalCache.slot(key); } // to prefetch
    bool setEvalCacheSize(uint64_t bytes) { return evalCache.resize(bytes); }
    bool setPawnHashSize(uint64_t bytes) { return pawnHash.resize(bytes); }
    void clearCaches() {
        evalCache.clear();
        pawnHash.clear();
    }

    // The steps of evaluate, public for the tests. prepare starts the
    // accumulators from the board's piece-square sums, resets the attack sets
    // and adds the pawn terms (pawn hash); computeTerms is prepare followed by
    // the piece and king terms in PieceAndKingOrder.
    void prepare(const Board& board);
    void computeTerms(const Board& board);
    // One piece or king term of colour Us, on the opponent's attack sets as
    // the terms before it left them (the steps of computeTerms).
    template <EvalTerm Term, Color Us> void runTerm(const Board& board);
    // The full evaluation of the board with each term's share recorded. It
    // reads and writes neither cache, so it leaves the search's state alone.
    EvalTrace trace(const Board& board);
    // The stronger side's score scaled down: insufficient material, a heavy
    // piece against a bare king, the wrong bishop. Each rule needs a side
    // without pawns and heavy pieces, or a bare king, which has none either:
    // most positions are told apart by the material signature alone.
    void scaleStronger(const Board& board) {
        const uint64_t key = board.materialKey;
        if ((key & pawnsAndHeavy(White)) && (key & pawnsAndHeavy(Black))) return;
        scaleStrongerSide(board);
    }
    // Pawn endings, opposite-coloured bishops and the material recognisers.
    // The first two need no knight, rook or queen on the board, a recogniser
    // a side with few pieces: most positions are told apart before the call.
    void specialEndgames(const Board& board) {
        constexpr uint64_t KnightsRooksQueens =
            materialField(Knight, White) | materialField(Knight, Black) |
            materialField(Rook, White) | materialField(Rook, Black) | materialField(Queen, White) |
            materialField(Queen, Black);
        const int most = recogniserMostPieces + 1; // the king besides
        if ((board.materialKey & KnightsRooksQueens) && popCount(board.colorBb[White]) > most &&
            popCount(board.colorBb[Black]) > most)
            return;
        specialEndgamesAll(board);
    }

    // The state the terms of one evaluation share, public for the tests.
    int32_t mg = 0; // tenths of a centipawn, White's view
    int32_t eg = 0;
    int32_t kingAttackers[2] = {}; // attack units against each colour's king zone
    PawnEntry* pawnEntry = nullptr;
    // Per colour: [0] all attacked squares, [1] pawns', [2] knights', [3]
    // bishops', [4] rooks', [5] queens', [6] the king's. Each term fills its
    // own type's set and reads the opponent's through EnemyAttacks.
    Bitboard attacks[2][7] = {};

    HashTable<EvalCacheEntry> evalCache;
    HashTable<PawnEntry> pawnHash;

  private:
    Bitboard occupied = 0;
    Bitboard kingZone[2] = {};

    // The terms (pawns.h, pieces.h, king.h).
    template <Color Us> void evalPawns(const Board& board);
    template <Color Us> void pawnAttacksOnly(const Board& board);
    template <Color Us> void evalKnights(const Board& board, EnemyAttacksOf<TermKnights> enemy);
    template <Color Us> void evalBishops(const Board& board, EnemyAttacksOf<TermBishops> enemy);
    template <Color Us> void evalRooks(const Board& board, EnemyAttacksOf<TermRooks> enemy);
    template <Color Us> void evalQueens(const Board& board, EnemyAttacksOf<TermQueens> enemy);
    // `units`: the attack units the opponent gathered against this king's zone.
    template <Color Us>
    void evalKing(const Board& board, EnemyAttacksOf<TermKing> enemy, int32_t units);

    // The full evaluation of the board without the side-to-move bonus, stored
    // in the board's cache slot.
    int computeScore(const Board& board, EvalCacheEntry& cached);
    // Accumulators from the board's sums; attack sets and zone counts cleared.
    void startAccumulators(const Board& board);
    // The piece and king terms in PieceAndKingOrder, calling after(term,
    // colour) when each has added its share.
    template <typename After> void pieceAndKingTerms(const Board& board, After after);
    void scaleStrongerSide(const Board& board);
    void specialEndgamesAll(const Board& board);
    template <Color Strong> void scaleFor(const Board& board);
    static constexpr uint64_t pawnsAndHeavy(Color c) {
        return materialField(Pawn, c) | materialField(Rook, c) | materialField(Queen, c);
    }

    void add(Color c, Tapered score) { addFor(c, mg, eg, score); }

    // Common to every piece term: record the attack sets of colour Us's pieces
    // of one type, and the count of them that touch the enemy king zone.
    template <Color Us> void recordAttacks(PieceType type, Bitboard set, int32_t zoneHits) {
        attacks[Us][type] = set;
        attacks[Us][0] |= set;
        kingAttackers[~Us] += zoneHits;
    }
    // The weights of pieces of one type standing on squares the enemy pawns
    // attack; most positions have none, and skip the count.
    static Tapered attackedByPawns(PieceType type, Bitboard pieces, Bitboard enemyPawnAttacks) {
        const Bitboard hit = pieces & enemyPawnAttacks;
        return hit ? AttackedByPawn[type] * popCount(hit) : Tapered{};
    }
};

// Sorts the endgame recogniser tables; start-up, after initPsqTable.
void initRecognisers();

// Does the side with the lone pawn win king and pawn against king with best
// play? `strong` is the pawn's colour, `toMove` the side to move.
bool probeKpk(Color strong, Square strongKing, Square weakKing, Square pawn, Color toMove);

} // namespace quill
