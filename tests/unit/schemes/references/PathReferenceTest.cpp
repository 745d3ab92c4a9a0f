#include "references/PathReference.h"

using namespace zel;
using namespace Qt::Literals::StringLiterals;

namespace {

Result<QSharedPointer<ResourceReference>> parse(const QString &text)
{
    return PathReference::parse(
        text.startsWith(u"share"_s) ? ResourceReference::Share : ResourceReference::File, text);
}

const auto md5 = QString(32, u'b');

struct Spelling
{
    const char *name;
    QString text;
    QString key;
    QString path;
};

class PathReferenceSpellingTest : public ::testing::TestWithParam<Spelling>
{
};

struct Hostile
{
    const char *name;
    QString text;
};

class PathReferenceHostileTest : public ::testing::TestWithParam<Hostile>
{
};

} // namespace

TEST_P(PathReferenceSpellingTest, key_ofAnySpelling_isTheOne)
{
    const auto reference = parse(GetParam().text);
    ASSERT_TRUE(reference.hasValue()) << reference.error().description().toStdString();
    EXPECT_EQ(reference.value()->referenceText(false), GetParam().key);
    EXPECT_EQ(reference.value()->referencePath(), GetParam().path);
    EXPECT_EQ(reference.value()->referenceFullPath(), GetParam().path);

    const auto again = parse(GetParam().key);
    ASSERT_TRUE(again.hasValue());
    EXPECT_TRUE(*again.value() == *reference.value());
}

INSTANTIATE_TEST_SUITE_P(
    All, PathReferenceSpellingTest,
    ::testing::Values(
        Spelling { "file", u"file:/a/b.raw"_s, u"file:/a/b.raw"_s, u"/a/b.raw"_s },
        Spelling { "share", u"share:/a/b.raw"_s, u"share:/a/b.raw"_s, u"/a/b.raw"_s },
        Spelling { "emptyHost", u"file:///a/b"_s, u"file:/a/b"_s, u"/a/b"_s },
        Spelling { "localhost", u"file://LocalHost/a/b"_s, u"file:/a/b"_s, u"/a/b"_s },
        Spelling { "prefixInCapitals", u"FILE:/a"_s, u"file:/a"_s, u"/a"_s },
        Spelling { "blanks", u"file:/a b"_s, u"file:/a%20b"_s, u"/a b"_s },
        Spelling { "encodedBlanks", u"file:/a%20b"_s, u"file:/a%20b"_s, u"/a b"_s },
        Spelling { "umlaut", u"share:/ä"_s, u"share:/%C3%A4"_s, u"/ä"_s },
        Spelling { "encodedHash", u"share:/a%23b"_s, u"share:/a%23b"_s, u"/a#b"_s },
        Spelling { "percent", u"share:/100%25.raw"_s, u"share:/100%25.raw"_s, u"/100%.raw"_s },
        Spelling { "question", u"share:/a?b"_s, u"share:/a%3Fb"_s, u"/a?b"_s },
        Spelling { "colon", u"share:/12:30.raw"_s, u"share:/12:30.raw"_s, u"/12:30.raw"_s },
        Spelling { "encodedControl", u"share:/a%0Ab"_s, u"share:/a%0Ab"_s, u"/a\nb"_s },
        Spelling { "slashAtEnd", u"share:/a/run.d/"_s, u"share:/a/run.d"_s, u"/a/run.d"_s },
        Spelling { "needlessParts", u"share:/a/./b//c"_s, u"share:/a/b/c"_s, u"/a/b/c"_s },
        Spelling { "driveBelowRoot", u"file:/C:/a"_s, u"file:/C:/a"_s, u"/C:/a"_s },
        Spelling { "dotsInName", u"share:/a/..b/c.."_s, u"share:/a/..b/c.."_s, u"/a/..b/c.."_s },
        Spelling { "checksum", u"share:/a#md5="_s + md5.toUpper(), u"share:/a#md5="_s + md5,
                   u"/a"_s }),
    [](const auto &instance) { return std::string(instance.param.name); });

TEST_P(PathReferenceHostileTest, parse_isRefused)
{
    const auto reference = parse(GetParam().text);
    ASSERT_FALSE(reference.hasValue());
    EXPECT_EQ(reference.error().errorCode(), ErrorCode::BadArgument);
    EXPECT_FALSE(reference.error().errorMessage().isEmpty());
    EXPECT_FALSE(reference.error().description().contains(u'\x1b'));
}

INSTANTIATE_TEST_SUITE_P(
    All, PathReferenceHostileTest,
    ::testing::Values(
        Hostile { "empty", u"file:"_s }, Hostile { "relative", u"file:a/b"_s },
        Hostile { "dotRelative", u"share:./a"_s }, Hostile { "root", u"share:/"_s },
        Hostile { "rootInDisguise", u"share:/./"_s }, Hostile { "fileRoot", u"file:///"_s },
        Hostile { "drive", u"file:C:\\data"_s }, Hostile { "driveSlash", u"file:C:/data"_s },
        Hostile { "uncPath", u"share:\\\\server\\x"_s },
        Hostile { "otherHost", u"share://server/x"_s },
        Hostile { "user", u"share://bob:pw@server/x"_s },
        Hostile { "traversal", u"share:/a/../etc/passwd"_s },
        Hostile { "traversalAtEnd", u"share:/a/b/.."_s },
        Hostile { "encodedTraversal", u"share:/a/%2e%2E/etc"_s },
        Hostile { "encodedSlash", u"share:/a%2fb"_s }, Hostile { "encodedNull", u"share:/a%00b"_s },
        Hostile { "badPercent", u"share:/100%.raw"_s }, Hostile { "noText", u"share:/a%FFb"_s },
        Hostile { "encodedEscape", u"share:a%1B[31m"_s },
        Hostile { "bareHash", u"share:/run#1.raw"_s },
        Hostile { "unknownChecksum", u"share:/a#crc=1"_s },
        Hostile { "emptyChecksum", u"share:/a#"_s },
        Hostile { "checksumOfLocalFile", u"file:/a#md5="_s + md5 }),
    [](const auto &instance) { return std::string(instance.param.name); });

TEST(PathReferenceTest, parse_passwordInHost_isNotShown)
{
    const auto reference = parse(u"share://bob:s3cr3t@server/x"_s);
    EXPECT_FALSE(reference.error().description().contains(u"s3cr3t"_s));
}

TEST(PathReferenceTest, display_isDecodedAndPrintable)
{
    EXPECT_EQ(parse(u"share:/My%20R%C3%BCn%23"_s).value()->referenceText(true),
              u"share:/My Rün#"_s);
    EXPECT_EQ(parse(u"share:/a%0Ab"_s).value()->referenceText(true), u"share:/a%0Ab"_s);
}

TEST(PathReferenceTest, fileName_isTheLastPart)
{
    const auto reference = parse(u"share:/a/My%20Run.d/"_s).value();
    EXPECT_EQ(reference.dynamicCast<PathReference>()->fileName(), u"My Run.d"_s);
}
