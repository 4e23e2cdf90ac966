/*
 * Runs a table of phrases through sentenceCase, which capitalises the pronoun "i" everywhere and
 * the first letter only where the words start a text.
 */
#include "Platform/Linux/SentenceCase.h"

#include <gtest/gtest.h>

TEST(SentenceCase, thePronounAlwaysAndTheFirstWordOfATranscript)
{
    struct Case {
        const char* words;
        // False for words that continue a text: "hello there" then keeps its small h.
        bool startsText;
        const char* text;
    };
    // The last rows check that empty text stays empty and that spaces are kept.
    const Case cases[] = {
        { "hello there", true, "Hello there" },
        { "hello there", false, "hello there" },
        { "i think i can", true, "I think I can" },
        { "then i left", false, "then I left" },
        { "i'm sure i'll know what i'd do", false, "I'm sure I'll know what I'd do" },
        { "it is mine in india", true, "It is mine in india" }, // words that begin with i stay
        { "i", false, "I" },
        { "", true, "" },
        { "  two  spaces ", true, "  Two  spaces " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(Platform::sentenceCase(QString::fromUtf8(c.words), c.startsText), QString::fromUtf8(c.text));
    }
}
