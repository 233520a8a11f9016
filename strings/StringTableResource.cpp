/*
 * Copies the embedded string table with the given resource id into the caller's string. When the
 * id is not in the build's blob table, the string is left as it was.
 */
#include "strings/StringTableResource.h"

#include "base/EmbeddedBlob.h"

// Generated from resources/strings/<id>.xml by the build.
extern const EmbeddedBlob kEmbeddedStringTables[];

bool ReadStringTableResource(int resourceId, std::string& bytes) {
    const EmbeddedBlob* blob = FindEmbeddedBlob(kEmbeddedStringTables, resourceId);
    if (blob == nullptr) {
        return false;
    }
    bytes.assign(reinterpret_cast<const char*>(blob->data), blob->size);
    return true;
}
