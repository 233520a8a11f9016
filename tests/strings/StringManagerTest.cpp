/*
 * Tests the string store, which a singleton StringManager holds for every test: a base XML table
 * is loaded, a second table is merged over it, and English is selected before each test. The
 * lookup cases show that ids, sections and languages match regardless of case, that two-character
 * escapes and XML entities are decoded, and that a missing translation gives back the id while a
 * missing section gives back the section argument. Further tests cover the free shorthand
 * functions, rejected tables, mapping a locale to a language code and, off Windows, picking the
 * config directories from environment variables.
 */
#include "strings/StringManager.h"
#include "strings/CTevnoTools.h"
#include "strings/SectionStrings.h"
#include "strings/SystemPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Escapes are stored as two characters and decoded at lookup; the first table starts with a
// byte-order mark.
constexpr const char* kBaseTable = "\xEF\xBB\xBF"
                                   R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <stringtable>
    <default>
      <IDS_OK><de>OK</de><en>OK</en></IDS_OK>
      <IDS_CLOSE><de>Schließen\tAlt+F4</de><en>Close\tAlt+F4</en></IDS_CLOSE>
      <IDS_LINES><en>one\ntwo\r\nthree\0</en></IDS_LINES>
      <IDS_BLANKS><en>  Failed to open connection: </en></IDS_BLANKS>
      <IDS_EMPTY_EN><de>leer</de><en></en></IDS_EMPTY_EN>
      <IDS_ENTITIES><en>&lt;&lt; Start &amp; "go"</en></IDS_ENTITIES>
      <IDS_REPLACED><de>alt</de><en>old</en></IDS_REPLACED>
      <IDS_TWICE><en>first</en></IDS_TWICE>
      <ids_twice><de>zweites</de></ids_twice>
    </default>
    <Errors>
      <IDS_ERR_OK><de>Kein Fehler</de><en>No error</en><fr>Aucune erreur</fr></IDS_ERR_OK>
      <IDS_ERR_DEVICE_BUSY><de>Gerät ist belegt</de><en>device is busy</en></IDS_ERR_DEVICE_BUSY>
    </Errors>
  </stringtable>
</root>
)";

// Merged over the base table by AddStringTableFromData. Its upper-case DEFAULT joins the base
// default section and replaces only the en text of IDS_REPLACED, so de still gives "alt"; Dialogs
// is a new section whose &amp; decodes to "&OK".
constexpr const char* kAddedTable = R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <stringtable>
    <DEFAULT>
      <IDS_REPLACED><en>new</en></IDS_REPLACED>
    </DEFAULT>
    <Dialogs>
      <IDS_OK><de>&amp;OK</de><en>&amp;OK</en></IDS_OK>
    </Dialogs>
  </stringtable>
</root>
)";

// Since the store is shared, every SetUp replaces its content: Load must come before Add, because
// Add merges over whatever Load left. Setting the language last makes an empty language argument
// mean "en".
class StringManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CTevnoTools::Initialize(0);
        ASSERT_TRUE(strings().LoadStringTableFromData(kBaseTable));
        ASSERT_TRUE(strings().AddStringTableFromData(kAddedTable));
        ASSERT_TRUE(strings().SetLanguage("en"));
    }
    static StringManager& strings() { return StringManager::Instance(); }
};

// One lookup row: an empty section means the default section, and an empty language means the
// current one.
struct Lookup {
    const char* id;
    const char* section;
    const char* language;
    const char* expected;
};

TEST_F(StringManagerTest, Lookups) {
    // IDS_EMPTY_EN shows that an en element with no text yields "", not the id; only a language
    // with no element at all falls back to the id.
    const Lookup cases[] = {
        {"IDS_OK", "", "", "OK"},
        {"ids_ok", "DeFault", "EN", "OK"},
        {"IDS_CLOSE", "", "", "Close\tAlt+F4"},
        {"IDS_CLOSE", "", "de", "Schließen\tAlt+F4"},
        {"IDS_LINES", "", "", "one\ntwo\r\nthree"},
        {"IDS_BLANKS", "", "", "  Failed to open connection: "},
        {"IDS_EMPTY_EN", "", "", ""},
        {"IDS_EMPTY_EN", "", "fr", "IDS_EMPTY_EN"},
        {"IDS_OK", "", "fr", "IDS_OK"},
        {"IDS_ENTITIES", "", "", "<< Start & \"go\""},
        {"IDS_NO_SUCH_ID", "", "", "IDS_NO_SUCH_ID"},
        {"IDS_OK", "NoSuchSection", "", "NoSuchSection"},
        // merged: replaced where the later table speaks, kept where it does not
        {"IDS_REPLACED", "", "en", "new"},
        {"IDS_REPLACED", "", "de", "alt"},
        {"IDS_OK", "dialogs", "", "&OK"},
        // a second element of the same name merges into the first
        {"IDS_TWICE", "", "en", "first"},
        {"IDS_TWICE", "", "de", "zweites"},
        {"IDS_ERR_OK", "Errors", "fr", "Aucune erreur"},
        {"IDS_ERR_DEVICE_BUSY", "Errors", "fr", "IDS_ERR_DEVICE_BUSY"},
    };
    // All rows share one assertion, so the id, section and language are streamed to say which row
    // failed.
    for (const Lookup& c : cases) {
        EXPECT_EQ(strings().GetString(c.id, c.section, c.language), c.expected)
            << c.id << " / " << c.section << " / " << c.language;
    }
}

