// Coordinate and SAN readers and writers, the board drawing, round trips
// over the legal moves of varied positions, and random text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/test_support.h"
#include "core/notation.h"
#include "search/movepicker.h"

using namespace quill;
using quill::test::boardFromFen;
using quill::test::legalMoves;
using quill::test::sq;

namespace {

// parseMove moves the pointer it is given, so the characters it took are p - text. The tests rely
// on that count to show that a refused text leaves the pointer where it was (0) and that an
// accepted one stops right after the move.
Move readMove(const Board& b, const char* text, size_t* consumed = nullptr) {
    const char* p = text;
    Move m = parseMove(b, p);
    if (consumed) *consumed = size_t(p - text);
    return m;
}

// The same wrapper around parseSan. Unlike readMove it gives 0 for a move that is not legal in b,
// so b must be the position before the move.
Move readSan(const Board& b, const char* text, size_t* consumed = nullptr) {
    const char* p = text;
    Move m = parseSan(b, p);
    if (consumed) *consumed = size_t(p - text);
    return m;
}

// Looks the move up among the legal moves instead of building it, so the capture, en passant and
// castling flags are the generator's own. For castling, `to` is the king's destination (c1 or g1),
// not the rook's square.
std::string sanOf(const char* fen, const char* from, const char* to, PieceType promo = NoPiece) {
    Board b = boardFromFen(fen);
    for (Move m : legalMoves(b))
        if (moveFrom(m) == sq(from) && moveTo(m) == sq(to) && movePromo(m) == promo)
            return moveToSan(b, m);
    // No SAN text looks like this, so a wrong test position fails the comparison instead of
    // passing unnoticed.
    return "(not legal)";
}

// Shared by the round trips and the fuzz test. Besides ordinary positions there are Chess960
// rights given by file letters, three knights or queens that can reach one square, two pawns that
// promote by capturing on the same square, and own rooks beside the king that no castling right
// names.
const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9",
    "1r4kr/8/8/8/8/8/8/1R4KR w BHbh - 0 1",
    "4k3/8/8/8/8/8/8/1R1K4 w B - 0 1",
    "r3k2r/8/8/8/8/8/8/R4RK1 w Aka - 0 1",
    "2k5/8/8/8/8/8/8/RK3R2 w KQ - 0 1",
    "8/8/8/3pP3/8/8/8/K6k w - d6 0 1",
    "1k6/8/8/8/8/1N3N2/8/1N2K3 w - - 0 1",
    "7k/8/8/8/Q1Q5/8/Q7/K7 w - - 0 1",
    "2n4k/1P1P4/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/5R2/4K2R w K - 0 1",
    "r3k3/4r3/8/8/8/8/8/3K4 b q - 0 1",
};

} // namespace

