// The Makefile's generator of the embedded network's source (CMake writes the
// same source itself): embed_file NETWORK OUTPUT.cpp
#include <cstdio>

// Turns the input file into a C++ byte array, one fgetc at a time, and exits with 2 on a wrong
// argument count.
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = std::fopen(argv[2], "w");
    if (!in || !out) return 1;
    std::fprintf(out, "// Generated from src/eval/quill.nnue by the build.\n"
                      "#include \"eval/nnue.h\"\n\n"
                      "namespace quill::nnue {\n\n"
                      "namespace {\nalignas(64) const uint8_t Data[] = {\n");
    // An int, so that EOF stays distinct from the byte 0xff.
    int c;
    for (long i = 0; (c = std::fgetc(in)) != EOF; ++i)
        std::fprintf(out, "0x%02x,%s", c, i % 16 == 15 ? "\n" : "");
    std::fprintf(out, "};\n}\n\n"
                      "const uint8_t* const embeddedNetworkData = Data;\n"
                      "const size_t embeddedNetworkSize = sizeof Data;\n\n"
                      "} // namespace quill::nnue\n");
    // fgetc returns EOF for a read error too, so ferror tells them apart; fclose flushes buffered
    // output and can fail.
    return std::fclose(out) == 0 && !std::ferror(in) ? 0 : 1;
}
