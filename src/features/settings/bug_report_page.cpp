/*
 * Builds a form for reporting a bug, collects up to a fixed number of pictures and posts both
 * through the API client. The constructor lays out the form from a table of field shapes and
 * records each edit in m_fields, which validation and the payload then walk. Changes to m_pictures
 * are followed by renderPictures(), which rebuilds the grid and updates the count and the picker
 * buttons. Submitting validates, asks the channel for application details, posts, and then looks
 * in the sync queue to choose the message shown. The asynchronous steps hold a QPointer to the
 * page, because it can be destroyed while they wait.
 */
#include "features/settings/bug_report_page.h"

#include "core/api/api_client.h"
#include "features/settings/app_info_channel.h"
#include "core/api/failure_text.h"
#include "widgets/image_picker.h"
#include "widgets/settings_page_kit.h"
#include "l10n/template_text.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/snack_bar.h"
#include "widgets/button_progress.h"
#include "widgets/kit_icons.h"
#include "widgets/switch_button.h"
#include "widgets/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace tavik {

namespace {

// One attached picture: a square as wide as its column, the picture cropped to it with rounded
// corners, the remove button at its top right.
class PictureCell : public QWidget {
public:
    // Decodes the file once, here; painting works from the decoded image. A file that cannot be
    // read leaves m_picture null, and the cell then shows only its grey background.
    explicit PictureCell(const QString &path)
    {
        setObjectName(QStringLiteral("bugPicture"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        QImageReader reader(path);
        // Applies the orientation stored in the file, so a photo taken sideways is shown upright.
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Scales while decoding, so that a large photo is not held at full size. The shorter side
        // becomes 320: a 4000 x 3000 picture is read as 426 x 320. When the format reports no size
        // beforehand, the picture is read unscaled.
        if (size.isValid()) reader.setScaledSize(size.scaled(kDecodedSide, kDecodedSide, Qt::KeepAspectRatioByExpanding));
        m_picture = reader.read();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return QSize(96, 96); }
    QSize minimumSizeHint() const override { return QSize(48, 48); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The button is added by renderPictures() after construction, so it is looked up here and
        // may be absent. In a cell 100 wide, a button of 22 lands at x = 74, leaving a margin of
        // 4.
        if (auto *remove = findChild<QToolButton *>()) remove->move(width() - remove->width() - 4, 4);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const int side = std::min(width(), height());
        const QRectF box(0, 0, side, side);
        QPainterPath clip;
        clip.addRoundedRect(box, 10, 10);
        // The clip must be set before the fill and the picture, as it both rounds the corners and
        // cuts off what hangs over the square.
        p.setClipPath(clip);
        p.fillRect(box, QColor(0xFFE8EEF3));
        if (m_picture.isNull()) return;
        // Cropped to the square from the middle.
        const QSize scaled = m_picture.size().scaled(side, side, Qt::KeepAspectRatioByExpanding);
        // The overhang is split evenly, giving a negative offset on the longer side. With a side
        // of 100, a 426 x 320 picture scales to 133 x 100 and starts at x = -16.5.
        const QRectF target((side - scaled.width()) / 2.0, (side - scaled.height()) / 2.0, scaled.width(), scaled.height());
        p.drawImage(target, m_picture);
    }

private:
    static constexpr int kDecodedSide = 320;
    QImage m_picture;
};

// Pairs of code and label. The code is stored as item data and sent in the report, so rewording a
// label changes only the display, while changing a code changes what the backend receives.
const QList<QPair<QString, QString>> &categories()
{
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("FUNCTION"), QStringLiteral("功能问题")},
        {QStringLiteral("DATA"), QStringLiteral("数据或关联错误")},
        {QStringLiteral("UI"), QStringLiteral("页面显示问题")},
        {QStringLiteral("PERMISSION"), QStringLiteral("权限问题")},
        {QStringLiteral("PERFORMANCE"), QStringLiteral("卡顿或速度慢")},
        {QStringLiteral("CRASH"), QStringLiteral("闪退或无法打开")},
        {QStringLiteral("OTHER"), QStringLiteral("其他问题")},
    };
    return list;
}

// Same pairing as the categories, listed from the mildest to the gravest.
const QList<QPair<QString, QString>> &severities()
{
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("LOW"), QStringLiteral("轻微 · 不影响继续工作")},
        {QStringLiteral("MEDIUM"), QStringLiteral("一般 · 部分操作不方便")},
        {QStringLiteral("HIGH"), QStringLiteral("严重 · 主要工作受影响")},
        {QStringLiteral("BLOCKER"), QStringLiteral("阻断 · 完全无法继续工作")},
    };
    return list;
}

