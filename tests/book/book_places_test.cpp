// Where the engine looks for its book, which one it opens, and what it says
// about it in both protocols.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "book/book_places.h"
#include "book/polyglot.h"
#include "book_fixture.h"
#include "core/board.h"
#include "engine/engine.h"
#include "protocol/protocol.h"

using namespace quill;
using namespace quill::test;
namespace fs = std::filesystem;

namespace {

std::string normal(const fs::path& path) { return path.lexically_normal().string(); }

TEST(BookPlaces, WorkingFolderThenBesideTheExecutableThenTheDataFolders) {
    const fs::path prefix = fs::path("/opt") / "quill";
    const std::vector<std::string> expected {
        BookFileName, normal(prefix / "bin" / BookFileName),
#if !defined(_WIN32)
            // Windows keeps the book beside the executable only.
            normal(prefix / "share" / "quill4" / BookFileName),
            normal(prefix / "share" / "games" / "quill4" / BookFileName),
#endif
    };
    EXPECT_EQ(bookPlaces((prefix / "bin").string()), expected);
    // A folder given with a trailing separator, as some systems report it.
    EXPECT_EQ(bookPlaces((prefix / "bin").string() + "/"), expected);
    // Without an executable folder only the working folder is left.
    EXPECT_EQ(bookPlaces(""), std::vector<std::string>{BookFileName});
}

TEST(BookPlaces, TheExecutableFolderIsThisProgramsOwn) {
    const std::string folder = executableFolder(nullptr);
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::path(folder).is_absolute()) << folder;
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(folder, fs::current_path(), error) ||
                fs::exists(fs::path(folder) / "quill_tests", error) ||
                fs::exists(fs::path(folder) / "quill_tests.exe", error))
        << folder;
}

// A temporary folder with two valid books, a file too short to be one and
// a name that does not exist.
class BookChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        Board start;
        start.reset();
        writeBytes(file("short.cb"), {1, 2, 3});
        for (const char* name : {"first.cb", "second.cb"}) {
            BookWriter writer;
            writer.add(polyglotKey(start), encodeBookMove(start, makeMove(SqG1, SqF3)), 10);
            std::string message;
            ASSERT_TRUE(writer.write(file(name), message)) << message;
        }
    }
    std::string file(const char* name) const { return scratch.file(name); }

    ScratchDir scratch;
};

TEST_F(BookChoice, TheFirstFileThatOpensIsTheBook) {
    const std::vector<std::string> places{file("missing.cb"), file("short.cb"), file("second.cb"),
                                          file("first.cb")};
    Engine engine(1, places);
    EXPECT_EQ(engine.bookFile(), file("second.cb"));
    EXPECT_TRUE(engine.getBook().isOpen());
    EXPECT_EQ(bookNote(engine.bookFile(), places), "book " + file("second.cb"));

    Engine without(1, {file("missing.cb"), file("short.cb")});
    EXPECT_TRUE(without.bookFile().empty());
    EXPECT_FALSE(without.getBook().isOpen());
    EXPECT_EQ(bookNote("", {BookFileName, file("missing.cb")}),
              std::string("no book found: ") + BookFileName + " in the working folder, " +
                  file("missing.cb"));
}

// What each protocol prints: without a book a note at the first "uci" or
// "xboard", never again; "book" names the book or the places tried.
TEST_F(BookChoice, TheProtocolsSayWhichBook) {
    struct Case {
        std::vector<std::string> places;
        const char* firstLine;
    } cases[] = {
        {{file("missing.cb")}, "uci"},
        {{file("missing.cb")}, "xboard"},
        {{file("missing.cb"), file("first.cb")}, "uci"},
        {{file("first.cb")}, "xboard"},
    };
    for (const Case& c : cases) {
        Engine engine(1, c.places);
        ASSERT_TRUE(engine.startWorker());
        std::string output;
        auto protocol = std::make_unique<Protocol>(&engine);
        protocol->captureOutput(&output);
        // Notes are "info string" lines in UCI, comment lines in xboard.
        const std::string note = (std::string(c.firstLine) == "xboard" ? "# " : "info string ") +
                                 bookNote(engine.bookFile(), c.places);
        const bool found = !engine.bookFile().empty();

        protocol->processLine(c.firstLine);
        EXPECT_EQ(output.rfind(note + "\n", 0) == 0, !found) << c.firstLine << ": " << output;
        output.clear();
        protocol->processLine(c.firstLine);
        EXPECT_EQ(output.find("no book found"), std::string::npos) << "once only: " << output;
        output.clear();
        protocol->processLine("book");
        EXPECT_EQ(output.rfind(note + "\n", 0), 0u) << output;
        EXPECT_EQ(output.find("Nf3 count 10 score 100") != std::string::npos, found) << output;
        protocol.reset();
    }
}

} // namespace
