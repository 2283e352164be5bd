/*
 * Holds the small widgets and helpers that the maintenance pages build their forms and lists from.
 * The widget builders return objects without a parent, which the caller places in a layout that
 * takes ownership. `errorLabel` and `showError` work as a pair, and so do `fetchFormOptions` and
 * `workersOfArea`: one reads all workers, the other narrows them to an area. Callbacks are tied to
 * a receiver or context object, so they end with it.
 */
#include "features/maintenance/maintenance_page_kit.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "widgets/page_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/template_text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/image_picker.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_icons.h"
#include "widgets/network_image_view.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik::mtkit {

QWidget *iconRow(KitIcons::Shape icon, int iconSize, int spacing, QWidget *content)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    auto *glyph = new QLabel;
    glyph->setPixmap(KitIcons::pixmap(icon, iconSize, QColor(Theme::Muted)));
    layout->addWidget(glyph);
    // The stretch gives the content all the width that the icon leaves.
    layout->addWidget(content, 1);
    return row;
}

QList<UserSummary> workersOfArea(const QList<UserSummary> &workers, std::optional<qint64> siteId)
{
    QList<UserSummary> out;
    for (const UserSummary &w : workers)
        if (!siteId || w.siteId == siteId) out.append(w);
    return out;
}

QLabel *errorLabel(const QString &name)
{
    auto *label = new Text;
    label->setObjectName(name);
    Theme::setTextSize(label, 12);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(pagekit::hex(Theme::Error)));
    // Hidden explicitly, so showing the form around it does not show the line as well.
    label->hide();
    return label;
}

void showError(QLabel *label, bool failed, const QString &message)
{
    // Only a `Text`, as made by `errorLabel`, gets the message; another kind of label just changes
    // visibility.
    if (auto *t = qobject_cast<Text *>(label)) t->setText(failed ? message : QString());
    label->setVisible(failed);
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(pagekit::hex(Theme::Divider)));
    return line;
}

// The run waits until the current event handler has returned, so `run` may delete the button whose
// click asked for it. `run` is copied into the call because the caller's own may be gone by then.
// If `context` is destroyed first, Qt drops the call, which is why `pending` must live in it.
void queueOnce(QObject *context, bool &pending, const std::function<void()> &run)
{
    if (pending) return;
    pending = true;
    QMetaObject::invokeMethod(
        context,
        [&pending, run] {
            // Cleared before the run, so a request made inside `run` queues another pass instead
            // of being lost.
            pending = false;
            run();
        },
        Qt::QueuedConnection);
}

bool addListState(QVBoxLayout *layout, const QString &prefix, bool loading, const std::optional<QString> &error,
                  bool empty, const QString &emptyText, QObject *receiver, const std::function<void()> &onRetry)
{
    // The order sets what wins: loading hides an old error, and an error hides the empty text.
    if (loading) {
        auto *ring = new CircularProgressIndicator(32);
        ring->setObjectName(prefix + QStringLiteral("Spinner"));
        layout->addWidget(ring, 0, Qt::AlignHCenter);
        return false;
    }
    if (error) {
        RawText *text = pagekit::raw(*error, 14, 400, Theme::Ink, prefix + QStringLiteral("ErrorText"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        QPushButton *retry = pagekit::button(QStringLiteral("重新加载"), ButtonVariant::Outlined, prefix + QStringLiteral("RetryButton"));
        QObject::connect(retry, &QPushButton::clicked, receiver, onRetry);
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        return false;
    }
    if (empty) {
        Text *text = pagekit::text(emptyText, 14, 400, Theme::Muted, prefix + QStringLiteral("EmptyText"));
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        return false;
    }
    return true;
}

QCoro::Task<FormOptions> fetchFormOptions(ApiClient *api)
{
    if (!api) throw ApiException(0, QStringLiteral("请先登录"));
    // Both requests are made before the first await, so they overlap. A failure of either one
    // leaves through the await, and no half-filled options are returned.
    auto equipmentTask = api->getJson(QStringLiteral("/api/v1/equipment"));
    auto workersTask = api->getJson(QStringLiteral("/api/v1/users/maintenance-workers"));
    const Json equipment = co_await std::move(equipmentTask);
    const Json workers = co_await std::move(workersTask);
    FormOptions options;
    for (const Json &e : equipment.is_array() ? equipment : Json::array())
        options.equipment.append(EquipmentSummary::fromJson(e));
    for (const Json &w : workers.is_array() ? workers : Json::array()) options.workers.append(UserSummary::fromJson(w));
    co_return options;
}

QCoro::Task<QStringList> lostPhotos(ImagePicker &source, int max)
{
    try {
        const QStringList lost = co_await source.retrieveLostImages();
        // With 12 photos left behind and `max` 9, the first 9 are kept.
        co_return lost.mid(0, max);
    } catch (...) {
        // The desktop picker keeps nothing of an interrupted pick.
    }
    co_return QStringList();
}

void clearLayout(QLayout *layout)
{
    // The item is taken out before its widget is deleted, so the layout no longer refers to
    // either. Deletion is immediate: a widget in the layout must not cause this from its own
    // signal, which is what `queueOnce` is for.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QWidget *photoThumb(const QString &path, int index, int count, const QString &imageName, const QString &removeName,
                    QObject *receiver, const std::function<void()> &onRemove)
{
    auto *thumb = new QWidget;
    thumb->setFixedSize(82, 82);
    auto *image = new NetworkImageView(thumb);
    image->setObjectName(imageName);
    image->setGeometry(0, 0, 82, 82);
    image->setLocalFile(path, 82);
    image->setPlaceInSeries(index, count);
    // Created after the image, so it lies on top of it. At x 60 and 20 wide, it ends 2 pixels
    // short of the 82-pixel edge.
    auto *remove = new QToolButton(thumb);
    remove->setObjectName(removeName);
    // `index` counts from 0 and the spoken place from 1: index 1 of 3 reads "2/3".
    TranslatedProperty::bind(remove, "accessibleName", TemplateText::fill(QStringLiteral("删除照片 %1/%2"), index + 1, count));
    Tooltip::set(remove, QStringLiteral("删除照片"));
    remove->setIcon(KitIcons::icon(KitIcons::Shape::Close, 12, Qt::white));
    remove->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,150); border-radius: 10px; }"));
    remove->setGeometry(60, 2, 20, 20);
    QObject::connect(remove, &QToolButton::clicked, receiver, onRemove);
    return thumb;
}

} // namespace tavik::mtkit
