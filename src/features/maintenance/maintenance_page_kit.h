#pragma once

#include "core/api/records/equipment_records.h"
#include "core/api/records/option_records.h"
#include "widgets/kit_icons.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLayout;
class QObject;
class QWidget;
class QVBoxLayout;

namespace tavik {

class ApiClient;
class ImagePicker;

// What the maintenance pages share.
namespace mtkit {

// The message of a write that was queued while offline.
inline const QString OfflineText = QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步");

// A muted icon at the left of `content`.
QWidget *iconRow(KitIcons::Shape icon, int iconSize, int spacing, QWidget *content);

// Runs `run` once on the next pass of the event loop, however often it is asked for before;
// `pending` (a member of `context`) remembers that it is queued.
void queueOnce(QObject *context, bool &pending, const std::function<void()> &run);

// A list section's state under its header: a spinner while loading, the error text with a
// "重新加载" button, or the empty text. The widgets are named prefix + "Spinner", "ErrorText",
// "RetryButton" and "EmptyText". True when the caller is to add the list's cards.
bool addListState(QVBoxLayout *layout, const QString &prefix, bool loading, const std::optional<QString> &error,
                  bool empty, const QString &emptyText, QObject *receiver, const std::function<void()> &onRetry);

// The choices of the order and rule forms: the equipment and the maintenance workers.
struct FormOptions {
    QList<EquipmentSummary> equipment;
    QList<UserSummary> workers;
};

// Reads both lists at once (a reply that is not a list counts as empty); throws on a failure.
QCoro::Task<FormOptions> fetchFormOptions(ApiClient *api);

// The photos an interrupted pick left behind, at most `max`; empty when there are none or
// the picker cannot tell.
QCoro::Task<QStringList> lostPhotos(ImagePicker &source, int max);

// The workers of one area, or all of them when no area is chosen.
QList<UserSummary> workersOfArea(const QList<UserSummary> &workers, std::optional<qint64> siteId);

// A form field's error line, hidden until `showError` reports a failure.
QLabel *errorLabel(const QString &name);
// Shows `message` under the field when `failed`, else hides the line.
void showError(QLabel *label, bool failed, const QString &message);

// A thin horizontal rule between a card's content and its actions.
QFrame *divider();

// Deletes every item of a layout with its widget.
void clearLayout(QLayout *layout);

// A picked photo's 82-pixel thumbnail with a remove button at its corner, which runs `onRemove`.
// Both are named for screen readers by the photo's place among `count` ("照片 2/3").
QWidget *photoThumb(const QString &path, int index, int count, const QString &imageName, const QString &removeName,
                    QObject *receiver, const std::function<void()> &onRemove);

} // namespace mtkit
} // namespace tavik
