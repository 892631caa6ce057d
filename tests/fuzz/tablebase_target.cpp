// Tablebase file header: any bytes are refused or give a table whose every
// sub-table answers probes at its first, middle and last index and at
// indices the input names, inside the file, and whose distance lists map
// any stored value without reading past them.
//
// Input: the first byte chooses the ending (bits 0..2), the kind (bit 7:
// distance to zeroing) and the file (bit 6): clear, the rest of the input is
// the file, padded with zeros to a table file's size pattern; set, and the
// reference tables are at hand, the real file of the ending with the rest of
// the input as patches (two offset bytes and a byte XORed in, repeated) and
// cut to the length of the first two bytes' count of 16-byte units when not 0.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "fuzz_targets.h"
#include "tablebase/table.h"

namespace quill::fuzz {

namespace {

const char* const Endings[8] = {"KQvK",  "KRvKP", "KPvKP", "KPPvK",
                                "KBNvK", "KNNvK", "KBvKN", "KRvKR"};

// Read once per process: the fuzzer runs the target many times a second.
const std::vector<uint8_t>& realTable(const std::string& name, bool dtz) {
    static std::map<std::string, std::vector<uint8_t>> files;
    const std::string fileName = name + (dtz ? ".rtbz" : ".rtbw");
    auto known = files.find(fileName);
    if (known != files.end()) return known->second;
    // The reference data beside the source tree, else the tests' own set.
    std::vector<std::string> folders;
    if (const char* env = std::getenv("QUILL_SYZYGY_PATH")) folders = {env};
#ifdef QUILL_TEST_DATA
    else
        folders = {std::string(QUILL_TEST_DATA) + "/../../../shared/data/syzygy",
                   std::string(QUILL_TEST_DATA) + "/syzygy"};
#endif
    std::ifstream in;
    for (size_t i = 0; i < folders.size() && !in.is_open(); ++i)
        in.open(folders[i] + "/" + fileName, std::ios::binary);
    return files[fileName] = std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                                  std::istreambuf_iterator<char>());
}

} // namespace

int fuzzTablebase(const uint8_t* data, size_t size) {
    tablebase::initIndexTables();
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    const std::string name = Endings[choice & 7];
    const bool dtz = choice & 0x80;
    std::vector<uint8_t> file;
    if (choice & 0x40) file = realTable(name, dtz);
    if (!file.empty()) {
        size_t at = 1;
        if (size >= 3) {
            size_t cut = (size_t(data[1]) << 8 | data[2]) * 16;
            if (cut != 0 && cut < file.size()) file.resize(cut);
            at = 3;
        }
        for (; at + 3 <= size; at += 3) {
            size_t offset = (size_t(data[at]) << 8 | data[at + 1]) % file.size();
            file[offset] ^= data[at + 2];
        }
    } else {
        file.assign(data + 1, data + size);
        while (file.size() % 64 != 16) file.push_back(0);
    }

    tablebase::Material material;
    FUZZ_CHECK(material.fromName(name), "ending name");
    tablebase::TableFile table;
    std::string error;
    const auto kind = dtz ? tablebase::TableKind::Dtz : tablebase::TableKind::Wdl;
    if (!table.read(file.data(), file.size(), kind, material, error)) {
        FUZZ_CHECK(!error.empty(), "a refused table says why");
        return 0;
    }
    for (int side = 0; side < table.sides(); ++side)
        for (int f = 0; f < (material.hasPawns ? 4 : 1); ++f) {
            const tablebase::SubTable& sub = table.part(side, f);
            FUZZ_CHECK(sub.indexCount > 0, "a table holds positions");
            uint64_t probes[6] = {0,
                                  sub.indexCount / 2,
                                  sub.indexCount - 1,
                                  sub.indexCount,
                                  size > 8 ? (uint64_t(data[size - 1]) << 16 | data[size - 2] << 8)
                                           : 1,
                                  uint64_t(size) * 7919};
            for (uint64_t index : probes) {
                int value = -1;
                bool found = table.value(sub, index % (sub.indexCount + 1), value);
                if (!found) continue;
                FUZZ_CHECK(value >= 0 && value < 4096, "a value is a 12-bit symbol");
                for (int wdl = -2; wdl <= 2; ++wdl) {
                    int distance;
                    if (dtz && wdl != 0 && table.mapDtz(sub, wdl, value, distance))
                        FUZZ_CHECK(distance > 0, "a distance is positive");
                }
            }
        }
    return 0;
}

} // namespace quill::fuzz
