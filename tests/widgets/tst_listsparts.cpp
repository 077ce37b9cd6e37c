// The pieces around the lists: the progress and selection painting, texts
// fitted around the part a cell keeps whole, the header's check box and
// column menu, the header button, the key filter, the folder fields' menus
// and the group box title.
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/TestDataFolder.h"
#include "support/UrlCapture.h"
#include "widgets/FittedText.h"
#include "widgets/ItemProgressBar.h"
#include "widgets/KeyEventFilter.h"
#include "widgets/MyComboEdit.h"
#include "widgets/MyGroupBox.h"
#include "widgets/MyHeaderButton.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyLineEdit.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"
#include "widgets/ProgressDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {
// The grey of the frame the list draws around its own progress bar, checked at x = 1 and at the
// cell's last column.
const QRgb FrameGrey = qRgb(109, 109, 109);
// The colour of the line the list draws along a selected row when it paints its own items rather
// than the style's.
const QRgb SelectionLine = qRgb(10, 36, 106);

// Opens a context menu with `open`, records its entries ("-" for a
// separator, "[x] " or "[ ] " before a checkable one) and picks `choose`,
// or closes the menu when no entry has that text.
QStringList RunMenu(const std::function<void()> &open, const QString &choose = QString())
{
    // Filled by the timer's lambda, which captures it by reference, and returned once `open` has
    // come back.
    QStringList seen;
    QTimer poll; // stops with this function, so it never outlives `seen`
    poll.setInterval(10);
    // Each tick looks for an active popup; until one appears the tick does nothing, so the menu
    // can show at any time while `open` runs.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopping first means a menu is read only once, even if further ticks come while it
        // closes.
        poll.stop();
        QAction *pick = nullptr;
        for (QAction *action : menu->actions()) {
            QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
            if (action->isCheckable())
                text.prepend(action->isChecked() ? "[x] " : "[ ] ");
            seen << text;
            // The match uses the bare action text, so `choose` is given without the "[x] " or "[ ]
            // " prefix that `seen` gets.
            if (!choose.isEmpty() && action->text() == choose)
                pick = action;
        }
        // Return on the active action triggers it and closes the menu; with no match the menu is
        // closed, so no entry fires.
        if (pick) {
            menu->setActiveAction(pick);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    poll.start();
    // A menu that never showed up must not hold the test forever.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    guard.start(5000);
    // Both timers are started before `open`, so they can fire while it is still running; both are
    // stopped when the function returns.
    open();
    return seen;
}

// Sends a synchronous mouse context menu event at (5, 5) in the widget, with the matching global
// position.
void ContextMenuOn(QWidget *widget)
{
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
}

// Lists the entries of the edit's standard context menu in RunMenu's format, with "-" for
// separators and no check prefix; the caller owns the created menu, so the unique_ptr deletes it.
QStringList StandardEntries(QLineEdit *edit)
{
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Matches a loose band of teal: red below 60, green above 60 and green and blue within 20 of each
// other.
bool IsTeal(QRgb pixel)
{
    return qRed(pixel) < 60 && qGreen(pixel) > 60 && qAbs(qGreen(pixel) - qBlue(pixel)) < 20;
}

// Scans column by column from the left, so the first hit is the smallest x of any matching pixel
// in any row; -1 when there is none.
int LeftmostTeal(const QImage &image)
{
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (IsTeal(image.pixel(x, y)))
                return x;
        }
    }
    return -1;
}

// Counts the white pixels, the text drawn over the fill, in a rectangle.
int WhitePixels(const QImage &image, const QRect &rect)
{
    // Both bounds are inclusive, since QRect's right() and bottom() are the last pixels inside;
    // the rectangle must lie within the image.
    int count = 0;
    for (int x = rect.left(); x <= rect.right(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            count += image.pixel(x, y) == qRgb(255, 255, 255);
    }
    return count;
}

// Records the keys that reach it.
class KeyRecorder : public QObject
{
public:
    // Keys in the order they arrived, only those that got past the installed filters.
    QList<int> keys;
    // Counts Drop events that reach the object.
    int drops = 0;

    // Event filters run before event(), so a key the filter eats never shows up here; handing on
    // to QObject::event keeps the default handling.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent *>(event)->key();
        if (event->type() == QEvent::Drop)
            ++drops;
        return QObject::event(event);
    }
};
} // namespace

// Each private slot is a Qt Test function; a slot with a `_data` twin runs once per row, with init
// before and cleanup after each run.
class ListPartsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void picturesLoad();
    void progressBar_data();
    void progressBar();
    void systemProgressBar();
    void selectionBand_data();
    void selectionBand();
    void appearanceReadAtPaint();
    void fittedText_data();
    void fittedText();
    void fittedTextKeepsTheCountdown_data();
    void fittedTextKeepsTheCountdown();
    void fittedTextIsPainted();
    void headerCheckBox_data();
    void headerCheckBox();
    void columnMenu();
    void roundedPath_data();
    void roundedPath();
    void headerButtonPaint();
    void keyFilter_data();
    void keyFilter();
    void keyFilterDrops();
    void folderMenu_data();
    void folderMenu();
    void lineEditFocus();
    void groupBoxTitle_data();
    void groupBoxTitle();

