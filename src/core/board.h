// The position: a plain fixed-size value, freely copied. The placement is
// held twice (bitboards and a square array) together with every quantity the
// search and evaluation read in constant time.
#pragma once

#include <string>

#include "core/bitboard.h"
#include "core/types.h"
#include "core/undo.h"

namespace quill {

// Zobrist keys, filled once by initZobrist.
extern uint64_t sideKey;
extern uint64_t epKey[8];
extern uint64_t pieceKey[14][64];               // [colour * 7 + type][square]
extern uint64_t castleKey[2][CastleIndexCount]; // [colour][rights byte]

void initZobrist();

// The key generator: four 64-bit words, all zero at the start.
struct KeyGenerator {
    uint64_t a = 0, b = 0, c = 0, d = 0;
    uint64_t next();
};

// The largest move number: a FEN with a larger one is read with this one,
// and counting stops here, so that every FEN written reads back as it is (a
// 32-bit signed number, as other readers of FEN take it).
constexpr uint32_t MaxFenMoveNumber = 0x7FFFFFFF;

// Why Board::fromFen rejected a text.
enum class FenError : uint8_t {
    None,
    NoText,         // a null pointer
    BadPlacement,   // a character that is no piece letter, digit 1..8, '/' or blank
    RankTooLong,    // a piece beyond file h
    KingCount,      // not exactly one king of each colour
    SharedSquare,   // two men on one square
    BadEnPassant,   // an en-passant file without a rank digit
    PawnOnEdgeRank, // a pawn on rank 1 or 8
    TooManyPieces,  // more men, pawns or promoted pieces than a game can have
    KingCapturable, // the side that just moved is in check
};
// A short English text for an error ("a rank of more than eight squares").
const char* fenErrorText(FenError error);

// What Board::fromFen gives back: it reads as the pointer just after the last
// field read, null when the text was rejected, and says why.
struct FenResult {
    const char* end = nullptr;
    FenError error = FenError::None;
    operator const char*() const { return end; }
};

struct Board {
    uint64_t key;
    uint64_t pawnKey;
    // Words 0..13: the undo log of a move names them by index, so they are
    // also one array. pieceBb holds words 2..11, word = type * 2 + colour.
    union {
        uint64_t words[14];
        struct {
            Bitboard colorBb[2];  // words 0, 1: all pieces of a colour, king included
            Bitboard pieceBb[10]; // words 2..11: pawns .. queens; kings have no set
            uint64_t materialKey; // word 12: material signature
            Bitboard evasionMask; // word 13: checker plus the squares between it and the king
        };
    };
    Piece squares[64];
    int16_t psqMid, psqEnd;
    int16_t nonPawnMaterial[2];
    Square kingSquare[2];
    Color sideToMove;
    uint8_t epSquare; // 0 = none (a8 is never an en-passant target)
    uint8_t halfmoveClock;
    uint8_t castleRights[2];
    uint8_t inCheck;
    uint8_t chess960;
    uint8_t kqCastleLetters;
    uint32_t moveNumber;

    Bitboard occupancy() const { return colorBb[White] | colorBb[Black]; }
    Bitboard pieces(PieceType t, Color c) const { return words[t * 2 + c]; }
    Bitboard& pieces(PieceType t, Color c) { return words[t * 2 + c]; }
    Bitboard pieces(Color c) const { return colorBb[c]; }
    Piece pieceOn(Square s) const { return squares[s]; }

    void clear();
    void clearSquares();
    void reset();
    // Reads a FEN. On success the board is the position and the result points
    // just after the last field read; on rejection the board stays as it was
    // and the result is null, with the reason. The string form's pointer is
    // into `text`.
    [[nodiscard]] FenResult fromFen(const char* text);
    [[nodiscard]] FenResult fromFen(const std::string& text) { return fromFen(text.c_str()); }
    char* toFen(char* buffer) const; // returns the end of the text, no NUL written
    std::string fen() const;
    void recompute();
    void rebuildFromSquares();
    bool putPiece(int color, int type, int square);
    void setSideToMove(Color c) { sideToMove = c; }
    // The board's own invariants hold (its sets, keys and sums agree); not
    // whether the position is legal, nor anything about a move.
    bool isValid() const;
    void nextMoveNumber() {
        if (moveNumber < MaxFenMoveNumber) ++moveNumber;
    }