// A drop-down of coded choices; the labels are interface texts and follow the language.
QComboBox *codedCombo(const QString &objectName, const QList<QPair<QString, QString>> &items, const QString &selected)
{
    auto *combo = new QComboBox;
    combo->setObjectName(objectName);
    for (const auto &[code, label] : items) {
        combo->addItem(label, code);
        // A combo box selects its first item by itself when one is added, so a code that is not in
        // the list leaves the first choice selected.
        if (code == selected) combo->setCurrentIndex(combo->count() - 1);
    }
    return combo;
}

} // namespace

// A null channel or picker is replaced by the platform's, so both are used later without a null
// check. The client has no such substitute, and submit() checks it before use.
BugReportPage::BugReportPage(ApiClient *client, AppInfoChannel *channel, ImagePicker *picker, QWidget *parent)
    : QWidget(parent), m_client(client), m_channel(channel ? channel : &AppInfoChannel::platform()),
      m_picker(picker ? picker : &ImagePicker::platform())
{
    setObjectName(QStringLiteral("bugReportPage"));
    QVBoxLayout *column = settingskit::scrollingPage(
        this, new OpsAppBar(QStringLiteral("提交 Bug"), QStringLiteral("描述越完整，定位和处理越快")));

    column->addWidget(new OpsSectionHeader(QStringLiteral("问题分类与影响")));
    QVBoxLayout *kind = nullptr;
    column->addWidget(settingskit::cardWithColumn(&kind));
    m_category = codedCombo(QStringLiteral("bugCategory"), categories(), QStringLiteral("FUNCTION"));
    m_severity = codedCombo(QStringLiteral("bugSeverity"), severities(), QStringLiteral("MEDIUM"));
    kind->addWidget(settingskit::labelledField(QStringLiteral("问题分类"), m_category));
    kind->addWidget(settingskit::labelledField(QStringLiteral("影响程度"), m_severity));

    column->addWidget(new OpsSectionHeader(QStringLiteral("问题内容")));
    QVBoxLayout *texts = nullptr;
    column->addWidget(settingskit::cardWithColumn(&texts));
    // Describes one text field for the loop below. The key becomes the member name in the report,
    // and the name becomes the object name, with "Error" appended for the error label. A maxLines
    // of 1 selects a single-line edit, anything larger a multi-line one.
    struct FieldShape {
        QString label;
        const char *key;
        const char *name;
        bool required;
        int maxLength;
        int minLines;
        int maxLines;
        QString hint;
    };
    const QList<FieldShape> shapes = {
        {QStringLiteral("问题标题"), "title", "bugTitle", true, 160, 1, 1, {}},
        {QStringLiteral("问题描述"), "description", "bugDescription", true, 3000, 3, 6,
         QStringLiteral("发生了什么？哪些数据或功能不正确？")},
        {QStringLiteral("复现步骤（建议填写）"), "reproduceSteps", "bugSteps", false, 3000, 2, 5,
         QStringLiteral("例如：设备 → 搜索中板给料机 → 打开关联配件")},
        {QStringLiteral("希望出现的结果"), "expectedResult", "bugExpected", false, 2000, 1, 1, {}},
        {QStringLiteral("实际出现的结果"), "actualResult", "bugActual", false, 2000, 1, 1, {}},
        {QStringLiteral("发生问题的页面（可选）"), "pagePath", "bugPagePath", false, 300, 1, 1,
         QStringLiteral("例如：采购任务大厅 / 设备详情")},
    };
    for (const FieldShape &shape : shapes) {
        QWidget *edit = nullptr;
        if (shape.maxLines == 1) {
            auto *line = new QLineEdit;
            // The single-line edit enforces the limit itself; QPlainTextEdit has no such setting,
            // hence the handler in the other branch.
            line->setMaxLength(shape.maxLength);
            edit = line;
        } else {
            auto *area = settingskit::multiLineEdit(shape.minLines, shape.maxLines);
            // Keep the text within its limit as it is typed or pasted.
            const int limit = shape.maxLength;
            connect(area, &QPlainTextEdit::textChanged, area, [area, limit] {
                const QString text = area->toPlainText();
                if (text.size() <= limit) return;
                // Replacing the text would emit textChanged again and re-enter this handler, so
                // the signals are blocked for the rest of it.
                const QSignalBlocker block(area);
                area->setPlainText(text.left(limit));
                // setPlainText() puts the cursor at the start; without this, typing on at the
                // limit would continue in front of the text.
                area->moveCursor(QTextCursor::End);
            });
            edit = area;
        }
        edit->setObjectName(QString::fromLatin1(shape.name));
        InputDecoration *decoration = InputDecoration::of(edit);
        if (!shape.hint.isEmpty()) decoration->setHintText(shape.hint);
        auto *box = settingskit::labelledField(shape.label, edit);
        auto *counter = new QLabel;
        counter->setTextFormat(Qt::PlainText);
        counter->setAlignment(Qt::AlignRight);
        Theme::setTextSize(counter, 11);
        decoration->bind(InputDecoration::Part::Counter, counter);
        // Shows the length against the limit, such as "12/160". Both are counted in UTF-16 units,
        // as QString does, so a character outside the basic plane counts as two.
        const auto updateCounter = [decoration, edit, limit = shape.maxLength] {
            const int length = qobject_cast<QLineEdit *>(edit) ? int(qobject_cast<QLineEdit *>(edit)->text().size())
                                                               : int(qobject_cast<QPlainTextEdit *>(edit)->toPlainText().size());
            decoration->setCounterText(QStringLiteral("%1/%2").arg(length).arg(limit));
        };
        // For multi-line edits this connection has to come after the one that trims. Slots run in
        // the order they were connected, so the counter reads the text already cut, and pasting
        // 3500 characters into the description shows "3000/3000".
        if (auto *line = qobject_cast<QLineEdit *>(edit)) connect(line, &QLineEdit::textChanged, edit, updateCounter);
        else connect(qobject_cast<QPlainTextEdit *>(edit), &QPlainTextEdit::textChanged, edit, updateCounter);
        // No signal has fired yet, so the first value, such as "0/160", is set by hand.
        updateCounter();
        auto *error = new QLabel;
        error->setObjectName(QString::fromLatin1(shape.name) + QStringLiteral("Error"));
        error->setTextFormat(Qt::PlainText);
        error->setStyleSheet(QStringLiteral("color: #DE4B55;"));
        decoration->bind(InputDecoration::Part::Error, error);
        auto *under = new QHBoxLayout;
        under->addWidget(error, 1);
        under->addWidget(counter);
        // The cast is unchecked and relies on labelledField() giving its box a QVBoxLayout. The
        // error takes the free width and the counter stays at the right edge.
        static_cast<QVBoxLayout *>(box->layout())->addLayout(under);
        texts->addWidget(box);
        // The shapes exist only inside the constructor; validate(), fieldText() and submit() work
        // from these records. Their order is the order on screen.
        m_fields.append({shape.label, shape.key, shape.required, shape.maxLength, edit, error});
    }

    m_pictureCount = new Text;
    m_pictureCount->setObjectName(QStringLiteral("bugPictureCount"));
    m_pictureCount->setTextFormat(Qt::PlainText);
    auto *pictureHeader = new OpsSectionHeader(QStringLiteral("截图附件"), QString(), m_pictureCount);
    column->addWidget(pictureHeader);
    QVBoxLayout *pictures = nullptr;
    column->addWidget(settingskit::cardWithColumn(&pictures));
    auto *buttons = new QHBoxLayout;
    m_takePhoto = new QPushButton;
    m_takePhoto->setObjectName(QStringLiteral("bugTakePhoto"));
    TranslatedProperty::bind(m_takePhoto, "text", QStringLiteral("选择截图"));
    connect(m_takePhoto, &QPushButton::clicked, this, [this] { startDetached(takePhoto()); });
    m_gallery = new QPushButton;
    m_gallery->setObjectName(QStringLiteral("bugGallery"));
    TranslatedProperty::bind(m_gallery, "text", QStringLiteral("相册"));
    connect(m_gallery, &QPushButton::clicked, this, [this] { startDetached(pickGallery()); });
    buttons->addWidget(m_takePhoto);
    buttons->addWidget(m_gallery);
    pictures->addLayout(buttons);
    m_grid = new QWidget;
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(8);
    pictures->addWidget(m_grid);

    QVBoxLayout *contact = nullptr;
    column->addWidget(settingskit::cardWithColumn(&contact, 4));
    auto *contactRow = new QHBoxLayout;
    auto *contactTitle = new Text(QStringLiteral("允许处理人员联系我"));
    Theme::setTextSize(contactTitle, 14, 600);
    m_allowContact = new SwitchButton;
    m_allowContact->setObjectName(QStringLiteral("bugAllowContact"));
    m_allowContact->setChecked(true);
    TranslatedProperty::bind(m_allowContact, "accessibleName", QStringLiteral("允许处理人员联系我"));
    contactRow->addWidget(contactTitle, 1);
    contactRow->addWidget(m_allowContact);
    contact->addLayout(contactRow);
    contact->addWidget(settingskit::note(QStringLiteral("使用个人中心已登记的手机号，不会在 Bug 内容中公开")));

    m_submit = new QPushButton;
    m_submit->setObjectName(QStringLiteral("bugSubmit"));
    Theme::setButtonVariant(m_submit, ButtonVariant::Filled);
    m_submit->setIcon(KitIcons::icon(KitIcons::Shape::Send, 18, Qt::white));
    connect(m_submit, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    column->addWidget(m_submit);
    auto *footer = settingskit::note(QStringLiteral("App 版本、手机型号和联网状态会自动附带，便于定位问题；不会自动上传其他个人文件。"));
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);
    column->addStretch(1);

    // These calls come last because they touch widgets created above: the first gives the submit
    // button its text, the second sets the count, the grid's visibility and the picker buttons.
    // Recovery may replace the pictures and render again, so it needs the finished page too.
    setSubmitting(false);
    renderPictures();
    startDetached(recoverLostImages());
}

