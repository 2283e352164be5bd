#pragma once

#include "core/json/json.h"
#include "support/test_backend.h"

#include <QDate>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace tavik::testing {

// The annual target plans of the test backend: per workshop and year the plans 处理量 (approved,
// one locked day), 回收率 (submitted) and 精矿品位 (pending, no periods yet), made on first use.
// A plan's yearly value is split into months (equally, or by the days of each month), each month
// into the fixed weeks 1-7, 8-14, 15-21, 22-28 and 29 to the month's end, each week into days.
// Locked periods keep their value whatever is split or adjusted.
class TargetPlanBook {
public:
    struct Period {
        qint64 id = 0;
        std::optional<qint64> parentId;
        QString type; // "MONTH", "WEEK", "DAY"
        QString label;
        QDate start;
        QDate end;
        std::optional<double> value;
        bool manualOverride = false;
        bool locked = false;
        qint64 version = 1;
        int order = 0;
    };
    struct Plan {
        qint64 id = 0;
        qint64 scopeId = 0;
        QString scopeName;
        qint64 year = 0;
        QString fieldName;
        QString unit;
        std::optional<double> annual;
        double undistributed = 0;
        std::optional<QString> undistributedText; // sent as it is instead of the number
        QString method = QStringLiteral("EQUAL_MONTHS");
        QString status = QStringLiteral("PENDING");
        qint64 version = 1;
        QString note;
        QString returnComment;
        QList<Period> periods;

        Period *period(qint64 id);
        QList<Period *> childrenOf(std::optional<qint64> parentId);
    };

    // The plans of a workshop and year, in list order.
    QList<Plan *> plansOf(qint64 scopeId, const QString &scopeName, qint64 year);
    Plan *find(qint64 id);
    static Json toJson(const Plan &plan);
    // {"targetYear", "plans", "canFill", "canReview", "canManage"}.
    Json listJson(qint64 year, const QList<Plan *> &plans) const;

    // "draft", "submit", "review" or "periods/{id}/adjust" on a plan, with the request body.
    TestResponse write(Plan &plan, const QStringList &action, const Json &body);

    // The rights sent with every list.
    bool canFill = true;
    bool canReview = true;

private:
    static void generatePeriods(Plan &plan);
    // Spreads a total over the unlocked children of a parent (none: the months), and on down.
    static void distribute(Plan &plan, std::optional<qint64> parentId, double total);

    std::map<qint64, Plan> m_plans;
    qint64 m_nextId = 9001;
};

} // namespace tavik::testing
