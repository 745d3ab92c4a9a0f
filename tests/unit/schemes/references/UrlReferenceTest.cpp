#include "references/UrlReference.h"

#include <thread>
#include <vector>

using namespace zel;
using namespace Qt::Literals::StringLiterals;

namespace {

Result<QSharedPointer<ResourceReference>> parse(const QString &text)
{
    return UrlReference::parse(ResourceReference::Http, text);
}

QString keyOf(const QString &text)
{
    const auto reference = parse(text);
    EXPECT_TRUE(reference.hasValue()) << reference.error().description().toStdString();
    return reference.hasValue() ? reference.value()->referenceText(false) : QString();
}

QString displayOf(const QString &text)
{
    return parse(text).value()->referenceText(true);
}

const UrlReference &urlOf(const QSharedPointer<ResourceReference> &reference)
{
    return dynamic_cast<const UrlReference &>(*reference);
}

const auto sha = QString(64, u'a');

struct Spelling
{
    const char *name;
    QString text;
    QString key;
};

class UrlReferenceSpellingTest : public ::testing::TestWithParam<Spelling>
{
};

struct Hostile
{
    const char *name;
    QString text;
};

class UrlReferenceHostileTest : public ::testing::TestWithParam<Hostile>
{
};

} // namespace

TEST_P(UrlReferenceSpellingTest, key_ofAnySpelling_isTheOne)
{
    const auto reference = parse(GetParam().text);
    ASSERT_TRUE(reference.hasValue()) << reference.error().description().toStdString();
    EXPECT_EQ(reference.value()->referenceText(false), GetParam().key);

    const auto again = parse(GetParam().key);
    ASSERT_TRUE(again.hasValue());
    EXPECT_EQ(again.value()->referenceText(false), GetParam().key);
    EXPECT_TRUE(*again.value() == *reference.value());
}

