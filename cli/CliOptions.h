#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the command line of zelta-update asks for.
struct CliOptions {
    std::string firmwarePath;
    std::string host;
    uint16_t port = 6666;
    bool check = false;
    bool json = false;
    bool force = false;
    int retries = 2;
    int family = 0; // --family as a FirmwareFamily code, 0 when not given
    bool allowFamilyMismatch = false;
    bool allowOlder = false;
    std::optional<double> restartWaitSeconds;
    int connectTimeoutMs = 5000;
    int readTimeoutMs = 3000;
    int sendTimeoutMs = 3000;
    std::string logFile; // empty: ZeltaUpdaterLog-<host>-<port>.txt in the current directory
    bool keepLog = false;
    std::string macTable; // empty: sn_mac.txt beside the executable
    std::string language; // "de" or "en"
    bool quiet = false;
    bool verbose = false;
    bool testTimings = false; // hidden: short pauses for the test suite
    // Image verification: --sha256, --sums, --trusted-key (each value a key or a key file; all
    // of them give a key), --require-verified.
    std::string sha256;
    std::string sumsFile;
    std::vector<std::string> trustedKeys;
    bool requireVerified = false;

    // Many modules at once (cli/FleetRunner.h).
    std::vector<std::string> targets; // every HOST[:PORT] of the command line, checked
    std::string inventory;            // --inventory FILE
    std::string logDir = "zelta-logs";
    int jobs = 8;
    int canary = 0;
    std::optional<int> maxFailures;
    std::string statePath;
    bool resetState = false;
    // A fleet run: more than one module, an inventory, a directory of images, or one of the
    // fleet's own options. Otherwise the single-module run, unchanged.
    bool fleet = false;

    // "HOST:PORT" as the JSON events name the device.
    std::string Device() const { return host + ":" + std::to_string(port); }
};

struct CliParse {
    bool run = false;   // true: options are complete and the update is to run
    int exitCode = 0;   // when not run: 0 (--help, --version) or 2 (bad command line)
    std::string output; // for stdout (help, version)
    std::string error;  // for stderr (why the command line was refused)
};

// Parses argv (argv[0] is the program) into options, after loading the string tables in the
// language asked for by --lang or the environment.
CliParse ParseCliOptions(int argc, const char* const* argv, CliOptions& options);

// Parses "HOST" or "HOST:PORT" (port 1 to 65535, decimal); false for anything else.
bool ParseHostPort(const std::string& text, std::string& host, uint16_t& port);

// Parses "C,R,S": three decimal time-outs of 0 to 60000 ms; false for anything else.
bool ParseTimeouts(const std::string& text, int& connectMs, int& readMs, int& sendMs);
