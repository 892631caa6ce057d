// The command side of the engine: one Protocol reads every input line, hands
// it to the UCI or the xboard handler, and prints everything the engine says:
// answers, errors and the search reports that arrive on the search thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/board.h"
#include "core/types.h"
#include "search/threads.h"
#include "tools/epd.h"

namespace quill {

class BookLineBuild;
class Engine;
struct Board;
struct SearchLimits;
struct SearchReport;

enum class ProtocolMode : uint8_t { Undecided = 0, Uci = 1, Xboard = 2 };

// beginOutput flag: no "info" prefix in UCI mode (never set by the search).
constexpr uint32_t OutputNoPrefix = 0x1000;

constexpr const char* EngineName = "quill4 0.38";
constexpr const char* EngineAuthor = "Pell Quarro";

// Tokenizer: skips C-locale white space, then takes the longest run of
// characters that are neither white space nor NUL. position moves behind it.
// An empty result means the line is exhausted.
std::string nextToken(const std::string& line, size_t& position);
// The first position at or after `position` that is not C-locale white space.
size_t skipBlanks(const std::string& line, size_t position);
// Skips characters 1..32 except carriage return and line feed.
void skipSpaces(const char*& cursor);
// Decimal integer the way strtol reads one (blanks, sign, digits up to the
// first non-digit; no digits give 0), saturated to the 32-bit range.
int32_t parseInt(const std::string& text);
// Unsigned 64-bit decimal, strtoull-like; saturated.
uint64_t parseUint64(const std::string& text);

// Moves to mate for a mate score (negative: the side to move is mated), 0
// for any other score.
int32_t mateMoves(Score score);
// "cp N" or "mate N" for a score in centipawns.
std::string scoreText(Score score);
// The score of an xboard thinking line: centipawns, or 100000 + N for a
// mate in N moves and -100000 - N for being mated in N.
int32_t xboardScore(Score score);

// The most a move may take from a clock showing `timeLeft` ms: the time
// less a reserve for delays on both sides of the pipe; -1 for almost none.
int32_t clockCap(int32_t timeLeft);

// Fills softTime and hardTime of limits from the side to move's clock and
// returns the planned time (ms).
int32_t allocateTime(int32_t myTime, int32_t myIncrement, int32_t opponentTime,
                     int32_t opponentIncrement, int32_t movesToGo, SearchLimits& limits);

// The xboard "level" time control. The base time is read but not used for
// timing: the clock comes from "time".
struct LevelControl {
    uint32_t movesPerSession = 0; // 0: the whole game
    int32_t baseMinutes = 0;
    int32_t baseSeconds = 0;
    uint32_t incrementMs = 0;
    uint32_t startMoveNumber = 0; // full-move number when the control was set
};

class Protocol {
  public:
    explicit Protocol(Engine* engine);
    ~Protocol();
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    // Takes one input line (without its line feed) under the line mutex.
    bool processLine(const std::string& line);
    bool quitRequested() const { return quitRequested_; }

    bool parseUci(const std::string& line);
    bool parseXboard(const std::string& line);

    // Output sink. Every block goes out in one piece under the output mutex.
    void beginOutput(uint32_t flags);
    void endOutput();
    void writeText(const std::string& text) { lineBuffer << text; }
    void endLine() { lineBuffer << '\n'; }
    void writeDepth(int32_t depth);
    void writeSelDepth(int32_t selDepth);
    void writeTime(int32_t ms);
    void writeNodes(uint64_t nodes);
    void writeNps(uint64_t nps);
    void writeHashFull(int32_t perMille);
    void writeCurrMoveNumber(int32_t index);
    void writeCurrMove(Move move);
    void writeString(const std::string& text);

    void reportError(const std::string& message, const std::string& line);
    void reportIllegalMove(Move move, const std::string& line);

    // The search's report callback (runs on the search thread).
    void onSearchReport(const SearchReport& report);

    // Developer commands shared by both protocols; false when the token names none.
    bool runDevCommand(const std::string& token, const std::string& line, size_t& position);

    // Ends a running search with its report: a command that needs the
    // search stopped still gives the interface the move it waits for.
    void finishSearch();

    // A line written directly (developer commands), with a line feed, under
    // the output mutex; printText adds no line feed.
    void printLine(const std::string& text);
    void printText(const std::string& text);

