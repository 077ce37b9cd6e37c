#pragma once

#include "feeds/RssController.h"
#include "settings/SkinElement.h"
#include "ui_Settings.h"
#include "widgets/KeyEventFilter.h"

#include <QByteArray>
#include <QCompleter>
#include <QDialog>
#include <QFileSystemModel>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QUrl>
#include <QVector>

class MyListWidgetItem;
class PerformanceChart;
class QCheckBox;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QStyle;
class QTreeWidgetItem;
class SettingKey;
struct RssItem;

// A two-letter country code and the locale row that gets its flag.
typedef QPair<QString, MyListWidgetItem *> mympair;

// The options dialog. Every control is read from the settings store when the
// dialog is built and writes its key the moment it changes: there is nothing
// to apply or cancel. A light instance (no form) serves the main window's
// start-up.
//
// Each page binds its controls to their keys in one table of rows, kept with
// the page's slots; the dialog loads every row when it is built, and a
// control's slot stores its row.
//
// The implementation is split by concern: Settings.cpp (construction, page
// list, closing), SettingsBindings.cpp (one-key writers; the General, Connection
// and Notifications rows), SettingsEffects.cpp
// (appearance, charts, palette, theme, shutdown), SettingsProxyFolders.cpp
// (proxy, folders, settings move), SettingsFeeds.cpp (feeds page and its
// schedule), SettingsLanguages.cpp (languages and translations),
// SettingsChartStyles.cpp (chart styles).
class Settings : public QDialog, public SettingsSkin
{
    Q_OBJECT

public:
    explicit Settings(QWidget *parent = nullptr, bool light = false);
    // Saves the feed list when the dialog dies without having been closed
    // (the program quit with the dialog open).
    ~Settings() override;

    // A control bound to its key: the control shows the key's value (or its
    // default) when the dialog is built, and its slot stores what it shows.
    struct Binding
    {
        QWidget *control;
        const SettingKey *key;
        // A folder field: shown with native separators, stored with "/".
        bool folder = false;
    };
    // The rows of each page, in the file of the page's slots.
    QVector<Binding> generalBindings() const;
    QVector<Binding> connectionBindings() const;
    QVector<Binding> notificationBindings() const;
    QVector<Binding> appearanceBindings() const;
    QVector<Binding> feedBindings() const;
    QVector<Binding> shutdownBindings() const;
    QVector<Binding> bindings() const;

    Ui_SettingsClass ui;
    bool translationDialogOpen = false;
    // While false (construction, retranslation) no slot writes to the store.
    bool loaded = false;
    QCompleter dirCompleter;
    QFileSystemModel dirModel;
    RssController rss;
    KeyEventFilter keyFilter;
    QStringList defaultChartStyles;
    QStringList customChartStyles;

    // Sets the texts the form does not carry; again after each retranslation.
    void setTexts();
    // The page list takes the window colour, the pages the base colour.
    void updatePalettes();

    // --- Feeds page (SettingsFeeds.cpp) ---
    void insertNewFeedItem(int row, const RssItem &item);
    void updateSystemScheduler();

    // --- Chart styles (SettingsChartStyles.cpp) ---
    void loadChartStylesheets(bool selectLast, bool downloadCombo);

    // --- Languages (SettingsLanguages.cpp) ---
    Q_INVOKABLE void setIconHelper(QByteArray data, QList<mympair> lngs);

signals:
    void showDlGraph();
    void hideDlGraph();
    void showUlGraph();
    void hideUlGraph();
    void updateMainStatusBar();
    void updateAppearance(Settings::SkinElement el, int param = 0);

public slots:
    // The main window calls it by name on a light instance at a first start.
    void on_browserintegration_stateChanged(int state);

    // --- Page list (Settings.cpp) ---
    void on_listWidget_itemSelectionChanged();

