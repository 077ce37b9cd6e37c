// Zevra: the actions on the selected transfers, the window-level actions,
// double clicks, keys and the context menus of the four lists.
#include "Zevra.h"

MyListWidget *Zevra::GetVisibleList(bool)
{
    return ui.DownloadList;
}

void Zevra::on_actionDodaj_plik_triggered() { }

void Zevra::on_actionAccount_Information_triggered() { }

void Zevra::on_actionPanel_moderatora_triggered() { }

void Zevra::on_actionModerate_triggered() { }

void Zevra::on_actionPoka_hashcode_triggered() { }

void Zevra::on_actionDodaj_transfer_triggered() { }

void Zevra::on_actionInfo_triggered() { }

void Zevra::on_actionZako_cz_triggered()
{
    close();
}

void Zevra::on_actionPrzywr_triggered() { }

void Zevra::on_actionOtw_rz_folder_z_danymi_upload_W_triggered() { }

void Zevra::on_actionOtw_rz_folder_pobierania_triggered() { }

void Zevra::on_actionPrzenie_do_kolejki_triggered() { }

void Zevra::on_actionDelAllDone_triggered() { }

void Zevra::on_actionWstrzymaj_triggered() { }

void Zevra::on_actionWznow_triggered() { }

void Zevra::on_actionUsun_triggered() { }

void Zevra::on_actionZmie_folder_docelowy_triggered() { }

void Zevra::on_DownloadList_itemDoubleClicked(QTreeWidgetItem *) { }

void Zevra::on_DownloadedList_itemDoubleClicked(QTreeWidgetItem *) { }

void Zevra::ListKeyPress(QObject *, QKeyEvent *) { }

void Zevra::on_DownloadList_customContextMenuRequested(QPoint) { }

void Zevra::on_UploadList_customContextMenuRequested(QPoint) { }

void Zevra::on_DownloadedList_customContextMenuRequested(QPoint) { }

void Zevra::on_UploadedList_customContextMenuRequested(QPoint) { }
