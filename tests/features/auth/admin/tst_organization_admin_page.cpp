// The organisation tree: depth, allowed parents with the mine-site rule, the add, rename,
// switch and delete writes with their dialogs, and the permission snapshot renewed before the
// message.
#include "admin_fixture.h"

#include "features/auth/admin/organization_admin_page.h"

#include <QComboBox>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

// Tests the organisation tree on two levels: static functions for depth, allowed parents and
// labels, fed with plain nodes, and the page itself with its dialogs and writes. The nodes live in
// f->admin.organizations, and a test that needs other names or states changes them before it opens
// the page, because the page loads them on opening. The write tests follow one path: open a dialog
// or press a switch, wait for the message, compare the body that was sent, then wait for the rows
// of the reloaded tree. Rows and their controls are found by object names that end in the node's
// id.
class TestOrganizationAdminPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminFixture> f;

    // Both rights are handed to the page as flags, whatever the signed-in account may do, so a
    // test can combine them freely. Returns null if the nodes do not arrive in time.
    OrganizationAdminPage *openPage(bool canManage, bool superAdmin)
    {
        auto *page = f->open(new OrganizationAdminPage(f->client.get(), canManage, superAdmin));
        return QTest::qWaitFor([page] { return page->nodes().has_value(); }, ::tavik::testing::kHangGuardMs) ? page : nullptr;
    }
    // Keeps the order of the nodes, so comparing the ids also checks that the order of the tree is
    // preserved.
    static QList<qint64> ids(const QList<Json> &nodes)
    {
        QList<qint64> out;
        for (const Json &n : nodes) out.append(n["id"].get<qint64>());
        return out;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<AdminFixture>();
        f->account(40, QStringLiteral("org40"), {QStringLiteral("system.organization.manage")});
        f->signInAs(QStringLiteral("org40"));
    }
    void cleanup() { f.reset(); }

    void depth_data()
    {
        QTest::addColumn<QString>("pathCode");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("depth");
        // Depth is the number of segments minus one: A, B and C give 2, with or without slashes at
        // the ends.
        QTest::newRow("three segments") << "A/B/C" << true << 2;
        QTest::newRow("leading slash") << "/A/B/C" << true << 2;
        QTest::newRow("both slashes") << "/A/B/C/" << true << 2;
        // Empty segments do not count: only A and B remain here, which gives 1.
        QTest::newRow("doubled slashes") << "//A//B" << true << 1;
        QTest::newRow("root") << "/TAVIK" << true << 0;
        // Seven segments would give 6, but the depth stops at 4.
        QTest::newRow("seven segments") << "/A/B/C/D/E/F/G" << true << 4;
        QTest::newRow("only slashes") << "///" << true << 0;
        QTest::newRow("empty") << "" << true << 0;
        // Unlike the row before, this one leaves the pathCode key out of the node altogether; see
        // the present column.
        QTest::newRow("none") << "" << false << 0;
    }
    void depth()
    {
        QFETCH(QString, pathCode);
        QFETCH(bool, present);
        QFETCH(int, depth);
        Json node = Json::object();
        if (present) node["pathCode"] = toStd(pathCode);
        QCOMPARE(OrganizationAdminPage::depth(node), depth);
    }

    // Node 20 is the site whose name and code each row sets, and node 22 is the pit within it.
    // Node 16 is switched off, yet it appears in several lists: parentsForType() goes by type and
    // place only, and leaving out inactive nodes is a matter for the dialog.
    void parents_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("mineName"); // the second site's name and code, "name|code"
        QTest::addColumn<QList<qint64>>("expected");
        const QString mine = QStringLiteral("北山矿区|NORTH");
        QTest::newRow("site under companies") << "SITE" << mine << QList<qint64>{1};
        QTest::newRow("department") << "DEPARTMENT" << mine << QList<qint64>{1, 10, 11, 20, 21};
        QTest::newRow("team: no company, no team, bins allowed")
            << "TEAM" << mine << QList<qint64>{10, 11, 12, 14, 15, 16, 20, 21, 22, 23};
        // Only the mine site and the pit in it qualify. Site 10 is left out because neither its
        // name nor its code marks it as a mine.
        QTest::newRow("pit in a mine site") << "PIT" << mine << QList<qint64>{20, 22};
        QTest::newRow("dump site in a mine site") << "DUMP_SITE" << mine << QList<qint64>{20, 22};
        // Neither the name nor the code hints at a mine now, so the list is empty; there is no
        // falling back to ordinary sites.
        QTest::newRow("pit without a mine site") << "PIT" << QStringLiteral("北山|NORTH") << QList<qint64>{};
        // The name alone would not do; the code holds "mine", and its lower case must not matter.
        QTest::newRow("mine by code, any case") << "PIT" << QStringLiteral("北山|north-mine") << QList<qint64>{20, 22};
        QTest::newRow("mine by 矿山") << "DUMP_SITE" << QStringLiteral("北山矿山|N") << QList<qint64>{20, 22};
        QTest::newRow("location: never a bin or a position") << "WAREHOUSE" << mine << QList<qint64>{10, 14, 16, 20, 22};
        QTest::newRow("bin under a location") << "BIN" << mine << QList<qint64>{10, 14, 16, 20, 22};
        // A type without a rule of its own is not restricted, so all the nodes come back, company
        // and team included.
        QTest::newRow("other type: every node") << "SOMETHING" << mine
                                                 << QList<qint64>{1, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 23};
    }
    void parents()
    {
        QFETCH(QString, type);
        QFETCH(QString, mineName);
        QFETCH(QList<qint64>, expected);
        QList<Json> nodes = admin::maps(f->admin.organizations);
        // The column is split at the bar, so "北山|north-mine" gives node 20 the name before it and
        // the code after it. The change is made on a copy of the nodes; the backend's data stays
        // as it is.
        for (Json &n : nodes) {
            if (n["id"] == 20) {
                n["unitName"] = toStd(mineName.section(QLatin1Char('|'), 0, 0));
                n["unitCode"] = toStd(mineName.section(QLatin1Char('|'), 1, 1));
            }
        }
        QCOMPARE(ids(OrganizationAdminPage::parentsForType(nodes, type)), expected);
    }

    void labels()
    {
        QCOMPARE(OrganizationAdminPage::typeLabel(QStringLiteral("CHECKPOINT")), QStringLiteral("核对 / 巡检点"));
        // A type the page has no label for shows its code, so a kind added by the backend stays
        // readable; only an empty type reads as unknown.
        QCOMPARE(OrganizationAdminPage::typeLabel(QStringLiteral("NEW_KIND")), QStringLiteral("NEW_KIND"));
        QCOMPARE(OrganizationAdminPage::typeLabel(QString()), QStringLiteral("未知"));
        QCOMPARE(OrganizationAdminPage::createTypes().size(), 23);
        QCOMPARE(OrganizationAdminPage::createTypes().first(), QStringLiteral("SITE"));
        // The create list words some types differently from the tree: PIT is 矿山采坑 here but plain
        // 采坑 in a row.
        QCOMPARE(OrganizationAdminPage::createLabel(QStringLiteral("PIT")), QStringLiteral("矿山采坑"));
    }

    void rowsAndRights()
    {
        // The account does hold the right to manage organisations; the page must follow the flags
        // it was given.
        QVERIFY(openPage(false, false));
        QCOMPARE(f->labelText("orgLine_22"), QStringLiteral("采坑 · NORTH-PIT1 · 21 人"));
        QVERIFY(!f->button(QStringLiteral("orgAdd"))->isEnabled());
        QVERIFY(!f->button(QStringLiteral("orgRename_10"))->isEnabled());
        QVERIFY(!f->find<QAbstractButton>(QStringLiteral("orgSwitch_10"))->isEnabled());
        // Unlike the other controls, which are shown disabled, the delete button is not built at
        // all without the rights for it.
        QVERIFY(!f->button(QStringLiteral("orgDelete_10")));
        f->navigator->pop();
        QVERIFY(openPage(true, true));
        QVERIFY(f->button(QStringLiteral("orgAdd"))->isEnabled());
        QVERIFY(f->button(QStringLiteral("orgDelete_10")));
        QVERIFY(f->button(QStringLiteral("orgDelete_15")));
        QVERIFY(!f->button(QStringLiteral("orgDelete_1"))); // never the company
        QVERIFY(f->find<QAbstractButton>(QStringLiteral("orgSwitch_10"))->isEnabled());
        QVERIFY(!f->find<QAbstractButton>(QStringLiteral("orgSwitch_16"))->isChecked());
    }

    // A name of 160 characters, with a word longer than the row, wraps inside the row: the rename
    // button and the switch of every row stay within the window's width, also at a narrow width.
    void longNameKeepsTheRowControls()
    {
        // 100 letters without a place to break, then ten characters repeated six times: 160 in
        // all.
        for (Json &node : f->admin.organizations)
            if (node["id"] == 22)
                node["unitName"] = std::string(100, 'W') + QStringLiteral("北山一号采坑东侧边坡").repeated(6).toStdString();
        QVERIFY(openPage(true, true));
        // The same window is made narrow and then wide, so the rows have to follow a resize and
        // not just come out right when first built.
        for (const int width : {600, 1366}) {
            f->window->resize(width, 620);
            QWidget *window = f->window.get();
            // Within the window's width (the list scrolls only up and down).
            auto inWindow = [window](QWidget *w) {
                // A missing widget gives -1 and so counts as outside, which also protects the
                // calls after it.
                const int left = w ? w->mapTo(window, QPoint(0, 0)).x() : -1;
                return w && w->isVisible() && left >= 0 && left + w->width() <= window->width();
            };
            auto *name = f->find<QLabel>(QStringLiteral("orgName_22"));
            QVERIFY(name);
            // Retried, because the layout takes up the new size only once events have been
            // handled.
            QTRY_VERIFY2(inWindow(f->button(QStringLiteral("orgRename_22"))) && inWindow(f->button(QStringLiteral("orgSwitch_22")))
                             && inWindow(f->button(QStringLiteral("orgSwitch_10"))) && inWindow(name),
                         qPrintable(QString::number(width)));
            // Wrapped, the long word broken: as many lines as the name needs at the label's width.
            const int nameWidth = name->fontMetrics().horizontalAdvance(name->text());
            QVERIFY(name->height() >= (nameWidth / name->width()) * name->fontMetrics().lineSpacing());
            // The reverse check: the height the label asks for at this width must be there, give
            // or take two pixels, or the last line would be cut.
            QVERIFY(name->heightForWidth(name->width()) <= name->height() + 2);
        }
    }

    void createWithTheMineSiteRule()
    {
        QVERIFY(openPage(true, false));
        f->click(QStringLiteral("orgAdd"));
        QTRY_VERIFY(f->find<QComboBox>(QStringLiteral("orgType")));
        auto *type = f->find<QComboBox>(QStringLiteral("orgType"));
        auto *parent = f->find<QComboBox>(QStringLiteral("orgParent"));
        QCOMPARE(type->currentData().toString(), QStringLiteral("DEPARTMENT"));
        QCOMPARE(parent->currentData().toLongLong(), 1); // the first active node
        // Asked relative to the dialog's window, so the answer depends on whether the notice
        // itself is hidden and not on whether the window is on screen.
        QVERIFY(!f->find<QWidget>(QStringLiteral("orgTypeNotice"))->isVisibleTo(type->window()));
        QVERIFY(SettingsFixture::choose(type, QStringLiteral("矿山采坑")));
        // Changing the type rebuilds the parent list. The company chosen before is no longer
        // allowed for a pit, so the choice moves to the first allowed node, which is 20.
        QCOMPARE(SettingsFixture::items(parent), (QStringList{QStringLiteral("北山矿区 · 厂区"), QStringLiteral("一号采坑 · 采坑")}));
        QCOMPARE(parent->currentData().toLongLong(), 20);
        QVERIFY(f->find<QWidget>(QStringLiteral("orgTypeNotice"))->isVisibleTo(type->window()));
        QVERIFY(SettingsFixture::choose(parent, QStringLiteral("一号采坑 · 采坑")));
        f->find<QLineEdit>(QStringLiteral("orgName"))->insert(QStringLiteral(" 二号采坑"));
        QTest::keyClicks(f->find<QLineEdit>(QStringLiteral("orgCode")), QStringLiteral("NORTH-PIT2"));
        f->click(QStringLiteral("orgCreateConfirm"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("组织与业务地点已同步新增"));
        const QList<TestRequest> posts = f->posts(QStringLiteral("/organizations"));
        QCOMPARE(posts.size(), 1);
        // Sent as typed, in this order.
        QCOMPARE(QString::fromStdString(posts[0].json().dump()),
                 QStringLiteral(R"({"parentId":22,"unitType":"PIT","unitCode":"NORTH-PIT2","unitName":" 二号采坑"})"));
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("orgRow_1001")));
    }

    void createRefusedWithoutAMineSiteAndWithoutActiveNodes()
    {
        for (Json &n : f->admin.organizations) {
            // The code of this site has no hint of a mine either, so changing the name is enough
            // to leave no parent for a dump site.
            if (n["id"] == 20) n["unitName"] = "北山";
        }
        QVERIFY(openPage(true, false));
        f->click(QStringLiteral("orgAdd"));
        QTRY_VERIFY(f->find<QComboBox>(QStringLiteral("orgType")));
        QVERIFY(SettingsFixture::choose(f->find<QComboBox>(QStringLiteral("orgType")), QStringLiteral("排土场")));
        QCOMPARE(f->find<QComboBox>(QStringLiteral("orgParent"))->count(), 0);
        QVERIFY(!f->button(QStringLiteral("orgCreateConfirm"))->isEnabled());
        QVERIFY(SettingsFixture::choose(f->find<QComboBox>(QStringLiteral("orgType")), QStringLiteral("班组")));
        // The block is not permanent: a type with allowed parents makes the button usable again
        // within the same dialog.
        QVERIFY(f->button(QStringLiteral("orgCreateConfirm"))->isEnabled());
        f->click(QStringLiteral("orgCreateCancel"));
        QTRY_VERIFY(!f->find<QWidget>(QStringLiteral("orgCreateDialog")));
        QCOMPARE(f->posts(QStringLiteral("/organizations")).size(), 0);

        // Done before the page is opened again, because the page already loaded keeps the nodes it
        // has.
        for (Json &n : f->admin.organizations) n["active"] = false;
        f->navigator->pop();
        QVERIFY(openPage(true, false));
        f->click(QStringLiteral("orgAdd"));
        // A dialog that should not appear cannot be waited for: QTRY_VERIFY on its absence would
        // pass at once. A short fixed wait gives it the chance to open.
        QTest::qWait(50);
        QVERIFY(!f->find<QWidget>(QStringLiteral("orgCreateDialog")));
    }

    void renameLimitsAndTheSnapshotRenewedBeforeTheMessage()
    {
        QVERIFY(openPage(true, false));
        f->click(QStringLiteral("orgRename_10"));
        QTRY_VERIFY(f->find<QLineEdit>(QStringLiteral("orgNewName")));
        auto *edit = f->find<QLineEdit>(QStringLiteral("orgNewName"));
        QCOMPARE(edit->text(), QStringLiteral("一号选矿厂"));
        edit->clear();
        QTest::keyClicks(edit, QString(130, QLatin1Char('x')));
        // The limit depends on the node: 130 typed characters are cut to 120 for node 10, while
        // node 11 below takes 160 of 170.
        QCOMPARE(edit->text().size(), 120);
        edit->setText(QStringLiteral("   "));
        QVERIFY(!f->button(QStringLiteral("orgRenameSave"))->isEnabled());
        // Return must respect the same rule as the disabled button; a name of blanks alone may not
        // be sent through the keyboard either.
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(f->find<QWidget>(QStringLiteral("orgRenameDialog")));
        f->click(QStringLiteral("orgRenameCancel"));
        QTRY_VERIFY(!f->find<QWidget>(QStringLiteral("orgRenameDialog")));

        f->click(QStringLiteral("orgRename_11"));
        QTRY_VERIFY(f->find<QLineEdit>(QStringLiteral("orgNewName")));
        edit = f->find<QLineEdit>(QStringLiteral("orgNewName"));
        edit->clear();
        QTest::keyClicks(edit, QString(170, QLatin1Char('y')));
        QCOMPARE(edit->text().size(), 160);

        // The snapshot reply is held back: the message waits for it.
        f->auth.setCompanyName(40, QStringLiteral("塔维克矿业集团"));
        f->backend.injectFault(QStringLiteral("/api/v1/users/me/permissions"), TestFault::delayHead(1500));
        edit->setText(QStringLiteral("  生产部  "));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(!f->snackText().isEmpty());
        QCOMPARE(f->snackText(), QStringLiteral("组织名称已修改，原有关联保持不变"));
        // Checked right after the message, without waiting. If the message did not wait for the
        // delayed snapshot, the session would still hold the old name here.
        QCOMPARE(f->session->companyName(), QStringLiteral("塔维克矿业集团"));
        // The blanks typed around the name have been trimmed from what is sent.
        QCOMPARE(f->posts(QStringLiteral("/organizations/11/rename"))[0].json(), Json({{"unitName", "生产部"}}));
        QTRY_VERIFY(f->find<QLabel>(QStringLiteral("orgLine_11")));
    }

    void deleteByExactName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        // Blanks at either end are forgiven, but case and completeness are not: "old duty room"
        // and "Old Duty" both leave the button disabled.
        QTest::newRow("exact") << "Old Duty Room" << true;
        QTest::newRow("trailing blank") << "Old Duty Room " << true;
        QTest::newRow("leading blank") << " Old Duty Room" << true;
        QTest::newRow("other case") << "old duty room" << false;
        QTest::newRow("part") << "Old Duty" << false;
        QTest::newRow("empty") << "" << false;
    }
    void deleteByExactName()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        for (Json &n : f->admin.organizations) {
            // A Latin name, so that keyClicks() can type it key by key.
            if (n["id"] == 16) n["unitName"] = "Old Duty Room";
        }
        QVERIFY(openPage(true, true));
        f->click(QStringLiteral("orgDelete_16"));
        QTRY_VERIFY(f->find<QLineEdit>(QStringLiteral("orgDeleteName")));
        QTest::keyClicks(f->find<QLineEdit>(QStringLiteral("orgDeleteName")), typed);
        QCOMPARE(f->button(QStringLiteral("orgDeleteConfirm"))->isEnabled(), enabled);
        // For the refused spellings the disabled button is the whole result; the rest applies to
        // accepted ones.
        if (!enabled) return;
        f->click(QStringLiteral("orgDeleteConfirm"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("空组织节点已删除"));
        // The body is the same for all accepted rows: " Old Duty Room" is sent without its leading
        // blank.
        QCOMPARE(f->posts(QStringLiteral("/organizations/16/delete"))[0].json(), Json({{"confirmedName", "Old Duty Room"}}));
        QTRY_VERIFY(!f->find<QWidget>(QStringLiteral("orgRow_16")));
    }

    void deleteRefusedForANodeInUseKeepsTheList()
    {
        QVERIFY(openPage(true, true));
        const int loads = f->sent("GET", QStringLiteral("/organizations"));
        f->click(QStringLiteral("orgDelete_14"));
        QTRY_VERIFY(f->find<QLineEdit>(QStringLiteral("orgDeleteName")));
        // The correct name, so the dialog lets the request through and the refusal comes from the
        // backend.
        f->find<QLineEdit>(QStringLiteral("orgDeleteName"))->insert(QStringLiteral("成品仓"));
        f->click(QStringLiteral("orgDeleteConfirm"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("该组织仍有下级组织或人员，不能删除，请改用停用"));
        // After a refusal nothing has changed, so the list is not fetched again and the row stays.
        QCOMPARE(f->sent("GET", QStringLiteral("/organizations")), loads);
        QVERIFY(f->find<QWidget>(QStringLiteral("orgRow_14")));
    }

    void switchingOffMovesTheSwitchAfterTheReload()
    {
        QVERIFY(openPage(true, false));
        auto *box = f->find<QAbstractButton>(QStringLiteral("orgSwitch_12"));
        QVERIFY(box && box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        // The click alone must not move the switch; it shows the backend's state and changes only
        // with the reloaded nodes.
        QVERIFY(box->isChecked());
        QTRY_COMPARE(f->snackText(), QStringLiteral("组织已停用"));
        QCOMPARE(f->posts(QStringLiteral("/organizations/12/active"))[0].json(), Json({{"active", false}}));
        // Looked up again by name, because the reload may have replaced the row and box could
        // point to a widget that is gone.
        QTRY_VERIFY(f->find<QAbstractButton>(QStringLiteral("orgSwitch_12")) &&
                    !f->find<QAbstractButton>(QStringLiteral("orgSwitch_12"))->isChecked());
    }
};

QTEST_MAIN(TestOrganizationAdminPage)
#include "tst_organization_admin_page.moc"
