#pragma once
// Downloads from file storage into the local cache files of the persistent data folder, and the
// pictures made from them. dbManager's Download* calls are built on these.
//
// - Each download writes a file of its own and renames it over the cache file only once it is
//   complete, on the main thread, so no reader (a stage database query, another download sharing
//   the cache file) ever sees a half-written file, and each download decodes its own bytes.
// - Only a network failure (or no network at all) counts as a lost connection: it sets
//   clsOptions::connectionError and asks for the "Login" scene. A missing object, a name refused by
//   the check or an undecodable picture is logged and the field keeps its picture.
// - Pictures are decoded off the main thread; the field is set on the main thread once the picture
//   is ready. A completion older than the latest request for the same field (one made while it was
//   still decoding included) is dropped.
// - The returned task never fails.
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/clsOptions.hpp"
#include "platform/backend/Task.hpp"
#include "platform/core/Services.hpp"

namespace foundation {

// How the texture of a downloaded picture is set up.
enum class PictureSetUp {
    A,  // presentation pictures: the engine's default filtering
    B,  // end-stage, curve and tutorial pictures: point filtering
};

struct PictureRequest {
    std::string objectPath;  // in the storage bucket, from its root: "/Curve/hairpin.jpg"
    std::string localName;   // the cache file in the persistent data folder: "hairpin.jpg"
    PictureSetUp setUp = PictureSetUp::A;
    clsOptions::Picture* field = nullptr;  // the game-state field that receives the picture
};

backend::Task<void> downloadPicture(const core::Services& services, const PictureRequest& request);
// The stage database for clsOptions::pilotName, into the file the queries read.
backend::Task<void> downloadStageDatabase(const core::Services& services);

// The picture of a cache file, set up as the operation says; nullptr (logged) when it cannot be read.
clsOptions::Picture pictureFromFile(const std::filesystem::path& file, PictureSetUp setUp);

// Asks for the "Login" scene (when an engine runs on the context) after a lost connection.
void reportLostConnection(const core::Services& services, const std::string& message);

// Quitting: joins the thread that decodes downloaded pictures (the decodes queued still run); no
// picture is decoded afterwards.
void stopDecoding();

}  // namespace foundation