private:
    // Builds a new three-column list held in m_list, one row per bar; each call deletes the list
    // from the previous call.
    MyListWidget *ProgressList(const QList<ItemProgressBar> &bars);
    // Paints one cell through the list's progress delegate into an image of the given width and
    // one row high, without showing the list.
    QImage PaintCell(MyListWidget *list, int row, int column, QStyle::State state, int width = 200);

    // Gives each test a fresh data folder whose settings() the appearance tests write to.
    std::unique_ptr<TestDataFolder> m_data;
    // Owns the list from ProgressList until the next call or cleanup.
    std::unique_ptr<MyListWidget> m_list;
    // A temporary folder that exists during a test, used as the existing folder in folderMenu.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void ListPartsTest::init()
{
    // QSignalSpy needs the orientation type registered by this name to record the orientation
    // argument of the header's section signals.
    qRegisterMetaType<Qt::Orientation>("Qt::Orientation");
    // Each run gets a fresh data folder and reset program state, so settings written by one test
    // do not reach the next.
    m_data.reset(new TestDataFolder);
    ResetProgramState();
    m_dir.reset(new QTemporaryDir);
}

void ListPartsTest::cleanup()
{
    // The list is released first, then the temporary folder and the data folder.
    m_list.reset();
    m_dir.reset();
    m_data.reset();
}

MyListWidget *ListPartsTest::ProgressList(const QList<ItemProgressBar> &bars)
{
    m_list.reset(new MyListWidget);
    m_list->setHeaderLabels({ "Name", "Progress", "Status" });
    for (const ItemProgressBar &bar : bars) {
        auto *item = new MyListWidgetItem(m_list.get());
        item->setText(0, "file");
        // The bar itself goes into DisplayRole of column 1 as a QVariant, which the delegate
        // paints as a bar; columns 0 and 2 hold plain text.
        item->setData(1, Qt::DisplayRole, QVariant::fromValue(bar));
        item->setText(2, "Done");
    }
    return m_list.get();
}

QImage ListPartsTest::PaintCell(MyListWidget *list, int row, int column, QStyle::State state, int width)
{
    // Magenta marks any pixel the delegate leaves unpainted.
    QImage image(width, MyListWidget::RowHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = image.rect();
    option.state = QStyle::State_Enabled | state;
    option.widget = list;
    // BeginPaint is called before every paint here; rows, columns and state come from the caller,
    // with State_Enabled always added.
    list->progressDelegate()->BeginPaint();
    list->progressDelegate()->paint(&painter, option, list->model()->index(row, column));
    return image;
}

void ListPartsTest::picturesLoad()
{
    // The track picture and the two fill pictures, one used for a finished bar and one for an
    // unfinished one.
    for (const char *name : { ":/Zevra/pbg", ":/Zevra/pfgg", ":/Zevra/pfgb" }) {
        const QPixmap picture(QString::fromLatin1(name));
        QVERIFY2(!picture.isNull(), name);
        QCOMPARE(picture.height(), 13); // the track's height in a 21 px row
    }
}

void ListPartsTest::progressBar_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("leftFilled");
    QTest::addColumn<bool>("rightFilled");

    QTest::newRow("0") << 0 << false << false << false;
    QTest::newRow("50") << 50 << false << true << false;
    QTest::newRow("100") << 100 << false << true << true;
    QTest::newRow("150 drawn as 100") << 150 << false << true << true;
    QTest::newRow("finished 50") << 50 << true << true << false;
    QTest::newRow("finished 100") << 100 << true << true << true;
}

