/*
 * Turns the zelta-update command line into CliOptions with CLI11 and reports the outcome in a
 * CliParse: text to print, an error text with its exit code, or run set. The CLI strings are
 * loaded first in the language found by a quick scan, so help and errors already use it. --version
 * is answered before the full parse. After CLI11 has parsed, the hosts, fleet mode, time-outs,
 * trusted keys, family and language are checked and filled in, and the strings are loaded again
 * for the final language.
 */
#include "cli/CliOptions.h"

#include "cli/CliText.h"
#include "cli/RunStatus.h"
#include "workflow/FirmwareImage.h"
#include "workflow/TrustedKeys.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <set>

#include <sstream>
#include <vector>

namespace {

// Upper bounds on command-line values: time-outs in ms, retries, restart wait in seconds, host
// length (the same 511 as the wizard's command line), parallel jobs and fleet counts.
constexpr int kMaxTimeoutMs = 60000;
constexpr int kMaxRetries = 100;
constexpr double kMaxRestartWaitSeconds = 3600.0;
constexpr std::size_t kMaxHostLength = 511;
constexpr int kMaxJobs = 256;
constexpr int kMaxFleetCount = 100000;

// At most nine digits, so the value cannot overflow before it is compared. Signs, spaces and empty
// text fail, and value is left untouched on failure; with high 65535, "65535" passes and "65536"
// fails.
bool ParseDecimal(const std::string& text, long long high, long long& value) {
    if (text.empty() || text.size() > 9) {
        return false;
    }
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    if (v > high) {
        return false;
    }
    value = v;
    return true;
}

// The --lang value of the command line before the full parse, so that the help is already in
// that language.
std::string LanguageOfCommandLine(int argc, const char* const* argv) {
    // The first --lang wins, given as "--lang de" or "--lang=de"; its value is not checked here,
    // and without one the environment's language is used.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lang" && i + 1 < argc) {
            return argv[i + 1];
        }
        if (arg.rfind("--lang=", 0) == 0) {
            return arg.substr(7);
        }
    }
    return EnvironmentLanguage();
}

} // namespace

// Accepts "host" or "host:port"; without a port it is 6666. It fails on a second colon, a port of
// 0 or above 65535, or a host that is empty, longer than 511 characters or contains whitespace.
// host and port are written only on success.
bool ParseHostPort(const std::string& text, std::string& host, uint16_t& port) {
    const auto colon = text.find(':');
    std::string name = text.substr(0, colon);
    long long number = 6666;
    if (colon != std::string::npos) {
        if (text.find(':', colon + 1) != std::string::npos ||
            !ParseDecimal(text.substr(colon + 1), 65535, number) || number == 0) {
            return false;
        }
    }
    if (name.empty() || name.size() > kMaxHostLength ||
        name.find_first_of(" \t\r\n") != std::string::npos) {
        return false;
    }
    host = name;
    port = static_cast<uint16_t>(number);
    return true;
}

bool ParseTimeouts(const std::string& text, int& connectMs, int& readMs, int& sendMs) {
    std::vector<std::string> parts;
    std::string part;
    // The appended comma makes getline return each piece, empty ones included. "1000,,3000" gives
    // three parts, and the empty one then fails in ParseDecimal; empty text gives one empty part.
    std::istringstream in(text + ",");
    while (std::getline(in, part, ',')) {
        parts.push_back(part);
    }
    // The trailing-comma check matters for text like "1,2,", which also splits into three parts.
    if (parts.size() != 3 || text.empty() || text.back() == ',') {
        return false;
    }
    long long values[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!ParseDecimal(parts[i], kMaxTimeoutMs, values[i])) {
            return false;
        }
    }
    // The three outputs are set only after all three values have passed, each from 0 to 60000.
    connectMs = static_cast<int>(values[0]);
    readMs = static_cast<int>(values[1]);
    sendMs = static_cast<int>(values[2]);
    return true;
}

