/*
 * POSIX implementation of SocketApi for nonblocking IPv4 TCP stream sockets. Each wait is a poll,
 * which a self-pipe Wakeup can cut short. Every opened or accepted socket passes through
 * PrepareStream, so Send and Recv never block and the waits are done by WaitConnected,
 * WaitReadable and WaitWritable. PollWith folds poll's outcome into one int (socket events, or -1
 * woken, -2 timed out, -3 failed), which each wait maps to a Result. Addresses pass in network
 * byte order and ports in host order.
 */
#include "io/SocketApi.h"

#ifndef _WIN32

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#ifdef __linux__
#include <linux/sockios.h>
#endif
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SetCloseOnExec(int fd) {
    const int flags = fcntl(fd, F_GETFD, 0);
    return flags >= 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

// Sets the options that every stream socket of the program carries.
bool PrepareStream(int fd) {
    const int one = 1;
    if (!SetNonBlocking(fd) || !SetCloseOnExec(fd))
        return false;
    // Every request is one small frame; it must not wait for the previous one's ACK.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
#ifdef SO_NOSIGPIPE
    // Where SO_NOSIGPIPE exists, a write to a closed peer returns an error instead of raising
    // SIGPIPE; elsewhere MSG_NOSIGNAL on each send does the same.
    setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    return true;
}

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

bool WouldBlock(int err) {
    // EINTR counts as would-block, so an interrupted send or receive reports kWouldBlock rather
    // than kFailed.
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

// poll() on the socket and, when given, the wake-up's read end. Returns the socket's events,
// -1 when the wake-up fired, -2 on time-out and -3 when poll itself failed. A poll that a
// signal interrupts goes on for what is left of timeoutMs (negative: no limit).
int PollWith(int fd, short events, int wakeFd, int timeoutMs) {
    // The wake slot is filled even when unused; with n = 1, poll never looks at it.
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t n = wakeFd >= 0 ? 2 : 1;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    int left = timeoutMs;
    int r;
    for (;;) {
        r = poll(fds, n, left);
        if (r >= 0 || errno != EINTR)
            break;
        if (timeoutMs >= 0) {
            // Rounded up, so 0.4 ms left polls for 1 ms instead of timing out 0.4 ms early.
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            left = static_cast<int>(std::max<std::chrono::milliseconds::rep>(rest.count(), 0));
        }
    }
    if (r < 0)
        return -3;
    if (r == 0)
        return -2;
    // A wake takes precedence over socket events that arrived at the same time.
    if (n == 2 && (fds[1].revents & POLLIN))
        return -1;
    return fds[0].revents;
}

} // namespace

SocketApi::Wakeup::Wakeup() {
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // Both ends are nonblocking, so Signal on a full pipe and Reset on an empty one return at once
    // instead of hanging.
    for (int fd : fds) {
        SetNonBlocking(fd);
        SetCloseOnExec(fd);
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
}

SocketApi::Wakeup::~Wakeup() {
    if (readFd_ >= 0)
        close(readFd_);
    if (writeFd_ >= 0)
        close(writeFd_);
}

bool SocketApi::Wakeup::IsValid() const {
    return readFd_ >= 0;
}

void SocketApi::Wakeup::Signal() {
    if (writeFd_ < 0)
        return;
    const char one = 1;
    // A full pipe is already signalled; nothing else can go wrong here.
    [[maybe_unused]] ssize_t n = write(writeFd_, &one, 1);
}

void SocketApi::Wakeup::Reset() {
    if (readFd_ < 0)
        return;
    char buf[64];
    // Reads until the pipe is empty or closed, so one Reset clears any number of earlier Signals.
    // A Signal that is not yet reset ends the next wait at once.
    while (read(readFd_, buf, sizeof buf) > 0) {
    }
}

// POSIX sockets need no library start-up or clean-up, so Startup and Cleanup do nothing.
void SocketApi::Startup() {}

void SocketApi::Cleanup() {}

bool SocketApi::ResolveIPv4(const char* host, std::uint32_t& address) {
    if (host == nullptr || *host == '\0')
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr)
        return false;
    bool found = false;
    // The first IPv4 entry is taken, in the order the resolver returned them.
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr != nullptr) {
            address = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
            found = true;
            break;
        }
    }
    freeaddrinfo(list);
    return found;
}

