// The book tool's named inputs: a directory or a missing file is refused with
// its name, and nothing is added.
#include <gtest/gtest.h>

#include <filesystem>

#include "book/book_writer.h"

namespace quill {
namespace {

TEST(BookWriterInputs, DirectoriesAndMissingFilesAreRefused) {
    const std::string folder = ::testing::TempDir();
    const std::string missing = folder + "/quill-no-such-book-input";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    for (const std::string& path : {folder, missing}) {
        BookWriter writer;
        std::string error;
        EXPECT_FALSE(writer.addPolyglot(path, error)) << path;
        EXPECT_NE(error.find(path + ": cannot open"), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(writer.addLines(path, error)) << path;
        EXPECT_NE(error.find(path + ": cannot open"), std::string::npos) << error;
        EXPECT_EQ(writer.size(), 0u);
    }
}

} // namespace
} // namespace quill
