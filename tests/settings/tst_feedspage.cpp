// The Feeds page of the settings dialog: the feed list editor, the crontab
// schedule and the system start-up boxes, against a stand-in crontab.
#include "feeds/FeedCheckGuard.h"
#include "feeds/FeedResultsDialog.h"
#include "feeds/QtSystemTaskScheduler.h"
#include "settings/FeedSchedule.h"
#include "settings/Settings.h"
#include "standin/StandinWebSite.h"
#include "support/ModalAnswerer.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/StandinCrontab.h"
#include "support/TestDataFolder.h"
#include "support/WhenFeedResultsShow.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {
// Drives the Feeds page of the settings dialog and the FeedSchedule writer against a
// StandinCrontab that init installs fresh for each test and cleanup removes once the scheduler
// queue has drained. The helpers build the exact crontab lines the tests expect: Entry for the
// fixed Program path, OwnEntry for the running executable's path, and StoreFeed seeds Feed-N
// groups before a dialog opens. Schedule changes go through QtSystemTaskScheduler's queue, so the
// table may only be read after WaitForQueued or the returned future. The start-up boxes rewrite
// the table at once. Open lands on the Feeds page and close() deletes the dialog, so tests hold it
// in a QPointer.
const QString Program = QStringLiteral("/opt/zevra/Zevra");
// A line of the user's own that every schedule change must leave in place; tests put it first and
// expect it untouched ahead of the program's entries.
const QByteArray UserLine = "30 4 * * * backup # nightly\n";

// An empty days list becomes seven false entries, Monday first, so a weekly schedule without days
// still has a full week. Example: Schedule(false, true, 2, QTime(7, 5)) is written as the daily
// line "5 7 * * *".
FeedSchedule Schedule(bool hourly, bool weekly, double hours = 2, QTime time = QTime(0, 0), QList<bool> days = {})
{
    FeedSchedule schedule;
    schedule.hourly = hourly;
    schedule.weekly = weekly;
    schedule.hours = hours;
    schedule.time = time;
    schedule.days = days.isEmpty() ? QVector<bool>(7, false).toList() : days;
    return schedule;
}

// Expected line for Program: the schedule, the display export, the check-feed argument, discarded
// output and the entry's name after " # ", ending in a line feed; the rows below tell the
// program's entries from the user's by that name.
QByteArray Entry(const QByteArray &schedule, const QByteArray &name)
{
    return schedule + " export DISPLAY=:0 && " + Program.toLatin1() + " check-feed >/dev/null 2>&1 # " + name + '\n';
}

// The lines the dialog writes run this test program.
QByteArray OwnEntry(const QByteArray &schedule, const QByteArray &arguments, const QByteArray &name)
{
    // Same layout as Entry but with the running executable's native path and free arguments; with
    // empty arguments two spaces come before the redirect, which is how the plain start-up entry
    // appears.
    return schedule + " export DISPLAY=:0 && "
        + QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toLatin1() + ' ' + arguments
        + " >/dev/null 2>&1 # " + name + '\n';
}

// Seeds feed number N under its Feed-N group as the dialog reads it on opening: source, active
// flag, a "*.zip" filter and a password.
void StoreFeed(QSettings *settings, int number, const QString &source, bool active = true)
{
    settings->setValue(QStringLiteral("Feed-%1/Source").arg(number), source);
    settings->setValue(QStringLiteral("Feed-%1/Active").arg(number), active);
    settings->setValue(QStringLiteral("Feed-%1/Filter").arg(number), QStringLiteral("*.zip"));
    settings->setValue(QStringLiteral("Feed-%1/Password").arg(number), QStringLiteral("secret"));
}

} // namespace

