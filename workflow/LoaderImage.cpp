/*
 * Copies one of the embedded update-loader images, found by resource number, into bytes, which is
 * cleared first so that every failure returns it empty.
 */
#include "workflow/LoaderImage.h"

#include "base/EmbeddedBlob.h"

// Generated from the update-loader images 141 and 142 by the build.
extern const EmbeddedBlob kEmbeddedLoaderImages[];

namespace {

constexpr int kFirstLoaderResource = 141;

} // namespace

UpdateResult LoadLoaderImage(int which, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (which != kLoaderImageIntermediate && which != kLoaderImageV2) {
        return kUpdateLoaderImageError;
    }
    const EmbeddedBlob* blob =
        FindEmbeddedBlob(kEmbeddedLoaderImages, kFirstLoaderResource + which);
    // A missing blob and an empty one both fail.
    if (blob == nullptr || blob->size == 0) {
        return kUpdateLoaderImageError;
    }
    bytes.assign(blob->data, blob->data + blob->size);
    return kUpdateOk;
}
