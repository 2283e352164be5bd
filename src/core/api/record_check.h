#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>

namespace tavik {

// Where a write leaves its record, read back when an earlier attempt of the write may have
// reached the backend while its answer was lost. A toggle is sent only while the record is not
// there yet; a refused state change counts as done when the record already is there.
struct RecordCheck {
    enum class Kind { Toggle, State };

    Kind kind = Kind::State;
    QString readPath;  // GET answering the record
    QString listPointer; // JSON pointer to the list holding the record (empty: the answer)
    qint64 itemId = 0;   // the "id" of the record in that list; 0: the answer is the record
    QString member;    // JSON pointer to the compared member
    Json values = Json::array(); // any of them means the write has taken effect
    QString label;     // the record's number or title, for the sync centre; may be empty

    static RecordCheck toggle(QString readPath, QString member, bool wanted);
    static RecordCheck state(QString readPath, QString member, Json values);
    RecordCheck &inList(QString listPointer, qint64 itemId);
    RecordCheck &named(QString recordLabel);

    // The body of a write with this check among the client's own members (postJson stores it
    // with a queued write and never sends it); a null body stays one.
    Json attachTo(Json body) const;
    Json toJson() const;
    // nullopt for anything that is not a check written by toJson().
    static std::optional<RecordCheck> fromJson(const Json &json);
    bool isReachedBy(const Json &answer) const;
};

} // namespace tavik
