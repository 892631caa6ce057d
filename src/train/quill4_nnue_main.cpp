// quill4-nnue: generates training data by self-play and trains the
// evaluation network from it.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/bitboard.h"
#include "core/board.h"
#include "eval/eval.h"
#include "eval/startup.h"
#include "train/datagen.h"
#include "train/trainer.h"

namespace {

// Reads a subcommand and its options, fills the settings of data generation or training and runs
// the job. main gathers the "--name value" pairs in a map; the run functions take them out through
// OptionReader, and a pair still left when finish() is called is an unknown option. Bad values are
// reported as they are read but stop the run only at finish(), so one start can list several
// mistakes. The signal handler and the long-running jobs share one stop flag. Failures go through
// fail(), whose return value becomes the exit status.
const char* const Usage =
    "usage: quill4-nnue datagen --output FILE [options]\n"
    "       quill4-nnue train --data FILE --checkpoint FILE --export FILE [options]\n"
    "       quill4-nnue export --checkpoint FILE --export FILE\n"
    "\n"
    "datagen: Quill plays itself and appends each game's quiet positions, with\n"
    "the search's score and the game's result, to FILE. A stopped run (Ctrl-C,\n"
    "SIGTERM) keeps every whole game; the same command resumes it.\n"
    "  --threads N (1)  --nodes N a move (5000)  --target N positions in FILE\n"
    "  --games N this run  --minutes N  --seed N (1)  --book FILE  --hash MB (8)\n"
    "  --random-plies N (8)  --balanced CP (300)  --report SECONDS (10)\n"
    "\n"
    "train: trains the network on FILE (one or more, comma-separated), keeps a\n"
    "validation set apart, writes a checkpoint after each epoch and resumes\n"
    "from it, and exports the quantised network at the end.\n"
    "  --threads N (1)  --epochs N (20: the schedule's length)  --run-epochs N\n"
    "  (epochs this run, then a checkpoint and an export: pieces of a long run)\n"
    "  --grid-epochs N (2: the last epochs, with the output weights held on\n"
    "  their quantised values)  --batch N (16384)  --lr X (0.001)\n"
    "  --final-lr X (lr / 100; cosine schedule)  --lambda X (0.9: the score's\n"
    "  share of the target, the result's the rest)  --scale K (fitted)\n"
    "  --validation X (share of the games, 0.02)  --seed N (1)\n"
    "  --epoch-positions N (all: positions an epoch)\n"
    "\n"
    "export: writes the network of a checkpoint.\n";

// At namespace scope because a signal handler gets no argument through which it could reach the
// flag.
std::atomic<bool> stopRequested{false};

// The handler does no more than a store, since little else is allowed inside a signal handler.
// Relaxed order is enough: the flag announces no other data.
extern "C" void onSignal(int) { stopRequested.store(true, std::memory_order_relaxed); }

// Returns 1 so that a caller can report and leave with the failure status in one return statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "quill4-nnue: %s\n", message.c_str());
    return 1;
}

// "--name value" pairs.
bool readOptions(int argc, char** argv, std::map<std::string, std::string>& options) {
    // argv[0] is the program and argv[1] the subcommand, so the pairs begin at 2.
    for (int i = 2; i < argc; i += 2) {
        const std::string name = argv[i];
        // The last test refuses a name without a value, which keeps argv[i + 1] below in range. A
        // value may itself begin with dashes: in "--data --threads 2" the data file is
        // "--threads", and "2" is then refused as a name.
        if (name.size() < 3 || name.compare(0, 2, "--") != 0 || i + 1 >= argc) {
            fail("expected --name value, found '" + name + "' (see --help)");
            return false;
        }
        // When a name is given twice, the later value replaces the earlier one.
        options[name.substr(2)] = argv[i + 1];
    }
    return true;
}

// Reads the named options into settings; false (with a message) on a value
// that does not read or a name no subcommand knows.
class OptionReader {
  public:
    // Keeps a reference and empties the map while reading, so the map must outlive the reader.
    explicit OptionReader(std::map<std::string, std::string>& o) : options(o) {}

    bool ok = true;

