/*
 * Builds the common parts of form pages: a scrolling body, cards, labelled fields, grey notes and
 * a multi-line editor. The widgets are returned without a parent, so the caller has to place them
 * in a layout or otherwise own them. Where a column is handed out, it is the inner layout that the
 * caller fills.
 */
#include "widgets/settings_page_kit.h"

#include "l10n/ui/input_decoration.h"
#include "l10n/ui/text.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/theme.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavik::settingskit {

QWidget *scrollingBody(QVBoxLayout **columnOut)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width and grows with its column; without this it would keep
    // its own size and not follow the page.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("pageBody"));
    body->setAutoFillBackground(true);
    QPalette palette = body->palette();
    palette.setColor(QPalette::Window, QColor(Theme::PageBackground));
    body->setPalette(palette);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(12);
    // The column is installed before this call, as QScrollArea requires for its widget to show.
    // The scroll area owns the body from here on.
    scroll->setWidget(body);
    if (columnOut) *columnOut = column;
    return scroll;
}

QVBoxLayout *scrollingPage(QWidget *page, OpsAppBar *appBar)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(appBar);
    QVBoxLayout *column = nullptr;
    // scrollingBody sets `column` before it returns, so it is ready below. The stretch of 1 gives
    // the body the height the app bar leaves.
    outer->addWidget(scrollingBody(&column), 1);
    return column;
}

OpsCard *cardWithColumn(QVBoxLayout **column, int spacing)
{
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    if (column) *column = layout;
    return new OpsCard(inner);
}

QWidget *labelledField(const QString &label, QWidget *field, QLabel **labelOut)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *caption = new QLabel(box);
    // Otherwise QLabel would guess the format and could read a label containing tags as rich text.
    caption->setTextFormat(Qt::PlainText);
    Theme::setTextSize(caption, 12, 600);
    caption->setStyleSheet(QStringLiteral("color: #65798D;"));
    // The caption gets no text of its own here: the label is stored in the field's decoration, to
    // which the caption is bound.
    InputDecoration::of(field)->setLabelText(label)->bind(InputDecoration::Part::Label, caption);
    layout->addWidget(caption);
    layout->addWidget(field);
    if (labelOut) *labelOut = caption;
    return box;
}

QLabel *note(const QString &source, double size)
{
    auto *text = new Text(source);
    text->setWordWrap(true);
    Theme::setTextSize(text, size);
    text->setStyleSheet(QStringLiteral("color: #65798D;"));
    return text;
}

QLabel *note(const QList<MixedText::Piece> &pieces, double size)
{
    auto *text = new MixedText(pieces);
    text->setWordWrap(true);
    Theme::setTextSize(text, size);
    text->setStyleSheet(QStringLiteral("color: #65798D;"));
    return text;
}

QPlainTextEdit *multiLineEdit(int minLines, int maxLines)
{
    auto *edit = new QPlainTextEdit;
    // Measured once, from the font at creation. With a line of 16 px, 3 to 6 lines give 66 to 114
    // px, as the 18 px are added once to each bound.
    const int line = QFontMetrics(edit->font()).lineSpacing();
    edit->setMinimumHeight(line * minLines + 18);
    edit->setMaximumHeight(line * maxLines + 18);
    return edit;
}

} // namespace tavik::settingskit
