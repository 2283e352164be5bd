#pragma once

// Looks for what a user cannot see or reach in a shown widget tree: a widget cut by its parent,
// content beyond a scroll area that does not scroll that way, a page or a list's rows wider than
// its pane, and a label or button whose text is cut without an ellipsis.

#include "widgets/button_elide_filter.h"
#include "widgets/elide_filter.h"
#include "widgets/wrapping_check_box.h"
#include "widgets/wrapping_text.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringList>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

namespace tavik::testing {

inline QString describe(const QWidget *w)
{
    QString text;
    if (auto *label = qobject_cast<const QLabel *>(w)) text = label->text();
    else if (auto *button = qobject_cast<const QAbstractButton *>(w)) text = button->text();
    QString name = w->objectName();
    for (const QWidget *p = w->parentWidget(); name.isEmpty() && p; p = p->parentWidget()) name = p->objectName() + "/";
    return QStringLiteral("%1 %2 \"%3\" %4x%5").arg(QString::fromLatin1(w->metaObject()->className()), name,
                                                      text.left(40))
        .arg(w->width())
        .arg(w->height());
}

// What makes `content` wider than `room`: the innermost widget that still reaches past it.
inline QString culprit(QWidget *content, int room)
{
    QWidget *w = content;
    for (;;) {
        QWidget *widest = nullptr;
        for (QWidget *child : w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isVisible()) continue;
            const int right = child->mapTo(content, QPoint(child->width(), 0)).x();
            if (right > room + 1 && (!widest || child->minimumSizeHint().width() > widest->minimumSizeHint().width()))
                widest = child;
        }
        if (!widest) break;
        w = widest;
    }
    return describe(w);
}

// Parts of a toolkit control (a combo box's frame, a scroll bar's buttons) are not looked at.
inline bool insideControl(const QWidget *w, const QWidget *root)
{
    for (const QWidget *p = w->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget()) {
        if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QScrollBar *>(p) || qobject_cast<const QLineEdit *>(p))
            return true;
        if (qobject_cast<const QAbstractScrollArea *>(p) && !qobject_cast<const QScrollArea *>(p)) return true;
    }
    return false;
}

inline bool hasElideFilter(const QLabel *label)
{
    return label->findChild<ElideFilter *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

// The text of a label or button is cut without an ellipsis.
inline bool textCut(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty() || hasElideFilter(label) || label->textFormat() == Qt::RichText
            || (Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText))
            return false;
        const QRect room = label->contentsRect();
        if (label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height() + 2) return true;
            // A word longer than the room runs past its edge, unless the label breaks it.
            if (auto *wrapping = qobject_cast<const WrappingText *>(label);
                wrapping && !(label->textInteractionFlags() & Qt::TextSelectableByMouse))
                return false;
            const QRect drawn =
                label->fontMetrics().boundingRect(room, Qt::TextWordWrap | label->alignment(), label->text());
            return drawn.width() > room.width() + 1;
        }
        int widest = 0;
        for (const QString &line : label->text().split(QLatin1Char('\n')))
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
        return widest > room.width() + 1;
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
        // A button whose content is drawn by widgets inside it: those are looked at.
        if (button->text().isEmpty() || button->layout()) return false;
        if (auto *wrapping = qobject_cast<const WrappingCheckBox *>(button))
            return wrapping->heightForWidth(wrapping->width()) > wrapping->height() + 2;
        if (auto *push = qobject_cast<const QPushButton *>(button);
            push && push->findChild<ButtonElideFilter *>(QString(), Qt::FindDirectChildrenOnly)) {
            const QString shown = ButtonElideFilter::shownText(push);
            return shown != push->text() && !shown.endsWith(QChar(0x2026));
        }
        const auto *tool = qobject_cast<const QToolButton *>(button);
        if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return false;
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        if (tool && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) return text > button->width() - 4;
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int indicator = qobject_cast<const QCheckBox *>(button) ? 20 : 0;
        return text + icon + indicator > button->width() - 4;
    }
    return false;
}