CliParse ParseCliOptions(int argc, const char* const* argv, CliOptions& options) {
    LoadCliStrings(LanguageOfCommandLine(argc, argv));
    CliParse parse;

    CLI::App app(CliText("IDS_CLI_HELP_DESCRIPTION"), "zelta-update");
    app.footer(CliText("IDS_CLI_HELP_EXIT_CODES") + "\n" +
               CliText("IDS_CLI_HELP_EXIT_CODES_FLEET"));
    app.get_formatter()->column_width(30);
    std::vector<std::string> targets;
    // -1 and -1.0 mean the option was not given, so the defaults in options stay unless these
    // options appear.
    int maxFailures = -1;
    std::string family;
    std::string timeouts;
    std::string language;
    double restartWait = -1.0;
    bool version = false;
    app.add_option("FIRMWARE", options.firmwarePath, CliText("IDS_CLI_HELP_FIRMWARE"))->required();
    app.add_option("HOST", targets, CliText("IDS_CLI_HELP_HOST"));
    app.add_flag("--check", options.check, CliText("IDS_CLI_HELP_CHECK"));
    app.add_flag("--json", options.json, CliText("IDS_CLI_HELP_JSON"));
    app.add_flag("--force", options.force, CliText("IDS_CLI_HELP_FORCE"));
    app.add_option("--retries", options.retries, CliText("IDS_CLI_HELP_RETRIES"))
        ->check(CLI::Range(0, kMaxRetries));
    app.add_option("--family", family, CliText("IDS_CLI_HELP_FAMILY"))
        ->check(CLI::IsMember({"brn", "wenlo", "fnd"}, CLI::ignore_case));
    app.add_flag("--allow-family-mismatch", options.allowFamilyMismatch,
                 CliText("IDS_CLI_HELP_ALLOW_FAMILY_MISMATCH"));
    app.add_flag("--allow-older", options.allowOlder, CliText("IDS_CLI_HELP_ALLOW_OLDER"));
    app.add_option("--restart-wait", restartWait, CliText("IDS_CLI_HELP_RESTART_WAIT"))
        ->check(CLI::Range(0.0, kMaxRestartWaitSeconds));
    app.add_option("--timeouts", timeouts, CliText("IDS_CLI_HELP_TIMEOUTS"));
    app.add_option("--log", options.logFile, CliText("IDS_CLI_HELP_LOG"));
    app.add_flag("--keep-log", options.keepLog, CliText("IDS_CLI_HELP_KEEP_LOG"));
    app.add_option("--mac-table", options.macTable, CliText("IDS_CLI_HELP_MAC_TABLE"));
    app.add_option("--lang", language, CliText("IDS_CLI_HELP_LANG"))
        ->check(CLI::IsMember({"de", "en"}));
    auto* quiet = app.add_flag("-q,--quiet", options.quiet, CliText("IDS_CLI_HELP_QUIET"));
    auto* verbose = app.add_flag("-v,--verbose", options.verbose, CliText("IDS_CLI_HELP_VERBOSE"));
    quiet->excludes(verbose);
    app.add_option("--sha256", options.sha256, CliText("IDS_CLI_HELP_SHA256"));
    app.add_option("--sums", options.sumsFile, CliText("IDS_CLI_HELP_SUMS"));
    app.add_option("--trusted-key", options.trustedKeys, CliText("IDS_CLI_HELP_TRUSTED_KEY"))
        ->allow_extra_args(false);
    app.add_flag("--require-verified", options.requireVerified,
                 CliText("IDS_CLI_HELP_REQUIRE_VERIFIED"));
    app.add_flag("--version", version, CliText("IDS_CLI_HELP_VERSION"));
    app.add_option("--inventory", options.inventory, CliText("IDS_CLI_HELP_INVENTORY"));
    auto* logDir = app.add_option("--log-dir", options.logDir, CliText("IDS_CLI_HELP_LOG_DIR"));
    auto* jobs = app.add_option("--jobs", options.jobs, CliText("IDS_CLI_HELP_JOBS"))
                     ->check(CLI::Range(1, kMaxJobs));
    auto* canary = app.add_option("--canary", options.canary, CliText("IDS_CLI_HELP_CANARY"))
                       ->check(CLI::Range(0, kMaxFleetCount));
    auto* failures =
        app.add_option("--max-failures", maxFailures, CliText("IDS_CLI_HELP_MAX_FAILURES"))
            ->check(CLI::Range(0, kMaxFleetCount));
    app.add_option("--state", options.statePath, CliText("IDS_CLI_HELP_STATE"));
    app.add_flag("--reset-state", options.resetState, CliText("IDS_CLI_HELP_RESET_STATE"));
    app.add_flag("--test-timings", options.testTimings)->group("");

    // --version and --help answer without the positional arguments.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version") {
            parse.output = std::string("zelta-update ") + ZELTA_VERSION_TEXT + "\n";
            return parse;
        }
        // Anything after "--" is a positional argument, so a file named "--version" there is not
        // taken as the switch.
        if (arg == "--") {
            break;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        parse.output = app.help();
        return parse;
    } catch (const CLI::ParseError& e) {
        // Errors from CLI11 itself, such as a missing FIRMWARE or a value outside a checked range,
        // give the bad-command-line exit code with CLI11's message.
        parse.exitCode = kExitBadCommandLine;
        parse.error = CliText("IDS_CLI_BAD_COMMAND_LINE", {e.what()}) + "\n";
        return parse;
    }

    // Set before the checks below, so every early return carries this code; only the end sets 0
    // and run.
    parse.exitCode = kExitBadCommandLine;
    if (targets.empty() && options.inventory.empty()) {
        parse.error = CliText("IDS_CLI_BAD_COMMAND_LINE", {"HOST"}) + "\n";
        return parse;
    }
    std::set<std::string> devices;
    for (const std::string& target : targets) {
        std::string host;
        uint16_t port = 0;
        if (!ParseHostPort(target, host, port)) {
            parse.error = CliText("IDS_CLI_BAD_HOST", {target}) + "\n";
            return parse;
        }
        // Targets are compared after being turned into host:port, so "dev" and "dev:6666" count as
        // the same device.
        const std::string device = host + ":" + std::to_string(port);
        if (!devices.insert(device).second) {
            parse.error = CliText("IDS_CLI_DUPLICATE_HOST", {device}) + "\n";
            return parse;
        }
        // The first target also fills host and port.
        if (options.targets.empty()) {
            options.host = host;
            options.port = port;
        }
        options.targets.push_back(device);
    }
    if (maxFailures >= 0) {
        options.maxFailures = maxFailures;
    }
    std::error_code ec;
    // Fleet mode follows from more than one target, an inventory, a firmware directory, or any
    // fleet-only option that appears, even with its default value, since count() only tells
    // whether it was given.
    options.fleet = targets.size() > 1 || !options.inventory.empty() ||
                    std::filesystem::is_directory(options.firmwarePath, ec) ||
                    !options.statePath.empty() || options.resetState || logDir->count() > 0 ||
                    jobs->count() > 0 || canary->count() > 0 || failures->count() > 0;
    // A single --log file is refused only when several devices could write to it, that is, with
    // more than one target or with an inventory.
    if (options.fleet && !options.logFile.empty() &&
        (targets.size() > 1 || !options.inventory.empty())) {
        parse.error = CliText("IDS_CLI_LOG_IN_FLEET") + "\n";
        return parse;
    }
    if (!timeouts.empty() && !ParseTimeouts(timeouts, options.connectTimeoutMs,
                                            options.readTimeoutMs, options.sendTimeoutMs)) {
        parse.error = CliText("IDS_CLI_BAD_TIMEOUTS", {timeouts}) + "\n";
        return parse;
    }
    if (options.firmwarePath.empty()) {
        parse.error = CliText("IDS_CLI_BAD_COMMAND_LINE", {"FIRMWARE"}) + "\n";
        return parse;
    }
    if (!options.trustedKeys.empty()) {
        // Keys are loaded here only to check them; the error names the first rejected entry.
        const TrustedKeySet keys = LoadTrustedKeys(options.trustedKeys, {});
        if (!keys.rejected.empty()) {
            parse.error = CliText("IDS_CLI_BAD_TRUSTED_KEY", {keys.rejected.front()}) + "\n";
            return parse;
        }
    }
    if (restartWait >= 0.0) {
        options.restartWaitSeconds = restartWait;
    }
    const std::string lowerFamily = CLI::detail::to_lower(family);
    // Compared in lower case, since --family accepts any letter case; no --family gives 0.
    options.family = lowerFamily == "brn"     ? kFirmwareFamilyBRN
                     : lowerFamily == "wenlo" ? kFirmwareFamilyWenlo
                     : lowerFamily == "fnd"   ? kFirmwareFamilyFND
                                              : 0;
    // Without --lang the pre-scan value is used, which may be the environment's; anything but "de"
    // becomes "en", and the strings are loaded again for that language.
    options.language = language.empty() ? LanguageOfCommandLine(argc, argv) : language;
    if (options.language != "de") {
        options.language = "en";
    }
    LoadCliStrings(options.language);
    parse.exitCode = 0;
    parse.run = true;
    return parse;
}
