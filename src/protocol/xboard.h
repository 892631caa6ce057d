// The xboard (CECP version 2) session: the game state of the interface
// (colours, clocks, levels, editing), the engine's moves played into the
// game, pondering, analysis, options, and the thinking lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/board.h"
#include "protocol/session.h"
#include "search/sync.h"

namespace quill {

class Engine;
class Protocol;
struct SearchLimits;

// The xboard "level" time control. The base time is read but not used for
// timing: the clock comes from "time".
struct LevelControl {
    uint32_t movesPerSession = 0; // 0: the whole game
    int32_t baseMinutes = 0;
    int32_t baseSeconds = 0;
    uint32_t incrementMs = 0;
    uint32_t startMoveNumber = 0; // full-move number when the control was set
};

// What the interface has told the engine about the game, changed only under
// the line mutex.
struct XboardGame {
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
};

class XboardSession : public Session {
  public:
    explicit XboardSession(Protocol& core);
    ~XboardSession() override;
    XboardSession(const XboardSession&) = delete;
    XboardSession& operator=(const XboardSession&) = delete;

    // The line, then the restart of a running analysis.
    bool handleLine(const std::string& line) override;
    void report(const SearchReport& report) override;
    void reportError(const std::string& message, const std::string& line) override;
    void reportIllegalMove(Move move, const std::string& line) override;
    void printNote(const std::string& text) override { printLine("# " + text); }
    bool hasPosition() const override { return !game.boardInvalid; }

    // The request the engine's next move is searched with.
    SearchLimits moveLimits() const;
    // Ends the thread that plays the engine's moves (once; the destructor
    // calls it too).
    void stopService();

  private:
    bool command(const std::string& line);
    void editLine(const std::string& line);
    void setOption(const std::string& line, size_t position);
    void setLevel(const std::string& line, size_t position);
    void setBoard(const std::string& line, size_t position);
    void printLine(const std::string& text);
    std::string moveText(const Board& board, Move move) const;
    void think();
    void ponderIfAllowed();
    void afterEngineMove();
    // The game is over on the board: prints its result and returns true.
    bool checkGameEnd();
    bool active() const;
    // The engine searches for its own move (not pondering, not analysing).
    bool thinkingOnMove() const;
    // Runs a change of a setting that stops the search. While the engine
    // thinks on its move the change waits until that move is played, so that
    // no move is lost; a ponder search is resumed after it.
    void changeSetting(std::function<void()> change);
    void applyDeferredSettings();
    // The "pong" of each "ping" not yet answered, unless the engine still
    // thinks on its move (then after the move).
    void answerPings();

    // The engine's move reaches the game on a thread that holds the line
    // mutex, never on the search thread: the search hands it over here.
    void postEngineMove(const SearchReport& report);
    void deliverEngineMove();
    void serviceLoop();

    Protocol& core;
    Engine& engine;
    XboardGame game;
    // Read by the search thread while it prints. Thinking output starts off,
    // as xboard's "post" turns it on: some interfaces never send "post" or
    // "nopost" and take thinking lines for moves.
    std::atomic<bool> post{false};
    std::atomic<bool> analyzing{false};
    // The line changed what a running analysis searches.
    bool restartAnalysis = false;
    std::vector<std::function<void()>> deferredSettings;
    std::vector<std::string> unansweredPings;

    // The engine's move waiting to be played into the game.
    struct PendingMove {
        Move bestMove = 0;
        Move ponderMove = 0;
        uint64_t key = 0;   // the position it was searched in
        uint32_t stops = 0; // the engine's stop count when it was reported
    };
    // Plays the moves handed over while no line is being handled.
    class ServiceThread : public Thread {
      public:
        explicit ServiceThread(XboardSession& owner) : session(owner) {}
        void run() override { session.serviceLoop(); }

      private:
        XboardSession& session;
    };
    Mutex pendingMutex; // guards the pending move and serviceQuit
    // A move was handed over, or the service is to end.
    Event pendingSignal{true};
    PendingMove pendingMove;
    bool movePending = false;
    bool serviceQuit = false;
    ServiceThread serviceThread{*this};
};

} // namespace quill
