// The contacts and conversation pages against the test backend: site chips, contact cards and
// their sheet, waiting messages merged by clientMessageId, messages sent, queued offline,
// failed in the queue and refused by the backend.
#include "features/communication/communication_rules.h"
#include "features/communication/contacts_page.h"
#include "features/communication/conversation_page.h"
#include "../work_feed/work_feed_fixture.h"
#include "widgets/area_chip_row.h"
#include "widgets/chip.h"
#include "widgets/lazy_card_list_view.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <utility>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::feedtest;

namespace {

// Used to replace the backend's list of contacts with one prepared by a test.
const QString Contacts = QStringLiteral("/api/v1/communication/contacts");
const QString Messages = QStringLiteral("/api/v1/communication/messages");
const qint64 Peer = 2; // the maintenance worker of the sample contacts

// Adds the two pages to the feed fixture. Each open function creates a page, makes it the
// navigator's first and returns after its first load, so a test signs in before it opens one and
// sets up routes, faults and queued messages before that as well.
struct Chat : FeedFixture {
    ContactsPage *openContacts()
    {
        contacts = new ContactsPage(client.get(), session.get());
        navigator.setFirstPage(contacts);
        navigator.show();
        // The guard on the pointer covers a page deleted during the wait. qFatal() ends the whole
        // run, as the callers use the returned page at once.
        if (!QTest::qWaitFor([this] { return contacts && contacts->loadCount() > 0; }, Wait)) qFatal("the contacts did not load");
        return contacts;
    }
    ConversationPage *openConversation(qint64 peer = Peer)
    {
        // Stays a null value if no sample contact has this id, so the peer has to be one of the
        // sample contacts.
        Json contact;
        for (const Json &c : TestBackendFieldOperations::contacts())
            if (c["id"] == peer) contact = c;
        conversation = new ConversationPage(client.get(), session.get(), contact);
        navigator.setFirstPage(conversation);
        navigator.show();
        // A load that failed is counted too: the history test gets its page back from here with an
        // error set.
        if (!QTest::qWaitFor([this] { return conversation && conversation->loadCount() > 0; }, Wait))
            qFatal("the conversation did not load");
        return conversation;
    }
    // Content and mark of each message shown.
    QStringList shown() const
    {
        QStringList out;
        if (!conversation) return out;
        // Rows are numbered from 0 without gaps, so the first missing name ends the list.
        for (int i = 0;; ++i) {
            auto *row = conversation->findChild<QWidget *>(QStringLiteral("message_%1").arg(i));
            if (!row) break;
            auto *content = row->findChild<QLabel *>(QStringLiteral("messageContent"));
            auto *mark = row->findChild<QLabel *>(QStringLiteral("messageMark"));
            // Joins text, mark and side with bars. A waiting message of one's own reads
            // 还在路上|待同步|mine; one from the peer without a mark is just its text.
            out << (content ? content->text() : QString()) + (mark ? QStringLiteral("|") + mark->text() : QString()) +
                       (row->property("mine").toBool() ? QStringLiteral("|mine") : QString());
        }
        return out;
    }
    // Replaces whatever is in the field; nothing is sent until the test calls send().
    void type(const QString &text) { conversation->field()->setPlainText(text); }

    // Both become null by themselves when their page is deleted, which lets shown() return an
    // empty list instead of reading a dead page.
    QPointer<ContactsPage> contacts;
    QPointer<ConversationPage> conversation;
};

// Builds a message as the merge sees it. A null clientId leaves the key out altogether, and
// _pending is present only on waiting ones; the tests give those negative ids. For id 3 the
// content is m3.
Json message(qint64 id, const char *clientId, bool pending = false)
{
    Json m{{"id", id}, {"senderId", TestBackendWorkFeed::FeedUserId}, {"content", "m" + std::to_string(id)}};
    if (clientId) m["clientMessageId"] = clientId;
    if (pending) m["_pending"] = true;
    return m;
}

} // namespace

class TestCommunicationPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The waiting -7 shares the client id c with message 3 and is dropped. The waiting -8 has an
    // id of its own and stays. The waiting -9 has none and stays too, although message 2 also has
    // none: two missing ids are not a match. What was read comes first, then the rest in queue
    // order.
    void mergeKeepsTheBackendsCopy()
    {
        const QList<Json> read{message(1, "a"), message(2, nullptr), message(3, "c")};
        const QList<Json> waiting{message(-7, "c", true), message(-8, "d", true), message(-9, nullptr, true)};
        QStringList ids;
        for (const Json &m : communication::mergeMessages(read, waiting)) ids << QString::number(m["id"].get<qint64>());
        QCOMPARE(ids.join(QLatin1Char(',')), QStringLiteral("1,2,3,-8,-9"));
        QCOMPARE(communication::roleLabel("DATA_CLERK"), QStringLiteral("数据员"));
        // A role without a label of its own is shown by its code.
        QCOMPARE(communication::roleLabel("DRIVER"), QStringLiteral("DRIVER"));
        // A name made of spaces counts as no name.
        QVERIFY(!communication::contactName(Json{{"displayName", "  "}}));
        // A whole number written as 3.0 in the JSON is accepted as site 3.
        QCOMPARE(communication::contactSite(Json{{"siteId", 3.0}}), std::optional<qint64>(3));
    }

    void siteChipsFilterTheContacts()
    {
        Chat f;
        f.signInFeed();
        ContactsPage *page = f.openContacts();
        QVERIFY(page->contacts());
        // Taken as the measure for the later checks, so the test does not depend on how many
        // sample contacts there are.
        const int all = int(page->contacts()->size());
        QCOMPARE(page->visibleContacts().size(), all);
        auto *areas = f.find<AreaChipRow>(QStringLiteral("contactAreas"));
        QVERIFY(areas);
        QVERIFY(areas->chip(std::nullopt)->isChecked());
        areas->chip(3)->click();
        QCOMPARE(page->selectedSite(), std::optional<qint64>(3));
        // Needed before the loop: over an empty list it would check nothing and pass.
        QVERIFY(!page->visibleContacts().isEmpty());
        for (const Json &c : page->visibleContacts()) QCOMPARE(c["siteId"].get<qint64>(), 3);
        // Contacts without a site are hidden under a site chip.
        QVERIFY(page->visibleContacts().size() < all - 2);
        areas->chip(std::nullopt)->click();
        QCOMPARE(page->visibleContacts().size(), all);

        // A second fixture with its own backend and an account that gets no row of chips. Without
        // the row nothing is filtered, so it must see as many contacts as the first account did
        // unfiltered.
        Chat single;
        single.addAccount(71, QStringLiteral("one"), {QStringLiteral("COMMUNICATION")});
        single.signIn(QStringLiteral("one"));
        page = single.openContacts();
        QVERIFY(!single.find<AreaChipRow>(QStringLiteral("contactAreas")));
        QCOMPARE(page->visibleContacts().size(), all);
    }

    void contactCardAndItsSheet()
    {
        Chat f;
        f.signInFeed();
        Json list = TestBackendFieldOperations::contacts();
        // Appended last, so its row is the size of the list minus one, while the sample contacts
        // keep their rows.
        list.push_back(Json{{"id", 99}, {"displayName", ""}, {"role", "EMPLOYEE"}});
        // Must be set before the page opens and loads. The lambda holds its own copy of the list,
        // so it does not depend on the local variable.
        f.backend.route("GET", Contacts, [list](const TestRequest &) { return TestResponse::json(200, list); });
        f.openContacts();

        // Without a telephone number (李娜, id 3).
        QWidget *card = f.contacts->listView()->showRow(2);
        QVERIFY(card);
        // Row 2 is the third contact. The name is built from the contact's id and not from its
        // row, hence contactCard_3.
        QCOMPARE(card->objectName(), QStringLiteral("contactCard_3"));
        QString line;
        // The line is made of several labels, so their texts are joined before the comparison.
        for (QLabel *l : card->findChild<QWidget *>(QStringLiteral("contactLine"))->findChildren<QLabel *>()) line += l->text();
        QCOMPARE(line, QStringLiteral("一号选矿厂 · 仓库人员 · 手机号不可见"));
        // Started and not awaited: the test itself has to press the button on the sheet that this
        // opens.
        startDetached(f.contacts->openContact(list[2]));
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("contactSheet")), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(f.find<QPushButton>(QStringLiteral("sendMessageButton")), Wait);
        // The sheet words a missing number differently from the card, which says 手机号不可见.
        QCOMPARE(f.find<QLabel>(QStringLiteral("contactPhone"))->text(), QStringLiteral("无查看权限"));
        QCOMPARE(f.find<QLabel>(QStringLiteral("contactSheetRole"))->text(), QStringLiteral("仓库人员"));
        QVERIFY(f.find<QPushButton>(QStringLiteral("sendMessageButton"))->isEnabled());
        f.find<QPushButton>(QStringLiteral("sendMessageButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ConversationPage *>(f.navigator.currentPage()), Wait);
        // The peer comes from the contact whose sheet was open, and the sheet must be gone once
        // the chat is on top.
        QCOMPARE(qobject_cast<ConversationPage *>(f.navigator.currentPage())->peerId(), std::optional<qint64>(3));
        QVERIFY(!f.find(QStringLiteral("contactSheet")));
        // Goes back to the contacts, which the next two parts of the test use again.
        QVERIFY(f.navigator.pop());

        // A contact without a name: "未命名人员" and a person icon.
        card = f.contacts->listView()->showRow(int(list.size()) - 1);
        QVERIFY(card);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("contactName"))->text(), QStringLiteral("未命名人员"));
        QVERIFY(card->findChild<QLabel *>(QStringLiteral("contactAvatar"))->property("personIcon").toBool());

        // A number is shown on the card as selectable text.
        startDetached(f.contacts->openContact(list[1]));
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("contactSheet")), Wait);
        QCOMPARE(f.find<QLabel>(QStringLiteral("contactPhone"))->text(), QStringLiteral("+233 24 100 0002"));
        QVERIFY(f.find<QLabel>(QStringLiteral("contactPhone"))->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    // The account may see the contacts but has no other key. The send button is still present on
    // the sheet, but disabled.
    void chatNeedsItsKey()
    {
        Chat f;
        f.addAccount(72, QStringLiteral("mute"), {QStringLiteral("COMMUNICATION")});
        f.signIn(QStringLiteral("mute"));
        f.openContacts();
        startDetached(f.contacts->openContact(TestBackendFieldOperations::contacts()[1]));
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("contactSheet")), Wait);
        // Waited for separately, as the sheet may appear before its button does.
        QTRY_VERIFY_WITH_TIMEOUT(f.find<QPushButton>(QStringLiteral("sendMessageButton")), Wait);
        QVERIFY(!f.find<QPushButton>(QStringLiteral("sendMessageButton"))->isEnabled());
    }

    void historyWithWaitingMessagesMergedOnce()
    {
        Chat f;
        f.signInFeed();
        // One waiting message the backend already holds, one it does not.
        f.queueOffline(Messages, Json{{"receiverId", Peer}, {"content", "已到"}, {"clientMessageId", "61-500"}, {"clientSentAt", "2026-12-14T08:00:00.000Z"}});
        f.queueOffline(Messages, Json{{"receiverId", Peer}, {"content", "还在路上"}, {"clientMessageId", "61-501"}, {"clientSentAt", "2026-12-14T08:01:00.000Z"}});
        // Addressed to someone else, so it must not turn up in this chat although it waits in the
        // same queue.
        f.queueOffline(Messages, Json{{"receiverId", 31}, {"content", "别人的"}, {"clientMessageId", "61-502"}, {"clientSentAt", "2026-12-14T08:02:00.000Z"}});
        // Stored under the client id of the first queued message. The two copies are recognised as
        // one by that id, not by their equal text.
        f.feed.addMessage(TestBackendWorkFeed::FeedUserId, Peer, QStringLiteral("已到"), QStringLiteral("61-500"));
        f.backend.stop();
        // The 2 at the end of the path is the peer. The fault is used up by the first read, so the
        // reload below succeeds without anything being removed.
        f.backend.injectFault(QStringLiteral("/api/v1/communication/conversations/2"), TestFault::status(503, Json::object()));
        QVERIFY(f.backend.resume());
        // The first read fails with nothing cached: the error only, though messages wait.
        ConversationPage *page = f.openConversation();
        QVERIFY(page->error());
        // No messages at all is kept apart from an empty history: nothing was read, so there is
        // nothing to merge the waiting messages into.
        QVERIFY(!page->messages());
        QVERIFY(f.shown().isEmpty());

        test::awaitTask(page->reload());
        QVERIFY(!page->error());
        // Three messages come from the sample history. 已到 appears once and without a mark, since
        // the backend's copy wins; 还在路上 is still only queued and carries its mark; the message to
        // 31 is absent.
        QCOMPARE(f.shown(), (QStringList{"3 号球磨机的衬板今天下午到货，麻烦安排人手。", "收到，两点前派两个人过去。|mine",
                                         "好的，旧衬板先放在二号库房门口。", "已到|mine", "还在路上|待同步|mine"}));
    }

    // The page closed and its client deleted while the history is read, as its reply waits
    // for the network or as its cache copy waits on the pool (the reply is then handed back
    // after the client has gone): the late end touches neither.
    void pageAndClientGoneDuringTheHistoryRead_data()
    {
        QTest::addColumn<bool>("copyHeld");
        QTest::newRow("reply held") << false;
        QTest::newRow("cache copy held on the pool") << true;
    }
    // The read is stopped at one of two points, page and client are deleted, and then it is let
    // go. There is little to compare at the end: the proof is that the late reply runs out without
    // touching the deleted objects.
    void pageAndClientGoneDuringTheHistoryRead()
    {
        QFETCH(bool, copyHeld);
        Chat f;
        f.signInFeed();
        const QString path = QStringLiteral("/api/v1/communication/conversations/2");
        // Every thread of the pool held, so that the cache copy of the reply waits.
        QThreadPool *pool = QThreadPool::globalInstance();
        // As many blocking jobs as the pool has threads; with one fewer, the cache copy would find
        // a free thread and run at once.
        const int threads = pool->maxThreadCount();
        QSemaphore started;
        QSemaphore held;
        // Also covers a check that fails and returns early. The jobs refer to the two semaphores,
        // so they must end before those are destroyed; as the guard is declared after them, it
        // runs first. Releasing more than is still needed does no harm.
        const auto releasePool = qScopeGuard([&] {
            held.release(threads);
            pool->waitForDone();
        });
        if (copyHeld) {
            for (int i = 0; i < threads; ++i)
                pool->start([&started, &held] {
                    started.release();
                    held.acquire();
                });
            // Returns once each job has reported that it runs, so no thread is left for the copy
            // when the page starts reading.
            started.acquire(threads);
        } else {
            f.backend.injectFault(path, TestFault::holdHead());
        }
        OfflineStore &store = f.client->offlineStore();
        // A cache write takes its ticket as its reply arrives, just before the copy goes to the
        // pool: a ticket taken between two of the test's own shows it.
        qint64 lastTicket = store.cacheWriteTicket();
        bool ticketTaken = false;
        const auto copyWaiting = [&store, &lastTicket, &ticketTaken] {
            const qint64 ticket = store.cacheWriteTicket();
            // If the last ticket was 10 and this one is 11, nobody came between; if it is 12,
            // ticket 11 went to the cache write. The result is kept, because each call moves
            // lastTicket on and the next one would see no gap any more.
            ticketTaken = ticketTaken || std::exchange(lastTicket, ticket) + 1 < ticket;
            return ticketTaken;
        };
        Json contact;
        for (const Json &c : TestBackendFieldOperations::contacts())
            if (c["id"] == Peer) contact = c;
        // Built here and not through openConversation(), which waits for a finished load and would
        // end the run while the read is held.
        QPointer<ConversationPage> page = new ConversationPage(f.client.get(), f.session.get(), contact);
        f.navigator.setFirstPage(page);
        f.navigator.show();
        // The deletion must not come before the read has reached its stopping point, or the test
        // would cover an earlier moment than the one meant.
        if (copyHeld)
            QTRY_VERIFY_WITH_TIMEOUT(copyWaiting(), Wait);
        else
            QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 1, Wait);
        // The page goes first because it was given a plain pointer to the client. Both must be
        // gone before the reply or the pool is released.
        delete page.data();
        f.client.reset();
        // One reply was held and is let go only now, when there is no page or client left to
        // receive it.
        if (!copyHeld) QCOMPARE(f.backend.releaseHeldReplies(), 1);
        held.release(threads);
        pool->waitForDone();
        QCoreApplication::processEvents(); // the end of the copy reaches the read
        // processEvents() alone does not carry out deleteLater() calls made at this level, so
        // those deletions are forced here and their consequences handled in the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // The abandoned read was not tried again.
        QCOMPARE(f.backend.count("GET", path), 1);
    }

    void sendOfflineThenFailedInTheQueue()
    {
        Chat f;
        f.signInFeed();
        ConversationPage *page = f.openConversation(); // the history is cached now
        // The number of sample messages; the 4 after reopening is these three and the queued one.
        QCOMPARE(f.shown().size(), 3);
        f.backend.stop();
        f.type(QStringLiteral("  明早七点到现场  "));
        // Finishes although the backend is stopped: offline, sending ends once the message is in
        // the queue.
        test::awaitTask(page->send());
        QCOMPARE(f.shown().last(), QStringLiteral("明早七点到现场|待同步|mine"));
        QCOMPARE(f.snack(), QStringLiteral("消息已离线保存，联网后自动发送"));
        QVERIFY(page->field()->toPlainText().isEmpty());
        QCOMPARE(f.rows().size(), 1);
        QVERIFY(f.rows().first().body);
        const Json body = *f.rows().first().body;
        // The id is the user's id, a dash and the fixture clock's microseconds. The clock is read
        // again here, so the comparison relies on it not having moved since the message was sent.
        QCOMPARE(QString::fromStdString(body["clientMessageId"].get<std::string>()),
                 QStringLiteral("%1-%2").arg(TestBackendWorkFeed::FeedUserId).arg(f.clock->nowMicros()));
        QCOMPARE(body["receiverId"].get<qint64>(), Peer);

        // Reopened offline: still listed, from the queue.
        f.conversation = nullptr;
        // A new page on the same client. The history comes from the cache filled by the first read
        // and the fourth message from the queue, so there is no error although the backend is
        // stopped.
        page = f.openConversation();
        QVERIFY(!page->error());
        QCOMPARE(f.shown().size(), 4);
        QCOMPARE(f.shown().last(), QStringLiteral("明早七点到现场|待同步|mine"));
        // A negative id marks a message that the backend has not numbered yet.
        QVERIFY(page->messages()->last()["id"].get<qint64>() < 0);

        // The backend refuses it at replay: the row fails and the message says so.
        QVERIFY(f.backend.resume());
        // Set before the queue is replayed, so that the replay meets the refusal.
        f.feed.setMessageRefusal(QStringLiteral("对方账号已停用"));
        test::awaitTask(f.client->syncPending(true));
        // Reads the queue again after the replay, so the row's new state reaches the page.
        test::awaitTask(page->reload());
        QCOMPARE(f.shown().last(), QStringLiteral("明早七点到现场|发送失败|mine"));
    }

    void sentOnlineGivesWayToTheBackendsCopy()
    {
        Chat f;
        f.signInFeed();
        ConversationPage *page = f.openConversation();
        f.type(QStringLiteral("好的"));
        test::awaitTask(page->send());
        // Waits until the sent message has joined the three of the history.
        QTRY_COMPARE_WITH_TIMEOUT(f.shown().size(), 4, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(f.shown().last(), QStringLiteral("好的|mine"), Wait);
        // A positive id shows that this is the backend's copy and no longer the page's own.
        QVERIFY(page->messages()->last()["id"].get<qint64>() > 0);
        const QList<TestRequest> posts = f.backend.requests("POST", Messages);
        QCOMPARE(posts.size(), 1);
        const Json body = posts.first().json();
        // The first 48 characters end exactly after the clientMessageId key, each Chinese
        // character counting as one. They fix the order of the keys, while the value that follows
        // depends on the clock and is left out.
        QCOMPARE(QString::fromStdString(body.dump()).left(48), QStringLiteral("{\"receiverId\":2,\"content\":\"好的\",\"clientMessageId\""));
        QVERIFY(body.contains("clientSentAt"));

        // A blank text sends nothing and stays as it was.
        f.type(QStringLiteral("   "));
        test::awaitTask(page->send());
        QCOMPARE(page->field()->toPlainText(), QStringLiteral("   "));
        // Still the one post from the first message.
        QCOMPARE(f.backend.count("POST", Messages), 1);
    }

    // A word longer than the bubble is broken inside it: nothing runs past the bubble's edge.
    void longWordWrapsInsideTheBubble()
    {
        Chat f;
        f.signInFeed();
        ConversationPage *page = f.openConversation();
        // Twenty characters and 120 more make 140 without a space, so there is no gap between
        // words to break at.
        const QString word = QStringLiteral("https://example.com/").append(QString(120, QLatin1Char('x')));
        f.type(QStringLiteral("看 ") + word);
        test::awaitTask(page->send());
        QLabel *content = nullptr;
        // Searches anew in each attempt, because the rows may be rebuilt when the backend's copy
        // arrives. The pointer is reset each time, so a label from an earlier attempt is not used
        // after it was deleted.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto all = page->findChildren<QLabel *>(QStringLiteral("messageContent"));
                content = nullptr;
                for (QLabel *l : all)
                    if (l->text().endsWith(QLatin1String("xxx"))) content = l;
                return content && content->isVisible();
            }(),
            Wait);
        QWidget *bubble = content->parentWidget();
        QCOMPARE(bubble->objectName(), QStringLiteral("messageBubble"));
        // The label is a direct child of the bubble, so its position is already in the bubble's
        // coordinates.
        QTRY_VERIFY(bubble->rect().contains(QRect(content->pos(), content->size())));
        // Tall enough for the whole word broken over lines of the label's width.
        const int wordWidth = content->fontMetrics().horizontalAdvance(word);
        QVERIFY(content->width() < wordWidth);
        // A lower bound by whole division: a word 1000 wide in a label of 300 gives 3, so at least
        // three line spacings are required, though the text needs a fourth line.
        QVERIFY(content->height() >= (wordWidth / content->width()) * content->fontMetrics().lineSpacing());
        // The height the text needs at this width must fit into the label, with two pixels allowed
        // for rounding.
        QVERIFY(content->heightForWidth(content->width()) <= content->height() + 2);
        QCOMPARE(content->text(), QStringLiteral("看 ") + word); // the text itself unchanged
    }

    void refusedMessageKeepsItsText()
    {
        Chat f;
        f.signInFeed();
        ConversationPage *page = f.openConversation();
        // Must be set before sending, as the refusal is to meet the message itself and not a later
        // replay.
        f.feed.setMessageRefusal(QStringLiteral("对方账号已停用"));
        f.type(QStringLiteral("请回电"));
        test::awaitTask(page->send());
        QCOMPARE(f.shown().last(), QStringLiteral("请回电|发送失败|mine"));
        QCOMPARE(f.snack(), QStringLiteral("对方账号已停用"));
        // The text stays in the field, so the user can change it or send it again.
        QCOMPARE(page->field()->toPlainText(), QStringLiteral("请回电"));
        // A refusal by the backend is final and leaves no row in the queue, unlike a message sent
        // offline.
        QCOMPARE(f.rows().size(), 0);
    }
};

// Generates main() for the slots above; the included moc file holds the meta-object code of the
// class defined in this source file.
QTEST_MAIN(TestCommunicationPages)
#include "tst_communication_pages.moc"
