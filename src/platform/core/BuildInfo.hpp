#pragma once
// What the build knows about itself. Defined in one generated source file (BuildInfo.cpp in the
// build folder), so a version bump or a moved build folder recompiles that file alone.
namespace core::build {

extern const char* const kVersion;      // "1.0.0"
extern const char* const kSourceDir;    // the checkout
extern const char* const kResourceDir;  // generated art, sounds, music
extern const char* const kStorageDir;   // the generated storage bucket
extern const char* const kFontFile;     // the text font

}  // namespace core::build
