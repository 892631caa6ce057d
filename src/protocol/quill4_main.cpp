// Quill: a chess engine for UCI and xboard interfaces.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/bitboard.h"
#include "core/board.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "eval/psqt.h"
#include "protocol/protocol.h"

using namespace quill;

int main() {
    // Every line must reach the interface at once: no buffering on either level.
    std::cin.rdbuf()->pubsetbuf(nullptr, 0);
    std::cout.rdbuf()->pubsetbuf(nullptr, 0);
    std::setbuf(stdin, nullptr);
    std::setbuf(stdout, nullptr);
    // An interface that closes our output while a search prints must not kill
    // the process: writes then fail quietly and end of input ends the run.
    std::signal(SIGPIPE, SIG_IGN);

    // Global tables, in dependency order; nothing else runs yet.
    initTables();
    if (!initSlidingTables()) {
        std::fputs("quill: cannot allocate the attack tables\n", stderr);
        return 1;
    }
    initZobrist();
    initPsqTable();
    initRecognisers();

    auto* engine = new Engine(4);
    auto* protocol = new Protocol(engine);
    if (!engine->startWorker()) {
        std::fputs("quill: cannot start the search thread\n", stderr);
        delete protocol;
        delete engine;
        freeSlidingTables();
        return 1;
    }
    std::string line;
    while (!protocol->quitRequested()) {
        // End of input is an orderly quit.
        if (!std::getline(std::cin, line)) break;
        protocol->processLine(line);
    }
    // The protocol goes first (it removes its report callback), then the
    // engine, which stops any search and joins every thread.
    delete protocol;
    delete engine;
    freeSlidingTables();
    return 0;
}