// Test slots run in declaration order, each one between init and cleanup; both members live for a
// single test only.
class FeedsPageTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scheduleLines_data();
    void scheduleLines();
    void quickChangesEndAtTheLastState();

    void typingIntoTheNewEntryRowMakesAFeed();
    void uncheckingActiveOnTheNewEntryRowMakesAnInactiveFeed();
    void deletingTheLastFeed();
    void headerCheckBox();
    void nothingActsOnTheNewEntryRow();
    void contextMenuDeletes();
    void editsAreStoredAtClose_data();
    void editsAreStoredAtClose();
    void checkNowShowsTheResults();
    void checkNowWaitsForAnotherCheck();
    void startUpBoxesReadTheCrontab();
    void startUpBoxesWriteOnlyTheirEntries();
    void refusedInstallPutsTheBoxBack();
    void scheduleControls();

private:
    // Makes a full dialog with its form on the Feeds page, not shown; close() deletes it.
    Settings *Open();

    // A fresh data folder for each test; cleanup releases it last, after the crontab.
    std::unique_ptr<TestDataFolder> m_data;
    // The crontab that the dialog and FeedSchedule read and write while Use() is in effect.
    std::unique_ptr<StandinCrontab> m_crontab;
};

void FeedsPageTest::init()
{
    // A new data folder and a reset program state give each test an empty store.
    m_data = std::make_unique<TestDataFolder>();
    ResetProgramState();
    m_crontab = std::make_unique<StandinCrontab>();
    // Use() makes this object the crontab that every schedule write and start-up box reaches for
    // the rest of the test.
    m_crontab->Use();
}

void FeedsPageTest::cleanup()
{
    // Queued schedule writes may still be pending when a test ends; draining them first keeps any
    // of them from reaching a crontab that is being destroyed or from leaking into the next test.
    QtSystemTaskScheduler::WaitForQueued();
    m_crontab.reset();
    m_data.reset();
}

// Lets FeedSchedule travel in a QTest data column.
Q_DECLARE_METATYPE(FeedSchedule)

void FeedsPageTest::scheduleLines_data()
{
    // before is the table to start from, and an empty value leaves the crontab as init made it;
    // after is the whole table once the schedule is written.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<FeedSchedule>("schedule");
    QTest::addColumn<QByteArray>("after");

    // An hourly entry every two hours, used where one is already present.
    const QByteArray hourly2 = Entry("0 */2 * * *", "Zevra feed check");
    // The day list comes out in the order of the days list, with Monday as 1 and Sunday as 0, so
    // monWedSun gives "1,3,0".
    const QByteArray weekly = Entry("5 7 * * 1,3,0", "Zevra feed check (weekly)");
    const QByteArray subscription = Entry("0 * * * *", "Zevra Subscription Check");
    const QList<bool> monWedSun = { true, false, true, false, false, false, true };

    QTest::newRow("hourly 6") << UserLine << Schedule(true, false, 6)
                              << UserLine + Entry("0 */6 * * *", "Zevra feed check");
    QTest::newRow("hourly 1") << QByteArray() << Schedule(true, false, 1) << Entry("0 * * * *", "Zevra feed check");
    QTest::newRow("hourly 48 runs every 23 hours")
        << QByteArray() << Schedule(true, false, 48) << Entry("0 */23 * * *", "Zevra feed check");
    QTest::newRow("weekly Monday, Wednesday, Sunday")
        << UserLine << Schedule(false, true, 2, QTime(7, 5), monWedSun) << UserLine + weekly;
    QTest::newRow("weekly without a day runs daily")
        << QByteArray() << Schedule(false, true, 2, QTime(7, 5)) << Entry("5 7 * * *", "Zevra feed check (weekly)");
    QTest::newRow("both: only the weekly one is written, the hourly one stays")
        << hourly2 << Schedule(true, true, 6, QTime(7, 5), monWedSun) << hourly2 + weekly;
    // Turning both off removes both program entries; the user's line stays.
    QTest::newRow("neither: both go, the user's line stays")
        << UserLine + hourly2 + weekly << Schedule(false, false) << UserLine;
    // An entry under the subscription name counts as the program's and is removed, although this
    // schedule never wrote it.
    QTest::newRow("the subscription entry goes") << subscription + UserLine << Schedule(false, false) << UserLine;
}

