// The command table against what walks it besides the parser: every command's help names
// its options, and the shell completion offers every command and option the table has,
// and knows which options take a value.

#include "cli/CommandTable.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

QString Completion()
{
    QFile file(QStringLiteral(COMPLETION_FILE));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QSet<QString> Words(const QString& text)
{
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    return QSet<QString>(words.begin(), words.end());
}

// The options (with their dashes) that begin the lines of `text`: a case's patterns.
QSet<QString> OptionsIn(const QString& text)
{
    QSet<QString> options;
    for (const QString& line : text.split(u'\n'))
        if (line.trimmed().startsWith(QStringLiteral("--")))
            for (const QRegularExpressionMatch& match : QRegularExpression(R"(--[a-z][a-z-]*)").globalMatch(line))
                options << match.captured();
    return options;
}

// `text` from `from` to the first `to` after it.
QString Between(const QString& text, const QString& from, const QString& to)
{
    const qsizetype start = text.indexOf(from);
    const qsizetype end = text.indexOf(to, start);
    return start < 0 || end < 0 ? QString() : text.mid(start, end - start);
}

QSet<QString> Names(const QList<QCommandLineOption>& options, bool withValueOnly = false)
{
    QSet<QString> names;
    for (const QCommandLineOption& option : options)
        if (!withValueOnly || !option.valueName().isEmpty())
            names << QStringLiteral("--") + option.names().last();
    return names;
}

}  // namespace

class TestCommandTable : public QObject {
    Q_OBJECT

private slots:
    void helpNamesEveryOption()
    {
        for (const cli::TCommandEntry& entry : cli::Commands()) {
            const QString help = cli::CommandHelp(entry);
            QVERIFY2(help.startsWith(QStringLiteral("Usage: distance-sensor-cli")), entry.name);
            for (const QString& option : Names(cli::CommandOptions(entry)))
                QVERIFY2(help.contains(QRegularExpression(option + QStringLiteral("(?![a-z-])"))),
                         qPrintable(QString::fromLatin1(entry.name) + ": " + option));
        }
    }

    void completionOffersTheTable()
    {
        const QString completion = Completion();
        QVERIFY(!completion.isEmpty());
        QStringList names;
        for (const cli::TCommandEntry& entry : cli::Commands())
            names << QString::fromLatin1(entry.name);
        const QRegularExpressionMatch commands =
            QRegularExpression(QStringLiteral("local commands=\"([^\"]*)\"")).match(completion);
        QCOMPARE(commands.captured(1).split(u' '), names);
        const QRegularExpressionMatch global =
            QRegularExpression(QStringLiteral("local global=\"([^\"]*)\"")).match(completion);
        QCOMPARE(Words(global.captured(1)), Names(cli::GlobalOptions()));

        // Each command's own options; plan's "new" and "add" together (--baud is global).
        std::map<QString, QSet<QString>> offered;
        for (const QRegularExpressionMatch& match :
             QRegularExpression(QStringLiteral("([a-z]+)\\) own=\"([^\"]*)\"")).globalMatch(completion)) {
            QString command = match.captured(1);
            if (command == u"new" || command == u"add")
                command = QStringLiteral("plan");
            offered[command] += Words(match.captured(2));
        }
        offered[QStringLiteral("plan")].remove(QStringLiteral("--baud"));
        for (const cli::TCommandEntry& entry : cli::Commands())
            QCOMPARE(offered[QString::fromLatin1(entry.name)], Names(cli::CommandOptions(entry)));

        // Every option that takes a value is skipped with its value when the command is
        // looked for, and its value completed (or left alone) as its own.
        QSet<QString> withValue = Names(cli::GlobalOptions(), true);
        for (const cli::TCommandEntry& entry : cli::Commands())
            withValue += Names(cli::CommandOptions(entry), true);
        const QSet<QString> skipped = OptionsIn(Between(completion, QStringLiteral("case ${words[i]} in"), "((i++))"));
        const QSet<QString> completed = OptionsIn(Between(completion, QStringLiteral("case $prev in"), "esac"));
        QCOMPARE(skipped, withValue);
        QCOMPARE(completed, withValue);
    }
};

QTEST_GUILESS_MAIN(TestCommandTable)
#include "test_command_table.moc"