// The free functions and SectionStrings act on the same singleton. An empty code is refused and
// leaves "en" in place. A SectionStrings with no language follows the current one, so Errors gives
// the fr text first and the de text later.
TEST_F(StringManagerTest, LanguageSwitchAndShorthands) {
    EXPECT_FALSE(SetLanguage(""));
    EXPECT_EQ(GetLanguage(), "en");

    EXPECT_TRUE(SetLanguage("fr"));
    EXPECT_EQ(GetLanguage(), "fr");
    EXPECT_EQ(GetString("IDS_OK"), "IDS_OK");
    EXPECT_EQ(SectionStrings("Errors").GetString("IDS_ERR_OK"), "Aucune erreur");

    EXPECT_TRUE(SetLanguage("de"));
    EXPECT_EQ(GetString("IDS_CLOSE"), "Schließen\tAlt+F4");
    EXPECT_EQ(SectionStrings("Dialogs", "en").GetString("IDS_OK"), "&OK");
    EXPECT_EQ(SectionStrings("Errors").GetString("IDS_ERR_OK"), "Kein Fehler");
}

// Load replaces the whole store, so the default section no longer exists and the section argument
// is returned: empty when omitted, "default" when given, while "other" finds Other despite the
// case.
TEST_F(StringManagerTest, MissingDefaultSectionGivesTheEmptySectionArgument) {
    ASSERT_TRUE(strings().LoadStringTableFromData(
        "<root><stringtable><Other><IDS_OK><en>x</en></IDS_OK></Other></stringtable></root>"));
    EXPECT_EQ(strings().GetString("IDS_OK"), "");
    EXPECT_EQ(strings().GetString("IDS_OK", "default"), "default");
    EXPECT_EQ(strings().GetString("IDS_OK", "other"), "x");
}

// Unclosed, non-XML, empty and stringtable-less inputs, and a table number that loads nothing,
// must all fail without touching the store. The last two checks still see the base text and the
// merged "new".
TEST_F(StringManagerTest, RejectedTablesLeaveTheStoreUnchanged) {
    const char* rejectedLoads[] = {"<root><stringtable><default>", "not xml at all", ""};
    for (const char* xml : rejectedLoads) {
        EXPECT_FALSE(strings().LoadStringTableFromData(xml)) << xml;
        EXPECT_FALSE(strings().AddStringTableFromData(xml)) << xml;
    }
    EXPECT_FALSE(strings().AddStringTableFromData(
        "<root><default><IDS_OK><en>changed</en></IDS_OK></default></root>"));
    EXPECT_FALSE(strings().LoadStringTable(999));
    EXPECT_FALSE(strings().AddStringTable(999));

    EXPECT_EQ(strings().GetString("IDS_OK"), "OK");
    EXPECT_EQ(strings().GetString("IDS_REPLACED"), "new");
}

// Any locale beginning with a de language part maps to de; every other locale, "C" and the empty
// string included, maps to en.
TEST(SystemLanguage, GermanLocalesGiveDeAllOthersEn) {
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE", "de"}, {"de_AT", "de"}, {"de_CH", "de"}, {"de", "de"},
        {"en_US", "en"}, {"fr_FR", "en"}, {"C", "en"},     {"", "en"},
    };
    for (const auto& [locale, expected] : cases) {
        EXPECT_EQ(LanguageCodeForLocale(locale), expected) << locale;
    }
}

} // namespace

#ifndef _WIN32
// Sets environment variables for one scope and restores them afterwards.
class ScopedEnvironment {
public:
    // The earlier value is saved before each change, and the destructor restores in reverse order,
    // so a name set twice in one scope still gets its original value back; had tells an unset name
    // from one set to empty, and a null value unsets.
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) {
                setenv(it->name, it->value.c_str(), 1);
            } else {
                unsetenv(it->name);
            }
        }
    }

private:
    struct Saved {
        // The pointer is kept as given and is used again in the destructor, so the name must
        // outlive the object; the tests pass string literals.
        const char* name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// An absolute XDG_CONFIG_HOME is used directly; otherwise HOME/.config is used, with Orbel
// appended in both cases, and the result is empty when neither variable applies. The system
// directory does not depend on these variables.
TEST(SystemPlatform, PerUserConfigDirectoryFollowsXdgConfigHomeElseHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/cfg", "/home/op", "/cfg/Orbel"},
        {nullptr, "/home/op", "/home/op/.config/Orbel"},
        {"", "/home/op", "/home/op/.config/Orbel"},
        // A relative XDG_CONFIG_HOME is not one.
        {"relative", "/home/op", "/home/op/.config/Orbel"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Declared inside the loop so the variables are restored before the next case sets them.
        ScopedEnvironment env;
        env.Set("XDG_CONFIG_HOME", c.xdg);
        env.Set("HOME", c.home);
        EXPECT_EQ(PerUserConfigDirectory(), c.expected);
    }
    EXPECT_EQ(SystemConfigDirectory(), "/etc/zelta");
}
#endif