    // Is square s attacked by a piece of colour `by`, sliders seen through `occ`?
    bool isAttacked(Square s, Color by, Bitboard occ) const;
    // Sets evasionMask for the side to move (only meaningful when in check).
    void computeEvasionMask();

    // --- Move making, generation, legality, exchange (declared with their code) ---

    // Check information and legality (legality.cpp). `discoverers` are the
    // side to move's pieces whose move may uncover a check on the enemy king;
    // `pinned` are its pieces pinned to its own king. Nodes compute both once
    // and hand them to every test. The colour templates are inline (below),
    // for the node set-up.
    Bitboard discoveredCandidates(Color c, Square enemyKing) const;
    Bitboard pinnedPieces(Color c, Square ownKing) const;
    template <Color Us> Bitboard discoveredCandidates(Square enemyKing) const;
    template <Color Us> Bitboard pinnedPieces(Square ownKing) const;
    // Does the (legal) move check the enemy king? Never makes the move. A
    // move that uncovers no line, is neither castling nor en passant and
    // lands on no line or knight jump from the enemy king checks nothing:
    // that answer, the most common one, is given here without a call.
    bool givesCheck(Move m, Bitboard discoverers) const {
        const Square k = kingSquare[~sideToMove];
        if (!(m & (MoveCastling | MoveEnPassant)) && !(discoverers & squareBit[moveFrom(m)]) &&
            !((queenRays[k] | knightAttacks[k]) & squareBit[moveTo(m)]))
            return false;
        return givesCheckAny(m, discoverers);
    }
    bool givesCheckAny(Move m, Bitboard discoverers) const;
    // A pseudo-legal move, side to move not in check: does it keep the king safe?
    // Only king moves, en passant and pinned pieces need a closer look.
    bool isLegal(Move m, Bitboard pinned) const {
        Square from = moveFrom(m), k = kingSquare[sideToMove];
        if (from == k || isEnPassant(m)) return isLegalKingOrEp(m);
        return keepsPinLine(m, pinned, k);
    }
    template <Color Us> bool isLegalFor(Move m, Bitboard pinned) const {
        Square from = moveFrom(m), k = kingSquare[Us];
        if (from == k || isEnPassant(m)) return isLegalKingOrEpFor<Us>(m);
        return keepsPinLine(m, pinned, k);
    }
    // A piece other than the king k: unpinned, or moving along its pin line.
    bool keepsPinLine(Move m, Bitboard pinned, Square k) const {
        Square from = moveFrom(m);
        return !(pinned & squareBit[from]) || direction[k][from] == direction[k][moveTo(m)];
    }
    // A move from genEvasions (side to move in check).
    bool isLegalEvasion(Move m, Bitboard pinned) const;
    // Is an arbitrary value (hash move, text from outside) a legal move here?
    // (Legal, unlike isValid, which checks the board's own invariants.)
    // Pick the form by inCheck; the one-argument form does that itself.
    bool isValidMove(Move m, Bitboard pinned) const;
    bool isValidMoveInCheck(Move m, Bitboard pinned) const;
    bool isValidMove(Move m) const;
    // The same for a killer, which is never a capture, promotion or castling.
    bool isValidKiller(Move m, Bitboard pinned) const;
    bool isValidKillerInCheck(Move m, Bitboard pinned) const;
    // The castling move of one wing of the side to move when it is legal, else 0.
    Move canCastle(bool kingSide) const;

