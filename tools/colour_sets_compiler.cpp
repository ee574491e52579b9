/*
 * Turns the text source of the colour sets into one block of fixed-size binary records, in two
 * passes. The first reads line by line: a set line opens a set, and the element lines after it
 * fill that set. The second checks the numbering, the screen kind, the completeness and the looks
 * of each set before it appends the set's record. One index, the colour word, ties the passes
 * together: it addresses an element's attribute, the source line that gave it and its byte in the
 * record. The first rule broken stops either pass with a refusal.
 */
#include "tools/colour_sets_compiler.h"

#include "tools/source_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

namespace {

using namespace qv::formats;

// The place in this table plus first_colour_element is the element's colour word, so the order has
// to follow the colour_word_ constants that is_frame, is_text and is_highlight compare with.
constexpr std::array<const char*, colour_element_count> element_names = {
    "window_text", "window_frame", "current_text", "current_frame", "message_text", "message_frame",
    "background",  "status_line",  "highlight_u",  "highlight_s",   "highlight_d",
};

// In the PC's order: the value of a colour is its place here. Backgrounds are the first eight.
constexpr std::array<std::string_view, 16> colour_names = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light-grey",    "dark-grey", "light-blue", "light-green", "light-cyan",
    "light-red", "light-magenta", "yellow",    "white",
};

struct mono_look {
    std::string_view name;
    std::uint8_t attribute;
};

// What a monochrome display can show: nothing, underlined, normal or reverse, the first three
// possibly bright.
constexpr std::array<mono_look, 6> mono_looks = {{
    {"hidden", 0x00},
    {"underline", 0x01},
    {"normal", 0x07},
    {"bright-underline", 0x09},
    {"bright", 0x0F},
    {"reverse", 0x70},
}};

// Blink takes the attribute's top bit, which leaves three bits, 0-7, for the background.
constexpr std::uint8_t blink_bit = 0x80;
constexpr int blue = 1;
constexpr int light_grey = 7;

template <typename Names> std::string joined(const Names& names) {
    std::string list;
    for (std::string_view name : names) list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

// The words are views into the caller's text and last only as long as it does; check_set_line also
// uses their addresses to find its place in the line. Blank text gives an empty list.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    for (;;) {
        skip_blanks(text, at);
        if (at >= text.size()) return words;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        words.push_back(text.substr(at, end - at));
        at = end;
    }
}

int colour_value(std::string_view name) {
    for (std::size_t i = 0; i < colour_names.size(); ++i)
        if (colour_names[i] == name) return static_cast<int>(i);
    return -1;
}

int foreground(std::uint8_t a) {
    return a & 0x0F;
}
int background(std::uint8_t a) {
    // The mask drops the blink bit: 0x97 shifts to 9 and gives 1, blue, the same as 0x17.
    return (a >> 4) & 0x07;
}

std::string colour_name(int value) {
    return std::string(colour_names[static_cast<std::size_t>(value)]);
}

bool is_frame(std::size_t word) {
    return word == colour_word_window_frame || word == colour_word_current_frame ||
           word == colour_word_message_frame;
}
bool is_text(std::size_t word) {
    return word == colour_word_window_text || word == colour_word_current_text ||
           word == colour_word_message_text;
}
bool is_highlight(std::size_t word) {
    // Holds as long as the highlight words are numbered without a gap from highlight_u to
    // highlight_d.
    return word >= colour_word_highlight_u && word <= colour_word_highlight_d;
}

// The caller has already seen the word "set" first. The fields are filled only once the whole line
// has passed, and a title may be empty, since three words are enough.
compile_result check_set_line(std::string_view text, int line, colour_set_source& set) {
    const std::string usage = "a set line reads: set <number> colour|mono <title>";
    std::vector<std::string_view> words = split_words(text);
    if (words.size() < 3) return refuse_source(line, usage);
    std::size_t at = 0;
    int number = 0;
    if (!read_decimal(words[1], at, number) || at != words[1].size())
        return refuse_source(line, usage);
    if (words[2] != "colour" && words[2] != "mono") return refuse_source(line, usage);
    set.number = number;
    set.colour = words[2] == "colour";
    set.line = line;
    // The title is cut from the line itself, not joined from the words, so the blanks inside it
    // survive. In "set 1 colour Dusk" the third word starts at 6 and is 6 long, which gives 12,
    // and skipping the blank gives 13.
    auto title = static_cast<std::size_t>(words[2].data() - text.data()) + words[2].size();
    skip_blanks(text, title);
    set.title = std::string(text.substr(title));
    return accept_source();
}

