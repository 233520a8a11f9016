#include "base/Utf8Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A UTF-8 name outside every narrow code page (Latin, Greek, CJK) must reach the file system
// unchanged: written through one helper, listed, and read back through the other.
TEST(Utf8Path, NonAsciiNamesSurviveTheFileCalls) {
    const std::string dir = Utf8FromPath(std::filesystem::temp_directory_path()) + "/";
    for (const std::string name : {"zelta-plain.bin",
                                   "zelta-Gr\xC3\xBC\xC3\x9F"
                                   "e.bin",
                                   "zelta-\xCE\xB1\xCE\xB2-\xE6\x97\xA5\xE6\x9C\xAC.bin"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + name;
        std::FILE* f = OpenFileUtf8(path, "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_GE(std::fputs("firmware", f), 0);
        std::fclose(f);

        bool listed = false;
        for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(dir)))
            listed = listed || Utf8FromPath(entry.path().filename()) == name;
        EXPECT_TRUE(listed);

        {
            std::ifstream in(PathFromUtf8(path), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            EXPECT_EQ(text, "firmware");
        } // closed: Windows removes no open file
        EXPECT_TRUE(std::filesystem::remove(PathFromUtf8(path)));
    }
    EXPECT_EQ(OpenFileUtf8(dir + "no-such-dir/x.bin", "rb"), nullptr);
    EXPECT_EQ(OpenFileUtf8(dir + "x.bin", nullptr), nullptr);
}

} // namespace
