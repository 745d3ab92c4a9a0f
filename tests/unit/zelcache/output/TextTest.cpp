#include "output/Text.h"

#include <gtest/gtest.h>

namespace zel::cli {

using namespace Qt::Literals::StringLiterals;

TEST(TextTest, escaped_ordinaryText_staysAsItIs)
{
    const QString text = u"run 1 (ü, 試料, 🧪) \\ 100%.raw"_s;
    EXPECT_EQ(escaped(text), text);
    EXPECT_EQ(escaped(QString()), QString());
}

TEST(TextTest, escaped_controlCharacters_becomeVisible)
{
    EXPECT_EQ(escaped(u"a\x1b[2Jb"_s), u"a\\x1b[2Jb"_s);
    EXPECT_EQ(escaped(u"a\nb\rc\td"_s), u"a\\nb\\rc\\td"_s);
    EXPECT_EQ(escaped(QString(QChar(u'\x7f')) + QChar(u'\x9b')), u"\\x7f\\x9b"_s);
    EXPECT_EQ(escaped(QString(QChar(u'\0')) + u'a'), u"\\x00a"_s);
}

TEST(TextTest, escaped_directionAndLineMarks_becomeVisible)
{
    EXPECT_EQ(escaped(u"a\u202etxt.exe"_s), u"a\\u202etxt.exe"_s);
    EXPECT_EQ(escaped(u"a\u2028b\u2066"_s), u"a\\u2028b\\u2066"_s);
    EXPECT_EQ(escaped(u"a\U000E0041"_s), u"a\\U000e0041"_s);
}

TEST(TextTest, escapedInJson_nothingUnsafe_isNotEvenCopied)
{
    const QString plain = u"{\"path\":\"/data/run 1.raw\"}"_s;
    EXPECT_EQ(escapedInJson(plain).constData(), plain.constData());
    const QString foreign = u"{\"path\":\"/data/試料 🧪 ü.raw\"}"_s;
    EXPECT_EQ(escapedInJson(foreign).constData(), foreign.constData());
}

TEST(TextTest, escapedInJson_unsafeCharacters_takeTheFormOfJson)
{
    EXPECT_EQ(escapedInJson(u"{\"a\":\"\u009b\u202e\"}"_s), u"{\"a\":\"\\u009b\\u202e\"}"_s);
    EXPECT_EQ(escapedInJson(u"\U000E0041"_s), u"\\udb40\\udc41"_s);
}

TEST(TextTest, columnsOf_wideAndCombiningCharacters_areCountedAsShown)
{
    EXPECT_EQ(columnsOf(u"abc"_s), 3);
    EXPECT_EQ(columnsOf(u"試料"_s), 4);
    EXPECT_EQ(columnsOf(u"e\u0301"_s), 1);
    EXPECT_EQ(columnsOf(QString()), 0);
}

TEST(TextTest, elided_shortText_stays)
{
    EXPECT_EQ(elided(u"run.raw"_s, 7), u"run.raw"_s);
}

TEST(TextTest, elided_longText_keepsBothEnds)
{
    EXPECT_EQ(elided(u"experiment-2024-run1.raw"_s, 12), u"exper..1.raw"_s);
}

TEST(TextTest, elided_anyWidth_isNeverExceeded)
{
    for (const QString &text : { u"experiment.raw"_s, u"試料試料試料試料"_s, u"a試b料c試d料"_s }) {
        for (int columns = 0; columns < 20; ++columns)
            EXPECT_LE(columnsOf(elided(text, columns)), columns) << qPrintable(text) << columns;
    }
}

TEST(TextTest, withoutSecrets_userAndQuery_areLeftOut)
{
    EXPECT_EQ(withoutSecrets(u"htp://me:pw@host/a?sig=1"_s), u"htp://host/a?..."_s);
    EXPECT_EQ(withoutSecrets(u"//me@host/a"_s), u"//host/a"_s);
    EXPECT_EQ(withoutSecrets(u"plain text"_s), u"plain text"_s);
    EXPECT_EQ(withoutSecrets(u"http://host/a@b"_s), u"http://host/a@b"_s);
    EXPECT_EQ(withoutSecrets(u"share:/a:b@c"_s), u"share:/a:b@c"_s);
    EXPECT_EQ(withoutSecrets(u"http://host/a#sig=1"_s), u"http://host/a#..."_s);
    EXPECT_EQ(withoutSecrets(u"http://host/a;sig=1/b?c"_s), u"http://host/a;..."_s);
    EXPECT_EQ(withoutSecrets(u"share:/a;b"_s), u"share:/a;b"_s);
}

TEST(TextTest, withoutSecrets_passwordWithMarksOrWithoutAScheme_isLeftOut)
{
    EXPECT_EQ(withoutSecrets(u"http://me:p/w@host/a"_s), u"http://host/a"_s);
    EXPECT_EQ(withoutSecrets(u"HTTP://me:p#w@host/a"_s), u"HTTP://host/a"_s);
    EXPECT_EQ(withoutSecrets(u"http://me:p?w@host/a"_s), u"http://host/a"_s);
    EXPECT_EQ(withoutSecrets(u"http://me:p@w@host/a"_s), u"http://host/a"_s);
    EXPECT_EQ(withoutSecrets(u"http://me:p\nw@host/a"_s), u"http://host/a"_s);
    EXPECT_EQ(withoutSecrets(u"me:p/w@host/a"_s), u"host/a"_s);
    EXPECT_EQ(withoutSecrets(u"http:me:pw@host/a"_s), u"http:host/a"_s);
}

TEST(TextTest, withoutSecrets_mistypedAddress_isStillAnAddress)
{
    EXPECT_EQ(withoutSecrets(u"http:/me:pw@host/a"_s), u"http:/host/a"_s);
    EXPECT_EQ(withoutSecrets(u"https//me:pw@host/a"_s), u"https//host/a"_s);
    EXPECT_EQ(withoutSecrets(u"dav:/me:pw@host/a"_s), u"dav:/host/a"_s);
    EXPECT_EQ(withoutSecrets(u"list+http:/me:pw@host/a"_s), u"list+http:/host/a"_s);
    EXPECT_EQ(withoutSecrets(u"http:/host/a;token=1/x"_s), u"http:/host/a;..."_s);
    EXPECT_EQ(withoutSecrets(u"davs.txt"_s), u"davs.txt"_s);
}

} // namespace zel::cli
