// Text of common English words in a fixed pseudo-random order, with a
// full stop after every thirteenth word: ascenders and descenders come as
// often as in real text. Shared by the generated text pages and the tests
// that need the same kind of text.
#ifndef KS_SIM_ENGLISH_WORDS_H
#define KS_SIM_ENGLISH_WORDS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace emu::zod {

inline const char* const kEnglishWords[] = {
    "the", "of", "and", "to", "in", "is", "was", "that", "for", "it", "with", "as", "his", "on", "be", "at", "by",
    "had", "are", "but", "from", "or", "have", "an", "they", "which", "one", "you", "were", "her", "all", "she",
    "there", "would", "their", "we", "him", "been", "has", "when", "who", "will", "more", "no", "if", "out", "so",
    "said", "what", "up", "its", "about", "into", "than", "them", "can", "only", "other", "new", "some", "could",
    "time", "these", "two", "may", "then", "do", "first", "any", "my", "now", "such", "like", "our", "over", "man",
    "me", "even", "most", "made", "after", "also", "did", "many", "before", "must", "through", "back", "years",
    "where", "much", "your", "way", "well", "down", "should", "because", "each", "just", "those", "people", "how",
    "too", "little", "state", "good", "very", "make", "world", "still", "own", "see", "men", "work", "long", "get",
    "here", "between", "both", "life", "being", "under", "never", "day", "same", "another", "know", "while", "last"};

inline std::string englishWords(unsigned seed, size_t count) {
    std::string text;
    uint32_t state = 2166136261u ^ (seed * 16777619u);
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        text += kEnglishWords[(state >> 16) % (sizeof kEnglishWords / sizeof kEnglishWords[0])];
        text += (i % 13 == 12) ? ". " : " ";
    }
    return text;
}

}  // namespace emu::zod

#endif
