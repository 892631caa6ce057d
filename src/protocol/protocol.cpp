// The command core: line reading and dispatch to the session of the
// protocol that the first line chose, and the report callback.
#include "protocol/protocol.h"

#include <algorithm>

#include "book/book_places.h"
#include "engine/engine.h"
#include "search/limits.h"

namespace quill {

namespace {

void reportCallback(SearchReport& report, void* context, Search& /*search*/) {
    static_cast<Protocol*>(context)->onSearchReport(report);
}

// The tablebases' and the engine's messages (the tables found, a file left
// out, a network that did not load) as an info line of the protocol in use;
// there is one Protocol.
Protocol* tablebaseListener = nullptr;
void tablebaseMessage(const std::string& text) {
    if (Protocol* p = tablebaseListener) p->printNote(text);
}

} // namespace

Protocol::Protocol(Engine* engine)
    : boundEngine(engine), dev(*engine, out), uciSession(*this), xboardSession(*this) {
    engine->setCallback(reportCallback, this);
    tablebaseListener = this;
    engine->setNoteHandler(tablebaseMessage);
}

Protocol::~Protocol() {
    // A book build still running here (the input ended without a "quit")
    // runs to its end.
    dev.endBookBuild(false);
    // So does a perft; a UCI search ends with its "bestmove", which the
    // interface waits for whether the input ended or "quit" came.
    dev.endPerft(false);
    if (current == ProtocolMode::Uci) boundEngine->stopAndReport();
    xboardSession.stopService();
    boundEngine->setCallback(nullptr, nullptr);
    boundEngine->setNoteHandler(nullptr);
    if (tablebaseListener == this) tablebaseListener = nullptr;
}

Session* Protocol::session() {
    switch (current) {
    case ProtocolMode::Uci: return &uciSession;
    case ProtocolMode::Xboard: return &xboardSession;
    case ProtocolMode::Undecided: break;
    }
    return nullptr;
}

bool Protocol::processLine(const std::string& input) {
    MutexLock lock(lines);
    // Lines from Windows interfaces end in a carriage return: one is dropped.
    std::string line =
        !input.empty() && input.back() == '\r' ? input.substr(0, input.size() - 1) : input;
    // A NUL byte reads as a blank: the text behind it is still part of the
    // line, which no reader may take for its end.
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (dev.interrupt(line, current == ProtocolMode::Uci)) return true;
    if (Session* active = session()) return active->handleLine(line);
    // The first line chooses the protocol, compared exactly.
    if (line == "xboard") {
        current = ProtocolMode::Xboard;
        return xboardSession.handleLine(line);
    }
    if (line == "quit") {
        quit = true;
        return true;
    }
    current = ProtocolMode::Uci;
    // "uci" says so itself; any other first line is taken as UCI too.
    if (line != "uci") boundEngine->setUciMode(true);
    return uciSession.handleLine(line);
}

bool Protocol::switchToUci(const std::string& line) {
    current = ProtocolMode::Uci;
    return uciSession.handleLine(line);
}

void Protocol::noteMissingBook() {
    if (bookNoted || !boundEngine->bookFile().empty()) return;
    bookNoted = true;
    printNote(bookNote(boundEngine->bookFile(), boundEngine->bookFilesTried()));
}

void Protocol::printNote(const std::string& text) {
    // Before the first line there is no protocol to speak: nothing to say.
    if (Session* active = session()) active->printNote(text);
}

bool Protocol::runDevCommand(Session& active, const std::string& token, const std::string& line,
                             size_t& position) {
    return dev.run(active, token, line, position);
}

void Protocol::onSearchReport(const SearchReport& report) {
    // Before the first line there is no search to report.
    if (Session* active = session()) active->report(report);
}

} // namespace quill
