/*
 * Copies the shipped demo pictures into the photo folder, skipping any name already present there,
 * so seeding the demo data does not overwrite an existing photo.
 */
#include "server/DemoPhotos.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Server {

std::string DemoPhotoSource() {
    return VELMARINDO_DEMO_PHOTOS;
}

bool ProvideDemoPhotos(const std::string& photoFolder, const std::string& sourceFolder) {
    std::error_code error;
    fs::create_directories(photoFolder, error);
    if (error) return false;
    bool ok = true;
    // An unreadable source folder gives no entries and leaves `error` set, so the final check
    // returns false.
    for (const fs::directory_entry& entry : fs::directory_iterator(sourceFolder, error)) {
        if (!entry.is_regular_file()) continue;
        const fs::path target = fs::path(photoFolder) / entry.path().filename();
        if (fs::exists(target, error)) continue;
        if (!fs::copy_file(entry.path(), target, error)) ok = false;
    }
    return ok && !error;
}

}  // namespace Server
