// Static exchange evaluation: what a move wins or loses on its destination if
// both sides keep recapturing there with their least valuable piece, either
// side free to stop. Bitboards only; no move is made.
#include "core/board.h"

namespace quill {

namespace {

// Pawn units by piece type; the king's 99 makes its capture decisive.
constexpr int ExchangeValue[7] = {0, 1, 3, 3, 5, 9, 99};

} // namespace

int Board::see(Move m) const {
    if (m & (MoveCastling | MoveEnPassant)) return 0;
    Square from = moveFrom(m), to = moveTo(m);
    int attacker = ExchangeValue[pieceType(squares[from])];
    int victim = to == from ? 0 : ExchangeValue[pieceType(squares[to])];
    // Winning or even captures are answered without calculation.
    if (victim >= attacker) return 0;

    Bitboard occ = occupancy() & ~squareBit[from];
    Bitboard diag =
        pieces(Bishop, White) | pieces(Bishop, Black) | pieces(Queen, White) | pieces(Queen, Black);
    Bitboard line =
        pieces(Rook, White) | pieces(Rook, Black) | pieces(Queen, White) | pieces(Queen, Black);
    Bitboard kings = squareBit[kingSquare[White]] | squareBit[kingSquare[Black]];
    Bitboard attackers = (pawnAttacks[Black][to] & pieces(Pawn, White)) |
                         (pawnAttacks[White][to] & pieces(Pawn, Black)) |
                         (knightAttacks[to] & (pieces(Knight, White) | pieces(Knight, Black))) |
                         (kingAttacks[to] & kings) | (bishopAttacks(to, occ) & diag) |
                         (rookAttacks(to, occ) & line);
    attackers &= occ;

    Color side = ~pieceColor(squares[from]);
    if (!(attackers & colorBb[side])) return victim;

    int gain[64];
    gain[0] = victim;
    int onSquare = attacker;
    int last = 0;
    for (int i = 1;; ++i) {
        Bitboard mine = attackers & colorBb[side];
        PieceType used = NoPiece;
        Bitboard set = 0;
        for (int t = Pawn; t <= Queen; ++t) {
            set = mine & pieces(PieceType(t), side);
            if (set) {
                used = PieceType(t);
                break;
            }
        }
        if (used == NoPiece) {
            // Only the king is left to capture; it may not if the square is still defended.
            if (mine & squareBit[kingSquare[side]]) {
                gain[i] = onSquare - gain[i - 1];
                last = i;
                if (attackers & colorBb[~side]) {
                    gain[i + 1] = 99;
                    last = i + 1;
                }
            }
            break;
        }
        Square s = lsb(set);
        occ &= ~squareBit[s];
        attackers &= ~squareBit[s];
        // Sliders that stood behind the piece now see the square.
        if (used == Pawn || used == Bishop || used == Queen)
            attackers |= bishopAttacks(to, occ) & diag & occ;
        if (used == Rook || used == Queen) attackers |= rookAttacks(to, occ) & line & occ;
        gain[i] = onSquare - gain[i - 1];
        onSquare = ExchangeValue[used];
        last = i;
        side = ~side;
        if (!(attackers & colorBb[side])) break;
    }
    for (int k = last; k >= 1; --k)
        if (-gain[k] < gain[k - 1]) gain[k - 1] = -gain[k];
    return gain[0];
}

} // namespace quill
