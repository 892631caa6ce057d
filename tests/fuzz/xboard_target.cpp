// The xboard handler on a live engine: after "xboard", input lines go to a
// Protocol one by one, with clocks, depths and developer commands kept small
// by the target; afterwards a "ping" is still answered and the game is a
// consistent position.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/engine.h"
#include "fuzz_targets.h"
#include "protocol/protocol.h"
#include "protocol/tokens.h"

namespace quill::fuzz {

namespace {

// The line with the number after `command` capped at `cap` (the number is
// read like the handler reads it), or the line unchanged.
std::string capArgument(const std::string& line, const std::string& command, int32_t cap) {
    size_t position = 0;
    if (nextToken(line, position) != command) return line;
    std::string arg = nextToken(line, position);
    if (arg.empty() || parseInt(arg) <= cap) return line;
    return command + " " + std::to_string(cap);
}

// "option Hash=N" and "option Threads=N" with N capped.
std::string capOption(const std::string& line, const char* name, int32_t cap) {
    size_t position = 0;
    if (nextToken(line, position) != "option") return line;
    size_t start = skipBlanks(line, position);
    size_t equals = line.find('=', start);
    if (equals == std::string::npos || line.compare(start, equals - start, name) != 0) return line;
    if (parseInt(line.substr(equals + 1)) <= cap) return line;
    return std::string("option ") + name + "=" + std::to_string(cap);
}

std::string limitXboardLine(const std::string& line) {
    std::string limited;
    if (limitDevCommand(line, limited)) return limited;
    limited = capArgument(line, "sd", 3);
    limited = capArgument(limited, "st", 1);
    limited = capArgument(limited, "time", 300);
    limited = capArgument(limited, "otim", 300);
    limited = capArgument(limited, "memory", 16);
    limited = capArgument(limited, "cores", 4);
    limited = capOption(limited, "Hash", 16);
    limited = capOption(limited, "Threads", 4);
    // level MOVES BASE INC: an increment of at most half a second.
    size_t position = 0;
    if (nextToken(limited, position) == "level") {
        std::string moves = nextToken(limited, position), base = nextToken(limited, position);
        std::string inc = nextToken(limited, position);
        if (!inc.empty() && std::strtod(inc.c_str(), nullptr) > 0.5)
            limited = "level " + moves + " " + base + " 0.5";
    }
    return limited;
}

} // namespace

int fuzzXboard(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    Engine engine(1);
    FUZZ_CHECK(engine.startWorker(), "search thread");
    std::string output;
    auto protocol = std::make_unique<Protocol>(&engine);
    protocol->captureOutput(&output);
    for (const char* setup : {"xboard", "sd 3", "time 300", "otim 300"})
        protocol->processLine(setup);

    bool quit = false;
    size_t begin = 0;
    for (int n = 0; begin <= input.size() && n < 200 && !quit; ++n) {
        size_t end = input.find('\n', begin);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(begin, end - begin);
        begin = end + 1;
        // The protocol reads a NUL as a blank: the limits must see it so too.
        std::replace(line.begin(), line.end(), '\0', ' ');
        line = limitXboardLine(line);
        // "uci" hands the program over to the other protocol: the UCI
        // target covers that.
        size_t position = 0;
        if (nextToken(line, position) == "uci") continue;
        protocol->processLine(line);
        quit = protocol->quitRequested();
    }
    // On its own move the engine answers a ping after the move: "?" asks
    // for it now, as xboard does before a ping it needs answered.
    if (!quit) {
        protocol->processLine("?");
        protocol->processLine("ping 987654");
    }
    engine.stopSearch();
    protocol.reset(); // its service thread has delivered the last move
    engine.stopSearch();
    FUZZ_CHECK(engine.getBoard().isValid(), "inconsistent game board " + engine.getBoard().fen());
    if (!quit) {
        std::vector<std::string> lines = outputLines(output);
        FUZZ_CHECK(std::find(lines.begin(), lines.end(), "pong 987654") != lines.end(),
                   "ping not answered; output:\n" + output);
    }
    return 0;
}

} // namespace quill::fuzz