    // --- One-key writers (SettingsBindings.cpp) ---
    void on_startMinimized_stateChanged(int state);
    void on_minimizeToTray_stateChanged(int state);
    void on_lookForHashcode_stateChanged(int state);
    void on_askBeforeClosing_stateChanged(int state);
    void on_autocleanup_stateChanged(int state);
    void on_showSplash_stateChanged(int state);
    void on_win7TaskbarMode_stateChanged(int state);
    void on_downloadFolder_textChanged(const QString &text);
    void on_uploadFolder_textChanged(const QString &text);
    void on_defaultPassword_textChanged(const QString &text);
    void on_downloadFromClipboardAutomatically_toggled(bool on);
    void on_clipDlLocationLast_toggled(bool on);
    void on_clipDlLocationDefault_toggled(bool on);
    void on_dlSpeedLimit_valueChanged(int value);
    void on_ulSpeedLimit_valueChanged(int value);
    void on_DownloadSpeedChartAlwaysVisible_stateChanged(int state);
    void on_UploadSpeedChartAlwaysVisible_stateChanged(int state);
    void on_titleSpeedInfo_stateChanged(int state);
    void on_fsport_currentIndexChanged(int index);
    void on_lsport_currentIndexChanged(int index);
    void on_notifyDownloaded_stateChanged(int state);
    void on_notifyUploaded_stateChanged(int state);
    void on_checkBox_3_stateChanged(int state);
    void on_qiShowHovered_stateChanged(int state);
    void on_closeQITimer_stateChanged(int state);
    void on_spinBox_valueChanged(int value);
    void on_QIDraggable_stateChanged(int state);
    void on_QICloseOnClick_stateChanged(int state);
    void on_quickInfoShowQueue_stateChanged(int state);
    void on_proxyAuth_stateChanged(int state);

    // --- Effects of changes (SettingsEffects.cpp) ---
    void on_systemListItems_stateChanged(int state);
    void on_systemProgressBar_stateChanged(int state);
    void on_transparentStatusBar_stateChanged(int state);
    void on_transparentMainWindow_stateChanged(int state);
    void on_smallMenuIcons_stateChanged(int state);
    void on_smallMenuDrag_stateChanged(int state);
    void on_bigMenuIcons_stateChanged(int state);
    void on_downloadChartNearTabs_stateChanged(int state);
    void on_uploadChartNearTabs_stateChanged(int state);
    void on_systemTabs_stateChanged(int state);
    void on_tabRoundness_valueChanged(int value);
    void on_performanceChartHeight_valueChanged(int value);
    void on_showDlGraph_stateChanged(int state);
    void on_showUlGraph_stateChanged(int state);
    void on_PaletteModifier_valueChanged(int value);
    void on_modifyPalette_stateChanged(int state);
    void on_appStyle_currentIndexChanged(int index);
    void on_downloadShutownCheckbox_stateChanged(int state);
    void on_uploadShutdownCheckbox_stateChanged(int state);
    void on_downloadShutdownFiles_valueChanged(int value);
    void on_uploadShutdownFiles_valueChanged(int value);
    void on_downloadShutdownAction_currentIndexChanged(int index);
    void on_uploadShutdownAction_currentIndexChanged(int index);

    // --- Proxy and folders (SettingsProxyFolders.cpp) ---
    void setProxy();
    void on_toolButton_2_clicked();
    void on_toolButton_clicked();
    void settingsDir_customContextMenuRequested(QPoint pos);
    void settingsDir_toggled(bool checked);

    // --- Feeds page (SettingsFeeds.cpp) ---
    void rssListItemChanged(QTreeWidgetItem *item, int column);
    void rssHeaderCheckBoxStateChanged(int state);
    void rssListSelectionChanged();
    void on_rssSource_textChanged(const QString &text);
    void on_rssDestination_editTextChanged(const QString &text);
    void on_rssPassword_textChanged(const QString &text);
    void on_rssFilter_textChanged(const QString &text);
    void on_rssItemGroupBox_toggled(bool on);
    void on_rssList_customContextMenuRequested(QPoint pos);
    void rssListKeyPress(QObject *obj, QKeyEvent *ev);
    void on_rssCheckNow_clicked();
    void on_rssDestinationBrowse_clicked();
    void on_rssDownloadAutomatically_stateChanged(int state);
    void on_rssCheckWithProgramStart_stateChanged(int state);
    void on_rssCheckWhenIdle_stateChanged(int state);
    void on_rssCheckWithSystemStart_stateChanged(int state);
    void on_checkHourly_stateChanged(int state);
    void on_checkDaily_stateChanged(int state);
    void on_rssHoursInterval_valueChanged(double value);
    void on_checkTime_timeChanged(const QTime &time);
    void on_checkDays_checkedItemsChanged(const QStringList &list);
    void on_systemStart_stateChanged(int state);

