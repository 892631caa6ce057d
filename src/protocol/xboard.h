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

// Edit mode, the old way of setting up a position: "edit", then one line
// per word: a piece and its square ("Pe4", "xd5" empties it), "c" for the
// other colour's pieces, "#" for an empty board, "." to end.
class BoardEdit {
  public:
    enum class Step : uint8_t {
        Editing, // the word was taken
        Done,    // "." with a valid position: board() holds it
        Invalid, // "." with a position that cannot be played
        Unknown, // no word of edit mode
    };
    // Starts editing a copy of `board`, placing White's pieces first.
    void begin(const Board& board);
    bool active() const { return editing; }
    Step take(const std::string& word);
    const Board& board() const { return edited; }

  private:
    // Ends the edit: the castling rights of kings and rooks on their home
    // squares, no en-passant square; false for a position that cannot be played.
    bool finish();

    bool editing = false;
    Board edited{};
    Color colour = White; // colour of the pieces being placed
};

// What the interface has told the engine about the game, changed only under
// the line mutex.
struct XboardGame {
    bool forceMode = false;
    Color engineColor = Black;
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

    // The line, then the engine's move and the pings it let through.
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
    // What a command does to a search that runs when it arrives. The
    // dispatcher applies it once, after the command has been read and before
    // it acts.
    enum class OnSearch : uint8_t {
        Keep,    // the search goes on
        Stop,    // it ends, without a move
        Hold,    // a setting that needs it stopped: while the engine thinks on
                 // its move the change waits for that move; a ponder search is
                 // resumed after it, an analysis restarts
        Restart, // a running analysis starts again with the change
    };
    using Act = CommandAct<OnSearch>;
    // The line being read: the handler's tokenizer position, and the
    // argument the command's row asks for.
    struct Request {
        explicit Request(const std::string& text, size_t from = 0) : line(text), position(from) {}
        const std::string& line;
        size_t position = 0;
        std::string token;
        std::string argument;
    };
    using Handler = Act (XboardSession::*)(Request&);
    struct Command {
        const char* name;
        OnSearch onSearch;
        // The error when the command's one argument is missing; null: the
        // handler reads the line itself.
        const char* argumentMissing;
        Handler read;
    };
    static const Command* findCommand(const std::string& token);
    // The dispatcher: a line of edit mode, an opponent's move, a command of
    // the table (read, its effect on a running search applied, then acted
    // on) or a developer command; then the analysis restart.
    bool command(const std::string& line);
    // Restarts a running analysis that the line changed or stopped; returns
    // `accepted`.
    bool finishLine(bool accepted, bool changed);
    bool playOpponentMove(Move candidate, const std::string& line);
    void editLine(const std::string& word, const std::string& line);

    // The argument as a count from 1 to `most`; false (the error printed)
    // when it is no number.
    bool readCount(const Request& r, int32_t most, int32_t& count);
    // The handlers, one per command.
    Act cmdGo(Request& r);
    Act cmdTime(Request& r);
    Act cmdOtim(Request& r);
    Act cmdForce(Request& r);
    Act cmdColour(Request& r);
    Act cmdLevel(Request& r);
    Act cmdSt(Request& r);
    Act cmdSd(Request& r);
    Act cmdNps(Request& r);
    Act cmdPing(Request& r);
    Act cmdMemory(Request& r);
    Act cmdProtover(Request& r);
    Act cmdVariant(Request& r);
    Act cmdEasy(Request& r);
    Act cmdHard(Request& r);
    Act cmdExit(Request& r);
    Act cmdCores(Request& r);
    Act cmdOption(Request& r);
    Act cmdEgtpath(Request& r);
    Act cmdQuit(Request& r);
    Act cmdAnalyze(Request& r);
    Act cmdNew(Request& r);
    Act cmdUndo(Request& r);
    Act cmdRemove(Request& r);
    Act cmdPlayother(Request& r);
    Act cmdMoveNow(Request& r);
    Act cmdResult(Request& r);
    Act cmdSetboard(Request& r);
    Act cmdEdit(Request& r);
    Act cmdXboard(Request& r);
    Act cmdAccepted(Request& r);
    Act cmdIgnored(Request& r);
    Act cmdPost(Request& r);
    Act cmdUci(Request& r);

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
    // Runs a change of a setting with the search stopped. While the engine
    // thinks on its move the change waits until that move is played, so that
    // no move is lost; a ponder search is resumed after it.
    void changeSetting(std::function<bool()> change);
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
    BoardEdit edit;
    // Read by the search thread while it prints. Thinking output starts off,
    // as xboard's "post" turns it on: some interfaces never send "post" or
    // "nopost" and take thinking lines for moves.
    std::atomic<bool> post{false};
    std::atomic<bool> analyzing{false};
    std::vector<std::function<bool()>> deferredSettings;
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
