#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Device families a firmware image is built for; the same codes as the host device's family.
enum FirmwareFamily : int {
    kFirmwareFamilyUnknown = 0,
    kFirmwareFamilyBRN = 1,
    kFirmwareFamilyWenlo = 2,
    kFirmwareFamilyFND = 3,
};

// What the run knows about the chosen firmware file.
struct FirmwareFileInfo {
    std::string path;                        // full path; empty while no file is chosen
    std::string version;                     // display version, "???" while unknown
    std::string netOsVersion;                // operating-system version, "???" while unknown
    int deviceType = kFirmwareFamilyUnknown; // FirmwareFamily the image is built for
    std::string imageVersion;                // the version without the file name, "???" unknown

    // The file as it was read once, whole: its bytes are what the update transfers.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::string sha256;        // of bytes, 64 lower-case hex digits; empty when not read
    std::string problemTextId; // why the file cannot be flashed; empty when it can
    // deviceType is the file-name fallback's default: no family is named anywhere.
    bool familyGuessed = false;
};

// Reads the file at path whole into info (bytes, sha256). A missing file, one that is not a
// regular file, one that cannot be read whole and an empty one set info.problemTextId and give
// false.
bool ReadFirmwareFile(const std::string& path, FirmwareFileInfo& info);

// Plain forward search for pattern in buffer. It tries the start positions 0 up to, but not
// including, length - patternLength, so a pattern that ends exactly at the end of the buffer is
// not found, and a buffer no longer than the pattern finds nothing. An empty pattern finds
// nothing either.
std::optional<std::size_t> FindBytes(const std::uint8_t* buffer, std::size_t length,
                                     const std::uint8_t* pattern, std::size_t patternLength);

// Searches the image bytes for the version, operating-system and device markers. Sets
// info.version (without any file-name suffix), info.netOsVersion and info.deviceType where it
// finds them and leaves them unchanged otherwise. True only when it found the firmware version.
bool InspectFirmwareBytes(const std::uint8_t* bytes, std::size_t length, FirmwareFileInfo& info);

// Reads the file at info.path whole (ReadFirmwareFile) and inspects it. A file that cannot be
// flashed gives false with info.problemTextId set and the markers unchanged.
bool InspectFirmwareImage(FirmwareFileInfo& info);