void ListPartsTest::progressBar()
{
    QFETCH(int, percent);
    QFETCH(bool, finished);
    QFETCH(bool, leftFilled);
    QFETCH(bool, rightFilled);

    ItemProgressBar bar;
    // 150 still fits in quint8, so the out-of-range row reaches the delegate unchanged.
    bar.percent = quint8(percent);
    bar.finished = finished;
    MyListWidget *list = ProgressList({ bar });
    const int width = 200;
    const QImage cell = PaintCell(list, 0, 1, QStyle::State_None, width);

    // The bar sits 2 px down in the cell; its track starts at (2, 2) of
    // the bar, where the pictures are tiled from.
    const QImage track = QPixmap(":/Zevra/pbg").toImage();
    const QImage fill = QPixmap(finished ? ":/Zevra/pfgg" : ":/Zevra/pfgb").toImage();
    // Row 3 of the bar, which itself sits 2 px down in the cell.
    const int y = 2 + 3;
    // The picture pixel expected at cell x when the pictures are tiled from (2, 4); for x = 4 and
    // y = 5 that is picture pixel (2 mod width, 1).
    const auto expected = [&](int x, bool filled) {
        const QImage &picture = filled ? fill : track;
        return picture.pixel((x - 2) % picture.width(), (y - 4) % picture.height());
    };
    // At x = 4 any percent above 0 is filled; near the right end only a full bar is.
    QCOMPARE(cell.pixel(4, y), expected(4, leftFilled));
    QCOMPARE(cell.pixel(width - 5, y), expected(width - 5, rightFilled));
    // The frame's left and right columns are grey at mid height whatever the percent.
    QCOMPARE(cell.pixel(1, 10), FrameGrey);
    QCOMPARE(cell.pixel(width - 1, 10), FrameGrey);

    // The last filled column: 50% of a 200 px cell gives int(0.5 × 197) + 1 = 99, and 150% is
    // clamped to 100, giving 198.
    const int fillEnd = int(qMin(percent, 100) / 100.0f * (width - 3)) + 1;
    const QRect filled(QPoint(2, 4), QPoint(fillEnd, MyListWidget::RowHeight - 5));
    // An empty bar has no white pixel anywhere in the cell; a finished bar has none over the fill,
    // while an unfinished one shows some.
    if (percent == 0)
        QCOMPARE(WhitePixels(cell, cell.rect()), 0);
    else if (finished)
        QCOMPARE(WhitePixels(cell, filled), 0); // grey text only
    else
        QVERIFY(WhitePixels(cell, filled) > 0); // the text over the fill reads white

    // Over 100 the cell must be pixel for pixel the cell painted at exactly 100.
    if (percent > 100) {
        bar.percent = 100;
        list->topLevelItem(0)->setData(1, Qt::DisplayRole, QVariant::fromValue(bar));
        QCOMPARE(cell, PaintCell(list, 0, 1, QStyle::State_None, width));
    }
}

void ListPartsTest::systemProgressBar()
{
    // With the system progress bar on, neither the fill picture nor the grey frame is used.
    m_data->settings()->setValue("Appearance/SystemProgressBar", true);
    ItemProgressBar bar;
    bar.percent = 150;
    MyListWidget *list = ProgressList({ bar });
    const QImage cell = PaintCell(list, 0, 1, QStyle::State_None);
    const QImage fill = QPixmap(":/Zevra/pfgb").toImage();
    QVERIFY(cell.pixel(4, 5) != fill.pixel(0, 1));
    QVERIFY(cell.pixel(1, 10) != FrameGrey);
    // This ProgressList call deletes the list from above, which is not used again; a bar at 150%
    // must still look unlike a default ItemProgressBar.
    QVERIFY(cell != PaintCell(ProgressList({ ItemProgressBar() }), 0, 1, QStyle::State_None));
}

void ListPartsTest::selectionBand_data()
{
    QTest::addColumn<bool>("systemItems");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("leftLine");
    QTest::addColumn<bool>("rightLine");

    // The left line shows only in column 0 and the right one only in the last column; with system
    // items there is no line at all.
    QTest::newRow("first column") << false << 0 << true << false;
    QTest::newRow("middle column") << false << 1 << false << false;
    QTest::newRow("last column") << false << 2 << false << true;
    QTest::newRow("system items") << true << 0 << false << false;
}

void ListPartsTest::selectionBand()
{
    QFETCH(bool, systemItems);
    QFETCH(int, column);
    QFETCH(bool, leftLine);
    QFETCH(bool, rightLine);

    m_data->settings()->setValue("Appearance/SystemListItems", systemItems);
    MyListWidget *list = ProgressList({ ItemProgressBar() });
    list->topLevelItem(0)->setText(1, "text"); // a plain cell: no bar is drawn
    const int width = 120;
    // Selected and focused, so the list's selection band, if drawn, lines the cell.
    const QImage cell = PaintCell(list, 0, column, QStyle::State_Selected | QStyle::State_HasFocus, width);

    // The top and bottom rows carry the line unless system items are on.
    QCOMPARE(cell.pixel(width / 2, 0) == SelectionLine, !systemItems);
    QCOMPARE(cell.pixel(width / 2, MyListWidget::RowHeight - 1) == SelectionLine, !systemItems);
    QCOMPARE(cell.pixel(1, 10) == SelectionLine, leftLine);
    QCOMPARE(cell.pixel(width - 1, 10) == SelectionLine, rightLine);
    // The top-left corner is on the line only for columns after the first; column 0 has its left
    // line inset at x = 1, so pixel (0, 0) stays off it.
    QCOMPARE(cell.pixel(0, 0) == SelectionLine, !systemItems && column != 0);
    QVERIFY(cell.pixel(1, 10) != FrameGrey);
}

