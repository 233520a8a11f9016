/*
 * Tests the byte-wise comparison of version texts, the loader update, downgrade and
 * intermediate-loader decisions checked against it, and how each UpdateResult code maps to a text
 * identifier, success and an uncorrected MAC. Each test is a table of cases run in a loop. The
 * tables fix the expected results; no rule is re-derived here.
 */
#include "workflow/UpdateResult.h"
#include "workflow/VersionText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Cuts any comparison result down to -1, 0 or 1, so the tests do not depend on its size. For
// example Sign(-5) gives (0) - (1) = -1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// Texts are ordered by their bytes, not their numbers. "10.0" sorts before "2.03" because '1' <
// '2' at the first byte, and "7.4.10" sorts before "7.4.2". An empty text sorts before any other
// text.
TEST(CompareVersionTexts, ComparesBytesNotNumbers) {
    struct Case {
        std::string a, b;
        int sign;
    } cases[] = {
        {"10.0", "2.03", -1}, {"???", "7.4.2", 1}, {"", "1.00", -1},    {"", "", 0},
        {"2.0", "2.03", -1},  {"2.03", "2.03", 0}, {"2.03", "2.1", -1}, {"7.4.10", "7.4.2", -1},
        {"\xC3\xA9", "z", 1}, // bytes above 0x7F sort after ASCII
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(CompareVersionTexts(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, so a comparison that is not antisymmetric
        // fails here even when one direction is right.
        EXPECT_EQ(Sign(CompareVersionTexts(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(VersionRules, LoaderDecisions) {
    struct Case {
        std::string loader, netOs;
        bool loaderUpdate, downgrade;
    } cases[] = {
        {"2.02", "7.4.2", true, false}, {"2.03", "7.4.2", false, false},
        {"1.05", "???", true, false},   {"2.02", "7.4.1", false, false},
        {"", "7.5", true, false},       {"2.0", "6.9", false, true},
        {"2.03", "6.9.9", false, true}, {"1.99", "6.9", false, false},
        {"2.03", "7.0", false, false},  {"2.03", "???", false, false},
        {"10.0", "7.5", true, false}, // "10.0" sorts before "2.03" and "2.0"
        {"10.0", "6.0", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loader + " / " + c.netOs);
        EXPECT_EQ(LoaderUpdateNeeded(c.loader, c.netOs), c.loaderUpdate);
        EXPECT_EQ(DowngradeRefused(c.loader, c.netOs), c.downgrade);
    }

    // "1.00" and "1.0" land on opposite sides here, and so do "1.10" and "1.11". That shows the
    // check works on the text bytes, not on numeric value.
    struct Intermediate {
        std::string loader;
        bool needed;
    } intermediates[] = {
        {"1.05", true},  {"1.10", true}, {"1.00", false}, {"1.11", false},
        {"2.02", false}, {"1.0", true},  {"10.0", false}, {"", true},
    };
    for (const auto& c : intermediates) {
        EXPECT_EQ(IntermediateLoaderNeeded(c.loader), c.needed) << c.loader;
    }
}

// UpdateResult is built from a plain int. Codes 0 and 22 succeed with no text. Codes 17 to 21
// count as success but leave the MAC uncorrected. Codes 25 and -1 lie outside the named range, and
// the table expects them to fail with an empty text.
TEST(UpdateResult, TextIdentifiersAndOutcome) {
    struct Case {
        UpdateResult result;
        std::string id;
        bool succeeded, macUncorrected;
    } cases[] = {
        {0, "", true, false},
        {1, "", false, false},
        {2, "IDS_COMMUNICATION_PROBLEMS", false, false},
        {3, "", false, false},
        {4, "", false, false},
        {5, "IDS_FILE_OPEN_ERROR", false, false},
        {6, "IDS_FILE_READ_ERROR", false, false},
        {7, "IDS_BIOS_LOAD_ERROR", false, false},
        {8, "IDS_UPDATE_LOADER_NOT_RUNNING", false, false},
        {9, "IDS_CANNOT_CONNECT_UPDATE_LOADER", false, false},
        {10, "IDS_SENDING_FIRMWARE_ERROR", false, false},
        {11, "IDS_START_FLASHING_ERROR", false, false},
        {12, "IDS_AWAITING_FLASH_END_TIMEOUT", false, false},
        {13, "IDS_AWAITING_FLASH_END_ERROR", false, false},
        {14, "IDS_RESTARTING_DEVICE_ERROR", false, false},
        {15, "IDS_CANNOT_CONNECT_BRIDGE", false, false},
        {16, "IDS_UPDATE_LOADER_RUNNING_AFTER_FLASH", false, false},
        {17, "IDS_WRONG_MAC_FIRMWARE_TOO_OLD", true, true},
        {18, "IDS_WRONG_MAC_ERROR_READING_SN", true, true},
        {19, "IDS_WRONG_MAC_CORRECT_MAC_NOT_FOUND", true, true},
        {20, "IDS_WRONG_MAC_ERROR_SETTING_MAC", true, true},
        {21, "IDS_WRONG_MAC_ERROR_REBOOTING_ZELTA", true, true},
        {22, "", true, false},
        {23, "IDS_VERSION_MISMATCH_AFTER_UPDATE", false, false},
        {24, "IDS_IMAGE_CHANGED", false, false},
        {25, "", false, false},
        {-1, "", false, false},
    };
    // The three functions are checked separately for each code, so a code can carry a text and
    // still count as success (17 to 21).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(UpdateErrorTextId(c.result), c.id);
        EXPECT_EQ(UpdateSucceeded(c.result), c.succeeded);
        EXPECT_EQ(MacLeftUncorrected(c.result), c.macUncorrected);
    }
}

} // namespace
