#include "CommandLine.h"

#include "Printers.h"
#include "commands/Commands.h"

#include <gtest/gtest.h>

namespace zel::cli {

using namespace Qt::Literals::StringLiterals;

namespace {

ParseOutcome parsed(const QStringList &arguments)
{
    return parseCommandLine(arguments, allCommands());
}

QStringList namesOfCommands()
{
    QStringList names;
    for (const auto &command : allCommands())
        names.append(QString::fromLatin1(command->name()));
    return names;
}

Options optionsOf(const QStringList &arguments)
{
    const ParseOutcome outcome = parsed(arguments);
    EXPECT_TRUE(outcome.command) << qPrintable(outcome.text);
    return outcome.options;
}

/// The name of the command that is chosen.
QString commandOf(const QStringList &arguments)
{
    const ParseOutcome outcome = parsed(arguments);
    return outcome.command ? QString::fromLatin1(outcome.command->name()) : outcome.text;
}

/// The text of a mistake in the usage.
QString mistakeOf(const QStringList &arguments)
{
    const ParseOutcome outcome = parsed(arguments);
    EXPECT_FALSE(outcome.command) << qPrintable(arguments.join(u' '));
    EXPECT_EQ(outcome.exitCode, ExitCode::BadArgument);
    return outcome.text;
}

} // namespace

TEST(CommandLineTest, parse_arguments_chooseTheirCommand)
{
    for (const QStringList &arguments :
         { QStringList { u"get"_s, u"http://b"_s, u"http://a"_s },
           QStringList { u"get"_s, u"-f"_s, u"-"_s },
           QStringList { u"exists"_s, u"a"_s, u"b"_s },
           QStringList { u"info"_s, u"a"_s },
           QStringList { u"path"_s, u"--"_s, u"-a"_s },
           QStringList { u"add"_s, u"http://a"_s, u"./run ü.raw"_s },
           QStringList { u"list"_s },
           QStringList { u"list"_s, u"--sort"_s, u"size"_s, u"--status=ready"_s },
           QStringList { u"purge"_s },
           QStringList { u"purge"_s, u"--to=1.5GiB"_s, u"-n"_s },
           QStringList { u"outdated"_s, u"--dry-run"_s },
           QStringList { u"policy"_s, u"a"_s },
           QStringList { u"policy"_s, u"a"_s, u"NEVER"_s },
           QStringList { u"remove"_s, u"a"_s, u"b"_s, u"--force"_s, u"-n"_s },
           QStringList { u"status"_s },
           QStringList { u"config"_s, u"show"_s },
           QStringList { u"config"_s, u"set"_s, u"a"_s, u""_s },
           QStringList { u"formats"_s },
           QStringList { u"formats"_s, u"--"_s, u"a b"_s, u""_s, u"-x"_s },
           QStringList { u"recount"_s },
           QStringList { u"recount"_s, u"a"_s, u"b"_s } })
        EXPECT_EQ(commandOf(arguments), arguments.constFirst()) << qPrintable(arguments.join(u' '));
}

TEST(CommandLineTest, parse_commonOptions_mayStandBeforeAndBehindTheCommand)
{
    const QStringList common { u"--cache"_s, u"/c d"_s,          u"--json"_s,
                               u"-q"_s,      u"--no-progress"_s, u"--prompt"_s,
                               u"--yes"_s,   u"--trace"_s,       u"/t.json"_s };
    for (const QStringList &arguments :
         { common + QStringList { u"list"_s }, QStringList { u"list"_s } + common }) {
        const Options options = optionsOf(arguments);
        EXPECT_EQ(commandOf(arguments), u"list"_s);
        EXPECT_EQ(options.cacheDir, u"/c d"_s);
        EXPECT_EQ(options.traceFile, u"/t.json"_s);
        EXPECT_TRUE(options.json && options.quiet && options.noProgress);
        EXPECT_TRUE(options.prompt && options.yes);
    }
}

TEST(CommandLineTest, parse_nothingSaid_defaultsAreModest)
{
    const Options options = optionsOf({ u"status"_s });
    EXPECT_FALSE(options.json || options.quiet || options.noProgress);
    EXPECT_FALSE(options.prompt || options.yes);
    EXPECT_EQ(options.verbosity, 0);
    EXPECT_TRUE(options.cacheDir.isEmpty());
}

TEST(CommandLineTest, parse_verboseTwice_isCounted)
{
    EXPECT_EQ(optionsOf({ u"-vv"_s, u"status"_s }).verbosity, 2);
    EXPECT_EQ(optionsOf({ u"status"_s, u"-v"_s, u"-v"_s }).verbosity, 2);
}

TEST(CommandLineTest, parse_helpOfAnActionOfConfig_showsExamples)
{
    for (const QString &action : { u"show"_s, u"get"_s, u"set"_s, u"path"_s }) {
        const ParseOutcome outcome = parsed({ u"config"_s, action, u"--help"_s });
        EXPECT_EQ(outcome.exitCode, ExitCode::Success);
        EXPECT_TRUE(outcome.text.contains(u"zelcache config "_s + action)) << qPrintable(action);
        EXPECT_TRUE(outcome.text.contains(u"Exit codes:"_s)) << qPrintable(action);
    }
}

TEST(CommandLineTest, parse_mistakes_areUsageErrors)
{
    mistakeOf({});
    mistakeOf({ u"get"_s });
    mistakeOf({ u"get"_s, u"--plan"_s, u"--force"_s, u"a"_s });
    mistakeOf({ u"get"_s, u"--plan"_s, u"--verify"_s, u"a"_s });
    mistakeOf({ u"exists"_s });
    mistakeOf({ u"info"_s });
    mistakeOf({ u"info"_s, u"a"_s, u"b"_s });
    mistakeOf({ u"add"_s, u"a"_s });
    mistakeOf({ u"list"_s, u"a"_s });
    mistakeOf({ u"purge"_s, u"--to"_s });
    mistakeOf({ u"purge"_s, u"--to="_s });
    mistakeOf({ u"purge"_s, u"--to=-1"_s });
    mistakeOf({ u"purge"_s, u"--to"_s, u"much"_s });
    mistakeOf({ u"purge"_s, u"a"_s });
    mistakeOf({ u"list"_s, u"--dry-run"_s });
    mistakeOf({ u"policy"_s });
    mistakeOf({ u"policy"_s, u"a"_s, u"Invalid"_s });
    mistakeOf({ u"policy"_s, u"a"_s, u""_s });
    mistakeOf({ u"policy"_s, u"a"_s, u"Never"_s, u"b"_s });
    mistakeOf({ u"remove"_s });
    mistakeOf({ u"outdated"_s, u"--force"_s });
    mistakeOf({ u"outdated"_s, u"a"_s });
    mistakeOf({ u"nonsense"_s });
    mistakeOf({ u"list"_s, u"--nonsense"_s });
    mistakeOf({ u"list"_s, u"status"_s });
    mistakeOf({ u"--cache"_s, u""_s, u"list"_s });
    mistakeOf({ u"-q"_s, u"-v"_s, u"list"_s });
    mistakeOf({ u"list"_s, u"--sort"_s });
    mistakeOf({ u"list"_s, u"--status"_s, u""_s });
    mistakeOf({ u"status"_s, u"--sort"_s, u"size"_s });
    mistakeOf({ u"config"_s });
    mistakeOf({ u"config"_s, u"nonsense"_s });
    mistakeOf({ u"config"_s, u"get"_s });
    mistakeOf({ u"config"_s, u"set"_s, u"OptimalCacheSize"_s });
    mistakeOf({ u"config"_s, u"show"_s, u"a"_s });
    mistakeOf({ u"config"_s, u"show"_s, u"path"_s });
}

TEST(CommandLineTest, parse_unknownCommand_namesItAndTheNearest)
{
    const std::pair<QStringList, QString> table[] {
        { { u"lst"_s }, u"there is no command \"lst\"; the nearest one is \"list\"\n"_s },
        { { u"--json"_s, u"bogus"_s }, u"there is no command \"bogus\"\n"_s },
        { { u"https://user:secret@host/a"_s }, u"there is no command \"https://host/a\"\n"_s },
        { {}, u"a command is needed, such as get or status\n"_s },
        { { u"config"_s }, u"config needs an action: show, get, set, path\n"_s },
        { { u"config"_s, u"shwo"_s },
          u"there is no action \"shwo\"; the nearest one is \"show\"\n"_s },
        { { u"config"_s, u"bogus"_s },
          u"there is no action \"bogus\", only show, get, set, path\n"_s },
    };
    for (const auto &[arguments, text] : table)
        EXPECT_TRUE(mistakeOf(arguments).startsWith(u"zelcache: "_s + text))
            << qPrintable(mistakeOf(arguments));
}

TEST(CommandLineTest, parse_optionWithoutItsValue_isSaidInWords)
{
    EXPECT_TRUE(mistakeOf({ u"list"_s, u"--prefix"_s })
                    .startsWith(u"zelcache: --prefix needs a value: TEXT\n"_s));
    EXPECT_TRUE(mistakeOf({ u"list"_s, u"--cache"_s })
                    .startsWith(u"zelcache: --cache needs a value: DIR\n"_s));
}

TEST(CommandLineTest, parse_mistake_pointsToTheHelpOfItsCommand)
{
    EXPECT_TRUE(mistakeOf({ u"get"_s, u"--bogus"_s }).contains(u"\"zelcache get --help\""_s));
    EXPECT_TRUE(mistakeOf({ u"-q"_s, u"hold"_s, u"--"_s, u"get"_s })
                    .contains(u"\"zelcache hold --help\""_s));
    EXPECT_TRUE(mistakeOf({ u"get"_s, u"--plan"_s, u"--verify"_s, u"a"_s })
                    .contains(u"\"zelcache get --help\""_s));
    EXPECT_TRUE(mistakeOf({ u"config"_s, u"get"_s }).contains(u"\"zelcache config --help\""_s));
    EXPECT_TRUE(mistakeOf({ u"--cache"_s, u"get"_s }).contains(u"\"zelcache --help\""_s));
}

TEST(CommandLineTest, parse_mistakeWithControlCharacters_isEscaped)
{
    const QString text = mistakeOf({ u"list"_s, u"--a\x1b[2J"_s });
    EXPECT_FALSE(text.contains(u'\x1b')) << qPrintable(text);
    EXPECT_TRUE(text.contains(u"\\x1b[2J"_s)) << qPrintable(text);
    EXPECT_TRUE(text.contains(u"--help"_s)) << qPrintable(text);
}

TEST(CommandLineTest, parse_version_isAnAnswer)
{
    const ParseOutcome outcome = parsed({ u"--version"_s });
    EXPECT_EQ(outcome.exitCode, ExitCode::Success);
    EXPECT_TRUE(outcome.text.startsWith(u"zelcache "_s)) << qPrintable(outcome.text);
}

TEST(CommandLineTest, parse_help_namesAllCommands)
{
    const ParseOutcome outcome = parsed({ u"--help"_s });
    EXPECT_EQ(outcome.exitCode, ExitCode::Success);
    for (const QString &name : namesOfCommands())
        EXPECT_TRUE(outcome.text.contains(u"\n  "_s + name + u' ')) << qPrintable(name);
}

TEST(CommandLineTest, parse_helpOfEachCommand_showsAnExample)
{
    for (const QString &name : namesOfCommands()) {
        const ParseOutcome outcome = parsed({ name, u"--help"_s });
        EXPECT_EQ(outcome.exitCode, ExitCode::Success);
        const qsizetype examples = outcome.text.indexOf(u"Examples:"_s);
        ASSERT_GE(examples, 0) << qPrintable(outcome.text);
        EXPECT_TRUE(outcome.text.mid(examples).contains(name)) << qPrintable(outcome.text);
        EXPECT_TRUE(outcome.text.contains(u"Exit codes:"_s)) << qPrintable(outcome.text);
    }
}

TEST(CommandLineTest, help_commandWithExitCodesOfItsOwn_hasNoOthers)
{
    for (const QString &command : { u"doctor"_s, u"hold"_s }) {
        const QString help = parsed({ command, u"--help"_s }).text;
        EXPECT_EQ(help.count(u"Exit codes:"_s), 1) << qPrintable(help);
        EXPECT_FALSE(help.contains(u"the answer is no"_s)) << qPrintable(help);
    }
    const QString doctor = parsed({ u"doctor"_s, u"--help"_s }).text;
    EXPECT_TRUE(doctor.contains(u"1 all is repaired"_s)) << qPrintable(doctor);
    EXPECT_FALSE(doctor.contains(u"1 failed"_s)) << qPrintable(doctor);
    const QString hold = parsed({ u"hold"_s, u"--help"_s }).text;
    for (const QString &code : { u"126 "_s, u"127 "_s, u"128+n "_s })
        EXPECT_TRUE(hold.contains(code)) << qPrintable(hold);
}

TEST(CommandLineTest, help_commandThatRunsAProgram_showsItInTheUsage)
{
    EXPECT_TRUE(parsed({ u"hold"_s, u"--help"_s })
                    .text.contains(u" hold [OPTIONS] REF... [-- COMMAND [ARG...]]\n"_s));
    EXPECT_TRUE(parsed({ u"exists"_s, u"--help"_s }).text.contains(u" REF...\n"_s));
}

} // namespace zel::cli