// The same shown list changes look when the setting flips, so the setting is read at paint time
// and not when the list is built.
void ListPartsTest::appearanceReadAtPaint()
{
    MyListWidget *list = ProgressList({ ItemProgressBar(), ItemProgressBar() });
    list->resize(300, 120);
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    list->selectRow(1);
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    const auto framed = [&] {
        // grab() repaints the viewport, so each call sees the current setting; row 1 is selected
        // and its top edge is checked 50 px in.
        const QImage shot = list->viewport()->grab().toImage();
        return shot.pixel(row.left() + 50, row.top()) == SelectionLine;
    };

    m_data->settings()->setValue("Appearance/SystemListItems", false);
    QVERIFY(framed());
    m_data->settings()->setValue("Appearance/SystemListItems", true);
    QVERIFY(!framed());
}

// Each row gives a text, the part to keep whole, a sample whose width plus 2 px sets the room, and
// the expected form.
void ListPartsTest::fittedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("room"); // the width of this text, and 2 px
    // "whole"; "cut": its end cut, as the style cuts a cell's text; "end":
    // all up to the kept part whole, the rest cut; "middle": what comes
    // before the kept part shortened in its middle; "squeezed": that down
    // to its first character and the kept part shortened in its middle,
    // the rest cut.
    QTest::addColumn<QString>("form");
    // A failure whose cause sits inside brackets after what happened, followed by a countdown.
    const QString full = "Transfer error (the disk is full, folder /home/jan/Downloads). Reconnect in 9 min 58 s";
    const QString local
        = "Cannot open file on local disk. (Read-only file system, folder /home/jan/Downloads). Reconnect in 9 min";
    QTest::newRow("fits") << "Connecting..." << QString() << "Connecting..."
                          << "whole";
    QTest::newRow("what and why, the rest cut") << full << "the disk is full"
                                                << "Transfer error (the disk is full, fo"
                                                << "end";
    QTest::newRow("what shortened in its middle") << local << "Read-only file system"
                                                  << "Cannot o\u2026 (Read-only file system\u2026"
                                                  << "middle";
    QTest::newRow("nothing after the cause") << "Failed for a reason: the disk is full"
                                             << "the disk is full"
                                             << "Fail\u2026: the disk is full"
                                             << "middle";
    QTest::newRow("kept part first") << "Requested file doesn't exist. Reconnect in 5 s"
                                     << "Requested file doesn't exist."
                                     << "Requested file doesn't exist. Re"
                                     << "end";
    // Too narrow for what the middle of what happened leaves of it: its
    // first character stays, and the cause whole.
    QTest::newRow("cause whole behind the first character")
        << "Cannot open file on local disk. (the folder was replaced since it was chosen, folder /home/jan/dl)"
        << "the folder was replaced since it was chosen"
        << "C\u2026the folder was replaced since it was chosen\u2026"
        << "middle";
    QTest::newRow("cause too wide behind any of what happened") << local << "Read-only file system"
                                                                << "Read-only file system"
                                                                << "squeezed";
    QTest::newRow("kept part first, too wide for it alone") << "Chosen folder replaced: /home/jan/dl"
                                                            << "Chosen folder replaced"
                                                            << "Chosen folder rep"
                                                            << "squeezed";
    QTest::newRow("no part kept") << full << QString() << "Transfer error (the"
                                  << "cut";
    QTest::newRow("kept part not in the text") << full << "gone"
                                               << "Transfer error (the"
                                               << "cut";
}

// Why a transfer failed stays whole in a narrow cell, after at least the
// start of what happened; the tooltip has the rest.
void ListPartsTest::fittedText()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QFETCH(QString, room);
    QFETCH(QString, form);
    const QFontMetrics metrics(QApplication::font());
    const int width = metrics.horizontalAdvance(room) + 2;
    // Only the kept part is given; the two other parts of TextParts stay empty here.
    const QString shown = FittedText(text, TextParts { kept, {}, {} }, metrics, width);
    const QString ellipsis(QChar(0x2026));
    // Every form must fit the room, measured with the same metrics.
    QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
    if (form == "whole") {
        QCOMPARE(shown, text);
    } else if (form == "cut") {
        // Without a usable kept part the result is exactly Qt's right elision at the same width.
        QCOMPARE(shown, metrics.elidedText(text, Qt::ElideRight, width));
    } else if (form == "squeezed") {
        // Squeezed keeps the first character of the text and both ends of the kept part; it has
        // two ellipses when the text starts with the kept part and three otherwise, as in the row
        // whose cause is too wide.
        QVERIFY2(shown.startsWith(text.at(0)) && shown.contains(kept.left(2)) && shown.contains(kept.right(2))
                && shown.count(ellipsis) == (text.startsWith(kept) ? 2 : 3),
            qPrintable(shown));
    } else {
        // The text before the kept part; "end" keeps it whole in front of the kept part, while
        // "middle" shortens it, so an ellipsis comes before the kept part.
        const QString head = text.left(text.indexOf(kept));
        QVERIFY2(shown.contains(kept) && shown.startsWith(text.at(0)), qPrintable(shown));
        // A trailing ellipsis appears only when something follows the kept part; in "nothing after
        // the cause" the text ends with it, so there is none.
        QCOMPARE(shown.endsWith(ellipsis), !text.endsWith(kept));
        QCOMPARE(shown.startsWith(head + kept), form == "end");
        if (form == "middle")
            QVERIFY2(shown.indexOf(ellipsis) < shown.indexOf(kept), qPrintable(shown));
    }
}

