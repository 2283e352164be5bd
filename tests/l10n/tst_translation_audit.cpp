// Every Chinese literal of the client's sources, looked up the way the screens look it up, must
// read without Chinese in English and French.
#include "l10n/count_text.h"
#include "l10n/translation_catalog.h"
#include "l10n/translation_runtime.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <utility>

using namespace tavik;

namespace {

// One Chinese string literal of a source file.
struct Literal {
    QString file;
    int line = 0;
    QString text;
    // What stands right after the literal (and a closing parenthesis): ".arg(" fills it in.
    bool filledBeforeLookup = false;
    // The call the literal is handed to directly ("setAccessibleName", "RawText"), or empty.
    QString directSink;
    // Handed to a call that matches it against data.
    bool matched = false;
};

// Texts that stay as written in every language, each with its reason. Keep this short.
const QHash<QString, QString> &allowedLeftovers()
{
    static const QHash<QString, QString> allowed{
        // Language names are shown in their own language.
        {QStringLiteral("简体中文"), QStringLiteral("language name")},
        // Data sent to the backend as entered: the device name of a machine without a host name,
        // and the code of an excavator shift recorded offline.
        {QStringLiteral("windows 设备"), QStringLiteral("device name sent to the backend")},
        {QStringLiteral("%1 挖机班次"), QStringLiteral("offline shift code (data)")},
        // The stand-in initial of the system's own posts, shown like a person's initial.
        {QStringLiteral("系"), QStringLiteral("avatar initial")},
    };
    return allowed;
}

// Calls that match a literal against data (a status, a name, a stored error) and never show it.
const QStringList &matchingCalls()
{
    static const QStringList calls{QStringLiteral("contains"),          QStringLiteral("startsWith"),
                                   QStringLiteral("endsWith"),          QStringLiteral("indexOf"),
                                   QStringLiteral("compare"),           QStringLiteral("bind"),
                                   QStringLiteral("QRegularExpression")};
    return calls;
}

// Calls that show a text as given, without the lookup.
const QStringList &rawSinks()
{
    static const QStringList sinks{QStringLiteral("setAccessibleName"),
                                   QStringLiteral("setAccessibleDescription"),
                                   QStringLiteral("setToolTip"),
                                   QStringLiteral("setWindowTitle"),
                                   QStringLiteral("setStatusTip"),
                                   QStringLiteral("RawText"),
                                   QStringLiteral("raw")};
    return sinks;
}

QString sourceRoot()
{
    const QString data = qEnvironmentVariable("TAVIK_TEST_DATA");
    return QDir::cleanPath(QDir(data).filePath(QStringLiteral("../../src")));
}

QString unescape(QStringView body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const QChar c = body[++i];
        if (c == u'n')
            out += u'\n';
        else if (c == u't')
            out += u'\t';
        else
            out += c;
    }
    return out;
}

// The name of the call whose argument list opens right before `at` (skipping QStringLiteral(
// and a u prefix), or empty.
// The name of the call whose argument list holds `at` (any argument), or empty.
QString enclosingCall(const QString &text, qsizetype at)
{
    int depth = 0;
    for (qsizetype i = at - 1; i >= 0 && i > at - 400; --i) {
        const QChar c = text.at(i);
        if (c == u')') ++depth;
        else if (c == u'(') {
            if (depth == 0) {
                qsizetype e = i;
                while (e > 0 && text.at(e - 1).isSpace()) --e;
                qsizetype b = e;
                while (b > 0 && (text.at(b - 1).isLetterOrNumber() || text.at(b - 1) == u'_')) --b;
                const QString name = text.mid(b, e - b);
                if (name != u"QStringLiteral" && name != u"QString" && name != u"QLatin1String") return name;
            } else {
                --depth;
            }
        } else if (c == u';' || c == u'{' || c == u'}') {
            break;
        }
    }
    return {};
}

