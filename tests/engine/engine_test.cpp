// The engine facade: the game record, undo by replay, null moves, the
// threefold test, search control, the thread settings and the book shortcut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "book/book_writer.h"
#include "book/polyglot.h"
#include "engine/engine.h"
#include "search/movepicker.h"
#include "search/search.h"
#include "search/threads.h"

using namespace quill;

namespace {

// Collects every report the search hands out, on whatever thread.
struct Collector {
    // Guards reports, which a search thread may extend while the test thread counts.
    std::mutex mutex;
    std::vector<SearchReport> reports;
    // A static function can be passed as a plain callback; context brings back the Collector that
    // was registered with it.
    static void callback(SearchReport& report, void* context, Search&) {
        auto* self = static_cast<Collector*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->reports.push_back(report);
    }
    int bestMoves() {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        // Tests the one bit, so a report that carries other flags as well still counts.
        for (const SearchReport& r : reports) n += (r.flags & ReportBestMove) != 0;
        return n;
    }
};

// Gives each test a fresh engine with one thread, a running worker and the book off, so that a
// timed or untimed search really searches.
class EngineFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        engine = std::make_unique<Engine>(1);
        ASSERT_TRUE(engine->startWorker());
        engine->setCallback(Collector::callback, &collector);
        engine->setOwnBook(false);
    }
    void TearDown() override { engine.reset(); }

    // Plays quiet moves given as from-to squares.
    void play(std::initializer_list<std::pair<Square, Square>> moves) {
        // A failed ASSERT leaves only play(), not the test that called it. The moves carry no
        // flags, so castling cannot be given this way.
        for (auto [from, to] : moves) ASSERT_TRUE(engine->playMove(makeMove(from, to), nullptr));
    }

    // Declared before the engine so that it is destroyed after it: the engine holds a pointer to
    // it for the callback.
    Collector collector;
    std::unique_ptr<Engine> engine;
};

TEST_F(EngineFixture, PlayAndUndoReplayFromTheStartBoard) {
    Board fen;
    // A position other than the usual start, so that an undo which replayed from the wrong board
    // would show.
    ASSERT_TRUE(fen.fromFen("4k3/8/8/8/8/8/4P3/4K2R w K - 0 1"));
    engine->setPosition(fen);
    play({{SqE2, SqE4}, {SqE8, SqD7}});
    std::string afterTwo = engine->getBoard().fen();
    EXPECT_FALSE(engine->playMove(makeMove(SqE4, SqE6), nullptr)) << "an illegal move is refused";
    EXPECT_FALSE(engine->playMove(0, nullptr));
    EXPECT_EQ(engine->getBoard().fen(), afterTwo) << "and changes nothing";
    EXPECT_FALSE(engine->playMove(makeMove(SqE1, SqG1), nullptr))
        << "castling is only castling with its flag";
    ASSERT_TRUE(engine->playMove(makeMove(SqE1, SqG1, MoveCastling), nullptr));
    // The pawn move set the halfmove clock to 0, then the black king move and the castling raised
    // it to 2. Black has not answered yet, so the move number is still 2.
    EXPECT_EQ(engine->getBoard().fen(), "8/3k4/8/8/4P3/8/8/5RK1 b - - 2 2");
    EXPECT_TRUE(isCastling(engine->getHistory().back().move));
    ASSERT_TRUE(engine->undoMove());
    EXPECT_EQ(engine->getBoard().fen(), afterTwo);
    ASSERT_TRUE(engine->undoMove());
    ASSERT_TRUE(engine->undoMove());
    EXPECT_EQ(engine->getBoard().fen(), fen.fen())
        << "undo replays from the FEN, not the start position";
    EXPECT_FALSE(engine->undoMove()) << "nothing left to undo";
}