    // Making and unmaking (makemove.cpp). makeMove needs a legal move and the
    // exact givesCheck result, which becomes the new inCheck without a test.
    void makeMove(Move m, UndoInfo& undo, bool givesCheck);
    // The same for a caller that holds no check information: works out the
    // discoverers and the check itself. The search keeps to makeMove.
    void play(Move m, UndoInfo& undo);
    void unmakeMove(const UndoInfo& undo);
    // Side to move must not be in check.
    void makeNullMove(UndoInfo& undo);

    // Pseudo-legal generators (movegen.cpp): write the side to move's moves
    // into a list of MaxMoves entries and return the count.
    int genCaptures(Move* list) const;           // captures and all promotions
    int genQuiescenceCaptures(Move* list) const; // captures, queen promotions only
    int genQuiets(Move* list) const;             // no captures, promotions or castling
    int genEvasions(Move* list) const;           // in check: capture or block, king moves
    int genQuietChecks(Move* list, Bitboard discoverers) const; // castling included

    // Every legal move: captures and promotions, castling (king side first),
    // quiet moves; in check the evasions. Returns the count (legality.cpp).
    int genLegal(Move* list) const;
    // The number of legal moves, without listing them (perft's last ply).
    int countLegalMoves() const;

    // Static exchange value of a move in pawn units (see.cpp).
    int see(Move m) const;
    // see(m) >= 0, answered as soon as it is sure.
    bool seeNotLosing(Move m) const;

    // Colour-specific forms behind the entry points above.
    bool isLegalKingOrEp(Move m) const;
    template <Color Us> bool isLegalKingOrEpFor(Move m) const;
    template <Color Us> bool isLegalEvasionFor(Move m, Bitboard pinned) const;
    template <Color Us> bool givesCheckFor(Move m, Bitboard discoverers) const;
    template <Color Us, bool InCheck, bool Killer> bool isValidFor(Move m, Bitboard pinned) const;
    template <Color Us> Move canCastleFor(bool kingSide) const;
    template <Color Us> void makeMoveFor(Move m, UndoInfo& undo, bool givesCheck);
    template <Color Us, bool QueenOnly> int genCapturesFor(Move* list) const;
    template <Color Us> int genQuietsFor(Move* list) const;
    template <Color Us> int genEvasionsFor(Move* list) const;
    template <Color Us> int genQuietChecksFor(Move* list, Bitboard discoverers) const;
    template <Color Us> int countLegalMovesFor() const;
};

// Upper bound of moves in any reachable position; move lists hold this many.
constexpr int MaxMoves = 256;

// Pieces of `own` that stand alone between k and a slider of `diag` (along a
// diagonal) or `line` (along a rank or file).
inline Bitboard soleBlockers(Square k, Bitboard occ, Bitboard own, Bitboard diag, Bitboard line) {
    Bitboard result = 0;
    if (bishopRays[k] & diag) {
        Bitboard near = bishopAttacks(k, occ) & own;
        if (near) {
            Bitboard behind = bishopAttacks(k, occ & ~near) & diag;
            while (behind) result |= near & segment[k][popLsb(behind)];
        }
    }
    if (rookRays[k] & line) {
        Bitboard near = rookAttacks(k, occ) & own;
        if (near) {
            Bitboard behind = rookAttacks(k, occ & ~near) & line;
            while (behind) result |= near & segment[k][popLsb(behind)];
        }
    }
    return result;
}

template <Color Us> inline Bitboard Board::discoveredCandidates(Square enemyKing) const {
    // Queens are left out: a queen blocking its own slider's line to the enemy
    // king would itself give check, which cannot be the case with Us to move.
    return soleBlockers(enemyKing, occupancy(), colorBb[Us] & ~pieces(Queen, Us),
                        pieces(Bishop, Us) | pieces(Queen, Us),
                        pieces(Rook, Us) | pieces(Queen, Us));
}

template <Color Us> inline Bitboard Board::pinnedPieces(Square ownKing) const {
    constexpr Color Them = ~Us;
    return soleBlockers(ownKing, occupancy(), colorBb[Us],
                        pieces(Bishop, Them) | pieces(Queen, Them),
                        pieces(Rook, Them) | pieces(Queen, Them));
}

} // namespace quill
