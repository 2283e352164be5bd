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
    // Relative to the source root with forward slashes. The same form is used for the keys of
    // diagnosticSources, so the two can be compared directly.
    QString file;
    // Counted from 1, at the opening quote of the first piece when several adjacent literals form
    // one text.
    int line = 0;
    // Unescaped and joined from adjacent pieces, which makes it equal to the string the program
    // uses at run time and so to the key the lookup receives.
    QString text;
    // What stands right after the literal (and a closing parenthesis): ".arg(" fills it in.
    bool filledBeforeLookup = false;
    // The call the literal is handed to directly ("setAccessibleName", "RawText"), or empty.
    QString directSink;
    // Handed to a call that matches it against data.
    bool matched = false;
    // How it reaches the screen without the lookup (joined to another text, handed to a plain
    // widget or a painter), or empty.
    QString plainUse;
};

// Sources whose Chinese texts only describe a failure that every catch in the client drops, each
// with its exception: the texts never reach the screen, so joining them is no interface fault.
// diagnosticsNeverReachTheScreen checks the claim. Keep this short.
const QHash<QString, QString> &diagnosticSources()
{
    // The key is a path relative to src/ and the value the exception's bare class name, which is
    // placed into the catch patterns of diagnosticsNeverReachTheScreen. A key must end in .cpp:
    // that test derives the header's path from it by replacing the extension.
    static const QHash<QString, QString> sources{
        // The formula engine's messages: the recompute keeps the backend's value instead.
        {QStringLiteral("core/data_center/sheet_formula_engine.cpp"), QStringLiteral("SheetFormulaException")},
    };
    return sources;
}

// Texts that stay as written in every language, each with its reason. Keep this short.
const QHash<QString, QString> &allowedLeftovers()
{
    // Keyed by the exact text, so an entry excuses that text wherever it occurs in the sources.
    // The reason is for the reader and no test evaluates it. Once a text no longer occurs,
    // allowedLeftoversAreInUse fails and the entry has to go.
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
    // Compared with the name enclosingCall returns, so a literal counts in any argument position.
    // A hit sets Literal::matched, and both literal tests then skip the text entirely. A name
    // added here therefore takes each literal in such a call out of the audit.
    static const QStringList calls{QStringLiteral("contains"),          QStringLiteral("startsWith"),
                                   QStringLiteral("endsWith"),          QStringLiteral("indexOf"),
                                   QStringLiteral("compare"),           QStringLiteral("bind"),
                                   QStringLiteral("QRegularExpression")};
    return calls;
}

// Calls that show a text as given, without the lookup.
const QStringList &rawSinks()
{
    // Compared with callBefore, which sees just the call whose argument list opens right at the
    // literal. A literal in a later argument, or inside a nested lookup such as
    // setToolTip(translateActive("…")), is not a direct sink.
    static const QStringList sinks{QStringLiteral("setAccessibleName"),
                                   QStringLiteral("setAccessibleDescription"),
                                   QStringLiteral("setToolTip"),
                                   QStringLiteral("setWindowTitle"),
                                   QStringLiteral("setStatusTip"),
                                   QStringLiteral("RawText"),
                                   QStringLiteral("raw")};
    return sinks;
}

// The test data directory comes from the environment, and src lies two levels up and across:
// /w/tests/data gives /w/src. If the variable is unset, the path is taken from the working
// directory instead. A wrong root yields few or no files, which sourcesAreFound turns into a
// failure.
QString sourceRoot()
{
    const QString data = qEnvironmentVariable("TAVIK_TEST_DATA");
    return QDir::cleanPath(QDir(data).filePath(QStringLiteral("../../src")));
}

QString unescape(QStringView body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // A backslash in last place has nothing to escape and is kept as it is. This also keeps
        // the read of the next character inside the view.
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
    // Walks backwards and counts parentheses that are already closed. In foo(bar(x), "…") the walk
    // meets ")" and goes to depth 1, meets the "(" of bar and returns to 0, then finds the "(" of
    // foo at depth 0 and returns "foo". The walk covers fewer than 400 characters.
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
                // The string wrappers are transparent: the walk goes on outward at the same depth.
                // setText(QStringLiteral("…")) therefore gives "setText".
                if (name != u"QStringLiteral" && name != u"QString" && name != u"QLatin1String") return name;
            } else {
                --depth;
            }
        } else if (c == u';' || c == u'{' || c == u'}') {
            // A semicolon or a brace ends the search, so a call from an earlier statement or an
            // outer block is not taken for the one around the literal.
            break;
        }
    }
    return {};
}


// Widgets that show a text as given when it is set on them.
const QStringList &plainWidgetTypes()
{
    // Compared with the type receiverType finds for a setText or setTitle call. A type missing
    // from this list is treated as translating, so a new kind of plain label has to be added here
    // to be caught.
    static const QStringList types{QStringLiteral("QLabel"),      QStringLiteral("QPushButton"), QStringLiteral("QCheckBox"),
                                   QStringLiteral("QRadioButton"), QStringLiteral("QToolButton"), QStringLiteral("QAbstractButton"),
                                   QStringLiteral("QGroupBox"),   QStringLiteral("RawText")};
    return types;
}

// Calls that show their text argument as given: a painter, a plain widget made with its text, a
// window title and the names read by screen readers.
const QStringList &plainTextCalls()
{
    // Compared with the nearest enclosing call. A lookup between the painter and the literal
    // becomes the nearest call itself, which is why drawText(r, 0, translateActive("…")) is not
    // reported.
    static const QStringList calls{QStringLiteral("drawText"),          QStringLiteral("QPushButton"),
                                   QStringLiteral("QCheckBox"),         QStringLiteral("QRadioButton"),
                                   QStringLiteral("QToolButton"),       QStringLiteral("QLabel"),
                                   QStringLiteral("QGroupBox"),         QStringLiteral("setWindowTitle"),
                                   QStringLiteral("setAccessibleName"), QStringLiteral("setAccessibleDescription")};
    return calls;
}

// The type `name` is declared with in `code` ("Text *m_count", "auto *x = new QLabel(...)",
// "static_cast<Text *>(m_x)"), or empty.
QString declaredType(const QString &code, const QString &name)
{
    // The name is escaped because it becomes part of two patterns. The search is by text, without
    // scopes: the first suitable place in the code decides, also when two functions use the same
    // variable name for different types.
    const QString n = QRegularExpression::escape(name);
    // Tried first because "auto *hint = new QLabel" says the real type on the right-hand side,
    // while its declaration says just "auto".
    const QRegularExpression made(QStringLiteral("\\b") + n + QStringLiteral("\\s*=\\s*new\\s+([A-Za-z_]\\w*)"));
    if (const auto m = made.match(code); m.hasMatch()) return m.captured(1);
    const QRegularExpression declared(QStringLiteral("\\b([A-Za-z_]\\w*)\\s*\\*\\s*(?:const\\s+)?") + n + QStringLiteral("\\b"));
    for (auto it = declared.globalMatch(code); it.hasNext();) {
        const QString type = it.next().captured(1);
        // Words that can stand before "*name" without being its type are passed over. In "return
        // *m_x" the pattern captures "return", and the search moves on to the next match.
        if (type != u"auto" && type != u"return" && type != u"new") return type;
    }
    return {};
}

// The type of the widget whose setText (or setTitle) call holds `at`, as declared in
// `declarations`, or empty.
QString receiverType(const QString &code, qsizetype at, const QString &declarations)
{
    // The receiver: the expression right before ->setText( or .setText(.
    static const QRegularExpression receiver(QStringLiteral(
        "(static_cast<\\s*([A-Za-z_]\\w*)\\s*\\*\\s*>\\([^()]*\\)|([A-Za-z_]\\w*))\\s*(?:->|\\.)\\s*set(?:Text|Title)\\s*\\([^;]*$"));
    // Takes the 300 characters before the literal. Near the start of a file the window shrinks: at
    // offset 120 it is the first 120 characters. In both cases it ends exactly at the literal,
    // which the pattern's end anchor relies on.
    const auto m = receiver.match(code.mid(std::max<qsizetype>(0, at - 300), std::min<qsizetype>(at, 300)));
    if (!m.hasMatch()) return {};
    // Group 2 is the type of a static_cast and needs no declaration. Otherwise group 3 holds the
    // variable's name and its type is looked up. "static_cast<Text *>(m_hint)->setText(" gives
    // "Text" whatever m_hint is declared as.
    return m.captured(2).isEmpty() ? declaredType(declarations, m.captured(3)) : m.captured(2);
}