TEST_F(EngineFixture, NullMoveByChangingTheSideToMove) {
    EXPECT_TRUE(engine->setSideToMove(White)) << "already White: nothing to do";
    EXPECT_TRUE(engine->getHistory().empty());
    ASSERT_TRUE(engine->setSideToMove(Black));
    // Passing the turn is recorded as a move like any other, which is what lets undoMove take it
    // back below.
    ASSERT_EQ(engine->getHistory().size(), 1u);
    EXPECT_EQ(engine->getHistory()[0].move, NullMove);
    EXPECT_EQ(engine->getBoard().sideToMove, Black);
    play({{SqE7, SqE5}});
    // White's null move and Black's e7e5 together complete move 1.
    EXPECT_EQ(engine->getBoard().moveNumber, 2u);
    ASSERT_TRUE(engine->undoMove());
    ASSERT_TRUE(engine->undoMove());
    EXPECT_EQ(engine->getBoard().fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");

    Board check;
    ASSERT_TRUE(check.fromFen("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1"));
    engine->setPosition(check);
    // The rook on e2 attacks the king on e1, so passing would leave the king to be taken.
    EXPECT_FALSE(engine->setSideToMove(Black)) << "no null move out of check";
    EXPECT_TRUE(engine->getHistory().empty());
}

TEST_F(EngineFixture, ThreefoldAfterTheThirdOccurrence) {
    // Four plies bring back the same position with the same side to move. The starting position is
    // its first occurrence, so one round makes two and the second round makes three.
    auto knightsOutAndBack = [&] {
        play({{SqG1, SqF3}, {SqG8, SqF6}, {SqF3, SqG1}, {SqF6, SqG8}});
    };
    knightsOutAndBack();
    EXPECT_FALSE(engine->isThreefold()) << "twice is not three times";
    knightsOutAndBack();
    EXPECT_TRUE(engine->isThreefold());
    // The test is about the position now on the board, and after a pawn move that one is new.
    play({{SqE2, SqE4}});
    EXPECT_FALSE(engine->isThreefold());
}

TEST_F(EngineFixture, SearchesAndStops) {
    SearchLimits limits;
    limits.depth = 3;
    engine->startSearch(limits);
    // A finished search may still be "pending" until the next stop waits for it.
    engine->stopSearch();
    EXPECT_FALSE(engine->isSearching());
    int afterDepthSearch = collector.bestMoves();
    // The stop may come before depth 3 is finished, and then no move is reported. The later checks
    // therefore count from this number instead of a fixed one.
    EXPECT_LE(afterDepthSearch, 1);

    // An infinite search stopped with a result reports exactly one move,
    // even when the stop comes before depth 1 is done.
    for (int i = 0; i < 50; ++i) {
        // Default limits set neither a depth nor a time, so only a stop ends this search.
        SearchLimits infinite;
        engine->startSearch(infinite);
        EXPECT_TRUE(engine->isSearching());
        engine->stopAndReport();
        EXPECT_FALSE(engine->isSearching());
    }
    EXPECT_EQ(collector.bestMoves(), afterDepthSearch + 50);

    // stopSearch ends a search without any move.
    SearchLimits infinite;
    engine->startSearch(infinite);
    engine->stopSearch();
    EXPECT_EQ(collector.bestMoves(), afterDepthSearch + 50);
    engine->stopAndReport(); // idle: nothing happens
    EXPECT_EQ(collector.bestMoves(), afterDepthSearch + 50);
}

// A new size and a clear are made ready by threads of the table's own: a
// search started at once waits for them, and so does waitUntilReady.
TEST_F(EngineFixture, HashReadiedInTheBackgroundBeforeEachSearch) {
    engine->setThreads(3);
    auto rootMove = [&] {
        Move move = 0;
        TTEntryCopy copy;
        engine->getTransTable().probe(engine->getBoard().key, 0, 0, -ScoreInfinity, ScoreInfinity,
                                      move, copy);
        return move;
    };
    SearchLimits limits;
    limits.depth = 7;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(engine->setHashSize(round == 1 ? 128 : 256));
        engine->startSearch(limits);
        engine->stopAndReport();
        EXPECT_NE(rootMove(), 0u) << round;
        engine->clearHash();
        engine->waitUntilReady();
        EXPECT_EQ(rootMove(), 0u) << round;
        // A timed search right after a clear still has its move.
        engine->startSearch(limits);
        engine->stopAndReport();
        engine->clearHash();
        SearchLimits timed;
        timed.softTime = timed.hardTime = 50;
        timed.fixedTime = true;
        engine->startSearch(timed);
        engine->stopAndReport();
    }
    EXPECT_EQ(collector.bestMoves(), 9);
}

