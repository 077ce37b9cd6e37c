// Zevra: every way an upload enters the queue.
#include "Zevra.h"

void Zevra::UploadFiles(QStringList, QString &) { }

void Zevra::on_actionWyslij_plik_triggered() { }
