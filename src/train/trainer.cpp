// The training loop: data, validation split, scale fit, Adam on several
// threads, checkpoints and export.
#include "train/trainer.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/files.h"
#include "search/search.h"
#include "train/network.h"
#include "train/random.h"
#include "train/training_data.h"

namespace quill::train {

namespace {

// Trains the network from record files and keeps the run resumable. train() loads the data and
// splits it by game, then either reads the checkpoint or starts one with fresh parameters and a
// scale. Trainer holds that checkpoint by reference and changes its parameters and Adam moments
// batch by batch; after each whole epoch train() measures the validation loss and saves it.
// Threads share no locks: each writes its own gradient, loss slot or parameter slice, and
// onThreads joins them before the results are used.
struct Dataset {
    std::vector<TrainingRecord> records;
    std::vector<uint32_t> training, validation; // indices into records
    uint64_t games = 0;
    uint64_t unusable = 0; // records that are no position
};

// Reads every file; whole games go to the validation set by a hash of
// their number, so that no position of a validation game trains.
bool loadData(const TrainSettings& settings, Dataset& data, std::string& error) {
    size_t begin = 0;
    const std::string& list = settings.dataFiles;
    // For "a,b" begin goes 0, 2, 4 and the loop ends at 4 > 3. Empty parts, as from a trailing
    // comma, are skipped.
    while (begin <= list.size()) {
        size_t end = list.find(',', begin);
        if (end == std::string::npos) end = list.size();
        const std::string path = list.substr(begin, end - begin);
        begin = end + 1;
        if (path.empty()) continue;
        if (!readRecords(path, data.records)) {
            error = "cannot read the data file " + path;
            return false;
        }
    }
    // Positions are indexed with uint32_t, as is the counter of the loop below, which would wrap
    // and not end with more records.
    if (data.records.size() >= UINT32_MAX) {
        error = "too many positions (at most 2^32 - 1)";
        return false;
    }
    // The share in millionths: 0.02 gives 20000, and a game is held out when its hash modulo
    // 1000000 is below that.
    const uint64_t threshold = uint64_t(settings.validationShare * 1e6);
    // The split depends on the seed, the share and the game's number in file order. Resuming with
    // another seed or file order would move games between the sets, and the validation loss would
    // then cover positions already trained on.
    bool inValidation = mixSeed(settings.seed ^ 0x7A11D, 0) % 1000000 < threshold;
    Sample sample;
    for (uint32_t i = 0; i < data.records.size(); ++i) {
        if (!makeSample(data.records[i], sample))
            ++data.unusable;
        else
            (inValidation ? data.validation : data.training).push_back(i);
        // Tested for unusable records too, so that a bad last record still closes its game. The
        // set can change only here, after a game's last record, which keeps each game whole.
        if (data.records[i].endsGame()) {
            ++data.games;
            inValidation = mixSeed(settings.seed ^ 0x7A11D, data.games) % 1000000 < threshold;
        }
    }
    if (data.training.empty()) {
        error = "no training positions in " + list;
        return false;
    }
    return true;
}

// Runs work(t) on `threads` threads and waits for all of them.
template <typename F> void onThreads(uint32_t threads, F&& work) {
    // The calling thread does share 0 itself, so one thread starts no other. Capturing work by
    // reference holds because the joins below come before the return.
    std::vector<std::thread> pool;
    for (uint32_t t = 1; t < threads; ++t) pool.emplace_back([&work, t] { work(t); });
    work(0);
    for (auto& th : pool) th.join();
}

// The scale K (centipawns) for which sigmoid(score / K) predicts the results
// best (least squares), over up to a million evenly spread positions.
double fitScale(const Dataset& data) {
    // The division rounds down, so the sample can pass a million: 3500000 positions give step 3
    // and about 1166667 samples.
    const size_t step = std::max<size_t>(1, data.training.size() / 1000000);
    std::vector<Sample> samples;
    Sample s;
    for (size_t i = 0; i < data.training.size(); i += step)
        if (makeSample(data.records[data.training[i]], s)) samples.push_back(s);
    auto error = [&samples](double k) {
        double sum = 0;
        for (const Sample& x : samples) {
            const double p = 1 / (1 + std::exp(-x.score / k));
            sum += (p - x.result) * (p - x.result);
        }
        return sum;
    };
    // Golden-section search: the error is unimodal in K over this range.
    double lo = 50, hi = 2000;
    // The golden ratio's inverse, about 0.618. Since r * r = 1 - r, one inner point of an interval
    // is again an inner point of the shortened one, so a round needs one new error() call.
    const double r = (std::sqrt(5.0) - 1) / 2;
    // The first points are about 794.8 and 1255.2.
    double a = hi - r * (hi - lo), b = lo + r * (hi - lo);
    double fa = error(a), fb = error(b);
    while (hi - lo > 0.5) {
        // The minimum cannot lie right of b, so b becomes the upper end and a takes its place.
        // From the first points, hi becomes 1255.2, b 794.8, and only a is computed anew.
        if (fa < fb) {
            hi = b;
            b = a;
            fb = fa;
            a = hi - r * (hi - lo);
            fa = error(a);
        } else {
            lo = a;
            a = b;
            fa = fb;
            b = lo + r * (hi - lo);
            fb = error(b);
        }
    }
    // The interval is at most 0.5 wide here, reached after 18 rounds from 1950, so the middle is
    // within 0.25 of the minimum it encloses.
    return (lo + hi) / 2;
}

// --- Checkpoints ---
// Layout, little-endian: magic "QTCK", version, parameter count (u32),
// epochs done (u32), Adam steps (u64), scale (f64 bits), then the
// parameters, Adam's first and second moments (f32 each).
constexpr uint32_t CheckpointMagic = 0x4B435451; // "QTCK"
// loadCheckpoint refuses other numbers, so a change of the layout needs a new one.
constexpr uint32_t CheckpointVersion = 1;

// All that a resumed run needs besides settings and data. The moments and the step count belong
// together: the bias correction in Trainer::step is computed from steps.
struct Checkpoint {
    uint32_t epochsDone = 0;
    uint64_t steps = 0;
    double scale = 0;
    std::vector<float> params, m, v;
};

void put32(std::vector<uint8_t>& out, uint32_t x) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(x >> (8 * i)));
}
void put64(std::vector<uint8_t>& out, uint64_t x) {
    put32(out, uint32_t(x));
    put32(out, uint32_t(x >> 32));
}
uint32_t get32(const uint8_t* p) {
    // Each byte is widened to uint32_t first; a plain uint8_t would promote to int, and a shift by
    // 24 could reach its sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t get64(const uint8_t* p) { return get32(p) | uint64_t(get32(p + 4)) << 32; }

// Four u32 fields, then a u64 and an f64: 16 + 8 + 8 = 32.
constexpr size_t CheckpointHeaderBytes = 32;
constexpr size_t CheckpointBytes = CheckpointHeaderBytes + 3 * ParameterCount * 4;

bool saveCheckpoint(const Checkpoint& c, const std::string& path) {
    std::vector<uint8_t> out;
    out.reserve(CheckpointBytes);
    put32(out, CheckpointMagic);
    put32(out, CheckpointVersion);
    put32(out, uint32_t(ParameterCount));
    put32(out, c.epochsDone);
    put64(out, c.steps);
    put64(out, std::bit_cast<uint64_t>(c.scale));
    // The bit patterns are stored, not rounded text, so a resumed run starts from exactly the
    // saved values. loadCheckpoint reads the arrays in this same order.
    for (const std::vector<float>* a : {&c.params, &c.m, &c.v})
        for (float x : *a) put32(out, std::bit_cast<uint32_t>(x));
    return replaceFileContents(path, out);
}

bool loadCheckpoint(const std::string& path, Checkpoint& c, std::string& error) {
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        error = "cannot read the checkpoint " + path;
        return false;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // The size is compared first, and || stops there, so a short file is not read past its end. An
    // exact match also keeps the array loop below inside the buffer.
    if (bytes.size() != CheckpointBytes || get32(p) != CheckpointMagic ||
        get32(p + 4) != CheckpointVersion || get32(p + 8) != ParameterCount) {
        error = path + " is not a checkpoint of this network";
        return false;
    }
    c.epochsDone = get32(p + 12);
    c.steps = get64(p + 16);
    c.scale = std::bit_cast<double>(get64(p + 24));
    p += CheckpointHeaderBytes;
    for (std::vector<float>* a : {&c.params, &c.m, &c.v}) {
        a->resize(ParameterCount);
        for (float& x : *a) {
            x = std::bit_cast<float>(get32(p));
            p += 4;
        }
    }
    // The negation also refuses NaN. The loss divides by the scale, so zero must not pass.
    if (!(c.scale > 0)) {
        error = path + " holds no valid scale";
        return false;
    }
    return true;
}

// --- The loop ---

constexpr double AdamBeta1 = 0.9;
constexpr double AdamBeta2 = 0.999;
constexpr double AdamEpsilon = 1e-8;

// Mean losses over a set of positions: against the blended target, the
// score alone and the result alone.
struct Losses {
    double blended = 0, score = 0, result = 0;
};

// The network's mean losses over the positions `indices` of the data;
// without a network (params null), those of the data's own scores.
Losses meanLosses(const Dataset& data, const std::vector<uint32_t>& indices, const float* params,
                  float lambda, float scale, uint32_t threads) {
    Losses total;
    // Zero losses for an empty set, which also avoids dividing by zero below.
    if (indices.empty()) return total;
    std::vector<Losses> sums(threads);
    onThreads(threads, [&](uint32_t t) {
        float acc[2 * H];
        Sample s;
        Losses sum;
        // Shares are interleaved: of three threads, thread 1 takes 1, 4, 7 and so on. Each sums
        // into a local and writes its slot once at the end.
        for (size_t i = t; i < indices.size(); i += threads) {
            if (!makeSample(data.records[indices[i]], s)) continue;
            // Dividing by OutputScale undoes the factor sampleLoss applies, so the prediction
            // becomes sigmoid(score / scale).
            const float out = params ? forward<float>(params, s, acc) : s.score / nnue::OutputScale;
            sum.blended += sampleLoss<float>(out, s, lambda, scale, nullptr);
            // Lambda 1 leaves only the score in the target, lambda 0 only the game's result.
            sum.score += sampleLoss<float>(out, s, 1.0f, scale, nullptr);
            sum.result += sampleLoss<float>(out, s, 0.0f, scale, nullptr);
        }
        sums[t] = sum;
    });
    for (const Losses& x : sums) {
        total.blended += x.blended / double(indices.size());
        total.score += x.score / double(indices.size());
        total.result += x.result / double(indices.size());
    }
    return total;
}

class Trainer {
  public:
    Trainer(const TrainSettings& s, const Dataset& d, Checkpoint& c)
        : settings(s), data(d), state(c), threads(std::max(s.threads, 1u)),
          grads(threads, std::vector<float>(ParameterCount)), losses(threads) {}

    // One epoch; false when stopped before its end.
    bool epoch(uint32_t number, const std::atomic<bool>& stop, double& trainLoss) {
        // Each epoch shuffles a fresh copy with a seed made from the run's seed and the epoch
        // number. An epoch begun again after a stop therefore sees the same order.
        std::vector<uint32_t> order = data.training;
        Random random(mixSeed(settings.seed, number + 1));
        for (size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[random.below(uint32_t(i))]);
        // Cut after the shuffle, so a shortened epoch is a random choice that changes from epoch
        // to epoch.
        if (settings.epochPositions && settings.epochPositions < order.size())
            order.resize(size_t(settings.epochPositions));
        const size_t batch = settings.batchSize;
        // Rounded up so that the rest forms a smaller last batch: 100000 positions in batches of
        // 16384 make 7, the last with 1696.
        const size_t batches = (order.size() + batch - 1) / batch;
        double lossSum = 0, reportSum = 0;
        size_t reportCount = 0;
        const uint32_t start = clockMs();
        for (size_t b = 0; b < batches; ++b) {
            // By now earlier batches may have changed the parameters in state. The caller must not
            // save it as a finished epoch after false.
            if (stop.load(std::memory_order_relaxed)) return false;
            const size_t first = b * batch, last = std::min(order.size(), first + batch);
            const double progress = (number + double(b) / double(batches)) / settings.epochs;
            // The last argument turns the grid on for the final epochs: with 20 epochs and 2 on
            // the grid, it holds for numbers 18 and 19, counted from 0.
            step(order.data() + first, last - first, learningRate(progress),
                 number + settings.gridEpochs >= settings.epochs);
            double batchLoss = 0;
            for (double x : losses) batchLoss += x;
            lossSum += batchLoss;
            reportSum += batchLoss;
            reportCount += last - first;
            if (settings.reportBatches && (b + 1) % settings.reportBatches == 0) {
                // At least 1 ms, so that the speed below has no zero divisor. The speed counts
                // from the start of the epoch, the printed loss only from the previous report.
                const double seconds = std::max(clockMs() - start, 1u) / 1000.0;
                std::printf("epoch %u batch %zu/%zu train loss %.6f lr %.3g %.0f pos/s\n",
                            number + 1, b + 1, batches, reportSum / double(reportCount),
                            learningRate(progress), double(last) / seconds);
                std::fflush(stdout);
                reportSum = 0;
                reportCount = 0;
            }
        }
        // A running mean: each batch was measured before its own step, with the parameters of that
        // moment, so this is not the loss of the final parameters.
        trainLoss = lossSum / double(order.size());
        return true;
    }

  private:
    const TrainSettings& settings;
    const Dataset& data;
    Checkpoint& state;
    // Declared before grads and losses because their initialisers use it, and members are
    // initialised in declaration order.
    const uint32_t threads;
    // One full gradient a thread, so backward() can add without locks; step() sums them.
    std::vector<std::vector<float>> grads;
    std::vector<double> losses;

    // The cosine schedule from the learning rate to the final one.
    double learningRate(double progress) const {
        const double lr0 = settings.learningRate;
        const double lr1 = settings.finalLearningRate > 0 ? settings.finalLearningRate : lr0 / 100;
        const double pi = 3.14159265358979323846;
        // From 0.001 to 0.00001 the rate is 0.001 at progress 0, 0.000505 at 0.5 and 0.00001 at 1.
        // Without the cap the cosine would rise again past 1.
        return lr1 + 0.5 * (lr0 - lr1) * (1 + std::cos(pi * std::min(progress, 1.0)));
    }

    // The gradient of the mean loss over a batch, then an Adam step; every
    // thread takes a share of the positions, then a slice of the parameters.
    // `onGrid`: the output weights are rounded to their quantised values
    // after the step.
    void step(const uint32_t* batch, size_t size, double lr, bool onGrid) {
        const float lambda = float(settings.lambda), scale = float(state.scale);
        const float* params = state.params.data();
        // Applied to each position's slope, so that the sum over all threads is the gradient of
        // the batch's mean loss.
        const float weight = 1.0f / float(size);
        onThreads(threads, [&](uint32_t t) {
            std::vector<float>& grad = grads[t];
            // backward() only adds, so the previous batch must be cleared first.
            std::fill(grad.begin(), grad.end(), 0.0f);
            float acc[2 * H];
            Sample s;
            double sum = 0;
            for (size_t i = t; i < size; i += threads) {
                if (!makeSample(data.records[batch[i]], s)) continue;
                const float out = forward<float>(params, s, acc);
                float g = 0;
                sum += sampleLoss<float>(out, s, lambda, scale, &g);
                backward<float>(params, s, acc, g * weight, grad.data());
            }
            losses[t] = sum;
        });
        // Counted before the corrections: with steps at 0, c1 would be 0 and the step size would
        // divide by it.
        ++state.steps;
        const double c1 = 1 - std::pow(AdamBeta1, double(state.steps));
        const double c2 = 1 - std::pow(AdamBeta2, double(state.steps));
        // Adam's bias correction folded into the rate. At step 1, c1 = 0.1 and c2 = 0.001, while m
        // is 0.1 g and the root of v about 0.032 |g|, so a parameter moves by about lr.
        const float stepSize = float(lr * std::sqrt(c2) / c1);
        // Starts after the first onThreads has joined, when the gradients are complete and are
        // only read.
        onThreads(threads, [&](uint32_t t) {
            // One slice's end is the next one's begin, so the slices cover the array without
            // overlap: 10 parameters on 3 threads give 0-3, 3-6 and 6-10.
            const size_t begin = ParameterCount * t / threads;
            const size_t end = ParameterCount * (t + 1) / threads;
            float* p = state.params.data();
            float* m = state.m.data();
            float* v = state.v.data();
            for (size_t i = begin; i < end; ++i) {
                float g = 0;
                for (uint32_t k = 0; k < threads; ++k) g += grads[k][i];
                m[i] = float(AdamBeta1) * m[i] + float(1 - AdamBeta1) * g;
                v[i] = float(AdamBeta2) * v[i] + float(1 - AdamBeta2) * g * g;
                p[i] -= stepSize * m[i] / (std::sqrt(v[i]) + float(AdamEpsilon));
            }
            // Clipping comes before rounding. The output limit 127 / QB is itself a grid value, so
            // rounding does not push a weight back over it.
            clipParameters(p, begin, end);
            if (onGrid) roundOutputWeights(p, begin, end);
        });
    }
};

} // namespace

