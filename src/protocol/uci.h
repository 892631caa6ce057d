// The UCI session: identification, options, positions and "go" requests,
// and the "info" and "bestmove" lines of the search's reports.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/session.h"

namespace quill {

class Protocol;
struct Board;
struct SearchLimits;

class UciSession : public Session {
  public:
    explicit UciSession(Protocol& protocol) : core(protocol) {}

    bool handleLine(const std::string& line) override;
    void report(const SearchReport& report) override;
    void reportError(const std::string& message, const std::string& line) override;
    void reportIllegalMove(Move move, const std::string& line) override;
    void printNote(const std::string& text) override;
    bool hasPosition() const override { return positionValid; }

    // The request of a "go" line whose parameters start at `position`;
    // false (with the error printed) for a parameter without its value.
    bool goLimits(const std::string& line, size_t position, SearchLimits& limits);

  private:
    // What a command does to a search that runs when it arrives, applied by
    // the dispatcher once, after the command has been read and before it acts.
    enum class OnSearch : uint8_t {
        Keep,   // the search goes on
        Answer, // it ends with its move first: every "go" gets its one
                // "bestmove" before a command changes what is searched
    };
    using Act = CommandAct<OnSearch>;
    using Handler = Act (UciSession::*)(const std::string& line, size_t position);
    struct Command {
        const char* name;
        OnSearch onSearch;
        Handler read;
    };
    static const Command* findCommand(const std::string& token);

    Act cmdPonderhit(const std::string& line, size_t position);
    Act cmdStop(const std::string& line, size_t position);
    Act cmdIsready(const std::string& line, size_t position);
    Act cmdGo(const std::string& line, size_t position);
    Act cmdPosition(const std::string& line, size_t position);
    Act cmdQuit(const std::string& line, size_t position);
    Act cmdUci(const std::string& line, size_t position);
    Act cmdSetoption(const std::string& line, size_t position);
    Act cmdUcinewgame(const std::string& line, size_t position);

    bool setPosition(const std::string& line, size_t position);
    void identify();
    // A move in coordinates, from the position it is played in.
    std::string moveText(const Board& position, Move move) const;

    Protocol& core;
    // The last "position" succeeded (startpos until one arrives).
    bool positionValid = true;
    // Castling in the running search's lines as the king taking its rook:
    // UCI_Chess960 as it was when the search started.
    bool kingTakesRook = false;
};

} // namespace quill
