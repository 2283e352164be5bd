#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tavik {

// Where a write leaves its record, read back when an earlier attempt of the write may have
// reached the backend while its answer was lost. A toggle is sent only while the record is not
// there yet; a refused state change counts as done only when the record shows what this write
// sets (its state and every further condition below), not merely a state of the same class.
// A decision counts as this user's only where the record shows who acted (an executor, an
// approver, a history line): where it cannot, the check is `unshown` and a refused replay fails.
struct RecordCheck {
    enum class Kind { Toggle, State, Unshown };
    // What a record read back says of the write: it shows it, it shows something else, or it
    // shows a decision like this one that may be an earlier one of the same user.
    enum class Outcome { Reached, NotReached, Unconfirmed };

    // One more thing the write sets on its record. `member` is a JSON pointer into the record,
    // or, with `list`, into an element of the record's list at `list`: the one whose "id" is
    // `itemId`, or every element when `everyItem` is set (a list that is empty then fails).
    // The member holds one of `values`, or, with `sameAs`, the value of that other member of
    // the same element (numbers compare by value). `orAbsent`: a record without the member
    // passes (a backend that does not keep it). With `someItem`, some element of the list holds
    // every member of `entry` (JSON pointers to values; times compare as instants, a member left
    // out stands for null) instead.
    struct Condition {
        QString list;
        qint64 itemId = 0;
        bool everyItem = false;
        bool someItem = false;
        Json entry = Json::object();
        QString member;
        Json values = Json::array();
        QString sameAs;
        bool orAbsent = false;
        // With `someItem`: members (JSON pointers) that hold one of several values.
        Json entryOneOf = Json::object();
        // With `someItem`, the entry this write leaves (`ownEntry`): one placed after the first
        // `seen` elements (the list as the user saw it when the write was made; -1: not known),
        // with no element of the same kinds after it. Where only the time of an element could
        // tell it from an earlier one of this user, the outcome cannot be confirmed.
        bool ownEntry = false;
        qint64 seen = -1;

        Json toJson() const;
        static std::optional<Condition> fromJson(const Json &json);
        Outcome outcomeFor(const Json &record) const;
    };

    Kind kind = Kind::State;
    QString readPath;  // GET answering the record
    QString listPointer; // JSON pointer to the list holding the record (empty: the answer)
    qint64 itemId = 0;   // the "id" of the record in that list; 0: the answer is the record
    QString member;    // JSON pointer to the compared member (empty: none)
    Json values = Json::array(); // any of them means the write has taken effect
    QList<Condition> also; // further conditions, all of which must hold

    static RecordCheck toggle(QString readPath, QString member, bool wanted);
    static RecordCheck state(QString readPath, QString member, Json values);
    // A write whose record does not show who made it: a refused replay is never counted as sent.
    static RecordCheck unshown(QString readPath);
    // A state check of the record read at `readPath` whose conditions follow (where(), approvedAs()).
    static RecordCheck of(QString readPath);
    RecordCheck &inList(QString listPointer, qint64 itemId);
    // The record's `member` holds one of `values` (`orAbsent`: or the record has no such member).
    RecordCheck &where(QString member, Json values, bool orAbsent = false);
    // What an approval body ({"approveAll": bool, "lines": [{"itemId", "approvedQuantity"}]})
    // sets on the lines at `items`: every line approved in full, or each line at its quantity.
    RecordCheck &approvedAs(const Json &approveBody, QString items = QStringLiteral("/items"));
    // The record's list at `list` holds an entry with every member of `entry` (JSON pointers to
    // values): the line a write leaves in a record's history.
    RecordCheck &withEntry(QString list, Json entry);
    // The same for the entry this write leaves, not an earlier one: also of one of the kinds in
    // `oneOf` (JSON pointers to lists of values), placed after the `seen` entries the list held
    // as the user saw it (-1: not known), and not followed by another entry of those kinds. No
    // time decides it: the backend's clock is not the client's.
    RecordCheck &withOwnEntry(QString list, Json entry, Json oneOf, qint64 seen);

    // The last error of a write refused because its record had changed meanwhile: the backend's
    // refusal after a sentence that says so.
    static QString changedMeanwhile(const QString &refusal);
    // The last error of such a write where the record cannot tell whether it took effect.
    static QString outcomeUnconfirmed(const QString &refusal);
    // The same where the record shows a decision like this one by this user that may be an
    // earlier one: `now` says what the record holds now.
    static QString outcomeUntold(const QString &now, const QString &refusal);
    // Whether a row's last error says its outcome could not be confirmed: the user may end it as
    // done once the record shows the decision.
    static bool isUnconfirmedError(const QString &error);
    // What the record holds now in the members this check compares (and the last entry of the
    // kinds it looks for), as plain texts joined by " · ".
    QString describe(const Json &answer) const;

    // The body of a write with this check among the client's own members (postJson stores it
    // with a queued write and never sends it); a null body stays one.
    Json attachTo(Json body) const;
    Json toJson() const;
    // nullopt for anything that is not a check written by toJson().
    static std::optional<RecordCheck> fromJson(const Json &json);
    bool isReachedBy(const Json &answer) const;
    Outcome outcomeFor(const Json &answer) const;
};

} // namespace tavik