bool train(const TrainSettings& settings, const std::atomic<bool>& stop, std::string& error,
           TrainLosses* losses) {
    Dataset data;
    if (!loadData(settings, data, error)) return false;
    std::printf("data: %zu positions in %" PRIu64 " games: %zu training, %zu validation, %" PRIu64
                " unusable\n",
                data.records.size(), data.games, data.training.size(), data.validation.size(),
                data.unusable);

    Checkpoint state;
    std::error_code exists;
    // An existing checkpoint takes precedence: its parameters and scale are used, and the seed's
    // starting weights and the scale option are not.
    if (std::filesystem::exists(settings.checkpoint, exists)) {
        if (!loadCheckpoint(settings.checkpoint, state, error)) return false;
        std::printf("resumed from %s after epoch %u (scale %.1f)\n", settings.checkpoint.c_str(),
                    state.epochsDone, state.scale);
    } else {
        state.params = initialParameters(settings.seed);
        state.m.assign(ParameterCount, 0.0f);
        state.v.assign(ParameterCount, 0.0f);
        state.scale = settings.scale > 0 ? settings.scale : fitScale(data);
        std::printf("scale %.1f centipawns (%s)\n", state.scale,
                    settings.scale > 0 ? "given" : "fitted to the results");
    }
    const uint32_t threads = std::max(settings.threads, 1u);
    const float lambda = float(settings.lambda), scale = float(state.scale);
    // A yardstick for the epochs below: how well the recorded scores alone, without any network,
    // predict the results.
    const Losses own = meanLosses(data, data.validation, nullptr, lambda, scale, threads);
    std::printf("validation positions' own scores predict the results with loss %.6f\n",
                own.result);
    std::fflush(stdout);

    Trainer trainer(settings, data, state);
    // epochs stays the length of the schedule, and runEpochs only limits this run. With 5 epochs
    // done, 3 to run and 20 in all, the loop covers numbers 5 to 7 and the learning rate goes on
    // where it was.
    uint32_t last = settings.epochs;
    if (settings.runEpochs) last = std::min(last, state.epochsDone + settings.runEpochs);
    for (uint32_t e = state.epochsDone; e < last; ++e) {
        const uint32_t start = clockMs();
        double trainLoss = 0;
        // A stop is no error: the function returns true without saving or exporting. The batches
        // of the unfinished epoch are dropped, and the next run repeats that epoch from the
        // checkpoint.
        if (!trainer.epoch(e, stop, trainLoss)) {
            std::printf("stopped in epoch %u; the checkpoint holds epoch %u\n", e + 1,
                        state.epochsDone);
            return true;
        }
        const Losses validation =
            meanLosses(data, data.validation, state.params.data(), lambda, scale, threads);
        // Set before saving, so that the file names the epoch its parameters belong to.
        state.epochsDone = e + 1;
        if (!saveCheckpoint(state, settings.checkpoint)) {
            error = "cannot write the checkpoint " + settings.checkpoint;
            return false;
        }
        if (losses) {
            losses->training.push_back(trainLoss);
            losses->validation.push_back(validation.blended);
        }
        std::printf("epoch %u/%u train loss %.6f validation loss %.6f (against the scores "
                    "%.6f, the results %.6f) %.1f s\n",
                    e + 1, settings.epochs, trainLoss, validation.blended, validation.score,
                    validation.result, (clockMs() - start) / 1000.0);
        std::fflush(stdout);
    }
    // Also reached when the loop had nothing left to do, so running a finished training again
    // still writes the network. Without a finished epoch the parameters are only starting values
    // and are not exported.
    if (!settings.exportFile.empty() && state.epochsDone > 0) {
        if (!writeQuantisedFile(state.params.data(), settings.exportFile)) {
            error = "cannot write " + settings.exportFile;
            return false;
        }
        std::printf("exported %s\n", settings.exportFile.c_str());
    }
    return true;
}

bool readCheckpointParameters(const std::string& checkpoint, std::vector<float>& params,
                              std::string& error) {
    Checkpoint state;
    if (!loadCheckpoint(checkpoint, state, error)) return false;
    // Assigned only after a successful load, so params keeps its old content on failure.
    params = std::move(state.params);
    return true;
}

bool exportCheckpoint(const std::string& checkpoint, const std::string& exportFile,
                      std::string& error) {
    Checkpoint state;
    if (!loadCheckpoint(checkpoint, state, error)) return false;
    if (!writeQuantisedFile(state.params.data(), exportFile)) {
        error = "cannot write " + exportFile;
        return false;
    }
    return true;
}

} // namespace quill::train
