/*
 * Turns the program's arguments into one action for the caller: run the bench, exit, or run the
 * engine. Help and version texts are built as strings and printed here, so on Exit nothing is left
 * to print. No book is opened: the help only lists the places it is given, in their order.
 */
#include "protocol/command_line.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "protocol/output.h"
#include "tools/buildinfo.h"

namespace quill {

namespace {

std::string helpText(const std::vector<std::string>& bookFiles) {
    std::string text =
        "Usage: quill4 [--help | --version | bench [HASH_MB [THREADS [DEPTH]]] [nnue]]\n"
        "\n"
        "Quill is a chess engine: a program without a board of its own that a\n"
        "chess interface (xboard, Arena, Cute Chess, Scid, pychess and others)\n"
        "starts and drives. It reads commands on standard input, in the UCI or\n"
        "the xboard (CECP v2) protocol, chosen by the first line (\"uci\" or\n"
        "\"xboard\"), and answers on standard output.\n"
        "\n"
        "  --help     this text\n"
        "  --version  the version, the compiler and the target of this build\n"
        "  bench      search the benchmark positions, print the node count and\n"
        "             the speed, and end without reading standard input; the\n"
        "             hash size, the threads and the depth may follow, and\n"
        "             \"nnue\" for the search with the evaluation network\n"
        "\n"
        "The opening book (quill2015.cb) is the first of these that opens:\n";
    for (const std::string& place : bookFiles) {
        text += "  " + place;
        // A relative place depends on the folder the program was started in, hence the note.
        if (std::filesystem::path(place).is_relative()) text += " (in the working folder)";
        text += '\n';
    }
    return text;
}

} // namespace

std::string versionText() {
    return std::string(EngineName) + "\n" + compilerDescription() + ", " + targetDescription() +
           "\n";
}

// "bench" counts only as the first argument: with "foo bench" both words are reported as ignored
// and the result is Run.
CommandLineAction readCommandLine(int argc, const char* const* argv,
                                  const std::vector<std::string>& bookFiles) {
    // The bench reads the arguments after it itself.
    if (argc > 1 && std::string_view(argv[1]) == "bench") return CommandLineAction::RunBench;
    // The first help or version option wins: "--version --help" prints the version alone.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--help" || argument == "-h") {
            std::fputs(helpText(bookFiles).c_str(), stdout);
            return CommandLineAction::Exit;
        }
        if (argument == "--version" || argument == "-v") {
            std::fputs(versionText().c_str(), stdout);
            return CommandLineAction::Exit;
        }
        // Goes to stderr because stdout carries the protocol's answers. The scan continues, so a
        // --help after an unknown argument still works.
        std::fprintf(stderr, "quill4: argument \"%s\" ignored\n", argv[i]);
    }
    return CommandLineAction::Run;
}

} // namespace quill
