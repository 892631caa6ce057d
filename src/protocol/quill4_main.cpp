// Quill: a chess engine for UCI and xboard interfaces.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "book/book_places.h"
#include "engine/engine.h"
#include "eval/startup.h"
#include "protocol/command_line.h"
#include "protocol/console.h"
#include "protocol/line_queue.h"
#include "protocol/protocol.h"
#include "search/cooperative.h"

using namespace quill;

namespace {

int run(int argc, char** argv) {
    prepareConsole();
    const std::vector<std::string> bookFiles =
        bookPlaces(executableFolder(argc > 0 ? argv[0] : nullptr));
    const CommandLineAction action = readCommandLine(argc, argv, bookFiles);
    if (action == CommandLineAction::Exit) return 0;

    // Global tables, in dependency order; nothing else runs yet.
    if (!initGlobalTables()) {
        std::fputs("quill: cannot allocate the attack tables\n", stderr);
        return 1;
    }

    auto engine = std::make_unique<Engine>(DefaultHashMb, bookFiles);
    auto protocol = std::make_unique<Protocol>(engine.get());
#if defined(__EMSCRIPTEN__)
    // In WebAssembly the lines come from the JavaScript host (line_queue.h).
    LineQueue& input = hostInput();
#else
    InputReader input(std::cin);
#endif
    // A failed write ends the run even while the loop waits for input.
    protocol->setOutputLostHandler([&input] { input.interrupt(); });
    if (!engine->startWorker()) {
        std::fputs("quill: cannot start the search thread\n", stderr);
        protocol.reset();
        engine.reset();
        freeGlobalTables();
        return 1;
    }
    if (action == CommandLineAction::RunBench) {
        // "quill4 bench [hash MB] [threads] [depth]": the bench command with
        // the arguments that follow it.
        std::string command = "bench";
        for (int i = 2; i < argc; ++i) command += std::string(" ") + argv[i];
        protocol->processLine(command);
    } else {
        std::string line;
        // End of input is an orderly quit.
        while (!protocol->quitRequested() && !protocol->outputLost() && input.next(line))
            protocol->processLine(line);
    }
    const bool stranded = input.blockedInRead();
    // The protocol goes first (it removes its report callback), then the
    // engine, which stops any search and joins every thread.
    protocol.reset();
    engine.reset();
    freeGlobalTables();
    // The output is gone while the input stays open: the reading thread
    // waits for a line that will never come, and the exit handlers could
    // wait for it too (some C libraries lock every stream at exit).
    if (stranded) std::_Exit(0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
#if defined(QUILL_COOPERATIVE)
    return cooperative::endProgram(run(argc, argv));
#else
    return run(argc, argv);
#endif
}
