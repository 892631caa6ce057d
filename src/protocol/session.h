// What the command core asks of a protocol session. Each session (UCI,
// xboard) owns its state and formats everything it prints in its own way.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/types.h"

namespace quill {

struct Board;
struct SearchReport;

class Session {
  public:
    virtual ~Session() = default;
    // One input line, under the line mutex; false when it was not taken.
    virtual bool handleLine(const std::string& line) = 0;
    // A report of the search, on the search thread.
    virtual void report(const SearchReport& report) = 0;
    // An error about `line`, in the session's form.
    virtual void reportError(const std::string& message, const std::string& line) = 0;
    virtual void reportIllegalMove(Move move, const std::string& line) = 0;
    // A note for the user ("info string" in UCI, a comment line in xboard).
    virtual void printNote(const std::string& text) = 0;
    // The interface's last position was set up: there is a board to search
    // or count.
    virtual bool hasPosition() const = 0;
};

// A command as a session's handler read it from its line. The act runs
// once the command's effect on a running search (OnSearch: the session's
// list of effects, applied by its dispatcher) has been applied, and returns
// the line's result. Without an act (the command was refused, its error
// printed, or has nothing to do) the search is left alone and `accepted` is
// the result.
template <class OnSearch> struct CommandAct {
    CommandAct() = default;
    explicit CommandAct(std::function<bool()> act, bool result = true)
        : run(std::move(act)), accepted(result) {}
    // An act that always succeeds.
    template <class F> static CommandAct always(F f) {
        return CommandAct([f = std::move(f)] {
            f();
            return true;
        });
    }
    static CommandAct refused() { return CommandAct(nullptr, false); }

    std::function<bool()> run;
    bool accepted = true;
    // The effect, where it depends on what was read (an option's own).
    std::optional<OnSearch> onSearch;
};

// Plays a move of a reported line on a copy of the position; false (and the
// copy untouched) when the move is not legal there.
[[nodiscard]] bool playOnCopy(Board& copy, Move move);

} // namespace quill
