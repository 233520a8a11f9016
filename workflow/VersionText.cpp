/*
 * Compares version texts byte by byte and builds the loader decisions and the shown form of a
 * version on that comparison. VersionBefore is the only ordering used, so "10.0" counts as older
 * than "2.03".
 */
#include "workflow/VersionText.h"

#include <algorithm>

int CompareVersionTexts(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    // All common bytes are equal here, so the shorter text sorts first: "7.4" against "7.4.2"
    // gives -1.
    return a.size() < b.size() ? -1 : 1;
}

bool LoaderUpdateNeeded(std::string_view loaderVersion, std::string_view netOsVersion) {
    return VersionBefore(loaderVersion, kLoaderVersionCurrent) &&
           !VersionBefore(netOsVersion, kNetOsVersionNeedingNewLoader);
}

bool DowngradeRefused(std::string_view loaderVersion, std::string_view netOsVersion) {
    return !VersionBefore(loaderVersion, kLoaderVersionRefusingOldNetOs) &&
           VersionBefore(netOsVersion, kNetOsVersionOldestAccepted);
}

bool IntermediateLoaderNeeded(std::string_view loaderVersion) {
    return VersionBefore(loaderVersion, kLoaderVersionIntermediateFrom) &&
           loaderVersion != kLoaderVersionWithoutIntermediate;
}

std::string_view ShownVersion(std::string_view version) {
    // The size check keeps a lone "0" as it is, while "01.50" becomes "1.50".
    if (version.size() > 1 && version.front() == '0') {
        version.remove_prefix(1);
    }
    return version;
}

bool VersionsDiffer(std::string_view a, std::string_view b) {
    const auto known = [](std::string_view v) { return !v.empty() && v != "???"; };
    // Both texts are compared in shown form, so "01.50" and "1.50" do not differ.
    return known(a) && known(b) && ShownVersion(a) != ShownVersion(b);
}
