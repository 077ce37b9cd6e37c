#pragma once

#include "core/ZevraHostClient.h"
#include "settings/SkinElement.h"
#include "ui_Zevra.h"
#include "widgets/KeyEventFilter.h"
#include "widgets/MyTabBar.h"
#include "widgets/PerformanceChart.h"
#include "widgets/QuickInfoOwner.h"
#include "widgets/StatusToolBar.h"
#include "widgets/TransparentToolBar.h"
#include "widgets/TrayIcon.h"

#include <QHash>
#include <QKeyEvent>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <functional>

class AdToolBar;
class AdsPopup;
class ChartToolBar;
class MyHeaderButton;
class MyHoverMenu;
class MyListWidget;
class QHBoxLayout;
class QLabel;
class QTreeWidgetItem;
class Settings;
class SplashScreen;
class UserAuth;

// The program's one main window: the four transfer lists with their tab
// row, the tool bars, status bar and tray icon. Its constructor does the
// interactive start-up (login, self-update, the form, the task queue); when
// the start must end there, it leaves the window disabled.
//
// The implementation is split into one file per concern, named in each
// block below.
class Zevra : public QMainWindow, public QuickInfoOwner
{
    Q_OBJECT

public:
    // What UpdateStatusBar refreshes: everything, or only the speed texts.
    enum StatusBarUpdateMode { FullUpdate = 0, SpeedUpdate = 1 };
    Q_ENUM(StatusBarUpdateMode)

