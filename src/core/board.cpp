/*
 * Builds chess positions from FEN text or a square array, checks them, and writes them back as
 * FEN. The piece sets, king squares, side to move, castling rights and en-passant square are the
 * source data, from which recompute derives the square array, colour sets, hash keys, scores and
 * check state. fromFen reads into a scratch board, field by field with a recompute in the middle
 * and one at the end, and copies it over the target when the result is playable. The keys from
 * initZobrist and the attack tables must be filled before a board is recomputed, because recompute
 * reads both.
 */
#include "core/board.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/psqt.h"
#include "core/text.h"

namespace quill {

// Shared by all boards and filled by initZobrist. sideKey enters a key when Black is to move, and
// epKey is indexed by file. pieceKey uses row c * 7 + t, so white pawns have row 1 and black pawns
// row 8. castleKey is indexed by the whole castling-rights byte.
uint64_t sideKey;
uint64_t epKey[8];
uint64_t pieceKey[14][64];
uint64_t castleKey[2][CastleIndexCount];

namespace {

// Both rotations need k from 1 to 63, since k = 0 would shift a 64-bit value by 64, which is
// undefined.
constexpr uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
constexpr uint64_t rotr(uint64_t x, int k) { return (x >> k) | (x << (64 - k)); }

const char* skipFenGaps(const char* p) {
    while (isFenGap(*p)) ++p;
    return p;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The square of the rook that a castling letter names, scanning the back rank
// from the outside towards the king; SqNone when there is none.
Square findCastleRook(const Board& b, Color c, bool kingSide) {
    int row = backRow(c);
    int kingFile = fileOf(b.kingSquare[c]);
    Piece rook = makePiece(Rook, c);
    if (kingSide) {
        // With the king on e1 and rooks on f1 and h1, the scan starts at h1 and returns it. It
        // stops short of the king's file, so a rook on the other wing is not found.
        for (int f = 7; f > kingFile; --f)
            if (b.pieceOn(makeSquare(f, row)) == rook) return makeSquare(f, row);
    } else {
        for (int f = 0; f < kingFile; ++f)
            if (b.pieceOn(makeSquare(f, row)) == rook) return makeSquare(f, row);
    }
    return SqNone;
}

// Piece counts a reachable position can have: at most 16 men per side, 8 pawns,
// and no more promoted pieces than missing pawns. Keeps every move list finite.
bool plausibleMaterial(const Board& b) {
    for (Color c : {White, Black}) {
        int pawns = popCount(b.pieces(Pawn, c));
        // Counts the pieces beyond the initial set, each of which must have cost a pawn. Three
        // queens and three knights give 2 + 1 = 3, which leaves room for at most 5 pawns.
        int extra = 0;
        static constexpr int Initial[7] = {0, 8, 2, 2, 2, 1, 0};
        for (int t = Knight; t <= Queen; ++t) {
            int n = popCount(b.pieces(PieceType(t), c));
            if (n > Initial[t]) extra += n - Initial[t];
        }
        if (pawns > 8 || extra > 8 - pawns || popCount(b.colorBb[c]) > 16) return false;
    }
    return true;
}

// What search, evaluation and the generators take for granted of a position:
// one king of each colour, one man per square, no pawn on the first or last
// rank, reachable material, and the side that just moved not in check.
// Returns what is wrong, FenError::None when nothing is.
FenError unplayable(const Board& b) {
    // Kings are counted in squares, because kingSquare holds one square per colour and could not
    // show a second king.
    int kings[2] = {0, 0};
    for (Piece p : b.squares)
        if (pieceType(p) == King) ++kings[pieceColor(p)];
    if (kings[White] != 1 || kings[Black] != 1) return FenError::KingCount;
    // Starts at 2 for the kings, which have no set in pieceBb. If two sets share a square, the sum
    // exceeds the number of occupied squares: two kings plus a rook and a bishop both on c3 make 4
    // men on 3 squares.
    int men = 2;
    for (Bitboard set : b.pieceBb) men += popCount(set);
    if (men != popCount(b.occupancy()) || (b.colorBb[White] & b.colorBb[Black]))
        return FenError::SharedSquare;
    // The mask holds the lowest and the highest byte, rows 0 and 7, which are ranks 8 and 1.
    if ((b.pieces(Pawn, White) | b.pieces(Pawn, Black)) & 0xFF000000000000FFull)
        return FenError::PawnOnEdgeRank;
    if (!plausibleMaterial(b)) return FenError::TooManyPieces;
    Color them = ~b.sideToMove;
    if (b.isAttacked(b.kingSquare[them], b.sideToMove, b.occupancy()))
        return FenError::KingCapturable;
    return FenError::None;
}
bool isPlayable(const Board& b) { return unplayable(b) == FenError::None; }

// Gives colour c the castling right of one wing, with its rook on `file`.
void setCastleRook(Board& b, Color c, bool kingSide, int file) {
    // Each wing has its own half of the byte, holding the rook's file plus one, with 0 for no
    // right: king side in the low four bits, queen side in the high four. Rooks on h and a give 8
    // and 1, so 0x18. The masks keep the other wing's half.
    uint8_t& rights = b.castleRights[c];
    if (kingSide)
        rights = uint8_t((rights & 0xF0) | (file + 1));
    else
        rights = uint8_t((rights & 0x0F) | (file + 1) << 4);
}

// The FEN fields, each read from p onwards; p is left after the field.

// The placement, rank 8 first, into the piece sets and king squares; stops
// after the square h1, at a '/' beyond rank 1 or at the end of the text.
FenError readPlacement(Board& b, const char*& p) {
    // Row 0 is rank 8, the order in which FEN lists the ranks, so both counters simply run
    // upwards.
    int row = 0, file = 0;
    int kings[2] = {0, 0};
    for (;;) {
        char ch = *p;
        if (isFenGap(ch)) {
            ++p;
            continue;
        }
        if (ch == 0) break;
        ++p;
        if (ch == '/') {
            ++row;
            // A rank may be written short: "4k" followed by '/' leaves f8 to h8 empty.
            file = 0;
            if (row > 7) break;
            continue;
        }
        if (ch >= '1' && ch <= '8') {
            file += ch - '0';
        } else {
            // strchr would also find the terminating zero of the letter list, but a zero character
            // has already left the loop above.
            const char* letter = std::strchr("PNBRQKpnbrqk", ch);
            if (!letter) return FenError::BadPlacement;
            // A piece beyond file h would land on another rank's square.
            if (file > 7) return FenError::RankTooLong;
            // The index carries both colour and type: 'n' is at 7, which is not below 6, so Black,
            // and 7 % 6 + 1 = 2, a knight.
            int idx = int(letter - "PNBRQKpnbrqk");
            Color c = idx < 6 ? White : Black;
            PieceType t = PieceType(idx % 6 + 1);
            Square s = makeSquare(file, row);
            if (t == King) {
                // A second king of a colour overwrites the square of the first, so the separate
                // count is what reveals it after the loop.
                b.kingSquare[c] = s;
                ++kings[c];
            } else {
                b.pieces(t, c) |= squareBit[s];
            }
            ++file;
        }
        // Gaps are skipped inside the placement and so cannot mark its end. Reaching the end of
        // row 7 does, which leaves p right behind the placement.
        if (row == 7 && file >= 8) break;
    }
    // Search and evaluation need exactly one king of each colour.
    if (kings[White] != 1 || kings[Black] != 1) return FenError::KingCount;
    return FenError::None;
}

// Castling rights: KQkq, or rook files (Shredder and X-FEN letters). Needs
// squares[] for the rook scan.
void readCastling(Board& b, const char*& p) {
    // Set once a K or Q letter of either colour appears. It changes how later file letters are
    // read and turns on the checks for kqCastleLetters.
    bool sawKQ = false;
    for (;;) {
        char ch = *p;
        char lower = (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch;
        // Whatever lies outside a to q, such as a gap, a digit or '-', ends the run of letters.
        if (lower < 'a' || lower > 'q') break;
        ++p;
        Color c = ch == lower ? Black : White;
        int kingFile = fileOf(b.kingSquare[c]);
        // Gives the right to the outermost rook on that wing, or does nothing when there is none.
        // If that rook is not on the file the letter stands for, kqCastleLetters records it: K
        // with the king on e1 and its outermost rook on g1 finds file 6, not 7.
        auto grant = [&](bool kingSide, int namedFile) {
            Square r = findCastleRook(b, c, kingSide);
            if (r == SqNone) return;
            setCastleRook(b, c, kingSide, fileOf(r));
            if (fileOf(r) != namedFile) b.kqCastleLetters = 1;
        };
        if (lower == 'k') {
            sawKQ = true;
            grant(true, 7);
        } else if (lower == 'q') {
            sawKQ = true;
            grant(false, 0);
        } else if (lower <= 'h') {
            // A file letter names its rook: with no rook of that colour
            // there, the right is gone (it is never moved to another rook).
            int f = lower - 'a';
            Square named = makeSquare(f, backRow(c));
            if (b.pieceOn(named) == makePiece(Rook, c)) {
                // After a K or Q letter, the half of the board decides the wing and grant picks
                // the outermost rook there. Without one, the named rook itself is used and its
                // side of the king decides: with the king on b1, a rook on c1 is the king-side
                // rook.
                if (sawKQ)
                    grant(f >= 4, f);
                else
                    setCastleRook(b, c, f > kingFile, f);
            }
        }
        if (sawKQ) {
            // K and Q also suggest a king on the e-file, so a right held by a king elsewhere sets
            // the flag too.
            for (Color cc : {White, Black})
                if (b.castleRights[cc] && fileOf(b.kingSquare[cc]) != 4) b.kqCastleLetters = 1;
        }
    }
    if (*p == '-') {
        b.castleRights[White] = b.castleRights[Black] = 0;
        ++p;
    }
    // A right needs the king on its own back rank: castling moves the rook
    // from the king's row, and a king elsewhere has no rook there.
    for (Color c : {White, Black})
        if (rowOf(b.kingSquare[c]) != backRow(c)) b.castleRights[c] = 0;
    p = skipFenGaps(p);
}

// The en-passant square, kept only where a double push just crossed it.
FenError readEnPassant(Board& b, const char*& p) {
    if (*p == '-') {
        p = skipFenGaps(p + 1);
        return FenError::None;
    }
    char lower = (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 'a') : *p;
    // Leaves p in place, so when the field is missing and a digit stands here, readClocks still
    // finds the halfmove clock.
    if (lower < 'a' || lower > 'h') return FenError::None;
    ++p;
    if (*p < '1' || *p > '8') return FenError::BadEnPassant;
    // The file counts from a and the rank from 8 downwards: e3 gives 4 + 8 * 5 = 44.
    b.epSquare = uint8_t((lower - 'a') + 8 * ('8' - *p));
    p = skipFenGaps(p + 1);
    // Only a square a double push just crossed can be a target: on the
    // third rank from the mover, empty, with the pushed pawn in front.
    Color us = b.sideToMove, them = ~us;
    Square ep = Square(b.epSquare);
    // With White to move and e6 given, e6 must be empty, a black pawn must stand on e5 and its
    // starting square e7 must be empty. Zero can mean "none" because square 0, a8, is on neither
    // of the two possible ranks. Whether a pawn can capture there is left to recompute.
    if (rowOf(ep) != (us == White ? 2 : 5) || b.pieceOn(ep) ||
        b.pieceOn(ep - forward(us)) != makePiece(Pawn, them) || b.pieceOn(ep + forward(us)))
        b.epSquare = 0;
    return FenError::None;
}

// The halfmove clock (saturated at 255, as moves keep it) and the move
// number (1 to MaxFenMoveNumber), each when there.
void readClocks(Board& b, const char*& p) {
    if (!isDigit(*p)) return;
    // Capping after each digit keeps long numbers from overflowing: the largest intermediate value
    // is 255 * 10 + 9 = 2559. A clock of 300 ends as 255.
    unsigned clock = 0;
    while (isDigit(*p)) clock = std::min(clock * 10 + unsigned(*p++ - '0'), 255u);
    b.halfmoveClock = uint8_t(clock);
    p = skipFenGaps(p);
    if (isDigit(*p)) {
        uint64_t n = 0;
        while (isDigit(*p)) n = std::min<uint64_t>(n * 10 + uint64_t(*p++ - '0'), MaxFenMoveNumber);
        // Zero becomes 1. Without a number the 1 from clear stays.
        b.moveNumber = n < 1 ? 1 : uint32_t(n);
    }
}

// All of a FEN into b, which starts cleared.
FenResult readFen(Board& b, const char* p) {
    if (FenError e = readPlacement(b, p); e != FenError::None) return {nullptr, e};
    b.recompute(); // squares[] for the castling-rook scan
    // Text that ends after the placement keeps what clear set: White to move, no castling rights,
    // move 1.
    if (*p) {
        while (isFenGap(*p) || *p == '/') ++p;
        // Any letter other than b or B counts as White.
        b.sideToMove = (*p == 'b' || *p == 'B') ? Black : White;
        // The test keeps p on the terminator when the text ends here.
        if (*p) ++p;
        p = skipFenGaps(p);
        readCastling(b, p);
        if (FenError e = readEnPassant(b, p); e != FenError::None) return {nullptr, e};
        readClocks(b, p);
    }
    // The side to move, rights and en-passant square were read after the first pass, so the keys,
    // check state and chess960 flag have to be derived again. This also drops an en-passant square
    // that no pawn can capture on.
    b.recompute();
    if (FenError e = unplayable(b); e != FenError::None) return {nullptr, e};
    assert(b.isValid());
    // The pointer lies behind the last field read, so a caller can go on with text that follows
    // the FEN.
    return {p, FenError::None};
}

} // namespace

// Each new word is computed from the old state before any is replaced. Assigning in place would
// feed changed words into the later formulas and give another sequence.
uint64_t KeyGenerator::next() {
    uint64_t t = a + b - c - d;
    uint64_t nc = c + rotr(b, 27);
    uint64_t nb = b - rotr(d, 23);
    uint64_t nd = d ^ (rotr(t, 17) + 0x053145413F35EFE6ull);
    uint64_t na = a ^ rotl(c, 5);
    a = na, b = nb, c = nc, d = nd;
    return d;
}

// The first 64 values are thrown away to mix the state. After that the order of the draws decides
// which value each key gets, so reordering these loops changes the position keys, and keys stored
// earlier would no longer match.
void initZobrist() {
    KeyGenerator gen;
    for (int i = 0; i < 64; ++i) gen.next();
    sideKey = gen.next();
    for (auto& k : epKey) k = gen.next();
    // Rows 0 and 7 belong to the empty piece type and are not drawn below, so they stay zero and
    // leave a key unchanged when xored in.
    std::memset(pieceKey, 0, sizeof pieceKey);
    for (int c = 0; c < 2; ++c)
        for (int t = Pawn; t <= King; ++t)
            for (int s = 0; s < 64; ++s) pieceKey[c * 7 + t][s] = gen.next();
    for (int c = 0; c < 2; ++c) {
        // A side without rights contributes nothing to the key. The other indices are rights
        // bytes, so CastleIndexCount must exceed the largest byte a board can hold.
        castleKey[c][0] = 0;
        for (int r = 1; r < CastleIndexCount; ++r) castleKey[c][r] = gen.next();
    }
}

void Board::clear() {
    std::memset(static_cast<void*>(this), 0, sizeof(Board));
    moveNumber = 1;
    // recompute places both kings unconditionally, and with the squares left at zero both would
    // land on a8.
    kingSquare[White] = SqE1;
    kingSquare[Black] = SqE8;
    recompute();
}

void Board::clearSquares() {
    clear();
    // Takes the two kings off the square array, ready for putPiece. The colour sets and keys still
    // include them until rebuildFromSquares runs.
    std::memset(squares, 0, sizeof squares);
}

void Board::reset() {
    // Zeroing also sets White to move and leaves no en-passant square. Below, rows 6 and 7 are
    // ranks 2 and 1.
    std::memset(static_cast<void*>(this), 0, sizeof(Board));
    static constexpr PieceType BackRank[8] = {Rook, Knight, Bishop, Queen,
                                              King, Bishop, Knight, Rook};
    for (int f = 0; f < 8; ++f) {
        pieces(Pawn, White) |= squareBit[makeSquare(f, 6)];
        pieces(Pawn, Black) |= squareBit[makeSquare(f, 1)];
        if (BackRank[f] != King) {
            pieces(BackRank[f], White) |= squareBit[makeSquare(f, 7)];
            pieces(BackRank[f], Black) |= squareBit[makeSquare(f, 0)];
        }
    }
    kingSquare[White] = SqE1;
    kingSquare[Black] = SqE8;
    castleRights[White] = castleRights[Black] = 0x18;
    moveNumber = 1;
    recompute();
}

// Looks outwards from s: a pawn of the other colour standing on s would attack exactly the squares
// from which a pawn of `by` attacks s. The occupancy is a parameter so that a caller can test a
// changed board, but it only blocks rays: a man left out of occ still attacks as long as it is in
// its piece set.
bool Board::isAttacked(Square s, Color by, Bitboard occ) const {
    return (pawnAttacks[~by][s] & pieces(Pawn, by)) || (knightAttacks[s] & pieces(Knight, by)) ||
           adjacent[s][kingSquare[by]] ||
           (bishopAttacks(s, occ) & (pieces(Bishop, by) | pieces(Queen, by))) ||
           (rookAttacks(s, occ) & (pieces(Rook, by) | pieces(Queen, by)));
}

// Finds the squares where a man other than the king can answer a check, by capturing the checker
// or stepping in between.
void Board::computeEvasionMask() {
    Color us = sideToMove, them = ~us;
    Square k = kingSquare[us];
    Bitboard occ = occupancy();
    Bitboard checkers = (pawnAttacks[us][k] & pieces(Pawn, them)) |
                        (knightAttacks[k] & pieces(Knight, them)) |
                        (bishopAttacks(k, occ) & (pieces(Bishop, them) | pieces(Queen, them))) |
                        (rookAttacks(k, occ) & (pieces(Rook, them) | pieces(Queen, them)));
    // No checker at all happens only with adjacent kings, which the FEN reader rejects.
    if (!checkers || moreThanOne(checkers)) {
        // Against two checkers no single capture or block helps, so the empty mask leaves king
        // moves as the answer.
        evasionMask = 0;
        return;
    }
    // segment includes both ends, so the king's own square is removed. A rook on e8 checking a
    // king on e1 gives e2 to e8. A knight is not aligned with the king, its segment is empty, and
    // its own square is all that remains.
    evasionMask = checkers | (segment[k][lsb(checkers)] & allBut[k]);
}

// Rebuilds the derived fields from the piece sets, king squares, side to move, rights and
// en-passant square. Call it after changing any of these directly. Anything written into squares
// alone is lost here; rebuildFromSquares goes the other way.
void Board::recompute() {
    std::memset(squares, 0, sizeof squares);
    psqMid = psqEnd = 0;
    inCheck = 0;
    colorBb[White] = colorBb[Black] = 0;
    materialKey = 0;
    nonPawnMaterial[White] = nonPawnMaterial[Black] = 0;
    key = sideToMove == Black ? sideKey : 0;
    pawnKey = 0;

    for (Color c : {White, Black}) {
        for (int t = Pawn; t <= Queen; ++t) {
            PieceType pt = PieceType(t);
            // Works on a copy, since popLsb removes each square it returns.
            Bitboard b = pieces(pt, c);
            while (b) {
                Square s = popLsb(b);
                squares[s] = makePiece(pt, c);
                colorBb[c] |= squareBit[s];
                nonPawnMaterial[c] = int16_t(nonPawnMaterial[c] + PieceWeight[t]);
                psqMid = int16_t(psqMid + psqTable[MiddleGame][psqIndex(pt, c)][s]);
                psqEnd = int16_t(psqEnd + psqTable[EndGame][psqIndex(pt, c)][s]);
                // A sum, not an xor, so that equal pieces add up: with xor, two rooks of one
                // colour would cancel out.
                materialKey += materialUnit(pt, c);
                key ^= pieceKey[psqIndex(pt, c)][s];
                if (pt == Pawn) pawnKey ^= pieceKey[psqIndex(pt, c)][s];
            }
        }
    }
    // The kings come from kingSquare, as they have no piece set. They enter the scores and the
    // position key, but not the material key or the pawn key.
    for (Color c : {White, Black}) {
        Square k = kingSquare[c];
        squares[k] = makePiece(King, c);
        colorBb[c] |= squareBit[k];
        psqMid = int16_t(psqMid + psqTable[MiddleGame][psqIndex(King, c)][k]);
        psqEnd = int16_t(psqEnd + psqTable[EndGame][psqIndex(King, c)][k]);
        key ^= pieceKey[psqIndex(King, c)][k];
    }

    Color us = sideToMove, them = ~us;
    // A black pawn on e6 would attack d5 and f5, which are the squares from which a white pawn can
    // capture onto e6. With no such pawn the square is dropped, so a double push that allows no
    // capture gives the same key as the position without it. Pins are not considered.
    if (epSquare && (pawnAttacks[them][epSquare] & pieces(Pawn, us)))
        key ^= epKey[fileOf(Square(epSquare))];
    else
        epSquare = 0;

    Square k = kingSquare[us];
    // Needs the complete sets and both kings, so it comes after the loops. Out of check,
    // evasionMask is not refreshed and must not be read.
    if (isAttacked(k, them, occupancy())) {
        inCheck = 1;
        computeEvasionMask();
    }

    key ^= castleKey[White][castleRights[White]] ^ castleKey[Black][castleRights[Black]];

    chess960 = 0;
    for (Color c : {White, Black}) {
        int kingFile = fileOf(kingSquare[c]);
        int ks = castleRights[c] & 15, qs = castleRights[c] >> 4;
        // Ordinary castling has the king on file 4 with rook codes 8 (h) and 1 (a). Any other file
        // behind an existing right marks the position as Chess960; without rights the king's file
        // does not matter.
        if ((ks && (kingFile != 4 || ks != 8)) || (qs && (kingFile != 4 || qs != 1))) chess960 = 1;
    }
}

// Here squares is the source, as after clearSquares and putPiece. It expects one king of each
// colour, and recompute has to come last because it wipes squares and refills them from the sets
// built here.
void Board::rebuildFromSquares() {
    std::memset(words, 0, sizeof words);
    kingSquare[White] = kingSquare[Black] = Square(0);
    for (int s = 0; s < 64; ++s) {
        Piece p = squares[s];
        PieceType t = pieceType(p);
        Color c = pieceColor(p);
        if (t == NoPiece || t > King) continue;
        colorBb[c] |= squareBit[s];
        if (t == King)
            kingSquare[c] = Square(s);
        else
            pieces(t, c) |= squareBit[s];
    }
    recompute();
}

// Writes the square array alone, so the sets and keys are out of date until rebuildFromSquares.
// Type 0 empties the square; a black knight is stored as 2 | 1 << 3 = 10.
bool Board::putPiece(int color, int type, int square) {
    if (color < 0 || color > 1 || type < 0 || type > 6 || square < 0 || square > 63) return false;
    squares[square] = Piece(type | color << 3);
    return true;
}

FenResult Board::fromFen(const char* text) {
    if (!text) return {nullptr, FenError::NoText};
    // Reading into a scratch board keeps this one unchanged when the text is rejected. readFen
    // relies on the cleared start for every field the text leaves out.
    Board read;
    read.clear();
    const FenResult result = readFen(read, text);
    if (result) *this = read;
    return result;
}

const char* fenErrorText(FenError error) {
    // Without a default case, compilers can warn when a new error has no text. The return after
    // the switch covers values outside the enumeration.
    switch (error) {
    case FenError::None: return "no error";
    case FenError::NoText: return "no text";
    case FenError::BadPlacement:
        return "a character that is no piece, digit or '/' in the placement";
    case FenError::RankTooLong: return "a rank of more than eight squares";
    case FenError::KingCount: return "not one king of each colour";
    case FenError::SharedSquare: return "two men on one square";
    case FenError::BadEnPassant: return "an en-passant square without its rank";
    case FenError::PawnOnEdgeRank: return "a pawn on the first or last rank";
    case FenError::TooManyPieces: return "more pieces than a game can have";
    case FenError::KingCapturable: return "the side to move can take the king";
    }
    return "unknown error";
}

// Writes no terminating zero and returns the end of the text, so the caller must supply enough
// room and keep the returned pointer.
char* Board::toFen(char* out) const {
    for (int row = 0; row < 8; ++row) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            Piece pc = squares[makeSquare(file, row)];
            if (!pc) {
                ++empty;
                continue;
            }
            // A run of empty squares is written before the piece that ends it, so a lone king on
            // e1 gives "4K3".
            if (empty) *out++ = char('0' + empty), empty = 0;
            char letter = PieceLetters[pieceType(pc)];
            *out++ = pieceColor(pc) == White ? letter : char(letter - 'A' + 'a');
        }
        if (empty) *out++ = char('0' + empty);
        if (row < 7) *out++ = '/';
    }
    *out++ = ' ';
    *out++ = sideToMove == White ? 'w' : 'b';
    *out++ = ' ';
    if (!castleRights[White] && !castleRights[Black]) {
        *out++ = '-';
    } else {
        for (Color c : {White, Black}) {
            int ks = castleRights[c] & 15, qs = castleRights[c] >> 4;
            char base = c == White ? 'A' : 'a';
            // Chess960 positions get file letters, because K and Q would not say which rook is
            // meant: code 8 gives 'A' + 7 = 'H'. White first and king side first yields the usual
            // KQkq order.
            if (ks) *out++ = chess960 ? char(base + ks - 1) : (c == White ? 'K' : 'k');
            if (qs) *out++ = chess960 ? char(base + qs - 1) : (c == White ? 'Q' : 'q');
        }
    }
    *out++ = ' ';
    if (epSquare) {
        *out++ = char('a' + fileOf(Square(epSquare)));
        *out++ = char('8' - rowOf(Square(epSquare)));
    } else {
        *out++ = '-';
    }
    // Digits come out lowest first and are written in reverse. The do loop runs at least once, so
    // zero is written as "0".
    auto writeNumber = [&](uint32_t n) {
        char digits[12];
        int len = 0;
        do digits[len++] = char('0' + n % 10);
        while (n /= 10);
        while (len) *out++ = digits[--len];
    };
    *out++ = ' ';
    writeNumber(halfmoveClock);
    *out++ = ' ';
    writeNumber(moveNumber);
    return out;
}

std::string Board::fen() const {
    // The longest text fits: 71 characters of placement, up to 4 castling letters, 2 for the
    // en-passant square, 3 and 10 digits for the clocks, and 6 for the side and the blanks, 96 in
    // all.
    char buffer[128];
    char* end = toFen(buffer);
    return std::string(buffer, end);
}

// Checks that the sources agree with each other and that the stored derived fields equal a fresh
// recompute, which exposes fields that were changed without their counterparts.
bool Board::isValid() const {
    if (!isPlayable(*this)) return false;
    for (int s = 0; s < 64; ++s) {
        Piece p = squares[s];
        PieceType t = pieceType(p);
        Color c = pieceColor(p);
        if (t == NoPiece) {
            if (occupancy() & squareBit[s]) return false;
        } else if (t == King) {
            if (kingSquare[c] != s) return false;
        } else if (t > King || !(pieces(t, c) & squareBit[s])) {
            return false;
        }
    }
    // The copy is recomputed so that this board stays unchanged. As recompute drops an en-passant
    // square without a capturing pawn, a board that still holds one fails the comparison below.
    Board copy = *this;
    copy.recompute();
    if (std::memcmp(copy.squares, squares, sizeof squares) || copy.key != key ||
        copy.pawnKey != pawnKey)
        return false;
    for (int w = 0; w < 13; ++w)
        if (copy.words[w] != words[w]) return false;
    // Compared only in check, because recompute leaves the mask alone otherwise and an old value
    // there means nothing.
    if (inCheck && copy.evasionMask != evasionMask) return false;
    return copy.nonPawnMaterial[0] == nonPawnMaterial[0] &&
           copy.nonPawnMaterial[1] == nonPawnMaterial[1] && copy.psqMid == psqMid &&
           copy.psqEnd == psqEnd && copy.kingSquare[0] == kingSquare[0] &&
           copy.kingSquare[1] == kingSquare[1] && copy.sideToMove == sideToMove &&
           copy.epSquare == epSquare && copy.halfmoveClock == halfmoveClock &&
           copy.castleRights[0] == castleRights[0] && copy.castleRights[1] == castleRights[1] &&
           copy.inCheck == inCheck;
}

} // namespace quill