void ListPartsTest::fittedTextKeepsTheCountdown_data()
{
    QTest::addColumn<QString>("room"); // the width of this text, and 2 px
    // What gave way: "the folder", in its middle; "what follows the cause",
    // at its end; "what happened", in its middle, behind its first
    // character; "the countdown's words", at their end; "the cause", in its
    // middle.
    QTest::addColumn<QString>("gave");
    // Rows run from widest to narrowest, each room one step narrower than the last.
    QTest::newRow("the folder") << "Transfer error (the disk is full, folder /home/jan/Down\u2026). Reconnect in 9m:59s"
                                << "the folder";
    QTest::newRow("what follows the cause") << "Transfer error (the disk is full, fol\u2026 Reconnect in 9m:59s"
                                            << "what follows the cause";
    QTest::newRow("what happened") << "Tra\u2026 (the disk is full\u2026 Reconnect in 9m:59s"
                                   << "what happened";
    QTest::newRow("the countdown's words") << "T\u2026the disk is full\u2026 Rec\u2026 9m:59s"
                                           << "the countdown's words";
    QTest::newRow("the cause") << "T\u2026the d\u2026full\u2026 \u2026 9m:59s"
                               << "the cause";
}

// A failure's countdown stays whole beside its cause, however narrow the
// cell: the folder gives way first, then the rest of what happened.
void ListPartsTest::fittedTextKeepsTheCountdown()
{
    QFETCH(QString, room);
    QFETCH(QString, gave);
    const QString folder = "/home/jan/Downloads/holiday photos";
    const QString failure = "Transfer error (the disk is full, folder " + folder + ").";
    const QString countdown = " Reconnect in 9m:59s";
    // In the last two rows the countdown's words give way too, so only " 9m:59s" must end the
    // text.
    const bool words = gave != "the countdown's words" && gave != "the cause";
    // The cause to keep, the folder that may shrink first, and the whole failure text before the
    // countdown.
    const TextParts parts { "the disk is full", folder, failure };
    const QFontMetrics metrics(QApplication::font());
    const int width = metrics.horizontalAdvance(room) + 2;
    const QString shown = FittedText(failure + countdown, parts, metrics, width);
    QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
    QVERIFY2(shown.endsWith(words ? countdown : " 9m:59s") && shown.startsWith('T'), qPrintable(shown));
    // The cause stays whole in every row but the narrowest.
    QCOMPARE(shown.contains(parts.kept), gave != "the cause");
    const QString head = "Transfer error (" + parts.kept;
    // "Transfer error (" and the cause stay whole at the start only while the folder and what
    // follows the cause are giving way.
    QCOMPARE(shown.startsWith(head), gave == "the folder" || gave == "what follows the cause");
    // The folder shows its start and its end while it gives way.
    QCOMPARE(shown.contains(", folder /home/") && shown.contains("photos)."), gave == "the folder");
}

// A cell that keeps a part whole is painted with the fitted text, as a
// cell holding that text alone is.
void ListPartsTest::fittedTextIsPainted()
{
    MyListWidget *list = ProgressList({ ItemProgressBar(), ItemProgressBar() });
    const QString text
        = "Cannot open file on local disk. (Read-only file system, folder /home/jan). Reconnect in 9 min";
    const QString kept = "Read-only file system";
    QTreeWidgetItem *failing = list->topLevelItem(0);
    failing->setText(2, text);
    failing->setData(2, MyListWidgetItem::KeepWholeRole, kept);
    // Room for a shortened failure and its cause, plus 20 px, so the fitted text differs from the
    // full text.
    const int width = QFontMetrics(list->font()).horizontalAdvance("Cannot open… (" + kept + "…") + 20;
    const QImage painted = PaintCell(list, 0, 2, QStyle::State_None, width);

    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = QRect(0, 0, width, MyListWidget::RowHeight);
    option.widget = list;
    // ShownText gets an option with the same rectangle PaintCell uses, so it fits the text to the
    // same width.
    const QString shown = list->progressDelegate()->ShownText(option, list->model()->index(0, 2));
    QVERIFY2(shown != text && shown.contains(kept), qPrintable(shown));
    // Row 1 holds the fitted text as plain text with no kept part; equal images mean the delegate
    // paints what ShownText returns.
    list->topLevelItem(1)->setText(2, shown);
    QCOMPARE(painted, PaintCell(list, 1, 2, QStyle::State_None, width));
}

void ListPartsTest::headerCheckBox_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // A click moves unchecked to checked and both checked and partly checked to unchecked.
    QTest::newRow("unchecked") << 0 << 1;
    QTest::newRow("checked") << 1 << 0;
    QTest::newRow("partly checked") << 2 << 0;
}

