// The combo box of check boxes that holds the week days of the feed check.
#include "widgets/QxtCheckComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace {
// The seven items every test adds, in row order; the edit text and checkedItems() list days in
// this row order, not in the order they were checked.
const QStringList Days = { "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday" };

// Clicks an item of the open list, as a user does.
void clickItem(QxtCheckComboBox &combo, int row)
{
    // Qt's own item view of the popup, the one the user clicks in; its viewport takes the mouse
    // events.
    QAbstractItemView *view = combo.view();
    // The centre of the row's rectangle, in viewport coordinates, so the click lands inside that
    // row whatever the row height.
    const QPoint where = view->visualRect(view->model()->index(row, 0)).center();
    // Moving there first makes this row the hovered one; togglesFromThePopup relies on that when
    // Return acts on the row last clicked.
    QTest::mouseMove(view->viewport(), where);
    // Each event waits longer than the double-click interval, so two clicks on one row in a row
    // are two single clicks, each a toggle, and never a double click.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, where, QApplication::doubleClickInterval() + 10);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, where, QApplication::doubleClickInterval() + 10);
}
} // namespace

// Qt Test case for the check combo box; each private slot runs as one test, and a slot ending in
// _data supplies the rows its namesake runs once per row.
class CheckComboBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void separatorAndDefaultText();
    void setCheckedItems_data();
    void setCheckedItems();
    void togglesFromThePopup();
    void closedBoxDoesNotToggle_data();
    void closedBoxDoesNotToggle();
    void upOpensThePopup();
    void fieldTakesNoTyping();
};

// The "several" row checks rows 4, 0 and 2 yet expects "Monday, Wednesday, Friday", which proves
// the text follows row order.
void CheckComboBoxTest::text_data()
{
    QTest::addColumn<QList<int>>("checkOrder");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QList<int> {} << "";
    QTest::newRow("one") << QList<int> { 2 } << "Wednesday";
    QTest::newRow("several, in row order") << QList<int> { 4, 0, 2 } << "Monday, Wednesday, Friday";
}

void CheckComboBoxTest::text()
{
    QFETCH(QList<int>, checkOrder);
    QFETCH(QString, text);
    QxtCheckComboBox combo;
    combo.addItems(Days);
    // The spy starts after addItems, so only the check changes below count: one signal per check,
    // three for the "several" row.
    QSignalSpy changed(&combo, &QxtCheckComboBox::checkedItemsChanged);
    for (int row : checkOrder)
        combo.setItemCheckState(row, Qt::Checked);
    QCOMPARE(combo.lineEdit()->text(), text);
    QCOMPARE(combo.checkedItems().join(", "), text);
    QCOMPARE(changed.count(), checkOrder.size());
    if (!checkOrder.isEmpty()) {
        // The signal carries the checked list as its first argument, and it matches checkedItems()
        // after the last check.
        QCOMPARE(changed.last().first().toStringList(), combo.checkedItems());
        // Unchecking the first leaves the rest.
        combo.setItemCheckState(checkOrder.first(), Qt::Unchecked);
        QVERIFY(!combo.checkedItems().contains(Days.at(checkOrder.first())));
        QCOMPARE(combo.itemCheckState(checkOrder.first()), Qt::Unchecked);
    }
    // An index that names no item changes nothing.
    combo.setItemCheckState(99, Qt::Checked);
    // Row 99 lies past the seven items; asking its state gives Unchecked rather than failing.
    QCOMPARE(combo.itemCheckState(99), Qt::Unchecked);
}

void CheckComboBoxTest::separatorAndDefaultText()
{
    QxtCheckComboBox combo;
    combo.addItems(Days);
    combo.setDefaultText("never");
    QCOMPARE(combo.lineEdit()->text(), QString("never"));
    combo.setCheckedItems({ "Monday", "Sunday" });
    QCOMPARE(combo.lineEdit()->text(), QString("Monday, Sunday"));

    QSignalSpy changed(&combo, &QxtCheckComboBox::checkedItemsChanged);
    // A new separator rewrites the text and emits checkedItemsChanged once, though no check
    // changed.
    combo.setSeparator(" + ");
    QCOMPARE(combo.lineEdit()->text(), QString("Monday + Sunday"));
    QCOMPARE(changed.count(), 1);
    // Setting the same separator or default text again emits nothing, so the count stays at 1.
    combo.setSeparator(" + ");
    combo.setDefaultText("never");
    QCOMPARE(changed.count(), 1);
    // The separator is also readable as a Qt property.
    QCOMPARE(combo.property("separator").toString(), QString(" + "));
}

void CheckComboBoxTest::setCheckedItems_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("checked");
    // Friday is checked beforehand on the next lines; "two" adds Sunday and Tuesday, giving
    // Tuesday, Friday, Sunday. Names must match whole and in case, so the other rows add nothing.
    QTest::newRow("two") << QStringList { "Sunday", "Tuesday" } << QStringList { "Tuesday", "Friday", "Sunday" };
    QTest::newRow("unknown") << QStringList { "Someday" } << QStringList { "Friday" };
    QTest::newRow("other case") << QStringList { "monday" } << QStringList { "Friday" };
    QTest::newRow("part of a name") << QStringList { "Mon" } << QStringList { "Friday" };
    QTest::newRow("none") << QStringList {} << QStringList { "Friday" };
}