INSTANTIATE_TEST_SUITE_P(
    All, UrlReferenceSpellingTest,
    ::testing::Values(
        Spelling { "plain", u"http://host/a/b.raw"_s, u"http://host/a/b.raw"_s },
        Spelling { "caseOfProtocol", u"HttpS://host.example/A.raw"_s,
                   u"https://host.example/A.raw"_s },
        Spelling { "caseOfHost", u"HTTP://HoSt.Example/A.raw"_s, u"http://host.example/A.raw"_s },
        Spelling { "hyphensInHost", u"http://My-host-1.example/a"_s,
                   u"http://my-host-1.example/a"_s },
        Spelling { "encodedHost", u"http://xn--mnchen-3ya.example/a"_s,
                   u"http://xn--mnchen-3ya.example/a"_s },
        Spelling { "umlautInHost", u"http://m\u00fcnchen.example/a"_s,
                   u"http://xn--mnchen-3ya.example/a"_s },
        Spelling { "defaultPort", u"http://host:80/a"_s, u"http://host/a"_s },
        Spelling { "defaultPortTls", u"https://host:443/a"_s, u"https://host/a"_s },
        Spelling { "defaultPortCaseOfTls", u"HTTPS://host:443/a"_s, u"https://host/a"_s },
        Spelling { "otherPort", u"http://host:443/a"_s, u"http://host:443/a"_s },
        Spelling { "emptyPort", u"http://host:/a"_s, u"http://host/a"_s },
        Spelling { "zerosInPort", u"http://host:0080/a"_s, u"http://host/a"_s },
        Spelling { "noPath", u"http://host"_s, u"http://host/"_s },
        Spelling { "needlessEncoding", u"http://host/%41%7e%2Da"_s, u"http://host/A~-a"_s },
        Spelling { "caseOfEncoding", u"http://host/a%2fb"_s, u"http://host/a%2Fb"_s },
        Spelling { "blank", u"http://host/a b"_s, u"http://host/a%20b"_s },
        Spelling { "keptInPath", u"http://host/-._~!$&'()*+,;=:@az09AZ"_s,
                   u"http://host/-._~!$&'()*+,;=:@az09AZ"_s },
        Spelling { "encodedInPath", u"http://host/\"<>[]^`{|}\u007f"_s,
                   u"http://host/%22%3C%3E%5B%5D%5E%60%7B%7C%7D%7F"_s },
        Spelling { "queryInQuery", u"http://host/a?b?c=/d"_s, u"http://host/a?b?c=/d"_s },
        Spelling { "umlaut", u"http://host/ä"_s, u"http://host/%C3%A4"_s },
        Spelling { "backslash", u"http://host/a\\b"_s, u"http://host/a%5Cb"_s },
        Spelling { "dots", u"http://host/a/./b/../c"_s, u"http://host/a/c"_s },
        Spelling { "encodedDots", u"http://host/a/%2e%2E/c"_s, u"http://host/c"_s },
        Spelling { "dotsAboveRoot", u"http://host/../../c"_s, u"http://host/c"_s },
        Spelling { "dotsAtEnd", u"http://host/a/b/.."_s, u"http://host/a/"_s },
        Spelling { "internationalHost", u"http://münchen.example/"_s,
                   u"http://xn--mnchen-3ya.example/"_s },
        Spelling { "addressV6", u"http://[2001:DB8::1]:8080/a"_s,
                   u"http://[2001:db8::1]:8080/a"_s },
        Spelling { "query", u"http://host/a?x=1&y=%7e"_s, u"http://host/a?x=1&y=~"_s },
        Spelling { "emptyQuery", u"http://host/a?"_s, u"http://host/a"_s },
        Spelling { "signedQuery", u"http://host/a?id=7&X-Amz-Signature=abc&X-Amz-Date=1"_s,
                   u"http://host/a?id=7"_s },
        Spelling { "signedPath", u"http://host/a;token=abc/b.raw;v=2;jsessionid=1?id=7"_s,
                   u"http://host/a/b.raw;v=2?id=7"_s },
        Spelling { "dotsBeforeAToken", u"http://host/a/..;token=abc/b"_s, u"http://host/b"_s },
        Spelling { "checksum", u"http://host/a#SHA256="_s + sha.toUpper(),
                   u"http://host/a#sha256="_s + sha },
        Spelling { "sizeAndChecksum", u"http://host/a#size=5&sha256="_s + sha,
                   u"http://host/a#sha256="_s + sha + u"&size=5"_s },
        Spelling { "doubledSlashes", u"http://host//a//b"_s, u"http://host//a//b"_s }),
    [](const auto &instance) { return std::string(instance.param.name); });

TEST_P(UrlReferenceHostileTest, parse_isRefusedWithoutShowingSecrets)
{
    const auto reference = parse(GetParam().text);
    ASSERT_FALSE(reference.hasValue());
    EXPECT_EQ(reference.error().errorCode(), ErrorCode::BadArgument);
    EXPECT_FALSE(reference.error().description().contains(u"secret"_s))
        << reference.error().description().toStdString();
    EXPECT_FALSE(reference.error().description().contains(u'\x1b'));
}