void ListPartsTest::headerCheckBox()
{
    QFETCH(int, before);
    QFETCH(int, after);

    MyListWidget *list = ProgressList({ ItemProgressBar() });
    MyHeaderView *header = list->header();
    // The check box is switched on through public fields before the header is shown.
    header->showCheckBox = true;
    header->checkBoxOffset = QPoint(3, 0);
    header->checkState = before;
    list->resize(300, 100);
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QSignalSpy changed(header, &MyHeaderView::checkBoxStateChanged);
    const int order = header->sortIndicatorOrder();
    const QPoint onSection0(10, header->height() / 2);

    // A right click on section 0 must not change the state or emit the signal.
    QTest::mouseClick(header->viewport(), Qt::RightButton, Qt::NoModifier, onSection0);
    QCOMPARE(changed.count(), 0);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, onSection0);
    QCOMPARE(header->checkState, after);
    QCOMPARE(changed.count(), 1);
    // The signal carries the new state.
    QCOMPARE(changed.first().first().toInt(), after);
    // Section 0 is the check box, never a sort click.
    QCOMPARE(int(header->sortIndicatorOrder()), order);
    // The screenshot's name carries the state after the click.
    SaveScreenshot(header, QStringLiteral("lists-header-check-%1").arg(after));
}

void ListPartsTest::columnMenu()
{
    MyListWidget *list = ProgressList({ ItemProgressBar() });
    MyHeaderView *header = list->header();
    QSignalSpy aboutToHide(header, &MyHeaderView::sectionAboutToBeHidden);
    QSignalSpy hidden(header, &MyHeaderView::sectionHidden);
    QSignalSpy aboutToShow(header, &MyHeaderView::sectionAboutToBeShown);
    QSignalSpy shown(header, &MyHeaderView::sectionShown);
    // Mouse context menus of a scrolling view arrive through its viewport.
    const auto open = [&] { ContextMenuOn(header->viewport()); };

    // Each section appears as a checkable entry, checked while shown; choosing "Progress" hides
    // section 1.
    QCOMPARE(RunMenu(open, "Progress"), QStringList({ "[x] Name", "[x] Progress", "[x] Status" }));
    QVERIFY(header->isSectionHidden(1));
    QCOMPARE(aboutToHide.count(), 1);
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(hidden.first().at(0).toInt(), 1);
    // The hide signal carries the section index and the header's orientation.
    QCOMPARE(hidden.first().at(1).toInt(), int(Qt::Horizontal));

    // The same entry now reads unchecked and shows the section again.
    QCOMPARE(RunMenu(open, "Progress"), QStringList({ "[x] Name", "[ ] Progress", "[x] Status" }));
    QVERIFY(!header->isSectionHidden(1));
    QCOMPARE(aboutToShow.count(), 1);
    QCOMPARE(shown.count(), 1);

    // Every section is offered, the last visible one too.
    header->hideSection(0);
    header->hideSection(1);
    RunMenu(open, "Status");
    QVERIFY(header->isSectionHidden(2));

    RunMenu(open);
    // The count stays at two, the menu's hiding of Progress and Status: the direct hideSection
    // calls and a menu closed without a choice add none.
    QCOMPARE(hidden.count(), 2);
}

void ListPartsTest::roundedPath_data()
{
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("used");
    // In these rows the radius used is raised to 5 below it and lowered to 9 above it; 7 is used
    // as given.
    QTest::newRow("0, from roundness 0 or 1") << 0 << 5;
    QTest::newRow("4") << 4 << 5;
    QTest::newRow("7") << 7 << 7;
    QTest::newRow("19, from roundness 20") << 19 << 9;
}

void ListPartsTest::roundedPath()
{
    QFETCH(int, radius);
    QFETCH(int, used);

    const QRect rect(10, 20, 100, 30);
    const QPainterPath path = roundedRectPath(rect, radius);
    // The path starts on the left edge `used` above the bottom at y + height and runs up to `used`
    // below the top; for used 5 that is (10, 45) then (10, 25).
    QCOMPARE(QPointF(path.elementAt(0)), QPointF(10, 50 - used));
    QCOMPARE(QPointF(path.elementAt(1)), QPointF(10, 20 + used));
    // Asking for the radius used yields the same path as the original request.
    QCOMPARE(path, roundedRectPath(rect, used));
}

