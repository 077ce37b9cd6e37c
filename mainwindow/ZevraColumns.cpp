// Zevra: the transfer lists' columns: their first widths where the user left
// none, the running lists' names as wide as they need where the window has
// room and their Status column taking the rest, and every header and figure
// fitted so that none is cut.
#include "Zevra.h"

#include "transfer/Task.h"
#include "widgets/ColumnFitter.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"

#include <QHeaderView>

namespace {
// The first widths of the columns that show no figures. A running list's
// Name is never narrower than this, and as wide as its names where the
// window has room; its Status column takes the rest, so that a row says why
// its transfer failed. The progress bar's percent, "100%", needs no more
// than its width; its header may need more.
constexpr int ActiveNameWidth = 96;
constexpr int ProgressWidth = 64;
constexpr int FinishedNameWidth = 400;
constexpr int FinishedPlaceWidth = 400;
const QList<int> ActiveFigures = { Task::SizeColumn, Task::DoneColumn, Task::SpeedColumn, Task::RemainingColumn };
// Size, time taken, average speed and date.
const QList<int> FinishedFigures = { 1, 2, 3, 4 };

// The columns of figures start as narrow as the header allows: their
// fitter widens them to what their header and rows show.
void StartNarrow(MyListWidget *list, const QList<int> &figures)
{
    for (int column : figures)
        list->setColumnWidth(column, list->header()->minimumSectionSize());
}
} // namespace

void Zevra::FitColumns(MyListWidget *active, MyListWidget *finished)
{
    // Also under a layout that an earlier version saved, where the last
    // column stretched.
    QHeaderView *header = active->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(Task::StatusColumn, QHeaderView::Stretch);
    // Widths the user left, restored with the layout, stay where they are
    // wide enough.
    if (!active->property("headerStateRestored").toBool()) {
        active->setColumnWidth(Task::NameColumn, ActiveNameWidth);
        active->setColumnWidth(Task::ProgressColumn, ProgressWidth);
        StartNarrow(active, ActiveFigures);
    }
    // The names give way to the statuses every row may show, before they
    // give way themselves.
    (new ColumnFitter(active, ActiveFigures))->FitNames(Task::NameColumn, Task::StatusColumn, [] {
        return Task::CommonStatusTexts();
    });
    if (!finished->property("headerStateRestored").toBool()) {
        finished->setColumnWidth(0, FinishedNameWidth);
        finished->setColumnWidth(5, FinishedPlaceWidth);
        StartNarrow(finished, FinishedFigures);
    }
    new ColumnFitter(finished, FinishedFigures);
}
