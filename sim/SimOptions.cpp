/*
 * Turns the command line into SimOptions and assembles the help text. Arguments are read left to
 * right, and each one must be a "--name". Host and fault options go first to ParseScenarioOption
 * in the scenario code. The module's own options each take the next argument as their value and
 * check its range or format. Parsing stops at the first bad argument with a one-line reason, or at
 * --help. The help text is the module part followed by the scenario part.
 */
#include "sim/SimOptions.h"

#include "sim/SimScenario.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace {

// Inclusive upper bounds for the numeric options below. kMaxImageLimit is 1 << 28, 268435456
// bytes. A nonzero link rate must lie between kMinLinkRate and kMaxLinkRate bytes per second.
constexpr int kMaxPolls = 100000;
constexpr int kMaxModules = 1000;
constexpr int kMaxDownMs = 600000;
constexpr int kMaxIdleMs = 86400000;
constexpr uint32_t kMaxImageLimit = 1u << 28;
constexpr long long kMinLinkRate = 100;
constexpr long long kMaxLinkRate = 1000000000;

// Accepts only text that strtoll consumes completely, in base 0, so "0x10" reads as 16 and a
// leading 0 means octal ("010" gives 8). Out-of-range text sets errno and is refused, as is any
// value outside low..high. On failure, value is left untouched.
bool ParseInt(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0' || v < low || v > high) {
        return false;
    }
    value = v;
    return true;
}

// Requires exactly 17 characters: group i starts at i*3, and the first five groups are followed by
// a ':' at i*3+2, as in "02:00:5A:10:20:30". Groups already read stay written into mac when a
// later group fails.
bool ParseMac(const std::string& text, std::array<uint8_t, 6>& mac) {
    // Six groups of two hex digits separated by ':'.
    if (text.size() != 17) {
        return false;
    }
    for (size_t i = 0; i < 6; ++i) {
        const std::string group = text.substr(i * 3, 2);
        if (i < 5 && text[i * 3 + 2] != ':') {
            return false;
        }
        for (char c : group) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) {
                return false;
            }
        }
        // Both characters were checked as hex digits, so strtoul reads the whole group as a byte
        // from 00 to FF.
        mac[i] = static_cast<uint8_t>(std::strtoul(group.c_str(), nullptr, 16));
    }
    return true;
}

// Splits on ',' and checks each item as a wire version, so an empty item such as the middle one in
// "01.40,,02.00" fails. The list is built separately and copied into out only on success, so out
// keeps its old contents on failure. An empty text yields an empty list and clears out.
bool ParseVersionList(const std::string& text, std::vector<std::string>& out) {
    std::vector<std::string> list;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ',')) {
        if (!IsWireVersion(item)) {
            return false;
        }
        list.push_back(item);
    }
    // At most 64 versions; a longer list is refused only after all its items have passed the
    // version check.
    if (list.size() > 64) {
        return false;
    }
    out = list;
    return true;
}

} // namespace

// Exactly five bytes, each printable ASCII from space (0x20) to '~' (0x7E). For example, "01.40"
// passes and "1.40" fails on length.
bool IsWireVersion(const std::string& text) {
    if (text.size() != 5) {
        return false;
    }
    for (char c : text) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

SimParseResult ParseSimOptions(int argc, const char* const* argv, SimOptions& options,
                               std::string& error) {
    // argv[0] is skipped. A later option overwrites an earlier one, and --help wins only if no bad
    // argument comes before it.
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            return SimParseResult::Help;
        }
        // Bare words are refused: every option starts with "--" ("-h" was handled just above).
        if (name.rfind("--", 0) != 0) {
            error = "unexpected argument '" + name + "'";
            return SimParseResult::Error;
        }
        // Host and fault names are offered to ParseScenarioOption first. When that function takes
        // a value, it advances i past it, so the loop's ++i lands on the next option.
        const SimOptionMatch extra = ParseScenarioOption(argc, argv, i, options, error);
        if (extra == SimOptionMatch::Failed) {
            return SimParseResult::Error;
        }
        if (extra == SimOptionMatch::Taken) {
            continue;
        }
        // The names handled here; each one takes exactly one value, the next argument.
        static const char* const kKnown[] = {"--port",
                                             "--mode",
                                             "--app-version",
                                             "--loader-version",
                                             "--next-loader-versions",
                                             "--flashed-app-version",
                                             "--mac",
                                             "--flash-polls",
                                             "--down-ms",
                                             "--idle-timeout-ms",
                                             "--max-image",
                                             "--link-rate",
                                             "--trace",
                                             "--modules"};
        if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) {
            error = "unknown option " + name;
            return SimParseResult::Error;
        }
        if (i + 1 >= argc) {
            error = "option " + name + " needs a value";
            return SimParseResult::Error;
        }
        // The next argument becomes the value whatever it looks like, so "--port --mode" takes
        // "--mode" as the port text and fails.
        const std::string value = argv[++i];
        long long n = 0;
        bool ok = true;
        // Each branch stores into options even when ok turns out false, so on Error options may
        // already hold the rejected field. This is why ApplyLine in the scenario code parses into
        // a copy.
        if (name == "--port") {
            ok = ParseInt(value, 0, 65535, n);
            options.port = static_cast<uint16_t>(n);
        } else if (name == "--mode") {
            // Any other text fails; the field is still set to Application before the error is
            // returned.
            ok = value == "application" || value == "loader";
            options.mode = value == "loader" ? ModuleMode::Loader : ModuleMode::Application;
        } else if (name == "--app-version") {
            ok = IsWireVersion(value);
            options.appVersion = value;
        } else if (name == "--loader-version") {
            ok = IsWireVersion(value);
            options.loaderVersion = value;
        } else if (name == "--next-loader-versions") {
            // Replaces the whole list rather than appending to it.
            ok = ParseVersionList(value, options.nextLoaderVersions);
        } else if (name == "--flashed-app-version") {
            ok = IsWireVersion(value);
            options.flashedAppVersion = value;
        } else if (name == "--mac") {
            ok = ParseMac(value, options.mac);
        } else if (name == "--flash-polls") {
            ok = ParseInt(value, 0, kMaxPolls, n);
            options.flashPolls = static_cast<int>(n);
        } else if (name == "--down-ms") {
            ok = ParseInt(value, 0, kMaxDownMs, n);
            options.downMs = static_cast<int>(n);
        } else if (name == "--idle-timeout-ms") {
            // The idle timeout starts at 1 ms, unlike the other durations, which accept 0.
            ok = ParseInt(value, 1, kMaxIdleMs, n);
            options.idleTimeoutMs = static_cast<int>(n);
        } else if (name == "--max-image") {
            // The range stops at kMaxImageLimit, so the cast to uint32_t never truncates.
            ok = ParseInt(value, 0, kMaxImageLimit, n);
            options.maxImage = static_cast<uint32_t>(n);
        } else if (name == "--link-rate") {
            // 0 lifts the limit again (a scenario file may set one).
            ok = ParseInt(value, 0, kMaxLinkRate, n) && (n == 0 || n >= kMinLinkRate);
            // For example, 50 fails (below 100) while 0 and 100 pass; the maximum of 1000000000
            // fits in uint32_t.
            options.linkRate = static_cast<uint32_t>(n);
        } else if (name == "--modules") {
            // Between 1 and 1000 modules; 0 is refused.
            ok = ParseInt(value, 1, kMaxModules, n);
            options.modules = static_cast<int>(n);
        } else if (name == "--trace") {
            // An empty file name is refused here; an empty tracePath is the default and means no
            // trace.
            ok = !value.empty();
            options.tracePath = value;
        }
        if (!ok) {
            error = "bad value '" + value + "' for " + name;
            return SimParseResult::Error;
        }
    }
    // Reached when every argument was taken, including when there are none.
    return SimParseResult::Run;
}

