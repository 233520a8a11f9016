/*
 * Tests the parsing of minisign public keys and signature files, and the checking of signatures
 * against sets of keys, using a key and signatures recorded from the minisign program. Replaced
 * makes each bad input differ from a good recorded text by a single edit, and Key turns a key text
 * into a parsed key, recording a test failure if it does not parse. ParseMinisignSignature returns
 * 0 when a file parses and otherwise the 1-based line at fault, and those line numbers are what
 * the cases check.
 */
#include "workflow/MinisignFiles.h"
#include "workflow/MinisignVerifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A key pair's public half and two signatures of "hello\n" recorded from the minisign program:
// the prehashed form with the trusted comment "trusted one", and the plain (legacy) form.
const std::string kKeyBase64 = "RWTBzNMB47J5qqNRg4C+Hxw7s1NFuO93Dfe6w6VilSjEzjTaeA2EX5wD";
// The .pub file form: a comment line naming the key id, then the base64 key line.
const std::string kKeyFile =
    "untrusted comment: minisign public key AA79B2E301D3CCC1\n" + kKeyBase64 + "\n";
// A second, unrelated key with a different key id, used where a key must not match.
const std::string kOtherKey = "RWR2HPCSn8qUHzHRtpAlmr9Oq/JMvspSZXmPVWpO7LXsatVSjicVFI2X";
const std::string kMessage = "hello\n";
const std::string kPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RUTBzNMB47J5qruLq13jtIHbT/5isxBeP8Pq8IttmGKrbtY5G7+dBX1OB6I5wSGhCaZ8TbYqZZDnjpNeZK1AUCJ+wj33"
    "Pdqwwg4=\n"
    "trusted comment: trusted one\n"
    "jflD+XH601QBHoNiOmmros/cX7TVX7ZjKxglxef3eUB2fxct2rwhgU1nPXj0jfwH5g3nLBT+6khovO8gK5tUAw==\n";
const std::string kPlain =
    "untrusted comment: signature from minisign secret key\n"
    "RWTBzNMB47J5qtKCS2yR+U1Z99Rhdul5iv+JAytNwiKonJSqh0N7lCyhAtUmtz0YEkVlrnmGHWid+hM8X0ggrfsAhNTX"
    "f/lbMw4=\n"
    "trusted comment: timestamp:1797136150\tfile:f\n"
    "z/BDHoNf7mFdKAemFN/h8DHOBWHQf9j/nhEcfGgb9NYCaVTi7gpoClcO7TbZwgDDW+vw6UIcd6Sz3hnc9a0JBQ==\n";

// Only the first occurrence is replaced. A missing `from` records a failure but returns the text
// unchanged, so the remaining cases still run.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// EXPECT rather than ASSERT lets the test continue; a key that fails to parse comes back
// default-constructed.
MinisignPublicKey Key(const std::string& text) {
    MinisignPublicKey key;
    EXPECT_TRUE(ParseMinisignPublicKey(text, key));
    return key;
}

TEST(MinisignFiles, ReadsPublicKeysAsTextOrFile) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    };
    // "a path" is refused because the text is parsed as a key and never opened as a file. In the
    // CR LF case Replaced changes only the first "\n", so only the comment line ends in CR LF.
    // "two key lines" shows that a second key after the first is refused rather than ignored.
    const Case cases[] = {
        {"bare base64", kKeyBase64, true},
        {"bare with blanks around", "  " + kKeyBase64 + "\r\n", true},
        {".pub file", kKeyFile, true},
        {".pub file with CR LF", Replaced(kKeyFile, "\n", "\r\n"), true},
        {"empty", "", false},
        {"comment only", "untrusted comment: minisign public key AA79B2E301D3CCC1\n", false},
        {"two key lines", kKeyFile + kOtherKey + "\n", false},
        {"prehashed algorithm marker", "RUTBzNMB47J5qqNRg4C+Hxw7s1NFuO93Dfe6w6VilSjEzjTaeA2EX5wD",
         false},
        {"a byte short", "RWTBzNMB47J5qqNRg4C+Hxw7s1NFuO93Dfe6w6VilSjEzjTaeA2EX5w=", false},
        {"not base64", std::string(56, '!'), false},
        {"a path", "/etc/zelta/keys/release.pub", false},
    };
    for (const Case& c : cases) {
        MinisignPublicKey key;
        EXPECT_EQ(ParseMinisignPublicKey(c.text, key), c.ok) << c.what;
    }
    // The key id reads as in the key file's comment.
    EXPECT_EQ(MinisignKeyIdHex(Key(kKeyFile).keyId), "AA79B2E301D3CCC1");
    EXPECT_EQ(MinisignKeyIdHex(Key(kOtherKey).keyId), "1F94CA9F92F01C76");
}

