#include "protocol/protocol.h"

namespace quill {

bool Protocol::processLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(protocolMutex);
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
    return parseUci(line);
}

bool Protocol::parseUci(const std::string& line) {
    if (line == "quit") {
        quitRequested_ = true;
        return true;
    }
    return false;
}

bool Protocol::parseXboard(const std::string& line) {
    if (line == "quit") {
        quitRequested_ = true;
        return true;
    }
    return false;
}

} // namespace quill