    // --- Languages (SettingsLanguages.cpp) ---
    void on_language_currentIndexChanged(int index);
    void langFileDropped(const QList<QUrl> &urls);
    void languageContextMenu(QPoint pos);

    // --- Chart styles (SettingsChartStyles.cpp) ---
    void on_downloadChartStyle_currentIndexChanged(int index);
    void on_uploadChartStyle_currentIndexChanged(int index);
    void editChartStyleContextMenu(QPoint pos);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // --- Construction and closing (Settings.cpp) ---
    // The steps of the constructor, in their order.
    void fillThemes();
    void loadSystemStart();
    void loadRows();
    void loadSettingsFolder();
    void connectControls();
    void setupFolderCompletion();
    void fillLanguages();
    void fillPorts();
    void setupPageList();
    // The labels, the roundness widgets and the clipboard location follow
    // the loaded values, and the controls of other platforms hide.
    void followLoadedControls();
    // `downloadFolder` is the folder the General page showed once loaded.
    void setupFeedsPage(const QString &downloadFolder);
    void loadControl(const Binding &row);
    // Stores what `control` shows under the key of its row.
    void storeControl(QWidget *control);
    // The five widgets restyled with the application palette while the
    // dialog is open.
    QList<QWidget *> paletteWidgets() const;
    // The main window's speed chart, when the dialog's parent is the main
    // window; null otherwise (a dialog opened on its own restyles nothing).
    PerformanceChart *mainWindowChart(bool download) const;
    // A nested event loop (the feed check, a translation download) may not
    // see the dialog deleted under it: while one runs, the feed list and its
    // editors are disabled and a close waits for the loop to end.
    void beginNestedLoop();
    void endNestedLoop();
    void saveFeeds();
    bool light = false;
    int nestedLoops = 0;
    bool closePending = false;
    bool feedsSaved = false;
    // This dialog's own feed check runs (its results dialog included).
    bool checkingFeeds = false;
    void updateCheckNowButton();

    // --- Effects of changes (SettingsEffects.cpp) ---
    // Applies the palette modifier to the application palette and stores it.
    void applyPaletteModifier(int value);
    // Makes `style` the application style after the slot that chose it has
    // returned, then the palettes follow.
    void switchTheme(QStyle *style);
    // The chart-visibility rule of one chart: show or hide signal.
    void updateChartVisibility(bool download);

    // --- Proxy and folders (SettingsProxyFolders.cpp) ---
    // Moves "settings.ini" and "tasks.bin" from one folder into the other;
    // returns whether "settings.ini" now lives in `to`.
    bool moveSettingsFiles(const QString &from, const QString &to);

    // --- Feeds page (SettingsFeeds.cpp) ---
    // The feed list with its header and the new-entry row, as construction
    // sets it up.
    void fillFeedList();
    void removeFeed(int index);
    // A change of an editor on the new-entry row makes a feed of what the
    // editors show and selects it; typing goes on in `focus`.
    void addFeedFromEditors(QWidget *focus, bool active);
    void updateFeedsHeaderCheckBox();
    // The crontab refused a change of a start-up box: the box goes back to
    // what the crontab holds, and the user is told.
    void crontabChangeFailed(QCheckBox *box, bool checked);

    // --- Languages (SettingsLanguages.cpp) ---
    void addLanguageFile(const QString &path);
    // A file the user added: its copy in the settings folder is listed.
    void takeLanguageFile(const QString &path);
    void createNewTranslation();
    // Retranslates the form after a language change, keeping what the
    // refilled lists showed.
    void retranslate();

    // --- Chart styles (SettingsChartStyles.cpp) ---
    void applyChartStyle(bool download, int index);
    void editChartStyle(bool download);
    // Stores the style the editor saved for the box's current entry.
    void saveChartStyle(bool download, const QString &style);
};
