/*
 * Gives zelta-update the console facts and the interrupt wait, with one version for Windows and
 * one for POSIX systems. On both, the handler only records an interrupt and wakes a waiter, so
 * WaitForInterrupt does all further work outside the handler. InstallInterruptHandlers must run
 * before WaitForInterrupt or WakeInterruptWaiter, because both use the events or the pipe it
 * creates. On Windows a counter and two auto-reset events carry interrupts and wake-ups. Elsewhere
 * a self-pipe carries one byte for each, so an interrupt that arrives with no waiter is kept for
 * the next wait.
 */
#include "cli/ConsolePlatform.h"

#ifdef _WIN32

#include <cstdio>
#include <io.h>
#include <windows.h>

namespace {

HANDLE interruptEvent = nullptr; // auto-reset; one wait ends per interrupt
HANDLE wakeEvent = nullptr;
// Counts the interrupts WaitForInterrupt has not yet returned. Two quick Ctrl+C presses set the
// auto-reset event only once, but each of them still ends one wait.
volatile LONG pendingInterrupts = 0;

BOOL WINAPI ConsoleHandler(DWORD type) {
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT || type == CTRL_CLOSE_EVENT) {
        InterlockedIncrement(&pendingInterrupts);
        SetEvent(interruptEvent);
        // Returning TRUE stops the default handling, which would end the process; other control
        // types go on to the next handler.
        return TRUE;
    }
    return FALSE;
}

void CloseEvent(HANDLE& event) {
    if (event != nullptr) {
        CloseHandle(event);
        event = nullptr;
    }
}

void CloseEvents() {
    CloseEvent(interruptEvent);
    CloseEvent(wakeEvent);
}

} // namespace

bool StderrIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

int TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
    return 80;
}

bool InstallInterruptHandlers() {
    interruptEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (interruptEvent != nullptr && wakeEvent != nullptr &&
        SetConsoleCtrlHandler(ConsoleHandler, TRUE) != 0) {
        return true;
    }
    CloseEvents();
    return false;
}

void RemoveInterruptHandlers() {
    SetConsoleCtrlHandler(ConsoleHandler, FALSE);
    CloseEvents();
}

bool WaitForInterrupt() {
    for (;;) {
        // Comparing with equal values is an atomic read. Interrupts already counted are returned
        // without waiting; a signalled event only restarts the loop, which then checks the count
        // again.
        if (InterlockedCompareExchange(&pendingInterrupts, 0, 0) > 0) {
            InterlockedDecrement(&pendingInterrupts);
            return true;
        }
        HANDLE handles[] = {interruptEvent, wakeEvent};
        const DWORD which = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        // The wake event (WAIT_OBJECT_0 + 1) and a failed wait both give false.
        if (which != WAIT_OBJECT_0) {
            return false;
        }
    }
}

void WakeInterruptWaiter() {
    SetEvent(wakeEvent);
}

#else

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};
constexpr char kInterruptByte = 'i';
constexpr char kWakeByte = 'w';

// Only async-signal-safe calls: write to the self-pipe.
void SignalHandler(int) {
    // The handler saves errno and restores it, because write may change it while the interrupted
    // code is about to read it.
    const int saved = errno;
    const char byte = kInterruptByte;
    // The write end is non-blocking, so when the pipe is full the byte is dropped and the handler
    // never blocks.
    [[maybe_unused]] const ssize_t n = write(pipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

bool InstallInterruptHandlers() {
    // A later call reuses the pipe made by an earlier one, but installs the handlers again either
    // way.
    if (pipeFds[0] < 0 && pipe(pipeFds) != 0) {
        return false;
    }
    fcntl(pipeFds[1], F_SETFL, fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK);
    fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    fcntl(pipeFds[1], F_SETFD, FD_CLOEXEC);
    struct sigaction action {};
    action.sa_handler = SignalHandler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets other blocking calls continue after a signal; WaitForInterrupt still loops
    // on EINTR in case a read is interrupted.
    action.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

void RemoveInterruptHandlers() {
    // The pipe stays open, so bytes written afterwards are still read by the next
    // WaitForInterrupt.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

bool WaitForInterrupt() {
    for (;;) {
        char byte = 0;
        const ssize_t n = read(pipeFds[0], &byte, 1);
        if (n == 1) {
            // Any single byte ends one wait: an interrupt byte gives true and a wake byte gives
            // false. Bytes come out in the order they were written, so a wake queued before an
            // interrupt ends the earlier wait.
            return byte == kInterruptByte;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file or any other read error also gives false.
        return false;
    }
}

void WakeInterruptWaiter() {
    const char byte = kWakeByte;
    [[maybe_unused]] const ssize_t n = write(pipeFds[1], &byte, 1);
}

#endif
