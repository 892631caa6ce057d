// Builds the global tables once, in start-up order, before any test runs.
#include <gtest/gtest.h>

#include "eval/startup.h"

namespace {

class GlobalTables : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(quill::initGlobalTables()); }
    void TearDown() override { quill::freeGlobalTables(); }
};

const auto* const globalTables = ::testing::AddGlobalTestEnvironment(new GlobalTables);

} // namespace
