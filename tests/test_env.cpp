// Builds the global tables once, in start-up order, before any test runs.
#include <gtest/gtest.h>

#include "core/bitboard.h"
#include "core/board.h"
#include "core/psqt.h"
#include "eval/eval.h"

namespace {

class GlobalTables : public ::testing::Environment {
  public:
    void SetUp() override {
        quill::initTables();
        ASSERT_TRUE(quill::initSlidingTables());
        quill::initZobrist();
        quill::initPsqTable();
        quill::initRecognisers();
    }
    void TearDown() override { quill::freeSlidingTables(); }
};

const auto* const globalTables = ::testing::AddGlobalTestEnvironment(new GlobalTables);

} // namespace
