// The build description, read from the compiler's predefined macros and the
// build's own definitions.
#include "tools/buildinfo.h"

// GCC names the sanitizers by macros, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QUILL_ADDRESS_SANITIZER
#endif
#if defined(__SANITIZE_THREAD__)
#define QUILL_THREAD_SANITIZER
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(QUILL_ADDRESS_SANITIZER)
#define QUILL_ADDRESS_SANITIZER
#endif
#if __has_feature(thread_sanitizer) && !defined(QUILL_THREAD_SANITIZER)
#define QUILL_THREAD_SANITIZER
#endif
#endif

namespace quill {

// Turns predefined macros into readable text, so each answer is settled when this file is compiled
// and nothing is asked of the processor it later runs on. The helpers each cover one topic, and
// buildInfo puts a label before their strings to make the finished lines. Flags and extensions
// reflect the options given to this file, and stand for the whole program only if the rest is
// built with the same ones. Clang is tested before GCC because it defines __GNUC__ as well.
std::string compilerDescription() {
#if defined(__clang__)
    // The version text may end in a blank.
    std::string text = "clang " __clang_version__;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#elif defined(_MSC_VER)
    return "MSVC " + std::to_string(_MSC_VER);
#else
    return "unknown compiler";
#endif
}

std::string targetDescription() {
    // The processor name comes first and the system is appended with its own leading blank; an
    // unlisted system adds nothing, leaving just "x86-64", for example.
    std::string text;
#if defined(__x86_64__) || defined(_M_X64)
    text = "x86-64";
#elif defined(__i386__) || defined(_M_IX86)
    text = "x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
    text = "64-bit ARM";
#elif defined(__arm__) || defined(_M_ARM)
    text = "32-bit ARM";
#elif defined(__wasm__)
    text = "WebAssembly";
#else
    text = "unknown processor";
#endif
#if defined(_WIN32)
    text += " Windows";
#elif defined(__ANDROID__)
    // Android has to be tested before Linux, since its compilers define __linux__ too.
    text += " Android";
#elif defined(__linux__)
    text += " Linux";
#elif defined(__APPLE__)
    text += " macOS";
#elif defined(__FreeBSD__)
    text += " FreeBSD";
#elif defined(__EMSCRIPTEN__)
    text += " Emscripten";
#if defined(QUILL_COOPERATIVE)
    text += ", single-threaded";
#endif
#endif
    return text;
}

namespace {

std::string flags() {
    std::string text;
    auto add = [&text](const char* word) {
        // The blank goes in only between words, giving "optimised NDEBUG" with none at either end.
        if (!text.empty()) text += ' ';
        text += word;
    };
#if defined(__OPTIMIZE__)
    add("optimised");
#else
    add("not optimised");
#endif
#if defined(NDEBUG)
    add("NDEBUG");
#else
    add("asserts");
#endif
#if defined(QUILL_PROFILE_GUIDED)
    add("profile-guided");
#endif
#if defined(QUILL_ADDRESS_SANITIZER)
    add("address-sanitizer");
#endif
#if defined(QUILL_THREAD_SANITIZER)
    add("thread-sanitizer");
#endif
    return text;
}

std::string extensions() {
    std::string text;
    // Here every word brings its own leading blank, because the label in buildInfo ends at the
    // colon. A build with none of the macros below never calls the lambda, hence the attribute.
    [[maybe_unused]] auto add = [&text](const char* word) { text += std::string(" ") + word; };
#if defined(__SSE4_2__)
    add("sse4.2");
#endif
#if defined(__POPCNT__)
    add("popcnt");
#endif
#if defined(__BMI__)
    add("bmi");
#endif
#if defined(__BMI2__)
    add("bmi2");
#endif
#if defined(__AVX2__)
    add("avx2");
#endif
#if defined(__AVX512F__)
    add("avx512f");
#endif
#if defined(__ARM_NEON)
    add("neon");
#endif
#if defined(__wasm_simd128__)
    add("simd128");
#endif
    return text.empty() ? " none beyond the base instruction set" : text;
}

std::string bitOperations() {
    // As bitboard.h chooses them.
#if defined(__GNUC__) && defined(QUILL_HW_POPCOUNT)
    std::string text = "population count by builtin";
#else
    std::string text = "population count by 16-bit table";
#endif
#if defined(__GNUC__) && defined(QUILL_HW_BITSCAN)
    // The first matching branch wins, so the full-width setting takes precedence if both are
    // defined.
    return text + ", bit scan by builtin";
#elif defined(__GNUC__) && defined(QUILL_HALF_BITSCAN)
    return text + ", bit scan by builtin on 32-bit halves";
#else
    return text + ", bit scan by 16-bit table";
#endif
}

} // namespace

std::vector<std::string> buildInfo() {
    // Pointer width is measured, 8 bytes giving 64, because the processor name does not settle it:
    // an x32 build is x86-64 with 32-bit pointers.
    return {
        "compiler: " + compilerDescription(),
        "standard: C++ " + std::to_string(__cplusplus),
        "target: " + targetDescription() + ", " + std::to_string(sizeof(void*) * 8) +
            "-bit pointers",
        "flags: " + flags(),
        "extensions:" + extensions(),
        "bit operations: " + bitOperations(),
    };
}

} // namespace quill
