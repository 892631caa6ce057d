// Self-play for training data.
#include "train/datagen.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "book/book.h"
#include "core/game.h"
#include "search/private_search.h"
#include "search/search.h"
#include "search/sync.h"
#include "train/random.h"
#include "train/training_data.h"

namespace quill::train {

namespace {

struct Shared {
    Shared(const DatagenSettings& s, const std::atomic<bool>& stopFlag)
        : settings(s), stop(stopFlag) {}

    const DatagenSettings& settings;
    const std::atomic<bool>& stop;
    std::atomic<bool> finished{false}; // target, game or time limit reached, or a write failed
    std::atomic<uint64_t> nextGame{0};
    uint64_t firstGame = 0;           // the number of this run's first game
    std::atomic<uint32_t> running{0}; // workers still playing
    Mutex fileLock;                   // guards writer and totals
    DataWriter writer;
    DatagenTotals totals;

    bool halted() const {
        return stop.load(std::memory_order_relaxed) || finished.load(std::memory_order_relaxed);
    }
};

// One worker: its own search and table, playing games on a thread of its own.
class SelfPlay final : public Thread {
  public:
    explicit SelfPlay(Shared& s) : shared(s), settings(s.settings) {}
    ~SelfPlay() override { stopAndJoin(); }

    // False when the table cannot be had.
    bool setUp() {
        search = std::make_unique<PrivateSearch>(uint64_t(settings.hashMb) << 20);
        if (!search->ready()) return false;
        keys = std::make_unique<GameKeys>();
        haveBook = !settings.bookPath.empty() && book.open(settings.bookPath);
        return true;
    }

    void run() override {
        std::vector<TrainingRecord> records;
        while (!shared.halted()) {
            const uint64_t number = shared.nextGame.fetch_add(1, std::memory_order_relaxed);
            if (settings.maxGames && number >= shared.firstGame + settings.maxGames) break;
            Random random(mixSeed(settings.seed, number));
            if (!playGame(random, records)) break;
            // A game finished after a limit was reached still counts; one
            // cut off by a stop is dropped.
            MutexLock lock(shared.fileLock);
            if (shared.stop.load(std::memory_order_relaxed)) break;
            if (!shared.writer.writeGame(records)) {
                shared.totals.failed = true;
                shared.finished.store(true, std::memory_order_relaxed);
                break;
            }
            DatagenTotals& t = shared.totals;
            ++t.gamesThisRun;
            t.positionsThisRun += records.size();
            t.games = shared.writer.gamesKept;
            t.positions = shared.writer.recordsKept;
            if (settings.targetPositions && t.positions >= settings.targetPositions)
                shared.finished.store(true, std::memory_order_relaxed);
        }
        shared.running.fetch_sub(1, std::memory_order_relaxed);
    }

  private:
    Shared& shared;
    const DatagenSettings& settings;
    std::unique_ptr<PrivateSearch> search;
    std::unique_ptr<GameKeys> keys; // the game's repetition list
    Book book;
    bool haveBook = false;
    Game game;

    // The search's score of the game's position (side to move's view) and its move.
    int think(Move& best) {
        keys->setGame(game);
        SearchLimits limits;
        limits.nodes = settings.nodes;
        search->run(game.board(), *keys, limits);
        const SearchResult r = search->search().result();
        best = r.bestMove;
        return r.score;
    }

    // Half the openings follow the book for a few plies, then take a few
    // random plies; the others take random plies from the start. False
    // when the line ends the game or leaves it out of balance.
    bool makeOpening(Random& random) {
        Board start;
        start.reset();
        game.reset(start);
        int randomPlies = settings.randomPlies + int(random.below(2));
        if (haveBook && random.below(2)) {
            book.random.reseed(int32_t(random.next()));
            const int bookPlies = 4 + int(random.below(13));
            for (int i = 0; i < bookPlies; ++i) {
                const Move m = book.pickMove(game.board());
                if (!m || !game.play(m)) break;
            }
            randomPlies = 2 + int(random.below(3));
        }
        for (int i = 0; i < randomPlies; ++i) {
            Move list[MaxMoves];
            const int n = game.board().genLegal(list);
            if (n == 0 || !game.play(list[random.below(uint32_t(n))])) return false;
        }
        if (game.result() != ResultNone) return false;
        Move best = 0;
        return std::abs(think(best)) <= settings.balancedBound && best != 0;
    }

