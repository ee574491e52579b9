#include <gtest/gtest.h>

#include "platform/key_script.h"

using namespace qv::platform;

namespace {

key_token key(std::uint16_t word) {
    return {key_token_kind::key, word, 0};
}
key_token wait(std::uint32_t ticks) {
    return {key_token_kind::wait, 0, ticks};
}
key_token dump() {
    return {key_token_kind::dump, 0, 0};
}

bool same(const std::vector<key_token>& a, const std::vector<key_token>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].key_word != b[i].key_word || a[i].ticks != b[i].ticks)
            return false;
    return true;
}

std::string describe(const std::vector<key_token>& tokens) {
    std::string text;
    for (const key_token& t : tokens) {
        char item[32];
        std::snprintf(item, sizeof item, "[%d %04X %u]", static_cast<int>(t.kind), t.key_word,
                      t.ticks);
        text += item;
    }
    return text;
}

TEST(KeyScript, GoodScripts) {
    struct good {
        const char* script;
        std::vector<key_token> tokens;
    };
    const good cases[] = {
        {"", {}},
        {"  \t\n ", {}},
        {"a A 3 %", {key(0x1E61), key(0x1E41), key(0x0433), key(0x0625)}},
        {"<Esc> <Enter>\n<F1>", {key(0x011B), key(0x1C0D), key(0x3B00)}},
        {"<Up> <F10> <Alt-J> <C-G>", {key(0x4800), key(0x4400), key(0x2400), key(0x2207)}},
        {"\"ab c\"", {key(0x1E61), key(0x3062), key(0x3920), key(0x2E63)}},
        {"\"\"", {}},
        {"x <dump> <wait:1100> y", {key(0x2D78), dump(), wait(1100), key(0x1579)}},
        {"< >", {key(0x333C), key(0x343E)}},
        {"\"<Esc>\"", {key(0x333C), key(0x1245), key(0x1F73), key(0x2E63), key(0x343E)}},
        {"\xE2\x96\x91", {key(0x00B0)}}, // a code page 437 glyph typed as UTF-8
    };
    for (const good& c : cases) {
        std::vector<key_token> tokens;
        std::string bad;
        ASSERT_TRUE(parse_key_script(c.script, tokens, bad)) << c.script << " refused at " << bad;
        EXPECT_TRUE(same(tokens, c.tokens))
            << c.script << ": " << describe(tokens) << " instead of " << describe(c.tokens);
    }
}

TEST(KeyScript, MalformedScriptsNameTheToken) {
    struct malformed {
        const char* script;
        const char* token;
    };
    const malformed cases[] = {
        {"a ab c", "ab"},
        {"<Esc> <Escape>", "<Escape>"},
        {"<Esc", "<Esc"},
        {"<>", "<>"},
        {"<wait:0>", "<wait:0>"},
        {"<wait:>", "<wait:>"},
        {"<wait:-3>", "<wait:-3>"},
        {"<wait:12x>", "<wait:12x>"},
        {"<wait:99999999999>", "<wait:99999999999>"},
        {"<Dump>", "<Dump>"},
        {"a \"open text", "\"open text"},
        {"\"abc\"d e", "\"abc\"d"},
        {"\"tab\there\"", "\"tab\there\""},
        {"<F11>", "<F11>"},
        {"\xE2\x82", "\xE2\x82"},         // a cut UTF-8 sequence
        {"\xE2\x82\xAC", "\xE2\x82\xAC"}, // a character code page 437 does not have
    };
    for (const malformed& c : cases) {
        std::vector<key_token> tokens;
        std::string bad;
        EXPECT_FALSE(parse_key_script(c.script, tokens, bad)) << c.script;
        EXPECT_EQ(bad, c.token) << c.script;
    }
}

// A key character is well-formed UTF-8 or the script is malformed: the longer forms of a code
// page 437 glyph, surrogates and bytes past U+10FFFF name their token like any other fault.
TEST(KeyScript, IllFormedUtf8IsMalformed) {
    const std::pair<const char*, const char*> cases[] = {
        {"\xE0\x83\x87", "\xE0\x83\x87"},                 // C-cedilla (80h) in three bytes
        {"\xF0\x80\x83\x87", "\xF0\x80\x83\x87"},         // C-cedilla in four bytes
        {"a \"x\xE0\x83\x87\" b", "\"x\xE0\x83\x87\""},   // the same inside quotes
        {"\xC1\x81", "\xC1\x81"},                         // 'A' in two bytes
        {"\xED\xA0\x80", "\xED\xA0\x80"},                 // a surrogate
        {"\"\xED\xBF\xBF\"", "\"\xED\xBF\xBF\""},         // a surrogate inside quotes
        {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},         // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", "\xF8\x88\x80\x80\x80"}, // a five-byte form
        {"\xC7", "\xC7"},                                 // the code page byte itself
    };
    for (const auto& [script, token] : cases) {
        SCOPED_TRACE(script);
        std::vector<key_token> tokens;
        std::string bad;
        EXPECT_FALSE(parse_key_script(script, tokens, bad));
        EXPECT_EQ(bad, token);
    }
    // The well-formed C-cedilla is the key of byte 80h.
    std::vector<key_token> tokens;
    std::string bad;
    ASSERT_TRUE(parse_key_script("\xC3\x87", tokens, bad)) << bad;
    EXPECT_TRUE(same(tokens, {key(0x0080)})) << describe(tokens);
}

// The refusal message says what kind of token is wrong.
TEST(KeyScript, MalformedTokensAreDescribed) {
    struct described {
        const char* token;
        const char* problem;
    };
    const described cases[] = {
        {"<Escape>", "unknown key"},
        {"<Esc", "unknown key"},
        {"<>", "unknown key"},
        {"<wait:0>", "bad wait (1 to 100000000 ticks)"},
        {"<wait:12x>", "bad wait (1 to 100000000 ticks)"},
        {"\"open text", "unclosed quote"},
        {"\"abc\"d", "bad quoted text"},
        {"ab", "not a single key"},
        {"\xE2\x82\xAC", "not a single key"},
    };
    for (const described& c : cases) {
        SCOPED_TRACE(c.token);
        std::vector<key_token> tokens;
        std::string bad;
        ASSERT_FALSE(parse_key_script(c.token, tokens, bad));
        EXPECT_EQ(describe_bad_key_token(bad), c.problem);
    }
}

} // namespace
