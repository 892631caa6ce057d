#include "protocol/protocol.h"

#include "engine/engine.h"
#include "search/limits.h"

namespace quill {

namespace {

void reportCallback(SearchReport& report, void* context, Search& /*search*/) {
    static_cast<Protocol*>(context)->onSearchReport(report);
}

} // namespace

Protocol::Protocol(Engine* boundEngine) : engine(boundEngine) {
    engine->setCallback(reportCallback, this);
    serviceThread = std::thread([this] { serviceLoop(); });
}

Protocol::~Protocol() {
    // A book build still running here (the input ended without a "quit")
    // runs to its end.
    endBookBuild(false);
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        serviceQuit = true;
    }
    pendingSignal.notify_all();
    serviceThread.join();
    engine->setCallback(nullptr, nullptr);
}

bool Protocol::processLine(const std::string& input) {
    MutexLock lock(protocolMutex);
    // Lines from Windows interfaces end in a carriage return: one is dropped.
    const std::string line =
        !input.empty() && input.back() == '\r' ? input.substr(0, input.size() - 1) : input;
    if (bookBuild && stopBookBuild(line)) return true;
    switch (mode) {
    case ProtocolMode::Uci: return parseUci(line);
    case ProtocolMode::Xboard: return parseXboard(line);
    case ProtocolMode::Undecided: break;
    }
    // The first line chooses the protocol, compared exactly.
    if (line == "uci") {
        mode = ProtocolMode::Uci;
        return parseUci(line);
    }
    if (line == "xboard") {
        mode = ProtocolMode::Xboard;
        return parseXboard(line);
    }
    if (line == "quit") {
        quitRequested_ = true;
        return true;
    }
    mode = ProtocolMode::Uci;
    engine->setUciMode(true);
    return parseUci(line);
}

void Protocol::finishSearch() {
    if (engine->isSearching()) engine->stopAndReport();
}

} // namespace quill
