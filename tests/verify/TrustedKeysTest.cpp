/*
 * Tests where trusted keys are looked for and how they are gathered. TrustedKeyDirectories builds
 * its list from an injected environment lookup, so no real variables are read. LoadTrustedKeys
 * takes given values, either key file paths or bare base64, and then every .pub entry of the given
 * directories. It keeps each key once and lists what could not be read in rejected.
 */
#include "workflow/TrustedKeys.h"

#include "VerifyTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const std::string kKeyA = "RWTBzNMB47J5qqNRg4C+Hxw7s1NFuO93Dfe6w6VilSjEzjTaeA2EX5wD";
const std::string kKeyB = "RWR2HPCSn8qUHzHRtpAlmr9Oq/JMvspSZXmPVWpO7LXsatVSjicVFI2X";
const std::string kIdA = "AA79B2E301D3CCC1";
const std::string kIdB = "1F94CA9F92F01C76";

// The hex ids in the set's own order, so comparisons also check the order in which keys were
// gathered.
std::vector<std::string> Ids(const TrustedKeySet& set) {
    std::vector<std::string> ids;
    for (const MinisignPublicKey& key : set.keys) {
        ids.push_back(MinisignKeyIdHex(key.keyId));
    }
    return ids;
}

TEST(TrustedKeys, DirectoriesFollowTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
#ifdef _WIN32
        {{{"APPDATA", "C:\\Users\\op\\AppData\\Roaming"}, {"PROGRAMDATA", "C:\\ProgramData"}},
         {"C:\\Users\\op\\AppData\\Roaming\\Orbel\\ZeltaUpdater\\keys",
          "C:\\ProgramData\\Orbel\\ZeltaUpdater\\keys"}},
        {{{"PROGRAMDATA", "C:\\ProgramData"}}, {"C:\\ProgramData\\Orbel\\ZeltaUpdater\\keys"}},
        {{}, {}},
#else
        {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/op"}},
         {"/cfg/Orbel/ZeltaUpdater/keys", "/etc/zelta/keys"}},
        {{{"HOME", "/home/op"}}, {"/home/op/.config/Orbel/ZeltaUpdater/keys", "/etc/zelta/keys"}},
        {{}, {"/etc/zelta/keys"}},
#endif
    };
    // Names missing from the case's map read as empty strings. On non-Windows the cases expect the
    // system directory always to be listed and XDG_CONFIG_HOME to be preferred over HOME/.config.
    // On Windows nothing is listed when the variables are unset.
    for (const Case& c : cases) {
        const auto lookup = [&](const char* name) {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? std::string() : it->second;
        };
        EXPECT_EQ(TrustedKeyDirectories(lookup), c.expected);
    }
}

TEST(TrustedKeys, ValuesThenEveryPubFileOfEachDirectory) {
    TempDir dir;
    const std::string keyFileA = "untrusted comment: minisign public key " + kIdA + "\n" + kKeyA;
    WriteFile(dir / "given.pub", keyFileA + "\n");
    WriteFile(dir / "user/b.pub",
              "untrusted comment: minisign public key " + kIdB + "\r\n" + kKeyB + "\r\n");
    // Same key text as given.pub without a final line end, so the duplicate is recognised by the
    // key itself, not by the file's bytes.
    WriteFile(dir / "user/a-again.pub", keyFileA); // the same key once more: kept once
    WriteFile(dir / "user/broken.pub", "untrusted comment: cut\n");
    WriteFile(dir / "user/notes.txt", "not a key"); // not a .pub file: not read
    // A directory whose name ends in .pub is still an entry of the key directory and is expected
    // in rejected.
    std::filesystem::create_directories(dir / "user/dir.pub");

    // Values are read before directories, so the ids come out A (given.pub), then B (the bare
    // value). The duplicates found later in user/ add nothing. A missing value is rejected under
    // the text it was given as, while the missing directory is not reported at all.
    const TrustedKeySet set =
        LoadTrustedKeys({(dir / "given.pub").string(), kKeyB, "no-such-file.pub", "RWTnotakey"},
                        {(dir / "user").string(), (dir / "missing").string()});
    EXPECT_EQ(Ids(set), (std::vector<std::string>{kIdA, kIdB}));
    EXPECT_EQ(set.rejected, (std::vector<std::string>{"no-such-file.pub", "RWTnotakey",
                                                      (dir / "user" / "broken.pub").string(),
                                                      (dir / "user" / "dir.pub").string()}));

    EXPECT_TRUE(LoadTrustedKeys({}, {}).keys.empty());
}

} // namespace
