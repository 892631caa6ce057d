// quill4-book: writes the engine's opening-book file from Polyglot books and
// from text files of opening lines.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "book/book_writer.h"
#include "core/bitboard.h"
#include "core/board.h"
#include "eval/startup.h"

namespace {

// The text goes to stdout for --help or -h. Error messages travel through fail to stderr instead,
// and several of them point back to --help.
const char* const Usage =
    "usage: quill4-book [--polyglot FILE]... [--lines FILE]... -o OUTPUT\n"
    "\n"
    "Writes an opening book for quill4, which opens the first quill2015.cb it\n"
    "finds in its working folder, beside its executable or in its data folder\n"
    "(quill4 --help lists them). Inputs are merged: the counts of one move in\n"
    "one position add up, capped at 65535.\n"
    "\n"
    "  --polyglot FILE  a Polyglot book (.bin); each entry's weight becomes a count\n"
    "  --lines FILE     opening lines, one per text line, SAN moves separated by\n"
    "                   blanks from the start position; each move played counts one\n"
    "  -o FILE          the book to write; written to FILE.tmp and renamed, so a\n"
    "                   failed run leaves FILE as it was\n"
    "  --help           this text\n";

// Returns the exit status 1, so main can report an error and leave in a single return statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "quill4-book: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<quill::BookInput> inputs;
    std::string output;
    // Arguments are read left to right, and a help option met on the way ends the run at once with
    // status 0.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
        bool takesValue = arg == "--polyglot" || arg == "--lines" || arg == "-o";
        if (!takesValue) return fail("unknown argument '" + arg + "' (see --help)");
        if (i + 1 >= argc) return fail(arg + " needs a file name");
        // The next argument is taken as the value whatever it looks like: "--lines -o" names a
        // file called "-o". A second -o replaces the first, while inputs pile up in command-line
        // order.
        std::string value = argv[++i];
        if (arg == "-o")
            output = value;
        else
            inputs.push_back({arg == "--polyglot", value});
    }
    if (output.empty()) return fail("no output file given (-o FILE; see --help)");
    if (inputs.empty()) return fail("no input given (--polyglot FILE or --lines FILE; see --help)");

    // Board code such as isAttacked reads the attack tables, so they have to exist before
    // buildBook plays out opening lines. Building them after the argument checks lets a wrong
    // command line fail without that work.
    if (!quill::initGlobalTables()) return fail("cannot build the attack tables");

    std::string error;
    size_t entries = 0;
    if (!quill::buildBook(inputs, output, error, entries)) return fail(error);
    std::printf("%s: %zu entries\n", output.c_str(), entries);
    quill::freeGlobalTables();
    return 0;
}
