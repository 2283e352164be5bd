/*
 * Runs the translation correction workflow: choosing the app language, sending a correction, and
 * deciding on those awaiting review. load fetches the lists into m_mine and m_actionable, and
 * render rebuilds the lower part of the page from them; it also runs when the language or session
 * changes. submit and decide post to the server and reload the lists on success. The page may be
 * gone when a request returns, so these coroutines test self after a wait before touching members.
 * renderError draws m_errorText and m_submitting and has to follow a change of either.
 */
#include "features/settings/language_settings_page.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "l10n/ui/combo_items.h"
#include "widgets/prompt_dialog.h"
#include "widgets/settings_page_kit.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_catalog.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/input_decoration.h"
#include "widgets/language_selector.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/snack_bar.h"
#include "widgets/button_progress.h"
#include "widgets/kit_icons.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace tavik {

namespace {

// Shared by the constructor and renderError, so the icon that returns after a submission is the
// one the button started with. Its size of 18 matches the icon size and the progress ring, which
// keeps the button from jumping.
QIcon reviewIcon()
{
    return KitIcons::icon(KitIcons::Shape::RateReview, 18, Qt::white);
}

} // namespace

namespace {

constexpr int kMessageMs = 4000;
// Base of the correction requests: submit posts to it directly, load appends "/mine" and
// "/actionable", and decide appends the id and "/decision".
const QString kCorrections = QStringLiteral("/api/v1/localization/corrections");

// Takes the first item until the layout is empty. takeAt hands over ownership of the item but not
// of its widget, so both have to be released here. The widget goes through deleteLater because one
// of its own signals may still be running.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Out of sight at once: until it is deleted it would cover the rows built anew.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Reads a member for display. The fallback stands in when the lookup finds nothing, so the cards
// can be built from replies that lack optional members.
QString textOr(const Json &object, const char *key, const QString &fallback)
{
    const Json *v = jsonread::member(object, key);
    return v ? jsonTextForm(*v) : fallback;
}

// The card is returned for the outer layout, while its inner layout comes back through `column`;
// callers add their rows to that one.
OpsCard *whiteCard(QVBoxLayout **column, int spacing = 8)
{
    OpsCard *card = settingskit::cardWithColumn(column, spacing);
    card->setBorderColour(QColor(0xFFD9E5EE));
    return card;
}

// For text that people entered, such as a source or a proposal. It can be selected with the mouse,
// so a reviewer can copy the wording out of a card or the decision dialog.
QLabel *selectable(const QString &text)
{
    auto *label = new RawText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QWidget *progress()
{
    auto *bar = new QProgressBar;
    // Equal minimum and maximum put the bar in its busy state, as the length of a request is
    // unknown.
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    return bar;
}

// The list of correction objects of a reply; none counts as empty.
QList<Json> correctionsOf(const Json &reply)
{
    QList<Json> out;
    // load passes a default-constructed, and so null, value when the user may not review. That has
    // to read as an empty list and not as a wrong type.
    if (reply.is_null()) return out;
    if (!reply.is_array()) jsonread::failType("corrections", "list");
    for (const Json &item : reply) {
        if (!item.is_object()) jsonread::failType("corrections", "list of objects");
        out.append(item);
    }
    return out;
}

} // namespace

// Builds the fixed parts once, then draws and loads. The first setCorrectionLocale, renderError
// and render calls must stay at the end, since they use the combo box, the button, the error label
// and m_dynamic created above them.
LanguageSettingsPage::LanguageSettingsPage(ApiClient *client, SessionController *session, LocaleController *locale,
                                           QWidget *parent)
    : QWidget(parent), m_client(client), m_session(session), m_locale(locale)
{
    setObjectName(QStringLiteral("languageSettingsPage"));
    QVBoxLayout *column = settingskit::scrollingPage(
        this, new OpsAppBar(QStringLiteral("语言与翻译"), QStringLiteral("全软件语言、人工纠错、审核发布与历史记录")));
    addRefreshShortcut(this, [this] { startDetached(load()); }, Qt::WindowShortcut);

    column->addWidget(new OpsSectionHeader(QStringLiteral("软件语言")));
    QVBoxLayout *language = nullptr;
    column->addWidget(whiteCard(&language));
    language->addWidget(new LanguageSelector(locale, false));
    language->addWidget(settingskit::note(
        QStringLiteral("登录选择会保存在本机并同步到账号；离线时继续使用本机最后一次语言。姓名、组织、设备、工单和评论等业务内容保持原文。")));

    column->addWidget(new OpsSectionHeader(QStringLiteral("提交翻译纠错")));
    QVBoxLayout *form = nullptr;
    column->addWidget(whiteCard(&form, 10));
    m_localeCombo = new QComboBox;
    m_localeCombo->setObjectName(QStringLiteral("correctionLocale"));
    // Each language is named in its own language, whatever the display language.
    ComboItems::addRaw(m_localeCombo, QStringLiteral("简体中文"), QStringLiteral("zh"));
    ComboItems::addRaw(m_localeCombo, QStringLiteral("English"), QStringLiteral("en"));
    ComboItems::addRaw(m_localeCombo, QStringLiteral("Français"), QStringLiteral("fr"));
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so code
    // that changes the language must also set m_correctionLocale, as setCorrectionLocale does.
    connect(m_localeCombo, &QComboBox::activated, this,
            [this](int index) { m_correctionLocale = m_localeCombo->itemData(index).toString(); });
    form->addWidget(settingskit::labelledField(QStringLiteral("纠错语言"), m_localeCombo));
    m_source = settingskit::multiLineEdit(2, 4);
    m_source->setObjectName(QStringLiteral("correctionSource"));
    InputDecoration::of(m_source)->setHintText(QStringLiteral("请原样粘贴软件中需要纠正的文字"));
    form->addWidget(settingskit::labelledField(QStringLiteral("原文"), m_source));
    m_proposed = settingskit::multiLineEdit(2, 4);
    m_proposed->setObjectName(QStringLiteral("correctionProposed"));
    form->addWidget(settingskit::labelledField(QStringLiteral("建议译文"), m_proposed));
    m_reason = settingskit::multiLineEdit(1, 2);
    m_reason->setObjectName(QStringLiteral("correctionReason"));
    form->addWidget(settingskit::labelledField(QStringLiteral("说明（选填）"), m_reason));
    m_submit = new QPushButton;
    m_submit->setObjectName(QStringLiteral("correctionSubmit"));
    Theme::setButtonVariant(m_submit, ButtonVariant::Filled);
    m_submit->setIcon(reviewIcon());
    m_submit->setIconSize(QSize(18, 18));
    TranslatedProperty::bind(m_submit, "text", QStringLiteral("提交纠错"));
    connect(m_submit, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    form->addWidget(m_submit);

    m_error = new Text;
    m_error->setObjectName(QStringLiteral("languageError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #DE4B55;"));
    column->addWidget(m_error);

    // What render throws away and rebuilds lives in this container alone. The form and the error
    // label stay outside it, so text being typed survives a reload or a change of language.
    auto *dynamic = new QWidget;
    m_dynamic = new QVBoxLayout(dynamic);
    m_dynamic->setContentsMargins(0, 0, 0, 0);
    m_dynamic->setSpacing(12);
    column->addWidget(dynamic);
    column->addStretch(1);

    // The page follows the display language (the untranslated list is per language) and the
    // user's rights.
    if (m_locale) connect(m_locale, &LocaleController::changed, this, &LanguageSettingsPage::render);
    if (m_session) connect(m_session, &SessionController::changed, this, &LanguageSettingsPage::render);

    setCorrectionLocale(displayLanguage());
    renderError();
    render();
    startDetached(load());
}

// Compares exact codes and treats everything else as Chinese: "en" gives English, while an empty
// code or "fr_FR" gives 简体中文. Callers should pass the short code.
QString LanguageSettingsPage::languageName(const QString &locale)
{
    if (locale == QStringLiteral("fr")) return QStringLiteral("Français");
    if (locale == QStringLiteral("en")) return QStringLiteral("English");
    return QStringLiteral("简体中文");
}

// A status that is not one of the three decided ones, including a missing one, reads as awaiting
// review.
QString LanguageSettingsPage::statusText(const QString &status)
{
    if (status == QStringLiteral("APPROVED")) return QStringLiteral("已发布");
    if (status == QStringLiteral("REJECTED")) return QStringLiteral("已退回");
    if (status == QStringLiteral("SUPERSEDED")) return QStringLiteral("已被新版替代");
    return QStringLiteral("待审核");
}

// Reduces a locale name such as "fr_FR" to the code the catalogue works with. Without a controller
// the page behaves as if it were shown in Chinese.
QString LanguageSettingsPage::displayLanguage() const
{
    return TranslationCatalog::normalizeLanguageCode(m_locale ? m_locale->locale().name() : QStringLiteral("zh"));
}

// No session means no right to review. Both render and load ask this, so the review section and
// its request depend on the same condition.
bool LanguageSettingsPage::canReview() const
{
    return m_session && m_session->hasPermission(kApprovePermission);
}

void LanguageSettingsPage::setCorrectionLocale(const QString &code)
{
    m_correctionLocale = code;
    // findData gives -1 for a code the box does not hold, and the maximum turns that into 0, the
    // first entry. For "fr" it gives 2, the third entry.
    m_localeCombo->setCurrentIndex(std::max(0, m_localeCombo->findData(code)));
}

// Draws the error line and the submit button together from the page's state. With no error the
// label is hidden and takes no room in the column.
void LanguageSettingsPage::renderError()
{
    // The cast holds because the constructor creates this label as a Text.
    static_cast<Text *>(m_error)->setText(m_errorText.value_or(QString()));
    m_error->setVisible(m_errorText.has_value());
    m_submit->setEnabled(!m_submitting);
    // While submitting, a small progress ring stands in place of the review icon.
    if (m_submitting) ButtonProgress::show(m_submit, 18, 2, Qt::white);
    else if (ButtonProgress::isShown(m_submit)) ButtonProgress::hide(m_submit, reviewIcon());
}

// Redraws from members and sends no request, so it can be called at any moment, even during a
// load. The two correction lists themselves change only in load.
void LanguageSettingsPage::render()
{
    clearLayout(m_dynamic);

    const QStringList untranslated = TranslationRuntime::untranslatedSourcesFor(displayLanguage());
    if (!untranslated.isEmpty()) {
        // The count covers the whole list, while the loop below shows at most UntranslatedShown
        // rows, so the header may announce more than is visible.
        auto *header = new OpsSectionHeader(TemplateText::fill(QStringLiteral("待补翻译（本机检测 · %1）"), untranslated.size()));
        header->setObjectName(QStringLiteral("untranslatedHeader"));
        m_dynamic->addWidget(header);
        QVBoxLayout *intro = nullptr;
        m_dynamic->addWidget(whiteCard(&intro));
        intro->addWidget(settingskit::note(
            QStringLiteral("本机检测到以下界面文字仍未完整翻译。点击“纠正”会自动带入原文，提交后由有权限的人员审核发布。")));
        for (const QString &source : untranslated.mid(0, UntranslatedShown)) {
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *text = new RawText(source);
            text->setWordWrap(true);
            layout->addWidget(text, 1);
            auto *take = new QPushButton;
            take->setObjectName(QStringLiteral("untranslatedTake"));
            Theme::setButtonVariant(take, ButtonVariant::Text);
            TranslatedProperty::bind(take, "text", QStringLiteral("纠正"));
            // The text is captured by value because the list it comes from is local to render and
            // is gone when the button is clicked.
            connect(take, &QPushButton::clicked, this, [this, source] { takeUntranslated(source); });
            layout->addWidget(take);
            auto *card = new OpsCard(row);
            card->setObjectName(QStringLiteral("untranslatedRow"));
            m_dynamic->addWidget(card);
        }
    }

    // Draws one titled list in one of three states: a busy bar while loading, a card with the
    // empty text, or a card per correction. Loading is tested first, so a list not fetched yet is
    // not announced as empty.
    const auto section = [this](const QString &title, const QString &name, const QList<Json> &items,
                                const QString &empty, const QString &emptyName, bool review) {
        auto *header = new OpsSectionHeader(title);
        header->setObjectName(name);
        m_dynamic->addWidget(header);
        if (m_loading) {
            m_dynamic->addWidget(progress(), 0, Qt::AlignCenter);
        } else if (items.isEmpty()) {
            QVBoxLayout *column = nullptr;
            OpsCard *card = whiteCard(&column);
            auto *text = new Text(empty);
            text->setObjectName(emptyName);
            column->addWidget(text);
            m_dynamic->addWidget(card);
        } else {
            for (const Json &item : items) m_dynamic->addWidget(correctionCard(item, review));
        }
    };
    if (canReview()) {
        section(TemplateText::fill(QStringLiteral("待我审核（%1）"), m_actionable.size()),
                QStringLiteral("reviewHeader"), m_actionable, QStringLiteral("当前没有待审核纠错"),
                QStringLiteral("reviewEmpty"), true);
    }
    section(QStringLiteral("我的纠错记录"), QStringLiteral("mineHeader"), m_mine, QStringLiteral("还没有提交过翻译纠错"),
            QStringLiteral("mineEmpty"), false);
}

// Both lists use this card; `review` adds the two decision buttons and changes the object name.
// Fixed labels go into Text or the ui parts of a MixedText, entered content into RawText or the
// raw parts.
QWidget *LanguageSettingsPage::correctionCard(const Json &correction, bool review)
{
    QVBoxLayout *column = nullptr;
    OpsCard *card = whiteCard(&column, 6);
    card->setObjectName(review ? QStringLiteral("reviewCard") : QStringLiteral("correctionCard"));
    card->setProperty("correctionId", textOr(correction, "id", QString()));

    auto *head = new QHBoxLayout;
    auto *language = new RawText(languageName(textOr(correction, "locale", QString())));
    Theme::setTextSize(language, 14, 700);
    head->addWidget(language, 1);
    auto *status = new Text(statusText(textOr(correction, "status", QString())));
    status->setObjectName(QStringLiteral("correctionStatus"));
    Theme::setTextSize(status, 11);
    status->setStyleSheet(QStringLiteral("background: #E2F4ED; border-radius: 9px; padding: 2px 8px;"));
    head->addWidget(status);
    column->addLayout(head);

    column->addWidget(settingskit::note(QStringLiteral("原文")));
    column->addWidget(selectable(textOr(correction, "sourceText", QString())));
    column->addWidget(settingskit::note(QStringLiteral("建议译文")));
    column->addWidget(selectable(textOr(correction, "proposedText", QString())));
    const QString reason = textOr(correction, "reason", QString());
    if (!reason.isEmpty()) {
        auto *line = new MixedText({MixedText::ui(QStringLiteral("说明：")), MixedText::raw(reason)});
        line->setWordWrap(true);
        column->addWidget(line);
    }
    // Name and time have separate fallbacks, so a correction with neither shows "- · -".
    column->addWidget(settingskit::note({MixedText::ui(QStringLiteral("提交人：")),
                                         MixedText::raw(textOr(correction, "submittedByName", QStringLiteral("-"))
                                                        + QStringLiteral(" · ") + textOr(correction, "createdAt", QStringLiteral("-")))}));
    // This line hangs on the reviewer's name alone; a missing review comment leaves the part after
    // the dot empty.
    if (jsonread::member(correction, "reviewedByName")) {
        column->addWidget(settingskit::note({MixedText::ui(QStringLiteral("审核人：")),
                                             MixedText::raw(textOr(correction, "reviewedByName", QString()) + QStringLiteral(" · ")
                                                            + textOr(correction, "reviewComment", QString()))}));
    }
    if (review) {
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
        column->addWidget(divider);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *back = new QPushButton;
        back->setObjectName(QStringLiteral("correctionReturn"));
        Theme::setButtonVariant(back, ButtonVariant::Text);
        TranslatedProperty::bind(back, "text", QStringLiteral("退回"));
        // The handler keeps its own copy of the correction, since the parameter refers to an entry
        // of a list that the next load replaces.
        connect(back, &QPushButton::clicked, this, [this, correction] { startDetached(decide(correction, false)); });
        buttons->addWidget(back);
        auto *approve = new QPushButton;
        approve->setObjectName(QStringLiteral("correctionApprove"));
        Theme::setButtonVariant(approve, ButtonVariant::Filled);
        TranslatedProperty::bind(approve, "text", QStringLiteral("批准并发布"));
        connect(approve, &QPushButton::clicked, this, [this, correction] { startDetached(decide(correction, true)); });
        buttons->addWidget(approve);
        column->addLayout(buttons);
    }
    return card;
}

// Fetches the user's own corrections and, with the right to review, those awaiting a decision. It
// handles its failures itself, so callers that await it carry on and find the reason in
// m_errorText.
QCoro::Task<> LanguageSettingsPage::load()
{
    PageGuard self(this, {m_client});
    m_loading = true;
    render();
    try {
        if (!m_client) throw ApiException(0, ApiException::fallbackMessage());
        const Json mine = co_await m_client->getJson(kCorrections + QStringLiteral("/mine"));
        if (!self) co_return;
        // Stays null without the right to review, which empties the review list below.
        Json actionable;
        if (canReview()) {
            actionable = co_await m_client->getJson(kCorrections + QStringLiteral("/actionable"));
            if (!self) co_return;
        }
        // Both replies are converted before either member is assigned. If one has the wrong form,
        // the page keeps its two earlier lists instead of mixing old and new.
        QList<Json> ownList = correctionsOf(mine);
        QList<Json> reviewList = correctionsOf(actionable);
        m_mine = std::move(ownList);
        m_actionable = std::move(reviewList);
        m_errorText.reset();
    } catch (...) {
        if (self) m_errorText = failureText(std::current_exception());
    }
    if (!self) co_return;
    // The flag must drop before render, or the sections would keep showing their busy bars. This
    // point is reached after a failure too, so the earlier lists come back under the error.
    m_loading = false;
    renderError();
    render();
    Q_EMIT loaded();
}

QCoro::Task<> LanguageSettingsPage::submit()
{
    QPointer<LanguageSettingsPage> self(this);
    // Trimming makes a field of spaces count as empty and keeps stray line ends out of the
    // request: " 保存 " is sent as "保存".
    const QString source = m_source->toPlainText().trimmed();
    const QString proposed = m_proposed->toPlainText().trimmed();
    if (source.isEmpty() || proposed.isEmpty()) {
        m_errorText = QStringLiteral("请填写原文和建议译文");
        renderError();
        co_return;
    }
    if (m_submitting) co_return;
    // Set before the first wait, so a second click during the request returns at the check above
    // and nothing is posted twice.
    m_submitting = true;
    m_errorText.reset();
    renderError();
    try {
        if (!m_client) throw ApiException(0, ApiException::fallbackMessage());
        Json body = Json::object();
        body["locale"] = toStd(m_correctionLocale);
        body["sourceText"] = toStd(source);
        body["proposedText"] = toStd(proposed);
        body["reason"] = toStd(m_reason->toPlainText().trimmed());
        co_await m_client->postJson(kCorrections, body);
        if (!self) co_return;
        // The fields are cleared only once the post has returned without an exception, so a failed
        // submission leaves the user's text in place for another attempt.
        m_source->clear();
        m_proposed->clear();
        m_reason->clear();
        // m_submitting is still set here, so the renderError call inside load keeps the progress
        // ring until the lists are back.
        co_await load();
        if (self) SnackBar::showMessage(this, QStringLiteral("纠错建议已提交，审核发布后全公司生效"), kMessageMs);
    } catch (const OfflineQueuedException &) {
        // A queued correction is not an error: the user gets a notice and m_errorText stays unset.
        if (self) SnackBar::showMessage(this, QStringLiteral("当前离线，纠错建议已保存在本机，联网后自动提交"), kMessageMs);
    } catch (...) {
        if (self) m_errorText = failureText(std::current_exception());
    }
    if (!self) co_return;
    m_submitting = false;
    renderError();
}

// Asks for confirmation, posts the decision and refreshes. The correction is taken by value
// because a redraw while the dialog is open can delete the card and the button that supplied it.
QCoro::Task<> LanguageSettingsPage::decide(Json correction, bool approve)
{
    QPointer<LanguageSettingsPage> self(this);
    auto *dialog = new PromptDialog(approve ? QStringLiteral("批准并发布这条翻译？") : QStringLiteral("退回这条翻译？"));
    dialog->setObjectName(QStringLiteral("decisionDialog"));
    dialog->contentLayout()->addWidget(settingskit::note(QStringLiteral("原文")));
    dialog->contentLayout()->addWidget(selectable(textOr(correction, "sourceText", QString())));
    dialog->contentLayout()->addWidget(settingskit::note(QStringLiteral("建议译文")));
    dialog->contentLayout()->addWidget(selectable(textOr(correction, "proposedText", QString())));
    QPlainTextEdit *comment = settingskit::multiLineEdit(1, 2);
    comment->setObjectName(QStringLiteral("decisionComment"));
    dialog->contentLayout()->addWidget(settingskit::labelledField(QStringLiteral("审核意见（选填）"), comment));
    // The last argument is the answer awaited below: 0 for cancel and 1 for confirm. Anything
    // other than 1 ends without a request.
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("decisionCancel"), 0);
    dialog->addButton(approve ? QStringLiteral("批准发布") : QStringLiteral("确认退回"), ButtonVariant::Filled,
                      QStringLiteral("decisionConfirm"), 1);
    // The comment is read before the dialog goes away with its field.
    QString commentText;
    QObject::connect(dialog, &QDialog::finished, dialog, [comment, &commentText] { commentText = comment->toPlainText(); });
    const int answer = co_await PromptDialog::present(this, dialog);
    if (!self || answer != 1) co_return;
    try {
        if (!m_client) throw ApiException(0, ApiException::fallbackMessage());
        Json body = Json::object();
        body["approved"] = approve;
        body["comment"] = toStd(commentText.trimmed());
        co_await m_client->postJsonOnlineOnly(kCorrections + QLatin1Char('/') + textOr(correction, "id", QString())
                                                  + QStringLiteral("/decision"),
                                              body);
        if (!self) co_return;
        if (approve) {
            // After an approval the display language's texts are replaced first and the lists
            // fetched second. A rejection publishes nothing, so it goes straight to the lists.
            co_await reloadOverrides();
            if (!self) co_return;
        }
        co_await load();
    } catch (...) {
        if (self) {
            m_errorText = failureText(std::current_exception());
            renderError();
        }
    }
}

// Fetches the approved texts of the display language, whatever language the decided correction was
// in. It catches nothing, so a failed request surfaces in decide, which shows the reason.
QCoro::Task<> LanguageSettingsPage::reloadOverrides()
{
    QPointer<LanguageSettingsPage> self(this);
    if (!m_client) co_return;
    const QString code = displayLanguage();
    const Json reply = co_await m_client->getJson(LocaleController::overridesPath(code));
    // self must be tested first, as m_locale is a member and cannot be read once the page is gone.
    if (!self || !m_locale) co_return;
    co_await m_locale->replaceApprovedOverrides(code, LocaleController::parseApprovedOverrides(reply));
}

// Fills the form from an untranslated row. The language switches to the display language because
// the row was listed as missing there, and the old proposal and reason are cleared so that they
// cannot be sent with a different source text.
void LanguageSettingsPage::takeUntranslated(const QString &source)
{
    setCorrectionLocale(displayLanguage());
    m_source->setPlainText(source);
    m_proposed->clear();
    m_reason->clear();
    SnackBar::showMessage(this, QStringLiteral("原文已带入，请填写建议译文后提交"), kMessageMs);
}

} // namespace tavik
