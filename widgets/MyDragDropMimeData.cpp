/*
 * Stores a copy of the drag data for lists to read.
 */
#include "MyDragDropMimeData.h"

MyDragDropMimeData::MyDragDropMimeData(const MyDragDropData &data)
    : data(data)
{ }
