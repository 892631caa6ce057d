// Start-up time: spawns the engine with "quit" on its input, many times, and
// prints the median and the spread of the wall time from spawn to exit.
//
// usage: bench-startup [path-to-quill4] [runs] [launcher]
//
// A launcher runs the engine through another program, for instance an ARM
// build under emulation: bench-startup build-arm/quill4 51 qemu-arm (the
// launcher is looked up on PATH).
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if !defined(_WIN32)
extern char** environ;
#endif

namespace {

#if defined(_WIN32)
// One run: the engine's stdin is a pipe holding "quit\n", stdout the null
// device. The launcher, if any, is looked up on PATH by CreateProcess.
double runOnce(const char* engine, const char* launcher) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE null =
        CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = null;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string command =
        std::string(launcher ? launcher : "") + (launcher ? " \"" : "\"") + engine + "\"";
    PROCESS_INFORMATION process{};
    auto start = std::chrono::steady_clock::now();
    BOOL created = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process);
    CloseHandle(readEnd);
    CloseHandle(null);
    DWORD written = 0;
    if (created) WriteFile(writeEnd, "quit\n", 5, &written, nullptr);
    CloseHandle(writeEnd);
    if (!created) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    auto end = std::chrono::steady_clock::now();
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (written != 5 || status != 0) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}
#else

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
#endif

} // namespace

int main(int argc, char** argv) {
    std::string engine;
    if (argc > 1) {
        engine = argv[1];
    } else {
#if defined(_WIN32)
        const char* name = "/quill4.exe";
#else
        const char* name = "/quill4";
#endif
        engine = argv[0];
        size_t slash = engine.find_last_of("/\\");
        engine = (slash == std::string::npos ? std::string(".") : engine.substr(0, slash)) + name;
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
