/*
 * Reads a firmware file whole, hashes it and scans its bytes for the markers giving its firmware
 * version, operating-system version and device family. ReadFirmwareFile fills info.bytes and
 * info.sha256 or sets info.problemTextId; InspectFirmwareImage then runs InspectFirmwareBytes on
 * those same bytes, so the version shown and the bytes transferred come from one read. All
 * scanning goes through ImageView, whose reads past the end count as no match.
 */
#include "workflow/FirmwareImage.h"

#include "base/Sha256.h"

#include "workflow/Utf8Path.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// Markers as stored in the images, without their terminating zero.
constexpr std::string_view kNetWorksBanner = "NET+WORKS Version %s";
constexpr std::string_view kNetOsBanner = "NetOS:    %s";
constexpr std::string_view kDeviceMarker = "DEVICE: ";
constexpr std::string_view kOldDeviceMarker = "Device:";
constexpr std::string_view kVersionMarker = "Version: ";
constexpr std::string_view kVersionFormat = "%c.%c%c.%c";

// Distances from a marker to the text that follows it in the accepted images. They belong to the
// image format and are not derived from the marker lengths.
constexpr std::size_t kNetWorksVersionOffset = 26;
constexpr std::size_t kNetWorksMinimumTail = 30;
constexpr std::size_t kNetOsVersionOffset = 16;
constexpr std::size_t kNetOsMinimumTail = 20;
constexpr std::size_t kDeviceCodeOffset = 12;
constexpr std::size_t kVersionTextOffset = 12;
constexpr std::size_t kFormatVersionOffset = 12;

// Bounds-checked view of the image: every read beyond the end counts as not matching.
class ImageView {
public:
    // The view does not own the bytes; they must stay alive as long as the view is used.
    ImageView(const std::uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

    std::size_t Length() const { return length_; }

    // A start at the very end finds nothing, as FindBytes gets a zero length; the position
    // returned counts from the image start, not from from.
    std::optional<std::size_t> Find(std::string_view marker, std::size_t from = 0) const {
        if (from > length_) {
            return std::nullopt;
        }
        const auto found =
            FindBytes(bytes_ + from, length_ - from,
                      reinterpret_cast<const std::uint8_t*>(marker.data()), marker.size());
        if (!found) {
            return std::nullopt;
        }
        return from + *found;
    }

    bool IsByte(std::size_t pos, std::uint8_t value) const {
        return pos < length_ && bytes_[pos] == value;
    }

    bool IsDigit(std::size_t pos) const {
        return pos < length_ && bytes_[pos] >= '0' && bytes_[pos] <= '9';
    }

    bool HasAt(std::size_t pos, std::string_view text) const {
        // Checking pos against length_ first keeps length_ - pos from wrapping around.
        return pos <= length_ && length_ - pos >= text.size() &&
               std::memcmp(bytes_ + pos, text.data(), text.size()) == 0;
    }

    // The text from pos up to the next zero byte or the end of the image.
    std::string TextAt(std::size_t pos) const {
        if (pos >= length_) {
            return {};
        }
        const auto* begin = reinterpret_cast<const char*>(bytes_ + pos);
        const void* zero = std::memchr(begin, 0, length_ - pos);
        const std::size_t size = zero ? static_cast<const char*>(zero) - begin : length_ - pos;
        return std::string(begin, size);
    }

    // Unlike the other readers this does no bounds check; its one caller first proves through
    // BannerVersionBefore that the five bytes lie before the banner.
    std::string Slice(std::size_t pos, std::size_t size) const {
        return std::string(reinterpret_cast<const char*>(bytes_ + pos), size);
    }

private:
    const std::uint8_t* bytes_;
    std::size_t length_;
};

std::string DropLeadingZero(std::string version) {
    if (!version.empty() && version.front() == '0') {
        version.erase(0, 1);
    }
    return version;
}

// A version text is taken only where its first and fifth characters are digits.
bool VersionDigitsAt(const ImageView& image, std::size_t pos) {
    // For "10.23" at pos, the bytes at pos and pos + 4 are '1' and '3', both digits, so the text
    // is taken.
    return image.IsDigit(pos) && image.IsDigit(pos + 4);
}

// "04.10", three zero bytes, CR LF, then the banner at p.
bool BannerVersionBefore(const ImageView& image, std::size_t p) {
    // p > 10 keeps p - 10 from wrapping; with "04.10" in place, the caller's five-byte slice gives
    // "4.10" after DropLeadingZero.
    return p > 10 && image.IsDigit(p - 10) && image.IsDigit(p - 6) && image.IsByte(p - 5, 0) &&
           image.IsByte(p - 4, 0) && image.IsByte(p - 3, 0) && image.IsByte(p - 2, '\r') &&
           image.IsByte(p - 1, '\n');
}

} // namespace

std::optional<std::size_t> FindBytes(const std::uint8_t* buffer, std::size_t length,
                                     const std::uint8_t* pattern, std::size_t patternLength) {
    // length <= patternLength also guards the subtraction in the loop bound.
    if (patternLength == 0 || length <= patternLength) {
        return std::nullopt;
    }
    for (std::size_t pos = 0; pos < length - patternLength; ++pos) {
        if (std::memcmp(buffer + pos, pattern, patternLength) == 0) {
            return pos;
        }
    }
    return std::nullopt;
}