INSTANTIATE_TEST_SUITE_P(
    All, UrlReferenceHostileTest,
    ::testing::Values(
        Hostile { "noSlashes", u"http:host/a"_s }, Hostile { "noHost", u"http:///a"_s },
        Hostile { "onlyPrefix", u"http:"_s }, Hostile { "onlySlashes", u"http://"_s },
        Hostile { "password", u"http://bob:secret@host/a"_s },
        Hostile { "userOnly", u"http://bobsecret@host/a"_s },
        Hostile { "emptyUser", u"http://@host/a"_s },
        Hostile { "passwordWithSlash", u"http://bob:secret/@host/a"_s },
        Hostile { "twoAts", u"http://bob:secret@x@host/a"_s },
        Hostile { "backslashInHost", u"http://host\\@other/a"_s },
        Hostile { "blankInHost", u"http://ho st/a"_s },
        Hostile { "emptyLabelInHost", u"http://host..example/a"_s },
        Hostile { "dotBeforeHost", u"http://.host/a"_s },
        Hostile { "hyphenBeforeHost", u"http://-host/a"_s },
        Hostile { "longLabelInHost", u"http://"_s + QString(64, u'a') + u"/a"_s },
        Hostile { "percentInHost", u"http://ho%73t/a"_s },
        Hostile { "badPort", u"http://host:8o/a"_s }, Hostile { "zeroPort", u"http://host:0/a"_s },
        Hostile { "largePort", u"http://host:65536/a"_s },
        Hostile { "negativePort", u"http://host:-1/a"_s },
        Hostile { "openBracket", u"http://[::1/a"_s },
        Hostile { "noAddressInBrackets", u"http://[zz]/a"_s },
        Hostile { "badPercent", u"http://host/a%zz"_s },
        Hostile { "cutPercent", u"http://host/a%4"_s },
        Hostile { "badPercentInQuery", u"http://host/a?x=%"_s },
        Hostile { "fragment", u"http://host/a#top"_s },
        Hostile { "unknownChecksum", u"http://host/a#sha1=00"_s },
        Hostile { "shortChecksum", u"http://host/a#sha256=00"_s },
        Hostile { "twoChecksums", u"http://host/a#sha256="_s + sha + u"&sha256="_s + sha },
        Hostile { "negativeSize", u"http://host/a#size=-5"_s }),
    [](const auto &instance) { return std::string(instance.param.name); });

TEST(UrlReferenceTest, parse_userInAddress_pointsToNetrc)
{
    const auto reference = parse(u"https://bob:pw@host/a"_s);
    ASSERT_FALSE(reference.hasValue());
    EXPECT_TRUE(reference.error().errorMessage().contains(u"~/.netrc"_s));
}

TEST(UrlReferenceTest, display_isDecodedForPeople)
{
    EXPECT_EQ(displayOf(u"http://host/My%20R%C3%BCn.raw"_s), u"http://host/My Rün.raw"_s);
    EXPECT_EQ(displayOf(u"http://host/a#sha256="_s + sha), u"http://host/a"_s);
    EXPECT_EQ(displayOf(u"http://host/a?id=7&token=abc"_s), u"http://host/a?id=7"_s);
}

TEST(UrlReferenceTest, display_ofWhatIsNotPrintable_staysEncoded)
{
    EXPECT_EQ(displayOf(u"http://host/a%1B%5B31m"_s), u"http://host/a%1B%5B31m"_s);
    EXPECT_EQ(displayOf(u"http://host/a%FF"_s), u"http://host/a%FF"_s);
    EXPECT_EQ(displayOf(u"http://host/%E2%80%AEgpj.raw"_s), u"http://host/%E2%80%AEgpj.raw"_s);
}

TEST(UrlReferenceTest, requestUrl_keepsWhatSignsTheRequestAndNothingElseDoes)
{
    const QString text = u"https://host/a?id=7&X-Amz-Signature=s3cr3t#sha256="_s + sha;
    const auto reference = parse(text).value();
    EXPECT_EQ(urlOf(reference).requestUrl(), "https://host/a?id=7&X-Amz-Signature=s3cr3t");
    EXPECT_FALSE(reference->referenceText(false).contains(u"s3cr3t"_s));
    EXPECT_FALSE(reference->referenceText(true).contains(u"s3cr3t"_s));
    EXPECT_FALSE(reference->referenceFullPath().value().contains(u"s3cr3t"_s));
    EXPECT_FALSE(reference->referencePath().value().contains(u"s3cr3t"_s));
}

