// Writes a network of pseudo-random weights (randomNetwork) as a network
// file: nnue-random SEED FILE. Such a network plays no better than chance;
// it serves where a file of the right shape is needed before a trained one.
#include <cstdio>
#include <cstdlib>

#include "eval/nnue.h"

using namespace quill;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: nnue-random SEED FILE\n");
        return 2;
    }
    static nnue::Network net;
    nnue::randomNetwork(net, std::strtoull(argv[1], nullptr, 10));
    const std::vector<uint8_t> image = nnue::writeNetwork(net);
    std::FILE* file = std::fopen(argv[2], "wb");
    if (!file || std::fwrite(image.data(), 1, image.size(), file) != image.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "nnue-random: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