TEST(MinisignFiles, ReadsSignatureFilesAndNamesTheBadLine) {
    struct Case {
        const char* what;
        std::string text;
        int line;
    };
    // The recorded signature without its final line end, for the case where the last line is not
    // terminated.
    const std::string lines4 = kPrehashed.substr(0, kPrehashed.size() - 1);
    const Case cases[] = {
        {"whole", kPrehashed, 0},
        {"CR LF", Replaced(Replaced(kPrehashed, "key\n", "key\r\n"), "one\n", "one\r\n"), 0},
        {"no final line end", lines4, 0},
        {"blank lines after", kPrehashed + "\n\n", 0},
        {"empty", "", 1},
        {"no untrusted comment", kPrehashed.substr(kPrehashed.find('\n') + 1), 1},
        {"cut after the first line", kPrehashed.substr(0, kPrehashed.find('\n') + 1), 2},
        {"cut inside the signature", kPrehashed.substr(0, 80), 2},
        {"cut before the trusted comment",
         kPrehashed.substr(0, kPrehashed.find("trusted comment: trusted")), 3},
        {"cut inside the global signature", kPrehashed.substr(0, kPrehashed.size() - 20), 4},
        {"trusted comment without its prefix",
         Replaced(kPrehashed, "\ntrusted comment: ", "\ntc: "), 3},
        {"unknown algorithm", Replaced(kPrehashed, "\nRUT", "\nRXT"), 2},
        {"text after the signature", kPrehashed + "more\n", 5},
        {"too large", kPrehashed + std::string(kMaxMinisignFileSize, '\n'), 1},
    };
    for (const Case& c : cases) {
        MinisignSignature signature;
        EXPECT_EQ(ParseMinisignSignature(c.text, signature), c.line) << c.what;
    }

    // The trusted comment is stored without its "trusted comment: " prefix and line end, and the
    // plain form's comment keeps its tab.
    MinisignSignature prehashed;
    ASSERT_EQ(ParseMinisignSignature(kPrehashed, prehashed), 0);
    EXPECT_EQ(prehashed.algorithm, MinisignAlgorithm::Prehashed);
    EXPECT_EQ(prehashed.trustedComment, "trusted one");
    EXPECT_EQ(MinisignKeyIdHex(prehashed.keyId), "AA79B2E301D3CCC1");
    MinisignSignature plain;
    ASSERT_EQ(ParseMinisignSignature(kPlain, plain), 0);
    EXPECT_EQ(plain.algorithm, MinisignAlgorithm::Plain);
    EXPECT_EQ(plain.trustedComment, "timestamp:1797136150\tfile:f");
}

TEST(MinisignVerifier, ChecksBothSignaturesWithTheKeyOfTheKeyId) {
    struct Case {
        const char* what;
        std::string signatureFile;
        std::string message;
        std::vector<std::string> keys;
        MinisignCheck expected;
    };
    // In "prehashed" the matching key is second in the list, so the key must be chosen by key id,
    // not position. A switched algorithm marker still parses but fails verification (Bad).
    // UnknownKey means no key carries the signature's id, and an empty list counts as that.
    const Case cases[] = {
        {"prehashed", kPrehashed, kMessage, {kOtherKey, kKeyBase64}, MinisignCheck::Good},
        {"plain", kPlain, kMessage, {kKeyBase64}, MinisignCheck::Good},
        {"prehashed, message altered", kPrehashed, "hello!\n", {kKeyBase64}, MinisignCheck::Bad},
        {"plain, message altered", kPlain, "Hello\n", {kKeyBase64}, MinisignCheck::Bad},
        {"trusted comment altered",
         Replaced(kPrehashed, "trusted one", "trusted two"),
         kMessage,
         {kKeyBase64},
         MinisignCheck::Bad},
        {"algorithm marker switched",
         Replaced(kPlain, "\nRWT", "\nRUT"),
         kMessage,
         {kKeyBase64},
         MinisignCheck::Bad},
        {"other key only", kPrehashed, kMessage, {kOtherKey}, MinisignCheck::UnknownKey},
        {"no keys", kPrehashed, kMessage, {}, MinisignCheck::UnknownKey},
    };
    for (const Case& c : cases) {
        MinisignSignature signature;
        ASSERT_EQ(ParseMinisignSignature(c.signatureFile, signature), 0) << c.what;
        std::vector<MinisignPublicKey> keys;
        for (const std::string& key : c.keys) {
            keys.push_back(Key(key));
        }
        EXPECT_EQ(VerifyMinisign(c.message, signature, keys), c.expected) << c.what;
    }

    // A forged key that shares the key id does not make the signature fail for the real one.
    MinisignPublicKey forged = Key(kOtherKey);
    forged.keyId = Key(kKeyBase64).keyId;
    MinisignSignature signature;
    ASSERT_EQ(ParseMinisignSignature(kPrehashed, signature), 0);
    EXPECT_EQ(VerifyMinisign(kMessage, signature, {forged}), MinisignCheck::Bad);
    EXPECT_EQ(VerifyMinisign(kMessage, signature, {forged, Key(kKeyBase64)}), MinisignCheck::Good);
}

} // namespace
