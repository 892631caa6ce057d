// Start-up time: spawns the engine with "quit" on its input, many times, and
// prints the median and the spread of the wall time from spawn to exit.
//
// usage: bench-startup [path-to-quill4] [runs] [launcher]
//
// A launcher runs the engine through another program, for instance an ARM
// build under emulation: bench-startup build-arm/quill4 51 qemu-arm (the
// launcher is looked up on PATH).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One run: the engine's stdin is a pipe holding "quit\n", stdout goes to /dev/null.
double runOnce(const char* engine, const char* launcher) {
    int in[2];
    if (pipe(in) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1 /* O_WRONLY */, 0);
    char* argv[] = {const_cast<char*>(launcher ? launcher : engine), const_cast<char*>(engine),
                    nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int rc = launcher ? posix_spawnp(&pid, launcher, &actions, nullptr, argv, environ)
                      : posix_spawn(&pid, engine, &actions, nullptr, argv + 1, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (rc != 0) {
        close(in[1]);
        return -1;
    }
    ssize_t written = write(in[1], "quit\n", 5);
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    auto end = std::chrono::steady_clock::now();
    if (written != 5 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace

int main(int argc, char** argv) {
    std::string engine;
    if (argc > 1) {
        engine = argv[1];
    } else {
        engine = argv[0];
        size_t slash = engine.rfind('/');
        engine =
            (slash == std::string::npos ? std::string(".") : engine.substr(0, slash)) + "/quill4";
    }
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 51;
    const char* launcher = argc > 3 ? argv[3] : nullptr;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double t = runOnce(engine.c_str(), launcher);
        if (t < 0) {
            std::fprintf(stderr, "cannot run %s\n", engine.c_str());
            return 1;
        }
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    std::printf("start-up to quit: median %.2f ms, min %.2f ms, max %.2f ms over %d runs\n",
                times[times.size() / 2], times.front(), times.back(), runs);
    return 0;
}