    // Tests collect the output here instead of standard output.
    void captureOutput(std::string* sink) { capture = sink; }

    // A write to standard output failed: the interface's end is gone, so
    // nothing more is written and the program ends as after "quit". The
    // handler (set before the search thread starts) runs once, on the thread
    // whose write failed, to wake the command loop.
    bool outputLost() const { return outputLost_.load(std::memory_order_acquire); }
    void setOutputLostHandler(std::function<void()> handler) { onOutputLost = std::move(handler); }

    ProtocolMode mode = ProtocolMode::Undecided;
    Engine* engine;
    int32_t multiPV = 1;
    // Read by the search thread while it prints.
    std::atomic<bool> post{true};
    std::atomic<bool> analyzing{false};
    std::vector<EpdEntry> epdSuite; // loaded by "loadepd"

    // xboard state (changed only under the line mutex).
    bool forceMode = false;
    Color engineColor = Black;
    bool editMode = false;
    Board editBoard{};
    Color editColor = White; // colour of the pieces being placed
    bool boardInvalid = false;
    bool fischerandom = false;
    int32_t timeLeft = 60000;
    int32_t opponentTime = 60000;
    int32_t fixedMoveTime = 0;
    // The most a fixed-time move arrived after its search budget (ms).
    int32_t fixedTimeLag = 0;
    bool fixedTime = false;
    int8_t depthLimit = 0;
    uint64_t npsLimit = 0;
    LevelControl level;
    uint32_t thinkStart = 0;

    // xboard: the line itself (parseXboard adds the analysis restart).
    bool handleXboardLine(const std::string& line);
    void think();
    void ponderIfAllowed(bool searchStopped);
    void afterEngineMove();
    bool checkGameEnd();
    void xboardLimits(SearchLimits& limits);
    // The UCI interface asked for Chess960: castling is written king takes rook.
    bool uciChess960 = false;

    // A move as this protocol writes it, from the position it is played in.
    std::string moveText(const Board& position, Move move) const;

  private:
    bool uciGo(const std::string& line, size_t position);
    bool uciPosition(const std::string& line, size_t position);
    void uciSetOption(const std::string& line, size_t position);
    void uciIdentify();
    void writePv(const SearchReport& report);
    void writeBestMove(const SearchReport& report);
    void emit(const std::string& text);

    void xboardEditLine(const std::string& line);
    void xboardOption(const std::string& line, size_t position);
    void xboardLevel(const std::string& line, size_t position);
    void xboardSetboard(const std::string& line, size_t position);
    void xboardLine(const std::string& text);
    std::string xboardMoveText(const Board& board, Move move) const;
    // The engine's move reaches the game on a thread that holds the line
    // mutex, never on the search thread: the search hands it over here.
    void postEngineMove(const SearchReport& report);
    void deliverEngineMove();
    void serviceLoop();

    void devBench();
    void devPbench();
    void devPerft(const std::string& line, size_t& position, bool divide);
    void devBook();
    void devDump();
    void devFilterPgn(const std::string& rest);
    void devLoadEpd(const std::string& rest);
    void devRunEpd(const std::string& line, size_t& position);
    void devPbook(const std::string& line, size_t& position);
    // "pbook" builds on a thread of its own; "stop" and "quit" end it
    // (true when the line has been taken), the end of input waits for it.
    bool stopBookBuild(const std::string& line);
    void endBookBuild(bool stop);

    bool quitRequested_ = false;
    Mutex protocolMutex;
    Mutex outputMutex;
    std::ostringstream lineBuffer;
    // Once "bench" has run, pbench figures are written in fixed notation.
    bool fixedFloats = false;
    std::string* capture = nullptr;
    BookLineBuild* bookBuild = nullptr; // owned; the last "pbook", running or over
    std::atomic<bool> outputLost_{false};
    std::function<void()> onOutputLost;

    // The engine's move waiting to be played into the game.
    struct PendingMove {
        Move bestMove = 0;
        Move ponderMove = 0;
        uint64_t key = 0;   // the position it was searched in
        uint32_t stops = 0; // the engine's stop count when it was reported
    };
    std::mutex pendingMutex;
    std::condition_variable pendingSignal;
    PendingMove pendingMove;
    bool movePending = false;
    bool serviceQuit = false;
    std::thread serviceThread;
};

} // namespace quill
