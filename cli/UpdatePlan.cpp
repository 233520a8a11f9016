/*
 * Decides from the query's results and the image's own marks whether to write the image, leave the
 * module as it is, or refuse, and gives the reason. DecidePlan checks in a fixed order: the image
 * version, then the family, then the loader state, then the version order, and the first refusal
 * ends it. Each version text goes through NormalizedVersion before any comparison.
 * CompareVersionNumbers reads only the leading numbers before and after the first point. Refusals
 * carry a reason word, a message id and a hint id; the other plans carry no hint.
 */
#include "cli/UpdatePlan.h"

#include "workflow/FirmwareImage.h"
#include "workflow/VersionText.h"

namespace {

constexpr int kModuleLoader = 2;
constexpr int kLoaderImageIntermediate = 141;
constexpr int kLoaderImageV2 = 142;

// The decimal number at the start of text; nothing without a digit.
std::optional<long> LeadingNumber(const std::string& text) {
    // At most nine digits are read, so the value stays below 10^9 and fits even a 32-bit long;
    // "1234567890" gives 123456789.
    long value = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || digits >= 9) {
            break;
        }
        value = value * 10 + (c - '0');
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return value;
}

UpdatePlan Refusal(const char* reason, const char* messageId, const char* hintId) {
    UpdatePlan plan;
    plan.action = PlanAction::Refuse;
    plan.reason = reason;
    plan.messageId = messageId;
    plan.hintId = hintId;
    return plan;
}

} // namespace

// Example: "05.12 " followed by a zero byte loses the blank and the zero byte to become "05.12",
// then loses the leading zero to become "5.12". A lone "0" keeps its zero because the size must
// exceed 1, and only one zero goes, so "007" becomes "07".
std::string NormalizedVersion(const std::string& version) {
    std::string text = version;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
        text.pop_back();
    }
    if (text == "???") {
        return {};
    }
    if (text.size() > 1 && text[0] == '0') {
        text.erase(0, 1);
    }
    return text;
}

// Example: "2.10" against "2.9" has equal majors 2, then minors 10 and 9, giving 1, because the
// minor part compares as a number and not as text. A missing point, or no digit after it, counts
// as minor 0, so "2" equals "2.0". Anything after the minor number is ignored, so "2.1a" against
// "2.1b" gives 0.
std::optional<int> CompareVersionNumbers(const std::string& a, const std::string& b) {
    const std::string na = NormalizedVersion(a);
    const std::string nb = NormalizedVersion(b);
    const auto majorA = LeadingNumber(na);
    const auto majorB = LeadingNumber(nb);
    if (!majorA || !majorB) {
        return std::nullopt;
    }
    if (*majorA != *majorB) {
        return *majorA < *majorB ? -1 : 1;
    }
    const auto pointA = na.find('.');
    const auto pointB = nb.find('.');
    const long minorA =
        pointA == std::string::npos ? 0 : LeadingNumber(na.substr(pointA + 1)).value_or(0);
    const long minorB =
        pointB == std::string::npos ? 0 : LeadingNumber(nb.substr(pointB + 1)).value_or(0);
    if (minorA != minorB) {
        return minorA < minorB ? -1 : 1;
    }
    return 0;
}

std::string FamilyName(int family) {
    switch (family) {
    case kFirmwareFamilyBRN:
        return "BRN";
    case kFirmwareFamilyWenlo:
        return "Wenlo";
    case kFirmwareFamilyFND:
        return "FND";
    default:
        return {};
    }
}

UpdatePlan DecidePlan(const PlanInput& in) {
    const std::string image = NormalizedVersion(in.imageVersion);
    // Without force an unreadable image version refuses at once. With force this check passes and
    // the plan later gets the reason "version-unknown".
    if (image.empty() && !in.force) {
        return Refusal("no-image-version", "IDS_CLI_PLAN_NO_IMAGE_VERSION",
                       "IDS_HINT_NO_IMAGE_VERSION");
    }
    if (in.imageFamily != kFirmwareFamilyUnknown) {
        // The family check runs only when the image carries a family mark. A family read in this
        // invocation wins over the option's family.
        const int device = in.deviceFamily != 0 ? in.deviceFamily : in.optionFamily;
        if (device == 0) {
            return Refusal("family-unknown", "IDS_CLI_PLAN_FAMILY_UNKNOWN",
                           "IDS_HINT_FAMILY_UNKNOWN");
        }
        if (device != in.imageFamily && !in.allowFamilyMismatch) {
            return Refusal("family-mismatch", "IDS_CLI_PLAN_FAMILY_MISMATCH",
                           "IDS_HINT_FAMILY_MISMATCH");
        }
    }

    UpdatePlan plan;
    plan.action = PlanAction::Update;
    // In the loader there is no application version to compare, so the version checks below are
    // skipped and an update is planned unless the loader refuses the image. With an empty loader
    // version, loaderImages stays without a value (unknown). Otherwise an empty list means none
    // are needed, and the intermediate image is listed before kLoaderImageV2.
    if (in.moduleState == kModuleLoader) {
        if (!in.loaderVersion.empty()) {
            if (DowngradeRefused(in.loaderVersion, in.imageNetOs)) {
                return Refusal("loader-refuses-image", "IDS_CLI_PLAN_LOADER_REFUSES",
                               "IDS_HINT_LOADER_REFUSES");
            }
            plan.loaderImages = std::vector<int>{};
            if (LoaderUpdateNeeded(in.loaderVersion, in.imageNetOs)) {
                if (IntermediateLoaderNeeded(in.loaderVersion)) {
                    plan.loaderImages->push_back(kLoaderImageIntermediate);
                }
                plan.loaderImages->push_back(kLoaderImageV2);
            }
        }
        plan.reason = image.empty() ? "version-unknown" : "module-in-loader";
        plan.messageId = "IDS_CLI_PLAN_FROM_LOADER";
        return plan;
    }

    const std::string app = NormalizedVersion(in.appVersion);
    const auto order = CompareVersionNumbers(image, app);
    // Sameness is by normalized text, not by number. "5.1" and "5.1a" compare as equal numbers but
    // differ as text, so they fall through to "newer".
    if (!image.empty() && !app.empty() && image == app) {
        if (!in.force) {
            plan.action = PlanAction::Unchanged;
            plan.reason = "same-version";
            plan.messageId = "IDS_CLI_PLAN_UNCHANGED";
            return plan;
        }
        plan.reason = "forced";
        plan.messageId = "IDS_CLI_PLAN_FORCED";
        return plan;
    }
    if (order && *order < 0) {
        if (!in.allowOlder) {
            return Refusal("downgrade", "IDS_CLI_PLAN_DOWNGRADE", "IDS_HINT_DOWNGRADE");
        }
        plan.reason = "older-allowed";
        plan.messageId = "IDS_CLI_PLAN_OLDER";
        return plan;
    }
    // Reached only with force: an empty image version without force was refused at the start, and
    // its order is nothing.
    if (image.empty()) {
        plan.reason = "version-unknown";
        plan.messageId = "IDS_CLI_PLAN_FORCED";
        return plan;
    }
    // Also reached when the module's version is unreadable, and when the two versions are equal as
    // numbers but differ as text.
    plan.reason = "newer";
    plan.messageId = "IDS_CLI_PLAN_UPDATE";
    return plan;
}