void FeedsPageTest::scheduleLines()
{
    QFETCH(QByteArray, before);
    QFETCH(FeedSchedule, schedule);
    QFETCH(QByteArray, after);
    // Rows with an empty before set nothing, so the writer starts from the crontab as init left
    // it.
    if (!before.isEmpty())
        m_crontab->setTable(before);
    // Queue returns a future that reports whether the write succeeded; waiting on it makes sure
    // the table is read only after the write.
    QFuture<bool> done = schedule.Queue(Program);
    done.waitForFinished();
    QVERIFY(done.result());
    QCOMPARE(m_crontab->table(), after);
}

void FeedsPageTest::quickChangesEndAtTheLastState()
{
    m_crontab->setTable(UserLine);
    // Twelve changes are queued without waiting, with the flags cycling: hours 6 sets both hourly
    // and weekly, hours 4 only hourly, hours 3 only weekly.
    for (int hours = 1; hours <= 12; ++hours)
        Schedule(hours % 2 == 0, hours % 3 == 0, hours).Queue(Program);
    Schedule(true, false, 5).Queue(Program);
    // The table is read only after the queue drains; whatever the earlier writes did, only the
    // last queued state may remain.
    QtSystemTaskScheduler::WaitForQueued();
    QCOMPARE(m_crontab->table(), UserLine + Entry("0 */5 * * *", "Zevra feed check"));
}

Settings *FeedsPageTest::Open()
{
    // false as the second argument gives a full dialog with its form.
    auto *dialog = new Settings(nullptr, false);
    // close() then deletes the dialog, so callers hold it in a QPointer and can watch it become
    // null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Row 4 of the page list is the Feeds page.
    dialog->ui.listWidget->setCurrentRow(4);
    return dialog;
}

void FeedsPageTest::typingIntoTheNewEntryRowMakesAFeed()
{
    QPointer<Settings> dialog = Open();
    dialog->show();
    // The focus check below needs an active window; without one, hasFocus() is false whatever the
    // dialog does.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    MyListWidget *list = dialog->ui.rssList;
    // An empty list still has one row, the new-entry row, which is selected and shows the default
    // filter "*.*".
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->selectedItems().value(0), list->topLevelItem(0));
    QCOMPARE(dialog->ui.rssFilter->text(), QStringLiteral("*.*"));

    dialog->ui.rssSource->setFocus();
    // The first key typed into the source field on the new-entry row makes a feed, and the
    // following keys go into that same feed, so there is one feed holding the whole text.
    QTest::keyClicks(dialog->ui.rssSource, QStringLiteral("http://a"));
    QCOMPARE(dialog->rss.m_items.size(), 1);
    QCOMPARE(dialog->rss.m_items.at(0).source, QStringLiteral("http://a"));
    QCOMPARE(dialog->rss.m_items.at(0).filter, QStringLiteral("*.*"));
    QVERIFY(dialog->rss.m_items.at(0).active);
    // The feed takes row 0, and a fresh new-entry row, marked true in Qt::UserRole, moves to row
    // 1.
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("http://a"));
    QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Checked);
    QCOMPARE(list->selectedItems().value(0), list->topLevelItem(0));
    QVERIFY(list->topLevelItem(1)->data(0, Qt::UserRole).toBool());
    QVERIFY(dialog->ui.rssSource->hasFocus());
    // With every feed active the header state is 1; the header tests below show 0 for none and 2
    // for a mix.
    QCOMPARE(list->header()->checkState, 1);
    dialog->close();
}

void FeedsPageTest::uncheckingActiveOnTheNewEntryRowMakesAnInactiveFeed()
{
    QPointer<Settings> dialog = Open();
    // Unchecking the group box on the new-entry row also creates a feed, an inactive one.
    dialog->ui.rssItemGroupBox->setChecked(false);
    QCOMPARE(dialog->rss.m_items.size(), 1);
    QVERIFY(!dialog->rss.m_items.at(0).active);
    QCOMPARE(dialog->ui.rssList->topLevelItem(0)->checkState(0), Qt::Unchecked);
    // With no feed active the header state is 0.
    QCOMPARE(dialog->ui.rssList->header()->checkState, 0);
    dialog->close();
}

