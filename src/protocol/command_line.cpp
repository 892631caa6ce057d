#include "protocol/command_line.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "protocol/output.h"

namespace quill {

namespace {

std::string compilerName() {
#if defined(__clang__)
    return std::string("clang ") + __clang_version__;
#elif defined(__GNUC__)
    return std::string("GCC ") + __VERSION__;
#elif defined(_MSC_VER)
    return "MSVC " + std::to_string(_MSC_VER);
#else
    return "an unknown compiler";
#endif
}

std::string targetName() {
#if defined(__x86_64__) || defined(_M_X64)
    std::string target = "x86-64";
#elif defined(__i386__) || defined(_M_IX86)
    std::string target = "x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
    std::string target = "64-bit ARM";
#elif defined(__arm__) || defined(_M_ARM)
    std::string target = "32-bit ARM";
#elif defined(__wasm__)
    std::string target = "WebAssembly";
#else
    std::string target = "an unknown processor";
#endif
#if defined(_WIN32)
    target += " Windows";
#elif defined(__ANDROID__)
    target += " Android";
#elif defined(__linux__)
    target += " Linux";
#elif defined(__APPLE__)
    target += " macOS";
#elif defined(__FreeBSD__)
    target += " FreeBSD";
#elif defined(__EMSCRIPTEN__)
    target += " Emscripten";
#endif
#if defined(__BMI2__)
    target += ", BMI2";
#endif
#if defined(__POPCNT__) || defined(QUILL_HW_POPCOUNT)
    target += ", hardware popcount";
#endif
    return target;
}

std::string helpText(const std::vector<std::string>& bookFiles) {
    std::string text = "Usage: quill4 [--help | --version | bench [HASH_MB [THREADS [DEPTH]]]]\n"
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
                       "             hash size, the threads and the depth may follow\n"
                       "\n"
                       "The opening book (quill2015.cb) is the first of these that opens:\n";
    for (const std::string& place : bookFiles) {
        text += "  " + place;
        if (std::filesystem::path(place).is_relative()) text += " (in the working folder)";
        text += '\n';
    }
    return text;
}

} // namespace

std::string versionText() {
    return std::string(EngineName) + "\n" + compilerName() + ", " + targetName() + "\n";
}

CommandLineAction readCommandLine(int argc, const char* const* argv,
                                  const std::vector<std::string>& bookFiles) {
    // The bench reads the arguments after it itself.
    if (argc > 1 && std::string_view(argv[1]) == "bench") return CommandLineAction::RunBench;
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
        std::fprintf(stderr, "quill4: argument \"%s\" ignored\n", argv[i]);
    }
    return CommandLineAction::Run;
}

} // namespace quill
