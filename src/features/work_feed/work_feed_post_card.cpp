#include "features/work_feed/work_feed_post_card.h"
#include "l10n/list_text.h"
#include "l10n/template_text.h"

#include "core/api/api_client.h"
#include "widgets/elide_filter.h"
#include "widgets/page_kit.h"
#include "features/work_feed/work_feed_rules.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/kit_icons.h"
#include "widgets/line_icon.h"
#include "widgets/network_image_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavik::detail {

namespace {

const QRgb kTitle = 0xFF172B3C;
const QRgb kGrey = 0xFF616161;
const QRgb kOrange = 0xFFE99A2E;
const QColor kCancelledCard(0xE9, 0xEC, 0xEF);

QString rgba(const QColor &c, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QHBoxLayout *row(QWidget *host, int spacing = 6)
{
    auto *l = new QHBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QPushButton *textButton(const QString &source, const QString &name)
{
    QPushButton *b = pagekit::button(source, ButtonVariant::Text, name);
    b->setMinimumHeight(32);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A box on a faint ground, for the latest update and the key facts.
QWidget *factBox(QWidget *content, const QString &name)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { background: #F4F7FA; border-radius: 10px; }").arg(name));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(10, 8, 10, 8);
    l->addWidget(content);
    return box;
}

// A label that keeps at most `lines` lines, cutting the last with an ellipsis.
RawText *clampedText(const QString &value, int lines, const QString &name)
{
    RawText *label = pagekit::raw(value, 13, 400, 0xFF3A4A5A, name);
    ElideFilter::install(label, lines);
    label->setToolTip(value);
    return label;
}

// The ninth tile's veil with the count of images left out.
class OverflowVeil : public QWidget {
public:
    OverflowVeil(int count, QWidget *parent) : QWidget(parent), m_text(QStringLiteral("+%1").arg(count))
    {
        setObjectName(QStringLiteral("imageOverflow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(m_text);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(clip, QColor(0, 0, 0, int(255 * 0.45)));
        p.setPen(Qt::white);
        p.setFont(Theme::font(22, 700));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

QWidget *workFeedAvatar(const QString &letter, const QColor &colour, int size)
{
    RawText *label = pagekit::raw(letter, size * 0.42, 700, colour.rgba());
    label->setObjectName(QStringLiteral("avatar"));
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(size, size);
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px;")
                             .arg(colour.name(), rgba(colour, 0.13))
                             .arg(size / 2));
    return label;
}

QIcon workFeedHeartIcon(bool filled, const QColor &colour, int size)
{
    return lineIcon(
        [filled, colour](QPainter &p) {
            setLinePen(p, colour, 1.8);
            QPainterPath heart;
            heart.moveTo(12, 20);
            heart.cubicTo(4, 14.5, 2.5, 10.5, 3.5, 7.5);
            heart.cubicTo(4.8, 3.8, 9.8, 3.2, 12, 7);
            heart.cubicTo(14.2, 3.2, 19.2, 3.8, 20.5, 7.5);
            heart.cubicTo(21.5, 10.5, 20, 14.5, 12, 20);
            if (filled) p.setBrush(colour);
            p.drawPath(heart);
        },
        size);
}

QString WorkFeedPostCard::objectNameFor(const WorkFeedItem &post)
{
    return QStringLiteral("postCard_%1_%2").arg(post.sourceType).arg(post.sourceId);
}

WorkFeedPostCard::WorkFeedPostCard(const WorkFeedItem &post, ApiClient *api, int contentWidth, QWidget *parent)
    : OpsCard(nullptr, parent), m_api(api)
{
    setObjectName(objectNameFor(post));
    const bool cancelled = post.statusGroup == QLatin1String("CANCELLED");
    if (cancelled) setBackgroundColour(kCancelledCard);
    setTappable(true);
    connect(this, &OpsCard::tapped, this, &WorkFeedPostCard::openRecord);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(header(post));

    // Type tag and title.
    auto *titleRow = new QWidget;
    QHBoxLayout *tl = row(titleRow, 8);
    const QColor colour = workfeed::sourceColour(post.sourceType);
    Text *tag = pagekit::text(workfeed::typeLabel(post), 11, 700, colour.rgba(), QStringLiteral("typeTag"));
    tag->setWordWrap(false);
    tag->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 2px 7px;")
                           .arg(colour.name(), rgba(colour, 0.12)));
    tl->addWidget(tag, 0, Qt::AlignTop);
    tl->addWidget(pagekit::raw(post.title, 15, 700, cancelled ? kGrey : kTitle, QStringLiteral("postTitle")), 1);
    column->addWidget(titleRow);

    column->addWidget(pagekit::pieceLine({MixedText::raw(post.referenceNo + QStringLiteral(" · ")),
                                         MixedText::count(post.itemCount, QStringLiteral(" 项"))},
                                        12, 400, Theme::Muted, QStringLiteral("referenceLine")));

    if (post.latestUpdate && !post.latestUpdate->isEmpty()) {
        auto *line = new QWidget;
        QHBoxLayout *ll = row(line, 0);
        Text *caption = pagekit::text(QStringLiteral("最新进展："), 13, 600, 0xFF3A4A5A);
        caption->setWordWrap(false);
        ll->addWidget(caption, 0, Qt::AlignTop);
        ll->addWidget(clampedText(*post.latestUpdate, 4, QStringLiteral("latestUpdate")), 1);
        column->addWidget(factBox(line, QStringLiteral("latestUpdateBox")));
    } else if (post.summary && !post.summary->isEmpty()) {
        column->addWidget(clampedText(*post.summary, 4, QStringLiteral("summary")));
    }

    if (!post.keyFacts.isEmpty()) {
        auto *facts = new QWidget;
        auto *fl = new QVBoxLayout(facts);
        fl->setContentsMargins(0, 0, 0, 0);
        fl->setSpacing(3);
        for (const QString &fact : post.keyFacts.mid(0, 5)) fl->addWidget(pagekit::raw(fact, 12.5, 400, 0xFF3A4A5A, QStringLiteral("keyFact")));
        if (post.urgencyLabel)
            fl->addWidget(pagekit::mixedLine({{QStringLiteral("紧急程度："), false}, {*post.urgencyLabel, true}}, 12.5, 600,
                                            kOrange, QStringLiteral("urgencyLine")));
        column->addWidget(factBox(facts, QStringLiteral("keyFacts")));
    }

    if (!post.imageUrls.isEmpty()) column->addWidget(imageGrid(post, contentWidth));

    if (const std::optional<workfeed::Progress> progress = workfeed::progress(post)) {
        column->addWidget(pagekit::raw(progress->text, 12.5, 600, Theme::BrandBlue, QStringLiteral("progressText")));
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("progressBar"));
        bar->setRange(0, 1000);
        bar->setValue(int(std::lround(progress->fraction * 1000)));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setStyleSheet(QStringLiteral("QProgressBar { background: #E3EAF1; border: none; border-radius: 3px; }"
                                          "QProgressBar::chunk { background: #2479F2; border-radius: 3px; }"));
        column->addWidget(bar);
    }

    // Time and the two openers.
    auto *actions = new QWidget;
    QHBoxLayout *al = row(actions, 4);
    RawText *time = pagekit::raw(workfeed::timeText(post.occurredAt), 12, 400, Theme::Muted, QStringLiteral("timeText"));
    time->setWordWrap(false);
    al->addWidget(time);
    al->addStretch(1);
    QPushButton *open = textButton(QStringLiteral("查看工单"), QStringLiteral("openRecordButton"));
    connect(open, &QPushButton::clicked, this, &WorkFeedPostCard::openRecord);
    al->addWidget(open);
    if (post.subjectId) {
        QPushButton *subject = textButton(QStringLiteral("查看设备"), QStringLiteral("openSubjectButton"));
        connect(subject, &QPushButton::clicked, this, &WorkFeedPostCard::openSubject);
        al->addWidget(subject);
    }
    column->addWidget(actions);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
    column->addWidget(divider);

    // Like and comment.
    auto *social = new QWidget;
    QHBoxLayout *sl = row(social, 4);
    sl->addStretch(1);
    const WorkFeedSocial &s = post.social;
    const QColor likeColour = s.likedByCurrentUser ? QColor(0xDE, 0x4B, 0x55) : QColor(Theme::Muted);
    QPushButton *like = s.likeCount != 0 ? new QPushButton(QString::number(s.likeCount))
                                         : pagekit::button(QStringLiteral("赞"), ButtonVariant::Text, {});
    like->setObjectName(QStringLiteral("likeButton"));
    Theme::setButtonVariant(like, ButtonVariant::Text);
    like->setMinimumHeight(32);
    like->setIcon(workFeedHeartIcon(s.likedByCurrentUser, likeColour, 18));
    like->setProperty("liked", s.likedByCurrentUser);
    connect(like, &QPushButton::clicked, this, &WorkFeedPostCard::likeTapped);
    sl->addWidget(like);
    QPushButton *comment = !s.comments.isEmpty() ? new QPushButton(QString::number(s.comments.size()))
                                                 : pagekit::button(QStringLiteral("评论"), ButtonVariant::Text, {});
    comment->setObjectName(QStringLiteral("commentButton"));
    Theme::setButtonVariant(comment, ButtonVariant::Text);
    comment->setMinimumHeight(32);
    comment->setIcon(KitIcons::icon(KitIcons::Shape::Comment, 18, QColor(Theme::Muted)));
    connect(comment, &QPushButton::clicked, this, &WorkFeedPostCard::commentTapped);
    sl->addWidget(comment);
    column->addWidget(social);

    if (!s.likedByNames.isEmpty() || !s.comments.isEmpty()) column->addWidget(socialArea(post));

    setChild(body);
}

QWidget *WorkFeedPostCard::header(const WorkFeedItem &post)
{
    auto *head = new QWidget;
    QHBoxLayout *hl = row(head, 10);
    hl->addWidget(workFeedAvatar(workfeed::initial(post.actorName), workfeed::sourceColour(post.sourceType), 40),
                  0, Qt::AlignTop);
    auto *who = new QWidget;
    auto *wl = new QVBoxLayout(who);
    wl->setContentsMargins(0, 0, 0, 0);
    wl->setSpacing(2);
    auto *nameRow = new QWidget;
    QHBoxLayout *nl = row(nameRow, 8);
    QLabel *name = post.actorName ? static_cast<QLabel *>(pagekit::raw(*post.actorName, 14, 700, kTitle))
                                  : static_cast<QLabel *>(pagekit::text(QStringLiteral("系统"), 14, 700, kTitle));
    name->setObjectName(QStringLiteral("actorName"));
    ElideFilter::installOnTag(name);
    nl->addWidget(name);
    nl->addStretch(1);
    const QColor statusColour = workfeed::statusColour(post.statusGroup);
    RawText *badge = pagekit::raw(post.statusLabel, 11.5, 700, statusColour.rgba(), QStringLiteral("statusBadge"));
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 9px; padding: 2px 9px;")
                             .arg(statusColour.name(), rgba(statusColour, 0.11)));
    ElideFilter::installOnTag(badge);
    nl->addWidget(badge);
    wl->addWidget(nameRow);
    QList<std::pair<QString, bool>> roleParts{{workfeed::roleLabel(post.actorRole), false}};
    // An unknown role code is shown as it came: business data, not an interface text.
    if (post.actorRole && !post.actorRole->isEmpty() && workfeed::roleLabel(post.actorRole) == *post.actorRole)
        roleParts = {{*post.actorRole, true}};
    if (post.siteName) roleParts.append({QStringLiteral(" · ") + *post.siteName, true});
    wl->addWidget(pagekit::mixedLine(roleParts, 12, 400, Theme::Muted, QStringLiteral("roleLine")));
    hl->addWidget(who, 1);
    return head;
}

QWidget *WorkFeedPostCard::imageGrid(const WorkFeedItem &post, int contentWidth)
{
    const workfeed::ImageLayout layout = workfeed::imageLayout(int(post.imageUrls.size()), contentWidth);
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("imageGrid"));
    grid->setProperty("columns", layout.columns);
    grid->setProperty("tile", layout.tile);
    const QString origin = m_api ? m_api->baseUrl() : QString();
    auto tile = [&](int index, int w, int h) {
        auto *view = new NetworkImageView;
        view->setObjectName(QStringLiteral("imageTile_%1").arg(index));
        view->setFixedSize(w, h);
        view->setFit(NetworkImageView::Fit::Cover);
        view->setCursor(Qt::PointingHandCursor);
        view->setPlaceInSeries(index, int(post.imageUrls.size()));
        const std::optional<QUrl> address = workfeed::imageAddress(post.imageUrls.at(index), origin);
        // An address that may not be fetched shows the broken-image placeholder.
        view->setUrl(address ? address->toString(QUrl::FullyEncoded) : QString(), m_api, w * 2);
        connect(view, &NetworkImageView::clicked, this, [this, index] { Q_EMIT imageTapped(index); });
        return view;
    };
    auto *outer = new QHBoxLayout(grid);
    outer->setContentsMargins(0, 0, 0, 0);
    if (layout.single) {
        outer->addWidget(tile(0, workfeed::kSingleImageWidth, workfeed::kSingleImageHeight));
        outer->addStretch(1);
        return grid;
    }
    auto *cells = new QGridLayout;
    cells->setSpacing(workfeed::kGridGap);
    const int side = int(std::floor(layout.tile));
    for (int i = 0; i < layout.shown; ++i) {
        NetworkImageView *view = tile(i, side, side);
        cells->addWidget(view, i / layout.columns, i % layout.columns);
        if (i == workfeed::kMaxGridImages - 1 && layout.overflow > 0) {
            auto *veil = new OverflowVeil(layout.overflow, view);
            veil->setGeometry(0, 0, side, side);
        }
    }
    outer->addLayout(cells);
    outer->addStretch(1);
    return grid;
}

QWidget *WorkFeedPostCard::socialArea(const WorkFeedItem &post)
{
    const WorkFeedSocial &s = post.social;
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("socialArea"));
    area->setAttribute(Qt::WA_StyledBackground);
    area->setStyleSheet(QStringLiteral("#socialArea { background: #F4F7FA; border-radius: 10px; }"));
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(5);
    if (!s.likedByNames.isEmpty()) {
        auto *likers = new QWidget;
        QHBoxLayout *ll = row(likers, 6);
        auto *heart = new QLabel;
        heart->setPixmap(workFeedHeartIcon(true, QColor(0xDE, 0x4B, 0x55), 14).pixmap(14, 14));
        ll->addWidget(heart, 0, Qt::AlignTop);
        ll->addWidget(pagekit::raw(ListText::joinActive(s.likedByNames), 12.5, 400, 0xFF3A4A5A, QStringLiteral("likedNames")), 1);
        col->addWidget(likers);
        if (!s.comments.isEmpty()) {
            auto *divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
            col->addWidget(divider);
        }
    }
    if (const int hidden = workfeed::hiddenCommentCount(s); hidden > 0) {
        auto *more = new QPushButton;
        more->setObjectName(QStringLiteral("moreCommentsLink"));
        more->setProperty("hiddenCount", hidden);
        more->setCursor(Qt::PointingHandCursor);
        more->setFlat(true);
        more->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
        QWidget *words = pagekit::mixedLine(
            {{TemplateText::fill(QStringLiteral("还有 %1 条评论，点击查看全部"), hidden), false}}, 12.5, 600,
            Theme::BrandBlue, QStringLiteral("moreCommentsText"));
        words->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *ml = new QHBoxLayout(more);
        ml->setContentsMargins(0, 0, 0, 0);
        ml->addWidget(words);
        more->setMinimumSize(words->sizeHint());
        connect(more, &QPushButton::clicked, this, &WorkFeedPostCard::allCommentsTapped);
        col->addWidget(more, 0, Qt::AlignLeft);
    }
    const QList<WorkFeedComment> shown = workfeed::shownComments(s);
    for (int i = 0; i < shown.size(); ++i) {
        const WorkFeedComment &c = shown.at(i);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("comment_%1").arg(i));
        QHBoxLayout *cl = row(line, 0);
        RawText *author = pagekit::raw(c.authorName + QStringLiteral("："), 12.5, 700, kTitle, QStringLiteral("commentAuthor"));
        ElideFilter::installOnTag(author);
        cl->addWidget(author, 0, Qt::AlignTop);
        cl->addWidget(pagekit::raw(c.content, 12.5, 400, 0xFF3A4A5A, QStringLiteral("commentContent")), 1);
        col->addWidget(line);
    }
    return area;
}

} // namespace tavik::detail
