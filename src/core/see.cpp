// Static exchange evaluation: what a move wins or loses on its destination if
// both sides keep recapturing there with their least valuable piece, either
// side free to stop. Bitboards only; no move is made.
#include "core/board.h"

namespace quill {

namespace {

// Pawn units by piece type; the king's 99 makes its capture decisive.
constexpr int ExchangeValue[7] = {0, 1, 3, 3, 5, 9, 99};

// The exchange on one square: who can still capture there, sliders seen
// through the pieces that have already captured.
struct Exchange {
    Bitboard occ, diag, line, attackers;

    Exchange(const Board& b, Square from, Square to) {
        occ = b.occupancy() & ~squareBit[from];
        diag = b.pieces(Bishop, White) | b.pieces(Bishop, Black) | b.pieces(Queen, White) |
               b.pieces(Queen, Black);
        line = b.pieces(Rook, White) | b.pieces(Rook, Black) | b.pieces(Queen, White) |
               b.pieces(Queen, Black);
        Bitboard kings = squareBit[b.kingSquare[White]] | squareBit[b.kingSquare[Black]];
        attackers = (pawnAttacks[Black][to] & b.pieces(Pawn, White)) |
                    (pawnAttacks[White][to] & b.pieces(Pawn, Black)) |
                    (knightAttacks[to] & (b.pieces(Knight, White) | b.pieces(Knight, Black))) |
                    (kingAttacks[to] & kings) | (bishopAttacks(to, occ) & diag) |
                    (rookAttacks(to, occ) & line);
        attackers &= occ;
    }

    // The least valuable piece other than the king among `mine`, or NoPiece.
    static PieceType leastValuable(const Board& b, Bitboard mine, Color side, Bitboard& set) {
        for (int t = Pawn; t <= Queen; ++t) {
            set = mine & b.pieces(PieceType(t), side);
            if (set) return PieceType(t);
        }
        return NoPiece;
    }

    // The piece on `s`, of type `used`, captures on `to`: the sliders behind it join.
    void capture(Square s, PieceType used, Square to) {
        occ &= ~squareBit[s];
        attackers &= ~squareBit[s];
        if (used == Pawn || used == Bishop || used == Queen)
            attackers |= bishopAttacks(to, occ) & diag & occ;
        if (used == Rook || used == Queen) attackers |= rookAttacks(to, occ) & line & occ;
    }
};

} // namespace

int Board::see(Move m) const {
    if (m & (MoveCastling | MoveEnPassant)) return 0;
    Square from = moveFrom(m), to = moveTo(m);
    int attacker = ExchangeValue[pieceType(squares[from])];
    int victim = to == from ? 0 : ExchangeValue[pieceType(squares[to])];
    // Winning or even captures are answered without calculation.
    if (victim >= attacker) return 0;

    Exchange x(*this, from, to);
    Color side = ~pieceColor(squares[from]);
    if (!(x.attackers & colorBb[side])) return victim;

    int gain[64];
    gain[0] = victim;
    int onSquare = attacker;
    int last = 0;
    for (int i = 1;; ++i) {
        Bitboard mine = x.attackers & colorBb[side];
        Bitboard set = 0;
        PieceType used = Exchange::leastValuable(*this, mine, side, set);
        if (used == NoPiece) {
            // Only the king is left to capture; it may not if the square is still defended.
            if (mine & squareBit[kingSquare[side]]) {
                gain[i] = onSquare - gain[i - 1];
                last = i;
                if (x.attackers & colorBb[~side]) {
                    gain[i + 1] = 99;
                    last = i + 1;
                }
            }
            break;
        }
        x.capture(lsb(set), used, to);
        gain[i] = onSquare - gain[i - 1];
        onSquare = ExchangeValue[used];
        last = i;
        side = ~side;
        if (!(x.attackers & colorBb[side])) break;
    }
    for (int k = last; k >= 1; --k)
        if (-gain[k] < gain[k - 1]) gain[k - 1] = -gain[k];
    return gain[0];
}

// The same exchange, asked only whether its value is at least 0: the answer
// is sure as soon as the side on the square can stop with it in hand. With
// the mover's material balance so far, the opponent to move holds a balance
// of at least 0 (stopping leaves the mover even or ahead) and the mover to
// move one below 0; a capture that keeps the capturing side's stopping
// result settles the question.
bool Board::seeNotLosing(Move m) const {
    if (m & (MoveCastling | MoveEnPassant)) return true;
    Square from = moveFrom(m), to = moveTo(m);
    int onSquare = ExchangeValue[pieceType(squares[from])];
    int balance = to == from ? 0 : ExchangeValue[pieceType(squares[to])];
    if (balance >= onSquare) return true;
    // A defender worth less than what the mover stands to lose takes back,
    // and taking it in turn does not make up the loss: a pawn unless a pawn
    // steps onto an empty square, a knight when the loss is above three.
    Color side = ~pieceColor(squares[from]);
    int loss = onSquare - balance;
    if (loss > 1 && (pawnAttacks[~side][to] & pieces(Pawn, side))) return false;
    if (loss > 3 && (knightAttacks[to] & pieces(Knight, side))) return false;

    Exchange x(*this, from, to);
    for (bool opponent = true;; opponent = !opponent) {
        Bitboard mine = x.attackers & colorBb[side];
        // Without a capture the side to move stops.
        if (!mine) return opponent;
        Bitboard set = 0;
        PieceType used = Exchange::leastValuable(*this, mine, side, set);
        if (used == NoPiece) {
            // Only the king: it captures when nothing can take it back, and
            // then the exchange is over.
            if (x.attackers & colorBb[~side]) return opponent;
            return (opponent ? balance - onSquare : balance + onSquare) >= 0;
        }
        if (opponent) {
            balance -= onSquare;
            if (balance >= 0) return true;
        } else {
            balance += onSquare;
            if (balance < 0) return false;
        }
        x.capture(lsb(set), used, to);
        onSquare = ExchangeValue[used];
        side = ~side;
    }
}

} // namespace quill