// How the literal at [start, end) of `code` reaches the screen without the lookup, or empty.
// `declarations` is the code the types of its receivers are looked up in (the file and its header).
QString plainUseAt(const QString &code, qsizetype start, qsizetype end, const QString &declarations)
{
    // The literal's whole expression: QStringLiteral("..."), QString("...") or u"...".
    qsizetype from = start;
    // From here on, from and to grow outward until they cover the literal with its u prefix and
    // its string wrapper. The characters beyond them then show whether the whole expression is
    // joined to something. In QStringLiteral("…") + x the plus stands after the closing
    // parenthesis, not after the quote.
    if (from > 0 && code.at(from - 1) == u'u') --from;
    qsizetype to = end;
    static const QRegularExpression wrapper(QStringLiteral("(?:QStringLiteral|QString|QLatin1String|QStringView)\\s*\\(\\s*$"));
    const QString before = code.mid(std::max<qsizetype>(0, from - 40), std::min<qsizetype>(from, 40));
    if (const auto m = wrapper.match(before); m.hasMatch()) {
        from -= m.capturedLength();
        while (to < code.size() && code.at(to).isSpace()) ++to;
        // Steps over one closing parenthesis, the wrapper's own. In
        // translateActive(QStringLiteral("…")) + value the next character is then the lookup's ")"
        // and not the plus, so a text that is translated first and joined afterwards is not
        // reported.
        if (to < code.size() && code.at(to) == u')') ++to;
    }
    qsizetype p = from - 1;
    while (p >= 0 && code.at(p).isSpace()) --p;
    qsizetype q = to;
    while (q < code.size() && code.at(q).isSpace()) ++q;
    const QChar prev = p >= 0 ? code.at(p) : QChar();
    const QChar next = q < code.size() ? code.at(q) : QChar();
    // The last case is "+=": the character before the expression is "=", and the one before that
    // is "+". A plain assignment does not count.
    const bool prevJoin = prev == u'+' || prev == u'%' || (prev == u'=' && p > 0 && code.at(p - 1) == u'+');
    // "++" after the expression is an increment of something else and not a join, so a plus
    // followed by another plus is left out.
    const bool nextJoin = (next == u'+' && !(q + 1 < code.size() && code.at(q + 1) == u'+')) || next == u'%';
    // Joining is tested before the enclosing call. setText(n + "…") is therefore reported as a
    // join whatever the receiver is, since the joined text has no catalog entry even in a
    // translating label. For "+=" the message shows "+".
    if (prevJoin || nextJoin) return QStringLiteral("joined to another text with ") + (prevJoin ? (prev == u'=' ? QChar(u'+') : prev) : next);
    const QString call = enclosingCall(code, start);
    if (plainTextCalls().contains(call)) return QStringLiteral("handed to ") + call;
    if (call == u"setText" || call == u"setTitle") {
        // A receiver whose type cannot be found gives an empty string, which is not in the list,
        // and the literal passes.
        const QString type = receiverType(code, start, declarations);
        if (plainWidgetTypes().contains(type)) return QStringLiteral("handed to %1::%2").arg(type, call);
    }
    return {};
}

QString callBefore(const QString &text, qsizetype at)
{
    // The optional wrapper belongs to the pattern, so setToolTip(QStringLiteral( yields
    // setToolTip. If the wrapper follows a comma, as in f(a, QStringLiteral(, the captured name is
    // QStringLiteral itself, which no list of calls holds.
    static const QRegularExpression call(
        QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)\\(\\s*(?:QStringLiteral\\(\\s*|QString\\(\\s*)?u?$"));
    const QString before = text.mid(std::max<qsizetype>(0, at - 80), std::min<qsizetype>(at, 80));
    const auto m = call.match(before);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Reads a source file in one forward pass, not with a compiler. Comments and raw strings are
// stepped over, ordinary string literals are gathered, and those with Chinese are described by
// looking at the code around them. Each branch must move the index forward, or the loop would not
// end. A file that cannot be opened gives an empty list.
QList<Literal> literalsOf(const QString &path, const QString &relative)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString s = QString::fromUtf8(file.readAll());
    // The declarations the receivers of setText are looked up in: the file and its header.
    QString declarations = s;
    // Members are mostly declared in the header beside the source, so "Text *m_count" has to be
    // searched for there too. chopped(4) removes ".cpp". A missing header is no error; the source
    // alone is then used.
    if (path.endsWith(u".cpp")) {
        QFile header(path.chopped(4) + QStringLiteral(".h"));
        if (header.open(QIODevice::ReadOnly)) declarations += QString::fromUtf8(header.readAll());
    }
    QList<Literal> out;
    const qsizetype n = s.size();
    int line = 1;
    qsizetype counted = 0;
    // Keeps its place between calls and counts just the newlines added since the last one, so the
    // whole file is counted once. This works because the scanner asks for rising offsets; an
    // earlier offset would get the current, higher line number.
    auto lineAt = [&](qsizetype at) {
        for (; counted < at && counted < n; ++counted)
            if (s[counted] == u'\n') ++line;
        return line;
    };
    auto advance = [](qsizetype, qsizetype) {};
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        // Quotes and Chinese in a line comment must not be read as literals. The index stops on
        // the newline, or at the end of the text when the comment is the last thing in the file.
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
        // A raw string may hold unescaped quotes, which would otherwise start a literal in its
        // middle. The closing mark is rebuilt from the delimiter: R"x(…)x" ends at )x". The test
        // on the character before R keeps an identifier that ends in R from being taken for the
        // prefix.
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
            // The opening quote's offset is kept, since the loop below moves on to later pieces.
            // Everything that looks at the code before the literal uses start, and everything
            // after it uses j.
            const qsizetype start = i;
            const int startLine = lineAt(start);
            QString text;
            qsizetype j = i;
            // Adjacent literals are one literal.
            for (;;) {
                // An escape is two characters long, so the quote in \" does not end the literal. k
                // stops on the closing quote, or beyond the text when there is none.
                qsizetype k = j + 1;
                while (k < n && s[k] != u'"')
                    k += s[k] == u'\\' ? 2 : 1;
                text += unescape(QStringView(s).mid(j + 1, k - j - 1));
                advance(j, k);
                j = k + 1;
                qsizetype next = j;
                while (next < n && s[next].isSpace())
                    ++next;
                // A continuation may carry its own u prefix. "甲" u"乙" is read as the single text
                // 甲乙, the way the compiler joins it.
                if (next < n && s[next] == u'u' && next + 1 < n && s[next + 1] == u'"') ++next;
                if (next < n && s[next] == u'"') {
                    advance(j, next);
                    j = next;
                    continue;
                }
                break;
            }
            i = j;
            // Checked after the index has moved past the literal, so a text without Chinese is
            // dropped and the scan goes on behind it.
            if (!TranslationCatalog::containsChinese(text)) continue;
            Literal lit;
            lit.file = relative;
            lit.line = startLine;
            lit.text = text;
            // Allows for the wrapper's closing parenthesis: both "%1 行".arg(n) and
            // QStringLiteral("%1 行").arg(n) match. The anchor ties the pattern to the end of this
            // literal, so an .arg belonging to a later text is not counted.
            static const QRegularExpression argAfter(QStringLiteral("^\\)?\\s*\\.arg\\("));
            lit.filledBeforeLookup = argAfter.match(QStringView(s).mid(j, 64)).hasMatch();
            const QString call = callBefore(s, start);
            if (rawSinks().contains(call)) lit.directSink = call;
            // Looks at the nearest call around the literal, in any argument position, while
            // directSink above asks for the call that opens right before it.
            lit.matched = matchingCalls().contains(enclosingCall(s, start));
            lit.plainUse = plainUseAt(s, start, j, declarations);
            // A pattern is matched against data, never shown.
            static const QRegularExpression patternBefore(QStringLiteral("QRegularExpression\\s+\\w*\\s*[({]\\s*(?:QStringLiteral\\()?$"));
            // Needed besides matchingCalls for a pattern declared as a variable. In
            // QRegularExpression made(QStringLiteral("…")) the nearest call name is the
            // variable's, "made", and not the type's.
            if (patternBefore.match(s.mid(std::max<qsizetype>(0, start - 80), std::min<qsizetype>(start, 80))).hasMatch())
                lit.matched = true;
            out.append(lit);
            continue;
        }
        ++i;
    }
    return out;
}

// Scans the whole tree again on each call; nothing is kept between tests. The order of a directory
// walk is not defined, so the result is sorted to keep failure lists the same from run to run.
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
    // The sample is a digit, so filling a mark can neither add a Chinese character nor hide one.
    // What is still Chinese after this step was Chinese in the translated template.
    static const QRegularExpression argument(QStringLiteral("%([1-9])"));
    return text.replace(argument, QStringLiteral("3"));
}


