/*
 * Checks that a dictation locale is judged by its language alone: English passes whatever the
 * region, and another language fails with its code in both the payload and the message. A locale
 * without a language is reported by its full name instead.
 */
#include "Quillvox/Services/Speech/LocalSpeechLanguage.h"

#include "support/TestSupport.h"

TEST(LocalSpeechLanguage, onlyEnglishOfAnyRegionPasses)
{
    struct Case {
        const char* locale;
        const char* code; // nullptr: supported
    };
    const Case cases[] {
        { "en_US", nullptr },
        { "en_GB", nullptr },
        { "en_IN", nullptr },
        { "nb_NO", "nb" },
        { "bs_BA", "bs" },
        { "sr_RS", "sr" },
        { "be_BY", "be" },
        { "de_AT", "de" },
        { "pt_BR", "pt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const auto failure = LocalSpeechLanguage::validate(QLocale(QString::fromLatin1(c.locale)));
        if (!c.code) {
            EXPECT_FALSE(failure.has_value());
            continue;
        }
        // Stops the test here on a missing failure, because the lines below dereference it.
        ASSERT_TRUE(failure.has_value());
        ASSERT_TRUE(failure->is(LocalSpeechError::Code::unsupportedLanguage));
        // Only the language part is reported: pt_BR gives "pt", without the region.
        EXPECT_EQ(failure->localSpeech->payload, QString::fromLatin1(c.code));
        EXPECT_EQ(failure->message(),
            QStringLiteral("Local speech does not support %1. Local speech understands "
                           "English (en) only; choose English as the dictation language.")
                .arg(QString::fromLatin1(c.code)));
    }
}

TEST(LocalSpeechLanguage, aLocaleWithoutLanguageIsCheckedByItsWholeName)
{
    // The C locale is named "C", which has no language code to extract.
    const auto failure = LocalSpeechLanguage::validate(QLocale::c());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->localSpeech->payload, QLocale::c().name());
}