TEST_F(EngineFixture, ThreadCountsAndTheirCap) {
    engine->setThreads(4);
    // The count includes the main search thread: 4 means three helpers.
    EXPECT_EQ(engine->threadCount(), 4);
    engine->setThreads(8);
    engine->setMaxThreads(2);
    EXPECT_EQ(engine->threadCount(), 2) << "cores 2 after Threads 8 leaves one helper";
    engine->setThreads(8);
    EXPECT_EQ(engine->threadCount(), 2) << "Threads 8 after cores 2 still runs one helper";
    // With the cap raised out of the way, the request for 0 shows the lower bound: the main thread
    // always remains.
    engine->setMaxThreads(64);
    engine->setThreads(0);
    EXPECT_EQ(engine->threadCount(), 1);

    // A search with helpers, then changes between and during searches.
    engine->setThreads(3);
    SearchLimits limits;
    limits.depth = 6;
    engine->startSearch(limits);
    engine->setThreads(2); // stops the running search without a result
    EXPECT_FALSE(engine->isSearching());
    engine->startSearch(limits);
    // The search started just before may still be running, and the resize has to succeed all the
    // same.
    EXPECT_TRUE(engine->setHashSize(2));
    engine->startSearch(limits);
    engine->stopAndReport();
    // Only a lower bound is certain: the last search reports its move, while an earlier one
    // reports only if it finished depth 6 before it was stopped.
    EXPECT_GE(collector.bestMoves(), 1);
}

TEST_F(EngineFixture, FailedHashResizeKeepsAWorkingTable) {
    const uint64_t before = engine->getTransTable().size();
    EXPECT_FALSE(engine->setHashSize(INT32_MAX));
    EXPECT_EQ(engine->getTransTable().size(), before) << "the old size is restored";
    EXPECT_TRUE(engine->setHashSize(1));
    EXPECT_EQ(engine->getTransTable().size(), 65536u);
}

// A main search with a 1 MB table and a pool of helpers for it.
struct SearchWithHelpers {
    SearchWithHelpers() {
        EXPECT_TRUE(tt.resize(1 << 20));
        tt.clear();
        search->setTable(&tt);
        search->setHelpers(&pool);
    }
    TransTable tt;
    std::unique_ptr<Search> search = std::make_unique<Search>();
    HelperPool pool{*search};
    GameKeys keys; // the start position's, as the first of a game
};

// Threads as the helper protocol uses them: helpers 0 and 2 a ply deeper.
TEST(HelperPool, LaunchesDeeperAndEqualDepths) {
    SearchWithHelpers fixture;
    auto& [tt, search, pool, keys] = fixture;
    ASSERT_TRUE(pool.setHelperCount(3));
    EXPECT_EQ(pool.size(), 3u);
    SearchLimits limits;
    limits.depth = 5;
    Board board;
    board.reset();
    keys.setFirst(board.key);
    search->iterate(board, keys, limits);
    EXPECT_NE(search->result().bestMove, 0u);
    for (uint32_t i = 0; i < pool.size(); ++i)
        EXPECT_EQ(pool.helper(i).masterSearch(), search.get());
    // One more root search by hand: helpers 0 and 2 go one ply deeper.
    pool.start(4, -ScoreInfinity, ScoreInfinity);
    pool.stop();
    std::vector<HelperThread*> threads = pool.helperThreads();
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads[0]->requestDepth, 5);
    EXPECT_EQ(threads[1]->requestDepth, 4);
    EXPECT_EQ(threads[2]->requestDepth, 5);
    for (HelperThread* thread : threads)
        EXPECT_EQ(thread->search.rootMoves().count, search->rootMoves().count);
    pool.setMaxHelpers(1);
    EXPECT_EQ(pool.size(), 1u);
    ASSERT_TRUE(pool.setHelperCount(0));
    EXPECT_EQ(pool.size(), 0u);
}

