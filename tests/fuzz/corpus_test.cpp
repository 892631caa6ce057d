// Every committed fuzz input (seeds and the inputs of past findings) run
// through its target, so the plain build keeps checking them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryInputPassesItsTarget) {
    for (int t = 0; t < quill::fuzz::fuzzTargetCount; ++t) {
        const quill::fuzz::FuzzTarget& target = quill::fuzz::fuzzTargets[t];
        fs::path dir = fs::path(QUILL_FUZZ_CORPUS) / target.name;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        EXPECT_FALSE(files.empty()) << "no inputs for " << target.name;
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            // A broken rule aborts with its message and the file name.
            quill::fuzz::currentInput = file.string();
            target.run(bytes.data(), bytes.size());
            quill::fuzz::currentInput.clear();
        }
    }
}

} // namespace
