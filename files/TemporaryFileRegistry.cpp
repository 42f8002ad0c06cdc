#include "files/TemporaryFileRegistry.h"

#include <atomic>
#include <climits>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

namespace {

enum SlotState : int { Free, Filling, Registered };

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot states");

Slot registered[TemporaryFileRegistry::SlotCount];

// The thread that removes the files. Another thread that catches an interrupt hands it on, so the
// removal always runs where the Guard can hold it back.
pthread_t handlingThread;

// Every signal whose default action ends the process, except those that report a fault of the
// program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS): after one of those
// the registry cannot be trusted. The real-time signals end the process by default too.
constexpr int EndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
                                 SIGSTKFLT,
#endif
};

template <typename Function>
void forEachEndingSignal(Function function)
{
    for (const int signal : EndingSignals)
        function(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        function(signal);
}

sigset_t interruptSet()
{
    sigset_t set;
    sigemptyset(&set);
    forEachEndingSignal([&set](int signal) { sigaddset(&set, signal); });
    return set;
}

void onInterrupt(int signal)
{
    if (!pthread_equal(pthread_self(), handlingThread)) {
        pthread_kill(handlingThread, signal);
        return;
    }
    for (Slot& slot : registered) {
        if (slot.state.load() == Registered)
            unlink(slot.path);
    }
    // Then end as the signal ends a process that does not catch it, so that whoever waits for
    // this one sees which signal it was (a shell stops its loop on an interrupted command).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal);
}

}  // namespace

int TemporaryFileRegistry::add(const QByteArray& encodedPath)
{
    if (encodedPath.isEmpty() || encodedPath.size() >= PATH_MAX || encodedPath.contains('\0'))
        return -1;
    for (int i = 0; i < SlotCount; ++i) {
        int expected = Free;
        if (!registered[i].state.compare_exchange_strong(expected, Filling))
            continue;
        std::memcpy(registered[i].path, encodedPath.constData(), size_t(encodedPath.size()) + 1);
        registered[i].state.store(Registered);
        return i;
    }
    return -1;
}

void TemporaryFileRegistry::remove(int slot)
{
    if (slot >= 0 && slot < SlotCount)
        registered[slot].state.store(Free);
}

int TemporaryFileRegistry::count()
{
    int used = 0;
    for (const Slot& slot : registered)
        used += slot.state.load() != Free ? 1 : 0;
    return used;
}

void TemporaryFileRegistry::removeOnInterrupt()
{
    handlingThread = pthread_self();
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    // One interrupt at a time: a second one waits for the first to finish the removal.
    action.sa_mask = interruptSet();
    forEachEndingSignal([&action](int signal) {
        // A signal ignored when the program started stays ignored (nohup, a shell's background job).
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            return;
        sigaction(signal, &action, nullptr);
    });
    ::signal(SIGXFSZ, SIG_IGN);
}

TemporaryFileRegistry::Guard::Guard()
{
    const sigset_t set = interruptSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

TemporaryFileRegistry::Guard::~Guard()
{
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