// Handles the two edit kinds that the constructor creates; another kind would make the second cast
// null and be dereferenced. The text is returned untrimmed, and the callers trim it.
QString BugReportPage::fieldText(const Field &field) const
{
    if (auto *line = qobject_cast<QLineEdit *>(field.edit)) return line->text();
    return qobject_cast<QPlainTextEdit *>(field.edit)->toPlainText();
}

// Goes on after the first missing field, so that every gap is marked in one pass and the errors of
// fields filled in since are cleared. A title of only spaces counts as missing.
bool BugReportPage::validate()
{
    bool ok = true;
    for (const Field &field : m_fields) {
        const bool missing = field.required && fieldText(field).trimmed().isEmpty();
        InputDecoration::of(field.edit)->setErrorText(missing ? TemplateText::fill(QStringLiteral("请填写%1"), TemplateText::ui(field.label)) : QString());
        ok = ok && !missing;
    }
    return ok;
}

void BugReportPage::setPictures(QStringList pictures)
{
    // Keeps the first pictures and drops the excess, so callers can append to the list without
    // checking the total.
    m_pictures = pictures.mid(0, MaxPictures);
    renderPictures();
}

// Rebuilds all the cells instead of changing one, because each cell's names and remove button
// depend on its index and on the number of pictures.
void BugReportPage::renderPictures()
{
    while (QLayoutItem *item = m_gridLayout->takeAt(0)) {
        // Deletion is deferred because this can run inside the click of a remove button that
        // belongs to one of these cells; deleting it at once would destroy the sender while its
        // signal is still being handled.
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    for (qsizetype i = 0; i < m_pictures.size(); ++i) {
        auto *cell = new PictureCell(m_pictures.at(i));
        // Named by its place among the pictures, in the display language.
        const int count = int(m_pictures.size());
        TranslatedProperty::bind(cell, "accessibleName", TemplateText::fill(QStringLiteral("照片 %1/%2"), i + 1, count));
        auto *remove = new QToolButton(cell);
        remove->setObjectName(QStringLiteral("bugPictureRemove"));
        remove->setIcon(KitIcons::icon(KitIcons::Shape::Close, 14, Qt::white));
        Tooltip::set(remove, QStringLiteral("删除图片"));
        TranslatedProperty::bind(remove, "accessibleName", TemplateText::fill(QStringLiteral("删除照片 %1/%2"), i + 1, count));
        remove->setIconSize(QSize(14, 14));
        remove->setFixedSize(22, 22);
        remove->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,160); border: none; border-radius: 11px; }"));
        connect(remove, &QToolButton::clicked, this, [this, i] {
            // The index was fixed when the cell was built. The rendering that follows a removal
            // gives the remaining cells new indexes, and the bound check ignores one that no
            // longer exists.
            if (i < m_pictures.size()) {
                m_pictures.removeAt(i);
                renderPictures();
            }
        });
        // Fills row by row: index 4, the fifth picture, goes to row 1, column 1.
        m_gridLayout->addWidget(cell, int(i / 3), int(i % 3));
    }
    // Three equal square cells a row, also when a row is not full.
    for (int column = 0; column < 3; ++column) m_gridLayout->setColumnStretch(column, 1);
    m_grid->setVisible(!m_pictures.isEmpty());
    // The cast relies on the constructor having created this label as a Text. The 5 is part of the
    // wording and is not taken from MaxPictures, so the two have to be changed together.
    static_cast<Text *>(m_pictureCount)->setText(TemplateText::fill(QStringLiteral("%1/5 · 自动压缩"), m_pictures.size()));
    const bool room = m_pictures.size() < MaxPictures;
    m_takePhoto->setEnabled(room);
    m_gallery->setEnabled(room);
}

