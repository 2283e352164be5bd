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
        if (relative.startsWith(u"l10n/translation_catalog_data") || relative.startsWith(u"l10n/template_text")) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        out.append({relative, QString::fromUtf8(file.readAll())});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The calls (and brace initialisers, as "{") around `at`, innermost first, up to the start of
// the statement.
QStringList enclosingCalls(const QString &text, qsizetype at)
{
    QStringList out;
    int depth = 0;
    const auto nameBefore = [&text](qsizetype i) {
        qsizetype e = i;
        while (e > 0 && text.at(e - 1).isSpace()) --e;
        qsizetype b = e;
        while (b > 0 && (text.at(b - 1).isLetterOrNumber() || text.at(b - 1) == u'_' || text.at(b - 1) == u':')) --b;
        return std::pair{text.mid(b, e - b), e};
    };
    for (qsizetype i = at - 1; i >= 0 && i > at - 3000; --i) {
        const QChar c = text.at(i);
        if (c == u')' || c == u'}') {
            ++depth;
        } else if (c == u'(' || c == u'{') {
            if (depth > 0) {
                --depth;
                continue;
            }
            const auto [name, end] = nameBefore(i);
            if (c == u'(') {
                out.append(name.section(u':', -1));
                continue;
            }
            // A block ends the statement; an initialiser list goes on outward.
            const QChar before = end > 0 ? text.at(end - 1) : QChar();
            static const QStringList blockWords{QStringLiteral("else"), QStringLiteral("try"), QStringLiteral("do"),
                                                QStringLiteral("const"), QStringLiteral("override"),
                                                QStringLiteral("noexcept"), QStringLiteral("mutable")};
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
    static const QStringList sinks{
        QStringLiteral("bind"),         QStringLiteral("Text"),         QStringLiteral("text"),
        QStringLiteral("label"),        QStringLiteral("button"),       QStringLiteral("showMessage"),
        QStringLiteral("ui"),           QStringLiteral("set"),          QStringLiteral("translate"),
        QStringLiteral("translateActive"), QStringLiteral("dataText"),  QStringLiteral("OpsSectionHeader"),
        QStringLiteral("addText"),      QStringLiteral("RawText"),      QStringLiteral("raw"),
        QStringLiteral("WrappingText"), QStringLiteral("MixedText"),    QStringLiteral("mixedLine"),
        QStringLiteral("pieceLine")};
    return sinks;
}

// Places that show or keep a text as given: a filled template there shows its marks.
const QStringList &plainSinks()
{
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
    static const QHash<QString, QString> flows{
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
        {QStringLiteral("features/fleet/driver_work_mode_page.cpp|车辆编号“%1”含有“|”，无法生成运载二维码，请联系调度修改车辆编号"),
         QStringLiteral("notice(): a snack bar")},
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
        {QStringLiteral("features/workforce/attendance_qr_page.cpp|二维码 %1 秒后刷新"),
         QStringLiteral("m_countdown, a Text")},
        {QStringLiteral("features/workforce/hr_forms.cpp|%1 · %2 个"),
         QStringLiteral("title: the group heading's Text and its bound accessible name")},
        {QStringLiteral("widgets/archive_album.cpp|已添加 %1 张%2"),
         QStringLiteral("message: a snack bar")},
        {QStringLiteral("widgets/archive_album.cpp|这张照片由 %1 添加，删除后相册将不再显示。"),
         QStringLiteral("message: the confirm dialog's Text")},
        {QStringLiteral("widgets/archive_album.cpp|这张图片由 %1 添加。删除后设备相册将不再显示。"),
         QStringLiteral("message: the confirm dialog's Text")},
        {QStringLiteral("widgets/archive_album.cpp|%1 / %2 · 最多 5 张"),
         QStringLiteral("m_counter, a Text")},
        {QStringLiteral("widgets/slide_confirm_action.cpp|向右滑动 · %1"),
         QStringLiteral("idleText: the label Text and a bound accessible name")},
        {QStringLiteral("widgets/pickers/equipment_picker.cpp|找到 %1 台 / 共 %2 台"),
         QStringLiteral("m_counter, a Text")},
        {QStringLiteral("widgets/pickers/equipment_picker.cpp|已选 %1 台"),
         QStringLiteral("m_selectedCount, a Text")},
    };
    return flows;
}

// The template handed to the TemplateText::fill call at `at` (its first literal), or empty.
QString patternAt(const QString &text, qsizetype at)
{
    static const QRegularExpression literal(QStringLiteral("^\\s*(?:QStringLiteral\\(\\s*)?u?\"((?:[^\"\\\\]|\\\\.)*)\""));
    const auto m = literal.match(QStringView(text).mid(at, 400));
    return m.hasMatch() ? unescape(m.captured(1)) : QString();
}

// Where each filled template goes: its translating place, or a plain one (a failure).
struct FillUse {
    QString key; // file|template
    QString where;
    QString decidedBy; // the nearest sink, or empty for a flow
    bool plain = false;
};

QList<FillUse> fillUses()
{
    QList<FillUse> out;
    static const QString call = QStringLiteral("TemplateText::fill(");
    for (const auto &[relative, text] : sourceFiles()) {
        for (qsizetype at = text.indexOf(call); at >= 0; at = text.indexOf(call, at + 1)) {
            // Comments name the call too.
            const qsizetype lineStart = text.lastIndexOf(u'\n', at) + 1;
            if (QStringView(text).mid(lineStart, at - lineStart).contains(QStringLiteral("//"))) continue;
            FillUse use;
            const QString pattern = patternAt(text, at + call.size());
            use.key = relative + u'|' + pattern;
            use.where = QStringLiteral("%1:%2 \"%3\"").arg(relative).arg(text.left(at).count(u'\n') + 1).arg(pattern);
            for (const QString &name : enclosingCalls(text, at)) {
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
    QStringList out;
    static const QRegularExpression made(
        QStringLiteral("([A-Za-z_][\\w.>-]*)\\s*=\\s*new\\s+(?:QToolButton|QPushButton)\\s*(?:\\(([^;]*)\\))?;"));
    for (const auto &[relative, text] : sourceFiles()) {
        for (auto it = made.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(2).contains(u'"')) continue; // made with its text
            const QString var = m.captured(1);
            QString scope = text;
            if (!var.startsWith(u"m_")) {
                const qsizetype end = text.indexOf(QStringLiteral("\n}\n"), m.capturedEnd());
                scope = text.mid(m.capturedEnd(), end < 0 ? -1 : end - m.capturedEnd());
            }
            const QString v = QRegularExpression::escape(var);
            const QRegularExpression iconOnly(v + QStringLiteral("->set(?:Icon|ArrowType)\\("));
            if (!iconOnly.match(scope).hasMatch()) continue;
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

    // A filled template carries marks that only a translating place reads: every fill goes
    // straight to one, or is a reviewed flow that ends in one, never to a place that shows text
    // as given (a name for screen readers, a tool tip, a painted cell, model data, a file).
    void filledTemplatesReachTranslatingPlaces()
    {
        QStringList failures;
        int direct = 0;
        QSet<QString> used;
        for (const FillUse &use : fillUses()) {
            if (use.plain) {
                failures.append(use.where + QStringLiteral(": handed to ") + use.decidedBy + QStringLiteral(", which shows it as given"));
            } else if (!use.decidedBy.isEmpty()) {
                ++direct;
            } else if (reviewedFlows().contains(use.key)) {
                used.insert(use.key);
            } else {
                failures.append(use.where + QStringLiteral(": kept for later; where is it shown? (reviewedFlows)"));
            }
        }
        QVERIFY(direct > 50);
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
        for (const QString &name : enclosingCalls(code, at)) {
            if (plainSinks().contains(name) || translatingSinks().contains(name)) {
                found = name;
                foundPlain = plainSinks().contains(name);
                break;
            }
        }
        QCOMPARE(found, decidedBy);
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
        QSet<QString> texts;
        for (const Literal &lit : allLiterals())
            texts.insert(lit.text);
        for (auto it = allowedLeftovers().cbegin(); it != allowedLeftovers().cend(); ++it)
            QVERIFY2(texts.contains(it.key()), qPrintable(it.key()));
    }
};

QTEST_GUILESS_MAIN(TestTranslationAudit)
#include "tst_translation_audit.moc"
