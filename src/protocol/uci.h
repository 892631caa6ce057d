// The UCI session: identification, options, positions and "go" requests,
// and the "info" and "bestmove" lines of the search's reports.
#pragma once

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
    bool go(const std::string& line, size_t position);
    bool setPosition(const std::string& line, size_t position);
    void setOption(const std::string& line, size_t position);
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
