#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QString>

// The QDataStream version of every binary form the program and the service
// share: the host packets, hashcodes, the file-server protocol and the queue
// file were all laid down with Qt 5.0's stream (13). A newer Qt must keep
// writing them the same way.
constexpr int WireStreamVersion = QDataStream::Qt_5_0;

// The bytes before the first zero byte, or all of them without one: a text
// in a padded field (the service's enciphered addresses and answers, a crash
// report's fields) ends at its first zero.
QByteArray UpToZero(const QByteArray &bytes);
// The same bytes read as UTF-8 text.
QString TextUpToZero(const QByteArray &bytes);
