#include "dav/DavReference.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

using namespace Qt::Literals::StringLiterals;

QSharedPointer<DavReference> parsed(const QString &text)
{
    const auto reference = DavReference::parse(text);
    EXPECT_TRUE(reference.hasValue()) << reference.error().description().toStdString();
    return reference.hasValue() ? reference.value().dynamicCast<DavReference>() : nullptr;
}

QString keyOf(const QString &text)
{
    return parsed(text)->referenceText(false);
}

} // namespace

TEST(DavReferenceTest, parse_oneResource_hasOneKey)
{
    for (const QString &text :
         { u"dav://host/data/run1.d"_s, u"DAV://HOST:80/data/run1.d/"_s,
           u"dav://host//data/./run1.d///"_s, u"dav://host/x/../data/run%31.d/."_s }) {
        EXPECT_EQ(keyOf(text), u"dav://host/data/run1.d"_s) << text.toStdString();
    }
    EXPECT_EQ(keyOf(u"davs://host:443/a/"_s), u"davs://host/a"_s);
    EXPECT_EQ(keyOf(u"davs://host:80/a/"_s), u"davs://host:80/a"_s);
    EXPECT_EQ(keyOf(u"dav://host"_s), u"dav://host/"_s);
    EXPECT_NE(keyOf(u"dav://host/a"_s), keyOf(u"davs://host/a"_s));
    EXPECT_EQ(keyOf(u"dav://host/a b/ü#SHA256="_s + QString(64, u'A')),
              u"dav://host/a%20b/%C3%BC#sha256="_s + QString(64, u'a'));
}

TEST(DavReferenceTest, parse_keyForm_isReadBackAsItself)
{
    for (const QString &text :
         { u"davs://host:8443/a%20b%23%25/c.d/"_s, u"dav://[::1]/"_s, u"dav://host/a#size=3"_s }) {
        EXPECT_EQ(keyOf(keyOf(text)), keyOf(text));
    }
}

TEST(DavReferenceTest, requestUrl_isTheWebAddress)
{
    EXPECT_EQ(parsed(u"dav://host:81/a b/"_s)->requestUrl(), "http://host:81/a%20b/");
    EXPECT_EQ(parsed(u"davs://host/a#size=3"_s)->requestUrl(), "https://host/a");
}

TEST(DavReferenceTest, referenceText_secretsOfThePath_areForTheRequestOnly)
{
    const auto reference = parsed(u"dav://host/data;token=geheim/run.d"_s);
    EXPECT_EQ(reference->referenceText(false), u"dav://host/data/run.d"_s);
    EXPECT_EQ(reference->referenceText(true), u"dav://host/data/run.d"_s);
    EXPECT_EQ(reference->requestUrl(), "http://host/data;token=geheim/run.d");
}

TEST(DavReferenceTest, referenceText_forPeople_isDecoded)
{
    const auto reference = parsed(u"davs://host/my%20data/%C3%BC.d/"_s);
    EXPECT_EQ(reference->referenceText(true), u"davs://host/my data/ü.d"_s);
    EXPECT_EQ(reference->referenceFullPath(), u"davs://host/my data/ü.d"_s);
    EXPECT_EQ(reference->referencePath(), u"/my data/ü.d"_s);
    EXPECT_EQ(reference->fileName(), u"ü.d"_s);
    EXPECT_EQ(reference->scheme(), ResourceReference::WebDav);
    EXPECT_EQ(parsed(u"dav://host/"_s)->fileName(), u"host"_s);
}

TEST(DavReferenceTest, referenceText_forPeopleWithAMarkInAName_isTheSameForEverySpelling)
{
    for (const QString &text : { u"dav://host/a%23b/c"_s, u"dav://host/a%23b//c/"_s })
        EXPECT_EQ(parsed(text)->referenceText(true), u"dav://host/a#b/c"_s) << text.toStdString();
}

TEST(DavReferenceTest, parse_noAddress_isBadArgument)
{
    for (const QString &text :
         { u"dav:/host/a"_s, u"dav:host"_s, u"dav://"_s, u"http://host/a"_s, u"davx://host/a"_s,
           u"dav://user:geheim@host/a"_s, u"dav://host:99999/a"_s, u"dav://host/%zz"_s,
           u"dav://host/a?b"_s, u"dav://host/a?token=geheim"_s, u"dav://host/a#b"_s }) {
        const auto reference = DavReference::parse(text);
        ASSERT_FALSE(reference.hasValue()) << text.toStdString();
        EXPECT_EQ(reference.error().errorCode(), ErrorCode::BadArgument);
        EXPECT_FALSE(reference.error().errorMessage().contains(u"geheim"_s));
    }
}

} // namespace zel
