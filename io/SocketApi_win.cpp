// Winsock side of SocketApi (the POSIX side is SocketApi.cpp). Every wait is a select() with
// the same bounds as poll() has there; the wake-up is a connected pair of loopback sockets in
// place of the pipe, so that it can sit in the same select() as the socket it interrupts.
#include "io/SocketApi.h"

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <mutex>

namespace {

// WSAStartup once per process: on first use of any call that needs it (or SocketApi::Startup),
// WSACleanup at SocketApi::Cleanup or at the end of the process.
class WinsockSession {
public:
    ~WinsockSession() { Stop(); }

    bool Start() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) {
            WSADATA data{};
            started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        }
        return started_;
    }

    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (started_)
            WSACleanup();
        started_ = false;
    }

private:
    std::mutex mutex_;
    bool started_ = false;
};

WinsockSession& Session() {
    static WinsockSession session;
    return session;
}

bool EnsureStarted() {
    return Session().Start();
}

bool SetNonBlocking(SOCKET s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

// Sets the options that every stream socket of the program carries. Sockets are not inherited
// by child processes unless asked for, and a broken connection raises no signal on Windows.
bool PrepareStream(SOCKET s) {
    const BOOL one = TRUE;
    if (!SetNonBlocking(s))
        return false;
    // Every request is one small frame; it must not wait for the previous one's ACK.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return true;
}

bool WouldBlock(int err) {
    return err == WSAEWOULDBLOCK || err == WSAEINTR || err == WSAEINPROGRESS;
}

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

// A stream socket with the program's options, or INVALID_SOCKET.
SOCKET NewStream() {
    if (!EnsureStarted())
        return INVALID_SOCKET;
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return INVALID_SOCKET;
    if (!PrepareStream(s)) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// What a select() on one socket and, when given, the wake-up's receiving socket saw.
enum class Seen { Socket, Woken, TimedOut, Failed };

// Waits until s is readable (read) or writable or failed (write); the wake-up wins when both
// are ready, as on POSIX. timeoutMs < 0 waits without limit.
Seen SelectWith(SOCKET s, bool write, SOCKET wake, int timeoutMs, bool& exceptional) {
    fd_set readSet;
    fd_set writeSet;
    fd_set exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    if (write) {
        FD_SET(s, &writeSet);
        FD_SET(s, &exceptSet); // a failed connect shows here
    } else {
        FD_SET(s, &readSet);
    }
    if (wake != INVALID_SOCKET)
        FD_SET(wake, &readSet);
    timeval tv{};
    timeval* limit = nullptr;
    if (timeoutMs >= 0) {
        tv.tv_sec = timeoutMs / 1000;
        tv.tv_usec = (timeoutMs % 1000) * 1000;
        limit = &tv;
    }
    // The first argument is ignored by Winsock. Windows delivers no signals into a select(),
    // so there is no interrupted wait to resume.
    const int r =
        select(0, &readSet, write ? &writeSet : nullptr, write ? &exceptSet : nullptr, limit);
    exceptional = false;
    if (r == SOCKET_ERROR)
        return Seen::Failed;
    if (r == 0)
        return Seen::TimedOut;
    if (wake != INVALID_SOCKET && FD_ISSET(wake, &readSet))
        return Seen::Woken;
    exceptional = write && FD_ISSET(s, &exceptSet);
    return Seen::Socket;
}

bool SocketFailed(SOCKET s) {
    int err = 255;
    int len = sizeof err;
    return getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0 ||
           err != 0;
}

// One part of a dotted address: decimal, octal (leading 0) or hexadecimal (leading 0x), as the
// POSIX resolver reads it.
bool ParsePart(const char*& p, std::uint32_t& value) {
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    int base = 10;
    if (*p == '0') {
        base = 8;
        if (p[1] == 'x' || p[1] == 'X') {
            base = 16;
            p += 2;
        }
    }
    unsigned long long v = 0;
    for (;; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            break;
        if (digit >= base)
            return false;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (v > 0xFFFFFFFFull)
            return false;
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

// The connection's TCP figures (Windows 10 1703 and later). The MinGW-w64 headers of this
// toolchain lack the request and its answer, so they are declared here as the system defines
// them (version 0 of the answer).
#ifndef SIO_TCP_INFO
#define SIO_TCP_INFO _WSAIORW(IOC_VENDOR, 39)
#endif
enum TcpState : int {
    kTcpClosed,
    kTcpListen,
    kTcpSynSent,
    kTcpSynReceived,
    kTcpEstablished,
    kTcpFinWait1,
    kTcpFinWait2,
    kTcpCloseWait,
    kTcpClosing,
    kTcpLastAck,
    kTcpTimeWait
};
struct TcpInfoV0 {
    TcpState State;
    ULONG Mss;
    ULONG64 ConnectionTimeMs;
    BOOLEAN TimestampsEnabled;
    ULONG RttUs;
    ULONG MinRttUs;
    ULONG BytesInFlight;
    ULONG Cwnd;
    ULONG SndWnd;
    ULONG RcvWnd;
    ULONG RcvBuf;
    ULONG64 BytesOut;
    ULONG64 BytesIn;
    ULONG BytesReordered;
    ULONG BytesRetrans;
    ULONG FastRetrans;
    ULONG DupAcksIn;
    ULONG TimeoutEpisodes;
    UCHAR SynRetrans;
};

} // namespace

SocketApi::Wakeup::Wakeup() {
    // A loopback pair: listen on a free port, connect, accept, and make sure that the accepted
    // end is the one just connected (not some other local program).
    const SOCKET listener = Listen(LoopbackAddress(), 0, 1);
    if (listener == INVALID_SOCKET)
        return;
    SOCKET writer = NewStream();
    SOCKET reader = INVALID_SOCKET;
    if (writer != INVALID_SOCKET) {
        Result r = StartConnect(writer, LoopbackAddress(), LocalPort(listener));
        if (r == Result::Pending)
            r = WaitConnected(writer, nullptr, 5000);
        bool acceptable = false;
        if (r == Result::Ready)
            acceptable = WaitReadable(listener, nullptr, 5000) == Result::Ready;
        if (acceptable)
            reader = Accept(listener);
        sockaddr_in mine{};
        sockaddr_in peer{};
        int mineLen = sizeof mine;
        int peerLen = sizeof peer;
        if (reader != INVALID_SOCKET &&
            (getsockname(writer, reinterpret_cast<sockaddr*>(&mine), &mineLen) != 0 ||
             getpeername(reader, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
             mine.sin_port != peer.sin_port || mine.sin_addr.s_addr != peer.sin_addr.s_addr)) {
            closesocket(reader);
            reader = INVALID_SOCKET;
        }
    }
    closesocket(listener);
    if (reader == INVALID_SOCKET) {
        Close(writer);
        return;
    }
    readSocket_ = reader;
    writeSocket_ = writer;
}

SocketApi::Wakeup::~Wakeup() {
    Close(readSocket_);
    Close(writeSocket_);
}

bool SocketApi::Wakeup::IsValid() const {
    return readSocket_ != kInvalid;
}

void SocketApi::Wakeup::Signal() {
    if (writeSocket_ == kInvalid)
        return;
    const char one = 1;
    // A full buffer is already signalled; nothing else can go wrong here.
    send(writeSocket_, &one, 1, 0);
}

void SocketApi::Wakeup::Reset() {
    if (readSocket_ == kInvalid)
        return;
    char buf[64];
    while (recv(readSocket_, buf, sizeof buf, 0) > 0) {
    }
}

void SocketApi::Startup() {
    EnsureStarted();
}

void SocketApi::Cleanup() {
    Session().Stop();
}

bool SocketApi::ResolveIPv4(const char* host, std::uint32_t& address) {
    if (host == nullptr || *host == '\0' || !EnsureStarted())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr)
        return false;
    bool found = false;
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
    // Winsock has no inet_aton; this reads the same forms: a.b.c.d, a.b.c (c 16 bits), a.b
    // (b 24 bits) and a (32 bits), each part decimal, octal or hex, trailing white space.
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    if (text == nullptr)
        return kNone;
    std::uint32_t parts[4] = {};
    int count = 0;
    const char* p = text;
    for (;;) {
        if (count == 4 || !ParsePart(p, parts[count]))
            return kNone;
        ++count;
        if (*p != '.')
            break;
        ++p;
    }
    if (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p)))
        return kNone;
    std::uint32_t host = parts[count - 1];
    const std::uint32_t lastMax = count == 1 ? 0xFFFFFFFFu : 0xFFFFFFFFu >> (8 * (count - 1));
    if (host > lastMax)
        return kNone;
    for (int i = 0; i < count - 1; ++i) {
        if (parts[i] > 0xFF)
            return kNone;
        host |= parts[i] << (24 - 8 * i);
    }
    return htonl(host);
}

SocketApi::Handle SocketApi::OpenStream() {
    const SOCKET s = NewStream();
    return s == INVALID_SOCKET ? kInvalid : s;
}

SocketApi::Result SocketApi::StartConnect(Handle s, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in sa = MakeAddress(address, port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
        return Result::Ready;
    return WouldBlock(WSAGetLastError()) ? Result::Pending : Result::Failed;
}

SocketApi::Result SocketApi::WaitConnected(Handle s, Wakeup* wake, std::uint32_t timeoutMs) {
    const int timeout = timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
    bool exceptional = false;
    switch (SelectWith(s, true, wake != nullptr ? wake->readSocket_ : INVALID_SOCKET, timeout,
                       exceptional)) {
    case Seen::Woken:
        return Result::Woken;
    case Seen::TimedOut:
        return Result::TimedOut;
    case Seen::Failed:
        return Result::Failed;
    case Seen::Socket:
        break;
    }
    return exceptional || SocketFailed(s) ? Result::Failed : Result::Ready;
}

int SocketApi::Send(Handle s, const std::uint8_t* data, int len) {
    if (len <= 0)
        return 0;
    const int n = send(s, reinterpret_cast<const char*>(data), len, 0);
    if (n > 0)
        return n;
    if (n == SOCKET_ERROR && WouldBlock(WSAGetLastError()))
        return kWouldBlock;
    return kFailed;
}

int SocketApi::Recv(Handle s, std::uint8_t* buf, int size) {
    if (size <= 0)
        return kWouldBlock;
    const int n = recv(s, reinterpret_cast<char*>(buf), size, 0);
    if (n >= 0)
        return n;
    return WouldBlock(WSAGetLastError()) ? kWouldBlock : kFailed;
}

SocketApi::Result SocketApi::WaitReadable(Handle s, Wakeup* wake, int timeoutMs) {
    bool exceptional = false;
    switch (SelectWith(s, false, wake != nullptr ? wake->readSocket_ : INVALID_SOCKET,
                       timeoutMs < 0 ? -1 : timeoutMs, exceptional)) {
    case Seen::Woken:
        return Result::Woken;
    case Seen::TimedOut:
        return Result::TimedOut;
    case Seen::Failed:
        return Result::Failed;
    case Seen::Socket:
        break;
    }
    // Readable also means an end of stream or a reset, so a receive returns at once.
    return Result::Ready;
}

SocketApi::Result SocketApi::WaitWritable(Handle s, int timeoutMs) {
    bool exceptional = false;
    switch (SelectWith(s, true, INVALID_SOCKET, timeoutMs < 0 ? -1 : timeoutMs, exceptional)) {
    case Seen::Woken:
    case Seen::Failed:
        return Result::Failed;
    case Seen::TimedOut:
        return Result::TimedOut;
    case Seen::Socket:
        break;
    }
    return exceptional || SocketFailed(s) ? Result::Failed : Result::Ready;
}

long long SocketApi::UnacknowledgedBytes(Handle s) {
    DWORD version = 0;
    TcpInfoV0 info{};
    DWORD got = 0;
    // Older systems (and Wine) do not answer the request: the figure is then unknown.
    if (WSAIoctl(s, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &got, nullptr,
                 nullptr) != 0 ||
        got < offsetof(TcpInfoV0, Cwnd))
        return kUnknown;
    // As on Linux: after our own shutdown the bytes still drain; after a reset or the end of
    // the connection the system has thrown them away.
    switch (info.State) {
    case kTcpEstablished:
    case kTcpCloseWait:
    case kTcpFinWait1:
    case kTcpClosing:
    case kTcpLastAck:
        break;
    default:
        return kLinkDown;
    }
    // Windows counts the bytes sent and not yet acknowledged; bytes still waiting in the send
    // buffer are not among them, so the figure can be smaller than on Linux, never larger.
    return static_cast<long long>(info.BytesInFlight);
}

bool SocketApi::SetSendBuffer(Handle s, int bytes) {
    return bytes > 0 && setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes),
                                   sizeof bytes) == 0;
}