void FeedsPageTest::deletingTheLastFeed()
{
    StoreFeed(m_data->settings(), 1, QStringLiteral("http://one"));
    QPointer<Settings> dialog = Open();
    MyListWidget *list = dialog->ui.rssList;
    QCOMPARE(dialog->ui.rssSource->text(), QStringLiteral("http://one"));
    QCOMPARE(dialog->ui.rssPassword->text(), QStringLiteral("secret"));
    // Delete on the list removes the selected stored feed.
    QTest::keyClick(list, Qt::Key_Delete);
    // Runs pending events so that the checks see the list after the key has been handled.
    QCoreApplication::processEvents();
    QVERIFY(dialog->rss.m_items.isEmpty());
    // Only the new-entry row remains, selected, and the fields are back at the new-entry defaults.
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->selectedItems().value(0), list->topLevelItem(0));
    QCOMPARE(dialog->ui.rssSource->text(), QString());
    QCOMPARE(dialog->ui.rssPassword->text(), QString());
    QCOMPARE(dialog->ui.rssFilter->text(), QStringLiteral("*.*"));
    QCOMPARE(list->header()->checkState, 0);
    dialog->close();
    // Closing removes the deleted feed's group from the store.
    QVERIFY(!m_data->settings()->contains(QStringLiteral("Feed-1/Source")));
}

void FeedsPageTest::headerCheckBox()
{
    StoreFeed(m_data->settings(), 1, QStringLiteral("http://one"));
    StoreFeed(m_data->settings(), 2, QStringLiteral("http://two"));
    QPointer<Settings> dialog = Open();
    MyListWidget *list = dialog->ui.rssList;
    MyHeaderView *header = list->header();
    // With two active feeds the header state is 1.
    QCOMPARE(header->checkState, 1);

    // Emitting the header's signal acts as a click on its box: 0 deactivates every feed and
    // unchecks the selected feed's group box.
    emit header->checkBoxStateChanged(0);
    QVERIFY(!dialog->rss.m_items.at(0).active);
    QVERIFY(!dialog->rss.m_items.at(1).active);
    QCOMPARE(header->checkState, 0);
    QVERIFY(!dialog->ui.rssItemGroupBox->isChecked());
    // The new-entry row never gets a check box.
    QVERIFY(!list->topLevelItem(2)->data(0, Qt::CheckStateRole).isValid());

    // Checking one of the two feeds gives the mixed state 2; emitting 1 afterwards activates all
    // feeds and the header returns to 1.
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QVERIFY(dialog->rss.m_items.at(1).active);
    QCOMPARE(header->checkState, 2);
    emit header->checkBoxStateChanged(1);
    QCOMPARE(header->checkState, 1);
    QVERIFY(!list->topLevelItem(2)->data(0, Qt::CheckStateRole).isValid());
    dialog->close();
}

void FeedsPageTest::nothingActsOnTheNewEntryRow()
{
    StoreFeed(m_data->settings(), 1, QStringLiteral("http://one"));
    QPointer<Settings> dialog = Open();
    dialog->show();
    MyListWidget *list = dialog->ui.rssList;
    // Only the new-entry row is selected when Delete is pressed, so the single stored feed must
    // survive.
    list->clearSelection();
    list->selectRow(1);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(dialog->rss.m_items.size(), 1);
    const QPoint newEntry = list->visualItemRect(list->topLevelItem(1)).center();
    // The slot is called directly at the centre of the new-entry row; a menu would show up as a
    // QMenu child of the list, as contextMenuDeletes finds.
    dialog->on_rssList_customContextMenuRequested(newEntry);
    QVERIFY(!list->findChild<QMenu *>());
    // Below the last row too.
    dialog->on_rssList_customContextMenuRequested(QPoint(5, list->viewport()->height() - 2));
    QVERIFY(!list->findChild<QMenu *>());
    dialog->close();
}

