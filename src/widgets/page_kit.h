#pragma once

#include "widgets/pickers/mixed_text.h"
#include "widgets/theme.h"

#include <QList>
#include <QMargins>
#include <QRgb>
#include <QString>

#include <functional>
#include <utility>

class QIcon;
class QProgressBar;
class QPushButton;
class QToolButton;
class QScrollArea;
class QWidget;

namespace tavik {

class RawText;
class Text;

// Building blocks shared by the pages of every area.
namespace pagekit {

QString hex(QRgb colour);
// An interface text (translated) and a business value (never translated).
Text *text(const QString &source, double size, int weight = 400, QRgb colour = Theme::Ink, const QString &name = {});
RawText *raw(const QString &value, double size, int weight = 400, QRgb colour = Theme::Ink, const QString &name = {});
// A wrapped text of pieces (counts, ranges, data and interface texts), styled as raw().
MixedText *mixed(const QList<MixedText::Piece> &pieces, double size, int weight = 400, QRgb colour = Theme::Ink,
                 const QString &name = {});
// One text of interface texts (false) and business data (true), in order, wrapped as one text.
QWidget *mixedLine(const QList<std::pair<QString, bool>> &parts, double size, int weight, QRgb colour,
                   const QString &name = {});
// The same from pieces, which may hold a count with its counter word (MixedText::count).
QWidget *pieceLine(const QList<MixedText::Piece> &pieces, double size, int weight, QRgb colour, const QString &name = {});
QPushButton *button(const QString &source, ButtonVariant variant, const QString &name);
QScrollArea *scrollArea(const QString &name);
// Names a page and paints it with the page background.
void pageBackground(QWidget *page, const QString &name);
// The refresh button of an app bar, named and with a tooltip "刷新" (a caller may bind others).
QToolButton *refreshButton(const QString &name);
// The icon of the refresh button.
QIcon refreshIcon();
// `content` centred in a row, at most `maxWidth` wide. Unlike a centring alignment, the row lets
// the content's wrapped texts take the height their width needs.
QWidget *centred(QWidget *content, int maxWidth);
// An empty widget with a vertical layout.
QWidget *vbox(int spacing = 8, const QMargins &margins = {});
// A row of area chips in a strip that scrolls sideways.
QScrollArea *chipStrip(QWidget *chips);
// The thin busy bar shown while a page loads.
QProgressBar *loadingBar(const QString &name);

// The frame of a terminal page: named page background, app bar with a refresh button and a
// scrolling area below it (returned, named `areaName`). The button and the refresh key call
// `reload`.
QScrollArea *terminalFrame(QWidget *page, const QString &pageName, const QString &refreshName, const QString &title,
                           const QString &subtitle, const QString &areaName, const std::function<void()> &reload);

} // namespace pagekit
} // namespace tavik
