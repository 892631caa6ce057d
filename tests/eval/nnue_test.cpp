// The evaluation network: accumulators kept move by move against ones
// computed from scratch, the vector paths against the scalar one, the output
// formula, and the file reader's answers to damaged and foreign files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "../support/test_support.h"
#include "engine/engine.h"
#include "eval/nnue.h"
#include "search/search.h"
#include "search/tt.h"

namespace quill::test {

namespace {

std::unique_ptr<nnue::Network> makeNetwork(uint64_t seed) {
    auto net = std::make_unique<nnue::Network>();
    nnue::randomNetwork(*net, seed);
    return net;
}

bool sameAccumulator(const nnue::Accumulator& a, const nnue::Accumulator& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The kinds of move a walk has made, to show that it met each of them.
enum MoveKind {
    Quiet,
    Capture,
    EnPassant,
    Promotion,
    CastleKing,
    CastleQueen,
    Castle960, // king and rook squares meet
    Null,
    KindCount
};

MoveKind kindOf(const Board& b, Move m) {
    if (isCastling(m)) {
        const Square to = moveTo(m), rookTo = isKingSideCastle(m) ? to - 1 : to + 1;
        if (b.chess960 && (b.pieceOn(to) != NoPieceCode || b.pieceOn(rookTo) != NoPieceCode))
            return Castle960;
        return isKingSideCastle(m) ? CastleKing : CastleQueen;
    }
    if (isEnPassant(m)) return EnPassant;
    if (movePromo(m)) return Promotion;
    if (isCapture(m)) return Capture;
    return Quiet;
}

// A search-like walk: at every ply a few moves are made in turn (special
// moves first, then random ones, sometimes the null move), each child is
// walked deeper, and every position's accumulators from the stack must equal
// a refresh. Nodes evaluate in a random order of plies, as a search's
// cache hits skip some.
struct Walker {
    explicit Walker(const nnue::Network& network) : net(network) {}
    const nnue::Network& net;
    nnue::NetworkStack stack;
    std::mt19937_64 random{12345};
    int seen[KindCount] = {};
    int checked = 0;

    void check(int ply, const Board& board) {
        nnue::Accumulator fresh;
        nnue::refresh(net, board, fresh);
        ASSERT_TRUE(sameAccumulator(stack.accumulatorAt(ply), fresh))
            << "ply " << ply << " " << board.fen();
        EXPECT_EQ(stack.evaluate(ply, board), nnue::evaluate(net, fresh, board.sideToMove));
        ++checked;
    }

    void walk(Board& board, int ply, int depth) {
        if (random() % 3 != 0) check(ply, board);
        if (depth == 0) return;
        std::vector<Move> moves = legalMoves(board);
        if (moves.empty()) return;
        std::vector<Move> chosen;
        for (Move m : moves)
            if (kindOf(board, m) >= EnPassant) chosen.push_back(m);
        for (int i = 0; i < 2; ++i) chosen.push_back(moves[random() % moves.size()]);
        for (Move m : chosen) {
            const Board before = board;
            UndoInfo undo;
            board.play(m, undo);
            ++seen[kindOf(before, m)];
            stack.moveMade(ply + 1, board, undo);
            walk(board, ply + 1, depth - 1);
            board.unmakeMove(undo);
            ASSERT_EQ(board.fen(), before.fen());
        }
        if (!board.inCheck && random() % 2 == 0) {
            UndoInfo undo;
            board.makeNullMove(undo);
            ++seen[Null];
            stack.moveMade(ply + 1, board, undo);
            walk(board, ply + 1, depth - 1);
            board.unmakeMove(undo);
        }
        check(ply, board);
    }
};

} // namespace

TEST(NetworkAccumulators, MovesMadeAndUnmadeEqualARefresh) {
    const auto net = makeNetwork(7);
    // Castling both ways for both sides, en passant at once, promotions with
    // and without capture, and Chess960 positions where the king or the rook
    // lands on the other's square.
    const char* const fens[] = {
        "r3k2r/pppq1ppp/2n1bn2/3pp3/1bPPP3/2N1BN2/PP1Q1PPP/R3K2R w KQkq d6 0 8",
        "rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 3",
        "1r2k3/P1P3P1/8/8/8/8/p1p3p1/1R2K3 w - - 0 1",
        "r4kr1/pppppppp/8/8/8/8/PPPPPPPP/R4KR1 w GAga - 0 1",
        "1rk4r/8/8/8/8/8/8/1RK4R w BHbh - 0 1",
        "nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w GBgb - 0 1",
    };
    Walker walker(*net);
    for (const char* fen : fens) {
        Board board = boardFromFen(fen);
        walker.stack.setRoot(*net, board);
        walker.walk(board, 0, 4);
        if (::testing::Test::HasFatalFailure()) return;
    }
    for (int kind = 0; kind < KindCount; ++kind) EXPECT_GT(walker.seen[kind], 0) << "kind " << kind;
    EXPECT_GT(walker.checked, 1000);
}

// The move's changes as the undo record gives them, in the cases where the
// record logs a square twice or a capture lifts a piece elsewhere.
TEST(NetworkAccumulators, ChangesOfTheSpecialMoves) {
    struct Case {
        const char* fen;
        const char* move;
        int removed, added;
    };
    const Case cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 2, 1},  // en passant
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", 2, 1},  // capture-promotion
        {"r3k3/8/8/8/8/8/8/R3K2R w KQq - 0 1", "e1c1", 2, 2}, // castling
        {"4k3/8/8/8/8/8/8/2RK4 w C - 0 1", "d1c1", 2, 2},     // Chess960: king onto the rook
        {"4k3/8/8/8/8/8/8/1RK4R w BH - 0 1", "c1b1", 1, 1},   // Chess960: the king stays
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", 2, 2},     // Chess960: rook onto the king
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", 1, 1},      // Chess960: the king stays
    };
    for (const Case& c : cases) {
        Board board = boardFromFen(c.fen);
        const Move m = legalMove(board, c.move);
        ASSERT_NE(m, 0u) << c.fen << " " << c.move;
        UndoInfo undo;
        board.play(m, undo);
        const nnue::PieceChanges changes = nnue::changesOf(board, undo);
        EXPECT_EQ(changes.removed, c.removed) << c.fen << " " << c.move;
        EXPECT_EQ(changes.added, c.added) << c.fen << " " << c.move;
    }
}

