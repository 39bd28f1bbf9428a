#include <gtest/gtest.h>

#include <SDL_image.h>

#include <filesystem>
#include <string>

#include "support/Files.hpp"
#include "support/TempFolder.hpp"

#ifdef KLOV_EXE
namespace {
int runKlov(const std::string& args) {
    return testsupport::runCommand(std::string("'") + KLOV_EXE + "' " + args + " >/dev/null 2>&1").status;
}
}  // namespace

TEST(RenderScreenshot, HeadlessRunWritesAPngOfTheFrame) {
    testsupport::TempFolder folder;
    const auto& dir = folder.path();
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
}
#endif
