#include "engine/engine.h"

#include <algorithm>
#include <bit>
#include <fstream>

#include "eval/nnue.h"

#include "search/search.h"
#include "search/tablebase_search.h"
#include "search/threads.h"
#include "search/tt.h"
#include "tablebase/tablebase.h"

namespace quill {

namespace {

constexpr uint64_t Megabyte = 1048576;
// UCI interfaces show any line as the main line: bound lines wait this long.
constexpr uint32_t UciBoundLineDelayMs = 3000;

} // namespace

Engine::Engine(int32_t hashMegabytes, const std::vector<std::string>& bookFiles)
    : triedBooks(bookFiles) {
    ponderBoard.clear();
    transTable = std::make_unique<TransTable>();
    // A failure leaves the table's inline bucket, which still works.
    if (!transTable->resize(uint64_t(std::max(hashMegabytes, 1)) * Megabyte,
                            Completion::Background))
        static_cast<void>(transTable->resize(Megabyte, Completion::Background));
    // The searches probe the engine's tables; its notes carry their messages.
    tablebases = std::make_unique<tablebase::Tablebases>();
    tablebases->setMessageHandler(
        [](void* engine, const std::string& text) { static_cast<Engine*>(engine)->note(text); },
        this);
    tablebaseSettings.tables.store(tablebases.get(), std::memory_order_release);
    searchThread = std::make_unique<SearchThread>();
    searchThread->search.setTable(transTable.get());
    setUciMode(false);
    // The first file that opens is the book; without one the engine plays
    // without a book.
    for (const std::string& file : bookFiles) {
        if (book.open(file)) {
            openedBook = file;
            break;
        }
    }
}

Engine::~Engine() {
    stopSearch();
    // The search thread and its helpers go before the table they use.
    searchThread.reset();
    transTable.reset();
    const tablebase::Tablebases* own = tablebases.get();
    tablebaseSettings.tables.compare_exchange_strong(own, nullptr);
    book.close();
}

tablebase::PathReport Engine::setTablebasePath(const std::string& folders) {
    return tablebases->setPath(folders);
}

bool Engine::startWorker() { return searchThread->start(); }

Search& Engine::getSearch() { return searchThread->search; }

bool Engine::isSearching() const { return searchThread->isSearching(); }

int32_t Engine::threadCount() const { return int32_t(searchThread->helpers.size()) + 1; }

void Engine::newGame() {
    Board start;
    start.reset();
    setPosition(start);
}

void Engine::setPosition(const Board& position) {
    stopSearch();
    game.reset(position);
}

// The predicted move while pondering is already on the board: the search
// goes on. Any other move stops the search first, which takes a wrong
// prediction back.
bool Engine::playMove(Move move, bool* ponderHitOut) {
    if (pondering && move != 0 && (move & MoveMask) == (ponderMove & MoveMask)) {
        pondering = false;
        ponderMove = 0;
        ponderHit();
        if (ponderHitOut) *ponderHitOut = true;
        return true;
    }
    if (move == 0 && !pondering) return false;
    stopSearch();
    return move != 0 && doMove(move);
}

bool Engine::doMove(Move move) { return game.play(move); }

bool Engine::undoMove() {
    stopSearch();
    return game.undo();
}

bool Engine::setSideToMove(Color colour) {
    stopSearch();
    if (game.board().sideToMove == colour) return true;
    return doMove(NullMove);
}

Move Engine::bookMove(const Board& position) { return book.pickMove(position); }

void Engine::startSearch(const SearchLimits& limits) {
    stopSearch();
    launchSearch(limits);
}

// Starts a search on the board, the engine's search being stopped.
void Engine::launchSearch(const SearchLimits& limits) {
    Search& search = searchThread->search;
    // The book knows nothing of a restricted root: such a search plays a listed move.
    if (ownBook && limits.softTime != 0 && !limits.ponder && limits.searchMoves.empty()) {
        Move move = bookMove(game.board());
        if (move != 0 && !game.wouldRepeat(move)) {
            search.reportBestMove(move);
            return;
        }
    }
    pondering = !uciMode && limits.ponder;
    search.setNullMove(nullMove);
    // An interface that sent no "isready" after a new size or a clear has
    // the wait for the table on its clock: it comes off the search's time.
    const uint32_t waitStart = clockMs();
    transTable->waitUntilReady();
    const int32_t waited = int32_t(clockMs() - waitStart);
    if (waited > 0 && !limits.ponder && limits.softTime > 0) {
        SearchLimits shortened = limits;
        shortened.softTime = std::max(limits.softTime - waited, -1);
        if (limits.hardTime > 0) shortened.hardTime = std::max(limits.hardTime - waited, -1);
        searchThread->startSearch(game, shortened, pondering);
    } else {
        searchThread->startSearch(game, limits, pondering);
    }
}

void Engine::takeBackPrediction() {
    if (!pondering) return;
    pondering = false;
    undoMove();
}

// The predicted move is forgotten only once the search is over: the lines a
// ponder search prints as it stops still show the move they assume.
void Engine::stopSearch() {
    searchThread->stopSearch();
    ponderMove = 0;
    stopCount.fetch_add(1, std::memory_order_relaxed);
    takeBackPrediction();
}

// Without a running search there is nothing to report: one that ended by
// itself has reported already.
void Engine::stopAndReport() {
    if (!isSearching()) return;
    searchThread->stopAndReport();
    ponderMove = 0;
    takeBackPrediction();
}

void Engine::setUciMode(bool on) {
    uciMode = on;
    searchThread->search.setBoundLineDelay(on ? UciBoundLineDelayMs : NoBoundLines);
}

void Engine::ponderHit() { searchThread->ponderHit(); }

bool Engine::setHashSize(int32_t megabytes) {
    stopSearch();
    // The table holds a power of two of entries: never more than was asked.
    uint64_t bytes = std::bit_floor(uint64_t(std::max(megabytes, 1))) * Megabyte;
    uint64_t before = transTable->size();
    bool ok = bytes <= SIZE_MAX && transTable->resize(bytes, Completion::Background);
    if (!ok) {
        // Keep a usable table: go back to the size that worked before (a
        // failure there too leaves the inline bucket, which still works).
        static_cast<void>(transTable->resize(uint64_t(before) * 16, Completion::Background));
    }
    clearHash();
    return ok;
}

// The table is emptied by threads of its own while the commands that
// follow are read; "isready" and the next search wait for them.
void Engine::clearHash() {
    stopSearch();
    transTable->clear(Completion::Background);
    searchThread->search.clearLearned();
}

void Engine::waitUntilReady() { transTable->waitUntilReady(); }

int32_t Engine::setThreads(int32_t n) {
    stopSearch();
    searchThread->helpers.setHelperCount(uint32_t(std::max(n, 1) - 1));
    return threadCount();
}

void Engine::setMaxThreads(int32_t n) {
    stopSearch();
    searchThread->helpers.setMaxHelpers(uint32_t(std::max(n, 1) - 1));
}

void Engine::setMultiPV(int32_t n) {
    searchThread->search.setMultiPV(uint32_t(std::clamp(n, 1, MaxLines)));
}

void Engine::setLimitStrength(bool on) { searchThread->search.setLimitStrength(on); }

void Engine::setElo(int32_t elo) { searchThread->search.setElo(uint32_t(std::max(elo, 0))); }

// The search reads it at every node: a change reaches it between searches.
void Engine::setNullMove(bool on) {
    nullMove = on;
    if (!isSearching()) searchThread->search.setNullMove(on);
}

// --- The evaluation network ---

bool Engine::loadNetwork(const std::string& name) {
    const bool internal = name.empty() || name == InternalNetworkName;
    const std::string shown = internal ? InternalNetworkName : name;
    std::vector<uint8_t> bytes;
    const uint8_t* data = nnue::embeddedNetworkData;
    size_t size = nnue::embeddedNetworkSize;
    if (!internal) {
        std::ifstream file(name, std::ios::binary);
        if (!file) {
            note("EvalFile " + shown + ": cannot open the file; the network stays " +
                 loadedNetworkName);
            return false;
        }
        // One byte more than a network file is enough to tell a longer file.
        bytes.resize(nnue::FileBytes + 1);
        file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        bytes.resize(size_t(file.gcount()));
        data = bytes.data();
        size = bytes.size();
    }
    auto loaded = std::make_unique<nnue::Network>();
    if (const char* error = nnue::readNetwork(data, size, *loaded)) {
        note("EvalFile " + shown + ": " + error + "; the network stays " + loadedNetworkName);
        return false;
    }
    stopSearch();
    network = std::move(loaded);
    loadedNetworkName = shown;
    // Scores of another evaluation would mislead the searches to come.
    if (useNetwork) clearHash();
    syncNetwork();
    return true;
}

void Engine::syncNetwork() { searchThread->search.setNetwork(activeNetwork()); }

const nnue::Network* Engine::activeNetwork() const { return useNetwork ? network.get() : nullptr; }

const nnue::Network* Engine::loadedNetwork() {
    if (!network) loadNetwork(loadedNetworkName);
    return network.get();
}

void Engine::setUseNetwork(bool on) {
    stopSearch();
    if (on != useNetwork) clearHash();
    useNetwork = on;
    if (on) loadedNetwork();
    syncNetwork();
}

void Engine::setNetworkFile(const std::string& name) {
    if (loadNetwork(name) && name != InternalNetworkName && !name.empty())
        note("EvalFile " + name + ": network loaded");
}

void Engine::setCallback(ReportCallback function, void* context) {
    stopSearch();
    searchThread->search.setCallback(function, context);
}

// --- xboard: pondering on the predicted reply ---

// Plays the predicted reply and searches the position behind it. Returns
// once the search has started: a ponder hit, a miss or a stop that the
// interface sends at once must find the search's control already set.
bool Engine::startPonder(SearchLimits limits) {
    if (!ponderEnabled || ponderMove == 0) return false;
    Move predicted = ponderMove;
    stopSearch();
    ponderBoard = game.board();
    if (!doMove(predicted)) return false;
    // Set before the search starts, so that its first thinking line shows it.
    ponderMove = predicted;
    limits.ponder = true;
    launchSearch(limits);
    searchThread->search.waitUntilStarted();
    return true;
}

} // namespace quill
