// The whole game end to end, headless, from an empty data folder: sign up, accept an invite given
// at start, race a stage; then, at the next start, see the stage on its board, open the overview and
// the championship, replay the stage from the picker, and quit.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Files.hpp"
#include "support/TempFolder.hpp"

#if defined(KLOV_EXE) && defined(KLOV_DB_EXE)

namespace {

using testsupport::quoted;

TEST(WholeGame, FromSignUpToTheBoardsAndAReplay) {
    testsupport::TempFolder dir;
    const auto data = dir / "data";
    std::filesystem::create_directories(data);
    const std::string db = std::string(KLOV_DB_EXE) + " --store " + quoted(data / "store.sqlite") + " ";
    // The friend of the invite and the championship the back end computes, written by the operators' tool.
    ASSERT_EQ(testsupport::runCommand(db + "set Player/anna '{\"pilota\":\"ANNA\",\"country\":\"FR\",\"carSelected\":{\"3\":\"pink\"}}' 2>&1").status, 0);
    ASSERT_EQ(testsupport::runCommand(db + "set Championship/3/anna '{\"pilota\":\"ANNA\",\"country\":\"FR\",\"cup1st\":1,"
                                           "\"cup2nd\":0,\"cup3rd\":0,\"cupkm1st\":0,\"cupkm2nd\":0,\"cupkm3rd\":0,"
                                           "\"medal1st\":2,\"medal2nd\":0,\"medal3rd\":0,\"points\":120}' 2>&1")
                  .status,
              0);
    const std::string scripts = std::string(KLOV_SOURCE_DIR) + "/tests/app/";
    // The test driver name races the short stages of the test stage database; the scripts never
    // steer through the traffic, so the seed is one whose opponents leave the car a life.
    const std::string game = "env -u KLOV_DATA_DIR -u KLOV_STORE '" KLOV_EXE "' --headless --seed 3 --test-drivers 'MARIO ROSSI' --data-dir " +
                             quoted(data);
    auto first = testsupport::runCommand(game + " --link 'https://klov.racing/invite?id=anna' --script '" + scripts +
                                         "whole_game_first_run.klov' 2>&1");
    ASSERT_EQ(first.status, 0) << first.output;
    auto friends = testsupport::runCommand(db + "get Player/anna/Friends 2>/dev/null");
    EXPECT_NE(friends.output.find("\"\""), std::string::npos) << friends.output;

    auto next = testsupport::runCommand(game + " --script '" + scripts + "whole_game_next_run.klov' 2>&1");
    ASSERT_EQ(next.status, 0) << next.output;
}

}  // namespace

#endif