TEST(CoordinateNotation, Reader) {
    Board b = boardFromFen("k7/4P3/8/8/8/8/8/4K2R w K - 0 1");
    size_t used;
    Move m = readMove(b, "e7e8q", &used);
    EXPECT_EQ(m, makeMove(sq("e7"), sq("e8")) | Queen << 12);
    EXPECT_EQ(used, 5u);
    // Without a letter the promotion field stays 0. The reader still returns the move although it
    // is not legal as it stands; judging that is left to isValidMove.
    EXPECT_EQ(readMove(b, "e7e8"), makeMove(sq("e7"), sq("e8")));
    // The x is no promotion letter, so it is left unread and the count stays at 4.
    EXPECT_EQ(readMove(b, "e7e8x", &used), makeMove(sq("e7"), sq("e8")));
    EXPECT_EQ(used, 4u);
    // The promotion letter may be in either case, but the squares must be in lower case, as the
    // next check shows.
    EXPECT_EQ(readMove(b, "e7e8Q"), makeMove(sq("e7"), sq("e8")) | Queen << 12);
    EXPECT_EQ(readMove(b, "E7E8", &used), 0u);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(readMove(b, ""), 0u);

    // Castling, every way of writing it.
    Move castle = makeMove(SqE1, SqG1, MoveCastling);
    // e1g1 names the king's destination and e1h1 the rook it castles with; both become the same
    // move, whose target is g1.
    for (const char* text : {"e1g1", "e1h1", "O-O", "o-o", "OO", "oO"})
        EXPECT_EQ(readMove(b, text), castle) << text;
    // Castling is written with letters; zeros are refused and nothing is consumed.
    EXPECT_EQ(readMove(b, "0-0", &used), 0u);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(readMove(b, "e1c1"), 0u); // only the king-side right
    EXPECT_EQ(readMove(b, "O-O-O", &used), 0u);
    EXPECT_EQ(used, 0u);
    Board both = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_EQ(readMove(both, "O-O-O x", &used), makeMove(SqE1, SqC1, MoveCastling));
    EXPECT_EQ(used, 5u);
    // Without a third O this is king-side castling, yet the hyphen after the second O is consumed
    // too, hence 4 and not 3.
    EXPECT_EQ(readMove(both, "O-O- x", &used), makeMove(SqE1, SqG1, MoveCastling));
    EXPECT_EQ(used, 4u);
    // A king step along another row is not castling.
    EXPECT_EQ(readMove(both, "e1g3"), makeMove(SqE1, sq("g3")));

    // Flags from the position.
    Board ep = boardFromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    // The text cannot carry the en passant flag, so it comes from the board. The q leaves no
    // promotion in the move, since d6 is not on the last rank.
    EXPECT_EQ(readMove(ep, "e5d6q"), makeMove(sq("e5"), sq("d6"), MoveEnPassant));
    Board cap = boardFromFen("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    EXPECT_EQ(readMove(cap, "e4d5"), makeMove(sq("e4"), sq("d5"), MoveCapture));
    // Chess960: the king takes its own rook.
    Board c960 = boardFromFen("4k3/8/8/8/8/8/8/1R1K3R w BH - 0 1");
    // King d1 with rook b1: the text names the rook's square, the move stores the king's
    // destination c1.
    EXPECT_EQ(readMove(c960, "d1b1"), makeMove(SqD1, SqC1, MoveCastling));
    EXPECT_EQ(readMove(c960, "d1h1"), makeMove(SqD1, SqG1, MoveCastling));
    // One step to c1 is also where queen-side castling ends, but the text means the plain step.
    // Castling from here has to be written as king takes rook.
    EXPECT_EQ(readMove(c960, "d1c1"), makeMove(SqD1, SqC1));
    // Onto an own rook that no castling right names, or off the king's row:
    // a plain (illegal) king move with the text's squares, never castling.
    struct OwnRook {
        const char* fen;
        const char* text;
    };
    // In the first, second, third and last case the rook is off the king's row. In the other two
    // it stands beside the king on the row while the right belongs to a rook further out: Q means
    // a1, not d1, and H means h1, not f1.
    for (OwnRook c : {OwnRook{"4k3/8/8/8/8/8/5R2/4K2R w K - 0 1", "e1f2"},
                      OwnRook{"7k/8/8/8/8/8/4R3/R3K3 w Q - 0 1", "e1e2"},
                      OwnRook{"4k3/8/8/8/8/8/3R4/R3K3 w Q - 0 1", "e1d2"},
                      OwnRook{"4k3/8/8/8/8/8/8/R2RK2R w KQ - 0 1", "e1d1"},
                      OwnRook{"4k3/8/8/8/8/8/8/3RKR1R w H - 0 1", "e1f1"},
                      OwnRook{"r3k3/4r3/8/8/8/8/8/3K4 b q - 0 1", "e8e7"}}) {
        Board own = boardFromFen(c.fen);
        Move read = readMove(own, c.text);
        EXPECT_FALSE(isCastling(read)) << c.fen << " " << c.text;
        // sq reads two characters, so the text itself gives the from square and the text two
        // characters on gives the target.
        EXPECT_EQ(moveFrom(read), sq(c.text));
        EXPECT_EQ(moveTo(read), sq(c.text + 2)) << c.fen << " " << c.text;
        EXPECT_FALSE(own.isValidMove(read)) << c.fen << " " << c.text;
    }
    // The rook the right names, next to the king: castling towards its wing.
    Board nextTo = boardFromFen("4k3/8/8/8/8/8/8/1R2KR2 w FB - 0 1");
    EXPECT_EQ(readMove(nextTo, "e1f1"), makeMove(SqE1, SqG1, MoveCastling));
    EXPECT_EQ(readMove(nextTo, "e1b1"), makeMove(SqE1, SqC1, MoveCastling));
}

TEST(CoordinateNotation, Writers) {
    char buf[8];
    // The writer returns the length, and the string is built from exactly that many characters, so
    // these checks need no terminating NUL in buf.
    EXPECT_EQ(std::string(buf, writeCoordMove(buf, 0, false)), "0000");
    EXPECT_EQ(std::string(buf, writeCoordMove(buf, NullMove, true)), "0000");
    EXPECT_EQ(std::string(buf, writeCoordMove(buf, makeMove(SqE1, SqC1, MoveCastling), true)),
              "O-O-O");
    EXPECT_EQ(
        std::string(buf, writeCoordMove(buf, makeMove(sq("e7"), sq("e8")) | Knight << 12, false)),
        "e7e8n");
    // A promotion field of 7 gets no letter, so the text stays at four characters.
    EXPECT_EQ(std::string(buf, writeCoordMove(buf, makeMove(sq("e7"), sq("e8")) | 7 << 12, false)),
              "e7e8");

    Board standard = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_EQ(formatMove(standard, makeMove(SqE1, SqG1, MoveCastling)), "e1g1");
    EXPECT_EQ(formatMove(standard, makeMove(SqE1, SqC1, MoveCastling)), "e1c1");
    // King f1, rook h1: king takes rook with file letters, O-O with K/Q letters.
    Board files = boardFromFen("4k3/8/8/8/8/8/8/5K1R w H - 0 1");
    EXPECT_EQ(formatMove(files, makeMove(SqF1, SqG1, MoveCastling)), "f1h1");
    Board letters = boardFromFen("4k3/8/8/8/8/8/8/5K1R w K - 0 1");
    EXPECT_EQ(formatMove(letters, makeMove(SqF1, SqG1, MoveCastling)), "O-O");
    Board b1 = boardFromFen("4k3/8/8/8/8/8/8/RK6 w A - 0 1");
    // b1c1 would read back as a plain king step, so castling is written with the rook's square
    // instead.
    EXPECT_EQ(formatMove(b1, makeMove(SqB1, SqC1, MoveCastling)), "b1a1");
    EXPECT_EQ(formatMove(b1, makeMove(SqB1, SqB2)), "b1b2");
}

TEST(SanNotation, Writer) {
    EXPECT_EQ(moveToSan(Board(), NullMove), "...");
    EXPECT_EQ(sanOf("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4", "d5"), "exd5");
    EXPECT_EQ(sanOf("4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "b1", "d2"), "Nbd2");
    // The knights on b1 and b3 share a file, so the rank tells them apart; in the line before, b1
    // and f1 share a rank and the file does.
    EXPECT_EQ(sanOf("4k3/8/8/8/8/1N6/8/1N2K3 w - - 0 1", "b1", "d2"), "N1d2");
    // Three knights: file and rank where neither alone is enough (and, by the
    // counting rule, also for the knight on b3, where the rank would do).
    EXPECT_EQ(sanOf("1k6/8/8/8/8/1N6/8/1N2KN2 w - - 0 1", "b1", "d2"), "Nb1d2");
    // No other knight stands on the f file, so the letter is enough.
    EXPECT_EQ(sanOf("1k6/8/8/8/8/1N6/8/1N2KN2 w - - 0 1", "f1", "d2"), "Nfd2");
    EXPECT_EQ(sanOf("1k6/8/8/8/8/1N6/8/1N2KN2 w - - 0 1", "b3", "d2"), "Nb3d2");
    // Rooks on a1 and c3 to c1: the file is enough.
    EXPECT_EQ(sanOf("4k3/8/8/8/8/2R5/8/R3K3 w - - 0 1", "a1", "c1"), "Rac1");
    // The king can still go to g7 or h7, so this is check. In the next position the king on g6
    // covers both squares and the same move is mate.
    EXPECT_EQ(sanOf("7k/8/8/8/8/8/8/K4R2 w - - 0 1", "f1", "f8"), "Rf8+");
    EXPECT_EQ(sanOf("7k/8/6K1/8/8/8/8/5R2 w - - 0 1", "f1", "f8"), "Rf8#");
    EXPECT_EQ(sanOf("8/4P3/8/8/8/8/8/k3K3 w - - 0 1", "e7", "e8", Queen), "e8=Q");
    // From e8 the queen sees h5 along the diagonal; in the line before, the king on a1 is out of
    // its reach and there is no sign.
    EXPECT_EQ(sanOf("8/4P3/8/7k/8/8/8/4K3 w - - 0 1", "e7", "e8", Queen), "e8=Q+");
    EXPECT_EQ(sanOf("3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "d8", Knight), "exd8=N");
    EXPECT_EQ(sanOf("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1", "c1"), "O-O-O");
    // The check comes from the rook, which lands on f1 and opens fire on f8.
    EXPECT_EQ(sanOf("5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1", "g1"), "O-O+");
    EXPECT_EQ(sanOf("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6"), "exd6");
}

TEST(SanNotation, Reader) {
    Board b;
    b.reset();
    size_t used;
    EXPECT_EQ(readSan(b, "Nf3"), makeMove(SqG1, SqF3));
    EXPECT_EQ(readSan(b, "Ng1f3"), makeMove(SqG1, SqF3));
    EXPECT_EQ(readSan(b, "Ng1-f3"), makeMove(SqG1, SqF3));
    EXPECT_EQ(readSan(b, "e4"), makeMove(SqE2, SqE4));
    EXPECT_EQ(readSan(b, "e2e4"), makeMove(SqE2, SqE4));
    // The reader stops before "!?", which it does not count as part of the move, whereas the check
    // sign in the next case is consumed.
    EXPECT_EQ(readSan(b, "e2-e4!?", &used), makeMove(SqE2, SqE4));
    EXPECT_EQ(used, 5u);
    EXPECT_EQ(readSan(b, "Nf3+", &used), makeMove(SqG1, SqF3));
    EXPECT_EQ(used, 4u);
    // These are cut-off texts, squares that no piece reaches, and moves the start position blocks,
    // such as Ke2 and O-O. The SAN reader matches against the position, so an illegal move gives 0
    // here.
    for (const char* bad :
         {"N", "e5", "Nf4", "e", "Nf", "e-4", "Ke2", "Qxd7", "O-O", "", "z", "e2e5"})
        EXPECT_EQ(readSan(b, bad, &used), 0u) << bad;

    Board knights = boardFromFen("4k3/8/8/8/8/1N6/8/1N2KN2 w - - 0 1");
    EXPECT_EQ(readSan(knights, "Nd2", &used), 0u); // three knights can go there
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(readSan(knights, "N1d2"), 0u); // still two on rank 1
    EXPECT_EQ(readSan(knights, "Nfd2"), makeMove(SqF1, sq("d2")));
    // The reader accepts whatever leaves one candidate, even though the writer gives this move as
    // Nb3d2.
    EXPECT_EQ(readSan(knights, "N3d2"), makeMove(sq("b3"), sq("d2")));
    EXPECT_EQ(readSan(knights, "Nb1d2"), makeMove(SqB1, sq("d2")));

    Board cap = boardFromFen("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    // The capture sign is optional and may be a colon; the capture flag is set in each case.
    EXPECT_EQ(readSan(cap, "exd5"), makeMove(sq("e4"), sq("d5"), MoveCapture));
    EXPECT_EQ(readSan(cap, "ed5"), makeMove(sq("e4"), sq("d5"), MoveCapture));
    EXPECT_EQ(readSan(cap, "e4:d5"), makeMove(sq("e4"), sq("d5"), MoveCapture));

    Board promo = boardFromFen("8/4P3/8/8/8/8/8/k3K3 w - - 0 1");
    Move e8q = makeMove(sq("e7"), sq("e8")) | Queen << 12;
    EXPECT_EQ(readSan(promo, "e8=Q"), e8q);
    EXPECT_EQ(readSan(promo, "e8Q"), e8q);
    EXPECT_EQ(readSan(promo, "e8q"), e8q);
    EXPECT_EQ(readSan(promo, "e7e8q"), e8q);
    EXPECT_EQ(readSan(promo, "e8=N"), makeMove(sq("e7"), sq("e8")) | Knight << 12);
    // A missing promotion piece is refused here, while readMove returns the bare move.
    EXPECT_EQ(readSan(promo, "e8"), 0u);

    Board castle = boardFromFen("r3k3/8/8/8/8/8/8/R3K2R b Qq - 0 1");
    // The rook lands on d8 and gives no check to e1, so the + is consumed without being compared
    // with the position.
    EXPECT_EQ(readSan(castle, "O-O-O+", &used), makeMove(SqE8, SqC8, MoveCastling));
    EXPECT_EQ(used, 6u);
    EXPECT_EQ(readSan(castle, "O-O"), 0u); // no king-side right
    EXPECT_EQ(readSan(castle, "e8c8"), makeMove(SqE8, SqC8, MoveCastling));
    EXPECT_EQ(readSan(castle, "Ke8a8"), makeMove(SqE8, SqC8, MoveCastling));
    // Castling may also be written from the rook's side, rook square first and king square second.
    EXPECT_EQ(readSan(castle, "Ra8e8"), makeMove(SqE8, SqC8, MoveCastling));

    Board mate = boardFromFen("6k1/5ppp/8/8/8/8/7Q/K7 w - - 0 1");
    EXPECT_EQ(readSan(mate, "Qb8#"), makeMove(sq("h2"), sq("b8")));

    // Chess960: the king steps onto g1 or castles onto it.
    Board c960 = boardFromFen("4k3/8/8/8/8/8/8/5K1R w H - 0 1");
    EXPECT_EQ(readSan(c960, "Kg1"), makeMove(SqF1, SqG1));
    // Naming the own rook's square means castling; g1, although castling ends there, means the
    // step.
    EXPECT_EQ(readSan(c960, "Kh1"), makeMove(SqF1, SqG1, MoveCastling));
    EXPECT_EQ(readSan(c960, "O-O"), makeMove(SqF1, SqG1, MoveCastling));
}

TEST(SanNotation, RoundTripsOverLegalMoves) {
    for (const char* fen : Positions) {
        Board root = boardFromFen(fen);
        std::vector<Board> boards{root};
        // Each legal move adds the position one ply later, which brings in the other side to move
        // and changed castling rights. The move is played on a copy, so root needs no unmake.
        for (Move m : legalMoves(root)) {
            Board child = root;
            UndoInfo u;
            child.play(m, u);
            boards.push_back(child);
        }
        for (const Board& b : boards) {
            std::set<std::string> sans;
            for (Move m : legalMoves(b)) {
                std::string san = moveToSan(b, m);
                // Two legal moves with the same text would make the SAN ambiguous, so a failed
                // insert shows missing disambiguation.
                EXPECT_TRUE(sans.insert(san).second) << san << " twice in " << b.fen();
                EXPECT_EQ(readSan(b, san.c_str()), m) << san << " in " << b.fen();
                std::string coord = formatMove(b, m);
                size_t used;
                EXPECT_EQ(readMove(b, coord.c_str(), &used), m) << coord << " in " << b.fen();
                // The reader must take the whole text, or the rest would be left in front of the
                // next move.
                EXPECT_EQ(used, coord.size());
            }
        }
    }
}

TEST(BoardDrawing, StartPosition) {
    Board b;
    b.reset();
    std::string out = boardDrawing(b);
    std::vector<std::string> lines;
    size_t pos = 0;
    // Splits at newlines and expects one after the last line as well, since find would otherwise
    // give npos and end + 1 would wrap to 0.
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        lines.push_back(out.substr(pos, end - pos));
        pos = end + 1;
    }
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "#####     #####     #####     #####     ");
    EXPECT_EQ(lines[1], "# r #  n  # b #  q  # k #  b  # n #  r  ");
    EXPECT_EQ(lines[4], "  p  # p #  p  # p #  p  # p #  p  # p #");
    EXPECT_EQ(lines[9], "     #####     #####     #####     #####");
    EXPECT_EQ(lines[10], "     #   #     #   #     #   #     #   #");
    EXPECT_EQ(lines[22], "  R  # N #  B  # Q #  K  # B #  N  # R #");
    // Eight squares of five characters each; trailing blanks are kept.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(lines[i].size(), 40u);
    EXPECT_EQ(lines[24], "fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

// Random and truncated text: the readers stay inside the text (each is a heap
// block of exactly its length plus the NUL, so the sanitizer build sees any
// overread), and what they return is 0 or, after the validity test, legal.
TEST(NotationFuzz, ReadersOnRandomText) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(2024);
    const std::string alphabet = "abcdefghNBRQKPOo012345678x-=:+#!? qnbrABCDEFGH\t";
    std::vector<Board> boards;
    for (const char* fen : Positions) boards.push_back(boardFromFen(fen));
    std::vector<std::string> texts;
    for (const Board& b : boards)
        for (Move m : legalMoves(b)) {
            // Takes every prefix of both notations, from the empty text to the full one, so the
            // readers meet the end of the text at each possible place.
            for (std::string t : {moveToSan(b, m), formatMove(b, m)})
                for (size_t len = 0; len <= t.size(); ++len) texts.push_back(t.substr(0, len));
        }
    // Lengths run from 0 to 11. About three characters in four come from the alphabet, the rest
    // are any byte from 1 to 255: 0 is left out because it would end the text early, and bytes
    // above 127 are negative where char is signed.
    for (int i = 0; i < 20000; ++i) {
        std::string t;
        int len = int(rng() % 12);
        for (int j = 0; j < len; ++j)
            t += (rng() % 4) ? alphabet[rng() % alphabet.size()] : char(1 + rng() % 255);
        texts.push_back(t);
    }
    // Every coordinate text from the king's square and from a rook's.
    for (const Board& b : boards) {
        // Castling is decided from king and rook squares, so these get all 64 targets, including
        // the square itself and squares the piece cannot reach.
        Bitboard from = squareBit[b.kingSquare[b.sideToMove]] | b.pieces(Rook, b.sideToMove);
        while (from) {
            Square s = popLsb(from);
            for (int to = 0; to < 64; ++to) {
                char t[5] = {char('a' + fileOf(s)), char('8' - rowOf(s)),
                             char('a' + fileOf(Square(to))), char('8' - rowOf(Square(to))), 0};
                texts.push_back(t);
            }
        }
    }
    texts.push_back(std::string(5000, 'O'));
    texts.push_back(std::string(5000, 'e'));

    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& t = texts[i];
        // Texts are dealt to the boards in turn, not to the position they came from, so legality
        // is judged against this board's own list.
        const Board& b = boards[i % boards.size()];
        std::unique_ptr<char[]> block(new char[t.size() + 1]);
        std::memcpy(block.get(), t.c_str(), t.size() + 1);
        const char* text = block.get();
        const char* end = text + std::strlen(text);
        auto legal = legalMoves(b);
        std::set<Move> legalSet(legal.begin(), legal.end());

        const char* p = text;
        Move m = parseCoordMove(p);
        EXPECT_TRUE(p >= text && p <= end);
        if (!m) {
            // A zero result may still have consumed four characters: a8 is square 0, so a8a8 has
            // both fields 0.
            EXPECT_TRUE(p == text || p == text + 4) << t;
        }

        p = text;
        m = parseMove(b, p);
        EXPECT_TRUE(p >= text && p <= end);
        if (!m) {
            // parseMove is stricter than parseCoordMove: when it gives 0, the pointer must be back
            // at the start.
            EXPECT_EQ(p, text) << t;
        }
        if (b.isValidMove(m)) {
            EXPECT_TRUE(legalSet.count(m)) << t;
        }
        // A move read from coordinates is the move the text names: its own
        // squares, or for castling the king's square and a square on its row,
        // which one step away must be the rook the right of that wing names.
        const char* q = text;
        Move coord = parseCoordMove(q);
        // Texts such as O-O name no squares and give coord 0, so there is nothing to compare.
        if (m && coord) {
            if (!isCastling(m)) {
                EXPECT_EQ(moveFrom(m), moveFrom(coord)) << t << " in " << b.fen();
                EXPECT_EQ(moveTo(m), moveTo(coord)) << t << " in " << b.fen();
            } else {
                int rights = b.castleRights[b.sideToMove];
                // Each nibble holds the rook's file plus one, with 0 for no right: king side in
                // the low four bits, queen side in the high four. With king f1 and right H,
                // castling goes to g1 (file 6), the low nibble is 8, and 8 - 1 = 7 gives h1.
                int nibble = fileOf(moveTo(m)) > 3 ? rights & 15 : rights >> 4;
                Square rook = makeSquare(nibble - 1, rowOf(moveFrom(m)));
                EXPECT_EQ(moveFrom(m), moveFrom(coord)) << t << " in " << b.fen();
                EXPECT_EQ(rowOf(moveTo(coord)), rowOf(moveFrom(m))) << t << " in " << b.fen();
                // Two or more files away, the text may name the king's destination or the rook.
                // Nearer than that it could be a plain king step, so castling is accepted only if
                // the square is the rook's.
                if (std::abs(fileOf(moveTo(coord)) - fileOf(moveFrom(m))) < 2) {
                    EXPECT_EQ(moveTo(coord), rook) << t << " in " << b.fen();
                }
            }
        }

        p = text;
        m = parseSan(b, p);
        EXPECT_TRUE(p >= text && p <= end);
        if (m) {
            // For SAN no separate validity test is needed: any move returned must already be
            // legal.
            EXPECT_TRUE(legalSet.count(m)) << t << " in " << b.fen();
        } else {
            EXPECT_EQ(p, text) << t;
        }
    }
}