    // Erasing the entry marks it as read for finish(). An absent option leaves out untouched, so
    // the default in the settings struct stands.
    void text(const char* name, std::string& out) {
        auto it = options.find(name);
        if (it == options.end()) return;
        out = it->second;
        options.erase(it);
    }
    template <typename T> void integer(const char* name, T& out) {
        std::string value;
        text(name, value);
        if (value.empty()) return;
        char* end = nullptr;
        const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
        // strtoull accepts a minus sign and wraps the number, hence the test for '-'. *end catches
        // trailing text such as "12x". T(-1) is the largest value of an unsigned T, 4294967295 for
        // uint32_t; signed types are held to INT32_MAX.
        if (*end || value[0] == '-' || n > (unsigned long long)(T(-1) > 0 ? T(-1) : INT32_MAX))
            bad(name, value);
        else
            out = T(n);
    }
    void real(const char* name, double& out) {
        std::string value;
        text(name, value);
        if (value.empty()) return;
        char* end = nullptr;
        const double x = std::strtod(value.c_str(), &end);
        // Written as a negation so that NaN, for which each comparison is false, is refused
        // together with negative numbers.
        if (*end || !(x >= 0))
            bad(name, value);
        else
            out = x;
    }
    // Every option was read.
    bool finish() {
        for (auto& [name, value] : options) {
            fail("unknown option --" + name + " (see --help)");
            ok = false;
        }
        return ok;
    }

  private:
    std::map<std::string, std::string>& options;
    // Only records the failure; the setting keeps its default and reading goes on to the next
    // option.
    void bad(const char* name, const std::string& value) {
        fail(std::string("--") + name + ": '" + value + "' is not a valid value");
        ok = false;
    }
};

int runDatagen(OptionReader& in) {
    quill::train::DatagenSettings s;
    in.text("output", s.output);
    in.text("book", s.bookPath);
    in.integer("threads", s.threads);
    in.integer("nodes", s.nodes);
    in.integer("target", s.targetPositions);
    in.integer("games", s.maxGames);
    in.integer("minutes", s.minutes);
    in.integer("seed", s.seed);
    in.integer("hash", s.hashMb);
    in.integer("random-plies", s.randomPlies);
    in.integer("balanced", s.balancedBound);
    in.integer("report", s.reportSeconds);
    // Must follow the last read: an option not yet taken from the map would be reported as
    // unknown.
    if (!in.finish()) return 1;
    if (s.output.empty()) return fail("datagen needs --output FILE");
    if (s.nodes == 0 || s.threads == 0 || s.hashMb == 0)
        return fail("--nodes, --threads and --hash must be at least 1");
    const auto totals = quill::train::generateData(s, stopRequested);
    if (totals.failed) return fail("cannot write " + s.output);
    return 0;
}

// Serves both train and export. Export reads the same list of options, so it accepts the training
// ones too but uses just the two paths.
int runTrain(OptionReader& in, bool exportOnly) {
    quill::train::TrainSettings s;
    in.text("data", s.dataFiles);
    in.text("checkpoint", s.checkpoint);
    in.text("export", s.exportFile);
    in.integer("threads", s.threads);
    in.integer("epochs", s.epochs);
    in.integer("run-epochs", s.runEpochs);
    in.integer("grid-epochs", s.gridEpochs);
    in.integer("batch", s.batchSize);
    in.integer("seed", s.seed);
    in.integer("epoch-positions", s.epochPositions);
    in.real("lr", s.learningRate);
    in.real("final-lr", s.finalLearningRate);
    in.real("lambda", s.lambda);
    in.real("scale", s.scale);
    in.real("validation", s.validationShare);
    if (!in.finish()) return 1;
    if (exportOnly) {
        if (s.checkpoint.empty() || s.exportFile.empty())
            return fail("export needs --checkpoint FILE and --export FILE");
        std::string error;
        if (!quill::train::exportCheckpoint(s.checkpoint, s.exportFile, error)) return fail(error);
        return 0;
    }
    // The export path may stay empty here: train() then skips the export.
    if (s.dataFiles.empty() || s.checkpoint.empty())
        return fail("train needs --data FILE and --checkpoint FILE");
    // Negative numbers were already refused by OptionReader, so only the upper limits of the
    // shares are left to test.
    if (s.threads == 0 || s.batchSize == 0 || s.lambda > 1 || s.validationShare >= 1)
        return fail(
            "--threads and --batch must be at least 1, --lambda and --validation at most 1");
    std::string error;
    if (!quill::train::train(s, stopRequested, error)) return fail(error);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h") {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (command.empty()) return fail("no command given: datagen, train or export (see --help)");
    if (command != "datagen" && command != "train" && command != "export")
        return fail("unknown command '" + command + "' (see --help)");
    std::map<std::string, std::string> options;
    if (!readOptions(argc, argv, options)) return 1;
    OptionReader reader(options);

    // Built before either subcommand runs, and released below once it has returned.
    if (!quill::initGlobalTables()) return fail("cannot build the attack tables");
    // From here on an interrupt sets the flag instead of ending the process, and the running job
    // has to notice it.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    const int status =
        command == "datagen" ? runDatagen(reader) : runTrain(reader, command == "export");
    // Reached on failure as well, because the subcommands return their status instead of exiting.
    quill::freeGlobalTables();
    return status;
}
