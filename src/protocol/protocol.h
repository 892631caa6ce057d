// The command side of the engine: the Protocol reads every input line,
// chooses the protocol by the first one and hands each line to that
// session; the search's reports reach the same session through the
// report callback, and everything goes out through one output sink.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/devcommands.h"
#include "protocol/options.h"
#include "protocol/output.h"
#include "protocol/session.h"
#include "protocol/uci.h"
#include "protocol/xboard.h"
#include "search/sync.h"

namespace quill {

class Engine;
struct SearchReport;

enum class ProtocolMode : uint8_t { Undecided = 0, Uci = 1, Xboard = 2 };

class Protocol {
  public:
    explicit Protocol(Engine* engine);
    ~Protocol();
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    // Takes one input line (without its line feed) under the line mutex.
    bool processLine(const std::string& line);
    bool quitRequested() const { return quit; }

    // The search's report callback (runs on the search thread).
    void onSearchReport(const SearchReport& report);

    void captureOutput(std::string* sink) { out.captureOutput(sink); }
    bool outputLost() const { return out.outputLost(); }
    void setOutputLostHandler(std::function<void()> handler) {
        out.setOutputLostHandler(std::move(handler));
    }

    // The sessions: what a "go" or the engine's next xboard move would ask
    // of the search.
    UciSession& uci() { return uciSession; }
    XboardSession& xboard() { return xboardSession; }

    // --- For the sessions ---
    Engine& engine() { return *boundEngine; }
    Output& output() { return out; }
    Settings& settings() { return shared; }
    Mutex& lineMutex() { return lines; }
    ProtocolMode mode() const { return current; }
    void requestQuit() { quit = true; }
    // xboard's "uci": the rest of the program speaks UCI, this line first.
    bool switchToUci(const std::string& line);
    // At "uci" and "xboard": a note that the engine found no book, the first
    // time only.
    void noteMissingBook();
    // A note in the form of the protocol in use.
    void printNote(const std::string& text);
    // Developer commands shared by both protocols; false when the token
    // names none. Errors go out in the form of `session`.
    bool runDevCommand(Session& session, const std::string& token, const std::string& line,
                       size_t& position);

  private:
    Session* session();

    Engine* boundEngine;
    Output out;
    Settings shared;
    Mutex lines;
    ProtocolMode current = ProtocolMode::Undecided;
    bool quit = false;
    bool bookNoted = false;
    DevCommands dev;
    UciSession uciSession;
    XboardSession xboardSession;
};

} // namespace quill