// Every fault found under `root`, described.
inline QStringList layoutFaults(QWidget *root)
{
    QStringList faults;
    const auto all = root->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!w->isVisible() || w->isWindow() || insideControl(w, root)) continue;
        QWidget *parent = w->parentWidget();
        if (!parent) continue;
        // Pages sideways: a page area whose content is wider than its viewport, or that shows
        // its content scrolled sideways.
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            if (area->widget() && area->widget()->isVisible() && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
                && area->widget()->width() > area->viewport()->width() + 1)
                faults << QStringLiteral("wider than its pane: ") + describe(area) + QStringLiteral(" by ")
                              + culprit(area->widget(), area->viewport()->width());
            if (area->horizontalScrollBar()->value() > 0)
                faults << QStringLiteral("scrolled sideways: ") + describe(area);
        }
        // A list of full-width rows whose rows are wider than its viewport.
        if (auto *list = qobject_cast<QListView *>(w); list && list->viewMode() == QListView::ListMode
                                                       && list->flow() == QListView::TopToBottom && !list->isWrapping()
                                                       && list->model() && list->model()->rowCount() > 0) {
            const QRect row = list->visualRect(list->model()->index(0, list->modelColumn()));
            if (list->horizontalScrollBar()->maximum() > 0 || row.width() > list->viewport()->width() + 1)
                faults << QStringLiteral("rows wider than its pane: ") + describe(list);
        }
        const QRect box = w->geometry();
        auto *area = qobject_cast<QAbstractScrollArea *>(parent->parentWidget());
        if (area && parent == area->viewport()) {
            // The scrolled content: what lies beyond the viewport must be reachable.
            // A strip that never shows scroll bars is turned by its owner's buttons (a carousel).
            const bool carousel = area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
            const bool sideways = box.right() > parent->width() + 1 || box.left() < -1;
            if (sideways && !carousel && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                faults << QStringLiteral("unreachable sideways: ") + describe(w) + QStringLiteral(" by ")
                              + culprit(w, parent->width());
        } else if (!qobject_cast<QStackedWidget *>(parent) && !parent->rect().adjusted(-1, -1, 1, 1).contains(box)) {
            // Clipped by a parent that does not scroll.
            faults << QStringLiteral("cut by %1: ").arg(describe(parent)) + describe(w);
        }
        if (textCut(w)) faults << QStringLiteral("text cut: ") + describe(w);
    }
    return faults;
}

// A text that shows a filled template's marks: a template reached a label, button, tip or name
// that does not translate it.
inline QStringList markFaults(QWidget *root)
{
    const auto marked = [](const QString &text) {
        for (QChar c : text)
            if (c.unicode() >= 0xE000 && c.unicode() <= 0xE003) return true;
        return false;
    };
    QStringList faults;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root)) continue;
        QString shown;
        if (auto *label = qobject_cast<QLabel *>(w)) shown = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w)) shown = button->text();
        for (const QString &text : {shown, w->toolTip(), w->accessibleName(), w->accessibleDescription()})
            if (marked(text)) faults << QStringLiteral("template shown unfilled: ") + describe(w);
    }
    return faults;
}

// A screen wider or higher than the room its window gives it: cut by one of its parents. In a
// scroll area only its width counts: it scrolls up and down.
inline QStringList roomFaults(QWidget *root)
{
    QStringList faults;
    for (QWidget *p = root->parentWidget(); p; p = p->parentWidget()) {
        const QRect box(root->mapTo(p, QPoint(0, 0)), root->size());
        const bool viewport = qobject_cast<QAbstractScrollArea *>(p->parentWidget())
                              && static_cast<QAbstractScrollArea *>(p->parentWidget())->viewport() == p;
        const QRect room = p->rect().adjusted(-1, -1, 1, 1);
        if (viewport ? box.left() < room.left() || box.right() > room.right() : !room.contains(box))
            faults << QStringLiteral("wider than its room in %1: ").arg(describe(p)) + describe(root);
        if (viewport || p->isWindow()) break;
    }
    return faults;
}

} // namespace tavik::testing