    // --- Start-up (Zevra.cpp) ---
    explicit Zevra(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Asks a start without an argument, while a copy runs already, whether
    // to run a second copy on the same settings and queue; No by default.
    static bool AskToStartAnotherInstance();
    // --- Closing (ZevraClosing.cpp) ---
    ~Zevra() override;

    // The window's members, in the order the start-up sets them up. The tray
    // popup and whether this window opened it are QuickInfoOwner's
    // `quickInfo` and `quickInfoShown`.
    Ui::ZevraClass ui;
    bool windowReady = false;
    bool minimized = false;
    TrayIcon trayIcon;
    QRect trayIconRect;
    bool hoverPending = false;
    bool popupByHover = false;
    QMenu trayMenu;
    PerformanceChart downloadChart;
    PerformanceChart uploadChart;
    ChartToolBar *downloadChartBar = nullptr;
    ChartToolBar *uploadChartBar = nullptr;
    MyTabBar activeTabs;
    MyTabBar finishedTabs;
    TransparentToolBar smallMenu;
    QWidget *tabStrip = nullptr;
    TransparentToolBar *loginForm = nullptr;
    MyHeaderButton *extLoginForm = nullptr;
    QTimer speedTimer;
    QTimer sizeTimer;
    QPointer<QTimer> adsTimer;
    QPointer<AdToolBar> adToolBar;
    QPointer<AdsPopup> adsPopup;
    StatusToolBar statusToolBar;
    QList<QLabel *> statusLabels;
    QSpinBox limitBox;
    QToolButton shutdownButton;
    QToolButton clipboardButton;
    KeyEventFilter keyFilter;
    QPointer<Settings> settingsDialog;
    bool transparentLook = false;
    // The close was asked for by a signal: nobody answers a question.
    bool closingUnasked = false;

    // --- Tray and quick info popup (ZevraTray.cpp) ---
    MyListWidget *activeDownloadList() const override;
    MyListWidget *activeUploadList() const override;
    void ShowQuickInfo(bool show);

    // --- Packed "States/" texts (ZevraClosing.cpp) ---
    // Base64 of a saved Qt state with every "AAAA" written as "|", and back.
    static QString PackState(const QByteArray &state);
    static QByteArray UnpackState(const QString &text);

    // --- Adding downloads (ZevraAdding.cpp) ---
    bool CheckLimit(bool download);
    void downloadFromText(const QString &text);

    // --- Uploading (ZevraUploading.cpp) ---
    void UploadFiles(QStringList files, QString &password);

    // --- Actions (ZevraActions.cpp) ---
    MyListWidget *GetVisibleList(bool activeOnly);

    // --- Login form and account status (ZevraLoginForm.cpp) ---
    void prepareAnonymousWidgets();
    void Login(bool remember);
    // The form's edits, its ">" button and the links drop-down.
    void BuildLoginForm();
    void SetLoginFormEnabled(bool enabled);
    // Sends the login and takes its outcome to handleLogin, waiting no
    // longer than the start-up's login does.
    void StartLogin(UserAuth *auth);

    // --- Appearance (ZevraAppearance.cpp) ---
    void SetTexts();
    void correctToolbarButtons();
    void removeToolbarAction(QAction *action);
    void removeLastToolbarSeparator();
    // Puts a tool bar into the tab strip at `index` (-1: its end) or into
    // the top tool bar area, keeping it shown or hidden.
    void MoveToolBar(QToolBar *bar, bool intoTabStrip, int index);
    // The limit box's tip for a premium account out of transfer.
    static QString LimitedTransferToolTip();

    // --- Periodic updates and status bar (ZevraStatusBar.cpp) ---
    void updateLimitSpinBox();
    // Gives the limit box the width of its widest text in the language in
    // use: "off", or the largest limit.
    void FitLimitBox();
    // Hands the rate controller the smallest of the limits that apply to
    // one direction: the user's, the free account's and those of the servers
    // its running transfers use.
    void ApplySpeedLimit(bool upload);
    // "Zevra v" and the program's version, with ".0" for a whole number.
    static QString VersionText();
    // The uploads or the uploaded list is shown.
    bool uploadPageShown() const;
    // Starts the 100 ms tick again where it rests, unless the window has
    // closed: a transfer moves data, or the tray icon is watched for hover.
    void WakeSizeTick();

signals:
    // Emitted when the window is minimised into the tray; queued to
    // slotPlaceToTray.
    void signalPlaceToTray();

public slots:
    // --- Adding downloads (ZevraAdding.cpp) ---
    // Every new download comes in here, also those asked for through
    // Tasks::downloadAsked; tells the user why a code was refused.
    void AddDownloadTask(const QString &hashcode, const QString &folder, bool queueOnly);
    // The argument of a later start, or of this one.
    void ProcessMessage(const QString &message);
    void checkFeed();
    void clipboardChanged();
    void processDroppedFiles(const QList<QUrl> &urls);

    // --- Login form and account status (ZevraLoginForm.cpp) ---
    // Also invoked by name, queued, by the account dialog's log-out.
    void UpdateAccountStatus(bool relogin);
    void LoadAds();

    // --- Closing (ZevraClosing.cpp) ---
    void userLoggedOut();
    // The end of the session, a shutdown or a terminal asks the program to
    // end: it closes as the user's close does, without asking.
    void CloseOnSignal(int signalNumber);

    // --- Periodic updates and status bar (ZevraStatusBar.cpp) ---
    // Also connected by signature text, as UpdateStatusBar(), to the
    // settings dialog; moc gives each shorter form its own entry.
    void UpdateStatusBar(
        Zevra::StatusBarUpdateMode mode = FullUpdate, float transferSpeed = 0, qulonglong remaining = 0);
    void UpdateSizes();
    void UpdateSpeeds();
    // Both directions' limits, at once: a changed setting holds from now.
    void ApplySpeedLimits();
    void statusBarLimitBox_valueChanged(int value);
    void statusBarButton_triggered(bool checked);
    void on_tabWidget_currentChanged(int index);

    // --- Tray and quick info popup (ZevraTray.cpp) ---
    void ShowHoveredQI();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void slotPlaceToTray();
    void showTrayMessage(const QString &title, const QString &text);
    void ShutdownActions(int action);

    // --- Uploading (ZevraUploading.cpp) ---
    void on_actionWyslij_plik_triggered();

    // --- Actions (ZevraActions.cpp) ---
    void on_actionDodaj_plik_triggered();
    void on_actionAccount_Information_triggered();
    void on_actionPanel_moderatora_triggered();
    void on_actionModerate_triggered();
    void on_actionPoka_hashcode_triggered();
    void on_actionDodaj_transfer_triggered();
    void on_actionInfo_triggered();
    void on_actionZako_cz_triggered();
    void on_actionPrzywr_triggered();
    void on_actionOtw_rz_folder_z_danymi_upload_W_triggered();
    void on_actionOtw_rz_folder_pobierania_triggered();
    void on_actionPrzenie_do_kolejki_triggered();
    void on_actionDelAllDone_triggered();
    void on_actionWstrzymaj_triggered();
    void on_actionWznow_triggered();
    // Also the slot of actionUsu_z_dysku, which it tells by the sender.
    void on_actionUsun_triggered();
    void on_actionZmie_folder_docelowy_triggered();
    void on_DownloadList_itemDoubleClicked(QTreeWidgetItem *item);
    void on_DownloadedList_itemDoubleClicked(QTreeWidgetItem *item);
    void ListKeyPress(QObject *watched, QKeyEvent *event);
    void on_DownloadList_customContextMenuRequested(QPoint pos);
    void on_UploadList_customContextMenuRequested(QPoint pos);
    void on_DownloadedList_customContextMenuRequested(QPoint pos);
    void on_UploadedList_customContextMenuRequested(QPoint pos);

    // --- Appearance (ZevraAppearance.cpp) ---
    void on_actionUstawienia_triggered();

private slots:
    // --- Login form and account status (ZevraLoginForm.cpp) ---
    void loginSlot();
    void hidePrompt();
    void showExtLoginForm();
    void hideExtLoginForm();
    void handleLogin(ZevraHostClient::LoginStatus status);

    // --- Appearance (ZevraAppearance.cpp) ---
    void updateAppearance(SettingsSkin::SkinElement el, int param);

protected:
    // --- Closing (ZevraClosing.cpp) ---
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // --- Start-up (Zevra.cpp) ---
    // Logs in with the stored account, else anonymously; false when the
    // start must end.
    bool LogIn();
    // Runs the login and waits for its outcome.
    static ZevraHostClient::LoginStatus WaitForLogin(UserAuth &auth);
    // Downloads the newer version beside the program and starts it to take
    // this program's place, showing the download's progress on the splash.
    // Only over https or from this machine; where the new version cannot
    // be fetched so or placed, the user hears of it and this one starts.
    void SelfUpdate(SplashScreen &splash);
    // Tells the user, once for each version, that a newer one exists which
    // this copy cannot install.
    static void AnnounceNewVersion(SplashScreen &splash);
    // The stored theme and palette, applied before the form is built.
    static void ApplyTheme();

    // --- Window assembly (ZevraAssembly.cpp) ---
    // Builds the window in the steps below, in this order: the order of
    // widget creation, signal connections and timers is the window's own.
    void SetupWidgets();
    // The status texts, the speed limit box and the two toggle buttons.
    void BuildStatusBar();
    // The big menu as the account's rights allow, the tab strip and the
    // small menu; returns the strip's layout, where bars near the tabs go.
    QHBoxLayout *BuildMenus(bool mayDownload, bool mayUpload);
    void BuildChartBars(QHBoxLayout *stripLayout);
    // The tool bars, geometry and list headers the user left.
    void RestoreLayout();
    // The two tab bars, on the stored tab, around the tab strip.
    void BuildTabs(bool mayDownload, bool mayUpload);
    void BuildTrayMenu();
    // The tray, the queue's messages, the clipboard and the lists' keys.
    void ConnectWindowSignals();
    // What a pair of lists is given: styles, drops, key filter, widths.
    void SetupLists(MyListWidget *active, MyListWidget *finished);
    // --- The lists' columns (ZevraColumns.cpp) ---
    // Their first widths where the user left none, and their fitting to
    // their headers and figures.
    static void FitColumns(MyListWidget *active, MyListWidget *finished);
    // The actions' pictures and hover pictures, and the rows' status icons.
    void SetPictures();
    void StyleCharts();
    // The 2 s speed tick and the 100 ms size tick.
    void StartTicks();

    // --- Adding downloads (ZevraAdding.cpp) ---
    // The hashcodes of an outside text, at most as many as one text may add;
    // the user is told when some were left out, or when the text had been
    // cut (`textCut`) and some were found.
    QStringList CodesFromText(const QString &text, bool textCut);
    // Adds the codes that decipher under the last password directly, when so
    // set, and opens the add-download dialog with the others.
    void AddCodes(QStringList codes);
    // How many transfers of the direction may run at once for this account,
    // and the text that says so.
    int ActiveLimit(bool download, QString &message);

    // --- Periodic updates and status bar (ZevraStatusBar.cpp, the files
    // label's figures in ZevraFileFigures.cpp) ---
    // What the files label shows of a set of tasks: their count and size,
    // and the bytes left of those whose transfer moves no data (the running
    // ones are counted with their speeds).
    struct FileFigures
    {
        int count = 0;
        qint64 total = 0;
        quint64 remainingIdle = 0;
        void Add(const Task *task);
        // Only its bytes left, unless it runs.
        void AddIdle(const Task *task);
        FileFigures &operator+=(const FileFigures &other);
        FileFigures &operator-=(const FileFigures &other);
    };
    // The figures of the tasks the label counts while nothing is selected:
    // the finished ones of a direction, or its queued ones with what the
    // other unfinished ones still lack. Kept for both directions and both
    // kinds of list, and counted again only for the tasks that changed
    // since (Tasks::TakeUncounted), so that a queue of many thousands is
    // not walked at every change. Called under the Tasks mutex.
    const FileFigures &UnselectedFigures(bool upload, bool finished);
    // What one task adds to the figures of its direction's lists.
    struct FiguresShare
    {
        bool upload = false;
        FileFigures finished;
        FileFigures active;
    };
    static FiguresShare ShareOf(const Task *task);
    struct KeptFigures
    {
        bool counted = false;
        FileFigures figures[2][2]; // by upload, then finished
        // What each task of the collection was counted with.
        QHash<const Task *, FiguresShare> shares;
        void Add(const FiguresShare &share, int sign);
    };
    KeptFigures keptFigures;
    // The figures of the selected tasks of `list`; none when no task row is
    // selected. Kept until the selection, the collection or a task changes,
    // so that a tick with 100,000 rows selected does not read them all.
    const FileFigures &SelectedFigures(MyListWidget *list);
    struct KeptSelection
    {
        FileFigures figures;
        bool read = false; // `selected` was read from `list`
        bool counted = false; // `figures` were counted from `selected`
        const MyListWidget *list = nullptr; // only compared
        quint64 selectionChanges = 0; // Zevra::selectionChanges when read
        quint64 changes = 0; // Task::changes when counted
        QList<Task *> selected;
        // The collection when read: a task that leaves it detaches it.
        QList<Task *> collection;
    };
    KeptSelection keptSelection;
    // Counts the selection changes of the four lists.
    quint64 selectionChanges = 0;
    // The steps of UpdateStatusBar, in its order. The after-transfer
    // button's tip and state, the clipboard button and the limit's caption,
    // as stored for the shown direction.
    void ShowStoredControls(bool upload);
    // The account's transfer left, or what kind of account it is, and the
    // details in the tip.
    void ShowAccountStatus();
    // The files label of the shown list; returns `remaining`, the bytes the
    // running transfers have left, with those the other rows of the list
    // still lack (none for a finished list).
    qulonglong ShowFileFigures(bool upload, qulonglong remaining);
    // The status bar's speed and bytes left as the rows show them now.
    void ShowQueueFigures();

    // --- Actions (ZevraActions.cpp) ---
    // Opens the task's downloaded file, when it exists.
    void OpenTaskFile(QTreeWidgetItem *item, bool onlyDone);
    // Adds the row under `pos` to the selection, or clears the selection
    // beside the rows; whether a row was hit.
    bool SelectRowAt(MyListWidget *list, const QPoint &pos);
    // Runs a list's context menu, filled by `fill` (given whether the click
    // hit a row); on the upload lists "Show hashcode" reads "Show/edit
    // hashcode" meanwhile.
    void RunListMenu(MyListWidget *list, const QPoint &pos,
        const std::function<void(MyHoverMenu &menu, bool onRow)> &fill, bool editsHashcode = false);
};