std::uint32_t SocketApi::ParseDottedIPv4(const char* text) {
    in_addr a{};
    if (text == nullptr || inet_aton(text, &a) == 0)
        return 0xFFFFFFFFu;
    return a.s_addr;
}

SocketApi::Handle SocketApi::OpenStream() {
    const int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0)
        return kInvalid;
    if (!PrepareStream(fd)) {
        close(fd);
        return kInvalid;
    }
    return fd;
}

SocketApi::Result SocketApi::StartConnect(Handle s, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in sa = MakeAddress(address, port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
        return Result::Ready;
    // EINPROGRESS is the normal answer on a nonblocking socket. EINTR also counts as pending,
    // because the connection carries on and WaitConnected finds its outcome.
    if (errno == EINPROGRESS || errno == EINTR)
        return Result::Pending;
    return Result::Failed;
}

SocketApi::Result SocketApi::WaitConnected(Handle s, Wakeup* wake, std::uint32_t timeoutMs) {
    // Clamped because poll takes an int: 0xFFFFFFFF ms becomes 2147483647 ms, not a negative value
    // that would mean no limit.
    const int timeout = timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
    const int ev = PollWith(s, POLLOUT, wake != nullptr ? wake->readFd_ : -1, timeout);
    if (ev == -1)
        return Result::Woken;
    if (ev == -2)
        return Result::TimedOut;
    if (ev < 0)
        return Result::Failed;
    int err = 255;
    socklen_t len = sizeof err;
    // A refused connection also becomes writable, so SO_ERROR, not POLLOUT, decides whether the
    // connect succeeded.
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
        return Result::Failed;
    return Result::Ready;
}

int SocketApi::Send(Handle s, const std::uint8_t* data, int len) {
    // A zero or negative length returns 0 without calling send.
    if (len <= 0)
        return 0;
    const ssize_t n = send(s, data, static_cast<size_t>(len), kSendFlags);
    if (n > 0)
        return static_cast<int>(n);
    // A zero result from send, or any error other than would-block, is reported as kFailed.
    if (n < 0 && WouldBlock(errno))
        return kWouldBlock;
    return kFailed;
}

int SocketApi::Recv(Handle s, std::uint8_t* buf, int size) {
    // A zero or negative size returns kWouldBlock without reading.
    if (size <= 0)
        return kWouldBlock;
    const ssize_t n = recv(s, buf, static_cast<size_t>(size), 0);
    // 0, meaning the peer has closed its sending side, is returned as it is.
    if (n >= 0)
        return static_cast<int>(n);
    return WouldBlock(errno) ? kWouldBlock : kFailed;
}

SocketApi::Result SocketApi::WaitReadable(Handle s, Wakeup* wake, int timeoutMs) {
    const int ev =
        PollWith(s, POLLIN, wake != nullptr ? wake->readFd_ : -1, timeoutMs < 0 ? -1 : timeoutMs);
    if (ev == -1)
        return Result::Woken;
    if (ev == -2)
        return Result::TimedOut;
    // POLLNVAL means s is not an open descriptor.
    if (ev < 0 || (ev & POLLNVAL))
        return Result::Failed;
    // Hang-up and error also mean that a receive returns at once.
    return Result::Ready;
}

SocketApi::Result SocketApi::WaitWritable(Handle s, int timeoutMs) {
    const int ev = PollWith(s, POLLOUT, -1, timeoutMs < 0 ? -1 : timeoutMs);
    if (ev == -2)
        return Result::TimedOut;
    // For writing, a hang-up or an error fails at once, unlike WaitReadable, where a receive still
    // collects what is left.
    if (ev < 0 || (ev & (POLLERR | POLLHUP | POLLNVAL)))
        return Result::Failed;
    return Result::Ready;
}

long long SocketApi::UnacknowledgedBytes(Handle s) {
#if defined(__linux__) && defined(SIOCOUTQ)
    tcp_info info{};
    socklen_t len = sizeof info;
    if (getsockopt(s, IPPROTO_TCP, TCP_INFO, &info, &len) != 0)
        return kUnknown;
    // After our own shutdown the queue still drains (FIN_WAIT1, CLOSING, LAST_ACK); after a
    // reset or the end of the connection the system has thrown the queue away.
    switch (info.tcpi_state) {
    // Example: after ShutdownSend the state is FIN_WAIT1 and the queue count is still reported.
    // After a reset, or in TCP_CLOSE, the result is kLinkDown.
    case TCP_ESTABLISHED:
    case TCP_CLOSE_WAIT:
    case TCP_FIN_WAIT1:
    case TCP_CLOSING:
    case TCP_LAST_ACK:
        break;
    default:
        return kLinkDown;
    }
    int queued = 0;
    if (ioctl(s, SIOCOUTQ, &queued) != 0 || queued < 0)
        return kUnknown;
    return queued;
#else
    (void)s;
    return kUnknown;
#endif
}

bool SocketApi::SetSendBuffer(Handle s, int bytes) {
    // The system may adjust the size it actually uses; only whether setsockopt accepted it is
    // reported.
    return bytes > 0 && setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

bool SocketApi::SetReceiveBuffer(Handle s, int bytes) {
    return bytes > 0 && setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

void SocketApi::ShutdownSend(Handle s) {
    shutdown(s, SHUT_WR);
}

void SocketApi::ShutdownBoth(Handle s) {
    shutdown(s, SHUT_RDWR);
}

void SocketApi::Close(Handle s) {
    if (s != kInvalid)
        close(s);
}

void SocketApi::CloseWithReset(Handle s) {
    if (s == kInvalid)
        return;
    linger lg{};
    lg.l_onoff = 1;
    lg.l_linger = 0;
    // Linger on with a zero time makes close drop unsent data and send a reset instead of the
    // normal closing sequence.
    setsockopt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    close(s);
}

SocketApi::Handle SocketApi::Listen(std::uint32_t address, std::uint16_t port, int backlog,
                                    int receiveBuffer) {
    const int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0)
        return kInvalid;
    const int one = 1;
    // Lets the port be bound again while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Accepted connections inherit it; it must be in place before the handshake, which fixes
    // the window scale.
    if (receiveBuffer > 0)
        SetReceiveBuffer(fd, receiveBuffer);
    const sockaddr_in sa = MakeAddress(address, port);
    // Any failing step closes fd and returns kInvalid. The results of the two setsockopt calls
    // above are not checked.
    if (!SetNonBlocking(fd) || !SetCloseOnExec(fd) ||
        bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
        listen(fd, backlog < 0 ? 0 : backlog) != 0) {
        close(fd);
        return kInvalid;
    }
    return fd;
}

std::uint16_t SocketApi::LocalPort(Handle s) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // Returns 0 on failure. After Listen with port 0, this reads the port the system chose.
    if (getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

SocketApi::Handle SocketApi::Accept(Handle listener) {
    int fd;
    do {
        fd = accept(listener, nullptr, nullptr);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return kInvalid;
    if (!PrepareStream(fd)) {
        close(fd);
        return kInvalid;
    }
    return fd;
}

std::uint32_t SocketApi::LoopbackAddress() {
    // htonl puts the loopback address in network order, matching the other addresses here.
    return htonl(INADDR_LOOPBACK);
}

#endif // !_WIN32
