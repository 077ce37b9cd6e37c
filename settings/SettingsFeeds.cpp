// Settings: the Feeds page (feed list, editors, check now) and the feed
// check schedule with the start-with-system entry.
#include "Settings.h"

void Settings::insertNewFeedItem(int, const RssItem &) { }

void Settings::updateSystemScheduler() { }

void Settings::removeFeed(int) { }

void Settings::rssListItemChanged(QTreeWidgetItem *, int) { }

void Settings::rssHeaderCheckBoxStateChanged(int) { }

void Settings::rssListSelectionChanged() { }

void Settings::on_rssSource_textChanged(const QString &) { }

void Settings::on_rssDestination_editTextChanged(const QString &) { }

void Settings::on_rssPassword_textChanged(const QString &) { }

void Settings::on_rssFilter_textChanged(const QString &) { }

void Settings::on_rssItemGroupBox_toggled(bool) { }

void Settings::on_rssList_customContextMenuRequested(QPoint) { }

void Settings::rssListKeyPress(QObject *, QKeyEvent *) { }

void Settings::on_rssCheckNow_clicked() { }

void Settings::on_rssDestinationBrowse_clicked() { }

void Settings::on_rssDownloadAutomatically_stateChanged(int) { }

void Settings::on_rssCheckWithProgramStart_stateChanged(int) { }

void Settings::on_rssCheckWhenIdle_stateChanged(int) { }

void Settings::on_rssCheckWithSystemStart_stateChanged(int) { }

void Settings::on_checkHourly_stateChanged(int) { }

void Settings::on_checkDaily_stateChanged(int) { }

void Settings::on_rssHoursInterval_valueChanged(double) { }

void Settings::on_checkTime_timeChanged(const QTime &) { }

void Settings::on_checkDays_checkedItemsChanged(const QStringList &) { }

void Settings::on_systemStart_stateChanged(int) { }