// The source files of the client (the catalog data and TemplateText itself left out), with paths
// relative to src/.
QList<std::pair<QString, QString>> sourceFiles()
{
    QList<std::pair<QString, QString>> out;
    const QString root = sourceRoot();
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // The files of TemplateText itself are left out because they name the fill call without
        // being a use of it on a screen.
        if (relative.startsWith(u"l10n/translation_catalog_data") || relative.startsWith(u"l10n/template_text")) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        // Files are handed out as plain text with their comments still in. Checks that search this
        // text have to deal with comments themselves, as fillUses does.
        out.append({relative, QString::fromUtf8(file.readAll())});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The calls (and brace initialisers, as "{") around `at`, innermost first, up to the start of
// the statement.
QStringList enclosingCalls(const QString &text, qsizetype at)
{
    // Collects the whole chain where enclosingCall stops at the nearest name. For drawText(r, 0,
    // TranslationRuntime::translateActive(TemplateText::fill(…))) the result, seen from the fill,
    // is translateActive, then drawText. The caller walks it from the inside and takes the first
    // name it knows.
    QStringList out;
    int depth = 0;
    // Reads a name backwards, with its "::" qualifiers and across spaces before the bracket. The
    // second value is where the name ends, which tells the brace case below which character stands
    // in front of the brace even when there is no name.
    const auto nameBefore = [&text](qsizetype i) {
        qsizetype e = i;
        while (e > 0 && text.at(e - 1).isSpace()) --e;
        qsizetype b = e;
        while (b > 0 && (text.at(b - 1).isLetterOrNumber() || text.at(b - 1) == u'_' || text.at(b - 1) == u':')) --b;
        return std::pair{text.mid(b, e - b), e};
    };
    for (qsizetype i = at - 1; i >= 0 && i > at - 3000; --i) {
        const QChar c = text.at(i);
        // Parentheses and braces share one depth. That is enough because they nest properly in
        // valid code: a finished group, whichever bracket it uses, is skipped as a whole.
        if (c == u')' || c == u'}') {
            ++depth;
        } else if (c == u'(' || c == u'{') {
            if (depth > 0) {
                --depth;
                continue;
            }
            const auto [name, end] = nameBefore(i);
            if (c == u'(') {
                // Keeps the last part of a qualified name, so pagekit::text becomes "text". The
                // sink lists hold bare names for this reason.
                out.append(name.section(u':', -1));
                continue;
            }
            // A block ends the statement; an initialiser list goes on outward.
            const QChar before = end > 0 ? text.at(end - 1) : QChar();
            // Words that can stand before the brace of a block. Most blocks follow a ")" and are
            // recognised by that; these cover "else {" and function bodies whose head ends in a
            // qualifier.
            static const QStringList blockWords{QStringLiteral("else"), QStringLiteral("try"), QStringLiteral("do"),
                                                QStringLiteral("const"), QStringLiteral("override"),
                                                QStringLiteral("noexcept"), QStringLiteral("mutable")};
            // In "if (x) { return fill(…); }" the brace follows ")", so the statement ends there
            // and the chain stays empty. In "new Text({fill(…)})" the brace follows "(", so it is
            // an initialiser list and the walk goes on to Text.
            if (before == u')' || blockWords.contains(name) || before == u';' || before == u'}') break;
            out.append(QStringLiteral("{"));
        } else if (c == u';' && depth == 0) {
            break;
        }
    }
    return out;
}

// Components that show a filled template in the display language: the translating labels and
// bindings of the kit and the kit helpers that make them, the snack bar, a MixedText's interface
// piece (a data piece translates a filled template too), the tool tip helper, the explicit
// lookups, and RawText, which translates a filled template it is made with.
const QStringList &translatingSinks()
{
    // Matched by bare name, without class or namespace, so short entries such as "set" or "text"
    // accept a call of that name on anything. Before adding one, check that functions of that name
    // in the client do translate; a wrong entry lets filled templates through unnoticed.
    static const QStringList sinks{
        QStringLiteral("bind"),         QStringLiteral("Text"),         QStringLiteral("text"),
        QStringLiteral("label"),        QStringLiteral("button"),       QStringLiteral("showMessage"),
        QStringLiteral("ui"),           QStringLiteral("set"),          QStringLiteral("translate"),
        QStringLiteral("translateActive"), QStringLiteral("dataText"),  QStringLiteral("OpsSectionHeader"),
        QStringLiteral("addText"),      QStringLiteral("RawText"),      QStringLiteral("raw"),
        QStringLiteral("WrappingText"), QStringLiteral("MixedText"),    QStringLiteral("mixedLine"),
        QStringLiteral("pieceLine"),
        // Dialogs whose title is a Text, the app bar's subtitle, field errors (InputDecoration),
        // drop-down entries (ComboItems), and the pages' own snack bar and Text helpers.
        QStringLiteral("KitDialog"),    QStringLiteral("PromptDialog"), QStringLiteral("HrBodyDialog"),
        QStringLiteral("setSubtitle"),  QStringLiteral("setErrorText"), QStringLiteral("setFieldError"),
        QStringLiteral("EmptyStrip"),   QStringLiteral("showWithdrawOrderDialog"), QStringLiteral("addItem"),
        QStringLiteral("notice"),       QStringLiteral("toast"),        QStringLiteral("message"),
        QStringLiteral("section"),      QStringLiteral("entry"),        QStringLiteral("block"),
        QStringLiteral("labelled"),     QStringLiteral("expandableSection")};
    return sinks;
}

// Places that show or keep a text as given: a filled template there shows its marks.
const QStringList &plainSinks()
{
    // The nearest name known to either list decides. setToolTip(translateActive(fill(…))) is
    // accepted because the lookup comes first, while setToolTip(QString(fill(…))) is not: QString
    // is in neither list, and the walk goes on to setToolTip.
    static const QStringList sinks{
        QStringLiteral("setAccessibleName"), QStringLiteral("setAccessibleDescription"), QStringLiteral("setToolTip"),
        QStringLiteral("setWindowTitle"),    QStringLiteral("setStatusTip"),             QStringLiteral("setWhatsThis"),
        QStringLiteral("setPlaceholderText"), QStringLiteral("drawText"),                QStringLiteral("setData"),
        QStringLiteral("setItemText"),       QStringLiteral("setTabText"),               QStringLiteral("setTitle"),
        QStringLiteral("information"),       QStringLiteral("warning"),                  QStringLiteral("critical"),
        QStringLiteral("question"),          QStringLiteral("write"),                    QStringLiteral("setHtml"),
        QStringLiteral("setPlainText")};
    return sinks;
}

// Filled templates kept in a variable, a record or a return value, each with the translating
// place it ends in (read there). Keyed by file and template.
const QHash<QString, QString> &reviewedFlows()
{
    // The key is the path relative to src/, a "|" and the template with its escapes resolved, so
    // "\n" in a key is a real line break. Uses of the same template in one file share an entry. A
    // key with nothing after the bar stands for fill calls whose first argument is not a literal.
    // The value is a note for the reader; filledTemplatesReachTranslatingPlaces evaluates the
    // keys.
    static const QHash<QString, QString> flows{
        {QStringLiteral("features/data_center/visualization_workspace.cpp|%1 · %2"),
         QStringLiteral("record summary of more than nine values: folded into one data value of the summary below")},
        {QStringLiteral("features/data_center/visualization_workspace.cpp|"),
         QStringLiteral("record summary (\"%1 · %2 · …\", code words as interface texts): a panel row's Text, or translated for the list dialog's items")},
        {QStringLiteral("features/fleet/logistics_form_pages.cpp|%1 · %2"),
         QStringLiteral("place and its kind: ComboItems::addRaw, which translates a filled template")},
        {QStringLiteral("features/procurement/procurement_hall_page.cpp|%1 · 暂无最近价"),
         QStringLiteral("painted item line: looked up by words() before it is painted")},
        {QStringLiteral("features/procurement/procurement_hall_page.cpp|%1 · 最近价 %2"),
         QStringLiteral("painted item line: looked up by words() before it is painted")},
        {QStringLiteral("core/api/record_check.cpp|记录在此期间已被更改，本次操作未生效：%1"),
         QStringLiteral("refusal message: failureText to snack bars and Text; kept as a queue row's last error and shown the same way")},
        {QStringLiteral("core/api/record_check.cpp|无法确认本次操作是否已生效（记录中的同类处理可能是您更早的一次），记录当前：%1；%2"),
         QStringLiteral("refusal message: kept as a queue row's last error and shown as the other refusals are")},
        {QStringLiteral("core/json/json.cpp|JSON 格式错误：嵌套层数超过 %1"),
         QStringLiteral("parse error message: failureText to snack bars and Text")},
        {QStringLiteral("core/json/json.cpp|JSON 格式错误：%1"),
         QStringLiteral("parse error message: failureText to snack bars and Text")},
        {QStringLiteral("core/json/json.cpp|数据格式错误：缺少字段 %1"),
         QStringLiteral("parse error message: failureText to snack bars and Text")},
        {QStringLiteral("core/json/json.cpp|数据格式错误：字段 %1 应为 %2"),
         QStringLiteral("parse error message: failureText to snack bars and Text")},
        {QStringLiteral("core/json/json.cpp|数据格式错误：字段 %1 的时间无法识别：%2"),
         QStringLiteral("parse error message: failureText to snack bars and Text")},
        {QStringLiteral("core/offline/offline_worker.cpp|无法创建数据库目录：%1"),
         QStringLiteral("storage error message: failureText to snack bars and Text")},
        {QStringLiteral("core/offline/offline_worker.cpp|无法打开数据库：%1"),
         QStringLiteral("storage error message: failureText to snack bars and Text")},
        {QStringLiteral("core/offline/sync_queue_entry.cpp|sync_queue 缺少列 %1"),
         QStringLiteral("storage error message: failureText to snack bars and Text")},
        {QStringLiteral("core/offline/sync_queue_entry.cpp|sync_queue 的 %1 为空"),
         QStringLiteral("storage error message: failureText to snack bars and Text")},
        {QStringLiteral("features/data_center/market_trend_card.cpp|%1年%2月"),
         QStringLiteral("monthLabel: the card's title Text")},
        {QStringLiteral("features/data_collection/collection_fill_page.cpp|%1"),
         QStringLiteral("displayValue: the detail row's RawText, which translates a filled template")},
        {QStringLiteral("features/equipment/equipment_manual_section.cpp|等待上传 · %1 · 联网后自动同步"),
         QStringLiteral("subtitle: a Text")},
        {QStringLiteral("features/fleet/driver_work_mode_page.cpp|离线可用 · %1 条待同步"),
         QStringLiteral("message: m_connectionText, a Text")},
        {QStringLiteral("features/fleet/driver_work_mode_page.cpp|网络已恢复 · 正在同步 %1 条记录"),
         QStringLiteral("message: m_connectionText, a Text")},
        {QStringLiteral("features/fleet/driver_work_mode_page.cpp|有效趟次收入（%1 趟）"),
         QStringLiteral("money row label: text(), a Text")},
        {QStringLiteral("features/fleet/driver_work_mode_page.cpp|挖机装车收入（%1 车）"),
         QStringLiteral("money row label: text(), a Text")},
        {QStringLiteral("features/fleet/fleet_form_pages.cpp|车辆编号“%1”含有“|”，无法生成运载二维码，请联系调度修改车辆编号"),
         QStringLiteral("vehicleNoError, a Text")},
        {QStringLiteral("features/fleet/fleet_rules.cpp|船名 %1 · 航次 %2 · 提单 %3"),
         QStringLiteral("shippingLine: tested for presence; the card composes its own line")},
        {QStringLiteral("features/fleet/logistics_form_pages.cpp|区域 %1"),
         QStringLiteral("an unnamed site: the area combo's translated items")},
        {QStringLiteral("features/home/home_rules.cpp|任务大厅有 %1 个待接工单"),
         QStringLiteral("tile lines: Text on the home tiles, RawText in the detail page")},
        {QStringLiteral("features/home/home_rules.cpp|今晚订餐：%1 · 待处理投诉：%2"),
         QStringLiteral("tile lines: Text on the home tiles, RawText in the detail page")},
        {QStringLiteral("features/home/home_rules.cpp|填写一周菜单 · 今晚订餐：%1"),
         QStringLiteral("tile lines: Text on the home tiles, RawText in the detail page")},
        {QStringLiteral("features/home/home_rules.cpp|预计解除 %1；以安环正式解除通知为准。"),
         QStringLiteral("restriction banner: Text")},
        {QStringLiteral("features/home/home_rules.cpp|爆破警戒生效中 · %1 条"),
         QStringLiteral("restriction banner: Text")},
        {QStringLiteral("features/home/home_rules.cpp|禁止进入：%1"),
         QStringLiteral("restriction banner: Text")},
        {QStringLiteral("features/home/home_rules.cpp|区域数量：%1"),
         QStringLiteral("area chip: a bound text")},
        {QStringLiteral("features/home/home_rules.cpp|仓库数量：%1 个"),
         QStringLiteral("dashboard lines: RawText, which translates a filled template")},
        {QStringLiteral("features/home/home_rules.cpp|柴油库存：%1 L"),
         QStringLiteral("dashboard lines: RawText, which translates a filled template")},
        {QStringLiteral("features/home/home_rules.cpp|迟到 %1 人 · 缺勤 %2 人 · 待确认 %3 条"),
         QStringLiteral("dashboard lines: RawText, which translates a filled template")},
        {QStringLiteral("features/home/home_rules.cpp|申请单草稿物料：%1 项"),
         QStringLiteral("dashboard lines: RawText, which translates a filled template")},
        {QStringLiteral("features/home/home_rules.cpp|待审批新档案：%1 项"),
         QStringLiteral("dashboard lines: RawText, which translates a filled template")},
        {QStringLiteral("features/home/search_rules.cpp|部分内容未能加载：%1"),
         QStringLiteral("partialNote: pagekit::text")},
        {QStringLiteral("features/maintenance/new_order_page.cpp|区域 %1"),
         QStringLiteral("an unnamed site: the area combo's translated items")},
        {QStringLiteral("features/maintenance/new_order_page.cpp|离线记录"),
         QStringLiteral("placeholder code: the equipment field's title and the picker's model (dataText)")},
        {QStringLiteral("features/maintenance/new_order_page.cpp|已关联设备 #%1"),
         QStringLiteral("placeholder name: the equipment field's title and the picker's model (dataText)")},
        {QStringLiteral("features/maintenance/new_order_page.cpp|已指定维修工 #%1"),
         QStringLiteral("placeholder worker: the worker combo's translated items")},
        {QStringLiteral("features/procurement/procurement_application_page.cpp|共 %1 项采购内容，每项设备、物料、数量和预计价格均已核对"),
         QStringLiteral("checks: the careful verification dialog's MixedText")},
        {QStringLiteral("features/procurement/procurement_order_detail_page.cpp|申请 %1 · 批准 %2"),
         QStringLiteral("quantity: addRow's translated value")},
        {QStringLiteral("features/procurement/procurement_order_detail_page.cpp| · 实采 %1"),
         QStringLiteral("quantity: addRow's translated value")},
        {QStringLiteral("features/warehouse/snack_allowance_page.cpp|共 %1 项，合计 %2 %3"),
         QStringLiteral("checks: the careful verification dialog's MixedText")},
        {QStringLiteral("features/warehouse/warehouse_order_form_page.cpp|共 %1 项物料，名称和数量均已逐项核对"),
         QStringLiteral("checks: the careful verification dialog's MixedText")},
        {QStringLiteral("features/workforce/attendance_code.cpp|本次出码剩余 %1分%2秒"),
         QStringLiteral("remainingText: m_remaining, a Text")},
        {QStringLiteral("features/workforce/hr_forms.cpp|%1 · %2 个"),
         QStringLiteral("title: the group heading's Text and its bound accessible name")},
        {QStringLiteral("widgets/archive_album.cpp|已添加 %1 张%2"),
         QStringLiteral("message: a snack bar")},
        {QStringLiteral("widgets/archive_album.cpp|这张照片由 %1 添加，删除后相册将不再显示。"),
         QStringLiteral("message: the confirm dialog's Text")},
        {QStringLiteral("widgets/archive_album.cpp|这张图片由 %1 添加。删除后设备相册将不再显示。"),
         QStringLiteral("message: the confirm dialog's Text")},
        {QStringLiteral("widgets/slide_confirm_action.cpp|向右滑动 · %1"),
         QStringLiteral("idleText: the label Text and a bound accessible name")},
        {QStringLiteral("features/equipment/equipment_detail_texts.cpp|%1 · %2"),
         QStringLiteral("relatedArchiveText: each part wraps the one before; the whole is the related row's Text")},
        {QStringLiteral("features/equipment/equipment_detail_texts.cpp|%1 · 档案审核中"),
         QStringLiteral("relatedArchiveText: the related row's Text")},
        {QStringLiteral("features/equipment/equipment_detail_texts.cpp|%1 · 最近更换 %2（累计 %3 次）"),
         QStringLiteral("relatedArchiveText: the related row's Text")},
        {QStringLiteral("features/equipment/equipment_detail_texts.cpp|%1 · 关联 %2"),
         QStringLiteral("relatedArchiveText: the related row's Text")},
        {QStringLiteral("features/equipment/equipment_detail_texts.cpp|%1\n最近采购：暂无"),
         QStringLiteral("relatedArchiveText: the related row's Text")},
        {QStringLiteral("features/equipment/equipment_detail_texts.cpp|%1\n最近采购：¥%2 · 供应商未记录"),
         QStringLiteral("relatedArchiveText: the related row's Text")},
        {QStringLiteral("features/equipment/equipment_detail_texts.cpp|%1\n最近采购：¥%2 · %3"),
         QStringLiteral("relatedArchiveText: the related row's Text")},
        {QStringLiteral("features/equipment/equipment_detail_texts.cpp|建立地点：%1"),
         QStringLiteral("movementTitle: the movement line's Text")},
        {QStringLiteral("features/equipment/equipment_detail_texts.cpp|最近记录：%1 · 数据按明细自动汇总"),
         QStringLiteral("operatingHoursNote: the hours note's Text")},
        {QStringLiteral("features/equipment/equipment_form_page.cpp|请填写%1"),
         QStringLiteral("nameError: showError, a Text")},
        {QStringLiteral("features/equipment/equipment_manual_section.cpp|同步失败 · %1"),
         QStringLiteral("message: a snack bar; subtitle: a Text")},
        {QStringLiteral("features/fleet/fleet_form_pages.cpp|%1 · %2（外租）"),
         QStringLiteral("label: ComboItems::addRaw, which translates a filled template")},
        {QStringLiteral("features/home/search_rules.cpp|%1 · 非固定设备"),
         QStringLiteral("subtitle: the hit card's MixedText data piece; the row's name through dataText")},
        {QStringLiteral("features/home/search_rules.cpp|%1 项物料 · %2"),
         QStringLiteral("subtitle: the hit card's MixedText data piece; the row's name through dataText")},
        {QStringLiteral("features/home/search_rules.cpp|%1 项采购内容 · %2"),
         QStringLiteral("subtitle: the hit card's MixedText data piece; the row's name through dataText")},
        {QStringLiteral("features/maintenance/maintenance_order_detail_page.cpp|维修工单 %1"),
         QStringLiteral("subject: showWithdrawOrderDialog, a MixedText interface piece")},
        {QStringLiteral("features/maintenance/maintenance_order_rules.cpp|同步失败 · %1"),
         QStringLiteral("stateText: the pending state's Text")},
        {QStringLiteral("features/maintenance/new_order_page.cpp|同步失败 · %1"),
         QStringLiteral("title: the result PromptDialog's Text")},
        {QStringLiteral("features/procurement/new_material_request_page.cpp|%1 · %2 · 审核中"),
         QStringLiteral("sub: looked up with translateActive before the list shows it")},
        {QStringLiteral("features/procurement/new_material_request_page.cpp|%1 · %2"),
         QStringLiteral("sub: looked up with translateActive before the list shows it")},
        {QStringLiteral("features/procurement/procurement_application_page.cpp|区域 %1"),
         QStringLiteral("site name: ComboItems::addRaw, which translates a filled template")},
        {QStringLiteral("features/safety/security_page.cpp|%1\n报警未发送，请立即使用电话或现场方式联系安保。"),
         QStringLiteral("raiseFailureText: a snack bar (safety::toast)")},
        {QStringLiteral("features/settings/offline_storage_page.cpp|优化完成，清理了 %1 份过期缓存；待同步数据未受影响"),
         QStringLiteral("the step's result: run() shows it with message(), a snack bar")},
        {QStringLiteral("features/settings/offline_storage_page.cpp|已清理 %1 份可重新下载的缓存"),
         QStringLiteral("the step's result: run() shows it with message(), a snack bar")},
        {QStringLiteral("features/sync/sync_centre.cpp|%1 · %2"),
         QStringLiteral("detail: the queue row's detail Text")},
        {QStringLiteral("features/sync/sync_centre.cpp|仓库工单 · %1 项物料"),
         QStringLiteral("detail: the queue row's detail Text")},
        {QStringLiteral("features/sync/sync_centre.cpp|采购申请 · %1 项"),
         QStringLiteral("title: the queue row's title Text and the withdraw dialog's interface piece")},
        {QStringLiteral("features/sync/sync_centre.cpp|%1 · 等待联网提交审批"),
         QStringLiteral("detail: the queue row's detail Text")},
        {QStringLiteral("features/warehouse/material_detail_page.cpp| · %1"),
         QStringLiteral("the supplier line's MixedText data piece")},
        {QStringLiteral("features/warehouse/snack_allowance_page.cpp|补助月份：%1"),
         QStringLiteral("checks: the careful verification dialog's MixedText")},
        {QStringLiteral("features/warehouse/snack_allowance_page.cpp|申请合计未超过个人额度 %1 %2"),
         QStringLiteral("checks: the careful verification dialog's MixedText")},
        {QStringLiteral("features/warehouse/snack_allowance_page.cpp|%1 零食补助"),
         QStringLiteral("record name: kept in the queue row, shown by the sync centre's RawText (dataText)")},
        {QStringLiteral("features/warehouse/warehouse_order_form_page.cpp|编辑%1"),
         QStringLiteral("title: the OpsAppBar's title Text")},
        {QStringLiteral("features/warehouse/warehouse_order_form_page.cpp|修改%1"),
         QStringLiteral("title: the OpsAppBar's title Text")},
        {QStringLiteral("features/warehouse/warehouse_order_form_page.cpp|提交后自动关联维修工单 %1；审批并出库后，领料记录同步保留在维修与仓库流程中。"),
         QStringLiteral("note: pagekit::text")},
        {QStringLiteral("features/warehouse/warehouse_order_form_page.cpp|工单类型：%1"),
         QStringLiteral("checks: the careful verification dialog's MixedText")},
        {QStringLiteral("features/warehouse/warehouse_order_list_page.cpp|%1 / %2"),
         QStringLiteral("quantity: pagekit::text")},
        {QStringLiteral("features/warehouse/warehouse_order_list_page.cpp|%1"),
         QStringLiteral("quantity: pagekit::text")},
        {QStringLiteral("features/workforce/hr_forms.cpp|%1"),
         QStringLiteral("record name: kept in the queue row, shown by the sync centre's RawText (dataText)")},
        {QStringLiteral("features/workforce/human_resources_page.cpp|%1 · %2"),
         QStringLiteral("record name: kept in the queue row, shown by the sync centre's RawText (dataText)")},
        {QStringLiteral("widgets/archive_album.cpp|同步失败 · %1"),
         QStringLiteral("message: a snack bar")},
        {QStringLiteral("widgets/archive_album.cpp|%1已保存在本机，联网后自动同步"),
         QStringLiteral("message: a snack bar")},
        {QStringLiteral("widgets/slide_confirm_action.cpp|按 Enter 或空格键确认 · %1"),
         QStringLiteral("focusedText: the track's Text")},
        {QStringLiteral("widgets/sync_status_bar.cpp|%1 项同步失败，点击处理"),
         QStringLiteral("messageFor: the bar's Text and the data centre's pill")},
        {QStringLiteral("widgets/sync_status_bar.cpp|离线模式 · %1 项等待联网同步"),
         QStringLiteral("messageFor: the bar's Text")},
        {QStringLiteral("widgets/sync_status_bar.cpp|%1 项数据等待同步"),
         QStringLiteral("messageFor: the bar's Text and the data centre's pill")},
        {QStringLiteral("widgets/sync_status_bar.cpp|%1 项同步失败"),
         QStringLiteral("countLabelFor: the data centre's badge and pill, the rail's Tooltip")},
        {QStringLiteral("widgets/sync_status_bar.cpp|%1 项待同步"),
         QStringLiteral("countLabelFor: the data centre's badge and pill, the rail's Tooltip")},
        {QStringLiteral("core/api/api_client_queue.cpp|本地附件丢失：%1"),
         QStringLiteral("refusal message: the queue row's last error, shown by the sync centre's Text")},
        {QStringLiteral("core/api/api_client_queue_views.cpp|当前网络不可用，且这份手册尚未下载到本机：%1"),
         QStringLiteral("error message: failureText to snack bars and Text")},
        {QStringLiteral("core/api/record_check.cpp|无法确认本次操作是否已生效（记录未显示由谁处理），请查看记录当前状态：%1"),
         QStringLiteral("refusal message: failureText to snack bars and Text; kept as a queue row's last error and shown the same way")},
        {QStringLiteral("features/auth/login_page.cpp|验证码已发送至 %1。"),
         QStringLiteral("destinationLine: the new device dialog's Text")},
        {QStringLiteral("features/auth/operation_history_page.cpp|%1"),
         QStringLiteral("title and status: the history card's Texts (admin::label)")},
        {QStringLiteral("features/auth/operation_history_page.cpp|%1 · %2"),
         QStringLiteral("status line: the history card's Text (admin::label)")},
        {QStringLiteral("features/auth/operation_history_page.cpp|%1申请"),
         QStringLiteral("title: the history card's Text (admin::label)")},
        {QStringLiteral("features/auth/operation_history_page.cpp|采购申请 %1"),
         QStringLiteral("title: the history card's Text (admin::label)")},
        {QStringLiteral("features/auth/operation_history_page.cpp|新建物料：%1"),
         QStringLiteral("title: the history card's Text (admin::label)")},
        {QStringLiteral("features/data_center/annual_target_tasks_page.cpp|%1年任务 *"),
         QStringLiteral("caption: targetLabelled with a translated caption, a Text")},
        {QStringLiteral("features/data_center/target_plan_section.cpp|%1年任务 *"),
         QStringLiteral("caption: targetLabelled with a translated caption, a Text")},
        {QStringLiteral("features/data_center/excel_workspace.cpp|已用 %1% · 上限 %2"),
         QStringLiteral("bar caption: looked up with translateActive before the cell paints it")},
        {QStringLiteral("features/data_center/excel_workspace.cpp|接近度 %1% · 标准 %2"),
         QStringLiteral("bar caption: looked up with translateActive before the cell paints it")},
        {QStringLiteral("features/data_center/excel_workspace.cpp|完成 %1% · 目标 %2"),
         QStringLiteral("bar caption: looked up with translateActive before the cell paints it")},
        {QStringLiteral("features/data_center/visualization_workspace.cpp|已用 %1% · 上限 %2"),
         QStringLiteral("targetCaption: the field card's caption Text")},
        {QStringLiteral("features/data_center/visualization_workspace.cpp|接近度 %1% · 标准 %2"),
         QStringLiteral("targetCaption: the field card's caption Text")},
        {QStringLiteral("features/data_center/visualization_workspace.cpp|完成 %1% · 目标 %2"),
         QStringLiteral("targetCaption: the field card's caption Text")},
        {QStringLiteral("features/equipment/archive_list_rows.cpp|独立档案 · %1"),
         QStringLiteral("locationLabel: looked up with dataText before the card paints it")},
    };
    return flows;
}

// The template handed to the TemplateText::fill call at `at` (its first literal), or empty.
QString patternAt(const QString &text, qsizetype at)
{
    // Starts right after the opening parenthesis and is anchored there, so the first argument must
    // itself be a literal. fill(QStringLiteral("%1 行"), n) gives "%1 行", while fill(pattern, n)
    // gives an empty string and so a key that ends in "|".
    static const QRegularExpression literal(QStringLiteral("^\\s*(?:QStringLiteral\\(\\s*)?u?\"((?:[^\"\\\\]|\\\\.)*)\""));
    const auto m = literal.match(QStringView(text).mid(at, 400));
    return m.hasMatch() ? unescape(m.captured(1)) : QString();
}

// Where each filled template goes: its translating place, or a plain one (a failure).
struct FillUse {
    QString key; // file|template
    // File, line and template as shown in failures. It is kept apart from the key, which has no
    // line number and so survives edits elsewhere in the file.
    QString where;
    QString decidedBy; // the nearest sink, or empty for a flow
    // Meaningful together with decidedBy. Empty and false is a flow that needs a reviewed entry, a
    // name and false is a direct translating place, and a name and true is a failure.
    bool plain = false;
};

// Finds the fill calls by text search and decides for each where its result goes. The names around
// a call are tried from the inside out, and the first that is known settles it. A call with no
// known name around it is still returned, with decidedBy empty, so that the test can ask for a
// reviewed flow.
QList<FillUse> fillUses()
{
    QList<FillUse> out;
    static const QString call = QStringLiteral("TemplateText::fill(");
    for (const auto &[relative, text] : sourceFiles()) {
        QString declarations = text;
        if (relative.endsWith(u".cpp")) {
            QFile header(QDir(sourceRoot()).filePath(relative.chopped(4) + QStringLiteral(".h")));
            if (header.open(QIODevice::ReadOnly)) declarations += QString::fromUtf8(header.readAll());
        }
        for (qsizetype at = text.indexOf(call); at >= 0; at = text.indexOf(call, at + 1)) {
            // Comments name the call too.
            const qsizetype lineStart = text.lastIndexOf(u'\n', at) + 1;
            // Looks for "//" between the start of the line and the call. This is needed because
            // sourceFiles returns the text with its comments.
            if (QStringView(text).mid(lineStart, at - lineStart).contains(QStringLiteral("//"))) continue;
            FillUse use;
            const QString pattern = patternAt(text, at + call.size());
            use.key = relative + u'|' + pattern;
            // The newlines before the call plus one give its line number.
            use.where = QStringLiteral("%1:%2 \"%3\"").arg(relative).arg(text.left(at).count(u'\n') + 1).arg(pattern);
            for (const QString &name : enclosingCalls(text, at)) {
                // A Text's setText translates; a plain label's shows the marks.
                if (name == u"setText" && !receiverType(text, at, declarations).isEmpty()) {
                    const QString type = receiverType(text, at, declarations);
                    use.decidedBy = type + QStringLiteral("::setText");
                    // Stricter than plainUseAt: here a receiver must be one of the two translating
                    // types, and another known type counts as plain. A filled template shown by a
                    // widget that does not translate would display its marks.
                    use.plain = type != u"Text" && type != u"WrappingText";
                    break;
                }
                if (plainSinks().contains(name)) {
                    use.decidedBy = name;
                    use.plain = true;
                    break;
                }
                if (translatingSinks().contains(name)) {
                    use.decidedBy = name;
                    break;
                }
            }
            out.append(use);
        }
    }
    return out;
}

// Buttons made in the sources that show only an icon (an icon or an arrow and no text of their
// own) and are given no name: neither a tool tip (Tooltip), a bound name or text, nor a text.
// A function that returns the button leaves the name to its callers; a member may be named in
// another function of its file.
QStringList unnamedIconButtons()
{
    // Works on the text of each file in two steps: find "name = new QToolButton(…);" or the same
    // with QPushButton, then search the code where that name is valid for an icon and for a name.
    // Nothing is followed across files.
    QStringList out;
    static const QRegularExpression made(
        QStringLiteral("([A-Za-z_][\\w.>-]*)\\s*=\\s*new\\s+(?:QToolButton|QPushButton)\\s*(?:\\(([^;]*)\\))?;"));
    for (const auto &[relative, text] : sourceFiles()) {
        for (auto it = made.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            // A quote among the constructor's arguments means the button was given its text there.
            if (m.captured(2).contains(u'"')) continue; // made with its text
            const QString var = m.captured(1);
            QString scope = text;
            // A local button is searched for from its creation to the next closing brace at the
            // start of a line, which ends the function. A member (m_…) is searched for in the
            // whole file, since its icon and name may be set in another function. Without the
            // limit, a local "b" in a later function could lend its name to this one.
            if (!var.startsWith(u"m_")) {
                const qsizetype end = text.indexOf(QStringLiteral("\n}\n"), m.capturedEnd());
                scope = text.mid(m.capturedEnd(), end < 0 ? -1 : end - m.capturedEnd());
            }
            const QString v = QRegularExpression::escape(var);
            // The name may contain "->" or ".", so it is escaped before it is put into the
            // patterns. Buttons on which neither an icon nor an arrow is set are not the concern
            // of this check.
            const QRegularExpression iconOnly(v + QStringLiteral("->set(?:Icon|ArrowType)\\("));
            if (!iconOnly.match(scope).hasMatch()) continue;
            // Any one of these counts as named: a Tooltip::set on the button, a bind of its
            // accessibleName, text or toolTip, a setText, or a return that hands the button to the
            // caller. A plain setAccessibleName does not count, because its text would not follow
            // the display language.
            const QRegularExpression named(QStringLiteral("Tooltip::set\\(\\s*") + v + QStringLiteral("\\s*,|bind\\(\\s*") + v +
                                           QStringLiteral("\\s*,\\s*\"(?:accessibleName|text|toolTip)\"|") + v +
                                           QStringLiteral("->setText\\(|return\\s+") + v + QStringLiteral("\\s*;"));
            if (named.match(scope).hasMatch()) continue;
            out.append(QStringLiteral("%1:%2 %3").arg(relative).arg(text.left(m.capturedStart()).count(u'\n') + 1).arg(var));
        }
    }
    return out;
}
} // namespace