bool InspectFirmwareBytes(const std::uint8_t* bytes, std::size_t length, FirmwareFileInfo& info) {
    const ImageView image(bytes, length);
    bool found = false;

    // The NET+WORKS banner wins over the NetOS banner; the operating-system version is read only
    // when the image has the whole tail, 30 or 20 bytes from the banner's start.
    if (const auto p = image.Find(kNetWorksBanner)) {
        if (BannerVersionBefore(image, *p)) {
            info.version = DropLeadingZero(image.Slice(*p - 10, 5));
            found = true;
        }
        if (*p + kNetWorksMinimumTail <= length) {
            info.netOsVersion = image.TextAt(*p + kNetWorksVersionOffset);
        }
    } else if (const auto q = image.Find(kNetOsBanner)) {
        if (*q + kNetOsMinimumTail <= length) {
            info.netOsVersion = image.TextAt(*q + kNetOsVersionOffset);
        }
    }

    // The upper-case "DEVICE: " marker is tried first and the older "Device:" form only when it is
    // absent; either way the family is set even when the version already came from the banner.
    if (const auto d = image.Find(kDeviceMarker)) {
        const std::size_t code = *d + kDeviceCodeOffset;
        if (image.HasAt(code, "PLM")) {
            info.deviceType = kFirmwareFamilyWenlo;
        } else if (image.HasAt(code, "BRN")) {
            info.deviceType = kFirmwareFamilyBRN;
        }
        if (!found) {
            // The version marker is searched only from the device marker on; when the text there
            // is the format string itself rather than a version, the version is taken a fixed
            // distance further on.
            if (const auto v = image.Find(kVersionMarker, *d)) {
                const std::size_t t = *v + kVersionTextOffset;
                if (VersionDigitsAt(image, t)) {
                    info.version = DropLeadingZero(image.TextAt(t));
                    found = true;
                } else if (image.TextAt(t) == kVersionFormat &&
                           VersionDigitsAt(image, t + kFormatVersionOffset)) {
                    info.version = DropLeadingZero(image.TextAt(t + kFormatVersionOffset));
                    found = true;
                }
            }
        }
    } else if (const auto d = image.Find(kOldDeviceMarker)) {
        std::size_t code = *d + kOldDeviceMarker.size();
        // In the older form blanks and zero bytes may separate the marker from the family code, so
        // both are skipped; only this form knows the FND code.
        while (code < length && (image.IsByte(code, ' ') || image.IsByte(code, 0))) {
            ++code;
        }
        if (image.HasAt(code, "PLM")) {
            info.deviceType = kFirmwareFamilyWenlo;
        } else if (image.HasAt(code, "BRN")) {
            info.deviceType = kFirmwareFamilyBRN;
        } else if (image.HasAt(code, "FND")) {
            info.deviceType = kFirmwareFamilyFND;
        }
        if (!found) {
            if (const auto f = image.Find(kVersionFormat, *d)) {
                const std::size_t t = *f + kFormatVersionOffset;
                if (VersionDigitsAt(image, t)) {
                    info.version = DropLeadingZero(image.TextAt(t));
                    found = true;
                }
            }
        }
    }
    return found;
}

bool ReadFirmwareFile(const std::string& path, FirmwareFileInfo& info) {
    // Outputs are cleared first so a failed read leaves no bytes or digest of an earlier file.
    info.bytes.reset();
    info.sha256.clear();
    info.problemTextId.clear();
    const std::filesystem::path file = PathFromUtf8(path);
    std::error_code error;
    // Only regular files are read: a device or a pipe given as the firmware could block forever.
    if (path.empty() || !std::filesystem::exists(file, error)) {
        info.problemTextId = "IDS_IMAGE_MISSING";
        return false;
    }
    if (!std::filesystem::is_regular_file(file, error)) {
        info.problemTextId = "IDS_IMAGE_NOT_A_FILE";
        return false;
    }
    // The stream is opened before the size is taken; a failure of either reports the file
    // unreadable.
    std::ifstream stream(file, std::ios::binary);
    const auto size = std::filesystem::file_size(file, error);
    if (!stream || error) {
        info.problemTextId = "IDS_IMAGE_UNREADABLE";
        return false;
    }
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    // A size too large for memory or for a vector is caught here rather than ending the program.
    try {
        bytes->resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        info.problemTextId = "IDS_IMAGE_UNREADABLE";
        return false;
    } catch (const std::length_error&) {
        info.problemTextId = "IDS_IMAGE_UNREADABLE";
        return false;
    }
    stream.read(reinterpret_cast<char*>(bytes->data()),
                static_cast<std::streamsize>(bytes->size()));
    // A file that shrank while it was read, or that goes on beyond its size, is not what was
    // measured: refused rather than flashed in part.
    if (static_cast<std::uintmax_t>(stream.gcount()) != size || stream.peek() != EOF) {
        info.problemTextId = "IDS_IMAGE_UNREADABLE";
        return false;
    }
    // Checked only after the read, so an empty regular file is reported as empty rather than
    // unreadable.
    if (bytes->empty()) {
        info.problemTextId = "IDS_IMAGE_EMPTY";
        return false;
    }
    info.sha256 = Sha256::HexOf(bytes->data(), bytes->size());
    info.bytes = std::move(bytes);
    return true;
}

bool InspectFirmwareImage(FirmwareFileInfo& info) {
    if (!ReadFirmwareFile(info.path, info)) {
        return false;
    }
    // Reached only after a successful read, so info.bytes is set and not empty here.
    return InspectFirmwareBytes(info.bytes->data(), info.bytes->size(), info);
}