void CheckComboBoxTest::setCheckedItems()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, checked);
    QxtCheckComboBox combo;
    combo.addItems(Days);
    // Row 4 is Friday.
    combo.setItemCheckState(4, Qt::Checked); // kept: setCheckedItems only adds
    combo.setCheckedItems(items);
    QCOMPARE(combo.checkedItems(), checked);
    QCOMPARE(combo.property("checkedItems").toStringList(), checked);
}

void CheckComboBoxTest::togglesFromThePopup()
{
    QWidget window;
    // The box sits in a shown window so the popup can open and take real mouse events.
    auto *combo = new QxtCheckComboBox(&window);
    combo->addItems(Days);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    combo->showPopup();
    // The popup shows asynchronously, so the check is retried for up to 2000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(combo->view()->isVisible(), 2000);

    QSignalSpy changed(combo, &QxtCheckComboBox::checkedItemsChanged);
    clickItem(*combo, 3);
    clickItem(*combo, 1);
    // The list stays open for the next click.
    QVERIFY(combo->view()->isVisible());
    QCOMPARE(combo->checkedItems(), (QStringList { "Tuesday", "Thursday" }));
    QCOMPARE(combo->lineEdit()->text(), QString("Tuesday, Thursday"));
    QCOMPARE(changed.count(), 2);

    clickItem(*combo, 3);
    QCOMPARE(combo->checkedItems(), QStringList { "Tuesday" });
    QCOMPARE(combo->lineEdit()->text(), QString("Tuesday"));

    // Return toggles the highlighted day, as a keyboard user needs, and
    // closes the list.
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!combo->view()->isVisible(), 2000);
    QCOMPARE(combo->checkedItems(), (QStringList { "Tuesday", "Thursday" }));
    // Return keeps the item count at seven: no edit text is inserted as an item.
    QCOMPARE(combo->count(), Days.size());
}

void CheckComboBoxTest::closedBoxDoesNotToggle_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::newRow("wheel down") << "wheel down";
    QTest::newRow("wheel up") << "wheel up";
    QTest::newRow("page down") << "PageDown";
    QTest::newRow("page up") << "PageUp";
}

void CheckComboBoxTest::closedBoxDoesNotToggle()
{
    QFETCH(QString, gesture);
    QWidget window;
    auto *combo = new QxtCheckComboBox(&window);
    combo->addItems(Days);
    combo->setCheckedItems({ "Wednesday" });
    // Row 2 is Wednesday, the checked day, so a wheel step or page key that moved the current row
    // would have a row to leave.
    combo->setCurrentIndex(2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    combo->setFocus();
    QSignalSpy changed(combo, &QxtCheckComboBox::checkedItemsChanged);

    if (gesture.startsWith("wheel")) {
        // 120 is one wheel notch in Qt's angle delta units; negative y scrolls down.
        const int delta = gesture.endsWith("down") ? -120 : 120;
        const QPoint at = combo->rect().center();
        QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
    } else {
        // Keys reach the box through its edit field, which has the focus.
        QTest::keyClick(combo->lineEdit(), gesture == "PageDown" ? Qt::Key_PageDown : Qt::Key_PageUp);
    }
    QVERIFY(!combo->view()->isVisible());
    QCOMPARE(combo->checkedItems(), QStringList { "Wednesday" });
    QCOMPARE(combo->lineEdit()->text(), QString("Wednesday"));
    // No signal: a closed box changes no check by wheel or paging.
    QCOMPARE(changed.count(), 0);
}

void CheckComboBoxTest::upOpensThePopup()
{
    QWidget window;
    auto *combo = new QxtCheckComboBox(&window);
    combo->addItems(Days);
    combo->setCurrentIndex(3);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Up);
    QTRY_VERIFY_WITH_TIMEOUT(combo->view()->isVisible(), 2000);
    // Up opens the list without moving the current row or checking it.
    QCOMPARE(combo->currentIndex(), 3);
    QVERIFY(combo->checkedItems().isEmpty());

    // Escape closes it and is not swallowed.
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!combo->view()->isVisible(), 2000);

    // So does a click beside the list, which the open list receives.
    combo->showPopup();
    QTRY_VERIFY_WITH_TIMEOUT(combo->view()->isVisible(), 2000);
    // (-20, -20) is outside the popup's window, relative to it; the open popup still receives the
    // click and closes on it.
    QTest::mouseClick(combo->view()->window(), Qt::LeftButton, {}, QPoint(-20, -20));
    QTRY_VERIFY_WITH_TIMEOUT(!combo->view()->isVisible(), 2000);
    QVERIFY(combo->checkedItems().isEmpty());
}

void CheckComboBoxTest::fieldTakesNoTyping()
{
    QxtCheckComboBox combo;
    combo.addItems(Days);
    combo.setCheckedItems({ "Friday" });
    // The edit field only shows the checked days; the typing and Return below leave "Friday" and
    // add no item.
    QVERIFY(combo.lineEdit()->isReadOnly());
    QTest::keyClicks(combo.lineEdit(), "Someday");
    QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    QCOMPARE(combo.lineEdit()->text(), QString("Friday"));
    QCOMPARE(combo.count(), Days.size());
    QCOMPARE(combo.insertPolicy(), QComboBox::NoInsert);
}

// QTEST_MAIN builds the QApplication these widget tests need; the .moc include gives moc's output
// for the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(CheckComboBoxTest)
#include "tst_checkcombobox.moc"