// The look as the source writes it, for refusals.
std::string describe_look(std::uint8_t a, bool colour) {
    std::string look = (a & blink_bit) != 0 ? "blinking " : "";
    if (!colour) {
        for (const mono_look& m : mono_looks)
            if (m.attribute == (a & ~blink_bit)) return look + std::string(m.name);
    }
    return look + colour_name(foreground(a)) + " on " + colour_name(background(a));
}

// The colour set-up normalises the element it shows on every pass; a factory set that it would
// change is refused, so that looking at a set never alters it.
std::string editor_rule_broken(const colour_set_source& set, std::size_t word) {
    // An empty result means that no rule is broken, and the tests run in order, so one refusal is
    // given per element. They hold for monochrome sets too: a frame in reverse, 0x70, has
    // background 7 and is refused.
    const std::uint8_t a = set.words[word];
    const std::string element =
        std::string(colour_element_name(word)) + " is " + describe_look(a, set.colour) + ": ";
    if ((a & blink_bit) != 0)
        return element + "no element blinks (the colour set-up drops the blink bit, and a "
                         "terminal shows it as a bright background)";
    if (is_frame(word) && background(a) != 0)
        return element + "frames stand on black (the colour set-up would make this "
                         "background black)";
    // The mask leaves out the bright bit, so light-blue counts as blue: 0x79 has foreground 9, and
    // 9 & 7 is 1.
    if (is_text(word) && (a & 0x07) == blue && background(a) != 0)
        return element + "blue text stands on black (the colour set-up would make this "
                         "background black)";
    // Without the bright bit 7 and 15 both read as light-grey, so 0x17 and 0x1F pass while yellow
    // on blue, 0x1E, gives 6 and is refused.
    if (is_text(word) && background(a) == blue && (a & 0x07) != light_grey)
        return element + "text on blue is light-grey or white (the colour set-up would make "
                         "it so)";
    return {};
}

// Text and lines that cannot be seen: the foreground is the background, or a monochrome look
// shows nothing. The work area's pattern may vanish into its background.
std::string visibility_rule_broken(const colour_set_source& set, std::size_t word) {
    const std::string name = colour_element_name(word);
    const std::uint8_t a = set.words[word];
    if (word == colour_word_background) return {};
    if (!set.colour) {
        // 0x77 leaves out blink and brightness, neither of which makes anything show by itself.
        // Underline, 0x01, still passes.
        if ((a & 0x77) == 0)
            return "hidden is for the background only: " + name + " would not show";
        return {};
    }
    // The foreground has four bits and the background three, so a bright colour never equals a
    // background: dark-grey on black compares 8 with 0 and passes.
    if (foreground(a) == background(a))
        return name + " is invisible: its foreground is its background (" +
               colour_name(background(a)) + ")";
    // On a colour screen a highlight keeps the background of the text it marks.
    if (is_highlight(word)) {
        for (std::size_t text :
             {colour_word_window_text, colour_word_current_text, colour_word_message_text}) {
            // The highlight's own background plays no part here. A blue on black highlight, 0x01,
            // is refused when a text is 0x17, since both give 1.
            if (foreground(a) == background(set.words[text]))
                return name + " is invisible on " + colour_element_name(text) + ": both are " +
                       colour_name(foreground(a));
        }
    }
    return {};
}

