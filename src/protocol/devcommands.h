// Developer commands shared by both protocols: board dump ("dump" or "d"),
// the colour-flipped position, the build description, search benchmark,
// perft self-test, perft and divide on the current position, book listing,
// EPD suites, the PGN position filter and the book line builder. They act on
// the engine and write their lines directly to the output sink.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/epd.h"

namespace quill {

class BookLineBuild;
class Engine;
class PerftRun;
class Output;
class Session;

class DevCommands {
  public:
    DevCommands(Engine& boundEngine, Output& sink);
    // A book build still running (the input ended without a "quit") runs to its end.
    ~DevCommands();
    DevCommands(const DevCommands&) = delete;
    DevCommands& operator=(const DevCommands&) = delete;

    // Runs the command `token` (the rest of `line` from `position`); false
    // when the token names none. Errors go out in the form of `session`.
    bool run(Session& session, const std::string& token, const std::string& line, size_t& position);

    // What a line does to the commands that run beside the command loop,
    // before it is handled; true when it has been taken.
    // "pbook" builds on a thread of its own; "stop" and "quit" end it (a UCI
    // "stop" goes on to end a search too, "quit" to the protocol).
    // "perft" and "divide" count on a thread of their own; "stop" ends them,
    // and so does any line but those that only read (such as "isready").
    bool interrupt(const std::string& line, bool uci);
    // Waits for the build to end, or ends it with `stop`.
    void endBookBuild(bool stop);
    // Waits for the count to end, or ends it with `stop`.
    void endPerft(bool stop);

  private:
    void cmdBench(Session& session, const std::string& line, size_t& position);
    void cmdFlip();
    void cmdPbench();
    void cmdPerft(Session& session, const std::string& line, size_t& position, bool divide);
    void cmdBook(Session& session);
    void cmdDump();
    void cmdEval();
    void cmdFilterPgn(const std::string& rest);
    void cmdLoadEpd(Session& session, const std::string& rest);
    void cmdRunEpd(Session& session, const std::string& line, size_t& position);
    void cmdPbook(Session& session, const std::string& line, size_t& position);
    bool stopBookBuild(const std::string& line, bool uci);

    Engine& engine;
    Output& out;
    std::vector<EpdEntry> epdSuite; // loaded by "loadepd"
    // Once "bench" has run, pbench figures are written in fixed notation.
    bool fixedFloats = false;
    std::unique_ptr<BookLineBuild> bookBuild; // the last "pbook", running or over
    std::unique_ptr<PerftRun> perftRun;       // the last "perft" or "divide", running or over
};

} // namespace quill
