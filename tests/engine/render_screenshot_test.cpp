/*
 * Runs the game's executable through the shell without a window and checks the picture it saves
 * and its exit status. Without KLOV_EXE there is no test here.
 */
#include <gtest/gtest.h>

#include <SDL_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef KLOV_EXE
namespace {
int runKlov(const std::string& args) {
    std::string cmd = std::string("'") + KLOV_EXE + "' " + args + " >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    // A normal exit status is never negative, so -1 cannot be mistaken for one.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}
}  // namespace

TEST(RenderScreenshot, HeadlessRunWritesAPngOfTheFrame) {
    // The process id keeps test runs at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("klov_shot_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto file = dir / "frame.png";
    ASSERT_EQ(runKlov("--headless --frames 3 --size 90x160 --data-dir '" + dir.string() + "' --screenshot '" +
                      file.string() + "'"),
              0);
    SDL_Surface* shot = IMG_Load(file.c_str());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, 90);
    EXPECT_EQ(shot->h, 160);
    SDL_FreeSurface(shot);

    // A place that cannot be written is an error, not a silent success.
    EXPECT_NE(runKlov("--headless --frames 1 --size 90x160 --data-dir '" + dir.string() + "' --screenshot '" +
                      (dir / "missing" / "frame.png").string() + "'"),
              0);
    std::filesystem::remove_all(dir);
}
#endif