QString callBefore(const QString &text, qsizetype at)
{
    static const QRegularExpression call(
        QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)\\(\\s*(?:QStringLiteral\\(\\s*|QString\\(\\s*)?u?$"));
    const QString before = text.mid(std::max<qsizetype>(0, at - 80), std::min<qsizetype>(at, 80));
    const auto m = call.match(before);
    return m.hasMatch() ? m.captured(1) : QString();
}

QList<Literal> literalsOf(const QString &path, const QString &relative)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString s = QString::fromUtf8(file.readAll());
    QList<Literal> out;
    const qsizetype n = s.size();
    int line = 1;
    qsizetype counted = 0;
    auto lineAt = [&](qsizetype at) {
        for (; counted < at && counted < n; ++counted)
            if (s[counted] == u'\n') ++line;
        return line;
    };
    auto advance = [](qsizetype, qsizetype) {};
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (s.mid(i, 2) == u"//") {
            qsizetype e = s.indexOf(u'\n', i);
            if (e < 0) e = n;
            i = e;
            continue;
        }
        if (s.mid(i, 2) == u"/*") {
            qsizetype e = s.indexOf(u"*/", i + 2);
            e = e < 0 ? n : e + 2;
            advance(i, e);
            i = e;
            continue;
        }
        if (s.mid(i, 2) == u"R\"" && (i == 0 || !s[i - 1].isLetterOrNumber())) {
            const qsizetype open = s.indexOf(u'(', i);
            const QString close = u')' + s.mid(i + 2, open - i - 2) + u'"';
            qsizetype e = s.indexOf(close, open);
            e = e < 0 ? n : e + close.size();
            advance(i, e);
            i = e;
            continue;
        }
        if (c == u'\'' && (i == 0 || !s[i - 1].isLetterOrNumber())) {
            qsizetype j = i + 1;
            while (j < n && s[j] != u'\'' && s[j] != u'\n')
                j += s[j] == u'\\' ? 2 : 1;
            i = j + 1;
            continue;
        }
        if (c == u'"') {
            const qsizetype start = i;
            const int startLine = lineAt(start);
            QString text;
            qsizetype j = i;
            // Adjacent literals are one literal.
            for (;;) {
                qsizetype k = j + 1;
                while (k < n && s[k] != u'"')
                    k += s[k] == u'\\' ? 2 : 1;
                text += unescape(QStringView(s).mid(j + 1, k - j - 1));
                advance(j, k);
                j = k + 1;
                qsizetype next = j;
                while (next < n && s[next].isSpace())
                    ++next;
                if (next < n && s[next] == u'u' && next + 1 < n && s[next + 1] == u'"') ++next;
                if (next < n && s[next] == u'"') {
                    advance(j, next);
                    j = next;
                    continue;
                }
                break;
            }
            i = j;
            if (!TranslationCatalog::containsChinese(text)) continue;
            Literal lit;
            lit.file = relative;
            lit.line = startLine;
            lit.text = text;
            static const QRegularExpression argAfter(QStringLiteral("^\\)?\\s*\\.arg\\("));
            lit.filledBeforeLookup = argAfter.match(QStringView(s).mid(j, 64)).hasMatch();
            const QString call = callBefore(s, start);
            if (rawSinks().contains(call)) lit.directSink = call;
            lit.matched = matchingCalls().contains(enclosingCall(s, start));
            // A pattern is matched against data, never shown.
            static const QRegularExpression patternBefore(QStringLiteral("QRegularExpression\\s+\\w*\\s*[({]\\s*(?:QStringLiteral\\()?$"));
            if (patternBefore.match(s.mid(std::max<qsizetype>(0, start - 80), std::min<qsizetype>(start, 80))).hasMatch())
                lit.matched = true;
            out.append(lit);
            continue;
        }
        ++i;
    }
    return out;
}

QList<Literal> allLiterals()
{
    QList<Literal> out;
    const QString root = sourceRoot();
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // The catalog itself.
        if (relative.startsWith(u"l10n/translation_catalog_data")) continue;
        out.append(literalsOf(path, relative));
    }
    std::sort(out.begin(), out.end(), [](const Literal &a, const Literal &b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    return out;
}

// %1..%9 filled with a sample number, as a caller's .arg() does.
QString filledWithSamples(QString text)
{
    static const QRegularExpression argument(QStringLiteral("%([1-9])"));
    return text.replace(argument, QStringLiteral("3"));
}

} // namespace

class TestTranslationAudit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sourcesAreFound()
    {
        const QList<Literal> literals = allLiterals();
        QVERIFY2(literals.size() > 2000, qPrintable(sourceRoot()));
    }

    // Each literal as a screen shows it: a template looked up whole and then filled with sample
    // values (TemplateText's way), any other text as written. A Chinese literal filled in with
    // .arg() before the lookup never matches its entry, and one handed straight to a call that
    // shows it as given is never looked up: both fail whatever the catalog holds.
    void everyLiteralReadsWithoutChinese()
    {
        QStringList failures;
        QSet<QString> seen;
        int checked = 0;
        for (const Literal &lit : allLiterals()) {
            if (allowedLeftovers().contains(lit.text) || lit.matched) continue;
            // A counter word after a number reads through CountText ("3 pièces").
            if (CountText::knowsUnit(lit.text)) continue;
            const QString where = QStringLiteral("%1:%2 \"%3\"").arg(lit.file).arg(lit.line).arg(lit.text);
            if (lit.filledBeforeLookup) {
                failures.append(where + QStringLiteral(": filled in before the lookup (.arg on the source)"));
                continue;
            }
            if (!lit.directSink.isEmpty()) {
                failures.append(where + QStringLiteral(": shown without the lookup (") + lit.directSink +
                                u')');
                continue;
            }
            ++checked;
            for (const char *language : {"en", "fr"}) {
                const QLocale locale = TranslationCatalog::localeFor(QString::fromLatin1(language));
                const QString read = filledWithSamples(TranslationCatalog::translate(lit.text, locale, {}));
                if (TranslationCatalog::containsChinese(read)) {
                    const QString key = QString::fromLatin1(language) + lit.text;
                    if (seen.contains(key)) continue;
                    seen.insert(key);
                    failures.append(where + QStringLiteral(" in ") + QString::fromLatin1(language) +
                                    QStringLiteral(": ") + read);
                }
            }
        }
        QVERIFY(checked > 0);
        for (const QString &failure : std::as_const(failures)) qWarning().noquote() << failure;
        QVERIFY2(failures.isEmpty(),
                 qPrintable(QStringLiteral("%1 literal(s) still read in Chinese (listed above)").arg(failures.size())));
    }

    // The allowed list names only texts that still occur.
    void allowedLeftoversAreInUse()
    {
        QSet<QString> texts;
        for (const Literal &lit : allLiterals())
            texts.insert(lit.text);
        for (auto it = allowedLeftovers().cbegin(); it != allowedLeftovers().cend(); ++it)
            QVERIFY2(texts.contains(it.key()), qPrintable(it.key()));
    }
};

QTEST_GUILESS_MAIN(TestTranslationAudit)
#include "tst_translation_audit.moc"