void FeedsPageTest::contextMenuDeletes()
{
    StoreFeed(m_data->settings(), 1, QStringLiteral("http://one"));
    StoreFeed(m_data->settings(), 2, QStringLiteral("http://two"));
    QPointer<Settings> dialog = Open();
    dialog->show();
    MyListWidget *list = dialog->ui.rssList;
    // Far right in the second row: the row at that height counts.
    const QRect second = list->visualItemRect(list->topLevelItem(1));
    // The x is near the right edge and the y at the second row's centre; the second feed is the
    // one removed, so the row is chosen by height alone.
    dialog->on_rssList_customContextMenuRequested(QPoint(list->viewport()->width() - 3, second.center().y()));
    auto *menu = list->findChild<QMenu *>();
    QVERIFY(menu);
    // Three actions with Delete first; triggering it and closing the menu leaves only the first
    // feed, in both the model and the list.
    QCOMPARE(menu->actions().size(), 3);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Delete"));
    menu->actions().at(0)->trigger();
    menu->close();
    QCOMPARE(dialog->rss.m_items.size(), 1);
    QCOMPARE(dialog->rss.m_items.at(0).source, QStringLiteral("http://one"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("http://one"));
    dialog->close();
}

void FeedsPageTest::editsAreStoredAtClose_data()
{
    // closed means close(), which deletes the dialog; otherwise the dialog is deleted directly, as
    // when the program quits with it open.
    QTest::addColumn<bool>("closed");
    QTest::newRow("closed") << true;
    QTest::newRow("destroyed with the program") << false;
}

void FeedsPageTest::editsAreStoredAtClose()
{
    QFETCH(bool, closed);
    StoreFeed(m_data->settings(), 1, QStringLiteral("http://one"));
    QPointer<Settings> dialog = Open();
    dialog->ui.rssSource->setText(QStringLiteral("http://edited"));
    dialog->ui.rssFilter->setText(QStringLiteral("*.rar"));
    // Edits reach the in-memory feed at once but reach the store only at close or destruction;
    // both rows check the store afterwards.
    QCOMPARE(dialog->rss.m_items.at(0).source, QStringLiteral("http://edited"));
    QCOMPARE(m_data->settings()->value(QStringLiteral("Feed-1/Source")).toString(), QStringLiteral("http://one"));
    if (closed)
        dialog->close();
    else
        delete dialog;
    QCOMPARE(m_data->settings()->value(QStringLiteral("Feed-1/Source")).toString(), QStringLiteral("http://edited"));
    QCOMPARE(m_data->settings()->value(QStringLiteral("Feed-1/Filter")).toString(), QStringLiteral("*.rar"));
}

void FeedsPageTest::checkNowShowsTheResults()
{
    StandinWebSite site;
    // Listen() must give a nonzero value before the site's Url() is used.
    QVERIFY(site.Listen() != 0);
    // The feed answers 200 with a body that holds no codes, so the check finds nothing but still
    // makes exactly one request.
    site.feeds.Set(QStringLiteral("/feed"), { 200, {}, "no codes here", 0 });
    QPointer<Settings> dialog = Open();
    dialog->show();
    // A feed typed in and not saved yet is checked too.
    dialog->ui.rssSource->setText(site.Url().toString() + QStringLiteral("/feed"));
    QCOMPARE(dialog->rss.m_items.size(), 1);

    bool shown = false;
    // Runs when the results dialog appears, while the check is still running inside click().
    WhenFeedResultsShow([&](FeedResultsDialog *results) {
        shown = true;
        QCOMPARE(dialog->ui.rssCheckNow->text(), QStringLiteral("Checking..."));
        QVERIFY(!dialog->ui.rssCheckNow->isEnabled());
        QVERIFY(!dialog->ui.rssList->isEnabled());
        QVERIFY(!dialog->ui.rssItemGroupBox->isEnabled());
        // A close waits for the check: deleting the dialog now would pull
        // the feed list from under it.
        dialog->close();
        QVERIFY(dialog->isVisible());
        results->reject();
    });
    // click() returns only after the results dialog is rejected, so shown is already set when it
    // does.
    dialog->ui.rssCheckNow->click();
    QVERIFY(shown);
    QCOMPARE(site.feeds.requests.size(), 1);
    // Once the check ends, the button is enabled again and has its text back.
    QVERIFY(dialog->ui.rssCheckNow->isEnabled());
    QCOMPARE(dialog->ui.rssCheckNow->text(), QStringLiteral("Check for new files"));
    // The close asked for during the check happens now.
    QTRY_VERIFY(!dialog);
    // The unsaved feed typed in earlier was stored by the close that waited for the check.
    QCOMPARE(m_data->settings()->value(QStringLiteral("Feed-1/Source")).toString(),
        site.Url().toString() + QStringLiteral("/feed"));
}

void FeedsPageTest::checkNowWaitsForAnotherCheck()
{
    // A check started elsewhere (the schedule, the main window) holds the
    // button, at opening and while the dialog is open.
    FeedCheckGuard *guard = FeedCheckGuard::instance();
    // TryStart succeeds only while no check holds the guard; the scope guard finishes it on any
    // exit, including a failed check that returns early.
    QVERIFY(guard->TryStart());
    auto finish = qScopeGuard([guard] { guard->Finish(); });
    QPointer<Settings> dialog = Open();
    // The button reflects a check that was already running when the dialog opened.
    QVERIFY(!dialog->ui.rssCheckNow->isEnabled());
    guard->Finish();
    // While the dialog is open the button follows the guard: enabled on Finish, disabled again on
    // a new TryStart.
    QVERIFY(dialog->ui.rssCheckNow->isEnabled());
    QVERIFY(guard->TryStart());
    QVERIFY(!dialog->ui.rssCheckNow->isEnabled());
    guard->Finish();
    QVERIFY(dialog->ui.rssCheckNow->isEnabled());
    dialog->close();
}

void FeedsPageTest::startUpBoxesReadTheCrontab()
{
    // " # Zevra feed check (boot)" is the last line, without a line feed.
    const QByteArray table = UserLine + OwnEntry("@reboot", "", "Zevra")
        + OwnEntry("@reboot", "check-feed", "Zevra feed check (boot)").chopped(1);
    // Opening reads both start-up boxes from the table without writing it, so installs stays 0.
    m_crontab->setTable(table);
    QPointer<Settings> dialog = Open();
    QVERIFY(dialog->ui.systemStart->isChecked());
    // The boot entry, being last and without a line feed, is not recognised.
    QVERIFY(!dialog->ui.rssCheckWithSystemStart->isChecked());
    QCOMPARE(m_crontab->installs(), 0);
    dialog->close();

    // The same table with the final line feed makes the boot box checked.
    m_crontab->setTable(table + '\n');
    dialog = Open();
    QVERIFY(dialog->ui.rssCheckWithSystemStart->isChecked());
    dialog->close();
    QCOMPARE(m_crontab->installs(), 0);
}

void FeedsPageTest::startUpBoxesWriteOnlyTheirEntries()
{
    const QByteArray hourly = OwnEntry("0 */2 * * *", "check-feed", "Zevra feed check");
    m_crontab->setTable(UserLine + hourly);
    QPointer<Settings> dialog = Open();
    // These boxes write at once, with no queue to wait for: each checked box appends its own entry
    // after the existing lines.
    dialog->ui.systemStart->setChecked(true);
    dialog->ui.rssCheckWithSystemStart->setChecked(true);
    const QByteArray program = OwnEntry("@reboot", "", "Zevra");
    const QByteArray boot = OwnEntry("@reboot", "check-feed", "Zevra feed check (boot)");
    QCOMPARE(m_crontab->table(), UserLine + hourly + program + boot);
    // Unchecking removes only that box's entry; the hourly entry and the user's line stay.
    dialog->ui.rssCheckWithSystemStart->setChecked(false);
    QCOMPARE(m_crontab->table(), UserLine + hourly + program);
    dialog->ui.systemStart->setChecked(false);
    QCOMPARE(m_crontab->table(), UserLine + hourly);
    // The idle box has no crontab form: its key only.
    const int installs = m_crontab->installs();
    dialog->ui.rssCheckWhenIdle->setChecked(true);
    QCOMPARE(m_crontab->installs(), installs);
    QVERIFY(m_data->settings()->value(QStringLiteral("Feed/CheckOnSystemIdle")).toBool());
    dialog->close();
}

void FeedsPageTest::refusedInstallPutsTheBoxBack()
{
    // Every install is refused, so checking the box cannot reach the table.
    m_crontab->setInstallRefused(true);
    QPointer<Settings> dialog = Open();
    // Answers with OK the message that the refusal raises; seen and pending() then tell how many
    // messages it met and how many are left.
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    dialog->ui.systemStart->setChecked(true);
    // The box goes back to unchecked, exactly one message was shown and answered, and no table
    // exists.
    QVERIFY(!dialog->ui.systemStart->isChecked());
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(!m_crontab->hasTable());
    dialog->close();
}

void FeedsPageTest::scheduleControls()
{
    m_crontab->setTable(UserLine);
    QPointer<Settings> dialog = Open();
    QCOMPARE(dialog->ui.rssHoursInterval->maximum(), 23.0);
    // The interval is disabled while hourly checking is off; the value set here is used once
    // hourly is checked.
    QVERIFY(!dialog->ui.rssHoursInterval->isEnabled());
    dialog->ui.rssHoursInterval->setValue(6);
    dialog->ui.checkHourly->setChecked(true);
    QVERIFY(dialog->ui.rssHoursInterval->isEnabled());
    // Schedule changes from these controls are queued, unlike the start-up boxes, so the queue is
    // drained before the table is read.
    QtSystemTaskScheduler::WaitForQueued();
    const QByteArray hourly = OwnEntry("0 */6 * * *", "check-feed", "Zevra feed check");
    QCOMPARE(m_crontab->table(), UserLine + hourly);
    QCOMPARE(m_data->settings()->value(QStringLiteral("Feed/HoursInterval")).toDouble(), 6.0);
    QVERIFY(m_data->settings()->value(QStringLiteral("Feed/CheckHourly")).toBool());

    dialog->ui.checkTime->setTime(QTime(7, 5));
    // Item 0 is Monday and item 6 is Sunday, which gives "1,0" in the line and the two day names
    // in the store.
    dialog->ui.checkDays->setItemCheckState(0, Qt::Checked);
    dialog->ui.checkDays->setItemCheckState(6, Qt::Checked);
    // Checking the daily box writes the weekly entry with the chosen time and days, next to the
    // hourly one.
    dialog->ui.checkDaily->setChecked(true);
    QtSystemTaskScheduler::WaitForQueued();
    QCOMPARE(
        m_crontab->table(), UserLine + hourly + OwnEntry("5 7 * * 1,0", "check-feed", "Zevra feed check (weekly)"));
    QCOMPARE(m_data->settings()->value(QStringLiteral("Feed/CheckDays")).toStringList(),
        QStringList({ "Monday", "Sunday" }));
    QCOMPARE(m_data->settings()->value(QStringLiteral("Feed/CheckTime")).toTime(), QTime(7, 5));

    // Turning both off removes both entries and leaves only the user's line.
    dialog->ui.checkHourly->setChecked(false);
    dialog->ui.checkDaily->setChecked(false);
    QtSystemTaskScheduler::WaitForQueued();
    QCOMPARE(m_crontab->table(), UserLine);
    SaveScreenshot(dialog, QStringLiteral("settings-feeds-schedule"));
    dialog->close();
}

QTEST_MAIN(FeedsPageTest)
#include "tst_feedspage.moc"
