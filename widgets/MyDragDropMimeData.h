#pragma once

#include "widgets/MyDragDropData.h"

#include <QMimeData>

// The mime data of a list drag. It has no format string: lists recognise
// it with qobject_cast; it never leaves the program.
class MyDragDropMimeData : public QMimeData
{
    Q_OBJECT

public:
    explicit MyDragDropMimeData(const MyDragDropData &data);

    MyDragDropData data;
};
