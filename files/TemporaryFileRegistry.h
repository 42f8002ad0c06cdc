#pragma once

#include <QByteArray>

#include <signal.h>

// The temporary files of this process that exist right now, kept where a signal handler can reach
// them: an interrupted command-line run removes them before it ends, so Ctrl-C never leaves a
// half-written file beside the one it was to replace. A handler may only call async-signal-safe
// functions (unlink, _exit), so the paths are copied in already encoded, into slots of fixed size
// that need no allocation and no lock to read.
class TemporaryFileRegistry {
public:
    static constexpr int SlotCount = 32;

    // Remembers a temporary file; returns its slot, or -1 when the path does not fit or every slot
    // is taken (the file works all the same, only an interrupt would leave it behind).
    static int add(const QByteArray& encodedPath);
    static void remove(int slot);
    // How many slots are in use; for tests.
    static int count();

    // For the command line's main: every signal whose default action ends the process (SIGINT,
    // SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, ...; not those that report a fault of
    // the program) removes every registered file, and then the process ends as that signal ends
    // it. SIGXFSZ is ignored, so a file-size limit (ulimit -f) makes a write fail with its reason
    // instead of killing the run. A signal ignored at the start stays ignored. The calling thread
    // becomes the one that handles the signals.
    static void removeOnInterrupt();

    // Holds those signals back on this thread while a temporary file comes into being or
    // goes away, so the handler never meets a file that exists but is not registered, nor removes
    // a registered name that turned out to be someone else's file. A signal that arrives
    // meanwhile is handled as soon as the guard ends.
    class Guard {
    public:
        Guard();
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        sigset_t previous_;
    };
};
