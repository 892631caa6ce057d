// The engine facade: owns the game, the hash table, the book, the endgame
// tables and the search thread. Every protocol command that reads or changes
// the game, or starts, stops or redirects a search, goes through it. All
// operations run on the command thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "book/book.h"
#include "core/board.h"
#include "core/game.h"
#include "core/types.h"
#include "search/limits.h"

namespace quill {

class SearchThread;
struct Search;
class TransTable;
namespace nnue {
struct Network;
}
namespace tablebase {
class Tablebases;
struct PathReport;
} // namespace tablebase

// The name of the network built into the executable, as EvalFile shows it.
constexpr const char* InternalNetworkName = "<internal>";

class Engine {
  public:
    // The book is the first of `bookFiles` that opens (none: no book).
    explicit Engine(int32_t hashMegabytes,
                    const std::vector<std::string>& bookFiles = {BookFileName});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Starts the search thread (once, from main).
    bool startWorker();

    // Game state.
    void newGame();
    void setPosition(const Board& position);
    // Both stop a running search first, except that the predicted move of
    // a ponder search is a ponder hit (ponderHitOut, when given, is set).
    [[nodiscard]] bool playMove(Move move, bool* ponderHitOut);
    bool undoMove();
    bool setSideToMove(Color colour);
    bool isThreefold() const { return game.isThreefold(); }
    // Whether and how the game has ended.
    GameResult gameResult() const { return game.result(); }
    const Game& getGame() const { return game; }
    const Board& getBoard() const { return game.board(); }
    const Board& getPonderBoard() const { return ponderBoard; }
    const Board& getInputBoard() const { return pondering ? ponderBoard : game.board(); }
    Book& getBook() { return book; }
    // The book file opened (empty when none opened) and the files tried.
    const std::string& bookFile() const { return openedBook; }
    const std::vector<std::string>& bookFilesTried() const { return triedBooks; }
    const std::vector<HistoryEntry>& getHistory() const { return game.moves(); }

    // Search control. A start stops the running search first. Both stops
    // wait until the search is over and may be repeated: a stopped search
    // stays stopped (stopSearch still forgets the predicted move and counts;
    // stopAndReport does nothing when no search runs).
    void startSearch(const SearchLimits& limits);
    bool startPonder(SearchLimits limits);
    void stopSearch();
    void stopAndReport();
    void ponderHit();
    Move bookMove(const Board& position);
    bool isSearching() const;

    // Settings. A new or cleared hash table is made ready in the background.
    bool setHashSize(int32_t megabytes);
    void clearHash();
    // Returns once the hash table can be used at full speed: its memory is
    // in and it is empty where it was cleared ("isready", xboard "ping").
    void waitUntilReady();
    // Returns the number of search threads that run: fewer than asked when
    // no more could be made.
    int32_t setThreads(int32_t n);
    void setMaxThreads(int32_t n);
    void setMultiPV(int32_t n);
    void setLimitStrength(bool on);
    void setElo(int32_t elo);
    void setNullMove(bool on);
    // The endgame tables the searches probe, from these folders (the
    // notes say what was found).
    tablebase::PathReport setTablebasePath(const std::string& folders);
    const tablebase::Tablebases& getTablebases() const { return *tablebases; }
    // The evaluation network. EvalFile loads a file (or the built-in network
    // for "<internal>" or an empty name) at once; a file that does not load
    // leaves the network in use as it was, and a note says why. With the
    // network off nothing is loaded. Both stop a running search; a change of
    // the evaluation in use clears the hash table and what the search learnt.
    void setUseNetwork(bool on);
    void setNetworkFile(const std::string& name);
    bool usesNetwork() const { return useNetwork; }
    // The network the search evaluates with: null when it is off.
    const nnue::Network* activeNetwork() const;
    // The network EvalFile names, loaded if it was not (null: it does not load).
    const nnue::Network* loadedNetwork();
    const std::string& networkName() const { return loadedNetworkName; }
    // Where the engine's notes go (the protocol prints them as info lines).
    void setNoteHandler(void (*handler)(const std::string&)) { noteHandler = handler; }
    void setOwnBook(bool on) { ownBook = on; }
    void setPonderEnabled(bool on) { ponderEnabled = on; }
    bool isPonderEnabled() const { return ponderEnabled; }
    void setPonderMove(Move move) { ponderMove = move; }
    Move getPonderMove() const { return ponderMove; }
    bool isPondering() const { return pondering; }
    // Counts the calls of stopSearch: a result reported before the last of
    // them belongs to a search that was stopped.
    uint32_t stopsSoFar() const { return stopCount.load(std::memory_order_relaxed); }
    // UCI interfaces get bound lines after the first seconds of a search,
    // xboard interfaces (which have no mark for them) never.
    void setUciMode(bool on);
    bool isUciMode() const { return uciMode; }
    bool isOwnBook() const { return ownBook; }
    void setCallback(ReportCallback function, void* context);

    // For the developer commands and tests.
    Search& getSearch();
    TransTable& getTransTable() { return *transTable; }
    int32_t threadCount() const;

  private:
    bool doMove(Move move);
    void launchSearch(const SearchLimits& limits);
    void takeBackPrediction();

    bool ponderEnabled = false;
    // Read by the search thread when it prints a thinking line.
    std::atomic<bool> pondering{false};
    std::atomic<Move> ponderMove{0};
    std::atomic<uint32_t> stopCount{0};
    bool uciMode = false;
    Game game;
    Board ponderBoard;
    Book book;
    std::string openedBook;
    std::vector<std::string> triedBooks;
    bool ownBook = true;
    bool nullMove = true;
    bool useNetwork = false;
    std::unique_ptr<nnue::Network> network;
    // The network in use, or to be loaded when it is switched on.
    std::string loadedNetworkName = InternalNetworkName;
    void (*noteHandler)(const std::string&) = nullptr;
    void note(const std::string& text) {
        if (noteHandler) noteHandler(text);
    }
    // Loads a network by name; false (and a note) when it does not load.
    bool loadNetwork(const std::string& name);
    void syncNetwork();
    std::unique_ptr<TransTable> transTable;
    std::unique_ptr<tablebase::Tablebases> tablebases;
    std::unique_ptr<SearchThread> searchThread;
};

} // namespace quill
