// The system thread wrapper (POSIX threads) and the events.
#include "search/sync.h"

#include "search/cooperative.h"

#include <chrono>
#include <memory>
#include <new>
#include <pthread.h>

namespace quill {

struct Thread::Handle {
    pthread_t id;
};

namespace {

void* threadBody(void* object) {
    static_cast<Thread*>(object)->run();
    return nullptr;
}

} // namespace

Thread::Thread() = default;

Thread::~Thread() {
    // Owners join (stopAndJoin or destroy) and the derived destructors join
    // too; a handle left here belongs to a thread that has ended or is ending.
    if (handle) pthread_join(handle->id, nullptr);
}

bool Thread::start() {
    if (handle) return false;
    std::unique_ptr<Handle> h(new (std::nothrow) Handle);
    if (!h) return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    // The default stack differs between systems (512 KB on some); the search
    // needs a known amount.
    bool ok = pthread_attr_setstacksize(&attributes, ThreadStackSize) == 0 &&
              pthread_create(&h->id, &attributes, threadBody, this) == 0;
    pthread_attr_destroy(&attributes);
    if (!ok) return false;
    handle = std::move(h);
    return true;
}

void Thread::stopAndJoin() {
    if (!handle) return;
    requestExit();
    pthread_join(handle->id, nullptr);
    handle.reset();
}

void Thread::destroy() {
    stopAndJoin();
    delete this;
}

#if defined(QUILL_COOPERATIVE)
// One system thread: a wait lets the other tasks run until the event is set.
bool Event::wait(int32_t ms) {
    if (!cooperative::waitUntil([this] { return signalled; }, ms)) return false;
    if (autoReset) signalled = false;
    return true;
}

void Event::set() {
    signalled = true;
    cooperative::changed();
}

void Event::reset() { signalled = false; }

bool Event::isSet() { return signalled; }
#else
bool Event::wait(int32_t ms) {
    std::unique_lock<std::mutex> lock(mutex);
    bool result = true;
    if (ms < 0) {
        condition.wait(lock, [this] { return signalled; });
    } else {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        result = condition.wait_until(lock, deadline, [this] { return signalled; });
    }
    if (result && autoReset) signalled = false;
    return result;
}

void Event::set() {
    std::lock_guard<std::mutex> lock(mutex);
    signalled = true;
    // A manual-reset event releases every waiter; an auto-reset one only
    // the waiter that will consume it.
    if (autoReset)
        condition.notify_one();
    else
        condition.notify_all();
}

void Event::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    signalled = false;
}

bool Event::isSet() {
    std::lock_guard<std::mutex> lock(mutex);
    return signalled;
}
#endif

} // namespace quill
