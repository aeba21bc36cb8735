// The photos of the demo members: small pictures shipped with the back office and copied into the photo
// folder when the demo data is seeded, so that /tupian/ serves them.
#pragma once

#include <string>

namespace Server {

// The folder of the shipped demo photos (set at build time).
std::string DemoPhotoSource();

// Copies every file of `sourceFolder` that `photoFolder` lacks into it (creating the folder); files already
// there are kept as they are. False when the folder cannot be created or a file cannot be copied.
[[nodiscard]] bool ProvideDemoPhotos(const std::string& photoFolder, const std::string& sourceFolder);

}  // namespace Server
