#pragma once
// Where this build put the programs and the folders the tests and benchmarks use. The paths are
// constants of one source the build generates for each program (<program>_paths.cpp in its build
// folder), never definitions on the compile commands: a command that names no folder of its
// checkout is the same in every checkout, so a fresh clone (CI) finds in the compiler cache what
// another checkout of the same tree compiled.
//
// The build defines KLOV_EXE, KLOV_DB_EXE, KLOV_SERVER_EXE, KLOV_SOURCE_DIR, KLOV_BINARY_DIR,
// KLOV_RESOURCE_DIR, KLOV_STORAGE_DIR and KLOV_TEST_PG_DIR as these names, for the programs that
// use them (KLOV_EXE only where the game is built); each is a C string.
namespace testsupport::build {
extern const char* const kExe;          // klov
extern const char* const kDbExe;        // klov-db
extern const char* const kServerExe;    // klov-server
extern const char* const kSourceDir;    // the checkout
extern const char* const kBinaryDir;    // the build folder
extern const char* const kResourceDir;  // generated art, sounds, music
extern const char* const kStorageDir;   // the generated storage bucket
extern const char* const kTestPgDir;    // the tests' PostgreSQL cluster
}  // namespace testsupport::build
