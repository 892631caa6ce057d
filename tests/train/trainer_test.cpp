// The trainer end to end on a few self-play games: it learns, resumes from
// its checkpoint to the same network, stops cleanly and reports bad files.
#include <atomic>
#include <cmath>
#include <filesystem>

#include "../support/test_support.h"
#include "eval/nnue_format.h"
#include "train/datagen.h"
#include "train/network.h"
#include "train/trainer.h"

namespace quill::train {
namespace {

using test::ScratchDir;

class TrainerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        data = new ScratchDir;
        DatagenSettings s;
        s.output = data->file("games.bin");
        s.threads = 2;
        s.nodes = 300;
        s.maxGames = 12;
        s.hashMb = 1;
        s.reportSeconds = 0;
        std::atomic<bool> go{false};
        ASSERT_FALSE(generateData(s, go).failed);
    }
    static void TearDownTestSuite() {
        delete data;
        data = nullptr;
    }

    TrainSettings settings(const std::string& name, uint32_t epochs) const {
        TrainSettings s;
        s.dataFiles = data->file("games.bin");
        s.checkpoint = dir.file(name + ".ckpt");
        s.exportFile = dir.file(name + ".nnue");
        s.threads = 2;
        s.epochs = epochs;
        s.batchSize = 128;
        s.learningRate = 0.01;
        s.validationShare = 0.2;
        s.reportBatches = 0;
        return s;
    }

    static ScratchDir* data;
    ScratchDir dir;
    std::atomic<bool> go{false};
};

ScratchDir* TrainerTest::data = nullptr;

TEST_F(TrainerTest, LearnsAndResumesToTheSameNetwork) {
    std::string error;
    TrainLosses losses;
    ASSERT_TRUE(train(settings("whole", 4), go, error, &losses)) << error;
    ASSERT_EQ(losses.training.size(), 4u);
    EXPECT_LT(losses.training.back(), losses.training.front() * 0.9);
    EXPECT_GT(losses.validation.back(), 0.0);
    const std::string whole = test::readText(dir.file("whole.nnue"));
    EXPECT_EQ(whole.size(), nnue::FileBytes);

    // Three runs of the same schedule, stopped after one, one and two
    // epochs: the checkpoint carries parameters, optimiser state and the
    // place in the schedule, so the result is the same network.
    TrainSettings split = settings("split", 4);
    split.runEpochs = 1;
    ASSERT_TRUE(train(split, go, error)) << error;
    ASSERT_TRUE(train(split, go, error)) << error;
    EXPECT_TRUE(test::readText(split.exportFile) != whole);
    split.runEpochs = 2;
    TrainLosses resumed;
    ASSERT_TRUE(train(split, go, error, &resumed)) << error;
    EXPECT_EQ(resumed.training.size(), 2u);
    EXPECT_EQ(resumed.training.back(), losses.training.back());
    EXPECT_TRUE(test::readText(split.exportFile) == whole);
    // Past the last epoch a run trains nothing.
    TrainLosses none;
    ASSERT_TRUE(train(split, go, error, &none)) << error;
    EXPECT_TRUE(none.training.empty());

    // The last two epochs kept the output weights on their quantised values,
    // so the export holds exactly what was trained; the first layer is free.
    std::vector<float> params;
    ASSERT_TRUE(readCheckpointParameters(split.checkpoint, params, error)) << error;
    ASSERT_EQ(params.size(), ParameterCount);
    size_t offGrid = 0;
    for (size_t i = 0; i < ParameterCount; ++i) {
        const float scaled = params[i] * float(i >= W2Offset ? nnue::QB : nnue::QA);
        const bool onGrid = scaled == std::round(scaled);
        if (i >= W2Offset && i < B2Offset)
            EXPECT_TRUE(onGrid) << i;
        else
            offGrid += !onGrid;
    }
    EXPECT_GT(offGrid, B1Offset / 2);

    // The export command writes the checkpoint's network.
    const std::string exported = dir.file("exported.nnue");
    ASSERT_TRUE(exportCheckpoint(split.checkpoint, exported, error)) << error;
    EXPECT_TRUE(test::readText(exported) == whole);
}

TEST_F(TrainerTest, AStopKeepsTheLastCheckpoint) {
    std::string error;
    std::atomic<bool> stop{true};
    TrainSettings s = settings("stopped", 3);
    ASSERT_TRUE(train(s, stop, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(s.checkpoint));
    EXPECT_FALSE(std::filesystem::exists(s.exportFile));
}

TEST_F(TrainerTest, MissingDataAndDamagedCheckpointsAreReported) {
    std::string error;
    TrainSettings missing = settings("missing", 1);
    const std::string none = dir.file("none.bin");
    missing.dataFiles.append(",").append(none);
    EXPECT_FALSE(train(missing, go, error));
    EXPECT_NE(error.find("none.bin"), std::string::npos) << error;

    TrainSettings damaged = settings("damaged", 1);
    dir.write("damaged.ckpt", "not a checkpoint");
    EXPECT_FALSE(train(damaged, go, error));
    EXPECT_NE(error.find("not a checkpoint"), std::string::npos) << error;
    EXPECT_FALSE(exportCheckpoint(damaged.checkpoint, damaged.exportFile, error));
    EXPECT_FALSE(std::filesystem::exists(damaged.exportFile));

    TrainSettings empty = settings("empty", 1);
    empty.dataFiles = dir.write("empty.bin", "");
    EXPECT_FALSE(train(empty, go, error));
}

} // namespace
} // namespace quill::train