    // Plays one game into `records`, each with the game's result. False when
    // stopped (the game is dropped).
    bool playGame(Random& random, std::vector<TrainingRecord>& records) {
        records.clear();
        search->clear();
        while (!makeOpening(random))
            if (shared.halted()) return false;
        uint8_t result = Drawn;
        int winStreak = 0; // plies in a row beyond winScore: > 0 for White, < 0 for Black
        int drawStreak = 0;
        for (;;) {
            const GameResult rule = game.result();
            if (rule != ResultNone) {
                result = rule == ResultWhiteMates   ? WhiteWon
                         : rule == ResultBlackMates ? WhiteLost
                                                    : Drawn;
                break;
            }
            const int ply = int(game.moves().size());
            if (ply >= settings.maxPlies) break;
            if (shared.stop.load(std::memory_order_relaxed)) return false;

            Move best = 0;
            const int score = think(best);
            if (!best) break;
            const Board& board = game.board();
            const int white = board.sideToMove == White ? score : -score;
            const bool quiet = !board.inCheck && !isCapture(best) && movePromo(best) == NoPiece &&
                               std::abs(score) < ScoreMateThreshold;
            if (quiet) records.push_back(packPosition(board, int16_t(white), uint16_t(ply)));

            if (white >= settings.winScore)
                winStreak = std::max(winStreak, 0) + 1;
            else if (white <= -settings.winScore)
                winStreak = std::min(winStreak, 0) - 1;
            else
                winStreak = 0;
            if (std::abs(winStreak) >= settings.winPlies) {
                result = winStreak > 0 ? WhiteWon : WhiteLost;
                break;
            }
            drawStreak = ply >= settings.drawFromPly && std::abs(white) <= settings.drawScore
                             ? drawStreak + 1
                             : 0;
            if (drawStreak >= settings.drawPlies) break;
            if (!game.play(best)) break;
        }
        for (TrainingRecord& r : records) r.result = result;
        return true;
    }
};

void printProgress(const DatagenSettings& settings, const DatagenTotals& t, uint32_t ms) {
    const double seconds = std::max(ms, 1u) / 1000.0;
    const double rate = double(t.positionsThisRun) / seconds;
    std::printf("games %" PRIu64 " positions %" PRIu64 " (this run %" PRIu64 " in %.0f s, %.0f/s)",
                t.games, t.positions, t.positionsThisRun, seconds, rate);
    if (settings.targetPositions && rate > 0) {
        const uint64_t left =
            t.positions >= settings.targetPositions ? 0 : settings.targetPositions - t.positions;
        const uint64_t eta = uint64_t(double(left) / rate);
        std::printf(" target %" PRIu64 " left %" PRIu64 ":%02" PRIu64 ":%02" PRIu64,
                    settings.targetPositions, eta / 3600, eta / 60 % 60, eta % 60);
    }
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

DatagenTotals generateData(const DatagenSettings& settings, const std::atomic<bool>& stop) {
    Shared shared{settings, stop};
    if (!shared.writer.open(settings.output)) {
        shared.totals.failed = true;
        return shared.totals;
    }
    shared.totals.games = shared.writer.gamesKept;
    shared.totals.positions = shared.writer.recordsKept;
    if (settings.reportSeconds) {
        std::printf("%s: %" PRIu64 " games, %" PRIu64 " positions already\n",
                    settings.output.c_str(), shared.totals.games, shared.totals.positions);
        std::fflush(stdout);
    }
    // A resumed run numbers its games after those already in the file, so
    // that it does not replay their seeds.
    shared.firstGame = shared.writer.gamesKept;
    shared.nextGame.store(shared.firstGame, std::memory_order_relaxed);
    if (settings.targetPositions && shared.totals.positions >= settings.targetPositions)
        return shared.totals;

    std::vector<std::unique_ptr<SelfPlay>> players;
    for (uint32_t i = 0; i < std::max(settings.threads, 1u); ++i) {
        players.push_back(std::make_unique<SelfPlay>(shared));
        if (!players.back()->setUp()) {
            shared.totals.failed = true;
            return shared.totals;
        }
    }
    shared.running.store(uint32_t(players.size()), std::memory_order_relaxed);
    // A worker whose thread cannot be had leaves its games to the others.
    uint32_t started = 0;
    for (auto& p : players)
        if (p->start())
            ++started;
        else
            shared.running.fetch_sub(1, std::memory_order_relaxed);
    if (started == 0) {
        shared.totals.failed = true;
        return shared.totals;
    }

    const uint32_t start = clockMs();
    uint32_t lastReport = start;
    // The workers end on their own at a limit or a stop; this loop reports.
    while (shared.running.load(std::memory_order_relaxed) > 0) {
        sleepMs(100);
        const uint32_t now = clockMs();
        if (settings.minutes && now - start >= settings.minutes * 60000u)
            shared.finished.store(true, std::memory_order_relaxed);
        {
            MutexLock lock(shared.fileLock);
            if (settings.reportSeconds && now - lastReport >= settings.reportSeconds * 1000u) {
                printProgress(settings, shared.totals, now - start);
                lastReport = now;
            }
        }
    }
    for (auto& p : players) p->stopAndJoin();
    shared.writer.close();
    if (settings.reportSeconds) printProgress(settings, shared.totals, clockMs() - start);
    return shared.totals;
}

} // namespace quill::train
