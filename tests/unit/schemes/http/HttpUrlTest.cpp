#include "http/HttpUrl.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(HttpUrlTest, parse_dropsUserPasswordAndFragment)
{
    const auto url = HttpUrl::parse("http://me:secret@Host:8080/a%20b?x=1#sha256=00");
    ASSERT_TRUE(url.hasValue());
    EXPECT_EQ(url.value().text(), QByteArray("http://Host:8080/a%20b?x=1"));
    EXPECT_EQ(url.value().server(), QByteArray("host:8080"));
}

TEST(HttpUrlTest, server_defaultPort_isNamed)
{
    EXPECT_EQ(HttpUrl::parse("https://h/a").value().server(), QByteArray("h:443"));
}

TEST(HttpUrlTest, parse_otherScheme_isBadArgument)
{
    for (const QByteArray &text : { QByteArray("file:///etc/passwd"), QByteArray("ftp://h/a"),
                                    QByteArray("nonsense"), QByteArray(), QByteArray("http://") }) {
        const auto url = HttpUrl::parse(text);
        ASSERT_FALSE(url.hasValue()) << text.toStdString();
        EXPECT_EQ(url.error().errorCode(), ErrorCode::BadArgument);
    }
}

TEST(HttpUrlTest, redirected_relativeAndAbsolute)
{
    const HttpUrl url = HttpUrl::parse("http://h:81/a/b?q").value();
    EXPECT_EQ(url.redirected("c").value().text(), QByteArray("http://h:81/a/c"));
    EXPECT_EQ(url.redirected("//u:p@o/c").value().text(), QByteArray("http://o/c"));
    EXPECT_EQ(url.redirected("https://o/c d").value().text(), QByteArray("https://o/c%20d"));
}

TEST(HttpUrlTest, redirected_toFile_fails)
{
    const auto target = HttpUrl::parse("http://h/a").value().redirected("file:///etc/passwd");
    ASSERT_FALSE(target.hasValue());
    EXPECT_EQ(target.error().errorCode(), ErrorCode::OperationFailed);
    EXPECT_TRUE(target.error().errorMessage().contains(u"\"file:\""_s));
}

TEST(HttpUrlTest, below_anyName_staysInTheFolderAndKeepsNoQuery)
{
    const HttpUrl manifest = HttpUrl::parse("https://h:8080/d%20x/SUMS?token=1").value();
    EXPECT_EQ(manifest.below(u"a/b c#%?;:\u00e4"_s).value().text(),
              "https://h:8080/d%20x/a/b%20c%23%25%3F%3B%3A%C3%A4");
    const HttpUrl folder = HttpUrl::parse("https://h/d/").value();
    EXPECT_EQ(folder.below(u"http://x"_s).value().text(), "https://h/d/http%3A//x");
    EXPECT_EQ(HttpUrl::parse("https://h").value().below(u"a"_s).value().text(), "https://h/a");
}

} // namespace
} // namespace zel
