/*
 * Builds the tables in a fixed order and stops at a sliding-table failure, leaving the later three
 * steps unrun.
 */
#include "eval/startup.h"

#include "core/bitboard.h"
#include "core/board.h"
#include "core/psqt.h"
#include "eval/eval.h"

namespace quill {

bool initGlobalTables() {
    initTables();
    if (!initSlidingTables()) return false;
    initZobrist();
    initPsqTable();
    initRecognisers();
    return true;
}

void freeGlobalTables() { freeSlidingTables(); }

} // namespace quill
