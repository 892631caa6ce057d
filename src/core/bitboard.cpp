#include "core/bitboard.h"

#include <cstdlib>
#include <cstring>

namespace quill {

uint8_t popCount16[65536];
uint8_t lsb16[65536];
Bitboard squareBit[64];
Bitboard allBut[256];

Bitboard pawnAttacks[2][64];
Bitboard knightAttacks[64];
Bitboard kingAttacks[64];
Bitboard bishopRays[64];
Bitboard rookRays[64];
Bitboard queenRays[64];

uint8_t direction[64][64];
Bitboard segment[64][64];
Bitboard rayThrough[64][64];
uint8_t adjacent[64][64];
uint8_t distance[64][64];
uint8_t movePattern[64][64];

Bitboard fileMask[8];
Bitboard adjacentFiles[8];
Bitboard frontSpan[2][64];
Bitboard passedMask[2][64];
Bitboard attackSpan[2][64];

MagicEntry bishopMagics[64];
MagicEntry rookMagics[64];

// Found by a deterministic search over sparse random multipliers (xorshift,
// fixed seed); the table test checks every occupancy of every square.
const uint64_t bishopMagic[64] = {
    0x10102002004A1420ull, 0x8020040400584008ull, 0x10510800811201C8ull, 0x5204042080000088ull,
    0x2204106880000002ull, 0x1401042004000000ull, 0x0400880410042004ull, 0x0028208200A02020ull,
    0x1500241990010E00ull, 0x8001200182020A40ull, 0x40004101030B0000ull, 0x8002041042000100ull,
    0x4010011041020038ull, 0x0000010421044000ull, 0x1500210808020A00ull, 0x8000088400880520ull,
    0x0405004010040100ull, 0x1005823210040108ull, 0x2708008102040011ull, 0x4048200404009100ull,
    0x0018104101400024ull, 0x0003000601190101ull, 0x8004803108491000ull, 0x8014241200820800ull,
    0x0006E080100C3040ull, 0x0501044A11041800ull, 0x9020300008004045ull, 0x0894080000220040ull,
    0x1001010083104000ull, 0x5004030040900080ull, 0x000400422C012400ull, 0x0002128698404812ull,
    0x1010108404900440ull, 0x0928021182084100ull, 0x2006080409020024ull, 0x1010202020180080ull,
    0xA010008200202200ull, 0x2098015100019004ull, 0x0002041440810811ull, 0x802A02020000B098ull,
    0x0009015090004060ull, 0x4000821082081001ull, 0x0100210040420800ull, 0x0800004010488A00ull,
    0x2000081104004040ull, 0x4C8E029015000082ull, 0x0420340322224842ull, 0x1298260043400210ull,
    0x0000822802400008ull, 0x00008A0101600000ull, 0x3040003412080021ull, 0x3040290220884800ull,
    0x4A1500401041004Aull, 0x8010200282020781ull, 0x0020203142209091ull, 0x0070300600902110ull,
    0x0040808800B62048ull, 0x0000810400C44420ull, 0x00080400440C0441ull, 0x8340080020840411ull,
    0x0000000104208200ull, 0x0000800810D00080ull, 0x0400530411080200ull, 0x4040702400932244ull,
};

const uint64_t rookMagic[64] = {
    0x1080004008801020ull, 0x0840092002C03000ull, 0x1900200010400900ull, 0x0880100008000480ull,
    0x4200100420080200ull, 0x8100020100080400ull, 0x0200040110886200ull, 0x0200008040220411ull,
    0x0404800084400220ull, 0x0000401000402000ull, 0x0086001081220440ull, 0x0408800800100280ull,
    0x000A001201040820ull, 0x8848800200840080ull, 0x4001000100040200ull, 0x0442000102105084ull,
    0x9080010020804100ull, 0x0040404000201009ull, 0x0000808010002009ull, 0x2200090021D00100ull,
    0x0008008008040080ull, 0x0004004002010040ull, 0x0011040008015042ull, 0x00000A0001768104ull,
    0x0000800080204009ull, 0x2010004140002001ull, 0x9800200280100080ull, 0x1000100080080080ull,
    0x0442000A00049020ull, 0x2100040080020080ull, 0x0800120400900148ull, 0x0010040A00128541ull,
    0x2800804000800030ull, 0x1010002000400041ull, 0x4000200011004100ull, 0x0610008410800800ull,
    0x0400802402800800ull, 0xC100020080800400ull, 0x0002000802000401ull, 0x0182085882000401ull,
    0x0220204000808000ull, 0x2860100040024022ull, 0x0001002004110040ull, 0x99101042000A0020ull,
    0x0004080004008080ull, 0x0010040002008080ull, 0x2012004881020004ull, 0x8300842444820011ull,
    0x0088403882010200ull, 0x0820400080210100ull, 0x0110910040A00300ull, 0x0801100280080480ull,
    0x0242009008200600ull, 0x1002000489500200ull, 0x0040800200010080ull, 0x0091800041000080ull,
    0x0000209300488001ull, 0x04C1002414824001ull, 0x020020000B001041ull, 0x7000100004200901ull,
    0x8002002004100802ull, 0x30010002084C0007ull, 0x0888221800813004ull, 0x4000002840840112ull,
};

namespace {

bool onBoard(int file, int row) { return file >= 0 && file < 8 && row >= 0 && row < 8; }

// Union of the single jumps (df, dr) that stay on the board.
Bitboard leaperSet(int sq, const int (*steps)[2], int count) {
    Bitboard b = 0;
    int f = sq & 7, r = sq >> 3;
    for (int i = 0; i < count; ++i) {
        int nf = f + steps[i][0], nr = r + steps[i][1];
        if (onBoard(nf, nr)) b |= Bitboard(1) << (nf + 8 * nr);
    }
    return b;
}

// File and row steps of the four diagonal and the four straight directions.
constexpr int DiagonalSteps[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
constexpr int StraightSteps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};

// Relevant occupancy: every ray square that still has a successor on the board.
Bitboard relevantMask(int sq, const int (*steps)[2]) {
    Bitboard b = 0;
    for (int d = 0; d < 4; ++d) {
        int f = (sq & 7) + steps[d][0], r = (sq >> 3) + steps[d][1];
        while (onBoard(f + steps[d][0], r + steps[d][1])) {
            b |= Bitboard(1) << (f + 8 * r);
            f += steps[d][0];
            r += steps[d][1];
        }
    }
    return b;
}

int directionCode(int a, int b) {
    if (a == b) return 0;
    int df = (b & 7) - (a & 7), dr = (b >> 3) - (a >> 3);
    if (dr == 0) return df < 0 ? 3 : 4;
    if (df == 0) return dr < 0 ? 1 : 2;
    if (df == dr || df == -dr) {
        if (dr < 0) return df < 0 ? 5 : 6;
        return df < 0 ? 7 : 8;
    }
    return 0;
}

// Highest and lowest set square of a non-empty set (start-up only, where
// some 110,000 attack sets are built: the compiler's forms are branch-free).
int msb(Bitboard b) {
#if defined(__GNUC__)
    return 63 - __builtin_clzll(b);
#else
    int s = 0;
    for (int half = 32; half; half >>= 1)
        if (b >> half) b >>= half, s += half;
    return s;
#endif
}
int lowest(Bitboard b) {
#if defined(__GNUC__)
    return __builtin_ctzll(b);
#else
    return lsb(b);
#endif
}

// Empty-board ray of each direction from each square, for the fast attack
// computation of the start-up tables.
Bitboard directionRay[4][2][64]; // [step index][diagonal?][square]

void buildDirectionRays() {
    for (int diagonal = 0; diagonal < 2; ++diagonal)
        for (int d = 0; d < 4; ++d)
            for (int s = 0; s < 64; ++s) {
                const int* step = diagonal ? DiagonalSteps[d] : StraightSteps[d];
                Bitboard ray = 0;
                for (int f = (s & 7) + step[0], r = (s >> 3) + step[1]; onBoard(f, r);
                     f += step[0], r += step[1])
                    ray |= Bitboard(1) << (f + 8 * r);
                directionRay[d][diagonal][s] = ray;
            }
}

// Slider attacks along one ray from the empty-board rays: the ray is cut
// behind its nearest blocker (the lowest square on rays of rising square
// numbers, the highest otherwise). A ray without blockers is cut at h8 or a1,
// from where every such ray is empty, so no case needs a branch.
Bitboard rayAttacks(int sq, bool diagonal, int d, Bitboard occ) {
    const int* step = diagonal ? DiagonalSteps[d] : StraightSteps[d];
    const Bitboard* rays = directionRay[d][diagonal];
    Bitboard blockers = rays[sq] & occ;
    bool increasing = step[1] > 0 || (step[1] == 0 && step[0] > 0);
    int nearest = increasing ? lowest(blockers | squareBit[63]) : msb(blockers | squareBit[0]);
    return rays[sq] ^ rays[nearest];
}

// Fills one square's attack array: every subset of the mask is stored at its
// magic index. Each ray's part of the mask is enumerated on its own (the
// carry-rippler trick), nested, so a ray's attacks are computed once for each
// subset of that ray rather than once for each entry; the innermost ray's
// are computed once in all.
void buildSliderTable(int sq, bool diagonal, Bitboard mask, uint64_t magic, uint8_t shift,
                      Bitboard* table) {
    Bitboard part[4];
    for (int d = 0; d < 4; ++d) part[d] = directionRay[d][diagonal][sq] & mask;
    Bitboard lastOcc[64], lastAttacks[64]; // a ray holds at most 6 relevant squares
    int lastCount = 0;
    Bitboard o3 = 0;
    do {
        lastOcc[lastCount] = o3;
        lastAttacks[lastCount++] = rayAttacks(sq, diagonal, 3, o3);
        o3 = (o3 - part[3]) & part[3];
    } while (o3);
    Bitboard o0 = 0;
    do {
        Bitboard a0 = rayAttacks(sq, diagonal, 0, o0);
        Bitboard o1 = 0;
        do {
            Bitboard a1 = a0 | rayAttacks(sq, diagonal, 1, o1);
            Bitboard o2 = 0;
            do {
                Bitboard a2 = a1 | rayAttacks(sq, diagonal, 2, o2);
                Bitboard occ = o0 | o1 | o2;
                for (int i = 0; i < lastCount; ++i)
                    table[((occ | lastOcc[i]) * magic) >> shift] = a2 | lastAttacks[i];
                o2 = (o2 - part[2]) & part[2];
            } while (o2);
            o1 = (o1 - part[1]) & part[1];
        } while (o1);
        o0 = (o0 - part[0]) & part[0];
    } while (o0);
}

// Every square's bishop and rook arrays lie in this one block (about 0.9 MB):
// one allocation, which the system hands out as zero pages.
Bitboard* slidingBlock = nullptr;

} // namespace

void initTables() {
    // Each value from the one with its lowest bit shifted out; lsb16[0] is 0.
    popCount16[0] = lsb16[0] = 0;
    for (uint32_t v = 1; v < 65536; ++v) {
        popCount16[v] = uint8_t(popCount16[v >> 1] + (v & 1));
        lsb16[v] = uint8_t(v & 1 ? 0 : lsb16[v >> 1] + 1);
    }
    for (int i = 0; i < 256; ++i) allBut[i] = ~Bitboard(0);
    for (int s = 0; s < 64; ++s) {
        squareBit[s] = Bitboard(1) << s;
        allBut[s] = ~squareBit[s];
    }

    buildDirectionRays();
    static constexpr int KnightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                              {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    static constexpr int KingSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                            {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    static constexpr int WhitePawnSteps[2][2] = {{-1, -1}, {1, -1}};
    static constexpr int BlackPawnSteps[2][2] = {{-1, 1}, {1, 1}};
    for (int s = 0; s < 64; ++s) {
        pawnAttacks[White][s] = leaperSet(s, WhitePawnSteps, 2);
        pawnAttacks[Black][s] = leaperSet(s, BlackPawnSteps, 2);
        knightAttacks[s] = leaperSet(s, KnightSteps, 8);
        kingAttacks[s] = leaperSet(s, KingSteps, 8);
        bishopRays[s] = rookRays[s] = 0;
        for (int d = 0; d < 4; ++d) {
            bishopRays[s] |= directionRay[d][1][s];
            rookRays[s] |= directionRay[d][0][s];
        }
        queenRays[s] = bishopRays[s] | rookRays[s];
    }

    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            int code = directionCode(a, b);
            direction[a][b] = uint8_t(code);
            segment[a][b] = rayThrough[a][b] = 0;
            int df = (b & 7) - (a & 7), dr = (b >> 3) - (a >> 3);
            int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
            distance[a][b] = uint8_t(adf > adr ? adf : adr);
            adjacent[a][b] = distance[a][b] == 1;
            uint8_t pattern = 0;
            if ((adf == 1 && adr == 2) || (adf == 2 && adr == 1)) pattern |= 1 << Knight;
            if (code >= 5) pattern |= 1 << Bishop | 1 << Queen;
            if (code >= 1 && code <= 4) pattern |= 1 << Rook | 1 << Queen;
            if (distance[a][b] == 1) pattern |= 1 << King;
            movePattern[a][b] = pattern;
            if (!code) continue;
            int step = directionDelta[code];
            for (int s = a;; s += step) {
                segment[a][b] |= Bitboard(1) << s;
                if (s == b) break;
            }
            // Walk by file and row so the ray stops at the edge instead of wrapping.
            int sf = df > 0 ? 1 : df < 0 ? -1 : 0, sr = dr > 0 ? 1 : dr < 0 ? -1 : 0;
            for (int f = (a & 7) + sf, r = (a >> 3) + sr; onBoard(f, r); f += sf, r += sr)
                rayThrough[a][b] |= Bitboard(1) << (f + 8 * r);
        }
    }

    for (int f = 0; f < 8; ++f) {
        fileMask[f] = 0;
        for (int r = 0; r < 8; ++r) fileMask[f] |= Bitboard(1) << (f + 8 * r);
    }
    for (int f = 0; f < 8; ++f)
        adjacentFiles[f] = (f > 0 ? fileMask[f - 1] : 0) | (f < 7 ? fileMask[f + 1] : 0);
    for (int s = 0; s < 64; ++s) {
        int f = s & 7, r = s >> 3;
        Bitboard inFront[2] = {0, 0}; // rows strictly in front, for White and for Black
        for (int rr = 0; rr < 8; ++rr) {
            Bitboard rowBits = Bitboard(0xFF) << (8 * rr);
            if (rr < r) inFront[White] |= rowBits;
            if (rr > r) inFront[Black] |= rowBits;
        }
        for (int c = 0; c < 2; ++c) {
            frontSpan[c][s] = inFront[c] & fileMask[f];
            attackSpan[c][s] = inFront[c] & adjacentFiles[f];
            passedMask[c][s] = frontSpan[c][s] | attackSpan[c][s];
        }
    }
}

bool initSlidingTables() {
    freeSlidingTables();
    size_t entries = 0;
    for (int s = 0; s < 64; ++s) {
        MagicEntry& b = bishopMagics[s];
        MagicEntry& r = rookMagics[s];
        b.mask = relevantMask(s, DiagonalSteps);
        r.mask = relevantMask(s, StraightSteps);
        b.magic = bishopMagic[s];
        r.magic = rookMagic[s];
        b.shift = uint32_t(64 - popCount(b.mask));
        r.shift = uint32_t(64 - popCount(r.mask));
        entries += (size_t(1) << popCount(b.mask)) + (size_t(1) << popCount(r.mask));
    }
    slidingBlock = static_cast<Bitboard*>(std::calloc(entries, sizeof(Bitboard)));
    if (!slidingBlock) return false;
    Bitboard* next = slidingBlock;
    for (int s = 0; s < 64; ++s) {
        for (int diagonal = 1; diagonal >= 0; --diagonal) {
            MagicEntry& e = diagonal ? bishopMagics[s] : rookMagics[s];
            e.table = next;
            next += size_t(1) << popCount(e.mask);
            buildSliderTable(s, diagonal, e.mask, e.magic, uint8_t(e.shift), e.table);
        }
    }
    return true;
}

void freeSlidingTables() {
    std::free(slidingBlock);
    slidingBlock = nullptr;
    for (int s = 0; s < 64; ++s) bishopMagics[s].table = rookMagics[s].table = nullptr;
}

} // namespace quill