// Helpers start as a tree (each starts two more): every count, not only
// full trees, must give that many running helpers, each able to search.
TEST(HelperPool, StartsEveryHelperOfAnyCount) {
    SearchWithHelpers fixture;
    auto& [tt, search, pool, keys] = fixture;
    Board board;
    board.reset();
    keys.setFirst(board.key);
    for (uint32_t count : {1u, 2u, 6u, 37u, MaxSearchThreads - 1, 5u}) {
        ASSERT_TRUE(pool.setHelperCount(count)) << count;
        ASSERT_EQ(pool.size(), count);
        for (HelperThread* thread : pool.helperThreads()) EXPECT_TRUE(thread->Thread::started());
        SearchLimits limits;
        limits.depth = 4;
        search->iterate(board, keys, limits);
        EXPECT_NE(search->result().bestMove, 0u) << count;
        EXPECT_GT(search->totalNodes(), search->result().nodes) << "the helpers searched too";
    }
}

} // namespace

// The book shortcut, with a one-move book written for the test in a folder
// of its own (the engine reads the book from its working directory).
namespace {

class BookEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = fs::temp_directory_path() / ("quill-engine-book-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        Board start;
        start.reset();
        BookWriter writer;
        // The book's only entry is g1f3 from the starting position, with weight 100.
        writer.add(polyglotKey(start), encodeBookMove(start, makeMove(SqG1, SqF3)), 100);
        std::string error;
        ASSERT_TRUE(writer.write((folder / BookFileName).string(), error)) << error;
        fs::path here = fs::current_path();
        // The working directory is changed only around the constructor, so the book must be opened
        // there. It is restored afterwards because it belongs to the whole process, not to this
        // test.
        fs::current_path(folder);
        engine = std::make_unique<Engine>(1);
        fs::current_path(here);
        ASSERT_TRUE(engine->startWorker());
        // Unlike EngineFixture, this one does not call setOwnBook, and the tests rely on the book
        // being on by default.
        engine->setCallback(Collector::callback, &collector);
    }
    void TearDown() override {
        // The engine goes before the folder that holds its book file.
        engine.reset();
        std::filesystem::remove_all(folder);
    }
    // Returns a copy made under the lock, or a default report if none has arrived.
    SearchReport lastReport() {
        std::lock_guard<std::mutex> lock(collector.mutex);
        return collector.reports.empty() ? SearchReport() : collector.reports.back();
    }
    std::filesystem::path folder;
    Collector collector;
    std::unique_ptr<Engine> engine;
};

TEST_F(BookEngine, TimedSearchesAnswerFromTheBookAtOnce) {
    SearchLimits timed;
    timed.softTime = 1000;
    timed.hardTime = 1000;
    engine->startSearch(timed);
    EXPECT_FALSE(engine->isSearching()) << "no search runs for a book move";
    ASSERT_EQ(collector.reports.size(), 1u) << "and nothing but the move is reported";
    EXPECT_EQ(lastReport().flags, uint32_t(ReportBestMove));
    // The mask drops whatever bits the reported move carries beyond the move itself.
    EXPECT_EQ(lastReport().bestMove & MoveMask, makeMove(SqG1, SqF3));

    // Without a clock, while pondering or with the book off, the engine searches.
    SearchLimits analysis;
    // Copies the clock of the timed search, so pondering alone is what keeps the book out.
    SearchLimits ponder = timed;
    ponder.ponder = true;
    for (const SearchLimits& limits : {analysis, ponder}) {
        engine->startSearch(limits);
        EXPECT_TRUE(engine->isSearching());
        engine->stopSearch();
    }
    engine->setOwnBook(false);
    engine->startSearch(timed);
    EXPECT_TRUE(engine->isSearching());
    engine->stopSearch();
}

TEST_F(BookEngine, ABookMoveThatRepeatsIsNotPlayed) {
    // The knights go out and back, so the board matches the book entry again, but g1f3 has now
    // been played from it once.
    for (auto [from, to] : {std::pair{SqG1, SqF3}, {SqG8, SqF6}, {SqF3, SqG1}, {SqF6, SqG8}})
        ASSERT_TRUE(engine->playMove(makeMove(from, to), nullptr));
    size_t before = collector.reports.size();
    SearchLimits timed;
    timed.softTime = 1000;
    timed.hardTime = 1000;
    engine->startSearch(timed);
    EXPECT_TRUE(engine->isSearching()) << "g1f3 would repeat the position after the first move";
    engine->stopAndReport();
    // A book answer is a single report, as the test above shows, so more than one new report
    // proves that a search ran.
    EXPECT_GT(collector.reports.size(), before + 1);
}

} // namespace
