// Quill: a chess engine for UCI and xboard interfaces.
#include <cstdio>
#include <iostream>
#include <string>

#include "core/bitboard.h"
#include "core/board.h"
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

    // Global tables, in dependency order; nothing else runs yet.
    initTables();
    if (!initSlidingTables()) {
        std::fputs("quill: cannot allocate the attack tables\n", stderr);
        return 1;
    }
    initZobrist();
    initPsqTable();
    initRecognisers();

    {
        Protocol protocol;
        std::string line;
        while (!protocol.quitRequested()) {
            // End of input is an orderly quit.
            if (!std::getline(std::cin, line)) break;
            protocol.processLine(line);
        }
    }

    freeSlidingTables();
    return 0;
}