// A highlight that gives the text it marks that text's own look does not show. On a colour
// screen the highlight keeps the text's background; on a monochrome one it is drawn as it is.
std::string highlight_rule_broken(const colour_set_source& set, std::size_t word) {
    if (!is_highlight(word)) return {};
    const std::uint8_t a = set.words[word];
    for (std::size_t text :
         {colour_word_window_text, colour_word_current_text, colour_word_message_text}) {
        const std::uint8_t t = set.words[text];
        // Takes the text's background and the highlight's foreground. For text 0x17 a highlight of
        // 0x4F is drawn as 0x1F and differs, while 0x47 becomes 0x17, the text's own look, and is
        // refused.
        const std::uint8_t drawn =
            set.colour ? static_cast<std::uint8_t>((t & 0xF0) | (a & 0x0F)) : a;
        if (drawn == t)
            return std::string(colour_element_name(word)) + " does not show in " +
                   colour_element_name(text) + ": it gives that text its own look (" +
                   describe_look(t, set.colour) + "); a highlight differs from the text it marks";
    }
    return {};
}

} // namespace

// Words run upward from first_colour_element: "window_text" gives that value and "highlight_d" the
// value ten above it. Zero can mean an unknown name because no element uses word 0.
std::size_t colour_element_word(std::string_view name) {
    for (std::size_t i = 0; i < element_names.size(); ++i)
        if (name == element_names[i]) return first_colour_element + i;
    return 0;
}

const char* colour_element_name(std::size_t word) {
    if (word < first_colour_element || word >= first_colour_element + colour_element_count)
        return "";
    return element_names[word - first_colour_element];
}

// `attribute` is written only on success and `error` only on failure.
bool parse_look(std::string_view look, bool colour, std::uint8_t& attribute, std::string& error) {
    std::vector<std::string_view> words = split_words(look);
    std::uint8_t blink = 0;
    if (!words.empty() && words[0] == "blinking") {
        blink = blink_bit;
        words.erase(words.begin());
    }
    if (!colour) {
        const std::string usage = "sets for monochrome screens take the looks normal, bright, "
                                  "underline, bright-underline, reverse and hidden";
        if (words.size() != 1) {
            error = usage;
            return false;
        }
        for (const mono_look& m : mono_looks) {
            if (words[0] != m.name) continue;
            if (blink != 0 && m.attribute == 0) {
                error = "hidden cannot blink";
                return false;
            }
            attribute = static_cast<std::uint8_t>(m.attribute | blink);
            return true;
        }
        error = "unknown monochrome look '" + std::string(words[0]) + "': " + usage;
        return false;
    }
    if (words.size() != 3 || words[1] != "on") {
        error = "a look in a set for colour screens reads [blinking] <colour> on <colour>";
        return false;
    }
    int fg = colour_value(words[0]);
    int bg = colour_value(words[2]);
    for (std::string_view w : {words[0], words[2]}) {
        if (colour_value(w) < 0) {
            error =
                "unknown colour '" + std::string(w) + "' (colours: " + joined(colour_names) + ")";
            return false;
        }
    }
    // A larger value would spill into the blink bit: light-blue, 9, shifted by four is 0x90.
    if (bg > light_grey) {
        error = "a background is one of black ... light-grey: the attribute's top bit is blink, "
                "not a bright background";
        return false;
    }
    // "light-grey on blue" gives 1 << 4 | 7, 0x17, and with the blink bit 0x97.
    attribute = static_cast<std::uint8_t>((bg << 4) | fg | blink);
    return true;
}

