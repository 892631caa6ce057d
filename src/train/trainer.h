// The trainer: fits the evaluation network to the generator's data with
// Adam, on several threads, and exports the quantised network file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace quill::train {

struct TrainSettings {
    std::string dataFiles;  // data files, comma-separated
    std::string checkpoint; // written after every epoch; an existing one is resumed
    std::string exportFile; // the quantised network, written at the end (empty: none)
    uint32_t threads = 1;
    uint32_t epochs = 20;    // the schedule's length
    uint32_t runEpochs = 0;  // epochs this run trains before it ends (0: to the last)
    uint32_t gridEpochs = 2; // the last epochs, trained with output weights on their grid
    uint32_t batchSize = 16384;
    uint64_t epochPositions = 0; // training positions an epoch (0: all of them)
    uint64_t seed = 1;
    double learningRate = 0.001;
    double finalLearningRate = 0; // the cosine schedule's end (0: learningRate / 100)
    double lambda = 0.9;          // the score's share of the target, the result's 1 - lambda
    double scale = 0;             // centipawns of the sigmoid; 0: fitted to the data
    double validationShare = 0.02;
    uint32_t reportBatches = 200; // batches between progress lines (0: epoch lines only)
};

// The losses of each epoch trained in one call (mean squared error of the
// blended target, per position).
struct TrainLosses {
    std::vector<double> training, validation;
};

// Trains until the last epoch or a stop (which ends the epoch under way
// without a checkpoint: the last one stays). False with a message when the
// data or the checkpoint cannot be read or a file cannot be written.
[[nodiscard]] bool train(const TrainSettings& settings, const std::atomic<bool>& stop,
                         std::string& error, TrainLosses* losses = nullptr);

// The float parameters of a checkpoint (train/network.h's layout).
[[nodiscard]] bool readCheckpointParameters(const std::string& checkpoint,
                                            std::vector<float>& params, std::string& error);

// Writes the quantised network of a checkpoint.
[[nodiscard]] bool exportCheckpoint(const std::string& checkpoint, const std::string& exportFile,
                                    std::string& error);

} // namespace quill::train
