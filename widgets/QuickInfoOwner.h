#pragma once

#include <QPointer>

class MyListWidget;
class QuickInfo;

// What the tray popup needs of the window that opens it: the active
// download and upload lists whose transfers it shows, and the window's
// record of the open popup, which the popup clears when it closes.
class QuickInfoOwner
{
public:
    virtual MyListWidget *activeDownloadList() const = 0;
    virtual MyListWidget *activeUploadList() const = 0;

    QPointer<QuickInfo> quickInfo;
    bool quickInfoShown = false;

protected:
    // The popup keeps a plain pointer to its owner: an open popup must
    // never outlive it.
    virtual ~QuickInfoOwner();
};