compile_result parse_colour_source(std::string_view source, std::vector<colour_set_source>& sets) {
    sets.clear();
    for (const source_line& l : split_source_lines(source)) {
        // Runs before comments are skipped, so a comment has to be plain ASCII as well.
        for (char c : l.text) {
            auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x80 || (byte < 0x20 && c != '\t') || byte == 0x7F)
                return refuse_source(l.number, "the colour source is plain ASCII text "
                                               "(no control characters)");
        }
        std::size_t at = 0;
        skip_blanks(l.text, at);
        std::string_view text = l.text.substr(at);
        if (text.empty() || text[0] == '#') continue;
        std::vector<std::string_view> words = split_words(text);
        if (words[0] == "set") {
            colour_set_source set;
            compile_result r = check_set_line(text, l.number, set);
            if (!r.ok) return r;
            sets.push_back(set);
            continue;
        }
        if (sets.empty())
            return refuse_source(l.number, "an element line before the first set line");
        // Taken afresh for each element line, because a push_back may move the sets and leave an
        // older reference dangling.
        colour_set_source& set = sets.back();
        std::size_t word = colour_element_word(words[0]);
        if (word == 0)
            return refuse_source(l.number, "unknown element '" + std::string(words[0]) +
                                               "' (elements: " + joined(element_names) + ")");
        if (set.element_lines[word] != 0)
            return refuse_source(l.number, std::string(words[0]) + " is given twice in set " +
                                               std::to_string(set.number) + " (first at line " +
                                               std::to_string(set.element_lines[word]) + ")");
        std::string error;
        std::string_view look = text.substr(words[0].size());
        if (!parse_look(look, set.colour, set.words[word], error))
            return refuse_source(l.number, error);
        // Set only after the look has parsed; build_colour_sets takes 0 here for a missing element
        // and names this line when a look breaks a rule.
        set.element_lines[word] = l.number;
    }
    if (sets.empty()) return refuse_source(0, "the source holds no colour sets");
    return accept_source();
}

compile_result build_colour_sets(const std::vector<colour_set_source>& sets) {
    std::string file;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const colour_set_source& set = sets[i];
        const int expected = static_cast<int>(i) + 1;
        if (expected > factory_colour_sets)
            return refuse_source(set.line, "a set after set 8: the disk's factory sets are 1-8");
        // Demanding the exact number catches gaps, repeats and wrong order at once: after sets 1
        // and 2, a second set 2 is refused because 3 belongs there.
        if (set.number != expected)
            return refuse_source(set.line, "set " + std::to_string(set.number) + " where set " +
                                               std::to_string(expected) +
                                               " belongs: the sets are numbered 1-8 in order");
        const bool for_colour = set.number < first_mono_colour_set;
        if (set.colour != for_colour)
            return refuse_source(set.line, "set " + std::to_string(set.number) + " is made for " +
                                               (set.colour ? "colour" : "monochrome") +
                                               " screens: sets 1-6 are for colour screens, 7 and "
                                               "8 for monochrome ones, which never load 1-6");
        // All elements are checked for presence before any look is judged, because the highlight
        // and visibility rules read the text words of the same set, and a missing one would count
        // as 0x00.
        for (std::size_t word = first_colour_element;
             word < first_colour_element + colour_element_count; ++word) {
            if (set.element_lines[word] == 0)
                return refuse_source(set.line, "set " + std::to_string(set.number) + " gives no " +
                                                   colour_element_name(word) +
                                                   ": every set gives all eleven elements");
        }
        for (std::size_t word = first_colour_element;
             word < first_colour_element + colour_element_count; ++word) {
            std::string broken = editor_rule_broken(set, word);
            if (broken.empty()) broken = visibility_rule_broken(set, word);
            if (broken.empty()) broken = highlight_rule_broken(set, word);
            if (!broken.empty()) return refuse_source(set.element_lines[word], broken);
        }
        // Bytes that are neither the display kind nor an element stay NUL, and the title is not
        // stored.
        std::string record(colour_set_record_bytes, '\0');
        record[colour_word_display_kind] =
            static_cast<char>(set.colour ? display_kind_colour : display_kind_mono);
        for (std::size_t word = first_colour_element;
             word < first_colour_element + colour_element_count; ++word)
            record[word] = static_cast<char>(set.words[word]);
        file += record;
    }
    // The loop has proved the sets to be 1 to n, so the first one missing is n + 1: six sets give
    // "set 7 is missing".
    if (sets.size() < factory_colour_sets)
        return refuse_source(0, "set " + std::to_string(sets.size() + 1) +
                                    " is missing: the disk's factory sets are 1-8");
    return accept_source(std::move(file));
}

compile_result compile_colour_sets(std::string_view source) {
    std::vector<colour_set_source> sets;
    compile_result parsed = parse_colour_source(source, sets);
    if (!parsed.ok) return parsed;
    return build_colour_sets(sets);
}

} // namespace qv::tools
