#pragma once

#include <QMetaType>

// The value of a progress cell: drawn by ProgressDelegate, compared by
// MyListWidgetItem. Two bytes, copied by value.
struct ItemProgressBar
{
    quint8 percent = 0; // 0-100; the picture bar draws anything above as 100
    bool finished = false; // the transfer has ended
};
Q_DECLARE_METATYPE(ItemProgressBar)