TEST(NetworkOutput, EveryVectorPathGivesTheScalarIntegers) {
    // Output weights at the bound and random; accumulators anywhere in
    // 16 bits, around the clamp's ends and saturated.
    auto extreme = makeNetwork(3);
    for (int j = 0; j < 2 * nnue::HiddenSize; ++j)
        extreme->outputWeights[j] = int16_t(j % 3 == 0 ? 127 : j % 3 == 1 ? -127 : 1);
    const auto random = makeNetwork(4);
    std::mt19937 gen(99);
    const std::vector<nnue::VectorPath> paths = nnue::availablePaths();
    int compared = 0;
    for (const nnue::Network* net : {extreme.get(), random.get()}) {
        for (int round = 0; round < 200; ++round) {
            nnue::Accumulator acc;
            for (auto& half : acc.values)
                for (int16_t& v : half) {
                    switch (round % 4) {
                    case 0: v = int16_t(gen()); break;
                    case 1: v = int16_t(int(gen() % 520) - 260); break;
                    case 2: v = int16_t(nnue::QA + int(gen() % 3) - 1); break;
                    default: v = int16_t(round % 8 == 3 ? 32767 : nnue::QA); break;
                    }
                }
            for (Color stm : {White, Black}) {
                const int64_t scalar = nnue::outputSum(nnue::VectorPath::Scalar, *net, acc, stm);
                for (nnue::VectorPath path : paths) {
                    EXPECT_EQ(nnue::outputSum(path, *net, acc, stm), scalar)
                        << nnue::pathName(path) << " round " << round;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GE(compared, 800);
    ::testing::Test::RecordProperty("paths", int(paths.size()));
}

// The formula by hand: ten units at the clamp's top (one at 300, clamped),
// weight 127 on the side to move's half: 10 * 255 * 255 * 127 = 82581750;
// / 255 = 323850; * 400 / (255 * 64) = 7937.5, truncated. The other
// perspective's half with -127 gives the negative, also truncated towards zero.
TEST(NetworkOutput, TheFormulaByHand) {
    auto net = std::make_unique<nnue::Network>();
    std::memset(net.get(), 0, sizeof *net);
    nnue::Accumulator acc;
    std::memset(&acc, 0, sizeof acc);
    for (int j = 0; j < 10; ++j) {
        acc.values[White][j] = j == 0 ? 300 : 255;
        acc.values[Black][j] = -40; // clamped to nothing
        net->outputWeights[j] = 127;
    }
    EXPECT_EQ(nnue::evaluate(*net, acc, White), 7937);
    EXPECT_EQ(nnue::evaluate(*net, acc, Black), 0);
    for (int j = 0; j < 10; ++j) net->outputWeights[nnue::HiddenSize + j] = -127;
    EXPECT_EQ(nnue::evaluate(*net, acc, Black), -7937);
    // The bias counts in QA * QB units: 16320 is one OutputScale.
    net->outputBias = 16320 * 2;
    EXPECT_EQ(nnue::evaluate(*net, acc, Black), -7937 + 800);
    // Beyond the score limit the output stops there.
    net->outputBias = 2000000000;
    EXPECT_EQ(nnue::evaluate(*net, acc, White), nnue::ScoreLimit);
}

TEST(NetworkFile, WrittenAndReadBack) {
    const auto net = makeNetwork(11);
    const std::vector<uint8_t> image = nnue::writeNetwork(*net);
    ASSERT_EQ(image.size(), nnue::FileBytes);
    auto back = std::make_unique<nnue::Network>();
    ASSERT_EQ(nnue::readNetwork(image.data(), image.size(), *back), nullptr);
    EXPECT_EQ(std::memcmp(back.get(), net.get(), sizeof *net), 0);
    // The checksum is zlib's CRC-32.
    const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(nnue::crc32(text, sizeof text), 0xCBF43926u);
}

TEST(NetworkFile, DamagedAndForeignFilesAreRefused) {
    const auto net = makeNetwork(12);
    const std::vector<uint8_t> good = nnue::writeNetwork(*net);
    auto setU32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    auto reseal = [&](std::vector<uint8_t>& b) {
        setU32(b, nnue::HeaderBytes + nnue::PayloadBytes,
               nnue::crc32(b.data(), nnue::HeaderBytes + nnue::PayloadBytes));
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "not a network file"});
    cases.push_back({"text", {'h', 'e', 'l', 'l', 'o'}, "not a network file"});
    cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 20),
                     "truncated in its header"});
    cases.push_back(
        {"payload cut", std::vector<uint8_t>(good.begin(), good.end() - 5), "truncated"});
    cases.push_back(
        {"no checksum", std::vector<uint8_t>(good.begin(), good.end() - 4), "truncated"});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"a byte more", longer, "longer"});
    std::vector<uint8_t> version = good;
    setU32(version, 4, 2);
    reseal(version);
    cases.push_back({"version 2", version, "another version"});
    for (size_t field : {2, 3, 4, 5, 6, 7}) {
        std::vector<uint8_t> other = good;
        setU32(other, 4 * field, 512);
        reseal(other);
        cases.push_back({"another architecture", other, "another architecture"});
    }
    std::vector<uint8_t> flipped = good;
    flipped[nnue::HeaderBytes + 1000] ^= 0x10;
    cases.push_back({"a bit flipped", flipped, "checksum"});
    std::vector<uint8_t> crc = good;
    crc.back() ^= 1;
    cases.push_back({"checksum changed", crc, "checksum"});
    std::vector<uint8_t> weight = good;
    const size_t outputAt =
        nnue::HeaderBytes + 2 * (nnue::InputCount * nnue::HiddenSize + nnue::HiddenSize);
    weight[outputAt + 6] = 128; // int16 128
    weight[outputAt + 7] = 0;
    reseal(weight);
    cases.push_back({"output weight 128", weight, "beyond 127"});

    for (const Case& c : cases) {
        auto out = std::make_unique<nnue::Network>();
        const char* error = nnue::readNetwork(c.bytes.data(), c.bytes.size(), *out);
        ASSERT_NE(error, nullptr) << c.what;
        EXPECT_NE(std::string(error).find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST(NetworkFile, TheBuiltInNetworkReads) {
    auto net = std::make_unique<nnue::Network>();
    EXPECT_EQ(nnue::readNetwork(nnue::embeddedNetworkData, nnue::embeddedNetworkSize, *net),
              nullptr);
}

// The engine keeps the network it has when a file does not load, and a
// limited strength searches with the classical evaluation.
TEST(NetworkEngine, AFileThatDoesNotLoadKeepsTheNetwork) {
    ScratchDir dir;
    const auto first = makeNetwork(21), second = makeNetwork(22);
    writeBytes(dir.file("first.nnue"), nnue::writeNetwork(*first));
    writeBytes(dir.file("second.nnue"), nnue::writeNetwork(*second));
    std::vector<uint8_t> cut = nnue::writeNetwork(*second);
    cut.resize(cut.size() / 2);
    writeBytes(dir.file("cut.nnue"), cut);

    Engine engine(1, {});
    std::vector<std::string> notes;
    static std::vector<std::string>* sink;
    sink = &notes;
    engine.setNoteHandler([](const std::string& text) { sink->push_back(text); });
    EXPECT_EQ(engine.activeNetwork(), nullptr);
    engine.setNetworkFile(dir.file("first.nnue"));
    EXPECT_EQ(engine.activeNetwork(), nullptr); // loaded, not in use
    engine.setUseNetwork(true);
    ASSERT_NE(engine.activeNetwork(), nullptr);
    EXPECT_EQ(engine.activeNetwork()->checksum, first->checksum);
    for (const char* bad : {"cut.nnue", "missing.nnue"}) {
        notes.clear();
        engine.setNetworkFile(dir.file(bad));
        ASSERT_EQ(notes.size(), 1u) << bad;
        EXPECT_NE(notes[0].find("the network stays " + dir.file("first.nnue")), std::string::npos)
            << notes[0];
        EXPECT_EQ(engine.activeNetwork()->checksum, first->checksum) << bad;
        EXPECT_EQ(engine.networkName(), dir.file("first.nnue"));
    }
    engine.setNetworkFile(dir.file("second.nnue"));
    EXPECT_EQ(engine.activeNetwork()->checksum, second->checksum);
    engine.setNetworkFile("<internal>");
    nnue::Network builtIn;
    ASSERT_EQ(nnue::readNetwork(nnue::embeddedNetworkData, nnue::embeddedNetworkSize, builtIn),
              nullptr);
    EXPECT_EQ(engine.activeNetwork()->checksum, builtIn.checksum);
    engine.setUseNetwork(false);
    EXPECT_EQ(engine.activeNetwork(), nullptr);
    engine.setNoteHandler(nullptr);
}

// Scores of one evaluation do not carry over to the other: switching the
// network on or off, or loading another while it is on, clears the table.
TEST(NetworkEngine, AChangeOfEvaluationClearsTheTable) {
    ScratchDir dir;
    const auto net = makeNetwork(31);
    writeBytes(dir.file("net.nnue"), nnue::writeNetwork(*net));
    Engine engine(1, {});
    auto stored = [&engine]() {
        Move move = 0;
        TTEntryCopy entry;
        return engine.getTransTable().probe(12345, 0, 0, -100, 100, move, entry) != ScoreNone;
    };
    auto store = [&engine]() { engine.getTransTable().store(12345, 0, 0, 50, BoundExact, 10, 0); };
    store();
    ASSERT_TRUE(stored());
    engine.setUseNetwork(false); // no change
    EXPECT_TRUE(stored());
    engine.setNetworkFile(dir.file("net.nnue")); // loaded, not in use
    EXPECT_TRUE(stored());
    engine.setUseNetwork(true);
    EXPECT_FALSE(stored());
    store();
    engine.setNetworkFile(dir.file("net.nnue"));
    EXPECT_FALSE(stored());
    store();
    engine.setUseNetwork(false);
    EXPECT_FALSE(stored());
}

TEST(NetworkSearch, LimitedStrengthSearchesClassically) {
    // A network that calls every position won for the side to move: a
    // search with it scores the root as lost (the opponent stands won after
    // each move).
    auto net = std::make_unique<nnue::Network>();
    std::memset(net.get(), 0, sizeof *net);
    net->outputBias = 2000000000;
    TransTable table;
    ASSERT_TRUE(table.resize(1 << 20));
    SearchLimits limits;
    limits.depth = 3;
    auto scoreOf = [&](bool network, bool limited) {
        auto search = std::make_unique<Search>();
        search->setTable(&table);
        table.clear();
        search->setNetwork(network ? net.get() : nullptr);
        search->setLimitStrength(limited);
        Board board;
        board.reset();
        GameKeys keys;
        keys.setFirst(board.key);
        search->iterate(board, keys, limits);
        return search->result().score;
    };
    EXPECT_LT(scoreOf(true, false), -nnue::ScoreLimit / 2);
    const int classical = scoreOf(false, false);
    EXPECT_LT(std::abs(classical), 100);
    EXPECT_LT(std::abs(scoreOf(true, true)), 100);
}

} // namespace quill::test
