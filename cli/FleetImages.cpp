/*
 * Reads the fleet's FIRMWARE argument into a list of checked images and picks from that list per
 * family. Load checks a single file and keeps it even when it is unreadable. For a directory it
 * checks each "*.bin" file in sorted path order and keeps only the readable ones. NewestFor and
 * Has only read the list that Load leaves.
 */
#include "cli/FleetImages.h"

#include "cli/UpdatePlan.h"
#include "workflow/FirmwareFile.h"
#include "workflow/Utf8Path.h"

#include <algorithm>
#include <filesystem>

namespace {

ModuleUpdate::ImageInfo Checked(const std::string& path) {
    ModuleUpdate::ImageInfo image = ModuleUpdate::InspectImageFile(path);
    if (image.readable) {
        // The engine's own reading, shared by every module that gets this image.
        auto file = std::make_shared<FirmwareFileInfo>();
        file->path = path;
        // Only an image the engine can also inspect gets engineFile; any other image stays as
        // InspectImageFile returned it.
        if (ChooseFirmwareFile(*file, {}, {}) == FirmwareChoice::Inspected) {
            image.engineFile = file;
        }
    }
    return image;
}

bool IsBin(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Lowercasing the extension means ".BIN" and ".Bin" count as well.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".bin";
}

} // namespace

void FleetImages::Load(const std::string& firmware) {
    images_.clear();
    const std::filesystem::path path = PathFromUtf8(firmware);
    std::error_code ec;
    // An error, such as a missing path, gives false, and the path is then checked as a single
    // file.
    directory_ = std::filesystem::is_directory(path, ec);
    if (!directory_) {
        images_.push_back(Checked(firmware));
        return;
    }
    std::vector<std::string> files;
    // A listing error ends the loop without a message, and the files found so far are kept.
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && IsBin(it->path())) {
            files.push_back(Utf8FromPath(it->path()));
        }
    }
    // Sorting fixes the order of images_. Of two images with equal versions, NewestFor keeps the
    // one that comes first by name.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        ModuleUpdate::ImageInfo image = Checked(file);
        if (image.readable) {
            images_.push_back(std::move(image));
        }
    }
}

std::optional<ModuleUpdate::ImageInfo> FleetImages::NewestFor(int family) const {
    const ModuleUpdate::ImageInfo* newest = nullptr;
    for (const auto& image : images_) {
        if (!image.readable || family == 0 || image.family != family || image.version.empty()) {
            continue;
        }
        if (newest == nullptr) {
            newest = &image;
            continue;
        }
        const auto order = CompareVersionNumbers(image.version, newest->version);
        // The newer image replaces the current choice only when the versions compare and the new
        // one is greater. Versions that cannot be compared (nullopt) or are equal leave the choice
        // unchanged.
        if (order && *order > 0) {
            newest = &image;
        }
    }
    if (newest == nullptr) {
        return std::nullopt;
    }
    return *newest;
}

bool FleetImages::Has(const std::string& sha256) const {
    return std::any_of(images_.begin(), images_.end(),
                       [&](const auto& image) { return image.readable && image.sha256 == sha256; });
}