TEST(UrlReferenceTest, requestUrl_keepsTheTokensOfThePathAndNothingElseDoes)
{
    const auto reference = parse(u"https://host/x;token=s3cr3t/a.raw;jsessionid=s3cr3t"_s).value();
    EXPECT_EQ(urlOf(reference).requestUrl(), "https://host/x;token=s3cr3t/a.raw;jsessionid=s3cr3t");
    EXPECT_EQ(urlOf(reference).fileName(), u"a.raw"_s);
    EXPECT_EQ(reference->referenceText(false), u"https://host/x/a.raw"_s);
    EXPECT_EQ(reference->referenceText(true), u"https://host/x/a.raw"_s);
    EXPECT_EQ(reference->referenceFullPath(), u"https://host/x/a.raw"_s);
    EXPECT_EQ(reference->referencePath(), u"/x/a.raw"_s);
}

TEST(UrlReferenceTest, requestUrl_signedAnewMeanwhile_isTheNewerOne)
{
    const auto old = parse(u"https://host/a.raw?id=7&token=old"_s).value();
    const auto other = parse(u"https://host/a.raw?id=8&token=other"_s).value();
    {
        const auto fresh = parse(u"HTTPS://host:443/a.raw?id=7&token=new"_s).value();
        EXPECT_EQ(urlOf(fresh).requestUrl(), "https://host/a.raw?id=7&token=new");
    }
    // As a purge reads it from the database.
    const auto plain = parse(u"https://host/a.raw?id=7"_s).value();
    EXPECT_EQ(urlOf(old).requestUrl(), "https://host/a.raw?id=7&token=new");
    EXPECT_EQ(urlOf(plain).requestUrl(), "https://host/a.raw?id=7&token=new");
    EXPECT_EQ(urlOf(other).requestUrl(), "https://host/a.raw?id=8&token=other");
}

TEST(UrlReferenceTest, requestUrl_allSignedReferencesGone_hasNoSignature)
{
    EXPECT_EQ(urlOf(parse(u"https://host/b.raw?token=old"_s).value()).requestUrl(),
              "https://host/b.raw?token=old");
    EXPECT_EQ(urlOf(parse(u"https://host/b.raw"_s).value()).requestUrl(), "https://host/b.raw");
}

TEST(UrlReferenceTest, requestUrl_namedOnManyThreads_lastsAsLongAsOneReferenceDoes)
{
    const QString one = u"https://host/c.raw"_s;
    const QString other = u"https://host/d.raw"_s;
    const auto kept = parse(one).value();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                EXPECT_TRUE(parse(one + u"?token=new"_s).hasValue());
                EXPECT_TRUE(parse(other + u"?token=new"_s).hasValue());
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(urlOf(kept).requestUrl(), "https://host/c.raw?token=new");
    EXPECT_EQ(urlOf(parse(other).value()).requestUrl(), "https://host/d.raw");
}

TEST(UrlReferenceTest, key_ofTwoSignedLinksToOneFile_isTheSame)
{
    EXPECT_EQ(keyOf(u"https://h/a?Expires=1&Signature=x"_s),
              keyOf(u"https://h/a?Expires=2&Signature=y"_s));
}

TEST(UrlReferenceTest, key_withAnotherChecksum_isAnother)
{
    EXPECT_NE(keyOf(u"http://host/a#sha256="_s + sha), keyOf(u"http://host/a"_s));
}

TEST(UrlReferenceTest, fileName_isTheDecodedLastPart)
{
    const auto nameOf = [](const QString &text) {
        return urlOf(parse(text).value()).fileName();
    };
    EXPECT_EQ(nameOf(u"http://host/x/My%20Run.raw?x=1"_s), u"My Run.raw"_s);
    EXPECT_EQ(nameOf(u"http://host/x/run.d/"_s), u"run.d"_s);
    EXPECT_EQ(nameOf(u"http://host/"_s), u"host"_s);
    EXPECT_EQ(nameOf(u"http://host/a%2F..%2Fb"_s), u"a/../b"_s);
}

TEST(UrlReferenceTest, paths_areKnown)
{
    const auto reference = parse(u"http://host:81/x/My%20Run.raw"_s).value();
    EXPECT_EQ(reference->referencePath(), u"/x/My Run.raw"_s);
    EXPECT_EQ(reference->referenceFullPath(), u"http://host:81/x/My Run.raw"_s);
}