// Keeps the flag that submit() tests and the look of the button in step. The icon given back when
// the progress ends is the same one the constructor set.
void BugReportPage::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    TranslatedProperty::bind(m_submit, "text", submitting ? QStringLiteral("正在保存") : QStringLiteral("提交 Bug"));
    m_submit->setEnabled(!submitting);
    if (submitting) ButtonProgress::show(m_submit, 18, 2, Qt::white);
    else ButtonProgress::hide(m_submit, KitIcons::icon(KitIcons::Shape::Send, 18, Qt::white));
}

QCoro::Task<> BugReportPage::recoverLostImages()
{
    QPointer<BugReportPage> self(this);
    const QStringList lost = co_await m_picker->retrieveLostImages();
    // The page is tested first, since it may have been closed during the wait. An empty result
    // returns early so that it does not wipe the current pictures.
    if (!self || lost.isEmpty()) co_return;
    setPictures(lost);
}

QCoro::Task<> BugReportPage::takePhoto()
{
    QPointer<BugReportPage> self(this);
    if (m_pictures.size() >= MaxPictures) co_return;
    const std::optional<QString> picked = co_await m_picker->pickImage(this);
    if (!self || !picked) co_return;
    // The list is read after the wait, so pictures removed or added meanwhile are respected, and
    // setPictures() applies the limit again.
    setPictures(m_pictures + QStringList{*picked});
}

