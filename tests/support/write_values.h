#pragma once

#include "support/test_backend.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavik::testing {

// What the body of a write may hold: each write path with the members it checks (a text's
// length, a code's set, a number's range), and the checks the areas run themselves where a value
// must name one of their records. A value outside its set is answered 400 with a sentence before
// anything is stored. Every text of every JSON write is bounded as well (LongestText), so that no
// stored field makes later reads large.
class WriteValues {
public:
    enum class Kind { Text, Code, Number, Whole, Date, List };
    struct Field {
        QString key;       // a member; "items[].quantity" for the member of every element of "items",
                           // "codes[]" for every element of "codes"
        QString label;     // how the sentence names it
        Kind kind = Kind::Text;
        bool required = false;
        int maxLength = 0;  // Text
        QStringList codes;  // Code
        double min = 0;     // Number, Whole
        double max = 0;
        bool aboveMin = false; // the minimum itself is refused
        bool nonZero = false;
        QString notBefore; // Date: a member of the same object this one may not precede
        int minItems = 0;  // List
        int maxItems = 0;
        QString record;    // Whole: the kind of record the id names (see RecordLookup); empty: none
    };
    // Whether a record of a kind ("account", "site", "location", ...) has this id.
    using RecordLookup = std::function<bool(const QString &record, qint64 id)>;
    struct Rule {
        QByteArray method;
        QString pattern; // "{id}" for a number, "{name}" for one segment
        QList<Field> fields;
        QRegularExpression expression;
    };

    // A text of a JSON write longer than this is refused wherever it stands, and so is a text
    // with a control character (line breaks and tabs excepted) or a direction override.
    static constexpr int LongestText = 20000;
    // A list of a JSON write longer than this is refused wherever it stands.
    static constexpr int LongestList = 500;
    // Whether a text holds a character no written text needs: C0 and C1 controls but tab and
    // line breaks, DEL, and the bidirectional overrides and isolates.
    static bool hasControlCharacter(const QString &text);
    // Bounds used where a field has none of its own.
    static constexpr int TitleLength = 180;
    static constexpr int NameLength = 160;
    static constexpr int NoteLength = 2000;
    static constexpr int CommentLength = 1000;
    static constexpr double LargestAmount = 1'000'000;
    static constexpr double LargestQuantity = 10'000'000;
    static constexpr double LargestId = 9e15;
    // The most lines one record takes (order items, draft items).
    static constexpr int LongestItems = 200;

    static const QList<Rule> &rules();
    static const Rule *ruleFor(const QByteArray &method, const QString &path);
    // The refusal of the first value of `body` outside its rule's set (none when the path has no
    // rule and every text is within LongestText).
    // With `records`, every id member must name a record of its kind as well.
    static std::optional<TestResponse> check(const QByteArray &method, const QString &path, const Json &body,
                                             const RecordLookup &records = {});
    static std::optional<TestResponse> check(const Json &body, const QList<Field> &fields, const RecordLookup &records = {});

    // 400 in the backend's error form.
    static TestResponse refused(const QString &sentence);
    // Field builders for the table and for the areas' own checks.
    static Field text(const char *key, const QString &label, int maxLength, bool required = false);
    static Field code(const char *key, const QString &label, const QStringList &codes, bool required = true);
    static Field number(const char *key, const QString &label, double min, double max, bool required = true);
    static Field positive(const char *key, const QString &label, double max, bool required = true);
    static Field whole(const char *key, const QString &label, double min, double max, bool required = true);
    // An id (a whole number from 1) naming a record of `record`.
    static Field id(const char *key, const QString &label, const char *record, bool required = false);
    // An ISO date ("2026-12-14") or time with its offset; with `notBefore`, not before that member.
    static Field date(const char *key, const QString &label, bool required = true, const char *notBefore = nullptr);
    // A list of `minItems` to `maxItems` elements.
    static Field list(const char *key, const QString &label, int minItems, int maxItems, bool required = true);
    // The id at `key` must name a record (`exists`); absent or null passes unless required.
    static std::optional<TestResponse> knownId(const Json &body, const char *key, const QString &label,
                                               const std::function<bool(qint64)> &exists, bool required = false);
};

} // namespace tavik::testing
