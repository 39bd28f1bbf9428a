#pragma once
// Reading the store of a finished run with the operators' tool, as an operator would: `klov-db get`.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "support/Files.hpp"

namespace testsupport {

#ifdef KLOV_DB_EXE
// `klov-db --store STORE get ARGS` as JSON (a failed run or an answer that is not JSON fails the test).
inline nlohmann::json klovDbGet(const std::filesystem::path& store, const std::string& args) {
    auto run = runCommand(std::string(KLOV_DB_EXE) + " --store '" + store.string() + "' get " + args + " 2>/dev/null");
    EXPECT_EQ(run.status, 0) << args << ": " << run.output;
    nlohmann::json out = nlohmann::json::parse(run.output, nullptr, false);
    EXPECT_FALSE(out.is_discarded()) << args << ": not JSON: " << run.output;
    return out;
}
#endif

}  // namespace testsupport
