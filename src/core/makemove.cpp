// Making and unmaking moves. Every field of the board is updated
// incrementally; what changed goes into the caller's UndoInfo as a generic
// log of (word, old value) and (square, old code) pairs plus a few flagged
// scalars, so one unmake serves every kind of move.
#include <cassert>

#include "core/board.h"
#include "core/psqt.h"

namespace quill {

namespace {

inline Bitboard bit(Square s) { return squareBit[s]; }

// Word numbers of the board's 64-bit fields.
constexpr int MaterialWord = 12;
constexpr int EvasionWord = 13;
// Words 0 and 1 are the colour sets, which is why logWord is also called with a plain colour. King
// moves log no piece word; kingSquare is saved instead.
constexpr int pieceWord(PieceType t, Color c) { return t * 2 + c; }

// Call this before changing the word, and not again after the change: unmakeMove replays the log
// forwards, so a later entry holding a half-updated value would win.
inline void logWord(UndoInfo& u, const Board& b, int w) {
    assert(u.wordCount < sizeof u.wordIndex);
    u.wordIndex[u.wordCount] = uint8_t(w);
    u.wordValue[u.wordCount++] = b.words[w];
}

inline void logSquare(UndoInfo& u, const Board& b, Square s) {
    assert(u.squareCount < sizeof u.squareIndex);
    u.squareIndex[u.squareCount] = s;
    u.squareCode[u.squareCount++] = b.squares[s];
}

inline void saveCastle(UndoInfo& u, const Board& b) {
    // The first save must stand. A rook going from h1 to take a rook on h8 can cost both sides a
    // right, and the second call would otherwise store rights already reduced.
    if (u.flags & UndoCastle) return;
    u.flags |= UndoCastle;
    u.savedCastle[0] = b.castleRights[0];
    u.savedCastle[1] = b.castleRights[1];
}

inline void saveKing(UndoInfo& u, const Board& b, Color us) {
    // A king move that uncovers a check comes here twice, the second time with kingSquare already
    // changed.
    if (u.flags & UndoKing) return;
    u.flags |= UndoKing;
    u.savedKingSquare = b.kingSquare[us];
    u.savedInCheck = b.inCheck;
}

inline void saveNonPawn(UndoInfo& u, const Board& b) {
    if (u.flags & UndoNonPawn) return;
    u.flags |= UndoNonPawn;
    u.savedNonPawn[0] = b.nonPawnMaterial[0];
    u.savedNonPawn[1] = b.nonPawnMaterial[1];
}

inline void addPsq(Board& b, PieceType t, Color c, Square s) {
    b.psqMid = int16_t(b.psqMid + psqTable[MiddleGame][psqIndex(t, c)][s]);
    b.psqEnd = int16_t(b.psqEnd + psqTable[EndGame][psqIndex(t, c)][s]);
}

inline void subPsq(Board& b, PieceType t, Color c, Square s) {
    b.psqMid = int16_t(b.psqMid - psqTable[MiddleGame][psqIndex(t, c)][s]);
    b.psqEnd = int16_t(b.psqEnd - psqTable[EndGame][psqIndex(t, c)][s]);
}

// Drops the right (of either wing) that names the rook on `s` from colour c's byte.
inline void dropRookRight(Board& b, UndoInfo& u, Color c, Square s) {
    // The low nibble holds the king-side rook's file plus one, the high nibble the queen-side one,
    // and 0 means no right. Rooks on a and h give 0x18; losing the h rook (file 8) leaves 0x10.
    int rights = b.castleRights[c];
    int file = fileOf(s) + 1;
    int next = rights;
    if ((rights & 15) == file)
        next = rights & 0xF0;
    else if ((rights >> 4) == file)
        next = rights & 0x0F;
    if (next == rights) return;
    saveCastle(u, b);
    // Castling and king moves XOR out only the old entry when they clear the rights, so the keys
    // agree only if castleKey[c][0] is 0.
    b.key ^= castleKey[c][rights] ^ castleKey[c][next];
    b.castleRights[c] = uint8_t(next);
}

// Every make starts the record the same way and counts one more ply.
inline void beginUndo(UndoInfo& u, Board& b) {
    // Runs before any field changes. The scalars saved here are restored by every unmake, while
    // the flags and the two logs tell it what else to put back.
    u.wordCount = 0;
    u.squareCount = 0;
    u.flags = 0;
    u.savedKey = b.key;
    u.savedPsqMid = b.psqMid;
    u.savedPsqEnd = b.psqEnd;
    u.savedEp = b.epSquare;
    u.savedHalfmove = b.halfmoveClock;
    // Saturates: an 8-bit clock that wrapped would forget a fifty-move draw.
    if (b.halfmoveClock < 255) ++b.halfmoveClock;
}

} // namespace

// Plays a legal move for Us; `check` says whether it gives check and is taken on trust from the
// caller. Each old value is saved before its field is written. Castling is completed in its own
// branch, which leaves the halfmove clock running. Other moves take off the captured piece first,
// then place the mover or the promoted piece, and last settle check, en passant and the side to
// move.
template <Color Us> void Board::makeMoveFor(Move m, UndoInfo& u, bool check) {
    constexpr Color Them = ~Us;
    beginUndo(u, *this);
    if (inCheck) logWord(u, *this, EvasionWord);

    Square from = moveFrom(m), to = moveTo(m);

    if (isCastling(m)) {
        bool kingSide = isKingSideCastle(m);
        int rights = castleRights[Us];
        Square rook = makeSquare((kingSide ? rights & 15 : rights >> 4) - 1, rowOf(from));
        Square rookTo = kingSide ? to - 1 : to + 1;
        subPsq(*this, King, Us, from);
        subPsq(*this, Rook, Us, rook);
        addPsq(*this, King, Us, to);
        addPsq(*this, Rook, Us, rookTo);
        // XOR throughout: in Chess960 king and rook squares may coincide.
        logWord(u, *this, Us);
        // With the king on f1 and the rook on g1, castling king-side swaps them: the four bits
        // cancel in pairs and the set rightly stays the same.
        colorBb[Us] ^= bit(from) ^ bit(to) ^ bit(rook) ^ bit(rookTo);
        logWord(u, *this, pieceWord(Rook, Us));
        pieces(Rook, Us) ^= bit(rook) ^ bit(rookTo);
        key ^= pieceKey[psqIndex(King, Us)][from] ^ pieceKey[psqIndex(King, Us)][to] ^
               pieceKey[psqIndex(Rook, Us)][rook] ^ pieceKey[psqIndex(Rook, Us)][rookTo];
        // All four squares are logged before any is written, so a square that appears twice is
        // logged twice with the same old code.
        logSquare(u, *this, from);
        logSquare(u, *this, to);
        logSquare(u, *this, rook);
        logSquare(u, *this, rookTo);
        // Both origins are emptied before the targets are filled; the other order would wipe out a
        // king that lands on its rook's old square.
        squares[from] = NoPieceCode;
        squares[rook] = NoPieceCode;
        squares[to] = makePiece(King, Us);
        squares[rookTo] = makePiece(Rook, Us);
        saveKing(u, *this, Us);
        saveCastle(u, *this);
        kingSquare[Us] = to;
        key ^= castleKey[Us][rights];
        castleRights[Us] = 0;
        if (epSquare) {
            key ^= epKey[fileOf(Square(epSquare))];
            epSquare = 0;
        }
        inCheck = check;
        key ^= sideKey;
        sideToMove = Them;
        if (check) {
            if (!u.savedInCheck) logWord(u, *this, EvasionWord);
            computeEvasionMask();
        }
        return;
    }

    Piece piece = squares[from];
    PieceType type = pieceType(piece);

    logWord(u, *this, Us);
    colorBb[Us] ^= bit(from) | bit(to);
    logSquare(u, *this, from);
    logSquare(u, *this, to);
    // Only the departure is hashed here. The arrival is added further down, where a promotion uses
    // the new piece's key instead of the pawn's.
    key ^= pieceKey[psqIndex(type, Us)][from];

    if (type == Pawn || isCapture(m)) {
        u.flags |= UndoPawnKey;
        u.savedPawnKey = pawnKey;
        halfmoveClock = 0;
        if (type == Pawn) pawnKey ^= pieceKey[psqIndex(Pawn, Us)][from];
    }

    if (isCapture(m)) {
        // En passant takes a pawn beside the mover, not on the target: a white pawn going from e5
        // to d6 removes the one on d5. The victim is read now, before squares[to] is overwritten.
        Square at = isEnPassant(m) ? makeSquare(fileOf(to), rowOf(from)) : to;
        PieceType captured = pieceType(squares[at]);
        logWord(u, *this, Them);
        colorBb[Them] ^= bit(at);
        logWord(u, *this, pieceWord(captured, Them));
        pieces(captured, Them) ^= bit(at);
        logWord(u, *this, MaterialWord);
        materialKey -= materialUnit(captured, Them);
        saveNonPawn(u, *this);
        nonPawnMaterial[Them] = int16_t(nonPawnMaterial[Them] - PieceWeight[captured]);
        subPsq(*this, captured, Them, at);
        key ^= pieceKey[psqIndex(captured, Them)][at];
        if (captured == Pawn) {
            pawnKey ^= pieceKey[psqIndex(Pawn, Them)][at];
            if (isEnPassant(m)) {
                // The squares from and to are already logged; only en passant empties a third one.
                logSquare(u, *this, at);
                squares[at] = NoPieceCode;
            }
        } else if (captured == Rook && rowOf(at) == backRow(Them) && castleRights[Them]) {
            // dropRookRight compares files only, so the row test above is what keeps a rook taken
            // on h4 from costing the right of the rook on h8.
            dropRookRight(*this, u, Them, at);
        }
    }

    if (PieceType promo = movePromo(m)) {
        // A capture has already logged this word and then changed it; a second entry would make
        // unmakeMove restore the value in between.
        if (!isCapture(m)) logWord(u, *this, MaterialWord);
        materialKey += materialUnit(promo, Us) - materialUnit(Pawn, Us);
        logWord(u, *this, pieceWord(Pawn, Us));
        pieces(Pawn, Us) ^= bit(from);
        logWord(u, *this, pieceWord(promo, Us));
        pieces(promo, Us) |= bit(to);
        saveNonPawn(u, *this);
        nonPawnMaterial[Us] = int16_t(nonPawnMaterial[Us] + PieceWeight[promo]);
        key ^= pieceKey[psqIndex(promo, Us)][to];
        squares[to] = makePiece(promo, Us);
        subPsq(*this, Pawn, Us, from);
        addPsq(*this, promo, Us, to);
    } else {
        if (type == King) {
            saveKing(u, *this, Us);
            saveCastle(u, *this);
            kingSquare[Us] = to;
            if (castleRights[Us]) {
                key ^= castleKey[Us][castleRights[Us]];
                castleRights[Us] = 0;
            }
        } else {
            logWord(u, *this, pieceWord(type, Us));
            pieces(type, Us) ^= bit(from) | bit(to);
            if (type == Rook && rowOf(from) == backRow(Us) && castleRights[Us])
                dropRookRight(*this, u, Us, from);
        }
        key ^= pieceKey[psqIndex(type, Us)][to];
        if (type == Pawn) pawnKey ^= pieceKey[psqIndex(Pawn, Us)][to];
        squares[to] = piece;
        subPsq(*this, type, Us, from);
        addPsq(*this, type, Us, to);
    }
    squares[from] = NoPieceCode;

    // A check answered by a check leaves inCheck as it was, so nothing needs saving then.
    if (uint8_t(check) != inCheck) {
        saveKing(u, *this, Us);
        inCheck = check;
    }
    if (epSquare) {
        key ^= epKey[fileOf(Square(epSquare))];
        epSquare = 0;
    }
    // A double push sets the en-passant square only when an enemy pawn can use it.
    if (type == Pawn && int(to) - int(from) == 2 * forward(Us)) {
        Square passed = from + forward(Us);
        // The squares an own pawn would attack from the passed square are those from which enemy
        // pawns attack it: after e2-e4 these are d4 and f4. Without such a pawn the key stays free
        // of en passant, so the position can match a later repetition.
        if (pawnAttacks[Us][passed] & pieces(Pawn, Them)) {
            epSquare = passed;
            key ^= epKey[fileOf(passed)];
        }
    }
    key ^= sideKey;
    sideToMove = Them;
    // The mask was logged above only if the mover was in check; otherwise its
    // old value was meaningless and need not come back.
    if (check) computeEvasionMask();
}

void Board::makeMove(Move m, UndoInfo& undo, bool check) {
    assert(isValid());
    assert(isValidMove(m));
    forColor(sideToMove, [&](auto us) { makeMoveFor<us>(m, undo, check); });
    // The caller's givesCheck was the check the move gives.
    assert(check == isAttacked(kingSquare[sideToMove], ~sideToMove, occupancy()));
    assert(isValid());
}

void Board::play(Move m, UndoInfo& undo) {
    // Both check tests are evaluated before makeMove starts, as they need the board with the piece
    // still on its origin.
    makeMove(m, undo, givesCheck(m, discoveredCandidates(sideToMove, kingSquare[~sideToMove])));
}

// Takes back a normal or a null move from the record alone. The board must be exactly as that make
// left it, so nested moves are undone last first.
void Board::unmakeMove(const UndoInfo& u) {
    key = u.savedKey;
    psqMid = u.savedPsqMid;
    psqEnd = u.savedPsqEnd;
    epSquare = u.savedEp;
    for (int i = 0; i < u.wordCount; ++i) words[u.wordIndex[i]] = u.wordValue[i];
    for (int i = 0; i < u.squareCount; ++i) squares[u.squareIndex[i]] = Piece(u.squareCode[i]);
    // Flipped before the king is restored, because savedKingSquare belongs to the side that made
    // the move.
    sideToMove = ~sideToMove;
    uint32_t flags = u.flags;
    halfmoveClock = u.savedHalfmove;
    if (flags & UndoPawnKey) pawnKey = u.savedPawnKey;
    if (flags & UndoNonPawn) {
        nonPawnMaterial[0] = u.savedNonPawn[0];
        nonPawnMaterial[1] = u.savedNonPawn[1];
    }
    if (flags & UndoKing) {
        kingSquare[sideToMove] = Square(u.savedKingSquare);
        inCheck = u.savedInCheck;
    }
    if (flags & UndoCastle) {
        castleRights[0] = u.savedCastle[0];
        castleRights[1] = u.savedCastle[1];
    }
    assert(isValid());
}

// Leaves the flags and logs empty, so unmakeMove has only the scalars from beginUndo and the side
// to restore. The clock still counts the ply.
void Board::makeNullMove(UndoInfo& u) {
    assert(!inCheck && isValid());
    beginUndo(u, *this);
    if (epSquare) {
        key ^= epKey[fileOf(Square(epSquare))];
        epSquare = 0;
    }
    key ^= sideKey;
    sideToMove = ~sideToMove;
    assert(isValid());
}

} // namespace quill