void ListPartsTest::headerButtonPaint()
{
    const QColor window = QApplication::palette().color(QPalette::Window);
    const QRect clear(10, 4, 30, 6);
    // Renders a fresh button into a transparent image, so any pixel the button leaves unpainted
    // stays fully transparent.
    const auto render = [&](double opacity, bool panel) {
        MyHeaderButton button; // no parent: a button alone paints too
        button.setText(">");
        button.resize(80, 20);
        button.clearRect = clear;
        button.panel = panel;
        // The opacity is read from this dynamic property.
        button.setProperty("myOpacity", opacity);
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };

    const QImage full = render(1.0, false);
    // At full opacity the clear rectangle is filled with the palette's window colour.
    QCOMPARE(full.pixelColor(clear.center()), window);
    const QImage faint = render(0.4, false);
    // At 0.4 the clear rectangle no longer matches the window colour and the button lets the
    // transparent background through.
    QVERIFY(faint.pixelColor(clear.center()) != window);
    QVERIFY(qAlpha(faint.pixel(40, 15)) < 255);
    const QImage panel = render(1.0, true);
    // With the panel on, the area at (60, 15) is painted opaque.
    QCOMPARE(panel.pixelColor(60, 15).alpha(), 255);
    SaveScreenshot(full, "lists-header-button");
}

void ListPartsTest::keyFilter_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<bool>("eaten");

    // "eaten" means the filter consumes the key and reports it through KeyPressed; Return and
    // Enter emit accept but still pass on, while plain C and Control+X pass with no signal.
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << "accept" << false;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "accept" << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "reject" << true;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << "delete" << true;
    QTest::newRow("Control+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << "copy" << true;
    QTest::newRow("C") << int(Qt::Key_C) << 0 << "" << false;
    QTest::newRow("Control+X") << int(Qt::Key_X) << int(Qt::ControlModifier) << "" << false;
}

void ListPartsTest::keyFilter()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, signal);
    QFETCH(bool, eaten);

    KeyRecorder target;
    KeyEventFilter filter;
    target.installEventFilter(&filter);
    QSignalSpy accept(&filter, &KeyEventFilter::AcceptCommand);
    QSignalSpy reject(&filter, &KeyEventFilter::RejectCommand);
    QSignalSpy remove(&filter, &KeyEventFilter::DeleteCommand);
    QSignalSpy copy(&filter, &KeyEventFilter::CopyCommand);
    QSignalSpy pressed(&filter, &KeyEventFilter::KeyPressed);

    // sendEvent is synchronous and passes through the installed filter before the target's
    // event().
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCoreApplication::sendEvent(&target, &press);
    QCOMPARE(accept.count(), signal == "accept" ? 1 : 0);
    QCOMPARE(reject.count(), signal == "reject" ? 1 : 0);
    QCOMPARE(remove.count(), signal == "delete" ? 1 : 0);
    QCOMPARE(copy.count(), signal == "copy" ? 1 : 0);
    QCOMPARE(pressed.count(), eaten ? 1 : 0);
    // KeyPressed names the object the eaten key was aimed at.
    if (eaten)
        QCOMPARE(pressed.first().first().value<QObject *>(), &target);
    // The target records the key exactly when the filter lets it through.
    QCOMPARE(target.keys.isEmpty(), eaten);
}