// Audits source text, so the result depends on the tree found by sourceRoot and not on a running
// interface. Most tests gather all findings, print them as warnings and fail once at the end,
// which lets one run show the full list. Two data-driven tests, plainUseCheck and fillSinkCheck,
// check the text analysis itself on small statements.
class TestTranslationAudit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Guards the others. With a wrong source root the scans return nothing, and a test that looks
    // for faults in an empty list would pass. The message names the directory that was searched.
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
        // Holds language and text together. A text that occurs twenty times is reported once per
        // language, at its first place in file and line order.
        QSet<QString> seen;
        int checked = 0;
        for (const Literal &lit : allLiterals()) {
            // Skipped before the counter below, so checked counts just the literals that really go
            // through the lookup.
            if (allowedLeftovers().contains(lit.text) || lit.matched) continue;
            // A counter word after a number reads through CountText ("3 pièces").
            if (CountText::knowsUnit(lit.text)) continue;
            const QString where = QStringLiteral("%1:%2 \"%3\"").arg(lit.file).arg(lit.line).arg(lit.text);
            // These two cases fail without asking the catalog. "%1 行".arg(3) looks up "3 行", and
            // no entry could cover each possible number, so a catalog entry for "%1 行" would not
            // help.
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
                // The empty third argument leaves overrides out: the catalog has to be complete on
                // its own. The template is looked up with its marks in place and filled
                // afterwards, the same order as on a screen.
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
        // Fails if the exemptions above ever swallow every literal, which would otherwise look
        // like a clean result.
        QVERIFY(checked > 0);
        // noquote prints the Chinese as it is; in quotes, line breaks in a text would be shown as
        // escapes.
        for (const QString &failure : std::as_const(failures)) qWarning().noquote() << failure;
        QVERIFY2(failures.isEmpty(),
                 qPrintable(QStringLiteral("%1 literal(s) still read in Chinese (listed above)").arg(failures.size())));
    }

    // A Chinese literal reaches the screen only through the translating components: composed
    // with its values by a template (TemplateText), never joined to a value or another text with
    // + or % (the catalog cannot hold the joined text, and the order and plural of the words are
    // the language's), nor handed to a painter, a plain widget, a window title or a screen
    // reader's name, which show it as written.
    void literalsAreNeitherJoinedNorShownPlain()
    {
        QStringList failures;
        for (const Literal &lit : allLiterals()) {
            if (lit.plainUse.isEmpty() || lit.matched || allowedLeftovers().contains(lit.text)) continue;
            // The exemption covers this test alone. Literals in a diagnostic source still have to
            // read without Chinese in everyLiteralReadsWithoutChinese.
            if (diagnosticSources().contains(lit.file)) continue;
            failures.append(QStringLiteral("%1:%2 \"%3\": %4").arg(lit.file).arg(lit.line).arg(lit.text, lit.plainUse));
        }
        for (const QString &failure : std::as_const(failures)) qWarning().noquote() << failure;
        QVERIFY2(failures.isEmpty(),
                 qPrintable(QStringLiteral("%1 literal(s) joined or shown without the lookup (listed above)").arg(failures.size())));
    }

    // The failures of a diagnostic source are caught only to be dropped: no catch in the client
    // names the exception (so none reads its message), none catches it through a base class, and
    // the sources that call the engine catch it.
    void diagnosticsNeverReachTheScreen()
    {
        const QList<std::pair<QString, QString>> files = sourceFiles();
        for (auto it = diagnosticSources().cbegin(); it != diagnosticSources().cend(); ++it) {
            const QString exception = it.value();
            const QString header = QString(it.key()).replace(QStringLiteral(".cpp"), QStringLiteral(".h"));
            // Two patterns differ in the variable. "catch (const SheetFormulaException &e)"
            // matches named and can read the message; "catch (const SheetFormulaException &)"
            // matches dropped and cannot.
            const QRegularExpression named(QStringLiteral("catch\\s*\\(\\s*(?:const\\s+)?") + exception
                                           + QStringLiteral("\\s*&\\s*\\w+\\s*\\)"));
            const QRegularExpression dropped(QStringLiteral("catch\\s*\\(\\s*(?:const\\s+)?") + exception
                                             + QStringLiteral("\\s*&\\s*\\)"));
            // The ways to catch the exception without naming it: through std::exception or
            // std::runtime_error, or with "...". Such a handler could pass the message on, or hide
            // that the specific catch is missing.
            static const QRegularExpression base(QStringLiteral("catch\\s*\\(\\s*(?:const\\s+)?std::(?:exception|runtime_error)\\b|catch\\s*\\(\\s*\\.\\.\\.\\s*\\)"));
            int callers = 0;
            for (const auto &[relative, text] : files) {
                if (relative == it.key() || relative == header) continue;
                // Holds for each file but the engine's own. The checks after it apply to files
                // that include the engine's header, because those can call it. They look at the
                // file as a whole and do not tie a catch to a particular call.
                QVERIFY2(!named.match(text).hasMatch(), qPrintable(relative + QStringLiteral(" reads a ") + exception));
                if (!text.contains(QStringLiteral("#include \"") + header + u'"')) continue;
                ++callers;
                QVERIFY2(dropped.match(text).hasMatch(), qPrintable(relative + QStringLiteral(" lets a ") + exception + QStringLiteral(" through")));
                QVERIFY2(!base.match(text).hasMatch(), qPrintable(relative + QStringLiteral(" catches a ") + exception + QStringLiteral(" as any failure")));
            }
            // Without a caller the checks above would have proved nothing for this entry, and the
            // exemption would remain without a reason.
            QVERIFY2(callers > 0, qPrintable(header + QStringLiteral(" is included nowhere: drop it from diagnosticSources")));
        }
    }

    // The check itself: statements with a literal, and what it makes of them.
    void plainUseCheck_data()
    {
        // An empty second column means the literal is accepted. The rows pair near neighbours,
        // such as a literal painted directly and one looked up and then painted, so a change to
        // the text analysis that blurs the two fails.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("found");
        QTest::newRow("plain button") << R"(auto *b = new QPushButton(QStringLiteral("添加记录"));)" << "handed to QPushButton";
        QTest::newRow("plain check box") << R"(auto *c = new QCheckBox(QStringLiteral("必填"), this);)" << "handed to QCheckBox";
        QTest::newRow("painted") << R"(p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("统计范围"));)"
                                 << "handed to drawText";
        QTest::newRow("looked up, then painted")
            << R"(p->drawText(r, 0, TranslationRuntime::translateActive(QStringLiteral("统计范围")));)" << "";
        // Has a call around it as well as a join, and the join is what is reported. It stands for
        // the order of the tests in plainUseAt.
        QTest::newRow("joined after") << R"(m_count->setText(QString::number(n) + QStringLiteral(" 行 × ") + x);)"
                                      << "joined to another text with +";
        QTest::newRow("joined before") << R"(title = QStringLiteral("请认真核对") + subject;)" << "joined to another text with +";
        QTest::newRow("appended") << R"(line += QStringLiteral("需要警察支援 ");)" << "joined to another text with +";
        QTest::newRow("string builder") << R"(x = n % QStringLiteral(" 项物料 · ") % name;)" << "joined to another text with %";
        QTest::newRow("plain literal") << R"(x = n % u" 项物料";)" << "joined to another text with %";
        QTest::newRow("translated, then joined")
            << R"(x = TranslationRuntime::translateActive(QStringLiteral("未保存：")) + value;)" << "";
        QTest::newRow("template") << R"(t->setText(TemplateText::fill(QStringLiteral("%1 行"), n));)" << "";
        QTest::newRow("window title") << R"(setWindowTitle(QStringLiteral("设置"));)" << "handed to setWindowTitle";
        QTest::newRow("screen reader name") << R"(w->setAccessibleName(QStringLiteral("关闭"));)" << "handed to setAccessibleName";
        QTest::newRow("label's setText") << "QLabel *m_hint = nullptr;\nm_hint->setText(QStringLiteral(\"提示\"));"
                                         << "handed to QLabel::setText";
        QTest::newRow("Text's setText") << "Text *m_hint = nullptr;\nm_hint->setText(QStringLiteral(\"提示\"));" << "";
        // The declaration says "auto", so the type has to come from "new QLabel". The literal also
        // sits inside a conditional, which does not hide the call around it.
        QTest::newRow("made as a label") << "auto *hint = new QLabel;\nhint->setText(cond ? QStringLiteral(\"提示\") : x);"
                                         << "handed to QLabel::setText";
        QTest::newRow("cast to Text") << R"(static_cast<Text *>(m_hint)->setText(QStringLiteral("提示"));)" << "";
        QTest::newRow("translating button") << R"(auto *b = pagekit::button(QStringLiteral("添加记录"), this);)" << "";
    }
    void plainUseCheck()
    {
        QFETCH(QString, code);
        QFETCH(QString, found);
        // Finds the quote that opens the first literal with a Chinese character in it: after the
        // quote no other quote may come before that character.
        const qsizetype quote = code.indexOf(QRegularExpression(QStringLiteral("\"[^\"]*[\\x{4e00}-\\x{9fff}]")));
        QVERIFY(quote >= 0);
        const qsizetype end = code.indexOf(u'"', quote + 1) + 1;
        // The end is one past the closing quote, as literalsOf passes it. The code serves as its
        // own declarations, which is why the setText rows declare or create the receiver in the
        // same text.
        QCOMPARE(plainUseAt(code, quote, end, code), found);
    }

    // A filled template carries marks that only a translating place reads: every fill goes
    // straight to one, or is a reviewed flow that ends in one, never to a place that shows text
    // as given (a name for screen readers, a tool tip, a painted cell, model data, a file).
    void filledTemplatesReachTranslatingPlaces()
    {
        QStringList failures;
        int direct = 0;
        // Remembers which reviewed entries were met, so that the loop after the scan can report
        // those that no longer belong to a fill call.
        QSet<QString> used;
        for (const FillUse &use : fillUses()) {
            if (use.plain) {
                failures.append(use.where + QStringLiteral(": handed to ") + use.decidedBy + QStringLiteral(", which shows it as given"));
            } else if (!use.decidedBy.isEmpty()) {
                // Counts calls decided on the spot. The check further down asks for more than 50
                // of them, so a search that stops recognising the call cannot pass with an empty
                // result.
                ++direct;
            } else if (reviewedFlows().contains(use.key)) {
                used.insert(use.key);
            } else {
                // A new flow lands here. Follow the value to where it is shown; if that place
                // translates, add the key with a note naming it.
                failures.append(use.where + QStringLiteral(": kept for later; where is it shown? (reviewedFlows)"));
            }
        }
        QVERIFY(direct > 50);
        // Changing a template's wording or moving it to another file changes its key, so the old
        // entry is reported here and the new one above.
        for (auto it = reviewedFlows().cbegin(); it != reviewedFlows().cend(); ++it)
            if (!used.contains(it.key())) failures.append(it.key() + QStringLiteral(": reviewed flow no longer in the sources"));
        for (const QString &failure : std::as_const(failures)) qWarning().noquote() << failure;
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 filled template(s) may show their marks").arg(failures.size())));
    }

    // The check itself: a table of statements and what it makes of them.
    void fillSinkCheck_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("decidedBy");
        QTest::addColumn<bool>("plain");
        QTest::newRow("bound") << R"(TranslatedProperty::bind(b, "text", TemplateText::fill(QStringLiteral("照片 %1/9"), n));)"
                               << "bind" << false;
        QTest::newRow("label") << R"(auto *l = new Text(TemplateText::fill(QStringLiteral("%1 人"), n), this);)" << "Text" << false;
        QTest::newRow("looked up, then painted")
            << R"(p->drawText(r, 0, TranslationRuntime::translateActive(TemplateText::fill(QStringLiteral("%1 人"), n)));)"
            << "translateActive" << false;
        QTest::newRow("painted") << R"(p->drawText(r, 0, TemplateText::fill(QStringLiteral("%1 人"), n));)" << "drawText" << true;
        QTest::newRow("screen reader name")
            << R"(w->setAccessibleName(TemplateText::fill(QStringLiteral("%1 人"), n));)" << "setAccessibleName" << true;
        QTest::newRow("tool tip") << R"(w->setToolTip(QString(TemplateText::fill(QStringLiteral("%1 人"), n)));)"
                                  << "setToolTip" << true;
        QTest::newRow("model data") << R"(item->setData(TemplateText::fill(QStringLiteral("%1 人"), n), Qt::DisplayRole);)"
                                    << "setData" << true;
        QTest::newRow("kept in a record") << R"(placeholder.name = TemplateText::fill(QStringLiteral("已关联设备 #%1"), id);)"
                                          << "" << false;
        // Covers the brace rule of enclosingCalls: an initialiser list lets the search go on
        // outward to Text, while the brace of the block in the "returned" row stops it.
        QTest::newRow("initialiser list in a label")
            << R"(auto *t = new Text({TemplateText::fill(QStringLiteral("%1 人"), n)});)" << "Text" << false;
        QTest::newRow("returned") << R"(if (x) { return TemplateText::fill(QStringLiteral("%1 人"), n); })" << "" << false;
    }
    void fillSinkCheck()
    {
        QFETCH(QString, code);
        QFETCH(QString, decidedBy);
        QFETCH(bool, plain);
        const qsizetype at = code.indexOf(QStringLiteral("TemplateText::fill("));
        QString found;
        bool foundPlain = false;
        // Repeats the choice made in fillUses by name alone. The setText case is left out, since
        // it needs declarations to find the receiver's type.
        for (const QString &name : enclosingCalls(code, at)) {
            if (plainSinks().contains(name) || translatingSinks().contains(name)) {
                found = name;
                foundPlain = plainSinks().contains(name);
                break;
            }
        }
        QCOMPARE(found, decidedBy);
        // An unknown place leaves both values at their start, an empty name and false, as the
        // record and return rows expect.
        QCOMPARE(foundPlain, plain);
    }

    // Every button that shows only an icon has a name a screen reader says (its tool tip or a
    // bound name), in the display language.
    void iconOnlyButtonsAreNamed()
    {
        const QStringList unnamed = unnamedIconButtons();
        for (const QString &where : unnamed) qWarning().noquote() << where << "shows only an icon and has no name";
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("%1 icon-only button(s) without a name").arg(unnamed.size())));
    }

    // Lists are joined for display with the language's separator (ListText, TemplateText::list),
    // never with "、" written in: it reads wrong after English or French words.
    void listsJoinWithTheLanguagesSeparator()
    {
        // Covers the separator as a string, with or without u or QStringLiteral, as a character
        // and as a QChar. The pattern requires it to open the argument list of join, so the same
        // mark elsewhere in a text is not reported.
        static const QRegularExpression chineseJoin(
            QStringLiteral("join\\(\\s*(?:QStringLiteral\\(\\s*)?(?:u?\"、\"|u'、'|QChar\\(u'、'\\))"));
        QStringList found;
        for (const auto &[relative, text] : sourceFiles()) {
            if (relative.startsWith(u"l10n/list_text")) continue;
            for (auto it = chineseJoin.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                found.append(QStringLiteral("%1:%2").arg(relative).arg(text.left(m.capturedStart()).count(u'\n') + 1));
            }
        }
        for (const QString &where : std::as_const(found)) qWarning().noquote() << where << "joins a list with a Chinese separator";
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 list(s) joined with a Chinese separator").arg(found.size())));
    }

    // The allowed list names only texts that still occur.
    void allowedLeftoversAreInUse()
    {
        // Collected from the raw scan, before any exemption, because an allowed text would
        // otherwise be filtered out before it could be found. Literals that are matched against
        // data count as well.
        QSet<QString> texts;
        for (const Literal &lit : allLiterals())
            texts.insert(lit.text);
        for (auto it = allowedLeftovers().cbegin(); it != allowedLeftovers().cend(); ++it)
            QVERIFY2(texts.contains(it.key()), qPrintable(it.key()));
    }
};

QTEST_GUILESS_MAIN(TestTranslationAudit)
#include "tst_translation_audit.moc"