// The module part comes first, then the host, fault and scenario-file part.
std::string SimHelpText() {
    return SimHelpTextModule() + SimScenarioHelpText();
}

// A raw string printed as it stands; its line breaks and indentation are part of the text.
std::string SimHelpTextModule() {
    return R"(Usage: zelta-sim [options]

Simulates a Zelta module on 127.0.0.1: a TCP server that answers the module's UECP
commands while its application (the bridge) runs, and the update-loader commands while
its update loader runs. It prints the address it listens on and runs until SIGINT or
SIGTERM. One client is served at a time; a new connection replaces the old one.

Options (version texts are the five characters the module sends, e.g. 01.40 for 1.40):
  --port N                  TCP port; 0 picks a free one (default 6666)
  --modules N               serve N independent modules (1 to 1000) on N ports: consecutive
                            from --port, or free ones with --port 0; module i (from 0) has
                            the serial number plus i and the MAC address plus i; one line
                            "listening on" per module; the other options apply to all;
                            a trace file is one per module, named TRACE-i
  --mode application|loader what runs at start (default application)
  --app-version VVVVV       application version (default 01.40)
  --loader-version VVVVV    update-loader version (default 02.03)
  --next-loader-versions L  comma-separated versions; each image flashed at offset 0
                            installs the next one at the following restart (default: none,
                            the loader version stays)
  --flashed-app-version V   version installed by a firmware flashed at 0x100000 when the
                            image has no version marker (default: the version stays)
  --mac AA:BB:CC:DD:EE:FF   the module's MAC address (default 02:00:5A:10:20:30)
  --flash-polls N           flash-status polls answered "busy" before a flash reports
                            done, 0 to 100000 (default 2)
  --down-ms N               a restart closes the connection and the listening port for
                            N ms, 0 to 600000 (default 1000)
  --idle-timeout-ms N       close a connection without traffic for N ms (default 120000)
  --max-image N             bytes kept of an image being written; more are dropped
                            (default 16777216)
  --link-rate BYTES_PER_S   read at most this many bytes per second from the client, with a
                            small receive buffer, like a module behind a slow link: the
                            client's TCP sees the link's pace (100 to 1000000000; default 0,
                            no limit)
  --trace FILE              write a trace of the session to FILE
  --help                    this text
  --version                 the program's version

Restarts: StartUpdateLoader restarts into the update loader; RebootModule and the loader's
restart command restart into the application. A firmware flashed at 0x100000 sets the
application version (from the image's "NET+WORKS Version" or "Version: " marker, else
--flashed-app-version); an image flashed at 0 installs the next loader version.

Trace lines (--trace, one per event): "<ms since start> <event> <details>":
  listen 127.0.0.1:PORT MODE     the port is open, MODE application or loader
  accept | replace | peer-closed | reset | idle-timeout | overrun | closed
  rx uecp addr=N sqc=N HEX       a UECP request (message field)
  rx loader HEX                  a loader request (data: "rx loader 03 chunk=N")
  tx uecp addr=N sqc=N HEX | tx loader HEX    a frame sent
  bad-crc | bad-length | malformed HEX        a request that could not be taken
  erase | chunk N total=N | overflow N | offset 0xOOOOOOOO | malformed offset
  flash offset=0xOOOOOOOO bytes=N crc32=XXXXXXXX   flashing starts (CRC-32 of the image)
  poll busy | poll done | flash aborted       flash status, restart while flashing
  mac HEX                        a new MAC address
  restart MODE down=N | install application|loader VVVVV | stay-away | listen-failed
)";
}
