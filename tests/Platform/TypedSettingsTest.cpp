#include "Platform/TypedSettings.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <cmath>

using Platform::TypedSettings;

TEST(TypedSettings, ValuesKeepTheirKindAcrossAReload)
{
    TestSupport::TempDir dir;
    {
        TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
        s.setValue(QStringLiteral("flag"), true);
        s.setValue(QStringLiteral("count"), 42);
        s.setValue(QStringLiteral("delay"), 0.35);
        s.setValue(QStringLiteral("name"), QStringLiteral("wheel"));
        s.setValue(QStringLiteral("blob"), QByteArray("\x00\x01\xff", 3));
        s.setValue(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        ASSERT_TRUE(s.sync());
    }
    TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
    EXPECT_EQ(s.boolValue(QStringLiteral("flag")), true);
    EXPECT_EQ(s.intValue(QStringLiteral("count")), 42);
    EXPECT_EQ(s.doubleValue(QStringLiteral("count")), 42.0); // integers read as doubles
    EXPECT_EQ(s.doubleValue(QStringLiteral("delay")), 0.35);
    EXPECT_EQ(s.stringValue(QStringLiteral("name")), QStringLiteral("wheel"));
    EXPECT_EQ(s.dataValue(QStringLiteral("blob")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(s.stringListValue(QStringLiteral("list")), (QStringList{"a", "b"}));
}

TEST(TypedSettings, AValueOfAnotherKindReadsAsAbsent)
{
    TestSupport::TempDir dir;
    TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
    s.setValue(QStringLiteral("flag"), true);
    s.setValue(QStringLiteral("text"), QStringLiteral("1"));
    s.setValue(QStringLiteral("fraction"), 2.5);
    s.setValue(QStringLiteral("mixed"), QVariantList{QStringLiteral("a"), 1});
    ASSERT_TRUE(s.sync());
    TypedSettings r(QStringLiteral("dev.larkwen.test"), dir.path());

    struct Case {
        const char* key;
        bool asBool, asInt, asDouble, asString, asData, asList;
    };
    const Case cases[] = {
        {"flag", true, false, false, false, false, false},
        {"text", false, false, false, true, false, false},
        {"fraction", false, false, true, false, false, false},
        {"mixed", false, false, false, false, false, false},
        {"missing", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(r.boolValue(key).has_value(), c.asBool);
        EXPECT_EQ(r.intValue(key).has_value(), c.asInt);
        EXPECT_EQ(r.doubleValue(key).has_value(), c.asDouble);
        EXPECT_EQ(r.stringValue(key).has_value(), c.asString);
        EXPECT_EQ(r.dataValue(key).has_value(), c.asData);
        EXPECT_EQ(r.stringListValue(key).has_value(), c.asList);
    }
}

TEST(TypedSettings, ADamagedFileReadsEmptyAndIsNotOverwrittenBySync)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("dev.larkwen.test.json"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
    EXPECT_FALSE(s.contains(QStringLiteral("anything")));
    EXPECT_EQ(s.status(), QSettings::FormatError);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{ not json"));
}

TEST(TypedSettings, TwoProcessesSeeEachOthersSuiteWrites)
{
    TestSupport::TempDir dir;
    TypedSettings suite(QString::fromLatin1(TypedSettings::kFamilySuite), dir.path());
    suite.setValue(QStringLiteral("family.mine"), 1);
    ASSERT_TRUE(suite.sync());

    QProcess peer;
    peer.start(TestSupport::siblingProgram(QStringLiteral("platform_test_peer")),
               {QStringLiteral("write-suite"), dir.path(), QStringLiteral("family.ringDelay"),
                QStringLiteral("7")});
    ASSERT_TRUE(peer.waitForFinished(10000));
    ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();

    EXPECT_FALSE(suite.contains(QStringLiteral("family.ringDelay"))) << "read before sync";
    ASSERT_TRUE(suite.sync());
    EXPECT_EQ(suite.intValue(QStringLiteral("family.ringDelay")), 7);
    // The peer's write merged with ours instead of replacing the file.
    EXPECT_EQ(suite.intValue(QStringLiteral("family.mine")), 1);

    TypedSettings fresh(QString::fromLatin1(TypedSettings::kFamilySuite), dir.path());
    EXPECT_EQ(fresh.intValue(QStringLiteral("family.mine")), 1);
    EXPECT_EQ(fresh.intValue(QStringLiteral("family.ringDelay")), 7);
}