QCoro::Task<> BugReportPage::pickGallery()
{
    QPointer<BugReportPage> self(this);
    if (m_pictures.size() >= MaxPictures) co_return;
    // Asks only for as many pictures as still fit, so with two already attached the request is for
    // MaxPictures - 2. The check above keeps this number above zero.
    const QStringList picked = co_await m_picker->pickMultiImage(this, int(MaxPictures - m_pictures.size()));
    if (!self || picked.isEmpty()) co_return;
    setPictures(m_pictures + picked);
}

QCoro::Task<> BugReportPage::submit()
{
    QPointer<BugReportPage> self(this);
    // Validation runs first, so the error texts are refreshed even when a submission is already
    // under way. The flag stops a second run that does not come through the disabled button.
    if (!validate() || m_submitting) co_return;
    // Set before the first wait, so that another call arriving during it is turned away.
    setSubmitting(true);
    try {
        // Thrown rather than returned, so that a missing client takes the common path below: a
        // message is shown and the button is enabled again.
        if (!m_client) throw ApiException(0, ApiException::fallbackMessage());
        const std::optional<Json> reply = co_await m_channel->getAppInfo();
        if (!self || !m_client) co_return;
        // No reply, or one that is not an object, becomes an empty object. The version and device
        // members are then sent as null, and the report still goes out.
        const Json info = reply && reply->is_object() ? *reply : Json::object();
        // Identifies this report by the client clock's microseconds. The same value goes into the
        // payload and is used after posting to find the report's row in the queue.
        const QString clientRequestId = QStringLiteral("bug-") + QString::number(m_client->options().clock->nowMicros());

        Json payload = Json::object();
        payload["category"] = toStd(m_category->currentData().toString());
        payload["severity"] = toStd(m_severity->currentData().toString());
        // Optional fields left blank are sent as empty strings, not left out.
        for (const Field &field : m_fields) payload[field.key] = toStd(fieldText(field).trimmed());
        const Json *versionName = jsonread::member(info, "versionName");
        payload["appVersionName"] = versionName ? Json(toStd(jsonTextForm(*versionName))) : Json();
        const Json *versionCode = jsonread::member(info, "versionCode");
        // A version code that is not a number is sent as null, whereas the version name and device
        // text accept other JSON types through their text form.
        payload["appVersionCode"] =
            versionCode && versionCode->is_number() ? Json(jsonread::wholeNumber(*versionCode, "versionCode")) : Json();
        const Json *deviceInfo = jsonread::member(info, "deviceInfo");
        payload["deviceInfo"] = deviceInfo ? Json(toStd(jsonTextForm(*deviceInfo))) : Json();
        payload["networkState"] = m_client->isOffline() ? "OFFLINE" : "ONLINE";
        payload["attachmentUrls"] = Json::array();
        payload["allowContact"] = m_allowContact->isChecked();
        payload["clientRequestId"] = toStd(clientRequestId);

        // The pictures travel as a separate list of paths, while attachmentUrls in the payload
        // stays empty. A normal return does not tell whether the report was sent or queued, which
        // is why the queue is read next.
        co_await m_client->postBugReport(payload, m_pictures);
        if (!self || !m_client) co_return;

        // Tell sent from stored by the report's own queue row, not by the state of the queue.
        std::optional<SyncQueueEntry> row;
        // The loop body uses only local values, so testing whether the page still exists can wait
        // until after it. Rows of other kinds, or without a body, are skipped before their payload
        // is read.
        for (const SyncQueueEntry &entry : co_await m_client->queueEntries()) {
            if (entry.method != QStringLiteral("BUG_REPORT_CREATE") || !entry.body) continue;
            const Json *stored = jsonread::member(*entry.body, "_payload");
            const Json *id = stored ? jsonread::member(*stored, "clientRequestId") : nullptr;
            if (id && jsonTextForm(*id) == clientRequestId) row = entry;
        }
        if (!self || !m_client) co_return;
        if (row && row->status == QStringLiteral("FAILED")) {
            // Refused by the backend: the row stays in the sync centre, the form keeps its entries.
            SnackBar::showMessage(this, row->lastError.value_or(ApiException::fallbackMessage()));
            setSubmitting(false);
            co_return;
        }
        QString text;
        // No row means nothing is waiting, so the report counts as submitted. With a row, the
        // connection state only selects the wording: sent once online again, or sent with the next
        // sync.
        if (!row) text = QStringLiteral("Bug 已提交，可在“我提交的 Bug”查看进度");
        else if (m_client->isOffline()) text = QStringLiteral("当前无网，Bug 已保存，联网后自动提交");
        else text = QStringLiteral("Bug 已保存在本机，同步后自动提交");
        SnackBar::showMessage(this, text);
        m_submitting = false;
        // Pops only while this page is on top; if another page has been opened over it meanwhile,
        // that one must not be closed instead.
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->currentPage() == this) navigator->pop(true);
        co_return;
    } catch (...) {
        // Failures of the channel and of the client both end here. The entries and pictures are
        // left untouched, and the line after the block enables the button for another try.
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    if (self) setSubmitting(false);
}

} // namespace tavik
