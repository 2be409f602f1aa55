// A "config.xml" that is there but cannot be read: the game starts on the default settings, one line of
// log.txt says so, and the file stays as it was for the player to mend or Fenwick to replace.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "demo/support/demo_game.h"
#include "settings_tool/AppSetting.h"

namespace {

struct UnreadableFile {
    const char* name;
    std::string contents;
};

void PrintTo(const UnreadableFile& file, std::ostream* os) { *os << file.name; }

class UnreadableConfig : public demo::DemoGame, public ::testing::WithParamInterface<UnreadableFile> {
protected:
    void PrepareFolder() override { std::ofstream("config.xml", std::ios::binary) << GetParam().contents; }
};

TEST_P(UnreadableConfig, StartsOnTheDefaultsAndSaysSoOnce) {
    const std::string log = Log(), line = "config.xml could not be read";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
    EXPECT_NE(log.find("the defaults are used"), std::string::npos) << log;
    uint32_t width = 0, height = 0;
    GetAppSetting().GetFullScreenSize(width, height);
    EXPECT_TRUE(GetAppSetting().IsPlayMovie());
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    std::ifstream in("config.xml", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), GetParam().contents);
}

INSTANTIATE_TEST_SUITE_P(Demo, UnreadableConfig,
                         ::testing::Values(UnreadableFile{"Garbled", "\x89PNG\r\n\x1a\nFullWidth 1280\n"},
                                           UnreadableFile{"Empty", ""}),
                         [](const ::testing::TestParamInfo<UnreadableFile>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
