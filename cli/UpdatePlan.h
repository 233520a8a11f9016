#pragma once

#include <optional>
#include <string>
#include <vector>

// What zelta-update decides after a query, before anything is written.
struct PlanInput {
    int moduleState = 0;       // 1 application, 2 update loader
    std::string appVersion;    // the module's application version; "???" or empty: unknown
    std::string loaderVersion; // empty unless the query read it (module in its loader)
    int deviceFamily = 0;      // read in this invocation, else 0
    int optionFamily = 0;      // --family, else 0
    std::string imageVersion;  // the image's own version (without a file-name fallback); empty
                               // when it cannot be read
    std::string imageNetOs;    // "???" when unknown
    int imageFamily = 0;       // 0 when the image carries no family mark
    bool force = false;
    bool allowOlder = false;
    bool allowFamilyMismatch = false;
};

enum class PlanAction { Update, Unchanged, Refuse };

struct UpdatePlan {
    PlanAction action = PlanAction::Refuse;
    // A stable word for scripts: "newer", "forced", "older-allowed", "version-unknown",
    // "module-in-loader", "same-version", "downgrade", "no-image-version", "family-mismatch",
    // "family-unknown", "loader-refuses-image".
    std::string reason;
    std::string hintId;                           // IDS_HINT_... for a refusal, else empty
    std::string messageId;                        // the text telling the decision
    std::optional<std::vector<int>> loaderImages; // unknown until the loader runs
};

UpdatePlan DecidePlan(const PlanInput& input);

// A version text under the firmware rule: trailing blanks and zero bytes removed, a leading "0"
// dropped. Empty for "???" and for an empty text.
std::string NormalizedVersion(const std::string& version);

// Compares versions as numbers, the part before the point first, then the part after it.
// Nothing when either has no number before its point.
std::optional<int> CompareVersionNumbers(const std::string& a, const std::string& b);

// "BRN", "Wenlo", "FND", or empty for an unknown family code.
std::string FamilyName(int family);
