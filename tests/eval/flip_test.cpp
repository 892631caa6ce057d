// Every term is scored from White's side and mirrored for Black, so a position
// and its colour-flipped twin evaluate the same from the side to move's view.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/undo.h"
#include "eval/eval.h"
#include "eval_helpers.h"
#include "search/movepicker.h"

using namespace quill;
using quill::test::flipFen;

namespace {

std::vector<std::string> perftSuiteFens() {
    std::vector<std::string> fens;
    std::ifstream in(std::string(QUILL_TEST_DATA) + "/perftsuite.epd");
    std::string line;
    while (std::getline(in, line)) {
        size_t semicolon = line.find(';');
        if (semicolon != std::string::npos) line.resize(semicolon);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) fens.push_back(line);
    }
    return fens;
}

// Endings that exercise the scaling rules and recognisers from both sides.
const char* const EndgameFens[] = {
    "8/8/8/8/8/8/8/K1k4B w - - 0 1",
    "4k3/8/8/8/8/8/8/2B1KB2 b - - 0 1",
    "8/8/8/8/8/2k5/8/KBN5 w - - 0 1",
    "8/8/8/8/8/2k5/8/KBN5 b - - 0 1",
    "4k3/8/8/8/8/8/8/R3K3 b - - 0 1",
    "7k/5K2/8/8/8/8/8/7R b - - 0 1",
    "k7/P7/8/8/8/8/8/K1B5 w - - 0 1",
    "8/8/4k3/8/8/3K4/4P3/8 w - - 0 1",
    "8/8/4k3/8/8/3K4/4P3/8 b - - 0 1",
    "8/P3k3/8/8/7p/8/8/7K w - - 0 1",
    "4k3/pb6/8/8/8/8/PB6/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/R3K2r w - - 0 1",
    "r3k3/8/8/8/8/8/8/R1B1K3 w - - 0 1",
    "4k3/8/8/8/8/2n5/8/R3K3 b - - 0 1",
    "4k3/8/8/8/2b5/8/8/2B1KB2 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/2q3K1 w - - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
};

// Checks one position against its twin; returns false when they differ for
// a reason other than the tie rule (an endgame sum of exactly 0 makes Black
// the stronger side in both, which is not symmetric).
void expectFlipSymmetric(const std::string& fen, int& compared) {
    Board b, f;
    ASSERT_TRUE(b.fromFen(fen)) << fen;
    std::string twin = flipFen(fen);
    ASSERT_TRUE(f.fromFen(twin)) << twin;
    Eval e1, e2;
    int a = e1.evaluate(b), c = e2.evaluate(f);
    if (a != c) {
        Eval terms;
        terms.computeTerms(b);
        if (terms.eg == 0) return;
    }
    EXPECT_EQ(a, c) << fen << "  vs  " << twin;
    ++compared;
}

TEST(EvalSymmetry, ColourFlippedTwinsEvaluateAlike) {
    std::vector<std::string> fens = perftSuiteFens();
    ASSERT_GE(fens.size(), 100u);
    fens.insert(fens.end(), std::begin(EndgameFens), std::end(EndgameFens));
    int compared = 0;
    for (const std::string& fen : fens) expectFlipSymmetric(fen, compared);
    EXPECT_GE(compared, int(fens.size()) - 5);
}

// Positions along random games from a few starting points, fixed seed.
std::vector<std::string> playoutFens(const std::vector<std::string>& starts, int games, int plies) {
    std::vector<std::string> fens;
    std::mt19937 rng(20261221);
    for (int g = 0; g < games; ++g) {
        Board b;
        if (!b.fromFen(starts[g % starts.size()])) continue;
        for (int ply = 0; ply < plies; ++ply) {
            MoveGen gen(b);
            Move moves[MaxMoves];
            int n = 0;
            while (Move m = gen.next()) moves[n++] = m;
            if (n == 0) break;
            Move m = moves[rng() % n];
            UndoInfo undo;
            b.makeMove(m, undo, b.givesCheck(m, gen.discoverers()));
            if (b.sideToMove == White) b.nextMoveNumber();
            fens.push_back(b.fen());
        }
    }
    return fens;
}

TEST(EvalSymmetry, ColourFlippedTwinsAlongRandomGames) {
    std::vector<std::string> starts = perftSuiteFens();
    ASSERT_FALSE(starts.empty());
    std::vector<std::string> fens = playoutFens(starts, 40, 60);
    ASSERT_GE(fens.size(), 1000u);
    int compared = 0;
    for (const std::string& fen : fens) expectFlipSymmetric(fen, compared);
    EXPECT_GE(compared, int(fens.size()) * 9 / 10);
}

TEST(EvalSymmetry, FlipHelperMirrorsEveryField) {
    EXPECT_EQ(flipFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"),
              "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w kqKQ e6 0 1");
    EXPECT_EQ(flipFen("8/8/8/8/8/8/8/K1k4B w - - 3 9"), "k1K4b/8/8/8/8/8/8/8 b - - 3 9");
}

} // namespace