void ListPartsTest::keyFilterDrops()
{
    KeyRecorder target;
    KeyEventFilter filter;
    target.installEventFilter(&filter);
    QSignalSpy files(&filter, &KeyEventFilter::FilesDropped);

    // Text without URLs: the drag enter stays ignored, yet the drop still emits FilesDropped, with
    // an empty list.
    QMimeData text;
    text.setText("no files here");
    QDragEnterEvent enterText(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Cleared before sending, so only the filter can accept it; QObject::event leaves the flag
    // alone.
    enterText.ignore();
    QCoreApplication::sendEvent(&target, &enterText);
    QVERIFY(!enterText.isAccepted());
    QDropEvent dropText(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &dropText);
    QCOMPARE(files.count(), 1);
    QVERIFY(files.first().first().value<QList<QUrl>>().isEmpty());

    QMimeData urls;
    // The file need not exist; only the URL list is compared.
    urls.setUrls({ QUrl::fromLocalFile("/tmp/zevra_pl.qm") });
    QDragEnterEvent enterUrls(QPoint(1, 1), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    enterUrls.ignore();
    QCoreApplication::sendEvent(&target, &enterUrls);
    QVERIFY(enterUrls.isAccepted());
    QDropEvent dropUrls(QPoint(1, 1), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &dropUrls);
    QCOMPARE(files.count(), 2);
    QCOMPARE(files.last().first().value<QList<QUrl>>(), urls.urls());
    // The filter reports both drops and still lets them through.
    QCOMPARE(target.drops, 2); // drops still reach the object
}

void ListPartsTest::folderMenu_data()
{
    QTest::addColumn<bool>("combo");
    // Each row runs for a plain line edit and for the combo's line edit.
    QTest::addColumn<QString>("text"); // "<dir>" stands for an existing folder
    QTest::addColumn<QString>("defaultText");
    // "Reset" appears when a default text is set and "Open directory" when the text names an
    // existing folder; an empty field gives a lone separator, while a non-folder with no default
    // gives no extra entries.
    QTest::addColumn<QStringList>("head"); // the entries before the standard ones
    QTest::addColumn<QString>("choose");
    // Reset sets the default text, even one that is not a folder; Open directory leaves the text
    // as it was.
    QTest::addColumn<QString>("textAfter");

    for (bool combo : { false, true }) {
        const char *kind = combo ? "combo" : "line";
        QTest::addRow("%s: folder with default", kind)
            << combo << "<dir>"
            << "/default" << QStringList { "Reset", "Open directory", "-" } << "Open directory"
            << "<dir>";
        QTest::addRow("%s: reset to a non-folder", kind) << combo << "nowhere/x"
                                                         << "not a folder" << QStringList { "Reset", "-" } << "Reset"
                                                         << "not a folder";
        QTest::addRow("%s: no default, no folder", kind) << combo << "nowhere/x"
                                                         << "" << QStringList {} << ""
                                                         << "nowhere/x";
        QTest::addRow("%s: empty field", kind) << combo << ""
                                               << "" << QStringList { "-" } << ""
                                               << "";
    }
}

void ListPartsTest::folderMenu()
{
    QFETCH(bool, combo);
    QFETCH(QString, text);
    QFETCH(QString, defaultText);
    QFETCH(QStringList, head);
    QFETCH(QString, choose);
    QFETCH(QString, textAfter);

    // The temporary folder exists for the whole test, so "<dir>" stands for a real folder.
    text.replace("<dir>", m_dir->path());
    textAfter.replace("<dir>", m_dir->path());
    // Collects the URLs the code asks to open, checked at the end.
    UrlCapture opened;
    MyLineEdit line;
    MyComboEdit box;
    // For the combo the menu is opened on its line edit, which also holds the text checked
    // afterwards.
    QLineEdit *edit = combo ? box.lineEdit() : &line;
    if (combo) {
        box.defaultText = defaultText;
        box.setEditText(text);
    } else {
        line.defaultText = defaultText;
        line.setText(text);
    }

    // Unlike the header, the edit takes the context menu event on itself.
    const QStringList entries = RunMenu([&] { ContextMenuOn(edit); }, choose);
    // The extra entries come first, then the edit's standard entries in their usual order.
    QCOMPARE(entries, head + StandardEntries(edit));
    QCOMPARE(edit->text(), textAfter);
    if (choose == "Open directory")
        QCOMPARE(opened.urls, QList<QUrl> { QUrl::fromLocalFile(m_dir->path()) });
    else
        QVERIFY(opened.urls.isEmpty());
}

void ListPartsTest::lineEditFocus()
{
    // The edit is never shown; each synthetic focus event must emit its signal exactly once.
    MyLineEdit edit;
    QSignalSpy in(&edit, &MyLineEdit::focusIn);
    QSignalSpy out(&edit, &MyLineEdit::focusOut);
    QFocusEvent focusIn(QEvent::FocusIn);
    QCoreApplication::sendEvent(&edit, &focusIn);
    QFocusEvent focusOut(QEvent::FocusOut);
    QCoreApplication::sendEvent(&edit, &focusOut);
    QCOMPARE(in.count(), 1);
    QCOMPARE(out.count(), 1);
}

void ListPartsTest::groupBoxTitle_data()
{
    QTest::addColumn<bool>("checkable");
    QTest::newRow("plain") << false;
    QTest::newRow("checkable") << true;
}

void ListPartsTest::groupBoxTitle()
{
    QFETCH(bool, checkable);

    // Rendered onto white, so anything the box paints shows as non-white.
    MyGroupBox box;
    box.setTitle("Feed sources");
    box.setCheckable(checkable);
    box.resize(240, 60);
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    SaveScreenshot(image, checkable ? "lists-groupbox-checkable" : "lists-groupbox");

    // A plain title is expected to start within 3 px of x = 10; a checkable one after the check
    // box and 14 px more, so a check box 16 px wide gives 30 to 33.
    int titleX = 10;
    if (checkable) {
        QStyleOptionGroupBox option;
        option.initFrom(&box);
        option.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
        // No frame feature, which is why the lower part of the box is expected to stay white.
        option.features = QStyleOptionFrame::None;
        option.text = box.title();
        const QRect check
            = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, &box);
        titleX = check.width() + 14;
        bool drawn = false;
        // Some pixel across the check box's width, at its middle height below a 2 px top, must be
        // non-white, showing the box was drawn.
        for (int x = 10; x < 10 + check.width(); ++x)
            drawn = drawn || image.pixel(x, 2 + check.height() / 2) != qRgb(255, 255, 255);
        QVERIFY(drawn);
    }
    // The title's text is the first teal in the image, searched from the left.
    const int left = LeftmostTeal(image);
    QVERIFY2(left >= titleX && left <= titleX + 3, qPrintable(QString::number(left)));
    // No frame: the lower part of the box stays blank.
    for (int x = 0; x < box.width(); ++x)
        QCOMPARE(image.pixel(x, box.height() - 2), qRgb(255, 255, 255));
}

// Builds the application object and runs every private slot; the moc include supplies the Q_OBJECT
// code for the class defined in this file.
QTEST_MAIN(ListPartsTest)
#include "tst_listsparts.moc"
