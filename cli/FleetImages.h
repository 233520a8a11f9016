#pragma once

#include "cli/ModuleUpdate.h"

#include <optional>
#include <string>
#include <vector>

// The images of a fleet's FIRMWARE, each read and checked once: the file itself, or every
// "*.bin" of a directory (the newest one for each family is what its modules get).
class FleetImages {
public:
    // Reads FIRMWARE; a directory without a readable image gives an empty list.
    void Load(const std::string& firmware);

    bool IsDirectory() const { return directory_; }
    const std::vector<ModuleUpdate::ImageInfo>& Images() const { return images_; }
    // The newest readable image built for family (versions compared as numbers; one without a
    // version is never chosen), or nothing.
    std::optional<ModuleUpdate::ImageInfo> NewestFor(int family) const;
    // Whether one of the images has this SHA-256.
    bool Has(const std::string& sha256) const;

private:
    bool directory_ = false;
    std::vector<ModuleUpdate::ImageInfo> images_;
};