bool SocketApi::SetReceiveBuffer(Handle s, int bytes) {
    return bytes > 0 && setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                                   sizeof bytes) == 0;
}

void SocketApi::ShutdownSend(Handle s) {
    shutdown(s, SD_SEND);
}

void SocketApi::ShutdownBoth(Handle s) {
    shutdown(s, SD_BOTH);
}

void SocketApi::Close(Handle s) {
    if (s != kInvalid)
        closesocket(s);
}

void SocketApi::CloseWithReset(Handle s) {
    if (s == kInvalid)
        return;
    linger lg{};
    lg.l_onoff = 1;
    lg.l_linger = 0;
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lg), sizeof lg);
    closesocket(s);
}

SocketApi::Handle SocketApi::Listen(std::uint32_t address, std::uint16_t port, int backlog,
                                    int receiveBuffer) {
    if (!EnsureStarted())
        return kInvalid;
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return kInvalid;
    // Windows rebinds a port in TIME_WAIT without SO_REUSEADDR; there that option would let a
    // second program bind the same port, so the listener asks for the port exclusively.
    const BOOL one = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
    // Accepted connections inherit it; it must be in place before the handshake.
    if (receiveBuffer > 0)
        SetReceiveBuffer(s, receiveBuffer);
    const sockaddr_in sa = MakeAddress(address, port);
    if (!SetNonBlocking(s) || bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
        listen(s, backlog < 0 ? 0 : backlog) != 0) {
        closesocket(s);
        return kInvalid;
    }
    return s;
}

std::uint16_t SocketApi::LocalPort(Handle s) {
    sockaddr_in sa{};
    int len = sizeof sa;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

SocketApi::Handle SocketApi::Accept(Handle listener) {
    SOCKET s;
    do {
        s = accept(listener, nullptr, nullptr);
    } while (s == INVALID_SOCKET && WSAGetLastError() == WSAEINTR);
    if (s == INVALID_SOCKET)
        return kInvalid;
    // The accepted socket inherits the listener's non-blocking mode; set it all the same.
    if (!PrepareStream(s)) {
        closesocket(s);
        return kInvalid;
    }
    return s;
}

std::uint32_t SocketApi::LoopbackAddress() {
    return htonl(INADDR_LOOPBACK);
}

#endif // _WIN32
