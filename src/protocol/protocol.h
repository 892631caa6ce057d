// The command side of the engine: one Protocol reads every input line and
// hands it to the UCI or the xboard handler.
#pragma once

#include <mutex>
#include <string>

namespace quill {

enum class ProtocolMode : uint8_t { Undecided = 0, Uci = 1, Xboard = 2 };

class Protocol {
public:
    // Takes one input line (without its line feed) under the line mutex.
    bool processLine(const std::string& line);
    bool quitRequested() const { return quitRequested_; }

    bool parseUci(const std::string& line);
    bool parseXboard(const std::string& line);

    ProtocolMode mode = ProtocolMode::Undecided;

private:
    bool quitRequested_ = false;
    std::mutex protocolMutex;
};

} // namespace quill
